// The memory grid: a range of byte addresses shown as rows of an address label, cells of one
// unit (1, 2, 4 or 8 bytes) in a number format and the same bytes as characters. It reads
// through IMemorySource into a cache around the visible rows, scrolls, zooms its font, keeps
// a caret and a selection of whole cells, copies the selection and edits a cell in place
// where the source allows it. Subclasses change row labels, cell colours and the data path.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "views/MemoryCache.h"
#include "views/MemoryEdit.h"
#include "views/MemoryGridLayout.h"
#include "views/MemorySource.h"

class QScrollBar;

namespace velmora {

// Virtual-key codes that end an edit.
constexpr int kEditKeyTab = 9;
constexpr int kEditKeyEnter = 13;

// Parts of GetCellColour.
constexpr int kPartRowLabel = 1;
constexpr int kPartCell = 2;
constexpr int kPartTextColumn = 3;

struct COLOUR_PAIR {
  QColor text;
  QColor back;
};

struct MEMORY_COLOURS {
  COLOUR_PAIR cell;
  COLOUR_PAIR label;
  COLOUR_PAIR textColumn;
  COLOUR_PAIR selectionFocused;
  COLOUR_PAIR selection;
  COLOUR_PAIR message;
  QColor addressBack;
  QColor hexBack;
  QColor textBack;
  QColor controlBack;
  QColor grey;
};

class CMemoryCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CMemoryCtrl(QWidget* parent = nullptr);
  ~CMemoryCtrl() override;

  // ---- settings: a change recomputes the layout and repaints
  void ShowAddressColumn(bool show);
  bool IsAddressColumnShown() const { return m_layout.ShowsAddress(); }
  void ShowTextColumn(bool show);
  bool IsTextColumnShown() const { return m_layout.ShowsText(); }
  void SetDisplayType(int type);
  int GetDisplayType() const { return m_layout.DisplayType(); }
  void SetUnitSize(int size);
  int GetUnitSize() const { return m_layout.UnitSize(); }
  // Repaints only.
  void SetByteOrder(int order);
  int GetByteOrder() const { return m_cache.ByteOrder(); }
  // 0: 4 digits, 1: 8, 2: 16.
  void SetAddressDigits(int mode);
  int GetAddressDigits() const { return m_nAddressDigits; }
  // n <= 0: automatic; else 1..256.
  void SetColumns(int columns);
  int GetColumns() const { return m_layout.Columns(); }
  bool IsAutoColumns() const { return m_layout.IsAutoColumns(); }
  // Cells per group (0: none); each group is followed by one character.
  void SetGroupSize(int cells);
  void SetFrameCaretRow(bool frame) { m_bFrameCaretRow = frame; }
  // Null face: keep the current one; an empty face: the system's GUI font.
  void SetGridFont(const char* face, int points);
  QFont GridFont() const { return m_font; }
  void EnableZoom(bool enable) { m_bZoomEnabled = enable; }
  int ZoomOffset() const { return m_nZoomOffset; }
  int EffectiveFontSize() const;
  void SetCacheFillByte(uint8_t fill) { m_cache.SetFillByte(fill); }
  void SetChainKey(int key) { m_nChainKey = key; }
  // While not empty it is shown in place of the data.
  void SetMessageText(const QString& text);
  // Fixed character metrics in place of the font's (the grid's numbers then follow them).
  void SetCharMetrics(int width, int height);
  void SetSource(IMemorySource* source);
  IMemorySource* GetSource() const { return m_pSource; }

  // ---- data: forwarded to the source
  [[nodiscard]] virtual int GetRange(uint64_t* first, uint64_t* last);
  virtual int CanRead();
  virtual int CanWrite();
  [[nodiscard]] virtual int Read(uint64_t address, uint8_t* buffer, int count);
  [[nodiscard]] virtual int Write(uint64_t address, const uint8_t* data, int count);
  virtual int GetState(uint64_t address);

  // ---- navigation
  // 0 without a source or for an address outside the range; else the address becomes the top.
  [[nodiscard]] virtual int GoToAddress(uint64_t address, bool reload);
  // Reloads the cache; repaints when that worked.
  virtual void Refresh();
  void ScrollRows(int rows);
  // An address out of view becomes the first cell of the middle row.
  void ShowAddress(uint64_t address);
  void SetSelection(bool caretAtStart, bool repaint, uint64_t start, uint64_t end);
  bool HasSelection() const { return m_bHasSelection; }
  uint64_t SelectionStart() const { return m_selStart; }
  uint64_t SelectionEnd() const { return m_selEnd; }
  uint64_t Caret() const { return m_caret; }
  void SetCaret(uint64_t caret) { m_caret = caret; }
  // The selection's first 4096 bytes as text onto the clipboard.
  void CopySelection();
  // A key as the grid takes it; false when the grid leaves it to others.
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  // Scroll-bar actions (QAbstractSlider::SliderAction) with the tracked position.
  void OnVScroll(int action, int position);
  void OnHScroll(int action, int position);
  // Scrolls horizontally until the column's cells are inside the client area.
  void EnsureColumnVisible(int column);

  // ---- geometry
  virtual void RecalcLayout();
  const CMemoryGridLayout& Layout() const { return m_layout; }
  QRect ClientRect() const;
  // The combined state of a cell's bytes (4 when a byte has no data); the first byte's
  // state goes to firstState.
  int CellState(int row, int column, int* firstState = nullptr);
  // Cells of a row that are drawn: those before the first whose first byte has no data (rows
  // past the range have none).
  int DrawnCells(int row);
  // A cell's text as it is drawn: '?' for every character when a byte of it is unreadable.
  std::string DrawnCellText(int row, int column);
  const CMemoryCache& Cache() const { return m_cache; }
  const MEMORY_COLOURS& Colours() const { return m_colours; }
  QScrollBar* VerticalBar() const { return m_pVBar; }
  QScrollBar* HorizontalBar() const { return m_pHBar; }

  // ---- editing
  void BeginEdit(int row, int column);
  // Parses the text into the cell being edited and writes it: 1, or 0 when nothing was written.
  [[nodiscard]] int CommitEdit(const char* text);
  // The editor's end: the key that ended it (Tab, Enter, 0 for a focus loss), whether the
  // text is unchanged, and the text (null for a cancel). 1 when an edit was open.
  int OnEditDone(int key, bool unchanged, const char* text);
  bool IsEditing() const { return m_bEditing; }
  // The first address of the cell being edited; it stays while rows and columns move.
  uint64_t EditAddress() const { return m_editAddress; }
  // Where the edited cell stands now: -1 when there is none or it is out of view.
  int EditRow() const;
  int EditColumn() const;
  CMemoryEdit* Editor() const { return m_pEditor; }

  // ---- texts and painting
  // "0x" and the value in upper-case hexadecimal, cut or zero-padded to digits.
  static std::string AddressLabel(uint64_t value, int digits);
  // Digits of the row labels by the address-digits mode.
  int AddressDigitCount() const;
  virtual void GetRowLabel(int row, std::string& text);
  virtual void GetCellText(int row, int column, std::string& text);
  virtual void GetRowChars(int row, int drawnCells, std::string& text);
  // Nonzero when the hook set the colours of a part (kPart*) of a row or cell.
  virtual int GetCellColour(int part, int row, int column, QColor* text, QColor* back);
  // The whole grid (or the part in update) into a painter, as the paint event draws it.
  void Paint(QPainter& painter, const QRect& update);

 protected:
  virtual void CreateFonts();
  virtual void DrawFrame(QPainter& painter);
  virtual void DrawGrid(QPainter& painter, const QRect& update);
  virtual CMemoryEdit* CreateCellEditor();
  virtual void OnEditorCreated(CMemoryEdit* editor);
  // Reads [lo, hi] through Read into a cache; false when Read fails.
  [[nodiscard]] bool FillCache(CMemoryCache& cache, uint64_t lo, uint64_t hi);
  [[nodiscard]] bool LoadCache();
  CMemoryGridLayout& MutableLayout() { return m_layout; }
  // The grid or a child of it has the focus.
  bool HasFocusWithin() const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct TEXT_PAINTER;

  void ReadColours();
  void MeasureChars();
  void UpdateScrollBars();
  void PlaceScrollBars();
  void SetHorzPos(int pos);
  int ClientWidth() const;
  int ClientHeight() const;
  // Moves the caret to the cell at address: the selection collapses onto it, or with extend
  // reaches from the anchor cell to it.
  void MoveCaret(uint64_t address, bool extend);
  // The caret's row out of the full rows scrolls one row.
  void KeepCaretRowVisible();
  // Home and End: the caret to the first or last cell of its row.
  void MoveToRowEdge(bool end, bool extend);
  QRect SelectionRect(int row, int column, uint64_t first, uint64_t last, int textChars) const;
  void DrawText(QPainter& painter, int x, int top, const std::string& text, const COLOUR_PAIR& colours);
  void DrawSelectionDrag(QPoint point);
  void SelectAt(QPoint point);
  // The cell state of the unit at first (see CellState).
  int UnitState(uint64_t first, int* firstState = nullptr);
  // Keeps the editor over its cell when rows or columns move.
  void PlaceEditor();

  IMemorySource* m_pSource = nullptr;
  CMemoryCache m_cache;
  CMemoryGridLayout m_layout;
  bool m_bFrameCaretRow = true;
  int m_nAddressDigits = 1;
  bool m_bInLayout = false;
  uint64_t m_selStart = 0;
  uint64_t m_selEnd = 0;
  bool m_bHasSelection = false;
  uint64_t m_caret = 0;
  int m_nChainKey = kEditKeyTab;
  QString m_message;
  bool m_bEditing = false;
  uint64_t m_editAddress = 0;
  QPointer<CMemoryEdit> m_pEditor;
  bool m_bZoomEnabled = true;
  int m_nBaseSize = 10;
  int m_nZoomOffset = 0;
  QString m_face;
  QFont m_font;
  bool m_bFixedMetrics = false;
  int m_nWheelRest = 0;
  MEMORY_COLOURS m_colours;
  QScrollBar* m_pVBar;
  QScrollBar* m_pHBar;
  std::unique_ptr<TEXT_PAINTER> m_pText;
};

}  // namespace velmora
