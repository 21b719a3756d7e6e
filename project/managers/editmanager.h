// Editor-mode input: the map editor's camera navigation, box selection,
// moving the selection, the editor brush's transform handles, the height
// and texture brushes, painting of world collision values and of the
// pattern mask, placing patterns, moving decals and creating game objects.
//
// The project hands the manager every mouse event in pmEdit and calls its
// frame step once per frame. The mouse handlers only record what was
// asked, as bits of a request set with their data; FrameStep carries the
// requests out, so that however many mouse events a frame brings, each kind
// of brush is applied at most once, at the last point.
//
// Sections: TXEditManager (creation and mode, the scene objects read
// through the project, published settings, brush settings, input, frame
// step, what tests and tool windows read of the state)
//
// Sources: editmanager.cpp (creation, modes, input), editframe.cpp (the
// frame step and the requests it carries out), edithandle.cpp (the drag
// geometry of the transform handles).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "platform/window.h"
#include "project/roles/edittypes.h"
#include "terrain/grid/terraindata.h"

namespace engine {

class IXEditorBrushLink;
class IXPatternMaskLink;
class TKRTCamera;
class TXCamera;
class TXCameraList;
class TXPickedObjects;
class TXPlayer;
class IXManagersHost;
class TXProperties;
class TXRenderTree;
class TXSelectionBrush;
class TXTerrain;
class TXWorld;

// The request bits of the edit manager, in the order FrameStep knows them.
enum TXEditRequest : uint8_t {
  erHandleDrag = 1,
  erBoxSelection = 2,
  erPan = 3,
  erZoom = 4,
  erDistance = 5,
  erOrbit = 6,
  erCreateObjects = 7,
  erMoveSelection = 8,
  erTexture = 10,
  erHeight = 11,
  erDecal = 12,
  erCollision = 13,
  erPattern = 14,
  erPatternMask = 15
};

// What the object brush creates: the player that owns the new objects
// (none: nothing is created), the race and item names and up to seven
// property overrides (not owned). The editor's tool windows fill it.
struct TXBrushGameObject {
  TXPlayer* Player = nullptr;  // not owned; must still be one of the project's players
  std::string RaceName, ItemName;
  std::array<TXProperties*, 7> Properties{};
};

class TXEditManager : public TComponent {
 public:
  ENGINE_CLASS(TXEditManager)

  // --- Creation and mode
  // Stores the project, makes its picked set, then Reset.
  // project: the owner, read as the managers' host.
  explicit TXEditManager(IXManagersHost* project);
  // The picked set goes.
  ~TXEditManager() override;
  IXManagersHost* Project() const { return project_; }
  // The editor's selection of game objects and decals (owned).
  TXPickedObjects& PickedObjects() const { return *picked_; }
  // Every request and drag ends, the selection brush is reset, the
  // navigation data, the object template and the creation point are
  // cleared, the settings take their defaults and nothing is picked.
  void Reset();
  // The project's mode became pmEdit or pmNone: cursor index 0, the
  // camera kept over the terrain without elastic control or bounds, the
  // editor brush emptied and shown.
  void EnterEditMode();
  // The mode became pmRun: the editor brush emptied and hidden.
  void LeaveEditMode();

  // --- Read through the project at call time (nullptr when missing)
  TXRenderTree& RenderTree() const;
  TXTerrain* Terrain() const;
  // The map's world cell grid.
  TXWorld* World() const;
  TXSelectionBrush* SelectionBrush() const;
  IXPatternMaskLink* PatternMask() const;
  TXCameraList* CameraList() const;
  // The render tree's main camera.
  TKRTCamera* Camera() const;
  // The child named "editorbrush" of the render tree's out-of-shader node;
  // made there by class name ("TXEditorBrush") with the editor's switches
  // when missing. nullptr when that class is not registered.
  IXEditorBrushLink* GetEditorBrush();
  // Empties the editor brush's targets and adds the picked scene objects
  // (the manager then hears when one of them is freed).
  void RefreshEditorBrush();
  // A picked object that is freed (a decal cleared with its map, a scene
  // object freed with the partition) leaves the picked set.
  void Notification(TComponent* component, TOperation operation) override;

  // --- Published settings
  TXDecalPaintBrush DecalPaintBrush;
  TXPatternPaintBrush PatternPaintPrush;
  TXBrushType EditBrushType = TXBrushType::mbtNone;
  // True: the next plateau application of a stroke takes its level from
  // the cursor. Set again when all buttons are up.
  bool PlateauAllowed = true;
  // True: the next texture application is the first of a stroke. Set again
  // when all buttons are up.
  bool CliffAllowed = false;
  // Set by every brush application that changes the map.
  bool MapChanged = false;
  TXBrushHeight TerrainBrushHeight = TXBrushHeight::mbhNone;
  float TerrainRaisingFactor = 0.01f;
  // Objects made per application of the object brush, and the side of the
  // square over which the extra ones are scattered (not reset).
  int32_t GameObjectCreateFactor = 1;
  float GameObjectCreateArea = 0;
  TXEditTransformationEvent EditTransformationEvent = TXEditTransformationEvent::eteMove;
  TXBrushCollision BrushCollision = TXBrushCollision::mbcNone;        // not reset
  TXBrushPatternMask BrushPatternMask = TXBrushPatternMask::mbpNone;  // not reset
  TXEventDecalPaint EventDecalPaint;
  TXEventPatternPaint EventPatternPaint;
  // Called while a box selection runs (bstProcess) and after it (bstEnd).
  std::function<void(TObject* sender, TXBrushStateType state)> OnFilterSelection;
  platform::TShiftState PrevShiftState = 0;
  // Assigning a handler turns the tool into an area query (mbtArea): the
  // next box selection selects nothing and calls it once at its end.
  const TNotifyEvent& OnGetArea() const { return onGetArea_; }
  void SetOnGetArea(TNotifyEvent handler);

  // --- Brush settings (the editor's tool windows set them)
  // Tile, cliff and water brush, ramp, cliff apply, level, size, round.
  TXTerrainBrushParams TerrainBrush;
  // The collision brush: the value painted, the radius and the shape.
  int32_t CollisionValue = 99;
  float CollisionRadius = 1.0f;
  bool CollisionRound = true;
  // The pattern-mask brush; PatternPlacementFlag also chooses how patterns
  // are placed (True: their objects form a new group).
  float PatternMaskRadius = 1.0f;
  bool PatternMaskRound = true;
  bool PatternPlacementFlag = false;
  // What the object brush creates.
  TXBrushGameObject ObjectTemplate;

  // --- Input
  // Mouse moves; presses and releases pass on here with their shift state.
  void MouseEvent(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y);
  // With Shift or Ctrl a zoom request by -delta / 120 x 0.1; else a
  // distance request with factor 1.1 to the power -delta / 120.
  void MouseWheel(platform::TShiftState shift, int32_t wheelDelta);
  // Keys do nothing in the editor.
  void KeyDown(uint16_t /*key*/) {}
  void KeyUp(uint16_t /*key*/) {}

  // --- Frame step (editframe.cpp)
  // The first set of bits 1, 8, 2, 12, 14 runs alone; when none is set,
  // bits 3, 4, 5, 6, 7, 10, 11, 15 and 13 run in this order.
  void FrameStep();

  // --- State
  // True while an orbit request is pending.
  bool IsMouseNavigationMode() const { return HasRequest(erOrbit); }
  // Bits above 15 read as False and are ignored by set and clear.
  bool HasRequest(int32_t bit) const { return bit >= 0 && bit < 16 && (requests_ >> bit) & 1u; }
  uint16_t Requests() const { return requests_; }
  TXBrushStateType BoxState() const { return boxState_; }
  // 0 idle, 1 starting, 2 dragging, 3 ending.
  int32_t DragStage() const { return dragStage_; }
  const TXEditorBrushPick& DragHandle() const { return dragHandle_; }
  // The creation point of the object brush and where it last created.
  const TVec3f& CreationPoint() const { return creationPoint_; }

  // --- The drag geometry (edithandle.cpp), world frame. The new handle
  // centre for a move along the handle's axes (code 1, 2, 4), in one of its
  // planes (6, 5, 3) or on the ground (7), and the angle of a turn about
  // one axis (1, 2, 4); False, nothing to do, where the view ray runs
  // parallel to the plane in question or the code does nothing.
  static bool HandleMovePoint(const TXEditorBrushPick& handle, const TVec3f& grabOffset, const TVec3f& eye,
                              const TVec3f& ground, TVec3f& centre);
  static bool HandleRotation(const TXEditorBrushPick& handle, const TVec3f& grabOffset, const TVec3f& eye,
                             const TVec3f& ground, TVec3f& axis, float& angle);

 private:
  void SetRequest(int32_t bit);
  void ClearRequest(int32_t bit);
  // The world ground point under the mouse, with the picked height or 0.
  TVec3f GroundPoint(bool withHeight) const;
  // The place of the last element of the picked set when it is a game
  // object or a decal.
  bool LastPickedPlace(TVec3f& place) const;
  // Asks to hear of the freeing of every picked object.
  void WatchPicked();
  void LeftPress(const TVec3f& ground, int32_t x, int32_t y);
  // Frame step parts (editframe.cpp).
  void HandleDragStep();
  void MoveSelectionStep();
  void BoxSelectionStep();
  void UpdateBox();
  void SelectInBox();
  void ConstructorStep();
  void DecalStep();
  void PatternStep();
  void NavigationStep();
  void CreateObjectsStep();
  void TextureStep();
  void HeightStep();
  void PatternMaskStep();
  void CollisionStep();

  IXManagersHost* project_;  // the owner; not owned
  std::unique_ptr<TXPickedObjects> picked_;
  uint16_t requests_ = 0;
  TNotifyEvent onGetArea_;

  // Box selection: screen points (client pixels) and ground points
  // (terrain frame).
  TXBrushStateType boxState_ = TXBrushStateType::bstNone;
  int32_t boxStartX_ = 0, boxStartY_ = 0, boxEndX_ = 0, boxEndY_ = 0;
  TVec3f boxStartGround_{}, boxEndGround_{};

  // Navigation requests.
  float panX_ = 0, panY_ = 0;
  float zoom_ = 0;      // the target height to reach
  float distance_ = 1;  // factor of the distance to the target
  float orbitX_ = 0, orbitY_ = 0;

  // Texture request: the point (terrain frame x, z), whether it is the
  // first of a stroke, the brush bytes of the stroke.
  float textureX_ = 0, textureZ_ = 0;
  bool textureFirst_ = false;
  TXTerrainBrushParams textureBrush_;
  // Height request.
  TXBrushHeight heightKind_ = TXBrushHeight::mbhNone;
  int32_t heightX_ = 0, heightY_ = 0;
  float heightStrength_ = 0;
  uint8_t heightSize_ = 0;
  bool heightRound_ = false, heightReproduce_ = false;
  // Collision and pattern-mask requests (world points).
  TVec3f collisionPoint_{};
  int32_t collisionValue_ = 99;
  float collisionRadius_ = 1;
  bool collisionRound_ = true;
  TXBrushPatternMask maskMode_ = TXBrushPatternMask::mbpNone;
  TVec3f maskPoint_{};
  float maskRadius_ = 1;
  bool maskRound_ = true, maskPlacement_ = false;
  // Object brush.
  TVec3f creationPoint_{}, lastCreationPoint_{};
  // Selection move step (x, z).
  float moveX_ = 0, moveZ_ = 0;

  // Transform-handle drag: the handle record, the stage, the mouse and
  // ground points (world frame, with the picked height) and the grab
  // offset (handle centre - where the handle was hit).
  TXEditorBrushPick dragHandle_;
  int32_t dragStage_ = 0;
  int32_t dragMouseX_ = 0, dragMouseY_ = 0;
  TVec3f dragGround_{}, dragGrab_{}, dragOffset_{};
};

}  // namespace engine
