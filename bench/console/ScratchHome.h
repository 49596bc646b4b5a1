// A scratch home for a console benchmark, so nothing touches the user's own settings or logs.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <utility>

#include "testkit/TempFolder.h"

namespace velmora::bench {

// Fresh HOME, XDG_* and TMPDIR folders; removed at the end. Throws when they cannot be made.
class ScratchHome {
 public:
  ScratchHome() {
    for (const auto& [name, sub] : {std::pair{"HOME", ""},
                                    {"XDG_CONFIG_HOME", ".config"},
                                    {"XDG_STATE_HOME", ".local/state"},
                                    {"XDG_DATA_HOME", ".local/share"},
                                    {"XDG_CACHE_HOME", ".cache"},
                                    {"XDG_RUNTIME_DIR", "run"},
                                    {"TMPDIR", "tmp"}}) {
      const std::filesystem::path folder = m_home.Path() / sub;
      std::filesystem::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
    // Qt warns about a runtime folder that others may read.
    std::filesystem::permissions(m_home.Path() / "run", std::filesystem::perms::owner_all);
  }

 private:
  testkit::CTempFolder m_home{"velmora-bench"};
};

}  // namespace velmora::bench
