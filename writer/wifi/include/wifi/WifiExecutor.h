// The executor of a wireless-module writer: it opens the writer with the handshake, runs the
// writer commands ("program.load", "writer.download", "chip.write", "query.devinfo",
// "firm.update", "buffer.read", "dev.attr", "ReportWriteState", "LockOBDData" and the base's
// commands) on the writer's command thread, and shows the loaded program in the host's
// "program" view. The writer takes its program as an opaque block: it is described, kept and
// sent, never parsed.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wifi/WifiDownloadContext.h"
#include "wifi/WifiProtocol.h"
#include "writer/ProtocolExecutor.h"

namespace velmora::wifi {

class CWifiExecutor final : public CProtocolExecutor {
 public:
  // The executor once the writer answered the handshake; else null (the device stays open).
  // E_INVALIDARG for a null argument.
  static CProtocolExecutor* Create(CCmdQueue* writer, IDeviceObj* device);
  static CProtocolExecutor* Create(CCmdQueue* writer, IDeviceObj* device, const WIFI_TIMEOUTS& timeouts);

  CWifiExecutor(CCmdQueue* writer, IDeviceObj* device, const WIFI_TIMEOUTS& timeouts = {});
  ~CWifiExecutor() override;

  // Firmware "<fwver>,<module type>", protocol "wifi.V0", the handshake's writer id, catalog
  // "wifi", tool version "0".
  void GetInfo(EXECUTOR_INFO& info) override;
  // The reader thread ends before the device is closed.
  void Release() override;
  // The base's commands and this writer's; "LockOBDData" runs but is not announced.
  int IsSupported(const char* command) override;
  // -40 once the writer is gone and -48 once its firmware was updated, checks included.
  [[nodiscard]] int Execute(int checkOnly, const Json::Value& command, Json::Value& result) override;

  // Forgets the loaded program and has the host clear its views.
  void ClearProgram();

  CWifiProtocol& Protocol() { return protocol_; }
  // Read and changed under BufferLock, since the host's memory viewer reads the program.
  WLCHIP_DOWNLOAD_CTX& Context() { return context_; }

  // A local file read into a program: false with the reason in error.
  struct LOAD_ERROR {
    int code = 0;
    std::string text;
  };
  [[nodiscard]] bool LoadProgramFile(LOAD_ERROR& error, const char* path, const std::string& bodyName,
                                     PROGRAM_INFO& program);
  // The container that stands in for a program header: "bodyname" "", "binver" 0, "checksum"
  // 0, "codeoption" 0 and "filesize" the byte count.
  [[nodiscard]] static bool ParseProgramContainer(const std::vector<uint8_t>& bytes, Json::Value& container);
  [[nodiscard]] static bool BuildProgramInfo(const char* path, const std::vector<uint8_t>& bytes,
                                             const Json::Value& container, const std::string& bodyName,
                                             PROGRAM_INFO& program);

 private:
  using COMMAND = int (CWifiExecutor::*)(int checkOnly, const Json::Value& request, Json::Value& result);

  // Step texts; when the host refuses one, "操作已取消" follows and the command goes on.
  void Message(const std::string& text);
  // A step below failed: its code kept as the error (with the frame layer's text for it) and
  // reported with the text, or for -35 only as "操作已取消". The code.
  [[nodiscard]] int Failed(int code, const char* text);
  // A failure found here: the same with reason as the error text.
  [[nodiscard]] int Refused(int code, const char* text, const std::string& reason);
  // A check's refusal with its reason in the reply: checks run on the requesting thread and
  // leave the executor's error to the writer's thread.
  [[nodiscard]] static int CheckRefused(int code, Json::Value& result);
  bool ValidProgram();
  // The program's hook of that name, unless a hook runs already: true when the host's script
  // took the step over.
  bool HookTakesOver(const char* name);
  // A hook whose answer changes nothing.
  void RunHook(const char* name);
  // The progress shown (text and total) or hidden (null); a cancel counts only in a transfer.
  void ShowProgress(const char* text, int total);

  [[nodiscard]] int ProgramLoad(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int WriterDownload(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int ChipWrite(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int QueryDevInfo(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int FirmUpdate(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int BufferRead(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int DevAttr(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int ReportWriteState(int checkOnly, const Json::Value& request, Json::Value& result);
  [[nodiscard]] int LockOBDData(int checkOnly, const Json::Value& request, Json::Value& result);

  [[nodiscard]] int FetchServerProgram(const std::string& programId, const std::string& designId,
                                       int32_t writeCount, Json::Value& result);
  [[nodiscard]] int AnalyseProgram(const EXECUTOR_INFO& writer, int32_t writeCount,
                                   std::unique_ptr<WRITE_TICKET> ticket, const PROGRAM_INFO& program,
                                   const BODY_XML& body, Json::Value& result);
  [[nodiscard]] bool ReadHexData(const PROGRAM_INFO& program);
  void NotifyViewsChanged();
  void BuildProgramView();

  [[nodiscard]] int UpdateFirmware(const std::string& version);
  [[nodiscard]] bool LoadWirelessFirmware(const std::string& version, PROGRAM_BUFFER& image);
  void SetMacRange(int downloaded);
  [[nodiscard]] int ReadBuffer(int channel, const Json::Value& request, Json::Value& result);

  CWifiProtocol protocol_;
  WLCHIP_DOWNLOAD_CTX context_;
  int readerStarted_ = 0;
  std::atomic<int> firmwareUpdated_{0};
};

}  // namespace velmora::wifi
