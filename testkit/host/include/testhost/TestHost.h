// The writer library as its host sees it: loaded by name with the platform loader and bound
// through its exported entries (or made in this process by a factory of the test's), driven by
// JSON requests, with every callback recorded.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

#include "testkit/RecordingUser.h"
#include "velmora/WriterCommander.h"

namespace velmora {

namespace testhost {

struct HOST_REPLY {
  int code = 0;
  // Whether the library wrote a reply text, and the text and its JSON.
  bool written = false;
  std::string text;
  Json::Value json;
};

// The memory access's buffer of the first channel's chip.
constexpr int kFirstChipBuffer = 2;

// A request as the console sends it: the command, the console as its caller, and the writer
// it is meant for when one is given.
Json::Value ConsoleCommand(const char* name, const Json::Value& target = Json::Value());

class CTestHost : public CRecordingUser {
 public:
  // Makes the commander for the host as CreateWriterCommander does: 1, or 0.
  using COMMANDER_FACTORY = std::function<int(IWComUser* user, IWriterCommander** commander)>;

  CTestHost() = default;
  // Releases the commander when a test did not.
  ~CTestHost();
  CTestHost(const CTestHost&) = delete;
  CTestHost& operator=(const CTestHost&) = delete;

  // Loads "Portavix" and creates the commander: true on success.
  [[nodiscard]] bool Start();
  // Creates the commander with the factory instead: true on success.
  [[nodiscard]] bool Start(const COMMANDER_FACTORY& create);
  // The request text as it is, with a reply pointer.
  HOST_REPLY RequestText(const char* text, bool async = false);
  HOST_REPLY Request(const Json::Value& request, bool async = false);
  // Searches the writers as the console does and opens the only one found: its id, or 0 when
  // not exactly one was found or it did not open.
  uint32_t OpenOnlyWriter();
  void Release();

  velmora::IWriterCommander* Commander() const { return commander_; }
  velmora::CreateWriterCommanderProc CreateCommander() const { return create_; }
  velmora::CreateParseProgramProc ParseProgram() const { return parseProgram_; }

 private:
  velmora::IWriterCommander* commander_ = nullptr;
  velmora::CreateWriterCommanderProc create_ = nullptr;
  velmora::CreateParseProgramProc parseProgram_ = nullptr;
};

}  // namespace testhost

}  // namespace velmora
