// An editor of the test editor kind, measuring on a fixed-advance surface: characters of the
// default style are 8 pixels wide and lines 16 pixels high, margins 17 pixels wide in all.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../model/AssertionCounter.h"
#include "testeditor/TestEditor.h"
#include "testkit/FixedSurface.h"
#include "testkit/TestHostWindow.h"

namespace velmora {

class EditorFixture : public testing::Test {
 public:
  static constexpr int kAdvance = 8;
  static constexpr int kLineHeight = 16;
  static constexpr int kMargins = 17;

 protected:
  explicit EditorFixture(int width = 400, int height = 160) : m_width(width), m_height(height) {}

  void SetUp() override {
    m_editor = std::make_unique<CTestEditor>(m_host, m_width, m_height);
    m_editor->MeasureWith(&m_fixed);
    m_editor->EnsureStyleMetrics();
    m_host.Clear();
  }
  void TearDown() override {
    m_editor.reset();
    EXPECT_EQ(m_assertions.Count(), m_expectedAssertions) << "the component's parameter checks failed";
  }

  CTestEditor& Editor() { return *m_editor; }
  CSEDocument& Doc() { return m_editor->Document(); }
  void SetText(const std::string& text) { m_editor->SetText(text.c_str()); }
  std::string Text() {
    std::string text(static_cast<size_t>(Doc().Length()), '\0');
    Doc().Buffer().CopyByteRange(0, text.data(), Doc().Length());
    return text;
  }
  // A message to the editor window, as a host sends it.
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessage(m_editor->Handle(), message, wParam, lParam);
  }
  LRESULT Send(UINT message, WPARAM wParam, const void* pointer) {
    return Send(message, wParam, reinterpret_cast<LPARAM>(pointer));
  }
  // The notifications of one code the host received.
  std::vector<SourceEditorNotification> Received(UINT code) const {
    std::vector<SourceEditorNotification> found;
    for (const auto& n : m_host.Notifications())
      if (n.record.code == code) found.push_back(n.record);
    return found;
  }
  // A point in the middle of character column of display row on screen (no scrolling).
  static POINT At(int column, int row) {
    return {kMargins + column * kAdvance + kAdvance / 2, row * kLineHeight + 4};
  }

  AssertionCounter m_assertions;
  int m_expectedAssertions = 0;
  CTestHostWindow m_host;
  CFixedSurface m_fixed;
  std::unique_ptr<CTestEditor> m_editor;
  int m_width;
  int m_height;
};

}  // namespace velmora
