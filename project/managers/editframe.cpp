// The edit manager's frame step: the requests the mouse left since the last
// frame are carried out once each.
//
// Sections: the frame step | handle drag | selection (move, box, the
// constructor step) | decal and pattern | navigation | brushes (objects,
// texture, height, pattern mask, collision)
#include <cmath>
#include <random>

#include "base/maths/scalar.h"
#include "environment/rendertree.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/camera/camera.h"
#include "project/managers/editmanager.h"
#include "project/managers/managershost.h"
#include "project/managers/pickedobjects.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/roles/projectlinks.h"
#include "scene/shapes/selectionbrush.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/worldviews.h"
#include "terrain/terrain.h"

namespace engine {

namespace {

// Turns pattern angles from degrees into radians; 90 becomes about 1.5708.
constexpr float kPi = 3.14159265358979f;

// Scatters extra objects of the object brush: cosmetic, never a
// simulation's generator.
float ScatterRandom() {
  static std::mt19937 generator{std::random_device{}()};
  // Dropping 8 of the 32 random bits leaves 24, which a float holds exactly. The largest result is
  // 16777215/16777216, so 1 is never returned.
  return float(generator() >> 8) * (1.0f / 16777216.0f);
}

// Calls fn(dRow, dCol) for the offsets of a square brush of radius R =
// Round(radius), or of its disc (offsets with dRow^2 + dCol^2 < radius^2)
// when round; rows limited to rowFrom..rowTo and columns to colFrom..colTo
// (offsets, inclusive).
template <class Fn>
void ForBrushCells(float radius, bool round, int64_t rowFrom, int64_t rowTo, int64_t colFrom, int64_t colTo, Fn&& fn) {
  // A NaN or infinite radius has no valid integer conversion, so the reach falls to 0 and at most
  // the centre cell is visited.
  const int64_t reach = std::isfinite(radius) ? int64_t(FloatRound(std::fabs(radius))) : 0;
  const float square = radius * radius;
  // The limits are applied to the loop bounds, not tested per cell, so a huge radius costs no more
  // than the allowed range. An empty range simply runs no iterations.
  for (int64_t dz = std::max(-reach, rowFrom); dz <= std::min(reach, rowTo); ++dz)
    for (int64_t dx = std::max(-reach, colFrom); dx <= std::min(reach, colTo); ++dx) {
      // The comparison is strict: a round brush of radius 1 covers the centre alone, since 1 >= 1
      // skips the neighbours, and one of radius 2 covers the 3 by 3 block. A square brush of
      // radius 2 covers 5 by 5.
      if (round && float(dz * dz + dx * dx) >= square) continue;
      fn(int32_t(dz), int32_t(dx));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The frame step

void TXEditManager::FrameStep() {
  // These run alone, the first that is set.
  if (HasRequest(erHandleDrag)) return HandleDragStep();
  // Moving the selection clears every request bit when it is done, so nothing else queued for this
  // frame survives it.
  if (HasRequest(erMoveSelection)) return MoveSelectionStep();
  // A box selection keeps its bit set over several frames. Navigation and brush requests made
  // meanwhile stay pending, because the steps below are not reached.
  if (HasRequest(erBoxSelection)) return BoxSelectionStep();
  if (HasRequest(erDecal)) return DecalStep();
  if (HasRequest(erPattern)) return PatternStep();
  // These run together, in this order.
  NavigationStep();
  if (HasRequest(erCreateObjects)) CreateObjectsStep();
  if (HasRequest(erTexture)) TextureStep();
  if (HasRequest(erHeight)) HeightStep();
  if (HasRequest(erPatternMask)) PatternMaskStep();
  if (HasRequest(erCollision)) CollisionStep();
}

// ---------------------------------------------------------------------------
// Handle drag

void TXEditManager::HandleDragStep() {
  // Works as a small state machine on dragStage_: MouseEvent sets 1 on the press and 3 on the
  // release, and this step moves 1 to 2. The request bit stays set through stages 1 and 2, which
  // is what keeps MouseEvent feeding the drag and the other steps waiting.
  IXEditorBrushLink* brush = GetEditorBrush();
  switch (dragStage_) {
    case 1:
      dragStage_ = 2;
      if (brush) brush->BeginDrag(dragHandle_);
      return;
    case 2: {
      TKRTCamera* camera = Camera();
      if (!brush || !camera) return;
      // The geometry helpers need the ray's origin; they build the ray from here through
      // dragGround_.
      const TVec3f eye = camera->AbsolutePosition().xyz();
      if (dragHandle_.PickMode == 2) {
        TVec3f axis;
        float angle = 0;
        // The angle is measured from where the ring was grabbed, not from the previous frame, so a
        // frame without mouse movement passes the same angle again.
        if (HandleRotation(dragHandle_, dragOffset_, eye, dragGround_, axis, angle))
          brush->Rotate(dragHandle_, axis, angle);
      } else if (dragHandle_.PickMode == 1) {
        TVec3f centre;
        if (HandleMovePoint(dragHandle_, dragOffset_, eye, dragGround_, centre)) brush->MoveTo(dragHandle_, centre);
      }
      return;
    }
    case 3:
      // Falls through so that the stage and the request are cleared even when there is no brush to
      // notify.
      if (brush) brush->EndDrag(dragHandle_);
      [[fallthrough]];
    default:
      dragStage_ = 0;
      ClearRequest(erHandleDrag);
      return;
  }
}

// ---------------------------------------------------------------------------
// Selection

bool TXEditManager::LastPickedPlace(TVec3f& place) const {
  // Only the element picked last counts as the anchor of a Ctrl drag. If it is neither a game
  // object nor a decal the answer is false, even when earlier elements could be moved.
  TObject* last = picked_->GetAt(picked_->GetCount() - 1);
  if (!dynamic_cast<TXGameObject*>(last) && !dynamic_cast<TXDecal*>(last)) return false;
  place = dynamic_cast<TKRTBaseSceneObject*>(last)->Position().AsVector().xyz();
  return true;
}

// Asks each picked component to report its destruction; Notification relies on this to keep the
// selection free of dangling pointers.
void TXEditManager::WatchPicked() {
  for (int32_t i = 0; i < picked_->GetCount(); ++i)
    if (auto* component = dynamic_cast<TComponent*>(picked_->GetAt(i))) FreeNotification(component);
}

void TXEditManager::Notification(TComponent* component, TOperation operation) {
  // A component being freed leaves the selection here, before the pointer can be used by a later
  // frame step.
  if (operation == TOperation::opRemove && picked_) picked_->Objects.Remove(component);
  TComponent::Notification(component, operation);
}

// Rebuilds the editor brush from the selection and must follow each change to it. The watch is
// renewed first, so picked objects are tracked even when there is no brush.
void TXEditManager::RefreshEditorBrush() {
  WatchPicked();
  IXEditorBrushLink* brush = GetEditorBrush();
  if (!brush) return;
  brush->Clear();
  // Runs backwards, so the object picked last is added to the brush first.
  for (int32_t i = picked_->GetCount() - 1; i >= 0; --i)
    if (auto* object = dynamic_cast<TKRTBaseSceneObject*>(picked_->GetAt(i))) brush->AddObject(object);
}

void TXEditManager::MoveSelectionStep() {
  // The step moves along the ground only; heights stay as they are. MouseEvent computed it from
  // the last picked element, and all elements share it, which keeps their spacing.
  const TVector4f step{moveX_, 0, moveZ_, 0};
  for (int32_t i = 0; i < picked_->GetCount(); ++i) {
    TObject* element = picked_->GetAt(i);
    if (auto* object = dynamic_cast<TXGameObject*>(element)) {
      // Cleared before the move so that the object no longer counts as placed in this frame.
      object->PlacedThisFrame = false;
      object->Position().Translate(step);
    } else if (auto* decal = dynamic_cast<TXDecal*>(element)) {
      decal->Position().Translate(step);
    }
  }
  // Clears all sixteen bits, not only the move's own.
  requests_ = 0;
}

void TXEditManager::UpdateBox() {
  TVec3f start, end;
  // Both corners are projected again from their screen pixels on each call, so the rectangle
  // follows the view and not the ground points stored by the mouse events.
  project_->ScreenToGround(boxStartX_, boxStartY_, start);
  project_->ScreenToGround(boxEndX_, boxEndY_, end);
  if (TXSelectionBrush* brush = SelectionBrush()) brush->SetGroundRect(start.x, start.z, end.x, end.z);
  if (IXPatternMaskLink* mask = PatternMask()) mask->SetFillRect(start, end);
}

void TXEditManager::SelectInBox() {
  // An area request only needs the rectangle; the current selection must stay untouched.
  if (EditBrushType == TXBrushType::mbtArea) return;
  if (TXSelectionBrush* brush = SelectionBrush()) {
    // CornerA and CornerC are the opposite corners of the rectangle UpdateBox has just set, so
    // UpdateBox has to run first.
    picked_->SelectInRect(true, brush->CornerA.x, brush->CornerA.y, brush->CornerC.x, brush->CornerC.y);
  }
  // The handler runs before the refresh, so the editor brush receives the selection as the handler
  // leaves it.
  if (OnFilterSelection) OnFilterSelection(this, TXBrushStateType::bstProcess);
  RefreshEditorBrush();
}

// Runs once per frame while the request is set. The first frame shows the brush and moves to
// bstProcess, later frames select anew, the release leads to one last selection under bstEnd, and
// the following frame finds bstNone, hides the brush and drops the request.
void TXEditManager::BoxSelectionStep() {
  TXSelectionBrush* brush = SelectionBrush();
  switch (boxState_) {
    case TXBrushStateType::bstStart:
      if (brush) {
        brush->SetVisible(true);
        // Captures the project pointer, not the terrain, so the terrain is looked up at each call
        // and may be replaced or absent; without one the height is 0.
        brush->OnGetHeight = [project = project_](float& height, float x, float y) {
          auto* ground = dynamic_cast<IXTerrainGround*>(project->Terrain());
          height = ground ? ground->GetHeightAt(x, y) : 0;
        };
      }
      UpdateBox();
      boxState_ = TXBrushStateType::bstProcess;
      RefreshEditorBrush();
      return;
    case TXBrushStateType::bstProcess:
      UpdateBox();
      SelectInBox();
      return;
    case TXBrushStateType::bstEnd:
      // The frame after finishes.
      boxState_ = TXBrushStateType::bstNone;
      UpdateBox();
      SelectInBox();
      return;
    case TXBrushStateType::bstNone:
      if (brush) brush->SetVisible(false);
      ClearRequest(erBoxSelection);
      if (EditBrushType == TXBrushType::mbtArea) {
        // The handler runs while the tool is still mbtArea. The tool goes back to mbtNone
        // afterwards, so each SetOnGetArea call serves a single box.
        if (onGetArea_) onGetArea_(this);
        EditBrushType = TXBrushType::mbtNone;
      } else {
        if (OnFilterSelection) OnFilterSelection(this, TXBrushStateType::bstEnd);
        RefreshEditorBrush();
      }
      // Comes last, when the request is already cleared; after an area box the tool is mbtNone and
      // this does nothing.
      ConstructorStep();
      return;
  }
}

void TXEditManager::ConstructorStep() {
  if (EditBrushType != TXBrushType::mbtConstructor) return;
  IXWallConstructor& constructor = project_->WallConstructor();
  // The wall constructor is offered the release point first; only when it declines does the point
  // begin a new wall.
  if (!constructor.TakePoint(boxEndGround_)) constructor.StartWall(boxEndGround_);
}

// ---------------------------------------------------------------------------
// Decal and pattern

void TXEditManager::DecalStep() {
  // Cleared before the lookup, so a name that matches no decal is dropped instead of being retried
  // each frame.
  ClearRequest(erDecal);
  TXDecal* decal = project_->Map().DecalManager().FindDecal(EventDecalPaint.DecalName);
  if (!decal) return;
  // Only x and z follow the mouse; the decal keeps its own height.
  decal->Position().SetPoint(EventDecalPaint.X, decal->Position().Y(), EventDecalPaint.Z);
  MapChanged = true;
}

void TXEditManager::PatternStep() {
  ClearRequest(erPattern);
  IXPatternCollection& patterns = project_->PatternCollection();
  const TXEventPatternPaint& event = EventPatternPaint;
  int32_t width = 0, depth = 0;
  float angle = 0;
  // An unknown pattern name ends the step before a player is created or the map is marked changed.
  if (!patterns.FindPattern(event.PatternName, width, depth, angle)) return;

  // The patterns' own player, made once.
  TXPlayers& players = project_->Players();
  TXPlayer* player = players.FindPlayerByName("Pattern");
  if (!player) {
    player = players.AddPlayer();
    player->PlayerName = "Pattern";
    // No control mode and both state machines off: objects standing for this player are not driven
    // by it.
    player->ControlMode = TXControlMode::cmNone;
    player->GlobalStateMachineEnabled = false;
    player->GroupsStateMachineEnabled = false;
  }
  const float radians = angle * kPi / 180;
  if (PatternPlacementFlag)
    patterns.StandAsGroup(event.PatternName, player, true, radians, event.X, event.Z);
  else
    patterns.Stand(event.PatternName, player, true, radians, event.X, event.Z);

  // The pattern's footprint is highlighted on the mask.
  if (IXPatternMaskLink* mask = PatternMask()) {
    // Mask z has the opposite sign to the event's. For a 6 by 4 pattern at (10, 20) the first
    // corner is (7, -18) and the second (11, -20).
    const TVec3f first{float(FloatRound(event.X - float(width) / 2)), 0,
                       -float(FloatRound(event.Z - float(depth) / 2))};
    const TVec3f second{first.x + float(width) - 2, 0, first.z - float(depth) + 2};
    mask->SetFillRect(first, second);
  }
  // The horizon draws the map's picture anew.
  if (auto* horizon = dynamic_cast<IXHorizonView*>(RenderTree().HorizonRender()); horizon && horizon->IsEnabled())
    if (TXHeightField* field = project_->HeightField()) field->MapTextureDirty = true;
  MapChanged = true;
}

// ---------------------------------------------------------------------------
// Navigation

void TXEditManager::NavigationStep() {
  TKRTCamera* camera = Camera();
  // Pan and zoom need a TXCamera, while distance and orbit work with any camera, hence the two
  // pointers.
  auto* gameCamera = dynamic_cast<TXCamera*>(camera);
  if (HasRequest(erPan) && gameCamera) {
    gameCamera->SetTargetX(panX_);
    gameCamera->SetTargetY(panY_);
  }
  if (HasRequest(erZoom) && gameCamera) gameCamera->SetTargetZ(zoom_);
  if (HasRequest(erDistance) && camera) camera->AdjustDistanceToTarget(distance_);
  // MouseEvent has already halved the drag, so 40 pixels sideways arrive as 20 and turn the camera
  // by 5. The vertical drag is negated and goes first.
  if (HasRequest(erOrbit) && camera) camera->MoveAroundTarget(-orbitY_ / 4, orbitX_ / 4);
  // Cleared even without a camera, so that old values are not applied to one that appears later.
  for (int32_t bit : {erPan, erZoom, erDistance, erOrbit}) ClearRequest(bit);
}

// ---------------------------------------------------------------------------
// Brushes

void TXEditManager::CreateObjectsStep() {
  ClearRequest(erCreateObjects);
  TXPlayer* player = ObjectTemplate.Player;
  // The template may outlive its player; looking the pointer up in the player list keeps a removed
  // player from being used.
  if (!player || project_->Players().IndexOfPlayer(player) < 0) return;
  for (int32_t i = 0; i < GameObjectCreateFactor; ++i) {
    TVec3f place = creationPoint_;
    // The first object stands exactly at the clicked point and the others scatter around it: with
    // an area of 4 each offset lies from -2 to just under 2.
    if (i > 0) {
      place.x += (ScatterRandom() - 0.5f) * GameObjectCreateArea;
      place.z += (ScatterRandom() - 0.5f) * GameObjectCreateArea;
    }
    if (TXGameObject* object = player->CreateGameObject(ObjectTemplate.RaceName, ObjectTemplate.ItemName, place))
      picked_->Add(object);
  }
  // One refresh after the loop covers all the new objects, which have joined the selection.
  RefreshEditorBrush();
}

void TXEditManager::TextureStep() {
  ClearRequest(erTexture);
  TXTerrain* terrain = Terrain();
  if (!terrain) return;
  // An application that opens a stroke first repeats the call with false that LeftPress uses to
  // take the level; the others only paint.
  if (textureFirst_) terrain->PaintTerrain(textureBrush_, false, textureX_, textureZ_);
  terrain->PaintTerrain(textureBrush_, true, textureX_, textureZ_);
}

void TXEditManager::HeightStep() {
  ClearRequest(erHeight);
  TXTerrain* terrain = Terrain();
  if (!terrain) return;
  // Works on the values LeftPress copied, so tool settings changed since the event do not affect
  // this application.
  const int32_t x = heightX_, y = heightY_;
  switch (heightKind_) {
    case TXBrushHeight::mbhRaise:
      terrain->RaiseTerrain(x, y, heightRound_, heightSize_, heightStrength_);
      break;
    case TXBrushHeight::mbhLower:
      terrain->LowerTerrain(x, y, heightRound_, heightSize_, heightStrength_);
      break;
    case TXBrushHeight::mbhSmooth:
      terrain->SmoothTerrain(x, y, heightRound_, heightSize_);
      break;
    case TXBrushHeight::mbhPlateau:
      // heightReproduce_ is false for the application that takes the level and true for those that
      // reuse it.
      terrain->PlateauTerrain(x, y, heightRound_, heightSize_, heightReproduce_);
      break;
    case TXBrushHeight::mbhRandom:
      // Random heights use a hundred times the common strength: the default 0.01 gives 1.
      terrain->RandomHeightTerrain(x, y, heightRound_, heightSize_, heightStrength_ * 100);
      break;
    default:
      break;
  }
}

void TXEditManager::PatternMaskStep() {
  ClearRequest(erPatternMask);
  IXPatternMaskLink* mask = PatternMask();
  if (!mask) return;
  // Filling starts from the point itself; radius and shape play no part.
  if (maskMode_ == TXBrushPatternMask::mbpFill) {
    mask->FillAt(maskPoint_.x, maskPoint_.z);
    return;
  }
  int32_t col = 0, row = 0;
  // The column comes first here, but SetCell below takes the row first.
  mask->CornerToCell(maskPoint_, col, row);
  const uint8_t value = maskMode_ == TXBrushPatternMask::mbpDraw ? 1 : 0;
  // The full int32 range means no clipping, so cells beyond the mask's edge reach SetCell too.
  ForBrushCells(maskRadius_, maskRound_, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, [&](int32_t dz, int32_t dx) {
    // Adding in 64 bits avoids signed overflow when the cell index is extreme.
    mask->SetCell(int32_t(int64_t(row) + dz), int32_t(int64_t(col) + dx), value);
  });
}

void TXEditManager::CollisionStep() {
  ClearRequest(erCollision);
  TXWorld* world = World();
  if (!world) return;
  // The limits below are relative to this cell: row 3 of 10 allows row offsets -3 to 6. A centre
  // outside the grid still works, as only the overlapping part of the brush is visited.
  const TXCellIndex cell = world->PositionToCell(collisionPoint_);
  // Only the offsets that land inside the grid are visited.
  ForBrushCells(collisionRadius_, collisionRound_, -int64_t(cell.Row), int64_t(world->Height()) - 1 - cell.Row,
                -int64_t(cell.Col), int64_t(world->Width()) - 1 - cell.Col,
                [&](int32_t dz, int32_t dx) { world->SetCellState(cell.Row + dz, cell.Col + dx, collisionValue_); });
  MapChanged = true;
}

}  // namespace engine
