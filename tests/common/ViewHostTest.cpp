// The host's reading of view documents and its single-value access, by the rules the main
// program's panes follow.
#include "common/ViewHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/JsonHelpers.h"

namespace velmora {
namespace {

// A host with the property views' tabs shown.
CViewHost ShownHost() {
  CViewHost host;
  // The value 1 puts a tab up without selecting it. GetViewItem answers 0 for a property view
  // whose tab is not up, so the tests that read through this host need the tabs first.
  for (const char* view : {"codeoption", "userconfig", "rollcode"}) host.ViewValue(view, 1);
  return host;
}

std::vector<std::string> Captions(const VIEW_GROUP& group) {
  std::vector<std::string> captions;
  for (const VIEW_ROW& row : group.rows) captions.push_back(row.caption);
  return captions;
}

std::string Get(const CViewHost& host, const char* view, const char* key, int index) {
  char buffer[128];
  return host.GetViewItem(view, key, index, buffer, sizeof buffer) > 0 ? buffer : "<none>";
}

// The whole leading run of digits goes, then the blanks behind it: "012 IRC Frequency" loses four
// characters. The blank is optional, as "3CheckSum" shows.
TEST(ViewDocumentTest, CaptionsDropTheOrdinalAndTheBlanksAfterIt) {
  EXPECT_EQ(ViewCaption("0 滚动码开始地址"), "滚动码开始地址");
  EXPECT_EQ(ViewCaption("3CheckSum"), "CheckSum");
  EXPECT_EQ(ViewCaption("012 IRC Frequency"), "IRC Frequency");
  EXPECT_EQ(ViewCaption("1234"), "") << "a name of digits only shows an empty caption";
  EXPECT_EQ(ViewCaption("Protect"), "Protect");
  // Names that are not rows are skipped when a document is read: those with a leading underscore,
  // the error members and the empty name.
  EXPECT_FALSE(IsViewRowName("_commands"));
  EXPECT_FALSE(IsViewRowName("errorMsg"));
  EXPECT_FALSE(IsViewRowName(""));
}

// One cell text and the row expected from it. ReadViewRow gets the fixed name "1 Row" in each
// case, so the caption is the same throughout and the text alone decides the other fields.
struct ROW_CASE {
  const char* name;
  const char* text;
  int64_t id;
  const char* value;
  std::vector<std::string> choices;
  const char* description;
  VIEW_ROW_KIND kind;
  int64_t minimum, maximum, places;
};

class ViewRowTest : public testing::TestWithParam<ROW_CASE> {};

TEST_P(ViewRowTest, CellsGiveIdValueChoicesDescriptionAndEditor) {
  const ROW_CASE& c = GetParam();
  const VIEW_ROW row = ReadViewRow("1 Row", c.text);
  EXPECT_EQ(row.caption, "Row");
  EXPECT_EQ(row.id, c.id);
  EXPECT_EQ(row.value, c.value);
  EXPECT_EQ(row.choices, c.choices);
  EXPECT_EQ(row.description, c.description);
  EXPECT_EQ(row.kind, c.kind);
  EXPECT_EQ(row.minimum, c.minimum);
  EXPECT_EQ(row.maximum, c.maximum);
  EXPECT_EQ(row.places, c.places);
}

using K = VIEW_ROW_KIND;
// A text that starts with a bar holds id, value, description, editor and limit. In
// "|1|0x1FF0|地址|2|4" the editor 2 means hexadecimal and the limit 4 its places, which fall back to
// 8 when the cell is missing. With editor 1 the limit is a range, "0-10", or a maximum alone,
// "99", whose minimum is then 0. Lines after the first in the value cell are the choices. Without
// the leading bar the first cell is the value, the second the description, and the id stays 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewRowTest,
    testing::Values(
        ROW_CASE{"HexWithPlaces", "|1|0x1FF0|地址|2|4", 1, "0x1FF0", {}, "地址", K::kHex, 0, 0, 4},
        ROW_CASE{"HexWithoutFifthCell", "|3|0x1F||2", 3, "0x1F", {}, "", K::kHex, 0, 0, 8},
        ROW_CASE{"DecimalRange", "|-4|5|步进|1|0-10", -4, "5", {}, "步进", K::kDecimal, 0, 10, 0},
        ROW_CASE{"DecimalMaximum", "|5|7|次数|1|99", 5, "7", {}, "次数", K::kDecimal, 0, 99, 0},
        ROW_CASE{"Choices",
                 "|2|不设置\n不设置\n2字节\n4字节|长度",
                 2,
                 "不设置",
                 {"不设置", "2字节", "4字节"},
                 "长度",
                 K::kText,
                 0,
                 0,
                 0},
        ROW_CASE{"SingleChoice", "|-2|2字节\n2字节|长度", -2, "2字节", {"2字节"}, "长度", K::kText, 0, 0, 0},
        ROW_CASE{"PlainWithBar", "备注|说明|7", 0, "备注", {}, "说明", K::kText, 0, 0, 0},
        ROW_CASE{"Plain", "0x1234 0x00FF ", 0, "0x1234 0x00FF ", {}, "", K::kText, 0, 0, 0},
        ROW_CASE{"MissingCells", "|-100|0x1a2b", -100, "0x1a2b", {}, "", K::kText, 0, 0, 0}),
    [](const testing::TestParamInfo<ROW_CASE>& info) { return std::string(info.param.name); });

TEST(ViewHostTest, GroupsAndRowsComeInByteOrderOfTheirNames) {
  CViewHost host = ShownHost();
  Json::Value document;
  // The names carry no leading zeros, so they sort as text: 1, 10, 11, 12, 2 and so on. That puts
  // id 12 at index 3 and id 2 at index 4.
  for (int i = 1; i <= 12; ++i) document["B"][std::to_string(i) + " row"] = "|" + std::to_string(i) + "|v";
  // "_commands" marks its group and makes no row, so group A exists with an empty row list.
  // "errorCode" makes no group at all, which leaves two.
  document["A"]["_commands"] = "1";
  document["errorCode"]["x"] = "y";
  host.ViewData("rollcode", JsonToCompactText(document).c_str());
  const PROPERTY_DOCUMENT* view = host.PropertyView("rollcode");
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->groups.size(), 2u);
  EXPECT_EQ(view->groups[0].caption, "A");
  EXPECT_EQ(view->groups[0].commands, true);
  EXPECT_TRUE(view->groups[0].rows.empty());
  // With a running counter, row 12 sorts between rows 1 and 2.
  EXPECT_EQ(Get(host, "rollcode", "id:12", 1), "v");
  ASSERT_EQ(view->groups[1].rows.size(), 12u);
  EXPECT_EQ(view->groups[1].rows[0].id, 1);
  EXPECT_EQ(view->groups[1].rows[1].id, 10);
  EXPECT_EQ(view->groups[1].rows[3].id, 12);
  EXPECT_EQ(view->groups[1].rows[4].id, 2);
}

// An id key is compared without the sign of the stored id: "id:3" finds the row whose id is -3.
// The negative sign is what makes that row read-only. Within the group "0 Start" sorts first, so
// the read-only row is at index 1.
TEST(ViewHostTest, IdKeysFindReadOnlyRowsAndCaptionsIgnoreCase) {
  CViewHost host = ShownHost();
  host.ViewData("rollcode", R"({"滚动码":{"2 当前值":"|-3|0x0064|起始值|2|4","0 Start":"|1|0x1000"},)"
                            R"("烧录次数":{"0 烧录次数":"|5|100|次数|1"}})");
  EXPECT_EQ(Get(host, "rollcode", "id:3", 0), "0x0064");
  EXPECT_EQ(Get(host, "rollcode", "start", 0), "0x1000");
  EXPECT_EQ(Get(host, "rollcode", "id:5", 1), "100");
  EXPECT_EQ(Get(host, "rollcode", "id:5", 0), "<none>") << "the group index counts";
  EXPECT_EQ(Get(host, "rollcode", "id:5", 2), "<none>");
  EXPECT_EQ(Get(host, "ROLLCODE", "id:1", 0), "0x1000") << "view names without regard to case";
  EXPECT_TRUE(host.PropertyView("rollcode")->groups[0].rows[1].ReadOnly());
}

TEST(ViewHostTest, ValuesAreCopiedWithinTheBufferAndOnlyFromShownTabs) {
  CViewHost host;
  // The document is kept although the tab is not up yet. Showing the tab later makes its values
  // readable without sending the document again.
  host.ViewData("codeoption", R"({"items":{"1 CodeOption0":"|-1|0x3FFF||2|4"}})");
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(host.GetViewItem("codeoption", "CodeOption0", 0, buffer, sizeof buffer), 0) << "no tab yet";
  host.ViewValue("codeoption", 1);
  // The size includes the terminator: 5 bytes take the four characters "0x3F" and a zero, and the
  // count returned leaves the zero out. A size of 1 has room for the terminator alone, so the
  // buffer becomes empty and the result is 0.
  EXPECT_EQ(host.GetViewItem("codeoption", "CodeOption0", 0, buffer, 5), 4);
  EXPECT_STREQ(buffer, "0x3F");
  EXPECT_EQ(host.GetViewItem("codeoption", "CodeOption0", 0, buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(host.GetViewItem("nothing", "CodeOption0", 0, buffer, sizeof buffer), 0);
  EXPECT_EQ(host.GetViewItem("program", "型号", 0, buffer, sizeof buffer), 0)
      << "the program view has no tab";
}

// The list view "addrvalue" is up from the start, the property views are not. The value 1 shows a
// tab and leaves the selection as it is, 0x10001 selects it as well, and 0 takes it away. Removing
// the selected tab leaves nothing selected.
TEST(ViewHostTest, TabsAreShownSelectedAndRemovedByTheirValue) {
  CViewHost host;
  EXPECT_TRUE(host.IsShown("addrvalue"));
  EXPECT_FALSE(host.IsShown("rollcode"));
  host.ViewValue("rollcode", 1);
  EXPECT_TRUE(host.IsShown("rollcode"));
  EXPECT_EQ(host.Selected(), "");
  host.ViewValue("userconfig", 0x10001);
  EXPECT_EQ(host.Selected(), "userconfig");
  host.ViewValue("userconfig", 0);
  EXPECT_FALSE(host.IsShown("userconfig"));
  EXPECT_EQ(host.Selected(), "");
}

// The caption comes from "_name" and does not outlive its document: both an empty object and a
// JSON null bring back the not-loaded text.
TEST(ViewHostTest, ProgramCaptionLineShowsNotLoadedForAnEmptyDocument) {
  CViewHost host;
  EXPECT_EQ(host.ProgramCaption(), "未加载:");
  host.ViewData("program", R"({"_name":"芯片型号: VLX8A04","0芯片信息":{"1型号":"VLX8A04"}})");
  EXPECT_EQ(host.ProgramCaption(), "芯片型号: VLX8A04");
  host.ViewData("program", "{}");
  EXPECT_EQ(host.ProgramCaption(), "未加载:");
  host.ViewData("program", "null");
  EXPECT_EQ(host.ProgramCaption(), "未加载:");
  host.ViewData("program", R"({"_name":"x","fmt":"xml","0":{"1":"v"}})");
  EXPECT_TRUE(host.PropertyView("program")->groups.empty()) << "an XML document leaves the view empty";
}

// A list document is merged by caption, without regard to case, instead of replacing the rows: "9
// name" writes into the row "Name" and "Size" stays. Captions not yet present are appended in the
// byte order of their full names, so "12 New" comes before "2 Other". A row that a document does
// not mention has an empty cell in that column.
TEST(ViewHostTest, ListDocumentsFillTheirColumnSideBySide) {
  CViewHost host;
  host.ViewData("addrvalue", R"({"column":0,"items":{"02 Size":"1","01 Name":"a","_x":"no"}})");
  EXPECT_EQ(host.ListRows(), (std::vector<std::string>{"Name", "Size"}));
  host.ViewData("addrvalue", R"({"column":1,"items":{"9 name":"b"}})");
  EXPECT_EQ(host.ListCell("Name", 1), "b") << "column 0 and column 1 write the same column";
  host.ViewData("addrvalue", R"({"column":2,"items":{"1 Name":"c","12 New":"d","2 Other":"e"}})");
  EXPECT_EQ(host.ListRows(), (std::vector<std::string>{"Name", "Size", "New", "Other"}));
  EXPECT_EQ(host.ListCell("Name", 1), "b");
  EXPECT_EQ(host.ListCell("Name", 2), "c");
  EXPECT_EQ(host.ListCell("Size", 2), "");
  host.ViewData("addrvalue", R"({"column":2})");
  EXPECT_TRUE(host.ListRows().empty()) << "a document without items empties the list";
}

// The indicator follows column 0: "YES" turns it on and "--" turns it off. A "NO" in column 2
// changes nothing.
TEST(ViewHostTest, FilesProtectRowSetsTheIndicator) {
  CViewHost host;
  host.ViewData("addrvalue", R"({"column":0,"items":{"1 Protect":"YES"}})");
  EXPECT_TRUE(host.ProtectIndicator());
  host.ViewData("addrvalue", R"({"column":2,"items":{"1 Protect":"NO"}})");
  EXPECT_TRUE(host.ProtectIndicator()) << "only the file's column sets it";
  host.ViewData("addrvalue", R"({"column":0,"items":{"1 Protect":"--"}})");
  EXPECT_FALSE(host.ProtectIndicator());
}

TEST(ViewHostTest, NewlinesTravelEscapedAndComeBackAsNewlines) {
  CViewHost host = ShownHost();
  Json::Value document;
  document["滚动码"]["1 滚动码长度"] = "|2|不设置\n不设置\n2字节\n4字节|长度";
  const std::string text = JsonToCompactText(document);
  // JsonToCompactText ends its text with one newline. Finding the first newline at the last
  // position proves that those inside the value were escaped.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
  EXPECT_NE(text.find("\\n"), std::string::npos);
  host.ViewData("rollcode", text.c_str());
  const VIEW_ROW& row = host.PropertyView("rollcode")->groups[0].rows[0];
  EXPECT_EQ(row.value, "不设置");
  // The cell has four lines. The first is the current value and the other three are the choices,
  // so the value appears again among them.
  EXPECT_EQ(row.choices.size(), 3u);
}

// The key is a caption or "id:" with a number, and the text is a value, optionally followed by a
// newline and a new description. A null text removes the row. The result 1 says that the view took
// the call, not that a row changed: "id:9" matches nothing and still gives 1.
TEST(ViewHostTest, SetViewItemChangesAddsAndRemovesRows) {
  CViewHost host = ShownHost();
  host.ViewData("userconfig", R"({"UserConfig":{"8192 0x2000":"|-1|0x0001||2|4"}})");
  EXPECT_EQ(host.SetViewItem("userconfig", "0X2000", 0, "0x0002"), 1);
  EXPECT_EQ(host.PropertyView("userconfig")->groups[0].rows[0].value, "0x0002");
  EXPECT_EQ(host.SetViewItem("userconfig", "id:1", 0, "0x0003\n新说明"), 1);
  const VIEW_ROW& row = host.PropertyView("userconfig")->groups[0].rows[0];
  EXPECT_EQ(row.value, "0x0003");
  EXPECT_EQ(row.description, "新说明");
  EXPECT_EQ(host.SetViewItem("userconfig", "id:9", 0, "x"), 1);
  EXPECT_EQ(host.SetViewItem("userconfig", "Added", 0, "y"), 1);
  EXPECT_EQ(Captions(host.PropertyView("userconfig")->groups[0]),
            (std::vector<std::string>{"0x2000", "Added"}))
      << "an id key never adds a row";
  // The text "$0" is a switch that makes the row read-only.
  EXPECT_EQ(host.SetViewItem("userconfig", "Added", 0, "$0"), 1);
  EXPECT_TRUE(host.PropertyView("userconfig")->groups[0].rows[1].ReadOnly());
  EXPECT_EQ(host.SetViewItem("userconfig", "added", 0, nullptr), 1);
  EXPECT_EQ(host.PropertyView("userconfig")->groups[0].rows.size(), 1u);

  // For the list view the index names the column, where for property views it names the group.
  // Removing through one column takes the whole row away.
  EXPECT_EQ(host.SetViewItem("addrvalue", "CodeOption0", 1, "0x1234"), 1);
  EXPECT_EQ(host.ListCell("codeoption0", 1), "0x1234") << "a list row is appended";
  EXPECT_EQ(host.SetViewItem("addrvalue", "CodeOption0", 1, nullptr), 1);
  EXPECT_TRUE(host.ListRows().empty());

  host.ViewValue("rollcode", 0);
  EXPECT_EQ(host.SetViewItem("rollcode", "x", 0, "1"), 0) << "a view without its tab takes nothing";
  // The group "0" has no rows but still counts, so "1程序信息" is group 1. The blank at the end of the
  // new value is kept.
  host.ViewData("program", R"({"_name":"n","0":{},"1程序信息":{"4代码选项":"old"}})");
  EXPECT_EQ(host.SetViewItem("program", "代码选项", 1, "0x1234 "), 1) << "the built-in views always take it";
  EXPECT_EQ(host.PropertyView("program")->groups[1].rows[0].value, "0x1234 ");
}

// The limit counts bytes of UTF-8. The text has 1 + 100 x 3 = 301 bytes. After the "a" there is
// room for 254 more, which is 84 whole characters and 2 bytes left over. Those 2 bytes are dropped
// so that no character is split.
TEST(ViewHostTest, ShownValueIsCutTo255CharactersOnACharacterBoundary) {
  CViewHost host = ShownHost();
  host.ViewData("codeoption", R"({"items":{"1 A":"x"}})");
  std::string text = "a";
  for (int i = 0; i < 100; ++i) text += "码";
  EXPECT_EQ(host.SetViewItem("codeoption", "A", 0, (text + "\n说明").c_str()), 1);
  const std::string& value = host.PropertyView("codeoption")->groups[0].rows[0].value;
  EXPECT_EQ(value.size(), 253u) << "1 + 84 whole characters of 3 bytes";
  EXPECT_EQ(value, text.substr(0, 253));
}

TEST(ViewHostTest, ClearingEmptiesEveryViewButTheWritersAndUnknownViewsAreIgnored) {
  CViewHost host = ShownHost();
  host.ViewData("writer", R"({"0":{"1 固件":"04.14"}})");
  host.ViewData("codeoption", R"({"items":{"1 A":"x"}})");
  host.ViewData("addrvalue", R"({"column":0,"items":{"1 A":"x"}})");
  host.ViewData("somewhere", R"({"items":{"1 A":"x"}})");
  // A null view name clears the views together. The writer's group survives, because it describes
  // the connected device and not a loaded document.
  host.ViewData(nullptr, nullptr);
  EXPECT_TRUE(host.PropertyView("codeoption")->groups.empty());
  EXPECT_TRUE(host.ListRows().empty());
  EXPECT_EQ(host.PropertyView("writer")->groups.size(), 1u);
  EXPECT_EQ(host.PropertyView("somewhere"), nullptr);
  // Text that does not parse leaves the view without groups.
  host.ViewData("codeoption", "not json");
  EXPECT_TRUE(host.PropertyView("codeoption")->groups.empty());
}

}  // namespace
}  // namespace velmora
