// Runs before any thread starts: every test process gets fresh HOME, XDG_* and TMPDIR
// folders, so tests run in parallel without sharing settings, logs or locks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::filesystem::path MakeHome() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmora-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return pattern;
}

void SetFolder(const char* name, const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  setenv(name, path.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path home = MakeHome();
  SetFolder("HOME", home);
  SetFolder("XDG_CONFIG_HOME", home / ".config");
  SetFolder("XDG_STATE_HOME", home / ".local/state");
  SetFolder("XDG_DATA_HOME", home / ".local/share");
  SetFolder("XDG_CACHE_HOME", home / ".cache");
  SetFolder("XDG_RUNTIME_DIR", home / "run");
  SetFolder("TMPDIR", home / "tmp");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("TAVISTO_HOME");
  unsetenv("TAVISTO_SIM_DIR");

  testing::InitGoogleMock(&argc, argv);
  const int result = RUN_ALL_TESTS();

  if (std::getenv("VELMORA_KEEP_TEST_HOME") == nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  return result;
}
