// Sections:
//   helpers: the seeded layout, the screen point, screen space, the
//            occlusion test, the additive blending
//   TKRTFlareGradient
//   TKRTLensFlare: settings, tables, render point, frame steps, drawing,
//                  rays texture, copies and blends
//   TKRTTextureLensFlare: settings, frame steps, drawing, copies and blends
//   definition files
#include "environment/sky/lensflares.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "environment/sky/blend.h"
#include "environment/sky/envrandom_internal.h"
#include "environment/sky/skyangles_internal.h"
#include "render/context/context.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/images/color.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

#ifndef GL_OCCLUSION_TEST_HP
#define GL_OCCLUSION_TEST_HP 0x8165
#endif
#ifndef GL_OCCLUSION_TEST_RESULT_HP
#define GL_OCCLUSION_TEST_RESULT_HP 0x8166
#endif

namespace engine {

// Entry i is the file key of scale i and pairs with FlareScaleDefaults[i]. LoadLensFlareDefinition
// walks both tables by the same index and the drawing reads Scales through the fs constants, so
// all three must keep one order.
const std::array<std::string_view, fsCount> FlareScaleKeys = {
    "GlowScaleX", "GlowScaleY", "GlowSecScaleX", "GlowSecScaleY",     "RaysScaleX",        "RaysScaleY", "RingScaleX",
    "RingScaleY", "RingMulX",   "RingMulY",      "SecondariesScaleX", "SecondariesScaleY", "OffsetX",    "OffsetY",
    "Sec0ScaleX", "Sec0ScaleY", "Sec0MulX",      "Sec0MulY",          "Sec1ScaleX",        "Sec1ScaleY", "Sec1MulX",
    "Sec1MulY",   "Sec2ScaleX", "Sec2ScaleY",    "Sec2MulX",          "Sec2MulY",          "Sec3ScaleX", "Sec3ScaleY",
    "Sec3MulX",   "Sec3MulY",   "Sec4ScaleX",    "Sec4ScaleY",        "Sec4MulX",          "Sec4MulY",   "Sec5ScaleX",
    "Sec5ScaleY", "Sec5MulX",   "Sec5MulY"};

// The Mul entries multiply the flare's offset from the screen centre: with the flare 100 pixels
// out, the ring lands at 110 and the six numbered secondaries at 115, 120, 125, 130, 135 and 140.
const std::array<float, fsCount> FlareScaleDefaults = {1, 1, 1,     1,     1, 1, 1,     1,     1.1f, 1.1f, 1,     1,
                                                       0, 0,  //
                                                       1, 1, 1.15f, 1.15f, 1, 1, 1.2f,  1.2f,  1,    1,    1.25f, 1.25f,
                                                       1, 1, 1.3f,  1.3f,  1, 1, 1.35f, 1.35f, 1,    1,    1.4f,  1.4f};

namespace {

// The environment's generator restarted at a flare's seed for the span of
// a drawing, and put back afterwards: the layout is the same every frame
// and the rest of the world's randomness goes on undisturbed.
class TSeededLayout {
 public:
  // The cast through uint32_t keeps a negative seed from being sign-extended: -1 seeds with
  // 4294967295.
  explicit TSeededLayout(int32_t seed) : saved_(envrandom::State()) { envrandom::SetSeed(uint64_t(uint32_t(seed))); }
  ~TSeededLayout() { envrandom::SetSeed(saved_); }
  // A copy would put the saved state back a second time, undoing draws made in between.
  TSeededLayout(const TSeededLayout&) = delete;
  TSeededLayout& operator=(const TSeededLayout&) = delete;

 private:
  uint64_t saved_;
};

// Where a flare stands on the screen this step.
struct TFlareView {
  TKRTSceneBuffer* Buffer = nullptr;
  float Width = 0, Height = 0;
  // True when the flare lies on the forward side of the camera; it says nothing about the edges of
  // the screen.
  bool InView = false;
  TVec3f Point{0, 0, 0};  // pixels from the screen centre
};

// False when the flare takes no part in this step: invisible, the shadow
// map's depth pass, or no buffer to project with.
bool FlareScreenPoint(TKRTBaseSceneObject& flare, TRenderContextInfo& ctx, TFlareView& view) {
  if (!flare.Visible() || ctx.ShadowPass) return false;
  // The buffer of the running context wins; the scene's current buffer is the fallback.
  view.Buffer = ctx.Buffer ? ctx.Buffer : flare.Scene() ? flare.Scene()->CurrentBuffer : nullptr;
  if (!view.Buffer) return false;
  view.Width = float(ctx.ViewportWidth > 0 ? ctx.ViewportWidth : view.Buffer->GetViewportWidth());
  view.Height = float(ctx.ViewportHeight > 0 ? ctx.ViewportHeight : view.Buffer->GetViewportHeight());
  TVector4f p = flare.AbsolutePosition();
  // With w at 1 the translation part of the matrices applies to the point.
  p.w = 1;
  const TVector4f& c = ctx.CameraPosition;
  const TVector4f& d = ctx.CameraDirection;
  // Only the sign of this dot product counts, so the direction need not have unit length. A flare
  // exactly at the camera gives 0 and is out of view.
  view.InView = d.x * (p.x - c.x) + d.y * (p.y - c.y) + d.z * (p.z - c.z) > 0;
  const TVector4f eye = Vec4fTransform(p, view.Buffer->ModelViewMatrix);
  const TVector4f clip = Vec4fTransform(eye, view.Buffer->ProjectionMatrix);
  // Dividing by w is impossible here. The step still counts as taken, so the caller runs its
  // out-of-view branch and Point stays at the centre.
  if (clip.w == 0) {
    view.InView = false;
    return true;
  }
  // From -1 .. 1 to pixels from the centre: 0.5 across a width of 800 becomes 200.
  view.Point = {clip.x / clip.w * view.Width / 2, clip.y / clip.w * view.Height / 2, 0};
  return true;
}

// Drawing in pixels from the screen centre: the buffer's base matrix on
// the model-view, a projection of (2 / width, 2 / height).
class TScreenSpace {
 public:
  explicit TScreenSpace(const TFlareView& view) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(view.Buffer->BaseProjectionMatrix.data());
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Maps half the viewport to 1: at a width of 800, x = 400 lies on the right edge.
    glScalef(2 / view.Width, 2 / view.Height, 1);
    // Model-view stays the current matrix, which the glTranslatef in TKRTLensFlare::DrawGeometry
    // relies on.
    glMatrixMode(GL_MODELVIEW);
  }
  // Each stack is popped under its own matrix mode, and the mode ends at model-view again.
  ~TScreenSpace() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  TScreenSpace(const TScreenSpace&) = delete;
  TScreenSpace& operator=(const TScreenSpace&) = delete;
};

// Whether the flare's pixel shows the sky: a four-pixel diamond at the far
// plane is drawn with colour and depth writes off and counted by an
// occlusion query (or the HP test); without either (or without
// extensionPath) the depth value there is read back. The query's answer is
// the one of an earlier frame (see TFlareOcclusion): a new query starts
// only once the last one's result was read.
bool NotCovered(TFlareOcclusion& occlusion, const TFlareView& view, bool extensionPath) {
  const TVec3f& p = view.Point;
  // The entry point is tested as well as the extension flag, since a null function pointer could
  // not be called.
  bool useQuery = extensionPath && GLCaps.ARB_occlusion_query && glBeginQueryARB;
  TKRTOcclusionQueryHandle* query = nullptr;
  if (useQuery) {
    if (!occlusion.Query) occlusion.Query = std::make_unique<TKRTOcclusionQueryHandle>();
    query = occlusion.Query.get();
    query->Allocate();
    // A query made in another context cannot run here: the HP test stands
    // in this frame.
    if (query->Name() == 0 || query->Owner() != GLGetCurrentContext()) useQuery = false;
  }
  if (useQuery && occlusion.Pending) {
    // The driver has not drawn that far yet: the last answer stands.
    if (!query->ResultAvailable()) return occlusion.LastAnswer;
    // One visible pixel of the diamond is enough to count as not covered.
    occlusion.LastAnswer = query->PixelCount() > 0;
    occlusion.Pending = false;
  }
  // The HP test takes over both when queries are missing and when the query belongs to another
  // context; the depth read-back is the last resort.
  const bool useHP = !useQuery && extensionPath && GLCaps.HP_occlusion_test;
  if (!useQuery && !useHP) {
    // Point is measured from the centre, glReadPixels from the lower left corner: x = -100 in a
    // width of 800 reads column 300.
    const int32_t x = int32_t(std::lround(p.x + view.Width / 2)), y = int32_t(std::lround(p.y + view.Height / 2));
    // Off the screen nothing is drawn there.
    if (x < 0 || y < 0 || x >= int32_t(view.Width) || y >= int32_t(view.Height)) return true;
    // Starts at the far value, so a read that fails counts as not covered.
    float depth = 1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // Depth 1 is the far plane, so any smaller value means something was drawn in front of the sky
    // at this pixel.
    return depth >= 1;
  }
  // Built after the early returns above, which need no matrices of their own.
  TScreenSpace space(view);
  // Covers the switches, the colour mask and the depth settings changed below, so the matching pop
  // returns them to the caller's values.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_CLIP_PLANE0);
  glEnable(GL_DEPTH_TEST);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // The diamond must leave no depth behind, or it would affect what is drawn after it.
  glDepthMask(GL_FALSE);
  if (useQuery)
    query->BeginQuery();
  else
    glEnable(GL_OCCLUSION_TEST_HP);
  // The diamond lies at the far plane, the same depth as an empty buffer. GL_LESS would reject it
  // there and the flare would seem covered under an open sky.
  glDepthFunc(GL_LEQUAL);
  glBegin(GL_QUADS);
  glVertex3f(p.x + 2, p.y, 1);
  glVertex3f(p.x, p.y + 2, 1);
  glVertex3f(p.x - 2, p.y, 1);
  glVertex3f(p.x, p.y - 2, 1);
  glEnd();
  glDepthFunc(GL_LESS);
  bool result;
  if (useQuery) {
    query->EndQuery();
    // The new query's count is not waited for. The answer given now is the last one read, and a
    // later call collects this one through the Pending branch.
    occlusion.Pending = true;
    result = occlusion.LastAnswer;
  } else {
    glDisable(GL_OCCLUSION_TEST_HP);
    GLboolean passed = GL_FALSE;
    // Read directly after the drawing, so unlike the query this answer belongs to the current
    // frame.
    glGetBooleanv(GL_OCCLUSION_TEST_RESULT_HP, &passed);
    result = passed != GL_FALSE;
  }
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPopAttrib();
  return result;
}

// The procedural flare's additive blending: every attribute saved, no
// lighting, depth, fog, colour material, culling or texture; no depth
// writes; blending (source alpha, one).
class TAdditiveBlending {
 public:
  TAdditiveBlending() {
    // Saving everything lets the drawing change line width, texture binding and texture
    // environment freely, as the streaks and rays do.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // The source is weighted by its alpha and added to the frame, so overlapping parts brighten
    // and a colour with alpha 0 adds nothing.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  }
  ~TAdditiveBlending() {
    glDepthMask(GL_TRUE);
    glPopAttrib();
  }
  TAdditiveBlending(const TAdditiveBlending&) = delete;
  TAdditiveBlending& operator=(const TAdditiveBlending&) = delete;
};

// The textured flare's additive blending, through the state cache: depth
// test, lighting, fog and clip plane 0 off, blending and alpha test on,
// (source alpha, one); afterwards the four come back when they were on and
// the blend function is the usual one again.
class TTexturedBlending {
 public:
  explicit TTexturedBlending(TKRTStateCache& cache) : cache_(cache) {
    // The old state is read before it is switched off, since the destructor needs it to know what
    // to bring back.
    for (size_t i = 0; i < kSwitched.size(); ++i) {
      was_[i] = cache_.StateEnabled(kSwitched[i]);
      cache_.DisableState(kSwitched[i]);
    }
    // These two are not recorded in was_, so they stay on after the destructor has run.
    cache_.EnableState(TKRTGLState::Blend);
    cache_.EnableState(TKRTGLState::AlphaTest);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Only the current colour goes on the attribute stack. Switches go through the cache instead,
    // because a glPopAttrib of enable bits would change them without the cache knowing.
    glPushAttrib(GL_CURRENT_BIT);
    // White leaves the picture's colours as they are where the texture is multiplied by the
    // current colour.
    glColor4f(1, 1, 1, 1);
  }
  ~TTexturedBlending() {
    glPopAttrib();
    for (size_t i = 0; i < kSwitched.size(); ++i)
      if (was_[i]) cache_.EnableState(kSwitched[i]);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  TTexturedBlending(const TTexturedBlending&) = delete;
  TTexturedBlending& operator=(const TTexturedBlending&) = delete;

 private:
  // was_[i] holds the earlier state of kSwitched[i], so the two arrays must have the same length.
  static constexpr std::array<TKRTGLState, 4> kSwitched = {TKRTGLState::DepthTest, TKRTGLState::Lighting,
                                                           TKRTGLState::Fog, TKRTGLState::ClipPlane0};
  // Not owned; it must outlive this object, whose destructor still uses it.
  TKRTStateCache& cache_;
  std::array<bool, 4> was_{};
};

void Color(const TKRTColor& c) { glColor4fv(c.GetColorPointer()); }

// A fan: the centre in from's colour, the rim points (closed) in to's.
void Fan(float x, float y, float rx, float ry, const TKRTFlareGradient& g, const std::vector<float>& cosines,
         const std::vector<float>& sines) {
  // A resolution of 0 leaves the tables empty, and the modulo below would then divide by zero.
  if (cosines.empty()) return;
  glBegin(GL_TRIANGLE_FAN);
  Color(g.FromColor());
  glVertex2f(x, y);
  Color(g.ToColor());
  // One step past the end repeats the first rim point and closes the fan: four entries draw 0, 1,
  // 2, 3, 0.
  for (size_t i = 0; i <= cosines.size(); ++i) {
    const size_t k = i % cosines.size();
    glVertex2f(x + rx * cosines[k], y + ry * sines[k]);
  }
  glEnd();
}

// Entry i at i x (360 + 0.00001) / count degrees.
void FillCircle(int32_t count, std::vector<float>& cosines, std::vector<float>& sines) {
  // The count must not be negative, as it would turn into a huge size; SetResolution's clamp
  // ensures that for later values. A count of 0 empties both tables.
  cosines.resize(size_t(count));
  sines.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    // Worked out in double and narrowed afterwards. A count of 4 gives very nearly 0, 90, 180 and
    // 270 degrees; the full turn is not stored, so users of the table wrap the index.
    const double a = double(i) * (360.0 + 0.00001) / double(count) * double(kPi) / 180.0;
    cosines[size_t(i)] = float(std::cos(a));
    sines[size_t(i)] = float(std::sin(a));
  }
}

// The secondaries' place along the axis: -1 .. 0.8 of the way to the
// flare's point (the far side shorter).
float AxisPlace() {
  // A draw of 0.75 gives 0.5 and then 0.4, on the flare's side of the screen centre; a draw of
  // 0.25 gives -0.5, on the opposite side. The caller multiplies the flare's point by the result.
  float s = envrandom::Random() * 2 - 1;
  if (s >= 0) s *= 0.8f;
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// TKRTFlareGradient

TKRTFlareGradient::TKRTFlareGradient(TPersistent* owner, const TVector4f& from, const TVector4f& to)
    : TKRTUpdateAbleObject(owner),
      from_(std::make_unique<TKRTColor>(this, from)),
      to_(std::make_unique<TKRTColor>(this, to)) {}

TKRTFlareGradient::~TKRTFlareGradient() = default;

// Copies the value into the gradient's own colour object, so the argument is not kept.
void TKRTFlareGradient::SetFromColor(const TKRTColor& color) { from_->SetColor(color.Color()); }

void TKRTFlareGradient::SetToColor(const TKRTColor& color) { to_->SetColor(color.Color()); }

// A source of another class, or a null one, fails the cast and is left to the base class.
void TKRTFlareGradient::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTFlareGradient*>(source)) {
    SetFromColor(*other->from_);
    SetToColor(*other->to_);
    return;
  }
  TKRTUpdateAbleObject::Assign(source);
}

// Writes into the existing colour objects, so references to them stay valid through a blend.
void TKRTFlareGradient::Lerp(const TKRTFlareGradient& a, const TKRTFlareGradient& b, float t) {
  from_->SetColor(blend::Lerp(a.from_->Color(), b.from_->Color(), t));
  to_->SetColor(blend::Lerp(a.to_->Color(), b.to_->Color(), t));
}

// Without a node the colours stay as they are. With one, a missing channel becomes 1 rather than
// keeping its value: a node holding just fromcolor.Red = 0.5 gives (0.5, 1, 1, 1) and a white,
// opaque end colour.
bool TKRTFlareGradient::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return false;
  auto read = [node](const char* colour) {
    const std::string path(colour);
    return TVector4f{node->ReadSingle(path + ".Red", 1), node->ReadSingle(path + ".Green", 1),
                     node->ReadSingle(path + ".Blue", 1), node->ReadSingle(path + ".Alpha", 1)};
  };
  from_->SetColor(read("fromcolor"));
  to_->SetColor(read("tocolor"));
  return true;
}

// ---------------------------------------------------------------------------
// TKRTLensFlare: settings

TKRTLensFlare::TKRTLensFlare(TComponent* owner)
    : TKRTBaseSceneObject(owner),
      glow_(std::make_unique<TKRTFlareGradient>(this, TVector4f{1, 1, 0.8f, 0.3f}, TVector4f{1, 0.2f, 0, 0})),
      ring_(std::make_unique<TKRTFlareGradient>(this, TVector4f{0.5f, 0.2f, 0, 0.1f}, TVector4f{0.5f, 0.4f, 0, 0.1f})),
      streaks_(std::make_unique<TKRTFlareGradient>(this, TVector4f{1, 1, 1, 0.2f}, TVector4f{0.2f, 0, 1, 0})),
      rays_(std::make_unique<TKRTFlareGradient>(this, TVector4f{1, 0.8f, 0.5f, 0.05f}, TVector4f{0.5f, 0.2f, 0, 0})),
      secondaries_(
          std::make_unique<TKRTFlareGradient>(this, TVector4f{0, 0.2f, 1, 0}, TVector4f{0, 0.8f, 0.2f, 0.15f})) {
  // DrawGeometry steps the current size and finds a new screen point on each call, so its output
  // must not be recorded once and replayed.
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  // An out-of-view flare still has to reach DrawGeometry, which shrinks it to nothing there.
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  // Needed here because SetResolution returns early when given the value already held and would
  // not fill the tables then.
  BuildTables();
}

// The callbacks registered on the render point capture this object, so they have to go before it
// does.
TKRTLensFlare::~TKRTLensFlare() { DetachRenderPoint(); }

// Leaves currentSize_ alone; DrawGeometry brings it to the new size, in steps when Dynamic is set.
void TKRTLensFlare::SetSize(int32_t value) {
  if (value != size_) size_ = value, Changed();
}

void TKRTLensFlare::SetSeed(int32_t value) {
  if (value != seed_) seed_ = value, Changed();
}

void TKRTLensFlare::SetSqueeze(float value) {
  if (value != squeeze_) squeeze_ = value, Changed();
}

void TKRTLensFlare::SetNumStreaks(int32_t value) {
  // Clamped before the comparison, so an out-of-range value that lands on the current one does not
  // count as a change.
  value = std::clamp(value, 0, MaxCount);
  if (value != numStreaks_) numStreaks_ = value, Changed();
}

void TKRTLensFlare::SetStreakWidth(float value) {
  if (value != streakWidth_) streakWidth_ = value, Changed();
}

void TKRTLensFlare::SetStreakAngle(float value) {
  if (value != streakAngle_) streakAngle_ = value, Changed();
}

void TKRTLensFlare::SetNumSecs(int32_t value) {
  value = std::clamp(value, 0, MaxCount);
  if (value != numSecs_) numSecs_ = value, Changed();
}

void TKRTLensFlare::SetResolution(int32_t value) {
  // The limits also bound the tables, which grow with this value. At 0 they are empty and the
  // glow, secondaries, ring and rays drawn as lines all vanish.
  value = std::clamp(value, 0, MaxResolution);
  if (value == resolution_) return;
  resolution_ = value;
  // The tables must follow the resolution before the next drawing, which takes its point counts
  // from their sizes.
  BuildTables();
  Changed();
}

void TKRTLensFlare::SetAutoZTest(bool value) {
  if (value != autoZTest_) autoZTest_ = value, Changed();
}

void TKRTLensFlare::SetElements(TFlareElements value) {
  // Drops bits that stand for no element, so they can neither be stored nor pass for a change.
  value &= AllFlareElements;
  if (value != elements_) elements_ = value, Changed();
}

// The rays get 20 directions for each point of the circle: a resolution of 640 makes 12800 rays.
void TKRTLensFlare::BuildTables() {
  FillCircle(resolution_, cos_, sin_);
  FillCircle(resolution_ * 20, raysCos_, raysSin_);
}

// The handle may exist without a texture name when allocation failed, so both are tested.
bool TKRTLensFlare::HasRaysTexture() const { return raysTexture_ && raysTexture_->Name() != 0; }

// ---------------------------------------------------------------------------
// TKRTLensFlare: the render point

void TKRTLensFlare::DetachRenderPoint() {
  // May be called without a point, as the destructor does; clearing the pointer makes a second
  // call do nothing.
  if (!preRenderPoint_) return;
  preRenderPoint_->UnregisterCallback(this);
  preRenderPoint_ = nullptr;
}

void TKRTLensFlare::SetPreRenderPoint(TKRTRenderPoint* point) {
  // Setting the same point again must not register the callbacks twice.
  if (point == preRenderPoint_) return;
  DetachRenderPoint();
  preRenderPoint_ = point;
  if (!point) return;
  // The first callback makes the rays texture; the last one clears the pointer, so a later
  // DetachRenderPoint does not touch a point that has gone.
  point->RegisterCallback(
      this,
      [this](TObject*, TRenderContextInfo& ctx) {
        TKRTSceneBuffer* buffer = ctx.Buffer ? ctx.Buffer : Scene() ? Scene()->CurrentBuffer : nullptr;
        // Without a buffer no texture is made, and DrawGeometry goes on drawing the rays as lines.
        if (buffer) PrepareRaysTexture(*buffer);
      },
      [this](TObject*) { preRenderPoint_ = nullptr; });
}

// ---------------------------------------------------------------------------
// TKRTLensFlare: frame steps and drawing

void TKRTLensFlare::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseSceneObject::ProgressFrame(times);
  // Kept for DrawGeometry, which turns it into the step by which the flare grows or shrinks.
  deltaTime_ = float(times.DeltaTime);
}

void TKRTLensFlare::PreRender(TRenderContextInfo& ctx) {
  TFlareView view;
  // On a step the flare takes no part in, the view state and the occlusion answer stay as they
  // were.
  if (!FlareScreenPoint(*this, ctx, view)) return;
  screen_ = view.Point;
  if (!view.InView) {
    // currentSize_ is left for DrawGeometry to shrink. Forgetting the occlusion state keeps an old
    // query's answer from being used when the flare comes back into view.
    inView_ = false;
    FlareIsNotOccluded = false;
    occlusion_.Forget();
    return;
  }
  inView_ = true;
  // Dynamic also picks the kind of test: a flare without it reads the depth value back instead of
  // using a query or the HP test.
  if (autoZTest_) FlareIsNotOccluded = NotCovered(occlusion_, view, Dynamic);
  // The size comes from the last DrawGeometry call, since this method does not step it.
  const float r = currentSize_;
  if (r <= 0 || !(HasElement(TFlareElement::feGlow) || HasElement(TFlareElement::feSecondaries))) return;
  // The three guards unwind in reverse order: the attributes, then the generator's state, then the
  // matrices.
  TScreenSpace space(view);
  TSeededLayout layout(seed_);
  TAdditiveBlending additive;
  const TVec3f& p = view.Point;
  // The squeeze scales the height alone, so 0.5 makes an ellipse half as high as it is wide.
  if (HasElement(TFlareElement::feGlow)) Fan(p.x, p.y, r, r * squeeze_, *glow_, cos_, sin_);
  if (HasElement(TFlareElement::feSecondaries))
    for (int32_t k = 1; k <= numSecs_; ++k) {
      // The place is drawn before the radius for each secondary. Changing that order or adding a
      // draw would move and resize the whole set, although the seed stays the same.
      const float s = AxisPlace();
      // Each third secondary takes the glow's colours: with four of them, only number 3.
      const TKRTFlareGradient& g = k % 3 == 0 ? *glow_ : *secondaries_;
      // Between 0.1 and just under 1.1 quarters of the size: at r = 50, from 1.25 to almost 13.75
      // pixels.
      const float radius = (envrandom::Random() + 0.1f) * r * 0.25f;
      // Scaling both coordinates by one factor keeps the fan on the line through the screen centre
      // and the flare.
      Fan(p.x * s, p.y * s, radius, radius, g, cos_, sin_);
    }
}

// Used both for drawing straight into the scene and for making the texture. The caller must have a
// TSeededLayout running, or the rays would change with each call and disturb the shared generator.
void TKRTLensFlare::DrawRays(float radius, float x, float y) {
  glLineWidth(1);
  glBegin(GL_LINES);
  for (size_t i = 0; i < raysCos_.size(); ++i) {
    // Odd rays reach up to 1.5 times the radius, even ones up to the radius: 150 and 100 for a
    // radius of 100. Either way one number is drawn per ray.
    const float l = i % 2 == 1 ? radius * envrandom::Random() * 1.5f : radius * envrandom::Random();
    Color(rays_->FromColor());
    glVertex2f(x, y);
    Color(rays_->ToColor());
    glVertex2f(x + l * raysCos_[i], y + l * squeeze_ * raysSin_[i]);
  }
  glEnd();
}

void TKRTLensFlare::DrawGeometry(TRenderContextInfo& ctx) {
  TFlareView view;
  if (!FlareScreenPoint(*this, ctx, view)) return;
  screen_ = view.Point;
  // Out of view and fully shrunk, there is nothing to step or draw. While some size remains the
  // method goes on, so the flare can fade out.
  if (!inView_ && currentSize_ == 0) return;
  const float full = float(size_);
  // Both flags come from PreRender, which therefore has to run earlier in the frame.
  const bool seen = inView_ && FlareIsNotOccluded;
  if (Dynamic) {
    // Ten full sizes per unit of time: with a delta of 0.02 and a size of 50 the step is 10, so
    // the flare is grown in five frames.
    const float step = deltaTime_ * 10 * full;
    // The limits catch the last step, which may overshoot the full size or zero.
    currentSize_ = seen ? std::min(currentSize_ + step, full) : std::max(currentSize_ - step, 0.0f);
  } else {
    currentSize_ = seen ? full : 0;
  }
  const float r = currentSize_;
  // The elements drawn by this method; the glow and the secondaries belong to PreRender.
  constexpr TFlareElements kFar = FlareElementBit(TFlareElement::feRing) | FlareElementBit(TFlareElement::feStreaks) |
                                  FlareElementBit(TFlareElement::feRays);
  // Comes after the size was stepped, because PreRender's glow and secondaries use that size even
  // when none of the elements here is on.
  if (r <= 0 || !(elements_ & kFar)) return;
  TScreenSpace space(view);
  TSeededLayout layout(seed_);
  TAdditiveBlending additive;
  // Moves the origin to the flare, so the streaks, rays and ring below are given relative to it.
  // TScreenSpace pops the matrix afterwards.
  glTranslatef(view.Point.x, view.Point.y, 0);
  if (HasElement(TFlareElement::feStreaks)) {
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(streakWidth_);
    glBegin(GL_LINES);
    for (int32_t k = 0; k < numStreaks_; ++k) {
      // The streak angle is in degrees and turns the whole star; four streaks at angle 0 point to
      // 0, 90, 180 and 270 degrees.
      const float a = streakAngle_ * kPi / 180 + float(k) * 2 * kPi / float(numStreaks_);
      Color(streaks_->FromColor());
      glVertex2f(0, 0);
      Color(streaks_->ToColor());
      // Streaks reach half as far again as the flare's size: 75 pixels for r = 50, before the
      // squeeze.
      glVertex2f(r * 1.5f * std::cos(a), r * 1.5f * squeeze_ * std::sin(a));
    }
    glEnd();
    glDisable(GL_LINE_SMOOTH);
  }
  if (HasElement(TFlareElement::feRays)) {
    if (HasRaysTexture()) {
      glEnable(GL_TEXTURE_2D);
      // Bound without the state cache, which stays right because the glPopAttrib of
      // TAdditiveBlending brings the old binding back.
      glBindTexture(GL_TEXTURE_2D, raysTexture_->Name());
      // Takes colour and alpha from the texture alone, so the colour left by the streaks does not
      // tint the rays.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0);
      // The picture was drawn with half its side as the radius, so stretching it over -r .. r
      // gives the rays their proper length. The squeeze is already in the picture, and rays longer
      // than the radius are cut at its edge.
      glVertex2f(-r, -r);
      glTexCoord2f(1, 0);
      glVertex2f(r, -r);
      glTexCoord2f(1, 1);
      glVertex2f(r, r);
      glTexCoord2f(0, 1);
      glVertex2f(-r, r);
      glEnd();
      glDisable(GL_TEXTURE_2D);
    } else {
      DrawRays(r, 0, 0);
    }
  }
  // Without table entries the modulo in the loop would divide by zero.
  if (HasElement(TFlareElement::feRing) && !cos_.empty()) {
    // The ring is two bands that meet at its rim. For r = 60, w is 4: the rim lies 36 pixels out,
    // the inner edge at 33.6 and the outer at 38.4, as the directions carry the factor 0.6.
    const float w = r / 15;
    glBegin(GL_QUADS);
    float px = 0.6f, py = 0;  // the previous rim direction; the first is (0.6, 0)
    // The first pass starts and ends at the same direction and covers no area; the pass beyond the
    // last entry wraps to entry 0 and closes the ring.
    for (size_t i = 0; i <= cos_.size(); ++i) {
      const size_t k = i % cos_.size();
      const float ux = 0.6f * cos_[k], uy = 0.6f * squeeze_ * sin_[k];
      auto rim = [](float x, float y, float radius) { glVertex2f(x * radius, y * radius); };
      // Both outer edges use the glow's end colour and the rim the ring's start colour, so the
      // ring fades away from its middle on both sides.
      Color(glow_->ToColor());
      rim(px, py, r - w);
      Color(ring_->FromColor());
      rim(px, py, r);
      rim(ux, uy, r);
      Color(glow_->ToColor());
      rim(ux, uy, r - w);
      Color(ring_->FromColor());
      rim(px, py, r);
      rim(ux, uy, r);
      Color(glow_->ToColor());
      rim(ux, uy, r + w);
      rim(px, py, r + w);
      px = ux, py = uy;
    }
    glEnd();
  }
}

// ---------------------------------------------------------------------------
// TKRTLensFlare: the rays texture

void TKRTLensFlare::PrepareRaysTexture(TKRTSceneBuffer& buffer) {
  // The texture is made once; later calls find it and return at once.
  if (HasRaysTexture()) return;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // The side is a power of two with room for the long rays: size 50 gives 64, and since 75 is more
  // than 64 it doubles to 128. The limit in the loop keeps both shifts within 32 bits.
  int32_t b = 1;
  while (b < size_ && b < (1 << 29)) b <<= 1;
  if (float(size_) * 1.5f > float(b)) b <<= 1;
  b = std::min(b, int32_t(maxSize));
  // The square is read back from the frame: it must fit in the viewport.
  const int32_t width = buffer.GetViewportWidth(), height = buffer.GetViewportHeight();
  while (b > 1 && b + 4 > std::min(width, height)) b >>= 1;
  // Reached when even the smallest side does not fit, or when the texture limit came back as 0.
  // The rays then stay lines, and the next callback tries again.
  if (b < 1 || b + 4 > std::min(width, height)) return;

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit is one pixel from the lower left corner, so the drawing below and glReadPixels use
  // the same coordinates.
  gluOrtho2D(0, width, 0, height);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (GLenum state : {GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_CULL_FACE, GL_ALPHA_TEST, GL_BLEND})
    glDisable(state);
  glColor4f(0, 0, 0, 0);
  // Drawn while blending is off, so it overwrites the frame with black and zero alpha. Anything
  // left there would end up in the texture.
  glRectf(0, 0, float(b + 4), float(b + 4));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  {
    // The seed is the one DrawGeometry uses, so the picture holds the same ray pattern as the
    // lines it replaces. The block ends the layout as soon as the rays are drawn.
    TSeededLayout layout(seed_);
    const float half = float(b) / 2;
    // The centre is shifted by 2 to leave a margin of two pixels on each side of the square read
    // back.
    DrawRays(half, half + 2, half + 2);
  }
  std::vector<uint8_t> pixels(size_t(b) * size_t(b) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Must come before anything else draws here. The square itself stays in the frame, so this
  // method belongs ahead of the scene's own drawing.
  glReadPixels(2, 2, b, b, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();

  raysTexture_ = std::make_unique<TKRTTextureHandle>();
  raysTexture_->Allocate();
  // The unnamed handle makes HasRaysTexture answer false, so the rays are drawn as lines and a
  // later call tries again.
  if (raysTexture_->Name() == 0) return;
  // This binding outlasts the method and no attribute stack undoes it, so the cache has to know
  // about it.
  buffer.StateCache.BindTexture(0, GL_TEXTURE_2D, raysTexture_->Name());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b, b, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping keeps the linear filter from mixing in texels of the opposite edge at the quad's
  // border.
  const GLint wrap = GLCaps.EXT_texture_edge_clamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  raysTextureSize_ = b;
  GLCheckError();
}

// ---------------------------------------------------------------------------
// TKRTLensFlare: copies and blends

void TKRTLensFlare::Assign(const TPersistent* source) {
  // Copies settings and colour values into this flare's own objects. The render point, the rays
  // texture and the current size are not taken over.
  auto* other = dynamic_cast<const TKRTLensFlare*>(source);
  if (!other) return TKRTBaseSceneObject::Assign(source);
  glow_->Assign(other->glow_.get());
  ring_->Assign(other->ring_.get());
  streaks_->Assign(other->streaks_.get());
  rays_->Assign(other->rays_.get());
  secondaries_->Assign(other->secondaries_.get());
  SetSize(other->size_);
  SetSeed(other->seed_);
  SetSqueeze(other->squeeze_);
  SetNumStreaks(other->numStreaks_);
  SetStreakWidth(other->streakWidth_);
  SetStreakAngle(other->streakAngle_);
  SetNumSecs(other->numSecs_);
  // Going through the setter rebuilds the circle tables; copying the number alone would leave them
  // at the old size.
  SetResolution(other->resolution_);
  SetAutoZTest(other->autoZTest_);
  SetElements(other->elements_);
  Dynamic = other->Dynamic;
  SetVisible(other->Visible());
}

void TKRTLensFlare::Blend(const TKRTLensFlare& a, const TKRTLensFlare& b, float t) {
  SetSize(blend::LerpInt(a.size_, b.size_, t));
  // A seed between the two has a layout of its own, so the secondaries and rays change places
  // whenever the blended seed does.
  SetSeed(blend::LerpInt(a.seed_, b.seed_, t));
  SetNumStreaks(blend::LerpInt(a.numStreaks_, b.numStreaks_, t));
  SetNumSecs(blend::LerpInt(a.numSecs_, b.numSecs_, t));
  // Each new value rebuilds the circle tables, so a blend between different resolutions does that
  // work repeatedly.
  SetResolution(blend::LerpInt(a.resolution_, b.resolution_, t));
  SetSqueeze(blend::Lerp(a.squeeze_, b.squeeze_, t));
  SetStreakWidth(blend::Lerp(a.streakWidth_, b.streakWidth_, t));
  SetStreakAngle(blend::Lerp(a.streakAngle_, b.streakAngle_, t));
  SetAutoZTest(blend::LerpBool(a.autoZTest_, b.autoZTest_, t));
  Dynamic = blend::LerpBool(a.Dynamic, b.Dynamic, t);
  SetVisible(blend::LerpBool(a.Visible(), b.Visible(), t));
  // A set of elements has no middle, so it switches as a whole: at exactly 0.5 it is still a's.
  SetElements(t > 0.5f ? b.elements_ : a.elements_);
  glow_->Lerp(*a.glow_, *b.glow_, t);
  ring_->Lerp(*a.ring_, *b.ring_, t);
  streaks_->Lerp(*a.streaks_, *b.streaks_, t);
  rays_->Lerp(*a.rays_, *b.rays_, t);
  secondaries_->Lerp(*a.secondaries_, *b.secondaries_, t);
}

// ---------------------------------------------------------------------------
// TKRTTextureLensFlare: settings

namespace {

// Picture names from flare files, Moon files and records of others: only
// names inside the game's data tree are opened.
void KeepInDataTree(TKRTTexture& texture) {
  texture.OnTextureNeeded = [](TObject*, std::string& name) {
    // The name is passed by reference, so the checked one replaces it. An empty name stays empty.
    if (!name.empty()) name = DataTreeFileName(name, "A lens-flare picture");
  };
}

}  // namespace

TKRTTextureLensFlare::TKRTTextureLensFlare(TComponent* owner) : TKRTBaseSceneObject(owner) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  Scales = FlareScaleDefaults;
  // Gives a new flare a layout of its own, with a seed from 465 to 2464, until SetSeed or a
  // definition file sets another.
  seed_ = 465 + envrandom::RandomInt(2000);
  for (auto& image : images_) {
    // Each picture slot owns its texture for the flare's whole life, so the other methods use the
    // slots without a null test.
    image = std::make_unique<TKRTTexture>(this);
    KeepInDataTree(*image);
  }
}

TKRTTextureLensFlare::~TKRTTextureLensFlare() = default;

void TKRTTextureLensFlare::SetSize(int32_t value) {
  size_ = value;
  // Unlike TKRTLensFlare::SetSize this jumps to the full size, even for an unchanged value;
  // DrawGeometry then shrinks the flare if it is covered.
  currentSize_ = float(value);
  MarkStructureChanged();
}

void TKRTTextureLensFlare::SetSeed(int32_t value) {
  if (value != seed_) seed_ = value, MarkStructureChanged();
}

void TKRTTextureLensFlare::SetNumSecs(int32_t value) {
  value = std::clamp(value, 0, MaxCount);
  if (value != numSecs_) numSecs_ = value, MarkStructureChanged();
}

void TKRTTextureLensFlare::SetAutoZTest(bool value) {
  if (value != autoZTest_) autoZTest_ = value, MarkStructureChanged();
}

// Copies into the slot's own texture, so the argument need not outlive the call.
void TKRTTextureLensFlare::SetImage(TImage which, const TKRTTexture& texture) { images_[which]->Assign(&texture); }

namespace {

// Whether the image names a picture file: the names are looked at where
// they are kept, since ResourceFileName copies the name, and this is asked
// for every picture of every frame. References are followed a few steps.
bool NamesPictureFile(const TKRTTextureImage* image) {
  // The limit ends the walk even when references point back at each other.
  for (int hops = 0; hops < 8; ++hops) {
    if (auto* reference = dynamic_cast<const TKRTRefTextureImage*>(image))
      image = reference->ReferencedImage;
    else
      break;
  }
  // A null image fails both casts and gives false, so a reference that leads nowhere is harmless
  // here.
  if (auto* picture = dynamic_cast<const TKRTPicFileImage*>(image)) return !picture->PictureFileName().empty();
  if (auto* dds = dynamic_cast<const TKRTDDSImage*>(image)) return !dds->DDSFileName().empty();
  return false;
}

}  // namespace

bool TKRTTextureLensFlare::Drawable(TImage which) const {
  const TKRTTexture& texture = *images_[which];
  if (!texture.Enabled()) return false;
  const TKRTTextureImage* image = texture.Image();
  // A named file is enough, and the image is then not asked for its width. Pictures without a file
  // count once they have a width.
  return image && (NamesPictureFile(image) || image->GetWidth() > 0);
}

// Takes the texture handles ahead of the first drawing, for the slots DrawQuad would accept.
void TKRTTextureLensFlare::PrecacheTextures() {
  for (size_t i = 0; i < images_.size(); ++i)
    if (Drawable(TImage(i))) images_[i]->AcquireHandle();
}

// ---------------------------------------------------------------------------
// TKRTTextureLensFlare: frame steps and drawing

void TKRTTextureLensFlare::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseSceneObject::ProgressFrame(times);
  deltaTime_ = times.DeltaTime;
  newTime_ = times.NewTime;
}

void TKRTTextureLensFlare::DrawQuad(TRenderContextInfo& ctx, TImage which, float x, float y, float halfX, float halfY) {
  // Empty or disabled slots are skipped here, so the callers can ask for each picture without
  // testing it.
  if (!Drawable(which)) return;
  TKRTTexture& texture = *images_[which];
  texture.BindForRender(ctx);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  // The sizes are half extents: a halfX of 50 makes a quad 100 pixels wide.
  glVertex2f(x - halfX, y - halfY);
  glTexCoord2f(1, 0);
  glVertex2f(x + halfX, y - halfY);
  glTexCoord2f(1, 1);
  glVertex2f(x + halfX, y + halfY);
  glTexCoord2f(0, 1);
  glVertex2f(x - halfX, y + halfY);
  glEnd();
  texture.UnbindAfterRender(ctx);
}

void TKRTTextureLensFlare::PreRender(TRenderContextInfo& ctx) {
  TFlareView view;
  if (!FlareScreenPoint(*this, ctx, view)) return;
  // The offsets are pixels added after projection. They come before the occlusion test, so the
  // pixel tested is the one where the picture stands; DrawGeometry must add the same offsets.
  view.Point.x += Scales[fsOffsetX];
  view.Point.y += Scales[fsOffsetY];
  screen_ = view.Point;
  if (!view.InView) {
    inView_ = false;
    notOccluded_ = false;
    occlusion_.Forget();
    return;
  }
  inView_ = true;
  // Without the test, a flare in view counts as uncovered.
  notOccluded_ = autoZTest_ ? NotCovered(occlusion_, view, true) : true;
  const float r = currentSize_;
  // TTexturedBlending needs the state cache, so nothing is drawn without one.
  if (r <= 0 || !ctx.StateCache) return;
  TScreenSpace space(view);
  TSeededLayout layout(seed_);
  TTexturedBlending additive(*ctx.StateCache);
  const TVec3f& p = view.Point;
  const auto& s = Scales;
  DrawQuad(ctx, imGlowSec, p.x, p.y, r * s[fsGlowSecScaleX], r * s[fsGlowSecScaleY]);
  // Tested once before the loop, so an empty slot costs no random draws.
  if (Drawable(imSecondaries))
    for (int32_t k = 0; k < numSecs_; ++k) {
      const float place = AxisPlace();
      // Half sizes from 0.1 to just under 0.6 of r: at r = 50, from 5 to almost 30 pixels. The
      // place is drawn first, and this order is part of the layout.
      const float q = envrandom::Random() * 0.5f + 0.1f;
      DrawQuad(ctx, imSecondaries, p.x * place, p.y * place, r * q * s[fsSecondariesScaleX],
               r * q * s[fsSecondariesScaleY]);
    }
  // Six pictures at fixed places on the flare's axis, independent of the seed. Adding n to imSec0
  // needs the six slots to be numbered in a row.
  for (int n = 0; n < 6; ++n)
    DrawQuad(ctx, TImage(imSec0 + n), p.x * s[size_t(FlareSecMulX(n))], p.y * s[size_t(FlareSecMulY(n))],
             r * s[size_t(FlareSecScaleX(n))], r * s[size_t(FlareSecScaleY(n))]);
}

void TKRTTextureLensFlare::DrawGeometry(TRenderContextInfo& ctx) {
  TFlareView view;
  if (!FlareScreenPoint(*this, ctx, view)) return;
  view.Point.x += Scales[fsOffsetX];
  view.Point.y += Scales[fsOffsetY];
  screen_ = view.Point;
  if (!inView_ && currentSize_ == 0) return;
  const float full = float(size_);
  // Below 1 the flare switches at once, which also keeps the division in the other branch away
  // from zero.
  if (InterpTime < 1) {
    currentSize_ = notOccluded_ ? full : 0;
  } else {
    // The interval is in thousandths of the frame time's unit: a delta of 0.03 with 300 gives a
    // tenth of the full size, so growing takes ten frames.
    const float step = float(deltaTime_ * 1000 / InterpTime) * full;
    if (notOccluded_ && currentSize_ < full) currentSize_ += step;
    if (!notOccluded_ && currentSize_ > 0) currentSize_ -= step;
    // Removes the overshoot of the last step in either direction.
    currentSize_ = std::max(std::min(currentSize_, full), 0.0f);
  }
  const float r = currentSize_;
  // The size has been stepped by now, so it keeps moving even on a frame that cannot draw.
  if (r <= 0 || !ctx.StateCache) return;
  TScreenSpace space(view);
  TSeededLayout layout(seed_);
  TTexturedBlending additive(*ctx.StateCache);
  const TVec3f& p = view.Point;
  const auto& s = Scales;
  DrawQuad(ctx, imGlow, p.x, p.y, r * s[fsGlowScaleX], r * s[fsGlowScaleY]);
  DrawQuad(ctx, imRays, p.x, p.y, r * s[fsRaysScaleX], r * s[fsRaysScaleY]);
  // The ring has its own place on the axis: with the default factor 1.1 and the flare 200 pixels
  // out, it stands at 220.
  DrawQuad(ctx, imRing, p.x * s[fsRingMulX], p.y * s[fsRingMulY], r * s[fsRingScaleX], r * s[fsRingScaleY]);
}

// ---------------------------------------------------------------------------
// TKRTTextureLensFlare: copies and blends

void TKRTTextureLensFlare::Assign(const TPersistent* source) {
  auto* other = dynamic_cast<const TKRTTextureLensFlare*>(source);
  if (!other) return TKRTBaseSceneObject::Assign(source);
  SetSize(other->size_);
  SetSeed(other->seed_);
  SetNumSecs(other->numSecs_);
  SetAutoZTest(other->autoZTest_);
  InterpTime = other->InterpTime;
  // The pictures are copied slot by slot into this flare's own textures, so the two flares share
  // no texture object.
  for (size_t i = 0; i < images_.size(); ++i) images_[i]->Assign(other->images_[i].get());
  Scales = other->Scales;
  SetVisible(other->Visible());
}

void TKRTTextureLensFlare::Blend(const TKRTTextureLensFlare& a, const TKRTTextureLensFlare& b, bool switchImages,
                                 float t) {
  SetSize(blend::LerpInt(a.size_, b.size_, t));
  SetSeed(blend::LerpInt(a.seed_, b.seed_, t));
  SetNumSecs(blend::LerpInt(a.numSecs_, b.numSecs_, t));
  SetAutoZTest(blend::LerpBool(a.autoZTest_, b.autoZTest_, t));
  SetVisible(blend::LerpBool(a.Visible(), b.Visible(), t));
  if (switchImages) {
    // In the default rounding mode 0.5 rounds to 0, so the pictures are a's up to and including
    // one half and b's beyond. The caller's flag keeps this copying out of the steps that do not
    // need it.
    const TKRTTextureLensFlare& from = std::nearbyint(t) != 0 ? b : a;
    for (size_t i = 0; i < images_.size(); ++i) images_[i]->Assign(from.images_[i].get());
  }
  for (size_t i = 0; i < Scales.size(); ++i) Scales[i] = blend::Lerp(a.Scales[i], b.Scales[i], t);
}

// ---------------------------------------------------------------------------
// Definition files

bool LoadLensFlareDefinition(const TKRTParserStruct& root, TKRTLensFlare& flare, TKRTTextureLensFlare& textured) {
  // A missing key sets the default given here instead of keeping the flare's value, so loading
  // into a used flare resets these settings.
  flare.SetSize(root.ReadInteger("size", 50));
  flare.SetSeed(root.ReadInteger("seed", 50));
  flare.SetSqueeze(root.ReadSingle("squeeze", 1));
  flare.SetNumStreaks(root.ReadInteger("numstreaks", 4));
  flare.SetStreakWidth(root.ReadSingle("streakwidth", 1));
  flare.SetStreakAngle(root.ReadSingle("streakangle", 0));
  flare.SetNumSecs(root.ReadInteger("numsecs", 4));
  flare.SetResolution(root.ReadInteger("resolution", 640));
  flare.SetAutoZTest(root.ReadBoolean("autoztest", true));
  flare.FlareIsNotOccluded = root.ReadBoolean("flareisnotoccluded", true);
  // Starts empty, so a file without the "flareelement" node turns all elements off. Name i sets
  // bit i: the third name gives 4, which ties the order of the names to the element bits.
  TFlareElements elements = 0;
  if (const TKRTParserStruct* node = root.FindPath("flareelement"))
    for (size_t i = 0; i < std::size(TFlareElementNames); ++i)
      if (node->ReadBoolean(TFlareElementNames[i], false)) elements |= TFlareElements(1u << i);
  flare.SetElements(elements);
  flare.Dynamic = root.ReadBoolean("dynamic", true);
  flare.SetVisible(root.ReadBoolean("visible", true));
  // A missing gradient node leaves that gradient's colours as they were, unlike the plain keys
  // above.
  flare.GlowGradient().LoadFromNode(root.FindPath("glowgradient"));
  flare.RingGradient().LoadFromNode(root.FindPath("ringgradient"));
  flare.StreaksGradient().LoadFromNode(root.FindPath("streaksgradient"));
  flare.RaysGradient().LoadFromNode(root.FindPath("raysgradient"));
  flare.SecondariesGradient().LoadFromNode(root.FindPath("secondariesgradient"));

  // Both flares are described in one document; the prefix keeps these keys apart from those of the
  // procedural flare.
  textured.SetSize(root.ReadInteger("texturedsize", 50));
  textured.SetSeed(root.ReadInteger("texturedseed", 50));
  textured.SetNumSecs(root.ReadInteger("texturednumsecs", 4));
  textured.SetAutoZTest(root.ReadBoolean("texturedautoztest", true));
  textured.SetVisible(root.ReadBoolean("texturedvisible", true));
  using I = TKRTTextureLensFlare;
  // Ties each picture's node name to its slot; the numbered ones count up from imSec0.
  static constexpr std::pair<const char*, I::TImage> kImages[] = {{"imgglow", I::imGlow},
                                                                  {"imgglowsec", I::imGlowSec},
                                                                  {"imgrays", I::imRays},
                                                                  {"imgsecondaries", I::imSecondaries},
                                                                  {"imgsec0", I::TImage(I::imSec0)},
                                                                  {"imgsec1", I::TImage(I::imSec0 + 1)},
                                                                  {"imgsec2", I::TImage(I::imSec0 + 2)},
                                                                  {"imgsec3", I::TImage(I::imSec0 + 3)},
                                                                  {"imgsec4", I::TImage(I::imSec0 + 4)},
                                                                  {"imgsec5", I::TImage(I::imSec0 + 5)}};
  // A slot whose node is missing keeps the picture it had.
  for (const auto& [key, which] : kImages)
    if (const TKRTParserStruct* node = root.FindPath(key)) textured.Image(which).LoadFromParser(node);
  for (size_t i = 0; i < FlareScaleKeys.size(); ++i)
    textured.Scales[i] = root.ReadSingle(FlareScaleKeys[i], FlareScaleDefaults[i]);
  textured.InterpTime = root.ReadInteger("InterpolationTime", 300);

  const bool lensFlareTextured = root.ReadBoolean("lensflaretextured", true);
  // These two calls come last and settle the visibility, so exactly one of the two flares is
  // visible after loading.
  textured.SetVisible(lensFlareTextured);
  flare.SetVisible(!lensFlareTextured);
  return lensFlareTextured;
}

// Returns whether a definition was read. On false neither the flares nor lensFlareTextured have
// been touched, so the caller's values still hold.
bool LoadLensFlareDefinitionFile(const std::string& name, TKRTLensFlare& flare, TKRTTextureLensFlare& textured,
                                 bool& lensFlareTextured) {
  if (name.empty() || !FileStreamExists(name)) return false;
  TKRTParserEx document;
  // A document without sections is refused here, because section 0 is used below without a further
  // test.
  if (!document.LoadFromFile(name) || document.SectionCount() == 0) return false;
  document.Saving = false;
  lensFlareTextured = LoadLensFlareDefinition(*document.GetSection(0), flare, textured);
  return true;
}

}  // namespace engine
