// The invisible grouping node and the two small wire shapes that line
// objects mark their nodes with.
//
// A dummy cube has no geometry of its own: it carries children, can show
// its bounds as a dotted wire cube, can compile the whole subtree into one
// display list (Amalgamate) and can veto its own drawing through an event.
// The terrain root of the world derives from it.
//
// Sections: wire shapes | TKRTDummyCube
#pragma once

#include <functional>
#include <memory>

#include "render/images/color.h"
#include "scene/tree/scenekinds.h"

namespace engine {

class TKRTListHandle;

// ---------------------------------------------------------------------------
// Wire shapes

// The twelve edges of a cube of edge length size centred on the origin, in
// colour, lighting off and smoothed; stippled (0xCCCC, alpha blended) when
// asked. Every GL state it changes is pushed and popped.
void DrawWireCube(TRenderContextInfo& ctx, bool stippled, const TVector4f& color, float size);

// A regular dodecahedron of circumradius about 0.52 centred on the origin,
// twelve pentagons as triangle fans, each with its face normal.
void DrawDodecahedron();

// ---------------------------------------------------------------------------
// TKRTDummyCube

// Asked before every draw; False skips the object and its children.
using TKRTVisibilityDeterminationEvent = std::function<bool(TObject* sender, TRenderContextInfo& ctx)>;

class TKRTDummyCube : public TKRTCameraInvariantObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTDummyCube)
  // Drawn directly; edge 1, white edges, no wire cube, no amalgamation.
  explicit TKRTDummyCube(TComponent* owner = nullptr);
  ~TKRTDummyCube() override;

  // From a dummy cube: CubeSize, the edge colour's value and
  // VisibleAtRunTime (not Amalgamate); then the base Assign.
  void Assign(const TPersistent* source) override;
  // The own absolute position without children, else the average of the
  // children's centres.
  void GetCenterAbsolutePosition(TVector4f& out) override;
  // |CubeSize| / 2 along each axis.
  void GetHalfExtentsUnscaled(TVector4f& out) const override;
  // A dummy cube is never hit.
  bool IntersectRay(const TVector4f&, const TVector4f&, TVector4f*, TVector4f*) override { return false; }
  // The wire cube (stippled, EdgeColor, CubeSize) when VisibleAtRunTime.
  void DrawGeometry(TRenderContextInfo& ctx) override;
  // The visibility event first; with Amalgamate the subtree is compiled
  // into one list at the first draw after a structure change and replayed
  // until the next.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // With Amalgamate the compiled list goes; then the base operation.
  void MarkStructureChanged() override;
  // The edge colour's changes are structure changes.
  void NotifyChange(TObject* sender) override;
  // A child coming or going changes what an amalgamated list holds.
  void AppendChild(TKRTBaseSceneObject* child) override;
  void InsertChild(int index, TKRTBaseSceneObject* child) override;
  void DetachChild(TKRTBaseSceneObject* child, bool keepGrandChildren) override;

  float CubeSize() const { return cubeSize_; }
  void SetCubeSize(float value);
  TKRTColor& EdgeColor() const { return *edgeColor_; }
  // Copies the value (nothing when given the own colour object).
  void SetEdgeColor(const TKRTColor& color);
  bool VisibleAtRunTime() const { return visibleAtRunTime_; }
  void SetVisibleAtRunTime(bool value);
  bool Amalgamate() const { return amalgamate_; }
  // Switched off, the compiled list is released.
  void SetAmalgamate(bool value);
  // True while a compiled list of the subtree exists.
  bool HasAmalgamatedList() const;

  TKRTVisibilityDeterminationEvent OnVisibilityDetermination;

 private:
  void ReleaseAmalgamatedList();

  float cubeSize_ = 1;
  std::unique_ptr<TKRTColor> edgeColor_;     // owned
  std::unique_ptr<TKRTListHandle> subtree_;  // owned; a name only while amalgamated and compiled
  bool visibleAtRunTime_ = false;
  bool amalgamate_ = false;
};

}  // namespace engine
