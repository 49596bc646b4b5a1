// The contract between the editor component and its hosts: the window class's message set,
// the notifications the editor sends its parent, and the host hook. Hosts reach an editor
// window only through these numbers and the two records below; nothing else is shared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

// Fixes the numbers and record layouts through which a host and an editor window talk, so there is
// no code to run here, only constants, plain records and compile-time checks. Requests go down as
// EDM_ messages, some carrying a pointer to a record; reports come back up as WM_NOTIFY with a
// SourceEditorNotification or as a short WM_COMMAND code. A host that installs a hook sees
// messages before the editor does and can keep them from it. The values are compiled into both
// sides, so changing a number or a field order requires both to be rebuilt together. QPainter is
// declared outside the namespace on purpose: inside it, the name would mean a new
// velmora::QPainter, unrelated to Qt's class.
class QPainter;

namespace velmora {

// The window class a host creates editor windows of.
constexpr const char* SOURCE_EDITOR_CLASS = "SBX_CSourceEditorWnd";

// ---- Messages the editor window takes itself
constexpr UINT EDM_GET_FAST_CALL_ENTRY = 2154;
// The groups are split by who takes the message, not by number. 2154 and 2155 fill the hole that
// the long list below leaves between EDM_GET_TEXT_LENGTH (2153) and EDM_SET_OVERWRITE_MODE (2156).
// A number that looks free in one group may therefore be taken in another: search all three groups
// before giving it out. Two constants with the same value compile silently here and clash only
// where both become case labels of one switch.
constexpr UINT EDM_GET_FAST_CALL_OBJECT = 2155;
// Takes 2400, from the hole between EDM_REMEMBER_CARET_X (2399) and EDM_SET_CARET_SCROLL_RULE_X
// (2402) in the long list.
constexpr UINT EDM_TAKE_KEYBOARD_FOCUS = 2400;
constexpr UINT EDM_SET_WIDE_CHAR_INPUT = 2521;
constexpr UINT EDM_GET_WIDE_CHAR_INPUT = 2522;
constexpr UINT EDM_KEEP_IME_COMPOSITION_ONCE = 3802;
// The highest EDM_ number in this header. Like the others it lies above WM_USER (1024) and below
// WM_APP (32768), the range Windows leaves to a window class for its own messages, so none of them
// can be mistaken for a system message such as WM_PAINT.
constexpr UINT EDM_IDLE = 5001;

// ---- Messages of the editor base: completion and pick lists, call hints, properties, styling
constexpr UINT EDM_ENABLE_CONTEXT_MENU = 2371;
// 2527 and the property messages 2541 to 2543 share the 2500s with the long list below, where 2524
// is followed directly by 2531. Only the 3700 block after them is contiguous in purpose, running
// from the lists to the call hints.
constexpr UINT EDM_REQUEST_STYLING = 2527;
constexpr UINT EDM_SET_PROPERTY = 2541;
constexpr UINT EDM_GET_PROPERTY = 2542;
constexpr UINT EDM_GET_PROPERTY_AS_NUMBER = 2543;
constexpr UINT EDM_SHOW_PICK_LIST = 3700;
constexpr UINT EDM_SHOW_COMPLETIONS = 3701;
constexpr UINT EDM_CLOSE_COMPLETIONS = 3702;
constexpr UINT EDM_COMPLETIONS_SHOWN = 3703;
constexpr UINT EDM_COMPLETIONS_ANCHOR = 3704;
constexpr UINT EDM_ACCEPT_COMPLETION = 3705;
constexpr UINT EDM_SET_COMPLETION_CLOSERS = 3706;
constexpr UINT EDM_SET_COMPLETION_DELIMITER = 3707;
constexpr UINT EDM_GET_COMPLETION_DELIMITER = 3708;
constexpr UINT EDM_SELECT_COMPLETION_PREFIX = 3709;
constexpr UINT EDM_SET_COMPLETION_CLOSE_BEFORE_ANCHOR = 3710;
constexpr UINT EDM_GET_COMPLETION_CLOSE_BEFORE_ANCHOR = 3711;
constexpr UINT EDM_SET_COMPLETION_ACCEPTORS = 3712;
constexpr UINT EDM_SET_COMPLETION_TAKE_LONE_MATCH = 3713;
constexpr UINT EDM_GET_COMPLETION_TAKE_LONE_MATCH = 3714;
constexpr UINT EDM_SET_COMPLETION_CASE_BLIND = 3715;
constexpr UINT EDM_GET_COMPLETION_CASE_BLIND = 3716;
// The block has holes: 3717 and 3727 have no constant among the completion messages, nor do 3764
// and 3767 among the call hints. Code that loops over a range of numbers, or indexes a table by
// message minus 3700, has to allow for entries without a name.
constexpr UINT EDM_SET_COMPLETION_HIDE_ON_MISS = 3718;
constexpr UINT EDM_GET_COMPLETION_HIDE_ON_MISS = 3719;
constexpr UINT EDM_SET_COMPLETION_REPLACES_WORD_TAIL = 3720;
constexpr UINT EDM_GET_COMPLETION_REPLACES_WORD_TAIL = 3721;
constexpr UINT EDM_SET_COMPLETION_OPTION_WORD = 3722;
constexpr UINT EDM_ADD_COMPLETION_IMAGE = 3723;
constexpr UINT EDM_DROP_COMPLETION_IMAGES = 3724;
// The getter has the lower number here, 3725 against 3726 for the setter, while the width limit
// just below has the setter first, 3728 against 3729. The order changes from pair to pair
// throughout the header, so never derive one half of a pair by adding or subtracting one.
constexpr UINT EDM_GET_COMPLETION_TYPE_MARK = 3725;
constexpr UINT EDM_SET_COMPLETION_TYPE_MARK = 3726;
constexpr UINT EDM_SET_COMPLETION_WIDTH_LIMIT = 3728;
constexpr UINT EDM_GET_COMPLETION_WIDTH_LIMIT = 3729;
constexpr UINT EDM_SET_COMPLETION_VISIBLE_ITEMS = 3730;
constexpr UINT EDM_GET_COMPLETION_VISIBLE_ITEMS = 3731;
constexpr UINT EDM_GET_COMPLETION_INDEX = 3732;
constexpr UINT EDM_SHOW_COMPLETION_ITEM_TIP = 3733;
constexpr UINT EDM_SHOW_CALL_HINT = 3760;
constexpr UINT EDM_HIDE_CALL_HINT = 3761;
constexpr UINT EDM_CALL_HINT_SHOWN = 3762;
constexpr UINT EDM_CALL_HINT_ANCHOR = 3763;
constexpr UINT EDM_SET_CALL_HINT_FILL_COLOUR = 3765;
constexpr UINT EDM_SET_CALL_HINT_TEXT_COLOUR = 3766;
constexpr UINT EDM_CALL_HINT_USE_OWN_STYLE = 3768;
constexpr UINT EDM_PLACE_CALL_HINT = 3769;

// ---- The editor's message set; EDM_NULL has no handler anywhere, so a key bound to it does
// nothing.
constexpr UINT EDM_INSERT_AT_CARET = 2001;
// The list from here on is kept in ascending order, which makes a duplicate within it easy to
// spot: a new constant belongs between its numeric neighbours. The order says nothing about the
// two groups above, whose numbers fall into holes of this one, so those need a separate look.
constexpr UINT EDM_INSERT_STYLED_AT_CARET = 2002;
constexpr UINT EDM_INSERT_AT_POSITION = 2003;
constexpr UINT EDM_CLEAR_ALL = 2004;
constexpr UINT EDM_WIPE_STYLING = 2005;
constexpr UINT EDM_GET_LENGTH = 2006;
constexpr UINT EDM_GET_CHAR_AT = 2007;
constexpr UINT EDM_GET_CARET_POSITION = 2008;
constexpr UINT EDM_GET_ANCHOR_POSITION = 2009;
constexpr UINT EDM_GET_POSITION_STYLE = 2010;
constexpr UINT EDM_REDO = 2011;
constexpr UINT EDM_SET_KEEP_UNDO = 2012;
constexpr UINT EDM_SELECT_ALL = 2013;
constexpr UINT EDM_DECLARE_SAVED = 2014;
constexpr UINT EDM_CAN_REDO = 2016;
constexpr UINT EDM_GET_KEEP_UNDO = 2019;
constexpr UINT EDM_GET_BLANK_MARKING = 2020;
constexpr UINT EDM_SET_BLANK_MARKING = 2021;
constexpr UINT EDM_POSITION_AT_POINT = 2022;
constexpr UINT EDM_POSITION_AT_POINT_STRICT = 2023;
constexpr UINT EDM_GOTO_LINE = 2024;
constexpr UINT EDM_JUMP_TO_POSITION = 2025;
constexpr UINT EDM_SET_ANCHOR_POSITION = 2026;
constexpr UINT EDM_READ_CARET_LINE = 2027;
constexpr UINT EDM_GET_STYLED_LIMIT = 2028;
constexpr UINT EDM_UNIFY_LINE_BREAKS = 2029;
constexpr UINT EDM_GET_LINE_BREAK_KIND = 2030;
constexpr UINT EDM_SET_LINE_BREAK_KIND = 2031;
constexpr UINT EDM_BEGIN_STYLING_AT = 2032;
constexpr UINT EDM_APPLY_STYLE_RUN = 2033;
constexpr UINT EDM_GET_OFFSCREEN_DRAWING = 2034;
constexpr UINT EDM_SET_OFFSCREEN_DRAWING = 2035;
constexpr UINT EDM_SET_DOCUMENT_ENCODING = 2038;
constexpr UINT EDM_SET_PALETTE_MODE = 2039;
constexpr UINT EDM_SET_SELECTION_TEXT_COLOUR = 2040;
constexpr UINT EDM_SET_SELECTION_FILL_COLOUR = 2041;
constexpr UINT EDM_GET_SELECTION_TRANSLUCENCY = 2042;
constexpr UINT EDM_SET_SELECTION_TRANSLUCENCY = 2043;
constexpr UINT EDM_GET_SELECTION_FILLS_BREAK = 2044;
constexpr UINT EDM_SET_SELECTION_FILLS_BREAK = 2045;
constexpr UINT EDM_SET_CARET_COLOUR = 2046;
// The key comes from the EDK_ codes and its modifiers are the EDN_KEY_ bits, which are declared
// further down with the notifications. The same three bits thus serve both the key map and the
// keyFlags a host gets back, and changing one of them changes both.
constexpr UINT EDM_BIND_KEY = 2047;
constexpr UINT EDM_UNBIND_KEY = 2048;
constexpr UINT EDM_UNBIND_ALL_KEYS = 2049;
constexpr UINT EDM_APPLY_STYLE_ARRAY = 2050;
constexpr UINT EDM_GET_CARET_BLINK_INTERVAL = 2051;
constexpr UINT EDM_SET_CARET_BLINK_INTERVAL = 2052;
constexpr UINT EDM_CLASSIFY_AS_WORD = 2054;
constexpr UINT EDM_BEGIN_UNDO_GROUP = 2055;
constexpr UINT EDM_END_UNDO_GROUP = 2056;
constexpr UINT EDM_GET_UNDO_HISTORY_DATA = 2057;
constexpr UINT EDM_GET_REDO_HISTORY_DATA = 2058;
constexpr UINT EDM_IS_LINE_IN_UNDO_HISTORY = 2059;
constexpr UINT EDM_SET_BLANK_MARK_COLOUR = 2060;
constexpr UINT EDM_SET_BLANK_FILL_COLOUR = 2061;
constexpr UINT EDM_SET_PER_LINE_VALUE = 2064;
constexpr UINT EDM_GET_PER_LINE_VALUE = 2065;
constexpr UINT EDM_GET_CURRENT_LINE_HIGHLIGHT = 2067;
constexpr UINT EDM_SET_CURRENT_LINE_HIGHLIGHT = 2068;
constexpr UINT EDM_GET_CURRENT_LINE_COLOUR = 2069;
constexpr UINT EDM_SET_CURRENT_LINE_COLOUR = 2070;
constexpr UINT EDM_SET_INDENT_STEP = 2072;
constexpr UINT EDM_GET_INDENT_STEP = 2073;
constexpr UINT EDM_SET_INDENT_WITH_TABS = 2074;
constexpr UINT EDM_GET_INDENT_WITH_TABS = 2075;
constexpr UINT EDM_SET_LINE_INDENT_WIDTH = 2076;
constexpr UINT EDM_GET_LINE_INDENT_WIDTH = 2077;
constexpr UINT EDM_GET_INDENT_END_POSITION = 2078;
constexpr UINT EDM_COLUMN_OF_POSITION = 2079;
constexpr UINT EDM_SET_HORIZONTAL_BAR_SHOWN = 2080;
constexpr UINT EDM_GET_HORIZONTAL_BAR_SHOWN = 2081;
constexpr UINT EDM_SET_INDENT_GUIDE_MODE = 2090;
constexpr UINT EDM_GET_INDENT_GUIDE_MODE = 2093;
constexpr UINT EDM_SET_LIT_GUIDE_COLUMN = 2094;
constexpr UINT EDM_GET_LIT_GUIDE_COLUMN = 2095;
constexpr UINT EDM_GET_LINE_CONTENT_END = 2096;
// From here to EDM_GET_READ_ONLY the getters stand far from their setters: the encoding is read
// with 2097 and set with 2038, the caret colour 2098 and 2046, the palette mode 2099 and 2039, the
// read-only state 2100 and 2141. When the meaning of one half changes, look for the other by name,
// not in the lines around it.
constexpr UINT EDM_GET_DOCUMENT_ENCODING = 2097;
constexpr UINT EDM_GET_CARET_COLOUR = 2098;
constexpr UINT EDM_GET_PALETTE_MODE = 2099;
constexpr UINT EDM_GET_READ_ONLY = 2100;
constexpr UINT EDM_SET_CARET_POSITION = 2101;
constexpr UINT EDM_SET_SELECTION_MIN = 2102;
constexpr UINT EDM_GET_SELECTION_MIN = 2103;
constexpr UINT EDM_SET_SELECTION_MAX = 2104;
constexpr UINT EDM_GET_SELECTION_MAX = 2105;
constexpr UINT EDM_SET_PRINT_ZOOM = 2106;
constexpr UINT EDM_GET_PRINT_ZOOM = 2107;
constexpr UINT EDM_SET_PRINT_WRAPPING = 2108;
constexpr UINT EDM_GET_PRINT_WRAPPING = 2109;
constexpr UINT EDM_SET_PRINT_COLOUR_HANDLING = 2110;
constexpr UINT EDM_GET_PRINT_COLOUR_HANDLING = 2111;
// Works on a SourceEditorFindRecord, which carries both the question and the answer. The two match
// fields are written on success only, so after a failed search they still hold what the caller put
// there; look at the message's result before reading them.
constexpr UINT EDM_FIND_TEXT = 2120;
constexpr UINT EDM_FORMAT_RANGE = 2121;
constexpr UINT EDM_GET_FIRST_VISIBLE_LINE = 2122;
constexpr UINT EDM_GET_LINE = 2123;
constexpr UINT EDM_GET_LINE_COUNT = 2124;
constexpr UINT EDM_GET_MODIFY = 2129;
constexpr UINT EDM_SET_SEL = 2130;
constexpr UINT EDM_GET_SEL_TEXT = 2131;
// Works on a SourceEditorTextRange. The caller owns the buffer and must size it before sending,
// one byte more than the range for the closing NUL; the record has no field that tells the editor
// how large the buffer is.
constexpr UINT EDM_GET_TEXT_RANGE = 2132;
constexpr UINT EDM_HIDE_SELECTION = 2133;
constexpr UINT EDM_CLIENT_X_OF_POSITION = 2134;
constexpr UINT EDM_CLIENT_Y_OF_POSITION = 2135;
constexpr UINT EDM_LINE_OF_POSITION = 2136;
constexpr UINT EDM_POSITION_OF_LINE = 2137;
constexpr UINT EDM_LINE_SCROLL = 2138;
constexpr UINT EDM_SCROLL_CARET = 2139;
constexpr UINT EDM_REPLACE_SEL = 2140;
constexpr UINT EDM_SET_READ_ONLY = 2141;
// An ordinary number in the middle of the list, not zero, so compare with the name and do not test
// a bound message for 0. Zero is the platform's WM_NULL.
constexpr UINT EDM_NULL = 2142;
constexpr UINT EDM_CAN_PASTE = 2143;
constexpr UINT EDM_CAN_UNDO = 2144;
constexpr UINT EDM_EMPTY_UNDO_BUFFER = 2145;
constexpr UINT EDM_UNDO = 2146;
// EDM_CUT, EDM_COPY, EDM_PASTE, EDM_CLEAR and EDM_UNDO have numbers of their own and are not the
// platform's WM_CUT family, which starts at 0x300 (768). The two sets cannot be interchanged in a
// switch or in a key binding.
constexpr UINT EDM_CUT = 2147;
constexpr UINT EDM_COPY = 2148;
constexpr UINT EDM_PASTE = 2149;
constexpr UINT EDM_CLEAR = 2150;
constexpr UINT EDM_SET_TEXT = 2151;
constexpr UINT EDM_GET_TEXT = 2152;
constexpr UINT EDM_GET_TEXT_LENGTH = 2153;
constexpr UINT EDM_SET_OVERWRITE_MODE = 2156;
constexpr UINT EDM_GET_OVERWRITE_MODE = 2157;
constexpr UINT EDM_SET_CARET_THICKNESS = 2158;
constexpr UINT EDM_GET_CARET_THICKNESS = 2159;
constexpr UINT EDM_SET_TARGET_BEGIN = 2160;
constexpr UINT EDM_GET_TARGET_BEGIN = 2161;
constexpr UINT EDM_SET_TARGET_LIMIT = 2162;
constexpr UINT EDM_GET_TARGET_LIMIT = 2163;
constexpr UINT EDM_OVERWRITE_TARGET = 2164;
constexpr UINT EDM_OVERWRITE_TARGET_GROUPS = 2165;
constexpr UINT EDM_FIND_WITHIN_TARGET = 2167;
constexpr UINT EDM_SET_FIND_OPTIONS = 2168;
constexpr UINT EDM_GET_FIND_OPTIONS = 2169;
constexpr UINT EDM_ROW_COUNT_OF_LINE = 2172;
constexpr UINT EDM_START_OF_WORD_AT = 2200;
constexpr UINT EDM_END_OF_WORD_AT = 2201;
constexpr UINT EDM_REVEAL_LINE_BY_RULE = 2204;
constexpr UINT EDM_SET_BACKSPACE_REMOVES_INDENT = 2205;
constexpr UINT EDM_GET_BACKSPACE_REMOVES_INDENT = 2206;
constexpr UINT EDM_SET_TAB_COLUMNS = 2210;
constexpr UINT EDM_GET_TAB_COLUMNS = 2211;
constexpr UINT EDM_SET_TAB_ADDS_INDENT = 2212;
constexpr UINT EDM_GET_TAB_ADDS_INDENT = 2213;
constexpr UINT EDM_SET_LAYOUT_KEEP_LEVEL = 2240;
constexpr UINT EDM_GET_LAYOUT_KEEP_LEVEL = 2241;
constexpr UINT EDM_SET_SCROLLABLE_WIDTH = 2242;
constexpr UINT EDM_GET_SCROLLABLE_WIDTH = 2243;
constexpr UINT EDM_SET_SCROLLABLE_WIDTH_GROWS = 2244;
constexpr UINT EDM_GET_SCROLLABLE_WIDTH_GROWS = 2245;
constexpr UINT EDM_MEASURE_TEXT = 2246;
constexpr UINT EDM_SET_STOP_AT_LAST_LINE = 2247;
constexpr UINT EDM_GET_STOP_AT_LAST_LINE = 2248;
constexpr UINT EDM_GET_ROW_HEIGHT = 2249;
constexpr UINT EDM_SET_VERTICAL_BAR_SHOWN = 2250;
constexpr UINT EDM_GET_VERTICAL_BAR_SHOWN = 2251;
constexpr UINT EDM_APPEND_TEXT = 2252;
constexpr UINT EDM_GET_BACKGROUNDS_FIRST = 2253;
constexpr UINT EDM_SET_BACKGROUNDS_FIRST = 2254;
constexpr UINT EDM_COPY_SELECTION_TO_TARGET = 2257;
constexpr UINT EDM_JOIN_TARGET_LINES = 2258;
constexpr UINT EDM_SPLIT_TARGET_LINES = 2259;
// From 2260 to 2283 each caret move is an even number and its selecting twin is the next odd one:
// EDM_CARET_DOWN is 2260 and EDM_CARET_DOWN_SELECTING 2261, up to EDM_CARET_PAGE_DOWN at 2282 and
// 2283. That parity holds for this run only; the moves declared later do not keep it.
constexpr UINT EDM_CARET_DOWN = 2260;
constexpr UINT EDM_CARET_DOWN_SELECTING = 2261;
constexpr UINT EDM_CARET_UP = 2262;
constexpr UINT EDM_CARET_UP_SELECTING = 2263;
constexpr UINT EDM_CARET_LEFT = 2264;
constexpr UINT EDM_CARET_LEFT_SELECTING = 2265;
constexpr UINT EDM_CARET_RIGHT = 2266;
constexpr UINT EDM_CARET_RIGHT_SELECTING = 2267;
constexpr UINT EDM_CARET_PREV_WORD = 2268;
constexpr UINT EDM_CARET_PREV_WORD_SELECTING = 2269;
constexpr UINT EDM_CARET_NEXT_WORD = 2270;
constexpr UINT EDM_CARET_NEXT_WORD_SELECTING = 2271;
constexpr UINT EDM_CARET_TO_LINE_START = 2272;
constexpr UINT EDM_CARET_TO_LINE_START_SELECTING = 2273;
constexpr UINT EDM_CARET_TO_LINE_END = 2274;
constexpr UINT EDM_CARET_TO_LINE_END_SELECTING = 2275;
constexpr UINT EDM_CARET_TO_DOC_START = 2276;
constexpr UINT EDM_CARET_TO_DOC_START_SELECTING = 2277;
constexpr UINT EDM_CARET_TO_DOC_END = 2278;
constexpr UINT EDM_CARET_TO_DOC_END_SELECTING = 2279;
constexpr UINT EDM_CARET_PAGE_UP = 2280;
constexpr UINT EDM_CARET_PAGE_UP_SELECTING = 2281;
constexpr UINT EDM_CARET_PAGE_DOWN = 2282;
constexpr UINT EDM_CARET_PAGE_DOWN_SELECTING = 2283;
constexpr UINT EDM_FLIP_OVERWRITE_MODE = 2284;
constexpr UINT EDM_CANCEL = 2285;
constexpr UINT EDM_BACKSPACE = 2286;
constexpr UINT EDM_TAB_FORWARD = 2287;
constexpr UINT EDM_TAB_BACKWARD = 2288;
constexpr UINT EDM_NEW_LINE = 2289;
constexpr UINT EDM_INSERT_FORM_FEED = 2290;
// Here the plain move is odd and its selecting twin even, 2291 and 2292, and the row moves from
// 2305 to 2314 follow the same pattern. Testing the lowest bit of a message to learn whether it
// extends the selection would therefore give the wrong answer for these.
constexpr UINT EDM_CARET_TO_SMART_START = 2291;
constexpr UINT EDM_CARET_TO_SMART_START_SELECTING = 2292;
constexpr UINT EDM_ZOOM_IN = 2293;
constexpr UINT EDM_ZOOM_OUT = 2294;
constexpr UINT EDM_ERASE_TO_PREV_WORD = 2295;
constexpr UINT EDM_ERASE_TO_NEXT_WORD = 2296;
constexpr UINT EDM_ERASE_TO_NEXT_WORD_END = 2297;
constexpr UINT EDM_CUT_WHOLE_LINES = 2298;
constexpr UINT EDM_ERASE_WHOLE_LINE = 2299;
constexpr UINT EDM_SWAP_WITH_LINE_ABOVE = 2300;
constexpr UINT EDM_DUPLICATE_CARET_LINE = 2301;
constexpr UINT EDM_NUDGE_VIEW_DOWN = 2302;
constexpr UINT EDM_NUDGE_VIEW_UP = 2303;
constexpr UINT EDM_BACKSPACE_IN_LINE = 2304;
constexpr UINT EDM_CARET_TO_ROW_START = 2305;
constexpr UINT EDM_CARET_TO_ROW_START_SELECTING = 2306;
constexpr UINT EDM_CARET_TO_ROW_END = 2307;
constexpr UINT EDM_CARET_TO_ROW_END_SELECTING = 2308;
constexpr UINT EDM_CARET_TO_ROW_OR_LINE_START = 2309;
constexpr UINT EDM_CARET_TO_ROW_OR_LINE_START_SELECTING = 2310;
constexpr UINT EDM_CARET_TO_ROW_OR_LINE_END = 2311;
constexpr UINT EDM_CARET_TO_ROW_OR_LINE_END_SELECTING = 2312;
constexpr UINT EDM_CARET_TO_ROW_OR_SMART_START = 2313;
constexpr UINT EDM_CARET_TO_ROW_OR_SMART_START_SELECTING = 2314;
constexpr UINT EDM_COPY_WHOLE_LINES = 2315;
constexpr UINT EDM_PULL_CARET_INTO_VIEW = 2316;
constexpr UINT EDM_GET_LINE_BYTES = 2320;
constexpr UINT EDM_SHOW_BRACE_PAIR = 2321;
constexpr UINT EDM_SHOW_UNPAIRED_BRACE = 2322;
constexpr UINT EDM_GET_LINE_BREAK_MARKING = 2325;
constexpr UINT EDM_SET_LINE_BREAK_MARKING = 2326;
constexpr UINT EDM_GET_BOUND_DOCUMENT = 2327;
constexpr UINT EDM_BIND_DOCUMENT = 2328;
constexpr UINT EDM_SET_CHANGE_REPORT_MASK = 2329;
constexpr UINT EDM_SELECTION_TO_LOWER = 2330;
constexpr UINT EDM_SELECTION_TO_UPPER = 2331;
constexpr UINT EDM_SET_HIGHLIGHT_LINE = 2332;
constexpr UINT EDM_CLEAR_HIGHLIGHT_LINE = 2333;
constexpr UINT EDM_SET_FIND_ANCHOR = 2366;
constexpr UINT EDM_FIND_NEXT_FROM_ANCHOR = 2367;
constexpr UINT EDM_FIND_PREV_FROM_ANCHOR = 2368;
constexpr UINT EDM_ROWS_IN_VIEW = 2370;
// 2371, the number missing just before this one, is EDM_ENABLE_CONTEXT_MENU in the group of the
// editor base.
constexpr UINT EDM_IS_BLOCK_SELECTION = 2372;
constexpr UINT EDM_SET_ZOOM = 2373;
constexpr UINT EDM_GET_ZOOM = 2374;
constexpr UINT EDM_MAKE_DOCUMENT = 2375;
constexpr UINT EDM_RETAIN_DOCUMENT = 2376;
constexpr UINT EDM_RELINQUISH_DOCUMENT = 2377;
constexpr UINT EDM_GET_CHANGE_REPORT_MASK = 2378;
constexpr UINT EDM_SET_FOCUS_FLAG = 2380;
constexpr UINT EDM_GET_FOCUS_FLAG = 2381;
constexpr UINT EDM_SET_STATUS_CODE = 2382;
constexpr UINT EDM_GET_STATUS_CODE = 2383;
constexpr UINT EDM_SET_PRESS_CAPTURES_MOUSE = 2384;
constexpr UINT EDM_GET_PRESS_CAPTURES_MOUSE = 2385;
constexpr UINT EDM_SET_POINTER_SHAPE = 2386;
constexpr UINT EDM_GET_POINTER_SHAPE = 2387;
constexpr UINT EDM_SET_CONTROL_CHAR_GLYPH = 2388;
constexpr UINT EDM_GET_CONTROL_CHAR_GLYPH = 2389;
constexpr UINT EDM_CARET_PREV_SUBWORD = 2390;
constexpr UINT EDM_CARET_PREV_SUBWORD_SELECTING = 2391;
constexpr UINT EDM_CARET_NEXT_SUBWORD = 2392;
constexpr UINT EDM_CARET_NEXT_SUBWORD_SELECTING = 2393;
constexpr UINT EDM_SET_REVEAL_SCROLL_RULE = 2394;
constexpr UINT EDM_ERASE_TO_LINE_START = 2395;
constexpr UINT EDM_ERASE_TO_LINE_END = 2396;
constexpr UINT EDM_SET_HORIZONTAL_SHIFT = 2397;
constexpr UINT EDM_GET_HORIZONTAL_SHIFT = 2398;
constexpr UINT EDM_REMEMBER_CARET_X = 2399;
constexpr UINT EDM_SET_CARET_SCROLL_RULE_X = 2402;
constexpr UINT EDM_SET_CARET_SCROLL_RULE_Y = 2403;
constexpr UINT EDM_CARET_NEXT_PARAGRAPH = 2413;
constexpr UINT EDM_CARET_NEXT_PARAGRAPH_SELECTING = 2414;
constexpr UINT EDM_CARET_PREV_PARAGRAPH = 2415;
constexpr UINT EDM_CARET_PREV_PARAGRAPH_SELECTING = 2416;
constexpr UINT EDM_PREV_CHAR_POSITION = 2417;
constexpr UINT EDM_NEXT_CHAR_POSITION = 2418;
constexpr UINT EDM_COPY_SPAN_TO_CLIPBOARD = 2419;
constexpr UINT EDM_COPY_BYTES_TO_CLIPBOARD = 2420;
constexpr UINT EDM_SET_SELECTION_SHAPE = 2422;
constexpr UINT EDM_GET_SELECTION_SHAPE = 2423;
constexpr UINT EDM_SELECTION_START_ON_LINE = 2424;
constexpr UINT EDM_SELECTION_END_ON_LINE = 2425;
// The block-selecting moves take consecutive numbers, one for each move, instead of sitting beside
// their plain forms. No fixed distance leads from one to the other: down goes from 2260 to 2426,
// which is 166, but up goes from 2262 to 2427, which is 165. Mapping between them needs an
// explicit table.
constexpr UINT EDM_CARET_DOWN_SELECTING_BLOCK = 2426;
constexpr UINT EDM_CARET_UP_SELECTING_BLOCK = 2427;
constexpr UINT EDM_CARET_LEFT_SELECTING_BLOCK = 2428;
constexpr UINT EDM_CARET_RIGHT_SELECTING_BLOCK = 2429;
constexpr UINT EDM_CARET_TO_LINE_START_SELECTING_BLOCK = 2430;
constexpr UINT EDM_CARET_TO_SMART_START_SELECTING_BLOCK = 2431;
constexpr UINT EDM_CARET_TO_LINE_END_SELECTING_BLOCK = 2432;
constexpr UINT EDM_CARET_PAGE_UP_SELECTING_BLOCK = 2433;
constexpr UINT EDM_CARET_PAGE_DOWN_SELECTING_BLOCK = 2434;
constexpr UINT EDM_CARET_PAGE_UP_STEPPED = 2435;
constexpr UINT EDM_CARET_PAGE_UP_STEPPED_SELECTING = 2436;
constexpr UINT EDM_CARET_PAGE_DOWN_STEPPED = 2437;
constexpr UINT EDM_CARET_PAGE_DOWN_STEPPED_SELECTING = 2438;
constexpr UINT EDM_CARET_PREV_WORD_END = 2439;
constexpr UINT EDM_CARET_PREV_WORD_END_SELECTING = 2440;
constexpr UINT EDM_CARET_NEXT_WORD_END = 2441;
constexpr UINT EDM_CARET_NEXT_WORD_END_SELECTING = 2442;
constexpr UINT EDM_CLASSIFY_AS_BLANK = 2443;
constexpr UINT EDM_RESTORE_CHAR_CLASSES = 2444;
constexpr UINT EDM_RESERVE_BUFFER = 2446;
constexpr UINT EDM_STORE_LENGTH_HINT = 2448;
constexpr UINT EDM_POSITION_OF_COLUMN = 2456;
constexpr UINT EDM_GET_KEEP_CARET_X = 2457;
constexpr UINT EDM_SET_KEEP_CARET_X = 2458;
constexpr UINT EDM_FLIP_KEEP_CARET_X = 2459;
constexpr UINT EDM_SET_PASTE_UNIFIES_BREAKS = 2467;
constexpr UINT EDM_GET_PASTE_UNIFIES_BREAKS = 2468;
constexpr UINT EDM_DUPLICATE_SELECTED = 2469;
constexpr UINT EDM_SET_CURRENT_LINE_TRANSLUCENCY = 2470;
constexpr UINT EDM_GET_CURRENT_LINE_TRANSLUCENCY = 2471;
constexpr UINT EDM_SET_CARET_SHAPE = 2512;
constexpr UINT EDM_GET_CARET_SHAPE = 2513;
constexpr UINT EDM_SET_WIDTH_CACHE_SLOTS = 2514;
constexpr UINT EDM_GET_WIDTH_CACHE_SLOTS = 2515;
constexpr UINT EDM_COPY_SELECTION_OR_LINE = 2519;
// The wide character input messages, 2521 and 2522, are declared with the window's own group at
// the top, which is why the list steps from 2519 to 2523 here.
constexpr UINT EDM_BEGIN_MACRO_CAPTURE = 2523;
constexpr UINT EDM_END_MACRO_CAPTURE = 2524;
constexpr UINT EDM_SET_CARET_SCROLL_RULES = 2531;
constexpr UINT EDM_GET_FLAT_TEXT_POINTER = 2533;
constexpr UINT EDM_GET_FLAT_STYLE_POINTER = 2534;
constexpr UINT EDM_IS_PAINTING = 2535;
// The numbers jump from the 2500s to 3550. Between here and the end, markers, margins, styles,
// indicators, folding, wrapping and links each start a fresh run with unused numbers after it, so
// a related message can be added next to its family without renumbering anything.
constexpr UINT EDM_SET_MARKER_SYMBOL = 3550;
constexpr UINT EDM_SET_MARKER_INK = 3551;
constexpr UINT EDM_SET_MARKER_FILL = 3552;
constexpr UINT EDM_PLACE_MARKER = 3553;
constexpr UINT EDM_CLEAR_MARKER = 3554;
constexpr UINT EDM_CLEAR_MARKER_EVERYWHERE = 3555;
constexpr UINT EDM_GET_LINE_MARKER_BITS = 3556;
constexpr UINT EDM_NEXT_MARKED_LINE = 3557;
constexpr UINT EDM_PREV_MARKED_LINE = 3558;
constexpr UINT EDM_SET_MARKER_ICON = 3559;
constexpr UINT EDM_PLACE_MARKER_MASK = 3560;
constexpr UINT EDM_SET_MARKER_TRANSLUCENCY = 3561;
constexpr UINT EDM_LINE_OF_MARKER_HANDLE = 3562;
constexpr UINT EDM_REMOVE_MARKER_BY_HANDLE = 3563;
constexpr UINT EDM_SET_MARKER_ICONS_COPIED = 3564;
constexpr UINT EDM_SET_MARGIN_KIND = 3580;
constexpr UINT EDM_GET_MARGIN_KIND = 3581;
constexpr UINT EDM_SET_MARGIN_PIXELS = 3582;
constexpr UINT EDM_GET_MARGIN_PIXELS = 3583;
constexpr UINT EDM_SET_MARGIN_MARKER_MASK = 3584;
constexpr UINT EDM_GET_MARGIN_MARKER_MASK = 3585;
constexpr UINT EDM_SET_MARGIN_CLICKABLE = 3586;
constexpr UINT EDM_GET_MARGIN_CLICKABLE = 3587;
constexpr UINT EDM_SET_TEXT_INSET_LEFT = 3588;
constexpr UINT EDM_GET_TEXT_INSET_LEFT = 3589;
constexpr UINT EDM_SET_TEXT_INSET_RIGHT = 3590;
constexpr UINT EDM_GET_TEXT_INSET_RIGHT = 3591;
constexpr UINT EDM_SET_FOLD_STRIP_COLOUR = 3592;
constexpr UINT EDM_SET_FOLD_STRIP_LIGHT_COLOUR = 3593;
constexpr UINT EDM_COPY_DEFAULT_TO_ALL_STYLES = 3600;
constexpr UINT EDM_SET_STYLE_TEXT_COLOUR = 3601;
constexpr UINT EDM_SET_STYLE_FILL_COLOUR = 3602;
constexpr UINT EDM_SET_STYLE_IS_BOLD = 3603;
constexpr UINT EDM_SET_STYLE_IS_ITALIC = 3604;
constexpr UINT EDM_SET_STYLE_POINT_SIZE = 3605;
constexpr UINT EDM_SET_STYLE_FACE_NAME = 3606;
constexpr UINT EDM_SET_STYLE_FILLS_TO_EDGE = 3607;
constexpr UINT EDM_RESTORE_DEFAULT_STYLE = 3608;
constexpr UINT EDM_SET_STYLE_IS_UNDERLINED = 3609;
// Style getters do not mirror the setters at a constant distance. Text colour is 3601 to set and
// 3610 to get, a step of 9; fill colour is 3602 and 3612, a step of 10, since 3611 is skipped;
// underlining is 3609 and 3618, 9 again.
constexpr UINT EDM_GET_STYLE_TEXT_COLOUR = 3610;
constexpr UINT EDM_GET_STYLE_FILL_COLOUR = 3612;
constexpr UINT EDM_GET_STYLE_IS_BOLD = 3613;
constexpr UINT EDM_GET_STYLE_IS_ITALIC = 3614;
constexpr UINT EDM_GET_STYLE_POINT_SIZE = 3615;
constexpr UINT EDM_GET_STYLE_FACE_NAME = 3616;
constexpr UINT EDM_GET_STYLE_FILLS_TO_EDGE = 3617;
constexpr UINT EDM_GET_STYLE_IS_UNDERLINED = 3618;
constexpr UINT EDM_GET_STYLE_CASE_FORCING = 3619;
constexpr UINT EDM_GET_STYLE_CHARSET = 3620;
constexpr UINT EDM_GET_STYLE_IS_SHOWN = 3621;
constexpr UINT EDM_GET_STYLE_IS_EDITABLE = 3622;
constexpr UINT EDM_GET_STYLE_IS_LINK = 3623;
// For the remaining style attributes the getters come first, and the setters do not even keep the
// same order. Link is the last of the five getters (3623) but the third of the five setters
// (3626), ahead of shown (3627) and editable (3628).
constexpr UINT EDM_SET_STYLE_CASE_FORCING = 3624;
constexpr UINT EDM_SET_STYLE_CHARSET = 3625;
constexpr UINT EDM_SET_STYLE_IS_LINK = 3626;
constexpr UINT EDM_SET_STYLE_IS_SHOWN = 3627;
constexpr UINT EDM_SET_STYLE_IS_EDITABLE = 3628;
constexpr UINT EDM_SET_INDICATOR_LOOK = 3650;
constexpr UINT EDM_GET_INDICATOR_LOOK = 3651;
constexpr UINT EDM_SET_INDICATOR_COLOUR = 3652;
constexpr UINT EDM_GET_INDICATOR_COLOUR = 3653;
constexpr UINT EDM_SET_INDICATOR_BEHIND_TEXT = 3654;
constexpr UINT EDM_GET_INDICATOR_BEHIND_TEXT = 3655;
constexpr UINT EDM_PAINT_INDICATOR_SPAN = 3656;
constexpr UINT EDM_ERASE_INDICATOR_SPAN = 3657;
constexpr UINT EDM_INDICATORS_AT_POSITION = 3658;
constexpr UINT EDM_READ_INDICATOR_AT = 3659;
constexpr UINT EDM_INDICATOR_RUN_BEGIN = 3660;
constexpr UINT EDM_INDICATOR_RUN_LIMIT = 3661;
constexpr UINT EDM_SET_ACTIVE_INDICATOR = 3662;
constexpr UINT EDM_GET_ACTIVE_INDICATOR = 3663;
constexpr UINT EDM_SET_INDICATOR_PAINT_VALUE = 3664;
constexpr UINT EDM_GET_INDICATOR_PAINT_VALUE = 3665;
constexpr UINT EDM_STORE_FOLD_LEVEL = 3780;
constexpr UINT EDM_READ_FOLD_LEVEL = 3781;
constexpr UINT EDM_FOLD_LAST_LINE = 3782;
constexpr UINT EDM_ENCLOSING_FOLD_HEADER = 3783;
constexpr UINT EDM_UNHIDE_LINE_RANGE = 3784;
constexpr UINT EDM_HIDE_LINE_RANGE = 3785;
constexpr UINT EDM_SET_FOLD_OPEN = 3786;
constexpr UINT EDM_GET_FOLD_OPEN = 3787;
constexpr UINT EDM_FLIP_FOLD = 3788;
constexpr UINT EDM_IS_LINE_SHOWN = 3789;
constexpr UINT EDM_REVEAL_LINE = 3790;
constexpr UINT EDM_ROW_OF_DOC_LINE = 3791;
constexpr UINT EDM_DOC_LINE_OF_ROW = 3792;
// 3800 and 3801 are followed by 3802 in the window's own group at the top,
// EDM_KEEP_IME_COMPOSITION_ONCE, so the hover messages cannot simply be continued with the next
// number.
constexpr UINT EDM_SET_HOVER_DELAY = 3800;
constexpr UINT EDM_GET_HOVER_DELAY = 3801;
constexpr UINT EDM_SET_LINE_WRAPPING = 3810;
constexpr UINT EDM_GET_LINE_WRAPPING = 3811;
constexpr UINT EDM_SET_WRAP_SIGNS = 3812;
constexpr UINT EDM_GET_WRAP_SIGNS = 3813;
constexpr UINT EDM_SET_WRAP_SIGN_PLACES = 3814;
constexpr UINT EDM_GET_WRAP_SIGN_PLACES = 3815;
constexpr UINT EDM_SET_CONTINUATION_INDENT = 3816;
constexpr UINT EDM_GET_CONTINUATION_INDENT = 3817;
// The three long-line pairs put the getter first, unlike the wrapping pairs before them and the
// link pairs after them. Swapping the two by habit would compile without complaint, as both are
// plain UINT values.
constexpr UINT EDM_GET_LONG_LINE_COLUMN = 3830;
constexpr UINT EDM_SET_LONG_LINE_COLUMN = 3831;
constexpr UINT EDM_GET_LONG_LINE_MARKING = 3832;
constexpr UINT EDM_SET_LONG_LINE_MARKING = 3833;
constexpr UINT EDM_GET_LONG_LINE_COLOUR = 3834;
constexpr UINT EDM_SET_LONG_LINE_COLOUR = 3835;
constexpr UINT EDM_SET_LIVE_LINK_TEXT_COLOUR = 3840;
constexpr UINT EDM_GET_LIVE_LINK_TEXT_COLOUR = 3841;
constexpr UINT EDM_SET_LIVE_LINK_FILL_COLOUR = 3842;
constexpr UINT EDM_GET_LIVE_LINK_FILL_COLOUR = 3843;
constexpr UINT EDM_SET_LIVE_LINK_UNDERLINED = 3844;
constexpr UINT EDM_GET_LIVE_LINK_UNDERLINED = 3845;
constexpr UINT EDM_SET_LINKS_STOP_AT_LINE_END = 3846;
constexpr UINT EDM_GET_LINKS_STOP_AT_LINE_END = 3847;

// ---- Key codes of the key map (EDM_BIND_KEY): printable keys are their upper-case
// character codes; the modifier bits are EDN_KEY_SHIFT, EDN_KEY_CTRL and EDN_KEY_ALT.
constexpr int EDK_BACKSPACE = 8;
// Backspace, tab and enter are the ASCII control codes 8, 9 and 13, which are also the platform's
// virtual-key codes. The rest of the list does not follow the virtual keys, so a host has to
// translate them instead of passing them through.
constexpr int EDK_TAB = 9;
constexpr int EDK_ENTER = 13;
// 7, not the 27 that both ASCII and the platform's VK_ESCAPE use. A binding made with a literal 27
// would not name this key.
constexpr int EDK_ESCAPE = 7;
// Keys without a character start at 300, above every 8-bit character code, so they cannot collide
// with a printable key. The platform's own code for the down arrow is 40, which as a character is
// an opening parenthesis.
constexpr int EDK_DOWN = 300;
constexpr int EDK_UP = 301;
constexpr int EDK_LEFT = 302;
constexpr int EDK_RIGHT = 303;
constexpr int EDK_HOME = 304;
constexpr int EDK_END = 305;
constexpr int EDK_PAGE_UP = 306;
constexpr int EDK_PAGE_DOWN = 307;
constexpr int EDK_DELETE = 308;
constexpr int EDK_INSERT = 309;
// The keypad keys have codes apart from the characters printed on them: keypad plus is 310, while
// the plus character is 43.
constexpr int EDK_PAD_PLUS = 310;
constexpr int EDK_PAD_MINUS = 311;
constexpr int EDK_PAD_DIVIDE = 312;
// The Windows and application keys need codes of their own because their virtual-key values, 91,
// 92 and 93, are the characters for the left bracket, backslash and right bracket, which this key
// map already uses below.
constexpr int EDK_LEFT_WINDOWS = 313;
constexpr int EDK_RIGHT_WINDOWS = 314;
constexpr int EDK_APPLICATIONS = 315;
// These five are the plain ASCII codes of their characters, named for readability. They follow the
// rule for printable keys, so a letter is given in its upper-case form, for example 90 for Z and
// not 122.
constexpr int EDK_SLASH = 47;
constexpr int EDK_BACKQUOTE = 96;
constexpr int EDK_LEFT_BRACKET = 91;
constexpr int EDK_BACKSLASH = 92;
constexpr int EDK_RIGHT_BRACKET = 93;

// ---- Notifications: WM_NOTIFY to the parent, lParam a SourceEditorNotification
constexpr UINT EDN_STYLING_DUE = 2000;
// Many of these values equal message numbers: 2001 is both EDN_CHAR_TYPED and EDM_INSERT_AT_CARET.
// They do not collide, because a notification code travels in the record's code field under
// WM_NOTIFY and is never sent as a message itself. Take care only not to mix the two prefixes in
// one switch; the compiler cannot tell them apart, both being UINT.
constexpr UINT EDN_CHAR_TYPED = 2001;
constexpr UINT EDN_SAVED_STATE_REGAINED = 2002;
constexpr UINT EDN_SAVED_STATE_LOST = 2003;
constexpr UINT EDN_READ_ONLY_EDIT_TRIED = 2004;
constexpr UINT EDN_DOUBLE_CLICK = 2006;
constexpr UINT EDN_VIEW_STATE_CHANGED = 2007;
constexpr UINT EDN_DOCUMENT_CHANGED = 2008;
constexpr UINT EDN_MACRO_STEP = 2009;
constexpr UINT EDN_MARGIN_PRESSED = 2010;
constexpr UINT EDN_HIDDEN_LINES_TOUCHED = 2011;
constexpr UINT EDN_CARET_MOVED = 2012;
constexpr UINT EDN_PAINT_FINISHED = 2013;
constexpr UINT EDN_PICK_LIST_CHOSEN = 2014;
constexpr UINT EDN_HOVER_BEGAN = 2016;
constexpr UINT EDN_HOVER_ENDED = 2017;
constexpr UINT EDN_ZOOM_CHANGED = 2018;
constexpr UINT EDN_LINK_CLICK = 2019;
constexpr UINT EDN_LINK_DOUBLE_CLICK = 2020;
constexpr UINT EDN_MOUSE_DOWN_ON_INDICATOR = 2021;
constexpr UINT EDN_MOUSE_UP_AFTER_INDICATOR = 2022;
constexpr UINT EDN_LIST_SELECTION_CHANGED = 2023;
constexpr UINT EDN_COMPLETION_ACCEPTING = 2024;
constexpr UINT EDN_LIST_SHOWN = 2025;
constexpr UINT EDN_COMPLETION_DISMISSED = 2026;
constexpr UINT EDN_TIP_LINK_CLICK = 2027;
constexpr UINT EDN_CALL_HINT_SHOWN = 2028;
constexpr UINT EDN_CALL_HINT_HIDDEN = 2029;
// The host styles the range and sets the record's wParam non-zero; left at 0, the editor
// counts the range as styled itself, so it is not asked for again.
constexpr UINT EDN_RANGE_STYLING_REQUEST = 2030;
constexpr UINT EDN_RANGE_STYLING_DONE = 2031;
constexpr UINT EDN_MARKER_MARGIN_PRESSED = 2032;

// Key state in a notification's keyFlags.
constexpr int EDN_KEY_SHIFT = 1;
// The flags are single bits and combine by OR, so Ctrl with Shift arrives as 3. Test with a mask
// rather than for equality. The order differs from the platform's hot-key flags, where Alt is 1
// and Shift is 4, so those must be translated.
constexpr int EDN_KEY_CTRL = 2;
constexpr int EDN_KEY_ALT = 4;

// ---- WM_COMMAND to the parent: wParam MAKEWPARAM(control id, code), lParam the window.
// The focus codes are the reverse of the standard edit control's.
constexpr UINT EDN_COMMAND_CHANGE = 0x300;
// The platform's edit control uses 0x100 for gaining and 0x200 for losing the focus, while its
// change code is 0x300 as here. A handler shared with ordinary edit controls would therefore treat
// changes correctly and focus the wrong way round unless it tells the two kinds of window apart.
constexpr UINT EDN_COMMAND_FOCUS_GAINED = 0x200;
// MAKEWPARAM keeps only the low 16 bits of the control id, so an id of 70000 would arrive as 4464.
// The idFrom field of a notification is pointer-sized and has no such limit.
constexpr UINT EDN_COMMAND_FOCUS_LOST = 0x100;

// A window procedure, as the hook record hands out the editor's own.
using SourceEditorWindowProc = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Built by the editor window for each message, valid only during the hook call.
struct SourceEditorHookInfo {
  // These repeat the message's own parameters beside the default procedure, which needs both. The
  // window and message number are not in the record; a hook that calls defaultProcedure passes on
  // the ones it received as arguments.
  WPARAM wParam;
  // A hook that calls defaultProcedure and leaves handled at 0 makes the editor process the
  // message twice: once through the hook's call and once more on the normal path, and its own
  // return value is dropped.
  LPARAM lParam;
  // The editor's own procedure for this window; the hook may call it and then set handled.
  SourceEditorWindowProc defaultProcedure;
  // 0 on entry; non-zero makes the hook's return value the message's result, and the editor
  // then does not see the message.
  int32_t handled;
};

// Stored by the host in the editor window's GWLP_USERDATA; 0 means no hook. wParam is passed
// both as the third argument and in the record.
using SourceEditorHookProc = LRESULT (*)(HWND window, UINT message, WPARAM wParam,
                                         SourceEditorHookInfo* info);

// The record of every notification. The editor zero-fills it and sets the code's fields; the
// window fills hwndFrom and idFrom just before sending. Pointers are valid only during the
// notification. The first three fields are the platform's NMHDR.
struct SourceEditorNotification {
  // The record begins with the three NMHDR fields written out, so a parent can read lParam as an
  // NMHDR first, compare hwndFrom and code, and only then treat it as this larger record. Other
  // controls send WM_NOTIFY too, with records that may be shorter, so the check has to come before
  // any later field is read.
  HWND hwndFrom;
  uintptr_t idFrom;
  UINT code;
  // Follows code directly, at offset 20 when handles are 8 bytes. An NMHDR embedded as a first
  // member would be padded to 24 bytes and push this field to 24, so a host's own declaration of
  // the record must spell out the three fields as well. Zero is also what an unused field holds: a
  // position of 0 means the document's start only if the code sets it.
  int32_t position;
  int32_t typedChar;
  int32_t keyFlags;
  int32_t changeFlags;
  // Points to storage that is not the host's. Copy the bytes during the notification if they are
  // needed later, for instance before posting work to be done afterwards. With 8-byte pointers,
  // four bytes of padding precede this field.
  const char* text;
  int32_t length;
  int32_t lineCountDelta;
  // With the two parameters after it, this has the shape of a message. It is unrelated to the
  // WM_NOTIFY that delivers the record.
  UINT message;
  // Also the answer field of EDN_RANGE_STYLING_REQUEST.
  WPARAM wParam;
  // Not to be confused with the lParam of WM_NOTIFY itself, which is the address of this record;
  // likewise the wParam above is the record's, and an answer written to the handler's own wParam
  // argument would never reach the editor.
  LPARAM lParam;
  // From here on the fields are 32-bit numbers, seven in a row. As elsewhere in the record, which
  // of them mean something depends on code, and the others stay zero.
  int32_t line;
  int32_t newFoldLevel;
  int32_t oldFoldLevel;
  int32_t margin;
  int32_t listId;
  int32_t x;
  int32_t y;
};

// EDM_FIND_TEXT's record: the range searched (backwards when end < start), the NUL-terminated
// text, and the match written on success.
struct SourceEditorFindRecord {
  // Comparing start with end sets the direction, so the order is not to be normalised: start 100
  // with end 40 searches back from 100 towards 40, while 40 and 100 searches forwards.
  int32_t start;
  int32_t end;
  const char* text;
  // Output fields, filled by the editor. They are separate from start and end, so the same record
  // can be sent again with its range unchanged, or with start moved past the match to go on.
  int32_t matchStart;
  int32_t matchEnd;
};

// EDM_GET_TEXT_RANGE's record: end -1 means the document's end; the buffer takes end - start
// bytes and a NUL.
struct SourceEditorTextRange {
  int32_t start;
  // Exclusive: 10 to 15 yields the five bytes 10 to 14. The value -1 is the reason the field must
  // stay signed.
  int32_t end;
  // For 10 to 15 it needs at least 6 bytes, five of text and the NUL. With end at -1 the size
  // depends on the document, so ask for its length first and allow that length minus start, plus
  // one. Lengths are bytes, not characters, which matters in a multi-byte encoding.
  char* buffer;
};

// Laid out as the platform's rectangle.
struct SourceEditorRect {
  // Four 32-bit fields, like the platform's RECT, whose LONG members stay 32 bits wide in 64-bit
  // programs too.
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// EDM_FORMAT_RANGE's record. The contexts are painters: the drawing one on a printer, a PDF
// writer or an image; the measuring one on the device whose metrics (pixels per inch
// included) lay the text out. They may be the same painter.
struct SourceEditorFormatRange {
  // Raw pointers to live C++ objects, so the sender must be in the editor's process. The caller
  // keeps ownership and has to keep both painters alive for the duration of the message.
  QPainter* drawContext;
  QPainter* measureContext;
  SourceEditorRect printArea;
  // Carried, not read.
  SourceEditorRect page;
  int32_t firstPosition;
  int32_t lastPosition;
};

// The records keep the order of their fields, with pointer-sized handles, pointers, wParam
// and lParam.
static_assert(offsetof(SourceEditorHookInfo, wParam) < offsetof(SourceEditorHookInfo, lParam) &&
              offsetof(SourceEditorHookInfo, lParam) < offsetof(SourceEditorHookInfo, defaultProcedure) &&
              offsetof(SourceEditorHookInfo, defaultProcedure) < offsetof(SourceEditorHookInfo, handled));
// Exact offsets are demanded here, not just the order, because code that knows only NMHDR reads
// these fields through it. With 8-byte handles idFrom must be at 8 and code at 16, with 4-byte
// ones at 4 and 8; padding between them would break that reading.
static_assert(offsetof(SourceEditorNotification, idFrom) == sizeof(HWND) &&
              offsetof(SourceEditorNotification, code) == sizeof(HWND) + sizeof(uintptr_t));
// Each link compares neighbours, which together prove the order of the whole record. Only the
// order is checked, so the padding before text and before wParam is allowed and may differ between
// 32-bit and 64-bit builds. A field added to the record needs its own link here, or a later
// reordering of it would go unnoticed.
static_assert(
    offsetof(SourceEditorNotification, hwndFrom) < offsetof(SourceEditorNotification, idFrom) &&
    offsetof(SourceEditorNotification, idFrom) < offsetof(SourceEditorNotification, code) &&
    offsetof(SourceEditorNotification, code) < offsetof(SourceEditorNotification, position) &&
    offsetof(SourceEditorNotification, position) < offsetof(SourceEditorNotification, typedChar) &&
    offsetof(SourceEditorNotification, typedChar) < offsetof(SourceEditorNotification, keyFlags) &&
    offsetof(SourceEditorNotification, keyFlags) < offsetof(SourceEditorNotification, changeFlags) &&
    offsetof(SourceEditorNotification, changeFlags) < offsetof(SourceEditorNotification, text) &&
    offsetof(SourceEditorNotification, text) < offsetof(SourceEditorNotification, length) &&
    offsetof(SourceEditorNotification, length) < offsetof(SourceEditorNotification, lineCountDelta) &&
    offsetof(SourceEditorNotification, lineCountDelta) < offsetof(SourceEditorNotification, message) &&
    offsetof(SourceEditorNotification, message) < offsetof(SourceEditorNotification, wParam) &&
    offsetof(SourceEditorNotification, wParam) < offsetof(SourceEditorNotification, lParam) &&
    offsetof(SourceEditorNotification, lParam) < offsetof(SourceEditorNotification, line) &&
    offsetof(SourceEditorNotification, line) < offsetof(SourceEditorNotification, newFoldLevel) &&
    offsetof(SourceEditorNotification, newFoldLevel) < offsetof(SourceEditorNotification, oldFoldLevel) &&
    offsetof(SourceEditorNotification, oldFoldLevel) < offsetof(SourceEditorNotification, margin) &&
    offsetof(SourceEditorNotification, margin) < offsetof(SourceEditorNotification, listId) &&
    offsetof(SourceEditorNotification, listId) < offsetof(SourceEditorNotification, x) &&
    offsetof(SourceEditorNotification, x) < offsetof(SourceEditorNotification, y));

static_assert(offsetof(SourceEditorFindRecord, text) < offsetof(SourceEditorFindRecord, matchStart) &&
              offsetof(SourceEditorFindRecord, matchStart) < offsetof(SourceEditorFindRecord, matchEnd));
static_assert(offsetof(SourceEditorTextRange, end) < offsetof(SourceEditorTextRange, buffer));
// Rules out padding and wider members. The next check depends on it, since it counts the two
// rectangles as 32 bytes.
static_assert(sizeof(SourceEditorRect) == 16);
// Two pointers, then two rectangles of 16 bytes, then the positions. With 8-byte pointers
// printArea is at 16, page at 32 and firstPosition at 48; with 4-byte ones they are at 8, 24 and
// 40. Removing the page field because it is not read would move firstPosition and fail here.
static_assert(offsetof(SourceEditorFormatRange, printArea) == 2 * sizeof(void*) &&
              offsetof(SourceEditorFormatRange, firstPosition) == 2 * sizeof(void*) + 32);

}  // namespace velmora
