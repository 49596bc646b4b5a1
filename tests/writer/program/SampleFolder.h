// A test's own program folder: a copy of the sample folder, set as TAVISTO_HOME for the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../../platform/core/TestFolder.h"

class SampleFolderTest : public testing::Test {
 protected:
  SampleFolderTest() {
    for (const char* folder : {"config", "MCU8", "samples"}) {
      std::filesystem::copy(std::filesystem::path(VELMORA_SAMPLE_DATA) / folder, home / folder,
                            std::filesystem::copy_options::recursive);
    }
    setenv("TAVISTO_HOME", home.c_str(), 1);
  }
  ~SampleFolderTest() override { unsetenv("TAVISTO_HOME"); }

  std::filesystem::path home = MakeTestFolder();
};
