/*
 * Checks that the writer library is loaded at run time from a folder given by the caller and that
 * failures end without a commander. Some tests call CreateWriterCommanderFrom directly, with stub
 * modules copied into a temporary folder or with the real library from the program's folder. The
 * ShellTest cases go through the dialog, once with a failing library and once along the dialog's
 * own default path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ShellFixture.h"
#include "console/WriterLibrary.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "testkit/RecordingUser.h"
#include "testkit/TempFolder.h"

namespace velmora {

namespace shelltest {

namespace {

namespace fs = std::filesystem;

struct LoadRow {
  const char* name;
  const char* module;  // copied in as the writer library; null: none
};

// A folder holding the test module under the writer library's file name.
fs::path LibraryFolder(const testkit::CTempFolder& folder, const char* module) {
  // copy_file throws if the target exists, so a folder can take one module; with null it stays
  // empty and the load itself fails.
  if (module != nullptr) fs::copy_file(module, folder.Path() / "libPortavix.so");
  return folder.Path();
}

TEST(WriterLibraryTest, MissingLibraryMissingEntryAndFailedCreationGiveNoCommander) {
  const LoadRow rows[] = {
      {"no library", nullptr},
      {"no creation entry", WRITER_NO_EXPORT_PATH},
      {"creation answers 0", WRITER_CREATE_FAILS_PATH},
  };
  for (const LoadRow& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::CTempFolder folder("lib");
    CRecordingUser user;
    IWriterCommander* commander = nullptr;
    EXPECT_EQ(CreateWriterCommanderFrom(LibraryFolder(folder, row.module).string(), kWriterLibraryName, &user,
                                        &commander),
              0);
    EXPECT_EQ(commander, nullptr);
  }
  IWriterCommander* commander = nullptr;
  // Cleared first, so that E_INVALIDARG must come from this call. The folder holds the real
  // library, which leaves the null user as the reason.
  SetLastError(0);
  EXPECT_EQ(CreateWriterCommanderFrom(BinaryFolder(), kWriterLibraryName, nullptr, &commander), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST(WriterLibraryTest, TheRealLibraryGivesACommander) {
  CRecordingUser user;
  IWriterCommander* commander = nullptr;
  ASSERT_EQ(CreateWriterCommanderFrom(BinaryFolder(), kWriterLibraryName, &user, &commander), 1);
  ASSERT_NE(commander, nullptr);
  EXPECT_EQ(commander->IsIdle(0), 1);
  // The caller owns the commander it was given and has to release it.
  commander->Release();
}

TEST_F(ShellTest, AFailingLibraryLeavesTheWindowWithoutWritersAndSaysSo) {
  testkit::CTempFolder folder("lib");
  const std::string library = LibraryFolder(folder, WRITER_CREATE_FAILS_PATH).string();
  // The answer has to be set before Open, because the failure prompt already appears during that
  // call.
  m_prompt.Answer(IDOK);
  CTavistoUxDlg& dialog = Open(QuietTimers(), [&](IWComUser* user, IWriterCommander** commander) {
    return CreateWriterCommanderFrom(library, kWriterLibraryName, user, commander);
  });
  EXPECT_EQ(dialog.Commander(), nullptr);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "创建烧录管理对象失败!");
}

TEST_F(ShellTest, TheProgramsRoadLoadsTheWriterLibraryFromItsOwnFolder) {
  // No serial port of the machine is probed: only mapped ones, and none is mapped.
  SetConfigValue("ComPorts", "Note", "mapped ports only");
  // No creation function is handed over here, so the dialog has to find the library itself, and
  // the commander must exist by the end of show.
  m_dialog = std::make_unique<CTavistoUxDlg>();
  m_dialog->SetTimings(QuietTimers());
  m_dialog->show();
  ASSERT_NE(m_dialog->Commander(), nullptr);
  EXPECT_TRUE(m_prompt.Asked().empty());
  // Without a device the search finds nothing and says nothing.
  m_dialog->AutoConnectWriter();
  EXPECT_EQ(m_dialog->OpenWriterId(), 0u);
  EXPECT_TRUE(m_prompt.Asked().empty());
  m_dialog->close();
  EXPECT_EQ(m_dialog->Commander(), nullptr);
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
