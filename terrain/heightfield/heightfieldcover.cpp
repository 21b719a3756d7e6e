// The height field's cover pass: the cells of the view box near the
// camera, their dominant tile's cover items of the current season, the
// instances each item places there (coverplacement.h), fitted to the ground,
// turned to its slope and drawn through the cover meshes between the cover
// manager's begin and end steps.
//
// Sections:
//   Ground fitting
//   Placement
//   Drawing
#include <algorithm>
#include <cmath>

#include "base/maths/geometry.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "content/tiles/cover.h"
#include "content/tiles/tiles.h"
#include "render/context/opengl.h"
#include "render/renderstats.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/coverplacement.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"

namespace engine {

// ---------------------------------------------------------------------------
// Ground fitting

float TXHeightField::CoverGroundHeight(int32_t a, int32_t b) {
  const int32_t rows = terrainData_->Rows(), cols = terrainData_->Cols();
  // The cell column runs against b, and both indices are cut at the upper end only. The vertex
  // height below still uses a and b as given.
  const int32_t r = std::min(a, rows - 1), c = cols - std::min(b, cols - 1);
  const TXTerrainCliffCell cell = terrainData_->GetCliffCell(r, c);
  // A quarter with a ramp value stands half a level above the cell's lowest level; otherwise the
  // cell's first quarter gives the level.
  const float level = GetQuarterLevel(2 * r, 2 * c) != 0 ? float(cell.MinLevel()) + 0.5f : float(cell.Levels[0]);
  return terrainData_->GetVertexHeight(a, b) + level;
}

// Blends the heights of the four vertices around the point bilinearly. On false the height is left
// unset, so the caller must drop the instance.
bool TXHeightField::FitCoverPoint(float px, float pz, float& height) {
  const int32_t halfRows = terrainData_->Rows() / 2, halfCols = terrainData_->Cols() / 2;
  // The second index counts along -pz, so g + 1 is the vertex towards smaller pz.
  const int32_t c = CellFloor(px) + halfRows, g = CellFloor(-pz) + halfCols;
  const float h00 = CoverGroundHeight(c, g), h10 = CoverGroundHeight(c + 1, g);
  const float h11 = CoverGroundHeight(c + 1, g + 1), h01 = CoverGroundHeight(c, g + 1);
  // Across a cliff edge the cell is no ground to stand on.
  if (std::fabs(h00 - h10) > 1 || std::fabs(h00 - h11) > 1 || std::fabs(h00 - h01) > 1) return false;
  // u and v are the point's fractions within the cell: with halfRows 32 and px 3.25, c is 35 and u
  // is 0.25.
  const float u = float(halfRows) + px - float(c), v = float(halfCols) - pz - float(g);
  height = h00 * (1 - u) * (1 - v) + h10 * u * (1 - v) + h11 * u * v + h01 * (1 - u) * v;
  return true;
}

// ---------------------------------------------------------------------------
// Placement

namespace {

TVec3f Cross(const TVec3f& a, const TVec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const TVec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TVec3f Scaled(const TVec3f& v, float f) { return {v.x * f, v.y * f, v.z * f}; }

// A vector too short to give a direction yields the fallback instead of a division by nearly 0.
TVec3f Unit(const TVec3f& v, const TVec3f& fallback) {
  const float l = Length(v);
  return l > 1e-6f ? Scaled(v, 1 / l) : fallback;
}

float DistanceSq(const TVector4f& a, const TVector4f& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Walks the cells of the box, drops those too far away or outside the frustum, and hands each
// remaining instance to visit at once, storing nothing. Placement works in the field's own space,
// where a point is (px, -pz, height); distances are measured after the transform by the absolute
// matrix.
void TXHeightField::PlaceCover(const TVector4f& cameraPosition, const TFrustumPlanes* frustum, const TVec3f& boxMin,
                               const TVec3f& boxMax, const TCoverVisitor& visit) {
  if (!CanBuild() || !CoverManager || !visit) return;
  CreateSectors();
  const bool advanced = CoverManager->AdvanceMode;
  const int32_t halfRows = terrainData_->Rows() / 2, halfCols = terrainData_->Cols() / 2;
  const int32_t grow = advanced ? 1 : 0;
  // Cells outside the map have no tile; the box is cut to the map first.
  auto cellRange = [&](float lo, float hi, int32_t half, int32_t& from, int32_t& to) {
    // The clamp keeps the cast to int32_t in range for huge boxes. The advanced scheme looks one
    // cell further on each side.
    from = std::max(int32_t(std::clamp(std::floor(lo), -1e6f, 1e6f)) - grow, -half - 1);
    to = std::min(int32_t(std::clamp(std::floor(hi), -1e6f, 1e6f)) + grow, half + 1);
  };
  int32_t x0, x1, z0, z1;
  cellRange(boxMin.x, boxMax.x, halfRows, x0, x1);
  cellRange(boxMin.z, boxMax.z, halfCols, z0, z1);
  const TMat4f& matrix = GetAbsoluteMatrix();
  const TMat4f& inverse = GetInverseAbsoluteMatrix();
  TXCoverLibrary& library = CoverManager->CoverLibrary();
  const float depthMax = CoverManager->DepthMax();

  // The instance's up vector (the normal of the ground triangle under it)
  // and its direction (the mesh's own, turned by the angle about up).
  auto orient = [&](TCoverInstance& instance, float px, float pz, float radians) {
    const int32_t e = CellFloor(px), f = CellFloor(pz);
    auto corner = [&](int32_t cx, int32_t cz) {
      return TVec3f{float(cx), float(-cz), CoverGroundHeight(cx + halfRows, halfCols - cz)};
    };
    const TVec3f a = corner(e, f), b = corner(e + 1, f + 1);
    // The cell is split along the diagonal from (e, f) to (e + 1, f + 1). Fractions 0.3 in x and
    // 0.6 in z lie on the side of corner (e, f + 1).
    const TVec3f c = (pz - std::floor(pz)) >= (px - std::floor(px)) ? corner(e, f + 1) : corner(e + 1, f);
    TVec3f n = Cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    // The two triangles wind in opposite ways, so one of them gives a normal that points down.
    if (n.z < 0) n = Scaled(n, -1);
    const TVec3f up = Unit(n, {0, 0, 1});
    const TVector4f meshDirection = instance.Mesh->Direction().AsVector();
    // With w = 0 the matrix turns the direction but does not move it.
    const TVector4f local = Vec4fTransform({meshDirection.x, meshDirection.y, meshDirection.z, 0}, inverse);
    // For a unit up this double cross product is the direction without its part along up, so the
    // mesh's heading lies in the slope.
    TVec3f dir = Cross(up, Cross({local.x, local.y, local.z}, up));
    // A mesh direction along up leaves nothing after that; a level direction across the y axis
    // stands in, or the x axis if that vanishes too.
    dir = Unit(dir, Unit(Cross(up, {0, 1, 0}), {1, 0, 0}));
    const TVec3f side = Cross(up, dir);
    const float cs = std::cos(radians), sn = std::sin(radians);
    // side is at right angles to dir and up, so this turns dir about up and keeps it in the slope.
    dir = Unit({dir.x * cs + side.x * sn, dir.y * cs + side.y * sn, dir.z * cs + side.z * sn}, dir);
    instance.Up = {up.x, up.y, up.z, 0};
    instance.Direction = {dir.x, dir.y, dir.z, 0};
  };

  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t z = z0; z <= z1; ++z) {
      const TVector4f cellPoint =
          Vec4fTransform({float(x), float(-z), CoverGroundHeight(x + halfRows, halfCols - z), 0}, matrix);
      // Density and fade use this one distance for the whole cell; the instance's own distance is
      // measured later.
      const float d = std::sqrt(DistanceSq(cellPoint, cameraPosition));
      if (!(d < depthMax)) continue;
      if (frustum) {
        bool outside = false;
        // The margin of 1 keeps a cell whose point lies just outside a plane, since its instances
        // stand around that point.
        for (int i = 0; i < 6 && !outside; ++i) outside = !(PointPlaneDistance((*frustum)[i], cellPoint) + 1 > 0);
        if (outside) continue;
      }
      const TXTileBlock* block = GetDominantTileBlock(float(x), float(z));
      const TXCoverObjLibrary* items = block ? library.GetItem(block->LibMatIndex) : nullptr;
      if (!items) continue;
      for (int32_t i = 0; i < items->Count(); ++i) {
        const TXCoverObj& item = *items->GetItem(i);
        if (item.Season != Season || item.MeshIndices.Count() == 0 || item.MaterialIndices.Count() == 0) continue;
        const int32_t count = CoverInstanceCount(CoverDensity(item, d, advanced), x, z);
        if (count == 0) continue;
        // The slots start empty for each item and cell, so items do not push each other aside.
        TXCoverSlots slots(item.NumCells);
        for (int32_t k = 0; k < count; ++k) {
          TCoverInstance instance;
          instance.CellX = x, instance.CellZ = z, instance.K = k;
          float px, pz, key, radians, fade = 0;
          if (advanced) {
            // Take depends on the instances before it, so it must run for every k in order, before
            // any test below can skip one. A growing count then only adds instances and leaves the
            // earlier ones in place.
            const int32_t slot = slots.Take(x, z, k);
            const TXAdvancedCoverPlace place = AdvancedCoverPlace(x, z, k, slot, slots.N(), item.Rand);
            px = place.px, pz = place.pz, key = place.a;
            instance.Angle = radians = place.angle;
            fade = CoverFadeDistance(item, d, k);
          } else {
            const TXPlainCoverPlace place = PlainCoverPlace(x, z, k, item.Rand);
            px = place.px, pz = place.pz, key = place.q;
            instance.Angle = place.angle;
            // The plain angle is in degrees and the advanced one in radians. instance.Angle keeps
            // the scheme's own unit, while orient needs radians.
            radians = place.angle * float(M_PI / 180);
          }
          float height;
          if (!FitCoverPoint(px, pz, height)) continue;
          instance.Position = {px, -pz, height, 1};
          instance.DistanceSq = DistanceSq(Vec4fTransform(instance.Position, matrix), cameraPosition);
          // The entry is not -1 here, because items with an empty mesh list were skipped above.
          instance.Mesh = CoverManager->KindMesh(item, CoverMeshEntry(item, key, advanced));
          if (!instance.Mesh || instance.DistanceSq > instance.Mesh->DMax2()) continue;
          if (advanced) {
            // Each instance fades out at its own distance F.
            const float w = std::sqrt(instance.DistanceSq) + fade - d;
            const float ratio = item.Depth / w;
            instance.FadeDistanceSq = instance.DistanceSq * ratio * ratio;
            // w can be 0, which leaves no finite ratio; the mesh's own limit is used then.
            if (!std::isfinite(instance.FadeDistanceSq)) instance.FadeDistanceSq = instance.Mesh->DMax2();
          } else {
            instance.FadeDistanceSq = instance.DistanceSq;
          }
          // orient reads instance.Mesh, so it must follow the mesh choice and its null test.
          orient(instance, px, pz, radians);
          visit(item, instance);
        }
      }
    }
}

// ---------------------------------------------------------------------------
// Drawing

void TXHeightField::DrawCoverInstance(const TXCoverObj& item, const TCoverInstance& instance) {
  (void)item;
  TXCoverMesh& mesh = *instance.Mesh;
  // The mesh is shared between instances, so its level of detail is set anew before each draw,
  // from the real distance and not the stretched fade distance.
  mesh.LODIndex = mesh.SelectLOD(instance.DistanceSq);
  if (mesh.WavingAmp != 0)
    mesh.DrawInstanceFadedWaving(instance.Position, instance.Direction, instance.Up, instance.FadeDistanceSq);
  else
    mesh.DrawInstanceFaded(instance.Position, instance.Direction, instance.Up, instance.FadeDistanceSq);
}

void TXHeightField::DrawCover(TRenderContextInfo& ctx, const TVec3f& boxMin, const TVec3f& boxMax) {
  if (!CanBuild() || !CoverManager) return;
  // Without per-pixel lighting the cover takes no shadow: the shadow
  // texture's unit is off while it draws.
  const bool unitOff = !CoverPerPixel && ShadowMap && ShadowMap->GetShadowed() && ShadowMap->Receiving();
  // unitOff is remembered so that the unit is switched on again at the end only if it was switched
  // off here.
  if (unitOff) ShadowMap->SetShadowTexturing(false);
  CoverManager->BeginCoverDraw(ctx);
  // The visitor draws during the walk, so all instances fall between the begin and end steps.
  PlaceCover(ctx.CameraPosition, &ctx.Clipping.Frustum, boxMin, boxMax,
             [this](const TXCoverObj& item, const TCoverInstance& instance) { DrawCoverInstance(item, instance); });
  CoverManager->EndCoverDraw(ctx);
  TXCoverMeshLibrary& meshes = CoverManager->CoverMeshLibrary();
  RenderStatistics().DrawCalls += meshes.InstanceCount;
  RenderStatistics().Triangles += meshes.TriangleCount;
  if (unitOff) ShadowMap->SetShadowTexturing(true);
}

}  // namespace engine
