// The document's search: plain text scanned where it lies in both halves of the buffer, and
// regular expressions through the searcher.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "model/defaultregex.h"
#include "model/document.h"
#include "model/utilclass.h"
#include "platform/codepage.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmora {

namespace {

// A pattern byte as the scan compares it. Setting the case bit (0x20) on both sides folds the
// two cases of an ASCII letter into one and leaves every other byte to match only itself, so
// case-blind and exact comparison cost the same.
struct ByteProbe {
  unsigned char caseBit;
  unsigned char value;

  static ByteProbe Of(char byte, bool caseBlind) {
    const auto value = static_cast<unsigned char>(byte);
    const bool letter = (value | 0x20) >= 'a' && (value | 0x20) <= 'z';
    const unsigned char caseBit = caseBlind && letter ? 0x20 : 0;
    return {caseBit, static_cast<unsigned char>(value | caseBit)};
  }
  bool Matches(char byte) const { return (static_cast<unsigned char>(byte) | caseBit) == value; }
};

// A pattern's first and last bytes, span apart. Testing two bytes a pattern's length apart
// leaves few starts to compare in full, even where the first byte is common.
struct PairProbe {
  ByteProbe first;
  ByteProbe last;
  int span;

  bool At(const char* data, int at) const { return first.Matches(data[at]) && last.Matches(data[at + span]); }
};

int FindPairByBytes(const char* data, int from, int end, const PairProbe& probe, bool forward) {
  if (forward) {
    for (; from < end; ++from) {
      if (probe.At(data, from)) return from;
    }
    return -1;
  }
  while (end > from) {
    if (probe.At(data, --end)) return end;
  }
  return -1;
}

// Sixteen bytes compared at once; GCC and Clang give it to the processor's vector unit.
using ByteBlock = unsigned char __attribute__((vector_size(16)));
constexpr int kBlockBytes = sizeof(ByteBlock);

ByteBlock LoadBlock(const char* at) {
  ByteBlock block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

ByteBlock FilledBlock(unsigned char byte) {
  ByteBlock block;
  std::memset(&block, byte, sizeof block);
  return block;
}

// The index in the block of the first (forward) or last set byte of a comparison's result,
// or -1.
template <typename Mask>
int SetByteIn(const Mask& mask, bool forward) {
  std::uint64_t halves[2];
  static_assert(sizeof halves == sizeof mask);
  std::memcpy(halves, &mask, sizeof halves);
  if ((halves[0] | halves[1]) == 0) return -1;
  for (int i = 0; i < kBlockBytes; ++i) {
    const int at = forward ? i : kBlockBytes - 1 - i;
    if (mask[at] != 0) return at;
  }
  return -1;
}

int FindPairByBlocks(const char* data, int from, int end, const PairProbe& probe, bool forward) {
  const ByteBlock firstBits = FilledBlock(probe.first.caseBit);
  const ByteBlock firsts = FilledBlock(probe.first.value);
  const ByteBlock lastBits = FilledBlock(probe.last.caseBit);
  const ByteBlock lasts = FilledBlock(probe.last.value);
  auto pairs = [&](int at) {
    return ((LoadBlock(data + at) | firstBits) == firsts) & ((LoadBlock(data + at + probe.span) | lastBits) == lasts);
  };
  if (forward) {
    for (; from + kBlockBytes <= end; from += kBlockBytes) {
      const int hit = SetByteIn(pairs(from), true);
      if (hit >= 0) return from + hit;
    }
  } else {
    for (; end - kBlockBytes >= from; end -= kBlockBytes) {
      const int hit = SetByteIn(pairs(end - kBlockBytes), false);
      if (hit >= 0) return end - kBlockBytes + hit;
    }
  }
  return FindPairByBytes(data, from, end, probe, forward);
}

#if defined(__x86_64__)
// 64 bytes a step in two 256-bit halves, with one branch for all of them: the scan keeps pace
// with memory instead of with the loop.
struct WideProbe {
  __m256i firstBits;
  __m256i firsts;
  __m256i lastBits;
  __m256i lasts;
  int span;
};

__attribute__((target("avx2"), always_inline)) inline std::uint32_t WideHits(const char* at, const WideProbe& wide) {
  const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + wide.span));
  const __m256i pairs = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(heads, wide.firstBits), wide.firsts),
                                         _mm256_cmpeq_epi8(_mm256_or_si256(tails, wide.lastBits), wide.lasts));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(pairs));
}

__attribute__((target("avx2"), always_inline)) inline std::uint64_t WideHits64(const char* at, const WideProbe& wide) {
  return WideHits(at, wide) | static_cast<std::uint64_t>(WideHits(at + 32, wide)) << 32;
}

__attribute__((target("avx2"))) int FindPairWide(const char* data, int from, int end, const PairProbe& probe,
                                                 bool forward) {
  auto filled = [](unsigned char byte) { return static_cast<char>(byte); };
  const WideProbe wide{_mm256_set1_epi8(filled(probe.first.caseBit)), _mm256_set1_epi8(filled(probe.first.value)),
                       _mm256_set1_epi8(filled(probe.last.caseBit)), _mm256_set1_epi8(filled(probe.last.value)),
                       probe.span};
  constexpr int kStep = 64;
  if (forward) {
    for (; from + kStep <= end; from += kStep) {
      const std::uint64_t hits = WideHits64(data + from, wide);
      if (hits != 0) return from + __builtin_ctzll(hits);
    }
  } else {
    for (; end - kStep >= from; end -= kStep) {
      const std::uint64_t hits = WideHits64(data + end - kStep, wide);
      if (hits != 0) return end - 1 - __builtin_clzll(hits);
    }
  }
  // The narrow blocks take the rest, so they are run wherever the wide ones are.
  return FindPairByBlocks(data, from, end, probe, forward);
}

bool HasWideVectors() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
int FindPairWide(const char* data, int from, int end, const PairProbe& probe, bool forward) {
  return FindPairByBlocks(data, from, end, probe, forward);
}

bool HasWideVectors() { return false; }
#endif

// The first (forward) or last index i in from..end-1 where the probe's pair matches at i, or
// -1; data[end - 1 + span] must be readable.
int FindBytePair(const char* data, int from, int end, const PairProbe& probe, bool forward) {
  return HasWideVectors() ? FindPairWide(data, from, end, probe, forward)
                          : FindPairByBlocks(data, from, end, probe, forward);
}

bool EqualBytes(const char* run, const char* text, int length, bool caseBlind) {
  if (!caseBlind) return std::memcmp(run, text, length) == 0;
  for (int i = 0; i < length; ++i) {
    if (!ByteProbe::Of(text[i], true).Matches(run[i])) return false;
  }
  return true;
}

}  // namespace

int CSEDocument::SearchSpan(int rangeFrom, int rangeTo, const char* text, bool caseSensitive, bool wholeWord,
                            bool wordStart, bool regularExpression, int flags, int& length) {
  if (regularExpression) {
    if (regex_ == nullptr) regex_ = CreateDefaultRegex(&charClasses_);
    return regex_->SearchSpan(this, rangeFrom, rangeTo, text, caseSensitive, wholeWord, wordStart, flags,
                              length);
  }
  const int patternLength = text == nullptr ? 0 : length == -1 ? static_cast<int>(std::strlen(text)) : length;
  // An empty pattern has no first byte to look for.
  if (patternLength <= 0) return -1;
  return SearchPlain(rangeFrom, rangeTo, text, patternLength, caseSensitive, wholeWord, wordStart);
}

// In a double-byte code page a match must start on a character, not on the trail byte of
// one that happens to equal the pattern's first byte.
int CSEDocument::SearchPlain(int rangeFrom, int rangeTo, const char* text, int patternLength,
                             bool caseSensitive, bool wholeWord, bool wordStart) const {
  const int step = rangeFrom <= rangeTo ? 1 : -1;
  const int startPos = SnapOutOfChar(rangeFrom, step, false, true);
  const int endPos = SnapOutOfChar(rangeTo, step, false, true);
  const int limit = startPos <= endPos ? endPos - patternLength + 1 : endPos;
  const int rangeEnd = startPos > endPos ? startPos : endPos;
  const bool utf8 = codePage_ == SE_CP_UTF8;
  // The byte loop below skips nothing but UTF-8 trail bytes, and folding the case changes
  // only ASCII letters, so where the pattern does not start with a trail byte, scanning both
  // halves in blocks finds the same.
  if (!(utf8 && IsUtf8Continuation(static_cast<unsigned char>(text[0])))) {
    const int lastStart = rangeEnd - patternLength + 1;
    const ExactPattern pattern{text, patternLength, !caseSensitive, wholeWord, wordStart};
    return step > 0 ? SearchExact(startPos, std::min(limit, lastStart), true, pattern)
                    : SearchExact(limit, std::min(startPos, lastStart), false, pattern);
  }
  auto fold = [caseSensitive](char c) { return caseSensitive ? c : ToUpperAscii(c); };
  const char first = fold(text[0]);
  for (int pos = step > 0 ? startPos : startPos - 1; step > 0 ? pos < limit : pos >= limit;) {
    if (fold(CharAt(pos)) == first && pos + patternLength <= rangeEnd) {
      bool found = true;
      for (int i = 1; i < patternLength && found; ++i) found = fold(CharAt(pos + i)) == fold(text[i]);
      if (found && AcceptsMatch(pos, patternLength, wholeWord, wordStart)) return pos;
    }
    pos += step;
    // Only a UTF-8 trail byte can lie inside a character here: the double-byte scan does
    // not start from the line.
    if (utf8 && pos >= 0 && IsUtf8Continuation(static_cast<unsigned char>(CharAt(pos)))) {
      pos = SnapOutOfChar(pos, step, false, false);
    }
  }
  return -1;
}

// Match starts from..to-1, the nearest to the start of the search first. Both halves of the
// text are scanned where they lie; the few starts whose bytes reach over the gap are tried
// one by one.
int CSEDocument::SearchExact(int from, int to, bool forward, const ExactPattern& pattern) const {
  if (from >= to) return -1;
  int frontLength = 0;
  const char* front = buffer_.BytesAt(0, frontLength);
  int backLength = 0;
  const char* back = buffer_.BytesAt(frontLength, backLength);
  const int span = pattern.length - 1;
  const PairProbe probe{ByteProbe::Of(pattern.text[0], pattern.caseBlind),
                        ByteProbe::Of(pattern.text[span], pattern.caseBlind), span};
  auto accepts = [&](int position) {
    return AcceptsMatch(position, pattern.length, pattern.wholeWord, pattern.wordStart);
  };
  auto inRun = [&](const char* run, int runStart, int first, int end) {
    first = std::max(first, from);
    end = std::min(end, to);
    while (first < end) {
      const int found = FindBytePair(run, first - runStart, end - runStart, probe, forward);
      if (found < 0) break;
      const int position = runStart + found;
      if (EqualBytes(run + found, pattern.text, pattern.length, pattern.caseBlind) && accepts(position)) {
        return position;
      }
      if (forward) {
        first = position + 1;
      } else {
        end = position;
      }
    }
    return -1;
  };
  auto acrossGap = [&]() {
    const int first = std::max(from, frontLength - span);
    const int end = std::min(to, frontLength);
    for (int i = 0; i < end - first; ++i) {
      const int position = forward ? first + i : end - 1 - i;
      if (MatchesBytes(position, pattern) && accepts(position)) return position;
    }
    return -1;
  };
  auto inFront = [&]() { return inRun(front, 0, 0, frontLength - span); };
  auto inBack = [&]() { return inRun(back, frontLength, frontLength, frontLength + backLength - span); };
  int found = forward ? inFront() : inBack();
  if (found < 0) found = acrossGap();
  if (found < 0) found = forward ? inBack() : inFront();
  return found;
}

bool CSEDocument::AcceptsMatch(int position, int patternLength, bool wholeWord, bool wordStart) const {
  const bool wordsFit = (!wholeWord && !wordStart) ||
                        (wholeWord && IsWholeWord(position, position + patternLength)) ||
                        (wordStart && StartsWord(position));
  return wordsFit && StartsCharacter(position);
}

bool CSEDocument::MatchesBytes(int position, const ExactPattern& pattern) const {
  const char* bytes = pattern.text;
  int length = pattern.length;
  while (length > 0) {
    int count = 0;
    const char* run = buffer_.BytesAt(position, count);
    if (count == 0) return false;
    const int compared = std::min(count, length);
    if (!EqualBytes(run, bytes, compared, pattern.caseBlind)) return false;
    position += compared;
    bytes += compared;
    length -= compared;
  }
  return true;
}

const char* CSEDocument::BuildMatchReplacement(const char* text, int& length) {
  return regex_ != nullptr ? regex_->BuildMatchReplacement(this, text, length) : nullptr;
}

}  // namespace velmora
