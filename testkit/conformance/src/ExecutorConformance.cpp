// The executor conformance suite: every row of the operation table runs on a simulated writer
// of the generation, through the writer manager as the host meets it.
#include <algorithm>
#include <atomic>
#include <iterator>

#include "common/FileHelpers.h"
#include "common/WriterErrors.h"
#include "conformance/ExecutorAdapter.h"
#include "testhost/InProcessCommander.h"
#include "testkit/ProcessThreads.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace conformance {

namespace {

using testhost::HOST_REPLY;

// What a writer that holds no program of the loaded one is refused with.
constexpr char kDownloadAgainText[] = "烧录器中没有当前加载的程序，请重新下载程序!";

// Each name ends the test's name in CaseName, so it has to be unique in this table and made of
// letters, digits or underscores, as GoogleTest demands. The fault decides which scenario Run
// picks, except for the open rows, which go to Open whatever the fault is.
const std::vector<CONFORMANCE_ROW> kRows = {
    {"OpenRunsTheHandshake", Operation::kOpen, Fault::kNone},
    {"OpenWithoutAnAnswerFails", Operation::kOpen, Fault::kNoReply},
    {"OpenWithABadCheckByteFails", Operation::kOpen, Fault::kBadCheckByte},
    {"OpenOfAWriterGoneMidHandshakeFails", Operation::kOpen, Fault::kUnplugMidTransfer},

    {"DownloadStoppedMidTransferIsCancelled", Operation::kDownload, Fault::kStopMidTransfer},
    {"DownloadOfAWriterGoneMidTransferFails", Operation::kDownload, Fault::kUnplugMidTransfer},
    {"DownloadRefusedEndsAtOnceWithTheWritersStatus", Operation::kDownload, Fault::kRefusal},

    {"BlankCheckOfABlankChipPasses", Operation::kBlankCheck, Fault::kNone},
    {"BlankCheckWithoutAnAnswerFails", Operation::kBlankCheck, Fault::kNoReply},
    {"BlankCheckWithABadCheckByteFails", Operation::kBlankCheck, Fault::kBadCheckByte},
    {"BlankCheckWithAFailingStatusFails", Operation::kBlankCheck, Fault::kFailingStatus},

    {"ProgramWritesTheChip", Operation::kProgram, Fault::kNone},
    {"ProgramWithoutAnAnswerFails", Operation::kProgram, Fault::kNoReply},
    {"ProgramWithABadCheckByteFails", Operation::kProgram, Fault::kBadCheckByte},
    {"ProgramWithAFailingStatusFails", Operation::kProgram, Fault::kFailingStatus},
    {"ProgramOfAWriterGoneMidTransferFails", Operation::kProgram, Fault::kUnplugMidTransfer},
    {"ReleaseMidProgramTransferEndsCleanly", Operation::kProgram, Fault::kReleaseMidTransfer},
    {"ProgramAfterALateFailureGetsItsOwnAnswer", Operation::kProgram, Fault::kLateFailure},

    {"ProgramAfterAnotherProgramWasLoadedIsRefused", Operation::kProgram, Fault::kAnotherProgramLoaded},
    {"ProgramAfterAStoppedDownloadIsRefused", Operation::kProgram, Fault::kAnotherDownloadStopped},

    {"VerifyOfTheWrittenChipPasses", Operation::kVerify, Fault::kNone},
    {"VerifyWithoutAnAnswerFails", Operation::kVerify, Fault::kNoReply},
    {"VerifyWithABadCheckByteFails", Operation::kVerify, Fault::kBadCheckByte},
    {"VerifyWithAFailingStatusFails", Operation::kVerify, Fault::kFailingStatus},
    {"VerifyAfterAnotherProgramWasLoadedIsRefused", Operation::kVerify, Fault::kAnotherProgramLoaded},
    {"VerifyAfterAStoppedDownloadIsRefused", Operation::kVerify, Fault::kAnotherDownloadStopped},

    {"ReadBackGivesTheChipsData", Operation::kReadBack, Fault::kNone},
    {"ReadBackWithoutAnAnswerFails", Operation::kReadBack, Fault::kNoReply},
    {"ReadBackWithABadCheckByteFails", Operation::kReadBack, Fault::kBadCheckByte},
    {"ReadBackWithAFailingStatusFails", Operation::kReadBack, Fault::kFailingStatus},
    {"ReadBackOfAWriterGoneMidTransferFails", Operation::kReadBack, Fault::kUnplugMidTransfer},
    {"ReleaseMidReadBackEndsCleanly", Operation::kReadBack, Fault::kReleaseMidTransfer},
    {"ReadBackStoppedMidTransferIsCancelled", Operation::kReadBack, Fault::kStopMidTransfer},
    {"ReadBackRefusedEndsAtOnceWithTheWritersStatus", Operation::kReadBack, Fault::kRefusal},

    {"EraseLeavesTheChipBlank", Operation::kErase, Fault::kNone},
    {"EraseWithoutAnAnswerFails", Operation::kErase, Fault::kNoReply},
    {"EraseWithABadCheckByteFails", Operation::kErase, Fault::kBadCheckByte},
    {"EraseWithAFailingStatusFails", Operation::kErase, Fault::kFailingStatus},

    {"FirmwareUpdateRunsToItsEndThroughAStop", Operation::kFirmwareUpdate, Fault::kStopMidTransfer},
};

// The request is taken by value, so the caller's own copy stays without the two added fields and
// can be sent again.
Json::Value Targeted(Json::Value request, uint32_t writerId) {
  request["target"] = writerId;
  request["caller"] = "Conformance";
  return request;
}

Json::Value Command(const char* name) {
  Json::Value command;
  command["cmd"] = name;
  return command;
}

// The writer's "state" in "dev.list": 1 open, 0 not, -1 not listed.
int ListedState(testhost::CTestHost& host, uint32_t writerId) {
  const HOST_REPLY listed = host.Request(Command("dev.list"));
  for (const Json::Value& device : listed.json["devs"]) {
    if (device["id"].asUInt() == writerId) return device["state"].asInt();
  }
  // Callers that only need "not open" compare with 1, so a writer that dropped out of the list and
  // one that is listed but closed both satisfy them.
  return -1;
}

// The bytes of the buffer that the host's memory viewer sees as read.
std::vector<uint8_t> ReadBuffer(IMemoryAccess& access, int bufferId, size_t limit) {
  // Only the unbroken run from address 0 counts: with addresses 0 to 255 in state 1, 256 in
  // another state and a limit of 1024, size ends at 256. The limit also ends the scan when every
  // address is in state 1.
  size_t size = 0;
  while (size < limit && access.GetAddressState(bufferId, static_cast<uint32_t>(size)) == 1) ++size;
  std::vector<uint8_t> bytes(size);
  // Nothing is read when the run is empty. A read that returns fewer bytes than asked gives an
  // empty vector too, so the caller sees one sign for both cases.
  if (size != 0 &&
      access.ReadMemory(bufferId, 0, bytes.data(), static_cast<uint32_t>(size)) != static_cast<int>(size)) {
    return {};
  }
  return bytes;
}

bool IsBlank(const std::vector<uint8_t>& memory) {
  // An empty vector passes as blank, since all_of holds for an empty range.
  return std::all_of(memory.begin(), memory.end(), [](uint8_t byte) { return byte == 0xFF; });
}

// Runs one row from start to end: Run builds the station, the host and the writer, brings the
// writer to the operation's starting state and hands over to the one scenario that fits the fault.
// The scenarios send requests through the host and judge the reply, the events and the simulated
// chip. A stop travels the other way: the scenario sets stopAsked_, and AnswerEvent uses it up on
// a later progress report. An object serves a single run, because the stop flags and the report
// counter are not reset.
class CConformanceRun {
 public:
  // The case is kept by reference and must outlive the run. The adapter is made afresh, so no
  // state of a simulated writer passes from one row to the next.
  CConformanceRun(const CONFORMANCE_CASE& c) : case_(c), adapter_(c.adapter()) {}

  void Run() {
    const Operation operation = case_.row.operation;
    const Fault fault = case_.row.fault;
    // Asked before anything is started, so an unsupported row costs no station or host. GTEST_SKIP
    // returns from Run.
    if (!adapter_->Supports(operation, fault)) {
      GTEST_SKIP() << case_.generation << " cannot run " << OperationName(operation) << " with "
                   << FaultName(fault);
    }
    station_ = std::make_unique<testkit::CSimStation>(adapter_->StationContent());
    const size_t index = adapter_->AddWriter(*station_, case_.transport);
    // Counted with the simulated writer already added but the host not yet started, so that the
    // later comparison in ReleaseEndsCleanly covers the threads the host brings.
    threadsBefore_ = testkit::ThreadsBefore();
    // Set before Start so that no event goes past the handler. Until a scenario sets stopAsked_,
    // it answers 1 to everything.
    host_.onEvent = [this](const WCOM_EVENT_RECORD& event) { return AnswerEvent(event); };
    ASSERT_TRUE(host_.Start(testhost::InProcessCommander(adapter_->Creators())));
    Json::Value search = Command("dev.search");
    search["type"] = 1;
    const HOST_REPLY found = host_.Request(search);
    // The station holds just the writer added above, so devs[0] below is that writer. Any other
    // count would leave the rest of the run without a known target.
    ASSERT_EQ(found.json["dev_num"].asInt(), 1);
    // The lambda looks up writer_ when it is called, not when it is made, because writer_ is still
    // empty while this object is being built. It must not be called before the assignment is done.
    writer_ = std::make_unique<CONFORMANCE_WRITER>(CONFORMANCE_WRITER{
        *station_, index, case_.transport, found.json["devs"][0]["id"].asUInt(),
        [this](const Json::Value& request) { return host_.Request(Targeted(request, writer_->writerId)); }});
    // Opening is itself the operation under test here, so these rows branch off before the
    // dev.open and the Prepare that the others need.
    if (operation == Operation::kOpen) return Open(fault);
    ASSERT_EQ(host_.Request(Targeted(Command("dev.open"), writer_->writerId)).json["dev_num"].asInt(), 1);
    // Prepare comes before any fault is injected or stop asked. Otherwise its own exchanges or
    // progress reports could use up what is meant for the operation.
    ASSERT_TRUE(adapter_->Prepare(operation, *writer_)) << "the writer cannot be prepared";
    switch (fault) {
      case Fault::kNone:
        return Succeeds(operation);
      case Fault::kNoReply:
      case Fault::kBadCheckByte:
      case Fault::kFailingStatus:
        return FailsAndRecovers(operation, fault);
      case Fault::kUnplugMidTransfer:
        return FailsAndLosesTheWriter(operation);
      case Fault::kReleaseMidTransfer:
        return ReleaseEndsCleanly(operation);
      case Fault::kStopMidTransfer:
        // The same stop has opposite outcomes: a firmware update has to run on through it, while
        // the other operations have to end as cancelled.
        return operation == Operation::kFirmwareUpdate ? UpdateRunsThroughAStop()
                                                       : StoppedAndRecovers(operation);
      case Fault::kAnotherProgramLoaded:
      case Fault::kAnotherDownloadStopped:
        return RefusedUntilDownloaded(operation, fault);
      case Fault::kLateFailure:
        return FailsAndGetsItsOwnAnswer(operation);
      case Fault::kRefusal:
        return RefusedAtOnce(operation);
    }
  }

 private:
  uint32_t Id() const { return writer_->writerId; }
  HOST_REPLY Request(Operation operation) { return writer_->request(adapter_->Request(operation)); }

  // The reply's dev_num and the state in the list are checked separately, so a writer counted as
  // opened but listed as closed fails the row.
  void Open(Fault fault) {
    if (fault != Fault::kNone) adapter_->InjectFault(Operation::kOpen, fault, *writer_);
    const HOST_REPLY opened = host_.Request(Targeted(Command("dev.open"), Id()));
    if (fault == Fault::kNone) {
      EXPECT_EQ(opened.json["dev_num"].asInt(), 1);
      EXPECT_EQ(ListedState(host_, Id()), 1);
      return;
    }
    EXPECT_EQ(opened.json["dev_num"].asInt(), 0);
    // Not 1 rather than exactly 0, because a writer unplugged during the handshake may have left
    // the list, which gives -1.
    EXPECT_NE(ListedState(host_, Id()), 1);
    const std::vector<std::string> errors = host_.EventTexts(WCOM_EVENT_ERROR);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "设备" + std::to_string(Id()) + "无法连接!"),
              errors.end())
        << "the handshake failed, not the device's open";
  }

  // Codes of 1 and above are success. Program, read back and erase are also checked against the
  // simulated chip; for the remaining operations the reply is the whole verdict.
  void Succeeds(Operation operation) {
    const HOST_REPLY reply = Request(operation);
    ASSERT_GE(reply.code, 1) << reply.text;
    const std::vector<uint8_t> chip = adapter_->ChipMemory(*writer_);
    switch (operation) {
      case Operation::kProgram: {
        const std::vector<uint8_t> program = adapter_->Program();
        // The three-iterator std::equal below reads program.size() bytes from the chip without
        // checking its end, so the size has to be settled first. Bytes after the program are not
        // compared.
        ASSERT_GE(chip.size(), program.size());
        EXPECT_TRUE(std::equal(program.begin(), program.end(), chip.begin())) << "the chip holds the program";
        break;
      }
      case Operation::kReadBack: {
        IMemoryAccess* access = host_.Commander()->GetMemoryAccess(Id());
        ASSERT_NE(access, nullptr);
        // Passing the chip's size as the limit keeps the comparison below from running past the
        // end of chip.
        const std::vector<uint8_t> read = ReadBuffer(*access, adapter_->ReadBackBuffer(), chip.size());
        // An empty range would compare equal to anything, so a read back that delivered nothing
        // has to be caught here.
        ASSERT_FALSE(read.empty()) << "the viewer sees the data read";
        EXPECT_TRUE(std::equal(read.begin(), read.end(), chip.begin())) << "the data is the chip's";
        break;
      }
      case Operation::kErase:
        EXPECT_TRUE(IsBlank(chip));
        break;
      default:
        break;
    }
  }

  // The retry is what proves recovery: the failed exchange must leave the writer open and the
  // connection usable. Prepare runs again first because the failed attempt may have changed the
  // state the operation starts from.
  void FailsAndRecovers(Operation operation, Fault fault) {
    adapter_->InjectFault(operation, fault, *writer_);
    const HOST_REPLY failed = Request(operation);
    EXPECT_LT(failed.code, 1) << "a failure is reported as one";
    EXPECT_FALSE(failed.json["errorMsg"].asString().empty()) << "with its reason";
    EXPECT_EQ(ListedState(host_, Id()), 1) << "the writer stays open";
    ASSERT_TRUE(adapter_->Prepare(operation, *writer_));
    EXPECT_GE(Request(operation).code, 1) << "and serves the next request";
  }

  // A writer gone is gone on either link.
  void FailsAndLosesTheWriter(Operation operation) {
    adapter_->InjectFault(operation, Fault::kUnplugMidTransfer, *writer_);
    const HOST_REPLY failed = Request(operation);
    EXPECT_LT(failed.code, 1);
    EXPECT_FALSE(failed.json["errorMsg"].asString().empty());
    const uint32_t id = Id();
    // The removal is awaited before the next request. Without the wait, that request could reach
    // the host while the writer is still listed and end with another code than WRITER_E_NO_TARGET.
    EXPECT_TRUE(host_.WaitForEvent(
        [id](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, id, DEVICE_REMOVED); }));
    EXPECT_EQ(Request(operation).code, WRITER_E_NO_TARGET);
  }

  // A late answer is no answer to what follows: the operation that timed out fails, and the
  // next one gets its own.
  void FailsAndGetsItsOwnAnswer(Operation operation) {
    adapter_->InjectFault(operation, Fault::kLateFailure, *writer_);
    EXPECT_EQ(Request(operation).code, WRITER_E_IO_TIMEOUT);
    // Prepare's exchanges are the first ones after the time-out, so they are the first that could
    // take the late failure for their own answer.
    ASSERT_TRUE(adapter_->Prepare(operation, *writer_)) << "the steps before it get their own answers";
    // Succeeds looks at the chip as well as the code, so a reply that belongs to another exchange
    // cannot pass for a finished write.
    Succeeds(operation);
  }

  // A refusal ends the operation at once with the writer's status, not by a time-out.
  void RefusedAtOnce(Operation operation) {
    adapter_->InjectFault(operation, Fault::kRefusal, *writer_);
    const HOST_REPLY refused = Request(operation);
    // The code tells the two endings apart: an exchange that waited for its ordinary answer would
    // end in WRITER_E_IO_TIMEOUT instead.
    EXPECT_EQ(refused.code, WRITER_E_BAD_PARAM) << refused.text;
    // Only the end of the message is compared, since the text before the reason may differ between
    // operations.
    EXPECT_TRUE(refused.json["errorMsg"].asString().ends_with(" 原因:烧录文件错误。")) << refused.text;
    EXPECT_EQ(ListedState(host_, Id()), 1) << "the writer stays open";
    ASSERT_TRUE(adapter_->Prepare(operation, *writer_));
    EXPECT_GE(Request(operation).code, 1) << "and serves the next request";
  }

  // A firmware stopped in its middle would leave the writer without one: the stop is refused
  // with a message, and the update runs to its end.
  void UpdateRunsThroughAStop() {
    // Set right before the request, after Prepare, so that the stop falls into the update and not
    // into a transfer of the preparation.
    stopAsked_ = true;
    const HOST_REPLY updated = Request(Operation::kFirmwareUpdate);
    // Without this check a run whose progress never showed a middle would pass without any stop
    // having been asked.
    ASSERT_TRUE(stopped_.load()) << "a stop was asked in its middle";
    EXPECT_GE(updated.code, 1) << updated.text;
    // At least one report after the refused one shows that the transfer went on. A good reply code
    // alone would not show it.
    EXPECT_GT(reportsAfterStop_.load(), 0) << "it went on";
    const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "正在更新固件程序，不能停止!"), messages.end());
    EXPECT_EQ(std::find(messages.begin(), messages.end(), "操作已取消"), messages.end());
    EXPECT_TRUE(adapter_->HoldsNewFirmware(*writer_)) << "the writer holds the whole firmware";
  }

  // The operator's stop, as the console answers it: the next progress report is refused, here
  // the first that comes between a transfer's start and its end.
  int AnswerEvent(const WCOM_EVENT_RECORD& event) {
    if (event.kind != WCOM_EVENT_PROGRESS) return 1;
    // The low 16 bits hold the amount done and the next 16 the total: 0x00640032 gives done 50 and
    // total 100. The shift binds tighter than the mask, so total is masked after shifting.
    const intptr_t done = event.value & 0xFFFF;
    const intptr_t total = event.value >> 16 & 0xFFFF;
    // Reports with nothing done yet, or with another text while stopText_ is set, are accepted and
    // left out of the count after the stop.
    if (done == 0 || (!stopText_.empty() && event.text != stopText_)) return 1;
    // The order of the two tests matters: exchange runs only for a report in the middle, so a
    // report of 100 out of 100 does not use up the stop. With 50 of 100 the flag is cleared and 0
    // returned; a following 60 of 100 finds it cleared, is accepted and counted. One request
    // therefore refuses one report.
    if (done < total && stopAsked_.exchange(false)) {
      stopped_ = true;
      return 0;
    }
    if (stopped_) ++reportsAfterStop_;
    return 1;
  }

  void StoppedAndRecovers(Operation operation) {
    stopAsked_ = true;
    const HOST_REPLY stopped = Request(operation);
    ASSERT_TRUE(stopped_.load()) << "the transfer was stopped in its middle";
    EXPECT_EQ(stopped.code, WRITER_E_CANCELLED) << stopped.text;
    EXPECT_EQ(stopped.json["errorMsg"].asString(), "用户已取消操作");
    // Has to be checked before the Prepare and the retry below: stopped_ stays true, so their
    // progress reports are counted as well.
    EXPECT_EQ(reportsAfterStop_.load(), 0) << "nothing more went to the writer";
    EXPECT_EQ(ListedState(host_, Id()), 1) << "the writer stays open";
    ASSERT_TRUE(adapter_->Prepare(operation, *writer_));
    // The stop was used up by the first attempt, so this one runs through without being refused.
    EXPECT_GE(Request(operation).code, 1) << "and serves the next request";
  }

  // The writer held the program the operation needs when another one was loaded (and its
  // download stopped): the operation is refused, the chip left as it was, until the loaded
  // program's download completes; then it runs on the loaded program.
  void RefusedUntilDownloaded(Operation operation, Fault fault) {
    // Taken while the chip is as Prepare left it, to prove later that the refused operation did
    // not touch it.
    const std::vector<uint8_t> before = adapter_->ChipMemory(*writer_);
    ASSERT_TRUE(adapter_->LoadAnotherProgram(*writer_));
    if (fault == Fault::kAnotherDownloadStopped) {
      // In the transfer of the program, whatever the download reads or sends before it.
      stopText_ = "正在下载程序...";
      // Set after LoadAnotherProgram, so that only the download that follows can meet the stop.
      stopAsked_ = true;
      const HOST_REPLY stopped = Request(Operation::kDownload);
      ASSERT_TRUE(stopped_.load()) << "the download was stopped in its middle";
      ASSERT_EQ(stopped.code, WRITER_E_CANCELLED) << stopped.text;
    }
    const HOST_REPLY refused = Request(operation);
    // The refusal is looked for in both places, the reply to the caller and the error event, and
    // the text must match exactly in each.
    EXPECT_EQ(refused.code, WRITER_E_CANNOT_WRITE) << refused.text;
    EXPECT_EQ(refused.json["errorMsg"].asString(), kDownloadAgainText);
    const std::vector<std::string> errors = host_.EventTexts(WCOM_EVENT_ERROR);
    EXPECT_NE(std::find(errors.begin(), errors.end(), kDownloadAgainText), errors.end()) << "the operator is told";
    EXPECT_EQ(adapter_->ChipMemory(*writer_), before) << "the chip was left as it was";

    // The stop is already used up, so this download completes. The operation's request is then
    // repeated unchanged, which leaves the download as the only difference between refusal and
    // acceptance.
    const HOST_REPLY downloaded = Request(Operation::kDownload);
    ASSERT_GE(downloaded.code, 1) << downloaded.text;
    const HOST_REPLY done = Request(operation);
    if (operation == Operation::kVerify) {
      // The chip holds the first program: compared with the loaded one, it differs.
      EXPECT_LT(done.code, 1) << done.text;
      // Two failures have to be told apart: WRITER_E_CANNOT_WRITE would mean that verify was still
      // refused, while any other failing code means that it got past the refusal.
      EXPECT_NE(done.code, WRITER_E_CANNOT_WRITE) << "the writer compared it";
      return;
    }
    ASSERT_GE(done.code, 1) << done.text;
    const std::vector<uint8_t> chip = adapter_->ChipMemory(*writer_);
    const std::vector<uint8_t> program = adapter_->AnotherProgram();
    ASSERT_GE(chip.size(), program.size());
    // Compared with AnotherProgram, not Program: a writer that still used the program from Prepare
    // would fail here.
    EXPECT_TRUE(std::equal(program.begin(), program.end(), chip.begin())) << "the chip holds the loaded program";
  }

  void ReleaseEndsCleanly(Operation operation) {
    adapter_->InjectFault(operation, Fault::kReleaseMidTransfer, *writer_);
    const Json::Value request = adapter_->Request(operation);
    // This reply only tells that the request was accepted. The transfer has to be still running
    // when the host is released, so its outcome is looked up later through ResultsOf.
    ASSERT_EQ(host_.Request(Targeted(request, Id()), true).code, 1);
    const uint32_t id = Id();
    ASSERT_TRUE(host_.WaitForEvent([id](const WCOM_EVENT_RECORD& e) {
      return e.kind == WCOM_EVENT_PROGRESS && e.deviceId == id;
    })) << "the transfer started";
    // The count from before Start is the target, so every thread the host added has to be gone,
    // not just those of the transfer.
    host_.Release();
    EXPECT_TRUE(testkit::ThreadsBackTo(threadsBefore_)) << "no thread is left";
    // No result at all is accepted, since the release may come before one is delivered. Here 0
    // means success, unlike the reply codes, where success is 1 or more.
    for (const WCOM_RESULT_RECORD& result : host_.ResultsOf(request["cmd"].asString())) {
      EXPECT_NE(result.json["errorCode"].asInt(), 0) << "a transfer cut short is no success";
    }
  }

  const CONFORMANCE_CASE& case_;
  // Members are destroyed in reverse order: writer_, which refers to the station, goes first, then
  // the host, then the station, and the adapter last. Keep this order when adding members.
  std::unique_ptr<IExecutorAdapter> adapter_;
  std::unique_ptr<testkit::CSimStation> station_;
  testhost::CTestHost host_;
  std::unique_ptr<CONFORMANCE_WRITER> writer_;
  size_t threadsBefore_ = 0;
  // Set before a stop is asked: only a transfer shown with this text is stopped.
  std::string stopText_;
  // Atomic because the test's code sets it and the event handler takes it, and the two may run on
  // different threads. The same holds for the two members below.
  std::atomic<bool> stopAsked_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<int> reportsAfterStop_{0};
};

}  // namespace

// These words appear in skip messages and in the printed test parameter. The switch has no
// default, so a compiler can warn when a new operation lacks its name; the last return serves
// values outside the enumeration.
const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::kOpen:
      return "open";
    case Operation::kDownload:
      return "download";
    case Operation::kBlankCheck:
      return "blank check";
    case Operation::kProgram:
      return "program";
    case Operation::kVerify:
      return "verify";
    case Operation::kReadBack:
      return "read back";
    case Operation::kErase:
      return "erase";
    case Operation::kFirmwareUpdate:
      return "firmware update";
  }
  return "";
}

// The words are chosen to follow "with", as in "program with a late failure".
const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kNone:
      return "no fault";
    case Fault::kNoReply:
      return "no reply";
    case Fault::kBadCheckByte:
      return "a bad check byte";
    case Fault::kFailingStatus:
      return "a failing status";
    case Fault::kUnplugMidTransfer:
      return "an unplug mid-transfer";
    case Fault::kReleaseMidTransfer:
      return "a release mid-transfer";
    case Fault::kStopMidTransfer:
      return "a stop mid-transfer";
    case Fault::kAnotherProgramLoaded:
      return "another program loaded";
    case Fault::kAnotherDownloadStopped:
      return "another program's download stopped";
    case Fault::kLateFailure:
      return "a late failure";
    case Fault::kRefusal:
      return "a refusal";
  }
  return "";
}

// On success bytes and the file hold the same data, so an adapter can use bytes as the expected
// chip image. An empty path is the only sign of failure, and bytes may have been changed by then.
std::string WriteChangedCopy(const std::string& path, std::vector<uint8_t>& bytes) {
  if (LoadFileBytes(path.c_str(), bytes) == 0) return {};
  // The cast keeps the low byte: index 1 gives 7 and index 37 gives 259, stored as 3. A file
  // shorter than 64 bytes is overwritten whole, and its length stays the same.
  for (size_t i = 0; i < std::min<size_t>(bytes.size(), 64); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  // The file name is fixed; the fresh folder is what keeps the copies of separate calls apart.
  const std::string copy = (testkit::MakeTestFolder() / "another.bin").string();
  return WriteFileBytes(copy.c_str(), bytes) != 0 ? copy : std::string();
}

const std::vector<CONFORMANCE_ROW>& ConformanceRows() { return kRows; }

std::vector<CONFORMANCE_CASE> ConformanceCases(const char* generation, const ADAPTER_FACTORY& adapter) {
  std::vector<CONFORMANCE_CASE> cases;
  // This adapter exists only to name its transports and is gone before the loop body runs. The
  // loop is sound because Transports returns its list by value. Each case keeps the factory and
  // makes its own adapter when it runs.
  for (const testkit::SimTransport transport : adapter()->Transports()) {
    // Rows that the generation cannot run are included too and show up as skipped. With 39 rows,
    // two transports give 78 cases.
    for (const CONFORMANCE_ROW& row : kRows) cases.push_back({generation, adapter, row, transport});
  }
  return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CONFORMANCE_CASE. Otherwise the parameter would be printed as raw bytes.
void PrintTo(const CONFORMANCE_CASE& c, std::ostream* out) {
  *out << c.generation << " on " << testkit::TransportName(c.transport) << ": "
       << OperationName(c.row.operation) << " with " << FaultName(c.row.fault);
}

std::string CaseName(const testing::TestParamInfo<CONFORMANCE_CASE>& info) {
  // The three parts are joined without a separator and must be valid in a GoogleTest name, so a
  // generation's name may hold no spaces or hyphens.
  return std::string(info.param.generation) + testkit::TransportName(info.param.transport) +
         info.param.row.name;
}

// The run is a temporary, so its host and station are torn down before the test body ends, also
// when a failed ASSERT left Run early.
TEST_P(ExecutorConformanceTest, OperationGivesItsResult) { CConformanceRun(GetParam()).Run(); }

}  // namespace conformance

}  // namespace velmora
