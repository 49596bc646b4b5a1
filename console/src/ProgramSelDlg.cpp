/*
 * Shows a dialog for choosing a program version to burn, from a list fetched once through the
 * writer when the dialog opens. Choosing a chip type refills the products, which refills the
 * version rows, which updates the buttons, limit note and remark. A row stores only its index into
 * the reply's ProductList; painting, the usability test and OnOK look the entry up again through
 * RowEntry, so the reply must stay unchanged while rows exist. OnOK checks the choice and copies
 * it into the result members before it ends the dialog.
 */
#include "console/ProgramSelDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "common/JsonHelpers.h"
#include "console/SettingsHelpers.h"
#include "platform/numbers.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "views/MyListCtrl.h"
#include "views/WaitCursorGuard.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

constexpr char kSettingsSection[] = "Settings";
constexpr char kWidthsKey[] = "ProgramSelDlg_ListWidth";
// One width per column, in the order of kColumns; used when no widths have been saved.
constexpr char kDefaultWidths[] = "140;70;250;120;120;120;80;90;120;150;60;80;80";
constexpr int kNegativeWidth = 60;
constexpr int kMaxWidth = 250;
constexpr uint32_t kCursorDelayMs = 100;
// How many characters of a date-and-time text make its date.
constexpr int kDateLength = 10;

struct COLUMN {
  const char* heading;
  Qt::Alignment alignment;
};
// The position in this table is the column number, so a changed order must also be made in the
// cases of CellText and in the default widths. Widths already saved by users follow the same
// order.
constexpr std::array<COLUMN, CProgramSelDlg::kColumnCount> kColumns = {{
    {"程序版本", Qt::AlignLeft},
    {"CheckSum", Qt::AlignHCenter},
    {"备注", Qt::AlignLeft},
    {"最大烧录次数", Qt::AlignHCenter},
    {"已烧录次数", Qt::AlignHCenter},
    {"剩余烧录次数", Qt::AlignHCenter},
    {"联系人", Qt::AlignHCenter},
    {"联系电话", Qt::AlignHCenter},
    {"程序修改时间", Qt::AlignHCenter},
    {"有效时间范围", Qt::AlignHCenter},
    {"格式", Qt::AlignHCenter},
    {"字节数", Qt::AlignHCenter},
    {"下载次数", Qt::AlignHCenter},
}};

const Json::Value& Entries(const Json::Value& reply, const char* name) {
  // A static empty array lets the function return a reference even when the member is missing or
  // is not an array, so callers can loop without a test of their own.
  static const Json::Value kNone(Json::arrayValue);
  const Json::Value& entries = JsonMember(reply, name);
  return entries.isArray() ? entries : kNone;
}

std::string Text(const Json::Value& entry, const char* name) { return JsonToString(JsonMember(entry, name)); }
QString QText(const Json::Value& entry, const char* name) {
  return QString::fromStdString(Text(entry, name));
}
int32_t Number(const Json::Value& entry, const char* name) {
  return static_cast<int32_t>(JsonToInt64(JsonMember(entry, name)));
}
int32_t WritesLeft(const Json::Value& entry) {
  // Subtracted in 64 bits so that extreme values cannot overflow before the cast. The result is
  // negative when more writes are recorded than permitted.
  return static_cast<int32_t>(static_cast<int64_t>(Number(entry, "write_permit_total")) -
                              Number(entry, "write_fin_total"));
}

QString Grouped(int32_t value) {
  NUMBER_TEXT text;
  return QString::fromStdString(ThousandsText(text, value).text);
}

// A sorted list keeps its entries in order as they come (letter case aside).
void AddSorted(QComboBox& list, const QString& text) {
  // The position is after entries that compare equal, so texts differing only in case keep their
  // order of arrival. Repeated texts are not removed here; OnChipTypeChosen deals with those.
  int at = 0;
  while (at < list.count() && list.itemText(at).compare(text, Qt::CaseInsensitive) <= 0) ++at;
  list.insertItem(at, text);
}

// The widths kept as "w;w;...;": each column takes its own number, held to 250 (a negative
// one 60); a column the text has no number for gets 0.
std::vector<int> ColumnWidths(const std::string& text) {
  std::vector<int> widths(CProgramSelDlg::kColumnCount, 0);
  size_t start = 0;
  for (int& width : widths) {
    if (start >= text.size()) break;
    // Without a further semicolon, find gives npos and the minimum turns it into the end of the
    // text, so a last number with no separator is still read.
    const size_t end = std::min(text.find(';', start), text.size());
    const int32_t number = AToI32(text.substr(start, end - start).c_str());
    // "300;-5;90" gives 250, 60 and 90, and the remaining columns keep 0.
    width = number < 0 ? kNegativeWidth : std::min(number, kMaxWidth);
    start = end + 1;
  }
  return widths;
}

// The fields "%d-%d-%d" read from the start of the text (blanks before a number skipped), as
// many as match; the others stay 0.
std::array<int64_t, 3> DateOf(const std::string& text) {
  // Fields are capped at this value, so a long run of digits cannot overflow the multiplication by
  // ten.
  constexpr int64_t kFieldLimit = 1000000000;
  std::array<int64_t, 3> date{};
  size_t at = 0;
  for (size_t field = 0; field < date.size(); ++field) {
    if (field > 0) {
      // Any other separator ends the reading: "2024/03/15" gives 2024, 0, 0, while "2024-03-15
      // 08:30:00" gives 2024, 3, 15 and its time is ignored.
      if (at >= text.size() || text[at] != '-') break;
      ++at;
    }
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
      ++at;
    // The separator has been consumed by now, so a minus found here is the sign of the number.
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9') break;
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      value = std::min(value * 10 + (text[at] - '0'), kFieldLimit);
    }
    date[field] = negative ? -value : value;
  }
  return date;
}

using MOMENT = std::array<int64_t, 6>;

// The fields run from year down to second because arrays compare element by element from the
// front; that makes the plain <= of two moments a comparison in time.
MOMENT MomentOf(const std::array<int64_t, 3>& date, int64_t hour, int64_t minute, int64_t second) {
  return {date[0], date[1], date[2], hour, minute, second};
}

// Draws the version list's cells from the dialog's data, not from item texts, since
// OnProductChosen inserts rows with an empty text. Colours depend on whether the row is usable,
// selected and in a focused list.
class CProgramRowDelegate : public QStyledItemDelegate {
 public:
  // The dialog is the Qt parent, so it deletes the delegate and the reference held here does not
  // outlive it.
  explicit CProgramRowDelegate(CProgramSelDlg& dialog) : QStyledItemDelegate(&dialog), m_dialog(dialog) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    constexpr int kNarrowest = 2;
    // A column this narrow would have no width left once the margins are taken off.
    if (option.rect.width() <= kNarrowest) return;
    const CProgramSelDlg::ROW_COLOURS colours = CProgramSelDlg::RowColours(
        option.palette, m_dialog.IsRowDim(index.row()), option.state.testFlag(QStyle::State_Selected),
        m_dialog.Versions()->hasFocus());
    // Paired with the restore below, so the pen and font set here do not leak into whatever is
    // painted next with the same painter.
    painter->save();
    painter->fillRect(option.rect, colours.background);
    const int margin = index.column() == 0 ? 4 : 2;
    const QRect cell = option.rect.adjusted(margin, 0, -margin, 0);
    const QString text = option.fontMetrics.elidedText(m_dialog.CellText(index.row(), index.column()),
                                                       Qt::ElideRight, cell.width());
    // A column number outside the table is centred, which avoids reading past the end of kColumns.
    const Qt::Alignment alignment = static_cast<size_t>(index.column()) < kColumns.size()
                                        ? kColumns[static_cast<size_t>(index.column())].alignment
                                        : Qt::AlignHCenter;
    painter->setPen(colours.text);
    painter->setFont(option.font);
    painter->drawText(cell, static_cast<int>(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), CProgramSelDlg::kRowHeight};
  }

 private:
  CProgramSelDlg& m_dialog;
};

}  // namespace

bool IsWithinValidityDates(const std::string& begin, const std::string& end, const std::tm& nowUtc) {
  // An empty end date means no time limit at all, and the begin date is not looked at.
  if (end.empty()) return true;
  // The range runs from 00:00:01 on the first day to 23:59:59 on the last, both included. A begin
  // text without a number becomes 0-0-0 and sets no lower limit, whereas a non-empty end text
  // without one lies in the past and makes the check fail.
  const MOMENT from = MomentOf(DateOf(begin), 0, 0, 1);
  const MOMENT until = MomentOf(DateOf(end), 23, 59, 59);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3, matching the
  // numbers DateOf reads.
  const MOMENT now = {nowUtc.tm_year + 1900LL, nowUtc.tm_mon + 1LL, nowUtc.tm_mday,
                      nowUtc.tm_hour,          nowUtc.tm_min,       nowUtc.tm_sec};
  return from <= now && now <= until;
}

bool IsWithinValidityDates(const std::string& begin, const std::string& end) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // The dates are compared with UTC, not local time. gmtime_r fills the caller's struct instead of
  // a shared static one.
  gmtime_r(&now, &utc);
  return IsWithinValidityDates(begin, end, utc);
}

CProgramSelDlg::CProgramSelDlg(IWriterCommander* commander, uint32_t writerId, int customerType,
                               QWidget* parent)
    : CVStyleDlg(parent),
      m_pCommander(commander),
      m_nWriterId(writerId),
      m_nCustomerType(customerType),
      m_chipTypes(new QComboBox(this)),
      m_products(new QComboBox(this)),
      m_versions(new CMyListCtrl(this)),
      m_remark(new QPlainTextEdit(this)),
      m_countCaption(new QLabel(QStringLiteral("程序烧录次数(&C)："), this)),
      m_count(new QLineEdit(this)),
      m_limitNote(new QLabel(QStringLiteral("(最大烧录次数）"), this)),
      m_ok(new QPushButton(QStringLiteral("获取程序(&G)"), this)) {
  setWindowTitle(QStringLiteral("选择烧录程序代码"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // A dialog of fixed size: the window manager draws it no resizing handle.
  setFixedSize(980, 560);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(6);
  auto* choices = new QHBoxLayout;
  auto* chipCaption = new QLabel(QStringLiteral("选择芯片类型(&B):"), this);
  chipCaption->setBuddy(m_chipTypes);
  auto* productCaption = new QLabel(QStringLiteral("选择产品名称(&P):"), this);
  productCaption->setBuddy(m_products);
  m_chipTypes->setMinimumWidth(180);
  m_products->setMinimumWidth(240);
  choices->addWidget(chipCaption);
  choices->addWidget(m_chipTypes);
  choices->addSpacing(16);
  choices->addWidget(productCaption);
  choices->addWidget(m_products);
  choices->addStretch();
  layout->addLayout(choices);
  auto* versionsCaption = new QLabel(QStringLiteral("可烧录程序版本列表(&M):"), this);
  versionsCaption->setBuddy(m_versions);
  layout->addWidget(versionsCaption);
  m_versions->setItemDelegate(new CProgramRowDelegate(*this));
  layout->addWidget(m_versions, 1);

  auto* bottom = new QHBoxLayout;
  m_remark->setReadOnly(true);
  m_remark->setFixedHeight(64);
  bottom->addWidget(m_remark, 1);
  auto* count = new QVBoxLayout;
  auto* countRow = new QHBoxLayout;
  m_countCaption->setBuddy(m_count);
  // Lets only digits be typed, but an empty field or a number too large for an int still gets
  // through; OnOK handles both.
  m_count->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_count));
  m_count->setFixedWidth(90);
  countRow->addWidget(m_countCaption);
  countRow->addWidget(m_count);
  count->addLayout(countRow);
  QPalette red = m_limitNote->palette();
  // The disabled group is left alone, so the note keeps the usual grey while it is disabled.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    red.setColor(group, QPalette::WindowText, Qt::red);
  m_limitNote->setPalette(red);
  count->addWidget(m_limitNote);
  bottom->addLayout(count);
  auto* buttons = new QVBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  m_ok->setDefault(true);
  for (QPushButton* button : {m_ok, cancel}) {
    button->setMinimumWidth(100);
    buttons->addWidget(button);
  }
  bottom->addLayout(buttons);
  layout->addLayout(bottom);

  // Nothing is selected yet; UpdateSelectionState enables these when a row allows it.
  for (QWidget* off : std::initializer_list<QWidget*>{m_countCaption, m_count, m_limitNote, m_ok})
    off->setEnabled(false);
  m_limitNote->hide();

  connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  // activated is sent only for a choice made by the user, not for setCurrentIndex. Code that sets
  // an index must therefore call the handler itself, as OnInitDialog and OnChipTypeChosen do.
  connect(m_chipTypes, &QComboBox::activated, this, [this] { OnChipTypeChosen(); });
  connect(m_products, &QComboBox::activated, this, [this] { OnProductChosen(); });
  connect(m_versions, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateSelectionState(); });
}

CProgramSelDlg::~CProgramSelDlg() {
  // Before OnInitDialog the list has not been given its columns, and saving then would overwrite
  // the user's stored widths.
  if (!m_bInitialised) return;
  std::string widths;
  // Writes the "w;w;...;" form that ColumnWidths reads back. Widths above 250 are saved as they
  // are and cut down at the next opening.
  for (int column = 0; column < m_versions->GetColumnCount(); ++column)
    widths += std::to_string(m_versions->GetColumnWidth(column)) + ";";
  static_cast<void>(WriteSettingString(kSettingsSection, kWidthsKey, widths.c_str()));
}

bool CProgramSelDlg::OnInitDialog() {
  CVStyleDlg::OnInitDialog();
  // Set before the columns are inserted and the list is fetched, so the widths are saved even when
  // the fetch fails.
  m_bInitialised = true;
  InsertColumns();
  if (!FetchProgramList()) {
    // Ended once the dialog's own loop runs, which a dialog still showing cannot end yet.
    QMetaObject::invokeMethod(
        this, [this] { EndDialog(IDCANCEL); }, Qt::QueuedConnection);
    return true;
  }
  for (const Json::Value& body : Entries(m_programList, "BodyList"))
    AddSorted(*m_chipTypes, QText(body, "label"));
  if (m_chipTypes->count() > 0) {
    // Setting the index does not trigger the handler, so it is called directly to fill the
    // products and versions.
    m_chipTypes->setCurrentIndex(0);
    OnChipTypeChosen();
  }
  // This text stays for the dialog's lifetime, because UpdateSelectionState rewrites the note only
  // for factory customers.
  if (m_nCustomerType != kFactoryCustomer) m_limitNote->setText(QStringLiteral("(烧录限制仅对工厂用户有效)"));
  return true;
}

void CProgramSelDlg::InsertColumns() {
  const std::vector<int> widths =
      ColumnWidths(GetSettingString(kSettingsSection, kWidthsKey, kDefaultWidths));
  for (size_t column = 0; column < kColumns.size(); ++column) {
    // InsertColumns relies on ColumnWidths returning a number for each column, 0 where the saved
    // text is too short.
    m_versions->InsertColumn(static_cast<int>(column), QString::fromUtf8(kColumns[column].heading),
                             kColumns[column].alignment, widths[column]);
  }
}

bool CProgramSelDlg::FetchProgramList() {
  Json::Value request(Json::objectValue);
  request["cmd"] = "program.list";
  request["caller"] = "ProgramSelDlg";
  request["target"] = Json::UInt(m_nWriterId);
  CWaitCursorGuard cursor(kCursorDelayMs);
  const int code = CallWriter(m_pCommander, request, m_programList, false);
  // Ended before a possible error message, so the message does not appear under the wait cursor.
  cursor.End();
  // Codes of 1 and above count as success. For others the reply is handed to ShowRequestError
  // along with the code, and false makes OnInitDialog close the dialog.
  if (code >= 1) return true;
  ShowRequestError(code, &m_programList);
  return false;
}

void CProgramSelDlg::OnChipTypeChosen() {
  if (m_chipTypes->currentIndex() < 0) return;
  const std::string chipType = m_chipTypes->currentText().toStdString();
  m_products->clear();
  QString lastAdded;
  // Needed because a null QString equals an empty one: without the flag, a first product with an
  // empty name would be taken for a repeat.
  bool added = false;
  for (const Json::Value& entry : Entries(m_programList, "ProductList")) {
    if (Text(entry, "body_label") != chipType) continue;
    const QString product = QText(entry, "product_label");
    // Compares only with the product added last, so a name is listed once as long as its entries
    // stand together in the reply.
    if (added && product == lastAdded) continue;
    AddSorted(*m_products, product);
    lastAdded = product;
    added = true;
  }
  // Sorted insertion can move the current item away from the top, so the first product is selected
  // explicitly; -1 leaves none selected.
  m_products->setCurrentIndex(m_products->count() > 0 ? 0 : -1);
  OnProductChosen();
}

void CProgramSelDlg::OnProductChosen() {
  m_versions->DeleteAllItems();
  if (m_products->currentIndex() < 0) {
    // With no product there are no rows, but the button, note and remark of the earlier selection
    // must still be reset.
    UpdateSelectionState();
    return;
  }
  const std::string product = m_products->currentText().toStdString();
  // Painting is held back while rows are added and must be switched on again below, or the list
  // would stay frozen.
  m_versions->setUpdatesEnabled(false);
  const Json::Value& entries = Entries(m_programList, "ProductList");
  for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
    if (Text(entries[i], "product_label") != product) continue;
    const int row = m_versions->InsertItem(m_versions->GetItemCount(), QString());
    // Keeps the entry's index in the whole ProductList, which differs from the row number because
    // entries of other products are skipped. RowEntry reads it back.
    m_versions->topLevelItem(row)->setData(0, Qt::UserRole, static_cast<int>(i));
  }
  m_versions->setUpdatesEnabled(true);
  UpdateSelectionState();
}

void CProgramSelDlg::UpdateSelectionState() {
  const int row = SelectedRow();
  const bool usable = IsProgramUsable(row);
  const bool factory = m_nCustomerType == kFactoryCustomer;
  // Factory customers need a usable program. Customer types below kFactoryCustomer may take any
  // selected row, even an expired or used-up one, and types above it need a usable one too.
  m_ok->setEnabled(usable || (m_nCustomerType < kFactoryCustomer && row >= 0));
  for (QWidget* limit : std::initializer_list<QWidget*>{m_count, m_limitNote, m_countCaption})
    limit->setEnabled(usable && factory);
  m_limitNote->setVisible(row >= 0);
  if (factory) {
    m_limitNote->setText(
        row >= 0
            ? QStringLiteral("(最大烧录次数: %1）").arg(static_cast<uint32_t>(WritesLeft(*RowEntry(row))))
            : QString());
  } else {
    // Only factory customers set a count; for others it is held at 0, which OnOK accepts from
    // them.
    m_count->setText(QStringLiteral("0"));
  }
  m_remark->setPlainText(row >= 0 ? QText(*RowEntry(row), "remark") : QString());
}

bool CProgramSelDlg::IsProgramUsable(int row) const {
  const Json::Value* entry = RowEntry(row);
  // Also covers row -1, so callers may pass the result of SelectedRow without a test.
  if (entry == nullptr) return false;
  const int32_t permitted = Number(*entry, "write_permit_total");
  // With 10 writes permitted, 9 finished ones leave the program usable and 10 do not. A permitted
  // total of 0 means none, not unlimited.
  if (Number(*entry, "file_size") <= 0 || permitted <= 0 || Number(*entry, "write_fin_total") >= permitted)
    return false;
  return IsWithinValidityDates(Text(*entry, "ef_time_begin"), Text(*entry, "ef_time_end"));
}

// A disabled list dims its rows whatever their programs allow. Usability is worked out at each
// painting, so a row can turn grey when its dates run out.
bool CProgramSelDlg::IsRowDim(int row) const { return !m_versions->isEnabled() || !IsProgramUsable(row); }

QString CProgramSelDlg::CellText(int row, int column) const {
  const Json::Value* found = RowEntry(row);
  if (found == nullptr) return QString();
  const Json::Value& entry = *found;
  switch (column) {
    case 0:
      // Other customers see the factory name in brackets after the version.
      return m_nCustomerType == kFactoryCustomer
                 ? QText(entry, "ver")
                 : QText(entry, "ver") + " (" + QText(entry, "fac_name") + ")";
    case 1: {
      char checksum[16];
      // Pads to at least four hex digits: 43981 gives "0xABCD" and 10 gives "0x000A". Even a full
      // 32-bit value takes 11 bytes with its terminator, which fits the buffer.
      std::snprintf(checksum, sizeof checksum, "0x%04X",
                    static_cast<uint32_t>(Number(entry, "file_checksum")));
      return QString::fromLatin1(checksum);
    }
    case 2:
      return QText(entry, "remark");
    case 3:
      return Grouped(Number(entry, "write_permit_total"));
    case 4:
      return Grouped(Number(entry, "write_fin_total"));
    case 5:
      return Grouped(WritesLeft(entry));
    case 6:
      return QText(entry, "contacts");
    case 7:
      return QText(entry, "tel");
    case 8:
      // Cuts off the time: "2024-03-15 08:30:00" becomes "2024-03-15".
      return QText(entry, "modify_time").left(kDateLength);
    case 9:
      return QText(entry, "ef_time_begin").left(kDateLength) + "~" +
             QText(entry, "ef_time_end").left(kDateLength);
    case 10:
      return QText(entry, "file_fmtver");
    case 11:
      return Grouped(Number(entry, "file_size"));
    case 12:
      return Grouped(Number(entry, "download_count"));
    default:
      return QString();
  }
}

CProgramSelDlg::ROW_COLOURS CProgramSelDlg::RowColours(const QPalette& palette, bool dim, bool selected,
                                                       bool focused) {
  const QColor grey = palette.color(QPalette::Disabled, QPalette::Text);
  // The highlight is kept for a usable selected row in a focused list. A selected row that is dim
  // or unfocused gets the button colour as background, so the selection stays visible.
  if (selected && !dim && focused)
    return {palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText)};
  const QColor text = dim ? grey : palette.color(QPalette::Text);
  return {palette.color(selected ? QPalette::Button : QPalette::Base), text};
}

void CProgramSelDlg::OnOK() {
  const int row = SelectedRow();
  if (row < 0) {
    Refuse("请选择需要下载的程序!");
    return;
  }
  const bool factory = m_nCustomerType == kFactoryCustomer;
  // Tested again although the button follows the selection, because the dates are compared with
  // the current time and may have run out since the row was selected.
  if (factory && !IsProgramUsable(row)) {
    Refuse("该程序不能下载!");
    return;
  }
  bool valid = false;
  const int count = m_count->text().toInt(&valid);
  // An empty field or one beyond the int range counts as 0, which a factory customer is then asked
  // to correct.
  const int writeCount = valid ? count : 0;
  if (factory) {
    const int32_t left = WritesLeft(*RowEntry(row));
    if (writeCount <= 0) {
      RefuseCount("请设置程序烧录次数!");
      return;
    }
    // WritesLeft is the upper limit: with 10 permitted and 4 finished, 6 is accepted and 7
    // refused.
    if (writeCount > left) {
      RefuseCount("程序烧录次数不能大于" + std::to_string(left) + "!");
      return;
    }
  }
  // Comes after the count has been read, since it resets the field to 0 for customers other than
  // factories.
  UpdateSelectionState();
  const Json::Value& entry = *RowEntry(row);
  // The results are copied before EndDialog so that they are complete when the caller sees IDOK;
  // the refusals above return without touching them.
  m_nWriteCount = writeCount;
  m_strBodyName = m_chipTypes->currentText().toStdString();
  m_strProgramId = Text(entry, "guid");
  m_strDesignId = Text(entry, "design_guid");
  // The CRC text is parsed and written out again, so the member holds plain decimal digits
  // whatever notation the entry used.
  m_strFirmwareCrc = std::to_string(StrToUL32(Text(entry, "file_crc").c_str(), nullptr, 0));
  EndDialog(IDOK);
}

// Gives null for a row outside the list or an index outside ProductList. The pointer leads into
// m_programList and must not be kept beyond a change of that reply.
const Json::Value* CProgramSelDlg::RowEntry(int row) const {
  if (row < 0 || row >= m_versions->GetItemCount()) return nullptr;
  const Json::Value& entries = Entries(m_programList, "ProductList");
  const auto index =
      static_cast<Json::ArrayIndex>(m_versions->topLevelItem(row)->data(0, Qt::UserRole).toInt());
  return index < entries.size() ? &entries[index] : nullptr;
}

int CProgramSelDlg::SelectedRow() const { return m_versions->GetSelectedRow(); }

void CProgramSelDlg::Refuse(const std::string& text) const {
  static_cast<void>(CurrentPrompt().MessageBox(text, std::string(), MB_OK | MB_ICONWARNING));
}

void CProgramSelDlg::RefuseCount(const std::string& text) {
  Refuse(text);
  // Selecting the text and giving the field focus lets the next digits typed replace the refused
  // number.
  m_count->selectAll();
  m_count->setFocus();
}

}  // namespace velmora
