// GUI script rows for the group overlays on the sample map: marks, zones and
// selection displays of the group data overlay, the loading screens, the
// stretch brush, the command list and the interface player, and the group
// banners of a HUD collection.
#include <gtest/gtest.h>

#include "../gui_fixture.h"
#include "content/properties/cmds.h"
#include "environment/rendertree.h"
#include "gui/guiresources.h"
#include "gui/hud/grouphud.h"
#include "gui/overlays/groupdataviewer.h"
#include "gui/progress/progressbar.h"
#include "gui/progress/progressbarcollection.h"
#include "movement/stretch/stretchgroups.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "project/resource.h"

namespace engine::test {
namespace {

// Each test drives the script engine with text and then checks two sides: the lines the script
// printed and the C++ objects its rows changed. The fixture adds the map's group data overlay and
// one group with members to what GuiScripts provides. Handles are spliced into the scripts as
// decimal text, so a row sees what a map script would pass.
class GroupOverlayScripts : public GuiScripts {
 protected:
  // Clearing the viewer lets the tests compare absolute counts, whatever the map left marked. A
  // fatal assertion here makes gtest skip the test body, which is why the tests use viewer and
  // group without a null check of their own.
  void SetUp() override {
    GuiScripts::SetUp();
    viewer = dynamic_cast<TXGroupDataViewer*>(project->RenderTree().GroupDataViewer());
    ASSERT_NE(viewer, nullptr);
    viewer->ClearAll();
    ASSERT_GE(aldric->Groups().GetCount(), 1);
    group = aldric->Groups().GetGroup(0);
    ASSERT_GT(group->GetCountGameObjects(), 0);
  }
  static std::string G(const TXGroup* g) { return std::to_string(GroupHandleEncode(g)); }
  // Runs statements; the lines they wrote.
  std::string Do(const std::string& text) {
    // Joins the printed lines with commas, so a script that prints T and then F gives "T,F", and
    // one that prints nothing gives "". An empty line at the very start adds no comma, so it can't
    // be seen in the result.
    std::string out;
    for (const std::string& line : Lines(text)) out += (out.empty() ? "" : ",") + line;
    return out;
  }
  // Advances the overlay's own clock only. Marks that have run out leave ActiveCollection in
  // UpdateActiveMarkers, so the tests call that after each step.
  void Step(TXGroupDataViewer& v, double seconds) { v.ProgressFrame({seconds, 0}); }

  TXGroupDataViewer* viewer = nullptr;
  TXGroup* group = nullptr;
};

// Wraps a boolean script call so that it prints T or F. The statement ends in its own semicolon,
// so several can be strung together, or follow other statements, within one script.
std::string B(const char* call) {
  return std::string("if ") + call + " then ConsoleWriteln('T') else ConsoleWriteln('F');";
}

// ---------------------------------------------------------------------------
// Group data overlay

TEST_F(GroupOverlayScripts, MarksCountPerRequestAndFinishTheirBlinking) {
  // Two adds less one delete leave one request open, so the mark still exists. The clear further
  // down then drops it.
  const std::string g = G(group);
  EXPECT_EQ(Do("GUIAddGroupDataViewer(" + g + "); GUIAddGroupDataViewer(" + g + "); GUIDeleteGroupDataViewer(" + g +
               ");" + B(("GUIGetGroupDataViewerExist(" + g + ")").c_str())),
            "T")
      << "marked twice, unmarked once";
  EXPECT_EQ(viewer->GroupDataViewerCollection().Count(), 1);
  EXPECT_EQ(Do("GUIClearGroupDataViewer;" + B(("GUIGetGroupDataViewerExist(" + g + ")").c_str())), "F");

  // A blinking mark, shown, then removed: it stays until its copy's Time
  // passes BlinkingCount / BlinkingFreq.
  Do("GUISetGroupDataViewerBlinked(True); GUISetGroupDataViewerBlinkingCount(3); "
     "GUISetGroupDataViewerBlinkingFreq(1.0); GUISetGroupDataViewerFade(False); GUIAddGroupDataViewer(" +
     g + ");");
  // This puts the requested mark into ActiveCollection. It has to run before the delete below, or
  // there would be no active copy left to outlive its request.
  viewer->UpdateActiveMarkers();
  ASSERT_EQ(viewer->ActiveCollection().Count(), 1);
  Do("GUIDeleteGroupDataViewer(" + g + ");");
  // The request goes at once; only the active copy lingers for its blinking.
  ASSERT_EQ(viewer->GroupDataViewerCollection().Count(), 0);
  // With a count of 3 and a frequency of 1.0 the copy lasts 3 / 1.0 = 3 s. After this step its
  // time is 2 s, so it stays; the next step brings it to 3.5 s and it goes.
  Step(*viewer, 2.0);
  viewer->UpdateActiveMarkers();

  EXPECT_EQ(viewer->ActiveCollection().Count(), 1) << "2 s of 3 blinks";
  Step(*viewer, 1.5);
  viewer->UpdateActiveMarkers();
  EXPECT_EQ(viewer->ActiveCollection().Count(), 0) << "3.5 s";

  // A plain mark goes at the next render.
  Do("GUISetGroupDataViewerBlinked(False); GUIAddGroupDataViewer(" + g + ");");
  // The blinking count is still 3 from above, but with blinking switched off it no longer holds
  // the mark back: no time is stepped between the delete and the update that drops it.
  viewer->UpdateActiveMarkers();
  ASSERT_EQ(viewer->ActiveCollection().Count(), 1);
  Do("GUIDeleteGroupDataViewer(" + g + ");");
  viewer->UpdateActiveMarkers();
  EXPECT_EQ(viewer->ActiveCollection().Count(), 0);

  // Fixed marks are a list of their own.
  EXPECT_EQ(Do("GUIAddGroupDataViewerFixed(" + g + ");" + B(("GUIGetGroupDataViewerFixedExist(" + g + ")").c_str()) +
               B(("GUIGetGroupDataViewerExist(" + g + ")").c_str())),
            "T,F");
  EXPECT_EQ(Do("GUIFullClearGroupDataViewer;" + B(("GUIGetGroupDataViewerFixedExist(" + g + ")").c_str())), "F");
}

TEST_F(GroupOverlayScripts, CurrentValuesGoIntoNewMarksAndZonesAndAnUnknownMaterialIsMinusOne) {
  const std::string g = G(group);
  // The setters change the viewer's current values, and a zone takes them at the moment its row
  // runs, so the order of statements matters. The first row makes the zone at size 2.5; the second
  // finds the group's zone and overwrites the size with 4.0.
  Do("GUISetGroupDataViewerMatName('no such material'); GUISetGroupDataViewerSize(2.5); GUIAddGroupDataViewerZone(" +
     g + "); GUISetGroupDataViewerSize(4.0); GUIAddGroupDataViewerZone(" + g + ");");
  EXPECT_EQ(viewer->CurrentLibMaterialIndex, -1);
  ASSERT_EQ(viewer->GroupZonesCollection().Count(), 1) << "a second zone for a group updates the first";
  EXPECT_EQ(viewer->GroupZonesCollection().GetItem(0)->Size, 4.0f);
  EXPECT_EQ(Do(B(("GUIGetGroupDataViewerZoneExist(" + g + ")").c_str()) + "GUIDeleteGroupDataViewerZone(" + g + ");" +
               B(("GUIGetGroupDataViewerZoneExist(" + g + ")").c_str())),
            "T,F");
  // These rows set the border on the zone collection as a whole, not on one zone, so they can be
  // checked after the group's zone has been deleted.
  Do("GUICurrentGroupDataViewerSelectionBorderColorOutside(0.1, 0.2, 0.3, 0.4); "
     "GUICurrentGroupDataViewerSelectionBorderTouchEnabled(True);");
  const TVec4f out = viewer->GroupZonesCollection().BorderColorOutside;
  // The comparison is exact: each script number has to arrive as the same float as the C++
  // literal.
  EXPECT_EQ((std::array<float, 4>{out.x, out.y, out.z, out.w}), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_TRUE(viewer->GroupZonesCollection().BorderTouchEnabled);
}

TEST_F(GroupOverlayScripts, SelectionRowsNeedACurrentDisplayAndSkipEmptyGroups) {
  const std::string g = G(group);
  // Relies on SetUp having left no current display: the add then has nowhere to put the group and
  // does nothing.
  EXPECT_EQ(Do("GUIAddGroupDataViewerCurrentSelection(" + g + ");" +
               B(("GUIGetGroupDataViewerCurrentSelectionExist(" + g + ")").c_str())),
            "F")
      << "no current display";
  // Naming a player creates that player's display and makes it current. The second add of the same
  // group must not list it twice, which the size check below confirms.
  EXPECT_EQ(Do("GUISetCurrentGroupDataViewerSelectionByPlayerHandle(" + H(aldric) +
               "); GUIAddGroupDataViewerCurrentSelection(" + g + "); GUIAddGroupDataViewerCurrentSelection(" + g +
               ");" + B(("GUIGetGroupDataViewerCurrentSelectionExist(" + g + ")").c_str())),
            "T");
  ASSERT_NE(viewer->CurrentSelectionViewer(), nullptr);
  EXPECT_EQ(viewer->CurrentSelectionViewer()->Groups().size(), 1u);

  TXGroup* empty = aldric->Groups().Add();
  ASSERT_NE(empty, nullptr);
  // Aldric's display is still current here, so the F comes from the group being empty and not from
  // a missing display.
  EXPECT_EQ(Do("GUIAddGroupDataViewerCurrentSelection(" + G(empty) + ");" +
               B(("GUIGetGroupDataViewerCurrentSelectionExist(" + G(empty) + ")").c_str())),
            "F")
      << "a group without members";

  // A player that does not resolve leaves no current display.
  EXPECT_EQ(Do("GUISetCurrentGroupDataViewerSelectionByPlayerHandle(12345);" +
               B(("GUIGetGroupDataViewerCurrentSelectionExist(" + g + ")").c_str())),
            "F");
  // The failed handle only unset the current display. Aldric's own display stays in the list until
  // the clear row removes it.
  EXPECT_EQ(viewer->Selections().size(), 1u);
  Do("GUIClearAllPlayersGroupDataViewerSelection;");
  EXPECT_TRUE(viewer->Selections().empty());
}

TEST_F(GroupOverlayScripts, FreeZonesAreCountedByIndexAndPlayerZonesTakeTheRestrictOutline) {
  // Traced: the first add returns index 0 and the count is 1. Deleting 0 empties the list and
  // deleting 5 is ignored, so the next add returns 0 again. Of the two point rows only the one for
  // index 0 finds a zone, which leaves that zone with a single point.
  EXPECT_EQ(Do("ConsoleWriteln(IntToStr(GUIAddDataViewerZone)); ConsoleWriteln(IntToStr(GUIGetDataViewerZoneCount)); "
               "GUIDeleteDataViewerZone(0); GUIDeleteDataViewerZone(5); "
               "ConsoleWriteln(IntToStr(GUIAddDataViewerZoneColorExt(2.0, 1, 1, 1, 1, 0, 0, 0, 1))); "
               "GUIDataViewerZonePointListAdd(0, 1, 2, 3); GUIDataViewerZonePointListAdd(3, 1, 2, 3);"),
            "0,1,0");
  TXPlayerZonesCollection& zones = viewer->PlayerZonesCollection();
  ASSERT_EQ(zones.Count(), 1);
  EXPECT_EQ(zones.GetItem(0)->SizeScale, 2.0f);
  EXPECT_EQ(zones.GetItem(0)->Points.Count(), 1);

  // The restrict corners are fields of the concrete collection type, hence the cast from what
  // StretchGroups returns.
  auto* stretch = dynamic_cast<TXStretchGroupCollection*>(&aldric->StretchGroups());
  ASSERT_NE(stretch, nullptr);
  stretch->RestrictLTPoint = {-10, 0, -10};
  stretch->RestrictRBPoint = {10, 0, 10};
  // Adding aldric twice makes one zone, so with the free zone from above the list holds two. Sylva
  // was never added and reads F.
  EXPECT_EQ(Do("GUIAddPlayerDataViewerZone(" + H(aldric) + "); GUIAddPlayerDataViewerZone(" + H(aldric) +
               "); GUIBuildRestrictPlayerDataViewerZones;" +
               B(("GUIGetPlayerDataViewerZoneExist(" + H(aldric) + ")").c_str()) +
               B(("GUIGetPlayerDataViewerZoneExist(" + H(sylva) + ")").c_str())),
            "T,F");
  ASSERT_EQ(zones.Count(), 2);
  const TAffineVectorList& points = zones.GetItem(1)->Points;
  std::vector<std::array<float, 3>> got;
  // Copied into plain arrays so that the whole outline can be compared in one check.
  for (int i = 0; i < points.Count(); ++i) got.push_back({points[i].x, points[i].y, points[i].z});
  // The two opposite corners become a rectangle: four corners in turn, then the first one again to
  // close the line, five points in all.
  EXPECT_EQ(got,
            (std::vector<std::array<float, 3>>{{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}, {-10, 0, -10}}));
  EXPECT_EQ(zones.GetItem(0)->Points.Count(), 1) << "a free zone keeps its points";
  Do("GUIClearDataViewerZones;");
  EXPECT_EQ(zones.Count(), 0);
}

TEST_F(GroupOverlayScripts, APlayerFreedMeanwhileTakesItsZoneAndSelectionDisplayWithIt) {
  // The handle text is taken while the player still exists; the pointer can't be used for it after
  // the removal.
  const std::string s = H(sylva);
  Do("GUIAddPlayerDataViewerZone(" + s +
     "); GUIAddDataViewerZone; GUISetCurrentGroupDataViewerSelectionByPlayerHandle(" + s + ");");
  ASSERT_EQ(viewer->PlayerZonesCollection().Count(), 2);
  ASSERT_NE(viewer->CurrentSelectionViewer(), nullptr);
  project->Players().RemovePlayer(sylva);
  // The fixture's pointer would dangle once the player is removed.
  sylva = nullptr;
  // The player's zone was at index 0 and the free one at index 1. One zone is left, so the free
  // zone has moved to index 0, where the next check looks for it.
  EXPECT_EQ(Do("GUIBuildRestrictPlayerDataViewerZones; ConsoleWriteln(IntToStr(GUIGetDataViewerZoneCount));" +
               B(("GUIGetGroupDataViewerCurrentSelectionExist(" + G(group) + ")").c_str())),
            "1,F");
  EXPECT_EQ(viewer->PlayerZonesCollection().GetItem(0)->Player(), nullptr) << "the free zone stays";
  EXPECT_TRUE(viewer->Selections().empty());
  EXPECT_EQ(viewer->CurrentSelectionViewer(), nullptr);
}

// ---------------------------------------------------------------------------
// Loading screens, stretch brush, commands, interface player

TEST_F(GroupOverlayScripts, ClickLogicIndicesReadBackAsTheTableGives) {
  // 11 and -1 lie beyond the two ends and read back as 0, which is also a valid index of its own.
  // 10 is the highest value here that reads back unchanged.
  const struct { int32_t set, read; } cases[] = {{0, 0}, {11, 0}, {-1, 0}, {7, 7}, {1, 1}, {10, 10}};
  for (const auto& c : cases)
    EXPECT_EQ(
        Do("SetGUIClickStretchLogicByIndex(" + S(c.set) + "); ConsoleWriteln(IntToStr(GetGUIClickStretchLogicIndex));"),
        S(c.read))
        << c.set;
  // Set directly on the game manager, since no index stands for this logic. The loop ended on
  // index 10, so reading 0 also shows that the getter looks at the logic in use and not at the
  // last index set.
  project->GameManager().SetFormationSLogic(&project->Players().FormationLogic(TXFormationLogicKind::flkAntiCover));
  EXPECT_EQ(Int("GetGUIClickStretchLogicIndex"), 0) << "the anti-cover logic has no index";
}

TEST_F(GroupOverlayScripts, LoadingScreenIndicesNamesAndReload) {
  auto* screen = dynamic_cast<TXProgressBar*>(project->RenderTree().ProgressBar());
  auto* resources = dynamic_cast<TXGuiResources*>(&project->Resource().GuiResources());
  ASSERT_TRUE(screen && resources);
  // A definition of the test's own: a plain screen that does not ask for
  // the full view.
  test::TempFolder folder;
  const std::string file = folder.Path() + "plain.lay";
  test::WriteWholeFile(file, "section.begin\n   Caption = plain\nsection.end\n");
  TXProgressBarCollection& list = resources->ProgressBarCollection();
  // The entry is appended, so the count before the add is its index.
  const int32_t plain = list.Count();
  list.Add() = {"Plain", file};

  // Setting by name looks up an index, while setting by index stores the number as it is. That is
  // why 99 reads back as 99 and yet has an empty name.
  Do("SetGUILoadProgressBarActiveName('pLAIN'); SetGUISaveProgressBarActiveIndex(99);");
  EXPECT_EQ(project->Map().PBarActiveLoadIndex, plain) << "names ignore case";
  EXPECT_EQ(Str("GetGUILoadProgressBarActiveName"), "Plain");
  EXPECT_EQ(Int("GetGUISaveProgressBarActiveIndex"), 99) << "no range check";
  EXPECT_EQ(Str("GetGUISaveProgressBarActiveName"), "") << "outside the list";
  // Switched on by hand so that the reload has something to clear; the plain definition does not
  // turn it on again.
  Do("SetGUPProgressBarFullScreen(True);");
  EXPECT_TRUE(screen->FullScreenMode);
  Do("ReloadGUILoadProgressBar;");
  // Both sides go through the script's BoolToStr, so the check doesn't depend on how that function
  // spells its result.
  EXPECT_EQ(Str("BoolToStr(GetGUPProgressBarFullScreen)"), Str("BoolToStr(False)")) << "a reload clears it";

  Do("SetGUILoadProgressBarActiveName('no such screen');");
  EXPECT_EQ(Int("GetGUILoadProgressBarActiveIndex"), -1);
  // Gives the screen a child, so that finding none after the reload proves it was emptied.
  screen->CreateChild<TKRTDummyGuiControl>();
  ASSERT_GT(screen->GetChildCount(), 0);
  Do("ReloadGUILoadProgressBar;");
  EXPECT_EQ(screen->GetChildCount(), 0) << "an index outside the list empties the screen";
}

// The loading screen's handle works with the element rows: a state builds
// in the screen and finds, renames and hides what it built; the rows that
// free, move or reorder leave the screen itself with the render tree.
TEST_F(GroupOverlayScripts, TheLoadingScreensHandleReachesItsElementsButTheScreenStaysPut) {
  auto* screen = dynamic_cast<TXProgressBar*>(project->RenderTree().ProgressBar());
  ASSERT_NE(screen, nullptr);
  const int32_t handle = Int("GetGUIProgressBarElementHandle");
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Element(handle), screen);
  const std::string h = S(handle);
  Do("SetGUIElementName(" + h + ", 'loading');");
  EXPECT_EQ(Str("GetGUIElementNameByIndex(" + h + ")"), "loading");
  const int before = screen->GetChildCount();  // what the map's load screen left there
  const int32_t tip = Int("AddNewElementByClassNameParent('tip', 'TKRTBaseGuiTextControl', 0, " + h + ")");
  ASSERT_NE(tip, 0);
  ASSERT_EQ(screen->GetChildCount(), before + 1);
  // New children go to the end, so the index of the new one equals the count taken before.
  EXPECT_EQ(screen->GetChild(before), Element(tip));
  EXPECT_EQ(Int("GetGUIElementIndexByNameParent('tip', " + h + ")"), tip);
  EXPECT_EQ(Int("GetGUIElementParentByIndex(" + S(tip) + ")"), handle);
  Do("SetGUIElementVisible(" + S(tip) + ", False);");
  EXPECT_FALSE(screen->GetChild(before)->Visible());

  // Parent and position are noted first, because the rows below could change either without
  // freeing the screen.
  TKRTBaseSceneObject* owner = screen->Parent();
  const int place = screen->GetIndexInParent();
  const int32_t panel = Int("AddNewElementContainer('panel', -1)");
  // In these rows # stands for the screen's handle and @ for the panel's, so the attach row is
  // tried both with -1 and with a real container as its target.
  for (const char* row : {"DestroyGUIElement(#)", "RemoveGUIElement(#)", "GUIElementAddDelayTimeFree(#, 0.1)",
                          "AttachGUIElementToElement(#, -1)", "AttachGUIElementToElement(#, @)",
                          "GUIElementBringToFront(#)", "GUIElementSendToBack(#)", "SetGUIElementZOrder(#, 0)"}) {
    std::string text = row;
    text.replace(text.find('#'), 1, h);
    if (const size_t at = text.find('@'); at != std::string::npos) text.replace(at, 1, S(panel));
    Do(text + ";");
    // A frame of 0.2 s outlasts the 0.1 s of the delayed free, so a free that was merely scheduled
    // would take effect before the checks.
    root->ProgressFrame({0.2, 0});
    // Fatal on purpose: the lines after it call into screen, which must not happen if a row has
    // freed it.
    ASSERT_EQ(project->RenderTree().ProgressBar(), screen) << row;
    EXPECT_EQ(screen->Parent(), owner) << row;
    EXPECT_EQ(screen->GetIndexInParent(), place) << row;
    EXPECT_EQ(Element(handle), screen) << row;
  }
  // Its elements are the script's to free.
  Do("DestroyGUIChildren(" + h + ");");
  EXPECT_EQ(screen->GetChildCount(), 0);
  EXPECT_EQ(Element(tip), nullptr);
}

TEST_F(GroupOverlayScripts, CommandRowsReadTheListAndFindButtonsOnlyUnderTheMiddleLayer) {
  TXCmds& commands = project->GameManager().GUICommands();
  commands.Clear();
  // The pointer leads into the command list, so it is used only until the change of interface
  // player further down empties that list.
  TXCmd* attack = commands.AddCmd();
  attack->Name = "Attack";
  attack->ButtonName = "CmdAttack";
  attack->Visible = true;
  attack->StateName = "DoAttack";
  // A decoy with the right name in the wrong layer: the command must not pick it up.
  root->AddNewElementByClassName("CmdAttack", "TKRTDummyGuiControl", root->TopLayer(), 0);
  // Enabled was never set, so its T is the default of a new command. Index 1 is past the end and
  // gives an empty state name; the added '|' makes that visible in the output. 'Move' is not in
  // the list and gives -1.
  EXPECT_EQ(
      Do("ConsoleWriteln(IntToStr(GetGUICmdCount)); ConsoleWriteln(IntToStr(GetGUICmdIndexByCmdName('aTTACK'))); "
         "ConsoleWriteln(IntToStr(GetGUICmdIndexByCmdName('Move'))); ConsoleWriteln(GetGUICmdNameByCmdIndex(0)); "
         "ConsoleWriteln(GetGUICmdStateNameByCmdIndex(1) + '|'); "
         "ConsoleWriteln(IntToStr(GetGUICmdButtonHandleByCmdIndex(0)));" +
         B("GetGUICmdVisibleByCmdIndex(0)") + B("GetGUICmdEnabledByCmdIndex(0)") + B("GetGUICmdVisibleByCmdIndex(-1)")),
      "1,0,-1,Attack,|,0,T,F,F")
      << "a button of that name under the top layer is not the command's";
  TKRTBaseGuiControl* button =
      root->AddNewElementByClassName("CmdAttack", "TKRTDummyGuiControl", root->MiddleLayer(), 0);
  ASSERT_NE(button, nullptr);
  // The button was created after the command and is still found, so the lookup happens when the
  // row is called. Index 4 in the next script names no command and is ignored.
  EXPECT_EQ(Int("GetGUICmdButtonHandleByCmdIndex(0)"), root->ScriptGuiHandle(button));
  Do("SetGUICmdStateNameByCmdIndex(0, 'Charge'); SetGUICmdStateNameByCmdIndex(4, 'x');");
  EXPECT_EQ(attack->StateName, "Charge");

  // The interface player: the list goes; a handle naming no player changes
  // nothing; 0 sets none.
  Do("SetGUIPlayerByHandle(" + H(sylva) + ");");
  EXPECT_EQ(project->GameManager().Player(), sylva);
  EXPECT_EQ(Int("GetGUICmdCount"), 0);
  Do("SetGUIPlayerByHandle(" + H(archer) + ");");
  EXPECT_EQ(project->GameManager().Player(), sylva);
  Do("SetGUIPlayerByHandle(0);");
  EXPECT_EQ(project->GameManager().Player(), nullptr);

  // 0.125 is exact in binary, so no rounding can make the two formatted numbers differ.
  project->DeltaTime = 0.125;
  EXPECT_EQ(Str("FloatToStr(GetGUIDeltaTime)"), Str("FloatToStr(0.125)"));
}

TEST_F(GroupOverlayScripts, TheBrushShowsForAPlayerAndHidesForAFailedHandle) {
  Do("SetGUIVisibleStretchBrushVisualizer(" + H(aldric) + ", True);");
  EXPECT_EQ(Str("BoolToStr(GetGUIVisibleStretchBrushVisualizer)"), Str("BoolToStr(True)"));
  EXPECT_TRUE(project->GameManager().UseTargetBrush());
  // Handle 0 resolves to no player. The target brush is off at once, but the visualizer fades, so
  // a frame of 5 s has to pass before it reads as hidden.
  Do("SetGUIVisibleStretchBrushVisualizer(0, False);");
  EXPECT_FALSE(project->GameManager().UseTargetBrush());
  Frame(5.0);
  EXPECT_EQ(Str("BoolToStr(GetGUIVisibleStretchBrushVisualizer)"), Str("BoolToStr(False)")) << "faded out";
}

// ---------------------------------------------------------------------------
// Group HUD

TEST_F(GroupOverlayScripts, HudItemsFollowGroupsOncePerGroupWithTheCollectionsSettingsOfTheirTime) {
  TKRTBaseGuiControl* made = root->AddNewElementByClassName("Hud", "TXGroupHUDCollection", root->TopLayer(), 0);
  auto* hud = dynamic_cast<TXGroupHUDCollection*>(made);
  ASSERT_NE(hud, nullptr);
  const std::string c = S(root->ScriptGuiHandle(hud)), g = G(group);
  // The add row returns the item's handle. A second add for the same group returns the same
  // handle, and so does the lookup, with one child in the collection.
  const int32_t first = Int("GUIGroupHUDCollectionAddGroup(" + c + ", " + g + ")");
  EXPECT_NE(first, 0);
  EXPECT_EQ(Int("GUIGroupHUDCollectionAddGroup(" + c + ", " + g + ")"), first);
  EXPECT_EQ(Int("GetGUIGroupHUDCollectionItemByGroup(" + c + ", " + g + ")"), first);
  EXPECT_EQ(hud->GetChildCount(), 1);
  auto* item = dynamic_cast<TXGroupHUDItem*>(Element(first));
  ASSERT_NE(item, nullptr);

  // Items copy the collection's settings when they are made, so these changes would reach later
  // items only.
  Do("SetGUIGroupHUDMinDistance(" + c + ", 7.0); SetGUIGroupHUDAlwaysShow (" + c + ", False);");
  EXPECT_EQ(hud->MinDistance, 7.0f);
  EXPECT_EQ(item->MinDistance, 1.0f) << "an item keeps the settings it was made with";
  EXPECT_TRUE(item->AlwaysShow);

  // The setters and the reset take an item or a collection, but the defaults differ: an item's
  // scales return to 1, a collection's to 0. The collection's distance goes from 7 back to 1.
  Do("SetGUIGroupHUDMinScale(" + S(first) + ", 0.5); SetGUIGroupHUDReset(" + S(first) + "); SetGUIGroupHUDMaxScale(" +
     c + ", 3.0); SetGUIGroupHUDReset(" + c + ");");
  EXPECT_EQ(item->MinScale, 1.0f);
  EXPECT_EQ(item->MaxScale, 1.0f);
  EXPECT_EQ(hud->MinScale, 0.0f);
  EXPECT_EQ(hud->MaxScale, 0.0f);
  EXPECT_EQ(hud->MinDistance, 1.0f);

  // Rows of the other kind do nothing and read 0.
  EXPECT_EQ(Int("GUIGroupHUDCollectionAddGroup(" + S(first) + ", " + g + ")"), 0);
  // Enabled belongs to items and restrict lines to collections. Each pair of calls passes both
  // handles, and only the fitting one has an effect, so a single line is stored.
  Do("SetGUIGroupHUDEnabled(" + c + ", False); SetGUIGroupHUDEnabled(" + S(first) + ", False);");
  EXPECT_FALSE(item->Enabled);
  Do("SetGUIGroupHUDRestrictLinesAddTop(" + c + ", 0, 200, 100); SetGUIGroupHUDRestrictLinesAddTop(" + S(first) +
     ", 0, 200, 100);");
  ASSERT_EQ(hud->RestrictLines.size(), 1u);
  // The w component carries the kind of the line.
  EXPECT_EQ(hud->RestrictLines[0].w, float(hrkTop));

  // Game objects: one item each; a failed player handle frees the items
  // whose target has no player.
  const int32_t objectItem = Int("GUIGroupHUDCollectionAddGameObject(" + c + ", " + H(archer) + ")");
  EXPECT_NE(objectItem, 0);
  EXPECT_EQ(Int("GetGUIGroupHUDCollectionItemByGameObject(" + c + ", " + H(archer) + ")"), objectItem);
  EXPECT_EQ(Int("GUIGroupHUDCollectionAddGameObject(" + c + ", " + H(aldric) + ")"), 0) << "a player is no object";
  // The collection now holds two items, one for the group and one for the archer. Handle 0 matches
  // only targets without a player, so both stay; aldric's handle then removes both.
  Do("GUIGroupHUDCollectionDeletePlayer(" + c + ", 0);");
  EXPECT_EQ(hud->GetChildCount(), 2) << "both targets have a player";
  Do("GUIGroupHUDCollectionDeletePlayer(" + c + ", " + H(aldric) + ");");
  EXPECT_EQ(hud->GetChildCount(), 0);
  Do("GUIGroupHUDCollectionAddGroup(" + c + ", " + g + "); GUIGroupHUDCollectionClear(" + c + ");");
  EXPECT_EQ(hud->GetChildCount(), 0);
}

}  // namespace
}  // namespace engine::test
