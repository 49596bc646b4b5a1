// The labels the writer library asks for after a batch of written chips: one page sized to the
// label, with either the text's lines centred in a frame or a Code 128 barcode of the first
// line. Printing happens on the calling thread; nothing here touches a widget.
#pragma once

#include <QRect>

#include <string>
#include <vector>

class QPainter;

namespace velmora {

class CPrintTarget;

inline constexpr char kLabelDocumentName[] = "Velmora Tavisto Tool";
// Kind 1 is a text label; any other kind a barcode label.
inline constexpr int kTextLabel = 1;

// The label's lines: split at line feeds, leading blanks and tabs dropped, empty lines between
// line feeds kept, none after a final line feed.
std::vector<std::string> SplitLabelLines(const char* text);

// Where a text label's lines go on a page of width x height device pixels.
struct LABEL_LAYOUT {
  int x0 = 0;  // the bands
  int xR = 0;
  int y0 = 0;
  int yB = 0;
  int gap = 0;
  int lineHeight = 0;
  // The label font's average character width; 0 keeps the face's own.
  int fontWidth = 0;
};
LABEL_LAYOUT LayoutLabelText(const std::vector<std::string>& lines, int width, int height);

// The width of a line in character columns as the layout counts them: one per single-byte
// character, two for every other (as a double-byte code page stores them).
int LabelLineColumns(const std::string& line);

// Draws the label into page (its printable area in device pixels).
void DrawLabel(QPainter& painter, const QRect& page, const std::vector<std::string>& lines, int kind);

// One document of one page on the target; false when it cannot be started or finished.
[[nodiscard]] bool PrintLabelLines(CPrintTarget& target, const std::vector<std::string>& lines, int kind);

// The named printer with its current settings and a label-sized paper (landscape), then
// PrintLabelLines; false when the printer cannot be opened.
[[nodiscard]] bool PrintLabelOnPrinter(const std::string& printerName, const std::vector<std::string>& lines,
                                       int widthMm, int heightMm, int kind);

}  // namespace velmora
