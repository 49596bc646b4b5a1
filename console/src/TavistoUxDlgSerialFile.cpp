// The main dialog's serial-number files: the operator's serial number, limit and file, made by
// the writer library from the loaded program.
#include "console/GenerateVLNFileDlg.h"
#include "console/TavistoUxDlg.h"
#include "views/WriterCalls.h"

namespace velmora {

void CTavistoUxDlg::GenerateVlnFile() {
  CGenerateVLNFileDlg dialog(m_program.localPath, this);
  if (dialog.DoModal() != IDOK || m_pCommander == nullptr) return;
  Json::Value request;
  request["cmd"] = "GenerateVLNFile";
  request["caller"] = "CTavistoUxDlg";
  request["target"] = m_nOpenWriterId.load();
  request["snnumber"] = dialog.SerialNumber();
  request["limitnumber"] = dialog.WriteLimit();
  request["destfile"] = dialog.DestinationPath();
  Json::Value reply;
  const int result = CallWriter(m_pCommander, request, reply, true);
  if (result < 1) ShowRequestError(result, &reply);
}

}  // namespace velmora
