/*
 * Checks serial ports from finding candidates in a sysfs-like tree, through mapping COM numbers to
 * devices in the configuration, to opening a port and moving bytes. A pseudo-terminal takes the
 * place of hardware: the port code opens the terminal side by its path, while the test reads and
 * writes on the master side. A port has to be entered with Map before it is opened, because the
 * configuration alone decides which device a number means.
 */
#include "platform/devices/SerialPort.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/ini.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/TestFolder.h"
#include "testkit/WaitUntil.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::WriteTextFile;

// The test of the line settings shows what this leads to: 115200 baud, 8 data bits, and no parity,
// second stop bit or hardware flow control.
constexpr devices::SERIAL_LINE kWriterLine{115200, 8, 0, 0};

// A null type leaves the type file out, as the test does for its USB ports.
void FakeTty(const std::filesystem::path& root, const std::string& name, const char* type) {
  std::filesystem::create_directories(root / name / "device");
  if (type != nullptr) WriteTextFile(root / name / "type", type);
}

// ttyS0 is left out because type 0 marks a port without hardware, tty0 because it has no device
// folder, and console because of its name. Numbers are compared as numbers: sorted as text,
// ttyUSB10 would come before ttyUSB2.
TEST(SerialCandidatesTest, AreRealDevicesUsbFirstInNaturalOrder) {
  const std::filesystem::path root = MakeTestFolder();
  FakeTty(root, "ttyS1", "4\n");
  FakeTty(root, "ttyS0", "0\n");
  FakeTty(root, "ttyUSB10", nullptr);
  FakeTty(root, "ttyACM0", nullptr);
  FakeTty(root, "ttyUSB2", nullptr);
  std::filesystem::create_directories(root / "tty0");
  std::filesystem::create_directories(root / "console" / "device");

  EXPECT_EQ(devices::SerialCandidates(root.string()),
            (std::vector<std::string>{"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyS1"}));
}

// A program folder whose configuration maps serial ports, and a pseudo-terminal to map.
class SerialPortTest : public testkit::ProgramFolderTest {
 protected:
  SerialPortTest() : ProgramFolderTest(testkit::ProgramContent::kConfigFolder) {}
  void SetUp() override {
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process, and
    // O_CLOEXEC keeps the descriptor out of programs it starts.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    // The order matters: the terminal side can be opened only after grantpt and unlockpt have
    // succeeded on the master.
    ASSERT_TRUE(master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
                ptsname_r(master_, name, sizeof name) == 0);
    terminal_ = name;
  }
  void TearDown() override { close(master_); }
  // Adds or replaces one entry in the ComPorts section of the test's own configuration file. The
  // key is the full port name, such as COM3.
  void Map(const char* key, const std::string& device) {
    ASSERT_TRUE(
        WritePrivateProfileString("ComPorts", key, device.c_str(), (home / "config/config.txt").c_str()));
  }

  int master_ = -1;
  std::string terminal_;
};

TEST_F(SerialPortTest, ConfigurationSectionAloneDecidesThePorts) {
  Map("COM3", "/dev/ttyUSB7");
  EXPECT_EQ(devices::ResolveSerialPort(3), "/dev/ttyUSB7");
  EXPECT_EQ(devices::ResolveSerialPort(1), "") << "not mapped, though the system may have ports";
  EXPECT_EQ(devices::ResolveSerialPort(0), "");
}

TEST_F(SerialPortTest, OpensRawWithTheLineSettingsAndExclusively) {
  Map("COM1", terminal_);
  DWORD error = 0;
  std::unique_ptr<devices::IDeviceLink> link = devices::OpenSerialPort(1, kWriterLine, &error);
  ASSERT_NE(link, nullptr) << error;

  termios line{};
  // Reads the settings back from the open descriptor, so they are checked as the system holds them
  // and not as they were requested.
  ASSERT_EQ(tcgetattr(link->Descriptor(), &line), 0);
  EXPECT_EQ(cfgetospeed(&line), B115200);
  // CSIZE is a field of several bits, so the masked value is compared with CS8 as a whole.
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
  // With ICANON set, input would be held back until a line end arrives; with ECHO, received bytes
  // would be sent back to the device.
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);

  DWORD second = 0;
  // The first link is still held, so the second open has to fail, and with a code that tells a
  // busy port from a missing one.
  EXPECT_EQ(devices::OpenSerialPort(1, kWriterLine, &second), nullptr);
  EXPECT_EQ(second, ERROR_SHARING_VIOLATION);
  // Destroying the link is what closes the port; there is no separate call for it.
  link.reset();
  EXPECT_NE(devices::OpenSerialPort(1, kWriterLine, &second), nullptr) << "free again once closed";
}

TEST_F(SerialPortTest, CarriesBytesBothWays) {
  Map("COM2", terminal_);
  DWORD error = 0;
  std::unique_ptr<devices::IDeviceLink> link = devices::OpenSerialPort(2, kWriterLine, &error);
  ASSERT_NE(link, nullptr);
  // Ends in a line feed on purpose: a terminal that translates output would send 0D 0A, and five
  // bytes would arrive.
  const uint8_t request[] = {0xA5, 0x02, 0x00, 0x0A};
  ASSERT_EQ(link->Send(request, sizeof request, 1000, &error), 4);
  uint8_t seen[16];
  ASSERT_EQ(read(master_, seen, sizeof seen), 4);
  EXPECT_EQ(seen[3], 0x0A) << "raw: no line-feed translation";

  uint8_t buffer[devices::kReceiveChunk];
  // Receive does not wait for data: zero means nothing has arrived yet and is not an error.
  EXPECT_EQ(link->Receive(buffer, &error), 0) << "nothing waits";
  // The length is given explicitly because the data contains a zero byte. The 0x0D would arrive as
  // 0x0A if carriage returns were translated.
  ASSERT_EQ(write(master_, "\x5A\x0D\x00", 3), 3);
  int received = 0;
  // The bytes may take a moment to cross the pseudo-terminal, so Receive is repeated. A negative
  // result also ends the wait, and the count check below then fails the test.
  ASSERT_TRUE(testkit::WaitUntil([&] { return (received = link->Receive(buffer, &error)) != 0; }));
  ASSERT_EQ(received, 3);
  EXPECT_EQ(buffer[1], 0x0D) << "raw: no carriage-return translation";
}

struct OpenFailure {
  const char* name;
  const char* mapped;  // null: no entry
  DWORD error;
};

class SerialOpenFailureTest : public SerialPortTest, public testing::WithParamInterface<OpenFailure> {};

TEST_P(SerialOpenFailureTest, FailsAtOnceWithTheReason) {
  const OpenFailure& c = GetParam();
  // An unrelated entry makes sure the section exists, so the NotMapped row tests a missing key and
  // not a missing section.
  Map("COM9", "/dev/ttyUSB0");
  if (c.mapped != nullptr)
    Map("COM4", std::string(c.mapped) == "<file>" ? (home / "config/config.txt").string() : c.mapped);
  DWORD error = 0;
  EXPECT_EQ(devices::OpenSerialPort(4, kWriterLine, &error), nullptr);
  EXPECT_EQ(error, c.error);
}

// A port without an entry and an entry whose device is missing give the same code, so a caller
// cannot tell these two apart by the error.
INSTANTIATE_TEST_SUITE_P(Table, SerialOpenFailureTest,
                         testing::Values(OpenFailure{"NotMapped", nullptr, ERROR_FILE_NOT_FOUND},
                                         OpenFailure{"MissingDevice", "/dev/ttyNOPE4", ERROR_FILE_NOT_FOUND},
                                         OpenFailure{"NotATerminal", "<file>", ERROR_NOT_SUPPORTED}),
                         [](const testing::TestParamInfo<OpenFailure>& info) { return info.param.name; });

}  // namespace

}  // namespace velmora
