// Lua's patterns as string.find, match, gmatch and gsub read them, matched the way the string
// library does, but with a look at the stop request every few thousand steps: backtracking
// ('.-.-.-b' on a long text) can outlast any script, and no instruction hook fires inside it.
#pragma once

#include <cstddef>

struct lua_State;

namespace velmora::mirtavel {

class CPatternMatch {
 public:
  // Both texts are Lua strings, so a NUL follows each end; the pattern without its anchor.
  CPatternMatch(lua_State* state, const char* subject, size_t subjectLength, const char* pattern,
                size_t patternLength);

  // The end of a match that starts at 'at', or null; the captures of an earlier try are dropped.
  const char* MatchAt(const char* at);
  const char* SubjectEnd() const { return m_subjectEnd; }
  // Pushes the captures of the last match (the whole match when it has none and 'start' is
  // not null) and answers their count.
  int PushCaptures(const char* start, const char* end);
  // Capture 'index' (0 the whole match when there is none): its text, or -2 (kPosition) after
  // pushing a position capture.
  ptrdiff_t Capture(int index, const char* start, const char* end, const char** text);
  void PushCapture(int index, const char* start, const char* end);

  static constexpr ptrdiff_t kPosition = -2;
  static constexpr char kEscape = '%';

 private:
  static constexpr int kMaxCaptures = 32;
  struct CAPTURE {
    const char* start;
    ptrdiff_t length;
  };

  const char* Match(const char* s, const char* p);
  const char* MaxExpand(const char* s, const char* p, const char* classEnd);
  const char* MinExpand(const char* s, const char* p, const char* classEnd);
  const char* StartCapture(const char* s, const char* p, ptrdiff_t what);
  const char* EndCapture(const char* s, const char* p);
  const char* MatchBalance(const char* s, const char* p);
  const char* MatchCapture(const char* s, int letter);
  const char* ClassEnd(const char* p);
  bool SingleMatch(const char* s, const char* p, const char* classEnd) const;
  int CheckCapture(int letter);
  int CaptureToClose();
  void Step();

  lua_State* m_state;
  const char* m_subject;
  const char* m_subjectEnd;
  const char* m_pattern;
  const char* m_patternEnd;
  int m_depth;
  int m_level = 0;
  unsigned m_steps = 0;
  CAPTURE m_captures[kMaxCaptures] = {};
};

}  // namespace velmora::mirtavel
