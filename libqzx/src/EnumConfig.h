// The section and key walk of the configuration reader, over a line reader.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "qzx/qzxlinereader.h"

namespace velmora {

class CEnumConfig {
 public:
  CEnumConfig() = default;
  CEnumConfig(const CEnumConfig&) = delete;
  CEnumConfig& operator=(const CEnumConfig&) = delete;
  virtual ~CEnumConfig();

  // Takes a file's bytes (dropping the ones taken so far); QZ_E_OPENFAILED when they cannot
  // be indexed.
  [[nodiscard]] HRESULT Open(std::span<const uint8_t> bytes);

  void SetCommentChars(const char* characters);
  void SetDelimiters(char open, char close, char separator);
  void SetLineContinuation(int32_t enable, char replacement);
  [[nodiscard]] HRESULT GetFirstKey(const char* section, char* key, uint32_t keyLength, char* value,
                                    uint32_t valueLength);
  [[nodiscard]] HRESULT GetNextKey(char* key, uint32_t keyLength, char* value, uint32_t valueLength);
  [[nodiscard]] HRESULT GetFirstSection(char* name, uint32_t length);
  [[nodiscard]] HRESULT GetNextSection(char* name, uint32_t length);
  int32_t HasSection(const char* section, int32_t matchCase);
  int32_t HasKey(const char* section, const char* key, int32_t matchCase);

 private:
  // What one line is read into; longer lines are seen up to its size - 1.
  static constexpr uint32_t kLineSize = 4096;
  // What names being compared are read into.
  static constexpr uint32_t kNameSize = 256;
  static constexpr size_t kMaxCommentChars = 29;

  // The next line that is neither empty nor a comment into line (kLineSize bytes): its
  // length, 0 at the end of the file, -1 on a failure (then the last error). *first receives
  // the index of its first physical line.
  [[nodiscard]] int32_t ReadLine(char* line, int32_t* first);
  [[nodiscard]] int32_t ReadPhysicalLine(char* line, int32_t* index);
  // Takes a joining back-slash off the end of the line; true when it was there.
  bool TakeContinuation(char* line, int32_t* length) const;
  // The name inside a section header, or false when the line is no header.
  bool IsHeader(std::string_view line, std::string_view* name) const;
  [[nodiscard]] HRESULT ReadKey(char* key, uint32_t keyLength, char* value, uint32_t valueLength);
  // Rewinds and walks the sections until the name (case-sensitively): QZ_E_NOKEY when absent.
  [[nodiscard]] HRESULT FindSection(const char* section);
  // Rewinds so that the next line read is the first of the sections.
  [[nodiscard]] HRESULT Rewind();
  // Makes the line with that index the next one read.
  void StepBackTo(int32_t index);

  IQZLineReader* m_lines = nullptr;
  char m_commentChars[kMaxCommentChars + 1] = "!#;";
  char m_open = '[';
  char m_close = ']';
  char m_separator = '=';
  int32_t m_rewind = 0;
  int32_t m_continuation = 0;
  char m_replacement = '\0';
};

}  // namespace velmora
