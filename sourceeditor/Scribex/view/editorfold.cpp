// Folding display: contracting and expanding folds, fold-margin clicks and the fold and
// hidden-line operations of the message set.
#include "view/editor.h"

namespace velmora {

// Opens and closes folds using fold levels from the document and the shown and expanded flags in
// rowMap. A press on a fold margin goes from ReportMarginPress to FlipFold, which hides a block or
// lets ExpandChildren show it again. Changes to hidden lines reset the scroll bars and redraw;
// changes to a flag or level repaint the margins.
void CSEEditor::FlipFold(int line) {
  if (line < 0) return;
  CSEDocument& doc = *boundDoc;
  if ((doc.GetLevel(line) & SE_FOLD_HEADER_FLAG) == 0) {
    line = doc.FoldHeaderOf(line);
    if (line < 0) return;
  }
  if (rowMap.IsExpanded(line)) {
    const int last = doc.FoldBlockEnd(line, -1);
    rowMap.MarkExpanded(line, false);
    // A header without subordinate lines only changes its flag.
    if (last <= line) return;
    // The header stays visible and nested headers keep their expanded flags, so reopening restores
    // the inner folds as they were.
    rowMap.SetShown(line + 1, last, false);
    const int caretLine = doc.LineFromPosition(caretPos);
    if (caretLine > line && caretLine <= last) BringCaretIntoView(true, true, true);
  } else {
    if (!rowMap.IsShown(line)) {
      RevealLine(line, false);
      GoToLine(line, false);
    }
    rowMap.MarkExpanded(line, true);
    // A copy, because ExpandChildren advances its argument past the block.
    int walk = line;
    ExpandChildren(walk, true);
  }
  ResetScrollBars();
  Redraw();
}

void CSEEditor::ExpandChildren(int& line, bool expand) {
  CSEDocument& doc = *boundDoc;
  const int last = doc.FoldBlockEnd(line, -1);
  ++line;
  while (line <= last) {
    if (expand) rowMap.SetShown(line, line, true);
    if ((doc.GetLevel(line) & SE_FOLD_HEADER_FLAG) != 0) {
      // Below a contracted header expand is false: its lines are stepped over and stay hidden, yet
      // line still ends up behind them.
      ExpandChildren(line, expand && rowMap.IsExpanded(line));
    } else {
      ++line;
    }
  }
}

int CSEEditor::ReportMarginPress(POINT point, bool shift, bool ctrl, bool alt) {
  const CViewStyle& vs = viewSettings;
  CSEDocument& doc = *boundDoc;
  int margin = -1;
  int left = 0;
  for (int m = 0; m < SE_MARGIN_COUNT; ++m) {
    const int width = vs.margins[m].width;
    // Both bounds are exclusive, so a margin of width 0 never matches.
    if (point.x > left && point.x < left + width) {
      margin = m;
      break;
    }
    left += width;
  }
  if (margin < 0) return -1;
  const CMarginColumn& column = vs.margins[margin];
  const int line = LineAtPoint(point);
  const bool valid = line >= 0 && line < doc.NumberOfLines();
  // Compared unsigned, as a mask with the top bit set would be negative.
  if (valid && static_cast<unsigned>(column.mask) > SE_NON_FOLD_MARKERS &&
      (doc.GetLevel(line) & SE_FOLD_HEADER_FLAG) != 0) {
    FlipFold(line);
    return margin;
  }
  if (column.sensitive != 0) {
    SourceEditorNotification notification{};
    notification.code = EDN_MARGIN_PRESSED;
    notification.keyFlags = (shift ? EDN_KEY_SHIFT : 0) | (ctrl ? EDN_KEY_CTRL : 0) | (alt ? EDN_KEY_ALT : 0);
    notification.position = doc.LineStart(line);
    notification.margin = margin;
    Notify(notification);
  }
  return margin;
}

int CSEEditor::StoreFoldLevel(int line, int level) {
  const int previous = boundDoc->SetLevel(line, level);
  if (previous != level) RepaintMargins(-1);
  return previous;
}

void CSEEditor::UnhideLineRange(int first, int last) {
  rowMap.SetShown(first, last, true);
  ResetScrollBars();
  Redraw();
}

void CSEEditor::HideLineRange(int first, int last) {
  if (first >= 1) rowMap.SetShown(first, last, false);
  ResetScrollBars();
  Redraw();
}

void CSEEditor::SetFoldOpen(int line, bool open) {
  if (rowMap.MarkExpanded(line, open)) RepaintMargins(-1);
}

}  // namespace velmora
