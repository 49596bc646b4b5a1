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

  HRESULT QueryInterface(const IID& iid, void** out) override;
  HRESULT Read(char* buffer, int32_t* size) override;
  HRESULT ReadBytes(void* buffer, uint32_t* count) override;
  HRESULT Write(const char* text) override;
  HRESULT WriteBytes(const void* data, uint32_t count) override;

 private:
  IQZFileArchive* m_archive;
};

}  // namespace velmora
