/*
 * Grows, ages and draws polyline trails that follow scene objects. Binding an effect leads to
 * EffectAdded, which makes a trail and copies the manager's settings plus random offsets into it.
 * ProgressFrame then moves each head, ages the points through the presets and frees trails that
 * have ended. For drawing, the renderer first sets its camera axes, then brackets DrawParticle
 * with BeginDraw and EndDraw. Points are borrowed from one pool per manager and handed back, so a
 * trail must not outlive its manager.
 */
#include "effects/tracer/tracer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/rotations.h"
#include "base/maths/seededrandom.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/materiallibrary.h"

namespace engine {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Keeps the sign, since trunc rounds toward zero: 1.25 gives 0.25 and -1.25 gives -0.25. Phases
// and offsets therefore stay between -1 and 1, not between 0 and 1.
float Frac(float x) { return x - std::trunc(x); }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
TVector4f Lerp4(const TVector4f& a, const TVector4f& b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t), Lerp(a.w, b.w, t)};
}
TVector4f Add4(const TVector4f& a, const TVector4f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

// Unit vector and length from a to b; (1, 0, 0) for a length of 0.
float Toward(const TVec3f& a, const TVec3f& b, TVec3f& direction) {
  const TVec3f d = Vec3fSub(b, a);
  const float length = Vec3fLength(d);
  direction = length > 0 ? Vec3fScale(d, 1 / length) : TVec3f{1, 0, 0};
  return length;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXTracerFXLifePreset

void TXTracerFXLifePreset::Reset() { *this = {{0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0}; }

// Meant for a trail's own copy of the dispersion preset. The rotations are left alone because
// AddPoint uses them as ranges and makes fresh draws for each point.
void TXTracerFXLifePreset::Randomize() {
  const float r = CosmeticRandomFloat();
  Color = {Color.x * r, Color.y * r, Color.z * r, Color.w * r};
  for (float* v : {&LifeTime, &MatTileLength, &TraceSize, &WaveLength, &Amplitude}) *v *= CosmeticRandomFloat();
}

bool TXTracerFXLifePreset::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return false;
  // A fresh preset supplies the fallbacks, so a missing key goes back to the type's default rather
  // than keeping the value this object had before.
  const TXTracerFXLifePreset d;
  node->ReadColor("Color", d.Color, Color, 4);
  LifeTime = node->ReadSingle("LifeTime", d.LifeTime);
  MatTileLength = node->ReadSingle("MatTileLength", d.MatTileLength);
  TraceSize = node->ReadSingle("TraceSize", d.TraceSize);
  WaveLength = node->ReadSingle("WaveLength", d.WaveLength);
  Amplitude = node->ReadSingle("Amplitude", d.Amplitude);
  ScaleRotation = node->ReadSingle("ScaleRotation", d.ScaleRotation);
  Rotation = node->ReadSingle("Rotation", d.Rotation);
  return true;
}

void TXTracerFXLifePreset::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  node->WriteColor("Color", Color, 4);
  node->WriteSingle("LifeTime", LifeTime);
  node->WriteSingle("MatTileLength", MatTileLength);
  node->WriteSingle("TraceSize", TraceSize);
  node->WriteSingle("WaveLength", WaveLength);
  node->WriteSingle("Amplitude", Amplitude);
  node->WriteSingle("ScaleRotation", ScaleRotation);
  node->WriteSingle("Rotation", Rotation);
}

// ---------------------------------------------------------------------------
// TXTracerParticle

TXTracerParticle::TXTracerParticle(TXTracerFXManager& manager) : manager_(manager) {}

TXTracerParticle::~TXTracerParticle() {
  // Clears the effect's pointer to this trail before the trail goes; otherwise the effect would
  // keep a dangling particle_.
  Detach();
  manager_.ReleasePoints(points_);
}

// Cuts both directions of the link together, so neither side can point at the other alone. A
// second call finds effect_ null and does nothing.
void TXTracerParticle::Detach() {
  if (!effect_) return;
  effect_->particle_ = nullptr;
  effect_ = nullptr;
}

// Hands the point back before erasing its slot, as the pointer is lost afterwards. Erasing shifts
// the later points down and keeps them in age order, so loops that call this have to run
// backwards.
void TXTracerParticle::ReleasePointAt(size_t index) {
  manager_.ReleasePoint(points_[index]);
  points_.erase(points_.begin() + std::ptrdiff_t(index));
}

void TXTracerParticle::AddPoint(const TVec3f& position, float age) {
  // A pooled point still carries values from its former trail, so the fields that ageing and
  // drawing read are set here. DrawnPosition and DrawnColor are left, because quad mode writes
  // them before it reads them.
  TXTracerFXPoint* point = manager_.NewPoint();
  point->Position = position;
  point->Age = age;
  point->PresetIndex = 0;
  // Two separate statements fix the order of the draws; inside one expression C++ would leave it
  // open.
  const float r1 = CosmeticRandomFloat();
  const float r2 = CosmeticRandomFloat();
  point->Rotation = r1 * Dispersion.Rotation + (r2 - 0.5f) * Dispersion.ScaleRotation;
  point->Direction = {1, 0, 0};
  // The newest point has no successor, so its length is 0. DrawParticle relies on this: its
  // running distance starts at 0 on the head.
  point->Length = 0;
  if (!points_.empty()) {
    TXTracerFXPoint* last = points_.back();
    last->Length = Toward(last->Position, position, last->Direction);
  }
  points_.push_back(point);
}

// Moves the head to the owner, adds points once the head is more than MinStep from the last fixed
// point, then ages the points and recomputes the centre. The last point in the list is the moving
// head and the one before it is the fixed anchor.
bool TXTracerParticle::ProgressParticle(const TKRTProgressTimes& times) {
  const float dt = float(times.DeltaTime);
  Phase = Frac(dt * Frequency + Phase);
  TextureOffset = Frac(dt * ScrollSpeed + TextureOffset);
  const int32_t presets = manager_.PresetCount();
  if (effect_) {
    // An attached trail without presets drops its points but stays alive, so it can grow again
    // once presets are added. A detached one ends instead. Either way the code below runs with at
    // least one preset, which its modulo needs.
    if (presets == 0) {
      manager_.ReleasePoints(points_);
      Centre = {0, 0, 0};
      return true;
    }
    TKRTBaseSceneObject* owner = effect_->GetOrigin();
    const TVec3f head = Vec3fAdd(owner ? owner->AbsolutePosition().xyz() : TVec3f{0, 0, 0}, Offset);
    const size_t n = points_.size();
    if (n >= 2) {
      TXTracerFXPoint& a = *points_[n - 2];
      TXTracerFXPoint& b = *points_[n - 1];
      const float before = Vec3fDistance(b.Position, a.Position);
      const float m = a.Length = Toward(a.Position, head, a.Direction);
      // Keeps the texture and the wave fixed along the ground while the
      // head moves.
      const TXTracerFXLifePreset& first = manager_.PresetMod(0);
      // The draw starts at TextureOffset on the head and adds length / tile going back, so a
      // longer last segment would push the older coordinates along. With a tile length of 2 and a
      // segment grown from 1 to 1.5, the offset drops by 0.25 while the draw adds 0.25 more. Where
      // the draw uses the same tile length, the two cancel.
      if (first.MatTileLength != 0) TextureOffset -= (m - before) / first.MatTileLength;
      if (first.WaveLength != 0) Phase -= (m - before) / first.WaveLength;
      // Within MinStep the existing head is just dragged along and kept young, so a slow or
      // resting object doesn't pile up points.
      if (m <= MinStep) {
        b.Position = head;
        b.Age = 0;
      } else if (manager_.AutoDivide && MinStep > 0) {
        b.Position = Vec3fAdd(a.Position, Vec3fScale(a.Direction, MinStep));
        b.Age = a.Age;
        const TVec3f from = b.Position;
        const float ageFrom = a.Age;
        // This branch has m above MinStep, so k is at least 1 and the divisions by k are sound.
        // The cap is applied before the cast, which keeps a huge jump inside the integer range.
        // With MinStep 1 and m 3.5, the old head goes to distance 1 and k = 3 new points follow at
        // about 1.83, 2.67 and 3.5, the last one on the new head.
        const int32_t k = int32_t(std::min(std::trunc(m / MinStep), float(kMaxTracerPoints)));
        for (int32_t i = 0; i < k; ++i)
          AddPoint(Vec3fLerp(from, head, float(i + 1) / float(k)), Lerp(ageFrom, 0, float(i) / float(k)));
      } else {
        // The old head is fixed here as the next anchor, and a new point on the same spot takes
        // over as the moving head.
        b.Position = head;
        b.Age = 0;
        AddPoint(head, 0);
      }
    } else {
      // With fewer than two points there is no segment to stretch yet, so a starting trail gains
      // one point per step until it has an anchor and a head.
      AddPoint(head, 0);
    }
  } else if (points_.size() < 2 || presets == 0) {
    return false;
  }
  while (int32_t(points_.size()) > std::max(MaxPoints, 0)) ReleasePointAt(0);
  // Repeating needs a live effect. A detached trail must run out of presets even with Repeatable
  // on, or it would never shrink below two points and be freed.
  const bool cycle = manager_.Repeatable && effect_;
  // Backwards, because ReleasePointAt erases from the list being walked.
  for (size_t i = points_.size(); i-- > 0;) {
    TXTracerFXPoint& p = *points_[i];
    const float life = manager_.PresetMod(p.PresetIndex).LifeTime;
    // Age is a fraction of this span, not seconds: with a life of 2, a dispersion of 0.5 and a
    // step of 0.5, a point gains 0.2. A life or span that isn't positive sets the age just above
    // 1, so the point leaves that preset in this very step.
    const float span = life + Dispersion.LifeTime;
    if (life > 0 && span > 0)
      p.Age += dt / span;
    else
      p.Age = 1.00001f;
    if (p.Age > 1) {
      // Wrapping to 0 means that the last preset is over: with three presets, 2 becomes 0 and the
      // point is released or, when cycling, starts again. Otherwise the age restarts at 0 and any
      // excess over 1 is dropped, so a point passes at most one preset per step.
      p.PresetIndex = (p.PresetIndex + 1) % presets;
      if (p.PresetIndex == 0 && !cycle)
        ReleasePointAt(i);
      else
        p.Age = 0;
    }
  }
  TVec3f sum{0, 0, 0};
  for (const TXTracerFXPoint* p : points_) sum = Vec3fAdd(sum, p->Position);
  Centre = points_.empty() ? TVec3f{0, 0, 0} : Vec3fScale(sum, 1 / float(points_.size()));
  return true;
}

// Uses the centre stored by the last ProgressParticle, so the distance reflects the trail as of
// that step.
void TXTracerParticle::UpdateCameraDistance(const TRenderContextInfo& ctx) {
  CameraDistance = Vec3fDistance(Centre, ctx.CameraPosition.xyz());
}

// Walks from the head back to the oldest point, working out position, colour and width on the way.
// Line and ribbon modes send their vertices during the walk; quad mode only stores the results and
// draws in a second pass, since its order may depend on distance.
void TXTracerParticle::DrawParticle(TRenderContextInfo& ctx, TXTracerFXRenderer& renderer) {
  const TXTracerFXManager& m = manager_;
  const int32_t presets = m.PresetCount();
  const size_t n = points_.size();
  if (n < 2 || presets == 0) return;
  float total = 0;
  for (size_t i = 1; i < n; ++i) total += Vec3fDistance(points_[i - 1]->Position, points_[i]->Position);
  // The wave divides by total, so a trail whose points all coincide is left out. Written as a
  // negation, the test also rejects NaN.
  if (!(total > 0)) return;
  const TTracerFXRenderMode mode = m.FXRenderMode;
  // From here to glEnd OpenGL accepts little beyond vertex data, so line width, blending and
  // material have to be set in BeginDraw. An early return inside this stretch would leave the
  // primitive open.
  glBegin(mode == TTracerFXRenderMode::tfxLineMode        ? GL_LINE_STRIP
          : mode == TTracerFXRenderMode::tfxBillboardMode ? GL_TRIANGLE_STRIP
                                                          : GL_TRIANGLES);
  const TVec3f eye = ctx.CameraPosition.xyz();
  // Calling an empty std::function throws, so the flag alone isn't enough.
  const bool rayCast = m.RayCast && m.RayCastFunction;
  auto ground = [&](TVec3f& p) {
    if (rayCast) m.RayCastFunction(p.x, p.z, p.y);
  };
  // Distance from the head, measured along the trail. Each point's Length reaches to its newer
  // neighbour, so adding it while walking back gives the distance at that point.
  float dist = 0;
  float v = TextureOffset;
  float wave = Phase * 2 * kPi;
  TVec3f prev;
  Vec3fDirectionTo(points_[n - 1]->Position, points_[n - 2]->Position, prev);
  bool flip = true;
  TVec3f d{1, 0, 0};
  for (size_t i = n; i-- > 0;) {
    TXTracerFXPoint& p = *points_[i];
    const TXTracerFXLifePreset& cur = m.PresetMod(p.PresetIndex);
    // The index wraps, so points in the last preset blend toward the first one. With a single
    // preset both ends are the same and the values stay constant.
    const TXTracerFXLifePreset& next = m.PresetMod(p.PresetIndex + 1);
    // Blends one field by age and adds the trail's own dispersion: 1 to 3 at age 0.25 with a
    // dispersion of 0.1 gives 1.6.
    auto value = [&](float TXTracerFXLifePreset::*field) {
      return Lerp(cur.*field, next.*field, p.Age) + Dispersion.*field;
    };
    dist += p.Length;
    TVec3f toEye;
    Vec3fDirectionTo(p.Position, eye, toEye);
    // A camera factor of 0 uses the manager's up vector alone, and 1 turns the surface fully
    // toward the camera.
    const TVec3f normal = Vec3fNormalize(Vec3fLerp(m.UpVector(), toEye, m.UpVectorCameraFactor()));
    // The oldest point keeps the direction and flip of the point before it in this walk, so the
    // last ribbon segment ends with an unchanged direction.
    if (i > 0) {
      d = p.Direction;
      if (Vec3fLength(d) > 0 && Vec3fLength(prev) > 0) flip = Vec3fDot(d, prev) > 0;
      prev = d;
    }
    // Swapping the operands negates the cross product, which mirrors the side vector where the
    // trail turns back by 90 degrees or more. The result isn't normalised: a ribbon gets narrower
    // as its direction nears the normal.
    TVec3f side = flip ? Vec3fCross(normal, d) : Vec3fCross(d, normal);
    const float waveLength = value(&TXTracerFXLifePreset::WaveLength);
    TVec3f drawn = p.Position;
    if (waveLength != 0) {
      // One wavelength of travel adds a full turn: a length of 0.5 at wavelength 2 adds a quarter
      // turn.
      wave += p.Length * 2 * kPi / waveLength;
      // The sine is an envelope over the whole trail, 0 at the head and at full length and 1
      // halfway, so the swing dies out toward both ends and the head stays on its object.
      const float swing = std::cos(wave) * std::sin(dist / total * kPi) * value(&TXTracerFXLifePreset::Amplitude);
      drawn = Vec3fAdd(p.Position, Vec3fScale(side, swing));
    }
    TVector4f color = Add4(Lerp4(cur.Color, next.Color, p.Age), Dispersion.Color);
    // The fades: a fade of length 0 is no fade (the start fade could
    // otherwise divide by zero once an AutoDivide step let dist pass total).
    if (m.SmoothAlphaEndLength > 0 && dist < m.SmoothAlphaEndLength) {
      // Runs from 0 at the head to 1 where the fade ends. The smooth colour's fourth component
      // sets how strongly it tints, not its opacity. With a fade length of 4 and dist 1, t is
      // 0.25: a quarter of the point's colour, three quarters of the tinted one. The alpha then
      // becomes t itself, replacing the preset's alpha.
      const float t = dist / m.SmoothAlphaEndLength;
      const TVector4f e = Lerp4(color, m.SmoothEndColor, m.SmoothEndColor.w);
      color = Lerp4(color, e, t);
      color.w = t;
    }
    if (m.SmoothAlphaStartLength > 0 && total - m.SmoothAlphaStartLength < dist) {
      // The same fade at the oldest end: total 10, fade length 4 and dist 9 give 0.25. Where both
      // fades overlap, this one works on the already faded colour and its alpha wins.
      const float t = (total - dist) / m.SmoothAlphaStartLength;
      const TVector4f e = Lerp4(color, m.SmoothStartColor, m.SmoothStartColor.w);
      color = Lerp4(color, e, t);
      color.w = t;
    }
    switch (mode) {
      case TTracerFXRenderMode::tfxLineMode:
        glColor4fv(&color.x);
        ground(drawn);
        glVertex3fv(&drawn.x);
        break;
      case TTracerFXRenderMode::tfxBillboardMode: {
        glColor4fv(&color.x);
        glNormal3fv(&normal.x);
        // Both edges are offset by the full side vector, so a ribbon is up to twice TraceSize
        // wide, whereas a quad is TraceSize wide.
        side = Vec3fScale(side, value(&TXTracerFXLifePreset::TraceSize));
        TVec3f l = Vec3fAdd(drawn, side), r = Vec3fSub(drawn, side);
        const float tile = value(&TXTracerFXLifePreset::MatTileLength);
        if (tile != 0) v += p.Length / tile;
        // Each edge gets its own ground height, so the ribbon can tilt with a slope across its
        // width.
        ground(l);
        ground(r);
        MappedTexCoord2f(0, v);
        glVertex3fv(&l.x);
        MappedTexCoord2f(1, v);
        glVertex3fv(&r.x);
        break;
      }
      case TTracerFXRenderMode::tfxQuadMode:
        p.DrawnPosition = drawn;
        p.DrawnColor = color;
        break;
    }
  }
  if (mode == TTracerFXRenderMode::tfxQuadMode) {
    // Shared by the manager's trails to reuse its capacity. Its contents are only good within this
    // call, so two trails of one manager can't be drawn at the same time.
    std::vector<TXTracerFXPoint*>& order = manager_.SortScratch;
    order.assign(points_.begin(), points_.end());
    if (m.InternSorting)
      std::stable_sort(order.begin(), order.end(), [&](const TXTracerFXPoint* a, const TXTracerFXPoint* b) {
        // Sorts nearest first; the loop below runs backwards and so draws the farthest quad first,
        // the order that blending needs. Without InternSorting the same loop goes from newest to
        // oldest.
        return Vec3fDistance(a->DrawnPosition, eye) < Vec3fDistance(b->DrawnPosition, eye);
      });
    for (size_t k = order.size(); k-- > 0;) {
      const TXTracerFXPoint& p = *order[k];
      const TXTracerFXLifePreset& cur = m.PresetMod(p.PresetIndex);
      const TXTracerFXLifePreset& next = m.PresetMod(p.PresetIndex + 1);
      const float half = (Lerp(cur.TraceSize, next.TraceSize, p.Age) + Dispersion.TraceSize) / 2;
      TVec3f rt = Vec3fScale(renderer.Right, half), up = Vec3fScale(renderer.Up, half);
      // The blended Rotation is common to points of equal age and preset, while ScaleRotation
      // multiplies the random value drawn in AddPoint and so sets the points apart.
      const float angle =
          Lerp(cur.Rotation, next.Rotation, p.Age) + Lerp(cur.ScaleRotation, next.ScaleRotation, p.Age) * p.Rotation;
      if (angle != 0) {
        // Turning about the view axis spins the quad in its own plane, so it keeps facing the
        // camera.
        const TMat4f turn = Mat4fMakeRotation(renderer.ViewAxis, angle);
        rt = Vec3fTransformDirection(rt, turn);
        up = Vec3fTransformDirection(up, turn);
      }
      const TVec3f& c = p.DrawnPosition;
      // Two triangles share the diagonal from c00 to c11, which is why those corners are sent
      // twice. The first texture coordinate runs along the up axis and the second along the right
      // axis.
      const TVec3f c00 = Vec3fSub(Vec3fSub(c, rt), up), c01 = Vec3fAdd(Vec3fSub(c, rt), up);
      const TVec3f c11 = Vec3fAdd(Vec3fAdd(c, rt), up), c10 = Vec3fSub(Vec3fAdd(c, rt), up);
      glColor4fv(&p.DrawnColor.x);
      MappedTexCoord2f(0, 0);
      glVertex3fv(&c00.x);
      MappedTexCoord2f(1, 0);
      glVertex3fv(&c01.x);
      MappedTexCoord2f(1, 1);
      glVertex3fv(&c11.x);
      MappedTexCoord2f(0, 0);
      glVertex3fv(&c00.x);
      MappedTexCoord2f(1, 1);
      glVertex3fv(&c11.x);
      MappedTexCoord2f(0, 1);
      glVertex3fv(&c10.x);
    }
  }
  glEnd();
}

// ---------------------------------------------------------------------------
// TXTracerFXManager

TXTracerFXManager::TXTracerFXManager(TComponent* owner)
    : TXPFXManager(owner), material_(std::make_unique<TKRTMaterial>(nullptr)) {
  // A new preset starts with a life time of 1, a white colour and other non-zero values, which
  // would be added to every real preset as dispersion.
  DispersionPresset.Reset();
  points_.reserve(kTracerPoolPoints);
  pool_.reserve(kTracerPoolPoints);
  for (int32_t i = 0; i < kTracerPoolPoints; ++i) {
    points_.push_back(std::make_unique<TXTracerFXPoint>());
    // The pool holds plain pointers into objects owned by points_. They stay valid when points_
    // grows, because only the unique_ptrs move.
    pool_.push_back(points_.back().get());
  }
}

TXTracerFXManager::~TXTracerFXManager() {
  SetCadencer(nullptr);
  SetRenderer(nullptr);
  // Has to happen here and not in the member destructors: pool_ is declared after particles_ and
  // so is destroyed first, yet each trail returns its points to the pool as it goes.
  FreeAllParticles();
  ClearPresets();
}

void TXTracerFXManager::SetMaterialLibrary(TKRTMaterialLibrary* library) { material_->SetMaterialLibrary(library); }

// InitParticle copies the limit into a trail, so a change reaches only trails set up afterwards.
void TXTracerFXManager::SetMaxPoints(int32_t value) {
  if (value > kMaxTracerPoints) {
    LogError("Tracer manager \"" + ManagerName + "\": MaxPoints " + std::to_string(value) + " is above " +
             std::to_string(kMaxTracerPoints) + ", kept at " + std::to_string(maxPoints_));
    return;
  }
  maxPoints_ = std::max(value, 0);
}

void TXTracerFXManager::SetUpVector(const TVec3f& value) {
  upVector_ = Vec3fNearlyEquals(value, {0, 0, 0}) ? TVec3f{0, 1, 0} : Vec3fNormalize(value);
}

void TXTracerFXManager::SetUpVectorCameraFactor(float value) { upVectorCameraFactor_ = std::clamp(value, 0.0f, 1.0f); }

// Needs at least one preset, as the modulo would otherwise divide by zero. The remainder keeps the
// sign in C++, so with three presets -1 stays -1 and is lifted to 2.
const TXTracerFXLifePreset& TXTracerFXManager::PresetMod(int32_t index) const {
  const int32_t count = PresetCount();
  int32_t i = index % count;
  if (i < 0) i += count;
  return *presets_[size_t(i)];
}

// The returned pointer survives later insertions, since each preset is allocated on its own.
// Points refer to presets by index, though, so inserting in the middle shifts living points onto a
// different preset.
TXTracerFXLifePreset* TXTracerFXManager::AddPreset(int32_t index) {
  auto preset = std::make_unique<TXTracerFXLifePreset>();
  TXTracerFXLifePreset* result = preset.get();
  if (index >= 0 && index < PresetCount())
    presets_.insert(presets_.begin() + index, std::move(preset));
  else
    presets_.push_back(std::move(preset));
  return result;
}

void TXTracerFXManager::ClearPresets() {
  presets_.clear();
  DispersionPresset.Reset();
}

void TXTracerFXManager::EffectAdded(TXPFXEffect* effect) {
  auto* tracer = dynamic_cast<TXTracerFX*>(effect);
  // The check stops an effect that already has a trail from getting a second one.
  if (tracer && !tracer->particle_) CreateParticle(tracer);
}

void TXTracerFXManager::EffectRemoving(TXPFXEffect* effect) {
  // The trail stays here without its effect and fades out.
  if (auto* tracer = dynamic_cast<TXTracerFX*>(effect))
    if (tracer->particle_) tracer->particle_->Detach();
}

void TXTracerFXManager::AttachEffect(TXTracerFX* effect) {
  if (!effect) return;
  effect->SetManager(this);
  // Draws the random values again but leaves existing points alone. The manager test keeps these
  // settings off a trail that belongs to another manager.
  if (effect->particle_ && &effect->particle_->Manager() == this) InitParticle(*effect->particle_);
}

// Overwrites the effect's link without detaching an earlier trail, so callers have to make sure
// that there is none, as EffectAdded does.
TXTracerParticle* TXTracerFXManager::CreateParticle(TXTracerFX* effect) {
  if (!effect) return nullptr;
  auto particle = std::make_unique<TXTracerParticle>(*this);
  TXTracerParticle* result = particle.get();
  particles_.push_back(std::move(particle));
  result->effect_ = effect;
  effect->particle_ = result;
  InitParticle(*result);
  return result;
}

TXTracerParticle* TXTracerFXManager::AdoptParticle(std::unique_ptr<TXTracerParticle> particle) {
  // A trail's manager is a reference fixed at construction, and its points go back to that
  // manager's pool, so a foreign trail can't be kept. A refused trail is destroyed on return; an
  // accepted one is not run through InitParticle.
  if (!particle || &particle->Manager() != this) return nullptr;
  particles_.push_back(std::move(particle));
  return particles_.back().get();
}

void TXTracerFXManager::InitParticle(TXTracerParticle& particle) {
  particle.MaxPoints = maxPoints_;
  particle.MinStep = MinStep;
  // One draw scales the whole vector, so the start offsets spread along a line and not through a
  // box.
  const float r = CosmeticRandomFloat();
  particle.Offset = Vec3fAdd(Offset, Vec3fScale(DispersionOffset, r));
  particle.ScrollSpeed = CosmeticRandomFloat() * DispersionMatScrollSpeed + MatScrollSpeed;
  particle.Frequency = CosmeticRandomFloat() * DispersionFrequency + Frequency;
  particle.Phase = CosmeticRandomFloat() * DispersionPhaseOffset;
  particle.TextureOffset = CosmeticRandomFloat() * DispersionMatOffset;
  particle.Dispersion = DispersionPresset;
  particle.Dispersion.Randomize();
}

void TXTracerFXManager::FreeAllParticles() { particles_.clear(); }

// Reuses the last returned point and allocates only when the pool is empty. The point comes back
// with its old contents.
TXTracerFXPoint* TXTracerFXManager::NewPoint() {
  if (!pool_.empty()) {
    TXTracerFXPoint* point = pool_.back();
    pool_.pop_back();
    return point;
  }
  points_.push_back(std::make_unique<TXTracerFXPoint>());
  return points_.back().get();
}

// Each point may be returned only once; a duplicate entry would hand the same point to two trails.
void TXTracerFXManager::ReleasePoint(TXTracerFXPoint* point) {
  if (point) pool_.push_back(point);
}

void TXTracerFXManager::ReleasePoints(std::vector<TXTracerFXPoint*>& points) {
  pool_.insert(pool_.end(), points.begin(), points.end());
  points.clear();
}

void TXTracerFXManager::ProgressFrame(const TKRTProgressTimes& times) {
  lastTimes_ = times;
  // Backwards, so that erasing an ended trail doesn't make the loop skip one.
  for (size_t i = particles_.size(); i-- > 0;)
    if (!particles_[i]->ProgressParticle(times)) particles_.erase(particles_.begin() + std::ptrdiff_t(i));
}

// depth carries the current depth mask from one call to the next, which saves a GL call when
// neighbouring trails agree. The caller has to pass the same variable throughout a draw.
void TXTracerFXManager::BeginDraw(TRenderContextInfo& ctx, bool& depth) {
  if (WriteZ != depth) glDepthMask(WriteZ ? GL_TRUE : GL_FALSE);
  materialBound_ = false;
  if (FXRenderMode == TTracerFXRenderMode::tfxLineMode) {
    // Through the state cache where there is one, so that later drawers
    // see what is really on.
    if (TKRTStateCache* cache = ctx.StateCache) {
      cache->EnableState(TKRTGLState::Blend);
      cache->EnableState(TKRTGLState::AlphaTest);
      cache->DisableState(TKRTGLState::Lighting);
    } else {
      glEnable(GL_BLEND);
      glEnable(GL_ALPHA_TEST);
      glDisable(GL_LIGHTING);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Drawn anew on each call, so with a dispersion the line width varies from frame to frame.
    glLineWidth(CosmeticRandomFloat() * DispersionLineWidth + LineWidth);
  } else {
    material_->BindForRender(ctx);
    materialBound_ = true;
  }
  depth = WriteZ;
}

void TXTracerFXManager::EndDraw(TRenderContextInfo& ctx) {
  // Goes by what BeginDraw really bound and not by the render mode, so line mode never unbinds a
  // material.
  if (materialBound_) material_->UnbindAfterRender(ctx);
  materialBound_ = false;
}

// --- Storage

bool TXTracerFXManager::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!node) return false;
  const TKRTParserStruct& n = *node;
  // The presets read below are appended, so the old ones have to go first.
  ClearPresets();
  FXRenderMode = EnumFromName(n.ReadString("FXRenderMode", ""), TTracerFXRenderMode::tfxLineMode);
  material_->SetLibMaterialName(n.ReadString("MaterialName", ""));
  MatScrollSpeed = n.ReadSingle("MatScrollSpeed", 0);
  LineWidth = n.ReadSingle("LineWidth", 1);
  Frequency = n.ReadSingle("Frequency", 0);
  SetMaxPoints(n.ReadInteger("MaxPoints", 20));
  MinStep = n.ReadSingle("MinStep", 1);
  n.ReadAffineVector("Offset", {0, 0, 0}, Offset);
  TVec3f up;
  n.ReadAffineVector("UpVector", {0, 1, 0}, up);
  SetUpVector(up);
  SetUpVectorCameraFactor(n.ReadSingle("UpVectorCameraFactor", 0));
  RayCast = n.ReadBoolean("RayCast", false);
  Repeatable = n.ReadBoolean("Repeatable", false);
  UseSorting = n.ReadBoolean("UseSorting", false);
  InternSorting = n.ReadBoolean("InternSorting", false);
  WriteZ = n.ReadBoolean("WriteZ", false);
  AutoDivide = n.ReadBoolean("AutoDivide", false);
  SmoothAlphaStartLength = n.ReadSingle("SmoothAlphaStartLength", 0);
  SmoothAlphaEndLength = n.ReadSingle("SmoothAlphaEndLength", 0);
  n.ReadColor("SmoothEndColor", {0, 0, 0, 0}, SmoothEndColor);
  n.ReadColor("SmoothStartColor", {0, 0, 0, 0}, SmoothStartColor);
  DispersionMatScrollSpeed = n.ReadSingle("DispersionMatScrollSpeed", 0);
  DispersionFrequency = n.ReadSingle("DispersionFrequency", 0);
  DispersionLineWidth = n.ReadSingle("DispersionLineWidth", 0);
  n.ReadAffineVector("DispersionOffset", {0, 0, 0}, DispersionOffset);
  // Without this node the call returns at once and the dispersion stays all zero from
  // ClearPresets.
  DispersionPresset.LoadFromParser(n.FindPath("DispersionPresset"));
  DispersionPhaseOffset = n.ReadSingle("DispersionPhaseOffset", 0);
  DispersionMatOffset = n.ReadSingle("DispersionMatOffset", 0);
  if (const TKRTParserStruct* list = n.FindPath("Presets"))
    for (int32_t i = 0; i < list->ChildCount(); ++i) AddPreset(-1)->LoadFromParser(list->GetChild(i));
  return true;
}

bool TXTracerFXManager::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!node) return false;
  TKRTParserStruct& n = *node;
  n.WriteString("FXRenderMode", EnumToName(FXRenderMode));
  n.WriteString("MaterialName", material_->LibMaterialName());
  n.WriteSingle("MatScrollSpeed", MatScrollSpeed);
  n.WriteSingle("Frequency", Frequency);
  n.WriteSingle("LineWidth", LineWidth);
  n.WriteInteger("MaxPoints", maxPoints_);
  n.WriteSingle("MinStep", MinStep);
  n.WriteAffineVector("Offset", Offset);
  n.WriteAffineVector("UpVector", upVector_);
  n.WriteSingle("UpVectorCameraFactor", upVectorCameraFactor_);
  n.WriteBoolean("RayCast", RayCast);
  n.WriteBoolean("Repeatable", Repeatable);
  n.WriteBoolean("UseSorting", UseSorting);
  n.WriteBoolean("InternSorting", InternSorting);
  n.WriteBoolean("WriteZ", WriteZ);
  n.WriteBoolean("AutoDivide", AutoDivide);
  n.WriteSingle("SmoothAlphaStartLength", SmoothAlphaStartLength);
  n.WriteSingle("SmoothAlphaEndLength", SmoothAlphaEndLength);
  n.WriteColor("SmoothEndColor", SmoothEndColor);
  n.WriteColor("SmoothStartColor", SmoothStartColor);
  n.WriteSingle("DispersionMatScrollSpeed", DispersionMatScrollSpeed);
  n.WriteSingle("DispersionFrequency", DispersionFrequency);
  n.WriteSingle("DispersionLineWidth", DispersionLineWidth);
  n.WriteAffineVector("DispersionOffset", DispersionOffset);
  DispersionPresset.SaveToParser(n.ForcePath("DispersionPresset"));
  n.WriteSingle("DispersionPhaseOffset", DispersionPhaseOffset);
  n.WriteSingle("DispersionMatOffset", DispersionMatOffset);
  TKRTParserStruct* list = n.ForcePath("Presets");
  for (const auto& preset : presets_) preset->SaveToParser(list->ForcePath("*"));
  return true;
}

void TXTracerFXManager::Assign(const TPersistent* source) {
  const auto* s = dynamic_cast<const TXTracerFXManager*>(source);
  if (!s) {
    TXPFXManager::Assign(source);
    return;
  }
  SetCadencer(s->Cadencer());
  SetRenderer(s->Renderer());
  RayCastFunction = s->RayCastFunction;
  // Destroying the trails also clears particle_ in the effects that had them, so those effects are
  // left without a trail.
  FreeAllParticles();
  ClearPresets();
  // Copies the values into presets of its own, so later edits to one manager don't show in the
  // other.
  for (const auto& preset : s->presets_) *AddPreset(-1) = *preset;
  FXRenderMode = s->FXRenderMode;
  material_->SetMaterialLibrary(s->material_->MaterialLibrary());
  material_->SetLibMaterialName(s->material_->LibMaterialName());
  MatScrollSpeed = s->MatScrollSpeed;
  LineWidth = s->LineWidth;
  Frequency = s->Frequency;
  maxPoints_ = s->maxPoints_;
  MinStep = s->MinStep;
  Offset = s->Offset;
  SetUpVector(s->upVector_);
  SetUpVectorCameraFactor(s->upVectorCameraFactor_);
  RayCast = s->RayCast;
  Repeatable = s->Repeatable;
  UseSorting = s->UseSorting;
  InternSorting = s->InternSorting;
  WriteZ = s->WriteZ;
  AutoDivide = s->AutoDivide;
  SmoothAlphaStartLength = s->SmoothAlphaStartLength;
  SmoothAlphaEndLength = s->SmoothAlphaEndLength;
  SmoothEndColor = s->SmoothEndColor;
  SmoothStartColor = s->SmoothStartColor;
  DispersionMatScrollSpeed = s->DispersionMatScrollSpeed;
  DispersionFrequency = s->DispersionFrequency;
  DispersionLineWidth = s->DispersionLineWidth;
  DispersionOffset = s->DispersionOffset;
  DispersionPhaseOffset = s->DispersionPhaseOffset;
  DispersionMatOffset = s->DispersionMatOffset;
  ManagerName = s->ManagerName;
}

// ---------------------------------------------------------------------------
// TXTracerFX

TXTracerFX::~TXTracerFX() { SetManager(nullptr); }

bool TXTracerFX::SetComputedProperty(std::string_view name, const TPropertyValue& value) {
  const TVector4f* color = std::get_if<TVector4f>(&value);
  if (!color || !SameText(name, "Offset")) return TXPFXEffect::SetComputedProperty(name, value);
  // Without a trail the value is dropped, yet the property still counts as handled. The offset
  // lives on the trail, so InitParticle overwrites it when the trail is restarted.
  if (particle_) particle_->Offset = color->xyz();
  return true;
}

bool TXTracerFX::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  // The caller has to pass a value that already holds a vector; its current type selects this
  // branch.
  TVector4f* color = std::get_if<TVector4f>(&value);
  if (!color || !SameText(name, "Offset")) return TXPFXEffect::GetComputedProperty(name, value);
  // The fourth component stays as the caller had it.
  color->SetXYZ(particle_ ? particle_->Offset : TVec3f{0, 0, 0});
  return true;
}

// ---------------------------------------------------------------------------
// TXTracerFXRenderer

void TXTracerFXRenderer::DrawGeometry(TRenderContextInfo& ctx) {
  const TMat4f view = ctx.ModelViewMatrix ? *ctx.ModelViewMatrix : IdentityMat4f;
  const float* f = view.data();
  // The matrix is stored by columns, so every fourth element forms a row, and the rows of a view
  // rotation are the camera's axes in world space. They must be set before the trails are drawn,
  // as the quads are built from them.
  Right = {f[0], f[4], f[8]};
  Up = {f[1], f[5], f[9]};
  ViewAxis = Vec3fCross(Right, Up);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(f);
  bool depth = true;
  sorted_.clear();
  const std::vector<TXPFXManager*>& managers = Managers();
  for (size_t k = managers.size(); k-- > 0;) {
    // The unchecked cast relies on the list holding tracer managers only, which FamilyType stands
    // for.
    auto* manager = static_cast<TXTracerFXManager*>(managers[k]);
    const auto& particles = manager->Particles();
    if (manager->UseSorting) {
      for (size_t i = particles.size(); i-- > 0;) {
        particles[i]->UpdateCameraDistance(ctx);
        sorted_.push_back(particles[i].get());
      }
      continue;
    }
    manager->BeginDraw(ctx, depth);
    for (size_t i = particles.size(); i-- > 0;) particles[i]->DrawParticle(ctx, *this);
    manager->EndDraw(ctx);
  }
  std::stable_sort(sorted_.begin(), sorted_.end(), [](const TXTracerParticle* a, const TXTracerParticle* b) {
    return a->CameraDistance < b->CameraDistance;
  });
  // Neighbours in the sorted list may belong to different managers, so setup and undoing are done
  // for each trail.
  for (TXTracerParticle* particle : sorted_) {
    TXTracerFXManager& manager = particle->Manager();
    manager.BeginDraw(ctx, depth);
    particle->DrawParticle(ctx, *this);
    manager.EndDraw(ctx);
  }
  // Trails may be freed by the next ProgressFrame, so no pointers to them are kept past the draw.
  sorted_.clear();
  glColor4f(1, 1, 1, 1);
  // depth holds the mask set last; the draw assumes that depth writing was on at the start and
  // leaves it on.
  if (!depth) glDepthMask(GL_TRUE);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace engine
