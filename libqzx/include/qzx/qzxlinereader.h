// Random access to the lines of a text file: one pass indexes where every line starts, then
// any line is reached by number and read as code-page text, whatever the file's encoding.
#pragma once

#include <cstdint>
#include <span>

#include "platform/unknown.h"
#include "platform/wintypes.h"

namespace velmora {

class IQZFileArchive;

// Lines end at LF only; a CR right before the LF (or at the very end of the file) is not part
// of the line. A file ending in LF has an empty last line; an empty file has one empty line.
// Every E_INVALIDARG is also set as the thread's last error.
class IQZLineReader : public IUnknown {
 public:
  [[nodiscard]] virtual HRESULT MoveFirst() = 0;
  // From before the first line, this is line 0.
  [[nodiscard]] virtual HRESULT MoveNext() = 0;
  // QZ_E_BEFORESTART before the first move; E_INVALIDARG on line 0.
  [[nodiscard]] virtual HRESULT MovePrev() = 0;
  [[nodiscard]] virtual HRESULT MoveLast() = 0;
  // QZ_E_ENDOFFILE past the last line, E_INVALIDARG below 0; a failed move changes nothing.
  [[nodiscard]] virtual HRESULT GoTo(int32_t index) = 0;
  // The current line, -1 before the first move.
  [[nodiscard]] virtual HRESULT GetIndex(int32_t* index) = 0;
  // The current line's text, terminated, cut to *length - 1 bytes (on a character boundary);
  // *length receives the bytes stored. A null buffer asks for the line's length.
  [[nodiscard]] virtual HRESULT ReadLine(char* buffer, uint32_t* length) = 0;
  [[nodiscard]] virtual HRESULT GetLineCount(uint32_t* count) = 0;

 protected:
  ~IQZLineReader() = default;
};

// Indexes a text file's bytes (encoding from the byte-order mark, see DecodeFileText). Null
// with the reason as last error: the decoder's, or E_OUTOFMEMORY.
IQZLineReader* OpenLineReader(std::span<const uint8_t> bytes);
// Reads the file and indexes its bytes. Null with the reason as last error: E_INVALIDARG, the
// archive's open or read error, or the decoder's.
IQZLineReader* OpenLineReader(const char* path);
// Indexes an archive that is already open for reading as text, from its current position;
// the reader holds a reference to it. Null with the reason as last error.
IQZLineReader* CreateLineReader(IQZFileArchive* archive);

}  // namespace velmora
