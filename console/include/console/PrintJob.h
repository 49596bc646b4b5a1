// The scripts' print job: one process-wide document of one page on the application's current
// printer, opened by "printbegin", filled with barcodes and text boxes at device coordinates,
// and closed by "printend". Used only from the thread that runs script commands.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

class QPainter;

namespace velmora {

class CPrintTarget;

inline constexpr char kPrintJobDocumentName[] = "TavistoUx打印";
inline constexpr char kSelectPrinterFailed[] = "Failed to select custom printer";

// The printer with its current settings; null when there is no printer of that name.
std::unique_ptr<CPrintTarget> OpenPrinterByName(const std::string& name);

// Ends an open job first. False, and no job open, when there is no current printer, it cannot
// be opened (after a box saying so) or the document cannot be started.
[[nodiscard]] bool PrintJobBegin();
// The text's barcode in the box; nothing without an open job or for an empty text.
void PrintJobBarcode(int left, int top, int width, int height, const std::string& text);
// The text in the face "宋体" of that height (LOGFONT rules): in the box on one line, centred
// for flag 1 and right-aligned for 2, left-aligned otherwise; at the point (left, top) for
// width 0. Nothing without an open job or for an empty text.
void PrintJobText(int left, int top, int width, int height, const std::string& text, int fontSize, int flag);
// What PrintJobText draws, on any painter.
void DrawJobText(QPainter& painter, int left, int top, int width, int height, const std::string& text,
                 int fontSize, int flag);
// Finishes the open job's page and document; nothing without one.
void PrintJobEnd();
bool IsPrintJobOpen();

// One script request {"method": "printbegin" | "printbar" | "printlabel" | "printend", ...};
// any other method does nothing.
void RunPrintCommand(const Json::Value& request);

}  // namespace velmora
