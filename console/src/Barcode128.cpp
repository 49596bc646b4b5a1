#include "console/Barcode128.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "console/LogFont.h"

namespace velmora {

namespace {

constexpr int kSetA = 0;
constexpr int kSetB = 1;
constexpr int kSetC = 2;

constexpr int kCodeC = 99;
constexpr int kCodeB = 100;
constexpr int kCodeA = 101;
constexpr int kFnc1 = 102;
constexpr int kStartB = 104;
constexpr int kStop = 106;

constexpr int kSymbolModules = 11;
constexpr int kStopModules = 13;
constexpr int kTableSize = 207;
constexpr int kSurfaceRows = 256;

// Bar and space widths of the symbols 0 to 106 as the symbology's table lists them, starting
// with a bar; STOP carries its termination bar as a seventh element.
constexpr const char* kWidths[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

using ValueRow = std::array<int8_t, kTableSize>;

constexpr std::array<ValueRow, 3> MakeValueTable() {
  std::array<ValueRow, 3> table{};
  for (ValueRow& row : table) row.fill(-1);
  for (int byte = 32; byte <= 95; ++byte) table[kSetA][byte] = static_cast<int8_t>(byte - 32);
  for (int byte = 0; byte <= 31; ++byte) table[kSetA][byte] = static_cast<int8_t>(byte + 64);
  for (int byte = 32; byte <= 126; ++byte) table[kSetB][byte] = static_cast<int8_t>(byte - 32);
  for (ValueRow& row : table) {
    for (int byte = 195; byte <= 206; ++byte) row[byte] = static_cast<int8_t>(byte - 100);
  }
  table[kSetC] = table[kSetA];
  return table;
}

constexpr std::array<ValueRow, 3> kValues = MakeValueTable();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The symbol values the text encodes to after START B, in order; false at the first byte that
// has none (the values before it are kept).
bool TextSymbols(const std::string& text, std::vector<int>& values) {
  int set = kSetB;
  for (size_t at = 0; at < text.size();) {
    const int value = Code128Value(set, static_cast<uint8_t>(text[at]));
    if (set == kSetC) {
      if (value == kCodeA || value == kCodeB || value == kFnc1) {
        values.push_back(value);
        if (value != kFnc1) set = value == kCodeA ? kSetA : kSetB;
        ++at;
        continue;
      }
      // A pair carries exactly two digits: anything else would put other data in the bars
      // than the caption shows.
      if (at + 1 >= text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1])) return false;
      values.push_back((text[at] - '0') * 10 + (text[at + 1] - '0'));
      at += 2;
      continue;
    }
    if (value < 0) return false;
    values.push_back(value);
    if (value == kCodeC) {
      set = kSetC;
    } else if (set == kSetA && value == kCodeB) {
      set = kSetB;
    } else if (set == kSetB && value == kCodeA) {
      set = kSetA;
    }
    ++at;
  }
  return true;
}

int CheckSymbolOf(const std::vector<int>& values) {
  int sum = kStartB;
  int weight = 1;
  for (int value : values) sum = (sum + value * weight++) % 103;
  return sum % 103;
}

// The caption's byte as one character: the escape bytes show as their Latin-1 letters.
QString CaptionChar(char byte) { return QString(QChar(static_cast<unsigned char>(byte))); }

}  // namespace

int Code128Value(int set, uint8_t byte) {
  if (set < kSetA || set > kSetC || byte >= kTableSize) return -1;
  return kValues[static_cast<size_t>(set)][byte];
}

uint8_t* Code128Pattern(uint8_t* moduleEnd, int value) {
  if (moduleEnd == nullptr || value < 0 || value > kStop) return nullptr;
  bool bar = true;
  for (const char* width = kWidths[value]; *width != '\0'; ++width, bar = !bar) {
    const int count = *width - '0';
    std::memset(moduleEnd, bar ? 1 : 0, static_cast<size_t>(count));
    moduleEnd += count;
  }
  return moduleEnd;
}

int Code128CheckSymbol(const std::string& text) {
  std::vector<int> values;
  static_cast<void>(TextSymbols(text, values));
  return CheckSymbolOf(values);
}

bool CBarcode128::Encode(const std::string& text) {
  std::memset(m_modules, 0, sizeof(m_modules));
  m_nModules = 0;
  m_text = text;
  std::vector<int> values;
  if (!TextSymbols(text, values)) return false;
  const size_t needed = kSymbolModules * (values.size() + 2) + kStopModules;
  if (needed > sizeof(m_modules)) return false;
  const int check = CheckSymbolOf(values);
  uint8_t* end = Code128Pattern(m_modules, kStartB);
  for (int value : values) end = Code128Pattern(end, value);
  end = Code128Pattern(Code128Pattern(end, check), kStop);
  m_nModules = static_cast<int>(end - m_modules);
  return true;
}

void CBarcode128::DrawModules(QPainter& painter, int height) const {
  for (int i = 0; i < m_nModules; ++i)
    painter.fillRect(i, 0, 1, height, m_modules[i] != 0 ? Qt::black : Qt::white);
}

void CBarcode128::Draw(QPainter& target, const QRect& box) const {
  if (m_text.empty()) return;
  const int boxWidth = box.width();
  const int boxHeight = box.height();
  target.save();
  target.setFont(FontFromLogFont({"Courier", static_cast<int>(boxHeight * 0.25), 0, 400}, target.device()));
  target.fillRect(box, Qt::white);

  // The bars are drawn one pixel per module and stretched without smoothing, so every edge
  // stays sharp whatever the scale. Every row is the same: a tall box stretches a short
  // surface to the same bars without needing an image of its full height.
  QImage surface;
  const int surfaceHeight = std::min(boxHeight, kSurfaceRows);
  if (m_nModules > 0 && surfaceHeight > 0) {
    surface = QImage(m_nModules, surfaceHeight, QImage::Format_RGB32);
    surface.fill(Qt::white);
    QPainter memory(&surface);
    DrawModules(memory, surfaceHeight);
  }
  const int y1 = static_cast<int>(boxHeight * 0.02 + box.top());
  const int barHeight = static_cast<int>(boxHeight * 0.96);
  const int x1 = static_cast<int>(boxWidth * 0.02 + box.left());
  const int barWidth = static_cast<int>(boxWidth * 0.96);
  if (!surface.isNull()) {
    target.setRenderHint(QPainter::SmoothPixmapTransform, false);
    target.drawImage(QRect(x1, y1, barWidth, barHeight), surface);
  }

  const int bottom = box.top() + boxHeight;
  const int bandTop = static_cast<int>(bottom - 0.3 * boxHeight);
  target.fillRect(QRect(box.left(), bandTop, boxWidth, bottom - bandTop), Qt::white);

  const QFontMetrics metrics = target.fontMetrics();
  const int charWidth = metrics.horizontalAdvance(QLatin1Char('A'));
  const int count = static_cast<int>(m_text.size());
  // A lone character has no step to spread over: it sits in the middle.
  const int step = count > 1 ? (barWidth - charWidth) / (count - 1) : 0;
  const int left = count > 1 ? x1 : x1 + (barWidth - charWidth) / 2;
  const int baseline = y1 + barHeight - metrics.height() + metrics.ascent();
  target.setPen(Qt::black);
  for (int i = 0; i < count; ++i) target.drawText(QPoint(left + i * step, baseline), CaptionChar(m_text[i]));
  target.restore();
}

}  // namespace velmora
