// The edit manager's creation, modes, the scene objects it reads through
// the project and its input handlers: each mouse event is turned into
// request bits with their data (the frame step carries them out).
//
// Sections: creation and reset | modes | scene objects | input
#include "project/managers/editmanager.h"

#include <cmath>

#include "base/maths/scalar.h"
#include "environment/rendertree.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/managers/managershost.h"
#include "project/managers/pickedobjects.h"
#include "project/map/map.h"
#include "project/roles/projectlinks.h"
#include "scene/sceneclasses.h"
#include "scene/shapes/selectionbrush.h"
#include "scene/tree/dummycube.h"
#include "terrain/space/worldviews.h"
#include "terrain/terrain.h"

namespace engine {

namespace pf = platform;

namespace {

// GetEditorBrush both searches for and assigns this name, so the two uses must agree.
constexpr char kEditorBrushName[] = "editorbrush";

bool Has(pf::TShiftState shift, pf::TShiftState bit) { return (shift & bit) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Creation and reset

TXEditManager::TXEditManager(IXManagersHost* project)
    : project_(project), picked_(std::make_unique<TXPickedObjects>(project)) {
  // Reset reaches the selection brush through project_ and clears picked_, so it can run only
  // after both are initialised.
  Reset();
}

// Defined here because deleting picked_ needs the complete TXPickedObjects type, which this file
// includes.
TXEditManager::~TXEditManager() = default;

void TXEditManager::SetRequest(int32_t bit) {
  // Bits 0 to 15 fit the 16-bit field; others are ignored, which also avoids an undefined shift by
  // a negative count. Bit 3 sets the value 8.
  if (bit >= 0 && bit < 16) requests_ = uint16_t(requests_ | (1u << bit));
}

void TXEditManager::ClearRequest(int32_t bit) {
  if (bit >= 0 && bit < 16) requests_ = uint16_t(requests_ & ~(1u << bit));
}

// Returns input state, tools and selection to their defaults, but keeps the installed handlers
// such as onGetArea_.
void TXEditManager::Reset() {
  requests_ = 0;
  PrevShiftState = 0;
  boxStartX_ = boxStartY_ = boxEndX_ = boxEndY_ = 0;
  boxStartGround_ = boxEndGround_ = {};
  boxState_ = TXBrushStateType::bstNone;
  // The render tree may have no selection brush, so it is tested first.
  if (TXSelectionBrush* brush = SelectionBrush()) brush->Reset();
  panX_ = panY_ = zoom_ = orbitX_ = orbitY_ = 0;
  // The distance is a factor and not an offset, so its neutral value is 1.
  distance_ = 1;
  ObjectTemplate = TXBrushGameObject{};
  creationPoint_ = lastCreationPoint_ = {};
  dragStage_ = 0;
  dragHandle_ = TXEditorBrushPick{};

  EditBrushType = TXBrushType::mbtNone;
  PlateauAllowed = true;
  // Stays false until a mouse event arrives with no button or key held, so a texture stroke cannot
  // open before that.
  CliffAllowed = false;
  MapChanged = false;
  TerrainBrushHeight = TXBrushHeight::mbhNone;
  TerrainRaisingFactor = 0.01f;
  EditTransformationEvent = TXEditTransformationEvent::eteMove;
  InitTerrainBrushParams(TerrainBrush);
  CollisionValue = 99;
  CollisionRadius = 1.0f;
  CollisionRound = true;
  picked_->Clear();
}

void TXEditManager::SetOnGetArea(TNotifyEvent handler) {
  onGetArea_ = std::move(handler);
  // Installing a handler selects the area tool at once; installing an empty one leaves the tool as
  // it is.
  if (onGetArea_) EditBrushType = TXBrushType::mbtArea;
}

// ---------------------------------------------------------------------------
// Modes

void TXEditManager::EnterEditMode() {
  if (auto* cursor = dynamic_cast<IXCursorLayerLink*>(project_->CursorLayer())) cursor->SetCursorIndex(0);
  // The camera stays over the map, steered by the editor alone.
  if (auto* camera = dynamic_cast<TXCamera*>(Camera())) {
    auto* ground = dynamic_cast<IXTerrainGround*>(project_->Terrain());
    // The camera target may go to one unit inside the terrain's edge: a width of 256 gives -127 to
    // 127. Without a terrain both ranges shrink to 0.
    const float halfWidth = ground ? float(ground->Width()) / 2 - 1 : 0;
    const float halfHeight = ground ? float(ground->Height()) / 2 - 1 : 0;
    // The order is positional: the two ranges first, then five of the camera's own current values
    // handed back to it.
    const float values[9] = {-halfWidth,
                             halfWidth,
                             -halfHeight,
                             halfHeight,
                             camera->HeightTargetMin,
                             camera->SphereHeight,
                             camera->SphereHeightMin,
                             camera->SphereLength,
                             camera->SphereLengthMin};
    camera->SetRestrictInfo(values);
    camera->SetAllowElasticMode(false);
    camera->EnableProgress = true;
    camera->SetBounded(false);
    camera->DynamicFocalLength = false;
    camera->DynamicDOF = false;
  }
  if (IXEditorBrushLink* brush = GetEditorBrush()) {
    // Drops what the brush held from an earlier session; it is then shown, and LeaveEditMode does
    // the reverse.
    brush->Clear();
    if (auto* object = dynamic_cast<TKRTBaseSceneObject*>(brush)) object->SetVisible(true);
  }
}

void TXEditManager::LeaveEditMode() {
  if (IXEditorBrushLink* brush = GetEditorBrush()) {
    // Cleared as well as hidden, so the brush holds no objects while the editor is inactive.
    brush->Clear();
    if (auto* object = dynamic_cast<TKRTBaseSceneObject*>(brush)) object->SetVisible(false);
  }
}

// ---------------------------------------------------------------------------
// Scene objects

TXRenderTree& TXEditManager::RenderTree() const { return project_->RenderTree(); }

// Null when the project has no terrain or one of another class; callers test the result.
TXTerrain* TXEditManager::Terrain() const { return dynamic_cast<TXTerrain*>(project_->Terrain()); }

// The address of a reference, so the result is never null.
TXWorld* TXEditManager::World() const { return &project_->Map().World(); }

TXSelectionBrush* TXEditManager::SelectionBrush() const { return RenderTree().SelectionBrush(); }

IXPatternMaskLink* TXEditManager::PatternMask() const {
  return dynamic_cast<IXPatternMaskLink*>(RenderTree().PatternMask());
}

TXCameraList* TXEditManager::CameraList() const { return dynamic_cast<TXCameraList*>(project_->CameraList()); }

TKRTCamera* TXEditManager::Camera() const { return project_->Camera(); }

// Finds the brush under the out-of-shader holder or creates it on first use. Returns null without
// a holder, when the class is not found, or when the object lacks the link interface, so callers
// must test the result.
IXEditorBrushLink* TXEditManager::GetEditorBrush() {
  TKRTDummyCube* holder = RenderTree().OutShaderRender();
  if (!holder) return nullptr;
  TKRTBaseSceneObject* object = holder->FindChild(kEditorBrushName, true);
  if (!object) {
    TKRTSceneObjectClass objectClass = FindSceneObjectClass("TXEditorBrush");
    if (!objectClass) return nullptr;
    object = holder->CreateChild(objectClass);
    // The name is what lets the next call find this object; without it each call would add another
    // brush.
    object->Name = kEditorBrushName;
    // Switches are set once, at creation; a brush found later keeps its settings.
    if (auto* brush = dynamic_cast<IXEditorBrushLink*>(object)) brush->SetEditorSwitches();
  }
  return dynamic_cast<IXEditorBrushLink*>(object);
}

// ---------------------------------------------------------------------------
// Input

TVec3f TXEditManager::GroundPoint(bool withHeight) const {
  // Flips the sign of z, so a ray point (3, 1.5, -7) becomes (3, 0, 7), or (3, 1.5, 7) with
  // height.
  const TVec3f ray = project_->MouseRayPoint();
  return {ray.x, withHeight ? ray.y : 0, -ray.z};
}

void TXEditManager::MouseDown(TObject* sender, pf::TMouseButton, pf::TShiftState shift, int32_t x, int32_t y) {
  // The button argument is not needed: MouseEvent compares the held buttons in the shift state
  // with those of the previous event.
  MouseEvent(sender, shift, x, y);
}

void TXEditManager::MouseUp(TObject* sender, pf::TMouseButton, pf::TShiftState shift, int32_t x, int32_t y) {
  MouseEvent(sender, shift, x, y);
}

void TXEditManager::MouseWheel(pf::TShiftState shift, int32_t wheelDelta) {
  // A delta of 120 is one step, with the sign turned: +120 gives -1.
  const float steps = -float(wheelDelta) / 120;
  if (Has(shift, pf::ssShift) || Has(shift, pf::ssCtrl)) {
    auto* camera = dynamic_cast<TXCamera*>(Camera());
    if (!camera) return;
    // Stores the target itself, not a change: one step moves it by 0.1 from the camera's present
    // target.
    zoom_ = camera->TargetZ() + steps * 0.1f;
    SetRequest(erZoom);
  } else {
    // Each step scales the distance by 1.1, so opposite steps cancel out: -240 gives 1.21 and +120
    // about 0.909.
    distance_ = std::pow(1.1f, steps);
    SetRequest(erDistance);
  }
}

// The numbered parts are in order of priority, and most return once they have used the event. They
// only store data and set bits; the scene changes in FrameStep, except for the level LeftPress
// takes at once.
void TXEditManager::MouseEvent(TObject*, pf::TShiftState shift, int32_t x, int32_t y) {
  // 1. The shift state; all buttons up arms the next stroke.
  const pf::TShiftState previous = PrevShiftState;
  // The old value is copied first because part 3 needs it to tell a fresh press from a button
  // already held.
  PrevShiftState = shift;
  if (shift == 0) {
    PlateauAllowed = true;
    CliffAllowed = true;
  }
  const TVec3f ground = GroundPoint(false);
  const bool left = Has(shift, pf::ssLeft);

  // 2. A running handle drag takes every event.
  if (HasRequest(erHandleDrag)) {
    dragMouseX_ = x;
    dragMouseY_ = y;
    // Handles may lie above the ground plane, so the drag keeps the height, unlike the point used
    // by the other tools.
    dragGround_ = GroundPoint(true);
    if (!left) {
      if (IXEditorBrushLink* brush = GetEditorBrush()) brush->PickAt(x, y);
      // The request bit is left set: HandleDragStep clears it after it has called EndDrag.
      dragStage_ = 3;
    }
    return;
  }

  // 3. A press on a handle of the editor brush starts a drag.
  if (left && !Has(previous, pf::ssLeft))
    if (IXEditorBrushLink* brush = GetEditorBrush(); brush && brush->PickAt(x, y)) {
      // Reached only on the event where the left button goes down, so moving over a handle with
      // the button already held does not grab it.
      SetRequest(erHandleDrag);
      dragHandle_ = brush->Pick();
      dragStage_ = 1;
      dragMouseX_ = x;
      dragMouseY_ = y;
      dragGround_ = dragGrab_ = GroundPoint(true);
      const TVec3f& c = dragHandle_.PickCentre;
      const TVec3f& p = dragHandle_.PickPoint;
      // Leads from the grabbed point to the centre: centre (5, 0, 0) grabbed at (7, 0, 0) gives
      // (-2, 0, 0). Adding it to the mouse's point keeps the handle from jumping, and
      // HandleRotation negates it to find the starting direction.
      dragOffset_ = {c.x - p.x, c.y - p.y, c.z - p.z};
      return;
    }

  // 4. Ctrl + left drags the selection.
  if (Has(shift, pf::ssCtrl) && left && !HasRequest(erBoxSelection)) {
    EditTransformationEvent = TXEditTransformationEvent::eteMove;
    TVec3f last;
    // With nothing movable picked last, the event goes on to the parts below, so Ctrl + left can
    // still start a box.
    if (LastPickedPlace(last)) {
      // Covers half of the remaining way: from 2 towards 10 the step is 4, then 2. It is measured
      // from the element's present position, so several events before one frame do not add up.
      moveX_ = (ground.x - last.x) / 2;
      moveZ_ = (ground.z - last.z) / 2;
      SetRequest(erMoveSelection);
      return;
    }
  }

  // 5. The middle button orbits.
  if (Has(shift, pf::ssMiddle)) {
    // No return follows, so the other buttons are still looked at in the same event.
    orbitX_ = float(project_->DragDX()) * 0.5f;
    orbitY_ = float(project_->DragDY()) * 0.5f;
    SetRequest(erOrbit);
  }

  // 6. The right button ends a box selection, then pans (or zooms with the
  // left button down too).
  if (Has(shift, pf::ssRight)) {
    if (boxState_ == TXBrushStateType::bstStart || boxState_ == TXBrushStateType::bstProcess) {
      boxEndX_ = x;
      boxEndY_ = y;
      boxEndGround_ = ground;
      // FrameStep runs the box alone until it has finished, so the pan or zoom requested below
      // waits until then.
      boxState_ = TXBrushStateType::bstEnd;
    }
    if (auto* camera = dynamic_cast<TXCamera*>(Camera())) {
      if (!left) {
        const TVec3f& now = project_->CutGroundPoint();
        const TVec3f& before = project_->CutGroundCopy();
        // Adds the distance between the two cut ground points to the camera's target, giving an
        // absolute place for NavigationStep.
        panX_ = camera->RayCastTargetX() + (now.x - before.x);
        panY_ = camera->RayCastTargetY() + (now.z - before.z);
        SetRequest(erPan);
      } else {
        // Moving the mouse up by 20 pixels raises the zoom target by 2.
        zoom_ = camera->TargetZ() + float(project_->PrevMouseY() - y) / 10;
        SetRequest(erZoom);
      }
    }
    // While the right button is down the left one never reaches the tools.
    return;
  }

  // 7. The left button up ends a box selection.
  if (!left) {
    if (boxState_ == TXBrushStateType::bstStart || boxState_ == TXBrushStateType::bstProcess) {
      boxEndX_ = x;
      boxEndY_ = y;
      boxEndGround_ = ground;
      boxState_ = TXBrushStateType::bstEnd;
    }
    return;
  }

  // 8. The left button down applies the tool.
  LeftPress(ground, x, y);
}

// Runs for each event with the left button held, not just the press, so tools repeat along a drag.
// Settings are copied beside the position, so the frame step sees them as they were at the event.
void TXEditManager::LeftPress(const TVec3f& ground, int32_t x, int32_t y) {
  switch (EditBrushType) {
    case TXBrushType::mbtHeight: {
      // Relies on the enumeration's order: values outside mbhRaise to mbhRandom, such as mbhNone,
      // do nothing.
      if (TerrainBrushHeight < TXBrushHeight::mbhRaise || TerrainBrushHeight > TXBrushHeight::mbhRandom) return;
      heightKind_ = TerrainBrushHeight;
      heightX_ = FloatRound(project_->MouseRayPoint().x);
      // The terrain brushes take z straight from the ray point, without the sign change
      // GroundPoint makes.
      heightY_ = FloatRound(project_->MouseRayPoint().z);
      heightStrength_ = TerrainRaisingFactor;
      heightSize_ = TerrainBrush.Size;
      heightRound_ = TerrainBrush.Round;
      heightReproduce_ = true;
      if (heightKind_ == TXBrushHeight::mbhPlateau) {
        // The first application of a stroke takes the level.
        heightReproduce_ = !PlateauAllowed;
        // Later events of the stroke therefore reuse the level, until MouseEvent sees an empty
        // shift state and allows a new one.
        PlateauAllowed = false;
      }
      SetRequest(erHeight);
      MapChanged = true;
      return;
    }
    case TXBrushType::mbtTexture:
      textureX_ = project_->MouseRayPoint().x;
      textureZ_ = project_->MouseRayPoint().z;
      // Must be read before the block below clears CliffAllowed, since it tells TextureStep
      // whether this event opened the stroke.
      textureFirst_ = CliffAllowed;
      SetRequest(erTexture);
      if (CliffAllowed) {
        // The stroke keeps the brush as it was at its start, with the
        // level taken under the cursor now.
        textureBrush_ = TerrainBrush;
        // Done now and not in the frame step, so the level belongs to the place where the stroke
        // began.
        if (TXTerrain* terrain = Terrain()) terrain->PaintTerrain(textureBrush_, false, textureX_, textureZ_);
        CliffAllowed = false;
        MapChanged = true;
      }
      return;
    case TXBrushType::mbtGameObject: {
      const float dx = ground.x - lastCreationPoint_.x, dy = ground.y - lastCreationPoint_.y,
                  dz = ground.z - lastCreationPoint_.z;
      // Keeps a drag from piling up objects: after (10, 10), a move to (10.3, 10.3) is about 0.42
      // away and ignored, while (10.6, 10) creates. The negated test rejects NaN as well.
      if (!(std::sqrt(dx * dx + dy * dy + dz * dz) > 0.5f)) return;
      creationPoint_ = ground;
      SetRequest(erCreateObjects);
      lastCreationPoint_ = ground;
      MapChanged = true;
      return;
    }
    case TXBrushType::mbtDecal:
      EventDecalPaint.X = ground.x;
      EventDecalPaint.Z = ground.z;
      EventDecalPaint.DecalName = DecalPaintBrush.DecalName;
      EventDecalPaint.Values = DecalPaintBrush.Values;
      SetRequest(erDecal);
      return;
    case TXBrushType::mbtCollision:
      if (BrushCollision != TXBrushCollision::mbcDraw && BrushCollision != TXBrushCollision::mbcClear) return;
      collisionPoint_ = ground;
      // Clearing writes 0 whatever CollisionValue holds; drawing writes CollisionValue, which is
      // 99 after Reset.
      collisionValue_ = BrushCollision == TXBrushCollision::mbcDraw ? CollisionValue : 0;
      collisionRadius_ = CollisionRadius;
      collisionRound_ = CollisionRound;
      SetRequest(erCollision);
      return;
    case TXBrushType::mbtPattern:
      EventPatternPaint.X = ground.x;
      EventPatternPaint.Z = ground.z;
      EventPatternPaint.PatternName = PatternPaintPrush.PatternName;
      SetRequest(erPattern);
      return;
    case TXBrushType::mbtPatternMask:
      // Modes beyond mbpFill are rejected here, so PatternMaskStep needs to tell only fill, draw
      // and erase apart.
      if (BrushPatternMask == TXBrushPatternMask::mbpNone || BrushPatternMask > TXBrushPatternMask::mbpFill) return;
      maskMode_ = BrushPatternMask;
      maskPoint_ = ground;
      maskRadius_ = PatternMaskRadius;
      maskRound_ = PatternMaskRound;
      maskPlacement_ = PatternPlacementFlag;
      SetRequest(erPatternMask);
      return;
    case TXBrushType::mbtNone:
    case TXBrushType::mbtConstructor:
    case TXBrushType::mbtArea:
      // A box selection.
      if (boxState_ == TXBrushStateType::bstNone) {
        // Both corners start at the press, so the box is empty until the mouse moves.
        boxStartX_ = boxEndX_ = x;
        boxStartY_ = boxEndY_ = y;
        boxStartGround_ = boxEndGround_ = ground;
        boxState_ = TXBrushStateType::bstStart;
        SetRequest(erBoxSelection);
      } else if (boxState_ == TXBrushStateType::bstProcess) {
        // Only the end corner follows the mouse. In bstStart events change nothing, as the frame
        // step has yet to show the box.
        boxEndX_ = x;
        boxEndY_ = y;
        boxEndGround_ = ground;
      }
      return;
    case TXBrushType::mbtCliff:
    default:
      // The cliff tool and unknown tools do nothing.
      return;
  }
}

}  // namespace engine
