// The library's file object: a binary or text file opened for reading or for writing, with
// typed reads and writes, positioning and text conversion, and thin streams over it.
// Operations return result codes (qzxresult.h); failures inside never escape as exceptions.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/unknown.h"
#include "platform/wintypes.h"

namespace velmora {

class IStreamIn;
class IStreamOut;

// Options of CreateFileArchive.
constexpr int32_t kArchiveRaw = 0x2;
// Formats GetFormat answers.
constexpr int32_t kArchiveFormatRaw = 1;
constexpr int32_t kArchiveFormatText = 2;
// Origins of Seek.
constexpr int32_t kSeekBegin = 0;
constexpr int32_t kSeekCurrent = 1;
constexpr int32_t kSeekEnd = 2;

// Numbers are stored most significant byte first in raw archives and UTF-16 big-endian text,
// least significant first in other text; 64-bit integers as two 32-bit halves, high first.
// Reads of a write-mode archive answer QZ_E_WRITEONLY, writes of a read-mode one
// QZ_E_READONLY; after a read met the end of the file every read answers QZ_E_ENDOFFILE
// until a successful Seek.
class IQZFileArchive : public IUnknown {
 public:
  // The size on disk (bytes still buffered not counted).
  [[nodiscard]] virtual HRESULT GetSize(uint64_t* size) = 0;
  [[nodiscard]] virtual HRESULT GetPosition(uint64_t* position) = 0;
  [[nodiscard]] virtual HRESULT GetFormat(int32_t* format) = 0;
  // The encoding code in use (after detection).
  [[nodiscard]] virtual HRESULT GetEncoding(int32_t* encoding) = 0;
  [[nodiscard]] virtual HRESULT GetStreamIn(IStreamIn** stream) = 0;
  [[nodiscard]] virtual HRESULT GetStreamOut(IStreamOut** stream) = 0;
  // Keep tail: a rewritten file is not cut at the write position when the archive closes.
  [[nodiscard]] virtual HRESULT SetKeepTail(int32_t keep) = 0;
  [[nodiscard]] virtual HRESULT GetKeepTail(int32_t* keep) = 0;
  [[nodiscard]] virtual HRESULT Seek(int64_t offset, int32_t origin) = 0;
  // Ends the file at the current position.
  [[nodiscard]] virtual HRESULT Truncate() = 0;
  [[nodiscard]] virtual HRESULT Flush() = 0;
  [[nodiscard]] virtual HRESULT IsEof(int32_t* eof) = 0;
  // Text into the buffer; *size: in the buffer size, out the bytes read.
  [[nodiscard]] virtual HRESULT ReadChars(char* buffer, int32_t* size) = 0;
  // *count: in the bytes wanted, out the bytes read; 0 when at least one came.
  [[nodiscard]] virtual HRESULT ReadBytes(void* buffer, uint32_t* count) = 0;
  [[nodiscard]] virtual HRESULT ReadInt8(int8_t* value) = 0;
  [[nodiscard]] virtual HRESULT ReadInt16(int16_t* value) = 0;
  [[nodiscard]] virtual HRESULT ReadInt32(int32_t* value) = 0;
  [[nodiscard]] virtual HRESULT ReadInt64(int64_t* value) = 0;
  [[nodiscard]] virtual HRESULT ReadUInt8(uint8_t* value) = 0;
  [[nodiscard]] virtual HRESULT ReadUInt16(uint16_t* value) = 0;
  [[nodiscard]] virtual HRESULT ReadUInt32(uint32_t* value) = 0;
  [[nodiscard]] virtual HRESULT ReadUInt64(uint64_t* value) = 0;
  [[nodiscard]] virtual HRESULT ReadFloat(float* value) = 0;
  [[nodiscard]] virtual HRESULT ReadDouble(double* value) = 0;
  // One code-page byte of text.
  [[nodiscard]] virtual HRESULT ReadChar(char* value) = 0;
  [[nodiscard]] virtual HRESULT ReadWideChar(char16_t* value) = 0;
  [[nodiscard]] virtual HRESULT WriteString(const char* text) = 0;
  // length -1: the whole text (see CFileReadWriter::WriteStringN).
  [[nodiscard]] virtual HRESULT WriteStringN(const char* text, int32_t length) = 0;
  [[nodiscard]] virtual HRESULT WriteBytes(const void* data, uint32_t count) = 0;
  [[nodiscard]] virtual HRESULT WriteInt8(int8_t value) = 0;
  [[nodiscard]] virtual HRESULT WriteInt16(int16_t value) = 0;
  [[nodiscard]] virtual HRESULT WriteInt32(int32_t value) = 0;
  [[nodiscard]] virtual HRESULT WriteInt64(int64_t value) = 0;
  [[nodiscard]] virtual HRESULT WriteUInt8(uint8_t value) = 0;
  [[nodiscard]] virtual HRESULT WriteUInt16(uint16_t value) = 0;
  [[nodiscard]] virtual HRESULT WriteUInt32(uint32_t value) = 0;
  [[nodiscard]] virtual HRESULT WriteUInt64(uint64_t value) = 0;
  [[nodiscard]] virtual HRESULT WriteFloat(float value) = 0;
  [[nodiscard]] virtual HRESULT WriteDouble(double value) = 0;
  // One code-page character of text.
  [[nodiscard]] virtual HRESULT WriteChar(char value) = 0;
  [[nodiscard]] virtual HRESULT WriteWideChar(char16_t value) = 0;

 protected:
  ~IQZFileArchive() = default;
};

class IStreamIn : public IUnknown {
 public:
  // The archive's ReadChars and ReadBytes.
  [[nodiscard]] virtual HRESULT Read(char* buffer, int32_t* size) = 0;
  [[nodiscard]] virtual HRESULT ReadBytes(void* buffer, uint32_t* count) = 0;

 protected:
  ~IStreamIn() = default;
};

class IStreamOut : public IUnknown {
 public:
  // The archive's WriteString and WriteBytes.
  [[nodiscard]] virtual HRESULT Write(const char* text) = 0;
  [[nodiscard]] virtual HRESULT WriteBytes(const void* data, uint32_t count) = 0;

 protected:
  ~IStreamOut() = default;
};

// Opens the file for reading (it must exist) or for writing (created when missing; written
// from its start, behind a byte-order mark it has). Options: kArchiveRaw for binary files,
// else text in the encoding (0: detected when reading, code page for a new file). Null with
// the reason as last error: E_INVALIDARG, E_OUTOFMEMORY or QZ_E_OPENFAILED.
IQZFileArchive* CreateFileArchive(const char* path, int32_t writeMode, int32_t options, int32_t encoding);
// A text archive for writing in the encoding: 0 and the archive, or the failure.
[[nodiscard]] HRESULT CreateFileArchiveWriter(const char* path, int32_t encoding, IQZFileArchive** archive);
// A stream object over the archive (holding a reference to it), answering IStreamIn and
// IStreamOut; null with E_INVALIDARG for a null archive.
IStreamIn* CreateFileStream(IQZFileArchive* archive);
// The whole file's bytes, read through a raw archive for reading: S_OK, or the failure of
// CreateFileArchive or of a read (E_OUTOFMEMORY when they do not fit), bytes then empty.
[[nodiscard]] HRESULT ReadFileArchiveBytes(const char* path, std::vector<uint8_t>& bytes);

}  // namespace velmora
