// Sections:
//   Limits, construction
//   Layout          geometry, enabling, patch sizes, height-field placement
//   Heights         the height fields' samples, seams, step normalisation
//   Brushes
//   Stream form
#include "terrain/borders/terrainborders.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/exception.h"
#include "base/files/log.h"
#include "base/maths/scalar.h"
#include "render/context/handles.h"
#include "render/materials/material.h"
#include "scene/sceneclasses.h"
#include "scene/shapes/heightfield.h"
#include "terrain/borders/borderpatchtexture.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/tiletexture.h"

namespace engine {

// ---------------------------------------------------------------------------
// Limits, construction

std::string TXTerrainBorders::CheckGeometry(float width, float step) {
  // The isfinite test comes first because a NaN makes both comparisons false and would pass as
  // valid. Both bounds are inclusive, so a width of 4096 is accepted and 4097 is refused.
  if (!std::isfinite(width) || width < 0 || width > MaxWidth)
    return "the border width " + std::to_string(width) + " is outside 0.." + std::to_string(int32_t(MaxWidth));
  if (!std::isfinite(step) || step < 1 || step > MaxStep)
    return "the border step " + std::to_string(step) + " is outside 1.." + std::to_string(int32_t(MaxStep));
  return {};
}

// Terrain is still null here, so the closing SetGeometry only stores width and step. Patches get
// their sizes and places once a terrain is set and Rebuild or another layout call runs.
TXTerrainBorders::TXTerrainBorders(TComponent* owner) : TKRTSceneObject(owner) {
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  for (int32_t p = 0; p < BorderPatchCount; ++p) {
    patches_[size_t(p)] = std::make_unique<TXTerrainDataLite>();
    // The patch index is captured by value, so each handler keeps its own p after the loop moves
    // on. Every handler also holds this, which ties the patches, fields and textures to the
    // lifetime of the border object.
    patches_[size_t(p)]->OnCellChange = [this, p](TObject*, int32_t, int32_t, uint8_t kind) { PatchChanged(p, kind); };
    // Local x along -X, local y along +Z, heights along +Y.
    auto* field = CreateChild<TKRTHeightField>();
    field->SetDirection({0, 1, 0, 0});
    field->SetUp({0, 0, 1, 0});
    field->SetScale({1, 1, 1, 0});
    field->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    // Two-sided: whichever way the field's strips wind in this frame, the
    // ring shows from above with back faces culled.
    field->SetOptions(uint8_t(1u << unsigned(THeightFieldOption::hfoTextureCoordinates) |
                              1u << unsigned(THeightFieldOption::hfoTwoSided)));
    // The field stores no heights of its own: each sample is read from patch p when the field asks
    // for it. The colour argument is left untouched.
    field->SetOnGetHeight(
        [this, p](float x, float y, float& z, TVector4f&, TTexPoint& tex) { PatchHeight(p, x, y, z, tex); });
    heightFields_[size_t(p)] = field;
    materials_[size_t(p)] = std::make_unique<TKRTMaterial>();
    SetupBorderMaterial(*materials_[size_t(p)]);
    materials_[size_t(p)]->Texture().OnUploadImage = [this, p](TKRTTexture* texture, GLenum target) {
      UploadPatchTexture(p, texture, target);
    };
    framebuffers_[size_t(p)] = std::make_unique<TKRTFBOHandle>();
    // Both bits are set so that the first drawing makes the lists and the texture from scratch.
    PatchState[size_t(p)] = psGeometry | psTexture;
  }
  SeamsValid = false;
  SetGeometry(128, 16);
}

// Once the first loop has run, Patch(p) would dereference null, so none of the later steps may
// sample a height. The heightFields_ pointers dangle after FreeChildren, since the children own
// those objects.
TXTerrainBorders::~TXTerrainBorders() {
  for (auto& patch : patches_) patch.reset();
  for (auto& list : lists_) list.reset();
  FreeChildren();
  for (auto& material : materials_) material.reset();
  for (auto& framebuffer : framebuffers_) framebuffer.reset();
}

// ---------------------------------------------------------------------------
// Layout

bool TXTerrainBorders::SetGeometry(float width, float step) {
  // Checking before either member is written keeps width_ and step_ a valid pair at all times.
  // There is no early return for equal values, so calling this with the current geometry still
  // resizes every patch and clears its content.
  if (const std::string why = CheckGeometry(width, step); !why.empty()) {
    LogError("Terrain borders: " + why + "; the ring stays as it was");
    return false;
  }
  width_ = width;
  step_ = step;
  ResizePatches();
  UpdateLayout();
  return true;
}

// An unchanged width returns early, which also spares the patches: ResizePatches would reset their
// tiles and heights. UpdateLayout reads only width, step and the terrain's size, so it does not
// depend on the patches being resized first.
bool TXTerrainBorders::SetWidth(float width) {
  if (width == width_) return true;
  if (const std::string why = CheckGeometry(width, step_); !why.empty()) {
    LogError("Terrain borders: " + why + "; the ring stays as it was");
    return false;
  }
  width_ = width;
  UpdateLayout();
  ResizePatches();
  return true;
}

// The step affects only how the patches are sampled, not how many cells they have. They are
// therefore not resized, and their tiles and heights survive the change.
bool TXTerrainBorders::SetStep(float step) {
  if (step == step_) return true;
  if (const std::string why = CheckGeometry(width_, step); !why.empty()) {
    LogError("Terrain borders: " + why + "; the ring stays as it was");
    return false;
  }
  step_ = step;
  UpdateLayout();
  return true;
}

void TXTerrainBorders::SetEnabled(bool value) {
  if (value == enabled_) return;
  if (value) {
    // Without a terrain the ring cannot be switched on, and enabled_ stays false, so a later call
    // can try again.
    if (!Terrain) return;
    const float side = float(std::max(Terrain->Width(), Terrain->Height()));
    // For a 256 x 192 map the ring becomes 256 wide. The cap matters because SetGeometry would
    // refuse a larger side outright. If the width already fits, the patches keep their content.
    if (side != width_) SetGeometry(std::min(side, MaxWidth), step_);
    SetVisible(true);
  } else {
    // Two steps of width leave a side patch one step for its transition strip and one for its
    // height field. With the step at most 1024 the width is at most 2048, so the limits always
    // accept it.
    SetGeometry(2 * step_, step_);
    SetVisible(false);
  }
  enabled_ = value;
}

// Unlike SetEnabled(false) this does not look at enabled_ first, so the ring is shrunk and hidden
// even if it was already off.
void TXTerrainBorders::Disable() {
  enabled_ = false;
  SetGeometry(2 * step_, step_);
  SetVisible(false);
}

void TXTerrainBorders::Rebuild() {
  UpdateLayout();
  ResizePatches();
}

// SetSize takes rows (along Z), then columns (along X). With width 128 and a 256 x 192 map,
// corners get 128 x 128, MT and MB 128 x 256, LM and RM 192 x 128.
void TXTerrainBorders::ResizePatches() {
  if (!Terrain) return;
  const int32_t w = FloatRound(width_), tw = Terrain->Width(), th = Terrain->Height();
  for (int32_t p : {bpLT, bpRT, bpRB, bpLB}) Patch(p).SetSize(w, w);
  for (int32_t p : {bpMT, bpMB}) Patch(p).SetSize(w, tw);
  for (int32_t p : {bpLM, bpRM}) Patch(p).SetSize(th, w);
}

void TXTerrainBorders::UpdateLayout() {
  if (!Terrain) return;
  const float w = width_, s = step_, tw = float(Terrain->Width()), th = float(Terrain->Height());
  const float hw = w / 2, htw = tw / 2, hth = th / 2;
  struct Place {
    float x0, x1, y0, y1, px, pz;
  };
  // Distance from the map's centre to the centres of the outer patches. With a map 256 wide and a
  // border of 128, ox = 128 + 64 = 192, so the left patches span world X from -256 to -128.
  const float ox = htw + hw, oz = hth + hw;
  // The side patches leave out the one-step strip next to the map (the
  // transition strip); 0.5 on each maximum lets the last sample land on the
  // far edge.
  const Place places[BorderPatchCount] = {
      {-hw, hw + 0.5f, -hw, hw + 0.5f, -ox, -oz},      // LT
      {-htw, htw + 0.5f, -hw, hw + 0.5f - s, 0, -oz},  // MT
      {-hw, hw + 0.5f, -hw, hw + 0.5f, ox, -oz},       // RT
      {-hw + s, hw + 0.5f, -hth, hth + 0.5f, -ox, 0},  // LM
      {-hw, hw + 0.5f - s, -hth, hth + 0.5f, ox, 0},   // RM
      {-hw, hw + 0.5f, -hw, hw + 0.5f, -ox, oz},       // LB
      {-htw, htw + 0.5f, -hw + s, hw + 0.5f, 0, oz},   // MB
      {-hw, hw + 0.5f, -hw, hw + 0.5f, ox, oz},        // RB
  };
  // Local x runs along -X, so a raised minimum trims the side towards +X. For LM with width 128
  // and step 16, x runs from -48 to 64.5: the samples go from -48 to 64, and the 16 cells beside
  // the map are left to the strip.
  for (int32_t p = 0; p < BorderPatchCount; ++p) {
    const Place& at = places[p];
    TKRTHeightField& field = PatchHF(p);
    field.XSamplingScale().SetMin(at.x0);
    field.XSamplingScale().SetMax(at.x1);
    field.XSamplingScale().SetStep(s);
    field.YSamplingScale().SetMin(at.y0);
    field.YSamplingScale().SetMax(at.y1);
    field.YSamplingScale().SetStep(s);
    field.SetPosition({at.px, 0, at.pz, 1});
    PatchState[size_t(p)] |= psGeometry;
  }
  SeamsValid = false;
}

// A height change makes the patch's lists stale and also the seams of the whole ring, as
// neighbours share edge vertices. A tile change affects only the texture. Other kinds are ignored.
void TXTerrainBorders::PatchChanged(int32_t p, uint8_t kind) {
  if (kind == TXTerrainDataLite::ChangedHeight) {
    PatchState[size_t(p)] |= psGeometry;
    SeamsValid = false;
  } else if (kind == TXTerrainDataLite::ChangedTile) {
    PatchState[size_t(p)] |= psTexture;
  }
}

// ---------------------------------------------------------------------------
// Heights

void TXTerrainBorders::PatchHeight(int32_t p, float x, float y, float& z, TTexPoint& texPoint) const {
  const TXTerrainDataLite& patch = Patch(p);
  const int32_t rows = patch.Rows(), cols = patch.Cols();
  // A patch without cells has nothing to sample (and no divisor).
  if (rows == 0 || cols == 0) {
    z = 0;
    texPoint = {0, 0};
    return;
  }
  const float tw = Terrain ? float(Terrain->Width()) : 0, th = Terrain ? float(Terrain->Height()) : 0;
  // The minimum is the patch's full edge, not the field's shortened sampling range, so trimmed
  // side patches still map to the right vertices. LM at x = -48 with width 128 gives column 128 -
  // 16 = 112.
  const float xmin = (p == bpMT || p == bpMB) ? -tw / 2 : -width_ / 2;
  const float ymin = (p == bpLM || p == bpRM) ? -th / 2 : -width_ / 2;
  // Columns count against local x because that axis points along -X. In a patch 128 wide, x = -64
  // reads column 128, the +X edge, and x = 64 reads column 0.
  const int32_t col = FloatRound((1 - (x - xmin) / float(cols)) * float(cols));
  const int32_t row = FloatRound(y - ymin);
  z = patch.GetVertexHeight(row, col);
  texPoint = {1 - float(row) / float(rows), float(col) / float(cols)};
}

// Joins a's last column to b's first, so both patches must have the same number of rows. Each seam
// vertex takes the mean of the two seam copies and their inner neighbours, over its own row and
// the rows next to it.
void TXTerrainBorders::SeamColumns(TXTerrainDataLite& a, TXTerrainDataLite& b) {
  const int32_t c = a.Cols();
  auto four = [&](int32_t i) {
    return a.GetVertexHeight(i, c) + b.GetVertexHeight(i, 0) + a.GetVertexHeight(i, c - 1) + b.GetVertexHeight(i, 1);
  };
  for (int32_t i = 0; i <= a.Rows(); ++i) {
    // An inner row averages 12 heights, the first and last rows 8. Row i - 1 already holds its new
    // mean when it is read, so the result depends on walking the rows upwards.
    float sum = four(i);
    int32_t n = 4;
    if (i > 0) sum += four(i - 1), n += 4;
    if (i != b.Rows()) sum += four(i + 1), n += 4;
    const float mean = sum / float(n);
    a.SetVertexHeight(i, c, mean);
    b.SetVertexHeight(i, 0, mean);
  }
}

// The same averaging for a above b in world Z: a's last row meets b's first, and both need the
// same number of columns.
void TXTerrainBorders::SeamRows(TXTerrainDataLite& a, TXTerrainDataLite& b) {
  const int32_t r = a.Rows();
  auto four = [&](int32_t i) {
    return a.GetVertexHeight(r, i) + b.GetVertexHeight(0, i) + a.GetVertexHeight(r - 1, i) + b.GetVertexHeight(1, i);
  };
  for (int32_t i = 0; i <= a.Cols(); ++i) {
    float sum = four(i);
    int32_t n = 4;
    if (i > 0) sum += four(i - 1), n += 4;
    if (i != a.Cols()) sum += four(i + 1), n += 4;
    const float mean = sum / float(n);
    a.SetVertexHeight(r, i, mean);
    b.SetVertexHeight(0, i, mean);
  }
}

// Patch-to-patch seams are averaged first, then the map's heights overwrite every vertex on its
// edge. In the other order the averaging would pull the ring's ends away from the map.
void TXTerrainBorders::StitchSeams() {
  if (!Terrain) return;
  SeamColumns(LTData(), MTData());
  SeamColumns(MTData(), RTData());
  SeamColumns(LBData(), MBData());
  SeamColumns(MBData(), RBData());
  SeamRows(LTData(), LMData());
  SeamRows(LMData(), LBData());
  SeamRows(RTData(), RMData());
  SeamRows(RMData(), RBData());
  // The map's vertex (x, y): x from -X to +X, y from +Z to -Z.
  const TXTerrainData& t = *Terrain->TerrainData();
  // The terrain's first index runs along X, so its Rows is the map's width. In the patches the
  // first index runs along Z, which is why the arguments swap places below.
  const int32_t dw = t.Rows(), dh = t.Cols();
  // The four corner patches each touch the map at a single vertex, which the edge loops below do
  // not reach.
  LTData().SetVertexHeight(LTData().Rows(), LTData().Cols(), t.GetVertexHeight(0, dh));
  RTData().SetVertexHeight(RTData().Rows(), 0, t.GetVertexHeight(dw, dh));
  RBData().SetVertexHeight(0, 0, t.GetVertexHeight(dw, 0));
  LBData().SetVertexHeight(0, LBData().Cols(), t.GetVertexHeight(0, 0));
  // The MT and MB columns run with the terrain's x, so i is used directly. For LM and RM the row
  // runs against the terrain's y and is mirrored: with 192 rows, row 0 reads y = 192.
  for (int32_t i = 0; i <= MTData().Cols(); ++i) MTData().SetVertexHeight(MTData().Rows(), i, t.GetVertexHeight(i, dh));
  for (int32_t i = 0; i <= MBData().Cols(); ++i) MBData().SetVertexHeight(0, i, t.GetVertexHeight(i, 0));
  for (int32_t i = 0; i <= LMData().Rows(); ++i)
    LMData().SetVertexHeight(i, LMData().Cols(), t.GetVertexHeight(0, LMData().Rows() - i));
  for (int32_t i = 0; i <= RMData().Rows(); ++i)
    RMData().SetVertexHeight(i, 0, t.GetVertexHeight(dw, RMData().Rows() - i));
  // This has to come last: a height change reported through PatchChanged clears the flag again.
  SeamsValid = true;
}

void TXTerrainBorders::NormalizeToStep() {
  for (int32_t p = 0; p < BorderPatchCount; ++p) NormalizePatch(Patch(p));
}

void TXTerrainBorders::NormalizePatch(TXTerrainDataLite& patch) {
  const int32_t s = std::max(1, FloatRound(step_));
  const double step = step_;
  // Working in place is possible because only coarse-grid corners are read, and those keep their
  // heights. The last row and column are not visited, but they do serve as corners.
  for (int32_t i = 0; i < patch.Rows(); ++i)
    for (int32_t j = 0; j < patch.Cols(); ++j) {
      // With s = 16, vertex (5, 20) lies in the coarse cell with rows 0 to 16 and columns 16 to
      // 32.
      const int32_t r0 = i - i % s, c0 = j - j % s, r1 = r0 + s, c1 = c0 + s;
      // The coarse triangle over (i, j), as (row, height, col) points; its
      // plane in double so that heights already on it come back unchanged.
      const double p1[3] = {double(r1), patch.GetVertexHeight(r1, c1), double(c1)};
      const double p2[3] = {double(r0), patch.GetVertexHeight(r0, c0), double(c0)};
      double p3[3];
      // The cell is split along the diagonal from (r0, c0) to (r1, c1). For (5, 20) the test is 16
      // + 5 - 4 = 17 > 16, so the third corner is (r1, c0). On the diagonal itself both triangles
      // give the same height.
      if (double(s) + (i - r0) - (j - c0) > step)
        p3[0] = r1, p3[1] = patch.GetVertexHeight(r1, c0), p3[2] = c0;
      else
        p3[0] = r0, p3[1] = patch.GetVertexHeight(r0, c1), p3[2] = c1;
      const double u[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
      const double v[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
      // (a, b, c) is the cross product of two triangle edges. Its height component b is s * s or
      // its negative, so the division below never meets zero.
      const double a = u[1] * v[2] - u[2] * v[1], b = u[2] * v[0] - u[0] * v[2], c = u[0] * v[1] - u[1] * v[0];
      const double d = -(a * p1[0] + b * p1[1] + c * p1[2]);
      // Solves the plane for the height. With heights 32, 0 and 16 at p1, p2 and p3, vertex (5,
      // 20) gets 9: 5 from the row offset and 4 from the column offset.
      const float h = float(-(a * i + c * j + d) / b);
      // Vertices already on the plane are not written, so a patch that is flat on the step raises
      // no change and keeps its lists.
      if (h != patch.GetVertexHeight(i, j)) patch.SetVertexHeight(i, j, h);
    }
}

// ---------------------------------------------------------------------------
// Brushes

void TXTerrainBorders::BrushCentre(int32_t p, int32_t x, int32_t y, int32_t& r, int32_t& c) const {
  // 64-bit arithmetic, because negating or shifting an extreme script value would overflow 32
  // bits. Terrain must be set: ForEachPatchAt checks it before calling.
  const int64_t w = int64_t(std::trunc(width_));
  const int64_t a = (w + Terrain->Width()) / 2, b = (w + Terrain->Height()) / 2;
  const bool top = p == bpLT || p == bpMT || p == bpRT, bottom = p == bpLB || p == bpMB || p == bpRB;
  const bool left = p == bpLT || p == bpLM || p == bpLB, right = p == bpRT || p == bpRM || p == bpRB;
  // Row and column count from the patch's centre, and y is negated because rows grow with world Z.
  // With width 128 and a 256 x 256 map, the brush point (-192, 192) gives (0, 0) in LT.
  const int64_t row = top ? b - y : bottom ? -int64_t(y) - b : -int64_t(y);
  const int64_t col = left ? x + a : right ? x - a : int64_t(x);
  // Brush points come from scripts: a centre far off every patch stays far
  // off without overflowing what the patch brushes add to it.
  r = int32_t(std::clamp<int64_t>(row, INT32_MIN / 4, INT32_MAX / 4));
  c = int32_t(std::clamp<int64_t>(col, INT32_MIN / 4, INT32_MAX / 4));
}

// Every patch gets the call, even one far from the brush, so a brush lying across a seam changes
// both sides. Each patch receives the point in its own centred coordinates.
template <class Fn>
void TXTerrainBorders::ForEachPatchAt(int32_t x, int32_t y, Fn&& fn) {
  if (!Terrain) return;
  for (int32_t p = 0; p < BorderPatchCount; ++p) {
    int32_t r = 0, c = 0;
    BrushCentre(p, x, y, r, c);
    fn(Patch(p), r, c);
  }
}

void TXTerrainBorders::FillAllTiles(uint8_t type) {
  if (!Terrain) return;
  for (int32_t p : {bpLT, bpRT, bpRB, bpLB, bpMT, bpMB, bpLM, bpRM}) Patch(p).FillTiles(type);
}

void TXTerrainBorders::PaintBorders(const TXTerrainBrushParams& brush, bool reproduce, float x, float y) {
  if (!Terrain || !reproduce || brush.TileBrush < 0 || brush.Ramp) return;
  const float tw = float(Terrain->Width()), th = float(Terrain->Height()), t2 = std::trunc(2 * width_);
  // QuarterRow and QuarterCol stay 0 here and are filled in for each patch in the loop.
  const TXTilePaintParams base{0, 0, brush.Size, brush.Round, false, uint8_t(brush.TileBrush)};
  for (int32_t p = 0; p < BorderPatchCount; ++p) {
    const bool top = p == bpLT || p == bpMT || p == bpRT, bottom = p == bpLB || p == bpMB || p == bpRB;
    // Offsets are in half cells and shift the patch's first tile row to 0. Tile rows grow with y,
    // so the top patches start at y = th / 2, where 2 * y - th is 0.
    const float rOff = top ? -th : bottom ? t2 + th : th;
    const bool left = p == bpLT || p == bpLM || p == bpLB, middle = p == bpMT || p == bpMB;
    const float cOff = left ? t2 + tw : middle ? tw : -tw;
    TXTilePaintParams params = base;
    params.QuarterRow = FloatFloor(2 * y + rOff);
    // With width 128 and a map 256 wide, x = -200 in a left patch gives -400 + 256 + 256 = 112,
    // which is cell 56 from the patch's edge at -256. Rounding down keeps negative positions
    // outside the patch instead of pulling them to 0.
    params.QuarterCol = FloatFloor(2 * x + cOff);
    uint8_t size = 0;
    Patch(p).PaintTiles(params, size);
  }
}

// Like the other height brushes below, this leaves the seams alone; changes the patches report
// mark them stale through PatchChanged.
void TXTerrainBorders::RaiseBorders(int32_t x, int32_t y, bool round, uint8_t radius, float delta) {
  ForEachPatchAt(
      x, y, [&](TXTerrainDataLite& patch, int32_t r, int32_t c) { patch.RaiseHeights(r, c, round, radius, delta); });
}

void TXTerrainBorders::LowerBorders(int32_t x, int32_t y, bool round, uint8_t radius, float delta) {
  ForEachPatchAt(
      x, y, [&](TXTerrainDataLite& patch, int32_t r, int32_t c) { patch.LowerHeights(r, c, round, radius, delta); });
}

void TXTerrainBorders::PlateauBorders(int32_t x, int32_t y, bool round, uint8_t radius, bool apply) {
  ForEachPatchAt(
      x, y, [&](TXTerrainDataLite& patch, int32_t r, int32_t c) { patch.PlateauHeights(r, c, round, radius, apply); });
}

void TXTerrainBorders::SmoothBorders(int32_t x, int32_t y, bool round, uint8_t radius) {
  ForEachPatchAt(x, y,
                 [&](TXTerrainDataLite& patch, int32_t r, int32_t c) { patch.SmoothHeights(r, c, round, radius); });
}

void TXTerrainBorders::RandomHeightBorders(int32_t x, int32_t y, bool round, uint8_t radius, float delta) {
  ForEachPatchAt(
      x, y, [&](TXTerrainDataLite& patch, int32_t r, int32_t c) { patch.RandomHeights(r, c, round, radius, delta); });
}

// ---------------------------------------------------------------------------
// Stream form

namespace {

// The bytes are put together lowest first, so the stored form does not depend on the host's byte
// order. 128.0 is stored as 00 00 00 43.
float ReadFloat(TStream& stream) {
  uint8_t b[4];
  stream.ReadBuffer(b, 4);
  return std::bit_cast<float>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void WriteFloat(TStream& stream, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint8_t b[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
  stream.WriteBuffer(b, 4);
}

}  // namespace

// Patches are written in index order, LT to RB, and must be read back in the same order. Enabled
// is not stored; loading always switches it on.
void TXTerrainBorders::SaveToStream(TStream& stream) const {
  WriteFloat(stream, width_);
  WriteFloat(stream, step_);
  for (const auto& patch : patches_) patch->SaveToStream(stream);
}

// Reads in the same order as LoadFromStream but only into locals, so it can run without a border
// object. On success the stream stands just past the eighth patch.
void TXTerrainBorders::CheckStream(TStream& stream) {
  const float width = ReadFloat(stream), step = ReadFloat(stream);
  if (const std::string why = CheckGeometry(width, step); !why.empty()) throw EReadError("Terrain borders: " + why);
  for (int32_t p = 0; p < BorderPatchCount; ++p) TXTerrainDataLite::SkipStream(stream);
}

void TXTerrainBorders::LoadFromStream(TStream& stream) {
  // The block is read twice, so the stream must be able to seek back. No member is written until
  // the check has passed.
  const int64_t start = stream.Position();
  CheckStream(stream);
  stream.SetPosition(start);
  width_ = ReadFloat(stream);
  step_ = ReadFloat(stream);
  // Only the layout is redone: ResizePatches is not needed, since the patches are filled from the
  // stream next.
  UpdateLayout();
  for (auto& patch : patches_) patch->LoadFromStream(stream);
  PatchState.fill(psGeometry | psTexture);
  SeamsValid = false;
  // Set directly rather than through SetEnabled, which could change the width to the terrain's
  // side and so clear the patches just loaded.
  enabled_ = true;
  SetVisible(true);
}

void RegisterTerrainBordersClass() { RegisterSceneObjectClass<TXTerrainBorders>(); }

}  // namespace engine
