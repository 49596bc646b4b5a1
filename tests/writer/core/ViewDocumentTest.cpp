// The view documents an executor sends: their names, their one-line text and the events.
#include "writer/ViewDocument.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/errors.h"
#include "testkit/FakeQueue.h"
#include "testkit/FakeWriterManager.h"

namespace velmora {

namespace coretest {
namespace {

// Sends views through a queue with device id 9, the id expected back in the event, and reads what
// the host recorded.
class ViewDocumentTest : public testing::Test {
 protected:
  std::vector<WCOM_EVENT_RECORD> Events() const { return owner_.user.Events(); }

  CFakeWriterManager owner_;
  CFakeQueue queue_{&owner_, 9};
};

// The third argument is the number of digits, filled with zeros: 3 becomes 003 and 12 becomes 012.
// Padding matters because names are sorted as text, where "9 A" comes after "10 A".
TEST_F(ViewDocumentTest, OrdinalsPrecedeTheCaptionPaddedWhenAsked) {
  EXPECT_EQ(OrdinalName(3, "Protect"), "3 Protect");
  EXPECT_EQ(OrdinalName(3, "Protect", 3), "003 Protect");
  EXPECT_EQ(OrdinalName(12, "CodeOption9", 3), "012 CodeOption9");
  EXPECT_LT(OrdinalName(9, "A", 3), OrdinalName(10, "A", 3)) << "byte order is numeric order";
  EXPECT_GT(OrdinalName(9, "A"), OrdinalName(10, "A")) << "unpadded, 10 sorts first";
}

TEST_F(ViewDocumentTest, ViewDataIsTheDocumentAsOneLineOfJson) {
  Json::Value document;
  document["_name"] = "芯片型号: VLX8A04";
  // The keys are added out of order on purpose: the output is sorted by bytes, with digits before
  // the underscore of "_name". The line break in the value is escaped, so the closing newline is
  // the only real one.
  document["1程序信息"]["9备注"] = "第一行\n第二行";
  document["0芯片信息"]["1型号"] = "VLX8A04";
  EXPECT_EQ(SendViewDocument(&queue_, "program", document), 1);
  const std::vector<WCOM_EVENT_RECORD> events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].deviceId, 9u);
  EXPECT_EQ(events[0].kind, WCOM_EVENT_VIEW_DATA);
  EXPECT_EQ(events[0].text, "program");
  EXPECT_EQ(events[0].valueText,
            "{\"0芯片信息\":{\"1型号\":\"VLX8A04\"},\"1程序信息\":{\"9备注\":\"第一行\\n第二行\"},"
            "\"_name\":\"芯片型号: VLX8A04\"}\n");
}

TEST_F(ViewDocumentTest, TabValueAndClearingCarryNoDocument) {
  EXPECT_EQ(SetViewTab(&queue_, "rollcode", kViewTabShown), 1);
  EXPECT_EQ(ClearViews(&queue_), 1);
  const std::vector<WCOM_EVENT_RECORD> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, WCOM_EVENT_VIEW_VALUE);
  EXPECT_EQ(events[0].text, "rollcode");
  EXPECT_EQ(events[0].value, 1);
  EXPECT_EQ(events[1].kind, WCOM_EVENT_VIEW_DATA);
  // Clearing is a view data event with no text at all, which sets it apart from a document.
  EXPECT_FALSE(events[1].hasText);
  EXPECT_EQ(events[1].value, 0);
}

TEST_F(ViewDocumentTest, WithoutAHostNothingIsSentAndTheArgumentIsInvalid) {
  owner_.hasUser = false;
  for (const auto& send : std::initializer_list<std::function<int()>>{
           [&] { return SendViewDocument(&queue_, "program", Json::Value()); },
           [&] { return SetViewTab(&queue_, "rollcode", 1); }, [&] { return ClearViews(&queue_); },
           [&] { return ClearViews(nullptr); }}) {
    // Reset before each sender, so an error left by the previous one cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(send(), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  }
  owner_.hasUser = true;
  EXPECT_TRUE(Events().empty());
}

TEST_F(ViewDocumentTest, RefusedViewIsSentAndAnswersZero) {
  owner_.user.eventAnswer = 0;
  SetLastError(0);
  EXPECT_EQ(SendViewDocument(&queue_, "codeoption", Json::Value(Json::objectValue)), 0);
  // The last error stays 0, which separates a host that refused the view from a missing host.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(Events().size(), 1u);
}

}  // namespace
}  // namespace coretest

}  // namespace velmora
