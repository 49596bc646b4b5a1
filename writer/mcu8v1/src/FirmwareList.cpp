/*
 * Turns an XML file into a list of firmware entries, each a file name with its upper-cased chip
 * names. The root's children are read in order: a "file" opens an entry, and each "chip" joins the
 * open one, or is skipped if there is none.
 */
#include "mcu8v1/FirmwareList.h"

#include <cctype>
#include <optional>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxxml.h"

namespace velmora::mcu8v1 {

std::string UpperCaseAscii(std::string text) {
  for (char& c : text) c = ToUpperAscii(c);
  return text;
}

namespace {

std::string ValueOf(IQZXmlNode* node) {
  const char* value = node->GetValuePtr();
  return value != nullptr ? value : "";
}

// Drops an entry lacking a file name or chips: file a, chip x, file b yields only a with X.
void Keep(std::optional<FIRMWARE_ENTRY>& entry, std::vector<FIRMWARE_ENTRY>& list) {
  if (entry && !entry->file.empty() && !entry->chips.empty()) list.push_back(std::move(*entry));
  entry.reset();
}

}  // namespace

// The list is emptied first, so a failed open leaves it empty, not stale.
void ClearFirmwareList(const char* path, std::vector<FIRMWARE_ENTRY>& list) {
  list.clear();
  if (path == nullptr || *path == '\0') return InvalidArgument();
  CRefPtr<IQZXmlFile> file;
  CRefPtr<IQZXmlNode> root;
  if (FAILED(OpenXmlFile(path, file.Put())) || FAILED(file->GetRoot(root.Put()))) return;
  int32_t count = 0;
  if (FAILED(root->GetChildCount(&count))) return;
  std::optional<FIRMWARE_ENTRY> entry;
  for (int32_t i = 0; i < count; ++i) {
    CRefPtr<IQZXmlNode> child;
    if (FAILED(root->GetChild(i, child.Put()))) continue;
    const std::string name = child->GetNamePtr() != nullptr ? child->GetNamePtr() : "";
    if (name == "file") {
      Keep(entry, list);
      entry = FIRMWARE_ENTRY{ValueOf(child.Get()), {}};
    } else if (name == "chip" && entry) {
      CRefPtr<IQZXmlNode> chip;
      if (SUCCEEDED(child->GetChild(0, chip.Put())))
        entry->chips.push_back(UpperCaseAscii(ValueOf(chip.Get())));
    }
  }
  // No later "file" closes the last entry, so it is stored here.
  Keep(entry, list);
}

}  // namespace velmora::mcu8v1
