// Style and margin texts of the editor property files and the view files, and the records
// they are parsed into. A text is a list of items separated by ',' or ';' (blanks and tabs
// around an item do not count); an item is a keyword, optionally followed by ':' and a value.
// An item matches the first keyword it begins with, letter case ignored; a keyword that takes
// a value is ignored without ':', one that takes none is ignored with it.
#pragma once

#include <cstdint>

#include "platform/ui/msg/winmsg.h"

namespace velmora {

// Flags of STYLESPEC: which fields the text gave.
constexpr uint32_t STYLESPEC_FONT = 0x1;
constexpr uint32_t STYLESPEC_SIZE = 0x2;
constexpr uint32_t STYLESPEC_BOLD = 0x4;
constexpr uint32_t STYLESPEC_UNDERLINE = 0x8;
constexpr uint32_t STYLESPEC_STRIKEOUT = 0x10;
constexpr uint32_t STYLESPEC_ITALIC = 0x20;
constexpr uint32_t STYLESPEC_FORE = 0x100;
constexpr uint32_t STYLESPEC_BACK = 0x200;
constexpr uint32_t STYLESPEC_MARK = 0x400;
constexpr uint32_t STYLESPEC_ALPHA = 0x800;
constexpr uint32_t STYLESPEC_HOTSPOT = 0x1000;
constexpr uint32_t STYLESPEC_INVISIBLE = 0x2000;

// Keywords: "font" (face name, cut to 31 bytes on a character boundary), "size" (number),
// "bold", "underline", "strickout", "italic", "fore" and "back" (colour "#RRGGBB"), "mark" and
// "alpha" (decimal), "hotspot", "invisible". Numbers read as TextToBool reads them.
struct STYLESPEC {
  uint32_t flags;
  char fontName[32];
  int32_t size;
  int32_t bold;
  int32_t underline;
  int32_t strikeOut;
  int32_t italic;
  int32_t hotspot;
  int32_t invisible;
  COLORREF fore;
  COLORREF back;
  // The indicator look of "indic.N", the marker translucency of "mark.N".
  int32_t mark;
  int32_t alpha;
};
static_assert(sizeof(STYLESPEC) == 80);

constexpr uint32_t MARGINSPEC_WIDTH = 0x1;
constexpr uint32_t MARGINSPEC_NUMBER = 0x2;
constexpr uint32_t MARGINSPEC_FOLDER = 0x4;
constexpr uint32_t MARGINSPEC_FILL = 0x8;
constexpr uint32_t MARGINSPEC_SENSITIVE = 0x10;
constexpr uint32_t MARGINSPEC_MARKER = 0x20;

// Keywords: "width" and "fill" (numbers), "number", "folder", "marker", "sensitive".
struct MARGINSPEC {
  uint32_t flags;
  int32_t width;
  int32_t number;
  int32_t folder;
  int32_t sensitive;
  int32_t marker;
  int32_t fill;
};

// Both zero the record first and return its flags; a null text gives nothing.
uint32_t ParseStyleSpec(const char* text, STYLESPEC* spec);
uint32_t ParseMarginSpec(const char* text, MARGINSPEC* spec);

}  // namespace velmora
