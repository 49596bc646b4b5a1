// The buffered engine under every file archive: one buffer over an open file in read or write
// mode, raw bytes, 8- to 64-bit values in the archive's byte order, and text through the
// archive's encoder. Single-value reads and writes raise the internal error (qzxexception.h)
// when the data ends or the file fails; the other operations answer 0 with the thread's last
// error. The file is not owned.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "platform/wintypes.h"

namespace velmora {

class CCharEncoder;

class CFileReadWriter {
 public:
  static constexpr uint32_t kReadMode = 0x1;
  static constexpr uint32_t kRaw = 0x2;
  static constexpr uint32_t kNoFlush = 0x4;
  // Multi-byte values as they lie in memory (little-endian); else most significant byte first.
  static constexpr uint32_t kNativeOrder = 0x8;
  static constexpr int32_t kBufferSize = 4096;

  // The buffer size is fixed for archives; tests make it small (at least 8) to reach every
  // buffer boundary.
  CFileReadWriter(HFILE file, uint32_t flags, int32_t encoding, int32_t bufferSize = kBufferSize);
  CFileReadWriter(const CFileReadWriter&) = delete;
  CFileReadWriter& operator=(const CFileReadWriter&) = delete;
  // Flushes unless kNoFlush is set.
  virtual ~CFileReadWriter();

  // Text set-up, once after opening: detects or defaults the encoding, places the position
  // behind an existing byte-order mark, or writes the mark into a new file. 1 or 0.
  [[nodiscard]] int SetupEncoding();

  // The logical position: the file pointer less the unread or plus the unwritten bytes.
  [[nodiscard]] int GetPosition(uint64_t* position) const;
  // FILE_BEGIN, FILE_CURRENT or FILE_END; targets outside 0..size on disk are refused with
  // E_INVALIDARG. A target inside the file's byte-order mark moves behind it. Bytes of a
  // character still waiting to be read are dropped. 1 or 0.
  [[nodiscard]] int Seek(int64_t offset, DWORD origin);
  // Read mode: gives unread bytes back to the file. Write mode: writes the buffer. 1 or 0.
  [[nodiscard]] int Flush();
  // Read mode: 1 when the buffer holds at least `needed` bytes afterwards, else 0
  // (ERROR_HANDLE_EOF at the end of the file).
  [[nodiscard]] int Fill(int32_t needed);
  // The bytes delivered; fewer than count at the end of the file.
  [[nodiscard]] uint32_t ReadBytes(void* destination, uint32_t count);
  [[nodiscard]] int WriteBytes(const void* data, uint32_t count);

  uint8_t ReadInt8();
  int16_t ReadInt16();
  int32_t ReadInt32();
  float ReadFloat();
  double ReadDouble();
  void WriteInt8(uint8_t value);
  void WriteInt16(int16_t value);
  void WriteInt32(int32_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);

  // One code-page byte of text: a queued byte of the last character first.
  char ReadChar();
  void WriteChar(char c);
  // Reads text until size - 1 bytes are stored or size - 1 file units (16-bit for UTF-16,
  // else bytes) are consumed; terminates it and sets *count. Stops early at the end of the
  // data (leaving ERROR_HANDLE_EOF); null when nothing was read or a read failed.
  [[nodiscard]] char* ReadChars(char* buffer, int32_t size, int32_t* count);
  [[nodiscard]] int WriteString(const char* text);
  // length -1: the whole text; the text's length + 1: the text and a zero character; less:
  // the first length bytes without a cut character.
  [[nodiscard]] int WriteStringN(const char* text, int32_t length);

  HFILE GetFile() const { return m_file; }
  uint32_t GetFlags() const { return m_flags; }
  int32_t GetEncoding() const { return m_encoding; }
  const CCharEncoder* GetEncoder() const { return m_encoder; }

  // For encoders: the bytes of a character beyond the one just returned (at most 3).
  void QueueCharBytes(const char* bytes, int32_t count);
  // For encoders that read one unit too far: gives the last `count` bytes read back.
  void UnreadBytes(int32_t count);

 private:
  bool IsReadMode() const { return (m_flags & kReadMode) != 0; }
  // Copies k bytes out of the buffer, raising the internal error when they are not there.
  void Take(void* out, int32_t k);
  // Copies k bytes into the buffer, raising the internal error when it cannot be flushed.
  void Put(const void* in, int32_t k);
  template <class T>
  T ReadValue();
  template <class T>
  void WriteValue(T value);
  void ResetBuffer();
  bool MarkPresent(const uint8_t* mark, int32_t length) const;

  uint32_t m_flags;
  HFILE m_file;
  std::vector<uint8_t> m_buffer;
  uint8_t* m_cur = nullptr;
  uint8_t* m_end = nullptr;
  int32_t m_encoding;
  const CCharEncoder* m_encoder = nullptr;
  // Length of the byte-order mark at the file's start, which positions skip.
  int32_t m_markLength = 0;
  // Bytes of a character read from the file but not yet returned.
  char m_queued[3] = {};
  int32_t m_queuedCount = 0;
  int32_t m_queuedNext = 0;
  // Bytes taken from the file since opening; ReadChars counts file units with it.
  uint64_t m_taken = 0;
};

}  // namespace velmora
