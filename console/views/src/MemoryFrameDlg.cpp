/*
 * Runs the memory page: a row of tools above a grid that shows one or more data sources of a
 * writer. BuildControls creates the tools, files them by id in m_controls and connects them to
 * handlers that mostly act on m_pGrid. The grid holds the display state, and UpdateDisplayChecks,
 * UpdateSourceChecks and SyncAddressButtons copy it back to the menus and buttons. Most tools stay
 * disabled until the grid reports an address width through SetAddressWidth. Export and the
 * difference search send JSON requests through m_pCommander and need a nonzero writer id.
 */
#include "views/MemoryFrameDlg.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/JsonHelpers.h"
#include "platform/prompt.h"
#include "platform/ui/kit/KitMaskEdit.h"
#include "platform/ui/resources.h"
#include "qzx/addr_t.h"
#include "views/MyButton.h"
#include "views/MyMemoryCtrl.h"
#include "views/MyMenuButton.h"
#include "views/WaitCursorGuard.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

constexpr const char* kCaller = "CMemoryFrameDlg";
constexpr uint32_t kWaitTailMs = 100;
// Length of kSourceEntries, and the cap LoadSourceMenu puts on the count it is given.
constexpr int kMaxSourceEntries = 10;
// The writer library compares at most this many buffers in one search.
constexpr size_t kSearchIdLimit = 8;

// Separators between the tool groups.
constexpr int kSeparator1002 = 1002;
constexpr int kSeparator1003 = 1003;
constexpr int kSeparator1004 = 1004;
constexpr int kSeparator1005 = 1005;

// Pixel sizes of the tool row.
constexpr int kRowTop = 3;
constexpr int kRowHeight = 22;
constexpr int kLeft = 4;
constexpr int kIconButton = 22;
constexpr int kMenuButtonWidth = 76;
constexpr int kColumnsWidth = 72;
constexpr int kSeparatorWidth = 2;
constexpr int kGridGap = 4;
constexpr int kGoToGap = 6;

const char* const kByteLabel = "地址(Byte)：";
const char* const kWordLabel = "地址(Word)：";
const char* const kHexChars = "1234567890ABCDEFabcdef";

struct MENU_ENTRY {
  int command;  // 0: a separator
  const char* text;
};

constexpr MENU_ENTRY kDisplayEntries[] = {
    {CMemoryFrameDlg::kCmdHex, "十六进制显示"},
    {CMemoryFrameDlg::kCmdBinary, "二进制显示"},
    {CMemoryFrameDlg::kCmdSigned, "有符号显示"},
    {CMemoryFrameDlg::kCmdUnsigned, "无符号显示"},
    {CMemoryFrameDlg::kCmdFloat, "浮点显示"},
    {0, nullptr},
    {CMemoryFrameDlg::kCmdUnit1, "1 字节"},
    {CMemoryFrameDlg::kCmdUnit2, "2 字节"},
    {CMemoryFrameDlg::kCmdUnit4, "4 字节"},
    {CMemoryFrameDlg::kCmdUnit8, "8 字节"},
    {0, nullptr},
    {CMemoryFrameDlg::kCmdBigEndian, "大端字序"},
    {CMemoryFrameDlg::kCmdLittleEndian, "小端字序"},
    {0, nullptr},
    {CMemoryFrameDlg::kCmdAddress, "地址"},
    {CMemoryFrameDlg::kCmdText, "ANSI 文本"},
};

// The index is the buffer id: LoadSourceMenu gives entry i the command kCmdSource + i, and
// OnSourceCommand subtracts kCmdSource again. Reordering the captions would put them on the wrong
// sources.
constexpr const char* kSourceEntries[kMaxSourceEntries] = {
    "程序文件",     "烧录器Buffer", "芯片1 Buffer", "芯片2 Buffer", "芯片3 Buffer",
    "芯片4 Buffer", "芯片5 Buffer", "芯片6 Buffer", "芯片7 Buffer", "芯片8 Buffer",
};

struct COLUMN_CHOICE {
  const char* text;
  // Goes to the grid's SetColumns as it stands; the automatic choice is -1.
  int columns;
};

constexpr COLUMN_CHOICE kColumnChoices[] = {
    {"自动", -1}, {"1 列", 1}, {"2 列", 2}, {"4 列", 4}, {"8 列", 8}, {"16 列", 16}, {"32 列", 32},
};

int DisplayTypeOf(int command) {
  switch (command) {
    case CMemoryFrameDlg::kCmdHex:
      return kDisplayHex;
    case CMemoryFrameDlg::kCmdSigned:
      return kDisplaySigned;
    case CMemoryFrameDlg::kCmdUnsigned:
      return kDisplayUnsigned;
    case CMemoryFrameDlg::kCmdFloat:
      return kDisplayFloat;
    case CMemoryFrameDlg::kCmdBinary:
      return kDisplayBinary;
    default:
      // Negative, because 0 would pass as a display type in OnDisplayCommand's >= 0 test.
      return -1;
  }
}

int CommandOfDisplayType(int type) {
  // Indexed by display type, so the order must follow the values of the kDisplay constants. An
  // unknown type gives 0, a command that UpdateDisplayChecks skips.
  constexpr int kCommands[] = {CMemoryFrameDlg::kCmdHex, CMemoryFrameDlg::kCmdSigned,
                               CMemoryFrameDlg::kCmdUnsigned, CMemoryFrameDlg::kCmdFloat,
                               CMemoryFrameDlg::kCmdBinary};
  return type >= 0 && type < 5 ? kCommands[type] : 0;
}

int UnitOf(int command) {
  switch (command) {
    case CMemoryFrameDlg::kCmdUnit1:
      return 1;
    case CMemoryFrameDlg::kCmdUnit2:
      return 2;
    case CMemoryFrameDlg::kCmdUnit4:
      return 4;
    case CMemoryFrameDlg::kCmdUnit8:
      return 8;
    default:
      return 0;
  }
}

QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->resize(kSeparatorWidth, kRowHeight);
  return line;
}

// A member of a reply object; null for anything else.
Json::Value ReplyMember(const Json::Value& reply, const char* name) {
  return reply.isObject() ? reply.get(name, Json::Value()) : Json::Value();
}

// The shown sources as the library's searches can take them: each list begins with the first
// source and holds at most kSearchIdLimit ids, so together they compare every shown source
// with the first.
std::vector<std::string> SearchIdLists(const std::vector<int>& shown) {
  std::vector<std::string> lists;
  const std::string first = std::to_string(shown.front()) + ",";
  // Each list takes up to seven more ids after the first source: sources 0 to 9 give
  // "0,1,2,3,4,5,6,7," and "0,8,9,".
  for (size_t next = 1; next < shown.size(); next += kSearchIdLimit - 1) {
    std::string ids = first;
    const size_t end = std::min(shown.size(), next + kSearchIdLimit - 1);
    for (size_t i = next; i < end; ++i) ids += std::to_string(shown[i]) + ",";
    lists.push_back(std::move(ids));
  }
  return lists;
}

// Orders found positions as one search from start would meet them: those at or after the
// start first, then those it found going round from the beginning.
uint64_t SearchDistance(uint64_t position, uint64_t start) {
  // With start 0x100, position 0x180 gives 0x80, while 0x10 gives 0x100000010 and so ranks behind
  // every 32-bit position from the start on.
  return position >= start ? position - start : position + (uint64_t{1} << 32);
}

}  // namespace

CMemoryFrameDlg::CMemoryFrameDlg(QWidget* parent) : CVStyleDlg(parent) {
  // A page of the main dialog, not a window of its own.
  setWindowFlags(Qt::Widget);
  // The controls come first because each resize event runs LayOutTools, which uses them.
  BuildControls();
  resize(527, 326);
}

CMemoryFrameDlg::~CMemoryFrameDlg() = default;

CMyButton* CMemoryFrameDlg::IconButton(int id, int icon, int iconSize, const char* tip) {
  auto* button = new CMyButton(this);
  button->SetImage(ResourceIcon(icon), iconSize);
  button->SetBorderless(true);
  button->setToolTip(QString::fromUtf8(tip));
  button->resize(kIconButton, kIconButton);
  // LayOutTools and SetAddressWidth look the button up by this id.
  m_controls.insert(id, button);
  return button;
}

void CMemoryFrameDlg::BuildControls() {
  m_pLabel = new QLabel(QString::fromUtf8(kByteLabel), this);
  // LayOutTools places the go-to box by this width, which is measured once from the byte caption.
  m_pLabel->resize(m_pLabel->sizeHint().width() + 4, kRowHeight);
  m_controls.insert(kLabelId, m_pLabel);
  m_pGoTo = new CKitMaskEdit(this);
  m_pGoTo->resize(96, kRowHeight);
  m_controls.insert(kGoToId, m_pGoTo);

  auto* refresh = IconButton(kRefreshId, 181, 15, "刷新Memory窗口显示.");
  auto* exportButton = IconButton(kExportId, 180, 16, "导出数据到文件.");
  auto* next = IconButton(kNextDifferenceId, 171, 16, "查找下一个数据值不同的地址.");
  connect(refresh, &QAbstractButton::clicked, this, &CMemoryFrameDlg::OnRefresh);
  connect(exportButton, &QAbstractButton::clicked, this, &CMemoryFrameDlg::OnExport);
  connect(next, &QAbstractButton::clicked, this, &CMemoryFrameDlg::OnNextDifference);
  m_pWord = IconButton(kWordId, 183, 15, "显示Word地址");
  m_pByte = IconButton(kByteId, 182, 15, "显示Byte地址");
  m_pWord->setCheckable(true);
  m_pByte->setCheckable(true);
  m_pByte->setChecked(true);
  connect(m_pWord, &QAbstractButton::clicked, this, &CMemoryFrameDlg::OnWordAddresses);
  connect(m_pByte, &QAbstractButton::clicked, this, &CMemoryFrameDlg::OnByteAddresses);

  for (const MENU_ENTRY& entry : kDisplayEntries) {
    if (entry.command == 0) {
      m_displayMenu.addSeparator();
      continue;
    }
    QAction* action = m_displayMenu.addAction(QString::fromUtf8(entry.text));
    // The command travels in the action's data; separators carry none and read back as 0 in
    // UpdateDisplayChecks.
    action->setData(entry.command);
    action->setCheckable(true);
  }
  LoadSourceMenu(kMaxSourceEntries);
  const auto menuButton = [this](int id, const char* caption, int icon, QMenu* menu, const char* tip) {
    auto* button = new CMyMenuButton(this);
    button->setText(QString::fromUtf8(caption));
    button->SetImage(ResourceIcon(icon), 16);
    button->SetBorderless(true);
    button->SetMenu(menu);
    button->setToolTip(QString::fromUtf8(tip));
    button->resize(kMenuButtonWidth, kRowHeight);
    m_controls.insert(id, button);
    return button;
  };
  m_pSource = menuButton(kSourceId, "数据源", 170, &m_sourceMenu, "选择显示的数据源.");
  m_pDisplay = menuButton(kDisplayId, "显示", 169, &m_displayMenu, "选择显示的风格.");
  connect(m_pSource, &CKitMenuButton::MenuCommand, this,
          [this](CKitMenuButton*, int id) { OnSourceCommand(id); });
  connect(m_pDisplay, &CKitMenuButton::MenuCommand, this,
          [this](CKitMenuButton*, int id) { OnDisplayCommand(id); });

  m_pColumns = new QComboBox(this);
  for (const COLUMN_CHOICE& choice : kColumnChoices)
    m_pColumns->addItem(QString::fromUtf8(choice.text), choice.columns);
  m_pColumns->setCurrentIndex(0);
  m_pColumns->resize(kColumnsWidth, kRowHeight);
  m_controls.insert(kColumnsId, m_pColumns);
  connect(m_pColumns, &QComboBox::activated, this, &CMemoryFrameDlg::OnColumnsChosen);

  for (int id : {kSeparator1002, kSeparator1003, kSeparator1004, kSeparator1005})
    m_controls.insert(id, Separator(this));

  m_pGrid = new CMyMemoryCtrl(this);
  m_controls.insert(kGridId, m_pGrid);
  // The handler reaches the tools through m_controls, so it is set after all of them are entered
  // there.
  m_pGrid->SetAddressWidthHandler([this](int width) { SetAddressWidth(width); });
  setFocusProxy(m_pGrid);

  // These stay off until SetAddressWidth gets a width above 0.
  for (int id : {kGoToId, kColumnsId, kRefreshId, kExportId, kNextDifferenceId, kSourceId, kDisplayId}) {
    m_controls.value(id)->setEnabled(false);
  }
  UpdateDisplayChecks();
  LayOutTools();
}

void CMemoryFrameDlg::LoadSourceMenu(int count) {
  // Refills the same QMenu object, whose address BuildControls gives to the source button. clear()
  // deletes the old actions, check marks included, so UpdateSourceChecks has to run afterwards.
  m_sourceMenu.clear();
  for (int i = 0; i < std::min(count, kMaxSourceEntries); ++i) {
    QAction* action = m_sourceMenu.addAction(QString::fromUtf8(kSourceEntries[i]));
    action->setData(kCmdSource + i);
    action->setCheckable(true);
    // The program file is always shown.
    if (i == 0) action->setEnabled(false);
  }
}

void CMemoryFrameDlg::LayOutTools() {
  struct PLACED {
    int id;
    int gap;
  };
  // From the right edge leftwards, each with the gap before it.
  constexpr PLACED kOrder[] = {
      {kColumnsId, 5},        {kDisplayId, 1}, {kSourceId, 1},      {kSeparator1002, 8},
      {kNextDifferenceId, 2}, {kExportId, 2},  {kSeparator1003, 4}, {kRefreshId, 4},
      {kSeparator1004, 4},    {kWordId, 4},    {kByteId, 2},        {kSeparator1005, 4},
  };
  // x is the left edge of the control placed last. At width 527 the column box lands at 527 - (5 +
  // 72) = 450 and the display button at 450 - (1 + 76) = 373. Each control must already have its
  // final width.
  int x = width();
  for (const PLACED& placed : kOrder) {
    QWidget* control = m_controls.value(placed.id);
    x -= placed.gap + control->width();
    control->move(x, kRowTop);
  }
  m_pLabel->move(kLeft, kRowTop);
  const int goToLeft = kLeft + m_pLabel->width();
  // The box takes what is left between the label and the leftmost separator, down to a width of 0
  // on a narrow page.
  m_pGoTo->setGeometry(goToLeft, kRowTop, std::max(x - kGoToGap - goToLeft, 0), kRowHeight);
  // QRect's bottom() is one less than top plus height, hence the + 1: 24 + 1 + 4 puts the grid at
  // y 29.
  const int gridTop = m_pGoTo->geometry().bottom() + 1 + kGridGap;
  m_pGrid->setGeometry(0, gridTop, width(), std::max(height() - gridTop, 0));
}

void CMemoryFrameDlg::resizeEvent(QResizeEvent* event) {
  CVStyleDlg::resizeEvent(event);
  LayOutTools();
}

void CMemoryFrameDlg::keyPressEvent(QKeyEvent* event) {
  // CMemoryEdit handles these keys itself without passing them on, so Enter in an open cell editor
  // does not jump to the typed address.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnOK();
    return;
  }
  // Escape ends here and never reaches the base class.
  if (event->key() == Qt::Key_Escape) return;
  CVStyleDlg::keyPressEvent(event);
}

// ---- what the main dialog calls

void CMemoryFrameDlg::SetChannelCount(int count) {
  m_pGrid->SetChannelCount(count);
  // The grid shows only the program file again, whether or not the menu changes.
  if (count != m_nChannelCount) {
    m_nChannelCount = count;
    LoadSourceMenu(count);
  }
  UpdateSourceChecks();
}

// Binds the grid to a writer. Id 0 detaches it by passing a null access, and also makes OnRefresh,
// OnExport and OnNextDifference return at once. Without a commander nothing changes, not even the
// stored id, so m_pCommander has to be set first.
void CMemoryFrameDlg::SetDataSource(uint32_t writerId, int unitSize) {
  if (m_pCommander == nullptr) return;
  m_nWriterId = writerId;
  m_pGrid->BeginSourceChange(true);
  m_pGrid->SetMemoryAccess(writerId != 0 ? m_pCommander->GetMemoryAccess(writerId) : nullptr);
  // A unit of 0 becomes 1; UpdateDisplayChecks would take 0 as a match for each command that is
  // not a unit.
  m_pGrid->SetUnitSize(unitSize == 0 ? 1 : unitSize);
  m_pGrid->EndSourceChange();
}

void CMemoryFrameDlg::ShowSource(int bufferId) { ChangeSource(bufferId, true); }

void CMemoryFrameDlg::HideSource(int bufferId) { ChangeSource(bufferId, false); }

// Serves ShowSource and HideSource. After the change the grid is sent to its current top again,
// and the address box is then filled from that top.
void CMemoryFrameDlg::ChangeSource(int bufferId, bool show) {
  m_pGrid->ShowSource(bufferId, show);
  UpdateSourceChecks();
  (void)m_pGrid->GoToAddress(m_pGrid->Layout().Top(), true);
  ShowTopAddress();
}

// Called by the grid through the handler set in BuildControls. A width of 0 or less turns the
// tools off. The box's mask changes just for 4 or 8 digits, so with other widths it keeps the
// earlier one.
void CMemoryFrameDlg::SetAddressWidth(int width) {
  m_nAddressWidth = width;
  const bool on = width > 0;
  for (int id : {kGoToId, kDisplayId, kSourceId, kColumnsId, kNextDifferenceId, kExportId, kRefreshId,
                 kWordId, kByteId}) {
    m_controls.value(id)->setEnabled(on);
  }
  if (width == 4 || width == 8) {
    const QString digits(width, QLatin1Char('A'));
    const QString blanks(width, QLatin1Char('_'));
    // For width 4 the mask is two blanks and AAAA, the template 0x____ and the value 0x0000, all
    // six characters long.
    m_pGoTo->EnableMask(QStringLiteral("  ") + digits, QStringLiteral("0x") + blanks);
    m_pGoTo->SetValidChars(QString::fromLatin1(kHexChars));
    (void)m_pGoTo->SetValue(QStringLiteral("0x") + QString(width, QLatin1Char('0')));
  }
  if (on) {
    UpdateDisplayChecks();
    UpdateSourceChecks();
  }
}

// ---- the tool row

void CMemoryFrameDlg::ShowTopAddress() {
  // SetAddressWidth gives the box a mask just for these widths.
  if (m_nAddressWidth != 4 && m_nAddressWidth != 8) return;
  const uint32_t buffer = m_pGrid->MapAddress(m_pGrid->Layout().Top()).bufferAddress;
  const uint64_t shown = m_pGrid->IsWordAddresses() ? buffer >> 1 : buffer;
  // One past the largest address the digits can hold: 4 digits give 1 << 16, 8 digits 1 << 32. It
  // needs 64 bits, as the second value does not fit in 32.
  const uint64_t limit = uint64_t{1} << (4 * m_nAddressWidth);
  // The row label's address when the box holds it; else the one that typed there goes to
  // the same row.
  const uint64_t based = shown + m_pGrid->BaseAddress();
  // With a base of 0x8000000 and the top row at byte 0x100, 8 digits hold the sum 0x8000100; 4
  // digits do not, so the box gets 0x100.
  const uint64_t value = based < limit ? based : shown;
  (void)m_pGoTo->SetValue(QString::fromStdString(CMemoryCtrl::AddressLabel(value, m_nAddressWidth)));
}

void CMemoryFrameDlg::OnOK() { GoToTypedAddress(); }

// Runs the steps of ShowTopAddress the other way: the text is parsed, doubled in word mode, turned
// into a buffer address by the grid and then into the display address to go to.
void CMemoryFrameDlg::GoToTypedAddress() {
  addr_t typed;
  typed.Parse(m_pGoTo->Value().toUtf8().constData());
  uint64_t address = typed.GetValue();
  // Word 0x100 starts at byte 0x200.
  if (m_pGrid->IsWordAddresses()) address *= 2;
  const uint32_t buffer = m_pGrid->RebaseAddress(address);
  (void)m_pGrid->GoToAddress(m_pGrid->BufferToDisplay(buffer), true);
}

void CMemoryFrameDlg::OnColumnsChosen(int index) {
  if (index < 0 || index >= m_pColumns->count()) return;
  // The pair encloses a settings change, here and in OnDisplayCommand with false; SetDataSource
  // passes true when it replaces the memory.
  m_pGrid->BeginSourceChange(false);
  m_pGrid->SetColumns(m_pColumns->itemData(index).toInt());
  m_pGrid->EndSourceChange();
}

// Each helper returns its no-match value for commands that are not its own, so a command reaches
// just its own setting. Text and address are toggles, the others set a value. The check marks are
// read back from the grid once the change has ended.
void CMemoryFrameDlg::OnDisplayCommand(int command) {
  m_pGrid->BeginSourceChange(false);
  if (DisplayTypeOf(command) >= 0) m_pGrid->SetDisplayType(DisplayTypeOf(command));
  if (UnitOf(command) != 0) m_pGrid->SetUnitSize(UnitOf(command));
  if (command == kCmdText) m_pGrid->ShowTextColumn(!m_pGrid->IsTextColumnShown());
  if (command == kCmdAddress) m_pGrid->ShowAddressColumn(!m_pGrid->IsAddressColumnShown());
  if (command == kCmdBigEndian) m_pGrid->SetByteOrder(kByteOrderBig);
  if (command == kCmdLittleEndian) m_pGrid->SetByteOrder(kByteOrderLittle);
  m_pGrid->EndSourceChange();
  UpdateDisplayChecks();
}

void CMemoryFrameDlg::UpdateDisplayChecks() {
  for (QAction* action : m_displayMenu.actions()) {
    const int command = action->data().toInt();
    if (command == 0) continue;
    bool checked = command == CommandOfDisplayType(m_pGrid->GetDisplayType()) ||
                   UnitOf(command) == m_pGrid->GetUnitSize();
    checked = checked || (command == kCmdBigEndian && m_pGrid->GetByteOrder() == kByteOrderBig) ||
              (command == kCmdLittleEndian && m_pGrid->GetByteOrder() == kByteOrderLittle) ||
              (command == kCmdText && m_pGrid->IsTextColumnShown()) ||
              (command == kCmdAddress && m_pGrid->IsAddressColumnShown());
    action->setChecked(checked);
  }
  // One-byte units go with byte addresses, so this method does more than set check marks: it can
  // switch the grid's addressing and send it to its top again.
  if (m_pGrid->GetUnitSize() == 1) OnByteAddresses();
}

void CMemoryFrameDlg::OnSourceCommand(int command) {
  // kCmdSource itself is source 0, the program file, which stays shown.
  if (command == kCmdSource) return;
  const int bufferId = command - kCmdSource;
  m_pGrid->ShowSource(bufferId, !m_pGrid->IsSourceShown(bufferId));
  UpdateSourceChecks();
}

void CMemoryFrameDlg::UpdateSourceChecks() {
  for (QAction* action : m_sourceMenu.actions()) {
    // Qt flips a checkable action by itself when it is triggered, so the mark is set from the
    // grid's own state.
    action->setChecked(m_pGrid->IsSourceShown(action->data().toInt() - kCmdSource));
  }
}

void CMemoryFrameDlg::OnRefresh() {
  if (m_pCommander == nullptr || m_nWriterId == 0) return;
  (void)m_pGrid->GoToAddress(m_pGrid->Layout().Top(), true);
}

// A click flips a checkable button before its handler runs, so pressing the active one would leave
// it unchecked. Both handlers therefore call this even when the mode does not change.
void CMemoryFrameDlg::SyncAddressButtons() {
  m_pWord->setChecked(m_pGrid->IsWordAddresses());
  m_pByte->setChecked(!m_pGrid->IsWordAddresses());
  m_pLabel->setText(QString::fromUtf8(m_pGrid->IsWordAddresses() ? kWordLabel : kByteLabel));
}

void CMemoryFrameDlg::OnWordAddresses() {
  if (!m_pGrid->IsWordAddresses()) {
    // The mode changes before the top is read and gone to, so the rows are shown again under the
    // new addressing.
    m_pGrid->SetWordAddresses(true);
    (void)m_pGrid->GoToAddress(m_pGrid->Layout().Top(), true);
  }
  SyncAddressButtons();
}

void CMemoryFrameDlg::OnByteAddresses() {
  if (m_pGrid->IsWordAddresses()) {
    m_pGrid->SetWordAddresses(false);
    (void)m_pGrid->GoToAddress(m_pGrid->Layout().Top(), true);
  }
  SyncAddressButtons();
}

void CMemoryFrameDlg::OnExport() {
  if (m_pCommander == nullptr || m_nWriterId == 0) return;
  std::string folder;
  if (!CurrentPrompt().AskFolder(std::string(), folder)) return;
  // Started after the folder prompt, so the wait cursor does not cover the time the user spends
  // choosing.
  CWaitCursorGuard wait(kWaitTailMs);
  Json::Value request;
  request["cmd"] = "SaveBufferToFile";
  request["caller"] = kCaller;
  request["target"] = Json::UInt(m_nWriterId);
  request["path"] = folder;
  Json::Value reply;
  const int result = CallWriter(m_pCommander, request, reply, true);
  if (result < 1) ShowRequestError(result, &reply);
}

void CMemoryFrameDlg::OnNextDifference() {
  if (m_pCommander == nullptr || m_nWriterId == 0) return;
  const std::vector<int>& shown = m_pGrid->ShownSources();
  // A difference needs two sources, and SearchIdLists reads the first one without checking for an
  // empty list.
  if (shown.size() < 2) {
    CurrentPrompt().MessageBox("请选择1个以上的数据源!", std::string(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const auto rowBytes = static_cast<uint32_t>(m_pGrid->Layout().RowBytes());
  // The search begins at the row below the top.
  const uint32_t topBuffer = m_pGrid->MapAddress(m_pGrid->Layout().Top()).bufferAddress;
  // Starting below the top row lets a repeated press move on from the difference the last one
  // brought there.
  const uint32_t start = topBuffer + rowBytes;
  CWaitCursorGuard wait(kWaitTailMs);
  std::optional<uint64_t> nearest;
  // Many sources take several searches, so each list reports its own first difference and the
  // nearest of them wins. One failed request ends the whole search and leaves the grid where it
  // is.
  for (const std::string& ids : SearchIdLists(shown)) {
    Json::Value request;
    request["cmd"] = "NextDifference";
    request["caller"] = kCaller;
    request["bufferid"] = ids;
    request["target"] = Json::UInt(m_nWriterId);
    request["start"] = Json::UInt(start);
    Json::Value reply;
    const int result = CallWriter(m_pCommander, request, reply, false);
    if (result < 1) {
      ShowRequestError(result, &reply);
      return;
    }
    // No difference in this list; the others may still have one.
    if (JsonToInt64(ReplyMember(reply, "found")) == 0 || !reply.isMember("found_pos")) continue;
    addr_t found;
    found.Parse(JsonToString(reply["found_pos"]).c_str());
    const uint64_t position = found.GetValue();
    if (!nearest || SearchDistance(position, start) < SearchDistance(*nearest, start)) nearest = position;
  }
  if (!nearest) {
    ShowMessage("数据全部相同!");
    return;
  }
  const uint64_t position = *nearest;
  // A position before the top means the search went round from the beginning.
  const uint64_t from = topBuffer > position ? 0 : topBuffer;
  // Rounds down to a row start counted from the current top, so the rows keep their alignment.
  // With 16-byte rows and the top at 0x44, position 0x95 gives 0x44 + 16 * 5 = 0x94. rowBytes must
  // not be 0.
  const uint64_t rowStart = from + rowBytes * ((position - from) / rowBytes);
  (void)m_pGrid->GoToAddress(m_pGrid->BufferToDisplay(static_cast<uint32_t>(rowStart)), true);
  ShowTopAddress();
}

}  // namespace velmora
