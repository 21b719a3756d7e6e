// The aiming arrow: a flat arrow lying on the ground from a start point to
// an end point, with which the player shows where a command goes. It is
// drawn as an outline in a line style, or as a textured strip of a library
// material; every vertex takes its height from a callback (the terrain's),
// so the arrow follows the ground.
//
// The render tree makes one, hidden; the resource gives it the brush
// materials and its setup file, and the game manager shows it while a
// command is aimed and moves its points (IXArrowBrushLink).
//
// Sections: TXArrowBrush | geometry | setup
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ground/coordinates.h"
#include "base/maths/vectortypes.h"
#include "project/roles/gamelinks.h"
#include "project/roles/projectlinks.h"
#include "scene/shapes/lines.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTLibMaterial;
class TKRTParserStruct;
class TXMaterialLibraryInterface;

// (var height; x, negated z): the ground height under a vertex.
using TXGetLineNodeEvent = std::function<void(float& height, float x, float negZ)>;

// One vertex of the textured strip with its texture coordinates.
struct TXArrowStripVertex {
  TVec3f Point;
  float S, T;
};

class TXArrowBrush : public TKRTBaseSceneObject,
                     public IXArrowBrushLink,
                     public IXBrushMaterialLink,
                     public IXFileLoadLink {
 public:
  ENGINE_SCENE_OBJECT(TXArrowBrush)
  explicit TXArrowBrush(TComponent* owner = nullptr);
  ~TXArrowBrush() override;
  // The library going away leaves the arrow without one.
  void Notification(TComponent* component, TOperation operation) override;

  TXGetLineNodeEvent OnGetLineNode;  // none: the ground lies at 0
  TKRTLineBase& LineStyle() const { return *lineStyle_; }
  TKRTCoordinates& StartPosition() const { return *start_; }
  TKRTCoordinates& EndPosition() const { return *end_; }
  // They give the direction when start and end coincide.
  TKRTCoordinates& DirectionStart() const { return *directionStart_; }
  TKRTCoordinates& DirectionEnd() const { return *directionEnd_; }
  bool Intersected = false;  // every vertex at ZOffset, no callback
  float ZOffset = 0;
  float ArrowWidth = 0.1f;   // half-width of the head
  float ArrowHeight = 0.3f;  // the tip's distance beyond the end point
  float ArrowThickBase = 0.05f, ArrowThickMiddle = 0.05f, ArrowThickTop = 0.05f;  // shaft half-widths
  float ArrowOffsetBase = 0.05f;                                                  // depth of the tail notch
  float ArrowOffsetTop = 0.05f;  // the barbs' distance behind the end point
  float ArrowMaterialWidth = 1;  // width of the textured strip
  bool BlendMode = false;        // the strip in the material's colour, alpha times Blend
  float Blend = 0;
  bool Procedural() const { return procedural_; }
  void SetProcedural(bool value) { procedural_ = value; }

  // The library and the material of the textured strip. A name equal to
  // the current one (ASCII case ignored) changes nothing.
  TXMaterialLibraryInterface* MaterialLibrary() const { return library_; }
  void SetMaterialLibrary(TXMaterialLibraryInterface* library) override;
  const std::string& MaterialName() const { return materialName_; }
  void SetMaterialName(const std::string& name);
  // The library's material of that name; nullptr without a library or
  // when the library lacks it. Looked up at each call, so that a library
  // reloaded under the arrow never leaves it a freed material.
  TKRTLibMaterial* FoundMaterial() const;

  // Heading of the last drawn arrow in degrees (see the .cpp): 0 for an
  // arrow without length, else in (0, 360].
  float GetAngle() const;

  // --- Geometry of the next draw (world points with their heights)
  // The effective start, end and the unit direction and side vectors on the
  // ground; stored as the last draw's for GetAngle.
  void ComputeFrame();
  TVec3f EffectiveStart() const { return start3_; }
  TVec3f EffectiveEnd() const { return end3_; }
  TVec3f FrameDirection() const { return dir_; }
  TVec3f FrameSide() const { return side_; }
  // The eleven points of the outline, from the tail notch round the head
  // back to the notch.
  std::array<TVec3f, 11> OutlinePoints() const;
  // The textured strip: four columns, each five rows of (right, left)
  // vertex pairs.
  std::array<std::array<TXArrowStripVertex, 10>, 4> StripColumns() const;
  // The outline is drawn when Procedural or without a found material.
  bool DrawsOutline() const { return procedural_ || !FoundMaterial(); }
  // The colour the strip is drawn in with BlendMode.
  TVector4f StripColor() const;

  // --- Setup: the first section of a structured-text file.
  void LoadFromFile(const std::string& fileName) override;
  // Keys missing from the node take the defaults; nullptr does nothing.
  void LoadFromParser(const TKRTParserStruct* node);

  bool HasBlending() const override { return true; }
  void DrawGeometry(TRenderContextInfo& rci) override;

  // IXArrowBrushLink
  void SetVisible(bool visible) override { TKRTBaseSceneObject::SetVisible(visible); }
  // Handed (x, negated z) as the arrow's own callback is.
  void SetGroundHeight(TXBrushHeightEvent height) override;
  void SetPoints(const TVec3f& start, const TVec3f& end, const TVec3f& pickedCentre) override;
  float Angle() const override { return GetAngle(); }

 private:
  // The vertex's y from the callback (or ZOffset with Intersected).
  TVec3f Grounded(const TVec3f& p) const;
  void DrawOutline(TRenderContextInfo& rci);
  void DrawStrip(TRenderContextInfo& rci, TKRTLibMaterial& material);

  std::unique_ptr<TKRTLineBase> lineStyle_;
  std::unique_ptr<TKRTCoordinates> start_, end_, directionStart_, directionEnd_;
  TXMaterialLibraryInterface* library_ = nullptr;  // the resource's; not owned
  std::string materialName_;
  bool procedural_ = true;
  TVec3f start3_{0, 0, 0}, end3_{1, 0, 0}, dir_{1, 0, 0}, side_{0, 0, 1};
};

}  // namespace engine
