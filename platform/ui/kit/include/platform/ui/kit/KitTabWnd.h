// The kit's tab window: a strip of tabs with images and captions over the active page. Pages
// are re-parented into the window; other children (small buttons on the strip) are left
// where their owner puts them.
#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace velmora {

class CKitTabWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CKitTabWnd(QWidget* parent = nullptr);

  void SetImageList(const QList<QIcon>& images);
  // Returns the new tab's index; image indexes the image list (-1: none).
  int AddTab(QWidget* page, const QString& caption, int image = -1);
  void RemoveTab(int index);
  int GetTabsNum() const { return static_cast<int>(m_tabs.size()); }
  QWidget* GetTabWnd(int index) const;
  QString GetTabLabel(int index) const;
  int GetActiveTab() const { return m_nActive; }
  void SetActiveTab(int index);
  // Where the tabs are drawn, in the window's coordinates.
  QRect TabStripRect() const;
  QRect PageRect() const;

  // A flat one-line frame around the page instead of the raised double frame.
  void SetFlatFrame(bool flat);
  bool IsFlatFrame() const { return m_bFlatFrame; }

  QSize sizeHint() const override;

 signals:
  void ActiveTabChanged(CKitTabWnd* sender, int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct Tab {
    QPointer<QWidget> page;
    QString caption;
    int image;
  };

  QRect TabRect(int index) const;
  void LayoutPages();

  QList<Tab> m_tabs;
  QList<QIcon> m_images;
  int m_nActive = -1;
  bool m_bFlatFrame = false;
};

}  // namespace velmora
