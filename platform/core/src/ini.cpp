#include "platform/ini.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/numbers.h"

namespace velmora {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Read-modify-write of a profile file is one step for every thread of the process.
std::mutex g_writeMutex;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCaseN(a.data(), b.data(), a.size()) == 0;
}

enum class LineKind { kOther, kSection, kEntry };

struct Line {
  std::string text;  // without its line break
  std::string lineBreak;
  LineKind kind = LineKind::kOther;
  std::string name;   // section name or key, trimmed
  std::string value;  // entry value, trimmed
};

void Classify(Line& line) {
  // A byte order mark is read as nothing at any line's start, as at the file's: a file joined
  // from two reads whole, and no line reads otherwise once a deletion brings it to the start.
  std::string_view content = line.text;
  if (content.starts_with(kUtf8Bom)) content.remove_prefix(kUtf8Bom.size());
  content = Trim(content);
  if (content.empty() || content.front() == ';') return;
  if (content.front() == '[') {
    const size_t close = content.find(']');
    line.kind = LineKind::kSection;
    line.name = Trim(content.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return;
  }
  const size_t equals = content.find('=');
  if (equals == std::string_view::npos) return;
  line.kind = LineKind::kEntry;
  line.name = Trim(content.substr(0, equals));
  line.value = Trim(content.substr(equals + 1));
}

struct IniFile {
  std::string bom;
  std::vector<Line> lines;
  std::string lineBreak = "\n";  // what new lines end with: the file's own style
};

IniFile Parse(std::string_view bytes) {
  IniFile file;
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    file.bom = kUtf8Bom;
    bytes.remove_prefix(kUtf8Bom.size());
  }
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    Line line;
    std::string_view text = bytes.substr(0, end);
    if (end != std::string_view::npos) {
      const bool crlf = !text.empty() && text.back() == '\r';
      if (crlf) text.remove_suffix(1);
      line.lineBreak = crlf ? "\r\n" : "\n";
      bytes.remove_prefix(end + 1);
    } else {
      // A CR that ends the file ends its last line, as a CR before a line feed does.
      if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
        line.lineBreak = "\r";
      }
      bytes = {};
    }
    line.text = text;
    file.lines.push_back(std::move(line));
  }
  for (Line& line : file.lines) Classify(line);
  if (!file.lines.empty() && file.lines.front().lineBreak.ends_with('\n'))
    file.lineBreak = file.lines.front().lineBreak;
  return file;
}

// Index of the first entry of the key in a section of that name; -1 when absent.
// `sectionEnd` receives the index behind the last entry (or header) of the first such section.
long FindEntry(const IniFile& file, std::string_view section, std::string_view key, long* sectionEnd) {
  bool inSection = false;
  bool seenSection = false;
  *sectionEnd = -1;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const Line& line = file.lines[i];
    if (line.kind == LineKind::kSection) {
      seenSection = seenSection || inSection;
      inSection = SameName(line.name, section);
      if (inSection && !seenSection) *sectionEnd = static_cast<long>(i) + 1;
    } else if (line.kind == LineKind::kEntry && inSection) {
      if (SameName(line.name, key)) return static_cast<long>(i);
      if (!seenSection) *sectionEnd = static_cast<long>(i) + 1;
    }
  }
  return -1;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string Serialize(const IniFile& file) {
  std::string bytes = file.bom;
  for (const Line& line : file.lines) bytes += line.text + line.lineBreak;
  return bytes;
}

void InsertLine(IniFile& file, size_t at, std::string text) {
  // The line before must end: an unterminated one takes the file's break, a lone CR a LF.
  if (at > 0) {
    std::string& before = file.lines[at - 1].lineBreak;
    if (before.empty()) before = file.lineBreak;
    if (before == "\r") before += '\n';
  }
  Line line;
  line.text = std::move(text);
  line.lineBreak = file.lineBreak;
  file.lines.insert(file.lines.begin() + static_cast<long>(at), std::move(line));
}

void SetEntry(IniFile& file, std::string_view section, std::string_view key, std::string_view value) {
  long sectionEnd = -1;
  const long entry = FindEntry(file, section, key, &sectionEnd);
  if (entry >= 0) {
    Line& line = file.lines[static_cast<size_t>(entry)];
    line.text = line.name + "=" + std::string(value);
    return;
  }
  const std::string text = std::string(key) + "=" + std::string(value);
  if (sectionEnd >= 0) {
    InsertLine(file, static_cast<size_t>(sectionEnd), text);
    return;
  }
  if (!file.lines.empty() && !Trim(file.lines.back().text).empty()) InsertLine(file, file.lines.size(), "");
  InsertLine(file, file.lines.size(), "[" + std::string(section) + "]");
  InsertLine(file, file.lines.size(), text);
}

// Every entry of the key in every section of that name, so that no later duplicate shows through.
bool DeleteEntry(IniFile& file, std::string_view section, std::string_view key) {
  bool inSection = false;
  const size_t before = file.lines.size();
  std::erase_if(file.lines, [&](const Line& line) {
    if (line.kind == LineKind::kSection) inSection = SameName(line.name, section);
    return inSection && line.kind == LineKind::kEntry && SameName(line.name, key);
  });
  return file.lines.size() != before;
}

// Every section of that name: its header, its entries and what lies between them. Comments and
// blank lines behind its last entry stay, as they may introduce what follows.
bool DeleteSection(IniFile& file, std::string_view section) {
  std::vector<bool> doomed(file.lines.size(), false);
  bool found = false;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const Line& header = file.lines[i];
    if (header.kind != LineKind::kSection || !SameName(header.name, section)) continue;
    found = true;
    size_t end = i + 1;
    for (size_t j = i + 1; j < file.lines.size() && file.lines[j].kind != LineKind::kSection; ++j) {
      if (file.lines[j].kind == LineKind::kEntry) end = j + 1;
    }
    std::fill(doomed.begin() + static_cast<long>(i), doomed.begin() + static_cast<long>(end), true);
  }
  if (!found) return false;
  size_t index = 0;
  std::erase_if(file.lines, [&](const Line&) { return doomed[index++]; });
  return true;
}

bool BreaksLines(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// A section name (and key) that the file could hold; deleting needs no value.
bool IsWritable(const char* section, const char* key, const char* value) {
  if (section == nullptr || BreaksLines(section) || std::strchr(section, ']') != nullptr) return false;
  if (key == nullptr) return true;
  if (BreaksLines(key) || (value != nullptr && BreaksLines(value))) return false;
  if (std::strchr(key, '=') != nullptr) return false;
  // A key read as a header, a comment or a byte order mark could not be read back.
  const std::string_view trimmedKey = Trim(key);
  return !trimmedKey.empty() && trimmedKey.front() != '[' && trimmedKey.front() != ';' &&
         !trimmedKey.starts_with(kUtf8Bom);
}

// Decimal, or hexadecimal after "0x" (the user configuration writes its words so), either with
// an optional sign; the reading stops at the first character that is not a digit.
UINT ProfileInteger(const std::string& text) {
  const char* number = text.c_str();
  if (*number == '-' || *number == '+') ++number;
  const bool hex = number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
  return hex ? StrToUL32(text.c_str(), nullptr, 16) : static_cast<UINT>(AToI32(text.c_str()));
}

}  // namespace

std::optional<std::string> ReadProfileText(std::string_view text, const char* section, const char* key) {
  if (section == nullptr || key == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const IniFile ini = Parse(text);
  long sectionEnd = -1;
  const long entry = FindEntry(ini, Trim(section), Trim(key), &sectionEnd);
  if (entry < 0) return std::nullopt;
  return std::string(Unquote(ini.lines[static_cast<size_t>(entry)].value));
}

UINT ReadProfileTextInt(std::string_view text, const char* section, const char* key, INT defaultValue) {
  const std::optional<std::string> value = ReadProfileText(text, section, key);
  return value ? ProfileInteger(*value) : static_cast<UINT>(defaultValue);
}

int WriteProfileText(std::string& text, const char* section, const char* key, const char* value) {
  if (!IsWritable(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  IniFile ini = Parse(text);
  if (key == nullptr || value == nullptr) {
    // Deleting what is not there changes nothing and succeeds, as on Windows.
    const bool changed =
        key == nullptr ? DeleteSection(ini, Trim(section)) : DeleteEntry(ini, Trim(section), Trim(key));
    if (!changed) return 0;
  } else {
    SetEntry(ini, Trim(section), Trim(key), value);
  }
  text = Serialize(ini);
  return 1;
}

bool ProfileTextHasSection(std::string_view text, const char* section) {
  if (section == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const IniFile ini = Parse(text);
  const std::string_view name = Trim(section);
  for (const Line& line : ini.lines) {
    if (line.kind == LineKind::kSection && SameName(line.name, name)) return true;
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> ReadProfileTextSection(std::string_view text,
                                                                        const char* section) {
  std::vector<std::pair<std::string, std::string>> entries;
  if (section == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return entries;
  }
  const auto noCaseLess = [](const std::string& a, const std::string& b) {
    return CompareNoCase(a.c_str(), b.c_str()) < 0;
  };
  std::set<std::string, decltype(noCaseLess)> seen(noCaseLess);
  const std::string_view name = Trim(section);
  bool inSection = false;
  for (const Line& line : Parse(text).lines) {
    if (line.kind == LineKind::kSection) inSection = SameName(line.name, name);
    if (!inSection || line.kind != LineKind::kEntry || !seen.insert(line.name).second) continue;
    entries.emplace_back(line.name, Unquote(line.value));
  }
  return entries;
}

std::optional<std::string> ReadProfileValue(const char* section, const char* key, const std::string& file) {
  if (section == nullptr || key == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) return std::nullopt;
  return ReadProfileText(bytes, section, key);
}

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  if (section == nullptr || key == nullptr || file == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::optional<std::string> value = ReadProfileValue(section, key, file);
  std::string_view text =
      value ? std::string_view(*value) : std::string_view(defaultValue ? defaultValue : "");
  if (!value) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  }
  const size_t copied = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  SetLastError(value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return static_cast<DWORD>(copied);
}

UINT GetPrivateProfileInt(const char* section, const char* key, INT defaultValue, const char* file) {
  if (file == nullptr) return static_cast<UINT>(defaultValue);
  const std::optional<std::string> value = ReadProfileValue(section, key, file);
  return value ? ProfileInteger(*value) : static_cast<UINT>(defaultValue);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (file == nullptr || *file == '\0' || !IsWritable(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(g_writeMutex);
  std::string bytes;
  if (!ReadWholeFile(file, &bytes) && GetLastError() != ERROR_FILE_NOT_FOUND) return FALSE;
  const int changed = WriteProfileText(bytes, section, key, value);
  if (changed <= 0) return changed == 0 ? TRUE : FALSE;
  return ReplaceFileContents(file, bytes) ? TRUE : FALSE;
}

bool ProfileSectionExists(const char* section, const std::string& file) {
  if (section == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) return false;
  return ProfileTextHasSection(bytes, section);
}

}  // namespace velmora
