// The map editor's transform gizmo: handles drawn around the selected scene
// objects (three axis arrows, rotation rings or scale boxes, the plane
// squares between two axes, a centre and a bounding box), the handle under
// the mouse found by a pick ray, and the move or turn of the selected
// objects that a handle drag asks for.
//
// The edit manager makes one on first use under the render tree's
// out-of-shader node, named "editorbrush" (IXEditorBrushLink), shows it in
// edit mode and gives it the selection; it turns the mouse moves of a drag
// into the target points and angles of MoveTo and Rotate. Scale handles
// are drawn, picked and highlighted, but nothing scales.
//
// A frame is a centre, three axes A, B, C and a box of eight corners (the
// face order of base/maths/bounds.h). A is drawn red, B dark green, C blue.
//
// Sections: TXBrushSceneObject | TXBrushFrame | TXEditorBrush (entries,
// frames, picking, dragging, drawing)
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "project/roles/edittypes.h"
#include "project/roles/projectlinks.h"
#include "scene/tree/sceneobject.h"

namespace engine {

// One selected object of the gizmo and what a drag remembers of it.
class TXBrushSceneObject : public TObject {
 public:
  ENGINE_CLASS(TXBrushSceneObject)
  TComponent* Target = nullptr;  // the scene object; not owned (the gizmo hears when it is freed)
  TVec3f Offset{};               // its absolute position minus the drag's centre
  // World space, taken by BeginDrag.
  TVec3f StartPosition{}, StartDirection{}, StartUp{};
};

// The handles' frame of one object or of the whole selection.
struct TXBrushFrame {
  std::array<TVector4f, 8> Box{};
  TVec3f Centre{}, AxisA{}, AxisB{}, AxisC{};
  TXBrushSceneObject* Entry = nullptr;  // the object's entry; the first entry for the common frame
};

class TXEditorBrush : public TKRTBaseSceneObject, public IXEditorBrushLink {
 public:
  ENGINE_SCENE_OBJECT(TXEditorBrush)
  // Drawn directly every frame, its own depth handling, never culled.
  explicit TXEditorBrush(TComponent* owner = nullptr);
  ~TXEditorBrush() override;

  // --- Looks
  TVector4f PlaneColorAB{1, 1, 0, 0.2f}, PlaneColorBC{1, 1, 0, 0.2f}, PlaneColorCA{1, 1, 0, 0.2f};
  float PlaneSize = 0.1f;       // side of the plane squares
  float CenterSize = 0.1f / 3;  // pick radius of the centre
  TVector4f AxisColorA{1, 0, 0, 1}, AxisColorB{0, 0.5f, 0, 1}, AxisColorC{0, 0, 1, 1};
  float AxisLength = 0.4f;       // length of the axes, radius of the rings
  float ArrowLength = 0.1f;      // length of a cone; pick radius of an arrow tip
  float ArrowRadius = 0.01f;     // radius of a cone's base
  float ArrowCapInset = 0.015f;  // how far the centre of a cone's base cap lies inside it
  float BoxSize = 0.03f;         // edge of a scale box
  TVector4f BoxColor{1, 1, 1, 0.5f};
  // --- Switches
  uint8_t Mode = 1;            // 0 none, 1 move, 2 rotate, 3 scale
  bool CommonFrame = true;     // one frame for the whole selection
  bool WorldAxes = false;      // the world's axes instead of the objects' own
  bool ShowBoxes = true;       // bounding boxes drawn
  bool UseSpaceBoxes = false;  // a game object's box from its space-partition entry (common frame only)
  // The last pick ray (world).
  TVec3f RayOrigin{}, RayDirection{1, 0, 0};

  // --- Entries
  // nullptr or an object already present does nothing; else the gizmo
  // hears when the object is freed and appends an entry for it.
  void AddObject(TComponent* object) override;
  int32_t IndexOfObject(const TComponent* object) const;
  // nullptr outside 0..Count - 1.
  TXBrushSceneObject* GetItem(int32_t index) const;
  int32_t Count() const { return int32_t(objects_.size()); }
  void Clear() override;
  // A freed entry's object takes its entry with it.
  void Notification(TComponent* component, TOperation operation) override;
  // The editor's switches: common frame, own axes, boxes, move handles.
  void SetEditorSwitches() override;

  // --- Frames
  // The next frame from index (which it advances): with CommonFrame one
  // frame for the whole selection at index 0, else one per entry; False
  // when there is none (also for an empty selection).
  bool NextFrame(int32_t& index, TXBrushFrame& frame);
  // axis x (1, 0, 0) made unit, or axis x (0, 1, 0) when the first is
  // nearly parallel (squared length below 0.1).
  static TVec3f PerpendicularOf(const TVec3f& axis);
  // The ring of count + 1 points k = count down to 0 at centre + radius x
  // (PerpendicularOf(axis) turned about axis by 2 pi k / count): the
  // rotation rings (32) and the cones' rims (16) are such rings.
  static void RingPoints(const TVec3f& centre, const TVec3f& axis, float radius, int32_t count,
                         std::vector<TVec3f>& points);

  // --- Picking
  // False in mode 0; else the ray under window pixel (x, y) (y from the
  // top) and the handle it meets; True when one was hit.
  bool PickAt(int32_t x, int32_t y) override;
  // Through the scene's current buffer: from the camera it last rendered
  // with towards the window point (x, viewport height - y, depth 0).
  // Nothing without a scene or a buffer.
  void SetPickRay(int32_t x, int32_t y);
  // The handle of the current mode that the ray meets nearest its frame's
  // centre (ties: arrows, then planes, then the centre).
  void PickHandle();
  const TXEditorBrushPick& Pick() const override { return pick_; }

  // --- Dragging
  void BeginDrag(const TXEditorBrushPick& pick) override;
  // The pick's object (every entry for the common frame) moves so that the
  // drag's centre lies at point: its absolute position becomes point plus
  // its offset, in its parent's frame.
  void MoveTo(const TXEditorBrushPick& pick, const TVec3f& point) override;
  // The same entries turn about their own origins: their start direction
  // and up turned by angle (radians) about the world axis.
  void Rotate(const TXEditorBrushPick& pick, const TVec3f& axis, float angle) override;
  void EndDrag(const TXEditorBrushPick&) override {}

  void DrawGeometry(TRenderContextInfo& ctx) override;

 private:
  // The entries a drag of pick moves: the pick's entry, or all for none;
  // empty when the pick's entry is gone.
  std::vector<TXBrushSceneObject*> DragEntries(const TXEditorBrushPick& pick) const;
  void ObjectCorners(TKRTBaseSceneObject& object, bool spaceBox, std::array<TVector4f, 8>& corners);
  void DrawFrame(const TXBrushFrame& frame, TXBrushSceneObject* entry);
  bool Highlighted(uint8_t mode, int axis, const TXBrushSceneObject* entry) const;

  std::vector<std::unique_ptr<TXBrushSceneObject>> objects_;  // owned
  TXEditorBrushPick pick_;
};

// Registers TXEditorBrush, which the edit manager makes by name.
void RegisterEditorBrushClass();

}  // namespace engine
