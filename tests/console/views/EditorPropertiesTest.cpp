// A property file given to an editor window: every known key as its message, in the fixed
// order, and only what is always sent when the file is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "EditorWindowTest.h"
#include "testkit/TestFolder.h"
#include "views/EditorProperties.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::WriteTextFile;

// One recorded message in a form that can be compared. Text arguments are in text, with the
// parameter that pointed to them set to 0, and a message with two texts holds them as
// "first=second".
struct Sent {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::string text;

  bool operator==(const Sent&) const = default;
};

// GoogleTest finds this by its name in the namespace of Sent and uses it to print a failed
// comparison. wParam is shown as signed, so -1 does not appear as a huge number.
void PrintTo(const Sent& sent, std::ostream* os) {
  *os << "{" << sent.message << ", " << static_cast<intptr_t>(sent.wParam) << ", " << sent.lParam;
  if (!sent.text.empty()) *os << ", \"" << sent.text << "\"";
  *os << "}";
}

// Loads property files into a fresh editor window and gives back the resulting messages in the
// order they were sent, so a test can compare the complete sequence.
class EditorPropertiesTest : public EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    if (IsSkipped()) return;
    m_host = AttachHostWindow(Top(), nullptr);
    // No proxy is needed here, since LoadEditorProperties takes the window handle itself.
    ASSERT_EQ(CreateEditorWindow(&m_window, "", 0, RECT{0, 0, 200, 100}, m_host, 1001, nullptr), 1);
    m_recorder = CRecordingEditor::FromWindow(m_window);
  }
  void TearDown() override {
    if (m_window != nullptr) DestroyWindow(m_window);
    if (m_host != nullptr) DetachHostWindow(m_host);
    EditorWindowTest::TearDown();
  }

  // The editor messages LoadEditorProperties sent for the file text.
  std::vector<Sent> Load(const std::string& text) {
    const std::filesystem::path path = MakeTestFolder() / "view.properties";
    WriteTextFile(path, text);
    return LoadPath(path.string());
  }
  std::vector<Sent> LoadPath(const std::string& path) {
    // Drops what creating the window, or an earlier load in the same test, has recorded.
    m_recorder->ClearMessages();
    LoadEditorProperties(m_window, path.c_str());
    std::vector<Sent> sent;
    for (const CRecordingEditor::Message& m : m_recorder->Messages()) {
      // Lower numbers are ordinary window messages, which do not come from the properties. For the
      // rest, an empty text counts as no text, and the raw parameter is then kept.
      if (m.message < EDN_STYLING_DUE) continue;
      // Texts are compared, not where they were.
      sent.push_back({m.message, m.wText.empty() ? m.wParam : 0, m.lText.empty() ? m.lParam : 0,
                      m.wText.empty() ? m.lText : m.wText + "=" + m.lText});
    }
    return sent;
  }

  // What is always sent, with the character set, around the styles given for numbers 1..254.
  static void AppendStyles(std::vector<Sent>& sent, LPARAM characterSet, const std::vector<Sent>& style0 = {},
                           int styled = -1, const std::vector<Sent>& styledMessages = {}) {
    // Style 0 is reset, given its own settings and character set, and then copied to all styles,
    // so the copy must come after its settings for the others to inherit them.
    sent.push_back({EDM_RESTORE_DEFAULT_STYLE, 0, 0, ""});
    sent.insert(sent.end(), style0.begin(), style0.end());
    sent.push_back({EDM_SET_STYLE_CHARSET, 0, characterSet, ""});
    sent.push_back({EDM_COPY_DEFAULT_TO_ALL_STYLES, 0, 0, ""});
    for (int style = 1; style <= 254; ++style) {
      // A style's own settings come just before its character set. With the default of -1 no
      // number matches and only the character sets are listed.
      if (style == styled) sent.insert(sent.end(), styledMessages.begin(), styledMessages.end());
      sent.push_back({EDM_SET_STYLE_CHARSET, static_cast<WPARAM>(style), characterSet, ""});
    }
    // The reset of the character classes comes before the word and blank characters from the file,
    // which it would otherwise undo.
    sent.push_back({EDM_RESTORE_CHAR_CLASSES, 0, 0, ""});
  }
  static void AppendEnd(std::vector<Sent>& sent) {
    sent.push_back({EDM_CALL_HINT_USE_OWN_STYLE, 0, 0, ""});
    // Styling is requested last, once every setting is in place.
    sent.push_back({EDM_REQUEST_STYLING, 0, -1, ""});
  }

  HWND m_host = nullptr;
  HWND m_window = nullptr;
  CRecordingEditor* m_recorder = nullptr;
};

TEST_P(EditorPropertiesTest, MissingFileSendsOnlyWhatIsAlwaysSent) {
  REQUIRE_RECORDER(m_recorder);
  // With no file the character set is 0 and no style has settings. That makes 258 messages from
  // AppendStyles and 2 from AppendEnd, and nothing else may be sent.
  std::vector<Sent> expected;
  AppendStyles(expected, 0);
  AppendEnd(expected);
  EXPECT_EQ(LoadPath((MakeTestFolder() / "none.properties").string()), expected);
}

TEST_P(EditorPropertiesTest, EveryKnownKeyIsSentInTheFixedOrder) {
  REQUIRE_RECORDER(m_recorder);
  // The keys stand roughly in the reverse of the order expected below, so the sequence must come
  // from the loader and not from the file. "Prop.case" and "unknown.key" must send nothing: the
  // first shows that the prefix is case-sensitive.
  const std::vector<Sent> sent = Load(
      "[Pattern]\n"
      "prop.zeta=last\nprop.alpha=first\nProp.case=no\nunknown.key=1\n"
      "indic.2=mark:7,fore:#0000FF,underline\nmark.1=fore:#FF0000,back:#00FF00,alpha:60\nmarknum.3.mark=5\n"
      "margin.0=width:16,number\nuse.palette=1\nuse.tabs=false\ntab.size=4\nvscroll.visible=1\n"
      "hscroll.visible=0\nhscroll.width.tracking=true\nhscroll.width=800\nindent.size=2\n"
      "backspace.unindents=1\ntab.indents=1\nautoc.fillup=(\nchars.whitespace=\\t\nchars.word=_abc\n"
      "style.7=bold\nstyle.0=fore:#102030\nwrap.visual.startindent=2\nwrap.visual.flags.location=1\n"
      "wrap.visual.flags=3\nwrap.mode=1\nview.eol=1\nview.indent=3\nview.whitespace=2\n"
      "whitespace.back=#010101\nwhitespace.back.set=1\nwhitespace.fore=#020202\nwhitespace.fore.set=1\n"
      "selection.alpha=128\nselection.back=#0000FF\nselection.back.set=1\nselection.fore=#FFFFFF\n"
      "edge.color=#C0C0C0\nedge.mode=1\nedge.column=80\ncontrol.char.symbol=46\ncaret.line.back.alpha=50\n"
      "caret.line.back=#FFFFE0\ncaret.line.hilight=1\ncaret.width=2\ncaret.fore=#FF0000\n"
      "caret.period=500\ncharacter.set=134\ncode.page=65001\n");
  // Colours are written as red, green, blue but sent with red in the lowest byte: #FFFFE0 becomes
  // 0xE0FFFF and #FF0000 becomes 0x0000FF. selection.fore has no ".set" key, so it is sent with a
  // use flag of 0, while selection.back has one and is sent with 1.
  std::vector<Sent> expected = {
      {EDM_SET_DOCUMENT_ENCODING, 65001, 0, ""},
      {EDM_SET_CARET_BLINK_INTERVAL, 500, 0, ""},
      {EDM_SET_CARET_COLOUR, 0x0000FF, 0, ""},
      {EDM_SET_CARET_THICKNESS, 2, 0, ""},
      {EDM_SET_CURRENT_LINE_HIGHLIGHT, 1, 0, ""},
      {EDM_SET_CURRENT_LINE_COLOUR, 0xE0FFFF, 0, ""},
      {EDM_SET_CURRENT_LINE_TRANSLUCENCY, 50, 0, ""},
      {EDM_SET_CONTROL_CHAR_GLYPH, 46, 0, ""},
      {EDM_SET_LONG_LINE_COLUMN, 80, 0, ""},
      {EDM_SET_LONG_LINE_MARKING, 1, 0, ""},
      {EDM_SET_LONG_LINE_COLOUR, 0xC0C0C0, 0, ""},
      {EDM_SET_SELECTION_TEXT_COLOUR, 0, 0xFFFFFF, ""},
      {EDM_SET_SELECTION_FILL_COLOUR, 1, 0xFF0000, ""},
      {EDM_SET_SELECTION_TRANSLUCENCY, 128, 0, ""},
      {EDM_SET_BLANK_MARK_COLOUR, 1, 0x020202, ""},
      {EDM_SET_BLANK_FILL_COLOUR, 1, 0x010101, ""},
      {EDM_SET_BLANK_MARKING, 1, 0, ""},
      {EDM_SET_INDENT_GUIDE_MODE, 3, 0, ""},
      {EDM_SET_LINE_BREAK_MARKING, 1, 0, ""},
      {EDM_SET_LINE_WRAPPING, 1, 0, ""},
      {EDM_SET_WRAP_SIGNS, 3, 0, ""},
      {EDM_SET_WRAP_SIGN_PLACES, 1, 0, ""},
      {EDM_SET_CONTINUATION_INDENT, 2, 0, ""},
  };
  // style.0 belongs before the copy to all styles and style.7 after it, although the file names 7
  // first.
  AppendStyles(expected, 134, {{EDM_SET_STYLE_TEXT_COLOUR, 0, 0x302010, ""}}, 7,
               {{EDM_SET_STYLE_IS_BOLD, 7, 1, ""}});
  // The words true and false arrive as 1 and 0. The blank characters are sent as backslash and t,
  // not turned into a tab. The prop keys lose their prefix and are sorted by name, so alpha comes
  // before zeta although the file has them the other way round.
  const std::vector<Sent> tail = {
      {EDM_CLASSIFY_AS_WORD, 0, 0, "_abc"},
      {EDM_CLASSIFY_AS_BLANK, 0, 0, "\\t"},
      {EDM_SET_COMPLETION_ACCEPTORS, 0, 0, "("},
      {EDM_SET_TAB_ADDS_INDENT, 1, 0, ""},
      {EDM_SET_BACKSPACE_REMOVES_INDENT, 1, 0, ""},
      {EDM_SET_INDENT_STEP, 2, 0, ""},
      {EDM_SET_SCROLLABLE_WIDTH, 800, 0, ""},
      {EDM_SET_SCROLLABLE_WIDTH_GROWS, 1, 0, ""},
      {EDM_SET_HORIZONTAL_BAR_SHOWN, 0, 0, ""},
      {EDM_SET_VERTICAL_BAR_SHOWN, 1, 0, ""},
      {EDM_SET_TAB_COLUMNS, 4, 0, ""},
      {EDM_SET_INDENT_WITH_TABS, 0, 0, ""},
      {EDM_SET_PALETTE_MODE, 1, 0, ""},
      {EDM_SET_MARGIN_PIXELS, 0, 16, ""},
      {EDM_SET_MARGIN_KIND, 0, 1, ""},
      {EDM_SET_MARGIN_MARKER_MASK, 0, 0, ""},
      {EDM_SET_MARKER_SYMBOL, 3, 5, ""},
      {EDM_SET_MARKER_INK, 1, 0x0000FF, ""},
      {EDM_SET_MARKER_FILL, 1, 0x00FF00, ""},
      {EDM_SET_MARKER_TRANSLUCENCY, 1, 60, ""},
      {EDM_SET_INDICATOR_LOOK, 2, 7, ""},
      {EDM_SET_INDICATOR_COLOUR, 2, 0xFF0000, ""},
      {EDM_SET_INDICATOR_BEHIND_TEXT, 2, 1, ""},
      {EDM_SET_PROPERTY, 0, 0, "alpha=first"},
      {EDM_SET_PROPERTY, 0, 0, "zeta=last"},
  };
  expected.insert(expected.end(), tail.begin(), tail.end());
  AppendEnd(expected);
  EXPECT_EQ(sent, expected);
}

// Holds only the messages expected for margins, as the rest of the load is filtered out before the
// comparison.
struct MarginCase {
  const char* name;
  const char* text;
  std::vector<Sent> margins;
};

TEST_P(EditorPropertiesTest, MarginsTakeTheirKindAndMaskFromTheirText) {
  REQUIRE_RECORDER(m_recorder);
  // Number gives kind 1 even beside fill:4, while marker takes its kind from fill, here 3. Folder
  // selects the mask 0xFE000000 and marker the other 25 bits, 0x01FFFFFF. "sensitive" counts only
  // as a bare word: with ":1" no clickable message is sent. Width is sent only when given, but
  // kind and mask follow for any margin from 0 to 2 whose text is not blank.
  const MarginCase cases[] = {
      {"NumberAndFolder",
       "margin.0=width:20,number,folder,fill:4\n",
       {{EDM_SET_MARGIN_PIXELS, 0, 20, ""},
        {EDM_SET_MARGIN_KIND, 0, 1, ""},
        {EDM_SET_MARGIN_MARKER_MASK, 0, static_cast<LPARAM>(0xFE000000), ""}}},
      {"FillMarkerSensitive",
       "margin.1=marker,fill:3,sensitive\n",
       {{EDM_SET_MARGIN_CLICKABLE, 1, 1, ""},
        {EDM_SET_MARGIN_KIND, 1, 3, ""},
        {EDM_SET_MARGIN_MARKER_MASK, 1, 0x01FFFFFF, ""}}},
      {"NothingGivenStillSetsKindAndMask",
       "margin.2=sensitive:1\n",
       {{EDM_SET_MARGIN_KIND, 2, 0, ""}, {EDM_SET_MARGIN_MARKER_MASK, 2, 0, ""}}},
      {"BlankAndHigherMarginsAreNotRead", "margin.2= \nmargin.3=width:5,number\n", {}},
  };
  for (const MarginCase& c : cases) {
    std::vector<Sent> margins;
    for (const Sent& s : Load(std::string("[Pattern]\n") + c.text)) {
      // Relies on the margin messages having neighbouring numbers, with kind the lowest and
      // clickable the highest. A margin message numbered outside that range would go unnoticed
      // here.
      if (s.message >= EDM_SET_MARGIN_KIND && s.message <= EDM_SET_MARGIN_CLICKABLE) margins.push_back(s);
    }
    EXPECT_EQ(margins, c.margins) << c.name;
  }
}

TEST_P(EditorPropertiesTest, StyleNumbersStopAt254AndSelectionUseFlagsDefaultToZero) {
  REQUIRE_RECORDER(m_recorder);
  std::vector<UINT> styleMessages;
  std::vector<Sent> selection;
  // Two limits in one load: style 254 is the last one read, so the bold of 255 must not show up,
  // and a colour without its ".set" key is treated differently for selection and whitespace.
  for (const Sent& s : Load("[Pattern]\nstyle.254=italic\nstyle.255=bold\nselection.fore=#000080\n"
                            "whitespace.fore=#123456\n")) {
    if (s.message == EDM_SET_STYLE_IS_ITALIC || s.message == EDM_SET_STYLE_IS_BOLD)
      styleMessages.push_back(s.message);
    if (s.message == EDM_SET_SELECTION_TEXT_COLOUR || s.message == EDM_SET_BLANK_MARK_COLOUR)
      selection.push_back(s);
  }
  EXPECT_EQ(styleMessages, std::vector<UINT>{EDM_SET_STYLE_IS_ITALIC});
  // The selection colour is sent even without its flag, with 0 in wParam and #000080 turned into
  // 0x800000.
  EXPECT_EQ(selection, (std::vector<Sent>{{EDM_SET_SELECTION_TEXT_COLOUR, 0, 0x800000, ""}}))
      << "whitespace colours only with their use flag";
}

TEST_P(EditorPropertiesTest, TheSampleConsolePropertiesLoad) {
  REQUIRE_RECORDER(m_recorder);
  const std::filesystem::path sample =
      std::filesystem::path(VELMORA_SAMPLE_DATA) / "config" / "vls.properties";
  const std::vector<Sent> sent = LoadPath(sample.string());
  // Only the presence of a message is checked, not its values or place, so the sample's settings
  // can change without breaking this test as long as each kind is still given.
  auto has = [&](UINT message) {
    return std::any_of(sent.begin(), sent.end(), [&](const Sent& s) { return s.message == message; });
  };
  EXPECT_TRUE(has(EDM_SET_DOCUMENT_ENCODING)) << "from the included file";
  EXPECT_TRUE(has(EDM_SET_CURRENT_LINE_COLOUR)) << "the window colour of the theme";
  EXPECT_TRUE(has(EDM_SET_STYLE_FACE_NAME));
  EXPECT_TRUE(has(EDM_CLASSIFY_AS_WORD));
  EXPECT_TRUE(has(EDM_SET_PROPERTY));
}

// Each test in this suite begins with REQUIRE_RECORDER, because it compares the messages sent and
// not what the editor does with them.
INSTANTIATE_TEST_SUITE_P(Windows, EditorPropertiesTest,
                         testing::Values(EditorKind{"Recording", true}, EditorKind{"Scribex", false}),
                         EditorKindName);

}  // namespace

}  // namespace velmora
