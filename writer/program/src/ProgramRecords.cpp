/*
 * Pads program buffers to whole blocks and lets a program record be copied and searched by buffer
 * name; each record owns its buffers, so a copy duplicates them instead of sharing them.
 */
#include "program/ProgramRecords.h"

namespace velmora {

namespace {

constexpr size_t kPadBlock = 2048;

}  // namespace

// An exact multiple gains a whole extra block: 100 bytes become 2048, and 2048 become 4096.
void PROGRAM_BUFFER::PadTo2K() { data.resize((data.size() / kPadBlock + 1) * kPadBlock, 0xFF); }

PROGRAM_INFO::PROGRAM_INFO(const PROGRAM_INFO& other) { *this = other; }

PROGRAM_INFO& PROGRAM_INFO::operator=(const PROGRAM_INFO& other) {
  // Without this test, clear() would destroy the very buffers about to be copied.
  if (this == &other) return *this;
  filePath = other.filePath;
  guid = other.guid;
  designId = other.designId;
  bodyName = other.bodyName;
  optionWords = other.optionWords;
  description = other.description;
  programData = other.programData;
  buffers.clear();
  buffers.reserve(other.buffers.size());
  for (const auto& source : other.buffers) {
    auto copy = std::make_unique<PROGRAM_BUFFER>();
    copy->stamp = source->stamp;
    copy->name = source->name;
    copy->sourceFile = source->sourceFile;
    copy->size = source->size;
    copy->data = source->data;
    buffers.push_back(std::move(copy));
  }
  return *this;
}

// The first exact match; the record keeps ownership, and assigning to the record frees it.
PROGRAM_BUFFER* PROGRAM_INFO::FindBuffer(const std::string& name) const {
  for (const auto& buffer : buffers) {
    if (buffer->name == name) return buffer.get();
  }
  return nullptr;
}

}  // namespace velmora
