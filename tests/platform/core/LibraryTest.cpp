#include "platform/library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/errors.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using testkit::CScopedEnv;
using testkit::MakeTestFolder;
using testkit::WriteTextFile;

using AnswerFn = int (*)();

// A folder holding a copy of the probe library as libCoreProbe.so.
std::filesystem::path FolderWithProbe() {
  const std::filesystem::path folder = MakeTestFolder() / "bin";
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0755);
  std::filesystem::copy_file(CORE_PROBE_PATH, folder / "libCoreProbe.so");
  chmod((folder / "libCoreProbe.so").c_str(), 0755);
  return folder;
}

TEST(LibraryTest, LoadsByNameInAnyCaseAndFindsExports) {
  const std::filesystem::path folder = FolderWithProbe();
  for (const char* name : {"CoreProbe", "coreprobe.DLL", "COREPROBE"}) {
    HMODULE module = LoadLibraryFrom(folder.string(), name);
    ASSERT_NE(module, nullptr) << name;
    auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(module, "CoreProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
}

TEST(LibraryTest, LoadByNameLooksInTheBinaryFolder) {
  const std::filesystem::path folder = FolderWithProbe();
  const CScopedEnv libdir("TAVISTO_LIBDIR", folder.c_str());
  EXPECT_NE(LoadLibraryByName("CoreProbe.dll"), nullptr);
}

TEST(LibraryTest, FileNamesMapToSharedLibraries) {
  EXPECT_EQ(LibraryFileName("Portavix"), "libPortavix.so");
  EXPECT_EQ(LibraryFileName("Larkspin.dll"), "libLarkspin.so");
  EXPECT_EQ(LibraryFileName("Mirtavel.DLL"), "libMirtavel.so");
  EXPECT_EQ(LibraryFileName("../evil"), "");
  EXPECT_EQ(LibraryFileName("a\\b"), "");
  EXPECT_EQ(LibraryFileName(".dll"), "");
  EXPECT_EQ(LibraryFileName(nullptr), "");
}

TEST(LibraryTest, MissingOrBrokenLibrariesAreReported) {
  const std::filesystem::path folder = FolderWithProbe();
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "Absent"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  WriteTextFile(folder / "libBroken.so", "not a library");
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "Broken"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "../bin/CoreProbe"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST(LibraryTest, FilesOthersCanChangeAreRefused) {
  const std::filesystem::path folder = FolderWithProbe();
  chmod(folder.c_str(), 0775);
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "CoreProbe"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  chmod(folder.c_str(), 0755);
  chmod((folder / "libCoreProbe.so").c_str(), 0757);
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "CoreProbe"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LibraryTest, AnotherUsersFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  const std::filesystem::path folder = FolderWithProbe();
  ASSERT_EQ(chown((folder / "libCoreProbe.so").c_str(), 4242, 4242), 0);
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "CoreProbe"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace

}  // namespace velmora
