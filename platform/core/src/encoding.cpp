#include "platform/encoding.h"

#include <iconv.h>

#include <cerrno>

#include "platform/codepage.h"

namespace velmora {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kDefaultChar = "?";
constexpr char kUtf8[] = "UTF-8";

// One iconv descriptor, closed on every way out.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (Valid()) iconv_close(handle_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return handle_; }

 private:
  iconv_t handle_;
};

// Converts the whole input. What iconv refuses (EILSEQ) is replaced and skipped by
// skip(at, left) bytes; a sequence cut short by the end (EINVAL) is replaced once.
template <typename Skip>
size_t ConvertAll(iconv_t handle, std::string_view input, std::string& output, std::string_view replacement,
                  Skip skip) {
  size_t replaced = 0;
  // iconv takes a non-const input pointer but never writes through it.
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char chunk[256];
  auto drain = [&](char** source, size_t* sourceLeft) {
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    const size_t result = iconv(handle, source, sourceLeft, &out, &outLeft);
    const int error = result == static_cast<size_t>(-1) ? errno : 0;
    output.append(chunk, static_cast<size_t>(out - chunk));
    return error;
  };
  while (inLeft > 0) {
    const int error = drain(&in, &inLeft);
    if (error == 0 || error == E2BIG) continue;
    output.append(replacement);
    ++replaced;
    const size_t step = error == EILSEQ ? skip(in, inLeft) : inLeft;
    in += step;
    inLeft -= step;
  }
  // Stateful encodings end with the sequence that returns them to their initial state.
  while (drain(nullptr, nullptr) == E2BIG) {
  }
  return replaced;
}

template <typename Skip>
bool Convert(const char* to, const char* from, std::string_view input, std::string& output,
             std::string_view replacement, size_t* replaced, Skip skip) {
  output.clear();
  if (replaced != nullptr) *replaced = 0;
  if (to == nullptr || from == nullptr) return false;
  IconvHandle handle(to, from);
  if (!handle.Valid()) return false;
  const size_t count = ConvertAll(handle.Get(), input, output, replacement, skip);
  if (replaced != nullptr) *replaced = count;
  return true;
}

}  // namespace

std::string CodePageEncoding(UINT codePage) {
  if (codePage == CP_ACP) codePage = GetACP();
  return codePage == CP_UTF8 ? kUtf8 : "CP" + std::to_string(codePage);
}

bool IsKnownEncoding(const char* encoding) {
  return encoding != nullptr && IconvHandle(kUtf8, encoding).Valid() && IconvHandle(encoding, kUtf8).Valid();
}

bool ConvertToUtf8(std::string_view bytes, const char* encoding, std::string& utf8, size_t* replaced) {
  return Convert(kUtf8, encoding, bytes, utf8, kReplacementUtf8, replaced,
                 [](const char*, size_t) { return size_t{1}; });
}

bool ConvertFromUtf8(std::string_view utf8, const char* encoding, std::string& bytes, size_t* replaced) {
  // A character the encoding lacks is skipped whole; a byte that is not UTF-8 alone.
  return Convert(encoding, kUtf8, utf8, bytes, kDefaultChar, replaced,
                 [](const char* at, size_t left) { return Utf8CharLength(at, left); });
}

}  // namespace velmora
