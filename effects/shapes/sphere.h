// Quadric shapes and the sphere: a latitude-longitude sphere, optionally cut
// to a band of latitudes and a sector of longitudes and closed by caps,
// textured with spherical coordinates and facing outward or inward. It also
// answers ray hits and gives the outline shadow volumes extrude.
//
// Sections: TKRTQuadricObject | TKRTSphere
#pragma once

#include <cstdint>
#include <memory>

#include "base/files/gametypes.h"
#include "scene/tree/scenekinds.h"

namespace engine {

class TKRTSilhouette;
struct TKRTSilhouetteParameters;

enum class TNormalSmoothing : uint8_t { nsFlat, nsSmooth, nsNone };
ENGINE_ENUM_NAMES(TNormalSmoothing, 3, "nsFlat", "nsSmooth", "nsNone")
enum class TNormalDirection : uint8_t { ndInside, ndOutside };
ENGINE_ENUM_NAMES(TNormalDirection, 2, "ndInside", "ndOutside")
// How a cut sphere is closed: not at all, by a cone to the centre, or by a
// flat disc in the plane of the cut.
enum class TCapType : uint8_t { ctNone, ctCenter, ctFlat };
ENGINE_ENUM_NAMES(TCapType, 3, "ctNone", "ctCenter", "ctFlat")

// ---------------------------------------------------------------------------
// TKRTQuadricObject

class TKRTQuadricObject : public TKRTCustomSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTQuadricObject)
  using TKRTCustomSceneObject::TKRTCustomSceneObject;

  TNormalSmoothing Normals() const { return normals_; }
  TNormalDirection NormalDirection() const { return normalDirection_; }
  // Store and MarkStructureChanged on a change.
  void SetNormals(TNormalSmoothing value);
  void SetNormalDirection(TNormalDirection value);
  // From a quadric: both settings; then the custom object's Assign.
  void Assign(const TPersistent* source) override;

 private:
  TNormalSmoothing normals_ = TNormalSmoothing::nsSmooth;
  TNormalDirection normalDirection_ = TNormalDirection::ndOutside;
};

// ---------------------------------------------------------------------------
// TKRTSphere

class TKRTSphere : public TKRTQuadricObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTSphere)
  explicit TKRTSphere(TComponent* owner = nullptr);

  float Radius() const { return radius_; }
  int32_t Slices() const { return slices_; }
  int32_t Stacks() const { return stacks_; }
  // Latitudes in degrees, -90 .. 90.
  int8_t Top() const { return top_; }
  int8_t Bottom() const { return bottom_; }
  // Longitudes in degrees, 0 .. 360.
  uint16_t Start() const { return start_; }
  uint16_t Stop() const { return stop_; }
  TCapType TopCap() const { return topCap_; }
  TCapType BottomCap() const { return bottomCap_; }

  // Each stores and marks the structure changed when the value changes.
  // Latitudes are kept in -90 .. 90 and longitudes in 0 .. 360; Slices and
  // Stacks below 1 store 1.
  void SetRadius(float value);
  void SetSlices(int32_t value);
  void SetStacks(int32_t value);
  void SetTop(int32_t value);
  void SetBottom(int32_t value);
  void SetStart(int32_t value);
  void SetStop(int32_t value);
  void SetTopCap(TCapType value);
  void SetBottomCap(TCapType value);

  // From a sphere: radius, slices, stacks and the four angles (not the
  // caps); then the quadric's Assign.
  void Assign(const TPersistent* source) override;
  void GetHalfExtentsUnscaled(TVector4f& out) const override;
  // The first hit of the ray on the sphere; the normal is the local ray
  // direction taken back to world space (its length follows the radius and
  // the object's scale).
  bool IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                    TVector4f* normal) override;
  // The outline circle seen from params.SeenFrom (local coordinates) with
  // the larger of Slices and Stacks points; with capping a fan of cap
  // triangles to an apex at the centre (vertex n). The caller owns it.
  std::unique_ptr<TKRTSilhouette> BuildSilhouette(const TKRTSilhouetteParameters& params) const;
  // Caps, bands from top to bottom as triangle strips, the bottom cap.
  void DrawGeometry(TRenderContextInfo& ctx) override;

 private:
  float radius_ = 0.5f;
  int32_t slices_ = 16;
  int32_t stacks_ = 16;
  int8_t top_ = 90;
  int8_t bottom_ = -90;
  uint16_t start_ = 0;
  uint16_t stop_ = 360;
  TCapType topCap_ = TCapType::ctNone;
  TCapType bottomCap_ = TCapType::ctNone;
};

}  // namespace engine
