// The executor of the first MCU8 writer generation (HID "VID_0483&PID_5751" and serial
// writers): made with a three-step handshake, it runs the writer commands of the JSON command
// set on the writer's command thread, one at a time: program loads (local files and server
// programs), downloads, chip operations, buffer reads, device queries and firmware updates.
// Every step is told to the host as a message, every failure as an error text.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "mcu8/MCU8ExecutorBase.h"
#include "mcu8/MCU8Protocol_V0.h"
#include "mcu8/Mcu8DownloadContext.h"
#include "mcu8/MonitorReportSink.h"
#include "mcu8/MonitoredWriter.h"
#include "mcu8/UserConfig.h"
#include "mcu8/WriteMonitorDlg.h"
#include "program/ProgramRecords.h"

namespace velmora::mcu8v0 {

// Where the writer firmware of each version is kept, under the program folder.
inline constexpr char kFirmwareStore[] = "MCU8/firmdata";

class CMCU8Executor final : public CMCU8ExecutorBase, public IMonitoredWriter {
 public:
  // The executor once the writer answered the identify request, took the host number and
  // told its firmware version; null when a step failed (the device stays open for the
  // caller) or for a null argument (E_INVALIDARG). timeouts are the exchanges' from the start.
  static CProtocolExecutor* Create(CCmdQueue* writer, IDeviceObj* device);
  static CProtocolExecutor* Create(CCmdQueue* writer, IDeviceObj* device, const MCU8_TIMEOUTS& timeouts);

  ~CMCU8Executor() override;

  // Writer number and device number, then the tool version, "firmware,model", "mcu8.V0", the
  // writer id in hexadecimal and the data catalog "MCU8".
  void GetInfo(EXECUTOR_INFO& info) override;
  // Buffer 0 is the loaded program as a chip holds it (MCU8_DOWNLOAD_CTX::ShownProgram); the
  // others are the base's.
  const std::vector<uint8_t>* GetBuffer(int bufferId, uint32_t& size) override;
  int IsSupported(const char* command) override;
  [[nodiscard]] int Execute(int checkOnly, const Json::Value& command, Json::Value& result) override;

  // Before the first command: the writer's identity (firmware 04.14 and later). 1 or the
  // failure.
  [[nodiscard]] int CheckDevice();
  // The write monitor's road to the writer: 0 enters monitor mode, 1 leaves it, any other
  // mode hands every report that waits to the sink. Positive when done; 0 once the writer is
  // removed.
  [[nodiscard]] int SetMonitorMode(IMonitorReportSink& sink, int mode) override;
  [[nodiscard]] int ReadProgramSummary(PROGRAM_SUMMARY& summary) override;
  [[nodiscard]] int QueryMonitorState(MONITOR_STATE& state) override;
  int IsCancelled() const override { return CProtocolExecutor::IsCancelled(); }
  IWriterManager* GetOwner() override;
  // The write monitor's tick (tests make it short).
  void SetMonitorTick(uint32_t milliseconds) { monitorTickMs_ = milliseconds; }

  // Makes the program current: copies it with its body into the context (the ticket with it)
  // and reads the chip's description, Pro options and the program's data block. 1; -34 when
  // they cannot be read; 0 (E_INVALIDARG) for a negative write count or a ticket still pending.
  [[nodiscard]] int AnalyseProgram(const EXECUTOR_INFO& writer, int32_t writeCount,
                                   std::unique_ptr<WRITE_TICKET> ticket, const PROGRAM_INFO& program,
                                   const BODY_XML& body, Json::Value& result);
  // The program's "HexData" block (with the chip groups' recomputed checksums): 1, or 0 when it
  // has none. Reads the chip description already in the context.
  [[nodiscard]] int ParseProgramContainer(const PROGRAM_INFO& program, HEX_DATA_INFO& hexData) override;

  // Flashes the package of that version of the firmware store ("MCU8/firmdata/<version>"): 1,
  // and from then on every command answers -48; else the failure, reported. A version that is
  // no plain folder name reads nothing and sends nothing.
  [[nodiscard]] int UpdateFirmware(const std::string& version, const Json::Value& request);
  // The package "vlpkgs" of the model's suffix in the version's folder.
  [[nodiscard]] bool LoadFirmwarePackage(const std::string& version, PROGRAM_BUFFER& package);
  // The timing data of the program's chip and package for the writer's firmware; false with
  // the reason as the error text.
  [[nodiscard]] bool LoadTimingFile(PROGRAM_BUFFER& timing);

  CMCU8Protocol_V0& Protocol() { return protocol_; }
  MCU8_DOWNLOAD_CTX& DownloadContext() { return ctx_; }

 private:
  using OPERATION = int (CMCU8Executor::*)(int checkOnly, const Json::Value& request, Json::Value& result);
  struct COMMAND {
    const char* name;
    OPERATION run;
    // Named by IsSupported; a command that is not still runs.
    bool listed;
  };
  static const COMMAND kCommands[];

  CMCU8Executor(CCmdQueue* writer, IDeviceObj* device);

  // The commands.
  [[nodiscard]] int ProgramLoad(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int WriterDownload(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int ChipWrite(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int QueryDevInfo(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int FirmUpdate(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int BufferRead(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int ChipCheckEmpty(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int ChipVerify(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int DevAttrCommand(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int DevSendCmd(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int GenerateVLNFile(int checkOnly, const Json::Value& request, Json::Value& result);
  // The station dialog, then the write monitor until the operator closes it: 1 either way.
  [[nodiscard]] int WriteWatch(int checkOnly, const Json::Value& request, Json::Value& result);

  // Program load.
  [[nodiscard]] int FetchServerProgram(const std::string& programId, const std::string& designId,
                                       int32_t writeCount, Json::Value& result);
  // The checksums of the program file, the writer's buffer or the chip just read.
  void BuildChecksumView(int bufferNumber) override;

  // Download.
  [[nodiscard]] int DownloadSteps(const Json::Value& request);
  // The 32-bit series' choice of parts: 1 to go on, 0 when the program does not match it.
  [[nodiscard]] int CheckDownloadChoices();
  // The separate-boot model's boot check: 1 to go on, 0 when the operator chose a boot merge.
  [[nodiscard]] int CheckSeparateBoot();
  [[nodiscard]] int SendTiming(const Json::Value& request);
  [[nodiscard]] int SendProgram(const Json::Value& request);
  // The program data a download sends, and the CRC its closing record carries (0 for none).
  std::span<const uint8_t> ProgramBytes() const;
  uint32_t ProgramCrc() const;
  // Whether the record of the writer's last finished download is the loaded program's.
  bool WriterHoldsLoadedProgram() override;
  [[nodiscard]] int SendOptions();
  std::string RollCodeText(const char* key, int column);

  // Chip reads.
  [[nodiscard]] int ReadWriterData(const Json::Value& request, Json::Value& result);
  [[nodiscard]] int ReadChipData(int bufferId, const Json::Value& request, Json::Value& result);
  // What a read of a loaded program brings: twice the body's read space; without one, 8196.
  uint32_t ReadSize() const;
  void PutReadData(int bufferId, const Json::Value& request, Json::Value& result);

  const char* ModelSuffix() const;

  CMCU8Protocol_V0 protocol_;
  int deviceChecked_ = 0;
  // Read by the checks on the requesting thread too.
  std::atomic<int> firmwareUpdated_{0};
  MCU8_DOWNLOAD_CTX ctx_;
  uint32_t monitorTickMs_ = CWriteMonitorDlg::kTickMs;
};

}  // namespace velmora::mcu8v0
