// The main dialog's firmware update and serial-number file on a simulated version 0 writer,
// through the writer library's manager and the real executor, as an operator runs them.
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ShellFixture.h"
#include "common/FileHelpers.h"
#include "console/FirmVerSelDlg.h"
#include "console/GenerateVLNFileDlg.h"
#include "mcu8v0/MCU8Executor.h"
#include "platform/folders.h"
#include "platform/ui/kit/KitListCtrl.h"
#include "platform/ui/kit/KitProp.h"
#include "testhost/InProcessCommander.h"
#include "testkit/SimStation.h"
#include "testkit/TimeScale.h"
#include "views/MyPropList.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace shelltest {

namespace {

namespace fs = std::filesystem;

// The three timeouts pass through testkit::Scaled while the pause between chunks is a plain zero,
// so flashing spends no time on it.
CProtocolExecutor* CreateQuickV0(CCmdQueue* writer, IDeviceObj* device) {
  mcu8v0::MCU8_TIMEOUTS timeouts;
  timeouts.writeMs = testkit::Scaled(1000);
  timeouts.replyMs = testkit::Scaled(300);
  timeouts.writeChipMs = testkit::Scaled(1000);
  timeouts.chunkPauseMs = 0;
  return mcu8v0::CMCU8Executor::Create(writer, device, timeouts);
}

// Acts on the next modal dialog of type T from inside its loop.
template <class T>
class OnModal {
 public:
  // A modal dialog's loop blocks the test's code but still delivers timeouts, so a 5 ms timer does
  // the looking. Create the object before the call that opens the dialog and keep it until that
  // dialog has closed.
  explicit OnModal(std::function<void(T&)> act) : m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      // Another dialog on top, or one not shown yet, leaves the timer running and the next tick
      // looks again.
      if (dialog == nullptr || !dialog->isVisible()) return;
      // Stopped before the action, so a tick during it cannot act twice; one object serves one
      // dialog.
      m_timer.stop();
      m_act(*dialog);
    });
    m_timer.start(5);
  }

 private:
  std::function<void(T&)> m_act;
  QTimer m_timer;
};

// Picks the demonstration's firmware package 04.20 (version 1044) in the version dialog.
void ChooseDemonstrationFirmware(CFirmVerSelDlg& versions) {
  // The search runs through the whole list. With no match the current row stays as it was and OK
  // is clicked all the same.
  for (int row = 0; row < versions.List()->GetItemCount(); ++row) {
    if ((*versions.Entry(row))["ver"] == "04.20") versions.List()->setCurrentItem(versions.List()->topLevelItem(row));
  }
  versions.OkButton()->click();
}

class StationToolsTest : public ShellTest {
 protected:
  // The writer is plugged in and configured before the dialog opens, so the first connection
  // already meets these settings. On a timeout EXPECT records the failure, but the dialog is still
  // returned.
  CTavistoUxDlg& OpenOnStation(const writersim::SIM_V0_SETTINGS& settings = {}) {
    m_station.PlugHid("w1");
    m_station.Writer(0).Configure(settings);
    CTavistoUxDlg& dialog = Open({10, 1, 500}, testhost::InProcessCommander({.mcu8v0 = &CreateQuickV0}));
    EXPECT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && !dialog.Catalog().empty(); }));
    return dialog;
  }

  // The text of a row of the writer pane's "烧录器" group; empty when there is none.
  static QString WriterRow(CTavistoUxDlg& dialog, const QString& name) {
    // The pane can be empty, so the count is checked before property 0 is taken. An unknown name
    // gives an empty string too, which lets callers poll.
    if (dialog.WriterPane()->GetPropertyCount() == 0) return {};
    const CKitProp* writer = dialog.WriterPane()->GetProperty(0);
    for (int i = 0; i < writer->GetSubItemsCount(); ++i) {
      if (writer->GetSubItem(i)->GetName() == name) return writer->GetSubItem(i)->GetValue().toString();
    }
    return {};
  }

  bool Asked(const std::string& text) const {
    for (const PROMPT_QUESTION& question : m_prompt.Asked()) {
      if (question.text == text) return true;
    }
    return false;
  }

  testkit::CSimStation m_station{testkit::ProgramContent::kSampleData};
};

TEST_F(StationToolsTest, SerialNumberFileOfTheLoadedSample) {
  CTavistoUxDlg& dialog = OpenOnStation();
  const std::string sample = JoinPath(JoinPath(ProgramFolder(), "samples"), "VLX8A04_demo.bin");
  // Queued ahead of the load, so that a package question raised during the call finds its answer.
  m_prompt.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP8"})");
  Json::Value load;
  load["cmd"] = "program.load";
  load["caller"] = "CTavistoUxDlg";
  load["target"] = dialog.OpenWriterId();
  load["source"] = "local";
  load["program_id"] = sample;
  load["write_num"] = 0;
  Json::Value reply;
  ASSERT_EQ(CallWriter(dialog.Commander(), load, reply, false), 1) << reply.toStyledString();
  // The load went straight to the commander, so the test fills in the dialog's record of the local
  // path itself.
  dialog.Program().localPath = sample;

  const fs::path file = m_station.Home() / "VLX8A04_demo.vln";
  m_prompt.Answer(IDOK, file.string());
  OnModal<CGenerateVLNFileDlg> fill([](CGenerateVLNFileDlg& vln) {
    vln.SerialEdit()->setText(QStringLiteral("1A2B3C4D"));
    vln.LimitEdit()->setText(QStringLiteral("1000"));
    vln.SaveButton()->click();
  });
  dialog.OnToolsMenuCommand(CTavistoUxDlg::kGenerateVlnCommand);
  ASSERT_TRUE(RunEventsUntil([&] { return Asked("保存vln文件成功!"); }));
  EXPECT_GT(fs::file_size(file), 0u);
  EXPECT_EQ(m_prompt.Asked()[1].file.fileName, "VLX8A04_demo.vln");
}

TEST_F(StationToolsTest, FirmwareFromTheLocalCacheIsFlashed) {
  CTavistoUxDlg& dialog = OpenOnStation();
  OnModal<CFirmVerSelDlg> choose(ChooseDemonstrationFirmware);
  dialog.UpdateFirmware(false);
  ASSERT_TRUE(RunEventsUntil([&] { return Output().contains(QStringLiteral("更新固件程序完成")); }));
  std::vector<uint8_t> package;
  ASSERT_EQ(LoadFileBytes((m_station.Home() / "MCU8/firmdata/04.20/vlpkgs.sl").c_str(), package), 1);
  const std::vector<uint8_t> image = m_station.Writer(0).FirmwareImage();
  // The image may be longer than the package, so just its first package.size() bytes are compared.
  // This check must come first: std::equal takes no end for the image and would read past a
  // shorter one.
  ASSERT_GE(image.size(), package.size());
  EXPECT_TRUE(std::equal(package.begin(), package.end(), image.begin()));
}

// Regression: the updated writer waited for a power cycle, answered every command that it
// needs one, and the pane kept the old version. The operator unplugs it and plugs it in again.
TEST_F(StationToolsTest, UpdatedWriterComesBackAndThePaneShowsItsNewFirmware) {
  // 0x0413 is 1043, one below the package's 1044, which is 0x0414. The package is listed in
  // decimal as 04.20, while the pane shows the same number in hexadecimal as 04.14.00.00.
  writersim::SIM_V0_SETTINGS settings;
  settings.firmwareVersion = 0x0413;
  settings.replugAfterUpdateMs = 20;
  CTavistoUxDlg& dialog = OpenOnStation(settings);
  const uint32_t updated = dialog.OpenWriterId();
  ASSERT_EQ(WriterRow(dialog, QStringLiteral("固件版本")), QStringLiteral("00.00.00.00"));
  OnModal<CFirmVerSelDlg> choose(ChooseDemonstrationFirmware);
  dialog.UpdateFirmware(false);
  // The writer comes back under another id. Asking for an id that is neither zero nor the old one
  // rules out both the gap without a writer and the moment before the removal is noticed.
  ASSERT_TRUE(RunEventsUntil([&] {
    return dialog.OpenWriterId() != 0 && dialog.OpenWriterId() != updated &&
           WriterRow(dialog, QStringLiteral("固件版本")) == QStringLiteral("04.14.00.00");
  })) << Output().toStdString();
  EXPECT_TRUE(Output().contains(QStringLiteral("设备移除: Dev-%1").arg(updated)));
  EXPECT_FALSE(Asked("请先连接烧录器!"));
  EXPECT_EQ(dialog.Button(CTavistoUxDlg::kWriterStatusId)->text(), QStringLiteral("MCU8Bit Kordane"));
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
