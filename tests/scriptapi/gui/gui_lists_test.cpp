// List boxes, combo boxes and page controls from scripts: the selection
// clamped and announced, deletions that move it (and their silent forms),
// a combo box standing in for its list, tab colours read back in their
// order, one combo box dropped down at a time, pages found by name, wide
// rows through the registers, and rows to and from the active tree node.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../gui_fixture.h"
#include "base/files/tree.h"
#include "gui/controls/listbox.h"
#include "gui/controls/pagecontrol.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/parser/parser.h"

using namespace engine;

namespace {

// Both root states log their names, so a test acts and then compares Ran(), which gives the names
// logged since the previous call, in order and joined by commas. A bare Ran() therefore throws
// away what the preparation logged, and leaving one out would let those names leak into the next
// check.
class GuiLists : public test::GuiScripts {
 protected:
  void SetUp() override {
    test::GuiScripts::SetUp();
    AddLoggingStates({"Change", "Hook"});
    root->StateOnChange = "Change";
    root->StateOnGUIHookEvent = "Hook";
  }
  // An Integer expression whose evaluation may run states that write
  // lines first: its value is the last line.
  int32_t Last(const std::string& expression) {
    const std::vector<std::string> lines = Lines("ConsoleWriteln(IntToStr(" + expression + "));");
    // No output at all gives 0, which the tests also read as "no handle". A last line that is not
    // a number makes std::stoi throw and fails the test.
    return lines.empty() ? 0 : std::stoi(lines.back());
  }
  int32_t Add(const std::string& name, const std::string& className) {
    const int32_t h = Int("AddNewElementTopByClassName('" + name + "', '" + className + "', 0)");
    // ASSERT_NE cannot be used in a function that returns a value, so a failed creation is
    // reported here and the test runs on with handle 0.
    EXPECT_NE(h, 0) << className;
    return h;
  }
  // A list (or combo box) with the rows a, b, c tagged 10, 20, 30.
  void Fill(int32_t list) {
    // Rows are appended, so a caller that reuses a list has to clear it first for a, b, c to land
    // at 0, 1, 2.
    Lines("GUIListBoxAddItem(" + S(list) + ", 'a', 10); GUIListBoxAddItem(" + S(list) +
          ", 'b', 20); GUIListBoxAddItem(" + S(list) + ", 'c', 30);");
  }
};

TEST_F(GuiLists, SelectingClampsFiresTheChangeStateOnChangesAndAlwaysTellsTheHook) {
  const int32_t list = Add("l", "TXGuiListBox");
  Fill(list);
  Ran();
  struct Case {
    int32_t given, index;
    std::string ran;
  };
  // The order of the cases matters, as each starts from the selection the one before left. With
  // three rows 10 is held to 2; the second 10 lands on 2 again, so only the hook hears of it. -5
  // is held to -1, which means no selection.
  const std::vector<Case> cases = {
      {10, 2, "Change,Hook"}, {10, 2, "Hook"}, {-5, -1, "Change,Hook"}, {0, 0, "Change,Hook"}};
  for (const Case& c : cases) {
    Lines("SetGUIListBoxItemIndex(" + S(list) + ", " + S(c.given) + ");");
    EXPECT_EQ(Ran(), c.ran) << c.given;
    EXPECT_EQ(Int("GetGUIListBoxItemIndex(" + S(list) + ")"), c.index) << c.given;
  }
  // The selection stood at 0 and 99 is held to 2, so it really moves here; the empty log is not
  // just the result of an unchanged index.
  Lines("SetGUIListBoxItemIndexSilent(" + S(list) + ", 99);");
  EXPECT_EQ(Ran(), "") << "the silent form neither changes state nor tells the hook";
  EXPECT_EQ(Int("GetGUIListBoxItemIndex(" + S(list) + ")"), 2);
}

TEST_F(GuiLists, DeletingTheSelectedLastRowMovesTheSelectionLoudlyOrSilently) {
  const int32_t list = Add("l", "TXGuiListBox");
  for (const char* form : {"GUIListBoxDeleteItem", "GUIListBoxDeleteItemSilent"}) {
    Lines("GUIListBoxClear(" + S(list) + ");");
    Fill(list);
    Lines("SetGUIListBoxItemIndex(" + S(list) + ", 2);");
    // Drops what clearing, filling and selecting logged, so that the next check sees the deletions
    // alone.
    Ran();
    // The first call deletes the selected last row, and the selection falls back from 2 to 1. The
    // second names row 7 of the two left and must change nothing, hence a single "Change" for the
    // loud form and a count of 2.
    Lines(std::string(form) + "(" + S(list) + ", 2); " + form + "(" + S(list) + ", 7);");
    EXPECT_EQ(Ran(), std::string(form) == "GUIListBoxDeleteItem" ? "Change" : "") << form;
    EXPECT_EQ(Int("GetGUIListBoxItemIndex(" + S(list) + ")"), 1) << form;
    EXPECT_EQ(Int("GetGUIListBoxItemsCount(" + S(list) + ")"), 2) << form;
  }
  // Clearing: the selection goes (with the change state unless silent).
  Lines("GUIListBoxClear(" + S(list) + ");");
  // The silent pass of the loop left row 1 selected, so there was a selection to lose. Without one
  // this check would not show that clearing announces the loss.
  EXPECT_EQ(Ran(), "Change");
  Fill(list);
  // One Ran() covers both silent calls: selecting row 1 and then clearing while it is selected.
  Lines("SetGUIListBoxItemIndexSilent(" + S(list) + ", 1); GUIListBoxClearSilent(" + S(list) + ");");
  EXPECT_EQ(Ran(), "");
  EXPECT_EQ(Int("GetGUIListBoxItemIndex(" + S(list) + ")"), -1);
}

TEST_F(GuiLists, AComboBoxServesEveryListRowThroughItsList) {
  const int32_t combo = Add("c", "TXGuiComboBox");
  const int32_t list = Int("GetGUIComboBoxListBoxHandle(" + S(combo) + ")");
  ASSERT_NE(list, 0);
  ASSERT_NE(list, combo);
  auto* box = dynamic_cast<TXGuiComboBox*>(Element(combo));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Element(list), &box->ListBox());
  // The handle lookups accept either half of the pair: asked for its combo box, a combo box
  // answers itself, and a list asked for its list does the same.
  EXPECT_EQ(Int("GetGUIListBoxComboBoxHandle(" + S(list) + ")"), combo);
  EXPECT_EQ(Int("GetGUIListBoxComboBoxHandle(" + S(combo) + ")"), combo);
  EXPECT_EQ(Int("GetGUIComboBoxListBoxHandle(" + S(list) + ")"), list);
  EXPECT_EQ(Int("GetGUIListBoxScrollerHandle(" + S(combo) + ")"), Int("GetGUIListBoxScrollerHandle(" + S(list) + ")"));
  EXPECT_NE(Int("GetGUIListBoxScrollerHandle(" + S(combo) + ")"), 0);

  // Each list row given the combo box acts on its list.
  Fill(combo);
  // The insertion at 1 makes the rows a, x, b, c, and the one at 9 lies past the end and is
  // ignored. Row height 0 becomes 1. Top index 99 is held to 2, since 4 rows with 2 visible leave
  // 2 as the last top row. The tab getter fills its variables in the order r, b, g, a while the
  // adder takes r, g, b, a, so 1, 0.5, 0.25 comes back as 1, 0.25, 0.5.
  const std::vector<std::string> lines = Lines(
      "var r, g, b, a: Float; var w: Integer; var c: Integer; c := " + S(combo) +
      ";"
      "GUIListBoxInsertItem(c, 1, 'x', 5); GUIListBoxInsertItem(c, 9, 'no', 0); SetGUIListBoxItemValue(c, 0, 'A');"
      "SetGUIListBoxItemTag(c, 0, 11); SetGUIListBoxRowHeight(c, 0); SetGUIListBoxVisibleRows(c, 2);"
      "SetGUIListBoxTopIndex(c, 99); SetGUIListBoxMouseTrack(c, 258);"
      "AddGUIListBoxTabProperty(c, 1, 0.5, 0.25, 0.75, 40, 'TSIMAGE'); AddGUIListBoxTabProperty(c, 1, 1, 1, 1, 9, "
      "'odd');"
      "GetGUIListBoxTabProperty(c, 0, r, b, g, a, w);"
      "ConsoleWriteln(FloatToStr(r) + ' ' + FloatToStr(b) + ' ' + FloatToStr(g) + ' ' + FloatToStr(a) + ' ' + "
      "IntToStr(w) + ' ' + IntToStr(GetGUIListBoxTabsCount(c)));"
      "DeleteGUIListBoxTab(c, 0); DeleteGUIListBoxTab(c, 5);"
      "ConsoleWriteln(IntToStr(GetGUIListBoxItemsCount(c)) + ' ' + GetGUIListBoxItemValue(c, 0) + "
      "GetGUIListBoxItemValue(c, 1) + GetGUIListBoxItemValue(c, 9) + ' ' + IntToStr(GetGUIListBoxItemTag(c, 0)) + "
      "' ' + IntToStr(GetGUIListBoxItemIndexOfValue(c, 'C')) + IntToStr(GetGUIListBoxItemIndexOfTag(c, 5)) + ' ' + "
      "IntToStr(GetGUIListBoxRowHeight(c)) + IntToStr(GetGUIListBoxVisibleRows(c)) + "
      "IntToStr(GetGUIListBoxTopIndex(c)) "
      "+ ' ' + IntToStr(GetGUIListBoxTabsCount(c)));");
  // The second line runs several numbers together. "Ax" is rows 0 and 1 followed by the empty text
  // of row 9. "31" is 'C' found at 3 whatever its case, then tag 5 found at 1. "122" is row height
  // 1, visible rows 2 and top index 2. The final 1 is the tab left after deleting tab 0, tab 5 not
  // existing.
  const std::vector<std::string> expected = {"1 0.25 0.5 0.75 40 2", "4 Ax 11 31 122 1"};
  EXPECT_EQ(lines, expected);
  TXGuiListBox& l = box->ListBox();
  // 258 is 0x102, so its low byte is 2.
  EXPECT_EQ(l.MouseTrack, 2) << "the low byte";
  ASSERT_EQ(l.GetTabCount(), 1);
  // Tab 0 is now the one added second, with the style 'odd', because the TSIMAGE tab before it was
  // deleted.
  EXPECT_EQ(l.GetTab(0)->Style, TXGuiListTabStyle::tsText) << "an unknown style";
}

TEST_F(GuiLists, OneComboBoxIsDroppedDownAtATimeAndSelectingClosesIt) {
  const int32_t first = Add("one", "TXGuiComboBox"), second = Add("two", "TXGuiComboBox");
  Fill(first);
  // 0 stands for no combo box being dropped down.
  EXPECT_EQ(Int("GetGUIComboBoxCurrent"), 0);
  Lines("SetGUIComboBoxDropDown(" + S(first) + ", True);");
  EXPECT_EQ(Int("GetGUIComboBoxCurrent"), first);
  Lines("SetGUIComboBoxDropDown(" + S(second) + ", True);");
  EXPECT_EQ(Int("GetGUIComboBoxCurrent"), second);
  EXPECT_EQ(
      Str("BoolToStr(GetGUIComboBoxDropDown(" + S(first) + ")) + BoolToStr(GetGUIComboBoxDropDown(" + S(second) + "))"),
      "FalseTrue");
  // Dropping the first one down again takes over from the second, so the 0 below also shows that
  // the second did not stay current. Row 1 exists because only the first combo box was filled.
  Lines("SetGUIComboBoxDropDown(" + S(first) + ", True); SetGUIListBoxItemIndex(" + S(first) + ", 1);");
  EXPECT_EQ(Int("GetGUIComboBoxCurrent"), 0) << "selecting closes the combo box";
  Lines("SetGUIComboBoxDropDown(" + S(second) + ", True); SetGUIComboBoxDropDown(" + S(second) + ", False);");
  EXPECT_EQ(Int("GetGUIComboBoxCurrent"), 0);
}

TEST_F(GuiLists, PagesAreFoundByNameAndTheActiveOneCanGo) {
  const int32_t pages = Add("p", "TXGuiPageControl");
  Ran();
  // Last() is needed because adding the first page runs the change state, whose line comes before
  // the handle.
  const int32_t maps = Last("GetGUIPageControlAddNewPage(" + S(pages) + ", 'Maps', 1)");
  ASSERT_NE(maps, 0);
  EXPECT_EQ(Ran(), "Change") << "the first named page becomes the active one";
  const int32_t help = Last("GetGUIPageControlAddNewPage(" + S(pages) + ", 'Help', 2)");
  EXPECT_EQ(Int("GetGUIPageControlActivePage(" + S(pages) + ")"), maps);
  // A name that exists: the same page, only its tag changes.
  EXPECT_EQ(Last("GetGUIPageControlAddNewPage(" + S(pages) + ", 'MAPS', 7)"), maps);
  EXPECT_EQ(Element(maps)->Tag, 7);
  EXPECT_EQ(Element(pages)->GetChildCount(), 2);
  // Covers both calls since the last check: neither adding the second page nor naming an existing
  // one again changes the active page.
  EXPECT_EQ(Ran(), "");

  Lines("SetGUIPageControlActivePageByName(" + S(pages) + ", 'help');");
  EXPECT_EQ(Ran(), "Change");
  EXPECT_EQ(Int("GetGUIPageControlActivePage(" + S(pages) + ")"), help);
  Lines("SetGUIPageControlActivePageByName(" + S(pages) + ", 'HELP');");
  EXPECT_EQ(Ran(), "") << "the active name again: nothing";
  auto* mapsPage = dynamic_cast<TXGuiPageControlItem*>(Element(maps));
  ASSERT_NE(mapsPage, nullptr);
  EXPECT_TRUE(mapsPage->Enable());
  EXPECT_FALSE(dynamic_cast<TXGuiPageControlItem*>(Element(help))->Enable()) << "the active tab shows pressed";

  // By handle: another element changes nothing, 0 deactivates.
  Lines("SetGUIPageControlActivePage(" + S(pages) + ", " + S(pages) + "); SetGUIPageControlActivePage(" + S(pages) +
        ", " + S(maps) + ");");
  EXPECT_EQ(Int("GetGUIPageControlActivePage(" + S(pages) + ")"), maps);
  Lines("SetGUIPageControlActivePage(" + S(pages) + ", 0);");
  EXPECT_EQ(Int("GetGUIPageControlActivePage(" + S(pages) + ")"), 0);
  // Makes Help active again so that the removal below hits the active page; the Ran() after it
  // drops the change this logs.
  Lines("SetGUIPageControlActivePage(" + S(pages) + ", " + S(help) + ");");
  Ran();

  // Removing the active page leaves none active, and its handle goes.
  Lines("GUIPageControlRemovePage(" + S(pages) + ", 'Help');");
  // Unlike a switch by name, losing the active page this way does not run the change state.
  EXPECT_EQ(Ran(), "");
  EXPECT_EQ(Int("GetGUIPageControlActivePage(" + S(pages) + ")"), 0);
  EXPECT_EQ(Element(help), nullptr);
  EXPECT_EQ(Element(pages)->GetChildCount(), 1);
}

TEST_F(GuiLists, WideRowsConvertThroughWindows1252AndKeepTheirTags) {
  const int32_t list = Add("l", "TXGuiListBox");
  // The wide rows take the number of a register instead of a text, so the text is placed in
  // register 7 before the script runs.
  scriptapi::WideStringRegister(7) = u"\u20AC 5";  // the euro sign is 0x80 in the code page
  // Both rows are added in wide mode, one from the register and one from a plain string; switching
  // the mode off then converts the stored rows to the code page.
  Lines("SetGUIListBoxWideMode(" + S(list) + ", True); GUIListBoxAddWideItem(" + S(list) + ", 7, 3);" +
        "GUIListBoxAddItem(" + S(list) + ", 'plain', 4); SetGUIListBoxWideMode(" + S(list) + ", False);");
  auto* l = dynamic_cast<TXGuiListBox*>(Element(list));
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->WideMode());
  // The euro sign has become the single byte 0x80. The space also ends the hex escape, which would
  // otherwise take in the digit 5.
  EXPECT_EQ(l->GetItemText(0), "\x80 5");
  EXPECT_EQ(l->GetItemTag(0), 3);
  EXPECT_EQ(Int("GetGUIListBoxItemIndexOfWideValue(" + S(list) + ", 7)"), 0);
  // Row 0 is widened again into register 8. Row 5 does not exist, and register 9 ends up empty.
  Lines("GetGUIListBoxItemWideValue(" + S(list) + ", 0, 8); GetGUIListBoxItemWideValue(" + S(list) + ", 5, 9);");
  EXPECT_EQ(scriptapi::WideStringRegister(8), u"\u20AC 5");
  EXPECT_EQ(scriptapi::WideStringRegister(9), u"");
  // The opposite direction: a code page string set while the list is wide is stored as wide text,
  // and the row keeps its tag 4.
  Lines("SetGUIListBoxWideMode(" + S(list) + ", True); SetGUIListBoxItemValue(" + S(list) + ", 1, 'x\x80');");
  EXPECT_EQ(l->GetItemWideText(1), u"x\u20AC");
  EXPECT_EQ(l->GetItemTag(1), 4);
}

TEST_F(GuiLists, RowsFromTheActiveNodeAndBackGiveTheSameChildren) {
  const int32_t list = Add("l", "TXGuiListBox");
  auto source = std::make_unique<TKRTParserStruct>();
  for (int i = 0; i < 3; ++i) {
    auto* child = new TKRTParserStruct(source.get());
    child->Name = "*";
    child->Value = "row " + std::to_string(i);
    // Row 1 gets no tag, to show that a missing one is read as 0, while rows 0 and 2 carry 100 and
    // 102.
    if (i != 1) child->WriteInteger("Tag", 100 + i);
  }
  new TKRTParserStruct(source.get());  // no value, no tag: an empty row tagged 0
  scriptapi::SetActiveParser(source.get());
  Lines("SetGUIListBoxItemIndex(" + S(list) + ", 0); SetGUIListBoxItemsFromActiveParser(" + S(list) + ");");
  auto* l = dynamic_cast<TXGuiListBox*>(Element(list));
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->GetCount(), 4);
  EXPECT_EQ(l->GetItemText(1), "row 1");
  EXPECT_EQ(l->GetItemTag(0), 100);
  EXPECT_EQ(l->GetItemTag(1), 0);
  EXPECT_EQ(l->GetItemText(3), "");

  auto target = std::make_unique<TKRTParserStruct>();
  target->Value = "old";
  // A leftover child: if the export did not clear the node first, the count below would be 5
  // instead of 4.
  new TKRTParserStruct(target.get());
  scriptapi::SetActiveParser(target.get());
  Lines("GetGUIListBoxItemsToActiveParser(" + S(list) + ");");
  EXPECT_FALSE(target->HasValue()) << "cleared first";
  ASSERT_EQ(target->ChildCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const TKRTParserStruct* c = target->GetChild(i);
    EXPECT_EQ(c->Name, "*");
    EXPECT_EQ(c->Value, l->GetItemText(i));
    // The default of -1 tells a missing tag from a stored 0, so rows 1 and 3 must have had their 0
    // written out.
    EXPECT_EQ(c->ReadInteger("Tag", -1), l->GetItemTag(i));
  }
  // And back again: the same rows.
  Lines("GUIListBoxClear(" + S(list) + ");");
  // The active node is still the target, so the rows come from what the list itself wrote and not
  // from the source.
  Lines("SetGUIListBoxItemsFromActiveParser(" + S(list) + ");");
  ASSERT_EQ(l->GetCount(), 4);
  EXPECT_EQ(l->GetItemText(2), "row 2");
  EXPECT_EQ(l->GetItemTag(2), 102);
  // Both trees are destroyed when the test returns, so the active node is reset first and does not
  // point at a deleted one.
  scriptapi::SetActiveParser(nullptr);
}

}  // namespace
