// One QApplication for the whole test executable, made on the main thread (the UI thread of
// every test) before the first test runs.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace velmora {

namespace {

class QtApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "velmora_widget_tests";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("TavistoUx"));
  }
  void TearDown() override { m_app.reset(); }

 private:
  std::unique_ptr<QApplication> m_app;
};

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

}  // namespace velmora
