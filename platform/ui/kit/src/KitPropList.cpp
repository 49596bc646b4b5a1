/*
 * Shows a tree of properties as a two-column grid and edits the values in place. m_props owns the
 * tree; RebuildRows flattens its visible part into m_rows, and painting, hit testing and keys work
 * by index into that, so a change to the tree needs a rebuild before the rows are used again. One
 * editor is open at a time: EditItem places it over the value cell, m_pEditing names its property,
 * and EndEditItem closes it and hands the text to CommitValueText. The header, command and
 * description areas are child widgets laid into the viewport margins.
 */
#include "platform/ui/kit/KitPropList.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QSpinBox>

#include <algorithm>

#include "platform/ui/kit/KitMaskEdit.h"
#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

namespace {

constexpr int kGutter = 14;
constexpr int kIndent = 10;
constexpr int kDividerGrip = 3;
// The divider cannot be dragged further left than this, 14 + 10 = 24 pixels, which keeps the
// gutter clear.
constexpr int kMinColumn = kGutter + 10;
// A name is drawn this far in from its column's edges.
constexpr int kNameLeftPad = 4;
constexpr int kNameRightPad = 2;

// Decides how CommitValueText reads an edit: for these types the text must parse as a whole
// number, for others the text itself becomes the value.
bool IsIntegral(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

// Visits the descendants, parents before children and regardless of expansion, but not prop
// itself; callers handle the root on their own.
template <class F>
void ForEachSubItem(const CKitProp* prop, const F& f) {
  for (int i = 0; i < prop->GetSubItemsCount(); ++i) {
    f(prop->GetSubItem(i));
    ForEachSubItem(prop->GetSubItem(i), f);
  }
}

// Every item (not group) at any level, in list order.
std::vector<CKitProp*> AllItems(const std::vector<std::unique_ptr<CKitProp>>& props) {
  std::vector<CKitProp*> items;
  auto take = [&](CKitProp* p) {
    if (!p->IsGroup()) items.push_back(p);
  };
  for (const auto& prop : props) {
    take(prop.get());
    ForEachSubItem(prop.get(), take);
  }
  return items;
}

QString LinkHtml(const QStringList& commands) {
  QStringList links;
  for (int i = 0; i < commands.size(); ++i) {
    // The link target is the command's index, which linkActivated hands back to ClickCommand. The
    // label shows rich text, so the name has to be escaped.
    links << QStringLiteral("<a href=\"%1\">%2</a>").arg(i).arg(commands[i].toHtmlEscaped());
  }
  return links.join(QStringLiteral("&nbsp;&nbsp;&nbsp;"));
}

}  // namespace

CKitPropList::CKitPropList(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_pHeader(new QWidget(this)),
      m_pCommandArea(new QLabel(this)),
      m_pDescriptionArea(new QLabel(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  // The header is a plain widget; eventFilter paints it and handles its mouse events.
  m_pHeader->installEventFilter(this);
  m_pHeader->hide();
  m_pCommandArea->setTextFormat(Qt::RichText);
  m_pCommandArea->setContentsMargins(6, 2, 6, 2);
  m_pCommandArea->hide();
  connect(m_pCommandArea, &QLabel::linkActivated, this,
          [this](const QString& href) { ClickCommand(href.toInt()); });
  m_pDescriptionArea->setWordWrap(true);
  m_pDescriptionArea->setTextFormat(Qt::RichText);
  m_pDescriptionArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_pDescriptionArea->setContentsMargins(6, 4, 6, 4);
  m_pDescriptionArea->setFrameShape(QFrame::StyledPanel);
  AdjustLayout();
}

// Makes an EndEditItem that is triggered during teardown return at once instead of committing into
// the property.
CKitPropList::~CKitPropList() { m_pEditing = nullptr; }

// Takes ownership of prop.
void CKitPropList::AddProperty(CKitProp* prop, bool redraw) {
  prop->SetOwnerList(this);
  m_props.emplace_back(prop);
  if (redraw) {
    AdjustLayout();
  } else {
    // The rows stay in step with m_props, but areas and scroll range wait for the next
    // AdjustLayout, so a caller adding many properties can run it once at the end.
    RebuildRows();
  }
}

void CKitPropList::RemoveAll() {
  // The edit and the selection point into the properties, so both are dropped before these are
  // freed.
  EndEditItem(false);
  m_pSelected = nullptr;
  m_props.clear();
  AdjustLayout();
}

bool CKitPropList::DeleteProperty(CKitProp* prop) {
  if (prop == nullptr || prop->GetOwnerList() != this) return false;
  std::vector<std::unique_ptr<CKitProp>>& siblings =
      prop->m_pParent != nullptr ? prop->m_pParent->m_subItems : m_props;
  const auto found =
      std::find_if(siblings.begin(), siblings.end(), [prop](const auto& p) { return p.get() == prop; });
  if (found == siblings.end()) return false;
  // Walks up the parent chain, because erasing prop frees its sub-items too: an edit or selection
  // anywhere below it must go as well.
  auto inside = [prop](const CKitProp* p) {
    for (; p != nullptr; p = p->GetParent()) {
      if (p == prop) return true;
    }
    return false;
  };
  if (inside(m_pEditing)) EndEditItem(false);
  if (inside(m_pSelected)) m_pSelected = nullptr;
  siblings.erase(found);
  // m_rows still points to the freed property until this rebuilds it.
  AdjustLayout();
  return true;
}

CKitProp* CKitPropList::GetProperty(int index) const {
  return index >= 0 && index < GetPropertyCount() ? m_props[static_cast<size_t>(index)].get() : nullptr;
}

// Returns the first match in tree order. Items under a collapsed parent are found as well, groups
// are not.
CKitProp* CKitPropList::FindItemByData(uintptr_t data) const {
  const std::vector<CKitProp*> items = AllItems(m_props);
  const auto it =
      std::find_if(items.begin(), items.end(), [&](const CKitProp* p) { return p->GetData() == data; });
  return it == items.end() ? nullptr : *it;
}

void CKitPropList::ExpandAll(bool expand) {
  // Writes the field directly, since Expand would run a full layout for each property.
  auto set = [expand](CKitProp* p) { p->m_bExpanded = expand; };
  for (const auto& prop : m_props) {
    set(prop.get());
    ForEachSubItem(prop.get(), set);
  }
  AdjustLayout();
}

// The order matters: the scroll range depends on the number of rows and on the viewport height,
// which LayoutAreas changes through the margins.
void CKitPropList::AdjustLayout() {
  RebuildRows();
  LayoutAreas();
  UpdateScrollRange();
  UpdateDescription();
  viewport()->update();
  m_pHeader->update();
}

void CKitPropList::SetAlphabeticMode(bool on) {
  // Committed before the rows change, because RebuildRows discards the edit of a property that
  // loses its row.
  EndEditItem(true);
  m_bAlphabetic = on;
  AdjustLayout();
}

void CKitPropList::MarkModifiedProperties(bool mark) {
  m_bMarkModified = mark;
  viewport()->update();
}

void CKitPropList::SetVSDotNetLook(bool on) {
  m_bDotNetLook = on;
  viewport()->update();
}

void CKitPropList::SetNameAlign(Qt::Alignment alignment) {
  // Only the horizontal part is kept; DrawRow adds the vertical centring.
  m_nameAlign = alignment & Qt::AlignHorizontal_Mask;
  viewport()->update();
}

void CKitPropList::EnableHeaderCtrl(bool enable, const QString& nameCaption, const QString& valueCaption) {
  m_bHeader = enable;
  m_nameCaption = nameCaption;
  m_valueCaption = valueCaption;
  AdjustLayout();
}

void CKitPropList::SetLeftColumnWidth(int width) {
  m_nLeftColumnWidth = std::max(width, 0);
  // The value cell starts at the divider, so an open editor has to move with it.
  if (m_editor) m_editor->setGeometry(ValueRect(RowOf(m_pEditing)));
  viewport()->update();
  m_pHeader->update();
}

// Gives the column width at which an unindented name fits: one 50 pixels wide needs 14 + 4 + 50 +
// 2 = 70. It has to match the name rectangle in DrawRow.
int CKitPropList::LeftColumnWidthForName(int width) { return kGutter + kNameLeftPad + width + kNameRightPad; }

void CKitPropList::EnableDescriptionArea(bool enable) {
  m_bDescriptionArea = enable;
  AdjustLayout();
}

void CKitPropList::SetCommands(const QStringList& commands) {
  m_commands = commands;
  UpdateCommands();
}

void CKitPropList::SetCommandsVisible(bool visible) {
  m_bCommandsVisible = visible;
  UpdateCommands();
}

void CKitPropList::ClickCommand(int index) {
  if (index >= 0 && index < m_commands.size()) emit CommandClicked(this, index);
}

void CKitPropList::SetCurSel(CKitProp* prop) {
  // Selecting the same property again leaves its open editor alone.
  if (m_pSelected == prop) return;
  if (m_pEditing != nullptr && m_pEditing != prop) EndEditItem(true);
  m_pSelected = prop;
  const int row = RowOf(prop);
  if (row >= 0) {
    const QRect r = RowRect(row);
    if (r.top() < 0) verticalScrollBar()->setValue(row * RowHeight());
    // Aligns the row's lower edge with the viewport's: with rows of 20 in a viewport of 100, row 7
    // scrolls to 8 * 20 - 100 = 60.
    if (r.bottom() > viewport()->height())
      verticalScrollBar()->setValue((row + 1) * RowHeight() - viewport()->height());
  }
  UpdateDescription();
  viewport()->update();
}

// Returns false for a null or disabled property, a group and a property without a visible row. One
// that does not allow typing still opens if it has options or a spin control to pick from.
bool CKitPropList::EditItem(CKitProp* prop, bool dropDown) {
  const int row = RowOf(prop);
  if (prop == nullptr || row < 0 || prop->IsGroup() || !prop->IsEnabled()) return false;
  const bool pickable = !prop->GetOptions().isEmpty() || prop->HasSpin();
  if (!prop->IsAllowEdit() && !pickable) return false;
  EndEditItem(true);
  SetCurSel(prop);
  OpenEditor(prop, row, dropDown);
  return true;
}

void CKitPropList::EndEditItem(bool commit) {
  if (m_pEditing == nullptr) return;
  CKitProp* prop = m_pEditing;
  // Read while m_pEditing and m_editor are still set, since EditorText uses both.
  const QString text = EditorText();
  // Cleared first: hiding the editor moves the focus, which would end the edit again.
  m_pEditing = nullptr;
  if (m_editor) {
    m_editor->removeEventFilter(this);
    for (QLineEdit* inner : m_editor->findChildren<QLineEdit*>()) inner->removeEventFilter(this);
    m_editor->hide();
    // Deferred, because this can run from inside one of the editor's own signals or events.
    m_editor->deleteLater();
    m_editor = nullptr;
  }
  if (commit) CommitValueText(prop, text);
  viewport()->update();
}

// Stores the text and returns true only if the value really changes. For an int property holding
// 5, " 7 " is trimmed, parsed and stored as 7, while "7a" is refused and 5 stays.
bool CKitPropList::CommitValueText(CKitProp* prop, const QString& text) {
  const QVariant& old = prop->GetValue();
  QVariant value = text;
  if (IsIntegral(old)) {
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    if (!ok) return false;
    value = QVariant(number);
    // Brings the parsed 64-bit number back to the property's own type, so an edit does not change
    // that type.
    value.convert(old.metaType());
  }
  if (value == old) return false;
  // Stored before the signal, so that handlers already read the new value.
  prop->SetValue(value);
  emit PropertyChanged(this, prop);
  return true;
}

void CKitPropList::RedrawProperty(const CKitProp* prop) {
  // The description shows the property's name and text, so it goes stale when the selected one
  // changes.
  if (prop == m_pSelected) UpdateDescription();
  viewport()->update();
}

void CKitPropList::RebuildRows() {
  m_rows.clear();
  // Alphabetic mode lists every item without its group, including those under collapsed parents.
  if (m_bAlphabetic) {
    std::vector<CKitProp*> items = AllItems(m_props);
    // A stable sort keeps items whose names differ only in case, or not at all, in tree order.
    std::stable_sort(items.begin(), items.end(), [](const CKitProp* a, const CKitProp* b) {
      return a->GetName().compare(b->GetName(), Qt::CaseInsensitive) < 0;
    });
    for (CKitProp* item : items) m_rows.push_back({item, 0});
  } else {
    // The lambda receives itself as self in order to recurse. A collapsed property gets a row, but
    // its sub-items do not.
    auto add = [this](auto&& self, CKitProp* prop, int depth) -> void {
      m_rows.push_back({prop, depth});
      if (!prop->IsExpanded()) return;
      for (int i = 0; i < prop->GetSubItemsCount(); ++i) self(self, prop->GetSubItem(i), depth + 1);
    };
    for (const auto& prop : m_props) add(add, prop.get(), 0);
  }
  // Without a row the editor has no place to sit, so the edit is dropped, not committed.
  if (m_pEditing != nullptr && RowOf(m_pEditing) < 0) EndEditItem(false);
}

void CKitPropList::LayoutAreas() {
  const int line = fontMetrics().height();
  const int header = m_bHeader ? line + 8 : 0;
  const bool commands = m_bCommandsVisible && !m_commands.isEmpty();
  const int commandHeight = commands ? line + 8 : 0;
  const int description = m_bDescriptionArea ? 3 * line + 12 : 0;
  // With a line height of 16 and all three areas on, the header takes 24, the commands 24 and the
  // description 60, so the viewport gives up 24 at the top and 84 at the bottom.
  setViewportMargins(0, header, 0, commandHeight + description);
  const QRect area = contentsRect();
  m_pHeader->setGeometry(area.left(), area.top(), area.width(), header);
  m_pHeader->setVisible(m_bHeader);
  // The + 1 is needed because QRect::bottom() is the last row of pixels inside the rectangle, not
  // the edge below it.
  m_pCommandArea->setGeometry(area.left(), area.bottom() + 1 - description - commandHeight, area.width(),
                              commandHeight);
  m_pCommandArea->setVisible(commands);
  m_pDescriptionArea->setGeometry(area.left(), area.bottom() + 1 - description, area.width(), description);
  m_pDescriptionArea->setVisible(m_bDescriptionArea);
}

void CKitPropList::UpdateScrollRange() {
  const int total = static_cast<int>(m_rows.size()) * RowHeight();
  // 30 rows of 22 in a viewport of 400 give a maximum of 660 - 400 = 260; if all rows fit, the
  // range is 0 and nothing scrolls.
  verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(RowHeight());
}

int CKitPropList::RowHeight() const { return std::max(fontMetrics().height() + 6, 20); }

int CKitPropList::RowAt(int y) const {
  const int row = (y + verticalScrollBar()->value()) / RowHeight();
  // y is tested itself, since integer division rounds a small negative position to row 0.
  return y >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1;
}

// In viewport coordinates: row 5 with a height of 20 and a scroll value of 30 starts at 70. Rows
// scrolled off the top get a negative position.
QRect CKitPropList::RowRect(int row) const {
  return QRect(0, row * RowHeight() - verticalScrollBar()->value(), viewport()->width(), RowHeight());
}

QRect CKitPropList::ValueRect(int row) const {
  const QRect r = RowRect(row);
  // Leaves out the divider's pixel column and the grid line at the bottom, so an editor does not
  // cover them.
  return QRect(m_nLeftColumnWidth + 1, r.top(), std::max(r.width() - m_nLeftColumnWidth - 1, 0),
               r.height() - 1);
}

// A square at the right end of the value cell. DrawRow and mousePressEvent both use it, so what is
// drawn is what can be clicked.
QRect CKitPropList::ButtonRect(int row) const {
  const QRect value = ValueRect(row);
  return QRect(value.right() - value.height() + 1, value.top(), value.height(), value.height());
}

// Returns -1 for null and for a property that has no row at present, such as one under a collapsed
// parent.
int CKitPropList::RowOf(const CKitProp* prop) const {
  const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.prop == prop; });
  return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

void CKitPropList::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const KIT_THEME& theme = CKitVisualManager::Current();
  painter.fillRect(viewport()->rect(), QColor(theme.base));
  painter.fillRect(QRect(0, 0, kGutter, viewport()->height()), QColor(theme.alternate));
  const int first = verticalScrollBar()->value() / RowHeight();
  for (int row = first; row < static_cast<int>(m_rows.size()); ++row) {
    if (RowRect(row).top() > viewport()->height()) break;
    DrawRow(painter, row);
  }
}

void CKitPropList::DrawRow(QPainter& painter, int row) {
  const KIT_THEME& theme = CKitVisualManager::Current();
  const CKitProp* prop = m_rows[static_cast<size_t>(row)].prop;
  const int indent = m_bAlphabetic ? 0 : m_rows[static_cast<size_t>(row)].depth * kIndent;
  const QRect r = RowRect(row);
  const QColor grid = CKitVisualManager::Blend(QColor(theme.base), QColor(theme.tabBorder), 0.6);
  const QColor text = prop->IsEnabled() ? QColor(theme.text) : CKitVisualManager::DisabledTextColour();
  QFont font = painter.font();
  // Set for each row, because the painter is shared and would carry bold over from the row before.
  font.setBold(prop->IsGroup() || (m_bMarkModified && prop->IsModified()));
  painter.setFont(font);

  if (prop->IsGroup()) {
    const QRect band = m_bDotNetLook ? r : r.adjusted(kGutter, 0, 0, 0);
    painter.fillRect(band, QColor(theme.alternate));
    const QRect box(indent + 3, r.top() + (r.height() - 9) / 2, 9, 9);
    painter.setPen(QColor(theme.tabBorder));
    painter.drawRect(box);
    painter.setPen(text);
    painter.drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
    // The upright stroke turns the minus into a plus for a collapsed group.
    if (!prop->IsExpanded())
      painter.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
    const QRect label = r.adjusted(indent + kGutter + 4, 0, 0, 0);
    if (prop == m_pSelected) painter.fillRect(label.adjusted(-2, 0, 0, 0), QColor(theme.accent));
    painter.setPen(prop == m_pSelected ? QColor(theme.accentText) : text);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, prop->GetName());
    painter.setPen(grid);
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    return;
  }

  const QRect name(kGutter + indent, r.top(), std::max(m_nLeftColumnWidth - kGutter - indent, 0),
                   r.height() - 1);
  if (prop == m_pSelected) painter.fillRect(name, QColor(theme.accent));
  painter.setPen(prop == m_pSelected ? QColor(theme.accentText) : text);
  painter.drawText(name.adjusted(kNameLeftPad, 0, -kNameRightPad, 0), m_nameAlign | Qt::AlignVCenter,
                   prop->GetName());

  const QRect value = ValueRect(row);
  const bool button = prop->HasButton() && prop->IsEnabled();
  painter.setPen(text);
  painter.drawText(value.adjusted(4, 0, button ? -value.height() - 2 : -2, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, prop->FormatValue());
  if (button) {
    const QRect b = ButtonRect(row).adjusted(2, 2, -2, -2);
    painter.fillRect(b, QColor(theme.face));
    painter.setPen(QColor(theme.tabBorder));
    painter.drawRect(b.adjusted(0, 0, -1, -1));
    painter.setPen(QColor(theme.text));
    const QPoint c = b.center();
    // An ellipsis marks a button without options, an arrow one that drops down a list.
    if (prop->GetOptions().isEmpty()) {
      painter.drawText(b, Qt::AlignCenter, QStringLiteral("…"));
    } else {
      painter.setBrush(QColor(theme.text));
      painter.drawPolygon(
          QPolygon({QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 3, c.y() - 1), QPoint(c.x(), c.y() + 2)}));
      // Cleared again, or drawRect would fill the expand box of a group drawn later.
      painter.setBrush(Qt::NoBrush);
    }
  }
  painter.setPen(grid);
  painter.drawLine(kGutter, r.bottom(), r.right(), r.bottom());
  painter.drawLine(m_nLeftColumnWidth, r.top(), m_nLeftColumnWidth, r.bottom());
}

void CKitPropList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  LayoutAreas();
  UpdateScrollRange();
  if (m_editor) m_editor->setGeometry(ValueRect(RowOf(m_pEditing)));
}

void CKitPropList::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Checked before the rows, so a press within 3 pixels of the divider starts a drag and selects
  // nothing.
  if (std::abs(pos.x() - m_nLeftColumnWidth) <= kDividerGrip) {
    m_bDraggingColumn = true;
    return;
  }
  const int row = RowAt(pos.y());
  if (row < 0) {
    // A press below the last row finishes the open edit.
    EndEditItem(true);
    return;
  }
  CKitProp* prop = m_rows[static_cast<size_t>(row)].prop;
  if (prop->IsGroup()) {
    SetCurSel(prop);
    // Only the area up to the expand box toggles the group: at depth 1 that is x below 14 + 10 + 4
    // = 28. Further right a press just selects.
    if (pos.x() < kGutter + m_rows[static_cast<size_t>(row)].depth * kIndent + 4)
      prop->Expand(!prop->IsExpanded());
    return;
  }
  SetCurSel(prop);
  if (pos.x() <= m_nLeftColumnWidth) return;
  if (prop->HasButton() && prop->IsEnabled() && ButtonRect(row).contains(pos)) {
    // The handler gets the position in the list's coordinates, not the viewport's.
    prop->OnClickButton(viewport()->mapTo(this, pos));
  } else {
    EditItem(prop);
  }
}

void CKitPropList::mouseMoveEvent(QMouseEvent* event) {
  if (m_bDraggingColumn) {
    // std::clamp needs a lower bound that is not above the upper one, so a very narrow viewport
    // still gets kMinColumn as its limit.
    const int limit = std::max(viewport()->width() - 20, kMinColumn);
    SetLeftColumnWidth(std::clamp(static_cast<int>(event->position().x()), kMinColumn, limit));
  }
}

void CKitPropList::mouseReleaseEvent(QMouseEvent*) { m_bDraggingColumn = false; }

// Qt sends the second press of a double click here and not to mousePressEvent. A double click on a
// group's name therefore toggles it once, and one on the expand box toggles it twice.
void CKitPropList::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = RowAt(static_cast<int>(event->position().y()));
  if (row >= 0 && m_rows[static_cast<size_t>(row)].prop->IsGroup()) {
    CKitProp* group = m_rows[static_cast<size_t>(row)].prop;
    group->Expand(!group->IsExpanded());
  }
}

void CKitPropList::keyPressEvent(QKeyEvent* event) {
  // With nothing selected this is -1, so Down goes to the first row and Up does nothing.
  const int row = RowOf(m_pSelected);
  const int count = static_cast<int>(m_rows.size());
  switch (event->key()) {
    case Qt::Key_Up:
      if (row > 0) SetCurSel(m_rows[static_cast<size_t>(row - 1)].prop);
      break;
    case Qt::Key_Down:
      if (row + 1 < count) SetCurSel(m_rows[static_cast<size_t>(row + 1)].prop);
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (m_pSelected != nullptr && m_pSelected->IsGroup())
        m_pSelected->Expand(event->key() == Qt::Key_Right);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
      EditItem(m_pSelected);
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

// Rows are painted from the scroll value, so no pixels are shifted; the editor moves to its row's
// new place and the rest is repainted.
void CKitPropList::scrollContentsBy(int, int) {
  if (m_editor) m_editor->setGeometry(ValueRect(RowOf(m_pEditing)));
  viewport()->update();
}

bool CKitPropList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pHeader && event->type() == QEvent::Paint) {
    QPainter painter(m_pHeader);
    const KIT_THEME& theme = CKitVisualManager::Current();
    const QRect r = m_pHeader->rect();
    painter.fillRect(r, QColor(theme.alternate));
    painter.setPen(QColor(theme.tabBorder));
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter.drawLine(m_nLeftColumnWidth, r.top(), m_nLeftColumnWidth, r.bottom());
    painter.setPen(QColor(theme.text));
    painter.drawText(QRect(4, 0, m_nLeftColumnWidth - 6, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_nameCaption);
    painter.drawText(QRect(m_nLeftColumnWidth + 4, 0, r.width() - m_nLeftColumnWidth - 6, r.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_valueCaption);
    return true;
  }
  if (watched == m_pHeader && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    m_bDraggingColumn = std::abs(mouse->position().x() - m_nLeftColumnWidth) <= kDividerGrip;
    return m_bDraggingColumn;
  }
  if (watched == m_pHeader && event->type() == QEvent::MouseMove && m_bDraggingColumn) {
    // LayoutAreas gives the viewport no left margin, so header and grid share their left edge and
    // the x position can be used unchanged.
    mouseMoveEvent(static_cast<QMouseEvent*>(event));
    return true;
  }
  if (watched == m_pHeader && event->type() == QEvent::MouseButtonRelease) m_bDraggingColumn = false;
  const auto* watchedWidget = qobject_cast<const QWidget*>(watched);
  // Events may come from the editor itself or from a line edit inside it.
  const bool inEditor = m_editor && watchedWidget != nullptr &&
                        (watchedWidget == m_editor || m_editor->isAncestorOf(watchedWidget));
  if (inEditor && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      EndEditItem(false);
      setFocus();
      // Consumed, so that a surrounding dialog does not also take Escape as a cancel.
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      EndEditItem(true);
      setFocus();
      return true;
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void CKitPropList::UpdateDescription() {
  if (m_pSelected == nullptr) {
    m_pDescriptionArea->clear();
    return;
  }
  // The label shows rich text, hence the escaping. Passing both strings to one arg call keeps a
  // "%2" inside a name from being replaced by the description.
  m_pDescriptionArea->setText(
      QStringLiteral("<b>%1</b><br>%2")
          .arg(m_pSelected->GetName().toHtmlEscaped(), m_pSelected->GetDescription().toHtmlEscaped()));
}

void CKitPropList::UpdateCommands() {
  m_pCommandArea->setText(LinkHtml(m_commands));
  // A full layout is needed because the command area takes up space only while it is visible and
  // has commands.
  AdjustLayout();
}

void CKitPropList::OpenEditor(CKitProp* prop, int row, bool dropDown) {
  QWidget* editor = nullptr;
  if (!prop->GetOptions().isEmpty()) {
    auto* combo = new QComboBox(viewport());
    combo->addItems(prop->GetOptions());
    combo->setEditable(prop->IsAllowEdit());
    const int current = combo->findText(prop->FormatValue());
    if (current >= 0) combo->setCurrentIndex(current);
    // Lets an editable combo show a value that is not among its options.
    if (combo->isEditable()) combo->setEditText(prop->FormatValue());
    connect(combo, &QComboBox::activated, this, [this] { EndEditItem(true); });
    editor = combo;
  } else if (prop->HasSpin()) {
    auto* spin = new QSpinBox(viewport());
    spin->setRange(prop->GetSpinMin(), prop->GetSpinMax());
    spin->setValue(prop->GetValue().toInt());
    // Only the inner text field becomes read-only, so the arrows can still change the value.
    spin->findChild<QLineEdit*>()->setReadOnly(!prop->IsAllowEdit());
    connect(spin, &QSpinBox::editingFinished, this, [this] { EndEditItem(true); });
    editor = spin;
  } else {
    auto* edit = new CKitMaskEdit(viewport());
    if (!prop->GetEditMask().isEmpty()) edit->EnableMask(prop->GetEditMask(), prop->GetEditTemplate());
    // Set before SetValue, which checks the value against the mask and these characters.
    edit->SetValidChars(prop->GetValidChars());
    // Without a mask, a value that SetValue refuses is shown all the same, since setText does not
    // ask the validator. With a mask the empty template stays.
    if (!edit->SetValue(prop->FormatValue()) && prop->GetEditMask().isEmpty())
      edit->setText(prop->FormatValue());
    edit->selectAll();
    connect(edit, &QLineEdit::editingFinished, this, [this] { EndEditItem(true); });
    editor = edit;
  }
  // Both are set before the focus moves, so that eventFilter and EndEditItem already know the new
  // editor.
  m_pEditing = prop;
  m_editor = editor;
  editor->setGeometry(ValueRect(row));
  // Spin boxes and editable combos type into an inner line edit: watch that one too.
  editor->installEventFilter(this);
  for (QLineEdit* inner : editor->findChildren<QLineEdit*>()) inner->installEventFilter(this);
  editor->show();
  editor->setFocus();
  if (auto* combo = qobject_cast<QComboBox*>(editor); combo != nullptr && dropDown) combo->showPopup();
}

QString CKitPropList::EditorText() const {
  if (auto* combo = qobject_cast<QComboBox*>(m_editor.data())) return combo->currentText();
  if (auto* spin = qobject_cast<QSpinBox*>(m_editor.data())) return QString::number(spin->value());
  // Value leaves out the placeholders of unfilled mask positions, so they do not end up in the
  // property.
  if (auto* edit = qobject_cast<CKitMaskEdit*>(m_editor.data())) return edit->Value();
  return m_pEditing != nullptr ? m_pEditing->FormatValue() : QString();
}

}  // namespace velmora
