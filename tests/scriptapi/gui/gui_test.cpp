// The GUI family on the sample game's GUI root (sample_objects.h): the GUI
// machine's values and event-state names, the timed-execution list counted
// down by real frame steps, the delayed-state queue, the element tree,
// removal and freeing (also of the element whose own event runs), setup
// files in the save folder and the data tree, and the GUI's restart. The
// root is emptied first; the tests' states are added to the GUI machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "../api_fixture.h"
#include "../gui_fixture.h"
#include "../sample_objects.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "gui/controls/background.h"
#include "gui/controls/button.h"
#include "gui/layers/layer.h"
#include "gui/root/basecontrol.h"
#include "platform/paths.h"
#include "project/project.h"
#include "render/materials/material.h"
#include "scene/gui/guicontrols.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"
#include "scriptapi/gui/gui.h"

using namespace engine;

namespace {

using test::GuiScripts;

// ---------------------------------------------------------------------------
// Values and event-state names

TEST_F(GuiScripts, BoolValuesAreTrueForOneAndTrueInAnyCase) {
  // Only "1" and "true" in any case count as True; other text, the empty one included, reads as
  // False without an error.
  const std::pair<const char*, const char*> cases[] = {{"1", "True"},  {"TRUE", "True"}, {"true", "True"},
                                                       {"0", "False"}, {"yes", "False"}, {"", "False"}};
  for (auto [text, expected] : cases) {
    Lines(std::string("SetGUIValue('Flag', '") + text + "');");
    EXPECT_EQ(Str("BoolToStr(GetGUIBoolValue('Flag'))"), expected) << text;
  }
  EXPECT_EQ(Str("BoolToStr(GetGUIBoolValue('Missing'))"), "False");
  // A Boolean is stored as the text "1", so the integer getter can read it too: 12 + 1 gives the
  // 13 below.
  Lines("SetGUIBoolValue('Flag', True); SetGUIIntValue('Count', 12);");
  EXPECT_EQ(root->StateMachine().GetValueByName("Flag"), "1");
  EXPECT_EQ(Int("GetGUIIntValue('Count') + GetGUIIntValue('Flag')"), 13);
}

TEST_F(GuiScripts, EachEventStateNameIsSetAndReadAloneTheOthersUnchanged) {
  struct Pair {
    const char* setter;
    const char* getter;
    // A pointer to member lets one loop check the setter, the getter and the field behind them for
    // every row.
    std::string TXBaseControl::*field;
  };
  using R = TXBaseControl;
  // The camera rotation and camera distance fields each have two setters that share one getter, so
  // those fields stand in two rows.
  const std::vector<Pair> pairs = {
      {"SetGUIEventStateOnCreateGUI", "GetGUIEventStateOnCreateGUI", &R::StateCreateGUI},
      {"SetGUIEventStateOnDestroyGUI", "GetGUIEventStateOnDestroyGUI", &R::StateDestroyGUI},
      {"SetGUIEventStateOnUpdateGUI", "GetGUIEventStateOnUpdateGUI", &R::StateUpdateGUI},
      {"SetGUIEventStateOnPressGUI", "GetGUIEventStateOnPressGUI", &R::StateOnPressGUI},
      {"SetGUIEventStateOnUnPressGUI", "GetGUIEventStateOnUnPressGUI", &R::StateOnUnPressGUI},
      {"SetGUIEventStateOnClickGUI", "GetGUIEventStateOnClickGUI", &R::StateOnClickGUI},
      {"SetGUIEventStateOnMouseEnterGUI", "GetGUIEventStateOnMouseEnterGUI", &R::StateOnMouseEnterGUI},
      {"SetGUIEventStateOnMouseLeaveGUI", "GetGUIEventStateOnMouseLeaveGUI", &R::StateOnMouseLeaveGUI},
      {"SetGUIEventStateOnMouseMove", "GetGUIEventStateOnMouseMove", &R::StateOnMouseMove},
      {"SetGUIEventStateOnMouseDown", "GetGUIEventStateOnMouseDown", &R::StateOnMouseDown},
      {"SetGUIEventStateOnMouseUp", "GetGUIEventStateOnMouseUp", &R::StateOnMouseUp},
      {"SetGUIEventStateOnHintGUI", "GetGUIEventStateOnHintGUI", &R::StateOnHintGUI},
      {"SetGUIEventStateOnProcessSelection", "GetGUIEventStateOnProcessSelection", &R::StateOnProcessSelection},
      {"SetGUIEventStateOnBeginSelection", "GetGUIEventStateOnBeginSelection", &R::StateOnBeginSelection},
      {"SetGUIEventStateOnEndSelection", "GetGUIEventStateOnEndSelection", &R::StateOnEndSelection},
      {"SetGUIEventStateOnCameraRotate", "GetGUIEventStateOnCameraRotate", &R::StateOnCameraRotate},
      {"SetStateOnCameraRotate", "GetGUIEventStateOnCameraRotate", &R::StateOnCameraRotate},
      {"SetGUIEventStateOnCameraDistance", "GetGUIEventStateOnCameraDistance", &R::StateOnCameraDistance},
      {"SetStateOnCameraDistance", "GetGUIEventStateOnCameraDistance", &R::StateOnCameraDistance},
      {"SetGUIEventStateOnCmdExecute", "GetGUIEventStateOnCmdExecute", &R::StateOnCmdExecute},
      {"SetGUIEventStateOnBeforeCmdExecute", "GetGUIEventStateOnBeforeCmdExecute", &R::StateOnBeforeCmdExecute},
      {"SetGUIEventStateOnProgressGUI", "GetGUIEventStateOnProgressGUI", &R::StateProgressGUI},
      {"SetGUIEventStateOnPressMiniMap", "GetGUIEventStateOnPressMiniMap", &R::StateOnPressMiniMap},
      {"SetGUIEventStateOnResizeGUI", "GetGUIEventStateOnResizeGUI", &R::StateResizeGUI},
      {"SetGUIEventStateOnKeyDown", "GetGUIEventStateOnKeyDown", &R::StateOnKeyDown},
      {"SetGUIEventStateOnChange", "GetGUIEventStateOnChange", &R::StateOnChange},
      {"SetGUIEventStateOnLanChange", "GetGUIEventStateOnLanChange", &R::StateOnLanChange},
      {"SetGUIEventStateOnGUIHookEvent", "GetGUIEventStateOnGUIHookEvent", &R::StateOnGUIHookEvent},
      {"SetGUIEventStateOnBeforeLoadMap", "GetGUIEventStateOnBeforeLoadMap", &R::StateOnBeforeLoadMap},
      {"SetGUIEventStateOnAfterLoadMap", "GetGUIEventStateOnAfterLoadMap", &R::StateOnAfterLoadMap},
      {"SetGUIEventStateOnAfterFullLoadMap", "GetGUIEventStateOnAfterFullLoadMap", &R::StateOnAfterFullLoadMap},
      {"SetGUIEventStateOnBeforeSaveMap", "GetGUIEventStateOnBeforeSaveMap", &R::StateOnBeforeSaveMap},
      {"SetGUIEventStateOnAfterSaveMap", "GetGUIEventStateOnAfterSaveMap", &R::StateOnAfterSaveMap},
      {"SetGUIEventStateOnMouseWheel", "GetGUIEventStateOnMouseWheel", &R::StateOnMouseWheel},
  };
  // Every name field of the root, the wall-process one (no functions)
  // among them.
  std::vector<std::string R::*> fields;
  // Fields with two setters are listed once: 34 rows give 32 fields, and the wall-process one
  // added below makes 33.
  for (const Pair& p : pairs)
    if (std::find(fields.begin(), fields.end(), p.field) == fields.end()) fields.push_back(p.field);
  fields.push_back(&R::StateOnBeforeSWallProcess);
  ASSERT_EQ(fields.size(), 33u);
  for (const Pair& p : pairs) {
    // Each field gets its own text before every setter, so a write to the wrong field shows up
    // together with that field's index.
    for (size_t i = 0; i < fields.size(); ++i) root->*fields[i] = "keep" + std::to_string(i);
    Lines(std::string(p.setter) + "('Fresh');");
    EXPECT_EQ(Str(std::string(p.getter) + "()"), "Fresh") << p.setter;
    // Compares every field, not just the target: the one set must read "Fresh" and each other one
    // must still hold its own "keep" text.
    for (size_t i = 0; i < fields.size(); ++i)
      EXPECT_EQ(root->*fields[i], fields[i] == p.field ? "Fresh" : "keep" + std::to_string(i)) << p.setter << " " << i;
  }
}

// ---------------------------------------------------------------------------
// The timed-execution list over real frame steps

TEST_F(GuiScripts, TimedEntriesCountDownInGameFramesOnly) {
  AddLoggingStates({"A", "First", "Second", "Zero", "One", "Two", "Three"});
  // uniq True reuses the entry of that name, in any case.
  EXPECT_EQ(Int("GUIDelayTimeExecAdd('A', 1.0, True)"), 0);
  // Index 0 again: the entry of 'A' is reused and takes both the new spelling and the new time, as
  // the next check reads back.
  EXPECT_EQ(Int("GUIDelayTimeExecAdd('a', 0.5, True)"), 0);
  EXPECT_EQ(Lines("var s: String; var t: Float; GUIDelayTimeExecGet(0, s, t); ConsoleWriteln(s + ' ' + "
                  "FloatToStr(t) + ' ' + IntToStr(GUIDelayTimeExecCount));"),
            std::vector<std::string>{"a 0.5 1"});
  // With uniq False the same name is added a second time, at index 1.
  EXPECT_EQ(Int("GUIDelayTimeExecAdd('A', 1.0, False)"), 1);
  EXPECT_EQ(Int("GUIDelayTimeExecCount"), 2);
  // False drops the entries without running their states, which leaves an empty list for the next
  // part.
  Lines("GUIDelayTimeExecClear(False);");

  // Two entries expiring in one frame: the later index runs first.
  Lines("GUIDelayTimeExecAdd('First', 0.3, False); GUIDelayTimeExecAdd('Second', 0.3, False);");
  // Both entries have 0.3 s left; on a tie the lower index is given, although the later index will
  // run first.
  EXPECT_EQ(Int("GUIDelayTimeExecNextIndex"), 0) << "the first of equals";
  EXPECT_EQ(Str("GetGUIDelayExecuteState"), "First");
  // Read only to empty the record, so that the checks below see nothing but the runs of the frames
  // that follow.
  Ran();
  Frame(0.2);
  EXPECT_EQ(Ran(), "");
  // 0.4 s have passed in total, beyond the 0.3 s of both entries, so both expire in this one
  // frame.
  Frame(0.2);
  EXPECT_EQ(Ran(), "Second,First");
  EXPECT_EQ(Int("GUIDelayTimeExecCount"), 0);

  // A time of 0 runs at the next counted frame.
  Lines("GUIDelayExecuteState('Zero', 0);");
  // Even a time of 0 does not run the state inside the call that adds it; it waits for a frame.
  EXPECT_EQ(Ran(), "");
  Frame(0.01);
  EXPECT_EQ(Ran(), "Zero");

  // Clearing with evaluate runs from the first entry to the last.
  Lines(
      "GUIDelayTimeExecAdd('One', 5, False); GUIDelayTimeExecAdd('Two', 1, False); "
      "GUIDelayTimeExecAdd('Three', 3, False);");
  Ran();
  Lines("GUIDelayTimeExecClear(True);");
  // The order is that of the list, not of the times: 'Two' had the least time left but still runs
  // second.
  EXPECT_EQ(Ran(), "One,Two,Three");
  EXPECT_EQ(Int("GUIDelayTimeExecCount"), 0);

  // Outside the game nothing counts.
  Lines("GUIDelayTimeExecAdd('One', 0.5, False);");
  // The entry has 0.5 s left and the frame below lasts 1 s, so it would run if the edit mode
  // counted time.
  project->SetMode(TXProjectMode::pmEdit);
  Ran();
  Frame(1.0);
  EXPECT_EQ(Ran(), "");
  // The time is still the full 0.5. Index 7 is out of range, and the call then empties both
  // variables instead of leaving the values of the first read in them.
  EXPECT_EQ(Lines("var s: String; var t: Float; GUIDelayTimeExecGet(0, s, t); ConsoleWriteln(FloatToStr(t)); "
                  "GUIDelayTimeExecGet(7, s, t); ConsoleWriteln('[' + s + ']' + FloatToStr(t));"),
            (std::vector<std::string>{"0.5", "[]0"}));
}

TEST_F(GuiScripts, StatesThatChangeTheTimedListWhileItIsWalkedAreHeldByIdentity) {
  // Counting down walks last to first: Late runs first and deletes Early,
  // which then does not run.
  AddLoggingStates({"Early", "F"});
  // The state finds the other entry by name and deletes it without running it, while the countdown
  // is still walking the list.
  AddGuiState("Late", "ConsoleWriteln('ran Late'); GUIDelayTimeExecDelete(GUIDelayTimeExecFind('Early'), False);");
  Lines("GUIDelayTimeExecAdd('Early', 0.1, False); GUIDelayTimeExecAdd('Late', 0.1, False);");
  Ran();
  // Both entries of 0.1 s are due. Late, at index 1, runs first and removes Early at index 0
  // before the walk gets there.
  Frame(0.2);
  EXPECT_EQ(Ran(), "Late");
  EXPECT_EQ(Int("GUIDelayTimeExecCount"), 0);

  // Deleting with evaluate removes the entry that ran, even when its state
  // shifted the indices.
  AddGuiState("Self", "ConsoleWriteln('ran Self'); GUIDelayTimeExecDelete(0, False);");
  // Self stands at index 0 and F at index 1; the 9 s keep the frame countdown out of this part.
  Lines("GUIDelayTimeExecAdd('Self', 9, False); GUIDelayTimeExecAdd('F', 9, False);");
  Ran();
  // Self's state deletes index 0, which is Self, and F moves down to 0. If the call then deleted
  // index 0 again it would take F, so it must remove the entry it ran and not the position.
  Lines("GUIDelayTimeExecDelete(0, True);");
  EXPECT_EQ(Ran(), "Self");
  // One entry is left and it is F, now at index 0.
  EXPECT_EQ(Lines("ConsoleWriteln(IntToStr(GUIDelayTimeExecCount) + ' ' + IntToStr(GUIDelayTimeExecFind('f')));"),
            std::vector<std::string>{"1 0"});

  // Clearing with evaluate: an entry a state deleted does not run.
  AddGuiState("Dropper", "ConsoleWriteln('ran Dropper'); GUIDelayTimeExecDelete(GUIDelayTimeExecFind('F'), False);");
  // The list is emptied first because F is left over from the part above.
  Lines("GUIDelayTimeExecClear(False); GUIDelayTimeExecAdd('Dropper', 1, False); GUIDelayTimeExecAdd('F', 1, False);");
  Ran();
  // This walk goes from first to last, so Dropper at index 0 takes F away before its turn.
  Lines("GUIDelayTimeExecClear(True);");
  EXPECT_EQ(Ran(), "Dropper");
  EXPECT_EQ(Int("GUIDelayTimeExecCount"), 0);
}

// ---------------------------------------------------------------------------
// The delayed-state queue

TEST_F(GuiScripts, TheDelayedQueueRunsAtEveryFrameStartAndTakesNamesQueuedInFront) {
  AddLoggingStates({"Go", "Second"});
  // The second argument asks for a unique name, the third for a place in front of the queue.
  Lines("GUIAddDelayState('Go', True, False); GUIAddDelayState('GO', True, False);");
  EXPECT_EQ(Int("GUICountDelayStates"), 1) << "unique in another case adds nothing";
  EXPECT_EQ(Int("GUIFindDelayState('gO')"), 0);
  EXPECT_EQ(Int("GUIFindDelayState('none')"), -1);
  // Without the unique flag the same name is queued again, giving two entries.
  Lines("GUIAddDelayState('Go', False, True);");
  EXPECT_EQ(Int("GUICountDelayStates"), 2);
  // One call takes out both entries of the name, in any case.
  Lines("GUIRemoveDelayState('go');");
  EXPECT_EQ(Int("GUICountDelayStates"), 0);

  // A name queued in front while the queue runs runs in the same
  // evaluation, after.
  AddGuiState("First", "ConsoleWriteln('ran First'); GUIAddDelayState('Second', False, True);");
  Lines("GUIAddDelayState('First', False, False);");
  Ran();
  // Evaluating goes on until the queue is empty, so the name that First puts in while it runs is
  // also taken in this call.
  Lines("GUIEvaluateDelayStates;");
  EXPECT_EQ(Ran(), "First,Second");
  EXPECT_EQ(Int("GUICountDelayStates"), 0);

  // The root runs the queue at the start of every frame, in every mode.
  for (TXProjectMode mode : {TXProjectMode::pmRun, TXProjectMode::pmEdit}) {
    // Unlike the timed list, which stands still in edit mode, the queue runs in both modes tried
    // here.
    project->SetMode(mode);
    Lines("GUIAddDelayState('Go', False, False);");
    Ran();
    Frame(0.01);
    EXPECT_EQ(Ran(), "Go") << int(mode);
  }
}

// ---------------------------------------------------------------------------
// The element tree

TEST_F(GuiScripts, NamePathsFollowTheFirstMatchOnly) {
  // The parent -1 stands for the top layer. The two names differ only in case, so the path "PANEL"
  // fits both.
  const int32_t first = Int("AddNewElementContainer('panel', -1)");
  const int32_t second = Int("AddNewElementContainer('Panel', -1)");
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  // The button goes under the second panel only, so a search that tried every panel would find it.
  Int("AddNewElementParent('sample.button', 'ok', 0, " + S(second) + ")");
  EXPECT_EQ(Int("GetGUIElementTopIndexByName('PANEL.ok')"), 0) << "a later panel is never tried";
  const int32_t ok = Int("AddNewElementParent('sample.button', 'OK', 4, " + S(first) + ")");
  EXPECT_EQ(Int("GetGUIElementTopIndexByName('PANEL.ok')"), ok);
  // Looking in a given parent needs no path, and a parent of 0 resolves to nothing and gives 0.
  EXPECT_EQ(Int("GetGUIElementIndexByNameParent('ok', " + S(first) + ")"), ok);
  EXPECT_EQ(Int("GetGUIElementIndexByNameParent('ok', 0)"), 0);
  // Names are matched in any case but kept as they were written.
  EXPECT_EQ(Str("GetGUIElementNameByIndex(" + S(ok) + ")"), "OK");

  // Parents and children: the parent's identity (a layer's too), every
  // scene child counted.
  const int32_t parent = Int("GetGUIElementParentByIndex(" + S(first) + ")");
  // A layer answers with a handle of its own, not with the -1 that scripts use to name it; both
  // lead to the same object.
  EXPECT_NE(parent, -1);
  EXPECT_EQ(Element(parent), root->TopLayer());
  EXPECT_EQ(Int("GetGUIElementChildrenCount(" + S(parent) + ")"), 2);
  EXPECT_EQ(Int("GetGUIElementChildrenByIndex(-1, 1)"), second);
  // The top layer has two children, so index 2 is just past the end and -1 just before the start;
  // both find nothing.
  EXPECT_EQ(Int("GetGUIElementChildrenByIndex(-1, 2)") + Int("GetGUIElementChildrenByIndex(-1, -1)"), 0);
  EXPECT_EQ(Element(Int("GetGUIElementParentByIndex(-1)")), root) << "the root by identity, not -4";
  EXPECT_NE(Int("GetGUIElementParentByIndex(-1)"), -4);
}

TEST_F(GuiScripts, OnlyTheRootsOwnElementsResolve) {
  // A control of the engine's own outside the root (an overlay, a loading
  // screen) with a script id: scripts can neither read nor free it.
  auto outside = std::make_unique<TKRTDummyGuiControl>();
  // A name is set so that the read below would return "overlay", and not an empty text, if the
  // control could be reached.
  outside->ElementName = "overlay";
  // Any control can be given a handle, so a valid handle alone does not prove that it belongs to
  // the root.
  const int32_t handle = root->ScriptGuiHandle(outside.get());
  ASSERT_NE(handle, 0);
  // The unique_ptr owns the control. Had either call freed it, it would be deleted a second time
  // at the end of the test.
  Lines("DestroyGUIElement(" + S(handle) + "); RemoveGUIElement(" + S(handle) + ");");
  EXPECT_EQ(Str("GetGUIElementNameByIndex(" + S(handle) + ")"), "");
  EXPECT_EQ(root->CountDelayFree(), 0);
  EXPECT_EQ(outside->ElementName, "overlay");
  // The id is taken out while the control still exists, so that the handle table is not left
  // pointing at it when the test ends.
  ScriptHandles().Unregister(outside.get());
}

TEST_F(GuiScripts, ElementsAreMadeFromTemplatesAndClassNames) {
  // An unknown template is no failure: the element is still made, as a plain button with the tag,
  // name and default cursor checked below.
  const int32_t plain = Int("AddNewElementTop('no such template', 'b', 3)");
  auto* button = dynamic_cast<TXButton*>(Element(plain));
  ASSERT_NE(button, nullptr) << "a default button";
  EXPECT_EQ(button->Tag, 3);
  EXPECT_EQ(button->ElementName, "b");
  EXPECT_EQ(button->Cursor, root->DefaultCursorIndex);

  const int32_t byClass = Int("AddNewElementTopByClassName('lower', 'txbutton', 5)");
  EXPECT_NE(dynamic_cast<TXButton*>(Element(byClass)), nullptr) << "class names in any case";
  // An unknown class does fail and gives 0, unlike an unknown template.
  EXPECT_EQ(Int("AddNewElementTopByClassName('none', 'TNoSuchClass', 0)"), 0);
  auto* frame = dynamic_cast<TXGuiBackground*>(Element(Int("AddNewElementTopByClassName('f', 'TXGuiBackground', 0)")));
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame->MatTile().MaterialLibrary(), nullptr) << "a frame's parts take the GUI's materials";
  // The frame is destroyed so that the count below covers only the two buttons.
  Lines("DestroyGUIElement(GetGUIElementTopIndexByName('f'));");
  EXPECT_EQ(Int("AddNewElementByClassNameParent('none', 'TXButton', 0, 0)"), 0);
  // Two children: the default button and the one made by class name. The refused calls added
  // nothing to the layer.
  EXPECT_EQ(root->TopLayer()->GetChildCount(), 2);

  const int32_t container = Int("AddNewElementContainer('box', -2)");
  EXPECT_NE(dynamic_cast<TXGuiLayer*>(Element(container)), nullptr);
  // The parent -2 stands for the bottom layer.
  EXPECT_EQ(Element(container)->Parent(), root->BottomLayer());

  // A layer of a button takes no input; not on other elements.
  const int32_t layer = Int("AddNewElementLayer(" + S(plain) + ", 'sample.button')");
  ASSERT_NE(Element(layer), nullptr);
  EXPECT_EQ(Element(layer)->Parent(), button);
  EXPECT_EQ(Element(layer)->Events, 0);
  // The container is a layer and not a button, so nothing is made for it.
  EXPECT_EQ(Int("AddNewElementLayer(" + S(container) + ", 'sample.button')"), 0);
}

TEST_F(GuiScripts, ZOrderIsClampedAndMovesRefuseLoops) {
  // The z-order is the position among the siblings, so the three start as a 0, b 1, c 2.
  const int32_t a = Int("AddNewElementContainer('a', -1)");
  const int32_t b = Int("AddNewElementContainer('b', -1)");
  const int32_t c = Int("AddNewElementContainer('c', -1)");
  // 99 is cut to the last position, 2, which gives b, c, a. The -5 below is cut to 0 and restores
  // a, b, c.
  Lines("SetGUIElementZOrder(" + S(a) + ", 99);");
  EXPECT_EQ(Int("GetGUIElementZOrder(" + S(a) + ")"), 2);
  Lines("SetGUIElementZOrder(" + S(a) + ", -5);");
  EXPECT_EQ(Int("GetGUIElementZOrder(" + S(a) + ")"), 0);
  // The order becomes a, c, b; sending c back then gives c, a, b.
  Lines("GUIElementBringToFront(" + S(b) + ");");
  EXPECT_EQ(Int("GetGUIElementZOrder(" + S(b) + ")"), 2);
  Lines("GUIElementSendToBack(" + S(c) + ");");
  EXPECT_EQ(Int("GetGUIElementZOrder(" + S(c) + ")"), 0);

  // Under itself, under its own child, a layer moved: all refused.
  const int32_t inner = Int("AddNewElementContainer('inner', " + S(a) + ")");
  // Each of these moves would put an element inside itself or tear a layer off the root, so the
  // tree must come out unchanged.
  Lines("AttachGUIElementToElement(" + S(a) + ", " + S(a) + "); AttachGUIElementToElement(" + S(a) + ", " + S(inner) +
        "); AttachGUIElementToElement(-1, " + S(b) + ");");
  EXPECT_EQ(Element(a)->Parent(), root->TopLayer());
  EXPECT_EQ(root->TopLayer()->Parent(), root);
  // A move that makes no loop does go through, into the same inner element that was refused as a's
  // parent.
  Lines("AttachGUIElementToElement(" + S(c) + ", " + S(inner) + ");");
  EXPECT_EQ(Element(c)->Parent(), Element(inner));
}

TEST_F(GuiScripts, RemovedElementsAreListedOnceAndResolveUntilTheNextFrame) {
  const int32_t panel = Int("AddNewElementContainer('panel', -1)");
  const int32_t child = Int("AddNewElementContainer('child', " + S(panel) + ")");
  // The second removal of the panel finds it already listed, and the child sits inside a removed
  // element. Listing either would mean freeing it twice.
  Lines("RemoveGUIElement(" + S(panel) + "); RemoveGUIElement(" + S(panel) + "); RemoveGUIElement(" + S(child) + ");");
  EXPECT_EQ(root->CountDelayFree(), 1);
  EXPECT_EQ(Str("GetGUIElementNameByIndex(" + S(panel) + ")"), "panel");
  // Until it is freed, the element is hidden and detached from its parent, yet its handle still
  // works.
  EXPECT_FALSE(Element(panel)->Visible());
  EXPECT_EQ(Element(panel)->Parent(), nullptr);
  // The frame step frees what is listed. The child goes with its panel though it was never listed
  // itself.
  Frame(0.01);
  EXPECT_EQ(Str("GetGUIElementNameByIndex(" + S(panel) + ")"), "");
  EXPECT_EQ(Element(child), nullptr);
  EXPECT_EQ(root->CountDelayFree(), 0);

  // Destroying a removed element takes it from the list: freed once.
  const int32_t again = Int("AddNewElementContainer('again', -1)");
  // Destroying frees at once. An entry left in the list would make the next frame free the same
  // element again.
  Lines("RemoveGUIElement(" + S(again) + "); DestroyGUIElement(" + S(again) + ");");
  EXPECT_EQ(root->CountDelayFree(), 0);
  EXPECT_EQ(Element(again), nullptr);

  // The root and its layers are never removed or freed.
  const int32_t kept = Int("AddNewElementContainer('kept', -1)");
  // -1 is the top layer and -4 the root itself. Both immediate and delayed calls are tried, so the
  // frame below must find nothing to free.
  Lines(
      "RemoveGUIElement(-1); DestroyGUIElement(-4); DestroyGUIChildren(-1); RemoveGUIChildren(-1); "
      "GUIElementAddDelayTimeFree(-1, 0); GUIElementAddDelayTimeFree(-3, 0);");
  Frame(0.01);
  EXPECT_EQ(Element(-1), root->TopLayer());
  EXPECT_EQ(Element(-4), root);
  EXPECT_EQ(root->MiddleLayer()->Parent(), root);
  // The calls for the children of the top layer are refused too: 'kept' is still in its place.
  EXPECT_EQ(Element(kept)->Parent(), root->TopLayer());
  // This call does empty the layers, at the next frame, while the layers themselves stay attached
  // to the root.
  Lines("GUIDelayClearElements();");
  Frame(0.01);
  EXPECT_EQ(Element(kept), nullptr);
  EXPECT_EQ(root->TopLayer()->GetChildCount() + root->BottomLayer()->GetChildCount(), 0);
  EXPECT_EQ(root->TopLayer()->Parent(), root);
}

TEST_F(GuiScripts, TimedFreesCoverChildrenAndCanBeCancelled) {
  const int32_t panel = Int("AddNewElementContainer('panel', -1)");
  const int32_t child = Int("AddNewElementContainer('child', " + S(panel) + ")");
  // Only the panel is listed. The child counts as scheduled because an ancestor of it is.
  Lines("GUIElementAddDelayTimeFree(" + S(panel) + ", 0.5);");
  EXPECT_EQ(Str("BoolToStr(GUIElementIsDelayTimeFree(" + S(child) + "))"), "True");
  Lines("GUIElementAddDelayTimeFree(" + S(child) + ", 0.1);");
  EXPECT_EQ(root->CountDelayTimeFree(), 1) << "inside a scheduled element";
  // The panel has 0.2 s left after this step; the next one of 0.3 s takes it past zero.
  Frame(0.3);
  EXPECT_NE(Element(panel), nullptr);
  Frame(0.3);
  EXPECT_EQ(Element(panel), nullptr);
  EXPECT_EQ(Element(child), nullptr);

  const int32_t stays = Int("AddNewElementContainer('stays', -1)");
  // Cancelled before any frame, so the 0.5 s below pass without freeing it.
  Lines("GUIElementAddDelayTimeFree(" + S(stays) + ", 0.1); GUIElementRemoveDelayTimeFree(" + S(stays) + ");");
  Frame(0.5);
  EXPECT_NE(Element(stays), nullptr);
  EXPECT_EQ(Str("BoolToStr(GUIElementIsDelayTimeFree(" + S(stays) + "))"), "False");

  // An element freed by another road leaves the list.
  Lines("GUIElementAddDelayTimeFree(" + S(stays) + ", 0.1); DestroyGUIElement(" + S(stays) + ");");
  EXPECT_EQ(root->CountDelayTimeFree(), 0);
  // Steps beyond the 0.1 s at which the destroyed element was due; the countdown must not touch
  // it.
  Frame(0.5);
}

// ---------------------------------------------------------------------------
// Events: the current event, and freeing the element whose event runs

TEST_F(GuiScripts, OutsideADispatchThereIsNoEventToPassOn) {
  const int32_t box = Int("AddNewElementContainer('box', -1)");
  const int32_t button = Int("AddNewElementParent('sample.button', 'b', 0, " + S(box) + ")");
  AddGuiState("Info",
              "ConsoleWriteln(GUIEventInfo + ' ' + IntToStr(GUIEventSender) + ' ' + BoolToStr(GUIEventToParent(" +
                  S(button) + ")) + ' ' + BoolToStr(GUIEventToInherited(" + S(button) + ")));");
  // Runs the state through the timed list, so it is evaluated with no GUI event under way.
  Lines("GUIDelayTimeExecAdd('Info', 1, False); GUIDelayTimeExecEvaluate(0);");
  // In order: no event kind, no sender, and both ways of passing an event on answer False.
  EXPECT_NE(ScriptConsoleText().find("geNone 0 False False"), std::string::npos) << ScriptConsoleText();
}

TEST_F(GuiScripts, ThePressedElementsStateRoutesTheEventToItsAncestors) {
  // Nested as box, inner, button, so an event has two ancestors to climb through.
  const int32_t box = Int("AddNewElementContainer('box', -1)");
  const int32_t inner = Int("AddNewElementContainer('inner', " + S(box) + ")");
  const int32_t button = Int("AddNewElementParent('sample.button', 'b', 0, " + S(inner) + ")");
  // The state asks for the direct parent first, then for the whole chain, and last whether the box
  // took the event.
  AddGuiState("Press",
              "ConsoleWriteln(GUIEventInfo + ' ' + IntToStr(GUIEventSender)); "
              "ConsoleWriteln('parent ' + BoolToStr(GUIEventToParent(GUIEventSender))); "
              "ConsoleWriteln('inherited ' + BoolToStr(GUIEventToInherited(GUIEventSender))); "
              "ConsoleWriteln('accepted ' + BoolToStr(GUIIsEventAccepted(" +
                  S(box) + ")));");
  // Accepting twice must do no harm; the box is the only element here that accepts.
  AddGuiState("BoxState", "GUIEventAccepted(" + S(box) + "); GUIEventAccepted(" + S(box) + ");");
  AddGuiState("InnerState", "ConsoleWriteln('inner ran');");
  root->SetElementPressState(Element(button), "Press");
  root->SetElementPressState(Element(box), "BoxState");
  root->SetElementPressState(Element(inner), "InnerState");
  auto* b = dynamic_cast<TXButton*>(Element(button));
  ASSERT_NE(b, nullptr);
  // Empties the console so that the exact text compared below holds this press alone.
  ScriptConsoleText().clear();
  b->OnPress(b);
  // GUIEventToParent runs only inner, which does not accept, hence False. GUIEventToInherited runs
  // inner again, goes on to the box and returns True once the box has accepted.
  EXPECT_EQ(ScriptConsoleText(), "geMouseDown " + S(button) +
                                     "\r\ninner ran\r\nparent False\r\ninner ran\r\ninherited True\r\naccepted "
                                     "True\r\n");
  EXPECT_EQ(Str("GUIEventInfo"), "geNone");
  EXPECT_EQ(Int("GUIEventSender"), 0);
  EXPECT_EQ(Str("BoolToStr(GUIIsEventAccepted(" + S(box) + "))"), "False") << "cleared after the dispatch";
}

TEST_F(GuiScripts, AnElementFreedByItsOwnPressStateGoesAtOnceAndIsFreedAfterTheDispatch) {
  // The button frees itself, then its panel is cleared with everything.
  for (const char* code : {"DestroyGUIElement(GUIEventSender);", "GUIClearElements();", "GUIBaseControlClear();",
                           "DestroyGUIChildren(GetGUIElementTopIndexByName('panel'));"}) {
    // Every round starts from an empty root, so the panel is the only one of its name when the
    // last piece of code looks it up.
    root->ClearAll();
    const int32_t panel = Int("AddNewElementContainer('panel', -1)");
    const int32_t button = Int("AddNewElementParent('sample.button', 'b', 0, " + S(panel) + ")");
    // The handle is copied first because GUIEventSender turns to 0 as soon as the button is freed;
    // the copy shows that the old handle finds nothing either.
    AddGuiState("Kill", std::string("var h: Integer; h := GUIEventSender; ") + code +
                            " ConsoleWriteln('[' + GetGUIElementNameByIndex(h) + '] ' + IntToStr(GUIEventSender));");
    auto* b = dynamic_cast<TXButton*>(Element(button));
    ASSERT_NE(b, nullptr);
    root->SetElementPressState(b, "Kill");
    // Pressed through the root's input, as a click arrives.
    b->PositionX = 10;
    b->PositionY = 10;
    // The screen rectangle is worked out by the layout, so the layers get a size and the layout is
    // updated before it is read.
    root->ResizeLayers(640, 480);
    root->UpdateLayout();
    const TRect r = b->ScreenRect;
    // An empty rectangle would have no inside to click, and the press would miss the button.
    ASSERT_LT(r.Left, r.Right) << code;
    ScriptConsoleText().clear();
    root->MouseDown(nullptr, platform::TMouseButton::mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(ScriptConsoleText(), "[] 0\r\n") << code << ": unresolvable at once";
    // The button cannot be deleted while its own press handler is still running. It is parked and
    // deleted once the root's input call is done, so none is left here.
    EXPECT_EQ(root->ParkedCount(), 0) << code << ": freed as the dispatch returned";
    EXPECT_EQ(Element(button), nullptr) << code;
    // The release comes after the pressed button is gone, so the root must not use the old
    // pointer. It also ends the press before the next round.
    root->MouseUp(nullptr, platform::TMouseButton::mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // A press handled outside the root's input waits for its next step.
  const int32_t button = Int("AddNewElementTop('sample.button', 'b', 0)");
  AddGuiState("Kill", "DestroyGUIElement(GUIEventSender);");
  auto* b = dynamic_cast<TXButton*>(Element(button));
  root->SetElementPressState(b, "Kill");
  // Called directly, the handler does not return through the root's MouseDown, so nothing has
  // emptied the parking place yet.
  b->OnPress(b);
  EXPECT_EQ(root->ParkedCount(), 1);
  // Parked elements are already out of reach for scripts, although their memory is kept until the
  // next step.
  EXPECT_EQ(Element(button), nullptr);
  Frame(0.01);
  EXPECT_EQ(root->ParkedCount(), 0);
}

// ---------------------------------------------------------------------------
// Setup files

TEST_F(GuiScripts, StoredSubtreesSkipUnderscoredNamesAndReadBackAlike) {
  // The panel holds one button with an underscored name and one with a child of its own, so
  // skipping and nesting are tested together.
  const int32_t panel = Int("AddNewElementContainer('panel', -1)");
  Int("AddNewElementParent('sample.button', '_tmp', 1, " + S(panel) + ")");
  const int32_t ok = Int("AddNewElementParent('sample.button', 'ok', 2, " + S(panel) + ")");
  Int("AddNewElementByClassNameParent('label', 'TKRTBaseGuiTextControl', 3, " + S(ok) + ")");
  Element(ok)->Hint = "press me";
  Element(ok)->Width = 77;
  // The name uses a backslash and is relative, so the file lands in the save folder, where the
  // path below expects it.
  Lines("GUIStoreElementToFile(" + S(panel) + ", 'gui\\stored.lay');");
  const std::string path = platform::SlashPath(GetSaveDirectory()) + "gui/stored.lay";
  const std::string text = test::ReadWholeFile(path);
  EXPECT_EQ(text.find("_tmp"), std::string::npos) << text;
  EXPECT_NE(text.find("label"), std::string::npos) << text;

  const int32_t copy = Int("AddNewElementContainer('copy', -1)");
  // The stored items become children of the copy itself; no further 'panel' level appears in
  // between.
  Lines("GUISetupElementFromFile(" + S(copy) + ", 'gui\\stored.lay');");
  TKRTBaseGuiControl* read = Element(copy)->FindByPath("ok");
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->ClassName(), "TXButton");
  EXPECT_EQ(read->Hint, "press me");
  EXPECT_EQ(read->Width, 77);
  // Only 'ok' came back, since '_tmp' was never written.
  EXPECT_EQ(Element(copy)->GetChildCount(), 1);
  ASSERT_NE(read->FindByPath("label"), nullptr);
  EXPECT_STREQ(read->FindByPath("label")->ClassName(), "TKRTBaseGuiTextControl");

  // "inherited" applies the template first; the item's keys win.
  test::WriteWholeFile(
      platform::SlashPath(GetSaveDirectory()) + "gui/inherit.lay",
      "section.begin\n   setup : struct.begin\n      * : struct.begin\n         name = made\n"
      "         class = TXButton\n         setup : struct.begin\n            inherited = sample.button\n"
      "            Width = 33\n         struct.end\n      struct.end\n   struct.end\nsection.end\n");
  Lines("GUISetupElementFromFile(" + S(copy) + ", 'gui\\inherit.lay');");
  auto* made = dynamic_cast<TXButton*>(Element(copy)->FindByPath("made"));
  ASSERT_NE(made, nullptr);
  // The template is laid down first and the item's own Width of 33 goes over it, while the texture
  // it does not name stays the template's.
  EXPECT_EQ(made->Width, 33);
  EXPECT_EQ(made->UpProperty().TextureName(), "button_up") << "from the template";
}

TEST_F(GuiScripts, SetupFileNamesStayInTheSaveFolderAndTheDataTree) {
  const int32_t panel = Int("AddNewElementContainer('panel', -1)");
  const std::string before = LogText();
  // Two writes and one read, each with a name outside the allowed folders: absolute, climbing out,
  // and absolute again.
  Lines("GUIStoreElementToFile(" + S(panel) + ", '/tmp/outside.lay'); GUIStoreElementToFile(" + S(panel) +
        ", '..\\up.lay'); GUISetupElementFromFile(" + S(panel) + ", '/etc/hosts');");
  const std::string added = LogText().substr(before.size());
  size_t refusals = 0;
  // Moving on by one after each hit makes find look for the next; otherwise it would stop at the
  // same one for ever.
  for (size_t at = 0; (at = added.find("refused", at)) != std::string::npos; ++at) ++refusals;
  EXPECT_EQ(refusals, 3u) << added;
  EXPECT_FALSE(std::filesystem::exists("/tmp/outside.lay"));

  // The data tree is read: the sample's panel file.
  Lines("GUISetupElementFromFile(" + S(panel) + ", 'data\\gui\\sample.lay');");
  EXPECT_NE(Element(panel)->FindByPath("dusk"), nullptr);

  // Setups nest at most 64 levels: each item's keys hold the next level's
  // items.
  std::string items;
  // The text is built from the inside out: each round wraps the items so far in one more element.
  // The first round has nothing to wrap, and 70 rounds go beyond the limit of 64.
  for (int level = 0; level < 70; ++level)
    items = "* : struct.begin\nname = n\nclass = TKRTDummyGuiControl\nsetup : struct.begin\n" +
            (items.empty() ? std::string() : "setup : struct.begin\n" + items + "struct.end\n") +
            "struct.end\nstruct.end\n";
  const std::string text = "section.begin\nSetup : struct.begin\n" + items + "struct.end\nsection.end\n";
  test::WriteWholeFile(platform::SlashPath(GetSaveDirectory()) + "deep.lay", text);
  // An empty element of its own takes the deep file, so the count below starts from its first
  // child.
  const int32_t deep = Int("AddNewElementTopByClassName('deep', 'TKRTDummyGuiControl', 0)");
  const std::string beforeDeep = LogText();
  Lines("GUISetupElementFromFile(" + S(deep) + ", 'deep.lay');");
  int levels = 0;
  // Follows the chain of children named "n" and counts it; the chain ends where the setup stopped.
  for (TKRTBaseGuiControl* c = Element(deep)->FindChildByName("n"); c; c = c->FindChildByName("n")) ++levels;
  // The levels up to the limit are still made, and only the deeper ones are dropped, with a line
  // in the log.
  EXPECT_EQ(levels, MaxGuiSetupDepth);
  EXPECT_NE(LogText().substr(beforeDeep.size()).find("nested deeper"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Restart

TEST_F(GuiScripts, ARestartRunsDestroyCreateAndUpdateAtTheNextGameStep) {
  AddLoggingStates({"D", "C", "U"});
  Lines("SetGUIEventStateOnDestroyGUI('D'); SetGUIEventStateOnCreateGUI('C'); SetGUIEventStateOnUpdateGUI('U');");
  Ran();
  // The call only asks for a restart. Nothing runs until the game's next step, so a script can
  // call it from within the GUI that is to be rebuilt.
  Lines("NeedRestartGUI;");
  EXPECT_EQ(Ran(), "");
  Frame(0.01);
  // The old GUI's destroy state comes first, then create, then update, all in one step.
  EXPECT_EQ(Ran(), "D,C,U");
  Frame(0.01);
  // The request is used up by the first step and does not repeat.
  EXPECT_EQ(Ran(), "") << "once";

  project->SetMode(TXProjectMode::pmEdit);
  Ran();
  Lines("NeedRestartGUI;");
  Frame(0.01);
  EXPECT_EQ(Ran(), "") << "not in the editor";
}

}  // namespace

// ---------------------------------------------------------------------------
// Without a GUI root every row answers its default.

namespace {

// Built on the plain script fixture and not on GuiScripts, so no GUI root is set up and each
// function has to cope without one.
class GuiWithoutRoot : public test::ScriptApiTest {};

TEST_F(GuiWithoutRoot, RowsAnswerTheirDefaults) {
  // Functions that look up an index answer -1, those that make an element 0, and texts are empty
  // except for the event kind, which is "geNone".
  ExpectTexts({
      {"IntToStr(GUIFindDelayState('a'))", "-1"},
      {"IntToStr(GUIDelayTimeExecFind('a'))", "-1"},
      {"IntToStr(GUIDelayTimeExecNextIndex)", "-1"},
      {"GUIEventInfo", "geNone"},
      {"IntToStr(GUIEventSender)", "0"},
      {"IntToStr(AddNewElementTop('a', 'b', 0))", "0"},
      {"IntToStr(AddNewElementTopByClassName('a', 'TXButton', 0))", "0"},
      {"IntToStr(GUIDelayTimeExecAdd('a', 1, False))", "0"},
      {"GetGUIValue('x')", ""},
  });
  // Both variables hold values beforehand, so "[]0" proves that the call clears them even with no
  // list to read from.
  EXPECT_EQ(Run("var s: String; var t: Float; s := 'old'; t := 2; GUIDelayTimeExecGet(0, s, t); "
                "ConsoleWriteln('[' + s + ']' + FloatToStr(t));"),
            "[]0\r\n");
}

}  // namespace
