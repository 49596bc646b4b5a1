// Turns a local program file into what a download needs: the chip body (BODY_XML) and the
// program (PROGRAM_INFO with its description and data documents and its data buffers). The
// body comes from the file's own program header, from a body name the caller gives (when the
// chip-id list names it) or from the operator. Serial-number files are unscrambled, files of
// the old header format upgraded, and the HEX files of 32-bit chips read as flat images. The
// same object also merges boot loaders into HEX texts. One object serves one load or merge, on
// the thread of the command; its questions go through the prompt.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "program/HexFile.h"
#include "program/ProgramRecords.h"

namespace velmora {

// The named dialogs the loader asks through the prompt.
// "SelectChip": in {"bodies": [names of the chip-id list]}; out on IDOK {"body": name,
// "start": hexadecimal start address}.
inline constexpr char kSelectChipDialog[] = "SelectChip";
// "SelectPackage": in {"packages": "name;name;..."}; out on IDOK {"package": name}.
inline constexpr char kSelectPackageDialog[] = "SelectPackage";

// Asks "SelectPackage" with the body's ';'-separated package list: IDOK with the chosen package
// read, else the dialog's result with package unchanged.
[[nodiscard]] int RunSelectPackage(const std::string& packages, std::string& package);

// The extension of the path's file name with its dot: from the last '.' of the part behind the
// last '\' or '/', letter case kept, of any length; empty when the name has no '.'. A name
// that starts with its only dot (".profile") is all extension.
std::string GetFileExtension(std::string_view path);

// The limits the boot merges are given: 8-bit programs, and the two 32-bit families whose boot
// files are chosen per body.
constexpr uint32_t kBootMergeLimit = 0x100000;
constexpr uint32_t kBootMergeLimit32Bit = 0x8100000;

class CProgramFileLoader {
 public:
  explicit CProgramFileLoader(int32_t callerValue = 0) : callerValue(callerValue) {}

  // Reads the program at path for the body named by its header, by bodyName (when the chip-id
  // list names it) or by the operator. True when the body was found and body and program are
  // filled (program.filePath set), with warningText for the operator when the HEX text's
  // records overlap; false with errorText, or with cancelled when the operator stopped
  // (nothing more to show then). An empty path sets E_INVALIDARG. HEX text is refused, with
  // the line that refuses it, where the one reading refuses it (HexFault) or a record checksum
  // fails; so is a text without data, one whose data the program's flat image would leave out
  // (but for the body's option area, whose words are read apart), and a ".hex" file that is
  // neither HEX text nor carries a program header.
  [[nodiscard]] bool Load(const char* path, BODY_XML& body, PROGRAM_INFO& program,
                          const char* bodyName = nullptr);

  // The file's bytes as the program: for a body of the 32-bit series (as body describes it on
  // entry) the BIN image of the HEX file, converted in memory (at most 10 MiB), else the file
  // as it is (at most 10 MiB unless it is HEX text, which is read whole). HEX text is checked
  // as Load tells.
  [[nodiscard]] bool ReadProgramFile(const char* path, std::vector<uint8_t>& bytes, const BODY_XML& body);
  // The flat image of a ".hex" file, or any other file as it is (at most 10 MiB). Where
  // checksumsHold is given it tells whether the file passes ValidateHexFile, which a ".hex"
  // file's one reading finds out.
  [[nodiscard]] bool ReadHexForBody(const char* path, std::vector<uint8_t>& bytes, const BODY_XML& body,
                                    bool* checksumsHold = nullptr);
  // 1 when the data carries a program header (in its last 1024-byte block, or 256 bytes into
  // it), whose keys then fill header; 0 for data shorter than 16 bytes or HEX text. Empties
  // "bodyname", "binver", "checksum", "codeoption" and sets "filesize" first.
  [[nodiscard]] int ReadProgramSummary(const std::vector<uint8_t>& data, Json::Value& header);
  // Whether a header starting at position was taken into header.
  [[nodiscard]] bool ReadProgramHeader(const std::vector<uint8_t>& data, size_t position,
                                       Json::Value& header);
  // Rewrites a program file of the old header format into the current one after the outside
  // code-option editors gave its code-option word, leaving "<path>(backup).hex" beside it; data
  // and header are read again from the new file. True when the file is current or upgraded.
  [[nodiscard]] bool UpgradeOldHex(const char* path, std::vector<uint8_t>& data, Json::Value& header,
                                   const BODY_XML& body, const PROGRAM_INFO& program);
  // For a 32-bit program: its option words from the HEX file's option area, its flat image as
  // the "32bit_program" buffer and "filesize" in header. 1 when done or not a 32-bit program.
  [[nodiscard]] int Load32BitProgram(const char* path, const std::vector<uint8_t>& bytes, Json::Value& header,
                                     const BODY_XML& body, PROGRAM_INFO& program);
  // Fills the program's description and data documents and its "program" buffer. 0 when the
  // operator cancelled the package choice.
  [[nodiscard]] int BuildProgramInfo(const char* path, const std::vector<uint8_t>& bytes,
                                     const Json::Value& header, const BODY_XML& body, PROGRAM_INFO& program);
  // LoadBodyXml with the loader's text for a body that is not found.
  [[nodiscard]] bool LoadBodyXml(const std::string& bodyName, BODY_XML& body);
  // Asks the operator for the body and the hexadecimal start address of a file without header.
  [[nodiscard]] bool AskBinStart(std::string& bodyName, std::string& startAddress);
  // The operator's package when the body lists packages (1), else the empty text (1); 0 when
  // the operator cancelled.
  [[nodiscard]] int SelectPackage(const BODY_XML& body, std::string& package);

  // Merges the boot file's records into the program's HEX text and writes the result to the
  // output path. 1 when written; 0 for an empty program text, a boot file that cannot be read,
  // a text the one reading of HEX text refuses, or an output that cannot be written.
  [[nodiscard]] int MergeBootFile(const std::vector<uint8_t>& programText, const char* bootPath,
                                  const char* outputPath, uint32_t limit);
  [[nodiscard]] int MergeHexText(const std::vector<uint8_t>& programText,
                                 const std::vector<uint8_t>& bootText, const char* outputPath,
                                 uint32_t limit);

  int32_t cancelled = 0;
  std::string errorText;
  std::string warningText;
  int32_t callerValue;
  std::string baseBodySeries;
  std::string baseBodyName;

 private:
  // The boot's records at or below the limit go to low, those above it to the high part.
  [[nodiscard]] bool SplitBootRecords(const std::vector<uint8_t>& bootText, uint32_t limit, std::string& low);
  [[nodiscard]] bool WriteMergedFile(const char* outputPath);
  void ReadBaseNames(const BODY_XML& body);
  [[nodiscard]] bool Fail(const std::string& text);
  // A program file's bytes that are HEX text (not a serial-number file's) read the one way.
  [[nodiscard]] bool CheckProgramText(const char* path, std::span<const uint8_t> bytes);
  // Reads HEX text into hex, refusing what Load refuses before the body is known.
  [[nodiscard]] bool TakeHexText(HexFile& hex, std::span<const uint8_t> text);
  // Refuses data of the HEX text that the flat image leaves out, but for the option area whose
  // words were read apart.
  [[nodiscard]] bool CheckLeftOut();

  std::string mergedText_;
  std::string highPart_;
  // What the last load found of its HEX text: that it is one, what its image leaves out, and
  // the option area whose words were read from it.
  bool readHexText_ = false;
  std::vector<HEX_SPAN> leftOut_;
  std::optional<HEX_SPAN> optionWordArea_;
};

}  // namespace velmora
