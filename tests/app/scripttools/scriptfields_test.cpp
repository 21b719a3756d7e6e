// The pick list over a small unit of its own: filtering, the keys of its
// edit box and the declarations it gives the console.
#include "app/scripttools/scriptfields.h"

#include <gtest/gtest.h>

#include "platform/keycodes.h"
#include "script/compiler/unitscope.h"
#include "script/symbols/symbols.h"

namespace engine::app {
namespace {

// A pick list is built over one small unit holding three routines, a constant, a variable and a
// class, then driven through its filter, keys, double clicks and declaration lookup. The form
// receives the unit while it is still empty and SetUp fills it afterwards, so tests that read
// Lines call SetEditText first to list the symbols. Choices come back through OnChoose, which
// appends the name and text to `chosen`. Native merely supplies an address for the declared
// routines; no test runs it.
void Native() {}

struct TFieldsFixture : ::testing::Test {
  TDSUnit unit{"Sample"};
  // The form is given the unit's address, so `unit` is declared first: members are destroyed in
  // reverse order, and the unit outlives the form.
  TFrmScriptFields form{{&unit}};
  std::vector<std::pair<std::string, std::string>> chosen;
  void SetUp() override {
    const void* address = reinterpret_cast<const void*>(&Native);
    // A fatal failure in SetUp keeps googletest from running the test body, so no test works on a
    // half-filled unit.
    ASSERT_NE(unit.CreateFunction("procedure GroupSetPosition(Handle: Integer; X, Z: Float)", address), nullptr);
    ASSERT_NE(unit.CreateFunction("function GetGroupCount: Integer", address), nullptr);
    ASSERT_NE(unit.CreateFunction("function PlayerName(Index: Integer): String", address), nullptr);
    ASSERT_NE(unit.CreateConstantFromText("MaxGroups = 8"), nullptr);
    ASSERT_NE(unit.CreateVariable("GroupCursor", BuiltinInteger(), 0), nullptr);
    ASSERT_NE(unit.CreateClassType("TGroupInfo", 3), nullptr);
    form.OnChoose = [this](const std::string& name, const std::string& text) { chosen.emplace_back(name, text); };
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& line : form.Lines) texts.push_back(line.Text);
    return texts;
  }
};

TEST_F(TFieldsFixture, AFilterInAnyCaseListsEverySymbolContainingItAndSelectsTheFirst) {
  form.SetEditText(" gRoUp ");
  // The filter's outer blanks are dropped, and PlayerName is the one symbol left out. Declarations
  // are rebuilt from the symbols, not echoed: "X, Z: Float" is split into two parameters, and
  // GetGroupCount gains "()".
  EXPECT_EQ(Texts(), (std::vector<std::string>{"---- Sample ----", "---- Function ----",
                                               "procedure GroupSetPosition(Handle: Integer, X: Float, Z: Float)",
                                               "function GetGroupCount():Integer", "---- Constants ----",
                                               "const MaxGroups 8: Integer", "---- Variables ----",
                                               "GroupCursor: Integer", "---- Types ----", "class TGroupInfo"}));
  EXPECT_EQ(form.ItemIndex, 2);
  // Without a filter everything is listed and nothing selected.
  form.SetEditText("");
  // Five headings plus six symbols.
  EXPECT_EQ(form.Lines.size(), 5u + 6u);
  EXPECT_EQ(form.ItemIndex, -1);
}

TEST_F(TFieldsFixture, EnterChoosesASymbolButNotAHeadingAndHidesInEveryCase) {
  form.SetEditText("player");
  ASSERT_EQ(form.ItemIndex, 2);
  EXPECT_TRUE(form.EditKeyDown(platform::VK_RETURN));
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].first, "PlayerName");
  EXPECT_EQ(chosen[0].second, "function PlayerName(Index: Integer):String");
  EXPECT_FALSE(form.Visible());
  // Setting the index directly puts the selection on a heading. Enter is still reported as handled
  // there, but `chosen` keeps its single entry; Tab is left to the caller.
  form.ItemIndex = 0;  // "---- Sample ----"
  EXPECT_TRUE(form.EditKeyDown(platform::VK_RETURN));
  EXPECT_EQ(chosen.size(), 1u);
  EXPECT_FALSE(form.EditKeyDown(platform::VK_TAB));
}

TEST_F(TFieldsFixture, UpAndDownWrapAroundTheList) {
  form.SetEditText("count");
  const int32_t last = int32_t(form.Lines.size()) - 1;
  struct Case {
    int32_t from;
    uint16_t key;
    int32_t to;
  } cases[] = {
      {last, platform::VK_DOWN, 0},  // the first line, a heading
      {0, platform::VK_UP, last},   {-1, platform::VK_UP, last}, {3, platform::VK_UP, 2},
      {3, platform::VK_DOWN, 4},    {-1, platform::VK_DOWN, 0},
  };
  for (const Case& c : cases) {
    form.ItemIndex = c.from;
    EXPECT_TRUE(form.EditKeyDown(c.key));
    EXPECT_EQ(form.ItemIndex, c.to) << c.from << " key " << c.key;
  }
}

TEST_F(TFieldsFixture, DeclarationSearchesFunctionsOnly) {
  EXPECT_EQ(form.Declaration("  getgroupcount "), "function GetGroupCount():Integer");
  // The constant and the variable exist in the unit, yet yield an empty string, as does a blank
  // name.
  EXPECT_EQ(form.Declaration("MaxGroups"), "");
  EXPECT_EQ(form.Declaration("GroupCursor"), "");
  EXPECT_EQ(form.Declaration("   "), "");
}

TEST_F(TFieldsFixture, ADoubleClickOnASymbolChoosesIt) {
  form.SetEditText("");
  form.LineDoubleClick(1);  // a heading: nothing
  EXPECT_TRUE(chosen.empty());
  // The clicked line's index decides, not the selection, which is -1 while the filter is empty.
  form.LineDoubleClick(2);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].first, "GroupSetPosition");
}

}  // namespace
}  // namespace engine::app
