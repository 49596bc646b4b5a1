/*
 * Builds the XML definition files of the code-option tests from nested text pieces: options go
 * into items, items into words, and words into the groups of one language. Pieces are joined
 * without escaping, so a caller that needs an ampersand or angle bracket in a text writes the
 * entity itself. The finished text is either parsed directly or written to a file for the dialog.
 */
#include "OptionTestKit.h"

#include "testkit/TestFolder.h"

namespace velmora {

namespace optiontest {

std::string Option(const std::string& name, const std::string& value, const std::string& more) {
  return "<Option><Name>" + name + "</Name><Value>" + value + "</Value>" + more + "</Option>";
}

std::string ReadOnlyOption(const std::string& name, const std::string& value) {
  return Option(name, value, "<ReadOnly>TRUE</ReadOnly>");
}

std::string Item(const std::string& description, const std::string& mask, const std::string& options) {
  return "<OptionItem><Description>" + description + "</Description><BitAddr>" + mask + "</BitAddr>" +
         options + "</OptionItem>";
}

// An empty initial or defaults text leaves its element out, which differs from writing "0".
std::string Word(const std::string& address, const std::string& items, const std::string& initial,
                 const std::string& defaults, bool complementPair) {
  std::string text = "<CodeOptionWord><CodeOptionAddr>" + address + "</CodeOptionAddr>";
  if (complementPair) text += "<CreatPANCode>TRUE</CreatPANCode>";
  if (!initial.empty()) text += "<InitialCodeOptionWord>" + initial + "</InitialCodeOptionWord>";
  if (!defaults.empty()) text += "<DefaultValue>" + defaults + "</DefaultValue>";
  return text + items + "</CodeOptionWord>";
}

std::string Definition(const std::string& language, const std::string& shown, const std::string& linked) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<C><" + language + "><Normal>" + shown + "</Normal>";
  // The loader takes the element after Normal, so its name is free.
  if (!linked.empty()) text += "<Linked>" + linked + "</Linked>";
  return text + "</" + language + "></C>\n";
}

std::string WriteDefinition(const std::string& text) {
  const std::filesystem::path file = testkit::MakeTestFolder() / "CodeOptionInfo.xml";
  testkit::WriteTextFile(file, text);
  return file.string();
}

// The folder comes from a macro set by the build.
std::filesystem::path TestData(const std::string& name) {
  return std::filesystem::path(BRENMOSS_TEST_DATA) / name;
}

}  // namespace optiontest

}  // namespace velmora
