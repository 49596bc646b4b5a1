// The configuration reader behind IQZConfigReader; the walk itself is CEnumConfig's.
#pragma once

#include "EnumConfig.h"
#include "qzx/qzxconfigreader.h"
#include "qzx/qzxunkimpl.h"

namespace velmora {

// Gives one CEnumConfig a reference-counted interface. Open has to succeed before a section or key
// is asked for, since those calls walk the lines it opened; OpenConfigReader takes care of this
// and releases a reader whose Open failed. There is one position for all walks, so HasSection and
// HasKey move a walk that is in progress.
class CConfigReader : public TUnknownImpl<IQZConfigReader> {
 public:
  [[nodiscard]] HRESULT Open(std::span<const uint8_t> bytes) { return m_enum.Open(bytes); }

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  void SetCommentChars(const char* characters) override;
  void SetDelimiters(char open, char close, char separator) override;
  void SetLineContinuation(int32_t enable, char replacement) override;
  [[nodiscard]] HRESULT GetFirstKey(const char* section, char* key, uint32_t keyLength, char* value,
                                    uint32_t valueLength) override;
  [[nodiscard]] HRESULT GetNextKey(char* key, uint32_t keyLength, char* value, uint32_t valueLength) override;
  [[nodiscard]] HRESULT GetFirstSection(char* name, uint32_t length) override;
  [[nodiscard]] HRESULT GetNextSection(char* name, uint32_t length) override;
  int32_t HasSection(const char* section, int32_t matchCase) override;
  int32_t HasKey(const char* section, const char* key, int32_t matchCase) override;

 private:
  CEnumConfig m_enum;
};

}  // namespace velmora
