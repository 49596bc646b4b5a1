/*
 * Exercises XML nodes and files from text to tree and back. Parse turns text into a node, the
 * short helpers reach children and read back XML or paths, and two tables drive the typed setters
 * and getters through one value item. Later tests change the tree and check parents, order and
 * ownership, mostly by comparing the exact written XML. Reference-counted pointers hold the nodes,
 * and several tests let the root or file go while a child is still held. The file tests write a
 * small document first and then load, search and save it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "FileFixture.h"
#include "qzx/XmlTagParser.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxresult.h"
#include "qzx/qzxtime.h"
#include "qzx/qzxxml.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

using NodePtr = CRefPtr<IQZXmlNode>;

// Builds a node tree from text. The parsed data is destroyed on return, so the returned node must
// not depend on it. Bad text fails the test through EXPECT but still returns, with an empty
// pointer.
NodePtr Parse(const char* text) {
  CXmlTagParser parser;
  const std::unique_ptr<CXmlElementData> root = parser.ParseText(text);
  EXPECT_NE(root, nullptr) << text;
  return NodePtr(root != nullptr ? CreateXmlNode(root.get()) : nullptr);
}

// Gives a value item to write to. The root is released on return and the item lives on through its
// own reference, so it has no parent in the tests that use it.
NodePtr ValueItem(const char* value = "") {
  NodePtr root = Parse("<r>v=\"\"</r>");
  NodePtr item;
  EXPECT_EQ(root->GetNode("v", item.Put()), S_OK);
  EXPECT_EQ(item->SetValue(value), S_OK);
  return item;
}

// A path that is not found records a failure and returns an empty pointer; it does not stop the
// test.
NodePtr Child(IQZXmlNode* node, const char* path) {
  NodePtr found;
  EXPECT_EQ(node->GetNode(path, found.Put()), S_OK) << path;
  return found;
}

// Asks twice: the first call reports the size including the closing null, the second writes the
// text and sets the size to its length. The resize then drops the null from the string.
std::string Xml(IQZXmlNode* node) {
  uint32_t size = 0;
  EXPECT_EQ(node->GetXml(nullptr, &size), S_OK);
  std::string text(size, '\0');
  EXPECT_EQ(node->GetXml(text.data(), &size), S_OK);
  text.resize(size);
  return text;
}

// The fixed 128 bytes are ample for the short paths used here; a longer one would fail the check
// instead of being measured first.
std::string PathOf(IQZXmlNode* node) {
  char path[128];
  uint32_t size = sizeof path;
  EXPECT_EQ(node->GetPath(path, &size), S_OK);
  return path;
}

// The setter call is wrapped in a function because the setters differ in their parameters; text is
// what the item must hold afterwards.
struct SetCase {
  const char* name;
  std::function<HRESULT(IQZXmlNode*)> set;
  const char* text;
};

class XmlSetValueTest : public testing::TestWithParam<SetCase> {};

TEST_P(XmlSetValueTest, WritesTheValueText) {
  NodePtr item = ValueItem();
  EXPECT_EQ(GetParam().set(item.Get()), S_OK);
  EXPECT_STREQ(item->GetValuePtr(), GetParam().text);
}

const GUID kGuid = {0x0B031DF0, 0xAD75, 0x409D, {0x97, 0xB6, 0xC2, 0x54, 0x39, 0x56, 0x1D, 0x64}};
// One digit short: the last group has 11 digits instead of 12.
const char* const kMalformedGuidText = "{0B031DF0-AD75-409D-97B6-C25439561D6}";

addr_t Addr(uint64_t value) {
  addr_t address;
  address.FromUInt64(value);
  return address;
}

// A last argument of 1 on the integer setters selects upper-case hex, 0 decimal. Signed values are
// widened to 32 bits before being written as hex, so an int8_t of -1 becomes 0xFFFFFFFF, while the
// unsigned 255 stays 0xFF. Addresses differ by using lower-case digits.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlSetValueTest,
    testing::Values(
        SetCase{"Int8HexIsSignExtended", [](IQZXmlNode* n) { return n->SetInt8(-1, 1); }, "0xFFFFFFFF"},
        SetCase{"UInt8HexIsZeroExtended", [](IQZXmlNode* n) { return n->SetUInt8(255, 1); }, "0xFF"},
        SetCase{"Int16Decimal", [](IQZXmlNode* n) { return n->SetInt16(-300, 0); }, "-300"},
        SetCase{"UInt32Decimal", [](IQZXmlNode* n) { return n->SetUInt32(4000000000u, 0); }, "4000000000"},
        SetCase{"UIntHexUpperCase", [](IQZXmlNode* n) { return n->SetUInt(0xABCu, 1); }, "0xABC"},
        SetCase{"Int64", [](IQZXmlNode* n) { return n->SetInt64(-9000000000LL); }, "-9000000000"},
        SetCase{"UInt64", [](IQZXmlNode* n) { return n->SetUInt64(~0ULL); }, "18446744073709551615"},
        SetCase{"AddressLowerCaseHex", [](IQZXmlNode* n) { return n->SetAddr(Addr(0x1ABCDEF00ULL)); },
                "0x1abcdef00"},
        SetCase{"FloatFiveDecimals", [](IQZXmlNode* n) { return n->SetFloat(1.5f); }, "1.50000"},
        SetCase{"DoubleEightDecimals", [](IQZXmlNode* n) { return n->SetDouble(-1.5); }, "-1.50000000"},
        SetCase{"Guid", [](IQZXmlNode* n) { return n->SetGuid(kGuid); },
                "{0B031DF0-AD75-409D-97B6-C25439561D64}"},
        SetCase{"Binary",
                [](IQZXmlNode* n) {
                  // Two upper-case digits per byte with no separator; the leading zero of 0x01
                  // must stay or the pairs would shift.
                  const uint8_t bytes[] = {0x01, 0xAB};
                  return n->SetBinary(bytes, 2);
                },
                "01AB"},
        SetCase{"SmallIntListEndsInSeparator",
                [](IQZXmlNode* n) {
                  // In these lists a semicolon follows each item, the last one included.
                  const int32_t values[] = {1, 2, 3};
                  return n->SetInt32Array(values, 3, 0);
                },
                "1;2;3;"},
        SetCase{"HexList",
                [](IQZXmlNode* n) {
                  const uint16_t values[] = {0x10, 0xFFFF};
                  return n->SetUInt16Array(values, 2, 1);
                },
                "0x10;0xFFFF;"},
        SetCase{"WideListIsJoined",
                [](IQZXmlNode* n) {
                  // The 64-bit lists put the separator only between items. Code that compares the
                  // stored text has to know which form a setter uses; the getters read both.
                  const int64_t values[] = {1, 2, 3};
                  return n->SetInt64Array(values, 3);
                },
                "1;2;3"},
        SetCase{"AddressListIsJoined",
                [](IQZXmlNode* n) {
                  // A zero address is still written out as 0x0, not left empty.
                  const addr_t values[] = {Addr(0x10), Addr(0)};
                  return n->SetAddrArray(values, 2);
                },
                "0x10;0x0"},
        SetCase{"SingleItemHasNoSeparator",
                [](IQZXmlNode* n) {
                  const double values[] = {0.25};
                  return n->SetDoubleArray(values, 1);
                },
                "0.25000000"},
        SetCase{"NoItemsIsEmpty", [](IQZXmlNode* n) { return n->SetFloatArray(nullptr, 0); }, ""},
        SetCase{"TimeWithoutAFormIsEmpty", [](IQZXmlNode* n) { return n->SetTime(1000, 3); }, ""}),
    [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

// The result of each getter is carried as int64_t, so rows for different integer widths share one
// table.
struct GetCase {
  const char* name;
  const char* text;
  std::function<int64_t(IQZXmlNode*)> get;
  int64_t value;
};

class XmlGetValueTest : public testing::TestWithParam<GetCase> {};

TEST_P(XmlGetValueTest, ReadsTheValueText) {
  NodePtr item = ValueItem(GetParam().text);
  EXPECT_EQ(GetParam().get(item.Get()), GetParam().value);
}

// Wraps a typed getter and its default in a function for the table. T is named by the caller,
// which fixes the type of the value and default; the member pointer is deduced. An unsigned 64-bit
// result is cast bit for bit, so 0x8000000000000000 is expected as INT64_MIN.
template <class T, class Getter>
std::function<int64_t(IQZXmlNode*)> Reads(Getter getter, T defaultValue) {
  return [getter, defaultValue](IQZXmlNode* node) {
    T value{};
    EXPECT_EQ((node->*getter)(&value, defaultValue), S_OK);
    return static_cast<int64_t>(value);
  };
}

// Narrow and wide types treat large numbers differently: 65537 read as uint16_t keeps its low 16
// bits, 65537 - 65536 = 1, while a decimal too large for uint32_t stops at the highest value. The
// default is used for empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlGetValueTest,
    testing::Values(
        GetCase{"Int8FromSignExtendedHex", "0xFFFFFFFF", Reads<int8_t>(&IQZXmlNode::GetInt8, int8_t{0}), -1},
        GetCase{"Int8FromNarrowHex", "0xFF", Reads<int8_t>(&IQZXmlNode::GetInt8, int8_t{0}), -1},
        GetCase{"Int32Hex", "0x10", Reads<int32_t>(&IQZXmlNode::GetInt32, 0), 16},
        GetCase{"Int32Negative", "-5", Reads<int32_t>(&IQZXmlNode::GetInt32, 0), -5},
        GetCase{"EmptyTextGivesTheDefault", "", Reads<int32_t>(&IQZXmlNode::GetInt32, 77), 77},
        GetCase{"UInt16CutToWidth", "65537", Reads<uint16_t>(&IQZXmlNode::GetUInt16, uint16_t{0}), 1},
        GetCase{"UInt32Saturates", "99999999999", Reads<uint32_t>(&IQZXmlNode::GetUInt32, 0u), 0xFFFFFFFF},
        GetCase{"Int64WithBlanks", " -9000000000", Reads<int64_t>(&IQZXmlNode::GetInt64, int64_t{0}),
                -9000000000LL},
        GetCase{"UInt64Hex", "0x8000000000000000", Reads<uint64_t>(&IQZXmlNode::GetUInt64, uint64_t{0}),
                INT64_MIN}),
    [](const testing::TestParamInfo<GetCase>& info) { return info.param.name; });

TEST(XmlNodeValueTest, AddressFloatAndDoubleRoundTrip) {
  NodePtr item = ValueItem();
  // The starting value and the defaults passed below differ from what was stored, so falling back
  // to either would show.
  addr_t address = Addr(0x1234);
  EXPECT_EQ(item->SetAddr(Addr(0xFFFFFFFF)), S_OK);
  EXPECT_EQ(item->GetAddr(&address, Addr(7)), S_OK);
  EXPECT_EQ(address.GetValue(), 0xFFFFFFFFu);
  float f = 0;
  // 0.125 and -2.5 are exact in binary and fit the decimals written, so comparing with == is
  // valid.
  EXPECT_EQ(item->SetFloat(0.125f), S_OK);
  EXPECT_EQ(item->GetFloat(&f, 1.0f), S_OK);
  EXPECT_EQ(f, 0.125f);
  double d = 0;
  EXPECT_EQ(item->SetDouble(-2.5), S_OK);
  EXPECT_EQ(item->GetDouble(&d, 1.0), S_OK);
  EXPECT_EQ(d, -2.5);
}

TEST(XmlNodeValueTest, NumbersIgnoreACommaLocale) {
  // Copied into a string because a later setlocale call may overwrite the text it returned.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // Needs the German locale installed, where the decimal sign is a comma. The setting is
  // process-wide, so it is put back before the values are checked.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  NodePtr item = ValueItem();
  EXPECT_EQ(item->SetDouble(1.5), S_OK);
  EXPECT_STREQ(item->GetValuePtr(), "1.50000000");
  // A reader that followed the locale would stop at the point and get 2 from "2.25".
  EXPECT_EQ(item->SetValue("2.25;3.5"), S_OK);
  double values[2] = {};
  uint32_t count = 2;
  EXPECT_EQ(item->GetDoubleArray(values, &count, 0), S_OK);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(values[0], 2.25);
  EXPECT_EQ(values[1], 3.5);
}

TEST(XmlNodeValueTest, ArrayGettersFillTheRestWithTheDefault) {
  NodePtr item = ValueItem("1;2");
  int32_t values[5] = {};
  // The count goes in as the room in the array and comes out as the number of items read; the
  // three places left over get the default.
  uint32_t count = 5;
  EXPECT_EQ(item->GetInt32Array(values, &count, -1), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::vector<int32_t>(values, values + 5), (std::vector<int32_t>{1, 2, -1, -1, -1}));

  // Comma, semicolon and slash all separate. The blank item and the word TRUE read as 0, not as
  // the default, which is kept for places without an item.
  EXPECT_EQ(item->SetValue("7, ,0x10/TRUE;"), S_OK);
  count = 4;
  EXPECT_EQ(item->GetInt32Array(values, &count, -1), S_OK);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::vector<int32_t>(values, values + 4), (std::vector<int32_t>{7, 0, 16, 0}));

  // A smaller array just takes the first items, and with a count of 0 a null array is accepted.
  count = 1;
  EXPECT_EQ(item->GetInt32Array(values, &count, -1), S_OK);
  EXPECT_EQ(values[0], 7);
  count = 0;
  EXPECT_EQ(item->GetInt32Array(nullptr, &count, -1), S_OK);

  EXPECT_EQ(item->SetValue("0x1;18446744073709551615;"), S_OK);
  uint64_t wide[3] = {};
  count = 3;
  EXPECT_EQ(item->GetUInt64Array(wide, &count, 9), S_OK);
  // The closing separator does not start another item: the count is 2 and the third place gets the
  // default 9.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::vector<uint64_t>(wide, wide + 3), (std::vector<uint64_t>{1, ~0ULL, 9}));
}

TEST(XmlNodeValueTest, ListsReadBackWhatTheSettersWrote) {
  NodePtr item = ValueItem();
  // Written as hex, -1 takes its sign-extended form and has to come back as -1 when cut to 16
  // bits.
  const int16_t narrow[] = {-1, 300, 0};
  int16_t narrowRead[3] = {};
  uint32_t count = 3;
  EXPECT_EQ(item->SetInt16Array(narrow, 3, 1), S_OK);
  EXPECT_EQ(item->GetInt16Array(narrowRead, &count, 5), S_OK);
  EXPECT_EQ(std::vector<int16_t>(narrowRead, narrowRead + count), std::vector<int16_t>(narrow, narrow + 3));

  // The first address needs more than 32 bits, so cutting it to a 32-bit value would show as 0.
  const addr_t addresses[] = {Addr(0x100000000ULL), Addr(5)};
  addr_t addressesRead[2];
  count = 2;
  EXPECT_EQ(item->SetAddrArray(addresses, 2), S_OK);
  EXPECT_EQ(item->GetAddrArray(addressesRead, &count, Addr(0)), S_OK);
  EXPECT_EQ(addressesRead[0].GetValue(), 0x100000000ULL);
  EXPECT_EQ(addressesRead[1].GetValue(), 5u);

  const GUID guids[] = {kGuid, GUID{}};
  GUID guidsRead[3] = {};
  count = 3;
  EXPECT_EQ(item->SetGuidArray(guids, 2), S_OK);
  EXPECT_EQ(item->GetGuidArray(guidsRead, &count), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(IsEqualGUID(guidsRead[0], kGuid));
}

TEST(XmlNodeValueTest, MalformedGuidsAreSyntaxErrors) {
  NodePtr item = ValueItem();
  GUID guid = kGuid;
  // An empty value is no error and gives the all-zero GUID, replacing what the variable held.
  EXPECT_EQ(item->GetGuid(&guid), S_OK);
  EXPECT_TRUE(IsEqualGUID(guid, GUID{}));
  EXPECT_EQ(item->SetValue(kMalformedGuidText), S_OK);
  EXPECT_EQ(item->GetGuid(&guid), QZ_E_XMLSYNTAX);
  GUID guids[2];
  uint32_t count = 2;
  // One bad entry spoils the whole list: the count is set to 0 although the first GUID is well
  // formed.
  EXPECT_EQ(item->SetValue("{0B031DF0-AD75-409D-97B6-C25439561D64};nonsense;"), S_OK);
  EXPECT_EQ(item->GetGuidArray(guids, &count), QZ_E_XMLSYNTAX);
  EXPECT_EQ(count, 0u);
  // The array has room only for the good first entry, yet the bad second one is still checked and
  // reported.
  count = 1;
  EXPECT_EQ(item->GetGuidArray(guids, &count), QZ_E_XMLSYNTAX);
  EXPECT_EQ(count, 0u);
}

TEST(XmlNodeValueTest, TimesAndBinaryReadBack) {
  // Times are written in local time, so the zone is fixed for the literal below, and tzset makes
  // the change take effect. The setting stays for the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  NodePtr item = ValueItem();
  const int64_t time = 1700000000;
  EXPECT_EQ(item->SetTime(time, kDateYear | kDateMonth | kDateDay | kTimeHour | kTimeMinute | kTimeSecond),
            S_OK);
  EXPECT_STREQ(item->GetValuePtr(), "2023-11-14 22:13:20");
  int64_t read = 0;
  EXPECT_EQ(item->GetTime(&read, 5), S_OK);
  EXPECT_EQ(read, time);
  EXPECT_EQ(item->SetTime(0, 119), E_INVALIDARG);

  // Five digits make three bytes: 01, AB and a lone C, which is read as 0x0C and not as 0xC0.
  EXPECT_EQ(item->SetValue("01ABC"), S_OK);
  uint32_t length = 0;
  EXPECT_EQ(item->GetBinary(nullptr, &length), S_OK);
  EXPECT_EQ(length, 3u);
  uint8_t bytes[3] = {};
  // A short buffer is no error here: the call fills two bytes, says so in the length and still
  // answers S_OK.
  length = 2;
  EXPECT_EQ(item->GetBinary(bytes, &length), S_OK);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0xAB);
  length = 3;
  EXPECT_EQ(item->GetBinary(bytes, &length), S_OK);
  EXPECT_EQ(bytes[2], 0x0C);
}

// An element holds children and a value item holds text; each refuses the other's calls with
// QZ_E_WRONGNODETYPE. A null output on the right kind of node is an invalid argument instead.
TEST(XmlNodeValueTest, KindsRefuseTheOtherKindsOperations) {
  NodePtr element = Parse("<r>v=\"1\"</r>");
  NodePtr item = Child(element.Get(), "v");
  int32_t value = 0;
  EXPECT_EQ(element->GetInt32(&value, 0), QZ_E_WRONGNODETYPE);
  EXPECT_EQ(element->SetValue("x"), QZ_E_WRONGNODETYPE);
  EXPECT_EQ(element->SetInt64Array(nullptr, 0), QZ_E_WRONGNODETYPE);
  EXPECT_EQ(item->GetInt32(nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(item->InsertChild(-1, "c", nullptr, nullptr), QZ_E_WRONGNODETYPE);
  EXPECT_EQ(item->RemoveChildrenByName("c", nullptr), QZ_E_WRONGNODETYPE);
  char text[4];
  uint32_t size = sizeof text;
  EXPECT_EQ(element->GetValue(text, &size), QZ_E_WRONGNODETYPE);
}

TEST(XmlNodeTest, TextOutComesCutWithTheSizeItNeeds) {
  NodePtr node = Parse("<Memory></Memory>");
  uint32_t size = 0;
  EXPECT_EQ(node->GetName(nullptr, &size), S_OK);
  // "Memory" has six characters, and the size asked for includes the closing null.
  EXPECT_EQ(size, 7u);
  char name[4];
  size = sizeof name;
  // Unlike GetBinary, a text getter reports a short buffer as an error, but it still leaves the
  // first three characters and a null.
  EXPECT_EQ(node->GetName(name, &size), QZ_E_BUFFERTOOSMALL);
  EXPECT_STREQ(name, "Mem");
  EXPECT_EQ(Xml(node.Get()), "<Memory>\r\n</Memory>\r\n");
}

TEST(XmlNodeTest, RelativePathsNameChildrenStepsAndIndexes) {
  // The children of r are a, b and a again, at indexes 0, 1 and 2. The element x holding plain
  // text becomes a value item that can be read with GetValuePtr.
  NodePtr root = Parse("<r><a><x>1</x></a><b></b><a>y=\"2\"</a></r>");
  NodePtr second = Child(root.Get(), "[1]");
  EXPECT_STREQ(second->GetNamePtr(), "b");
  EXPECT_STREQ(Child(root.Get(), "a/x")->GetValuePtr(), "1");
  // Starting at b, this goes up to r, down to the child at index 2, stays there for the "." and
  // reaches y.
  EXPECT_STREQ(Child(second.Get(), "..\\[2]\\.\\y")->GetValuePtr(), "2");
  EXPECT_EQ(PathOf(Child(root.Get(), "a/x").Get()), "r\\a\\x");
  NodePtr none;
  // In turn: above the root, an empty step, an index past the end, wrong letter case, a leading
  // separator, and a name that is absent. Each failure must also leave the pointer empty.
  for (const char* path : {"..", "a//x", "[3]", "A", "\\a", "c"}) {
    EXPECT_EQ(root->GetNode(path, none.Put()), QZ_E_PATHNOTFOUND) << path;
    EXPECT_FALSE(none);
  }
  int32_t found = 7;
  EXPECT_EQ(root->HasNode("b", &found), S_OK);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(root->HasNode("q", &found), S_OK);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(root->HasNode("", &found), E_INVALIDARG);
}

TEST(XmlNodeTest, CreatePathMakesElementsAndALastValueItemOnce) {
  NodePtr root = Parse("<r></r>");
  // The last step becomes a value item and the steps before it become elements. Repeating the path
  // with the other separator adds nothing.
  EXPECT_EQ(root->CreatePath("a/b"), S_OK);
  EXPECT_EQ(root->CreatePath("a\\b"), S_OK);
  // A closing separator makes the last step an element too.
  EXPECT_EQ(root->CreatePath("c/d/"), S_OK);
  // Passes through the existing c, back up to r, and creates e there.
  EXPECT_EQ(root->CreatePath("c/./../e"), S_OK);
  EXPECT_EQ(Xml(root.Get()),
            "<r>\r\n\t<a>\r\n\t\tb=\"\"\r\n\t</a>\r\n\t<c>\r\n\t\t<d>\r\n\t\t</d>\r\n\t</c>\r\n"
            "\te=\"\"\r\n</r>\r\n");
  // The last step has to be a name that can be created, so ".." is refused. The next call fails
  // because b is a value item and cannot hold c.
  EXPECT_EQ(root->CreatePath("a/.."), QZ_E_PATHNOTFOUND);
  EXPECT_EQ(root->CreatePath("a/b/c"), QZ_E_WRONGNODETYPE);
  EXPECT_EQ(root->CreatePath(""), E_INVALIDARG);
}

TEST(XmlNodeTest, ChildrenAreInsertedFoundAndRemoved) {
  NodePtr root = Parse("<r></r>");
  NodePtr added;
  // An index of -1 appends. A text, even an empty one, makes a value item, while null makes an
  // element, which the type check below confirms.
  EXPECT_EQ(root->InsertChild(-1, "k", "1", nullptr), S_OK);
  EXPECT_EQ(root->InsertChild(0, "k", nullptr, added.Put()), S_OK);
  EXPECT_EQ(root->InsertChild(-1, "z", "", nullptr), S_OK);
  // Three children exist by now, so 4 lies beyond the end; -1 is the only negative index accepted.
  EXPECT_EQ(root->InsertChild(4, "k", "", nullptr), E_INVALIDARG);
  EXPECT_EQ(root->InsertChild(-2, "k", "", nullptr), E_INVALIDARG);
  EXPECT_EQ(root->InsertChild(0, "", "", nullptr), E_INVALIDARG);
  int32_t kind = -1;
  EXPECT_EQ(added->GetType(&kind), S_OK);
  EXPECT_EQ(kind, kXmlElement);

  // The start index goes in and the index found comes out, with -1 meaning from the beginning. The
  // search includes the start itself, so a loop must add one after each hit. Nothing found sets it
  // to -1 again.
  int32_t start = -1;
  NodePtr found;
  EXPECT_EQ(root->FindChild(&start, "k", found.Put()), S_OK);
  EXPECT_EQ(start, 0);
  start = 1;
  EXPECT_EQ(root->FindChild(&start, "k", found.Put()), S_OK);
  EXPECT_EQ(start, 1);
  start = 2;
  EXPECT_EQ(root->FindChild(&start, "k", found.Put()), QZ_E_NOTFOUND);
  EXPECT_EQ(start, -1);

  int32_t removed = 0;
  EXPECT_EQ(root->RemoveChildrenByName("k", &removed), S_OK);
  EXPECT_EQ(removed, 2);
  // The removed node is still alive through the pointer held here, but it no longer has a parent
  // or counts as a child.
  EXPECT_EQ(root->RemoveChild(added.Get()), QZ_E_NOTCHILD);
  NodePtr parent;
  EXPECT_EQ(added->GetParent(parent.Put()), QZ_E_NONODE);
  // Only z is left, at index 0.
  EXPECT_EQ(root->RemoveChildAt(1), E_INVALIDARG);
  EXPECT_EQ(root->RemoveChildAt(0), S_OK);
  int32_t count = -1;
  EXPECT_EQ(root->GetChildCount(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST(XmlNodeTest, RegressionInsertNodeTakesTheNodeOutOfItsFormerParent) {
  NodePtr root = Parse("<r><a><x>1</x></a><b></b></r>");
  NodePtr a = Child(root.Get(), "a");
  NodePtr b = Child(root.Get(), "b");
  NodePtr x = Child(a.Get(), "x");
  // The node is moved, not shared: x must leave a before it joins b, or it would be listed under
  // two parents while knowing only one.
  EXPECT_EQ(b->InsertNode(-1, x.Get()), S_OK);
  int32_t count = -1;
  EXPECT_EQ(a->GetChildCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(PathOf(x.Get()), "r\\b\\x");
  EXPECT_EQ(Xml(root.Get()), "<r>\r\n\t<a>\r\n\t</a>\r\n\t<b>\r\n\t\tx=\"1\"\r\n\t</b>\r\n</r>\r\n");
  // Moving within one parent keeps a single entry.
  EXPECT_EQ(root->InsertNode(0, b.Get()), S_OK);
  EXPECT_EQ(root->GetChildCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(Child(root.Get(), "[0]")->GetNamePtr(), "b");
}

TEST(XmlNodeTest, RegressionANodeCannotBecomeItsOwnAncestor) {
  NodePtr root = Parse("<r><a><b></b></a></r>");
  NodePtr a = Child(root.Get(), "a");
  NodePtr b = Child(a.Get(), "b");
  // Putting a under its own child b would cut both off from r and make a loop that walks up the
  // tree could not leave. SetParent refuses the same case, and the path afterwards shows that
  // nothing was changed.
  EXPECT_EQ(b->InsertNode(-1, a.Get()), E_INVALIDARG);
  EXPECT_EQ(a->InsertNode(-1, a.Get()), E_INVALIDARG);
  EXPECT_EQ(a->SetParent(b.Get()), E_INVALIDARG);
  EXPECT_EQ(PathOf(b.Get()), "r\\a\\b");
  // A null parent detaches the node, which then counts as a root, so its path begins with its own
  // name.
  EXPECT_EQ(b->SetParent(nullptr), S_OK);
  EXPECT_EQ(PathOf(b.Get()), "b");
  EXPECT_EQ(b->SetParent(root.Get()), S_OK);
  EXPECT_EQ(PathOf(b.Get()), "r\\b");
}

TEST(XmlNodeTest, RegressionCloneIsARootThatOutlivesTheOriginal) {
  NodePtr copy;
  {
    NodePtr root = Parse("<r><a><x>1</x></a></r>");
    // The copy takes the children along and starts without a parent. The original tree is gone
    // after this block, so whatever is read below must belong to the copy.
    EXPECT_EQ(Child(root.Get(), "a")->Clone(copy.Put()), S_OK);
  }
  NodePtr parent;
  EXPECT_EQ(copy->GetParent(parent.Put()), QZ_E_NONODE);
  EXPECT_EQ(PathOf(Child(copy.Get(), "x").Get()), "a\\x");
  EXPECT_EQ(Xml(copy.Get()), "<a>\r\n\tx=\"1\"\r\n</a>\r\n");
}

TEST(XmlNodeTest, LoadXmlReplacesTheContentInPlace) {
  NodePtr root = Parse("<r><a></a></r>");
  NodePtr a = Child(root.Get(), "a");
  // The node keeps its place under r while its name and children are replaced, so it is now found
  // as "new".
  EXPECT_EQ(a->LoadXml("<new><k>v</k></new>"), S_OK);
  EXPECT_EQ(PathOf(Child(root.Get(), "new/k").Get()), "r\\new\\k");
  // A syntax error leaves the earlier content as it was.
  EXPECT_EQ(a->LoadXml("<broken>"), QZ_E_XMLSYNTAX);
  EXPECT_EQ(Xml(a.Get()), "<new>\r\n\tk=\"v\"\r\n</new>\r\n");
  EXPECT_EQ(a->LoadXml(""), E_INVALIDARG);
}

class XmlDocumentTest : public testing::Test {
 protected:
  // Writes the text to the fixture's file and loads it. The name stays in m_path, so tests can
  // rewrite the file behind the document's back and load it again.
  CRefPtr<IQZXmlFile> Open(const std::string& text) {
    WriteTextFile(m_path, text);
    CRefPtr<IQZXmlFile> file;
    EXPECT_EQ(OpenXmlFile(m_path.c_str(), file.Put()), S_OK);
    return file;
  }

  std::filesystem::path m_path = MakeTestFolder() / "body.xml";
};

TEST_F(XmlDocumentTest, FilePathsNameTheRootFirst) {
  CRefPtr<IQZXmlFile> file = Open("<Body><Memory>Size=\"4\"</Memory></Body>");
  // The root can be given by its name or as "$", ":" or ".". The path that a node reports must
  // lead back to the very same node.
  for (const char* path : {"Body\\Memory\\Size", "$/Memory/Size", ":\\Memory/Size", ".\\Memory\\Size"}) {
    NodePtr node;
    EXPECT_EQ(file->FindNode(path, node.Put()), S_OK) << path;
    char text[128];
    uint32_t size = sizeof text;
    ASSERT_EQ(node->GetPath(text, &size), S_OK);
    NodePtr again;
    EXPECT_EQ(file->FindNode(text, again.Put()), S_OK);
    EXPECT_EQ(again.Get(), node.Get());
  }
  NodePtr node;
  // Wrong letter case, a missing root name and a leading separator all fail. So does a slash
  // straight after the root's name, although "$" accepts one.
  for (const char* path : {"body\\Memory", "Memory", "\\Memory", "Body/Memory\\Size"}) {
    EXPECT_EQ(file->FindNode(path, node.Put()), QZ_E_PATHNOTFOUND) << path;
  }
  EXPECT_EQ(file->FindNode("Body\\", node.Put()), E_INVALIDARG);
  CRefPtr<IQZXmlNode> child;
  EXPECT_EQ(FindRootChild(file.Get(), "Memory", child.Put()), 1);
  // Only direct children of the root are searched; Size lies one level deeper.
  EXPECT_EQ(FindRootChild(file.Get(), "Size", child.Put()), 0);
}

TEST_F(XmlDocumentTest, ChildHeldByTheCallerOutlivesTheFile) {
  NodePtr memory;
  {
    CRefPtr<IQZXmlFile> file = Open("<Body><Memory>Size=\"4\"</Memory></Body>");
    EXPECT_EQ(file->FindNode("$\\Memory", memory.Put()), S_OK);
  }
  NodePtr parent;
  // Releasing the file removes the root, so the node must report no parent instead of a stale one,
  // while its own children stay.
  EXPECT_EQ(memory->GetParent(parent.Put()), QZ_E_NONODE);
  EXPECT_STREQ(Child(memory.Get(), "Size")->GetValuePtr(), "4");
}

TEST_F(XmlDocumentTest, LoadFailuresKeepOrEmptyTheDocument) {
  CRefPtr<IQZXmlFile> file = Open("<Body></Body>");
  // A file that is not found leaves the loaded document as it was; a file that is found but
  // malformed empties it, as the next load shows.
  EXPECT_EQ(file->Load((m_path.string() + ".missing").c_str()), QZ_E_FILENOTFOUND);
  NodePtr root;
  EXPECT_EQ(file->GetRoot(root.Put()), S_OK);
  WriteTextFile(m_path, "<Body>");
  EXPECT_EQ(file->Load(m_path.c_str()), QZ_E_XMLSYNTAX);
  EXPECT_EQ(file->GetRoot(root.Put()), QZ_E_NOROOT);
  EXPECT_FALSE(root);
  // With the document emptied, Save answers an invalid argument, while SaveTo with a path reports
  // the missing root.
  EXPECT_EQ(file->Save(), E_INVALIDARG);
  EXPECT_EQ(file->SaveTo(m_path.c_str()), QZ_E_NOROOT);
  CRefPtr<IQZXmlFile> none;
  EXPECT_EQ(OpenXmlFile(m_path.c_str(), none.Put()), QZ_E_XMLSYNTAX);
  EXPECT_FALSE(none);
  EXPECT_EQ(OpenXmlFile("", none.Put()), E_INVALIDARG);
}

TEST_F(XmlDocumentTest, SaveWritesTheLoadedFileAndSaveAsLeavesItTheTarget) {
  CRefPtr<IQZXmlFile> file = Open("<Body>Name=\"a\"</Body>");
  NodePtr name;
  ASSERT_EQ(file->FindNode("$\\Name", name.Put()), S_OK);
  EXPECT_EQ(name->SetValue("b"), S_OK);
  const std::filesystem::path other = m_path.parent_path() / "other.xml";
  EXPECT_EQ(file->SaveAs(other.c_str(), 2), S_OK);
  // FF FE is the byte order mark of little-endian UTF-16, so the value 2 selected that encoding
  // for this file.
  EXPECT_EQ(ReadTextFile(other).substr(0, 2), Bytes({0xFF, 0xFE}));
  // Save goes back to the file that was loaded, not to the one just written by SaveAs, and uses
  // the encoding named in the expected header.
  EXPECT_EQ(file->Save(), S_OK);
  EXPECT_EQ(ReadTextFile(m_path),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\r\n<Body>\r\n\tName=\"b\"\r\n</Body>\r\n");
  CRefPtr<IQZXmlFile> reread;
  ASSERT_EQ(OpenXmlFile(other.c_str(), reread.Put()), S_OK);
  std::string text;
  NodePtr root;
  ASSERT_EQ(reread->GetRoot(root.Put()), S_OK);
  EXPECT_EQ(ReadXmlChildText(root.Get(), "Name", text), 1);
  EXPECT_EQ(text, "b");
}

TEST(XmlHelpersTest, ChildTextIsTrimmedAndCut) {
  // The \t pairs reach the parser as a backslash and a letter, are decoded to tabs and then
  // trimmed with the blanks; the blank between x and y stays.
  NodePtr root = Parse("<r>a=\" \\tx y\\t \" long=\"  0123456789012345678901234567890123 \"</r>");
  std::string text = "old";
  EXPECT_EQ(ReadXmlChildText(root.Get(), "a", text), 1);
  EXPECT_EQ(text, "x y");
  EXPECT_EQ(ReadXmlChildText(root.Get(), "missing", text), 0);
  EXPECT_EQ(text, "");
  char buffer[kXmlChildTextSize];
  EXPECT_EQ(ReadXmlChildTextBuf(root.Get(), "long", buffer), 1);
  // Trimming comes before cutting: 31 digits are kept. Cutting first would have spent two places
  // on the leading blanks and left 29.
  EXPECT_STREQ(buffer, "0123456789012345678901234567890");
  EXPECT_EQ(ReadXmlChildTextBuf(root.Get(), "missing", buffer), 0);
  EXPECT_STREQ(buffer, "");
}

}  // namespace

}  // namespace velmora
