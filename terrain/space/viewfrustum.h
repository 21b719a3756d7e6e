// The camera frustum on the ground: its six planes and eight corners from a
// projection and a model-view matrix, and its footprint on horizontal
// planes as a convex quad of four ground points. Footprints at several
// heights merge into one quad that encloses them all. The render tree cuts
// the camera's view into the quads that the terrain, the space partition
// and the horizon cull with; the shadow map fits its light frustum with a
// second instance. The quad tests the space partition culls with (point in
// quad, sector against quad) live here too.
//
// Sections:
//   quad routines     bounds, centred rectangles, point and sector tests,
//                     the enclosing quad of two quads
//   TXViewFrustum     planes, corners, the shortened frustum, footprints
//
// A quad is four TVec3f of which only x and z count; footprints have y = 0.
// The all-zero quad means "no footprint".
#pragma once

#include <array>
#include <cstdint>

#include "base/classes/classes.h"
#include "base/files/typedlists.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/vectortypes.h"

namespace engine {

// ---------------------------------------------------------------------------
// Quad routines (ground plane)

// The point lists of a frustum.
using TXVector3fList = TAffineVectorList;

// Every corner within 1e-5 of the origin in x and z: no footprint.
bool QuadIsEmpty(const TQuadCorners& quad);
// Component-wise minimum and maximum of the four corners.
void QuadBounds(const TQuadCorners& quad, TVec3f& min, TVec3f& max);
// Every edge has equal absolute x or equal absolute z at both ends (within
// 1e-4): an axis-aligned rectangle centred on the origin, such as the
// whole-map rectangle.
bool IsCentredRectangle(const TQuadCorners& quad);
// 0 when |v| < 0.001, else -1 or 1.
int32_t SignWithDeadZone(float v);
// The point lies on the same side of all four edges of a convex quad;
// points on an edge or a corner count as inside.
bool PointInQuad(const TQuadCorners& quad, float x, float z);
// The rectangle [minX, maxX] x [minY, maxY] (its Y on the ground's z) meets
// the quad; full tells that all of it lies inside.
bool SectorInQuad(const TQuadCorners& quad, bool& full, float minX, float maxX, float minY, float maxY);
// A quad that contains both a and b, their sides paired by corner index
// (a's side 0-1 with b's side 0-1 ...). Empty quads give the other one.
void EncloseQuads(const TQuadCorners& a, const TQuadCorners& b, TQuadCorners& out);

// ---------------------------------------------------------------------------
// TXViewFrustum

class TXViewFrustum : public TObject {
 public:
  ENGINE_CLASS(TXViewFrustum)
  // Plane indices: right, left, bottom, top, far, near.
  enum Plane { pRight, pLeft, pBottom, pTop, pFar, pNear };

  // M := modelView x projection; the six planes from M, then the corners.
  void SetMatrices(const TMat4f& projection, const TMat4f& modelView);
  // The eight corners (three planes each) and the shortened corners.
  void ComputeCorners();
  // The plane y = ZOffset.
  TVector4f CuttingPlane() const { return {0, 1, 0, -ZOffset}; }
  // The footprint of the frustum at y = ZOffset; the all-zero quad unless
  // exactly four of its edges cross that plane.
  void GroundQuad(TQuadCorners& quad);
  // The same for the shortened frustum.
  void ShadowedGroundQuad(TQuadCorners& quad);
  // The footprints at each height, enclosed in one quad; ZOffset is left at
  // the last height.
  void GroundQuad2(TQuadCorners& quad, float h1, float h2);
  void GroundQuad3(TQuadCorners& quad, float h1, float h2, float h3);
  void GroundQuad4(TQuadCorners& quad, float h1, float h2, float h3, float h4);
  // Heights of the left corners that are neither the lowest nor the highest
  // of them (see the .cpp).
  float MiddleCornerHeight() const;
  float MiddleFarCornerHeight() const;

  const std::array<TVector4f, 6>& Planes() const { return planes_; }
  // C0..C7: top-near-left, top-far-left, top-far-right, top-near-right, then
  // the same four at the bottom.
  const std::array<TVec3f, 8>& Corners() const { return corners_; }
  // S0..S3 the near ring (C4, C0, C3, C7), S4..S7 the far ring pulled
  // towards it by ShadowedPart.
  const std::array<TVec3f, 8>& ShortenedCorners() const { return shortened_; }
  const TXVector3fList& CutPoints() const { return cutPoints_; }
  const TXVector3fList& ShortenedCutPoints() const { return shortenedCutPoints_; }

  // Negative values are ignored; stored only.
  int32_t PlaneWidth() const { return planeWidth_; }
  int32_t PlaneHeight() const { return planeHeight_; }
  void SetPlaneWidth(int32_t value) {
    if (value >= 0) planeWidth_ = value;
  }
  void SetPlaneHeight(int32_t value) {
    if (value >= 0) planeHeight_ = value;
  }

  // The height of the cutting plane; every footprint call changes it.
  float ZOffset = 0;
  // Share of the frustum depth the shortened frustum keeps.
  float ShadowedPart = 1;

 private:
  void CutAndQuad(const std::array<TVec3f, 8>& c, const int (&edges)[12][2], TXVector3fList& points,
                  TQuadCorners& quad);
  void ChainGroundQuads(TQuadCorners& quad, const float* heights, int count);

  std::array<TVector4f, 6> planes_{};
  std::array<TVec3f, 8> corners_{};
  std::array<TVec3f, 8> shortened_{};
  TXVector3fList cutPoints_, shortenedCutPoints_;  // owned
  int32_t planeWidth_ = 0, planeHeight_ = 0;
};

}  // namespace engine
