/*
 * Exercises loading shared libraries through Windows-style module calls, from turning a name into
 * a file name, through the checks on folder and file, to finding exports and counting loads
 * against frees. The tests that load something work on their own copy of a probe library, whose
 * exported functions report an answer and how often it was started and stopped. Failures are read
 * with GetLastError directly after the failing call, because a later call may replace the code.
 */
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
  // The folder is called "bin" so that the name "../bin/CoreProbe" used further down would lead to
  // a real file. Its refusal then comes from the name and not from a missing library.
  const std::filesystem::path folder = MakeTestFolder() / "bin";
  std::filesystem::create_directories(folder);
  // The mode of a created folder depends on the umask. Setting 0755 keeps group and others from
  // having write access, which the loader answers with ERROR_ACCESS_DENIED.
  chmod(folder.c_str(), 0755);
  std::filesystem::copy_file(CORE_PROBE_PATH, folder / "libCoreProbe.so");
  // The copy starts with the mode of its source, so it is set explicitly. Tests that expect a
  // refusal then change one thing from this accepted state.
  chmod((folder / "libCoreProbe.so").c_str(), 0755);
  return folder;
}

TEST(LibraryTest, LoadsByNameInAnyCaseAndFindsExports) {
  const std::filesystem::path folder = FolderWithProbe();
  // The file on disk is libCoreProbe.so, so "coreprobe.DLL" needs both its extension removed and a
  // search that ignores case.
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
  // An ending of .dll in either case is dropped and the rest is put between "lib" and ".so". The
  // case of the name itself is kept, so matching other spellings is left to the search in the
  // folder.
  EXPECT_EQ(LibraryFileName("Portavix"), "libPortavix.so");
  EXPECT_EQ(LibraryFileName("Larkspin.dll"), "libLarkspin.so");
  EXPECT_EQ(LibraryFileName("Mirtavel.DLL"), "libMirtavel.so");
  // An empty result means the name is refused: it holds a path separator of either kind, nothing
  // is left before the extension, or it is null.
  EXPECT_EQ(LibraryFileName("../evil"), "");
  EXPECT_EQ(LibraryFileName("a\\b"), "");
  EXPECT_EQ(LibraryFileName(".dll"), "");
  EXPECT_EQ(LibraryFileName(nullptr), "");
}

TEST(LibraryTest, MissingOrBrokenLibrariesAreReported) {
  const std::filesystem::path folder = FolderWithProbe();
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "Absent"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // The file has the right name but no library content, which separates ERROR_BAD_EXE_FORMAT from
  // the ERROR_MOD_NOT_FOUND of an absent file.
  WriteTextFile(folder / "libBroken.so", "not a library");
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "Broken"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "../bin/CoreProbe"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST(LibraryTest, FilesOthersCanChangeAreRefused) {
  const std::filesystem::path folder = FolderWithProbe();
  // 0775 gives the group write access to the folder, which is enough to replace the library in it
  // even though the file's own mode is still 0755.
  chmod(folder.c_str(), 0775);
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "CoreProbe"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The folder goes back to the accepted mode, so the second refusal can only come from the file,
  // where 0757 lets others write.
  chmod(folder.c_str(), 0755);
  chmod((folder / "libCoreProbe.so").c_str(), 0757);
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "CoreProbe"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LibraryTest, AnotherUsersFileIsRefused) {
  // Giving a file to another user takes root rights, so other runs skip the test. The mode stays
  // 0755, which leaves the owner as the only reason for the refusal.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  const std::filesystem::path folder = FolderWithProbe();
  ASSERT_EQ(chown((folder / "libCoreProbe.so").c_str(), 4242, 4242), 0);
  EXPECT_EQ(LoadLibraryFrom(folder.string(), "CoreProbe"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// The probe counts its start-ups and shut-downs; the library stays mapped between loads.
TEST(LibraryTest, StartUpRunsAtTheFirstLoadAndShutDownAtTheLastFreeEveryTime) {
  const std::filesystem::path folder = FolderWithProbe();
  HMODULE first = LoadLibraryFrom(folder.string(), "CoreProbe");
  ASSERT_NE(first, nullptr);
  auto starts = reinterpret_cast<AnswerFn>(GetProcAddress(first, "CoreProbeStarts"));
  auto stops = reinterpret_cast<AnswerFn>(GetProcAddress(first, "CoreProbeStops"));
  ASSERT_NE(starts, nullptr);
  ASSERT_NE(stops, nullptr);
  EXPECT_EQ(starts(), 1);
  HMODULE second = LoadLibraryFrom(folder.string(), "coreprobe.dll");
  // Another spelling of the same library gives the same handle and raises its load count to two
  // without a second start-up.
  EXPECT_EQ(second, first);
  EXPECT_EQ(starts(), 1);

  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(stops(), 0);
  EXPECT_TRUE(FreeLibrary(first));
  // The function pointer is called after the last free. This works only because the library stays
  // mapped; unmapping it would leave the pointer dangling.
  EXPECT_EQ(stops(), 1);
  // The count is already zero, so one free too many is reported and does not run the shut-down
  // again.
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  ASSERT_EQ(LoadLibraryFrom(folder.string(), "CoreProbe"), first);
  // The count goes on from 1 to 2, so the library's own variables survived the free while its
  // start-up ran again.
  EXPECT_EQ(starts(), 2);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(stops(), 2);
}

TEST(LibraryTest, FreeingWhatTheLoaderDidNotGiveFails) {
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The address of a local variable is a non-null value that no load returned, so a check for null
  // alone would not be enough to refuse it.
  int local = 0;
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&local)));
}

// Code linked into the program has nobody to load it: it starts at once.
TEST(LibraryTest, EntriesRegisteredOutsideALoadStartAtOnce) {
  // A static can be used by the lambda without a capture.
  static int started = 0;
  RegisterModuleEntries([] { ++started; }, [] { FAIL() << "nothing frees the program"; });
  EXPECT_EQ(started, 1);
}

}  // namespace

}  // namespace velmora
