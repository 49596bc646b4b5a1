// The chip operations of the toolbar: blank check, write, verify, the hidden erase (the write
// watch), the chip and writer buffer reads into the memory window, and stop. Each is one
// asynchronous request to the open writer; progress and the end come back as callbacks.
#include <optional>

#include "console/SelChipDlg.h"
#include "console/TavistoUxDlg.h"
#include "views/MemoryFrameDlg.h"
#include "views/WaitCursorGuard.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

constexpr char kDialogCaller[] = "CTavistoUxDlg";
constexpr char kConnectFirst[] = "请先连接烧录器!";
// The wait cursor stays this much longer after a request was handed over.
constexpr uint32_t kWaitCursorHoldMs = 100;
// The library's buffers of the writer and of the first chip.
constexpr int kWriterBuffer = 1;
constexpr int kFirstChipBuffer = 2;

}  // namespace

Json::Value CTavistoUxDlg::WriterRequest(const char* cmd) const {
  Json::Value request;
  request["cmd"] = cmd;
  request["caller"] = kDialogCaller;
  request["target"] = m_nOpenWriterId.load();
  return request;
}

void CTavistoUxDlg::SendChipRequest(const char* cmd, bool waitCursor) {
  if (m_pCommander == nullptr) return;
  if (m_nOpenWriterId == 0) {
    static_cast<void>(ShowMessage(kConnectFirst));
    return;
  }
  std::optional<CWaitCursorGuard> wait;
  if (waitCursor) wait.emplace(kWaitCursorHoldMs);
  Json::Value request = WriterRequest(cmd);
  if (std::string(cmd) == "buffer.read") {
    m_readChip.nMode = READ_CHIP_STATE::kWriter;
    request["channel"] = "writer";
    request["retdata"] = "0";
  }
  Json::Value reply;
  const int result = CallWriter(m_pCommander, request, reply, true);
  if (result < 1) ShowRequestError(result, &reply);
}

void CTavistoUxDlg::OnBnClickedCheckEmpty() { SendChipRequest("chip.checkempty", true); }

void CTavistoUxDlg::OnBnClickedWrite() { SendChipRequest("chip.write", true); }

void CTavistoUxDlg::OnBnClickedVerify() { SendChipRequest("chip.verify", true); }

// Whatever its caption says, the hidden erase button asks for the write watch.
void CTavistoUxDlg::OnBnClickedErase() { SendChipRequest("write.watch", false); }

void CTavistoUxDlg::ReadWriterBuffer() { SendChipRequest("buffer.read", true); }

void CTavistoUxDlg::OnBnClickedReadChip() {
  if (m_pCommander == nullptr) return;
  if (m_nOpenWriterId == 0) {
    static_cast<void>(ShowMessage(kConnectFirst));
    return;
  }
  m_readChip.nMode = READ_CHIP_STATE::kChips;
  m_readChip.bAllChips = false;
  m_readChip.nChipIndex = 0;
  if (m_nMaxChipNum < 2) {
    ReadChipBuffer();
    return;
  }
  const int choice = AskChipChoice();
  if (choice == kChipChoiceCancelled) return;
  if (choice < 0) {
    m_readChip.bAllChips = true;
  } else {
    m_readChip.nChipIndex = choice;
  }
  ReadChipBuffer();
}

void CTavistoUxDlg::ReadChipBuffer(bool followUp) {
  if (m_pCommander == nullptr || m_nOpenWriterId == 0 || m_readChip.nChipIndex >= m_nMaxChipNum) return;
  CWaitCursorGuard wait(kWaitCursorHoldMs);
  Json::Value request = WriterRequest("buffer.read");
  request["channel"] = "chip" + std::to_string(m_readChip.nChipIndex + 1);
  request["retdata"] = "0";
  if (followUp) {
    SendFollowUp(std::move(request));
    return;
  }
  Json::Value reply;
  const int result = CallWriter(m_pCommander, request, reply, true);
  if (result <= 0) ShowRequestError(result, &reply);
}

int CTavistoUxDlg::AskChipChoice() {
  CSelChipDlg choice(m_nMaxChipNum, this);
  if (choice.DoModal() != IDOK) return kChipChoiceCancelled;
  return choice.Result();
}

void CTavistoUxDlg::HideUnfinishedRead(const WUDATA& record) {
  // Only the dialog's own reads tell which buffer they filled.
  if (record.caller != kDialogCaller || m_readChip.nMode == READ_CHIP_STATE::kNone) return;
  m_pMemory->HideSource(m_readChip.nMode == READ_CHIP_STATE::kWriter
                            ? kWriterBuffer
                            : kFirstChipBuffer + m_readChip.nChipIndex);
}

void CTavistoUxDlg::OnBnClickedStop() { m_stops.Press(); }

}  // namespace velmora
