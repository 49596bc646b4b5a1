// The memory window (dialog 106), first form: an empty page of the upper tab window that
// keeps what the main dialog tells it (the commander, the number of data sources, the writer
// and its unit size, the sources shown) without showing any data yet.
#pragma once

#include <cstdint>
#include <vector>

#include "velmora/WriterCommander.h"
#include "views/VStyleDlg.h"

namespace velmora {

class CMemoryFrameDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  explicit CMemoryFrameDlg(QWidget* parent = nullptr);

  // Set once the writer library is bound (null when that failed); not owned.
  void SetCommander(IWriterCommander* commander) { m_pCommander = commander; }
  IWriterCommander* Commander() const { return m_pCommander; }
  // The program file, the writer and one source per chip: chips + 2.
  void SetChannelCount(int count);
  int ChannelCount() const { return m_nChannelCount; }
  // Binds the writer's data with its alignment as the unit (1 when 0); writer 0 and unit 1
  // when the writer went away.
  void SetDataSource(uint32_t writerId, int unitSize);
  uint32_t WriterId() const { return m_nWriterId; }
  int UnitSize() const { return m_nUnitSize; }
  // Shows one more source (0 the program file, 1 the writer, 2 and up the chips).
  void ShowSource(int bufferId);
  const std::vector<int>& ShownSources() const { return m_shown; }

 protected:
  // The page never closes.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  IWriterCommander* m_pCommander = nullptr;
  int m_nChannelCount = 0;
  uint32_t m_nWriterId = 0;
  int m_nUnitSize = 1;
  std::vector<int> m_shown;
};

}  // namespace velmora
