// The executor of the second MCU8 writer generation (HID "VID_0484&PID_5753"): made once the
// writer answered the identify handshake, it reads the writer's device information before the
// first command, answers "query.devinfo", flashes firmware from the program folder's store
// ("firm.update"), and serves the memory viewer with the writer buffer's program data. Every
// step is told to the host as a message, every failure as an error text.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mcu8/MCU8ExecutorBase.h"
#include "mcu8/Mcu8DownloadContext.h"
#include "mcu8/UserConfig.h"
#include "mcu8v1/FirmwareList.h"
#include "mcu8v1/MCU8Protocol_V1.h"
#include "mcu8v1/Mcu8V1Messages.h"
#include "program/ProgramRecords.h"

namespace velmora::mcu8v1 {

// A firmware or boot loader version as the writer shows it ("x.y.z" of its BCD digits).
std::string BcdVersionText(uint32_t version);

// What LoadTimingFile and LoadFirmwareFiles answer.
enum class TIMING_FILE { kLoaded = 0, kNotFound = 1, kUnusable = 2 };
// What CheckFirmwareVersion answers.
enum class FIRMWARE_CHECK { kGoOn = 0, kUpdate = 1, kStop = 3 };

class CMCU8Executor_V1 final : public mcu8v0::CMCU8ExecutorBase {
 public:
  // A chip command: its one operation and what the operator is told.
  struct CHIP_COMMAND {
    uint8_t operation;
    const char* startNote;
    const char* transferText;
    const char* successNote;
    const char* errorText;
  };

  // The executor once the writer answered the handshake, with the tool's version number;
  // null when it did not (the device stays open for the caller) or for a null argument
  // (E_INVALIDARG). timeouts are the exchanges' from the start.
  static CProtocolExecutor* Create(CCmdQueue* writer, IDeviceObj* device);
  static CProtocolExecutor* Create(CCmdQueue* writer, IDeviceObj* device, const MCU8V1_TIMEOUTS& timeouts);

  ~CMCU8Executor_V1() override;

  // Writer number and device number, then the tool version with thousands separators, the
  // firmware version as a number, "mcu8.V0", the writer id in hexadecimal and "MCU8".
  void GetInfo(EXECUTOR_INFO& info) override;
  // 0: the loaded program as a chip holds it (MCU8_DOWNLOAD_CTX::ShownProgram); 1: the program data of the
  // writer buffer (parsed again from the raw buffer while a read refreshes it), with the raw
  // buffer's size; the others the base's. Takes the buffer lock itself.
  const std::vector<uint8_t>* GetBuffer(int bufferId, uint32_t& size) override;
  int IsSupported(const char* command) override;
  [[nodiscard]] int Execute(int checkOnly, const Json::Value& command, Json::Value& result) override;
  // The loaded program's range (only its start without a last pointer); without a program,
  // the largest of the writer buffer's program data and the chips' buffers.
  [[nodiscard]] int GetAddressRange(uint32_t* first, uint32_t* last) override;

  // Before every command but "firm.update" until it was read: the writer's device
  // information. 1, or -35 when the operator stopped the read. A writer whose information
  // cannot be read is served, the operator told to update its firmware, and read again at the
  // next command: one fault must not leave it without its chip list for good.
  int CheckDevice();
  // The device-information block into buffer 18: 1, -34 for a broken exchange, -35 when
  // stopped, -36 else.
  [[nodiscard]] int ReadWriterInfo();
  // A block of the kind into the buffer (emptied first), the progress shown with the text,
  // waiting timeoutMs for the first answer (0: the exchanges' own): ReadData's answer, the
  // writer's status in *status.
  [[nodiscard]] int ReadBlock(uint8_t kind, int bufferId, const char* statusText, uint32_t total, int* status,
                              uint32_t timeoutMs = 0);
  // While set, the writer buffer's program data and list are parsed again whenever buffer 1
  // is asked for.
  void SetWriterRefresh(bool refreshing) { writerRefresh_.store(refreshing ? 1 : 0); }

  // The package for "writer.download" (see BuildDownloadPackage): 1; 0 or
  // kPackageWithoutImage with the reason kept when the imported user configuration does not
  // fit or HEX text has no image.
  [[nodiscard]] int BuildDownloadPackage(std::vector<uint8_t>& out);

  // The file of the first entry whose chips name the loaded body (both sides upper case):
  // 1, or 0 with file empty.
  [[nodiscard]] int FindFirmwareForBody(const std::vector<FIRMWARE_ENTRY>& list, std::string& file) const;
  // The first file of the version's "firmware.xml" in "MCU8/firmdata/<version>", as the
  // firmware: 1, or 0 with the reason kept.
  [[nodiscard]] int FindFirmwareFile(const std::string& version, PROGRAM_BUFFER& firmware);
  // The loaded chip's timing file of the writer's firmware version, from the store's folder of
  // that version ("%06x") wherever it lies: loaded, not found, or unusable (cannot be read,
  // is no version record, or belongs to another firmware), the reason kept.
  [[nodiscard]] TIMING_FILE LoadTimingFile(PROGRAM_BUFFER& timing);
  // The loaded chip's timing file of the newest version of the store (folders by their
  // leading decimal number, names sorted first, so equal numbers resolve the same everywhere).
  [[nodiscard]] TIMING_FILE LoadFirmwareFiles(PROGRAM_BUFFER& timing, std::string& version);
  // Before a download: whether the writer's firmware serves the chip and is new enough, the
  // operator asked (OK or Cancel, system-modal) when it is not.
  [[nodiscard]] FIRMWARE_CHECK CheckFirmwareVersion(PROGRAM_BUFFER& timing);
  // Flashes the first file of the version's folder: 1, and from then on every command answers
  // -48; else the failure, reported. A version that is no plain folder name reads nothing and
  // sends nothing.
  [[nodiscard]] int UpdateFirmware(const std::string& version, const Json::Value& request);

  // Makes the program current: copies it with its body into the context (the ticket with it),
  // reads the chip's description, Pro options and the program's data block, and takes the
  // serial-number limit and the IRC-trim address. 1; -34 when they cannot be read; 0
  // (E_INVALIDARG) for a negative write count or a ticket still pending.
  [[nodiscard]] int AnalyseProgram(const EXECUTOR_INFO& writer, int32_t writeCount,
                                   std::unique_ptr<WRITE_TICKET> ticket, const PROGRAM_INFO& program,
                                   const BODY_XML& body, Json::Value& result);
  // Fetches the granted program, loads it through a private temporary file (removed again) and
  // analyses it; a server request's first HEX address becomes the body's start and the
  // request's "start_addr". The analysis's answer, or 0.
  [[nodiscard]] int LoadProgramData(const std::string& programId, const std::string& designId,
                                    int32_t writeCount, const Json::Value& request, Json::Value& result);
  // The program's "HexData" block with the checksums the chip's group computes: 1, or 0 when it
  // has none. Reads the chip description already in the context.
  [[nodiscard]] int ParseProgramContainer(const PROGRAM_INFO& program,
                                          mcu8v0::HEX_DATA_INFO& hexData) override;
  // The two IRC families' trim address from the program's code options; always 1.
  int SelectIrcTrimAddress() override;
  // 1 when the program brings a boot loader (MCU8_DOWNLOAD_CTX::HasBootInProgram); else 0.
  [[nodiscard]] int HasBootData();

  // A new grant for a server program whose last one was used: LoadProgramData's answer; a grant
  // whose program then fails is reported to the server with that failure.
  [[nodiscard]] int RenewGrant(const Json::Value& request, Json::Value& result);
  // Each download asks anew: no option choice, imported configuration or boot file of an
  // earlier one goes with it.
  void ForgetDownloadChoices();
  // "writer.download" once queued, step by step; the reply's "program_id" and "write_num" when
  // the package went. Some steps answer 0 after a box, without touching the writer.
  [[nodiscard]] int AskDownloadOptionsA();
  [[nodiscard]] int AskDownloadOptionsB();
  [[nodiscard]] int AskDownloadOptionsC();
  // Under the write-finished notice: the firmware checked (and updated, which ends the
  // download), the package and the writer configuration sent. downloaded is what the notice
  // reports: the package transfer's result.
  [[nodiscard]] int DownloadSteps(const Json::Value& request, int32_t& downloaded);
  // The block to the writer with its progress: WriteData's answer, the writer's status in
  // *status.
  [[nodiscard]] int SendBlock(const std::vector<uint8_t>& block, const char* statusText,
                              const Json::Value& request, int* status = nullptr);
  // A copy of the package in "backups" of the program folder; told, never failing the download.
  void BackupProject(const std::vector<uint8_t>& package);

  // The writer's log into buffer 19 and kept: the read's answer, -34 for a broken exchange, -36
  // else.
  [[nodiscard]] int ReadLog();
  // The log as "Log/Log_<seconds>.bin" of the program folder and in the write-log store.
  void BackupLog(const std::vector<uint8_t>& log);

  // One command message; 1 when the writer did it (a blank check that found data too), else -36
  // with the writer's reason.
  [[nodiscard]] int RunChipCommand(const CHIP_COMMAND& command, const Json::Value& request);

  // Before a download is queued: the erase mode (3, or 2 for a page erase) and the reset-pin
  // level (1) of the package, asked in the erase dialog for the chips that offer a choice.
  // 1; 0 without a valid program or when the operator cancelled.
  [[nodiscard]] int AskEraseSettings();

  // The tool's version number that the writer's identity shows; Create takes the data access's.
  void SetToolNumber(uint16_t number) { toolNumber_ = number; }
  CMCU8Protocol_V1& Protocol() { return protocol_; }
  mcu8v0::MCU8_DOWNLOAD_CTX& DownloadContext() { return ctx_; }
  // A copy, since the executing thread fills it.
  MCU8_DEVICE_INFO DeviceInfo();
  int IsFirmwareUpdated() const { return firmwareUpdated_.load(); }

 protected:
  // The checksums of the program file, the writer's buffer or the chip just read.
  void BuildChecksumView(int bufferNumber) override;

 private:
  using OPERATION = int (CMCU8Executor_V1::*)(int checkOnly, const Json::Value& request, Json::Value& result);
  struct COMMAND {
    const char* name;
    OPERATION run;
  };
  static const COMMAND kCommands[];

  CMCU8Executor_V1(CCmdQueue* writer, IDeviceObj* device);

  // The commands.
  [[nodiscard]] int ProgramLoad(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int QueryDevInfo(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int FirmUpdate(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int DevAttrCommand(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int GenerateVLNFile(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int WriterDownload(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int ChipWrite(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int ChipCheckEmpty(int checkOnly, const Json::Value& request, Json::Value& result);
  // "write.watch": this writer's erase.
  [[nodiscard]] int ChipErase(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int ChipVerify(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int BufferRead(int checkOnly, const Json::Value& request, Json::Value& result);

  // Reads: the writer buffer (its program data parsed and its checksums shown), or a chip's data.
  [[nodiscard]] int ReadWriterBuffer(const Json::Value& request, Json::Value& result);
  [[nodiscard]] int ReadChipData(const Json::Value& request, Json::Value& result);
  // Whether the loaded chip's writer gives its buffer.
  bool WriterBufferReadable() const;
  // Whether the program item of the writer's buffer is the one the loaded program's package
  // carries; false when the chip's writer buffer cannot be read.
  bool WriterHoldsLoadedProgram() override;
  // Twice the body's read space with a loaded program; without one, 8196.
  uint32_t ReadSize();
  // "bufferid", and with "retdata" the bytes read as hexadecimal text.
  void PutReadData(int bufferId, const Json::Value& request, Json::Value& result);

  // The buffer a read of that id fills, as received; null for an id without one.
  std::vector<uint8_t>* RawBuffer(int bufferId);
  // The writer buffer's program data and list from the raw buffer; the lock is held.
  void ParseWriterBuffer();
  // The store's version folder's list, and the chip's timing file in it.
  TIMING_FILE LoadTimingFrom(const std::string& folder, PROGRAM_BUFFER& timing);
  // An OK or Cancel box, system-modal: true for OK.
  static bool AskOkCancel(const char* text);

  CMCU8Protocol_V1 protocol_;
  uint16_t toolNumber_ = 0;
  // Set once the device information was checked (read or not), and once it was read.
  int deviceChecked_ = 0;
  int deviceInfoRead_ = 0;
  // Read by the checks on the requesting thread too.
  std::atomic<int> firmwareUpdated_{0};
  std::atomic<int> writerRefresh_{0};
  mcu8v0::MCU8_DOWNLOAD_CTX ctx_;
  // Written on the executing thread under the buffer lock; the host reads them under it.
  MCU8_DEVICE_INFO deviceInfo_;
  BUFFER_HEADER writerBufferHeader_;
  std::vector<BUFFER_ENTRY> writerBufferList_;
  std::vector<FIRMWARE_ENTRY> firmwareList_;
  // The last package built for a download.
  std::vector<uint8_t> downloadPackage_;
};

}  // namespace velmora::mcu8v1
