// What the library dialogs' widget tests share: the scripted prompt installed as the process's
// (it records the dialogs' system-modal boxes), the library's profile emptied, and the texts of
// the boxes asked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/prompt.h"
#include "testkit/ScriptedPrompt.h"

namespace velmora {

class DialogTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The boxes asked so far, in order.
  std::vector<PROMPT_QUESTION> Boxes() const;
  std::vector<std::string> BoxTexts() const;
  // The text of the library's profile file; empty when it does not exist.
  static std::string ProfileText();

  CScriptedPrompt prompt_;

 private:
  IPrompt* previous_ = nullptr;
};

}  // namespace velmora
