// Code 128 barcodes of a text, drawn on labels. The text starts in code set B; the escape bytes
// 195 to 206 carry the symbol values 95 to 106 (199 CODE C, 200 CODE B or FNC4, 201 CODE A or
// FNC4, 202 FNC1, 198 SHIFT), so a text can switch sets and hold function symbols. In set C
// every other symbol is a pair of decimal digits.
#pragma once

#include <QRect>

#include <cstdint>
#include <string>

class QPainter;

namespace velmora {

class CBarcode128 {
 public:
  static constexpr int kModuleBufferSize = 4096;

  // Replaces the modules with those of text: START B, the text's symbols, check symbol, STOP.
  // False, and no modules, for a byte without a value in its set, a set-C pair that is not two
  // digits, or a text whose modules would not fit the buffer.
  [[nodiscard]] bool Encode(const std::string& text);
  // The bars stretched over the box (2 % margins) with the encoded text as caption under them;
  // nothing for an empty text, only the caption after a failed encoding.
  void Draw(QPainter& target, const QRect& box) const;
  // Module i as a one-pixel vertical line at x = i, height pixels tall: black bar, white space.
  void DrawModules(QPainter& painter, int height) const;

  const std::string& Text() const { return m_text; }
  int ModuleCount() const { return m_nModules; }
  // 1 bar, 0 space; ModuleCount() of them.
  const uint8_t* Modules() const { return m_modules; }

 private:
  std::string m_text;
  uint8_t m_modules[kModuleBufferSize] = {};
  int m_nModules = 0;
};

// The value of byte in code set 0 (A), 1 (B) or 2 (C); -1 when it has none there.
int Code128Value(int set, uint8_t byte);
// Writes the symbol's 11 modules (13 for STOP) from moduleEnd and returns the position after
// them; null for a value outside 0 to 106.
uint8_t* Code128Pattern(uint8_t* moduleEnd, int value);
// The weighted sum modulo 103 of START B and the symbols the text encodes to.
int Code128CheckSymbol(const std::string& text);

}  // namespace velmora
