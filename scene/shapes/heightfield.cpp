/*
 * Samples a height function on a grid and sends the surface to OpenGL as one triangle strip. One
 * sampling scale per axis fixes the grid, and a change to a scale marks the structure changed, as
 * the setters here do. DrawGeometry asks Height for each grid point, row after row, and holds
 * three rows at a time, because the normals of a row need the rows on both sides. A row is
 * therefore drawn one step after it was sampled.
 */
#include "scene/shapes/heightfield.h"

#include <array>
#include <cmath>
#include <vector>

#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTSamplingScale

void TKRTSamplingScale::SetMin(float value) {
  min_ = value;
  // Keeps Min at or below Max: with 0..1, setting Min to 3 gives 3..3, which IsValid rejects until
  // Max is raised.
  if (max_ < value) max_ = value;
  NotifyChange(this);
}

void TKRTSamplingScale::SetMax(float value) {
  max_ = value;
  if (min_ > value) min_ = value;
  NotifyChange(this);
}

void TKRTSamplingScale::SetOrigin(float value) {
  origin_ = value;
  NotifyChange(this);
}

void TKRTSamplingScale::SetStep(float value) {
  // The step must stay positive, because drawing divides by it and its loops advance by it.
  step_ = value > 0 ? value : 1;
  NotifyChange(this);
}

float TKRTSamplingScale::StepBase() const {
  if (origin_ == min_) return min_;
  const float q = (origin_ - min_) / step_;
  // Below the origin, step one further down only when Min is not itself a
  // grid point: a Min on the grid is its own first sample.
  const int32_t t = FloatTrunc(q);
  // d counts the steps from the origin down to the first sample, negative when Min lies above the
  // origin. With origin 0 and step 0.1, Min -0.25 gives q = 2.5, d = 2 and the sample -0.2; Min
  // 0.25 gives q = -2.5, t = -2, d = -3 and the sample 0.3.
  const int32_t d = (q >= 0 || float(t) == q) ? t : t - 1;
  return origin_ - float(d) * step_;
}

// The added half takes a fractional count up: 0..1 in steps of 0.3 gives 3.33 + 0.5, rounded to 4.
int32_t TKRTSamplingScale::MaxStepCount() const { return FloatRound((max_ - min_) / step_ + 0.5f); }

void TKRTSamplingScale::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTSamplingScale*>(source)) {
    // The fields are copied directly, so one notification covers all four; the source has already
    // kept Min and Max in order.
    min_ = other->min_, max_ = other->max_, origin_ = other->origin_, step_ = other->step_;
    NotifyChange(this);
    return;
  }
  TKRTUpdateAbleObject::Assign(source);
}

// ---------------------------------------------------------------------------
// Names

namespace {
// Both tables are indexed by the enumeration value, so their order must follow
// THeightFieldColorMode.
constexpr std::array<const char*, 5> kColorModeNames = {"hfcmNone", "hfcmEmission", "hfcmAmbient", "hfcmDiffuse",
                                                        "hfcmAmbientAndDiffuse"};
constexpr std::array<GLenum, 5> kColorModeGL = {0, GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_AMBIENT_AND_DIFFUSE};
}  // namespace

std::string HeightFieldColorModeName(THeightFieldColorMode mode) { return kColorModeNames[size_t(mode)]; }
std::optional<THeightFieldColorMode> HeightFieldColorModeFromName(const std::string& name) {
  for (size_t i = 0; i < kColorModeNames.size(); ++i)
    if (name == kColorModeNames[i]) return THeightFieldColorMode(i);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// TKRTHeightField

TKRTHeightField::TKRTHeightField(TComponent* owner)
    : TKRTBaseSceneObject(owner), xScale_(this), yScale_(this), xScaleUnbounded_(this), yScaleUnbounded_(this) {
  IncludeStyle(int(TKRTObjectStyle::osDoesTemperWithColorsOrFaceWinding));
}

void TKRTHeightField::NotifyChange(TObject* sender) {
  if (sender == &xScale_ || sender == &yScale_ || sender == &xScaleUnbounded_ || sender == &yScaleUnbounded_)
    MarkStructureChanged();
  TKRTBaseSceneObject::NotifyChange(sender);
}

void TKRTHeightField::SetColorMode(THeightFieldColorMode value) {
  colorMode_ = value;
  MarkStructureChanged();
}

void TKRTHeightField::SetOptions(uint8_t value) {
  options_ = value;
  MarkStructureChanged();
}

void TKRTHeightField::SetOnGetHeight(THeightFieldGetHeightEvent event) {
  onGetHeight_ = std::move(event);
  MarkStructureChanged();
}

void TKRTHeightField::SetOnGetHeight2(THeightFieldGetHeight2Event event) {
  onGetHeight2_ = std::move(event);
  MarkStructureChanged();
}

void TKRTHeightField::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTHeightField*>(source)) {
    xScale_.Assign(&other->xScale_);
    yScale_.Assign(&other->yScale_);
    xScaleUnbounded_.Assign(&other->xScaleUnbounded_);
    yScaleUnbounded_.Assign(&other->yScaleUnbounded_);
    onGetHeight_ = other->onGetHeight_;
    options_ = other->options_;
    colorMode_ = other->colorMode_;
    MarkStructureChanged();
    return;
  }
  TKRTBaseSceneObject::Assign(source);
}

void TKRTHeightField::Height(float x, float y, float& z, TVector4f& color, TTexPoint& texPoint) {
  // The first callback wins when both are set. texPoint arrives preset to (x, y), so it may be
  // left alone; z and color should be written, because the row buffers behind them are reused.
  if (onGetHeight_) {
    onGetHeight_(x, y, z, color, texPoint);
  } else if (onGetHeight2_) {
    onGetHeight2_(this, x, y, z, color, texPoint);
  } else {
    // The built-in ripple, grey.
    const double n = double(x) * x + double(y) * y;
    // The divisor is at least 2, so the centre is no special case: there n = 0 and the height is 1
    // / 2 = 0.5.
    z = float(std::cos(12 * n) / (2 * (6.28 * n + 1)));
    color = {0.8f, 0.8f, 0.8f, 1};
  }
}

namespace {

struct Sample {
  TVector4f color;
  float x, y, z;
  TTexPoint texPoint;
  TVec3f normal;
};

}  // namespace

void TKRTHeightField::DrawGeometry(TRenderContextInfo& ctx) {
  TriangleCount = 0;
  if (!xScale_.IsValid() || !yScale_.IsValid()) return;
  const size_t bufferSize = size_t(std::max(0, xScale_.MaxStepCount())) + 1;
  std::array<std::vector<Sample>, 3> rows;
  for (auto& r : rows) r.assign(bufferSize, Sample{});
  const float x0 = xScale_.StepBase(), sx = xScale_.Step(), invSx = 1 / sx;
  const float sy = yScale_.Step(), invSy = 1 / sy;
  // Columns strictly below Max, never more than the buffers hold.
  size_t columns = 0;
  // Counts with the same repeated addition that the sampling loop uses, so rounding affects both
  // alike.
  for (float x = x0; x < xScale_.Max() && columns < bufferSize; x += sx) ++columns;
  if (columns == 0) return;

  const bool twoSided = HasOption(THeightFieldOption::hfoTwoSided);
  const bool colored = colorMode_ != THeightFieldColorMode::hfcmNone;
  const bool texCoords = HasOption(THeightFieldOption::hfoTextureCoordinates);
  const bool pushed = twoSided || colored;
  // The enable group brings back culling and colour material, the polygon group the fill mode. The
  // pop at the end depends on the same flag.
  if (pushed) glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT);
  if (twoSided) {
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  if (colored) {
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, kColorModeGL[size_t(colorMode_)]);
    // With colour material on, glColor4f changes the material behind the cache's back, so the
    // cache has to reset its colours.
    if (ctx.StateCache) ctx.StateCache->ResetMaterialColors();
  }

  // Normals of row b from its neighbours in its row and the rows a (above,
  // may be missing) and c (below, may be missing).
  auto normals = [&](std::vector<Sample>& b, const std::vector<Sample>* a, const std::vector<Sample>* c) {
    for (size_t i = 0; i < columns; ++i) {
      // Each slope is the earlier height minus the later one, so the normal leans downhill:
      // heights 1 and 0 at a step of 1 give dx = 1, towards larger x. A missing neighbour adds
      // nothing, which covers the borders of the grid.
      float dx = 0, dy = 0;
      if (i > 0) dx += (b[i - 1].z - b[i].z) * invSx;
      if (i + 1 < columns) dx += (b[i].z - b[i + 1].z) * invSx;
      if (a) dy += ((*a)[i].z - b[i].z) * invSy;
      if (c) dy += (b[i].z - (*c)[i].z) * invSy;
      b[i].normal = Vec3fNormalize({dx, dy, 1});
    }
  };
  auto vertex = [&](const Sample& s) {
    glNormal3f(s.normal.x, s.normal.y, s.normal.z);
    if (colored) glColor4f(s.color.x, s.color.y, s.color.z, s.color.w);
    if (texCoords) glTexCoord2f(s.texPoint.x, s.texPoint.y);
    glVertex3f(s.x, s.y, s.z);
  };
  // The strip between rows a and b, joined to the others by degenerate
  // triangles (the doubled first and last vertices).
  auto strip = [&](const std::vector<Sample>& a, const std::vector<Sample>& b) {
    vertex(b[0]);
    // Two columns give b0 b0 a0 b1 a1 a1. A strip has 2 * columns + 2 vertices, an even number, so
    // the next one starts with the same winding.
    for (size_t i = 0; i < columns; ++i) vertex(b[i]), vertex(a[i]);
    vertex(a[columns - 1]);
  };

  int32_t rowCount = 0;
  std::vector<Sample>* prev2 = nullptr;  // the row before the previous one
  std::vector<Sample>* prev = nullptr;
  glBegin(GL_TRIANGLE_STRIP);
  for (float y = yScale_.StepBase(); y <= yScale_.Max(); y += sy) {
    // The buffers are used in turn: row 3 overwrites row 0, while prev and prev2 still point to
    // rows 2 and 1.
    std::vector<Sample>& row = rows[size_t(rowCount % 3)];
    float x = x0;
    for (size_t i = 0; i < columns; ++i, x += sx) {
      Sample& s = row[i];
      s.x = x, s.y = y;
      s.texPoint = {x, y};
      Height(x, y, s.z, s.color, s.texPoint);
    }
    // The new row completes the neighbours of the previous one, whose normals must be ready before
    // its strip is sent. Row 1 yields the normals of row 0, and row 2 those of row 1 and then the
    // strip 0-1.
    if (prev) normals(*prev, prev2, &row);
    if (prev2) strip(*prev2, *prev);
    prev2 = prev;
    prev = &row;
    ++rowCount;
  }
  // The last row has no successor, so its normals and strip are finished here. A single row draws
  // nothing.
  if (prev) normals(*prev, prev2, nullptr);
  if (prev2) strip(*prev2, *prev);
  glEnd();
  // Two triangles for each grid cell, without the degenerate ones: 4 columns and 3 rows give 3 * 4
  // = 12. The maximum covers the case of no rows, where the factor would be -2.
  TriangleCount = int32_t(columns - 1) * std::max(0, 2 * rowCount - 2);
  if (pushed) glPopAttrib();
}

}  // namespace engine
