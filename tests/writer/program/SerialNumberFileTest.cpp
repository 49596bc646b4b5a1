/*
 * Tests the writing of serial number files, which are program images with a new serial number and
 * write limit in the header and every byte scrambled. The first tests call the build, unscramble
 * and path functions on plain byte vectors. The fixture's tests run the whole step from a JSON
 * request to a file on disk, with a scripted prompt catching the messages.
 */
#include "program/SerialNumberFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/ScriptedPrompt.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// An image of the given size whose bytes are their offsets' low bytes.
Bytes Image(size_t size) {
  Bytes image(size);
  // The factor 7 makes neighbouring bytes differ, and the pattern repeats after 256 bytes. Offset
  // 37 gives 259, which is stored as 3.
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7);
  return image;
}

// Reads the limit with its high byte first: 0x11 and 0x70 give 4464. The caller must make sure
// that the header is complete.
uint16_t ReadLimit(const Bytes& bytes, size_t header) {
  return static_cast<uint16_t>(bytes[header + kHeaderLimitOffset] << 8 |
                               bytes[header + kHeaderLimitOffset + 1]);
}

// BuildSerialNumberFile returns a changed copy, and UnscrambleSerialNumberFile works in place.
// Only header bytes 12 to 15, the serial number, and 22 to 23, the limit, may differ from the
// image.
TEST(SerialNumberFileTest, UnscrambledFileGivesBackSerialAndLimitAndKeepsTheRest) {
  const Bytes image = Image(2048 + 25);
  Bytes file = BuildSerialNumberFile(image, 0x12345678, 4464);
  EXPECT_NE(file, image);
  UnscrambleSerialNumberFile(file);
  EXPECT_EQ(ReadHeaderSerialNumber(&file[2048 + kHeaderSerialOffset]), 0x12345678u);
  EXPECT_EQ(ReadLimit(file, 2048), 4464);
  for (size_t i = 0; i < image.size(); ++i) {
    const bool field = (i >= 2048 + 12 && i < 2048 + 16) || (i >= 2048 + 22 && i < 2048 + 24);
    if (!field) {
      ASSERT_EQ(file[i], image[i]) << i;
    }
  }
}

// Even 24 bytes behind the blocks are too few for the fields, so serial number and limit are
// dropped without an error. An empty image gives an empty file.
TEST(SerialNumberFileTest, ImageWithoutHeaderRoomIsOnlyScrambled) {
  for (const size_t size : {size_t{2048}, size_t{1024 + 24}, size_t{0}}) {
    const Bytes image = Image(size);
    Bytes file = BuildSerialNumberFile(image, 1, 2);
    ASSERT_EQ(file.size(), size);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(file[i], image[i] ^ kFileScramble) << i;
  }
}

TEST(SerialNumberFileTest, OnlyALowerCaseVlnExtensionMarksASerialNumberFile) {
  EXPECT_TRUE(IsSerialNumberFilePath("/work/line 3/product.vln"));
  EXPECT_FALSE(IsSerialNumberFilePath("product.VLN"));
  EXPECT_FALSE(IsSerialNumberFilePath("product.vln.hex"));
  EXPECT_FALSE(IsSerialNumberFilePath("vln"));
  EXPECT_FALSE(IsSerialNumberFilePath(nullptr));
}

class GenerateSerialNumberFileTest : public testing::Test {
 protected:
  // Keeps the prompt that was set before, so that the destructor can put it back before this
  // fixture's own prompt is destroyed.
  GenerateSerialNumberFileTest() {
    previous = SetCurrentPrompt(&prompt);
    auto buffer = std::make_unique<PROGRAM_BUFFER>();
    buffer->name = "program";
    buffer->data = Image(4096 + 25);
    buffer->size = static_cast<uint32_t>(buffer->data.size());
    program.buffers.push_back(std::move(buffer));
  }
  ~GenerateSerialNumberFileTest() override { SetCurrentPrompt(previous); }

  // The serial number is given as hex text and the limit as a number. 70000 does not fit in 16
  // bits.
  Json::Value Request(const std::string& destination) {
    Json::Value request;
    request["snnumber"] = "0x0000BEEF";
    request["limitnumber"] = 70000;
    request["destfile"] = destination;
    return request;
  }

  std::string LastMessage() const {
    const auto asked = prompt.Asked();
    return asked.empty() ? "" : asked.back().text;
  }

  fs::path folder = MakeTestFolder();
  CScriptedPrompt prompt;
  IPrompt* previous = nullptr;
  PROGRAM_INFO program;
};

TEST_F(GenerateSerialNumberFileTest, WritesTheScrambledFileAndLeavesTheProgramAsItWas) {
  const fs::path path = folder / "batch.vln";
  // The old file is longer than the new one, so a tail left behind would show in the size check.
  WriteTextFile(path, std::string(10000, 'x'));
  ASSERT_EQ(GenerateSerialNumberFile(program, Request(path.string())), 1);
  EXPECT_EQ(LastMessage(), "保存vln文件成功!");
  EXPECT_EQ(prompt.Asked().back().type, MB_SYSTEMMODAL | MB_ICONWARNING);

  const std::string text = ReadTextFile(path);
  Bytes file(text.begin(), text.end());
  ASSERT_EQ(file.size(), 4096u + 25);
  UnscrambleSerialNumberFile(file);
  EXPECT_EQ(ReadHeaderSerialNumber(&file[4096 + kHeaderSerialOffset]), 0xBEEFu);
  // Only the low 16 bits are stored: 70000 - 65536 = 4464.
  EXPECT_EQ(ReadLimit(file, 4096), 70000 & 0xFFFF);
  EXPECT_EQ(program.buffers[0]->data, Image(4096 + 25));
}

// An empty path and a path in a folder that does not exist both give 0 and the failure message.
TEST_F(GenerateSerialNumberFileTest, MissingOrUnwritableDestinationFails) {
  for (const std::string& destination : {std::string(), (folder / "no/such/folder/batch.vln").string()}) {
    EXPECT_EQ(GenerateSerialNumberFile(program, Request(destination)), 0) << destination;
    EXPECT_EQ(LastMessage(), "保存vln文件失败!") << destination;
  }
}

// The capital letter keeps the buffer from being found. The call still returns 1, so a result of 1
// alone does not prove that a file was written.
TEST_F(GenerateSerialNumberFileTest, ProgramWithoutProgramBufferDoesNothing) {
  program.buffers[0]->name = "Program";
  const fs::path path = folder / "batch.vln";
  EXPECT_EQ(GenerateSerialNumberFile(program, Request(path.string())), 1);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(prompt.Asked().empty());
}

}  // namespace
}  // namespace velmora
