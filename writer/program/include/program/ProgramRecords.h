// The records that carry a program and its chip's description from reading (a local file or
// the program-management server) to a writer download. Plain values owned by whoever embeds
// them; texts are 8-bit texts in the system code page.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class IWriterManager;

// One description file held as a JSON tree.
struct TIMED_JSON {
  // Last-write time of the file in Unix seconds, or the server's stamp; 0 when unread.
  uint64_t modifiedTime = 0;
  Json::Value json;
};

// A chip body's two description files, as found when a program was loaded.
struct BODY_XML {
  // How the body was determined.
  static constexpr int32_t kFromHeader = 0;
  static constexpr int32_t kFromChipIdList = 1;
  static constexpr int32_t kChosenWithStart = 2;

  std::string bodyName;
  TIMED_JSON bodyFile;  // "<body>.xml": "Properties" and further sections
  TIMED_JSON proFile;   // "<body>Pro.xml": "ProOption"
  int32_t source = kFromHeader;
  // The start address chosen with kChosenWithStart, or a server program's first HEX address.
  uint32_t startAddress = 0;
};

// One named data buffer of a program.
struct PROGRAM_BUFFER {
  int64_t stamp = 0;       // source file's last-write time, or the server's "timestamp"
  std::string name;        // "program", "32bit_program", ...
  std::string sourceFile;  // the server's "file"; empty for local files
  uint32_t size = 0;       // byte count as read (padding never counts)
  std::vector<uint8_t> data;
  std::vector<uint8_t> bootBytes;  // boot loader sent with the program by a version 1 download

  // Appends 0xFF up to the next multiple of 2048 bytes, always at least one byte: a full
  // multiple grows by 2048. size stays as read.
  void PadTo2K();
};

// One loaded program.
struct PROGRAM_INFO {
  PROGRAM_INFO() = default;
  // Copies everything but rawFile (which the target keeps) and the buffers' boot bytes.
  PROGRAM_INFO(const PROGRAM_INFO& other);
  PROGRAM_INFO& operator=(const PROGRAM_INFO& other);

  // The first buffer whose name equals the text exactly (case counts); null when none.
  PROGRAM_BUFFER* FindBuffer(const std::string& name) const;

  std::string filePath;
  std::string guid;
  std::string designId;
  std::string bodyName;
  // Set before loading a file that holds the program exactly as the server delivered it.
  bool rawFile = false;
  Json::Value description;                   // the program description document
  Json::Value programData;                   // "package", "CodeOption", "UserCfg", "RollCode", "HexData"
  std::map<uint32_t, uint32_t> optionWords;  // 32-bit programs: word index to option word
  std::vector<std::unique_ptr<PROGRAM_BUFFER>> buffers;
};

// The identity of one writer, sent with every server request.
struct EXECUTOR_INFO {
  IWriterManager* owner = nullptr;  // the manager of the writer's command queue
  uint32_t writerNumber = 0;
  std::string writerId;         // "writer_id"
  std::string toolVersion;      // "tool_ver"
  std::string firmwareVersion;  // "firm_ver"
  std::string protocolName;     // "com_prot"
  std::string dataCatalog;      // "data_catalog"
  uint32_t deviceNumber = 0;    // the device object's number; 0 when there is none
};

// The progress of one data transfer, handed to the transfer callbacks.
struct TRANSFER_CONTEXT {
  TRANSFER_CONTEXT(const Json::Value* command, std::string statusText, uint32_t total)
      : command(command), statusText(std::move(statusText)), total(total) {}

  const Json::Value* command;  // the request being executed
  std::string statusText;      // shown with the progress event
  uint32_t total;
  uint32_t done = 0;
};

// The server's grant of a write.
struct WRITE_TICKET {
  char token[33] = {};  // "req_token", at most 32 characters
  int32_t writeNum = 0;
};

}  // namespace velmora
