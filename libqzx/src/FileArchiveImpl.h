// The file archive behind IQZFileArchive.
#pragma once

#include <memory>

#include "qzx/FileReadWriter.h"
#include "qzx/qzxfilearchive.h"
#include "qzx/qzxunkimpl.h"

namespace velmora {

// One descriptor with a reader-writer on top, fixed at construction to either reading or writing.
// The constructor only stores the settings; until Open succeeds, the calls that need the
// reader-writer answer E_INVALIDARG.
class CFileArchiveImpl : public TUnknownImpl<IQZFileArchive> {
 public:
  CFileArchiveImpl(int32_t writeMode, int32_t raw, int32_t encoding)
      : m_encoding(encoding), m_writeMode(writeMode), m_raw(raw) {}
  // Flushes, cuts the old tail where that applies and closes the file. A failure here cannot reach
  // the caller, so call Flush first when the outcome matters.
  ~CFileArchiveImpl() override;

  // Opens the file; false with the reason as last error.
  [[nodiscard]] bool Open(const char* path);

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT GetSize(uint64_t* size) override;
  [[nodiscard]] HRESULT GetPosition(uint64_t* position) override;
  [[nodiscard]] HRESULT GetFormat(int32_t* format) override;
  [[nodiscard]] HRESULT GetEncoding(int32_t* encoding) override;
  [[nodiscard]] HRESULT GetStreamIn(IStreamIn** stream) override;
  [[nodiscard]] HRESULT GetStreamOut(IStreamOut** stream) override;
  [[nodiscard]] HRESULT SetKeepTail(int32_t keep) override;
  [[nodiscard]] HRESULT GetKeepTail(int32_t* keep) override;
  [[nodiscard]] HRESULT Seek(int64_t offset, int32_t origin) override;
  // Makes the current position the end of the file at once, whatever SetKeepTail was told.
  [[nodiscard]] HRESULT Truncate() override;
  [[nodiscard]] HRESULT Flush() override;
  [[nodiscard]] HRESULT IsEof(int32_t* eof) override;
  [[nodiscard]] HRESULT ReadChars(char* buffer, int32_t* size) override;
  // *count is the number of bytes wanted on entry and must not be 0; on return it is the number
  // delivered, which may be smaller even with S_OK.
  [[nodiscard]] HRESULT ReadBytes(void* buffer, uint32_t* count) override;
  [[nodiscard]] HRESULT ReadInt8(int8_t* value) override;
  [[nodiscard]] HRESULT ReadInt16(int16_t* value) override;
  [[nodiscard]] HRESULT ReadInt32(int32_t* value) override;
  [[nodiscard]] HRESULT ReadInt64(int64_t* value) override;
  [[nodiscard]] HRESULT ReadUInt8(uint8_t* value) override;
  [[nodiscard]] HRESULT ReadUInt16(uint16_t* value) override;
  [[nodiscard]] HRESULT ReadUInt32(uint32_t* value) override;
  [[nodiscard]] HRESULT ReadUInt64(uint64_t* value) override;
  [[nodiscard]] HRESULT ReadFloat(float* value) override;
  [[nodiscard]] HRESULT ReadDouble(double* value) override;
  [[nodiscard]] HRESULT ReadChar(char* value) override;
  [[nodiscard]] HRESULT ReadWideChar(char16_t* value) override;
  [[nodiscard]] HRESULT WriteString(const char* text) override;
  [[nodiscard]] HRESULT WriteStringN(const char* text, int32_t length) override;
  [[nodiscard]] HRESULT WriteBytes(const void* data, uint32_t count) override;
  [[nodiscard]] HRESULT WriteInt8(int8_t value) override;
  [[nodiscard]] HRESULT WriteInt16(int16_t value) override;
  [[nodiscard]] HRESULT WriteInt32(int32_t value) override;
  [[nodiscard]] HRESULT WriteInt64(int64_t value) override;
  [[nodiscard]] HRESULT WriteUInt8(uint8_t value) override;
  [[nodiscard]] HRESULT WriteUInt16(uint16_t value) override;
  [[nodiscard]] HRESULT WriteUInt32(uint32_t value) override;
  [[nodiscard]] HRESULT WriteUInt64(uint64_t value) override;
  [[nodiscard]] HRESULT WriteFloat(float value) override;
  [[nodiscard]] HRESULT WriteDouble(double value) override;
  [[nodiscard]] HRESULT WriteChar(char value) override;
  [[nodiscard]] HRESULT WriteWideChar(char16_t value) override;

 private:
  // Runs a read: checks the mode and the end-of-file flag, turns a raised error into a code
  // (the value then 0) and records the result.
  template <class T, class ReadFn>
  [[nodiscard]] HRESULT Read(T* value, ReadFn read);
  // Runs a write (answering its result, or S_OK when it answers nothing): checks the mode,
  // turns a raised error into QZ_E_WRITEFAULT and records the result.
  template <class WriteFn>
  [[nodiscard]] HRESULT Write(WriteFn write);
  [[nodiscard]] HRESULT Record(HRESULT result);
  // Call only right after a failed read, since it judges by the last error.
  [[nodiscard]] HRESULT ReadFailure();
  // Both halves helpers may throw and do not check m_readWriter, so they run only inside Read and
  // Write.
  int64_t ReadHalves();
  void WriteHalves(uint64_t value);

  // Owned by this object and closed in the destructor.
  HFILE m_file = INVALID_HFILE;
  // Null before Open and after a failed one; the methods use that as their test for an open
  // archive.
  std::unique_ptr<CFileReadWriter> m_readWriter;
  int32_t m_encoding;
  // 0 for reading, otherwise writing; the two are never mixed in one archive.
  int32_t m_writeMode;
  int32_t m_raw;
  // Nonzero keeps the bytes after the final position when a write archive is destroyed.
  int32_t m_keepTail = 0;
  // Set by reads that meet the end, cleared by Seek.
  int32_t m_endOfFile = 0;
  // The latest recorded result, not the first failure: a later success replaces an earlier error.
  HRESULT m_lastResult = S_OK;
};

}  // namespace velmora
