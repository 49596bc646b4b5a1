#include "views/OutputView.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/ui/bridge.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxxml.h"
#include "views/EditorHost.h"

namespace velmora {

namespace {

constexpr const char* kViewFile = "config/outputview.xml";
constexpr const char* kCatalogName = "output";

struct KEYWORD_STYLE {
  const char* text;
  bool atLineStart;
  int style;
};

// Used only while the pane has no rules; the first hit decides.
constexpr KEYWORD_STYLE kKeywordStyles[] = {
    {"成功", false, COutputView::kSuccessStyle}, {"完成！", false, COutputView::kSuccessStyle},
    {"失败", false, COutputView::kFailureStyle}, {"错误", false, COutputView::kFailureStyle},
    {"无法", true, COutputView::kFailureStyle},
};

// An erase range of the escapes, first and last byte inclusive.
struct ERASE_RANGE {
  int first;
  int last;
  int Length() const { return last - first + 1; }
};

int KeywordStyle(std::string_view line) {
  for (const KEYWORD_STYLE& keyword : kKeywordStyles) {
    const size_t at = line.find(keyword.text);
    if (at != std::string_view::npos && (!keyword.atLineStart || at == 0)) return keyword.style;
  }
  return 0;
}

// Up to CR, LF or NUL, within the text.
size_t LineLength(const char* bytes, size_t limit) {
  size_t length = 0;
  while (length < limit && bytes[length] != '\r' && bytes[length] != '\n' && bytes[length] != '\0') ++length;
  return length;
}

bool IsLoneLineEnd(const char* text) {
  return std::strcmp(text, "\r\n") == 0 || std::strcmp(text, "\r") == 0 || std::strcmp(text, "\n") == 0;
}

bool OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// "0x.." is a number whose low byte is the character, anything else gives its first byte.
char EscapeCharacter(IQZXmlNode* escapes, const char* name) {
  char value[kXmlChildTextSize] = "";
  if (ReadXmlChildTextBuf(escapes, name, value) == 0) return '\0';
  if (value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    return static_cast<char>(std::strtoul(value + 2, nullptr, 16) & 0xFF);
  }
  return value[0];
}

// The first catalog whose name is exactly kCatalogName.
CRefPtr<IQZXmlNode> FindCatalog(IQZXmlNode* root) {
  int32_t start = 0;
  for (;;) {
    CRefPtr<IQZXmlNode> catalog;
    if (FAILED(root->FindChild(&start, "Catalog", catalog.Put())) || !catalog) return {};
    std::string name;
    if (ReadXmlChildText(catalog.Get(), "name", name) != 0 && name == kCatalogName) return catalog;
    ++start;
  }
}

CRefPtr<IQZXmlNode> FirstChild(IQZXmlNode* node, const char* name) {
  int32_t start = 0;
  CRefPtr<IQZXmlNode> child;
  if (FAILED(node->FindChild(&start, name, child.Put()))) return {};
  return child;
}

// A range that reaches back into earlier ones takes them in: their bytes go once, and no
// later range is moved onto text that is not erased.
void AddRange(std::vector<ERASE_RANGE>& ranges, ERASE_RANGE range) {
  while (!ranges.empty() && ranges.back().last >= range.first) {
    range.first = std::min(range.first, ranges.back().first);
    ranges.pop_back();
  }
  ranges.push_back(range);
}

// Where a position lands once the ranges (offset into the document) are erased: before a
// range it stays, inside one it goes to its start, after one it moves back by its length.
int PositionAfterErasing(int position, const std::vector<ERASE_RANGE>& ranges, int offset) {
  int moved = position;
  for (const ERASE_RANGE& range : ranges) {
    if (position > range.last + offset) {
      moved -= range.Length();
    } else if (position > range.first + offset) {
      moved -= position - (range.first + offset);
    }
  }
  return moved;
}

// The bytes the escapes between first and last erase, in order and apart.
std::vector<ERASE_RANGE> EraseRanges(const char* text, int first, int last, char backspace, char backHome) {
  std::vector<ERASE_RANGE> ranges;
  for (int p = first; p <= last; ++p) {
    if (backspace != '\0' && text[p] == backspace) {
      int start = std::max(p - 1, 0);
      // Each further backspace takes one more byte; a line end goes with the byte before it.
      while (p < last && text[p + 1] == backspace) {
        ++p;
        start = std::max(start - 1, 0);
        if (text[start] == '\n') {
          start = std::max(start - 1, 0);
          if (text[start] == '\r') start = std::max(start - 1, 0);
        } else if (text[start] == '\r') {
          start = std::max(start - 1, 0);
        }
      }
      AddRange(ranges, {start, p});
    } else if (backHome != '\0' && text[p] == backHome) {
      int start = p;
      while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n') --start;
      AddRange(ranges, {start, p});
    }
  }
  return ranges;
}

// The end of the document from the start of its last line, or from as far back as the escapes
// can reach, then the new text; with their cells (the new text's start at 0, as inserted
// text does). The pane colours and erases there before the document takes the result.
struct TAIL {
  int start = 0;
  std::string text;
  std::vector<uint32_t> cells;
};

bool HasEscapes(std::string_view text, char backspace, char backHome) {
  return (backspace != '\0' && text.find(backspace) != std::string_view::npos) ||
         (backHome != '\0' && text.find(backHome) != std::string_view::npos);
}

// Each backspace takes at most three bytes back (one, and a CR LF before it); a back-to-line-
// start stops at the start of its line, which is no earlier than the scan's first line.
int EarliestReach(int from, int lineStart, std::string_view scanned, std::string_view added, char backspace) {
  if (backspace == '\0') return lineStart;
  const auto count = std::count(scanned.begin(), scanned.end(), backspace) +
                     std::count(added.begin(), added.end(), backspace);
  return static_cast<int>(std::clamp<std::ptrdiff_t>(from - 1 - 3 * count, 0, lineStart));
}

TAIL ReadTail(const CSourceEditorProxy& editor, const char* document, int start, int oldLength,
              std::string_view added) {
  TAIL tail;
  tail.start = start;
  if (start < oldLength) tail.text.assign(document + start, static_cast<size_t>(oldLength - start));
  tail.text.append(added);
  tail.cells.assign(tail.text.size(), 0);
  const auto* cells = reinterpret_cast<const uint32_t*>(editor.GetFlatStylePointer());
  if (cells != nullptr && start < oldLength) std::copy(cells + start, cells + oldLength, tail.cells.begin());
  return tail;
}

// Past the line's end: CR LF counts as one.
size_t NextLineStart(std::string_view text, size_t at) {
  const size_t end = text.find_first_of("\r\n", at);
  if (end == std::string_view::npos) return text.size();
  return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
}

// Every line from the one at first on, whole, as it reads with the new text.
void ColourTail(TAIL& tail, int first, std::vector<STYLEDEFINE>& rules) {
  const std::string_view text(tail.text);
  for (size_t at = static_cast<size_t>(first); at < text.size(); at = NextLineStart(text, at)) {
    const char* bytes = text.data() + at;
    const size_t lineLength = LineLength(bytes, text.size() - at);
    if (lineLength == 0) continue;
    const int lineStyle = rules.empty() ? KeywordStyle(std::string_view(bytes, lineLength))
                                        : FindLineStyle(rules, bytes, lineLength);
    SetCellStyles(tail.cells.data() + at, lineLength, lineStyle);
    ApplyMatchRules(rules, bytes, lineLength, tail.cells.data() + at);
  }
}

void WriteCells(const CSourceEditorProxy& editor, int start, const std::vector<uint32_t>& cells) {
  auto* written = reinterpret_cast<uint32_t*>(editor.GetFlatStylePointer());
  if (written != nullptr && !cells.empty()) std::copy(cells.begin(), cells.end(), written + start);
}

// The escapes are applied in one edit: the document from the first erased byte on is replaced
// by what survives of it and of the new text, which keeps its colours. With the caret
// following the end, the caller moves it there; otherwise the operator's selection is placed
// as the erasure leaves it.
void ReplaceErased(const CSourceEditorProxy& editor, const TAIL& tail, const std::vector<ERASE_RANGE>& ranges,
                   int oldLength, bool follow) {
  const int first = ranges.front().first;
  TAIL kept;
  kept.start = tail.start;
  kept.text.assign(tail.text, 0, static_cast<size_t>(first));
  kept.cells.assign(tail.cells.begin(), tail.cells.begin() + first);
  int at = first;
  auto keep = [&](int until) {
    kept.text.append(tail.text, static_cast<size_t>(at), static_cast<size_t>(until - at));
    kept.cells.insert(kept.cells.end(), tail.cells.begin() + at, tail.cells.begin() + until);
  };
  for (const ERASE_RANGE& range : ranges) {
    keep(range.first);
    at = range.last + 1;
  }
  keep(static_cast<int>(tail.text.size()));
  editor.EmptyUndoBuffer();
  editor.SetKeepUndo(0);
  editor.SetReadOnly(0);
  const int selectionStart =
      PositionAfterErasing(static_cast<int>(editor.GetSelectionMin()), ranges, tail.start);
  const int selectionEnd =
      PositionAfterErasing(static_cast<int>(editor.GetSelectionMax()), ranges, tail.start);
  // Bytes of the new text before the first erased one are inserted as they are.
  const int edited = std::min(first, oldLength - tail.start);
  editor.SetTargetBegin(tail.start + edited);
  editor.SetTargetLimit(oldLength);
  editor.OverwriteTarget(static_cast<intptr_t>(kept.text.size()) - edited, kept.text.data() + edited);
  WriteCells(editor, kept.start, kept.cells);
  if (!follow) editor.SetSel(selectionStart, selectionEnd);
  editor.SetReadOnly(1);
  editor.SetKeepUndo(1);
  editor.DeclareSaved();
}

}  // namespace

COutputView::COutputView(QWidget* parent) : QWidget(parent), m_host(this, &HostProcedure, kPaneId) {
  static_cast<void>(LoadEditorLibrary());
  HWND editor = nullptr;
  const RECT client{0, 0, width(), height()};
  if (CreateEditorWindow(&editor, "", WS_CHILD | WS_VISIBLE, client, m_host.Handle(), kEditorId, nullptr) ==
      0) {
    return;
  }
  m_editor.Attach(editor);
  BindEditorWindow(editor, m_editorCtrl);
  setFocusProxy(WidgetOfWindow(editor));
  // Lines may arrive by the thousand a second; the screen shows only so many frames.
  static_cast<void>(SetPaintPacing(editor, TRUE));
  m_editor.SetLineWrapping(1);
  m_editor.SetHorizontalBarShown(0);
  LoadViewConfig();
}

COutputView::~COutputView() {
  m_closing = true;
  const HWND editor = m_editor.Detach();
  UnbindEditorWindow(m_editorCtrl);
  setFocusProxy(nullptr);
  if (editor != nullptr) DestroyWindow(editor);
  ReleaseEditorLibrary();
  ResetStyles();
}

void COutputView::AppendText(const char* text) {
  if (OnUiThread()) {
    AppendOnUiThread(text);
  } else {
    // Refused only while the UI goes away, and with it the pane that would show the text.
    static_cast<void>(RunOnUiThread([&] { AppendOnUiThread(text); }));
  }
}

void COutputView::resizeEvent(QResizeEvent*) {
  if (m_editor.GetSafeHwnd() == nullptr) return;
  SetWindowPos(m_editor.GetSafeHwnd(), nullptr, 0, 0, width(), height(),
               SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}

void COutputView::changeEvent(QEvent* event) {
  // The editor's styles hold the palette's colours of when they were set: every style starts
  // again from the new default, then the view file's styles apply.
  if (event->type() == QEvent::PaletteChange && m_editor.GetSafeHwnd() != nullptr) {
    m_editor.RestoreDefaultStyle();
    m_editor.CopyDefaultToAllStyles();
    LoadViewConfig();
  }
  QWidget::changeEvent(event);
}

LRESULT COutputView::HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = qobject_cast<COutputView*>(WidgetOfWindow(window));
  if (view != nullptr && message == WM_NOTIFY) return view->OnNotify(wParam, lParam);
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT COutputView::OnNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam == kEditorId && lParam == 0) return InvalidArgument(0);
  return DefWindowProc(m_host.Handle(), WM_NOTIFY, wParam, lParam);
}

void COutputView::AppendOnUiThread(const char* text) {
  if (text == nullptr || *text == '\0' || m_closing || m_editor.GetSafeHwnd() == nullptr) return;
  const bool follow = FollowsEnd();
  if (IsLoneLineEnd(text)) {
    AppendPlain(text);
  } else {
    AppendColoured(text, follow);
  }
  if (follow) {
    FollowEnd();
  } else {
    m_editor.ScrollCaret();
  }
}

void COutputView::AppendPlain(const char* text) {
  m_editor.SetReadOnly(0);
  m_editor.AppendText(text);
  m_editor.SetReadOnly(1);
}

// The new text is coloured and its escapes applied before the document takes it, together
// with the end of the document they reach into: the document changes once per piece.
void COutputView::AppendColoured(const char* text, bool follow) {
  const int oldLength = static_cast<int>(m_editor.GetLength());
  const int from = std::max(oldLength - 1, 0);
  const auto* document = reinterpret_cast<const char*>(m_editor.GetFlatTextPointer());
  if (document == nullptr && oldLength > 0) {
    AppendPlain(text);
    return;
  }
  const int lineStart = static_cast<int>(m_editor.PositionOfLine(m_editor.LineOfPosition(from)));
  const std::string_view added(text);
  const std::string_view scanned = oldLength > 0 ? std::string_view(document + from, 1) : std::string_view();
  const bool escapes =
      HasEscapes(scanned, m_backspace, m_backHome) || HasEscapes(added, m_backspace, m_backHome);
  const int start = escapes ? EarliestReach(from, lineStart, scanned, added, m_backspace) : lineStart;
  TAIL tail = ReadTail(m_editor, document, start, oldLength, added);
  ColourTail(tail, lineStart - start, m_rules);
  const std::vector<ERASE_RANGE> ranges =
      escapes ? EraseRanges(tail.text.data(), from - start, static_cast<int>(tail.text.size()) - 1,
                            m_backspace, m_backHome)
              : std::vector<ERASE_RANGE>();
  if (ranges.empty()) {
    AppendPlain(text);
    WriteCells(m_editor, tail.start, tail.cells);
  } else {
    ReplaceErased(m_editor, tail, ranges, oldLength, follow);
  }
}

// With wrapped lines a document line takes several rows, so the last line's row, not the line
// count, says whether the end is in view. While the pane's own reveal is still to come, the
// end counts as in view as long as the operator has neither scrolled nor moved the caret.
bool COutputView::FollowsEnd() const {
  if (m_editor.GetSelectionMin() != m_editor.GetSelectionMax()) return false;
  if (m_revealPending && m_editor.GetSelectionMin() == m_revealCaret &&
      m_editor.GetFirstVisibleLine() == m_revealTop) {
    return true;
  }
  const LRESULT lastRow = m_editor.RowOfDocLine(m_editor.GetLineCount() - 1);
  const LRESULT firstRow = m_editor.GetFirstVisibleLine();
  return lastRow >= firstRow && lastRow < firstRow + m_editor.RowsInView(1);
}

// Moving the caret does not scroll; bringing it into view measures the layout, so it waits
// for the event loop's next turn (before the pane is painted again) and then serves every
// line appended meanwhile at once.
void COutputView::FollowEnd() {
  const LRESULT end = m_editor.GetLength();
  m_editor.SetAnchorPosition(end);
  m_editor.SetCaretPosition(end);
  m_revealCaret = end;
  m_revealTop = m_editor.GetFirstVisibleLine();
  if (m_revealPending) return;
  m_revealPending = true;
  QMetaObject::invokeMethod(
      this, [this] { RevealCaret(); }, Qt::QueuedConnection);
}

void COutputView::RevealCaret() {
  m_revealPending = false;
  if (m_closing || m_editor.GetSafeHwnd() == nullptr) return;
  m_editor.ScrollCaret();
}

void COutputView::LoadViewConfig() {
  ResetStyles();
  CRefPtr<IQZXmlFile> file;
  CRefPtr<IQZXmlNode> root;
  const std::string path = JoinPath(ProgramFolder(), kViewFile);
  if (SUCCEEDED(OpenXmlFile(path.c_str(), file.Put())) && file && SUCCEEDED(file->GetRoot(root.Put())) &&
      root) {
    if (CRefPtr<IQZXmlNode> catalog = FindCatalog(root.Get())) {
      ReadStyleDefines(FirstChild(catalog.Get(), "StyleDefine").Get(), m_rules);
      ApplyViewStyles(FirstChild(catalog.Get(), "ViewStyle").Get(), m_editor);
      if (CRefPtr<IQZXmlNode> escapes = FirstChild(catalog.Get(), "EscapeCharacters")) {
        m_backspace = EscapeCharacter(escapes.Get(), "backspace");
        m_backHome = EscapeCharacter(escapes.Get(), "backhome");
      }
    }
  }
  m_editor.EnableContextMenu(0);
  m_editor.SetReadOnly(1);
  m_editor.SetMarginPixels(1, 0);
  m_editor.SetMarginPixels(2, 8);
}

void COutputView::ResetStyles() {
  m_rules.clear();
  m_backspace = '\0';
  m_backHome = '\0';
}

}  // namespace velmora
