// Text in encodings other than UTF-8, converted through iconv: documents and files that
// declare a code page or an encoding of their own (GBK, Shift_JIS, …). An encoding is named
// as iconv knows it; a Windows code page gets its name from CodePageEncoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace velmora {

// "UTF-8" for 65001 and for 0 (the system code page), "CP<n>" for any other code page.
std::string CodePageEncoding(UINT codePage);

// True when iconv converts between the encoding and UTF-8.
bool IsKnownEncoding(const char* encoding);

// Bytes of the encoding as UTF-8. A byte that starts nothing the encoding reads becomes
// U+FFFD and the conversion goes on behind it; a sequence cut short by the end becomes one
// U+FFFD. replaced (may be null) receives how many replacements were made. False, with an
// empty result, for a null encoding or one iconv does not know.
[[nodiscard]] bool ConvertToUtf8(std::string_view bytes, const char* encoding, std::string& utf8,
                                 size_t* replaced = nullptr);

// UTF-8 as bytes of the encoding. A character the encoding cannot hold, and a byte that is
// not UTF-8, becomes '?' (the Windows conversions' default character); replaced counts them,
// so a caller that must not lose text can refuse the result. False, with an empty result,
// for a null encoding or one iconv does not know.
[[nodiscard]] bool ConvertFromUtf8(std::string_view utf8, const char* encoding, std::string& bytes,
                                   size_t* replaced = nullptr);

}  // namespace velmora
