/*
 * Shows one page at a time under a strip of clickable tabs. The tabs are kept in a list, and an
 * active index, negative when there is none, decides which page is visible and which tab is drawn
 * raised. Clicks and callers go through SetActiveTab, which switches the pages and emits
 * ActiveTabChanged. Strip, tab and page rectangles are computed afresh from the font, captions and
 * window size, so painting, hit-testing and page layout agree.
 */
#include "platform/ui/kit/KitTabWnd.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

namespace {

constexpr int kImageSize = 16;
constexpr int kTabPadding = 8;
constexpr int kStripIndent = 2;

}  // namespace

CKitTabWnd::CKitTabWnd(QWidget* parent) : QWidget(parent) {}

void CKitTabWnd::SetImageList(const QList<QIcon>& images) {
  m_images = images;
  update();
}

int CKitTabWnd::AddTab(QWidget* page, const QString& caption, int image) {
  page->setParent(this);
  m_tabs.append({page, caption, image});
  const int index = GetTabsNum() - 1;
  // The first tab turns active at once, so ActiveTabChanged is emitted before AddTab returns its
  // index. Later pages stay hidden until chosen.
  if (m_nActive < 0) {
    SetActiveTab(index);
  } else {
    page->hide();
  }
  LayoutPages();
  update();
  return index;
}

void CKitTabWnd::RemoveTab(int index) {
  if (index < 0 || index >= GetTabsNum()) return;
  // Copied out first, because removeAt destroys the entry that holds the pointer.
  const QPointer<QWidget> removed = m_tabs[index].page;
  m_tabs.removeAt(index);
  // The page leaves the strip but stays the owner's; it must not show over the next one.
  if (removed) removed->hide();
  // The same page stays active and just moves down one place, so no signal is sent: with tab 2
  // active, removing tab 0 makes it 1.
  if (index < m_nActive) {
    --m_nActive;
  } else if (index == m_nActive) {
    // The next tab takes over, or the new last one: removing tab 2 of three gives min(2, 1) = 1,
    // and removing the sole tab gives -1. SetActiveTab would not do here, since it returns early
    // when the index number is unchanged.
    m_nActive = std::min(index, GetTabsNum() - 1);
    if (m_nActive >= 0 && m_tabs[m_nActive].page) m_tabs[m_nActive].page->show();
    LayoutPages();
    if (m_nActive >= 0) emit ActiveTabChanged(this, m_nActive);
  }
  update();
}

QWidget* CKitTabWnd::GetTabWnd(int index) const {
  return index >= 0 && index < GetTabsNum() ? m_tabs[index].page.data() : nullptr;
}

QString CKitTabWnd::GetTabLabel(int index) const {
  return index >= 0 && index < GetTabsNum() ? m_tabs[index].caption : QString();
}

void CKitTabWnd::SetActiveTab(int index) {
  if (index < 0 || index >= GetTabsNum() || index == m_nActive) return;
  m_nActive = index;
  for (int i = 0; i < GetTabsNum(); ++i) {
    if (m_tabs[i].page) m_tabs[i].page->setVisible(i == index);
  }
  LayoutPages();
  update();
  // Emitted last, so a handler already finds the new index and page in place.
  emit ActiveTabChanged(this, index);
}

QRect CKitTabWnd::TabStripRect() const {
  return QRect(0, 0, width(), std::max(fontMetrics().height(), kImageSize) + 8);
}

QRect CKitTabWnd::PageRect() const {
  const int frame = m_bFlatFrame ? 1 : 2;
  // QRect::bottom() is the last row inside, hence the + 1. In a 200 x 150 window with a strip of
  // 24 and the double frame, the page is 196 x 122 at (2, 26).
  const int top = TabStripRect().bottom() + 1;
  return QRect(frame, top + frame, width() - 2 * frame, height() - top - 2 * frame);
}

void CKitTabWnd::SetFlatFrame(bool flat) {
  m_bFlatFrame = flat;
  LayoutPages();
  update();
}

QSize CKitTabWnd::sizeHint() const { return QSize(200, TabStripRect().height() + 100); }

// Walks the tabs from the left, adding widths up to index, which must be below GetTabsNum(). A
// caption 40 wide with an image takes 16 + 40 + 20 = 76, so tab 0 starts at 2 and tab 1 at 78.
QRect CKitTabWnd::TabRect(int index) const {
  const QRect strip = TabStripRect();
  // Measured in bold, the active tab's font, so a tab keeps its width when it turns active.
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  int left = kStripIndent;
  for (int i = 0; i <= index; ++i) {
    const bool image = m_tabs[i].image >= 0 && m_tabs[i].image < m_images.size();
    const int w =
        2 * kTabPadding + metrics.horizontalAdvance(m_tabs[i].caption) + (image ? kImageSize + 4 : 0);
    if (i == index) return QRect(left, strip.top() + 2, w, strip.height() - 2);
    left += w;
  }
  return {};
}

void CKitTabWnd::LayoutPages() {
  for (const Tab& tab : m_tabs) {
    // Hidden pages are sized too, so they already fit when they are shown.
    if (tab.page) tab.page->setGeometry(PageRect());
  }
}

void CKitTabWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const KIT_THEME& theme = CKitVisualManager::Current();
  const QColor border = CKitVisualManager::TabBorderColour();
  const QRect strip = TabStripRect();
  painter.fillRect(rect(), QColor(theme.dialog));
  painter.fillRect(rect().adjusted(0, strip.bottom() + 1, 0, 0), QColor(theme.base));

  for (int i = 0; i < GetTabsNum(); ++i) {
    const QRect tab = TabRect(i);
    const bool active = i == m_nActive;
    // The active tab starts two pixels higher than the others and reaches one row further down,
    // into the frame's top line.
    painter.fillRect(tab.adjusted(0, active ? 0 : 2, 0, active ? 1 : 0),
                     active ? QColor(theme.base) : QColor(theme.face));
    painter.setPen(border);
    painter.drawLine(tab.topLeft() + QPoint(0, active ? 0 : 2), tab.bottomLeft());
    painter.drawLine(tab.topLeft() + QPoint(0, active ? 0 : 2), tab.topRight() + QPoint(0, active ? 0 : 2));
    painter.drawLine(tab.topRight() + QPoint(0, active ? 0 : 2), tab.bottomRight());
    if (active) {
      painter.setPen(QColor(theme.accent));
      painter.drawLine(tab.topLeft() + QPoint(1, 0), tab.topRight() - QPoint(1, 0));
    }
    int x = tab.left() + kTabPadding;
    const int image = m_tabs[i].image;
    // Must match the test in TabRect; otherwise the width reserved would not fit what is drawn.
    if (image >= 0 && image < m_images.size()) {
      m_images[image].paint(&painter,
                            QRect(x, tab.center().y() - kImageSize / 2 + 1, kImageSize, kImageSize));
      x += kImageSize + 4;
    }
    painter.setPen(QColor(theme.text));
    QFont font = painter.font();
    font.setBold(active);
    painter.setFont(font);
    painter.drawText(QRect(x, tab.top(), tab.right() - x, tab.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_tabs[i].caption);
    // Drops the bold of the active tab before the next one is drawn.
    painter.setFont(this->font());
  }

  // The frame around the page, open under the active tab.
  const QRect frame = rect().adjusted(0, strip.bottom() + 1, -1, -1);
  painter.setPen(border);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(frame);
  if (!m_bFlatFrame) {
    painter.setPen(QColor(theme.alternate));
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
  }
  // Done after the frame, whose top line would otherwise cut the active tab off from its page.
  if (m_nActive >= 0) {
    const QRect active = TabRect(m_nActive);
    painter.setPen(QColor(theme.base));
    painter.drawLine(active.left() + 1, frame.top(), active.right() - 1, frame.top());
  }
}

void CKitTabWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutPages();
}

void CKitTabWnd::mousePressEvent(QMouseEvent* event) {
  for (int i = 0; i < GetTabsNum(); ++i) {
    if (TabRect(i).contains(event->position().toPoint())) {
      SetActiveTab(i);
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

}  // namespace velmora
