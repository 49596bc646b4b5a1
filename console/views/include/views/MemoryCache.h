// The bytes of the memory grid around its visible rows, and the conversions between the bytes
// of one cell and its text: the width of a cell, the byte order, formatting for display and
// for the clipboard, and parsing an edited text back into the cell's bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

// Display types.
constexpr int kDisplayHex = 0;
constexpr int kDisplaySigned = 1;
constexpr int kDisplayUnsigned = 2;
constexpr int kDisplayFloat = 3;
constexpr int kDisplayBinary = 4;

// Byte orders: only big-endian reverses a unit's bytes; the others take the machine's
// little-endian order.
constexpr int kByteOrderNative = 0;
constexpr int kByteOrderBig = 1;
constexpr int kByteOrderLittle = 2;

// The width in characters of a cell of this type and unit size (1, 2, 4 or 8); 0 for a type
// or unit that has none.
int CellChars(int type, int unitSize);

// Formats the unit's bytes in the type into buffer (size bytes, the text at most size - 1
// characters wide). Returns the number of characters, or -1 when the text does not fit; any
// other type gives the empty text.
int FormatCellValue(int unitSize, int byteOrder, const uint8_t* unit, int type, char* buffer, int size);
// Parses an edited text (already trimmed) into the unit's bytes; nothing for another type.
void ParseCellValue(int unitSize, int byteOrder, int type, const char* text, uint8_t* unit);

// Unsigned comparisons of 64-bit addresses and the size of a range, |b - a| + 1.
inline bool AddrLessEqual(uint64_t a, uint64_t b) { return a <= b; }
inline bool AddrGreaterEqual(uint64_t a, uint64_t b) { return a >= b; }
inline bool AddrEqual(uint64_t a, uint64_t b) { return a == b; }
inline bool AddrGreater(uint64_t a, uint64_t b) { return a > b; }
inline uint64_t AddrRangeSize(uint64_t a, uint64_t b) { return (a <= b ? b - a : a - b) + 1; }

class CMemoryCache {
 public:
  uint64_t First() const { return m_first; }
  uint64_t Last() const { return m_last; }
  uint32_t Length() const { return m_nLength; }
  uint32_t Capacity() const { return m_nCapacity; }
  // The cache has data at the address.
  bool HasData(uint64_t address) const { return m_nLength != 0 && m_first <= address && address <= m_last; }
  // Holds [first, last] whole.
  bool Covers(uint64_t first, uint64_t last) const { return HasData(first) && HasData(last); }

  int UnitSize() const { return m_nUnitSize; }
  void SetUnitSize(int size) { m_nUnitSize = size; }
  int ByteOrder() const { return m_nByteOrder; }
  void SetByteOrder(int order) { m_nByteOrder = order; }
  // Stands for every byte the cache does not hold.
  uint8_t FillByte() const { return m_nFill; }
  void SetFillByte(uint8_t fill) { m_nFill = fill; }

  // Makes room for [first, last] (at most 4 GiB - 1 bytes), the bytes set to the fill byte;
  // false, with the cache emptied, when the room cannot be had.
  [[nodiscard]] bool Prepare(uint64_t first, uint64_t last);
  void Clear();
  uint8_t* Data() { return m_data.get(); }

  // The byte at the address, or the fill byte where the cache has none.
  uint8_t ByteAt(uint64_t address) const;
  // Copies the unit at the address (bytes the cache lacks are fill bytes) and answers the
  // unit size; without data at the address the whole unit is fill bytes and the answer 0.
  // A null output only answers the unit size.
  int ReadUnit(uint64_t address, uint8_t* out) const;
  // Copies a unit into the bytes the cache holds at the address.
  void WriteUnit(uint64_t address, const uint8_t* data);
  // The unit at the address in the type, cut to the cell's width; empty when it does not fit.
  void FormatCell(uint64_t address, int type, std::string& text) const;
  // An edited text into a unit of the cache's size and byte order; nothing for a null output.
  void ParseCell(uint8_t* unit, int type, const char* text) const;

 private:
  uint64_t m_first = 0;
  uint64_t m_last = 0;
  std::unique_ptr<uint8_t[]> m_data;
  uint32_t m_nCapacity = 0;
  uint32_t m_nLength = 0;
  int m_nUnitSize = 1;
  int m_nByteOrder = kByteOrderNative;
  uint8_t m_nFill = 0;
};

}  // namespace velmora
