// INI files with the meaning of the system's profile-string functions: sections and keys match
// without regard to case, names and values are trimmed of blanks, a value in matching quotes
// loses them, the first occurrence of a key wins, lines starting with ';' are comments, and
// a write changes one line and keeps every other byte of the file. Each call reads the file
// afresh; writes replace the file through a temporary file (see ReplaceFileContents).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

namespace velmora {

// Copies the value (or the default, trailing blanks removed; null counts as empty) into the
// buffer, cut to size - 1 bytes, and returns the bytes copied. A null section or key copies
// nothing and leaves ERROR_INVALID_PARAMETER.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* file);

// The value read as an integer, hexadecimal after "0x" or "0X", else decimal, with an optional
// sign (0 when it holds no number), or the default when the key is absent.
UINT GetPrivateProfileInt(const char* section, const char* key, INT defaultValue, const char* file);

// Sets key=value in the section, adding the key after the section's last entry or a new
// section at the end of the file; creates the file but not its folder. Names and values
// that would break the file's lines (line breaks, '=' in a key, ']' in a section) are
// refused with ERROR_INVALID_PARAMETER. A null value deletes the key, a null key the whole
// section (its header, its entries and the lines between them); deleting what is absent
// succeeds and leaves the file as it was.
[[nodiscard]] BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                                             const char* file);

// The value as stored (trimmed, quotes removed); nothing when the file, section or key is
// absent.
std::optional<std::string> ReadProfileValue(const char* section, const char* key, const std::string& file);

// True when the file has a section of that name (matched without regard to case).
bool ProfileSectionExists(const char* section, const std::string& file);

// The same over a profile file's bytes, which the functions above read afresh each time.
std::optional<std::string> ReadProfileText(std::string_view text, const char* section, const char* key);
// GetPrivateProfileInt's number.
UINT ReadProfileTextInt(std::string_view text, const char* section, const char* key, INT defaultValue);
bool ProfileTextHasSection(std::string_view text, const char* section);
// The keys of the section (of every section of that name) in file order, each with the value
// ReadProfileText gives it: a key that repeats is listed once, where it first appears.
std::vector<std::pair<std::string, std::string>> ReadProfileTextSection(std::string_view text,
                                                                        const char* section);
// WritePrivateProfileString's change: 1 with the text changed; 0 when there is nothing to
// write (deleting what is absent); -1 for refused names, with ERROR_INVALID_PARAMETER.
[[nodiscard]] int WriteProfileText(std::string& text, const char* section, const char* key,
                                   const char* value);

}  // namespace velmora
