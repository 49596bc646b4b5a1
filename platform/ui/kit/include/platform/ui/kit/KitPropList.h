// The kit's property list: rows of named values, shown by groups or alphabetically, with an
// optional two-column header, a command area of links and a description area. The change and
// command signals carry the list itself, so owners never need control ids to tell lists apart.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/ui/kit/KitProp.h"

class QLabel;

namespace velmora {

class CKitPropList : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CKitPropList(QWidget* parent = nullptr);
  ~CKitPropList() override;

  // Takes ownership of a top-level group or item.
  void AddProperty(CKitProp* prop, bool redraw = true);
  // Removes every property (the commands stay).
  void RemoveAll();
  // Removes one group or item of this list, at any level, with its sub-items: false when
  // the list does not hold it. An edit or selection inside it ends.
  bool DeleteProperty(CKitProp* prop);
  int GetPropertyCount() const { return static_cast<int>(m_props.size()); }
  CKitProp* GetProperty(int index) const;
  // Searches every level for the first item with this property id.
  CKitProp* FindItemByData(uintptr_t data) const;
  void ExpandAll(bool expand = true);
  // Rebuilds the rows after changes made without redrawing.
  void AdjustLayout();

  // Alphabetical: every item of every group in one list sorted by name, without groups.
  void SetAlphabeticMode(bool on);
  bool IsAlphabeticMode() const { return m_bAlphabetic; }
  // Draws modified items (value differs from the original) in bold.
  void MarkModifiedProperties(bool mark);
  // Group rows drawn as flat bands across both columns instead of plain rows.
  void SetVSDotNetLook(bool on);
  void SetNameAlign(Qt::Alignment alignment);

  void EnableHeaderCtrl(bool enable, const QString& nameCaption = {}, const QString& valueCaption = {});
  bool IsHeaderCtrl() const { return m_bHeader; }
  // The header's caption of column 0 (names) or 1 (values).
  QString GetHeaderCaption(int column) const { return column == 0 ? m_nameCaption : m_valueCaption; }
  void SetLeftColumnWidth(int width);
  int GetLeftColumnWidth() const { return m_nLeftColumnWidth; }
  // The left column width that leaves width pixels for the name of a top-level row.
  static int LeftColumnWidthForName(int width);

  void EnableDescriptionArea(bool enable);
  bool IsDescriptionArea() const { return m_bDescriptionArea; }

  void SetCommands(const QStringList& commands);
  const QStringList& GetCommands() const { return m_commands; }
  void SetCommandsVisible(bool visible);
  bool IsCommandsVisible() const { return m_bCommandsVisible; }
  // Acts as if the operator clicked command link index.
  void ClickCommand(int index);

  CKitProp* GetCurSel() const { return m_pSelected; }
  void SetCurSel(CKitProp* prop);

  // Opens the in-place editor of an item that can be changed; dropDown opens its option list.
  bool EditItem(CKitProp* prop, bool dropDown = false);
  // Closes the in-place editor, storing its value when commit is set.
  void EndEditItem(bool commit = true);
  QWidget* InPlaceEditor() const { return m_editor; }

  void RedrawProperty(const CKitProp* prop);

 signals:
  void PropertyChanged(CKitPropList* sender, CKitProp* prop);
  void CommandClicked(CKitPropList* sender, int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    CKitProp* prop;
    int depth;
  };

  void RebuildRows();
  void LayoutAreas();
  void UpdateScrollRange();
  int RowHeight() const;
  int RowAt(int y) const;
  QRect RowRect(int row) const;
  QRect ValueRect(int row) const;
  QRect ButtonRect(int row) const;
  int RowOf(const CKitProp* prop) const;
  void DrawRow(QPainter& painter, int row);
  void UpdateDescription();
  void UpdateCommands();
  void OpenEditor(CKitProp* prop, int row, bool dropDown);
  QString EditorText() const;
  // Gives a text typed or picked for an item to it; raises the change signal when it changed.
  bool CommitValueText(CKitProp* prop, const QString& text);

  std::vector<std::unique_ptr<CKitProp>> m_props;
  std::vector<Row> m_rows;
  CKitProp* m_pSelected = nullptr;
  CKitProp* m_pEditing = nullptr;
  QPointer<QWidget> m_editor;

  bool m_bAlphabetic = false;
  bool m_bMarkModified = false;
  bool m_bDotNetLook = false;
  Qt::Alignment m_nameAlign = Qt::AlignLeft;
  bool m_bHeader = false;
  QString m_nameCaption;
  QString m_valueCaption;
  int m_nLeftColumnWidth = 150;
  bool m_bDescriptionArea = true;
  QStringList m_commands;
  bool m_bCommandsVisible = false;
  bool m_bDraggingColumn = false;

  QWidget* m_pHeader;
  QLabel* m_pCommandArea;
  QLabel* m_pDescriptionArea;
};

}  // namespace velmora
