// Small definition files for the code-option tests, written as XML text.
#pragma once

#include <filesystem>
#include <string>

namespace velmora {

namespace optiontest {

// <Option> with a name, a value and further child elements as they stand.
std::string Option(const std::string& name, const std::string& value, const std::string& more = {});
std::string ReadOnlyOption(const std::string& name, const std::string& value);
// <OptionItem> with a description, a mask and its options.
std::string Item(const std::string& description, const std::string& mask, const std::string& options);
// <CodeOptionWord>; the initial value and the default bits are written only when given.
std::string Word(const std::string& address, const std::string& items, const std::string& initial = {},
                 const std::string& defaults = {}, bool complementPair = false);
// A UTF-8 file for chip "C": the language's "Normal" group and, when given, its linked group.
std::string Definition(const std::string& language, const std::string& shown, const std::string& linked = {});

// Writes the text into a fresh folder of the running test (emptied again by a second call)
// and returns the file's path.
std::string WriteDefinition(const std::string& text);

// The test data folder beside these sources.
std::filesystem::path TestData(const std::string& name);

}  // namespace optiontest

}  // namespace velmora
