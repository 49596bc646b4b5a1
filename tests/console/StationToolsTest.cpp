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
#include "testhost/InProcessCommander.h"
#include "testkit/SimStation.h"
#include "testkit/TimeScale.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace shelltest {

namespace {

namespace fs = std::filesystem;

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
  explicit OnModal(std::function<void(T&)> act) : m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      m_timer.stop();
      m_act(*dialog);
    });
    m_timer.start(5);
  }

 private:
  std::function<void(T&)> m_act;
  QTimer m_timer;
};

class StationToolsTest : public ShellTest {
 protected:
  CTavistoUxDlg& OpenOnStation() {
    m_station.PlugHid("w1");
    CTavistoUxDlg& dialog = Open({10, 1, 500}, testhost::InProcessCommander({.mcu8v0 = &CreateQuickV0}));
    EXPECT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && !dialog.Catalog().empty(); }));
    return dialog;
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
  OnModal<CFirmVerSelDlg> choose([](CFirmVerSelDlg& versions) {
    for (int row = 0; row < versions.List()->GetItemCount(); ++row) {
      if ((*versions.Entry(row))["ver"] == "04.20")
        versions.List()->setCurrentItem(versions.List()->topLevelItem(row));
    }
    versions.OkButton()->click();
  });
  dialog.UpdateFirmware(false);
  ASSERT_TRUE(RunEventsUntil([&] { return Output().contains(QStringLiteral("更新固件程序完成")); }));
  std::vector<uint8_t> package;
  ASSERT_EQ(LoadFileBytes((m_station.Home() / "MCU8/firmdata/04.20/vlpkgs.sl").c_str(), package), 1);
  const std::vector<uint8_t> image = m_station.Writer(0).FirmwareImage();
  ASSERT_GE(image.size(), package.size());
  EXPECT_TRUE(std::equal(package.begin(), package.end(), image.begin()));
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
