/*
 * Gives buffered access to one open file, either reading or writing, for bytes, numbers and text.
 * When reading, the bytes from m_cur to m_end are loaded but not yet handed out; when writing, the
 * bytes from the buffer's start to m_cur wait to go out. Numbers pass through Take and Put, which
 * throw on failure, while the block and string calls return a status. Text passes through the
 * encoder chosen by SetupEncoding, which therefore has to run before text is read or written.
 */
#include "qzx/FileReadWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "qzx/CharEncoder.h"
#include "qzx/qzxexception.h"
#include "qzx/qzxhandle.h"

namespace velmora {

// FromFile and ToFile treat kNativeOrder as plain memory order, while the flag is set for encoders
// that are not big-endian; the two agree on a little-endian host.
static_assert(std::endian::native == std::endian::little, "native byte order is little-endian");

namespace {

// Take and Put need a whole value inside the buffer, and the widest number here is an 8-byte
// double, so smaller requests are raised to this.
constexpr int32_t kMinBufferSize = 8;

// Reads into the destination until it is full or the file ends; the bytes read, or -1.
int64_t ReadFully(HFILE file, uint8_t* destination, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    const ssize_t got = read(file, destination + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      SetLastError(Win32ErrorFromErrno(errno));
      return -1;
    }
    if (got == 0) break;
    done += static_cast<uint64_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool WriteFully(HFILE file, const uint8_t* data, uint64_t count) {
  while (count > 0) {
    const ssize_t written = write(file, data, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      SetLastError(Win32ErrorFromErrno(errno));
      return false;
    }
    data += written;
    count -= static_cast<uint64_t>(written);
  }
  return true;
}

bool FileSize(HFILE file, uint64_t* size) { return GetFileSize64(file, size) != 0; }

}  // namespace

void RaiseQZXError(DWORD reason) {
  SetLastError(reason);
  throw CQZXException(reason);
}

CFileReadWriter::CFileReadWriter(HFILE file, uint32_t flags, int32_t encoding, int32_t bufferSize)
    : m_flags(flags & (kReadMode | kRaw)),
      m_file(file),
      m_buffer(static_cast<size_t>(std::max(bufferSize, kMinBufferSize))),
      m_encoding(encoding) {
  ResetBuffer();
}

// In read mode this flush moves the file pointer back over the unread bytes. The handle itself is
// not closed here.
CFileReadWriter::~CFileReadWriter() {
  // Too late to report: owners that must know flush first.
  if ((m_flags & kNoFlush) == 0) static_cast<void>(Flush());
}

void CFileReadWriter::ResetBuffer() {
  uint8_t* start = m_buffer.data();
  m_end = start + m_buffer.size();
  // An empty read buffer has both pointers at its end, so the first read goes to Fill; an empty
  // write buffer has its whole length free.
  m_cur = IsReadMode() ? m_end : start;
  m_queuedCount = 0;
  m_queuedNext = 0;
}

// pread leaves the file pointer where it is, which SetupEncoding relies on. A mark may be at most
// 4 bytes long, the size of head; a file shorter than the mark counts as having none.
bool CFileReadWriter::MarkPresent(const uint8_t* mark, int32_t length) const {
  uint8_t head[4] = {};
  return length > 0 && pread(m_file, head, static_cast<size_t>(length), 0) == length &&
         std::memcmp(head, mark, static_cast<size_t>(length)) == 0;
}

int CFileReadWriter::SetupEncoding() {
  m_encoder = nullptr;
  m_markLength = 0;
  m_queuedCount = m_queuedNext = 0;
  if ((m_flags & kRaw) != 0) return 1;
  uint64_t size = 0;
  if (!FileSize(m_file, &size)) return 0;
  if (size == 0 && (IsReadMode() || m_encoding == kEncodingNone)) m_encoding = kEncodingAnsi;
  if (size > 0 && m_encoding == kEncodingNone) m_encoding = DetectEncoding(m_file);
  m_encoder = GetEncoderByCode(m_encoding);
  if (m_encoder == nullptr) return 1;
  // Without this flag numbers are stored with the most significant byte first.
  if (!m_encoder->IsBigEndian()) m_flags |= kNativeOrder;
  int32_t markLength = 0;
  const uint8_t* mark = m_encoder->GetBom(&markLength);
  if (size == 0) {
    if (IsReadMode() || markLength == 0) return 1;
    if (!WriteFully(m_file, mark, static_cast<uint64_t>(markLength))) {
      m_encoder = nullptr;
      return 0;
    }
    m_markLength = markLength;
    return 1;
  }
  // Only a mark that is really there is skipped: a file without one keeps its first bytes.
  if (MarkPresent(mark, markLength)) m_markLength = markLength;
  uint64_t position = 0;
  if (GetFilePointer64(m_file, &position) == 0) return 0;
  // A pointer inside the mark moves to its end: with a 3-byte mark, 0 becomes 3 while 50 stays 50.
  if (position < static_cast<uint64_t>(m_markLength)) position = static_cast<uint64_t>(m_markLength);
  return SetFilePointer64(m_file, FILE_BEGIN, static_cast<int64_t>(position));
}

// The logical position differs from the file pointer by what the buffer holds. With the pointer at
// 4096, 1000 unread bytes give 3096 when reading, and 20 pending bytes give 4116 when writing.
int CFileReadWriter::GetPosition(uint64_t* position) const {
  if (position == nullptr) return InvalidArgument(false);
  *position = 0;
  uint64_t pointer = 0;
  if (GetFilePointer64(m_file, &pointer) == 0) return 0;
  *position = IsReadMode() ? pointer - static_cast<uint64_t>(m_end - m_cur)
                           : pointer + static_cast<uint64_t>(m_cur - m_buffer.data());
  return 1;
}

// A target must lie between 0 and the file size, so a positive offset from the end is refused; -10
// from the end of 100 bytes gives 90.
int CFileReadWriter::Seek(int64_t offset, DWORD origin) {
  if (m_file == INVALID_HFILE || origin > FILE_END) return InvalidArgument(false);
  uint64_t size = 0;
  uint64_t position = 0;
  if (!FileSize(m_file, &size) || GetPosition(&position) == 0) return 0;
  int64_t target = offset;
  if (origin == FILE_CURRENT) target = static_cast<int64_t>(position) + offset;
  if (origin == FILE_END) target = offset <= 0 ? static_cast<int64_t>(size) + offset : -1;
  if (target < 0 || static_cast<uint64_t>(target) > size) return InvalidArgument(false);
  // Queued bytes belong to a character read at the old place, so they are dropped even when the
  // position does not change.
  m_queuedCount = m_queuedNext = 0;
  if (static_cast<uint64_t>(target) == position) return 1;
  // Pending bytes must be written before the pointer moves, because ResetBuffer would discard
  // them.
  if (Flush() == 0) return 0;
  ResetBuffer();
  if (m_encoder != nullptr && target < m_markLength) target = m_markLength;
  return SetFilePointer64(m_file, FILE_BEGIN, target);
}

int CFileReadWriter::Flush() {
  if (IsReadMode()) {
    const int64_t unread = m_end - m_cur;
    if (unread == 0) return 1;
    // The file pointer is ahead of the reader by the unread bytes, so it goes back by that amount
    // before they are dropped.
    if (SetFilePointer64(m_file, FILE_CURRENT, -unread) == 0) return 0;
    m_cur = m_end;
    return 1;
  }
  uint8_t* start = m_buffer.data();
  if (m_cur == start) return 1;
  if (!WriteFully(m_file, start, static_cast<uint64_t>(m_cur - start))) return 0;
  m_cur = start;
  return 1;
}

// Makes at least the needed bytes available from m_cur; the number must not exceed the buffer
// size. If the file ends first, the call fails with ERROR_HANDLE_EOF, but what did arrive stays
// readable.
int CFileReadWriter::Fill(int32_t needed) {
  if (!IsReadMode()) return InvalidArgument(false);
  uint8_t* start = m_buffer.data();
  uint8_t* limit = start + m_buffer.size();
  const size_t remaining = static_cast<size_t>(m_end - m_cur);
  std::memmove(start, m_cur, remaining);
  m_cur = start;
  m_end = start + remaining;
  while (m_end < limit && m_end - m_cur < needed) {
    const int64_t got = ReadFully(m_file, m_end, static_cast<uint64_t>(limit - m_end));
    if (got < 0) return 0;
    if (got == 0) break;
    m_end += got;
  }
  if (m_end - m_cur < needed) {
    SetLastError(ERROR_HANDLE_EOF);
    return 0;
  }
  return 1;
}

// Empties the buffer, reads whole multiples of its size straight into the destination, then
// buffers the remainder. With a 4096-byte buffer holding 10 bytes, a request for 9000 takes those
// 10, then 8192 directly and 798 through Fill.
uint32_t CFileReadWriter::ReadBytes(void* destination, uint32_t count) {
  if (!IsReadMode() || (destination == nullptr && count > 0)) return InvalidArgument(0);
  auto* out = static_cast<uint8_t*>(destination);
  const uint32_t fromBuffer = std::min<uint32_t>(count, static_cast<uint32_t>(m_end - m_cur));
  std::memcpy(out, m_cur, fromBuffer);
  m_cur += fromBuffer;
  uint32_t delivered = fromBuffer;
  const uint64_t bufferSize = m_buffer.size();
  const uint64_t direct = (count - delivered) / bufferSize * bufferSize;
  SetLastError(ERROR_SUCCESS);
  if (direct > 0) {
    const int64_t got = ReadFully(m_file, out + delivered, direct);
    if (got > 0) delivered += static_cast<uint32_t>(got);
    if (got < static_cast<int64_t>(direct)) {
      m_taken += delivered;
      return delivered;
    }
  }
  const uint32_t rest = count - delivered;
  if (rest > 0) {
    // What did arrive is delivered; the count tells the caller of a short read.
    static_cast<void>(Fill(static_cast<int32_t>(rest)));
    const uint32_t available = std::min<uint32_t>(rest, static_cast<uint32_t>(m_end - m_cur));
    std::memcpy(out + delivered, m_cur, available);
    m_cur += available;
    delivered += available;
  }
  m_taken += delivered;
  return delivered;
}

// Tops up the buffer, flushes it, writes whole multiples directly and keeps the remainder. With
// 4000 of 4096 bytes pending, writing 10000 adds 96, sends 8192 directly and leaves 1712 buffered.
int CFileReadWriter::WriteBytes(const void* data, uint32_t count) {
  if (IsReadMode() || m_file == INVALID_HFILE || (data == nullptr && count > 0))
    return InvalidArgument(false);
  if (count == 0) return 1;
  const auto* in = static_cast<const uint8_t*>(data);
  const uint32_t fits = std::min<uint32_t>(count, static_cast<uint32_t>(m_end - m_cur));
  std::memcpy(m_cur, in, fits);
  m_cur += fits;
  if (fits == count) return 1;
  if (Flush() == 0) return 0;
  const uint64_t bufferSize = m_buffer.size();
  const uint64_t direct = (count - fits) / bufferSize * bufferSize;
  if (!WriteFully(m_file, in + fits, direct)) return 0;
  const uint32_t rest = count - fits - static_cast<uint32_t>(direct);
  std::memcpy(m_cur, in + fits + direct, rest);
  m_cur += rest;
  return 1;
}

// Throws rather than returning a status, so the number readers can return plain values. If too few
// bytes are left, none are consumed: with 3 remaining, ReadInt32 raises ERROR_HANDLE_EOF and the 3
// stay unread.
void CFileReadWriter::Take(void* out, int32_t k) {
  if (!IsReadMode()) RaiseQZXError(static_cast<DWORD>(E_INVALIDARG));
  if (m_end - m_cur < k && Fill(k) == 0) RaiseQZXError(GetLastError());
  std::memcpy(out, m_cur, static_cast<size_t>(k));
  m_cur += k;
  m_taken += static_cast<uint64_t>(k);
}

// A value is not split between two flushes: if the free space is too small, the buffer is emptied
// first and the value starts at its front.
void CFileReadWriter::Put(const void* in, int32_t k) {
  if (IsReadMode()) RaiseQZXError(static_cast<DWORD>(E_INVALIDARG));
  if (m_end - m_cur < k && Flush() == 0) RaiseQZXError(GetLastError());
  std::memcpy(m_cur, in, static_cast<size_t>(k));
  m_cur += k;
}

namespace {

// Values travel in the archive's order: as in memory, or reversed (most significant first).
template <class T>
T FromFile(const uint8_t* bytes, bool native) {
  // The bytes 78 56 34 12 give 0x12345678 when native is set; otherwise 12 34 56 78 do.
  uint8_t ordered[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) ordered[i] = native ? bytes[i] : bytes[sizeof(T) - 1 - i];
  T value;
  std::memcpy(&value, ordered, sizeof(T));
  return value;
}

template <class T>
void ToFile(T value, uint8_t* bytes, bool native) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = native ? raw[i] : raw[sizeof(T) - 1 - i];
}

}  // namespace

uint8_t CFileReadWriter::ReadInt8() {
  uint8_t value = 0;
  Take(&value, 1);
  return value;
}

template <class T>
T CFileReadWriter::ReadValue() {
  uint8_t bytes[sizeof(T)];
  Take(bytes, sizeof(T));
  return FromFile<T>(bytes, (m_flags & kNativeOrder) != 0);
}

template <class T>
void CFileReadWriter::WriteValue(T value) {
  uint8_t bytes[sizeof(T)];
  ToFile<T>(value, bytes, (m_flags & kNativeOrder) != 0);
  Put(bytes, sizeof(T));
}

int16_t CFileReadWriter::ReadInt16() { return ReadValue<int16_t>(); }
int32_t CFileReadWriter::ReadInt32() { return ReadValue<int32_t>(); }
float CFileReadWriter::ReadFloat() { return ReadValue<float>(); }
double CFileReadWriter::ReadDouble() { return ReadValue<double>(); }

void CFileReadWriter::WriteInt8(uint8_t value) { Put(&value, 1); }
void CFileReadWriter::WriteInt16(int16_t value) { WriteValue(value); }
void CFileReadWriter::WriteInt32(int32_t value) { WriteValue(value); }
void CFileReadWriter::WriteFloat(float value) { WriteValue(value); }
void CFileReadWriter::WriteDouble(double value) { WriteValue(value); }

// Bytes left by QueueCharBytes go out before more is read from the file, so a character that
// decodes to several bytes can arrive one per call.
char CFileReadWriter::ReadChar() {
  if (m_queuedNext < m_queuedCount) {
    const char c = m_queued[m_queuedNext++];
    if (m_queuedNext == m_queuedCount) m_queuedCount = m_queuedNext = 0;
    return c;
  }
  if (m_encoder == nullptr) return static_cast<char>(ReadInt8());
  char c = 0;
  m_encoder->ReadChar(*this, &c);
  return c;
}

void CFileReadWriter::WriteChar(char c) {
  if (m_encoder == nullptr) {
    WriteInt8(static_cast<uint8_t>(c));
  } else {
    m_encoder->WriteChar(*this, c);
  }
}

// The size includes the terminating zero. Reading stops when size - 1 bytes are stored or that
// many file units are taken, a unit being 2 bytes in UTF-16. With size 10 at most 9 bytes are
// stored, and no further character is started once 18 file bytes are used.
char* CFileReadWriter::ReadChars(char* buffer, int32_t size, int32_t* count) {
  if (buffer == nullptr || size <= 0 || count == nullptr) return InvalidArgument(nullptr);
  *count = 0;
  SetLastError(ERROR_SUCCESS);
  const uint64_t unitSize =
      m_encoder != nullptr && (m_encoding == kEncodingUtf16 || m_encoding == kEncodingUtf16Big) ? 2 : 1;
  const uint64_t takenAtStart = m_taken;
  int32_t stored = 0;
  while (stored < size - 1 && (m_taken - takenAtStart) / unitSize < static_cast<uint64_t>(size - 1)) {
    try {
      buffer[stored] = ReadChar();
      ++stored;
    } catch (const CQZXException& error) {
      // Reaching the end after some text is a normal finish and returns that text; at the very
      // start, or on another error, the result is null.
      if (error.Reason() == ERROR_HANDLE_EOF && stored > 0) break;
      buffer[0] = '\0';
      return nullptr;
    }
  }
  buffer[stored] = '\0';
  *count = stored;
  return buffer;
}

int CFileReadWriter::WriteString(const char* text) {
  if (text == nullptr) return InvalidArgument(false);
  if (*text == '\0') return 1;
  if (m_encoder == nullptr) return WriteBytes(text, static_cast<uint32_t>(std::strlen(text)));
  try {
    m_encoder->WriteString(*this, text, -1);
    return 1;
  } catch (const CQZXException&) {
    return 0;
  }
}

// For "abc", length 3 writes the text, 4 adds the terminating zero, 5 is refused and -1 means the
// whole text. A cut falls on a character boundary, so fewer bytes than asked may go out.
int CFileReadWriter::WriteStringN(const char* text, int32_t length) {
  if (text == nullptr || length < -1) return InvalidArgument(false);
  if (length == 0) return 1;
  if (length == -1) return WriteString(text);
  const size_t textLength = std::strlen(text);
  if (static_cast<size_t>(length) > textLength + 1) return InvalidArgument(false);
  const bool withZero = static_cast<size_t>(length) == textLength + 1;
  const size_t bytes = withZero ? textLength : Utf8CutLength(text, textLength, static_cast<size_t>(length));
  try {
    if (m_encoder == nullptr) {
      if (WriteBytes(text, static_cast<uint32_t>(bytes)) == 0) return 0;
    } else if (bytes > 0) {
      m_encoder->WriteString(*this, text, static_cast<int32_t>(bytes));
    }
    if (withZero) WriteChar('\0');
    return 1;
  } catch (const CQZXException&) {
    return 0;
  }
}

void CFileReadWriter::QueueCharBytes(const char* bytes, int32_t count) {
  const int32_t kept = std::min<int32_t>(count, static_cast<int32_t>(sizeof m_queued));
  std::memcpy(m_queued, bytes, static_cast<size_t>(kept));
  m_queuedCount = kept;
  m_queuedNext = 0;
}

// The bytes must have been taken since the last Fill, which discards what lies before m_cur.
// m_taken goes back as well, so ReadChars does not count them twice.
void CFileReadWriter::UnreadBytes(int32_t count) {
  m_cur -= count;
  m_taken -= static_cast<uint64_t>(count);
}

}  // namespace velmora
