/*
 * Draws the glow of an atmosphere as a disc of concentric rings that faces the camera. For each
 * vertex RenderContent calls ShadeVertex, which cuts the ray from the eye with the atmosphere and
 * planet spheres, and SegmentColor then sums the sunlight along the piece of ray between them.
 * SetSlices sizes the sine, cosine and vertex tables that the drawing indexes, so the slice count
 * must change only through it. Without a sun, or with an atmosphere no larger than the planet, no
 * glow is drawn. The sun and the own object are not owned; free notifications clear them.
 */
#include "effects/atmosphere/atmosphere.h"

#include <cmath>

#include "base/files/log.h"
#include "base/maths/geometry.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/contextstate.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"

namespace engine {

namespace {

// Rings of the disc: 0 to 4 over the planet, 5 to 13 through the shell;
// ring 13 fades to transparent beyond it.
constexpr int kRings = 14;
constexpr int kMaxSamples = 10;

// The factor is not clamped: 0 gives a, 1 gives b, and values outside run past them.
TVec3f Lerp3(const TVec3f& a, const TVec3f& b, float t) { return Vec3fAdd(a, Vec3fScale(Vec3fSub(b, a), t)); }

}  // namespace

// ---------------------------------------------------------------------------
// TKRTCustomAtmosphere

TKRTCustomAtmosphere::TKRTCustomAtmosphere(TComponent* owner) : TKRTBaseSceneObject(owner) { SetSlices(60); }

// Letting go through the setters withdraws the free notifications, so neither object keeps a
// reference to a destroyed atmosphere.
TKRTCustomAtmosphere::~TKRTCustomAtmosphere() {
  SetSun(nullptr);
  SetOwn(nullptr);
}

void TKRTCustomAtmosphere::SetSlices(int32_t value) {
  // Zero or less throws, while a count above the limit is logged and leaves the old tables in use.
  if (value <= 0) throw EKRTAtmosphereException("Slices must be more than0!");
  if (value > kMaxAtmosphereSlices) {
    LogError("Atmosphere \"" + Name + "\": Slices " + std::to_string(value) + " is above " +
             std::to_string(kMaxAtmosphereSlices) + ", kept at " + std::to_string(slices_));
    return;
  }
  slices_ = value;
  // One entry more than there are slices, so a ring can end on the direction it began with and
  // close.
  cosines_.assign(size_t(value) + 1, 0);
  sines_.assign(size_t(value) + 1, 0);
  PrepareSinCosTable(sines_.data(), value, cosines_.data(), 0, 360);
  // Room for two rings, the one being built and the one before it: 60 slices give 2 * 61 = 122
  // vertices.
  vertices_.assign(2 * (size_t(value) + 1), TVec3f{});
  colors_.assign(2 * (size_t(value) + 1), TVector4f{});
}

void TKRTCustomAtmosphere::SetAtmosphereRadius(float value) {
  atmosphereRadius_ = value;
  // Keeps a positive atmosphere larger than the planet by shrinking the planet: a radius of 2.02
  // set over a planet of 3 makes the planet 2.
  if (value <= planetRadius_) planetRadius_ = value / 1.01f;
}

void TKRTCustomAtmosphere::SetPlanetRadius(float value) {
  planetRadius_ = value;
  // The same rule from the other side, growing the atmosphere: a planet of 4 inside an atmosphere
  // of 3 makes the atmosphere 4.04.
  if (value >= atmosphereRadius_) atmosphereRadius_ = value * 1.01f;
}

void TKRTCustomAtmosphere::OptimalAtmosphere(float radius) {
  // Fixed distances, so the shell is 0.32 thick whatever the radius: 3 gives 2.93 to 3.25.
  atmosphereRadius_ = radius + 0.25f;
  planetRadius_ = radius - 0.07f;
}

void TKRTCustomAtmosphere::OptimalAtmosphere2(float radius) {
  // Distances in proportion to the radius: 30 gives a planet of 29.4 and an atmosphere of 32.
  atmosphereRadius_ = radius + radius / 15;
  planetRadius_ = radius - radius / 50;
}

void TKRTCustomAtmosphere::ToggleBlendingMode() {
  BlendingMode = BlendingMode == TKRTAtmosphereBlendingMode::abmOneMinusSrcAlpha
                     ? TKRTAtmosphereBlendingMode::abmOneMinusDstColor
                     : TKRTAtmosphereBlendingMode::abmOneMinusSrcAlpha;
}

void TKRTCustomAtmosphere::SetSun(TKRTBaseSceneObject* value) {
  if (value == sun_) return;
  // Sun and own object may be the same one. Its notification must stay while the other field still
  // points to it, or that pointer would dangle once the object is freed.
  if (sun_ && sun_ != own_) RemoveFreeNotification(sun_);
  sun_ = value;
  if (sun_) FreeNotification(sun_);
}

void TKRTCustomAtmosphere::SetOwn(TKRTBaseSceneObject* value) {
  if (value == own_) return;
  if (own_ && own_ != sun_) RemoveFreeNotification(own_);
  own_ = value;
  if (own_) FreeNotification(own_);
}

void TKRTCustomAtmosphere::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) {
    // Two separate tests, because one object can fill both roles.
    if (component == sun_) sun_ = nullptr;
    if (component == own_) own_ = nullptr;
  }
  TKRTBaseSceneObject::Notification(component, operation);
}

void TKRTCustomAtmosphere::CopySettings(const TKRTCustomAtmosphere& source) {
  // Comes through the setter, as the tables have to match the slice count.
  SetSlices(source.slices_);
  Opacity = source.Opacity;
  atmosphereRadius_ = source.atmosphereRadius_;
  planetRadius_ = source.planetRadius_;
  LowAtmColor = source.LowAtmColor;
  HighAtmColor = source.HighAtmColor;
  BlendingMode = source.BlendingMode;
  Position().Assign(&source.Position());
  Direction().Assign(&source.Direction());
  Up().Assign(&source.Up());
  Scale().Assign(&source.Scale());
  // The coordinates were assigned one by one above, so the object is told here that its
  // transformation differs.
  MarkTransformationChanged();
  SetVisible(source.Visible());
}

void TKRTCustomAtmosphere::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTCustomAtmosphere*>(source)) {
    CopySettings(*other);
    // The links to other objects are left out of CopySettings, so a caller of that method alone
    // keeps its own sun.
    SetSun(other->sun_);
    SetOwn(other->own_);
  }
  TKRTBaseSceneObject::Assign(source);
}

void TKRTCustomAtmosphere::GetHalfExtentsUnscaled(TVector4f& out) const {
  out = {atmosphereRadius_, atmosphereRadius_, atmosphereRadius_, 0};
}

TVector4f TKRTCustomAtmosphere::SegmentColor(const TVec3f& a, const TVec3f& b, const TVec3f& light,
                                             int32_t* samples) const {
  // One over the shell's thickness, so the atmosphere radius must be above the planet's;
  // RenderContent checks this before any shading.
  const float k = 1 / (atmosphereRadius_ - planetRadius_);
  const float length = Vec3fLength(Vec3fSub(b, a));
  // Longer paths get more samples, up to the cap: a path as long as the shell is thick gives 3 + 2
  // = 5, and one three times as long would give 11 and gets 10.
  const int32_t n = std::min(int32_t(std::nearbyint(3 * length * k)) + 2, kMaxSamples);
  const float step = 1.0f / float(n);
  const float q = length * step * Opacity;
  // With a path of 0.25, 5 samples and an opacity of 1, q is 0.05, so each sample keeps 0.975 of
  // the light behind it and adds its own with a gain of about 0.045.
  const float keep = 1 - q * 0.5f;
  const float gain = q / 1.1f;
  TVec3f c{0, 0, 0};
  const TVec3f low = LowAtmColor.xyz(), high = HighAtmColor.xyz();
  // From the far end back to the near one: what lies behind is dimmed by
  // every sample in front of it.
  for (int32_t m = n - 1; m >= 0; --m) {
    const TVec3f p = Lerp3(a, b, float(m) * step);
    // Points are relative to the planet's centre, so the normalized point is the local upward
    // direction. The added 0.1 carries the light slightly past the edge of the night side, until
    // the dot product falls to -0.1.
    const float lit = Vec3fDot(Vec3fNormalize(p), light) + 0.1f;
    c = Vec3fScale(c, keep);
    if (lit > 0) {
      // Height in the shell, 0 at the planet and 1 at the outer edge, blends from the low colour
      // to the high one.
      const float h = (Vec3fLength(p) - planetRadius_) * k;
      c = Vec3fAdd(c, Vec3fScale(Lerp3(low, high, h), lit * gain));
    }
  }
  if (samples) *samples = n;
  // The sample count cancels out of the alpha, since gain already holds 1 / n: the path of 0.25
  // gives 0.25 / 1.1 * 0.1, about 0.023. Sunlight affects the colour but not the alpha.
  return {c.x, c.y, c.z, float(n) * gain * Opacity * 0.1f * OwnerAlphaFactor};
}

TVector4f TKRTCustomAtmosphere::ShadeVertex(const TVec3f& eye, TVec3f& v, const TVec3f& light, bool planetTest) const {
  const TVector4f start = Vec4fFromVec3f(eye, 1);
  const TVector4f dir = Vec4fFromVec3f(Vec3fNormalize(Vec3fSub(v, eye)), 0);
  const TVector4f centre{0, 0, 0, 1};
  TVector4f nearHit, farHit;
  // A ray that does not cross the atmosphere twice is transparent, and v stays where it was on the
  // disc.
  if (RaySphereIntersect(start, dir, centre, atmosphereRadius_, nearHit, farHit) < 2) return {0, 0, 0, 0};
  TVector4f end = farHit;
  TVector4f planetNear, planetFar;
  // The planet hides what lies behind it, so the lit path ends at its near side instead of the far
  // side of the shell.
  if (planetTest && RaySphereIntersect(start, dir, centre, planetRadius_, planetNear, planetFar) >= 1) end = planetNear;
  // Moves the caller's vertex from the disc to the near surface of the atmosphere.
  v = nearHit.xyz();
  return SegmentColor(nearHit.xyz(), end.xyz(), light);
}

void TKRTCustomAtmosphere::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (sun_ && atmosphereRadius_ > planetRadius_) {
    // Without a parent the glow is centred on the own object, if there is one; sun and eye are
    // then taken relative to that centre, as the sphere tests place it at the origin.
    TKRTBaseSceneObject* centreObject = !Parent() && own_ ? own_ : this;
    const TVec3f centre = centreObject->AbsolutePosition().xyz();
    const TVec3f light = Vec3fNormalize(Vec3fSub(sun_->AbsolutePosition().xyz(), centre));
    const TVec3f eye = Vec3fSub(ctx.CameraPosition.xyz(), centre);
    const float d = Vec3fLength(eye);
    // View points from the eye to the centre; right and up are perpendicular to it and span the
    // plane of the disc.
    const TVec3f view = Vec3fNormalize(Vec3fScale(eye, -1));
    const TVec3f right = Vec3fNormalize(Vec3fCross(ctx.CameraUp.xyz(), view));
    const TVec3f up = Vec3fNormalize(Vec3fCross(view, right));

    GLboolean depthMask = GL_TRUE;
    // Depth writing, lighting and blending are remembered here and put back after the rings.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    const bool lighting = ContextStateOn(ctx, TKRTGLState::Lighting);
    const bool blend = ContextStateOn(ctx, TKRTGLState::Blend);
    // The disc is translucent, so it must not write depth that would hide things drawn later
    // behind it.
    glDepthMask(GL_FALSE);
    SetContextState(ctx, TKRTGLState::Lighting, false);
    SetContextState(ctx, TKRTGLState::Blend, true);
    glBlendFunc(GL_DST_ALPHA, BlendingMode == TKRTAtmosphereBlendingMode::abmOneMinusDstColor ? GL_ONE_MINUS_DST_COLOR
                                                                                              : GL_ONE_MINUS_SRC_ALPHA);
    SetContextState(ctx, TKRTGLState::AlphaTest, true);

    const size_t ring = size_t(slices_) + 1;
    bool previousDrawn = false;
    for (int i = 0; i < kRings; ++i) {
      // Over the planet the square root gives rings of equal area: ring 1 lies at 0.447 of the
      // radius and ring 4 at 0.894. In the shell, ring 5 lies just inside the planet's edge, ring
      // 12 on the atmosphere radius and ring 13 outside it.
      const float r = i < 5 ? planetRadius_ * std::sqrt(0.2f * float(i))
                            : planetRadius_ + (atmosphereRadius_ - planetRadius_) * (float(i) - 5.1f) / 6.9f;
      // The radius, in the plane through the centre facing the eye, of the
      // cone from the eye that touches the sphere of radius r. An eye
      // inside that sphere has no such cone: the ring is left out, and so
      // is the band joining it to the next.
      if (d <= r) {
        previousDrawn = false;
        continue;
      }
      // For an eye at distance 5 and a sphere of radius 3, s is 4, t is (16 - 34) / 8 = -2.25 and
      // the disc radius is 3.75, the same as 5 * 3 / 4 from the tangent cone.
      const float s = std::sqrt(d * d - r * r);
      const float t = (s * s - (d * d + r * r)) / (2 * s);
      const float discRadius = std::sqrt(t * t + r * r);
      // Even and odd rings take turns in the two halves of the buffers, so the previous ring is
      // still there to be joined without copying.
      TVec3f* vertices = &vertices_[size_t(i % 2) * ring];
      TVector4f* colors = &colors_[size_t(i % 2) * ring];
      const TVec3f* lastVertices = &vertices_[size_t((i + 1) % 2) * ring];
      const TVector4f* lastColors = &colors_[size_t((i + 1) % 2) * ring];
      // Ring 0 has radius 0 and collapses to a single vertex.
      const int32_t count = i == 0 ? 1 : slices_ + 1;
      for (int32_t j = 0; j < count; ++j) {
        TVec3f v = Vec3fAdd(Vec3fScale(right, cosines_[size_t(j)] * discRadius),
                            Vec3fScale(up, sines_[size_t(j)] * discRadius));
        // Shading has to come before the vertex is stored, because ShadeVertex may move v. The
        // planet test stops after ring 7, as the rays of later rings pass outside the planet.
        colors[j] = i < kRings - 1 ? ShadeVertex(eye, v, light, i <= 7) : TVector4f{0, 0, 0, 0};
        vertices[j] = v;
      }
      // Ring 0 filled just one entry, so the first band is a fan around it; later bands join two
      // full rings.
      if (i == 1 && previousDrawn) {
        glBegin(GL_TRIANGLE_FAN);
        glColor4fv(&lastColors[0].x);
        glVertex3fv(&lastVertices[0].x);
        for (int32_t j = slices_; j >= 0; --j) {
          glColor4fv(&colors[j].x);
          glVertex3fv(&vertices[j].x);
        }
        glEnd();
      } else if (i >= 2 && previousDrawn) {
        glBegin(GL_QUAD_STRIP);
        for (int32_t j = slices_; j >= 0; --j) {
          glColor4fv(&lastColors[j].x);
          glVertex3fv(&lastVertices[j].x);
          glColor4fv(&colors[j].x);
          glVertex3fv(&vertices[j].x);
        }
        glEnd();
      }
      previousDrawn = true;
    }

    if (!blend) SetContextState(ctx, TKRTGLState::Blend, false);
    if (lighting) SetContextState(ctx, TKRTGLState::Lighting, true);
    glDepthMask(depthMask);
  }
  // Runs even when no glow was drawn, and after the restored states, so what the base draws does
  // not inherit the disc's depth mask or lighting.
  TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
}

}  // namespace engine
