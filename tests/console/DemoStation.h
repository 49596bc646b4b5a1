// The demonstration station of scripts/run.sh, in process: the main dialog on the loaded writer
// library with a simulated version 0 writer, and the test server with the demonstration's
// catalogue.
#pragma once

#include <string>
#include <vector>

#include "ShellFixture.h"
#include "common/FileHelpers.h"
#include "console/WriterLibrary.h"
#include "platform/folders.h"
#include "testkit/PmServer.h"
#include "testkit/SimStation.h"

namespace velmora {

namespace shelltest {

// The accounts, chips and programs of scripts/demo/catalogue.json.
inline void LoadDemoCatalogue(testkit::CPmServer& server) {
  const std::string folder = std::string(VELMORA_SOURCE_DIR) + "/scripts/demo";
  std::vector<uint8_t> bytes;
  ASSERT_EQ(LoadFileBytes((folder + "/catalogue.json").c_str(), bytes), 1);
  Json::Value catalogue;
  ASSERT_TRUE(ParseJsonText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, catalogue));
  std::string error;
  ASSERT_TRUE(server.Catalogue().Load(catalogue, folder, &error)) << error;
}

// The program's answers to the library's dialogs are the test's; the writer library is the
// real one.
inline CTavistoUxDlg::COMMANDER_FACTORY LoadedWriterLibrary() {
  return [](IWComUser* user, IWriterCommander** commander) {
    return CreateWriterCommanderFrom(BinaryFolder(), kWriterLibraryName, user, commander);
  };
}

}  // namespace shelltest

}  // namespace velmora
