/*
 * Drives the property list widget through its public calls and synthetic key presses, then checks
 * stored values, editor widgets and emitted signals. The fixture holds one shown list, and a
 * lambda connected to PropertyChanged records what it emits in m_changes. A typical test puts an
 * item in a group, opens it with EditItem, works on the widget that InPlaceEditor returns, and
 * commits or cancels before reading the value back. GoogleTest builds a new fixture per test, so
 * selection, items and recorded changes do not carry over.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "testkit/UiTestHelpers.h"

#include <vector>

#include "platform/ui/kit/KitMaskEdit.h"
#include "views/MyPropList.h"

namespace velmora {

namespace {

// One PropertyChanged emission. Both pointers are borrowed and serve for identity checks.
struct Change {
  CKitPropList* list;
  CKitProp* prop;
};

class PropListTest : public testing::Test {
 protected:
  PropListTest() {
    m_list.resize(300, 240);
    m_list.show();
    QObject::connect(&m_list, &CKitPropList::PropertyChanged, [this](CKitPropList* list, CKitProp* prop) {
      m_changes.push_back({list, prop});
    });
  }

  // Adds one group holding prop and returns prop.
  CKitProp* AddInGroup(CKitProp* prop) {
    // Each call makes its own top-level group, so two calls give two groups and GetProperty(0) is
    // the first one made.
    auto* group = new CKitProp(QStringLiteral("代码选项"));
    group->AddSubItem(prop);
    m_list.AddProperty(group);
    return prop;
  }

  // Replaces the open editor's text: selecting everything first makes the first accepted key
  // overwrite the old value. The keys pass through the editor's own filtering, so rejected
  // characters simply do not appear. A failed assertion leaves just this helper, and the calling
  // test runs on.
  void Type(const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(m_list.InPlaceEditor());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  CMyPropList m_list;
  std::vector<Change> m_changes;
};

TEST_F(PropListTest, ChangeSignalCarriesTheListAndTheItemAndComesOnlyForRealChanges) {
  CMyPropList other;
  std::vector<CKitPropList*> senders;
  // Both lists feed the same vector, so an emission from the untouched one would show up as an
  // extra sender. The casts give the braced list a single element type.
  for (CKitPropList* list : {static_cast<CKitPropList*>(&m_list), static_cast<CKitPropList*>(&other)}) {
    QObject::connect(list, &CKitPropList::PropertyChanged,
                     [&](CKitPropList* from, CKitProp*) { senders.push_back(from); });
  }
  CKitProp* name =
      AddInGroup(new CKitProp(QStringLiteral("Name"), QStringLiteral("old"), QStringLiteral("描述"), 3));
  ASSERT_TRUE(m_list.EditItem(name));
  Type(QStringLiteral("new"));
  m_list.EndEditItem(true);
  ASSERT_EQ(m_changes.size(), 1u);
  EXPECT_EQ(m_changes[0].list, &m_list);
  EXPECT_EQ(m_changes[0].prop, name);
  EXPECT_EQ(name->GetValue().toString(), QStringLiteral("new"));
  EXPECT_EQ(senders, std::vector<CKitPropList*>{&m_list});

  // Neither opening and committing without typing nor typing and then pressing Escape may emit, so
  // the count stays at the one change made above. The modified mark from that change outlasts the
  // cancelled edit.
  ASSERT_TRUE(m_list.EditItem(name));
  m_list.EndEditItem(true);
  ASSERT_TRUE(m_list.EditItem(name));
  Type(QStringLiteral("dropped"));
  QTest::keyClick(m_list.InPlaceEditor(), Qt::Key_Escape);
  EXPECT_EQ(m_list.InPlaceEditor(), nullptr);
  EXPECT_EQ(name->GetValue().toString(), QStringLiteral("new"));
  EXPECT_EQ(m_changes.size(), 1u);
  EXPECT_TRUE(name->IsModified());
}

TEST_F(PropListTest, HexItemTakesOnlyHexDigitsBehindItsFixedPrefix) {
  CKitProp* address = AddInGroup(new CKitProp(QStringLiteral("滚动码开始地址"), QStringLiteral("0x1F"), {}, 3,
                                              QStringLiteral("  AAAA"), QStringLiteral("0x____"),
                                              QStringLiteral("0123456789abcdefABCDEF")));
  ASSERT_TRUE(m_list.EditItem(address));
  auto* edit = qobject_cast<CKitMaskEdit*>(m_list.InPlaceEditor());
  ASSERT_NE(edit, nullptr);
  // The value fills the mask from the left and the two places without a digit show the
  // placeholder.
  EXPECT_EQ(edit->text(), QStringLiteral("0x1F__"));
  // The fixed prefix survives the select-all, g and z are refused, and 2 and 3 take the first two
  // places.
  Type(QStringLiteral("2g3z"));
  EXPECT_EQ(edit->text(), QStringLiteral("0x23__"));
  QTest::keyClick(edit, Qt::Key_Return);
  // Unfilled places are dropped on commit: 0x23__ is stored as 0x23.
  EXPECT_EQ(address->GetValue().toString(), QStringLiteral("0x23"));
  ASSERT_EQ(m_changes.size(), 1u);
}

TEST_F(PropListTest, IntegerItemKeepsItsTypeAndRefusesLetters) {
  CKitProp* count = AddInGroup(
      new CKitProp(QStringLiteral("Count"), QVariant(5), {}, 0, {}, {}, QStringLiteral("0123456789")));
  ASSERT_TRUE(m_list.EditItem(count));
  Type(QStringLiteral("1x2"));
  m_list.EndEditItem(true);
  // The x is refused, leaving "12", which is converted back to int because the item started with
  // an int value.
  EXPECT_EQ(count->GetValue(), QVariant(12));
  EXPECT_EQ(count->GetValue().typeId(), QMetaType::Int);
}

TEST_F(PropListTest, OptionListsArePickedNotTyped) {
  CKitProp* choice = AddInGroup(new CKitProp(QStringLiteral("看门狗"), QStringLiteral("A")));
  choice->AddOption(QStringLiteral("A"));
  choice->AddOption(QStringLiteral("B"));
  EXPECT_FALSE(choice->AddOption(QStringLiteral("A")));
  // With options present, this turns the combo box non-editable; the item can still be opened.
  // Without options or a spin control it blocks editing altogether, as the read-only test shows.
  choice->AllowEdit(false);
  ASSERT_TRUE(m_list.EditItem(choice));
  auto* combo = qobject_cast<QComboBox*>(m_list.InPlaceEditor());
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->isEditable());
  EXPECT_EQ(combo->count(), 2);
  combo->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt reserves for a user's pick, so the test
  // emits it. The value is stored at that point, with no EndEditItem call.
  emit combo->activated(1);
  EXPECT_EQ(choice->GetValue().toString(), QStringLiteral("B"));
  ASSERT_EQ(m_changes.size(), 1u);
  EXPECT_EQ(m_changes[0].prop, choice);
}

TEST_F(PropListTest, SpinRangeHoldsTheValueWithinItsLimits) {
  CKitProp* level = AddInGroup(new CKitProp(QStringLiteral("Level"), QVariant(3)));
  level->EnableSpinControl(true, 0, 10);
  level->AllowEdit(false);
  ASSERT_TRUE(m_list.EditItem(level));
  auto* spin = qobject_cast<QSpinBox*>(m_list.InPlaceEditor());
  ASSERT_NE(spin, nullptr);
  EXPECT_TRUE(spin->findChild<QLineEdit*>()->isReadOnly());
  spin->setValue(7);
  // Escape goes to the inner line edit, where keyboard focus would be, and must still cancel the
  // whole edit: 7 is dropped and 3 stays.
  QTest::keyClick(spin->findChild<QLineEdit*>(), Qt::Key_Escape);
  EXPECT_EQ(level->GetValue(), QVariant(3));
  ASSERT_TRUE(m_list.EditItem(level));
  spin = qobject_cast<QSpinBox*>(m_list.InPlaceEditor());
  // The range 0 to 10 set above makes QSpinBox clamp 11 to 10 before the commit.
  spin->setValue(11);
  m_list.EndEditItem(true);
  EXPECT_EQ(level->GetValue(), QVariant(10));
}

TEST_F(PropListTest, ReadOnlyDisabledAndGroupRowsDoNotOpenAnEditor) {
  CKitProp* fixed = AddInGroup(new CKitProp(QStringLiteral("芯片型号"), QStringLiteral("VLT37PY08")));
  fixed->AllowEdit(false);
  CKitProp* off = AddInGroup(new CKitProp(QStringLiteral("Off"), QStringLiteral("x")));
  off->Enable(false);
  EXPECT_FALSE(m_list.EditItem(fixed));
  EXPECT_FALSE(m_list.EditItem(off));
  EXPECT_FALSE(m_list.EditItem(m_list.GetProperty(0)));
  EXPECT_EQ(m_list.InPlaceEditor(), nullptr);
}

TEST_F(PropListTest, CommandLinksFireWithTheirIndexAndTheAreaFollowsItsSwitch) {
  std::vector<std::pair<CKitPropList*, int>> clicks;
  QObject::connect(&m_list, &CKitPropList::CommandClicked,
                   [&](CKitPropList* from, int index) { clicks.emplace_back(from, index); });
  m_list.SetCommands({QStringLiteral("编辑代码选项"), QStringLiteral("其他")});
  QLabel* area = nullptr;
  // The link area is found by its text, then checked with isVisibleTo, which asks about visibility
  // relative to the list.
  for (QLabel* label : m_list.findChildren<QLabel*>()) {
    if (label->text().contains(QStringLiteral("编辑代码选项"))) area = label;
  }
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(area->isVisibleTo(&m_list));
  m_list.SetCommandsVisible(true);
  EXPECT_TRUE(area->isVisibleTo(&m_list));

  // The link target is the command's index as text. Index 2 is past the two commands and emits
  // nothing, so two clicks are recorded: 1, then 0.
  emit area->linkActivated(QStringLiteral("1"));
  m_list.ClickCommand(0);
  m_list.ClickCommand(2);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0], std::make_pair(static_cast<CKitPropList*>(&m_list), 1));
  EXPECT_EQ(clicks[1].second, 0);

  m_list.RemoveAll();
  EXPECT_EQ(m_list.GetCommands().size(), 2);
}

TEST_F(PropListTest, AlphabeticModeListsTheItemsOfEveryGroupByName) {
  auto* first = new CKitProp(QStringLiteral("G1"));
  first->AddSubItem(new CKitProp(QStringLiteral("b"), QStringLiteral("1")));
  first->AddSubItem(new CKitProp(QStringLiteral("D"), QStringLiteral("2"), {}, 42));
  auto* second = new CKitProp(QStringLiteral("G2"));
  second->AddSubItem(new CKitProp(QStringLiteral("a"), QStringLiteral("3")));
  second->AddSubItem(new CKitProp(QStringLiteral("C"), QStringLiteral("4")));
  m_list.AddProperty(first);
  m_list.AddProperty(second);
  EXPECT_EQ(m_list.FindItemByData(42)->GetName(), QStringLiteral("D"));

  // Reads the visible rows by pressing Down from no selection. At the last row the selection stays
  // put, so a repeated name ends the walk; neighbouring rows therefore need different names. Eight
  // presses are enough for the six rows here.
  auto shownOrder = [&] {
    QStringList names;
    m_list.SetCurSel(nullptr);
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(&m_list, Qt::Key_Down);
      if (m_list.GetCurSel() == nullptr ||
          (!names.isEmpty() && names.last() == m_list.GetCurSel()->GetName()))
        break;
      names << m_list.GetCurSel()->GetName();
    }
    return names.join(u' ');
  };
  EXPECT_EQ(shownOrder(), QStringLiteral("G1 b D G2 a C"));
  m_list.SetAlphabeticMode(true);
  // Sorting ignores case and leaves the group rows out; a case-sensitive sort would give C D a b.
  EXPECT_EQ(shownOrder(), QStringLiteral("a b C D"));
  m_list.SetAlphabeticMode(false);
  second->Expand(false);
  EXPECT_EQ(shownOrder(), QStringLiteral("G1 b D G2"));
}

TEST_F(PropListTest, ResizingCommitsTheOpenEditAndGivesTheNameColumnAThird) {
  CKitProp* name = AddInGroup(new CKitProp(QStringLiteral("Name"), QStringLiteral("old")));
  ASSERT_TRUE(m_list.EditItem(name));
  Type(QStringLiteral("typed"));
  m_list.resize(301, 240);
  // 301 / 3 gives 100 with the remainder dropped.
  EXPECT_EQ(m_list.GetLeftColumnWidth(), 100);
  EXPECT_EQ(m_list.InPlaceEditor(), nullptr);
  EXPECT_EQ(name->GetValue().toString(), QStringLiteral("typed"));
  EXPECT_EQ(m_changes.size(), 1u);
}

TEST_F(PropListTest, DeletedItemLeavesItsGroupAndEndsItsEdit) {
  auto* keep = new CKitProp(QStringLiteral("保留"), QStringLiteral("1"));
  CKitProp* gone = AddInGroup(new CKitProp(QStringLiteral("删除"), QStringLiteral("2")));
  gone->GetParent()->AddSubItem(keep);
  m_list.AdjustLayout();
  m_list.SetCurSel(gone);
  ASSERT_TRUE(m_list.EditItem(gone));

  // The item is selected and being edited, so deleting it has to close the editor and clear the
  // selection too. The test does not use gone after this.
  EXPECT_TRUE(m_list.DeleteProperty(gone));
  EXPECT_EQ(m_list.InPlaceEditor(), nullptr);
  EXPECT_EQ(m_list.GetCurSel(), nullptr);
  ASSERT_EQ(m_list.GetProperty(0)->GetSubItemsCount(), 1);
  EXPECT_EQ(m_list.GetProperty(0)->GetSubItem(0), keep);

  CMyPropList other;
  auto* foreign = new CKitProp(QStringLiteral("别的"), QStringLiteral("3"));
  other.AddProperty(foreign);
  // An item belonging to another list is refused, while deleting a group takes its remaining child
  // along.
  EXPECT_FALSE(m_list.DeleteProperty(foreign));
  EXPECT_TRUE(m_list.DeleteProperty(m_list.GetProperty(0)));
  EXPECT_EQ(m_list.GetPropertyCount(), 0);
}

}  // namespace

}  // namespace velmora
