// The main dialog's firmware update: where the firmware comes from, the version, and the
// request that flashes it into the open writer.
#include "console/FirmVerPosDlg.h"
#include "console/FirmVerSelDlg.h"
#include "console/TavistoUxDlg.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

// Leads through the choice of source and version to one "firm.update" request. A local update goes
// straight to UpdateFirmware; the server way passes through EnsureLogin, which calls
// UpdateFirmware itself after the login.
constexpr char kConnectFirst[] = "请先连接烧录器!";

}  // namespace

void CTavistoUxDlg::OnBnClickedFirmwareUpdate() {
  if (m_pCommander == nullptr) return;
  if (m_nOpenWriterId == 0) {
    static_cast<void>(ShowMessage(kConnectFirst));
    return;
  }
  CFirmVerPosDlg where(this);
  if (where.DoModal() != IDOK) return;
  if (where.Choice() == CFirmVerPosDlg::kServerChoice) {
    // Mode 2 makes the login gate continue with UpdateFirmware(true), so nothing is left to do
    // here.
    static_cast<void>(EnsureLogin(2));
  } else {
    UpdateFirmware(false);
  }
}

void CTavistoUxDlg::UpdateFirmware(bool fromServer) {
  if (m_pCommander == nullptr) return;
  // Checked again because the writer may have gone while the dialogs were open.
  if (m_nOpenWriterId == 0) {
    static_cast<void>(ShowMessage(kConnectFirst));
    return;
  }
  CFirmVerSelDlg versions(fromServer ? m_pCommander.load() : nullptr, m_nOpenWriterId, m_strCatalog, this);
  if (versions.DoModal() != IDOK) return;
  Json::Value request;
  request["cmd"] = "firm.update";
  request["caller"] = "CTavistoUxDlg";
  request["target"] = m_nOpenWriterId.load();
  request["firmver"] = versions.ChosenVersion();
  Json::Value reply;
  const int result = CallWriter(m_pCommander, request, reply, true);
  if (result <= 0) ShowRequestError(result, &reply);
}

}  // namespace velmora
