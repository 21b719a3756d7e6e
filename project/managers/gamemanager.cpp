// Sections:
//   stand-ins (GUI, stretch groups factory)
//   creation and reset, run mode
//   what it reads through the project
//   player
//   commands and the selection-changed step
//   selection for scripts
//   brushes
//   rays
//   options and camera requests
//   input
//   frame step (box selection, arrow, stretch, targets, execution, camera,
//   cursor)
#include "project/managers/gamemanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/ground/coordinates.h"
#include "environment/rendertree.h"
#include "objects/gameobject.h"
#include "project/camera/camera.h"
#include "project/managers/managershost.h"
#include "project/managers/selection.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/roles/projectlinks.h"
#include "scene/shapes/selectionbrush.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/keyboard.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/worldviews.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// Stand-ins

// The GUI without a GUI root of its own: nothing under the pointer, no
// minimap, no buttons; every command confirmed.
class TXGameGuiStandIn : public IXGameGuiLink {
 public:
  void GuiMouseMove(platform::TShiftState, int32_t, int32_t) override {}
  void GuiMouseDown(platform::TMouseButton, platform::TShiftState, int32_t, int32_t) override {}
  void GuiMouseUp(platform::TMouseButton, platform::TShiftState, int32_t, int32_t) override {}
  void GuiMouseWheel(platform::TShiftState, int32_t, int32_t, int32_t) override {}
  void GuiKeyDown(uint16_t, platform::TShiftState) override {}
  void GuiKeyUp(uint16_t, platform::TShiftState) override {}
  void GuiCapturedMouseMove(platform::TShiftState, int32_t, int32_t) override {}
  bool ControlUnderPointer() const override { return false; }
  bool MiniMapUnderPointer() const override { return false; }
  void MiniMapEvent(int32_t, int32_t, int32_t, int32_t) override {}
  int32_t ControlCursor() const override { return -1; }
  int32_t RootCursor() const override { return 0; }
  int32_t DefaultCursor() const override { return 0; }
  void Notify(TXGameGuiNotice, int32_t) override {}
  bool ConfirmCommand(TXCmd*) override { return true; }
  void ClearCommandButtons() override {}
  void BindCommandButtons(const std::vector<TXCmd*>&, std::function<void(TXCmd*)>) override {}
};

// The virtual key of a mouse button: left 1, right 2, middle 4.
int32_t ButtonKey(platform::TMouseButton button) {
  switch (button) {
    case platform::TMouseButton::mbLeft:
      return 1;
    case platform::TMouseButton::mbRight:
      return 2;
    case platform::TMouseButton::mbMiddle:
      return 4;
  }
  return 0;
}

// The minimap's button code: left 0, right 1, middle 2 in the low byte,
// the shift state in the high byte.
int32_t MiniMapButton(platform::TMouseButton button, platform::TShiftState shift) {
  // Right button (1) with shift state 0x04 gives 1 | 0x0400 = 0x0401. The mask drops shift bits
  // above the low byte, which would otherwise spill past the high byte of the code.
  return int32_t(button) | (int32_t(shift & 0xFF) << 8);
}

// t = 0 gives a and t = 1 gives b. t is not limited to that range, so ProjectOnLine can land
// beyond either end of its line.
TVec3f Lerp3(const TVec3f& a, const TVec3f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// The point of the line a-b nearest to p.
TVec3f ProjectOnLine(const TVec3f& p, const TVec3f& a, const TVec3f& b) {
  const TVec3f d{b.x - a.x, b.y - a.y, b.z - a.z};
  const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
  // Coinciding ends give no direction and would divide by zero below. Written as a negation, the
  // test also catches NaN, since a comparison with NaN is False.
  if (!(dd > 0)) return a;
  // The share of a-b at which the foot of the perpendicular lies. For a = (0,0,0), b = (10,0,0)
  // and p = (4,3,0), dd is 100 and the dot product 40, so t = 0.4 and the result is (4,0,0).
  const float t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y + (p.z - a.z) * d.z) / dd;
  return Lerp3(a, b, t);
}

// The space partition walks a ray only while it stays on the map, so a ray
// from a camera beyond the map's edge would find nothing: the start moves
// to where the segment start-end enters the map (unchanged when it starts
// on the map or never meets it).
TVec3f StartOnMap(const TXSpacePartition* space, const TVec3f& start, const TVec3f& end) {
  if (!space) return start;
  // The map is centred on the origin, so its x and z run from -half to +half. Height plays no part
  // in the clipping, but the returned point is taken on the segment, so its y moves along too.
  const float half[2] = {space->Width() / 2, space->Height() / 2};
  const float from[2] = {start.x, start.z}, delta[2] = {end.x - start.x, end.z - start.z};
  // The part of the segment inside both axis ranges, as shares of its length. With half = 50 and a
  // segment along x from -100 to 100 at z = 0, x gives 0.25 to 0.75, so the start moves to x =
  // -50.
  float enter = 0, leave = 1;
  for (int i = 0; i < 2; ++i) {
    // A segment parallel to this axis' borders can't cross them and would divide by zero. It
    // either lies between them, and the axis sets no limit, or misses the map altogether.
    if (delta[i] == 0) {
      if (from[i] < -half[i] || from[i] > half[i]) return start;
      continue;
    }
    float t1 = (-half[i] - from[i]) / delta[i], t2 = (half[i] - from[i]) / delta[i];
    // When the segment runs towards smaller values it meets the upper border first, so the two
    // shares change places.
    if (t1 > t2) std::swap(t1, t2);
    enter = std::max(enter, t1);
    leave = std::min(leave, t2);
  }
  // enter is still 0 when the start already lies on the map. enter > leave means the segment
  // leaves one axis range before it enters the other, so it passes the map by.
  if (!(enter > 0) || enter > leave) return start;
  return Lerp3(start, end, enter);
}

// A group answers with its command list, a game object only through a commands property that is
// enabled. Anything else gives nullptr, a null object included, because dynamic_cast of null is
// null. The game object's list is a member of its property, so the caller gets no ownership.
TXCmds* CommandsOf(TObject* object) {
  if (auto* group = dynamic_cast<TXGroup*>(object)) return group->GetCmds();
  if (auto* game = dynamic_cast<TXGameObject*>(object)) {
    TXProperties* properties = game->Properties();
    TXCmdsProperty* cmds = properties ? properties->CmdsProperty() : nullptr;
    return cmds && cmds->Enabled ? &cmds->Cmds : nullptr;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and reset, run mode

TXGameManager::TXGameManager(IXManagersHost* project) : project_(project) {
  // RayTraceGameObjects fills this list when its caller passes none, so it gathers scene objects
  // that the manager doesn't own.
  RayTraceList.ReleaseOnClear = false;
  picked_ = std::make_unique<TXPickedGameObjects>(project, this);
  commands_ = std::make_unique<TXCmds>();
  targetPosition_ = std::make_unique<TKRTCoordinates>(nullptr, TVector4f{0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint);
  stretchGroups_ = NewStretchGroups();
  stretchGroups_->SetUserDrag(true);
  guiStandIn_ = std::make_unique<TXGameGuiStandIn>();
  Reset();
}

TXGameManager::~TXGameManager() {
  // The picked set lowers its marks while the objects still exist; no
  // step reaches the GUI any more.
  internalUpdate_ = true;
  // While internalUpdate_ is set, SelectionChanged returns right after marking the change as
  // pending, before it touches the GUI or the scene.
  picked_->Clear();
}

// Brings the manager back to idle without touching player_. SetPlayer relies on this: it resets
// first and changes the player afterwards.
void TXGameManager::Reset() {
  requests_ = 0;
  boxState_ = TXBrushStateType::bstNone;
  arrowState_ = stretchState_ = 0;
  // Open selection brackets are dropped without running the selection-changed step. An
  // EndSelectionUpdate that still follows for one of them finds the count at 0 and does nothing.
  holdCount_ = 0;
  pending_ = false;
  rectX1_ = rectY1_ = rectX2_ = rectY2_ = 0;
  if (TXSelectionBrush* brush = SelectionBrush()) brush->Reset();
  arrowStart_ = arrowEnd_ = {};
  // Both arrow ends were just zeroed, so the brush, when there is one, gets an arrow without
  // length instead of keeping the last one.
  UpdateArrow();
  requestedDistance_ = 0;
  rotateDX_ = rotateDY_ = 0;
  picked_->Clear();
  commands_->Clear();
  Gui().Notify(TXGameGuiNotice::gnCommandStateReset, 0);
  SetGUICommand(nullptr);
  GUIGameCursor = TXGameCursor::mgcNone;
  cameraControlMode_ = TXCameraControlMode::ccmRTS;
  CameraControlMouseWheelRotate = CameraControlMouseWheelDistance = true;
  pressPlace_ = PressPlace::none;
  StretchGroupsForPlayer();
  StretchBrushLocked = false;
  stretchObject_ = 0;
}

// Prepares the manager for play: key states are cleared, the camera gets bounds and elastic
// control, and the selection is filled from those of the player's groups that carry the picked
// mark.
void TXGameManager::EnterRunMode() {
  ShowStretchBrush = true;
  TKRTKeyboard::ResetKeys();
  Gui().Notify(TXGameGuiNotice::gnRunModeEntered, 0);
  SetFormationSLogic(nullptr);
  pickingMode_ = TXSelectionPickingMode::spmNone;
  TXCamera* camera = Camera();
  if (camera) {
    camera->SetElasticTargetObject(nullptr);
    auto* terrain = dynamic_cast<IXTerrainGround*>(Terrain());
    // The target stays one unit inside each edge. A terrain 256 wide gives 128 - 1 = 127, so x may
    // run from -127 to 127.
    const float halfWidth = terrain ? terrain->Width() / 2.0f - 1 : -1;
    const float halfHeight = terrain ? terrain->Height() / 2.0f - 1 : -1;
    camera->SetRestrictInfo({-halfWidth, halfWidth, -halfHeight, halfHeight, camera->HeightTargetMin,
                             camera->SphereHeight, camera->SphereHeightMin, camera->SphereLength,
                             camera->SphereLengthMin});
    camera->SetAllowElasticMode(true);
  }
  StretchGroupsForPlayer();
  if (player_) {
    // With the bracket open and pickingMode_ at spmNone, SelectionChanged only marks the change.
    // However many groups are added, the commands are merged once, when the bracket closes.
    BeginSelectionUpdate();
    TXGroups& groups = player_->Groups();
    for (int32_t i = 0; i < groups.GetCount(); ++i)
      if (TXGroup* group = groups.GetGroup(i); group && group->Picked()) picked_->Add(group);
    EndSelectionUpdate();
  }
  // Runs the step even when there is no player or no picked group. It sets pending_ itself, so the
  // commands and the GUI match an empty selection too.
  SelectionChanged();
  if (camera) {
    camera->Player = player_;
    camera->DynamicFocalLength = true;
    camera->DynamicDOF = true;
    if (camera->Bounded()) camera->RebuildRestrictPolygon();
  }
}

// ---------------------------------------------------------------------------
// What it reads through the project

TKRTBaseSceneObject* TXGameManager::GuiBaseControl() const { return project_ ? project_->GuiBaseControl() : nullptr; }
// These links are read from the project at each call and not kept, so callers see the present
// object. Without a project they are nullptr.
TKRTBaseSceneObject* TXGameManager::Terrain() const { return project_ ? project_->Terrain() : nullptr; }
TXSelectionBrush* TXGameManager::SelectionBrush() const {
  return project_ ? project_->RenderTree().SelectionBrush() : nullptr;
}
TKRTBaseSceneObject* TXGameManager::ArrowBrush() const {
  return project_ ? project_->RenderTree().ArrowBrush() : nullptr;
}
TKRTBaseSceneObject* TXGameManager::StretchBrush() const {
  return project_ ? project_->RenderTree().StretchBrush() : nullptr;
}
TKRTBaseSceneObject* TXGameManager::CameraList() const { return project_ ? project_->CameraList() : nullptr; }
TXPlayers* TXGameManager::Players() const { return project_ ? &project_->Players() : nullptr; }

IXGameGuiLink& TXGameManager::Gui() const {
  if (auto* gui = dynamic_cast<IXGameGuiLink*>(GuiBaseControl())) return *gui;
  return *guiStandIn_;
}

// nullptr also when the project's camera is of another class. Code that needs just the eye
// position asks project_->Camera() directly and so works with other cameras too.
TXCamera* TXGameManager::Camera() const { return project_ ? dynamic_cast<TXCamera*>(project_->Camera()) : nullptr; }
IXArrowBrushLink* TXGameManager::ArrowLink() const { return dynamic_cast<IXArrowBrushLink*>(ArrowBrush()); }
IXStretchBrushLink* TXGameManager::StretchLink() const { return dynamic_cast<IXStretchBrushLink*>(StretchBrush()); }

// The ground point under the mouse, with z mirrored from what the project reports: (3, 1, -7)
// becomes (3, 1, 7). The brushes and targetPosition_ hold points in this mirrored form.
TVec3f TXGameManager::CursorGround() const {
  if (!project_) return {};
  const TVec3f ray = project_->MouseRayPoint();
  return {ray.x, ray.y, -ray.z};
}

// ---------------------------------------------------------------------------
// Player

void TXGameManager::SetPlayer(TXPlayer* player) {
  // Resetting first lets the selection, the command and the running brushes end while player_
  // still names the former player.
  Reset();
  SetDirectPlayer(player);
  if (player) player->ControlMode = TXControlMode::cmPlayer;
}

// Unlike SetPlayer, this keeps the selection, the command and the player's control mode. Only the
// stretch groups and the camera follow.
void TXGameManager::SetDirectPlayer(TXPlayer* player) {
  player_ = player;
  StretchGroupsForPlayer();
  if (TXCamera* camera = Camera()) camera->Player = player;
}

TXGroups* TXGameManager::Groups() const { return player_ ? &player_->Groups() : nullptr; }

void TXGameManager::StretchGroupsForPlayer() {
  // Groups that already belong to the player are kept, so repeated calls, such as those from
  // Reset, lose nothing.
  if (stretchGroups_->Player() == player_) return;
  stretchGroups_ = NewStretchGroups();
  stretchGroups_->SetUserDrag(true);
  stretchGroups_->SetPlayer(player_);
  // pointLogicOf_ still holds the address of the replaced groups' point logic and is only compared
  // here, not followed. A formation logic that was that default moves to the new groups' own; one
  // set from outside stays.
  if (!formationSLogic_ || formationSLogic_ == pointLogicOf_) SetFormationSLogic(nullptr);
}

// ---------------------------------------------------------------------------
// Commands and the selection-changed step

void TXGameManager::SetGUICommand(TXCmd* command) {
  // The manager keeps its own copy: the command list it came from may be
  // replaced (the selection changed) before the command runs.
  if (command && command != commandCopy_.get()) {
    auto copy = std::make_unique<TXCmd>(nullptr);
    copy->Assign(command);
    commandCopy_ = std::move(copy);
  } else if (!command) {
    commandCopy_.reset();
  }
  // When the caller passed the present copy itself, neither branch above ran, and the same command
  // starts over with fresh state.
  command_ = commandCopy_.get();
  GUIGameCursor = TXGameCursor::mgcNone;
  // Clears every request bit, those for camera distance and rotation included. Whoever wants a
  // request to last must raise it after this call, as StartSelection and the last line here do.
  requests_ = 0;
  boxState_ = TXBrushStateType::bstNone;
  arrowState_ = stretchState_ = 0;
  targetObject_ = 0;
  targetPosition_->SetPoint(0, 0, 0);
  if (!command_) return;
  // Combined needs are tested before single ones, or a command that takes a unit or a point would
  // be offered only one of them. NeedTargetUnit with NeedTargetTerrain gives
  // mgcTargetPointOrObject, for which MouseUp later raises both target requests.
  const TXCmd& c = *command_;
  if (c.NeedTargetUnit && c.NeedTargetStretchLine)
    GUIGameCursor = TXGameCursor::mgcStretchPointOrObject;
  else if (c.NeedTargetStretchLine)
    GUIGameCursor = TXGameCursor::mgcStretch;
  else if (c.NeedTargetUnit && c.NeedTargetArrowLine)
    GUIGameCursor = TXGameCursor::mgcArrowPointOrObject;
  else if (c.NeedTargetUnit && c.NeedTargetTerrain)
    GUIGameCursor = TXGameCursor::mgcTargetPointOrObject;
  else if (c.NeedTargetArrowLine)
    GUIGameCursor = TXGameCursor::mgcArrowPoint;
  else if (c.NeedTargetUnit)
    GUIGameCursor = TXGameCursor::mgcTargetObject;
  else if (c.NeedTargetTerrain)
    GUIGameCursor = TXGameCursor::mgcTargetPoint;
  // A command that needs no target has nothing to wait for, so FrameStep executes it without a
  // further click.
  if (GUIGameCursor == TXGameCursor::mgcNone) Request(grExecute);
}

// SetGUICommand puts the target back to the origin, so a caller that sets both must set the
// command first and the position second.
void TXGameManager::SetGUICommandTargetPosition(const TKRTCoordinates& value) { targetPosition_->Assign(&value); }

void TXGameManager::DropCommand() { SetGUICommand(nullptr); }

void TXGameManager::SelectionChanged() {
  // Marked before the early returns, so that a change reported during a hold isn't lost:
  // EndSelectionUpdate looks at this flag and calls again.
  pending_ = true;
  if (!project_ || internalUpdate_) return;
  // A run-time box selection is the exception to the hold. Its commands follow the box while it is
  // dragged, though the gnSelectionChanged notice below still waits for the hold to end.
  if (holdCount_ >= 1 && pickingMode_ != TXSelectionPickingMode::spmRunTime) return;
  IXGameGuiLink& gui = Gui();
  TKRTScene& scene = project_->Scene();
  // Paired with ReleaseChanges below. A return added between the two would leave the scene held.
  scene.HoldChanges();
  if (picked_->GetCount() == 0) {
    commands_->Clear();
    gui.ClearCommandButtons();
  } else {
    TXCmds merged;
    for (int32_t i = 0; i < picked_->GetCount(); ++i) merged.MergeCmds(CommandsOf(picked_->GetAt(i)));
    // With equal counts, one present command missing from the merged list is enough to call them
    // different. Order is not compared, so the same commands in another order keep their buttons.
    bool differs = merged.Count() != commands_->Count();
    for (int32_t i = 0; !differs && i < commands_->Count(); ++i) differs = !merged.ContainsCmd(commands_->GetCmd(i));
    if (differs) {
      commands_->Assign(&merged);
      std::vector<TXCmd*> shown;
      for (int32_t i = 0; i < commands_->Count(); ++i)
        if (TXCmd* c = commands_->GetCmd(i); c->Visible) shown.push_back(c);
      // The buttons receive pointers into commands_, and the callback holds this manager. That is
      // why each Assign of the list is followed by a new bind, and its emptying above by
      // ClearCommandButtons.
      gui.BindCommandButtons(shown, [this](TXCmd* c) { CommandButtonClick(c); });
    }
  }
  scene.ReleaseChanges();
  if (holdCount_ == 0 && pending_) {
    gui.Notify(TXGameGuiNotice::gnSelectionChanged, 0);
    pending_ = false;
  }
}

void TXGameManager::CommandButtonClick(TXCmd* command) {
  if (!command || !project_) return;
  project_->Scene().HoldChanges();
  SetGUICommand(command);
  project_->Scene().ReleaseChanges();
}

// ---------------------------------------------------------------------------
// Selection for scripts

void TXGameManager::StartSelection(TXSelectionPickingMode mode) {
  // A running selection goes on undisturbed. Starting again would raise holdCount_ a second time,
  // while CancelSelection lowers it only once.
  if (HasRequest(grSelection)) return;
  // This stands before the mode test, so a call with spmNone still ends a running brush and drops
  // the command.
  CancelBrush(true);
  if (mode == TXSelectionPickingMode::spmNone) return;
  SetGUICommand(nullptr);
  BeginSelectionUpdate();
  // The mode, the box state and the request are set only now because SetGUICommand above clears
  // the request bits and the box state.
  pickingMode_ = mode;
  boxState_ = TXBrushStateType::bstStart;
  Request(grSelection);
  // Both corners start where the button went down, not where the mouse is now. MouseMove then
  // moves only the second corner.
  rectX1_ = rectX2_ = project_ ? project_->MouseDownX() : 0;
  rectY1_ = rectY2_ = project_ ? project_->MouseDownY() : 0;
}

void TXGameManager::BeginSelectionUpdate() {
  // Brackets may be nested; only the outermost one notifies the GUI.
  if (++holdCount_ == 1) Gui().Notify(TXGameGuiNotice::gnSelectionBegun, 0);
}

void TXGameManager::EndSelectionUpdate() {
  // A surplus call, such as one that comes after Reset has zeroed the count, must not drive it
  // below zero, or the next bracket would not hold.
  if (holdCount_ <= 0) return;
  if (--holdCount_ == 0 && pending_) SelectionChanged();
}

// Serves as the normal end as well: SelectionStep calls it with False once the box is applied.
// What was picked stays picked, and closing the bracket runs the pending selection-changed step.
void TXGameManager::CancelSelection(bool clearCommand) {
  if (!HasRequest(grSelection)) return;
  boxState_ = TXBrushStateType::bstNone;
  if (TXSelectionBrush* brush = SelectionBrush()) brush->SetVisible(false);
  ClearRequest(grSelection);
  // Set back before the bracket closes, so that a selection-changed step started from there no
  // longer sees the mode of the ended box.
  pickingMode_ = TXSelectionPickingMode::spmNone;
  EndSelectionUpdate();
  if (clearCommand) DropCommand();
}

// ---------------------------------------------------------------------------
// Brushes

void TXGameManager::SetFormationSLogic(IXFormationLogic* logic) {
  // Read again at each call, because the stretch groups may have been replaced. Passing nullptr
  // selects their point logic, and StretchGroupsForPlayer compares against this address to
  // recognise the default.
  pointLogicOf_ = stretchGroups_->PointLogic();
  formationSLogic_ = logic ? logic : pointLogicOf_;
}

void TXGameManager::SetUseTargetBrush(bool value) {
  // Kept besides being handed to the brush, because ApplyStretch turns target mode off for a line
  // and back to this value for a single point.
  useTargetBrush_ = value;
  if (IXStretchBrushLink* brush = StretchLink()) brush->SetTargetMode(value);
}

TXGameObject* TXGameManager::StretchGameObject() const { return CheckScriptHandle<TXGameObject>(stretchObject_); }

bool TXGameManager::IsStretchBrushMode() const {
  if (!HasRequest(grStretch)) return false;
  const int64_t dx = stretchStartX_ - stretchX_, dy = stretchStartY_ - stretchY_;
  // At least 5 pixels between press and pointer make a stretch: (3, 4) gives 9 + 16 = 25 and
  // counts, (4, 2) gives 20 and is still a click. ApplyStretch uses the same limit to choose
  // between line and point.
  return dx * dx + dy * dy >= 25;
}

// Ends a running stretch or arrow and hides its brush. The steps call it with False when a brush
// ends normally, because dropping the command would also wipe the grExecute request they have just
// raised.
void TXGameManager::CancelBrush(bool clearCommand) {
  if (HasRequest(grStretch)) {
    ClearRequest(grStretch);
    stretchState_ = 0;
    if (IXStretchBrushLink* brush = StretchLink()) brush->SetShown(false);
    GUIGameCursor = TXGameCursor::mgcNone;
  }
  if (HasRequest(grArrow)) {
    ClearRequest(grArrow);
    arrowState_ = 0;
    if (IXArrowBrushLink* brush = ArrowLink()) brush->SetVisible(false);
    GUIGameCursor = TXGameCursor::mgcNone;
  }
  if (clearCommand) DropCommand();
}

void TXGameManager::StartBrush() {
  CancelSelection(true);
  // Without a chosen command the default one of the selection is used. SetGUICommand also sets
  // GUIGameCursor, which decides below what the press starts.
  if (!command_) SetGUICommand(commands_->DefaultCmd());
  if (!command_ || !project_) return;
  const TVec3f ground = CursorGround();
  switch (GUIGameCursor) {
    case TXGameCursor::mgcStretchPointOrObject:
      targetPosition_->SetPoint(ground.x, ground.y, ground.z);
      // The Click form records that the press has happened. MouseUp puts that form back to
      // mgcNone, whereas a plain mgcStretch cursor is left alone there. The fall-through starts
      // the stretch itself.
      GUIGameCursor = TXGameCursor::mgcStretchPointOrObjectClick;
      [[fallthrough]];
    case TXGameCursor::mgcStretch:
    case TXGameCursor::mgcStretchPointOrObjectClick: {
      stretchState_ = 1;
      Request(grStretch);
      // The start: the nearest object on the view ray through the picked
      // point when it is a game object, else that point.
      const TVector4f eye = project_->Camera() ? project_->Camera()->AbsolutePosition() : TVector4f{0, 0, 0, 1};
      const TVec3f camera{eye.x, eye.y, eye.z};
      TVec3f start = ground;
      if (TXSpacePartition* space = project_->SpacePartition()) {
        TPersistentObjectList along;
        along.ReleaseOnClear = false;
        // The camera may stand beyond the map's edge, so the walk begins where the view ray enters
        // the map.
        space->GetObjectsOnMouseRay(&along, StartOnMap(space, camera, ground), ground);
        TXSpacePartition::SortByDistance(&along, camera);
        if (along.Count() > 0)
          if (auto* first = dynamic_cast<TXGameObject*>(along.Get(0))) start = first->AbsolutePosition().xyz();
      }
      TVec3f hit;
      TObject* object = nullptr;
      RayTraceGameObjects(nullptr, camera, hit, object, ground);
      stretchObject_ = ScriptHandleOf(dynamic_cast<TXGameObject*>(object));
      targetPosition_->SetPoint(start.x, start.y, start.z);
      stretchStart_ = start;
      stretchCurrent_ = ground;
      // The current point equals the start, so the distance is 0 and IsStretchBrushMode stays
      // False until the mouse has moved far enough.
      stretchStartX_ = stretchX_ = project_->LastMouseX();
      stretchStartY_ = stretchY_ = project_->LastMouseY();
      break;
    }
    case TXGameCursor::mgcTargetPoint:
    case TXGameCursor::mgcTargetObject:
    case TXGameCursor::mgcTargetPointOrObject:
      // The target is fixed at the press. MouseUp only raises the requests, so moving the mouse
      // before the release doesn't shift it. The Click form set below matches no case here, so
      // another StartBrush before the release leaves the target alone.
      targetPosition_->SetPoint(ground.x, ground.y, ground.z);
      GUIGameCursor = GUIGameCursor == TXGameCursor::mgcTargetPoint    ? TXGameCursor::mgcTargetPointClick
                      : GUIGameCursor == TXGameCursor::mgcTargetObject ? TXGameCursor::mgcTargetObjectClick
                                                                       : TXGameCursor::mgcTargetPointOrObjectClick;
      break;
    case TXGameCursor::mgcArrowPointOrObject:
      targetPosition_->SetPoint(ground.x, ground.y, ground.z);
      GUIGameCursor = TXGameCursor::mgcArrowPointOrObjectClick;
      [[fallthrough]];
    case TXGameCursor::mgcArrowPoint:
    case TXGameCursor::mgcArrowPointOrObjectClick:
      arrowState_ = 1;
      Request(grArrow);
      // An arrow without length at first; MouseMove carries its end along while grArrow is set.
      arrowStart_ = arrowEnd_ = ground;
      targetPosition_->SetPoint(ground.x, ground.y, ground.z);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Rays

bool TXGameManager::RayTraceGameObjects(TPersistentObjectList* list, const TVec3f& rayStart, TVec3f& hit,
                                        TObject*& object, const TVec3f& rayEnd) {
  // Cleared before the early return, so a caller never reads an object left over from an earlier
  // ray.
  object = nullptr;
  if (!project_) return false;
  TKRTBaseSceneObject* found = nullptr;
  const bool result = project_->PickObjectOnRay(list ? list : &RayTraceList, rayStart, hit, found, rayEnd);
  object = found;
  return result;
}

void TXGameManager::RayTraceStretchGroups(IXStretchGroups& groups) {
  for (int32_t i = 0; i < groups.Count(); ++i) {
    const TVec3f target = groups.TargetPoint(i);
    // Starts out as the target itself. Should the ray miss and leave the point alone, the group
    // keeps its laid-out position and height.
    TVec3f hit = target;
    TObject* object = nullptr;
    // The ray falls straight down from 100 above the target: a target at height 5 is probed from
    // 105 to 5. This finds objects standing over the spot, and hit.y passes their height to the
    // group.
    const bool found = RayTraceGameObjects(nullptr, {target.x, target.y + 100, target.z}, hit, object, target);
    groups.SetRayTraceResult(i, found ? object : nullptr, hit, found, hit.y);
  }
}

// ---------------------------------------------------------------------------
// Options and camera requests

void TXGameManager::ReadOptions(const TKRTParserStruct*) {
  CameraMouseDistanceSpeed = 1.0f;
  CameraMouseRotateFactor = 0.5f;
}

void TXGameManager::WriteOptions(TKRTParserStruct*) const {}

void TXGameManager::SetCameraControlMode(TXCameraControlMode mode) {
  // Remembered even without a camera, because MouseMove and MouseWheel test it: outside ccmRTS
  // they ask for no rotation or distance change.
  cameraControlMode_ = mode;
  if (TXCamera* camera = Camera()) {
    camera->SetAllowElasticMode(mode == TXCameraControlMode::ccmRTS);
    camera->ScenarioMode = mode != TXCameraControlMode::ccmRTS;
  }
}

void TXGameManager::RequestDistance(float value) {
  // Only noted here; CameraSteps applies it in the next frame step. A second call before then
  // replaces the first.
  requestedDistance_ = value;
  Request(grDistance);
}

void TXGameManager::RequestRotation(int32_t dx, int32_t dy) {
  // The two deltas replace those of an earlier request in the same frame; they are not added up.
  rotateDX_ = dx;
  rotateDY_ = dy;
  Request(grRotation);
}

// ---------------------------------------------------------------------------
// Input

void TXGameManager::MouseMove(TObject*, platform::TShiftState shift, int32_t x, int32_t y) {
  ShiftState = shift;
  IXGameGuiLink& gui = Gui();
  // While a brush runs, the move goes to the GUI as a captured one and the control under the
  // pointer is not asked, so dragging across a panel doesn't interrupt the brush.
  const bool brushRuns = HasRequest(grSelection) || HasRequest(grStretch) || HasRequest(grArrow);
  if (brushRuns) {
    gui.GuiCapturedMouseMove(shift, x, y);
  } else if (pressPlace_ == PressPlace::miniMap) {
    // A drag that began on the minimap is passed on only while the pointer is over it and a button
    // is held. With several buttons down, left goes before right and right before middle.
    if (gui.MiniMapUnderPointer() && (shift & (platform::ssLeft | platform::ssRight | platform::ssMiddle))) {
      const platform::TMouseButton button = (shift & platform::ssLeft)    ? platform::TMouseButton::mbLeft
                                            : (shift & platform::ssRight) ? platform::TMouseButton::mbRight
                                                                          : platform::TMouseButton::mbMiddle;
      gui.MiniMapEvent(MiniMapMove, MiniMapButton(button, shift), x, y);
    }
    // Leaves in any case, so a drag begun on the minimap doesn't turn the camera, even after the
    // pointer has left the minimap.
    return;
  } else {
    gui.GuiMouseMove(shift, x, y);
    if (gui.ControlUnderPointer()) return;
  }
  if ((shift & platform::ssMiddle) && cameraControlMode_ == TXCameraControlMode::ccmRTS &&
      CameraControlMouseWheelRotate && project_)
    RequestRotation(project_->DragDX(), project_->DragDY());
  if (HasRequest(grStretch)) {
    // Only the points are stored; laying out the groups is left to StretchStep, once per frame
    // however many moves arrive.
    stretchCurrent_ = CursorGround();
    stretchX_ = x;
    stretchY_ = y;
  }
  if (HasRequest(grArrow)) arrowEnd_ = CursorGround();
  if (HasRequest(grSelection)) {
    rectX2_ = x;
    rectY2_ = y;
  }
}

void TXGameManager::MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                              int32_t y) {
  IXGameGuiLink& gui = Gui();
  gui.GuiMouseDown(button, shift, x, y);
  // The place of the press is remembered until the release, with a control going before the
  // minimap and the minimap before the world. MouseMove and MouseUp then act by it.
  if (gui.ControlUnderPointer()) {
    pressPlace_ = PressPlace::control;
  } else if (gui.MiniMapUnderPointer()) {
    pressPlace_ = PressPlace::miniMap;
    gui.MiniMapEvent(MiniMapPress, MiniMapButton(button, shift), x, y);
  } else {
    pressPlace_ = PressPlace::world;
    // Buttons pressed on the world enter the keyboard table as virtual keys, which lets FrameStep
    // notice them with the same comparison as real keys.
    TKRTKeyboard::KeyDown(ButtonKey(button));
    gui.Notify(TXGameGuiNotice::gnWorldButtonDown, ButtonKey(button));
  }
  MouseMove(sender, shift, x, y);
}

void TXGameManager::MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                            int32_t y) {
  IXGameGuiLink& gui = Gui();
  gui.GuiMouseUp(button, shift, x, y);
  // The right button completes a command's target; the left one ends a box selection further down.
  // Both only set states and requests, and the work follows in FrameStep.
  if (button == platform::TMouseButton::mbRight) {
    switch (GUIGameCursor) {
      case TXGameCursor::mgcStretch:
      case TXGameCursor::mgcStretchPointOrObjectClick:
        StretchTakesCursor();
        stretchX_ = x;
        stretchY_ = y;
        stretchState_ = 3;
        Request(grStretch);
        if (GUIGameCursor == TXGameCursor::mgcStretchPointOrObjectClick) GUIGameCursor = TXGameCursor::mgcNone;
        break;
      case TXGameCursor::mgcArrowPoint:
      case TXGameCursor::mgcArrowPointOrObjectClick:
        arrowEnd_ = CursorGround();
        arrowState_ = 3;
        if (GUIGameCursor == TXGameCursor::mgcArrowPointOrObjectClick) {
          // The arrow may also name a unit. ArrowStep and UnitTargetStep both run before
          // ExecuteStep in the frame step, so angle and target object are set when the command
          // runs.
          Request(grUnitTarget);
          GUIGameCursor = TXGameCursor::mgcNone;
        }
        break;
      case TXGameCursor::mgcTargetObjectClick:
        Request(grUnitTarget);
        GUIGameCursor = TXGameCursor::mgcNone;
        break;
      case TXGameCursor::mgcTargetPointClick:
        Request(grTerrainTarget);
        GUIGameCursor = TXGameCursor::mgcNone;
        break;
      case TXGameCursor::mgcTargetPointOrObjectClick:
        // Both steps may ask for execution, but grExecute is a single bit that ExecuteStep clears,
        // so the command runs once.
        Request(grTerrainTarget);
        Request(grUnitTarget);
        GUIGameCursor = TXGameCursor::mgcNone;
        break;
      default:
        break;
    }
  }
  if (button == platform::TMouseButton::mbLeft && HasRequest(grSelection)) boxState_ = TXBrushStateType::bstEnd;
  // Runs while pressPlace_ still holds the place of the press, and gives a box or a stretch its
  // final point at the release position.
  MouseMove(sender, shift, x, y);
  // Decided by where the button went down, not by where it is released, so that a world press is
  // also taken out of the keyboard table when it ends over a control.
  if (pressPlace_ == PressPlace::world) {
    TKRTKeyboard::KeyUp(ButtonKey(button));
    gui.Notify(TXGameGuiNotice::gnWorldButtonUp, ButtonKey(button));
  } else if (pressPlace_ == PressPlace::miniMap) {
    gui.MiniMapEvent(MiniMapRelease, MiniMapButton(button, shift), x, y);
  }
  pressPlace_ = PressPlace::none;
}

void TXGameManager::StretchTakesCursor() { stretchCurrent_ = CursorGround(); }

void TXGameManager::MouseWheel(TObject*, platform::TShiftState shift, int32_t wheelDelta, int32_t x, int32_t y, bool&) {
  Gui().GuiMouseWheel(shift, wheelDelta, x, y);
  if (cameraControlMode_ != TXCameraControlMode::ccmRTS || !CameraControlMouseWheelDistance) return;
  TXCamera* camera = Camera();
  if (!camera) return;
  // Only the sign of the wheel delta counts. At distance 20 and speed 1, a positive delta asks for
  // 19 and a negative one for 21.
  RequestDistance(camera->ElasticCameraDist + (wheelDelta > 0 ? -CameraMouseDistanceSpeed : CameraMouseDistanceSpeed));
}

void TXGameManager::KeyDown(TObject*, uint16_t& key, platform::TShiftState shift) {
  // The table is updated before the GUI hears of the key, so a handler that reads the table finds
  // the key already down.
  TKRTKeyboard::KeyDown(key);
  Gui().GuiKeyDown(key, shift);
  Gui().Notify(TXGameGuiNotice::gnKeyboardChanged, 0);
}

void TXGameManager::KeyUp(TObject*, uint16_t& key, platform::TShiftState shift) {
  TKRTKeyboard::KeyUp(key);
  Gui().GuiKeyUp(key, shift);
  Gui().Notify(TXGameGuiNotice::gnKeyboardChanged, 0);
}

// ---------------------------------------------------------------------------
// Frame step

void TXGameManager::FrameStep() {
  // The order of the steps below matters: arrow, stretch, unit and terrain target may each raise
  // grExecute, and ExecuteStep after them carries it out in the same frame.
  if (!project_) return;
  // 1. The keyboard table changed since the last frame (keys, or the
  // buttons of world presses).
  const uint8_t* keys = TKRTKeyboard::KeyStates();
  if (std::memcmp(keys, keyStates_.data(), keyStates_.size()) != 0) {
    std::memcpy(keyStates_.data(), keys, keyStates_.size());
    Gui().Notify(TXGameGuiNotice::gnKeyboardChanged, 0);
  }
  // 2. A press and a release since the last frame end a running arrow and
  // a running stretch now.
  if (project_->TakeMouseClick()) {
    // The state test keeps a brush that is not running from being pushed into its ending stage.
    if (HasRequest(grArrow) && arrowState_ != 0) arrowState_ = 3;
    if (HasRequest(grStretch) && stretchState_ != 0) stretchState_ = 3;
  }
  // 3-5.
  if (HasRequest(grSelection)) SelectionStep();
  if (HasRequest(grArrow)) ArrowStep();
  if (HasRequest(grStretch)) StretchStep();
  // 6-8.
  if (HasRequest(grUnitTarget)) UnitTargetStep();
  if (HasRequest(grTerrainTarget)) {
    // No search is needed here, as for units: StartBrush already stored the ground point in
    // targetPosition_. The request is cleared whether or not the command wants a point.
    if (command_ && command_->NeedTargetTerrain) Request(grExecute);
    ClearRequest(grTerrainTarget);
  }
  if (HasRequest(grExecute)) ExecuteStep();
  // 9-11.
  CameraSteps();
  CursorStep();
}

void TXGameManager::UpdateSelectionRect() {
  if (TXSelectionBrush* brush = SelectionBrush())
    brush->SetScreenRect(float(rectX1_), float(rectY1_), float(rectX2_), float(rectY2_));
}

void TXGameManager::SelectionStep() {
  // Without a picking mode there is nothing to drag for, so the box ends in this same step.
  if (pickingMode_ == TXSelectionPickingMode::spmNone) boxState_ = TXBrushStateType::bstEnd;
  switch (boxState_) {
    case TXBrushStateType::bstStart:
      if (TXSelectionBrush* brush = SelectionBrush()) {
        brush->SetVisible(true);
        // The callback holds the project, not the manager, so it stays usable for as long as the
        // project lives, even if the manager goes first.
        brush->OnGetHeight = [project = project_](float& height, float x, float y) {
          project->TerrainHeightAt(height, x, y);
        };
      }
      UpdateSelectionRect();
      boxState_ = TXBrushStateType::bstProcess;
      break;
    case TXBrushStateType::bstProcess:
      UpdateSelectionRect();
      // Only the run-time mode picks anew in every frame of the drag; the other modes pick once,
      // at the end.
      if (pickingMode_ == TXSelectionPickingMode::spmRunTime) {
        ApplySelection();
        Gui().Notify(TXGameGuiNotice::gnClickOrBox, clickFlag_ ? 1 : 0);
      }
      break;
    case TXBrushStateType::bstEnd:
      // Set first, so that the test after the switch closes the selection in this same step.
      // ApplySelection still runs with the bracket open and the picking mode in place.
      boxState_ = TXBrushStateType::bstNone;
      UpdateSelectionRect();
      ApplySelection();
      Gui().Notify(TXGameGuiNotice::gnClickOrBox, clickFlag_ ? 1 : 0);
      break;
    case TXBrushStateType::bstNone:
      break;
  }
  if (boxState_ == TXBrushStateType::bstNone) CancelSelection(false);
}

void TXGameManager::ApplySelection() {
  int32_t x1 = rectX1_, y1 = rectY1_;
  const int32_t x2 = rectX2_, y2 = rectY2_;
  // Gives a box without width or height one pixel. A box 30 wide and 0 high thus still spans an
  // area, and a click at (200, 150) becomes 199..200 by 149..150.
  if (x1 == x2) --x1;
  if (y1 == y2) --y1;
  auto ground = [this](int32_t x, int32_t y) {
    TVec3f point;
    project_->ScreenToGround(x, y, point);
    return TVec3f{point.x, point.y, -point.z};
  };
  // One side above 10 pixels is enough for a box: 11 by 2 is a box, 10 by 10 still a click at its
  // centre.
  if (std::abs(x1 - x2) > 10 || std::abs(y1 - y2) > 10) {
    clickFlag_ = false;
    // The corners go round the rectangle in order. Each is projected on its own, because a screen
    // rectangle seen in perspective is in general no rectangle on the ground.
    const TQuadCorners quad{ground(x1, y1), ground(x2, y1), ground(x2, y2), ground(x1, y2)};
    picked_->SelectInArea(quad, pickingMode_, player_);
  } else {
    clickFlag_ = true;
    const int32_t cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const TVector4f eye = project_->Camera() ? project_->Camera()->AbsolutePosition() : TVector4f{0, 0, 0, 1};
    const TVec3f start{eye.x, eye.y, eye.z};
    TVec3f end = ground(cx, cy);
    // Where the view ray misses the ground, a point far along the view ray
    // serves.
    if (const TKRTSceneBuffer* buffer = project_->Viewer().Buffer()) {
      const TVec3f through = buffer->ScreenToWorld(cx, cy);
      TVec3f d{through.x - start.x, through.y - start.y, through.z - start.z};
      const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (length > 0) {
        d = {d.x / length, d.y / length, d.z / length};
        const TVec3f e{end.x - start.x, end.y - start.y, end.z - start.z};
        // Splits the way from eye to ground point into a part along the view ray and a rest across
        // it. The point is good if it lies ahead and the rest is small: at 100 units along, the
        // squared limit is 1e-4 x 10001, or about 1 unit sideways.
        const float along = e.x * d.x + e.y * d.y + e.z * d.z;
        const TVec3f off{e.x - d.x * along, e.y - d.y * along, e.z - d.z * along};
        const float offSqr = off.x * off.x + off.y * off.y + off.z * off.z;
        if (!(along > 0) || offSqr > 1e-4f * (1 + along * along))
          end = {start.x + d.x * 1000, start.y + d.y * 1000, start.z + d.z * 1000};
      }
    }
    picked_->SelectByRay(StartOnMap(project_->SpacePartition(), start, end), end, pickingMode_);
  }
  // The bracket is still open here. Only in spmRunTime does this update the commands at once;
  // otherwise it leaves the change pending for CancelSelection.
  SelectionChanged();
}

void TXGameManager::UpdateArrow() {
  IXArrowBrushLink* brush = ArrowLink();
  if (!brush) return;
  TVec3f centre;
  SelectionCentroid(&picked_->Objects, centre);
  brush->SetPoints(arrowStart_, arrowEnd_, centre);
}

void TXGameManager::ArrowStep() {
  IXArrowBrushLink* brush = ArrowLink();
  switch (arrowState_) {
    case 1:
      if (brush) {
        brush->SetVisible(true);
        brush->SetGroundHeight([project = project_](float x, float z) {
          float height = 0;
          // The arrow brush asks in the mirrored z of CursorGround, and the project's height query
          // takes the opposite sign.
          project->TerrainHeightAt(height, x, -z);
          return height;
        });
      }
      UpdateArrow();
      arrowState_ = 2;
      break;
    case 2:
      UpdateArrow();
      break;
    case 3:
      arrowState_ = 0;
      UpdateArrow();
      if (command_ && command_->NeedTargetArrowLine) {
        // The picked objects get the point where the arrow was pressed as their target and, below,
        // the brush's angle, or 0 without a brush. Both must be in place before grExecute is
        // carried out.
        SelectionSetTargetPositions(&picked_->Objects, targetPosition_->GetAsAffine());
        const float angle = brush ? brush->Angle() : 0;
        for (int32_t i = 0; i < picked_->GetCount(); ++i) {
          if (auto* group = dynamic_cast<TXGroup*>(picked_->GetAt(i)))
            group->StateTargetArrowAngle = angle;
          else if (auto* game = dynamic_cast<TXGameObject*>(picked_->GetAt(i)))
            game->STArrowAngle = angle;
        }
        Request(grExecute);
      } else {
        DropCommand();
      }
      break;
    default:
      break;
  }
  // Hides the brush and clears the arrow request but keeps the command, which ExecuteStep still
  // needs later in this frame.
  if (arrowState_ == 0) CancelBrush(false);
}

TVec3f TXGameManager::StretchRayPoint(int32_t, int32_t, const TVec3f& cursor, const TVec3f& fallback) {
  const TVector4f eye = project_->Camera() ? project_->Camera()->AbsolutePosition() : TVector4f{0, 0, 0, 1};
  TVec3f hit;
  TObject* object = nullptr;
  // The ray runs from the eye to the given cursor point. A hit also replaces stretchObject_; on a
  // miss that handle keeps its value and the caller's fallback point is used.
  if (RayTraceGameObjects(nullptr, {eye.x, eye.y, eye.z}, hit, object, cursor)) {
    stretchObject_ = ScriptHandleOf(dynamic_cast<TXGameObject*>(object));
    return hit;
  }
  return fallback;
}

void TXGameManager::ApplyStretch() {
  if (!player_ || !project_) return;
  IXStretchGroups& groups = *stretchGroups_;
  IXStretchBrushLink* brush = StretchLink();
  // The locked line, shifted along its direction: start (0,0,0), direction (0,0,1) and offset 5
  // give (0,0,5). The end is shifted the same way, so length and orientation are kept.
  const TVec3f lockedStart{StretchBrushLockedStart.x + StretchBrushLockedDirection.x * StretchBrushLockedOffset,
                           StretchBrushLockedStart.y + StretchBrushLockedDirection.y * StretchBrushLockedOffset,
                           StretchBrushLockedStart.z + StretchBrushLockedDirection.z * StretchBrushLockedOffset};
  const TVec3f lockedEnd{StretchBrushLockedEnd.x + StretchBrushLockedDirection.x * StretchBrushLockedOffset,
                         StretchBrushLockedEnd.y + StretchBrushLockedDirection.y * StretchBrushLockedOffset,
                         StretchBrushLockedEnd.z + StretchBrushLockedDirection.z * StretchBrushLockedOffset};
  const int64_t dx = stretchStartX_ - stretchX_, dy = stretchStartY_ - stretchY_;
  bool line = false;
  if (dx * dx + dy * dy >= 25) {
    TVec3f startGround = stretchStart_, currentGround = stretchCurrent_;
    // The clamped copies serve only as fallback points. The rays aim at the unclamped ones, so the
    // view direction stays true near the map's edge.
    groups.ClampToMap(startGround);
    groups.ClampToMap(currentGround);
    TVec3f start = StretchRayPoint(stretchStartX_, stretchStartY_, stretchStart_, startGround);
    TVec3f end = StretchRayPoint(stretchX_, stretchY_, CursorGround(), currentGround);
    if (StretchBrushLocked) {
      // With a locked line the mouse only slides the two ends along it. ProjectOnLine sets no
      // limit, so they may pass the ends of the locked line.
      start = ProjectOnLine(start, lockedStart, lockedEnd);
      end = ProjectOnLine(end, lockedStart, lockedEnd);
    }
    groups.LayAlongLine(start, end, formationSLogic_);
    line = true;
    if (brush) brush->SetTargetMode(false);
  } else if (formationSLogic_) {
    TVec3f startGround = stretchStart_;
    groups.ClampToMap(startGround);
    TVec3f start = StretchRayPoint(stretchStartX_, stretchStartY_, stretchStart_, startGround);
    if (StretchBrushLocked) start = ProjectOnLine(start, lockedStart, lockedEnd);
    formationSLogic_->SetTargetPoint(start);
    if (StretchBrushLocked) {
      // With a locked line even a plain click lays the groups along its full length; the clicked
      // point goes to the formation logic as its target.
      groups.LayAlongLine(lockedStart, lockedEnd, formationSLogic_);
      line = true;
    } else {
      formationSLogic_->LayGroups(groups);
    }
    if (brush) brush->SetTargetMode(useTargetBrush_);
  }
  // Must follow the layout, because it probes the target points the layout has just set. The brush
  // is updated after it and so sees the results.
  RayTraceStretchGroups(groups);
  if (brush) brush->UpdateFromGroups(groups);
  // With no groups and no line there is nothing to show, so the stretch is sent to its ending
  // stage.
  if (groups.Count() == 0 && !line) stretchState_ = 3;
}

void TXGameManager::StretchStep() {
  IXStretchGroups& groups = *stretchGroups_;
  IXStretchBrushLink* brush = StretchLink();
  switch (stretchState_) {
    case 1: {
      groups.SetPlayer(player_);
      for (int32_t i = 0; i < picked_->GetCount(); ++i)
        if (auto* group = dynamic_cast<TXGroup*>(picked_->GetAt(i)); group && group->GetCountGameObjects() > 0)
          groups.AddGroup(group);
      Gui().Notify(TXGameGuiNotice::gnStretchStarted, 0);
      if (groups.Count() == 0) {
        stretchState_ = 0;
        // Taking the request away here makes the test at the end of the method False, so
        // CancelBrush is not called and the cursor stays as it is.
        ClearRequest(grStretch);
        break;
      }
      if (brush) {
        brush->SetGroundHeight([project = project_](float x, float z) {
          float height = 0;
          project->TerrainHeightAt(height, x, -z);
          return height;
        });
        brush->SetShown(ShowStretchBrush);
      }
      // Set before ApplyStretch, which may move the state on to 3; the other way round, that
      // ending would be overwritten.
      stretchState_ = 2;
      ApplyStretch();
      break;
    }
    case 2:
      groups.Update();
      if (brush) brush->UpdateFromGroups(groups);
      // The groups are updated every frame, but the costlier layout with its rays runs only when
      // the mouse has moved.
      if (project_->MouseMoved()) ApplyStretch();
      break;
    case 3:
      stretchState_ = 0;
      if (project_->MouseMoved()) ApplyStretch();
      // Zeroed again because ApplyStretch may have set the state to 3, which would keep the brush
      // from ending below.
      stretchState_ = 0;
      groups.Update();
      if (command_ && command_->NeedTargetStretchLine) {
        // The records go back into the groups; only a layout that placed
        // every group is applied.
        groups.WriteBack();
        if (groups.Count() > 0 && groups.IsCompleted()) {
          for (int32_t i = groups.Count() - 1; i >= 0; --i)
            if (TXGroup* group = groups.Group(i)) group->ApplyStretch();
          Request(grExecute);
        } else {
          DropCommand();
        }
      }
      // A lock holds for one stretch only; the next one is free unless it is locked again.
      StretchBrushLocked = false;
      break;
    default:
      break;
  }
  if (stretchState_ == 0 && HasRequest(grStretch)) CancelBrush(false);
}

void TXGameManager::UnitTargetStep() {
  ClearRequest(grUnitTarget);
  if (!command_ || !command_->NeedTargetUnit) return;
  TPersistentObjectList found;
  found.ReleaseOnClear = false;
  // Looks around the point stored at the press. The first object found that the command accepts
  // wins; if none does, no execution is asked for here and the command stays chosen.
  picked_->PickAt(&found, targetPosition_->X(), targetPosition_->Z());
  for (int32_t i = 0; i < found.Count(); ++i) {
    auto* game = dynamic_cast<TXGameObject*>(found.Get(i));
    if (!game || !command_->AcceptsTarget(game->Properties())) continue;
    TObject* target = game;
    // A member stands for its whole group, so a command aimed at one unit targets the group when
    // there is one.
    if (auto* group = dynamic_cast<TXGroup*>(game->Group)) target = group;
    targetObject_ = ScriptHandleOf(target);
    Request(grExecute);
    break;
  }
}

void TXGameManager::ExecuteStep() {
  ClearRequest(grExecute);
  // The command leaves GUICommand; the copy lives until this step ends.
  std::unique_ptr<TXCmd> command = std::move(commandCopy_);
  // Cleared before any state runs, so a state that chooses a new command through SetGUICommand
  // doesn't have it wiped afterwards.
  command_ = nullptr;
  if (!command) return;
  IXGameGuiLink& gui = Gui();
  TXCmd* listed = commands_->FindCmd(command->Name);
  // The command has already been taken out at this point, so a refusal drops it; it is not offered
  // again in the next frame.
  if (!gui.ConfirmCommand(listed ? listed : command.get())) return;
  const std::string state = command->StateName;
  // A state may change the selection: walk a copy.
  std::vector<TObject*> targets;
  for (int32_t i = 0; i < picked_->GetCount(); ++i) targets.push_back(picked_->GetAt(i));
  for (TObject* target : targets) {
    // Compares the pointer with the set before following it. A state run for an earlier target may
    // have removed this one from the selection, and its pointer may then no longer be valid.
    if (!picked_->Contains(target)) continue;
    if (auto* game = dynamic_cast<TXGameObject*>(target)) {
      if (command->StateRun)
        game->ExecuteState(state);
      else
        game->SwitchToState(state);
    } else if (auto* group = dynamic_cast<TXGroup*>(target)) {
      if (command->StateRun)
        group->ExecuteState(state);
      else
        group->SelectState(state);
    }
  }
  // The GUI hears of the command as the selection's list holds it once
  // the states ran (its index there; -1 when it is gone): a state that
  // changed the selection rebuilt the list, and an index taken before
  // would name another command.
  listed = commands_->FindCmd(command->Name);
  gui.Notify(TXGameGuiNotice::gnCommandDone, listed ? listed->Index() : -1);
}

void TXGameManager::CameraSteps() {
  TXCamera* camera = Camera();
  // Request and notice are dealt with even without a camera, so a request doesn't wait until one
  // appears.
  if (HasRequest(grDistance)) {
    if (camera) camera->SetElasticCameraDist(requestedDistance_);
    ClearRequest(grDistance);
    Gui().Notify(TXGameGuiNotice::gnDistanceChanged, 0);
  }
  if (HasRequest(grRotation)) {
    if (camera) {
      // A drag of 10 pixels at the factor 0.5 turns the camera by 5 around its target. A free
      // camera turns about both axes with a fixed 0.5, but not while it is moving to a target or
      // position or is in a mark mode.
      if (!camera->FreeRotationMode())
        camera->TurnAroundTarget(float(rotateDX_) * CameraMouseRotateFactor);
      else if (!camera->MoveToTarget() && !camera->MoveToPosition() && !camera->AnyMarkMode())
        camera->RotateFreeCamera(-float(rotateDY_) * 0.5f, float(rotateDX_) * 0.5f);
    }
    ClearRequest(grRotation);
    Gui().Notify(TXGameGuiNotice::gnCameraRotated, 0);
  }
}

void TXGameManager::CursorStep() {
  auto* cursor = dynamic_cast<IXCursorLayerLink*>(project_->CursorLayer());
  if (!cursor) return;
  IXGameGuiLink& gui = Gui();
  int32_t index = gui.ControlCursor();
  // A negative index means the control under the pointer names no cursor, so the root is asked. An
  // index of 0, from either of them, is then replaced by the default cursor.
  if (index < 0) index = gui.RootCursor();
  if (index == 0) index = gui.DefaultCursor();
  cursor->SetCursorIndex(index);
}

}  // namespace engine
