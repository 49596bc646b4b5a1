// One pass over a HEX text, read the one way every reader reads it: its data records decoded
// into blocks in text order and, in the same pass, every record line's checksum tested. The
// text may come in pieces (a file read piece by piece into one small buffer), so a program
// file is read once and never held whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "program/HexFile.h"

namespace velmora::hexrecord {

struct DECODE_RESULT {
  // False where HexFile::Load refuses the text; the blocks are then of no use.
  bool readable = true;
  // False where ValidateHexFile refuses it.
  bool checksumsHold = true;
  // Why and where the text is refused; kNone while it is readable.
  HEX_FAULT fault;
  // The first line whose record checksum fails; 0 while they hold.
  uint64_t badChecksumLine = 0;
};

class CHexDecoder {
 public:
  // Appends the blocks in text order (up to the end-of-file record) to blocks, a new one
  // wherever a record does not continue the one before; textSize, the
  // whole text's size, bounds the room a block is given at once.
  CHexDecoder(std::vector<HexBlock>& blocks, uint64_t textSize);
  CHexDecoder(const CHexDecoder&) = delete;
  CHexDecoder& operator=(const CHexDecoder&) = delete;
  ~CHexDecoder();

  // The next piece of the text: its whole lines are decoded, a line it cuts waits for the next.
  void Feed(std::span<const uint8_t> piece);
  // Whether nothing more of the text can change the result.
  bool Done() const;
  // Decodes the last line and hands the result.
  DECODE_RESULT Finish();

 private:
  class CBlockSink;
  class CLines;

  // Ends the line the last piece cut with the start of this one; where the rest begins.
  const uint8_t* CompleteCutLine(const uint8_t* at, const uint8_t* end);
  // Keeps the piece's last line, which it cut, for the next.
  void KeepCut(const uint8_t* rest, const uint8_t* end, uint64_t offset);

  std::unique_ptr<CLines> lines_;
  // The cut line and where it began in the text; what was fed before this piece.
  std::vector<uint8_t> cut_;
  uint64_t cutOffset_ = 0;
  uint64_t fed_ = 0;
};

// The whole text at once.
DECODE_RESULT DecodeHexText(std::span<const uint8_t> text, std::vector<HexBlock>& blocks);

}  // namespace velmora::hexrecord
