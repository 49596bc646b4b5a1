// The rows of an MCU8 checksum view: one list document filling the column of one buffer in the
// host's "addrvalue" list. Each row's name is a running ordinal from 1, zero-padded to three
// digits, and its caption; the host drops the ordinal and keeps one row per caption, taking
// the members in byte order, which the padding makes their numeric order.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>

namespace velmora::mcu8v0 {

// Digits of a checksum row's ordinal.
constexpr int kChecksumOrdinalWidth = 3;

// One column of the checksum view as a generation built it.
struct CHECKSUM_VIEW {
  // Nothing to send when the buffer is empty or too short for what the view reads.
  std::optional<Json::Value> document;
  // Buffer 0 of a program whose data must not be shown: the file's, the writer's and the first
  // chip's data are shown as 0x00.
  bool hideBuffers = false;
};

class CChecksumRows {
 public:
  void Add(const std::string& caption, const std::string& text);
  // A further member of the caption showing "--"; named after every row before it, it is the
  // one the host shows.
  void Override(const std::string& caption);
  // {"column": column, "items": the rows}.
  Json::Value Document(int column) const;

 private:
  int ordinal_ = 0;
  Json::Value items_{Json::objectValue};
};

}  // namespace velmora::mcu8v0
