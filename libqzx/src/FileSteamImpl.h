// The streams over an archive: IStreamIn and IStreamOut of one object.
#pragma once

#include "qzx/qzxfilearchive.h"
#include "qzx/qzxunkimpl.h"

namespace velmora {

class CFileSteamImpl : public TUnknownImpl<IStreamIn, IStreamOut> {
 public:
  // Holds a reference to the archive until destroyed.
  explicit CFileSteamImpl(IQZFileArchive* archive);
  ~CFileSteamImpl() override;

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT Read(char* buffer, int32_t* size) override;
  [[nodiscard]] HRESULT ReadBytes(void* buffer, uint32_t* count) override;
  [[nodiscard]] HRESULT Write(const char* text) override;
  [[nodiscard]] HRESULT WriteBytes(const void* data, uint32_t count) override;

 private:
  IQZFileArchive* m_archive;
};

}  // namespace velmora
