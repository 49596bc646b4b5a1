// Small helpers the whole main program shares: its configuration file, the update server's
// address, JSON documents kept in files, whole files, and numbers for the operator. None shows
// a message; none keeps state.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The value of key in the section (null: "Global") of the program's "config/config.txt", or
// the default (null: empty), with every backslash-n turned into a line break (CR LF).
std::string ReadConfigString(const char* key, const char* section = nullptr,
                             const char* defaultText = nullptr);

// The server's base URL followed by "upload/_update/".
std::string GetUpdateBaseUrl();

// The file's JSON document into out: 1, or 0 for a null or empty path or a file that cannot
// be read. An empty file gives 1 and a null value. Text that is not JSON is read as INI-style
// sections (ReadConfigTextAsJson). A byte-order mark is skipped and UTF-16 text converted, so
// whatever SaveJsonToConfigFile wrote reads back.
[[nodiscard]] int LoadJsonFromConfigFile(const char* path, Json::Value& out);

// The INI-style file as an object of sections, each an object of its keys' texts (backslash-r
// and backslash-n become CR and LF): 1, or 0 when the file cannot be opened or has no section.
[[nodiscard]] int ReadConfigTextAsJson(const char* path, Json::Value& out);

// The value as one line of compact JSON: 1, or 0 for a null or empty path or a failed write.
// The file is replaced as one step, so a failed save leaves the old file whole; an existing
// file keeps its byte-order mark and encoding, a new one is plain UTF-8.
[[nodiscard]] int SaveJsonToConfigFile(const Json::Value& value, const char* path);

// The whole file: 1, or 0 with out unchanged for a null or empty path, a file that cannot be
// read whole, or one of 4 GiB or more.
[[nodiscard]] int ReadFileBytes(const char* path, std::vector<uint8_t>& out);

// A number as the operator reads it: "1,234,567"; a negative value keeps its minus sign in
// front of the grouped digits.
struct NUMBER_TEXT {
  int count = 0;
  std::string text;
};
NUMBER_TEXT& ThousandsText(NUMBER_TEXT& record, int32_t value);

// 1 for a null pointer or an empty text.
int IsNullOrEmpty(const char* text);

}  // namespace velmora
