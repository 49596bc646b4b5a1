/*
 * Tests a program file on disk against a size limit, allowed address ranges and the sizes coded in
 * a model name. Checks that need a parsed hex file get it from a CHexFileCache, so a caller
 * passing the same cache to several checks has each path parsed once; with null, a check uses a
 * cache of its own. The model checks show a message box when they fail, while the size and range
 * checks only return false.
 */
#include "console/ProgramLocalChecks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <optional>
#include <sstream>
#include <vector>

#include "console/HexMerge.h"
#include "console/HexRecord.h"
#include "platform/prompt.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

constexpr uint32_t kFlashStart = 0x08000000;
constexpr char kLoadFailed[] = "加载失败，请核对文件";
constexpr char kBeyondLimit[] = " 加载失败, 超出文件限制，请核对文件";

// Returns false so that a check can report and fail in one return statement.
bool Fail(const std::string& path, const char* text) {
  CurrentPrompt().MessageBox(path + text, "", MB_OK);
  return false;
}

// The leading decimal digits of the text as a number (0 without any).
uint64_t DecimalOf(const std::string& text) {
  uint64_t value = 0;
  for (const char c : text) {
    // Stopping once the value passes UINT32_MAX keeps it below 2^36, so neither the next step nor
    // a later multiplication by 1024 can overflow.
    if (!std::isdigit(static_cast<unsigned char>(c)) || value > UINT32_MAX) break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

std::string Characters(const std::string& text, size_t first, size_t count) {
  return first < text.size() ? text.substr(first, count) : std::string();
}

bool InRange(uint32_t address, uint32_t low, uint32_t high) { return address >= low && address <= high; }

// The size rules of the two-size models, with the sizes in KiB (none: that rule passes).
bool CheckSizes(const std::string& path, const std::optional<uint64_t>& flashKiB,
                const std::optional<uint64_t>& spanKiB, CHexFileCache* cache) {
  // Declared at function level because the set read from it must live until the last check below.
  CHexFileCache own;
  CHexMergeSet* read = (cache != nullptr ? cache : &own)->Read(path);
  if (read == nullptr) return Fail(path, kLoadFailed);
  CHexMergeSet& set = *read;
  if (set.GetLowestAddress() == kFlashStart) {
    if (!flashKiB) return true;
    uint32_t lowest = 0;
    uint64_t highest = 0;
    if (ScanHexAddressRange(path, lowest, highest) != kHexOk) return Fail(path, kLoadFailed);
    // The first test keeps the subtraction from wrapping below zero. With 64 KiB the limit is
    // 65536, so a highest address of 0x08010000 still passes.
    if (highest < kFlashStart || highest - kFlashStart > *flashKiB * 1024) return Fail(path, kBeyondLimit);
    return true;
  }
  if (!spanKiB) return true;
  if (set.GetSpanBelowOptionArea() > *spanKiB * 1024) return Fail(path, kLoadFailed);
  return true;
}

}  // namespace

CHexMergeSet* CHexFileCache::Read(const std::string& path) {
  auto found = m_files.find(path);
  // A failed read is stored as null too, so the same path is not tried again. The cache keeps
  // ownership of the set.
  if (found == m_files.end()) found = m_files.emplace(path, ReadFile(path)).first;
  return found->second.get();
}

void CHexFileCache::ReadAll(const std::vector<std::string>& paths) {
  std::vector<std::string> unread;
  for (const std::string& path : paths) {
    if (!m_files.contains(path) && std::find(unread.begin(), unread.end(), path) == unread.end())
      unread.push_back(path);
  }
  if (unread.empty()) return;
  std::vector<std::future<std::unique_ptr<CHexMergeSet>>> others;
  // Only the parsing runs on other threads; m_files is changed by the calling thread alone, so it
  // needs no lock.
  for (size_t i = 1; i < unread.size(); ++i)
    others.push_back(std::async(std::launch::async, ReadFile, unread[i]));
  m_files.emplace(unread.front(), ReadFile(unread.front()));
  for (size_t i = 1; i < unread.size(); ++i) m_files.emplace(unread[i], others[i - 1].get());
}

std::unique_ptr<CHexMergeSet> CHexFileCache::ReadFile(const std::string& path) {
  auto set = std::make_unique<CHexMergeSet>();
  if (!set->MergeHexFile(path)) set.reset();
  return set;
}

bool FileSizeAtMost(const std::string& path, uint64_t limit) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  return static_cast<uint64_t>(status.st_size) <= limit;
}

bool CheckAddressRanges(const std::string& path, uint32_t maxSize, uint32_t minAddr, uint32_t maxAddr,
                        uint32_t optMaxSize, uint32_t optMinAddr, uint32_t optMaxAddr, CHexFileCache* cache) {
  if ((minAddr == 0 && maxAddr == 0) || !IsIntelHexFile(path)) return true;
  CHexFileCache own;
  CHexMergeSet* set = (cache != nullptr ? cache : &own)->Read(path);
  if (set == nullptr || set->Segments().empty()) return false;
  // The option area counts only with all three limits nonzero; otherwise segments inside it are
  // passed over.
  const bool optionSet = optMaxSize != 0 && optMinAddr != 0 && optMaxAddr != 0;
  uint64_t mainTotal = 0;
  uint64_t optionTotal = 0;
  bool counted = false;
  for (const HEX_SEGMENT& segment : set->Segments()) {
    if (segment.end <= segment.start) continue;
    // Both ends belong to the segment: 0x08000000 to 0x0800FFFF gives 65536. The 64-bit sum cannot
    // wrap.
    const uint64_t size = uint64_t{segment.end} - segment.start + 1;
    if (InRange(segment.start, optMinAddr, optMaxAddr) && InRange(segment.end, optMinAddr, optMaxAddr)) {
      if (!optionSet) continue;
      optionTotal += size;
      if (optionTotal > optMaxSize) return false;
    } else if (InRange(segment.start, minAddr, maxAddr) && InRange(segment.end, minAddr, maxAddr)) {
      mainTotal += size;
      if (mainTotal > maxSize) return false;
    } else {
      // A segment that straddles a range border lands here as well.
      return false;
    }
    counted = true;
  }
  return counted;
}

bool CheckSizeByModelName(const std::string& path, const std::string& model, CHexFileCache* cache) {
  return CheckSizes(path, DecimalOf(Characters(model, 9, 3)), DecimalOf(Characters(model, 14, 2)), cache);
}

bool CheckSizeByModelWords(const std::string& path, const std::string& model, CHexFileCache* cache) {
  std::string plain;
  for (const char c : model) {
    // Dropping the letter everywhere makes "X 64K 8K" and "X 64 K 8 K" give the same words.
    if (c != 'k' && c != 'K') plain += c;
  }
  std::istringstream words(plain);
  std::vector<std::string> list;
  for (std::string word; words >> word;) list.push_back(word);
  std::optional<uint64_t> flash;
  std::optional<uint64_t> span;
  if (list.size() > 1) flash = DecimalOf(list[1]);
  if (list.size() > 2) span = DecimalOf(list[2]);
  return CheckSizes(path, flash, span, cache);
}

uint32_t HexTextToUInt(const std::string& text) {
  uint32_t value = 0;
  uint32_t weight = 1;
  for (auto c = text.rbegin(); c != text.rend(); ++c) {
    // "1F" gives 15 + 16 = 31. After eight digits the weight wraps to 0, so only the last eight
    // count.
    value += HexDigitValue(*c) * weight;
    weight *= 16;
  }
  return value;
}

}  // namespace velmora
