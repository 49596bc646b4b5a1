/*
 * Compiles a regular expression into a compact byte program and runs it by backtracking over text
 * read through an indexer. Compile lets the nested compiler turn the pattern into items, each an
 * operation code with its operands, in one pass without a syntax tree. SearchFrom then tries start
 * positions, and MatchAt interprets the program, handing repeats to MatchRepeat, which calls
 * MatchAt again for what follows. Group positions recorded during a search serve back references,
 * and CopyGroups turns them into text afterwards, so it has to follow the search and read the same
 * text.
 */
#include "model/research.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/numbers.h"

namespace velmora {

namespace {

// Program codes, each followed by its operands.
enum Op : unsigned char {
  kEnd = 0,
  kChar = 1,
  kAny = 2,
  kSet = 3,
  kLineStart = 4,
  kLineEnd = 5,
  kGroupOpen = 6,
  kGroupClose = 7,
  kWordStart = 8,
  kWordEnd = 9,
  kBackReference = 10,
  kRepeat = 11,
};

// One bit for each of the 256 byte values.
constexpr int kSetBytes = 32;
// Past this, one more item and the end code might not fit the program.
constexpr int kProgramLimit = 2006;

// The upper five bits pick the byte of the set and the lower three the bit: 'a' is 97, so it is
// bit 1 of byte 12.
bool InSet(const unsigned char* set, unsigned char byte) { return (set[byte >> 3] & (1 << (byte & 7))) != 0; }

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// One compilation: the pattern is read byte by byte into items of the program.
class CRegexEngine::Compiler {
 public:
  Compiler(const CCharClassTable* classes, unsigned char* program, const char* pattern, int length,
           bool caseSensitive, bool plainParentheses)
      : classes_(classes),
        program_(program),
        pattern_(reinterpret_cast<const unsigned char*>(pattern)),
        length_(length),
        caseSensitive_(caseSensitive),
        plain_(plainParentheses) {}

  // Null when the program is complete.
  const char* Run() {
    while (at_ < length_) {
      // Checked before each item because Emit has no bound of its own. The largest single step is
      // a '+' after a set, which adds 35 bytes: a 33-byte copy, the repeat code and the end code.
      if (used_ > kProgramLimit) return "Pattern too long";
      if (const char* error = Item()) return error;
    }
    if (depth_ > 0) return plain_ ? "Unmatched (" : "Unmatched \\(";
    Emit(kEnd);
    return nullptr;
  }

 private:
  // What the latest item was, which decides whether a closure may follow it. Only single-byte
  // matchers are repeatable; groups, anchors and back references are kOther.
  enum class Last { kNothing, kRepeatable, kRepeat, kOther };

  const char* Item() {
    const unsigned char c = pattern_[at_++];
    switch (c) {
      case '.':
        return Simple(kAny);
      case '^':
        // An anchor only as the first byte of the pattern; '$' likewise only as the last.
        // Elsewhere both match themselves.
        return at_ == 1 ? Other(kLineStart) : Literal(c);
      case '$':
        return at_ == length_ ? Other(kLineEnd) : Literal(c);
      case '[':
        return Set();
      case '*':
      case '+':
        return Closure(c == '+');
      case '\\':
        return Escape();
      case '(':
        return plain_ ? OpenGroup() : Ordinary(c);
      case ')':
        return plain_ ? CloseGroup() : Ordinary(c);
      default:
        // A NUL inside the pattern stands for a backslash.
        return Ordinary(c == 0 ? '\\' : c);
    }
  }

  void Emit(unsigned char byte) { program_[used_++] = byte; }
  // Remembers where the item begins, so that Closure can copy or wrap it and CloseGroup can
  // recognise an empty group.
  void BeginItem() { itemStart_ = used_; }

  const char* Simple(Op op) {
    BeginItem();
    Emit(op);
    last_ = Last::kRepeatable;
    return nullptr;
  }

  const char* Other(Op op, int operand = -1) {
    BeginItem();
    Emit(op);
    if (operand >= 0) Emit(static_cast<unsigned char>(operand));
    last_ = Last::kOther;
    return nullptr;
  }

  const char* Literal(unsigned char c) {
    BeginItem();
    Emit(kChar);
    Emit(c);
    last_ = Last::kRepeatable;
    return nullptr;
  }

  // Word bytes match either case when the search ignores case.
  const char* Ordinary(unsigned char c) {
    // Ignoring case costs a 33-byte set item in place of a 2-byte literal, so bytes outside the
    // word class stay literals.
    if (caseSensitive_ || !IsWordByte(c)) return Literal(c);
    ClearScratch();
    AddCased(c);
    return EmitSet(false);
  }

  const char* EmitSet(bool invert) {
    BeginItem();
    Emit(kSet);
    // Complementing all 32 bytes turns the set into its inverse, so matching needs no separate
    // code for negated sets.
    for (unsigned char byte : scratch_) Emit(invert ? static_cast<unsigned char>(byte ^ 0xFF) : byte);
    last_ = Last::kRepeatable;
    return nullptr;
  }

  bool IsWordByte(unsigned char c) const { return classes_->ClassOf(c) == kClassWord; }
  void ClearScratch() { std::memset(scratch_, 0, sizeof(scratch_)); }
  void Add(unsigned char byte) { scratch_[byte >> 3] |= static_cast<unsigned char>(1 << (byte & 7)); }
  void AddCased(unsigned char byte) {
    Add(byte);
    // ASCII cases differ only in bit 0x20: 'A' is 65 and 'a' is 97. Other word bytes match only
    // themselves.
    if (!caseSensitive_ && IsAsciiLetter(byte)) Add(static_cast<unsigned char>(byte ^ 0x20));
  }

  // The bytes after a backslash: a value, or -1 for a class added to the scratch set.
  int ParseEscape(int& consumed) {
    consumed = 0;
    // A backslash that ends the pattern stands for itself.
    if (at_ >= length_) return '\\';
    const unsigned char c = pattern_[at_];
    consumed = 1;
    switch (c) {
      case 'd':
      case 'D':
        for (int b = 0; b < 256; ++b) {
          // The comparison serves both letters: 'd' adds the bytes for which the test is true, 'D'
          // those for which it is false. The other two classes work alike.
          if ((b >= '0' && b <= '9') == (c == 'd')) Add(static_cast<unsigned char>(b));
        }
        return -1;
      case 's':
      case 'S':
        for (int b = 0; b < 256; ++b) {
          if (((b >= 9 && b <= 13) || b == ' ') == (c == 's')) Add(static_cast<unsigned char>(b));
        }
        return -1;
      case 'w':
      case 'W':
        for (int b = 0; b < 256; ++b) {
          if (IsWordByte(static_cast<unsigned char>(b)) == (c == 'w')) Add(static_cast<unsigned char>(b));
        }
        return -1;
      case 'x':
        // Both hex digits must be present: \x41 gives 4 * 16 + 1 = 65. Otherwise the escape is a
        // plain 'x' and what follows is read as ordinary pattern text.
        if (at_ + 2 < length_ && HexDigit(pattern_[at_ + 1]) >= 0 && HexDigit(pattern_[at_ + 2]) >= 0) {
          consumed = 3;
          return HexDigit(pattern_[at_ + 1]) * 16 + HexDigit(pattern_[at_ + 2]);
        }
        return 'x';
      default: {
        const int control = ControlEscapeValue(static_cast<char>(c));
        return control >= 0 ? control : c;
      }
    }
  }

  const char* Escape() {
    if (at_ < length_) {
      const unsigned char c = pattern_[at_];
      if (c == '<') {
        ++at_;
        return Other(kWordStart);
      }
      if (c == '>') {
        ++at_;
        if (used_ > 0 && program_[itemStart_] == kWordStart && last_ == Last::kOther)
          return "Null pattern inside \\<\\>";
        return Other(kWordEnd);
      }
      if (c >= '1' && c <= '9') {
        ++at_;
        const int group = c - '0';
        // The innermost open group has no end yet, so it cannot refer to itself.
        if (depth_ > 0 && stack_[depth_ - 1] == group) return "Cyclical reference";
        if (group > groups_) return "Undetermined reference";
        return Other(kBackReference, group);
      }
      if (!plain_ && c == '(') {
        ++at_;
        return OpenGroup();
      }
      if (!plain_ && c == ')') {
        ++at_;
        return CloseGroup();
      }
    }
    ClearScratch();
    int consumed = 0;
    const int value = ParseEscape(consumed);
    at_ += consumed;
    // An escaped value becomes a literal without case folding, so \x41 matches only 'A' even when
    // case is ignored.
    return value < 0 ? EmitSet(false) : Literal(static_cast<unsigned char>(value));
  }

  const char* OpenGroup() {
    // Entry 0 holds the whole match, which leaves kGroups - 1 numbers for groups. They are
    // numbered in the order they open.
    if (groups_ == kGroups - 1) return plain_ ? "Too many () pairs" : "Too many \\(\\) pairs";
    stack_[depth_++] = ++groups_;
    return Other(kGroupOpen, groups_);
  }

  const char* CloseGroup() {
    if (depth_ == 0) return plain_ ? "Unmatched )" : "Unmatched \\)";
    const int group = stack_[depth_ - 1];
    // The latest item is still this group's opening code and nothing was emitted after it, so the
    // group is empty.
    if (program_[itemStart_] == kGroupOpen && program_[itemStart_ + 1] == group && itemStart_ + 2 == used_) {
      return plain_ ? "Null pattern inside ()" : "Null pattern inside \\(\\)";
    }
    --depth_;
    return Other(kGroupClose, group);
  }

  // x* becomes repeat, x, end; x+ becomes x, repeat, x, end.
  const char* Closure(bool plus) {
    if (at_ == 1) return "Empty closure";
    // Repeating a repeat changes nothing, so a** compiles like a*.
    if (last_ == Last::kRepeat) return nullptr;
    if (last_ != Last::kRepeatable) return "Illegal closure";
    const int itemLength = used_ - itemStart_;
    if (plus) {
      std::memmove(program_ + used_, program_ + itemStart_, itemLength);
      itemStart_ = used_;
      used_ += itemLength;
    }
    // Moves the item up one byte to make room for the repeat code in front of it; the ranges
    // overlap, hence memmove.
    std::memmove(program_ + itemStart_ + 1, program_ + itemStart_, itemLength);
    program_[itemStart_] = kRepeat;
    ++used_;
    Emit(kEnd);
    last_ = Last::kRepeat;
    return nullptr;
  }

  const char* Set() {
    ClearScratch();
    bool invert = false;
    if (at_ < length_ && pattern_[at_] == '^') {
      invert = true;
      ++at_;
    }
    // The byte a range could start from, or -1 when there is none, in which case '-' is an
    // ordinary member.
    int previous = -1;
    // Directly after the opening, '-' and ']' are members rather than syntax, so []a] holds ']'
    // and 'a'.
    for (unsigned char literal : {'-', ']'}) {
      if (at_ < length_ && pattern_[at_] == literal) {
        Add(literal);
        previous = literal;
        ++at_;
      }
    }
    while (at_ < length_ && pattern_[at_] != ']') {
      const unsigned char c = pattern_[at_++];
      if (c == '\\') {
        if (at_ >= length_) return "Missing ]";
        int consumed = 0;
        previous = ParseEscape(consumed);
        at_ += consumed;
        if (previous >= 0) Add(static_cast<unsigned char>(previous));
      } else if (c == '-' && previous >= 0 && at_ < length_ && pattern_[at_] != ']') {
        if (const char* error = Range(previous)) return error;
      } else {
        AddCased(c);
        previous = c;
      }
    }
    if (at_ >= length_) return "Missing ]";
    ++at_;
    return EmitSet(invert);
  }

  // The bytes after first up to the range's end; a following '-' starts from first again,
  // or from the end when that was written as an escape.
  const char* Range(int& first) {
    int last = pattern_[at_++];
    bool escaped = false;
    if (last == '\\') {
      if (at_ >= length_) return "Missing ]";
      int consumed = 0;
      last = ParseEscape(consumed);
      at_ += consumed;
      escaped = true;
      if (last < 0) {
        // A class such as \d cannot end a range, so the '-' counts as a member beside the class
        // and no range start remains.
        Add('-');
        first = -1;
        return nullptr;
      }
    }
    // The caller has already added first, so a-c adds only 'b' and 'c' here. An end below the
    // start adds nothing.
    for (int b = first + 1; b <= last; ++b) AddCased(static_cast<unsigned char>(b));
    if (escaped) first = last;
    return nullptr;
  }

  const CCharClassTable* classes_;
  unsigned char* program_;
  const unsigned char* pattern_;
  int length_;
  bool caseSensitive_;
  bool plain_;
  int at_ = 0;
  int used_ = 0;
  int itemStart_ = 0;
  Last last_ = Last::kNothing;
  int groups_ = 0;
  // Numbers of the groups still open, innermost last; depth_ is the count in use.
  int stack_[kGroups] = {};
  int depth_ = 0;
  unsigned char scratch_[kSetBytes] = {};
};

CRegexEngine::CRegexEngine(const CCharClassTable* classes) : classes_(classes) { ResetGroups(); }

void CRegexEngine::ResetGroups() {
  for (int group = 0; group < kGroups; ++group) {
    groupStart_[group] = groupEnd_[group] = -1;
    groupText_[group].reset();
  }
}

const char* CRegexEngine::Compile(const char* pattern, int length, bool caseSensitive,
                                  bool plainParentheses) {
  // An empty pattern means the previous program is used again, with the case and parenthesis
  // settings it was compiled with.
  if (pattern == nullptr || length == 0) return compiled_ != 0 ? nullptr : "No previous regular expression";
  // Cleared first, so a failed compilation cannot later be reused through an empty pattern.
  compiled_ = 0;
  Compiler compiler(classes_, program_, pattern, length, caseSensitive, plainParentheses);
  if (const char* error = compiler.Run()) {
    // A program that starts with the end code makes SearchFrom report no match.
    program_[0] = kEnd;
    return error;
  }
  compiled_ = 1;
  return nullptr;
}

// The anchor is where '^' matches and where the text counts as beginning for word tests; from is
// the first position tried. Matches stay below or at end, and a successful search leaves its
// bounds in group 0.
bool CRegexEngine::SearchFrom(const CCharacterIndexer& indexer, int anchor, int from, int end) {
  searchStart_ = anchor;
  failed_ = 0;
  ResetGroups();
  int matchEnd = -1;
  switch (program_[0]) {
    case kEnd:
      return false;
    case kLineStart:
      // '^' holds at one position only, so a single attempt decides.
      if (from != anchor) return false;
      matchEnd = MatchAt(indexer, from, end, program_);
      break;
    case kLineEnd:
      // A lone '$' matches the empty stretch at end, with no scan needed.
      if (program_[1] != kEnd || from > end) return false;
      from = matchEnd = end;
      break;
    case kChar:
      while (from < end && static_cast<unsigned char>(indexer.CharAt(from)) != program_[1]) ++from;
      [[fallthrough]];
    default:
      for (; from < end && matchEnd < 0; ++from) matchEnd = MatchAt(indexer, from, end, program_);
      // The loop steps once more after a successful attempt, so this returns from to the start of
      // the match.
      --from;
      break;
  }
  if (matchEnd < 0) return false;
  groupStart_[0] = from;
  groupEnd_[0] = matchEnd;
  return true;
}

bool CRegexEngine::IsWordByte(char byte) const {
  return classes_->ClassOf(static_cast<unsigned char>(byte)) == kClassWord;
}

// Returns the position after the match, or -1. Groups are recorded as their codes are passed, so a
// later back reference in the same attempt can read them.
int CRegexEngine::MatchAt(const CCharacterIndexer& indexer, int position, int end,
                          const unsigned char* code) {
  for (;;) {
    const unsigned char op = *code++;
    switch (op) {
      case kEnd:
        return position;
      case kChar:
        if (position >= end || static_cast<unsigned char>(indexer.CharAt(position)) != *code) return -1;
        ++code;
        ++position;
        break;
      case kAny:
        if (position >= end) return -1;
        ++position;
        break;
      case kSet:
        if (position >= end || !InSet(code, static_cast<unsigned char>(indexer.CharAt(position)))) return -1;
        code += kSetBytes;
        ++position;
        break;
      case kLineStart:
        if (position != searchStart_) return -1;
        break;
      case kLineEnd:
        if (position < end) return -1;
        break;
      case kGroupOpen:
        groupStart_[*code++] = position;
        break;
      case kGroupClose:
        groupEnd_[*code++] = position;
        break;
      case kWordStart:
        // The search start counts as a word edge, and testing it first avoids reading the byte
        // before it.
        if (!IsWordByte(indexer.CharAt(position)) ||
            (position != searchStart_ && IsWordByte(indexer.CharAt(position - 1)))) {
          return -1;
        }
        break;
      case kWordEnd:
        if (position == searchStart_ || !IsWordByte(indexer.CharAt(position - 1)) ||
            IsWordByte(indexer.CharAt(position))) {
          return -1;
        }
        break;
      case kBackReference: {
        const int group = *code++;
        // A group that has not been both opened and closed fails the match, while an empty one
        // matches without advancing.
        if (groupStart_[group] < 0 || groupEnd_[group] < 0) return -1;
        for (int i = groupStart_[group]; i < groupEnd_[group]; ++i, ++position) {
          if (position >= end || indexer.CharAt(position) != indexer.CharAt(i)) return -1;
        }
        break;
      }
      case kRepeat:
        // The repeat takes over the rest of the program as well, so its result is final for this
        // call.
        return MatchRepeat(indexer, position, end, code);
      default:
        failed_ = 1;
        return -1;
    }
  }
}

// Greedy: as far as the item matches, then the rest of the program from each position back.
int CRegexEngine::MatchRepeat(const CCharacterIndexer& indexer, int position, int end,
                              const unsigned char* code) {
  // The lower limit for backing off; reaching it means zero repetitions, which is still allowed.
  const int start = position;
  int itemLength = 0;
  switch (code[0]) {
    case kChar:
      while (position < end && static_cast<unsigned char>(indexer.CharAt(position)) == code[1]) ++position;
      itemLength = 2;
      break;
    case kAny:
      if (position < end) position = end;
      itemLength = 1;
      break;
    case kSet:
      while (position < end && InSet(code + 1, static_cast<unsigned char>(indexer.CharAt(position))))
        ++position;
      itemLength = 1 + kSetBytes;
      break;
    default:
      failed_ = 1;
      return -1;
  }
  // Skips the item and the end code that Closure put after it. For a*b on "aab" the item runs to
  // position 2, the rest matches 'b' there, and the result is 3.
  const unsigned char* rest = code + itemLength + 1;
  for (; position >= start; --position) {
    const int matchEnd = MatchAt(indexer, position, end, rest);
    if (matchEnd >= 0) return matchEnd;
  }
  return -1;
}

// Text of a group that took no part in the match stays null, while an empty group gets an empty
// string. False means an allocation failed, with later groups not yet refreshed.
bool CRegexEngine::CopyGroups(const CCharacterIndexer& indexer) {
  for (int group = 0; group < kGroups; ++group) {
    groupText_[group].reset();
    const int start = groupStart_[group];
    const int end = groupEnd_[group];
    if (start < 0 || end < start) continue;
    groupText_[group].reset(new (std::nothrow) char[end - start + 1]);
    if (groupText_[group] == nullptr) return false;
    for (int i = start; i < end; ++i) groupText_[group][i - start] = indexer.CharAt(i);
    groupText_[group][end - start] = '\0';
  }
  return true;
}

}  // namespace velmora
