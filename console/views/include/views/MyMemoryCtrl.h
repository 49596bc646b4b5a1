// The memory window's grid: the numbered buffers of the bound writer (0 the program file, 1
// the writer's buffer, n >= 2 chip n - 1) read through the writer library's IMemoryAccess.
// The shown buffers are interleaved row by row, so the same buffer addresses stand in
// consecutive rows, and a cell of the first shown buffer whose text differs from a later
// buffer's is drawn red. A 500 ms timer binds the grid when the writer has data and unbinds
// it when they go.
#pragma once

#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

#include "velmora/WriterCommander.h"
#include "views/MemoryCtrl.h"

namespace velmora {

struct MAPPED_ADDRESS {
  int group = 0;     // index of the shown source the row belongs to
  int bufferId = 0;  // -1 when the index names no shown source
  uint32_t bufferAddress = 0;
};

class CMyMemoryCtrl : public CMemoryCtrl, public IMemorySource {
  Q_OBJECT

 public:
  static constexpr int kRefreshMs = 500;

  explicit CMyMemoryCtrl(QWidget* parent = nullptr);

  // The bound writer's buffers (null: none); not owned.
  void SetMemoryAccess(IMemoryAccess* access) { m_pAccess = access; }
  IMemoryAccess* GetMemoryAccess() const { return m_pAccess; }
  // Hears the width of the go-to address when the timer binds (8 or 4) or unbinds (0).
  void SetAddressWidthHandler(std::function<void(int width)> handler) { m_addressWidth = std::move(handler); }

  MAPPED_ADDRESS MapAddress(uint64_t displayAddress) const;
  // The display address of a buffer address in the first shown source's row.
  uint64_t BufferToDisplay(uint32_t bufferAddress) const;

  // The source (and the grid's data): the interleaved buffers, never writable.
  [[nodiscard]] int GetRange(uint64_t* first, uint64_t* last) override;
  int CanRead() override { return 1; }
  int CanWrite() override { return 0; }
  [[nodiscard]] int Read(uint64_t address, uint8_t* buffer, int count) override;
  [[nodiscard]] int Write(uint64_t address, const uint8_t* data, int count) override;
  int GetState(uint64_t address) override;

  // The entries the source menu offers (chips + 2); shows only the program file.
  void SetChannelCount(int count);
  int ChannelCount() const { return m_nChannelCount; }
  // Ids outside 0..ChannelCount() - 1 are ignored. Showing or hiding the program file goes
  // back to buffer address 0; other ids keep the place.
  void ShowSource(int bufferId, bool show);
  bool IsSourceShown(int bufferId) const;
  const std::vector<int>& ShownSources() const { return m_shown; }
  // Around a change of the shown sources, the unit, the columns or the display: the view keeps
  // its buffer addresses (or goes to 0 with reset).
  void BeginSourceChange(bool reset);
  void EndSourceChange();
  // A typed buffer address as the go-to box means it: the base address taken off.
  uint32_t RebaseAddress(uint64_t address) const;
  void SetWordAddresses(bool word);
  bool IsWordAddresses() const { return m_bWordAddresses; }

  uint32_t BufferSize() const { return m_nBufferSize; }
  uint32_t BufferFirst() const { return m_nBufferFirst; }
  uint32_t BufferLast() const { return m_nBufferLast; }
  uint32_t BaseAddress() const { return m_nBase; }
  uint32_t ExcludedFirst() const { return m_nExcludedFirst; }
  uint32_t ExcludedLast() const { return m_nExcludedLast; }

  // The refresh timer's work.
  void OnTimer();

  // A new row length changes which buffer rows the display addresses stand for: the view
  // keeps its buffer addresses, as around a source change.
  void RecalcLayout() override;
  void GetRowLabel(int row, std::string& text) override;
  int GetCellColour(int part, int row, int column, QColor* text, QColor* back) override;

 private:
  bool IsExcluded(uint32_t bufferAddress) const;
  void NotifyAddressWidth(int width);

  uint32_t m_nBufferSize = 0;
  uint32_t m_nBufferFirst = 0;
  uint32_t m_nBufferLast = 0;
  uint32_t m_nExcludedFirst = 0;
  uint32_t m_nExcludedLast = 0;
  bool m_bRangePending = true;
  uint32_t m_nBase = 0;
  IMemoryAccess* m_pAccess = nullptr;
  int m_nChannelCount = 0;
  std::vector<int> m_shown;
  uint32_t m_nSavedTop = 0;
  uint32_t m_nSavedCaret = 0;
  bool m_bWordAddresses = false;
  bool m_bInSourceChange = false;
  QTimer m_timer;
  std::function<void(int)> m_addressWidth;
};

}  // namespace velmora
