// The device side of a simulated wireless-module writer on a HID transport: host frames (0x55)
// are gathered across reports by their length and checked, every writer frame (0xAA) starts a
// report of its own, and long texts go out in frames with the more flag. It answers the
// handshake, takes firmware and programs in data frames, uploads its own and its modules'
// memory frame by frame, copies the program into the modules it is told to burn (a burn without
// a whole program fails), and keeps the items the host sets. What the protocol leaves to the writer is a setting, and faults are
// injected on request.
#pragma once

#include <json/value.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "writersim/SimDevice.h"

namespace velmora {

namespace writersim {

// What goes wrong with the answer to one request. The first four leave the request undone;
// the others do it and spoil the answer on its way.
enum class WifiFault {
  kSilent,    // no answer
  kUnplug,    // the writer goes away instead of answering
  kErrcode,   // {"errcode": code, "errmsg": message} in place of the reply
  kNotJson,   // a reply text that is no JSON
  kBadCheck,  // the answer's first frame has a wrong check byte
  kBadStart,  // the answer's first frame starts with `value` instead of 0xAA
  kEndless,   // every frame of the reply says more follows, and nothing more comes
  kLate,      // the answer waits pauseMs first
};

struct SIM_WIFI_FAULT {
  WifiFault kind = WifiFault::kSilent;
  // The request it hits: a message's "cmd", or "data" for a data frame of a download; empty
  // for any.
  std::string request;
  // Requests it hits that pass unharmed first.
  uint32_t skip = 0;
  uint32_t pauseMs = 0;
  // kBadStart: the first byte; kErrcode: the code.
  int value = 0;
  // kErrcode: the code as "0x" text instead of a number, and "errmsg" (none when empty).
  bool hexText = false;
  std::string message;
};

// Everything the writer says that the host only reads, and the choices left to a writer.
struct SIM_WIFI_SETTINGS {
  int devtype = 1;
  std::string fwver = "1.0.3";
  uint32_t romsize = 2048;
  std::string writerid = "WLW000000001";
  // "reslist": the module results as texts (modules 1 to 4; fewer or more as a writer may
  // send), and the separators between them (',' where none is given).
  std::vector<std::string> results = {"0", "0", "0", "0"};
  std::string separators = ",,,";
  // "result" of every "get"; null: each asked item with the value last set, or empty.
  Json::Value getResult;
  // Data bytes per upload frame, 1 to 255.
  size_t uploadFrameSize = 255;
  // An upload's reply says how many bytes follow ("datalen"); a writer that leaves it out.
  bool sendsDataLength = true;
  // A message frame with this text goes before the upload's data frame of that index (none
  // when negative).
  int uploadMessageAt = -1;
  std::string uploadMessage = "{\"errcode\":0}";
  // Every report, either way, takes the next slot of this period (0: unpaced).
  std::chrono::microseconds reportPeriod{0};
  // A firmware download ends with the writer unplugged and plugged in again this long after it
  // (its image names no version: the writer keeps reporting "fwver").
  uint32_t replugAfterUpdateMs = kReplugAfterUpdateMs;
};

// One frame the host sent.
struct SIM_WIFI_FRAME {
  uint8_t type = 0;
  std::vector<uint8_t> payload;
  bool more = false;
};

class CSimWifiWriter final : public ISimDevice {
 public:
  // Modules of romsize bytes of 0xFF; no firmware, no program.
  CSimWifiWriter();
  ~CSimWifiWriter() override;
  CSimWifiWriter(const CSimWifiWriter&) = delete;
  CSimWifiWriter& operator=(const CSimWifiWriter&) = delete;

  SIM_WIFI_SETTINGS Settings() const;
  // A new ROM size makes the modules blank ones of that size.
  void Configure(const SIM_WIFI_SETTINGS& settings);
  // Faults wait in the order given; each hits one request.
  void InjectFault(const SIM_WIFI_FAULT& fault);
  // A frame sent at once, whatever the host is doing (type 3 and up: OBD data).
  void SendUnsolicited(uint8_t type, const std::vector<uint8_t>& payload);

  std::vector<uint8_t> Firmware() const;
  // The program of the last device download, as the writer holds it for its modules; empty
  // once a download that did not end began.
  std::vector<uint8_t> Program() const;
  // Module 1 to 4.
  std::vector<uint8_t> Module(size_t module) const;
  std::map<std::string, std::string> Items(const std::string& target) const;
  // Every message the host sent (null for a text that is no JSON) and every frame, in order.
  std::vector<Json::Value> Messages() const;
  std::vector<SIM_WIFI_FRAME> Frames() const;
  // The reports that went either way.
  uint64_t Reports() const;

  // One report's data bytes: the frame it starts or continues.
  std::vector<REPLY_PIECE> Receive(const uint8_t* bytes, size_t count) override;
  int WakeDescriptor() const override { return wake_; }
  std::vector<REPLY_PIECE> TakeUnsolicited() override;

  // The frames of a writer's text: 0xAA, length, type, at most 255 bytes, more flag, check.
  static std::vector<std::vector<uint8_t>> WriterFrames(uint8_t type, const std::string& text,
                                                        bool endless = false);

 private:
  enum class Phase { kIdle, kDownload, kUpload };

  using FRAMES = std::vector<std::vector<uint8_t>>;

  std::vector<REPLY_PIECE> TakeFrame(const std::vector<uint8_t>& frame);
  // The answer to one request (a message, or "data" for a data frame): a fault may refuse it,
  // else it is done and its reply (none when null) and further frames go out, spoilt as the
  // fault says.
  std::vector<REPLY_PIECE> Respond(const std::string& request, const Json::Value& message,
                                   const std::vector<uint8_t>& data);
  [[nodiscard]] bool TakeFault(const std::string& request, SIM_WIFI_FAULT& fault);
  Json::Value Execute(const std::string& request, const Json::Value& message,
                      const std::vector<uint8_t>& data, FRAMES& further);
  Json::Value StartUpload(const Json::Value& message, FRAMES& further);
  Json::Value TakeData(const std::vector<uint8_t>& data);
  void NextUploadFrames(FRAMES& further);
  Json::Value Burn(const std::string& modules);
  std::vector<uint8_t> Blank() const;
  // Books the slots of a report that came in and of the reports answering it, from the end of
  // the slots booked before. Only an answer waits for its slots to end: a report without one is
  // booked as it is read, so the reports of a frame the host wrote at once follow back to back
  // instead of each starting when the wait for the one before happened to wake.
  void Pace(uint64_t answerReports);
  void Post(std::vector<REPLY_PIECE> pieces);

  mutable std::mutex mutex_;
  const int wake_;
  SIM_WIFI_SETTINGS settings_;
  std::vector<SIM_WIFI_FAULT> faults_;
  std::vector<uint8_t> collecting_;
  std::string message_;
  Phase phase_ = Phase::kIdle;
  std::string downloadType_;
  size_t downloadLength_ = 0;
  std::vector<uint8_t> staged_;
  std::vector<uint8_t> uploading_;
  size_t uploadOffset_ = 0;
  size_t uploadFrames_ = 0;
  std::vector<uint8_t> firmware_;
  std::vector<uint8_t> program_;
  std::array<std::vector<uint8_t>, 4> modules_;
  std::map<std::string, std::map<std::string, std::string>> items_;
  std::vector<Json::Value> messages_;
  std::vector<SIM_WIFI_FRAME> frames_;
  std::vector<REPLY_PIECE> unsolicited_;
  uint64_t reports_ = 0;
  std::chrono::steady_clock::time_point slotFree_{};
};

}  // namespace writersim

}  // namespace velmora
