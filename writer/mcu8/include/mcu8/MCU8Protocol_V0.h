// The frame layer of a version 0 MCU8 writer: one method per command, each an exchange of one
// request and one reply (or of acknowledged chunks, or of read packets), keeping what the
// writer reports. Used on the writer's command thread only; the abort flag and the manager's
// stop event end transfers and long replies from outside.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "mcu8/Mcu8Frame.h"
#include "mcu8/Mcu8Records.h"
#include "mcu8/ReplyReader.h"
#include "mcu8/UserConfig.h"
#include "program/BodyFiles.h"
#include "program/BodyInfo.h"
#include "program/ProgramRecords.h"
#include "writer/DataSocket.h"
#include "writer/WriterProtocol.h"

namespace velmora::mcu8v0 {

// What a writer says when a command needs newer firmware (04.14).
inline constexpr char kFirmwareTooOldText[] = "烧录器固件版本不支持该操作!";

class CMCU8Protocol_V0 : public CWriterProtocol {
 public:
  // Neither is owned.
  CMCU8Protocol_V0(IWriterManager* owner, IDeviceObj* device);
  ~CMCU8Protocol_V0() override = default;

  // 1 for a version 0 writer's path: a HID path of its vendor and product, or a serial port.
  static int IsDevicePath(const char* path);

  // "04.14" for firmware 0x0414.
  const char* GetFirmwareVersionText() override;
  // "Quorvel" (model 1), "Pellarin" (model 2), else "Kordane".
  const char* GetWriterModelName() override;

  void SetTimeouts(const MCU8_TIMEOUTS& timeouts) { timeouts_ = timeouts; }
  // Also drops what a serial read carried: it came before the flushed bytes.
  void ResetError() override;

  // Every command answers 1 on success; 0 with the thread's last error E_INVALIDARG for no
  // device or a missing argument; else the negative error, kept as the error code: -1, -2 and
  // -34 from the exchange (-2 also for a transfer the writer's removal ended), -35 for a
  // transfer the sink or the manager's stop cancelled, -36 for a request the writer refused
  // with a status (its text kept), -53 (nothing sent) for a command behind the firmware gate
  // on firmware older than 04.14, or what the device's write said. A writer's status frame
  // answers whatever request it follows; a command with a status out takes its status there.

  // The reply of one exchange (see ReadAnswerFrom): the first frame with one of the codes, or
  // a writer's status frame, or, when no code is given, any frame but a monitor report. Frames
  // before it are dropped.
  [[nodiscard]] int ReadReply(ReplyBuffer& reply, uint32_t timeoutMs,
                              std::initializer_list<uint8_t> codes = {});
  // One free exchange ("dev.sendcmd"): the low 8 bits of length give the payload bytes; the
  // reply's code is not compared.
  [[nodiscard]] int SendCommand(uint8_t command, const uint8_t* payload, int length, ReplyBuffer& reply,
                                uint32_t timeoutMs);

  [[nodiscard]] int SendHostParameter(uint16_t number);
  // Takes the model from a reply 5A 80 with a known type code; another correct reply keeps it.
  [[nodiscard]] int IdentifyWriter();
  // The firmware version; one chip channel from then on.
  [[nodiscard]] int ReadDeviceState(uint16_t version);
  [[nodiscard]] int ReadDeviceInfo();
  [[nodiscard]] int ReadProgramSummary(PROGRAM_SUMMARY* summary);
  [[nodiscard]] int SendUserConfig(const uint8_t* bytes, int count);
  [[nodiscard]] int SendWriteConfig(const PRO_OPTION& options, const BODY_INFO& body);
  [[nodiscard]] int FinishDownload(const DOWNLOAD_RECORD& record);
  [[nodiscard]] int QueryMonitorState(MONITOR_STATE* state);
  [[nodiscard]] int StartMonitor();
  [[nodiscard]] int StopMonitor();
  [[nodiscard]] int ReadUserConfig();
  [[nodiscard]] int SendModelInfo(const BODY_INFO& body);
  // The status (0 none) of the chip operation, normalised.
  [[nodiscard]] int CheckEmpty(int* status);
  [[nodiscard]] int WriteChip(int* status, uint32_t* value);
  [[nodiscard]] int VerifyChip(int* status);
  // Packets go to the sink until a shorter one or an end frame; a sink that refuses or the
  // manager's stop answer -35, the writer's removal -2. A chip read of a loaded program names
  // the bytes it must bring (twice the body's read space; 0 without a program): when silence,
  // something that is no frame, a shorter packet or an end frame without a failing status ends
  // it before them, it answers -34, the bytes read staying with the sink.
  [[nodiscard]] int ReadChip(IWDataSocket* sink, int* status, TRANSFER_CONTEXT* context,
                             uint32_t programBytes = 0);
  [[nodiscard]] int ReadWriterBuffer(IWDataSocket* sink, int* status, TRANSFER_CONTEXT* context);
  // Chunks of 256 bytes, each acknowledged and reported to the sink (which may be null), then
  // the closing frame.
  [[nodiscard]] int DownloadFirmware(const uint8_t* data, int count, IWDataSocket* sink,
                                     TRANSFER_CONTEXT* context);
  [[nodiscard]] int DownloadProgram(const uint8_t* data, int count, IWDataSocket* sink,
                                    TRANSFER_CONTEXT* context);
  [[nodiscard]] int DownloadTiming(const uint8_t* data, int count, IWDataSocket* sink,
                                   TRANSFER_CONTEXT* context);
  [[nodiscard]] int SendRollCode(const ROLL_CODE& settings);
  [[nodiscard]] int VerifyTiming(const char* chipName);
  [[nodiscard]] int SendChipInfo(const char* chipName, const char* package);
  [[nodiscard]] int SendCodeOption(uint32_t word);
  [[nodiscard]] int SendCodeOptionEx(const PROGRAM_CODE_OPTIONS& options);
  // One report the writer sent unasked in monitor mode; only the error code is cleared first.
  // Nothing else answers this wait.
  [[nodiscard]] int WaitMonitorReport(MONITOR_REPORT* report);
  // True once a monitor report came while another reply was waited for: the writer is still in
  // the monitor mode an earlier session left it in.
  bool MonitorReportsSeen() const { return monitorReportsSeen_; }

  int32_t Model() const { return model_; }
  uint16_t HostNumber() const { return hostNumber_; }
  uint16_t FirmwareVersion() const { return firmwareVersion_; }
  // What the writer runs once a firmware update went through.
  void SetFirmwareVersion(uint16_t version) { firmwareVersion_ = version; }
  const uint8_t* WriterIdBytes() const { return writerIdBytes_; }
  uint32_t FirmwareProgramVersion() const { return firmwareProgramVersion_; }
  uint32_t TimingProgramVersion() const { return timingProgramVersion_; }
  // The last reply to 0x0F, header and check byte included; all 0xFF before.
  const uint8_t* UserConfigFrame() const { return userConfigFrame_; }

 protected:
  // Keeps the failure as the error code. A reply that did not come (whole) in time may still
  // come: the next request waits for it to pass first.
  [[nodiscard]] int Fail(int code);
  // A request went unanswered, also where silence is an answer: its reply may still come.
  void NoteUnanswered();
  // Writes a request: the count written, or the failure kept. After a request went unanswered
  // the writer is first asked the resynchronising request, and whatever comes before that
  // request's own answer is dropped: a writer answers in order, so a late reply comes first.
  [[nodiscard]] int WriteRequest(const REQUEST_FRAME& request);
  // The request that resynchronises and a test for its own answer: the device state (a 7-byte
  // frame with the firmware version, as far as it is known).
  virtual REQUEST_FRAME ResyncRequest() const;
  virtual bool IsResyncAnswer(const ReplyBuffer& reply) const;
  // The codes of the frames with which the writer refuses a request (0x81, 0x8D), and the
  // status such a frame carries: false when it is too short to carry one.
  virtual bool IsStatusFrame(uint8_t code) const;
  virtual bool FrameStatus(const ReplyBuffer& reply, int& status) const;
  // When the reply is a status frame that the request did not ask for (code; 0 for any): -36
  // kept with the status's text when it refuses, -34 when it says nothing failed to a request
  // that asked for something else or is broken. 0 when the reply is no refusal.
  [[nodiscard]] int Refusal(ReplyBuffer& reply, uint8_t code);
  // The first frame that passes the test, within the time; the stop and the serial carry as for
  // every reply.
  [[nodiscard]] int ReadFrame(ReplyBuffer& reply, uint32_t timeoutMs, const ANSWER_TEST& answers);
  // A transfer ended from outside: -2 kept when the writer was removed or closed, whoever else
  // asked (its removal is no cancel of the operator's); else -35, kept when keep is set (not
  // when only the progress sink refused).
  [[nodiscard]] int Interrupted(bool keep);
  // The writer's removal, or the manager's stop within that many milliseconds: the
  // interruption (kept); 0 to go on.
  [[nodiscard]] int Pause(uint32_t pauseMs);

 private:
  // Writes the request and reads one reply with one of the codes (none: any): 1, or the
  // failure kept as the error code.
  [[nodiscard]] int Exchange(const REQUEST_FRAME& request, ReplyBuffer& reply, uint32_t replyMs,
                             std::initializer_list<uint8_t> codes = {});
  // The identify exchange: any reply with a right check byte.
  [[nodiscard]] int Identify(ReplyBuffer& reply);
  // An exchange whose reply must be n bytes long (0: its own length) and carry the code (0: any).
  [[nodiscard]] int Ask(const REQUEST_FRAME& request, uint32_t n, uint8_t code, ReplyBuffer& reply);
  [[nodiscard]] int Ask(const REQUEST_FRAME& request, uint32_t n, uint8_t code);
  // 1 when the firmware knows the gated commands, else -53 kept with its text.
  [[nodiscard]] int PassGate();
  bool Stopped();
  [[nodiscard]] int ChipOperation(uint8_t command, uint32_t replyMs, int* status, uint32_t* value);
  [[nodiscard]] int ChunkTransfer(uint8_t command, const uint8_t* data, int count, IWDataSocket* sink,
                                  TRANSFER_CONTEXT* context);
  [[nodiscard]] int Download(uint8_t chunkCommand, uint8_t closingCommand, const uint8_t* data, int count,
                             IWDataSocket* sink, TRANSFER_CONTEXT* context);
  [[nodiscard]] int ReadLoop(uint8_t command, uint8_t dataCode, uint8_t endCode, uint32_t expectedBytes,
                             IWDataSocket* sink, int* status, TRANSFER_CONTEXT* context);
  // A read stopped before the writer's end leaves the writer in its middle, where the next
  // read's first request would only go on with it: another request ends it first.
  void EndUnfinishedRead();
  // Asks the resynchronising request and drops what comes before its answer: 1, or the failure.
  [[nodiscard]] int Resynchronise();

  int32_t model_ = 0;
  uint16_t hostNumber_ = 0;
  uint16_t firmwareVersion_ = 0;
  uint8_t writerIdBytes_[12] = {};
  uint32_t firmwareProgramVersion_ = 0;
  uint32_t timingProgramVersion_ = 0;
  uint8_t userConfigFrame_[kUserConfigReplySize];
  std::string firmwareVersionText_;
  MCU8_TIMEOUTS timeouts_;
  // Whether a reply may still come late, and how long the last reply was waited for.
  bool lateReplyPossible_ = false;
  uint32_t lastWaitMs_ = 0;
  CARRIED_BYTES carried_;
  bool monitorReportsSeen_ = false;
  bool readLeftOpen_ = false;
};

}  // namespace velmora::mcu8v0
