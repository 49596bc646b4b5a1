// The base of every writer generation's executor: the connection to the writer's queue and
// the host, the buffers that reads from the writer and its chips fill (and that the host's
// memory viewer reads), progress and message reporters, a program's script hooks and the
// commands every executor understands: "NextDifference", "SaveBufferToFile", "UploadLog".
#pragma once

#include <json/value.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/ErrorSupport.h"
#include "program/DownloadContext.h"
#include "velmora/WriterCommander.h"
#include "writer/CmdQueue.h"
#include "writer/DataSocket.h"
#include "writer/Devices.h"
#include "writer/WriterProtocol.h"

namespace velmora {

// Buffer ids: 0 the program, 1 the writer, 2 to 17 the chips, 18 the writer information,
// 19 the writer's log.
constexpr int BUFFER_PROGRAM = 0;
constexpr int BUFFER_WRITER = 1;
constexpr int BUFFER_FIRST_CHIP = 2;
constexpr int BUFFER_CHIP_COUNT = 16;
constexpr int BUFFER_WRITER_INFO = 18;
constexpr int BUFFER_LOG = 19;

// "program" for 0, "writer" for 1, "chip<n>" (n = id - 1) for any other id.
std::string BufferIdToName(int bufferId);

class CProtocolExecutor : public CErrorSupport, public IMemoryAccess, public IWDataSocket {
 public:
  // None of the four is owned here but the device, which Release closes.
  CProtocolExecutor(CCmdQueue* writer, IDeviceObj* device, CWriterProtocol* protocol,
                    BASE_DOWNLOAD_CTX* context);
  CProtocolExecutor(const CProtocolExecutor&) = delete;
  CProtocolExecutor& operator=(const CProtocolExecutor&) = delete;

  // The own text; else the code's text; else the frame layer's.
  const char* GetErrorText() override;
  // Runs the program's hook script of that name at the host: the host's answer (nonzero: the
  // script took the operation over), 0 when there is none or it was not run.
  [[nodiscard]] virtual int RunScriptHook(const char* hookName);
  // Replaces "$(name)" tokens ("$", blanks, "(", name, ")") by the script variables.
  virtual void ExpandScript(std::string& text);
  // 1 and the value of a script variable, 0 when nobody knows the name.
  [[nodiscard]] virtual int GetScriptVariable(const char* name, std::string& value);
  ~CProtocolExecutor() override;
  // Owner, writer number and device number; the derived executors fill the texts.
  virtual void GetInfo(EXECUTOR_INFO& info);
  // The buffer and the size to show for it, or null (size 0). Callers hold BufferLock().
  virtual const std::vector<uint8_t>* GetBuffer(int bufferId, uint32_t& size);
  // Closes the device and deletes the executor.
  virtual void Release();
  virtual int IsSupported(const char* command);
  [[nodiscard]] virtual int Execute(int checkOnly, const Json::Value& command, Json::Value& result);

  // IMemoryAccess: reads serialised with the buffers' changes; writing is not supported.
  [[nodiscard]] int GetAddressRange(uint32_t* first, uint32_t* last) override;
  [[nodiscard]] int GetChipAddressRange(uint32_t* first, uint32_t* last) override;
  int GetAddressState(int bufferId, uint32_t offset) override;
  [[nodiscard]] int ReadMemory(int bufferId, uint32_t offset, uint8_t* destination, uint32_t count) override;
  [[nodiscard]] int WriteMemory(int bufferId, uint32_t offset, const uint8_t* bytes, uint32_t count) override;

  // IWDataSocket: received bytes go to the receiving buffer; both report progress.
  [[nodiscard]] int OnDataReceived(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT* transfer) override;
  [[nodiscard]] int OnDataSent(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT* transfer) override;

  // Reporters: 1 to go on, 0 to stop (host said no, writer removed, queue stopping).
  int ReportProgress(const char* text, int done, int total);
  int ReportFormat(int kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int ReportText(int kind, const char* text);
  int ReportBufferChanged(int bufferId);

  // 1 with the file's bytes as a buffer named name, 0 when it cannot be read.
  [[nodiscard]] int LoadFirmwareFile(const char* path, const char* name, PROGRAM_BUFFER& file);
  // The host's "rollcode" view cell, at most 128 bytes; empty when the host has none.
  std::string GetRollCodeText(const char* key, int column);
  // Whether a chip may be written with, or compared with, the loaded program: 1 when the writer
  // holds it; else -52, reported with the operator told to download it again. What this
  // session does not know is asked of the writer (WriterHoldsLoadedProgram) once.
  [[nodiscard]] int RequireHeldProgram();

  // 1 for an option word that the program's chip family reserves.
  int IsReservedAddress(uint32_t address);
  void GetFamilyAddressRange(uint32_t* first, uint32_t* last);
  // "writer" 1, "file"/"program" 0, "chip<N>"/"dev<N>" N + 1 for a decimal N from 1 to the
  // channel count, anything else (a channel the writer lacks too) -1.
  int BufferIdFromName(const char* name);

  // Set when the writer is removed: commands answer -40, reports 0.
  void SetCancel() { cancel_.store(1); }
  int IsCancelled() const { return cancel_.load(); }
  int IsHookRunning() const { return hookRunning_.load(); }
  CWriterProtocol* GetProtocol() const { return protocol_; }
  IDeviceObj* GetDevice() const { return device_; }
  CCmdQueue* GetWriter() const { return writer_; }

 protected:
  struct DISPLAY_STATE {
    int masked = 0;
    uint8_t fill = 0;
  };

  // Held by whoever changes a buffer (or the program behind buffer 0) and by the readers.
  std::unique_lock<std::recursive_mutex> BufferLock() { return std::unique_lock(bufferMutex_); }
  // The program's data when a valid program is loaded, else null.
  const PROGRAM_BUFFER* LoadedProgram() const;
  IWComUser* Host() const;

  // A download's first frame that changes the writer's program, and the end of its last:
  // between the two the writer holds neither the old program nor the new one.
  void DownloadStarted();
  void DownloadCompleted();
  // Whether what the writer reports of the program it holds matches the loaded program. A
  // generation whose writer reports nothing of it answers false: only a download tells.
  virtual bool WriterHoldsLoadedProgram() { return false; }

  // Which cancel switch a transfer answers to. A firmware update answers to none: stopped in
  // its middle it would leave the writer without a whole firmware, so a stop asked meanwhile is
  // refused with a message and the update goes on.
  enum class TRANSFER_DIRECTION { kToWriter, kFromWriter, kFirmware };
  // Runs a transfer between its progress at 0 and the progress hidden again, answering the
  // transfer's result. A host that refuses the opening report has asked to stop before anything
  // went out: with the direction's cancel switch on, the transfer does not run (-35; -2 for a
  // removed writer, which refuses every report).
  [[nodiscard]] int RunTransfer(const TRANSFER_CONTEXT& transfer, TRANSFER_DIRECTION direction,
                                const std::function<int()>& transferBody);

  int receiveCancel_ = 0;
  int sendCancel_ = 0;
  std::vector<uint8_t> writerBuffer_;
  std::vector<uint8_t> writerInfoBuffer_;
  std::array<std::vector<uint8_t>, BUFFER_CHIP_COUNT> chipBuffers_;
  std::vector<uint8_t> logBuffer_;
  std::array<DISPLAY_STATE, 18> displayStates_{};
  std::string commandName_;
  int receivingBuffer_ = -1;

 private:
  int Report(int kind, const char* text, intptr_t value);
  // Tells the host that the firmware update it asked to stop goes on.
  void RefuseStop();
  // The display state of buffers 0 to 17 while it masks the data; else null.
  const DISPLAY_STATE* MaskOf(int bufferId) const;
  std::vector<uint8_t>* ReceivingBuffer();
  int FamilyIndex() const;
  [[nodiscard]] int NextDifference(int checkOnly, const Json::Value& command, Json::Value& result);
  [[nodiscard]] int SaveBufferToFile(int checkOnly, const Json::Value& command);
  [[nodiscard]] int UploadLog(int checkOnly, const Json::Value& command);
  bool HooksAllowed();
  int ChipCount() const;

  CCmdQueue* const writer_;
  IDeviceObj* device_;
  CWriterProtocol* const protocol_;
  BASE_DOWNLOAD_CTX* const context_;
  std::atomic<int> cancel_{0};
  // A firmware update is running: the host's refusals are no stop.
  bool firmwareRunning_ = false;
  std::atomic<int> hookRunning_{0};
  std::recursive_mutex bufferMutex_;
};

}  // namespace velmora
