// The sample game's quests in the running project: a game object's
// compiled state loads the sample machine, starts the patrol quest from
// its template and runs its create walk; the machine's states note what
// they saw in its variables; the frame clock steps the quest progress
// once a game second while the project runs; an answer of the welcome
// dialogue blends the light.
#include <string>

#include "../gui_fixture.h"
#include "../sample_objects.h"
#include "gui/controls/button.h"
#include "gui/root/basecontrol.h"
#include "project/managers/questqueries.h"
#include "project/resource.h"
#include "scriptapi/quests/quests.h"

namespace engine {
namespace quest_sample {

class SampleQuests : public test::SampleObjects {
 protected:
  TXQueryMachine& Machine() {
    TXQueryMachine* machine = scriptapi::ExistingQueryMachine();
    EXPECT_NE(machine, nullptr);
    return *machine;
  }
  std::string Variable(const std::string& name) { return Machine().StateMachine().GetValueByName(name); }
  // Frames of 1/60 s for the given game seconds.
  void Frames(double seconds) {
    for (int i = 0; i < int(seconds * 60 + 0.5); ++i) Frame(1.0 / 60);
  }
};

TEST_F(SampleQuests, AStateStartsTheQuestAndTheClockStepsItsProgressOnceAGameSecond) {
  project->SetMode(TXProjectMode::pmRun);
  AddState(archer, "StartQuest",
           "var q: Integer;"
           "QueryMachineLoadFromParserFile('data\\quests\\machine.txt');"
           "q := QueryMachineQuestQueryAddNew('patrol');"
           "QueryMachineQueryDoCreateExecute(q);"
           "ConsoleWriteln(QueryMachineQueryGetKeyValue(q) + ' / ' + QueryMachineQueryGetCaptionValue(q));");
  ScriptConsoleText().clear();
  archer->GetStateMachine()->ExecuteStateByName("StartQuest");
  EXPECT_EQ(ScriptConsoleText(), "Walk the patrol round the pond / Patrol\r\n");
  EXPECT_EQ(Variable("order"), "initial;loaded;patrol:qoeCreate;pond:qoeCreate;");
  // The patrol, after the valley quest that the load starts on the sample
  // map (Gorwen holds the valley there).
  ASSERT_EQ(Machine().QuestCount(), 2);
  EXPECT_EQ(Machine().LocaleTables, &project->Resource().LocaleTableList());

  // 3.1 s of frames: the progress state runs at 61, 121 and 181 frames.
  Frames(3.1);
  EXPECT_EQ(Variable("ticks"), "3");
  EXPECT_EQ(Machine().QuestLast()->Custom->ReadInteger("Steps", -1), 3) << "the quest's own progress state";

  // Interval 0 stops it; outside pmRun nothing runs either.
  Machine().QuestProgressInterval = 0;
  Frames(2);
  Machine().QuestProgressInterval = 1000;
  project->SetMode(TXProjectMode::pmEdit);
  Frames(2);
  EXPECT_EQ(Variable("ticks"), "3");
}

TEST_F(SampleQuests, AnAnswerOfTheWelcomeDialogueBlendsTheLight) {
  const std::vector<std::string> lines = Lines(
      "var q, r: Integer;"
      "QueryMachineLoadFromParserFile('data\\quests\\machine.txt');"
      "q := QueryMachineCustomQueryCreate('welcome');"
      "r := QueryMachineQueryGetResults(q);"
      "ConsoleWriteln(QueryMachineQueryGetCaptionValue(q) + ': ' + QueryMachineQueryGetKeyValue(q));"
      "ConsoleWriteln(QueryMachineResultGetKeyValue(QueryMachineResultsGetByIndex(r, 0)) + ' | ' + "
      "QueryMachineResultGetKeyValue(QueryMachineResultsGetByIndex(r, 1)));"
      "QueryMachineResultDoSelectExecute(QueryMachineResultsGetByID(r, 'dusk'));"
      "ConsoleWriteln(GetBlendToLightPattern);");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "The Traveller: A traveller waits at the gate.");
  EXPECT_EQ(lines[1], "Show me the dusk | Bring back the day");
  EXPECT_EQ(lines[2], "Dusk");
  EXPECT_EQ(Variable("answer"), "dusk");
}

// The sample GUI's quest panel: the welcome dialogue's caption, text and
// answers from the quest machine; a click on an answer runs its select
// state, which blends the light.
class SampleQuestPanel : public test::GuiScripts {};

TEST_F(SampleQuestPanel, ShowsTheWelcomeDialogueAndAClickedAnswerBlendsTheLight) {
  root->RunState("QuestPanel");
  TKRTBaseGuiControl* panel = root->MiddleLayer()->FindByPath("quest");
  ASSERT_NE(panel, nullptr) << LogText();
  auto* caption = dynamic_cast<TKRTBaseGuiTextControl*>(panel->FindChildByName("caption"));
  auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(panel->FindChildByName("text"));
  auto* dusk = dynamic_cast<TXButton*>(panel->FindChildByName("dusk"));
  auto* day = dynamic_cast<TXButton*>(panel->FindChildByName("day"));
  ASSERT_TRUE(caption && text && dusk && day);
  EXPECT_EQ(caption->Caption(), "The Traveller");
  EXPECT_EQ(text->Caption(), "A traveller waits at the gate.");
  EXPECT_EQ(dusk->Caption(), "Show me the dusk");
  EXPECT_EQ(day->Caption(), "Bring back the day");

  root->ResizeLayers(640, 480);
  root->UpdateLayout();
  const TRect r = dusk->ScreenRect;
  ASSERT_LT(r.Left, r.Right);
  root->MouseDown(nullptr, platform::TMouseButton::mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  root->MouseUp(nullptr, platform::TMouseButton::mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  EXPECT_EQ(Line("GetBlendToLightPattern"), "Dusk");
  EXPECT_EQ(scriptapi::ExistingQueryMachine()->StateMachine().GetValueByName("answer"), "dusk");
}

// On a screen of 1024 x 768 the quest panel, the valley quest's line under
// it and the minimap (256 x 256 at the bottom left) lie apart: none covers
// another.
TEST_F(SampleQuestPanel, TheValleyLineLiesBetweenThePanelAndTheMinimap) {
  root->RunState("QuestPanel");
  TKRTBaseGuiControl* panel = root->MiddleLayer()->FindByPath("quest");
  TKRTBaseGuiControl* line = root->MiddleLayer()->FindByPath("valleyquest");
  ASSERT_TRUE(panel && line) << LogText();
  TKRTGuiState* screen = panel->GuiState();
  ASSERT_NE(screen, nullptr);
  screen->ViewportWidth = 1024;
  screen->ViewportHeight = 768;
  root->ResizeLayers(1024, 768);
  root->UpdateLayout();
  const TRect p = panel->ScreenRect, l = line->ScreenRect;
  auto text = [](const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + " - " + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
  };
  EXPECT_LE(p.Bottom, l.Top) << "panel " << text(p) << ", line " << text(l);
  EXPECT_LE(l.Bottom, 768 - 256) << "line " << text(l);
  EXPECT_LT(l.Top, l.Bottom);
  EXPECT_GE(p.Top, 0);
}

}  // namespace quest_sample
}  // namespace engine
