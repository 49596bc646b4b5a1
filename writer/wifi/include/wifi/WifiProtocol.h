// The frame layer of a wireless-module writer: JSON texts and data blocks cut into frames,
// frames read back out of HID reports and checked, and the JSON messages of the writer
// (handshake, downloads, uploads, burn, attribute get and set). Once its reader thread runs,
// every frame the writer sends passes through it: message and data frames wait in a queue for
// the command thread, every other frame is appended to the OBD data file. Exchanges run on
// the writer's command thread; the library frame sets the abort flag from its own.
#pragma once

#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/RecursiveLock.h"
#include "platform/event.h"
#include "wifi/WifiFrame.h"
#include "writer/DataSocket.h"
#include "writer/WriterProtocol.h"

namespace velmora::wifi {

// The writer's modules, and the channels that name them: 1 the writer, 2 to 5 modules 1 to 4.
constexpr int kModuleCount = 4;
// A module's result that the writer did not give (0 would say the module was written).
constexpr uint32_t kNoModuleResult = 0xFFFFFFFF;

class CWifiProtocol final : public CWriterProtocol {
 public:
  // Neither is owned.
  CWifiProtocol(IWriterManager* owner, IDeviceObj* device, const WIFI_TIMEOUTS& timeouts = {});
  // Stops the reader thread.
  ~CWifiProtocol() override;

  // Clears the error state. The device's input is dropped only while no reader runs: the
  // reader owns it then, and what it has not read yet (OBD data, a frame half read) must not
  // be lost to the next exchange.
  void ResetError() override;

  // 1 for a path with "VID_0484&PID_5752" (letter case counts).
  static int IsDevicePath(const char* path);

  // The handshake's "fwver" (or the version a firmware update installed).
  const char* GetFirmwareVersionText() override;
  // "WIFI", "BLE", "Bluetooth", "NB-IoT" for the module types 1 to 4, else "Unkown".
  const char* GetWriterModelName() override;

  // 1 when the reader runs (also when it already ran), 0 when its thread cannot be made.
  [[nodiscard]] int StartReader();
  // Ends the reader and waits for it without a time limit; any OBD hold ends with it.
  void StopReader();
  bool IsReaderRunning() const { return reader_.joinable(); }

  // The wire form of the frame into a buffer of kEncodedFrameSize bytes: its length, or -1
  // (E_INVALIDARG) for a payload length outside 0 to 255.
  [[nodiscard]] static int EncodeFrame(const WIFI_FRAME& frame, uint8_t* out);
  // One frame straight from the device, each report waited for up to timeoutMs: 1, -1 when a
  // report did not come, -2 for a device failure or a report of another size, -34 for a frame
  // that does not start with 0xAA or has a wrong check byte. 0 (E_INVALIDARG) without a
  // device. The error state is left alone.
  [[nodiscard]] int ReadFrame(WIFI_FRAME& frame, uint32_t timeoutMs);
  // The command thread's next frame: from the queue while the reader runs (-1 after the frame
  // wait, -35 as soon as the writer is removed or the library stops), else read directly.
  [[nodiscard]] int NextFrame(WIFI_FRAME& frame);
  // The oldest queued frame, or null.
  std::unique_ptr<WIFI_FRAME> PopFrame();

  // Sends the text as frames of the type, each written whole before the next: JSON messages
  // (type 1) lose their surrounding blanks, tabs and line breaks first. With awaitReply a JSON
  // reply is read after every frame; a sink is told of every frame sent (a negative answer
  // cancels with -35, 0 ends the sending with 1). The writer's removal or the library's stop,
  // looked at for stopWaitMs after every frame, cancel with -35. The bytes sent, or the
  // failure kept as the error code.
  [[nodiscard]] int SendText(const uint8_t* text, int length, uint8_t type, bool awaitReply,
                             IWDataSocket* sink, TRANSFER_CONTEXT* context);
  // The value as compact JSON in message frames: the bytes sent, or the failure.
  [[nodiscard]] int SendJson(const Json::Value& value);
  // One JSON reply, made of frames up to the one that ends it: 1; -34 for a text that is no
  // JSON object; -33 with the writer's "errmsg" (or "烧录器错误码:<code>") as the error text
  // when "errcode" is not 0, the reply still in value; or the failure to receive.
  [[nodiscard]] int ReadJsonReply(Json::Value& value);

  // Appends to the OBD data file; bytes that cannot be written (no "_obddata" folder) are lost.
  void AppendObdData(const uint8_t* bytes, int length);
  // <program folder>/_obddata/obd.bin
  static std::string GetObdDataPath();

  // Holds the OBD data file for the host: while any hold is in place the reader reads nothing
  // and appends nothing. Each Hold adds a level, each Release (from any thread) removes one.
  void HoldObdData();
  void ReleaseObdData();
  int ObdHolds() const;

  // The messages. Each answers 1 (transfers: the bytes moved) or the failure kept as the error
  // code: -1 no frame in time, -2 device, -33 the writer's error, -34 no JSON, -35 cancelled;
  // 0 with E_INVALIDARG without a device or for a bad argument.

  // Keeps the writer's module type, firmware version, ROM size and id; four channels from then on.
  [[nodiscard]] int ShakeHand();
  // A firmware image for the writer, a program for the modules: the block in data frames,
  // each answered by the writer and reported to the sink.
  [[nodiscard]] int DownloadToWriter(IWDataSocket* sink, const uint8_t* data, int length,
                                     TRANSFER_CONTEXT* context);
  [[nodiscard]] int DownloadToDevice(IWDataSocket* sink, const uint8_t* data, int length,
                                     TRANSFER_CONTEXT* context);
  // The writer's or a module's (0 to 3) memory, which reaches the caller only through the
  // sink; an upload of nothing answers 1, a reply without a whole "datalen" -34.
  [[nodiscard]] int UploadFromWriter(IWDataSocket* sink, TRANSFER_CONTEXT* context);
  [[nodiscard]] int UploadFromDevice(int module, IWDataSocket* sink, TRANSFER_CONTEXT* context);
  // Programs the modules of the bits (bit 3 module 1 ... bit 0 module 4). The writer's
  // "reslist" fills results (modules 1 to 4), also when it reported an error; a place of the
  // list that is not one whole number ("0x", "0junk", empty) gives kNoModuleResult. Without "reslist" results
  // stay as they are.
  [[nodiscard]] int Burn(uint32_t moduleBits, uint32_t (&results)[kModuleCount]);
  // Channel 1 to 5; names separated by ';' (an empty one between two separators stays). The
  // writer's "result" (null when it has none) in result.
  [[nodiscard]] int GetItems(int channel, const char* names, Json::Value& result);
  // Items "name:value" separated by ';' (the value's leading blanks and tabs dropped).
  [[nodiscard]] int SetItems(int channel, const char* items);

  uint8_t ModuleType() const { return moduleType_; }
  uint32_t RomSize() const { return romSize_; }
  const std::string& WriterIdText() const { return writerId_; }
  void SetFirmwareVersionText(const std::string& version) { firmwareVersion_ = version; }
  const WIFI_TIMEOUTS& Timeouts() const { return timeouts_; }

 private:
  [[nodiscard]] int Fail(int code);
  // The writer's removal or the library's stop, waited for up to the time.
  bool Stopped(uint32_t waitMs);
  [[nodiscard]] int Download(const Json::Value& request, IWDataSocket* sink, const uint8_t* data, int length,
                             TRANSFER_CONTEXT* context);
  [[nodiscard]] int Upload(const Json::Value& request, IWDataSocket* sink, TRANSFER_CONTEXT* context);
  // The reader's entry: nothing thrown below it ends the process.
  void ReaderProc();
  // Frames into the queue or the OBD file until the reader must end.
  void ReaderLoop();
  bool ReaderMustEnd();
  // Waits until no hold is in place: false when the reader must end first. The lock stays
  // with the caller, so no hold can begin before it lets go.
  [[nodiscard]] bool WaitForNoHold(std::unique_lock<std::mutex>& lock);
  void Queue(const WIFI_FRAME& frame);
  [[nodiscard]] int WaitForQueuedFrame();

  const WIFI_TIMEOUTS timeouts_;
  // Guards the queue and the OBD data file.
  CRecursiveLock frameLock_;
  std::deque<std::unique_ptr<WIFI_FRAME>> queue_;
  Event frameEvent_{Event::Mode::ManualReset};
  Event stopEvent_{Event::Mode::ManualReset};
  std::thread reader_;
  std::atomic<bool> readerDone_{false};

  mutable std::mutex holdMutex_;
  std::condition_variable holdReleased_;
  int holds_ = 0;

  uint8_t moduleType_ = 0;
  std::string firmwareVersion_;
  uint32_t romSize_ = 0;
  std::string writerId_;
};

}  // namespace velmora::wifi
