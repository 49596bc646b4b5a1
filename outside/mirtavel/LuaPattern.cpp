/*
 * Matches a Lua pattern by recursive backtracking. MatchAt resets the capture level and the depth
 * budget, then Match walks the pattern in a loop and recurses only where a choice may have to be
 * undone: at captures, '?' and the repetitions. Null means that a branch failed. The captures stay
 * in the object until the next MatchAt, so PushCaptures and Capture must run before another try. A
 * malformed pattern and a stop request both leave as Lua errors.
 */
#include "LuaPattern.h"

#include <lua.hpp>

#include <ctype.h>

#include <cctype>
#include <cstring>

#include "LuaGuards.h"

namespace velmora::mirtavel {

namespace {

// Nesting of the matcher's own recursion, as the string library allows it.
constexpr int kMaxMatchDepth = 200;
constexpr ptrdiff_t kUnfinished = -1;
constexpr char kEscape = CPatternMatch::kEscape;
constexpr unsigned kStepsPerLook = 4096;

int Byte(const char* p) { return static_cast<unsigned char>(*p); }

// The class letters of %a, %d... and their tests; an upper-case letter is the complement.
struct CHAR_CLASS {
  char letter;
  int (*test)(int);
};
constexpr CHAR_CLASS kClasses[] = {
    {'a', isalpha}, {'c', iscntrl}, {'d', isdigit}, {'g', isgraph}, {'l', islower},
    {'p', ispunct}, {'s', isspace}, {'u', isupper}, {'w', isalnum}, {'x', isxdigit},
};

bool MatchClass(int c, int letter) {
  const int lower = std::tolower(letter);
  for (const CHAR_CLASS& charClass : kClasses) {
    if (charClass.letter != lower) continue;
    const bool result = charClass.test(c) != 0;
    return std::isupper(letter) != 0 ? !result : result;
  }
  // Not a class letter, so the escaped byte stands for itself: '%.' matches only a dot.
  return letter == c;
}

// A set from its '[' to its closing ']'.
bool MatchSet(int c, const char* p, const char* close) {
  bool inside = true;
  if (p[1] == '^') {
    inside = false;
    ++p;
  }
  while (++p < close) {
    if (*p == kEscape) {
      ++p;
      if (MatchClass(c, Byte(p))) return inside;
    } else if (p[1] == '-' && p + 2 < close) {
      // A '-' just before the closing ']' makes no range: in '[a-]' p + 2 reaches 'close', so 'a'
      // and '-' are tested as single bytes.
      p += 2;
      if (Byte(p - 2) <= c && c <= Byte(p)) return inside;
    } else if (Byte(p) == c) {
      return inside;
    }
  }
  return !inside;
}

}  // namespace

CPatternMatch::CPatternMatch(lua_State* state, const char* subject, size_t subjectLength, const char* pattern,
                             size_t patternLength)
    : m_state(state),
      m_subject(subject),
      m_subjectEnd(subject + subjectLength),
      m_pattern(pattern),
      m_patternEnd(pattern + patternLength),
      m_depth(kMaxMatchDepth) {}

const char* CPatternMatch::MatchAt(const char* at) {
  // Dropping the level is enough, since entries at or above it are not read before StartCapture
  // fills them.
  m_level = 0;
  m_depth = kMaxMatchDepth;
  return Match(at, m_pattern);
}

int CPatternMatch::PushCaptures(const char* start, const char* end) {
  const int count = m_level == 0 && start != nullptr ? 1 : m_level;
  luaL_checkstack(m_state, count, "too many captures");
  for (int i = 0; i < count; ++i) PushCapture(i, start, end);
  return count;
}

ptrdiff_t CPatternMatch::Capture(int index, const char* start, const char* end, const char** text) {
  if (index >= m_level) {
    if (index != 0) luaL_error(m_state, "invalid capture index %%%d", index + 1);
    *text = start;
    return end - start;
  }
  const CAPTURE& capture = m_captures[index];
  *text = capture.start;
  if (capture.length == kUnfinished) luaL_error(m_state, "unfinished capture");
  if (capture.length == kPosition) lua_pushinteger(m_state, capture.start - m_subject + 1);
  return capture.length;
}

void CPatternMatch::PushCapture(int index, const char* start, const char* end) {
  const char* text = nullptr;
  const ptrdiff_t length = Capture(index, start, end, &text);
  if (length != kPosition) lua_pushlstring(m_state, text, static_cast<size_t>(length));
}

// Reads the byte after either end of both texts where Lua's matcher does: both are Lua strings.
const char* CPatternMatch::Match(const char* s, const char* p) {
  // Each nested call spends one level and gives it back at the bottom, so the loop is left by
  // break and not by return. An error skips that, and MatchAt sets the depth anew.
  if (m_depth-- == 0) luaL_error(m_state, "pattern too complex");
  Step();
  while (p != m_patternEnd) {
    if (*p == '(') {
      s = p[1] == ')' ? StartCapture(s, p + 2, kPosition) : StartCapture(s, p + 1, kUnfinished);
      break;
    }
    if (*p == ')') {
      s = EndCapture(s, p + 1);
      break;
    }
    if (*p == '$' && p + 1 == m_patternEnd) {
      s = s == m_subjectEnd ? s : nullptr;
      break;
    }
    if (*p == kEscape && p[1] == 'b') {
      s = MatchBalance(s, p + 2);
      if (s == nullptr) break;
      p += 4;
      continue;
    }
    if (*p == kEscape && p[1] == 'f') {
      p += 2;
      if (*p != '[') luaL_error(m_state, "missing '[' after '%%f' in pattern");
      const char* end = ClassEnd(p);
      // A frontier lies where the previous byte is outside the set and the next one inside. Both
      // edges of the subject count as byte 0: in 'the cat', '%f[%a]' holds at offsets 0 and 4.
      const int previous = s == m_subject ? 0 : Byte(s - 1);
      if (MatchSet(previous, p, end - 1) || !MatchSet(Byte(s), p, end - 1)) {
        s = nullptr;
        break;
      }
      p = end;
      continue;
    }
    if (*p == kEscape && p[1] >= '0' && p[1] <= '9') {
      s = MatchCapture(s, Byte(p + 1));
      if (s == nullptr) break;
      p += 2;
      continue;
    }
    const char* end = ClassEnd(p);
    if (!SingleMatch(s, p, end)) {
      if (*end == '*' || *end == '?' || *end == '-') {
        p = end + 1;
        continue;
      }
      s = nullptr;
      break;
    }
    if (*end == '?') {
      if (const char* rest = Match(s + 1, end + 1); rest != nullptr) {
        s = rest;
        break;
      }
      p = end + 1;
      continue;
    }
    if (*end == '+' || *end == '*') {
      // For '+' the byte just matched is the required first one, so MaxExpand may still count down
      // to zero.
      s = MaxExpand(*end == '+' ? s + 1 : s, p, end);
      break;
    }
    if (*end == '-') {
      s = MinExpand(s, p, end);
      break;
    }
    ++s;
    p = end;
  }
  ++m_depth;
  return s;
}

const char* CPatternMatch::MaxExpand(const char* s, const char* p, const char* classEnd) {
  ptrdiff_t count = 0;
  while (SingleMatch(s + count, p, classEnd)) {
    ++count;
    Step();
  }
  // Longest first: '.*b' on 'abcb' counts 4, fails there, then finds the 'b' after 3 bytes.
  for (; count >= 0; --count) {
    if (const char* rest = Match(s + count, classEnd + 1); rest != nullptr) return rest;
  }
  return nullptr;
}

const char* CPatternMatch::MinExpand(const char* s, const char* p, const char* classEnd) {
  for (;;) {
    if (const char* rest = Match(s, classEnd + 1); rest != nullptr) return rest;
    if (!SingleMatch(s, p, classEnd)) return nullptr;
    ++s;
  }
}

const char* CPatternMatch::StartCapture(const char* s, const char* p, ptrdiff_t what) {
  if (m_level >= kMaxCaptures) luaL_error(m_state, "too many captures");
  m_captures[m_level] = {s, what};
  ++m_level;
  const char* rest = Match(s, p);
  // Frees the slot, so that another branch numbers its captures from the same level.
  if (rest == nullptr) --m_level;
  return rest;
}

const char* CPatternMatch::EndCapture(const char* s, const char* p) {
  const int level = CaptureToClose();
  m_captures[level].length = s - m_captures[level].start;
  const char* rest = Match(s, p);
  // Reopens the capture, because backtracking may reach this ')' again with another length. For
  // '(a*)ab' on 'aab' the close at length 2 is undone and the one at length 1 stays.
  if (rest == nullptr) m_captures[level].length = kUnfinished;
  return rest;
}

const char* CPatternMatch::MatchBalance(const char* s, const char* p) {
  if (p >= m_patternEnd - 1) luaL_error(m_state, "malformed pattern (missing arguments to '%%b')");
  if (*s != *p) return nullptr;
  int open = 1;
  while (++s < m_subjectEnd) {
    // The closing byte is tested first, so with equal delimiters, as in '%b||', the second one
    // closes.
    if (*s == p[1]) {
      if (--open == 0) return s + 1;
    } else if (*s == *p) {
      ++open;
    }
  }
  return nullptr;
}

const char* CPatternMatch::MatchCapture(const char* s, int letter) {
  const CAPTURE& capture = m_captures[CheckCapture(letter)];
  // A position capture's -2 becomes a huge size here, so a reference to one matches nothing.
  const auto length = static_cast<size_t>(capture.length);
  if (static_cast<size_t>(m_subjectEnd - s) >= length && std::memcmp(capture.start, s, length) == 0) {
    return s + length;
  }
  return nullptr;
}

const char* CPatternMatch::ClassEnd(const char* p) {
  const char first = *p++;
  if (first == kEscape) {
    if (p == m_patternEnd) luaL_error(m_state, "malformed pattern (ends with '%%')");
    return p + 1;
  }
  if (first != '[') return p;
  if (*p == '^') ++p;
  // The test comes after the first byte, so a ']' right after '[' or '[^' belongs to the set:
  // '[]]' holds just ']'.
  do {
    if (p == m_patternEnd) luaL_error(m_state, "malformed pattern (missing ']')");
    if (*p++ == kEscape && p < m_patternEnd) ++p;
  } while (*p != ']');
  return p + 1;
}

bool CPatternMatch::SingleMatch(const char* s, const char* p, const char* classEnd) const {
  if (s >= m_subjectEnd) return false;
  const int c = Byte(s);
  switch (*p) {
    case '.':
      return true;
    case kEscape:
      return MatchClass(c, Byte(p + 1));
    case '[':
      return MatchSet(c, p, classEnd - 1);
    default:
      return Byte(p) == c;
  }
}

int CPatternMatch::CheckCapture(int letter) {
  const int index = letter - '1';
  // '%0' gives index -1, and a capture still open has no length to compare, as in '(a%1)'.
  if (index < 0 || index >= m_level || m_captures[index].length == kUnfinished) {
    return luaL_error(m_state, "invalid capture index %%%d", index + 1);
  }
  return index;
}

int CPatternMatch::CaptureToClose() {
  // Innermost first, so captures nest; position captures carry kPosition and are passed over.
  for (int level = m_level - 1; level >= 0; --level) {
    if (m_captures[level].length == kUnfinished) return level;
  }
  return luaL_error(m_state, "invalid pattern capture");
}

void CPatternMatch::Step() {
  // The counter wraps at a multiple of kStepsPerLook, so the spacing of the looks holds.
  if (++m_steps % kStepsPerLook == 0) CheckStop(m_state);
}

}  // namespace velmora::mirtavel
