// The GUI root of a real project in game mode: clicks through the project
// and the game manager set the registers and run real script states
// (double presses within the window), hints and moves in the frame step,
// the setup file's keys, the map files' GUI section (bad names refused),
// the triggers of the game manager and the LAN, and references to
// controls freed directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "content/properties/cmds.h"
#include "gui/controls/button.h"
#include "gui/cursors/cursors.h"
#include "gui/guiclasses.h"
#include "gui/guiresources.h"
#include "gui/root/basecontrol.h"
#include "platform/keycodes.h"
#include "project/project.h"
#include "project/resource.h"
#include "render/materials/graphicformats.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/gui/guistate.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/keyboard.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"

using namespace engine;

namespace {

// What the states saw: one line per run, the probe's word and the
// registers.
std::vector<std::string> rootProbeLines;

std::string RootRegister(const char* name) {
  TXStateMachine* machine = DMScriptInstance().CurrentStateMachine;
  return machine ? machine->GetValueByName(name) : std::string("?");
}

// What a test does inside a state, given the probe's word.
std::function<void(const std::string&)> rootProbeHook;

// A state calls GuiRootProbe('word'); the word "Refuse" answers the
// before-command state with 0.
extern "C" void ENGINE_SCRIPT_CALL GuiRootProbe(TScriptStringRef word) {
  const std::string w = word.str();
  if (w == "Refuse") ScriptRegisters().StateMachineResult = 0;
  rootProbeLines.push_back(w + " " + RootRegister("Press") + RootRegister("Double"));
  if (rootProbeHook) rootProbeHook(w);
}

void BindRootProbe() {
  static const bool bound =
      BindNative(DMScriptInstance(), "procedure GuiRootProbe(const word: String)", &GuiRootProbe) != nullptr;
  ASSERT_TRUE(bound);
}

// The current folder for one test.
class RootCurrentFolder {
 public:
  explicit RootCurrentFolder(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~RootCurrentFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// A project in game mode whose render tree made the GUI root, with one
// 40 x 20 button "ok" (tag 7) at (10, 10) in the top layer and a state per
// event that calls the probe.
class GuiRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGuiClasses();
    BindRootProbe();
    rootProbeLines.clear();
    rootProbeHook = nullptr;
    test::WriteWholeFile(folder / "project.prj", "section.begin\n   ProjectName = Root\nsection.end\n");
    project = TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, folder / "project.prj");
    root = dynamic_cast<TXBaseControl*>(project->GuiBaseControl());
    ASSERT_NE(root, nullptr);
    for (const char* state :
         {"Press",      "UnPress",   "Click",         "Down",    "Enter",   "Leave",      "Move",
          "Hint",       "Refuse",    "Wheel",         "MiniMap", "Lan",     "BeforeSave", "AfterSave",
          "BeforeLoad", "AfterLoad", "AfterFullLoad", "Create",  "Destroy", "Update"})
      root->StateMachine().AddScriptState(state, std::string("GuiRootProbe('") + state + "');");
    project->SetMode(TXProjectMode::pmRun);
    // The render tree makes the root hidden; the game's scripts show it.
    root->SetVisible(true);
    root->ResizeLayers(800, 600);
    button = dynamic_cast<TXButton*>(root->AddNewElementByClassName("ok", "TXButton", nullptr, 7));
    ASSERT_NE(button, nullptr);
    button->PositionX = button->PositionY = 10;
    button->SetLogicWidth(40);
    button->SetLogicHeight(20);
    button->Events = ControlEventBit(TKRTControlEvent::ceMouse);
    root->UpdateLayout();
    rootProbeLines.clear();
  }
  void TearDown() override { rootProbeHook = nullptr; }
  void Click(int32_t x, int32_t y) {
    project->MouseDown(nullptr, platform::TMouseButton::mbLeft, platform::ssLeft, x, y);
    project->MouseUp(nullptr, platform::TMouseButton::mbLeft, 0, x, y);
  }
  void Frame(double seconds) { root->ProgressFrame(TKRTProgressTimes{seconds, 0}); }
  // The probe lines of one state.
  static std::vector<std::string> LinesOf(const std::string& word) {
    std::vector<std::string> lines;
    for (const std::string& line : rootProbeLines)
      if (line.rfind(word + " ", 0) == 0) lines.push_back(line);
    return lines;
  }

  test::TempFolder folder;
  std::unique_ptr<TXProject> project;
  TXBaseControl* root = nullptr;
  TXButton* button = nullptr;
};

TEST_F(GuiRootTest, ClicksThroughTheProjectSetTheRegistersOfPressReleaseAndClick) {
  root->StateOnPressGUI = "Press";
  root->StateOnUnPressGUI = "UnPress";
  root->StateOnClickGUI = "Click";
  root->StateOnMouseDown = "Down";  // stored for scripts, never run
  // Three clicks inside the double window, then one after it ran out.
  std::vector<std::string> handles, tags, keys, statuses;
  for (int i = 0; i < 4; ++i) {
    if (i == 3) Frame(0.6);
    Click(20, 15);
    handles.push_back(root->StateMachine().GetValueByName("ElementHandle"));
    tags.push_back(root->StateMachine().GetValueByName("Tag"));
    keys.push_back(root->StateMachine().GetValueByName("Key"));
    statuses.push_back(root->StateMachine().GetValueByName("Status"));
  }
  const std::vector<std::string> expected = {
      "Press d0", "UnPress u0", "Click c0",  // first click
      "Press d1", "UnPress u0", "Click c1",  // second, within 0.5 s
      "Press d1", "UnPress u1", "Click c1",  // third
      "Press d0", "UnPress u0", "Click c0",  // after the window ran out
  };
  std::vector<std::string> seen;
  for (const std::string& line : rootProbeLines)
    if (line.rfind("Press ", 0) == 0 || line.rfind("UnPress ", 0) == 0 || line.rfind("Click ", 0) == 0)
      seen.push_back(line);
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(LinesOf("Down").empty());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(keys[i], "LButton");
    EXPECT_EQ(statuses[i], "button");
    EXPECT_EQ(tags[i], "7");
    EXPECT_EQ(handles[i], handles[0]);
  }
  // The handle is a registry id (never an address) that the script host
  // resolves back to the button; the root and its layers have fixed ones.
  const int32_t handle = std::stoi(handles[0]);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(DMScriptInstance().CheckGuiHandle<TKRTBaseGuiControl>(handle), button);
  EXPECT_EQ(root->ScriptGuiHandle(root), GuiRootHandle);
  EXPECT_EQ(root->ScriptGuiHandle(root->TopLayer()), GuiTopLayerHandle);
  EXPECT_EQ(root->ScriptGuiHandle(root->BottomLayer()), GuiBottomLayerHandle);
  EXPECT_EQ(root->ScriptGuiHandle(root->MiddleLayer()), GuiMiddleLayerHandle);
  EXPECT_EQ(DMScriptInstance().CheckGuiHandle<TKRTBaseGuiControl>(GuiTopLayerHandle), root->TopLayer());
  // The minimap the render tree made comes first: drawn first, hit last.
  ASSERT_GE(root->GetChildCount(), 4);
  EXPECT_EQ(root->GetChild(0), root->MiniMap());
  EXPECT_NE(dynamic_cast<TXMiniMap*>(root->MiniMap()), nullptr);
  EXPECT_EQ(root->GetChild(1), root->BottomLayer());
  EXPECT_EQ(root->GetChild(2), root->MiddleLayer());
  EXPECT_EQ(root->GetChild(3), root->TopLayer());

  // A press on the control is the GUI's: the game manager does not take it
  // for the world.
  EXPECT_TRUE(root->ControlUnderPointer());
}

// A press, a drag and a release over the shown minimap run its state with
// the map point under the pointer; the world does not hear them.
TEST_F(GuiRootTest, AClickOnTheMiniMapRunsItsStateWithTheMapPoint) {
  auto* miniMap = dynamic_cast<TXMiniMap*>(root->MiniMap());
  ASSERT_NE(miniMap, nullptr);
  root->StateOnPressMiniMap = "MiniMap";
  // 256 x 256 at the top left of the window over a 64 x 64 map: four
  // pixels a unit around the centre pixel (128, 128).
  miniMap->VAlign = TKRTVAlign::valTop;
  miniMap->SetMapSize(64, 64);
  // Hidden, it is not there.
  EXPECT_FALSE(root->IsOverMiniMap(128, 128));
  Click(128, 128);
  EXPECT_TRUE(LinesOf("MiniMap").empty());
  miniMap->SetVisible(true);
  // Each run of the state: the phase and the map point.
  std::vector<std::string> runs;
  rootProbeHook = [&](const std::string& word) {
    if (word != "MiniMap") return;
    runs.push_back(root->StateMachine().GetValueByName("Press") + " " + root->StateMachine().GetValueByName("X") + " " +
                   root->StateMachine().GetValueByName("Y") + " " + root->StateMachine().GetValueByName("Key"));
  };
  // Down, a drag, up; the game manager follows every press with a move.
  project->MouseDown(nullptr, platform::TMouseButton::mbLeft, platform::ssLeft, 168, 88);
  project->MouseMove(nullptr, platform::ssLeft, 131, 129);               // 0.75 and 0.25 units: rounded
  project->MouseUp(nullptr, platform::TMouseButton::mbLeft, 0, 0, 256);  // its bottom-left corner
  const std::vector<std::string> expected = {"d 10 -10 LButton", "r 10 -10 LButton", "r 1 0 LButton",
                                             "u -32 32 LButton"};
  EXPECT_EQ(runs, expected);
  EXPECT_TRUE(root->IsOverMiniMap(256, 256));
  EXPECT_FALSE(root->IsOverMiniMap(257, 100));
  EXPECT_FALSE(root->MiniMapUnderPointer() && root->ControlUnderPointer());
}

// The project and its game manager both hear of game mode; the create
// state runs once.
TEST_F(GuiRootTest, EnteringGameModeRunsTheCreateStateOnce) {
  root->StateCreateGUI = "Create";
  project->SetMode(TXProjectMode::pmNone);
  project->SetMode(TXProjectMode::pmRun);
  EXPECT_EQ(LinesOf("Create").size(), 1u);
}

TEST_F(GuiRootTest, TheButtonsOwnStateRunsInsteadOfTheRoots) {
  root->StateOnClickGUI = "Click";
  root->SetElementPressState(button, "Hint");
  EXPECT_EQ(root->GetElementPressState(button), "Hint");
  Click(20, 15);
  EXPECT_TRUE(LinesOf("Click").empty());
  EXPECT_EQ(LinesOf("Hint"), (std::vector<std::string>{"Hint d0", "Hint u0", "Hint c0"}));
  root->SetElementPressState(button, "NoSuchState");
  EXPECT_EQ(button->PressStateIndex, -1);
}

TEST_F(GuiRootTest, AnEventGoesToTheParentsStateWhenThatAcceptsIt) {
  // A panel with a state of its own holds a button; the root's click state
  // hands the event to the panel, whose state accepts it.
  TKRTBaseGuiControl* panel = root->AddNewElementByClassName("panel", "TXGuiLayer", nullptr, 0);
  ASSERT_NE(panel, nullptr);
  panel->PositionX = panel->PositionY = 100;
  panel->SetLogicWidth(100);
  panel->SetLogicHeight(50);
  TKRTBaseGuiControl* inner = root->AddNewElementByClassName("inner", "TXButton", panel, 3);
  ASSERT_NE(inner, nullptr);
  inner->HAlign = TKRTHAlign::halParentLeft;
  inner->VAlign = TKRTVAlign::valParentTop;
  inner->PositionX = inner->PositionY = 10;
  inner->SetLogicWidth(40);
  inner->SetLogicHeight(20);
  inner->Events = ControlEventBit(TKRTControlEvent::ceMouse);
  root->UpdateLayout();
  root->StateOnClickGUI = "Click";
  root->SetElementPressState(panel, "Enter");
  bool accept = true;
  std::vector<std::string> answers;
  rootProbeHook = [&](const std::string& word) {
    if (word == "Enter") {
      EXPECT_EQ(root->CurrentEventSender, inner);
      EXPECT_EQ(root->CurrentEventInfo(), "geClick");
      if (accept) root->AcceptEvent(panel);
    }
    if (word == "Click") {
      answers.push_back(root->EventToParent(inner) ? "parent" : "-");
      answers.push_back(root->EventToInherited(inner) ? "inherited" : "-");
      answers.push_back(root->IsEventAccepted(panel) ? "accepted" : "-");
    }
  };
  // The walk up the parents finds the panel's acceptance already listed,
  // so it answers false.
  Click(120, 115);
  accept = false;
  Click(120, 115);
  EXPECT_EQ(answers, (std::vector<std::string>{"parent", "-", "accepted", "-", "-", "-"}));
  // After the event the list is empty and nothing is handed on.
  EXPECT_FALSE(root->IsEventAccepted(panel));
  EXPECT_EQ(root->CurrentEventInfo(), "geNone");
  EXPECT_FALSE(root->EventToParent(inner));
}

TEST_F(GuiRootTest, AHintRunsOnceAfterTheWaitAndAMoveWithAButtonHeldCancelsIt) {
  root->StateOnHintGUI = "Hint";
  root->StateOnMouseMove = "Move";
  root->StateOnMouseEnterGUI = "Enter";
  project->MouseMove(nullptr, 0, 20, 15);
  EXPECT_EQ(LinesOf("Enter").size(), 1u);
  Frame(0.5);
  EXPECT_TRUE(LinesOf("Hint").empty());
  Frame(0.6);
  Frame(2.0);
  EXPECT_EQ(LinesOf("Hint").size(), 1u);
  EXPECT_EQ(root->StateMachine().GetValueByName("Tag"), "7");

  // Over the button again, this time moving with the left button held.
  project->MouseMove(nullptr, 0, 200, 200);
  project->MouseMove(nullptr, 0, 21, 15);
  project->MouseMove(nullptr, platform::ssLeft, 22, 15);
  Frame(1.5);
  EXPECT_EQ(LinesOf("Hint").size(), 1u);
  // Every move ran the move state.
  EXPECT_EQ(LinesOf("Move").size(), 4u);

  // Outside game mode the frame step runs no hint.
  project->MouseMove(nullptr, 0, 200, 200);
  project->MouseMove(nullptr, 0, 23, 15);
  project->SetMode(TXProjectMode::pmNone);
  Frame(1.5);
  EXPECT_EQ(LinesOf("Hint").size(), 1u);
}

namespace {

// A control that takes keys and writes down what reaches it.
class RootKeyJournal : public TKRTBaseGuiControl {
 public:
  ENGINE_SCENE_OBJECT(RootKeyJournal)
  using TKRTBaseGuiControl::TKRTBaseGuiControl;
  std::vector<std::string> seen;
  void DoKeyDown(uint16_t& key, platform::TShiftState) override { seen.push_back("down " + std::to_string(key)); }
  void DoKeyRepeat(uint16_t& key, platform::TShiftState) override { seen.push_back("repeat " + std::to_string(key)); }
  void DoKeyUp(uint16_t& key, platform::TShiftState) override { seen.push_back("up " + std::to_string(key)); }
  void DoKeyPress(char& key) override { seen.push_back("char " + std::to_string(int(key))); }
};

}  // namespace

// With a repeat delay of 0.1 s a held key reaches the focused control as
// one down and one repeat (with its character) at once, then a repeat after
// 1 s and every 0.1 s; a printable key wins over a control key; the key
// let go goes up when another comes down, the last once no key is held. Without a focused control the held keys
// run the key state as repeats whenever the delay runs out.
TEST_F(GuiRootTest, AHeldKeyReachesTheFocusedControlAsDownRepeatsAndUp) {
  TKRTKeyboard::ResetKeys();
  root->KeyRepeatDelay = 0.1f;
  auto* field = root->TopLayer()->CreateChild<RootKeyJournal>();
  field->Events = ControlEventBit(TKRTControlEvent::ceKeyPress) | ControlEventBit(TKRTControlEvent::ceFocuseAble);
  field->SetFocused(true);
  ASSERT_TRUE(field->IsFocused());
  uint16_t space = platform::VK_SPACE, enter = platform::VK_RETURN;
  project->KeyDown(nullptr, space, 0);
  // Frame lengths chosen so that the countdown lands on 0 exactly.
  struct Step {
    float dt;
    std::vector<std::string> added;
  };
  const std::vector<Step> steps = {
      {0.5f, {"down 32", "repeat 32", "char 32"}},  // at once
      {0.5f, {}},                                   // 1 s counted down
      {0.1f, {"repeat 32", "char 32"}},             // the delay then runs from here
      {0.05f, {"repeat 32", "char 32"}},
      {0.05f, {}},
      {0.05f, {"repeat 32", "char 32"}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    field->seen.clear();
    Frame(steps[i].dt);
    EXPECT_EQ(field->seen, steps[i].added) << "frame " << i;
  }
  // Enter held as well: the printable space stays the key. Space let go:
  // it goes up to the control and Enter comes down.
  project->KeyDown(nullptr, enter, 0);
  field->seen.clear();
  Frame(0.05f);
  EXPECT_EQ(field->seen, std::vector<std::string>{});
  project->KeyUp(nullptr, space, 0);
  Frame(0.05f);
  EXPECT_EQ(field->seen, (std::vector<std::string>{"up 32", "down 13", "repeat 13", "char 13"}));
  EXPECT_EQ(root->LastKey, 13);
  project->KeyUp(nullptr, enter, 0);
  field->seen.clear();
  Frame(0.05f);
  Frame(0.05f);
  EXPECT_EQ(field->seen, (std::vector<std::string>{"up 13"}));
  EXPECT_EQ(root->LastKey, 0);

  // No focused control: the key state, down at once and repeated by the
  // frame step.
  field->SetFocused(false);
  root->StateOnKeyDown = "Down";
  root->KeyRepeatTimeLeft = 0;
  project->KeyDown(nullptr, space, 0);
  ASSERT_EQ(LinesOf("Down").size(), 1u);
  EXPECT_EQ(LinesOf("Down")[0].substr(0, 6), "Down d");
  EXPECT_EQ(root->StateMachine().GetValueByName("Tag"), "32");
  EXPECT_EQ(root->StateMachine().GetValueByName("Status"), "key");
  Frame(0.05f);
  Frame(0.05f);
  EXPECT_EQ(LinesOf("Down").size(), 2u);  // one repeat: the second frame counts down
  EXPECT_EQ(LinesOf("Down").back().substr(0, 6), "Down r");
  project->KeyUp(nullptr, space, 0);
  EXPECT_EQ(LinesOf("Down").back().substr(0, 6), "Down u");
  EXPECT_EQ(field->seen, (std::vector<std::string>{"up 13"})) << "the control without the focus hears nothing more";
  TKRTKeyboard::ResetKeys();
}

TEST_F(GuiRootTest, ControlsFreedDirectlyLeaveNoReference) {
  root->StateOnClickGUI = "Click";
  Click(20, 15);
  // Out and in again: the button is the hint's control.
  project->MouseMove(nullptr, 0, 200, 200);
  project->MouseMove(nullptr, 0, 20, 15);
  const int32_t handle = std::stoi(root->StateMachine().GetValueByName("ElementHandle"));
  ASSERT_EQ(root->LastPressTarget, button);
  ASSERT_EQ(root->HintControl, button);
  root->CaptureControl = button;
  delete button;
  EXPECT_EQ(root->LastPressTarget, nullptr);
  EXPECT_EQ(root->PressCount, 0);
  EXPECT_EQ(root->HintControl, nullptr);
  EXPECT_EQ(root->CaptureControl, nullptr);
  EXPECT_EQ(FindScriptObject(handle), nullptr);
  // The hint step after the wait finds nothing to read.
  root->StateOnHintGUI = "Hint";
  Frame(2.0);
  EXPECT_TRUE(LinesOf("Hint").empty());

  // ClearAll frees what the layers hold; the layers stay.
  TKRTBaseGuiControl* other = root->AddNewElementByClassName("x", "TXButton", root->MiddleLayer(), 1);
  ASSERT_NE(other, nullptr);
  root->ClearAll();
  EXPECT_EQ(root->TopLayer()->GetChildCount(), 0);
  EXPECT_EQ(root->MiddleLayer()->GetChildCount(), 0);
  EXPECT_EQ(root->GetChildCount(), 4);  // the minimap and the three layers
  EXPECT_EQ(root->AddNewElementByClassName("y", "TXNoSuchClass", nullptr, 0), nullptr);
}

TEST_F(GuiRootTest, TheSetupFileKeepsOrResetsItsKeys) {
  RootCurrentFolder current(folder.Path());
  test::WriteWholeFile(folder / "a.cfg",
                       "section.begin\n   StateMachineFileName = gui.txt\n   StateOnClickGUI = Clicked\n"
                       "   KeyRepeatDelay = 0.1\n   ProgressInterval = 50\n   FStateOnAfterSaveMap = Saved\n"
                       "   DefaultCursorIndex = 3\nsection.end\n");
  test::WriteWholeFile(folder / "b.cfg",
                       "section.begin\n   StateMachineFileName = gui.txt\n   StateOnPressGUI = Pressed\nsection.end\n");
  const auto machine = [](const char* state) {
    return std::string("section.begin\n   Name = ") + state + "\n   Code : struct.begin\n      [*] = ;GuiRootProbe('" +
           state + "');\n   struct.end\nsection.end\n";
  };
  test::WriteWholeFile(folder / "gui.txt", machine("First"));
  root->Cursor = 5;
  root->LoadSetup(folder / "a.cfg");
  EXPECT_EQ(root->StateOnClickGUI, "Clicked");
  EXPECT_EQ(root->StateOnAfterSaveMap, "Saved");
  EXPECT_FLOAT_EQ(root->KeyRepeatDelay, 0.1f);
  EXPECT_EQ(root->ProgressInterval, 50);
  EXPECT_EQ(root->DefaultCursorIndex, 3);
  EXPECT_EQ(root->Cursor, 0);
  EXPECT_GE(root->StateMachine().IndexOfState("First"), 0);
  // New elements without a cursor of their own take the default.
  EXPECT_EQ(root->AddNewElementByClassName("c", "TXButton", nullptr, 0)->Cursor, 3);

  // Every read reloads the machine, also under the same name; missing
  // state names and delays keep their values, the interval and the
  // default cursor do not.
  test::WriteWholeFile(folder / "gui.txt", machine("Second"));
  root->LoadSetup(folder / "b.cfg");
  EXPECT_GE(root->StateMachine().IndexOfState("Second"), 0);
  EXPECT_EQ(root->StateMachine().IndexOfState("First"), -1);
  EXPECT_EQ(root->StateOnClickGUI, "Clicked");
  EXPECT_EQ(root->StateOnPressGUI, "Pressed");
  EXPECT_FLOAT_EQ(root->KeyRepeatDelay, 0.1f);
  EXPECT_EQ(root->ProgressInterval, 1000);
  EXPECT_EQ(root->DefaultCursorIndex, 0);

  // A missing file changes nothing; a machine outside the data tree is
  // refused and the loaded one stays.
  root->LoadSetup(folder / "none.cfg");
  EXPECT_EQ(root->StateOnPressGUI, "Pressed");
  test::WriteWholeFile(folder / "c.cfg", "section.begin\n   StateMachineFileName = ../gui.txt\nsection.end\n");
  root->LoadSetup(folder / "c.cfg");
  EXPECT_GE(root->StateMachine().IndexOfState("Second"), 0);
}

TEST_F(GuiRootTest, TheMapSectionRunsItsStatesAndRefusesBadNames) {
  RootCurrentFolder current(folder.Path());
  root->StateOnBeforeSaveMap = "BeforeSave";
  root->StateOnAfterSaveMap = "AfterSave";
  root->StateOnBeforeLoadMap = "BeforeLoad";
  root->StateOnAfterLoadMap = "AfterLoad";
  root->SetupFileName = "setup.cfg";
  TMemoryStream stream;
  root->SaveToMapStream(stream);
  const std::string expected = std::string("\x09\0\0\0setup.cfg", 13) + std::string(8, '\0');
  ASSERT_EQ(stream.Size(), int64_t(expected.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), expected.size()), expected);
  ASSERT_EQ(rootProbeLines.size(), 2u);
  EXPECT_EQ(rootProbeLines[0].rfind("BeforeSave ", 0), 0u);
  EXPECT_EQ(rootProbeLines[1].rfind("AfterSave ", 0), 0u);

  // Read back, the name is loaded as the setup file.
  test::WriteWholeFile(folder / "setup.cfg", "section.begin\n   StateOnClickGUI = FromMap\nsection.end\n");
  root->SetupFileName.clear();
  rootProbeLines.clear();
  stream.SetPosition(0);
  root->LoadFromMapStream(stream);
  EXPECT_EQ(root->StateOnClickGUI, "FromMap");
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(LinesOf("BeforeLoad").size(), 1u);
  EXPECT_EQ(LinesOf("AfterLoad").size(), 1u);
  EXPECT_EQ(rootProbeLines.front().rfind("BeforeLoad", 0), 0u);

  // Maps come from other players: a length beyond the stream or the cap,
  // a negative one, a name climbing out of the data tree or an absolute
  // one is ignored; the after-load state still runs.
  test::WriteWholeFile(folder / "bad.cfg", "section.begin\n   StateOnClickGUI = Bad\nsection.end\n");
  struct Case {
    int32_t length;
    std::string name;
  };
  const Case cases[] = {{1 << 30, ""},
                        {MaxGuiSetupNameLength + 1, std::string(MaxGuiSetupNameLength + 1, 'a')},
                        {-5, ""},
                        {10, "../bad.cfg"},
                        {int32_t((folder / "bad.cfg").size()), folder / "bad.cfg"}};
  for (const Case& c : cases) {
    TMemoryStream bad;
    bad.WriteValue<int32_t>(c.length);
    bad.WriteBuffer(c.name.data(), int64_t(c.name.size()));
    bad.WriteBuffer(std::string(8, '\0').data(), 8);
    bad.SetPosition(0);
    rootProbeLines.clear();
    root->LoadFromMapStream(bad);
    EXPECT_EQ(root->StateOnClickGUI, "FromMap") << c.length;
    EXPECT_EQ(LinesOf("AfterLoad").size(), 1u) << c.length;
  }
}

TEST_F(GuiRootTest, AMapSavedAndLoadedThroughTheProjectRunsTheGuiStatesInOrder) {
  root->StateOnBeforeSaveMap = "BeforeSave";
  root->StateOnAfterSaveMap = "AfterSave";
  root->StateOnBeforeLoadMap = "BeforeLoad";
  root->StateOnAfterLoadMap = "AfterLoad";
  root->StateOnAfterFullLoadMap = "AfterFullLoad";
  TMemoryStream stream;
  project->SaveGameMapToStream(&stream);
  EXPECT_EQ(LinesOf("BeforeSave").size(), 1u);
  EXPECT_EQ(LinesOf("AfterSave").size(), 1u);
  rootProbeLines.clear();
  stream.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&stream, "", false));
  std::vector<std::string> words;
  for (const std::string& line : rootProbeLines) words.push_back(line.substr(0, line.find(' ')));
  const std::vector<std::string> order = {"BeforeLoad", "AfterLoad", "AfterFullLoad"};
  std::vector<std::string> mapWords;
  for (const std::string& w : words)
    if (w == "BeforeLoad" || w == "AfterLoad" || w == "AfterFullLoad") mapWords.push_back(w);
  EXPECT_EQ(mapWords, order);
}

TEST_F(GuiRootTest, TriggersSetTheirRegisters) {
  // The command check: true without a state; the state's answer otherwise.
  TXCmds commands;
  TXCmd* command = commands.AddCmd();
  TXCmd* second = commands.AddCmd();
  EXPECT_TRUE(root->ConfirmCommand(command));
  root->StateOnBeforeCmdExecute = "Refuse";
  EXPECT_FALSE(root->ConfirmCommand(second));
  EXPECT_EQ(root->StateMachine().GetValueByName("Tag"), "1");
  root->StateOnBeforeCmdExecute = "Hint";
  EXPECT_TRUE(root->ConfirmCommand(command));
  EXPECT_EQ(ScriptRegisters().StateMachineResult, 1);

  // The wheel: false without a state.
  EXPECT_FALSE(root->MouseWheelEvent(120));
  EXPECT_EQ(root->WheelDelta, 120);
  root->StateOnMouseWheel = "Wheel";
  EXPECT_TRUE(root->MouseWheelEvent(-120));
  EXPECT_EQ(LinesOf("Wheel").size(), 1u);

  // The minimap: the phase, the button and the map point.
  ASSERT_NE(dynamic_cast<TXMiniMap*>(root->MiniMap()), nullptr);
  dynamic_cast<TXMiniMap*>(root->MiniMap())->SetMapSize(0, 0);
  root->StateOnPressMiniMap = "MiniMap";
  struct MiniMapCase {
    int32_t code;
    platform::TMouseButton button;
    platform::TShiftState shift;
    const char* press;
    const char* key;
    const char* dbl;
  };
  const MiniMapCase miniMapCases[] = {
      {MiniMapPress, platform::TMouseButton::mbLeft, 0, "d", "LButton", "0"},
      {MiniMapMove, platform::TMouseButton::mbRight, platform::ssDouble, "r", "RButton", "1"},
      {MiniMapRelease, platform::TMouseButton::mbMiddle, 0, "u", "MButton", "0"},
  };
  for (const MiniMapCase& c : miniMapCases) {
    root->MiniMapEvent(c.code, int32_t(c.button) | (int32_t(c.shift) << 8), 12, 34);
    EXPECT_EQ(root->StateMachine().GetValueByName("Press"), c.press);
    EXPECT_EQ(root->StateMachine().GetValueByName("Key"), c.key);
    EXPECT_EQ(root->StateMachine().GetValueByName("Double"), c.dbl);
    // The render tree's minimap turns the pixel into a map point; without a
    // map size there is none.
    EXPECT_EQ(root->StateMachine().GetValueByName("X"), "0");
    EXPECT_EQ(root->StateMachine().GetValueByName("Y"), "0");
  }
  EXPECT_EQ(LinesOf("MiniMap").size(), 3u);

  // LAN events: the code, and the tag for the codes that carry one.
  root->StateOnLanChange = "Lan";
  struct LanCase {
    int32_t code, tag;
    const char* tagAfter;
  };
  const LanCase lanCases[] = {{1, 5, "previous"}, {2, 8, "8"}, {4, 3, "3"}, {7, 0, "0"}, {9, 6, "previous"}};
  for (const LanCase& c : lanCases) {
    root->StateMachine().SetValueByName("Tag", "previous");
    root->LanEvent(c.code, c.tag);
    EXPECT_EQ(root->StateMachine().GetValueByName("LanEvent"), std::to_string(c.code));
    EXPECT_EQ(root->StateMachine().GetValueByName("Tag"), c.tagAfter) << c.code;
  }
  EXPECT_EQ(LinesOf("Lan").size(), 5u);
}

}  // namespace

// ---------------------------------------------------------------------------
// Short-cuts, deferred frees, queued and delayed states

namespace {

// A key event through the project and its game manager: "+17" down, "-17"
// up.
void RootKeyEvent(TXProject& project, const std::string& op) {
  uint16_t key = uint16_t(std::stoi(op.substr(1)));
  platform::TShiftState shift = TKRTKeyboard::GetModifierFlags();
  if (op[0] == '+')
    project.KeyDown(nullptr, key, shift);
  else
    project.KeyUp(nullptr, key, shift);
}

}  // namespace

// One table of key sequences pushed as key events into registered
// short-cuts: masks, release and double presses; registrations that name
// nothing are ignored.
TEST_F(GuiRootTest, ShortCutsRunTheirStatesByKeysAndMasks) {
  root->StateMachine().AddScriptState("Short", "GuiRootProbe('Short');");
  const int ctrl = 17, shift = 16, alt = 18, s = 'S';
  struct Case {
    const char* what;
    const char* keyText;
    const char* mask;  // nullptr: the default mask
    TXShortCutMode mode;
    std::vector<std::string> ops;
    std::vector<std::string> lines;
  };
  auto down = [](int k) { return "+" + std::to_string(k); };
  auto up = [](int k) { return "-" + std::to_string(k); };
  const Case cases[] = {
      {"no mask: Shift held as well blocks",
       "CTRL+S",
       nullptr,
       TXShortCutMode::spiDown,
       {down(ctrl), down(shift), down(s)},
       {}},
      {"no mask: Ctrl+S alone", "CTRL+S", nullptr, TXShortCutMode::spiDown, {down(ctrl), down(s)}, {"Short d0"}},
      {"mask Ctrl and Alt: Shift may be held",
       "CTRL+S",
       "CTRL+ALT",
       TXShortCutMode::spiDown,
       {down(ctrl), down(shift), down(s)},
       {"Short d0"}},
      {"mask Ctrl and Alt: Alt may not",
       "CTRL+S",
       "CTRL+ALT",
       TXShortCutMode::spiDown,
       {down(ctrl), down(alt), down(s)},
       {}},
      {"on release, once", "S", nullptr, TXShortCutMode::spiUp, {down(s), up(s), down(s)}, {"Short u0"}},
      {"twice within the window",
       "S",
       nullptr,
       TXShortCutMode::spiDown,
       {down(s), up(s), down(s), up(s)},
       {"Short d0", "Short d1"}},
  };
  for (const Case& c : cases) {
    TKRTKeyboard::ResetKeys();
    root->UnregisterAllShortCuts();
    root->LastPressTarget = nullptr;
    rootProbeLines.clear();
    root->RegisterShortCut(c.keyText, c.mask ? c.mask : DefaultShortCutMask, false, 5, "Short", "save", c.mode);
    ASSERT_EQ(root->ShortCutCount(), 1) << c.what;
    for (const std::string& op : c.ops) RootKeyEvent(*project, op);
    EXPECT_EQ(rootProbeLines, c.lines) << c.what;
    if (!c.lines.empty()) {
      EXPECT_EQ(root->StateMachine().GetValueByName("Status"), "shortcut");
      EXPECT_EQ(root->StateMachine().GetValueByName("Name"), "save");
      EXPECT_EQ(root->StateMachine().GetValueByName("Key"), c.keyText);
      EXPECT_EQ(root->StateMachine().GetValueByName("Tag"), "5");
    }
  }
  TKRTKeyboard::ResetKeys();

  // Registrations that name nothing are ignored; a name already there (in
  // any case) is updated.
  root->UnregisterAllShortCuts();
  root->RegisterShortCut("S", DefaultShortCutMask, false, 0, "Short", "", TXShortCutMode::spiDown);
  root->RegisterShortCut("S", DefaultShortCutMask, false, 0, "  ", "a", TXShortCutMode::spiDown);
  root->RegisterShortCut("S", DefaultShortCutMask, false, 0, "Short", "b", TXShortCutMode::spiNone);
  EXPECT_EQ(root->ShortCutCount(), 0);
  // A key name the table does not hold makes a short-cut of key 0, down
  // whenever its modifiers are as it asks.
  root->RegisterShortCut("NOSUCHKEY", DefaultShortCutMask, false, 0, "Short", "c", TXShortCutMode::spiDown);
  ASSERT_NE(root->FindShortCut("c"), nullptr);
  EXPECT_EQ(root->FindShortCut("c")->Key, 0);
  root->UnregisterShortCut("C");
  root->RegisterShortCut("S", DefaultShortCutMask, false, 0, "Short", "Save", TXShortCutMode::spiDown);
  root->RegisterShortCut("F2", DefaultShortCutMask, false, 9, "Short", "SAVE", ShortCutModeFromName("SPIUP"));
  ASSERT_EQ(root->ShortCutCount(), 1);
  EXPECT_EQ(root->FindShortCut("save")->Key, 113);
  EXPECT_EQ(root->FindShortCut("save")->Mode, TXShortCutMode::spiUp);
  rootProbeLines.clear();
  root->EmulateShortCut("save");
  root->EmulateShortCut("nosuch");
  EXPECT_EQ(rootProbeLines, (std::vector<std::string>{"Short u0"}));
  root->UnregisterShortCut("SAVE");
  EXPECT_EQ(root->FindShortCut("save"), nullptr);
}

// A repeat short-cut with the default delay (0.2 s) runs on the press,
// again after 2 s and then every 0.2 s while held; the release stops it.
// A focused control that takes keys leaves only the IgnoreFocus ones.
TEST_F(GuiRootTest, RepeatShortCutsRepeatWhileHeldAndTheFocusLeavesOnlyTheirOwn) {
  root->StateMachine().AddScriptState("Short", "GuiRootProbe('Short');");
  TKRTKeyboard::ResetKeys();
  root->RegisterShortCut("R", DefaultShortCutMask, false, 0, "Short", "again", TXShortCutMode::spiRepeat);
  RootKeyEvent(*project, "+82");
  EXPECT_EQ(rootProbeLines, (std::vector<std::string>{"Short r0"}));
  const std::pair<float, size_t> frames[] = {{1.0f, 1}, {1.0f, 1}, {0.2f, 2}, {0.2f, 3},
                                             {0.1f, 4}, {0.1f, 4}, {0.1f, 5}};
  for (auto [dt, runs] : frames) {
    Frame(dt);
    EXPECT_EQ(rootProbeLines.size(), runs) << "after a frame of " << dt;
  }
  RootKeyEvent(*project, "-82");
  Frame(0.2f);
  Frame(0.2f);
  EXPECT_EQ(rootProbeLines.size(), 5u);

  root->UnregisterAllShortCuts();
  root->StateMachine().AddScriptState("Focused", "GuiRootProbe('Focused');");
  root->RegisterShortCut("F2", DefaultShortCutMask, false, 0, "Short", "plain", TXShortCutMode::spiDown);
  root->RegisterShortCut("F3", DefaultShortCutMask, true, 0, "Focused", "always", TXShortCutMode::spiDown);
  auto* field = root->TopLayer()->CreateChild<RootKeyJournal>();
  field->Events = ControlEventBit(TKRTControlEvent::ceKeyPress) | ControlEventBit(TKRTControlEvent::ceFocuseAble);
  field->SetFocused(true);
  rootProbeLines.clear();
  for (const char* op : {"+113", "-113", "+114", "-114"}) RootKeyEvent(*project, op);
  EXPECT_EQ(rootProbeLines, (std::vector<std::string>{"Focused d0"}));
  TKRTKeyboard::ResetKeys();
}

// A mouse short-cut fires on a press over the world, not over a control.
TEST_F(GuiRootTest, AMouseButtonShortCutFiresOnAPressOverTheWorldOnly) {
  root->StateMachine().AddScriptState("Short", "GuiRootProbe('Short');");
  TKRTKeyboard::ResetKeys();
  root->RegisterShortCut("LBUTTON", DefaultShortCutMask, false, 2, "Short", "world", TXShortCutMode::spiDown);
  Click(20, 15);  // the button
  EXPECT_TRUE(rootProbeLines.empty());
  Click(500, 400);  // the world
  EXPECT_EQ(rootProbeLines, (std::vector<std::string>{"Short d0"}));
  EXPECT_EQ(root->StateMachine().GetValueByName("Key"), "LBUTTON");
  EXPECT_FALSE(root->FindShortCut("world")->Down) << "the release let it go";
  TKRTKeyboard::ResetKeys();
}

// A press state that frees its own button through DelayFree: hidden and
// out of the tree at once, the release goes nowhere, and the next frame
// step frees it. Timed frees wait for their time; one freed before its
// time leaves no entry behind.
TEST_F(GuiRootTest, ControlsFreedLaterLeaveTheEventAndTheTreeSafely) {
  root->StateOnPressGUI = "Press";
  root->StateOnUnPressGUI = "UnPress";
  root->StateOnClickGUI = "Click";
  rootProbeHook = [this](const std::string& word) {
    if (word == "Press") root->DelayFree(button);
  };
  Click(20, 15);
  rootProbeHook = nullptr;
  EXPECT_EQ(rootProbeLines, (std::vector<std::string>{"Press d0"}));
  EXPECT_FALSE(button->Visible());
  EXPECT_EQ(button->Parent(), nullptr);
  EXPECT_EQ(root->CountDelayFree(), 1);
  root->DelayFree(button);  // queued once
  EXPECT_EQ(root->CountDelayFree(), 1);
  EXPECT_EQ(root->LastPressTarget, nullptr);
  project->SetMode(TXProjectMode::pmNone);  // frees also outside game mode
  Frame(0.1);
  EXPECT_EQ(root->CountDelayFree(), 0);
  project->SetMode(TXProjectMode::pmRun);

  TKRTBaseGuiControl* panel = root->AddNewElementByClassName("panel", "TXGuiLayer", nullptr, 0);
  TKRTBaseGuiControl* inner = root->AddNewElementByClassName("inner", "TXButton", panel, 0);
  root->DelayTimeFree(panel, 1.0f);
  EXPECT_TRUE(root->IsDelayTimeFree(inner));
  root->RemoveDelayTimeFree(panel);
  EXPECT_FALSE(root->IsDelayTimeFree(panel));
  root->DelayTimeFree(panel, 1.0f);
  root->DelayTimeFree(inner, 0.1f);  // inside a queued one: ignored
  Frame(0.5);
  EXPECT_EQ(root->TopLayer()->FindChildByName("panel"), panel);
  Frame(0.6);
  EXPECT_EQ(root->TopLayer()->FindChildByName("panel"), nullptr);

  TKRTBaseGuiControl* other = root->AddNewElementByClassName("other", "TXButton", nullptr, 0);
  root->DelayTimeFree(other, 1.0f);
  root->ClearAll();
  EXPECT_EQ(root->CountDelayTimeFree(), 0);  // the entry went with the control
  Frame(2.0);
}

// Queued states run at the next frame step in every mode, front
// insertions first, unique ones once; names queued meanwhile run in the
// same pass, but a state that queues itself again waits for the next.
TEST_F(GuiRootTest, QueuedStatesRunAtTheNextFrameStep) {
  root->StateMachine().AddScriptState("Again", "GuiRootProbe('Again');");
  root->StateMachine().AddScriptState("Later", "GuiRootProbe('Later');");
  rootProbeHook = [this](const std::string& word) {
    if (word != "Again") return;
    root->QueueState("Again", false, false);
    root->QueueState("Later", true, false);
  };
  root->QueueState("Hint", false, false);
  root->QueueState("Again", false, false);
  root->QueueState("Move", false, true);
  root->QueueState("hint", true, false);
  EXPECT_EQ(root->CountQueuedStates(), 3);
  EXPECT_EQ(root->FindQueuedState("HINT"), 1);
  EXPECT_EQ(root->QueuedState(0), "Move");
  project->SetMode(TXProjectMode::pmNone);
  auto words = [] {
    std::vector<std::string> w;
    for (const std::string& line : rootProbeLines) w.push_back(line.substr(0, line.find(' ')));
    return w;
  };
  Frame(0.1);
  EXPECT_EQ(words(), (std::vector<std::string>{"Move", "Hint", "Again", "Later"}));
  EXPECT_EQ(root->CountQueuedStates(), 1);
  rootProbeLines.clear();
  Frame(0.1);
  EXPECT_EQ(words(), (std::vector<std::string>{"Again", "Later"}));
  rootProbeHook = nullptr;
  root->QueueState("Hint", false, false);
  root->RemoveQueuedState("AGAIN");
  EXPECT_EQ(root->CountQueuedStates(), 1);
  root->ClearStateQueue();
  EXPECT_EQ(root->CountQueuedStates(), 0);
}

// Delayed states of 1.0 s and 0.5 s: the second runs first and is the
// next one until it has run; a state added by a running delayed state is
// counted from the next step; nothing counts down outside game mode.
TEST_F(GuiRootTest, DelayedStatesRunWhenTheirTimeIsUp) {
  rootProbeHook = [this](const std::string& word) {
    if (word == "Move") root->AddDelayedState("Enter", 0.0f, false);
  };
  EXPECT_EQ(root->AddDelayedState("Hint", 1.0f, false), 0);
  EXPECT_EQ(root->AddDelayedState("Move", 0.5f, false), 1);
  EXPECT_EQ(root->NextDelayedStateIndex(), 1);
  EXPECT_EQ(root->NextDelayedStateName(), "Move");
  EXPECT_FLOAT_EQ(root->NextDelayedStateTime(), 0.5f);
  Frame(0.25);
  EXPECT_TRUE(rootProbeLines.empty());
  EXPECT_EQ(root->NextDelayedStateIndex(), 1);
  Frame(0.25);
  EXPECT_EQ(LinesOf("Move").size(), 1u);
  EXPECT_TRUE(LinesOf("Enter").empty()) << "added during the step: counted from the next";
  EXPECT_EQ(root->NextDelayedStateName(), "Enter");
  Frame(0.25);
  EXPECT_EQ(LinesOf("Enter").size(), 1u);
  EXPECT_TRUE(LinesOf("Hint").empty());
  Frame(0.25);
  EXPECT_EQ(LinesOf("Hint").size(), 1u);
  EXPECT_EQ(root->CountDelayedStates(), 0);
  EXPECT_EQ(root->NextDelayedStateIndex(), -1);
  rootProbeHook = nullptr;

  EXPECT_EQ(root->AddDelayedState("Hint", 0.1f, true), 0);
  EXPECT_EQ(root->AddDelayedState("hint", 2.0f, true), 0);
  EXPECT_FLOAT_EQ(root->GetDelayedState(0)->Time, 2.0f);
  project->SetMode(TXProjectMode::pmNone);
  Frame(5.0);
  EXPECT_EQ(root->CountDelayedStates(), 1);
  project->SetMode(TXProjectMode::pmRun);
  rootProbeLines.clear();
  root->DeleteDelayedState(3, true);
  EXPECT_TRUE(rootProbeLines.empty());
  root->AddDelayedState("Move", 1.0f, false);
  root->DeleteDelayedState(0, true);
  EXPECT_EQ(LinesOf("Hint").size(), 1u);
  EXPECT_EQ(root->FindDelayedState("move"), 0);
  root->ClearDelayedStates(true);
  EXPECT_EQ(LinesOf("Move").size(), 1u);
  EXPECT_EQ(root->CountDelayedStates(), 0);
}

// A camera control over the button takes the pointer's moves but lets the
// press reach the button, which then holds the pointer.
TEST_F(GuiRootTest, ACameraControlAboveAButtonTakesMovesButNotPresses) {
  root->StateOnPressGUI = "Press";
  TKRTBaseGuiControl* strip = root->AddNewElementByClassName("strip", "TXGUICameraControl", nullptr, 0);
  ASSERT_NE(strip, nullptr);
  strip->PositionX = strip->PositionY = 0;
  strip->SetLogicWidth(100);
  strip->SetLogicHeight(40);
  strip->Events = ControlEventBit(TKRTControlEvent::ceMouse);
  root->UpdateLayout();
  project->MouseMove(nullptr, 0, 20, 15);
  EXPECT_EQ(root->GuiState()->HoverControl, strip);
  project->MouseDown(nullptr, platform::TMouseButton::mbLeft, platform::ssLeft, 20, 15);
  EXPECT_EQ(root->GuiState()->HoverControl, button);
  EXPECT_EQ(LinesOf("Press").size(), 1u);
  project->MouseUp(nullptr, platform::TMouseButton::mbLeft, 0, 20, 15);
  project->MouseMove(nullptr, 0, 300, 300);
  EXPECT_NE(root->GuiState()->HoverControl, strip);
}

// Each game frame the cursor layer shows the cursor of the element under
// the mouse, else the root's, with 0 standing for the default cursor; the
// editor shows cursor 0. The layer holds the resource's cursor list.
TEST_F(GuiRootTest, TheCursorIndexFollowsTheElementUnderTheMouse) {
  auto* layer = dynamic_cast<TXCursorLayer*>(project->CursorLayer());
  ASSERT_NE(layer, nullptr);
  TXGuiResources* resources = ResourceGuiResources(project->Resource());
  ASSERT_NE(resources, nullptr);
  EXPECT_EQ(layer->Cursors(), &resources->CursorsCollection());
  EXPECT_EQ(layer->Viewer(), &project->Viewer());
  root->DefaultCursorIndex = 9;
  struct Case {
    const char* what;
    int32_t buttonCursor, rootCursor, x, y, want;
  };
  const Case cases[] = {
      {"the button's own", 5, 2, 20, 15, 5},
      {"a negative one gives the root's", -1, 2, 20, 15, 2},
      {"the root's 0 gives the default", -1, 0, 20, 15, 9},
      {"the button's 0 gives the default", 0, 2, 20, 15, 9},
      {"nothing under the mouse", 5, 3, 300, 300, 3},
  };
  double time = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    button->Cursor = c.buttonCursor;
    root->Cursor = c.rootCursor;
    project->MouseMove(nullptr, 0, c.x, c.y);
    project->CadencerProgress(nullptr, 0.02, time += 0.02);
    EXPECT_EQ(layer->CursorIndex(), c.want);
  }
  project->SetMode(TXProjectMode::pmEdit);
  EXPECT_EQ(layer->CursorIndex(), 0);
}

// A picture put into a button material by name; an unknown name does
// nothing. (The pixels are checked on a GL context.)
TEST_F(GuiRootTest, APictureGoesIntoAButtonMaterialByName) {
  ASSERT_NE(root->ButtonCollection(), nullptr);
  TKRTMaterialLibrary* library = root->ButtonCollection()->MaterialLibrary();
  TKRTLibMaterial* material = library->Materials().AddItem();
  material->SetName("portrait");
  material->Material().Texture().SetImageClassName("TKRTPicFileImage");
  material->Material().Texture().SetEnabled(false);
  TBitmapPixels pixels;
  pixels.Width = pixels.Height = 2;
  pixels.Pixels.assign(16, 200);
  TKRTPicture picture;
  picture.SetPixels(pixels);
  EXPECT_FALSE(root->LoadPictureToMaterial("nobody", picture));
  ASSERT_TRUE(root->LoadPictureToMaterial("portrait", picture));
  TKRTTexture& texture = material->Material().Texture();
  EXPECT_EQ(texture.ImageClassName(), "TKRTPersistentImage");
  EXPECT_TRUE(texture.Enabled());
  EXPECT_EQ(texture.Image()->GetWidth(), 2);
  // The render tree's minimap lends the image of its texture.
  auto* miniMap = dynamic_cast<TXMiniMap*>(root->MiniMap());
  ASSERT_NE(miniMap, nullptr);
  ASSERT_TRUE(root->MiniMapTextureToMaterial("portrait"));
  EXPECT_EQ(texture.ImageClassName(), "TKRTRefTextureImage");
  auto* ref = dynamic_cast<TKRTRefTextureImage*>(texture.Image());
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->ReferencedImage, miniMap->Material().Texture().Image());
}
