#include "HexMergeWriting.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>

#include "HexMergeReading.h"

namespace velmora {

namespace {

// Resets of the other base, so a segment's own base record alone decides its addresses for
// readers that add the two bases as well as for those where the last one counts.
constexpr char kSegmentBaseZero[] = ":020000020000FC\r\n";
constexpr char kLinearBaseZero[] = ":020000040000FA\r\n";
constexpr char kLineEnd[] = "\r\n";
constexpr uint64_t kLeastWritePart = 4 * 1024 * 1024;
constexpr uint64_t kMostWriteParts = 4;
constexpr size_t kWriteGather = 2 * 1024 * 1024;

// Writes what it is handed from its place in the file on, small pieces gathered into writes of
// up to kWriteGather bytes.
class CPlacedWriter {
 public:
  CPlacedWriter(int descriptor, uint64_t at) : m_descriptor(descriptor), m_at(at) {
    m_staged.reserve(kWriteGather);
  }

  void Put(std::string_view piece) {
    if (piece.size() >= kWriteGather / 2) {
      Flush();
      Write(piece);
      return;
    }
    if (m_staged.size() + piece.size() > kWriteGather) Flush();
    m_staged += piece;
  }
  // False when a write failed.
  bool Flush() {
    Write(m_staged);
    m_staged.clear();
    return m_written;
  }

 private:
  void Write(std::string_view bytes) {
    while (m_written && !bytes.empty()) {
      const ssize_t put = pwrite(m_descriptor, bytes.data(), bytes.size(), static_cast<off_t>(m_at));
      if (put < 0 && errno == EINTR) continue;
      m_written = put > 0;
      if (!m_written) return;
      bytes.remove_prefix(static_cast<size_t>(put));
      m_at += static_cast<uint64_t>(put);
    }
  }

  const int m_descriptor;
  uint64_t m_at;
  std::string m_staged;
  bool m_written = true;
};

}  // namespace

std::vector<MERGED_PIECE> MergedPieces(const std::vector<HEX_SEGMENT>& segments,
                                       const std::vector<std::string>& trailing) {
  std::vector<MERGED_PIECE> pieces;
  const auto literal = [&pieces](std::string_view text) {
    pieces.push_back({nullptr, 0, text.size(), text});
  };
  uint32_t linear = 0;
  uint32_t segmentBase = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const HEX_SEGMENT& segment = segments[i];
    if (i > 0 && segment.start == segments[i - 1].start) continue;
    if (segment.baseType != 0x02 && segmentBase != 0) {
      literal(kSegmentBaseZero);
      segmentBase = 0;
    }
    if (segment.baseType != 0x04 && linear != 0) {
      literal(kLinearBaseZero);
      linear = 0;
    }
    if (segment.baseType == 0x02) segmentBase = segment.base;
    if (segment.baseType == 0x04) linear = segment.base;
    for (const HEX_LINE_RUN& run : segment.runs) {
      pieces.push_back({segment.text.get(), run.offset, run.length, {}});
      if (run.addLineEnd) literal(kLineEnd);
    }
  }
  for (const std::string& line : trailing) {
    literal(line);
    literal(kLineEnd);
  }
  return pieces;
}

uint64_t TotalLength(const std::vector<MERGED_PIECE>& pieces) {
  uint64_t total = 0;
  for (const MERGED_PIECE& piece : pieces) total += piece.length;
  return total;
}

bool EmitRange(const std::vector<MERGED_PIECE>& pieces, uint64_t from, uint64_t to,
               const IHexText::TAKE& emit) {
  std::vector<uint8_t> buffer(kHexReadPiece);
  uint64_t start = 0;
  for (const MERGED_PIECE& piece : pieces) {
    if (start >= to) break;
    const uint64_t end = start + piece.length;
    if (end > from) {
      const uint64_t skip = std::max(from, start) - start;
      const uint64_t count = std::min(to, end) - start - skip;
      if (piece.text == nullptr)
        emit(piece.literal.substr(skip, count));
      else if (!piece.text->Read(piece.offset + skip, count, buffer, emit))
        return false;
    }
    start = end;
  }
  return true;
}

// A large merged file is written in parts at once, each reading its own lines again: reading
// them costs more than writing them.
bool WriteMergedPieces(const std::vector<MERGED_PIECE>& pieces, int descriptor) {
  const uint64_t total = TotalLength(pieces);
  const uint64_t parts = std::clamp<uint64_t>(total / kLeastWritePart, 1, kMostWriteParts);
  const auto writePart = [&pieces, total, parts, descriptor](uint64_t part) {
    const uint64_t from = total * part / parts;
    CPlacedWriter writer(descriptor, from);
    return EmitRange(pieces, from, total * (part + 1) / parts,
                     [&writer](std::string_view piece) { writer.Put(piece); }) &&
           writer.Flush();
  };
  std::vector<std::future<bool>> others;
  for (uint64_t part = 1; part < parts; ++part)
    others.push_back(std::async(std::launch::async, writePart, part));
  bool written = writePart(0);
  for (std::future<bool>& other : others) written = other.get() && written;
  return written;
}

}  // namespace velmora
