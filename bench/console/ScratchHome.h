// A scratch home for a console benchmark, so nothing touches the user's own settings or logs.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace velmora::bench {

// Fresh HOME, XDG_* and TMPDIR folders; removed at the end.
class ScratchHome {
 public:
  ScratchHome() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmora-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    m_home = pattern;
    for (const auto& [name, sub] : {std::pair{"HOME", ""},
                                    {"XDG_CONFIG_HOME", ".config"},
                                    {"XDG_STATE_HOME", ".local/state"},
                                    {"XDG_DATA_HOME", ".local/share"},
                                    {"XDG_CACHE_HOME", ".cache"},
                                    {"XDG_RUNTIME_DIR", "run"},
                                    {"TMPDIR", "tmp"}}) {
      const std::filesystem::path folder = m_home / sub;
      std::filesystem::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
    // Qt warns about a runtime folder that others may read.
    std::filesystem::permissions(m_home / "run", std::filesystem::perms::owner_all);
  }
  ~ScratchHome() {
    std::error_code ignored;
    if (!m_home.empty()) std::filesystem::remove_all(m_home, ignored);
  }
  bool Made() const { return !m_home.empty(); }

 private:
  std::filesystem::path m_home;
};

}  // namespace velmora::bench
