/*
 * Turns a path into a reference-counted archive that reads or writes typed values, text and raw
 * bytes through a CFileReadWriter on one descriptor. The factory functions construct the object
 * and call Open. After that, typed reads go through Read and writes through Write, which check the
 * mode, translate CQZXException into result codes and record them. Reaching the end sets a flag
 * that makes later reads fail at once until a Seek succeeds. An existing file is opened for
 * writing without being emptied, so its leftover bytes are cut off when the archive is destroyed.
 */
#include "FileArchiveImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <type_traits>

#include "FileSteamImpl.h"
#include "platform/errors.h"
#include "qzx/CharEncoder.h"
#include "qzx/qzxexception.h"
#include "qzx/qzxhandle.h"
#include "qzx/qzxiids.h"
#include "qzx/qzxpath.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

// A failing fstat counts as "not regular", so Open rejects a descriptor it cannot examine.
bool IsRegularFile(HFILE file) {
  struct stat info {};
  return fstat(file, &info) == 0 && S_ISREG(info.st_mode);
}

// A new stream object over the archive, handed out as the asked interface.
template <class Interface>
HRESULT NewStream(IQZFileArchive* archive, Interface** stream) {
  if (stream == nullptr) return E_INVALIDARG;
  // CFileSteamImpl must convert to both IStreamIn and IStreamOut, since GetStreamIn and
  // GetStreamOut share this template. Each call makes a separate stream object over the same
  // archive, and so over the same file position.
  auto* object = new (std::nothrow) CFileSteamImpl(archive);
  if (object == nullptr) return E_OUTOFMEMORY;
  *stream = object;
  return S_OK;
}

// Tells a rejected argument from a failed write by the last error, so it has to run straight after
// the failing call, before anything else can change that value.
HRESULT WriteFailure() {
  return GetLastError() == static_cast<DWORD>(E_INVALIDARG) ? E_INVALIDARG : QZ_E_WRITEFAULT;
}

}  // namespace

CFileArchiveImpl::~CFileArchiveImpl() {
  if (m_readWriter) {
    // Too late to report: callers that must know flush before they let go, and a failed
    // flush keeps the old tail below.
    static_cast<void>(Flush());
    // The reader-writer works on m_file, so it goes before the descriptor is closed.
    m_readWriter.reset();
  }
  // Reached with no file when Open failed or was never called.
  if (m_file == INVALID_HFILE) return;
  uint64_t position = 0;
  // A rewritten file loses its old tail, unless asked to keep it or the last step failed.
  if (m_writeMode != 0 && m_keepTail == 0 && SUCCEEDED(m_lastResult) &&
      GetFilePointer64(m_file, &position) != 0) {
    // The cut falls at the descriptor's current position, not at the highest byte written: a
    // 100-byte file whose position is 40 here shrinks to 40 bytes. The Flush above records its own
    // result, so that is the one the condition tests.
    if (ftruncate(m_file, static_cast<off_t>(position)) != 0) m_lastResult = QZ_E_WRITEFAULT;
  }
  close(m_file);
}

bool CFileArchiveImpl::Open(const char* path) {
  if (m_writeMode != 0) {
    // 0 only says the file is not there yet; the open below creates it.
    static_cast<void>(UnhideFile(path));
    // O_TRUNC here would destroy the old tail before a caller could ask for it with SetKeepTail.
    m_file = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } else {
    m_file = open(path, O_RDONLY | O_CLOEXEC);
  }
  // A directory can be opened read-only and a device or pipe either way, but sizes, seeks and
  // truncation here need a regular file.
  if (m_file != INVALID_HFILE && !IsRegularFile(m_file)) {
    close(m_file);
    // Marks the file as gone, so the destructor does not close the same descriptor number again.
    m_file = INVALID_HFILE;
  }
  if (m_file == INVALID_HFILE) {
    SetLastResult(QZ_E_OPENFAILED);
    return false;
  }
  const uint32_t flags =
      (m_writeMode == 0 ? CFileReadWriter::kReadMode : 0) | (m_raw != 0 ? CFileReadWriter::kRaw : 0);
  try {
    m_readWriter = std::make_unique<CFileReadWriter>(m_file, flags, m_encoding);
  } catch (const std::bad_alloc&) {
    SetLastResult(E_OUTOFMEMORY);
    return false;
  }
  // Raw archives skip the encoding setup.
  if (m_raw == 0 && m_readWriter->SetupEncoding() == 0) {
    m_readWriter.reset();
    SetLastResult(QZ_E_OPENFAILED);
    return false;
  }
  return true;
}

HRESULT CFileArchiveImpl::QueryInterface(const IID& iid, void** out) {
  return QueryInterfaceFrom(*this, iid, out, {{&IID_IQZFileArchive, static_cast<IQZFileArchive*>(this)}});
}

// Keeps the result for the destructor's tail decision and passes it through, so callers can return
// it in one expression.
HRESULT CFileArchiveImpl::Record(HRESULT result) {
  m_lastResult = result;
  return result;
}

HRESULT CFileArchiveImpl::ReadFailure() {
  if (GetLastError() != ERROR_HANDLE_EOF) return QZ_E_WRITEFAULT;
  // The flag stays set until a successful Seek, so further reads do not touch the file.
  m_endOfFile = 1;
  return QZ_E_ENDOFFILE;
}

template <class T, class ReadFn>
HRESULT CFileArchiveImpl::Read(T* value, ReadFn read) {
  if (!m_readWriter || value == nullptr) return Record(E_INVALIDARG);
  // The value is cleared only after this check, so a call on a write archive leaves the caller's
  // variable as it was.
  if (m_writeMode != 0) return Record(QZ_E_WRITEONLY);
  *value = T{};
  if (m_endOfFile != 0) return Record(QZ_E_ENDOFFILE);
  try {
    *value = read();
    return Record(S_OK);
  } catch (const CQZXException&) {
    *value = T{};
    return Record(ReadFailure());
  }
}

template <class WriteFn>
HRESULT CFileArchiveImpl::Write(WriteFn write) {
  if (!m_readWriter) return Record(E_INVALIDARG);
  if (m_writeMode == 0) return Record(QZ_E_READONLY);
  try {
    // Callbacks that return nothing can report failure only by throwing, while the others answer a
    // code. The choice must be made at compile time because a void result cannot be passed to
    // Record.
    if constexpr (std::is_void_v<std::invoke_result_t<WriteFn>>) {
      write();
      return Record(S_OK);
    } else {
      return Record(write());
    }
  } catch (const CQZXException&) {
    return Record(QZ_E_WRITEFAULT);
  }
}

// Asks the descriptor rather than the reader-writer, so it works without m_readWriter. The result
// is not recorded.
HRESULT CFileArchiveImpl::GetSize(uint64_t* size) {
  if (size == nullptr) return E_INVALIDARG;
  return GetFileSize64(m_file, size) != 0 ? S_OK : QZ_E_OPENFAILED;
}

HRESULT CFileArchiveImpl::GetPosition(uint64_t* position) {
  if (!m_readWriter || position == nullptr) return E_INVALIDARG;
  return m_readWriter->GetPosition(position) != 0 ? S_OK : QZ_E_OPENFAILED;
}

HRESULT CFileArchiveImpl::GetFormat(int32_t* format) {
  if (format == nullptr) return E_INVALIDARG;
  *format = m_raw != 0 ? kArchiveFormatRaw : kArchiveFormatText;
  return S_OK;
}

// Answers the encoding the reader-writer is using, which is not read from the m_encoding the
// caller asked for.
HRESULT CFileArchiveImpl::GetEncoding(int32_t* encoding) {
  if (!m_readWriter || encoding == nullptr) return E_INVALIDARG;
  *encoding = m_readWriter->GetEncoding();
  return S_OK;
}

HRESULT CFileArchiveImpl::GetStreamIn(IStreamIn** stream) { return NewStream(this, stream); }

HRESULT CFileArchiveImpl::GetStreamOut(IStreamOut** stream) { return NewStream(this, stream); }

// Has its effect only when a write archive is destroyed, so it may be changed at any time before
// the last release.
HRESULT CFileArchiveImpl::SetKeepTail(int32_t keep) {
  m_keepTail = keep;
  return S_OK;
}

HRESULT CFileArchiveImpl::GetKeepTail(int32_t* keep) {
  if (keep == nullptr) return Record(E_INVALIDARG);
  *keep = m_keepTail;
  return S_OK;
}

HRESULT CFileArchiveImpl::Seek(int64_t offset, int32_t origin) {
  if (!m_readWriter || origin < kSeekBegin || origin > kSeekEnd) return Record(E_INVALIDARG);
  if (m_readWriter->Seek(offset, static_cast<DWORD>(origin)) == 0) return Record(QZ_E_READFAULT);
  // Cleared only after the move worked; a failed seek leaves an archive at its end still at its
  // end.
  m_endOfFile = 0;
  return Record(S_OK);
}

HRESULT CFileArchiveImpl::Truncate() {
  if (!m_readWriter) return Record(E_INVALIDARG);
  // Pending output has to reach the file before the descriptor's position is used as the new size.
  const HRESULT flushed = Flush();
  if (FAILED(flushed)) return flushed;
  uint64_t position = 0;
  // ftruncate also lengthens: with the position beyond the end, the gap is filled with zeros. On a
  // read archive it fails, because the descriptor was opened read-only.
  if (GetFilePointer64(m_file, &position) == 0 || ftruncate(m_file, static_cast<off_t>(position)) != 0) {
    return Record(QZ_E_WRITEFAULT);
  }
  return Record(S_OK);
}

HRESULT CFileArchiveImpl::Flush() {
  if (!m_readWriter) return Record(E_INVALIDARG);
  if (m_readWriter->Flush() != 0) return Record(S_OK);
  return Record(m_writeMode != 0 ? QZ_E_WRITEFAULT : QZ_E_READFAULT);
}

// Reports what earlier reads ran into and does not look ahead. After one ReadInt32 on a 4-byte raw
// file the answer is still 0; it becomes 1 once another read fails at the end.
HRESULT CFileArchiveImpl::IsEof(int32_t* eof) {
  if (!m_readWriter || eof == nullptr) return Record(E_INVALIDARG);
  if (m_writeMode != 0) return Record(QZ_E_WRITEONLY);
  *eof = m_endOfFile;
  return Record(S_OK);
}

// On entry *size is the room in buffer, on success the number of characters read. At the end or on
// a failure the buffer holds an empty string and *size is 0.
HRESULT CFileArchiveImpl::ReadChars(char* buffer, int32_t* size) {
  if (!m_readWriter || buffer == nullptr || size == nullptr) return Record(E_INVALIDARG);
  if (m_writeMode != 0) return Record(QZ_E_WRITEONLY);
  // At least one byte of room is needed for the terminator stored next.
  if (*size <= 0) return Record(E_INVALIDARG);
  buffer[0] = '\0';
  if (m_endOfFile != 0) {
    *size = 0;
    return Record(QZ_E_ENDOFFILE);
  }
  int32_t count = 0;
  if (m_readWriter->ReadChars(buffer, *size, &count) == nullptr) {
    buffer[0] = '\0';
    *size = 0;
    return Record(ReadFailure());
  }
  // Characters were delivered, so this call still succeeds; the next one answers QZ_E_ENDOFFILE.
  if (GetLastError() == ERROR_HANDLE_EOF) m_endOfFile = 1;
  *size = count;
  return Record(S_OK);
}

HRESULT CFileArchiveImpl::ReadBytes(void* buffer, uint32_t* count) {
  if (!m_readWriter || buffer == nullptr || count == nullptr || *count == 0) return Record(E_INVALIDARG);
  if (m_writeMode != 0) return Record(QZ_E_WRITEONLY);
  if (m_endOfFile != 0) {
    *count = 0;
    return Record(QZ_E_ENDOFFILE);
  }
  const uint32_t got = m_readWriter->ReadBytes(buffer, *count);
  // Taken at once, before another call can replace the last error.
  const DWORD reason = GetLastError();
  // A short read without a real error means the end. Asking for 10 bytes with 4 left gives 4 and
  // S_OK, and the following call gives 0 and QZ_E_ENDOFFILE.
  if (got < *count && (reason == ERROR_HANDLE_EOF || reason == ERROR_SUCCESS)) m_endOfFile = 1;
  *count = got;
  if (got > 0) return Record(S_OK);
  return Record(m_endOfFile != 0 ? QZ_E_ENDOFFILE : QZ_E_WRITEFAULT);
}

// The high half comes first in the file, matching WriteHalves. Both halves go through uint32_t so
// that a negative low half is not sign-extended over the high one: halves 0 and -1 give
// 4294967295, not -1.
int64_t CFileArchiveImpl::ReadHalves() {
  const auto high = static_cast<uint32_t>(m_readWriter->ReadInt32());
  const auto low = static_cast<uint32_t>(m_readWriter->ReadInt32());
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

// 4294967298 is written as 1, then 2. If the second write throws, the first half has already been
// handed over.
void CFileArchiveImpl::WriteHalves(uint64_t value) {
  m_readWriter->WriteInt32(static_cast<int32_t>(value >> 32));
  m_readWriter->WriteInt32(static_cast<int32_t>(value));
}

// The byte 0xFF reads as -1 here and as 255 through ReadUInt8.
HRESULT CFileArchiveImpl::ReadInt8(int8_t* value) {
  return Read(value, [this] { return static_cast<int8_t>(m_readWriter->ReadInt8()); });
}

HRESULT CFileArchiveImpl::ReadInt16(int16_t* value) {
  return Read(value, [this] { return m_readWriter->ReadInt16(); });
}

HRESULT CFileArchiveImpl::ReadInt32(int32_t* value) {
  return Read(value, [this] { return m_readWriter->ReadInt32(); });
}

HRESULT CFileArchiveImpl::ReadInt64(int64_t* value) {
  return Read(value, [this] { return ReadHalves(); });
}

HRESULT CFileArchiveImpl::ReadUInt8(uint8_t* value) {
  return Read(value, [this] { return m_readWriter->ReadInt8(); });
}

HRESULT CFileArchiveImpl::ReadUInt16(uint16_t* value) {
  return Read(value, [this] { return static_cast<uint16_t>(m_readWriter->ReadInt16()); });
}

HRESULT CFileArchiveImpl::ReadUInt32(uint32_t* value) {
  return Read(value, [this] { return static_cast<uint32_t>(m_readWriter->ReadInt32()); });
}

HRESULT CFileArchiveImpl::ReadUInt64(uint64_t* value) {
  return Read(value, [this] { return static_cast<uint64_t>(ReadHalves()); });
}

HRESULT CFileArchiveImpl::ReadFloat(float* value) {
  return Read(value, [this] { return m_readWriter->ReadFloat(); });
}

HRESULT CFileArchiveImpl::ReadDouble(double* value) {
  return Read(value, [this] { return m_readWriter->ReadDouble(); });
}

HRESULT CFileArchiveImpl::ReadChar(char* value) {
  return Read(value, [this] { return m_readWriter->ReadChar(); });
}

HRESULT CFileArchiveImpl::ReadWideChar(char16_t* value) {
  return Read(value, [this] {
    char16_t unit = 0;
    // With an encoder the unit is converted from the file's encoding; without one it is taken as a
    // plain 16-bit value. WriteWideChar makes the same choice, so both directions agree.
    if (const CCharEncoder* encoder = m_readWriter->GetEncoder()) {
      encoder->ReadWideChar(*m_readWriter, &unit);
    } else {
      unit = static_cast<char16_t>(m_readWriter->ReadInt16());
    }
    return unit;
  });
}

HRESULT CFileArchiveImpl::WriteString(const char* text) {
  return Write([&] { return m_readWriter->WriteString(text) != 0 ? S_OK : QZ_E_WRITEFAULT; });
}

HRESULT CFileArchiveImpl::WriteStringN(const char* text, int32_t length) {
  // -1 is passed on to the reader-writer; anything lower is refused even before the mode is
  // checked.
  if (length < -1) return Record(E_INVALIDARG);
  return Write([&] { return m_readWriter->WriteStringN(text, length) != 0 ? S_OK : WriteFailure(); });
}

HRESULT CFileArchiveImpl::WriteBytes(const void* data, uint32_t count) {
  return Write([&] { return m_readWriter->WriteBytes(data, count) != 0 ? S_OK : WriteFailure(); });
}

HRESULT CFileArchiveImpl::WriteInt8(int8_t value) {
  return Write([&] { m_readWriter->WriteInt8(static_cast<uint8_t>(value)); });
}

HRESULT CFileArchiveImpl::WriteInt16(int16_t value) {
  return Write([&] { m_readWriter->WriteInt16(value); });
}

HRESULT CFileArchiveImpl::WriteInt32(int32_t value) {
  return Write([&] { m_readWriter->WriteInt32(value); });
}

HRESULT CFileArchiveImpl::WriteInt64(int64_t value) {
  return Write([&] { WriteHalves(static_cast<uint64_t>(value)); });
}

// The unsigned writers reuse the signed ones because the cast keeps the bits: 200 becomes -56 and
// is stored as the same byte.
HRESULT CFileArchiveImpl::WriteUInt8(uint8_t value) { return WriteInt8(static_cast<int8_t>(value)); }

HRESULT CFileArchiveImpl::WriteUInt16(uint16_t value) { return WriteInt16(static_cast<int16_t>(value)); }

HRESULT CFileArchiveImpl::WriteUInt32(uint32_t value) { return WriteInt32(static_cast<int32_t>(value)); }

HRESULT CFileArchiveImpl::WriteUInt64(uint64_t value) { return WriteInt64(static_cast<int64_t>(value)); }

HRESULT CFileArchiveImpl::WriteFloat(float value) {
  return Write([&] { m_readWriter->WriteFloat(value); });
}

HRESULT CFileArchiveImpl::WriteDouble(double value) {
  return Write([&] { m_readWriter->WriteDouble(value); });
}

HRESULT CFileArchiveImpl::WriteChar(char value) {
  return Write([&] { m_readWriter->WriteChar(value); });
}

HRESULT CFileArchiveImpl::WriteWideChar(char16_t value) {
  return Write([&] {
    if (const CCharEncoder* encoder = m_readWriter->GetEncoder()) {
      encoder->WriteWideChar(*m_readWriter, value);
    } else {
      m_readWriter->WriteInt16(static_cast<int16_t>(value));
    }
  });
}

IQZFileArchive* CreateFileArchive(const char* path, int32_t writeMode, int32_t options, int32_t encoding) {
  if (path == nullptr || *path == '\0') {
    SetLastResult(E_INVALIDARG);
    return nullptr;
  }
  // Any nonzero writeMode and the raw bit of options are reduced to 1 or 0.
  auto* archive = new (std::nothrow)
      CFileArchiveImpl(writeMode != 0 ? 1 : 0, (options & kArchiveRaw) != 0 ? 1 : 0, encoding);
  if (archive == nullptr) {
    SetLastResult(E_OUTOFMEMORY);
    return nullptr;
  }
  if (!archive->Open(path)) {
    // Releasing the archive runs its destructor, whose calls can overwrite the last error, so the
    // reason is saved and put back.
    const DWORD reason = GetLastError();
    archive->Release();
    SetLastError(reason);
    return nullptr;
  }
  return archive;
}

HRESULT CreateFileArchiveWriter(const char* path, int32_t encoding, IQZFileArchive** archive) {
  if (path == nullptr || archive == nullptr) {
    SetLastResult(E_INVALIDARG);
    return E_INVALIDARG;
  }
  IQZFileArchive* created = CreateFileArchive(path, 1, 1, encoding);
  // Open stores result codes as the last error, so the value converts straight back. *archive is
  // left untouched on failure.
  if (created == nullptr) return static_cast<HRESULT>(GetLastError());
  *archive = created;
  return S_OK;
}

HRESULT ReadFileArchiveBytes(const char* path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const CRefPtr<IQZFileArchive> archive(CreateFileArchive(path, 0, kArchiveRaw, 0));
  if (!archive) return static_cast<HRESULT>(GetLastError());
  uint64_t size = 0;
  std::vector<uint8_t> read;
  try {
    // The size only saves reallocations; the loop reads until the end is reported, so a failed or
    // outdated size does no harm.
    if (SUCCEEDED(archive->GetSize(&size))) read.reserve(static_cast<size_t>(size));
    uint8_t chunk[65536];
    for (;;) {
      // Must be reset each time, because ReadBytes replaces it with the number of bytes delivered.
      uint32_t count = sizeof chunk;
      const HRESULT hr = archive->ReadBytes(chunk, &count);
      if (hr == QZ_E_ENDOFFILE) break;
      if (FAILED(hr)) return hr;
      read.insert(read.end(), chunk, chunk + count);
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Handed over only when the whole file was read; on any failure the caller's vector stays empty.
  bytes = std::move(read);
  return S_OK;
}

}  // namespace velmora
