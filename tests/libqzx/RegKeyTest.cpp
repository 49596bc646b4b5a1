/*
 * Checks reading string values through CQZXRegKey, whose values come from the program's own
 * settings store. The fixture writes two values with WriteSettingString and opens the matching
 * key, so each query shows the path from store to key to caller. The remaining tests cover a key
 * that the store does not hold and who closes an attached handle.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/settings.h"
#include "qzx/qzxregkey.h"

namespace velmora {

namespace {

class RegKeyTest : public testing::Test {
 protected:
  // The assertions are fatal: if writing or opening fails, googletest skips the test body, so no
  // query runs on a key that did not open.
  void SetUp() override {
    ASSERT_TRUE(WriteSettingString("Views", "Name", "hello"));
    ASSERT_TRUE(WriteSettingString("Views", "Empty", ""));
    ASSERT_EQ(m_key.Create(HKEY_CURRENT_USER, "Software\\Velmora\\Writer\\Views"), 1);
  }
  CQZXRegKey m_key;
};

TEST_F(RegKeyTest, QueryStringReadsValuesAndDefaults) {
  std::string text = "x";
  EXPECT_EQ(m_key.QueryString("Name", text, nullptr), 1);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(m_key.QueryString("Missing", text, "def"), 1);
  EXPECT_EQ(text, "def");
  // Without a default a missing value answers 0, and the text left from the previous query is
  // cleared.
  EXPECT_EQ(m_key.QueryString("Missing", text, nullptr), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(m_key.QueryString(nullptr, text, "def"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST_F(RegKeyTest, QueryStringBufReportsSizesAndCutsToTheBuffer) {
  char buffer[16];
  // The count depends on the call: a null buffer gets the length 5 without the closing null, a
  // real buffer gets 6 with it.
  EXPECT_EQ(m_key.QueryStringBuf("Name", nullptr, 0, nullptr), 5);
  EXPECT_EQ(m_key.QueryStringBuf("Name", buffer, sizeof buffer, nullptr), 6);
  EXPECT_STREQ(buffer, "hello");
  // The text is cut to three characters plus the null, but the answer stays 6, so a result above
  // the buffer size tells of the cut.
  EXPECT_EQ(m_key.QueryStringBuf("Name", buffer, 4, nullptr), 6);
  EXPECT_STREQ(buffer, "hel");
  EXPECT_EQ(m_key.QueryStringBuf("Name", buffer, 1, nullptr), 0);
  EXPECT_EQ(m_key.QueryStringBuf("Empty", buffer, sizeof buffer, nullptr), 0);
  // A default is counted without its null, 5 for "Arial", with or without a buffer. With no
  // default, -1 marks the value as missing.
  EXPECT_EQ(m_key.QueryStringBuf("Missing", buffer, sizeof buffer, "Arial"), 5);
  EXPECT_STREQ(buffer, "Arial");
  EXPECT_EQ(m_key.QueryStringBuf("Missing", nullptr, 0, "Arial"), 5);
  EXPECT_EQ(m_key.QueryStringBuf("Missing", buffer, sizeof buffer, nullptr), -1);
}

TEST(RegKeyCreateTest, KeysOutsideTheStoreGiveNoKey) {
  CQZXRegKey key;
  EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\GRE_Initialize"),
            0);
  char buffer[128];
  // After a failed Create the object holds no key, and querying it fails as an invalid argument.
  EXPECT_EQ(key.QueryStringBuf("GUIFont.Facename", buffer, sizeof buffer, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST(RegKeyCreateTest, AttachedKeysCloseOnlyWhenOwned) {
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Velmora\\Writer\\Views", &raw), ERROR_SUCCESS);
  { CQZXRegKey borrowed = CQZXRegKey::Attach(raw, 0); }
  std::string text;
  CQZXRegKey owner = CQZXRegKey::Attach(raw, 1);
  EXPECT_EQ(owner.QueryString("Missing", text, "still open"), 1);
}

}  // namespace

}  // namespace velmora
