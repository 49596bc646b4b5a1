/*
 * Shows one or more buffers in a single memory grid by interleaving their rows: the first row of
 * each shown buffer, then the second of each, and so on. MapAddress turns a grid address into a
 * buffer and an address in it, and reads, writes, labels and colours go through it. The mapping
 * depends on the size of m_shown and on the row width, so a change of either saves buffer
 * addresses first and EndSourceChange maps them back. OnTimer makes the control its own source
 * once an address range is available.
 */
#include "views/MyMemoryCtrl.h"

#include <algorithm>

#include "platform/errors.h"

namespace velmora {

namespace {

constexpr int kFontSize = 11;
constexpr int kGroupSize = 4;
constexpr uint32_t kFourDigitLimit = 0xFFFF;
constexpr int kBufferProgram = 0;
constexpr int kBufferWriter = 1;

// The row's source name, right-aligned so that "wr" and "ch1".."ch8" end with the labels.
std::string SourceLabel(int bufferId, int digits) {
  if (bufferId == kBufferWriter) return std::string(static_cast<size_t>(digits), ' ') + "wr";
  const std::string name = bufferId == kBufferProgram ? "file" : "ch" + std::to_string(bufferId - 1);
  // One space fewer than for "wr": with 4 digits, 4 spaces and "wr" take 6 characters, as do 3
  // spaces and "ch1".
  return std::string(static_cast<size_t>(std::max(digits - 1, 0)), ' ') + name;
}

}  // namespace

CMyMemoryCtrl::CMyMemoryCtrl(QWidget* parent) : CMemoryCtrl(parent) {
  SetGridFont("新宋体", kFontSize);
  SetUnitSize(1);
  ShowAddressColumn(true);
  ShowTextColumn(true);
  SetColumns(0);
  SetGroupSize(kGroupSize);
  SetFrameCaretRow(true);
  SetByteOrder(kByteOrderBig);
  SetCacheFillByte(0xFF);
  EnableZoom(true);
  connect(&m_timer, &QTimer::timeout, this, &CMyMemoryCtrl::OnTimer);
  m_timer.start(kRefreshMs);
}

// Each block of count rows holds one row of every shown buffer: the row within the block picks the
// buffer, the block's number gives the row in it. With two buffers and 16 bytes a row, address 53
// lies in row 3, so the group is 1 and the buffer address 5 + 16 * (3 / 2) = 21.
MAPPED_ADDRESS CMyMemoryCtrl::MapAddress(uint64_t displayAddress) const {
  MAPPED_ADDRESS mapped;
  const auto count = static_cast<uint64_t>(m_shown.size());
  const int rowBytes = Layout().RowBytes();
  if (count == 0 || rowBytes <= 0) return mapped;
  const auto r = static_cast<uint64_t>(rowBytes);
  mapped.group = static_cast<int>(displayAddress % (count * r) / r);
  mapped.bufferId = mapped.group < static_cast<int>(count) ? m_shown[static_cast<size_t>(mapped.group)] : -1;
  mapped.bufferAddress = static_cast<uint32_t>(displayAddress % r + r * (displayAddress / r / count));
  return mapped;
}

// Lands in the first shown buffer's row, as the group is not kept: in the same layout 21 becomes 5
// + 2 * 16 * 1 = 37, not 53.
uint64_t CMyMemoryCtrl::BufferToDisplay(uint32_t bufferAddress) const {
  const auto count = static_cast<uint64_t>(m_shown.size());
  const int rowBytes = Layout().RowBytes();
  if (count == 0 || rowBytes <= 0) return 0;
  const auto r = static_cast<uint64_t>(rowBytes);
  return bufferAddress % r + count * r * (bufferAddress / r);
}

// Two buffers with addresses 0 to 99 at 16 bytes a row take 7 rows each, so the last address is 2
// * 16 * 7 - 1 = 223.
int CMyMemoryCtrl::GetRange(uint64_t* first, uint64_t* last) {
  if (first == nullptr || last == nullptr) return InvalidArgument(0);
  *first = 0;
  *last = 0;
  if (m_pAccess == nullptr || m_nBufferSize == 0 || m_shown.empty()) return 0;
  const auto r = static_cast<uint64_t>(Layout().RowBytes());
  const auto count = static_cast<uint64_t>(m_shown.size());
  // Every shown buffer is rounded up to whole rows.
  *first = m_nBufferFirst;
  *last = count * r * ((m_nBufferLast - m_nBufferFirst) / r + 1) + m_nBufferFirst - 1;
  return 1;
}

int CMyMemoryCtrl::Read(uint64_t address, uint8_t* buffer, int count) {
  if (m_pAccess == nullptr || m_shown.empty() || buffer == nullptr || count <= 0) return 0;
  // With one buffer the mapping leaves addresses unchanged, so one call can read the whole run.
  if (m_shown.size() == 1) {
    const MAPPED_ADDRESS mapped = MapAddress(address);
    return m_pAccess->ReadMemory(mapped.bufferId, mapped.bufferAddress, buffer, static_cast<uint32_t>(count));
  }
  // The next grid byte may belong to another buffer at a row's end, so each byte is mapped by
  // itself; the first failure ends the read with the count so far.
  for (int i = 0; i < count; ++i) {
    const MAPPED_ADDRESS mapped = MapAddress(address + static_cast<uint64_t>(i));
    if (m_pAccess->ReadMemory(mapped.bufferId, mapped.bufferAddress, buffer + i, 1) < 1) return i;
  }
  return count;
}

int CMyMemoryCtrl::Write(uint64_t address, const uint8_t* data, int count) {
  if (m_pAccess == nullptr || m_shown.empty() || count < 0) return 0;
  const MAPPED_ADDRESS mapped = MapAddress(address);
  return m_pAccess->WriteMemory(mapped.bufferId, mapped.bufferAddress, data, static_cast<uint32_t>(count));
}

int CMyMemoryCtrl::GetState(uint64_t address) {
  if (m_pAccess == nullptr || m_shown.empty()) return 0;
  const MAPPED_ADDRESS mapped = MapAddress(address);
  return m_pAccess->GetAddressState(mapped.bufferId, mapped.bufferAddress);
}

// The count is set first because ShowSource refuses ids at or above it; with a count of 0 nothing
// is shown.
void CMyMemoryCtrl::SetChannelCount(int count) {
  m_nChannelCount = std::max(count, 0);
  m_shown.clear();
  ShowSource(kBufferProgram, true);
}

void CMyMemoryCtrl::ShowSource(int bufferId, bool show) {
  // Buffer-changed events and read replies may name buffers the menu does not offer (the
  // writer's information and log), or come before the channel count is known.
  if (bufferId < 0 || bufferId >= m_nChannelCount) return;
  // Must run before m_shown changes, because it maps the positions with the old list.
  BeginSourceChange(bufferId == kBufferProgram);
  const auto at = std::find(m_shown.begin(), m_shown.end(), bufferId);
  if (show && at == m_shown.end()) m_shown.push_back(bufferId);
  if (!show && at != m_shown.end()) m_shown.erase(at);
  EndSourceChange();
}

bool CMyMemoryCtrl::IsSourceShown(int bufferId) const {
  if (bufferId < 0 || bufferId >= m_nChannelCount) return false;
  return std::find(m_shown.begin(), m_shown.end(), bufferId) != m_shown.end();
}

// Positions are kept as buffer addresses, which mean the same byte however many buffers are shown.
void CMyMemoryCtrl::BeginSourceChange(bool reset) {
  if (m_pAccess == nullptr) return;
  m_bInSourceChange = true;
  m_nSavedTop = reset ? 0 : MapAddress(Layout().Top()).bufferAddress;
  m_nSavedCaret = reset ? 0 : MapAddress(Caret()).bufferAddress;
}

void CMyMemoryCtrl::EndSourceChange() {
  if (m_pAccess == nullptr) return;
  m_bInSourceChange = false;
  const uint64_t top = BufferToDisplay(m_nSavedTop);
  MutableLayout().SetTop(top);
  SetCaret(BufferToDisplay(m_nSavedCaret));
  uint32_t first = 0;
  uint32_t last = 0;
  if (m_pAccess->GetAddressRange(&first, &last) != 0) {
    m_nBufferFirst = first;
    m_nBufferLast = last;
    m_nBufferSize = last - first + 1;
    m_nBase = first;
  }
  if (GetSource() != nullptr) {
    uint64_t rangeFirst = 0;
    uint64_t rangeLast = 0;
    (void)GetRange(&rangeFirst, &rangeLast);
    MutableLayout().SetRange(true, rangeFirst, rangeLast);
    RecalcLayout();
    // A writer that cannot say has no excluded range, rather than the last writer's.
    if (m_pAccess->GetChipAddressRange(&m_nExcludedFirst, &m_nExcludedLast) == 0) {
      m_nExcludedFirst = 0;
      m_nExcludedLast = 0;
    }
  }
  (void)GoToAddress(top, true);
}

// Addresses in the excluded range stay as they are; outside it, 0x1010 with a base of 0x1000 gives
// 0x10.
uint32_t CMyMemoryCtrl::RebaseAddress(uint64_t address) const {
  const auto low = static_cast<uint32_t>(address);
  if ((address >> 32) == 0 && low >= m_nExcludedFirst && low <= m_nExcludedLast) return low;
  return address > m_nBase ? static_cast<uint32_t>(address - m_nBase) : low;
}

void CMyMemoryCtrl::SetWordAddresses(bool word) {
  m_bWordAddresses = word;
  update();
}

void CMyMemoryCtrl::NotifyAddressWidth(int width) {
  if (m_addressWidth) m_addressWidth(width);
}

// The call with null pointers only asks whether there is a range. With a source set, the range is
// read again only while m_bRangePending is set; when the range goes away, the source is detached.
void CMyMemoryCtrl::OnTimer() {
  if (m_pAccess != nullptr && m_pAccess->GetAddressRange(nullptr, nullptr) != 0) {
    if (GetSource() != nullptr && !m_bRangePending) return;
    uint32_t first = 0;
    uint32_t last = 0;
    if (m_pAccess->GetAddressRange(&first, &last) == 0) return;
    m_bRangePending = false;
    m_nBufferFirst = first;
    m_nBufferLast = last;
    m_nBufferSize = last - first + 1;
    SetAddressDigits(m_nBufferSize > kFourDigitLimit ? 1 : 0);
    SetSource(this);
    NotifyAddressWidth(m_nBufferSize > kFourDigitLimit ? 8 : 4);
    // The range just read holds the base when the writer's data went in between.
    if (m_pAccess->GetAddressRange(&m_nBase, nullptr) == 0) m_nBase = first;
    return;
  }
  if (GetSource() == nullptr) return;
  m_nBufferSize = 0;
  m_nBufferFirst = 0;
  m_nBufferLast = 0;
  m_nExcludedFirst = 0;
  m_nExcludedLast = 0;
  SetSource(nullptr);
  NotifyAddressWidth(0);
}

void CMyMemoryCtrl::RecalcLayout() {
  const int rowBytes = Layout().RowBytes();
  // Taken before the base class can change the row width. With two buffers, grid address 37 is
  // byte 21 of the first at 16 bytes a row, but byte 5 of the second at 32.
  const uint32_t top = MapAddress(Layout().Top()).bufferAddress;
  const uint32_t caret = MapAddress(Caret()).bufferAddress;
  CMemoryCtrl::RecalcLayout();
  // During a source change the saved positions are those of BeginSourceChange and must not be
  // overwritten here.
  if (Layout().RowBytes() == rowBytes || m_bInSourceChange || m_pAccess == nullptr || GetSource() == nullptr)
    return;
  m_nSavedTop = top;
  m_nSavedCaret = caret;
  m_bInSourceChange = true;
  EndSourceChange();
}

void CMyMemoryCtrl::GetRowLabel(int row, std::string& text) {
  int digits = AddressDigitCount();
  // The base is added to the label, which may then need more than four digits.
  if (digits == 4 && m_nBase != 0) digits = 8;
  const uint64_t display =
      row < 0 ? 0 : Layout().AddOffset(Layout().Top(), int64_t{row} * Layout().RowBytes());
  const MAPPED_ADDRESS mapped = MapAddress(display);
  if (mapped.group != 0) {
    text = SourceLabel(mapped.bufferId, digits);
    return;
  }
  // The halving comes before the base: buffer address 0x20 with a base of 0x1000 reads 0x1010 in
  // word addresses.
  const uint64_t value =
      (m_bWordAddresses ? uint64_t{mapped.bufferAddress} >> 1 : mapped.bufferAddress) + m_nBase;
  text = AddressLabel(value, digits);
}

bool CMyMemoryCtrl::IsExcluded(uint32_t bufferAddress) const {
  if (m_nExcludedFirst == 0 && m_nExcludedLast == 0) return false;
  const auto inside = [this](uint64_t address) {
    return address >= m_nExcludedFirst && address <= m_nExcludedLast;
  };
  // The following byte counts too: with a range starting at 0x101, address 0x100 is excluded. The
  // 64-bit sum keeps 0xFFFFFFFF + 1 from wrapping to 0.
  return inside(bufferAddress) || inside(uint64_t{bufferAddress} + 1);
}

int CMyMemoryCtrl::GetCellColour(int part, int row, int column, QColor* text, QColor* back) {
  if (m_pAccess == nullptr || row < 0) return 0;
  uint64_t first = 0;
  uint64_t last = 0;
  Layout().CellAddress(row, column, first, last);
  const MAPPED_ADDRESS mapped = MapAddress(first);
  if (mapped.group != 0) {
    if (text != nullptr) *text = Colours().grey;
    return 1;
  }
  if (part == kPartCell && m_shown.size() > 1) {
    std::string firstText;
    GetCellText(row, column, firstText);
    std::string later;
    // The row of buffer i for the same address lies i rows further down, so the cells are compared
    // as displayed text; one difference turns the first buffer's cell red.
    for (size_t i = 1; i < m_shown.size(); ++i) {
      if ((m_pAccess->GetAddressState(m_shown[i], mapped.bufferAddress) & kMemoryNoData) != 0) continue;
      // Only rows on the screen are compared.
      if (row + static_cast<int>(i) >= Layout().Rows()) break;
      if (IsExcluded(mapped.bufferAddress)) continue;
      GetCellText(row + static_cast<int>(i), column, later);
      if (later != firstText) {
        if (text != nullptr) *text = QColor(255, 0, 0);
        return 1;
      }
    }
  }
  if (text != nullptr) *text = Colours().label.text;
  if (back != nullptr) *back = Colours().label.back;
  return 1;
}

}  // namespace velmora
