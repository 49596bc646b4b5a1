// The INI engine over any profile file's bytes and any names: what a write sets reads back as
// stored, every other key keeps its value, writing it again changes nothing, and what a
// delete removes is gone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/codepage.h"
#include "platform/ini.h"

namespace velmora {

namespace {

// Serves both as the target of a write and as a probe whose value is compared before and after it.
struct NAME_PAIR {
  std::string section;
  std::string key;
};

// Strips only spaces and tabs; all-blank text gives an empty view. The result points into the
// argument, which must outlive it.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A value as the engine gives it back: trimmed, matching quotes removed.
std::string Stored(std::string_view value) {
  value = Trim(value);
  // The size test keeps a lone quote as it is. Only one pair goes and nothing is trimmed
  // afterwards, so blanks inside the quotes survive: a value of '" a "' becomes ' a ' with both
  // blanks kept.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// Equal sizes are required first, so the comparison, which gets a length because the views need
// not end in a null, stays inside both names.
bool SameName(const std::string& a, const std::string& b) {
  const std::string_view x = Trim(a);
  const std::string_view y = Trim(b);
  return x.size() == y.size() && CompareNoCaseN(x.data(), y.data(), x.size()) == 0;
}

// Entry i belongs to probes[i]. A missing key stays an empty optional, distinct from a key with an
// empty value.
std::vector<std::optional<std::string>> ReadAll(const std::string& text,
                                                const std::vector<NAME_PAIR>& probes) {
  std::vector<std::optional<std::string>> values;
  for (const NAME_PAIR& probe : probes)
    values.push_back(ReadProfileText(text, probe.section.c_str(), probe.key.c_str()));
  return values;
}

// The probes whose values must not change when the write touches only (section, key); a null
// key stands for the whole section.
void CheckOthersKept(const std::vector<NAME_PAIR>& probes,
                     const std::vector<std::optional<std::string>>& before,
                     const std::vector<std::optional<std::string>>& after, const NAME_PAIR& written,
                     bool wholeSection) {
  for (size_t i = 0; i < probes.size(); ++i) {
    const bool touched = SameName(probes[i].section, written.section) &&
                         (wholeSection || SameName(probes[i].key, written.key));
    // Comparing optionals also catches a key that appeared or vanished, not just a changed value.
    if (!touched) FUZZ_CHECK(before[i] == after[i]);
  }
}

// The text comes by value, so the write alters a copy and the caller's text stays as it was for
// the next check.
void CheckSet(std::string text, const NAME_PAIR& name, const std::string& value,
              const std::vector<NAME_PAIR>& probes) {
  const std::vector<std::optional<std::string>> before = ReadAll(text, probes);
  if (WriteProfileText(text, name.section.c_str(), name.key.c_str(), value.c_str()) != 1) return;
  FUZZ_CHECK(ReadProfileText(text, name.section.c_str(), name.key.c_str()) == Stored(value));
  FUZZ_CHECK(ProfileTextHasSection(text, name.section.c_str()));
  CheckOthersKept(probes, before, ReadAll(text, probes), name, false);
  const std::string written = text;
  FUZZ_CHECK(WriteProfileText(text, name.section.c_str(), name.key.c_str(), value.c_str()) == 1);
  FUZZ_CHECK(text == written);
}

void CheckDelete(std::string text, const NAME_PAIR& name, bool wholeSection,
                 const std::vector<NAME_PAIR>& probes) {
  const std::vector<std::optional<std::string>> before = ReadAll(text, probes);
  const std::string original = text;
  // A null value asks for deletion; a null key with it widens that to the whole section.
  const int changed =
      WriteProfileText(text, name.section.c_str(), wholeSection ? nullptr : name.key.c_str(), nullptr);
  if (changed < 0) return;
  // A result of 0 means nothing was removed, so the text must be identical byte for byte.
  FUZZ_CHECK(changed == 1 || text == original);
  FUZZ_CHECK(!ReadProfileText(text, name.section.c_str(), name.key.c_str()));
  if (wholeSection) FUZZ_CHECK(!ProfileTextHasSection(text, name.section.c_str()));
  CheckOthersKept(probes, before, ReadAll(text, probes), name, wholeSection);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput input(data, size);
  // Braces fix the order of evaluation, so the section is drawn from the input before the key.
  const NAME_PAIR name{input.Text(), input.Text()};
  const std::string value = input.Text();
  std::vector<NAME_PAIR> probes{name};
  for (int i = input.Pick(4); i > 0; --i) probes.push_back({input.Text(), input.Text()});
  // Taken after the names and the value, so the profile text is whatever input they left.
  const std::span<const uint8_t> rest = input.Rest();
  const std::string text(rest.begin(), rest.end());

  for (const NAME_PAIR& probe : probes) {
    const std::optional<std::string> read = ReadProfileText(text, probe.section.c_str(), probe.key.c_str());
    const UINT number = ReadProfileTextInt(text, probe.section.c_str(), probe.key.c_str(), -7);
    // A missing key must yield the default, -7 wrapped to unsigned; a key that exists may give any
    // number.
    FUZZ_CHECK(read || number == static_cast<UINT>(-7));
  }
  CheckSet(text, name, value, probes);
  CheckDelete(text, name, false, probes);
  CheckDelete(text, name, true, probes);
  return 0;
}

}  // namespace velmora
