// The loading screen: weighted stages and the total they give, behaviours
// applied only when the total changes, the value and window behaviours on
// their targets, definitions with "self", unknown targets and classes, show
// and hide nesting, texts localised through a project's tables, and the
// list of definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "base/files/tree.h"
#include "base/maths/seededrandom.h"
#include "content/tables/texttables.h"
#include "gui/controls/button.h"
#include "gui/guiclasses.h"
#include "gui/progress/progressbar.h"
#include "gui/progress/progressbarcollection.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;

namespace {

// A "*" item of a layer's setup node.
std::string Control(const std::string& name, const std::string& cls, const std::string& keys = "") {
  // The keys text is pasted straight in front of struct.end, so each key in it has to bring its
  // own line break.
  return "* : struct.begin\n name = " + name + "\n class = " + cls + "\n setup : struct.begin\n" + keys +
         " struct.end\nstruct.end\n";
}

// A "*" item of the "progress" node.
std::string Behaviour(const std::string& target, const std::string& cls, int min, int max,
                      const std::string& setup = "") {
  // An empty setup leaves the whole setup node out instead of writing an empty one; the random
  // choice test relies on this for its entry that never chooses.
  return "* : struct.begin\n name = " + target + "\n class = " + cls + "\n min = " + std::to_string(min) +
         "\n max = " + std::to_string(max) + "\n" +
         (setup.empty() ? "" : " setup : struct.begin\n" + setup + " struct.end\n") + "struct.end\n";
}

// A screen in a scene, read from a definition file of its controls and
// behaviours.
struct Screen {
  // The folder is declared before the scene, so it is destroyed after it. The bar is a child in
  // the scene's tree, and the pointer here is only a borrowed one.
  test::TempFolder folder;
  TKRTScene scene;
  TXProgressBar* bar;
  Screen() {
    // Definitions name their control classes as text, so the classes are registered before a test
    // can load one.
    RegisterGuiClasses();
    bar = scene.ObjectRoot().CreateChild<TXProgressBar>();
    // Starting hidden lets the nesting test tell a Show that did nothing from one that worked.
    bar->SetVisible(false);
  }
  bool Load(const std::string& controls, const std::string& behaviours, const std::string& keys = "") {
    // The name is the same for each call, so a second Load in one test overwrites the first
    // definition and reads the new one into the same bar.
    const std::string file = folder / "screen.lay";
    // The extra keys land at section level, beside the setup and progress nodes, which is where
    // FullScreen is read from.
    test::WriteWholeFile(file, "section.begin\n" + keys + "setup : struct.begin\n" + controls +
                                   "struct.end\nprogress : struct.begin\n" + behaviours + "struct.end\nsection.end\n");
    return bar->LoadFromFile(file);
  }
  TKRTBaseGuiControl* Find(const std::string& path) const { return bar->FindByPath(path); }
};

}  // namespace

// A stage's share is its percent times its weight over the sum of the weights, and the total is
// the sum of the rounded shares. Half way through the map load that is 65 * 100 / 100 + 25 * 40 /
// 100 = 65 + 10 = 75.
TEST(ProgressScreen, StagesGiveTheWeightedTotal) {
  struct Case {
    const char* what;
    std::vector<int32_t> weights, values;
    int32_t percent;
  };
  // In the halves case the weights sum to 2, so the shares are 0.5 and 1.5, which round to 0 and
  // 2. With weights 1 and 3 at 50 % they are 12.5 and 37.5, rounded to 12 and 38, which still
  // gives 50. Two shares of 75 make 150, cut to 100.
  const Case cases[] = {
      {"a map load half way", {65, 25, 5, 5}, {100, 40, 0, 0}, 75},
      {"a map load done", {65, 25, 5, 5}, {100, 100, 100, 100}, 100},
      {"a save", {100}, {37}, 37},
      // Each stage's share is rounded on its own, halves to even.
      {"halves to even", {1, 1}, {1, 3}, 2},
      {"weights not adding up to 100", {1, 3}, {50, 50}, 50},
      {"shares past 100 are cut", {50, 50}, {150, 150}, 100},
      // Weights adding up to 0 give no progress (no division by zero).
      {"every weight 0", {0, 0}, {100, 100}, 0},
      {"no stage", {}, {}, 0},
  };
  for (const Case& c : cases) {
    // This bar never gets a definition: it takes the stages, but progress reported to it is
    // refused and not stored, so the step percent stays 0.
    TXProgressBar bar;
    for (int32_t w : c.weights) bar.AddStage(w);
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_FALSE(bar.SetStageProgress(int32_t(i), c.values[i])) << "no definition yet: " << c.what;
      EXPECT_EQ(bar.StepPercent(int32_t(i)), 0) << c.what;
    }
    Screen s;
    // The stages are added before the definition is loaded and must survive the load, or the
    // totals below would all be 0.
    for (int32_t w : c.weights) s.bar->AddStage(w);
    ASSERT_TRUE(s.Load("", ""));
    for (size_t i = 0; i < c.values.size(); ++i) s.bar->SetStageProgress(int32_t(i), c.values[i]);
    EXPECT_EQ(s.bar->TotalPercent(), c.percent) << c.what;
    // Without a stage no progress was reported after the load, so LastPercent is left out of the
    // comparison.
    if (!c.values.empty()) {
      EXPECT_EQ(s.bar->LastPercent, c.percent) << c.what;
    }
  }
}

TEST(ProgressScreen, BehavioursApplyOnlyWhenTheTotalChanges) {
  Screen s;
  ASSERT_TRUE(s.Load(Control("bar", "TXButton"), Behaviour("bar", "TXProgressBarTypeStretchWidth", 0, 300) +
                                                     Behaviour("missing", "TXProgressBarTypeStretchWidth", 0, 10) +
                                                     Behaviour("bar", "TXProgressBarTypeNothing", 0, 10) +
                                                     Behaviour("SeLf", "TXProgressBarTypeOffsetHeight", 5, 25) +
                                                     Behaviour("bar", "txprogressbartyperotate", 0, 90)));
  // The unknown target and the unknown class were skipped; "self" in any
  // letters is the screen; class names ignore case.
  ASSERT_EQ(s.bar->Behaviours().size(), 3u);
  // Indices count only the entries that were kept: 0 is the width, 1 the screen's own offset and 2
  // the rotation, although they were entries 0, 3 and 4 of the definition.
  EXPECT_EQ(s.bar->Behaviours()[1]->Target, s.bar);
  EXPECT_STREQ(s.bar->Behaviours()[2]->ClassName(), "TXProgressBarTypeRotate");
  // Applied once at 0 when the definition loaded.
  TKRTBaseGuiControl* bar = s.Find("bar");
  // At 0 % each behaviour gives its min: width 0, and an offset of 5 on the screen itself.
  EXPECT_EQ(bar->Width, 0);
  EXPECT_EQ(s.bar->PositionY, 5);

  // These weights sum to 100, so a stage's share is simply weight * percent / 100.
  for (int32_t w : {65, 25, 5, 5}) s.bar->AddStage(w);
  struct Step {
    int32_t stage, percent;
    bool applied;
    // The loop overwrites only Width, so a step that applies nothing reads -1 there while
    // LogicWidth still holds the value of the last applied step.
    int32_t width, logicWidth, offset;
    float rotation;
  };
  // The steps build on each other and must stay in this order. Values run from min to max: at 65 %
  // the width is 300 * 0.65 = 195, the offset 5 + 20 * 0.65 = 18 and the angle 90 * 0.65 = 58.5.
  // At 76 % the offset is 20.2, cut to 20, while the angle keeps its fraction.
  const Step steps[] = {
      {0, 100, true, 195, 195, 18, 58.5f},  // 65 %
      {1, 40, true, 225, 225, 20, 67.5f},   // 75 %
      {2, 10, false, -1, 225, 20, 67.5f},   // 10 % of 5 rounds to 0: still 75 %
      {3, 20, true, 228, 228, 20, 68.4f},   // 76 %
      {4, 100, false, -1, 228, 20, 68.4f},  // past the stages
      {-1, 100, false, -1, 228, 20, 68.4f},
  };
  for (const Step& step : steps) {
    bar->Width = -1;  // shows whether the behaviour ran
    EXPECT_EQ(s.bar->SetStageProgress(step.stage, step.percent), step.applied) << step.stage;
    EXPECT_EQ(bar->Width, step.width) << step.stage;
    EXPECT_EQ(bar->LogicWidth(), step.logicWidth) << step.stage;
    EXPECT_EQ(s.bar->PositionY, step.offset) << step.stage;
    EXPECT_FLOAT_EQ(bar->Rotation, step.rotation) << step.stage;
  }
}

TEST(ProgressScreen, ValueBehavioursTruncate) {
  struct Case {
    const char* cls;
    int32_t min, max, percent;
    std::function<int32_t(TKRTBaseGuiControl&)> read;
    int32_t expected;
  };
  // The readers return -1 when the logic size and the actual size differ, so one expected number
  // checks both. No width or height case expects -1 itself.
  auto width = [](TKRTBaseGuiControl& c) { return c.LogicWidth() == c.Width ? c.Width : -1; };
  auto height = [](TKRTBaseGuiControl& c) { return c.LogicHeight() == c.Height ? c.Height : -1; };
  // A min above max runs backwards: 100 to 0 at 25 % gives 75. From 10 to 20 at 55 % the value is
  // 15.5, cut to 15. From -10 to 10 it is 9.8 at 99 %, cut to 9, and -9.8 at 1 %, cut to -9 where
  // rounding down would give -10.
  const Case cases[] = {
      {"TXProgressBarTypeStretchWidth", 0, 300, 50, width, 150},
      {"TXProgressBarTypeStretchWidth", 0, 300, 33, width, 99},
      {"TXProgressBarTypeStretchHeight", 10, 20, 55, height, 15},
      {"TXProgressBarTypeOffsetWidth", 100, 0, 25, [](TKRTBaseGuiControl& c) { return c.PositionX; }, 75},
      {"TXProgressBarTypeOffsetHeight", -10, 10, 99, [](TKRTBaseGuiControl& c) { return c.PositionY; }, 9},
      // Truncated towards 0, not down.
      {"TXProgressBarTypeOffsetHeight", -10, 10, 1, [](TKRTBaseGuiControl& c) { return c.PositionY; }, -9},
  };
  for (const Case& c : cases) {
    Screen s;
    // With a single stage the weight cancels out, so the total equals the percent reported.
    s.bar->AddStage(1);
    ASSERT_TRUE(s.Load(Control("t", "TXButton"), Behaviour("t", c.cls, c.min, c.max)));
    // The result is true only because no case uses 0 %: loading has already applied 0, and an
    // unchanged total is reported as false.
    ASSERT_TRUE(s.bar->SetStageProgress(0, c.percent));
    EXPECT_EQ(c.read(*s.Find("t")), c.expected) << c.cls << " at " << c.percent;
  }
}

TEST(ProgressScreen, RandomChoicesOncePerStayInTheirWindow) {
  // The fixed seed makes the picks repeatable, which the counts at the end of the test depend on.
  // It is declared first so that it covers the screen's whole life.
  TCosmeticRandomScope seeded(77);
  Screen s;
  const std::string hints = " * = first\n * = second\n * = third\n";
  // The first four entries each have a control of their own and a window of percents. The wide
  // text is written as hexadecimal UTF-16 units, four digits each, so 041F0440 is two characters.
  ASSERT_TRUE(s.Load(Control("hint", "TXButton", "  Caption = none\n") + Control("picture", "TXButton") +
                         Control("wide", "TXButton") + Control("setup", "TXButton"),
                     Behaviour("hint", "TXProgressBarTypeRandomText", 20, 40, hints) +
                         Behaviour("picture", "TXProgressBarTypeRandomMat", 20, 40, " * = rock\n * = tree\n") +
                         Behaviour("wide", "TXProgressBarTypeRandomTextW", 20, 40, " * = 041F0440\n") +
                         Behaviour("setup", "TXProgressBarTypeSetup", 50, 60, " PositionX = 33\n") +
                         Behaviour("hint", "TXProgressBarTypeRandomText", 0, 100)));
  // The last entry has no setup node: it never chooses.
  auto* hint = dynamic_cast<TXButton*>(s.Find("hint"));
  auto* picture = dynamic_cast<TXButton*>(s.Find("picture"));
  auto* wide = dynamic_cast<TXButton*>(s.Find("wide"));
  TKRTBaseGuiControl* setup = s.Find("setup");
  ASSERT_TRUE(hint && picture && wide && setup);
  // This label is added by hand after the load, to show that a choice also reaches a text control
  // below the target, not just the target's own caption.
  auto* label = hint->CreateChild<TKRTBaseGuiTextControl>();
  EXPECT_EQ(hint->Caption(), "none");
  s.bar->AddStage(100);
  const std::vector<std::string> all = {"first", "second", "third"};
  auto isHint = [&](const std::string& text) { return std::find(all.begin(), all.end(), text) != all.end(); };

  // Both ends belong to the window 20 to 40: 19 chooses nothing, 20 chooses, 40 is still the same
  // stay, and 41 ends it.
  s.bar->SetStageProgress(0, 19);
  EXPECT_EQ(hint->Caption(), "none");
  s.bar->SetStageProgress(0, 20);
  EXPECT_TRUE(isHint(hint->Caption())) << hint->Caption();
  EXPECT_EQ(label->Caption(), hint->Caption());
  EXPECT_TRUE(picture->GetMaterialName() == "rock" || picture->GetMaterialName() == "tree");
  EXPECT_EQ(wide->WideText(), u"\u041f\u0440");
  EXPECT_TRUE(wide->WideSelected());
  // Inside the window the choice stays.
  hint->SetText("kept");
  // The word "kept" is in none of the lists, so a second choice inside the window could not go
  // unnoticed.
  picture->SetLibMaterialName("kept");
  for (int32_t p : {30, 40}) {
    s.bar->SetStageProgress(0, p);
    EXPECT_EQ(hint->Caption(), "kept");
    EXPECT_EQ(picture->GetMaterialName(), "kept");
  }
  // Behaviour 0 is the hint's entry for 20 to 40. Its Active flag is set while the total is in the
  // window, and that is what stops a further choice.
  auto* random = dynamic_cast<TXProgressBarTypeRandom*>(s.bar->Behaviours()[0].get());
  ASSERT_NE(random, nullptr);
  EXPECT_TRUE(random->Active);
  s.bar->SetStageProgress(0, 41);
  EXPECT_FALSE(random->Active);
  // Leaving the window clears only the flag; the text on the control stays.
  EXPECT_EQ(hint->Caption(), "kept");
  // Back in the window: a new choice.
  s.bar->SetStageProgress(0, 25);
  EXPECT_TRUE(isHint(hint->Caption()));
  EXPECT_NE(picture->GetMaterialName(), "kept");
  // Cleared stages start every random behaviour afresh.
  hint->SetText("kept");
  // The total was 25, so the behaviour was active. Without the reset here, 30 % would count as the
  // same stay and "kept" would remain.
  s.bar->ClearStages();
  EXPECT_FALSE(random->Active);
  // Clearing removed the only stage, and progress for a stage that does not exist is ignored.
  s.bar->AddStage(100);
  s.bar->SetStageProgress(0, 30);
  EXPECT_TRUE(isHint(hint->Caption()));

  // The setup behaviour loads its keys into the target inside its window.
  EXPECT_EQ(setup->PositionX, 0);
  s.bar->SetStageProgress(0, 55);
  EXPECT_EQ(setup->PositionX, 33);
  // A changed position shows whether the keys are loaded again; 61 is just past the window's end
  // at 60, so they are not.
  setup->PositionX = 1;
  s.bar->SetStageProgress(0, 61);
  EXPECT_EQ(setup->PositionX, 1);

  // Every child of a three-hint list is chosen in time.
  std::vector<int> seen(3, 0);
  // Going to 0 leaves the window and 30 enters it again, so each round makes exactly one new
  // choice. Sixty rounds over three hints average 20 each, far above the limit of 5.
  for (int i = 0; i < 60; ++i) {
    s.bar->SetStageProgress(0, 0);
    s.bar->SetStageProgress(0, 30);
    ++seen[size_t(std::find(all.begin(), all.end(), hint->Caption()) - all.begin())];
  }
  for (int n : seen) EXPECT_GT(n, 5);
}

TEST(ProgressScreen, DefinitionsSaveTheirBehaviours) {
  Screen s;
  // The same hint is listed twice on purpose: the saved setup node must still hold two children,
  // so repeated entries are not merged.
  ASSERT_TRUE(s.Load(Control("bar", "TXButton"),
                     Behaviour("self", "TXProgressBarTypeOffsetWidth", 1, 2) +
                         Behaviour("bar", "TXProgressBarTypeRandomText", 3, 4, " * = a\n * = a\n"),
                     "FullScreen = True\n"));
  EXPECT_TRUE(s.bar->FullScreen());
  TKRTParserEx document;
  TKRTParserStruct* node = document.AddSection();
  s.bar->SaveToParser(node);
  EXPECT_TRUE(node->ReadBoolean("FullScreen", false));
  const TKRTParserStruct* progress = node->FindPath("progress");
  ASSERT_NE(progress, nullptr);
  ASSERT_EQ(progress->ChildCount(), 2);
  // The screen as target is written back as "self", the word a definition uses for it, so the
  // saved text can be loaded again.
  EXPECT_EQ(progress->GetChild(0)->ReadString("name", ""), "self");
  EXPECT_EQ(progress->GetChild(0)->ReadString("class", ""), "TXProgressBarTypeOffsetWidth");
  EXPECT_EQ(progress->GetChild(0)->ReadInteger("max", 0), 2);
  EXPECT_EQ(progress->GetChild(1)->ReadString("name", ""), "bar");
  const TKRTParserStruct* setup = progress->GetChild(1)->FindPath("setup");
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->ChildCount(), 2);

  // A new definition replaces the behaviours; the stages stay.
  s.bar->AddStage(10);
  ASSERT_TRUE(s.Load("", ""));
  EXPECT_TRUE(s.bar->Behaviours().empty());
  // The second definition has no FullScreen key, so the value returns to false instead of keeping
  // the one loaded before.
  EXPECT_FALSE(s.bar->FullScreen());
  EXPECT_EQ(s.bar->Stages().size(), 1u);
  // Freeing the children forgets the definition.
  s.bar->FreeChildren();
  EXPECT_FALSE(s.bar->IsLoaded());
}

TEST(ProgressScreen, ShowAndHideNest) {
  Screen s;
  // Before a definition Show does nothing; ForceHide still hides.
  s.bar->Show();
  EXPECT_FALSE(s.bar->Visible());
  EXPECT_EQ(s.bar->ShowCount, 0);
  // Made visible directly, the bar has a ShowCount of 0, so ForceHide has to work without a
  // matching Show.
  s.bar->SetVisible(true);
  s.bar->ForceHide();
  EXPECT_FALSE(s.bar->Visible());

  ASSERT_TRUE(s.Load(Control("bar", "TXButton"), Behaviour("bar", "TXProgressBarTypeStretchWidth", 0, 100)));
  s.bar->AddStage(100);
  s.bar->SetStageProgress(0, 50);
  EXPECT_EQ(s.Find("bar")->Width, 50);
  // The first Show starts from 0 %.
  s.bar->Show();
  EXPECT_EQ(s.Find("bar")->Width, 0);
  EXPECT_EQ(s.bar->LastPercent, 0);
  // A nested Show only raises the count, so it takes two calls of Hide before the screen
  // disappears.
  s.bar->Show();
  struct Step {
    int32_t count;
    bool visible;
  };
  EXPECT_EQ(s.bar->ShowCount, 2);
  EXPECT_TRUE(s.bar->Visible());
  // The third Hide has no Show to match. The count stays at 0 instead of going negative, which
  // would leave the next Show short by one.
  for (const Step& step : {Step{1, true}, Step{0, false}, Step{0, false}}) {
    s.bar->Hide();
    EXPECT_EQ(s.bar->ShowCount, step.count);
    EXPECT_EQ(s.bar->Visible(), step.visible);
  }
  // The project's link: steps cleared, weighted, shown and hidden.
  IXProgressBarLink& link = *s.bar;
  // The four weights replace the stage added earlier, so four stages are left and not five. The
  // count is back at 0 by now, so a single HideSteps is enough to hide the screen.
  link.ShowSteps({65, 25, 5, 5}, "");
  EXPECT_TRUE(s.bar->Visible());
  EXPECT_EQ(s.bar->Stages().size(), 4u);
  EXPECT_TRUE(link.SetStepPercent(0, 100));
  EXPECT_EQ(link.StepPercent(0), 100);
  EXPECT_EQ(s.Find("bar")->Width, 65);
  link.HideSteps();
  EXPECT_FALSE(s.bar->Visible());
}

TEST(ProgressScreen, TextsAreLocalisedWhenTheDefinitionLoads) {
  Screen s;
  // A locale table file: a count, then per entry its byte count, "key=text"
  // and the kind byte.
  std::string table;
  // Numbers are written as four bytes, the lowest first.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) table += char((v >> (8 * i)) & 255);
  };
  const std::pair<std::string, std::string> entries[] = {
      {"Loading", "Loading %include(What)%"}, {"What", "the map"}, {"Tip", "Keep your army together"}};
  put32(3);
  for (const auto& [key, text] : entries) {
    const std::string line = key + "=" + text;
    // The size covers only the "key=text" part; the kind byte that follows is not counted.
    put32(uint32_t(line.size()));
    table += line + char(3);
  }
  test::WriteWholeFile(s.folder / "main.loc", table);
  test::WriteWholeFile(s.folder / "project.prj", "section.begin\n   ProjectName = Screen\nsection.end\n");
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, s.folder / "project.prj");
  // The table is filled, made the default and reached through the bar's project before Load,
  // because the captions are looked up while the definition loads.
  project->Resource().LocaleTable().LoadFromFile(s.folder / "main.loc");
  project->Resource().LocaleTableList().DefaultTable = &project->Resource().LocaleTable();
  s.bar->Project = project.get();
  ASSERT_TRUE(s.Load(Control("title", "TXButton", "  Caption = Loading\n") +
                         Control("plain", "TXButton", "  Caption = Plain words\n") + Control("tip", "TXButton"),
                     Behaviour("tip", "TXProgressBarTypeRandomText", 0, 100, " * = Tip\n")));
  // The entry's text names another entry, which is put in its place: "Loading %include(What)%"
  // becomes "Loading the map". A caption with no entry in the table stays as written.
  EXPECT_EQ(dynamic_cast<TXButton*>(s.Find("title"))->Caption(), "Loading the map");
  EXPECT_EQ(dynamic_cast<TXButton*>(s.Find("plain"))->Caption(), "Plain words");
  // No progress was reported here. Loading applies 0 %, which lies in the window 0 to 100, and a
  // list of one entry leaves nothing to chance.
  EXPECT_EQ(dynamic_cast<TXButton*>(s.Find("tip"))->Caption(), "Keep your army together");
  // The project is declared after the screen and so is destroyed first; the bar must not keep a
  // pointer to it.
  s.bar->Project = nullptr;
}

TEST(ProgressScreenList, SectionsInOrderAndLookups) {
  test::TempFolder folder;
  auto entry = [](const std::string& name, const std::string& file) {
    return "section.begin\n   name = " + name + "\n   filename = " + file + "\nsection.end\n";
  };
  test::WriteWholeFile(folder / "one.txt", entry("load", "gui\\load.lay") + entry("save", "gui\\save.lay") +
                                               entry("generate", "gui\\gen.lay"));
  // The second section has no keys at all, yet it still counts as an entry, with an empty name and
  // file name.
  test::WriteWholeFile(folder / "two.txt", entry("other", "o.lay") + "section.begin\nsection.end\n");
  TXProgressBarCollection list;
  list.LoadFromFile(folder / "one.txt");
  ASSERT_EQ(list.Count(), 3);
  const char* names[] = {"load", "save", "generate"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.GetName(i), names[i]);
  // File names come back as written in the list, with the backslash kept.
  EXPECT_EQ(list.GetFileName(1), "gui\\save.lay");
  EXPECT_EQ(list.IndexOfName("GENERATE"), 2);
  EXPECT_EQ(list.IndexOfName("nothing"), -1);
  // These are the indices just outside either end of the three entries; both give empty texts.
  for (int32_t index : {-1, 3}) {
    EXPECT_EQ(list.GetFileName(index), "");
    EXPECT_EQ(list.GetName(index), "");
  }
  // A missing file changes nothing; a second file replaces the entries
  // (missing keys give empty texts).
  list.LoadFromFile(folder / "missing.txt");
  EXPECT_EQ(list.Count(), 3);
  list.LoadFromFile(folder / "two.txt");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetName(0), "other");
  EXPECT_EQ(list.GetFileName(1), "");
  // A text that is no document leaves the list empty.
  test::WriteWholeFile(folder / "bad.txt", "section.begin\n  a : struct.begin\n");
  list.LoadFromFile(folder / "bad.txt");
  // Unlike a missing file, which keeps the old entries, a file that exists but cannot be parsed
  // drops the two entries loaded before it.
  EXPECT_EQ(list.Count(), 0);
}
