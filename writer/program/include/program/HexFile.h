// Intel HEX program files: address-sorted blocks, the flat image and BIN file made from them,
// and the record-checksum check. Record types: 00 data, 01 end of file, 02 extended segment
// address, 03 start segment address, 04 extended linear address, 05 start linear address.
// Failures are reported by the result alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

constexpr uint32_t kHexRecordData = 0x00;
constexpr uint32_t kHexRecordEndOfFile = 0x01;
constexpr uint32_t kHexRecordSegmentBase = 0x02;
constexpr uint32_t kHexRecordStartSegment = 0x03;
constexpr uint32_t kHexRecordLinearBase = 0x04;
constexpr uint32_t kHexRecordStartLinear = 0x05;

// Longest line the readers take; a longer one is not a HEX record line.
constexpr size_t kHexMaxLineLength = 4096;
// The largest flat image a program may have (10 MiB).
constexpr uint32_t kMaxProgramImageSize = 0xA00000;
// What a checked load reads of a file at a time.
constexpr size_t kHexFilePiece = 256 * 1024;
// SaveBinary places none of the blocks specially.
constexpr int32_t kNoPlacement = -1;

// What a load that also tests the record checksums made of a text.
enum class HexLoadResult {
  kLoaded,
  kUnreadable,      // HexFile::Load refuses it (or the file cannot be read)
  kChecksumFailed,  // loaded, but ValidateHexFile refuses it
};

// One contiguous run of bytes.
struct HexBlock {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

// A run of addresses.
struct HEX_SPAN {
  uint32_t address = 0;
  uint64_t size = 0;
};

// What refuses a HEX text, or the first record whose checksum fails. Every reader of HEX text
// reads it one way: an optional UTF-8 byte order mark, then lines that are blank (spaces,
// tabs, carriage returns) or hold one record of type 00 to 05 each, up to the end-of-file
// record; nothing behind that record is read.
enum class HexFault {
  kNone,
  kNotRecord,    // a line that is neither blank nor begins with ':'
  kBadDigit,     // a record character that is not a hexadecimal digit
  kBadLength,    // a record line shorter or longer than its byte count says
  kBadType,      // a record type other than 00 to 05
  kBadCount,     // an address record (02, 04) of other than 2 data bytes, a start record (03, 05)
                 // of other than 4
  kTooLong,      // a line longer than kHexMaxLineLength
  kNoEnd,        // records without an end-of-file record: the text may have been cut
  kBadChecksum,  // a record whose checksum fails
};

struct HEX_FAULT {
  HexFault kind = HexFault::kNone;
  uint64_t line = 0;  // 1 for the text's first line
  uint32_t type = 0;  // the record's type, for kBadType and kBadCount
};

// The operator's text for a fault: its line and what is wrong there.
std::string DescribeHexFault(const HEX_FAULT& fault);

// Where a HEX text's first record line begins: behind an optional UTF-8 byte order mark and
// blank lines (spaces, tabs, carriage returns, line feeds); npos when no ':' follows them.
size_t HexTextStart(std::span<const uint8_t> text);

class HexFile {
 public:
  // Blocks whose address has placementAddress as its low 24 bits are placed specially by
  // SaveBinary (see there); kNoPlacement places none.
  explicit HexFile(int32_t placementAddress = kNoPlacement) : placementAddress_(placementAddress) {}

  void Clear();
  // Reads a HEX text's data records into blocks sorted by address that never overlap: where
  // records overlap, a later one overwrites an earlier one (objcopy's image) and overlap()
  // tells the lowest such address. Record checksums are not tested here. A text without
  // records (empty, or blank) gives no blocks and true. False, without blocks, for a text the
  // one reading refuses (HexFault; fault() says why and where). path() is empty afterwards.
  [[nodiscard]] bool Load(std::span<const uint8_t> text);
  // The same for the file, whose path path() then gives; also false when it cannot be read.
  [[nodiscard]] bool Load(const char* path);
  // Load and, in the same pass, ValidateHexFile's test of every record line: kUnreadable (no
  // blocks) where Load fails, else kChecksumFailed where the test fails (the blocks kept;
  // fault() names the first failing record).
  [[nodiscard]] HexLoadResult LoadAndCheck(std::span<const uint8_t> text);
  // The same for the file, whose path path() then gives, read in pieces of pieceSize bytes.
  [[nodiscard]] HexLoadResult LoadAndCheck(const char* path, size_t pieceSize = kHexFilePiece);
  // From the first block's address to the end of the last block in sorted order; 0 without
  // blocks or when that end lies below the first address.
  uint64_t GetImageSize() const;
  // Writes the flat image (gaps 0xFF) to the file, created or truncated; blocks that would run
  // past the image are left out. A block of the placement address goes to offset 0xF000 when
  // its address is exactly 0x100000, else behind the block placed before it.
  [[nodiscard]] bool SaveBinary(const char* path) const;
  // The image SaveBinary writes, cut to its first limit bytes; false when memory runs out.
  [[nodiscard]] bool BuildBinary(std::vector<uint8_t>& image,
                                 uint64_t limit = std::numeric_limits<uint64_t>::max()) const;
  // Replaces image with the flat image from the first block up to the first block that lies
  // in 0x20000000-0x2FFFFFFF or would make it longer than kMaxProgramImageSize; returns its
  // length.
  size_t ToImage(std::vector<uint8_t>& image) const;
  // The same, taking over the first block's bytes rather than copying them; no blocks are left.
  size_t TakeImage(std::vector<uint8_t>& image);
  // The data ToImage leaves out, in address order.
  std::vector<HEX_SPAN> LeftOutOfImage() const;
  // Replaces image with the blocks laid out from address 0 up to the end of the last one, gaps
  // 0xFF (empty without blocks); false, image empty, when that end lies beyond limit.
  [[nodiscard]] bool ImageFromZero(std::vector<uint8_t>& image, uint64_t limit) const;

  const std::string& path() const { return path_; }
  const std::vector<HexBlock>& blocks() const { return blocks_; }
  // Why the last load refused its text, else its first record whose checksum fails; kNone
  // when neither.
  const HEX_FAULT& fault() const { return fault_; }
  // The lowest address that more than one record of the last text wrote.
  std::optional<uint32_t> overlap() const { return overlap_; }

 private:
  [[nodiscard]] HexLoadResult Decode(std::span<const uint8_t> text);
  // Runs the decoding into the blocks and sorts them, or drops them when the text is refused.
  template <typename Decoding>
  [[nodiscard]] HexLoadResult Decode(Decoding&& decoding);
  // How much of the blocks ToImage takes: the first wholeBlocks whole, else partBytes of the
  // first one (which alone may be longer than an image may be).
  struct IMAGE_CUT {
    size_t wholeBlocks = 0;
    size_t partBytes = 0;
  };
  IMAGE_CUT ImageCut() const;
  // Appends the blocks of the cut from the index on to an image that holds the ones before.
  size_t AppendToImage(std::vector<uint8_t>& image, size_t from, const IMAGE_CUT& cut) const;

  int32_t placementAddress_;
  std::string path_;
  std::vector<HexBlock> blocks_;
  HEX_FAULT fault_;
  std::optional<uint32_t> overlap_;
};

// A program's HEX file as the writer library loads it: read once, decoded with every record
// checksum tested, made its flat image (ToImage's).
[[nodiscard]] HexLoadResult LoadHexImage(const char* path, std::vector<uint8_t>& image);

// Copies the line at offset (without its line feed) into line, terminated, and returns the
// offset behind it; 0 at the end of the buffer and for a line longer than kHexMaxLineLength.
size_t ReadBufferLine(const uint8_t* buffer, size_t offset, char (&line)[kHexMaxLineLength + 1],
                      size_t length);

// Whether the two's complement of the low byte of the sum of the record's bytes equals its
// last byte; recordLength is 11 plus twice the data byte count, in characters.
[[nodiscard]] bool CheckHexLineChecksum(const char* line, uint32_t recordLength);

// Whether the one reading takes the HEX text and the checksum of every record up to its
// end-of-file record holds.
[[nodiscard]] bool ValidateHexFile(std::span<const uint8_t> text);
// The same for the file; also false when it cannot be read.
[[nodiscard]] bool ValidateHexFile(const char* path);

// The BIN image of a HEX text (SaveBinary's image for the placement address), cut to
// kMaxProgramImageSize, the most a program may hold: false when the text is refused, a record
// checksum fails or memory runs out.
[[nodiscard]] bool ConvertHexToBin(std::span<const uint8_t> text, int32_t placementAddress,
                                   std::vector<uint8_t>& image);
// The same with the program size's low 16 bits as the placement address.
[[nodiscard]] bool ConvertHexToBinBySize(std::span<const uint8_t> text, uint32_t programSize,
                                         std::vector<uint8_t>& image);

}  // namespace velmora
