// The main dialog connects to a writer by itself: a second after start-up, and half a second
// after every insertion or removal while no writer is open, it lists the writers and opens the
// only one; the writer's information then adapts the dialog, and its removal undoes that.
#include <QLabel>

#include "common/JsonHelpers.h"
#include "console/TavistoUxDlg.h"
#include "platform/prompt.h"
#include "views/CommandView.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyButton.h"
#include "views/MyPropList.h"
#include "views/ScriptEngine.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

// Follows one writer connection from search to removal. AutoConnectWriter only gets the open
// request accepted; the end of "dev.open" arrives through the command results, which call
// QueryDeviceInfo, and the answer to that query reaches ApplyDeviceInfo. There m_nOpenWriterId
// becomes nonzero, which the other handlers take to mean that a writer is open. OnDeviceClosed
// sets it back to 0 and empties what the information had filled.
constexpr char kConnectCaller[] = "GorvenUxDlg";
constexpr char kDialogCaller[] = "CTavistoUxDlg";
constexpr QRgb kWriterNameColour = 0xFF0000;

}  // namespace

void CTavistoUxDlg::AutoConnectWriter() {
  if (m_pCommander == nullptr) return;
  Json::Value request;
  request["cmd"] = "dev.search";
  request["type"] = 1;
  request["caller"] = kConnectCaller;
  Json::Value reply;
  // The search's answer is read from reply right after the call, whereas "dev.open" below only
  // starts here and ends in ProcessCommandResult.
  int result = CallWriter(m_pCommander, request, reply, false);
  if (result <= 0) {
    ShowRequestError(result, &reply);
    return;
  }
  const int64_t count = JsonToInt64(reply["dev_num"]);
  // No writer is an ordinary state and gives no message; the next arrival arms the connect timer
  // again.
  if (count == 0) return;
  if (count >= 2) {
    static_cast<void>(CurrentPrompt().MessageBox("连接的设备超过1个,请移除多余的设备!", std::string(),
                                                 MB_OK | MB_ICONWARNING));
    return;
  }
  // "dev.open" takes its target as text.
  request.clear();
  request["cmd"] = "dev.open";
  request["caller"] = kConnectCaller;
  request["target"] = JsonToString(reply["devs"][0]["id"]);
  result = CallWriter(m_pCommander, request, reply, true);
  if (result <= 0) ShowRequestError(result, &reply);
}

// A writerId of 0 stands for the open writer. After "dev.open" the id has to be passed in, because
// m_nOpenWriterId is not set before ApplyDeviceInfo.
void CTavistoUxDlg::QueryDeviceInfo(uint32_t writerId) {
  const uint32_t id = writerId != 0 ? writerId : m_nOpenWriterId.load();
  if (id == 0) {
    static_cast<void>(ShowMessage("请先连接烧录器!"));
    return;
  }
  Json::Value request;
  request["cmd"] = "query.devinfo";
  request["caller"] = kDialogCaller;
  request["target"] = id;
  // Goes through the follow-up queue because a command's end asks for it, when the library may
  // still answer busy.
  SendFollowUp(std::move(request));
}

void CTavistoUxDlg::ApplyDeviceInfo(const Json::Value& reply) {
  // 1.
  m_nOpenWriterId = static_cast<uint32_t>(JsonToInt64(reply["_number"]));
  m_strCatalog = JsonToString(reply["_catalog"]);
  m_nMaxChipNum = static_cast<int>(JsonToInt64(reply["_maxChipNum"]));
  m_nDataAlign = static_cast<int>(JsonToInt64(reply["_dataAlign"]));
  // ShowProgress reads this flag before it shows the stop button.
  m_bKeepStopHidden = JsonToInt64(reply["_canBreakRW"]) == 0;
  // 2.
  SetChipCount(m_nMaxChipNum);
  // 3.
  m_pMemory->SetDataSource(m_nOpenWriterId, m_nDataAlign);
  // 4.
  if (FindPane("writer", 0) == nullptr) return;
  Json::Value pane(Json::objectValue);
  pane["烧录器"] = reply;
  FillPropertyPane(*m_pWriterPane, pane);
  ProbeCommandSupport(Button(kCheckEmptyId), "chip.checkempty");
  ProbeCommandSupport(Button(kVerifyId), "chip.verify");
  ProbeCommandSupport(Button(kWriteId), "chip.write");
  ProbeCommandSupport(Button(kEraseId), "write.watch");
  UpdateControlStates();
  CMyButton* status = Button(kWriterStatusId);
  status->setText(QString::fromStdString(JsonToString(reply["_name"])));
  status->SetTextColour(QColor(kWriterNameColour));
  status->update();
  const QRect stop = ChildRect(kStopId);
  QWidget* operation = m_controls.value(kOperationTextId);
  // With the stop button at x 100 to 149 the text starts at 156; if the button stays hidden, the
  // text takes its place at 100.
  operation->move(m_bKeepStopHidden ? stop.left() : stop.right() + 1 + 6, stop.top() + 2);
}

void CTavistoUxDlg::OnDeviceClosed(uint32_t deviceNumber) {
  // Removal and closing can both be reported for one writer; the second call ends here because the
  // id is already 0.
  if (m_nOpenWriterId == 0 || deviceNumber != m_nOpenWriterId) return;
  // 1.
  m_pMemory->SetDataSource(0, 1);
  // 2.
  m_nOpenWriterId = 0;
  m_nMaxChipNum = 0;
  m_strCatalog.clear();
  // 3.
  CMyButton* status = Button(kWriterStatusId);
  // Its colour stays until the next writer's information.
  status->setText(QStringLiteral("烧录器:"));
  for (int id : {kOperationTextId, kPercentId}) m_controls.value(id)->hide();
  HideProgress();
  // 4.
  m_bSerialFileAllowed = false;
  // 5.
  static_cast<void>(RunScriptString("wr_close();"));
  // 6.
  ClearPanes(true);
  // 7.
  {
    std::lock_guard lock(m_recordLock);
    m_program.nState = PROGRAM_RECORD::kNone;
  }
  UpdateControlStates();
}

}  // namespace velmora
