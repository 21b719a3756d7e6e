// What the game and edit managers, their picked sets and the quest machine
// read of their project and ask of it. The project is their host
// (TXProject implements this), so that the managers include nothing of the
// project root above them.
#pragma once

#include <cstdint>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"

namespace engine {

class IXPatternCollection;
class IXWallConstructor;
class TKRTBaseSceneObject;
class TKRTCadencer;
class TKRTCamera;
class TKRTScene;
class TPersistentObjectList;
class TXDateTimeManager;
class TXHeightField;
class TXMap;
class TXPlayers;
class TXRenderTree;
class TXSpacePartition;
class TXViewer;

class IXManagersHost {
 public:
  virtual ~IXManagersHost() = default;

  // --- The project's objects (exist from its creation to its end)
  virtual TXRenderTree& RenderTree() const = 0;
  virtual TKRTScene& Scene() const = 0;
  virtual TXViewer& Viewer() const = 0;
  virtual TXMap& Map() const = 0;
  virtual TXPlayers& Players() const = 0;
  virtual TKRTCadencer& Cadencer() const = 0;
  virtual IXWallConstructor& WallConstructor() const = 0;
  // The resource configuration's terrain patterns.
  virtual IXPatternCollection& PatternCollection() const = 0;

  // --- Read at call time (nullptr when the render tree's slot is empty)
  virtual TKRTBaseSceneObject* Terrain() const = 0;
  virtual TXHeightField* HeightField() const = 0;
  virtual TKRTBaseSceneObject* CursorLayer() const = 0;
  virtual TKRTBaseSceneObject* GuiBaseControl() const = 0;
  virtual TKRTBaseSceneObject* CameraList() const = 0;
  virtual TKRTCamera* Camera() const = 0;
  virtual TXSpacePartition* SpacePartition() const = 0;
  virtual TXDateTimeManager* DateTimeManager() const = 0;
  virtual TXProjectMode Mode() const = 0;

  // --- The mouse (client pixels unless said otherwise)
  // The ground point under the mouse in the terrain's frame (world x, y
  // and -z), not cut to the map.
  virtual TVec3f MouseRayPoint() const = 0;
  // Whether a press and a release both came since the last call; clears
  // both.
  virtual bool TakeMouseClick() = 0;
  virtual int32_t LastMouseX() const = 0;
  virtual int32_t LastMouseY() const = 0;
  virtual int32_t PrevMouseY() const = 0;
  // Where the last press landed.
  virtual int32_t MouseDownX() const = 0;
  virtual int32_t MouseDownY() const = 0;
  virtual bool MouseMoved() const = 0;
  // The cursor's offset from where the last press left it (screen pixels).
  virtual int32_t DragDX() const = 0;
  virtual int32_t DragDY() const = 0;
  // The ground point under the mouse cut to the map (world frame), and its
  // copy taken after each routed event.
  virtual const TVec3f& CutGroundPoint() const = 0;
  virtual const TVec3f& CutGroundCopy() const = 0;

  // --- Ground and rays
  // The ground under pixel (x, y) in the terrain's frame.
  virtual void ScreenToGround(int32_t x, int32_t y, TVec3f& point) const = 0;
  // The nearest game object on the segment start..end that takes part in
  // ray tests (see TXProject::PickObjectOnRay).
  virtual bool PickObjectOnRay(TPersistentObjectList* list, const TVec3f& start, TVec3f& hit,
                               TKRTBaseSceneObject*& object, const TVec3f& end) = 0;
  // The terrain's height at world point (a, b).
  virtual void TerrainHeightAt(float& height, float a, float b) const = 0;
};

}  // namespace engine
