// The views' tests run against each editor window of the class "SBX_CSourceEditorWnd": the
// recording window of the test kit, and the editor component's own once libScribex.so in the
// library folder registers it (until then those cases skip). A top-level host widget holds
// the views.
#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/ui/bridge.h"
#include "platform/ui/kit/KitVisualManager.h"
#include "testkit/RecordingEditor.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempFolder.h"
#include "views/EditorHost.h"

namespace velmora {

struct EditorKind {
  const char* name;
  bool recording;
};

inline void PrintTo(const EditorKind& kind, std::ostream* os) { *os << kind.name; }

inline std::string EditorKindName(const testing::TestParamInfo<EditorKind>& info) { return info.param.name; }

class EditorWindowTest : public testing::TestWithParam<EditorKind> {
 protected:
  void SetUp() override {
    StartUiBridge();
    if (GetParam().recording) {
      // The views load no editor component of the library folder beside the recording class.
      m_noLibraries = std::make_unique<testkit::CTempFolder>("nolib");
      m_libraryFolder =
          std::make_unique<testkit::CScopedEnv>("TAVISTO_LIBDIR", m_noLibraries->Path().c_str());
      ASSERT_TRUE(CRecordingEditor::RegisterWindowClass());
    } else {
      m_loaded = LoadEditorLibrary() != 0;
      if (!m_loaded) GTEST_SKIP() << "libScribex.so is not in the library folder yet";
      if (!ClassRegistered()) GTEST_SKIP() << "libScribex.so does not register SBX_CSourceEditorWnd yet";
    }
    m_top = std::make_unique<QWidget>();
    m_top->resize(640, 400);
    m_top->show();
  }

  void TearDown() override {
    m_top.reset();
    if (GetParam().recording) {
      EXPECT_TRUE(CRecordingEditor::UnregisterWindowClass());
      m_libraryFolder.reset();
      m_noLibraries.reset();
    } else if (m_loaded) {
      ReleaseEditorLibrary();
    }
    StopUiBridge();
  }

  bool ClassRegistered() {
    QWidget probe;
    const HWND host = AttachHostWindow(&probe, nullptr);
    HWND window = nullptr;
    const bool made = CreateEditorWindow(&window, "", WS_CHILD, RECT{0, 0, 10, 10}, host, 1001, nullptr) != 0;
    if (made) DestroyWindow(window);
    DetachHostWindow(host);
    return made;
  }

  QWidget* Top() const { return m_top.get(); }

 private:
  std::unique_ptr<testkit::CTempFolder> m_noLibraries;
  std::unique_ptr<testkit::CScopedEnv> m_libraryFolder;
  std::unique_ptr<QWidget> m_top;
  bool m_loaded = false;
};

// The kit's 雪白 and 炭黑.
inline constexpr int kLightTheme = 28;
inline constexpr int kDarkTheme = 24;

// Makes the theme the application's and expects the view's empty lower right to show the
// theme's own background.
inline void ExpectThemeBackground(QWidget& view, int theme) {
  ASSERT_TRUE(CKitVisualManager::SetTheme(theme));
  QApplication::processEvents();
  const QImage shown = view.grab().toImage();
  EXPECT_EQ(shown.pixelColor(shown.width() - 20, shown.height() - 20),
            QColor(CKitVisualManager::FindTheme(theme)->base))
      << theme;
}

// For cases that read what the window recorded.
#define REQUIRE_RECORDER(recorder) \
  if ((recorder) == nullptr) GTEST_SKIP() << "reads the recording window's record"

}  // namespace velmora
