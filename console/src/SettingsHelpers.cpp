/*
 * Reads program settings, loads and saves JSON files, and formats numbers. Loading takes the
 * text's encoding from its byte-order mark and parses it as JSON; if either step fails, the file
 * is read again as sections and keys through a config reader. Saving looks at the mark of the file
 * already there and writes the new text in the same form, so an edit keeps the file's encoding.
 * The JSON functions return 1 for success and 0 for failure.
 */
#include "console/SettingsHelpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/programconfig.h"
#include "qzx/qzxconfigreader.h"
#include "qzx/qzxini.h"
#include "qzx/qzxrefptr.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::string_view kUtf16BigBom = "\xFE\xFF";

// Buffer sizes of the section walk, terminators included.
constexpr uint32_t kSectionNameSize = 128;
constexpr uint32_t kKeySize = 64;
constexpr uint32_t kValueSize = 4096;

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// How a file's text is stored: its byte-order mark and the encoding behind it (empty: the
// code page, UTF-8).
struct TEXT_FORM {
  std::string_view bom;
  const char* encoding = nullptr;
};

TEXT_FORM FormOf(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) return {kUtf8Bom, nullptr};
  if (bytes.starts_with(kUtf16Bom)) return {kUtf16Bom, "UTF-16LE"};
  if (bytes.starts_with(kUtf16BigBom)) return {kUtf16BigBom, "UTF-16BE"};
  return {};
}

// The file's text as UTF-8; false when UTF-16 text does not convert.
bool DecodeText(std::string_view bytes, std::string& text) {
  const TEXT_FORM form = FormOf(bytes);
  bytes.remove_prefix(form.bom.size());
  if (form.encoding == nullptr) {
    text.assign(bytes);
    return true;
  }
  return ConvertToUtf8(bytes, form.encoding, text);
}

// The first bytes of an existing file, enough to see its byte-order mark; an absent file has
// none. False when the file is there but cannot be read.
bool ReadFileStart(const char* path, std::string& start) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  char bytes[3];
  ssize_t got;
  do {
    got = read(fd, bytes, sizeof bytes);
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got < 0) return false;
  start.assign(bytes, static_cast<size_t>(got));
  return true;
}

}  // namespace

std::string ReadConfigString(const char* key, const char* section, const char* defaultText) {
  if (IsBadText(key)) return InvalidArgument(std::string());
  const std::string value =
      GetIniString(section != nullptr ? section : kConfigGlobal, key,
                   defaultText != nullptr ? defaultText : "", ProgramConfigPath().c_str());
  // A backslash followed by n in the value becomes CR LF here, whereas ReadConfigTextAsJson turns
  // it into a bare LF.
  return ReplaceAll(value, "\\n", "\r\n");
}

std::string GetUpdateBaseUrl() { return GetHomeUrl("upload/_update/"); }

int LoadJsonFromConfigFile(const char* path, Json::Value& out) {
  std::vector<uint8_t> bytes;
  if (IsBadText(path) || LoadFileBytes(path, bytes) == 0) return 0;
  out = Json::Value();
  // An empty file counts as loaded and leaves out as a null value.
  if (bytes.empty()) return 1;
  std::string text;
  if (DecodeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), text) &&
      ParseJsonText(text, out)) {
    return 1;
  }
  // A failed parse may have left part of a tree in out.
  out = Json::Value();
  return ReadConfigTextAsJson(path, out);
}

int ReadConfigTextAsJson(const char* path, Json::Value& out) {
  CRefPtr<IQZConfigReader> reader(OpenConfigReader(path));
  char section[kSectionNameSize];
  if (!reader || FAILED(reader->GetFirstSection(section, sizeof section))) return 0;
  Json::Value root(Json::objectValue);
  // The inner loop uses up the current section's keys before GetNextSection moves on and
  // overwrites the name they are filed under.
  do {
    Json::Value members(Json::objectValue);
    char key[kKeySize];
    char value[kValueSize];
    while (SUCCEEDED(reader->GetNextKey(key, sizeof key, value, sizeof value)))
      members[key] = ReplaceAll(ReplaceAll(value, "\\r", "\r"), "\\n", "\n");
    // If a section name comes up twice, only the later one's members remain.
    root[section] = std::move(members);
  } while (SUCCEEDED(reader->GetNextSection(section, sizeof section)));
  out = std::move(root);
  return 1;
}

int SaveJsonToConfigFile(const Json::Value& value, const char* path) {
  std::string start;
  // An absent file passes with an empty start, hence no mark, and the text is written as plain
  // UTF-8.
  if (IsBadText(path) || !ReadFileStart(path, start)) return 0;
  const TEXT_FORM form = FormOf(start);
  const std::string text = JsonToCompactText(value);
  std::string bytes(form.bom);
  if (form.encoding == nullptr) {
    bytes += text;
  } else {
    std::string converted;
    size_t replaced = 0;
    // Gives up before the file is touched if the conversion fails or reports replaced characters,
    // since saving would then lose text.
    if (!ConvertFromUtf8(text, form.encoding, converted, &replaced) || replaced != 0) return 0;
    bytes += converted;
  }
  return ReplaceFileContents(path, bytes) ? 1 : 0;
}

int ReadFileBytes(const char* path, std::vector<uint8_t>& out) { return LoadFileBytes(path, out); }

NUMBER_TEXT& ThousandsText(NUMBER_TEXT& record, int32_t value) {
  // Widened first because the negated minimum does not fit 32 bits: -2147483648 yields the digits
  // 2147483648. The sign is added after grouping, so the separator helper sees digits only.
  const int64_t wide = value;
  std::string digits = std::to_string(wide < 0 ? -wide : wide);
  record.count = 0;
  record.text = (wide < 0 ? "-" : "") + InsertThousandsSeparators(digits);
  return record;
}

int IsNullOrEmpty(const char* text) { return text == nullptr || text[0] == '\0' ? 1 : 0; }

}  // namespace velmora
