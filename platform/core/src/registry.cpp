/*
 * Offers registry-style calls on top of the per-user ini files. RegCreateKeyEx turns a key path
 * into a profile and a section held in a heap-allocated handle, RegQueryValueEx looks a name up in
 * that section, and RegCloseKey frees the handle. Opening a key creates no file.
 */
#include "platform/registry.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/settings.h"

namespace velmora {

// What an open key stands for: the profile selects the ini file, the section the part within it.
// The section is empty when the path ends at the profile.
struct HKEY__ {
  std::string profile;
  std::string section;
};

namespace {

// Splits a path at its separators and drops empty steps, so doubled, leading or trailing
// separators do not matter. The views point into the given text, which must outlive them.
std::vector<std::string_view> Steps(std::string_view path) {
  std::vector<std::string_view> steps;
  while (!path.empty()) {
    size_t end = 0;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    if (end > 0) steps.push_back(path.substr(0, end));
    // Takes the separator along, except after the last step, where one more would run past the
    // end.
    path.remove_prefix(end < path.size() ? end + 1 : end);
  }
  return steps;
}

bool SameStep(std::string_view step, const char* name) {
  // A step is not zero-terminated, so equal length is checked first and the comparison is bounded
  // by it.
  return step.size() == std::strlen(name) && CompareNoCaseN(step.data(), name, step.size()) == 0;
}

}  // namespace

LONG RegCreateKeyEx(HKEY parent, const char* subKey, HKEY* key) {
  if (key == nullptr || subKey == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  *key = nullptr;
  if (parent != HKEY_CURRENT_USER) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  std::vector<std::string_view> steps = Steps(subKey);
  // The leading "Software" step is optional.
  if (!steps.empty() && SameStep(steps.front(), "Software")) steps.erase(steps.begin());
  // The size test comes first because both following tests index the steps. The last one refuses a
  // profile whose name cannot form a settings file path.
  if (steps.size() < 2 || !SameStep(steps[0], "Velmora") ||
      ProfileFilePath(std::string(steps[1]).c_str()).empty()) {
    return static_cast<LONG>(ERROR_ACCESS_DENIED);
  }
  auto* opened = new HKEY__{std::string(steps[1]), {}};
  // Steps from the third on form the section: Software, Velmora, P, A, B open profile P with
  // section A\B.
  for (size_t i = 2; i < steps.size(); ++i) {
    if (i > 2) opened->section += '\\';
    opened->section += steps[i];
  }
  *key = opened;
  return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegCloseKey(HKEY key) {
  // The predefined keys were not allocated by RegCreateKeyEx, so they must never reach the delete.
  if (key == nullptr || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    return static_cast<LONG>(ERROR_INVALID_HANDLE);
  }
  delete key;
  return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size) {
  if (key == nullptr || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || name == nullptr ||
      (data != nullptr && size == nullptr)) {
    return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  }
  const std::string file = ProfileFilePath(key->profile.c_str());
  const std::optional<std::string> value = key->section.empty() || file.empty()
                                               ? std::nullopt
                                               : ReadProfileValue(key->section.c_str(), name, file);
  if (!value) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  // Every value is reported as text, numbers included.
  if (type != nullptr) *type = REG_SZ;
  // The size includes the terminating zero: "abc" needs 4 bytes.
  const auto needed = static_cast<DWORD>(value->size() + 1);
  if (size == nullptr) return static_cast<LONG>(ERROR_SUCCESS);
  // The caller's capacity is saved before the needed size replaces it. When the buffer is too
  // small, data stays untouched and the caller can retry with the size now in `*size`.
  const DWORD room = *size;
  *size = needed;
  if (data == nullptr) return static_cast<LONG>(ERROR_SUCCESS);
  if (room < needed) return static_cast<LONG>(ERROR_MORE_DATA);
  std::memcpy(data, value->c_str(), needed);
  return static_cast<LONG>(ERROR_SUCCESS);
}

}  // namespace velmora
