/*
 * Checks registry-style calls that work on the settings store, together with the creation of
 * GUIDs. A key is opened by path, its values are queried with the usual size negotiation, and then
 * it is closed. Only paths under the program's own branch are opened; others are refused with
 * ERROR_ACCESS_DENIED and a null key.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/guid.h"
#include "platform/settings.h"
#include "platform/unknown.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;

class RegistryTest : public testing::Test {
 protected:
  // Being a member, this is set before the test body runs, so the store is looked up in the test's
  // folder and not in the user's own settings.
  testkit::CScopedEnv m_configHome{"XDG_CONFIG_HOME", MakeTestFolder().c_str()};
};

TEST_F(RegistryTest, KeysReadTheSettingsStore) {
  ASSERT_TRUE(WriteSettingString("Settings", "Font", "WenQuanYi"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmora\\Writer\\Settings", &key), ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  // Without a buffer the call reports only type and size. The size includes the terminating zero:
  // nine letters of "WenQuanYi" make 10.
  EXPECT_EQ(RegQueryValueEx(key, "font", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 10u);
  char small[4];
  // The size is read as the buffer's capacity and overwritten with the needed length, so it must
  // be set again before each call that passes a buffer.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(key, "Font", nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 10u);
  char text[16];
  size = sizeof text;
  EXPECT_EQ(RegQueryValueEx(key, "Font", nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "WenQuanYi");
  EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, KeysOutsideTheStoreAreRefused) {
  // Starts as a non-null value to show that a refused call resets it.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE,
                           "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\GRE_Initialize", &key),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Other\\App", &key), ERROR_ACCESS_DENIED);
  // The path begins with the permitted branch but climbs out of it with "..", so comparing the
  // prefix is not enough.
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmora\\..\\x", &key), ERROR_ACCESS_DENIED);
  // The Software part may be missing, case does not matter and forward slashes are accepted. The
  // key opens even though nothing is stored under it.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "velmora/Portavix", &key), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "x", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST(GuidTest, NewGuidsAreRandomVersion4) {
  GUID a{};
  GUID b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_FALSE(IsEqualGUID(a, b));
  // The top four bits of Data3 hold the version. The top two bits of Data4[0] hold the variant and
  // must be 10, which allows 0x80 to 0xBF.
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

}  // namespace

}  // namespace velmora
