// A regular octree over a model's triangles, for ray picks and sphere sweeps
// that test only the triangles near the query instead of every triangle.
//
// The tree is subdivided fully to its depth (8^depth leaves, all at the same
// depth); a triangle is listed in every leaf whose box it touches, so a
// triangle may be tested several times by one query. Queries fill a result
// list of leaves owned by the tree: one query at a time per tree.
//
// Octant order of a node's children, per axis lower (min..mid) or upper
// (mid..max) half:
//   child  0 1 2 3 4 5 6 7
//   x      l u l u l u l u
//   y      u u u u l l l l
//   z      u u l l u u l l
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/typedlists.h"
#include "base/maths/vectortypes.h"

namespace engine {

// One box of the tree; owned by its parent (the root by the tree).
struct TOctreeNode {
  TVec3f MinExtent{}, MaxExtent{};
  // Index in the tree's triangle list of each listed triangle's first
  // corner (3 x triangle number).
  std::vector<int32_t> TriArray;
  // All null for a leaf.
  std::array<std::unique_ptr<TOctreeNode>, 8> ChildArray;

  bool IsLeaf() const { return !ChildArray[0]; }
};

// The triangle a ray hit: index of its first corner, then its corners.
struct TOctreeTriangleInfo {
  int32_t Index = -1;
  TVec3f Vertex[3]{};
};

class TOctree : public TObject {
 public:
  ENGINE_CLASS(TOctree)

  TOctree() = default;
  ~TOctree() override;
  TOctree(const TOctree&) = delete;
  TOctree& operator=(const TOctree&) = delete;

  // Copies the extents and the triangles (three corners each; a trailing
  // incomplete triangle is ignored), subdivides to depth (a negative depth
  // counts as 0) and sorts the triangles into the leaves they touch.
  void Build(const TVec3f& minExtent, const TVec3f& maxExtent, int32_t depth, const TAffineVectorList& triangles);
  // Releases every node and the triangle list; the tree is empty again.
  void Clear();

  // Nearest triangle the ray (start, direction of any length) hits ahead of
  // its start. The first of equally near hits wins. False on an empty tree.
  bool CastRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* hitPoint = nullptr,
               TVector4f* hitNormal = nullptr, TOctreeTriangleInfo* triangleInfo = nullptr);
  // Moves a sphere of the radius from rayStart along rayVector by velocity
  // (the travel distance) and finds the first contact with a triangle facing
  // the motion. The contact normal has the length of the radius (or is the
  // unnormalised triangle normal for a contact on the triangle's face).
  bool SweepSphere(const TVector4f& rayStart, const TVector4f& rayVector, float velocity, float radius,
                   TVector4f* contactPoint = nullptr, TVector4f* contactNormal = nullptr);

  // The walks: fill ResultList with the leaves the shape touches, in
  // depth-first child order.
  void LeavesTouchingTriangle(TOctreeNode* node, const TVec3f& a, const TVec3f& b, const TVec3f& c);
  void LeavesOnRay(TOctreeNode* node, const TVec3f& start, const TVec3f& direction);
  void LeavesInSphere(TOctreeNode* node, const TVec3f& center, float radius);

  TVec3f WorldMinExtent{}, WorldMaxExtent{};
  std::unique_ptr<TOctreeNode> RootNode;
  int32_t MaxDepth = 0;
  int32_t NodeCount = 0;       // nodes made below the root
  int32_t TriCount = 0;        // triangles given to Build
  int32_t PlacedTriCount = 0;  // triangles listed in at least one leaf
  TAffineVectorList TriangleList;
  // Leaves found by the last walk (the tree's nodes; not owned).
  std::vector<TOctreeNode*> ResultList;

 private:
  void Subdivide(TOctreeNode& node, int32_t depth);
  void SortTriangles();
};

// The tests the walks and the queries use, public for their tests.
bool PointInBox(const TVec3f& p, const TVec3f& min, const TVec3f& max);
bool SphereTouchesBox(const TVec3f& center, float radius, const TVec3f& min, const TVec3f& max);
// Woo's ray-box test; hit (when given) receives the entry point, or the start
// when it lies inside the box.
bool RayHitsBox(const TVec3f& min, const TVec3f& max, const TVec3f& start, const TVec3f& direction,
                TVec3f* hit = nullptr);
// Moller's interval-overlap triangle-triangle test, coplanar case included.
bool TrianglesIntersect(const TVec3f& v0, const TVec3f& v1, const TVec3f& v2, const TVec3f& u0, const TVec3f& u1,
                        const TVec3f& u2);

}  // namespace engine
