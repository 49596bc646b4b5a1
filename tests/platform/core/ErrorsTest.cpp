/*
 * Covers the error state and the mappings between error schemes. The last error is stored per
 * thread, errno values map to Win32 errors, and those map to result codes. The argument helper
 * joins the two habits: it records the error and hands back whatever failure value its caller
 * needs.
 */
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace velmora {

namespace {

TEST(LastErrorTest, IsKeptPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  DWORD seenByOther = 1234;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
  });
  // The join comes before the checks, because seenByOther is written by the other thread without a
  // lock.
  other.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(ResultCodeTest, ConstantsKeepTheirBits) {
  EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
  EXPECT_EQ(static_cast<uint32_t>(E_NOINTERFACE), 0x80004002u);
  EXPECT_EQ(static_cast<uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
  EXPECT_TRUE(FAILED(E_INVALIDARG));
  EXPECT_TRUE(SUCCEEDED(S_OK));
  // Error 2 lands in the low 16 bits under the failure bit and facility 7; success stays S_OK and
  // gets no failure bits.
  EXPECT_EQ(static_cast<uint32_t>(HResultFromWin32(ERROR_FILE_NOT_FOUND)), 0x80070002u);
  EXPECT_EQ(HResultFromWin32(ERROR_SUCCESS), S_OK);
}

TEST(ResultCodeTest, ErrnoMapsToWin32Errors) {
  EXPECT_EQ(Win32ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Win32ErrorFromErrno(EACCES), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Win32ErrorFromErrno(0), ERROR_SUCCESS);
  // EDOM stands for an errno without an entry of its own, which falls back to the general failure.
  EXPECT_EQ(Win32ErrorFromErrno(EDOM), ERROR_GEN_FAILURE);
}

TEST(InvalidArgumentTest, SetsTheLastErrorAndReturnsTheCallersFailure) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(InvalidArgument(-1), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(InvalidArgument(E_INVALIDARG), E_INVALIDARG);
  EXPECT_EQ(InvalidArgument(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  SetLastError(ERROR_SUCCESS);
  InvalidArgument();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

}  // namespace

}  // namespace velmora
