// Starts simulated writers for demonstrations and for checks from outside the test suite,
// until interrupted. Run with --help for the options.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/VirtualDevices.h"
#include "writersim/SimHidTransport.h"
#include "writersim/SimSerialTransport.h"
#include "writersim/SimWifiWriter.h"
#include "writersim/SimWriter.h"
#include "writersim/SimWriterV1.h"

using namespace velmora;

namespace {

// The identities that choose a HID writer's generation; any other is a version 0 writer's.
constexpr uint64_t kWifiVendor = 0x0484;
constexpr uint64_t kWifiProduct = 0x5752;
constexpr uint64_t kMcu8V1Vendor = 0x0484;
constexpr uint64_t kMcu8V1Product = 0x5753;

constexpr char kUsage[] =
    "usage: writersim [WRITER [SETTING]...]...\n"
    "Simulated writers, until Ctrl-C. A HID writer of 0484:5752 is a wireless-module writer\n"
    "(it takes only --pace), one of 0484:5753 an MCU8 version 1 writer (it takes --pace,\n"
    "--chip 1:..., --no-chip 1, --firmware, --replug and --fault), any other an MCU8 version 0\n"
    "writer.\n"
    "Writers:\n"
    "  --hid VID:PID:TAG[:TYPE]  on a virtual HID device in the folder $TAVISTO_SIM_DIR\n"
    "                            (VID and PID hexadecimal; TYPE 0, 1 or 2, default 0)\n"
    "  --serial PORT[:TYPE]      behind a pseudo-terminal, mapped as COM<PORT> in the\n"
    "                            program folder's config/config.txt\n"
    "Settings of the writer named last:\n"
    "  --chip CHANNEL:SIZE[:FILL]  a chip of SIZE bytes in the channel (from 1), blank, or\n"
    "                              filled with the byte FILL (default: one blank 4 MiB chip)\n"
    "  --chip CHANNEL:BODY         a blank chip with the areas of the program folder's body\n"
    "  --no-chip CHANNEL           the channel holds no chip\n"
    "  --pace MICROSECONDS         each 64-byte HID report, or each serial byte, takes that\n"
    "                              long either way (default 0: unpaced)\n"
    "  --baud RATE                 a serial writer's pace at that line speed (8N1)\n"
    "  --firmware VERSION          the firmware version the writer reports (default 0x0414;\n"
    "                              version 1: three BCD bytes, default 0x010203)\n"
    "  --replug MILLISECONDS       how long after a firmware update the writer is unplugged\n"
    "                              and plugged in again (default 3000)\n"
    "  --info-shift N              where the information block of a writer-buffer read lies\n"
    "                              past its 1024-byte boundary (default 0)\n"
    "  --fault KIND:N[:VALUE]      the N-th request (counted from 1, a serial port's probe\n"
    "                              included) fails: noreply, badcheck, sync:BYTE, length:N,\n"
    "                              extra, code:BYTE, cut:N, split:N, stray, status:CODE,\n"
    "                              unplug, kind:BYTE\n"
    "Numbers are decimal or hexadecimal with 0x.\n";

// Members are destroyed in reverse order, so a transport goes before the writer it was given by
// reference. The writers sit on the heap, so their addresses hold when the vector of entries grows
// and moves its elements.
struct SIM_ENTRY {
  // One of the three generations.
  std::unique_ptr<writersim::CSimWriter> writer;
  std::unique_ptr<writersim::CSimWriterV1> writerV1;
  std::unique_ptr<writersim::CSimWifiWriter> wifi;
  std::unique_ptr<writersim::CSimHidTransport> hid;
  std::unique_ptr<writersim::CSimSerialTransport> serial;
  uint32_t port = 0;
};

// The text split at ':'.
std::vector<std::string> Fields(const std::string& text) {
  // There is at least one field, so callers read f[0] without a check: an empty text gives one
  // empty field, and "1:" gives 1 and an empty one.
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
    fields.push_back(text.substr(start, colon - start));
  fields.push_back(text.substr(start));
  return fields;
}

// A whole number of the base (0: decimal or "0x" hexadecimal) up to the limit.
std::optional<uint64_t> Number(const std::string& text, uint64_t limit, int base = 0) {
  // strtoull takes a sign and turns -1 into the largest value, so signs are refused first.
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, base);
  // errno was cleared above because strtoull leaves it alone on success; the test of end refuses
  // trailing text as in 12k.
  if (errno != 0 || *end != '\0' || value > limit) return std::nullopt;
  return value;
}

// The field's number, or none when the text has fewer fields.
std::optional<uint64_t> NumberAt(const std::vector<std::string>& fields, size_t index, uint64_t limit,
                                 int base = 0) {
  if (index >= fields.size()) return std::nullopt;
  return Number(fields[index], limit, base);
}

// The chip of the fields after the channel: SIZE bytes, blank or filled with FILL, or a blank
// chip of the body that the program folder describes. None when they name neither.
std::optional<writersim::CSimChip> Chip(const std::vector<std::string>& f) {
  // Two fields whose second is no number name a body. The limit here is the widest, so an
  // oversized number such as 0x20000000 is refused as a size below and not looked up as a body.
  if (f.size() == 2 && !f[1].empty() && !Number(f[1], UINT64_MAX)) {
    const std::optional<writersim::SIM_CHIP_LAYOUT> layout = writersim::BodyChipLayout(f[1]);
    return layout ? std::optional<writersim::CSimChip>(*layout) : std::nullopt;
  }
  // f[0] is the channel, which callers check. Sizes go up to 256 MiB, and a missing FILL means
  // 0xFF.
  const auto size = NumberAt(f, 1, 256u << 20);
  const auto fill = f.size() == 3 ? Number(f[2], 0xFF) : std::optional<uint64_t>(0xFF);
  if (!size || !fill || f.size() > 3) return std::nullopt;
  writersim::CSimChip chip(*size);
  if (!chip.Program(std::vector<uint8_t>(*size, static_cast<uint8_t>(*fill)))) return std::nullopt;
  return chip;
}

// Builds the writers in command-line order and keeps them until it is destroyed. Adding and
// setting prepare the entries; Start then plugs or opens them in one pass. A method that returns
// false has left its reason for Reason.
class CStation {
 public:
  explicit CStation(const char* folder) : folder_(folder) {}

  // Everything is checked before an entry is added, so a refused value leaves no half-built writer
  // behind. VID and PID are read in base 16, so they need no 0x.
  bool AddHid(const std::string& value) {
    const std::vector<std::string> f = Fields(value);
    const auto vendor = NumberAt(f, 0, 0xFFFF, 16);
    const auto product = NumberAt(f, 1, 0xFFFF, 16);
    const auto type = f.size() == 4 ? Number(f[3], 2) : std::optional<uint64_t>(0);
    if (f.size() < 3 || f.size() > 4 || !vendor || !product || f[2].empty() || !type)
      return Fail("expected VID:PID:TAG[:TYPE]");
    if (folder_ == nullptr) return Fail("is TAVISTO_SIM_DIR set?");
    // The identity picks the generation; TYPE is checked for each HID writer but passed on for
    // version 0 only. The reference holds until the next entry is added.
    SIM_ENTRY& entry = *vendor == kWifiVendor && *product == kWifiProduct ? AddWifi()
                       : *vendor == kMcu8V1Vendor && *product == kMcu8V1Product
                           ? AddVersion1()
                           : Add(static_cast<int>(*type));
    writersim::ISimDevice& device =
        entry.writer != nullptr     ? static_cast<writersim::ISimDevice&>(*entry.writer)
        : entry.writerV1 != nullptr ? static_cast<writersim::ISimDevice&>(*entry.writerV1)
                                    : static_cast<writersim::ISimDevice&>(*entry.wifi);
    entry.hid = std::make_unique<writersim::CSimHidTransport>(device, folder_, static_cast<uint16_t>(*vendor),
                                                              static_cast<uint16_t>(*product), f[2]);
    return true;
  }

  // A serial writer is of version 0 whatever its type, with a port from 1 to 255; Start maps the
  // number kept in the entry.
  bool AddSerial(const std::string& value) {
    const std::vector<std::string> f = Fields(value);
    const auto port = Number(f[0], 255);
    const auto type = f.size() == 2 ? Number(f[1], 2) : std::optional<uint64_t>(0);
    if (!port || *port == 0 || f.size() > 2 || !type) return Fail("expected PORT[:TYPE]");
    SIM_ENTRY& entry = Add(static_cast<int>(*type));
    entry.serial = std::make_unique<writersim::CSimSerialTransport>(*entry.writer);
    entry.port = static_cast<uint32_t>(*port);
    return true;
  }

  // A setting goes to the last entry, so the order of arguments decides which writer gets it.
  bool Set(const std::string& option, const std::string& value) {
    if (entries_.empty()) return Fail("names no writer: put --hid or --serial first");
    SIM_ENTRY& entry = entries_.back();
    // Handled first because the three generations share it; a version 1 writer branches off next,
    // and what then has no writer is the wireless one, which takes nothing more.
    if (option == "--pace") return SetPace(entry, value);
    if (entry.writerV1 != nullptr) return SetVersion1(*entry.writerV1, option, value);
    if (entry.writer == nullptr) return Fail("applies to MCU8 writers only");
    const std::vector<std::string> f = Fields(value);
    writersim::CSimWriter& writer = *entry.writer;
    if (option == "--chip") {
      const auto channel = Number(f[0], 16);
      const std::optional<writersim::CSimChip> chip = Chip(f);
      if (!channel || *channel == 0 || !chip) return Fail("expected CHANNEL:SIZE[:FILL] or CHANNEL:BODY");
      writer.InsertChip(*channel, *chip);
    } else if (option == "--replug") {
      return SetReplug(writer, value);
    } else if (option == "--no-chip") {
      const auto channel = Number(value, 16);
      if (!channel || *channel == 0) return Fail("expected CHANNEL");
      writer.RemoveChip(*channel);
    } else if (option == "--baud") {
      // Needs the serial transport, so a HID writer is refused; the rate must not be 0. Like
      // --pace it ends in the transport's SetPace.
      const auto number = Number(value, 10'000'000);
      if (!number || entry.serial == nullptr || *number == 0)
        return Fail("expected a serial writer and its RATE");
      entry.serial->SetPace(writersim::BytePeriod(static_cast<uint32_t>(*number)));
    } else if (option == "--firmware" || option == "--info-shift") {
      const auto number = Number(value, option == "--firmware" ? 0xFFFF : 768);
      if (!number) return Fail(option == "--firmware" ? "expected VERSION" : "expected a shift up to 768");
      // Changes a copy of the current settings and hands it back, so options given earlier for
      // this writer stay in force.
      writersim::SIM_V0_SETTINGS settings = writer.Settings();
      if (option == "--firmware") {
        settings.firmwareVersion = static_cast<uint16_t>(*number);
        settings.firmwareProgramVersion = writersim::FirmwareProgramVersionOf(settings.firmwareVersion);
      }
      if (option == "--info-shift") settings.infoBlockShift = static_cast<uint32_t>(*number);
      writer.Configure(settings);
    } else if (option == "--fault") {
      return AddFault(writer, f);
    } else {
      return Fail("is no option");
    }
    return true;
  }

  // Plugs and opens every writer and says where the host finds it.
  bool Start() {
    // Stops at the first failure and does not undo what it has plugged so far.
    for (SIM_ENTRY& entry : entries_) {
      if (entry.hid != nullptr) {
        if (!entry.hid->Plug()) return Fail("cannot plug a HID writer");
        std::printf("%s\n", entry.hid->DevicePath().c_str());
      } else {
        if (!entry.serial->Open() || !entry.serial->MapPort(entry.port))
          return Fail("cannot open a serial writer");
        std::printf("COM%u %s\n", entry.port, entry.serial->DevicePath().c_str());
      }
    }
    // Output to a pipe or file is buffered and main then waits for a signal, so without this a
    // script would not see the paths.
    std::fflush(stdout);
    return true;
  }

  const std::string& Reason() const { return reason_; }

 private:
  // The caller has checked the type. The reference dies with the next emplace_back, which may move
  // the entries, so it is for filling in at once.
  SIM_ENTRY& Add(int type) {
    SIM_ENTRY& entry = entries_.emplace_back();
    entry.writer = std::make_unique<writersim::CSimWriter>(type);
    return entry;
  }

  SIM_ENTRY& AddVersion1() {
    SIM_ENTRY& entry = entries_.emplace_back();
    entry.writerV1 = std::make_unique<writersim::CSimWriterV1>();
    return entry;
  }

  // Handles the settings a version 1 writer knows; it holds one chip, so there is no channel to
  // pass on.
  bool SetVersion1(writersim::CSimWriterV1& writer, const std::string& option, const std::string& value) {
    const std::vector<std::string> f = Fields(value);
    if (option == "--chip") {
      const std::optional<writersim::CSimChip> chip = Chip(f);
      // Comparing with an optional of 1 refuses no number, 0 and anything above 1 in one test.
      if (Number(f[0], 1) != std::optional<uint64_t>(1) || !chip) return Fail("expected 1:SIZE[:FILL] or 1:BODY");
      writer.InsertChip(*chip);
    } else if (option == "--no-chip") {
      if (Number(value, 1) != std::optional<uint64_t>(1)) return Fail("expected 1");
      writer.RemoveChip();
    } else if (option == "--replug") {
      return SetReplug(writer, value);
    } else if (option == "--firmware") {
      const auto number = Number(value, 0xFFFFFF);
      if (!number) return Fail("expected VERSION");
      writersim::SIM_V1_SETTINGS settings = writer.Settings();
      // Entry 1 is the value that the device information carries under tag 2. The limit 0xFFFFFF
      // leaves three bytes, as in the default 0x010203.
      settings.versions[1] = static_cast<uint32_t>(*number);
      writer.Configure(settings);
    } else if (option == "--fault") {
      return AddFault(writer, f);
    } else {
      return Fail("is no option of a version 1 writer");
    }
    return true;
  }

  SIM_ENTRY& AddWifi() {
    SIM_ENTRY& entry = entries_.emplace_back();
    entry.wifi = std::make_unique<writersim::CSimWifiWriter>();
    return entry;
  }

  // The delay after a firmware update of either MCU8 generation.
  template <class WRITER>
  bool SetReplug(WRITER& writer, const std::string& value) {
    // A template because the two writers have different settings types with the same field;
    // Configure gets the whole copy back, so the other settings remain.
    const auto delay = Number(value, UINT32_MAX);
    if (!delay) return Fail("expected MILLISECONDS");
    auto settings = writer.Settings();
    settings.replugAfterUpdateMs = static_cast<uint32_t>(*delay);
    writer.Configure(settings);
    return true;
  }

  bool SetPace(SIM_ENTRY& entry, const std::string& value) {
    const auto number = Number(value, 10'000'000);
    if (!number) return Fail("expected MICROSECONDS");
    // Microseconds convert to nanoseconds without loss. The transport that exists gets the period,
    // counted per report on HID and per byte on serial; 0 means unpaced.
    const std::chrono::nanoseconds period = std::chrono::microseconds(*number);
    if (entry.hid != nullptr) entry.hid->SetPace(period);
    if (entry.serial != nullptr) entry.serial->SetPace(period);
    return true;
  }

  // Takes the base class, so both MCU8 generations use it. The value is required for some kinds
  // and refused for the others: cut:2:5 and noreply:2 are taken, cut:2 and noreply:2:5 are not.
  bool AddFault(writersim::CSimMcu8Device& writer, const std::vector<std::string>& f) {
    struct KIND {
      const char* name;
      writersim::SimFault fault;
      bool needsValue;
    };
    static constexpr KIND kKinds[] = {
        {"noreply", writersim::SimFault::kNoReply, false},
        {"badcheck", writersim::SimFault::kBadCheck, false},
        {"sync", writersim::SimFault::kSyncByte, true},
        {"length", writersim::SimFault::kLengthField, true},
        {"extra", writersim::SimFault::kExtraByte, false},
        {"code", writersim::SimFault::kWrongCode, true},
        {"cut", writersim::SimFault::kCut, true},
        {"split", writersim::SimFault::kSplit, true},
        {"stray", writersim::SimFault::kStrayFrame, false},
        {"status", writersim::SimFault::kStatus, true},
        {"unplug", writersim::SimFault::kDisconnect, false},
        {"kind", writersim::SimFault::kWrongKind, true},
    };
    const KIND* kind = nullptr;
    for (const KIND& known : kKinds) {
      if (f[0] == known.name) kind = &known;
    }
    const auto index = NumberAt(f, 1, UINT32_MAX);
    const auto value = f.size() == 3 ? Number(f[2], 0xFFFF) : std::nullopt;
    // The null test must come first, because the later parts read kind.
    if (kind == nullptr || !index || *index == 0 || f.size() > 3 || (kind->needsValue && !value) ||
        (!kind->needsValue && f.size() == 3)) {
      return Fail("expected KIND:N[:VALUE] of a known kind");
    }
    writersim::SIM_FAULT fault;
    fault.kind = kind->fault;
    fault.value = value ? static_cast<int>(*value) : 0;
    // The text counts requests from 1 and the fault counts those to let pass: 1 gives 0, 3 gives
    // 2.
    fault.skip = static_cast<uint32_t>(*index - 1);
    writer.InjectFault(fault);
    return true;
  }

  bool Fail(const char* reason) {
    reason_ = reason;
    return false;
  }

  // Borrowed from the environment and null when the variable is not set; only AddHid needs it.
  const char* folder_;
  std::vector<SIM_ENTRY> entries_;
  std::string reason_;
};

}  // namespace

// Exits with 2 for bad arguments, 1 when a writer cannot start and 0 after a signal or --help,
// which is recognised as the first argument only.
int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  // Blocked before any thread starts, so only sigwait sees them and the writers unplug cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  CStation station(std::getenv(devices::kSimFolderVariable));
  // Arguments go in pairs, so an odd one at the end lacks its value. Each pair acts at once, which
  // is why --chip must follow the writer it is meant for.
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "writersim: %s needs a value\n%s", option.c_str(), kUsage);
      return 2;
    }
    const std::string value = argv[i + 1];
    const bool taken = option == "--hid"      ? station.AddHid(value)
                       : option == "--serial" ? station.AddSerial(value)
                                              : station.Set(option, value);
    if (!taken) {
      std::fprintf(stderr, "writersim: %s %s: %s\n", option.c_str(), value.c_str(), station.Reason().c_str());
      return 2;
    }
  }
  // Runs after the last argument is read, so a mistake in any of them ends the program before a
  // writer is plugged.
  if (!station.Start()) {
    std::fprintf(stderr, "writersim: %s\n", station.Reason().c_str());
    return 1;
  }
  int received = 0;
  // Blocks until one of the two signals is pending; returning from main then destroys the station
  // and with it the transports and writers.
  sigwait(&signals, &received);
  return 0;
}
