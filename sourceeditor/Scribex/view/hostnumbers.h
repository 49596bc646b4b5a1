// Numbers a host hands the editor are brought into reach where they enter (the message
// handlers, the call hint's markup), so that the sums and products the view makes of pixels,
// columns, lines and positions stay within 32 bits. A number beyond a limit means nothing
// more to a window than the limit itself, so the answers stay the Part's.
#pragma once

#include <algorithm>

namespace velmora {

// Coordinates, shifts, widths, and the caret and reveal zones (pixels or lines).
constexpr int kHostPixelLimit = 1 << 20;
// Tab widths, indents, guide and edge columns, in characters.
constexpr int kHostColumnLimit = 1 << 12;
// Zoom steps and point sizes.
constexpr int kHostPointLimit = 1 << 10;

// What a number may make the editor allocate: text storage reserved ahead of the text, the
// width cache's slots, per-line values set ahead of the lines (hosts may set them before the
// text arrives).
constexpr int kHostReserveAhead = 1 << 20;
constexpr int kHostWidthCacheSlots = 1 << 16;
constexpr int kHostLineValuesAhead = 1 << 16;

inline int HostPixels(int value) { return std::clamp(value, -kHostPixelLimit, kHostPixelLimit); }
inline int HostColumns(int value) { return std::clamp(value, -kHostColumnLimit, kHostColumnLimit); }
inline int HostPoints(int value) { return std::clamp(value, -kHostPointLimit, kHostPointLimit); }

// A position or line of first .. last, or one step outside when it lay outside: what the
// operation makes of it is unchanged, and a step to either side no longer overflows.
inline int JustOutside(int value, int first, int last) { return std::clamp(value, first - 1, last + 1); }

}  // namespace velmora
