#include "views/MemoryFrameDlg.h"

#include <algorithm>

namespace velmora {

CMemoryFrameDlg::CMemoryFrameDlg(QWidget* parent) : CVStyleDlg(parent) {
  // A page inside its parent, not a window of its own.
  setWindowFlags(Qt::Widget);
}

void CMemoryFrameDlg::SetChannelCount(int count) {
  m_nChannelCount = count;
  std::erase_if(m_shown, [count](int id) { return id >= count; });
}

void CMemoryFrameDlg::SetDataSource(uint32_t writerId, int unitSize) {
  m_nWriterId = writerId;
  m_nUnitSize = unitSize == 0 ? 1 : unitSize;
}

void CMemoryFrameDlg::ShowSource(int bufferId) {
  if (bufferId < 0 || std::find(m_shown.begin(), m_shown.end(), bufferId) != m_shown.end()) return;
  m_shown.push_back(bufferId);
}

}  // namespace velmora
