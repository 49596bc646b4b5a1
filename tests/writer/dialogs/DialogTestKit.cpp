/*
 * Puts a scripted prompt in place of the process's one for each test and deletes the profile file
 * first, so a test starts without stored settings; the box readers filter what that prompt
 * recorded.
 */
#include "DialogTestKit.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/settings.h"

namespace velmora {

void DialogTest::SetUp() {
  previous_ = SetCurrentPrompt(&prompt_);
  // A missing file is no error here; remove just returns false.
  std::filesystem::remove(ProfileFilePath("Portavix"));
}

void DialogTest::TearDown() { SetCurrentPrompt(previous_); }

std::vector<PROMPT_QUESTION> DialogTest::Boxes() const {
  std::vector<PROMPT_QUESTION> boxes;
  for (const PROMPT_QUESTION& question : prompt_.Asked()) {
    if (question.kind == PROMPT_QUESTION::Kind::MessageBox) boxes.push_back(question);
  }
  return boxes;
}

std::vector<std::string> DialogTest::BoxTexts() const {
  std::vector<std::string> texts;
  for (const PROMPT_QUESTION& box : Boxes()) texts.push_back(box.text);
  return texts;
}

std::string DialogTest::ProfileText() {
  std::ifstream file(ProfileFilePath("Portavix"));
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace velmora
