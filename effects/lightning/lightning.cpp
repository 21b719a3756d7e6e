/*
 * Draws a lightning bolt as overlapping camera-facing discs along a jagged line from an effect's
 * owner to a target point or object. RenderEffect has the manager compute the line anew for each
 * drawing, sorts its points by depth and draws the core discs, then the glow discs. The manager
 * has one point buffer for its effects, so the points belong to the bolt generated last and must
 * be used before the next one is built. The target object is a plain pointer guarded by free
 * notifications; storage keeps its identity instead, which loading resolves to an object again.
 */
#include "effects/lightning/lightning.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/files/log.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/seededrandom.h"
#include "base/maths/vectorgeometry.h"
#include "effects/fountain/fountain.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "render/context/opengl.h"
#include "render/images/color.h"
#include "script/symbols/handles.h"
#include "terrain/space/spacepartition.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTThorFXManager

TKRTThorFXManager::TKRTThorFXManager(TComponent* owner) : TXPFXManager(owner) { points_.assign(64, TVector4f{}); }

// Resizes points_ together with maxPoints_, because GenerateBolt and Subdivide index the buffer by
// that count. A change drops the computed points: the buffer holds zeros until the next
// GenerateBolt. Negative values count as 0, with which no bolt is made.
void TKRTThorFXManager::SetMaxPoints(int32_t value) {
  if (value > kMaxThorPoints) {
    LogError("Lightning manager \"" + ManagerName + "\": MaxPoints " + std::to_string(value) + " is above " +
             std::to_string(kMaxThorPoints) + ", kept at " + std::to_string(maxPoints_));
    return;
  }
  value = std::max(value, 0);
  if (value == maxPoints_) return;
  maxPoints_ = value;
  points_.assign(size_t(value), TVector4f{});
  pointCount_ = std::min(pointCount_, value);
}

// Midpoint displacement for one component (0 is x, 1 is y): the middle of the range gets the mean
// of both end values plus a random offset, then each half is treated the same way. With five
// points the indices are written in the order 2, 1, 3; the outer two keep the zeros GenerateBolt
// filled in, so the bolt's ends stay on its axis.
void TKRTThorFXManager::Subdivide(TKRTBThorFX& effect, int32_t low, int32_t high, float valueLow, float valueHigh,
                                  int component) {
  const int32_t mid = (low + high) / 2;
  // The range's share of the buffer scales the offset, so long stretches bend widely and short
  // ones slightly. With 64 points and Wildness 1, the range 0 to 63 moves its middle by at most
  // 0.49, the range 31 to 63 by at most 0.25.
  const float span = float(high - low) / float(maxPoints_);
  const float v = valueLow + (valueHigh - valueLow) / 2 + (CosmeticRandomFloat() - 0.5f) * span * effect.Wildness;
  // Vibrate shifts the stored point by up to half its value either way, equally at every depth.
  // The recursion passes on v without this shift, so the jitter of one point does not spread to
  // its neighbours.
  points_[size_t(mid)][component] = v + CosmeticRandomFloat() * effect.Vibrate - effect.Vibrate / 2;
  // Decisive for a buffer of two points: there mid is 0, and the copy puts the first point back to
  // the zero of the last. In longer odd ranges the recursion into the upper half writes this index
  // again.
  if ((low + high) % 2 != 0) points_[size_t(high - 1)][component] = points_[size_t(high)][component];
  // A range of neighbours has no point between its ends, which ends the recursion.
  if (mid - low > 1) Subdivide(effect, low, mid, valueLow, v, component);
  if (high - mid > 1) Subdivide(effect, mid, high, v, valueHigh, component);
}

// Builds the bolt along the z axis in the owner's frame, then turns it toward the target.
// pointCount_ is 0 until the last line, so each early return leaves a bolt without points and
// RenderEffect draws no discs.
void TKRTThorFXManager::GenerateBolt(TKRTBThorFX& effect) {
  const int32_t n = maxPoints_;
  std::fill(points_.begin(), points_.end(), TVector4f{0, 0, 0, 0});
  pointCount_ = 0;
  // A bolt needs two points; with fewer the midpoints would fall outside
  // the buffer.
  if (n < 2) return;
  TKRTBaseSceneObject* owner = effect.GetOrigin();
  TVector4f target = effect.Target;
  // A target object takes precedence over the effect's Target, which is used as a local position
  // when there is no object or no owner.
  if (effect.TargetObject() && owner) owner->AbsoluteToLocal(effect.TargetObject()->AbsolutePosition(), target);
  TVec3f t = target.xyz();
  const float length = Vec3fLength(t);
  // A target at the owner's origin gives no direction to turn toward.
  if (!(length > 0)) return;
  // x and y get separate random walks, so the bolt strays in both directions across its axis.
  Subdivide(effect, 0, n - 1, 0, 0, 0);
  Subdivide(effect, 0, n - 1, 0, 0, 1);
  t = Vec3fScale(t, 1 / length);
  // The tilt away from the z axis: a target at (3, 0, 4) has length 5 and t.z 0.8, giving about
  // 36.9 degrees. The clamp matters because rounding can push t.z just past 1, where acos answers
  // NaN.
  const float a = std::acos(std::clamp(t.z, -1.0f, 1.0f));
  const float b = FloatArcTan2(t.x, t.y);
  for (int32_t i = 0; i < n; ++i) {
    TVector4f& p = points_[size_t(i)];
    // The points are spaced length / n apart: with 64 points and a length of 10, point 32 lies at
    // z 5 and the last one at about 9.84.
    float x = p.x, y = p.y, z = float(i) / float(n) * length;
    // The event runs before the rotation, so it sees x and y as the deviation across the bolt and
    // z as the distance along it, and may change all three.
    if (effect.OnCalcPoint) effect.OnCalcPoint(effect, i, x, y, z);
    p = {x, y, z, 0};
    // The tilt about x has to precede the turn about z: while the bolt still runs along z, turning
    // it about z would not change its direction.
    Vec4fRotateAroundInPlaceAlt(p, {1, 0, 0}, a);
    Vec4fRotateAroundInPlaceAlt(p, {0, 0, 1}, b);
  }
  pointCount_ = n;
}

// The point count goes through its setter, so the buffer is resized with it; the computed points
// are not taken over.
void TKRTThorFXManager::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTThorFXManager*>(source)) {
    SetCadencer(other->Cadencer());
    SetMaxPoints(other->maxPoints_);
    SetRenderer(other->Renderer());
    ManagerName = other->ManagerName;
    return;
  }
  TXPFXManager::Assign(source);
}

bool TKRTThorFXManager::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!node) return false;
  // A count above kMaxThorPoints is refused by the setter with a log line; the old count stays and
  // the load still succeeds.
  SetMaxPoints(node->ReadInteger("MaxPoints", 64));
  return true;
}

bool TKRTThorFXManager::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!node) return false;
  node->WriteInteger("MaxPoints", maxPoints_);
  return true;
}

// ---------------------------------------------------------------------------
// TKRTBThorFX

// Hears of the target object's freeing on the effect's behalf (an effect
// is no component).
class TKRTBThorFX::TTargetLink : public TComponent {
 public:
  explicit TTargetLink(TKRTBThorFX& effect) : effect_(effect) {}
  void Notification(TComponent* component, TOperation operation) override {
    // Notices about other components must leave the target alone, hence the comparison. The
    // pointer is cleared directly, since the object is going away and its registration needs no
    // withdrawal through SetTargetObject.
    if (operation == TOperation::opRemove && component && component == effect_.targetObject_)
      effect_.targetObject_ = nullptr;
    TComponent::Notification(component, operation);
  }

 private:
  TKRTBThorFX& effect_;
};

TKRTBThorFX::TKRTBThorFX(TKRTCollection* collection) : TXPFXEffect(collection) {}

TKRTBThorFX::~TKRTBThorFX() {
  // Withdraws the free notification while targetLink_ still exists.
  SetTargetObject(nullptr);
  SetManager(nullptr);
}

// Moves the free notification from the old target to the new one, so the pointer is cleared when
// its object is freed. Writing targetObject_ elsewhere without this step could leave it dangling.
// The link is created with the first real target, as setting null on an effect without one returns
// at once.
void TKRTBThorFX::SetTargetObject(TKRTBaseSceneObject* value) {
  if (value == targetObject_) return;
  if (!targetLink_) targetLink_ = std::make_unique<TTargetLink>(*this);
  if (targetObject_) targetLink_->RemoveFreeNotification(targetObject_);
  targetObject_ = value;
  if (targetObject_) targetLink_->FreeNotification(targetObject_);
}

// Turns a stored identity back into an object. Without an owner that is a game object nothing is
// looked up, and an unsuccessful search clears any earlier target.
void TKRTBThorFX::ResolveTargetObject(bool child, int32_t uniqueId, const std::string& customName,
                                      const std::string& playerName) {
  auto* owner = dynamic_cast<TXGameObject*>(GetOrigin());
  TKRTBaseSceneObject* found = nullptr;
  auto* player = owner ? dynamic_cast<TXPlayer*>(owner->GetGamePlayer()) : nullptr;
  TXSpacePartition* space = player ? player->SpacePartition() : nullptr;
  // Each way in turn while nothing is found: a child by custom name, the
  // partition's unique id, the player's object by custom name.
  if (owner && !customName.empty() && child) found = owner->FindChildByCustomName(customName, true);
  if (owner && !found && uniqueId > 0 && space) found = space->GetObjectByUniqueId(uniqueId);
  if (owner && !found && !customName.empty() && player && player->Players())
    found = player->Players()->FindGameObjectByNames(playerName, customName);
  SetTargetObject(found);
}

// The target goes through its setter so that this effect registers its own free notification. The
// manager is left out; Assign sets it first.
void TKRTBThorFX::CopySettings(const TKRTBThorFX& s) {
  SetTargetObject(s.targetObject_);
  Target = s.Target, Offset = s.Offset;
  GlowSize = s.GlowSize, CoreSize = s.CoreSize, Vibrate = s.Vibrate, Wildness = s.Wildness;
  InnerColor = s.InnerColor, OuterColor = s.OuterColor, CoreColor = s.CoreColor;
  Core = s.Core, Glow = s.Glow, ZWrite = s.ZWrite, ZTest = s.ZTest;
  OnCalcPointState = s.OnCalcPointState;
  OnCalcPoint = s.OnCalcPoint;
  CoreBlendingMode = s.CoreBlendingMode, GlowBlendingMode = s.GlowBlendingMode;
}

void TKRTBThorFX::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTBThorFX*>(source)) {
    SetManager(other->Manager());
    CopySettings(*other);
  }
  TXPFXEffect::Assign(source);
}

namespace {

// One star-shaped disc around p: the centre, then nine rim vertices.
void StarFan(const TVec3f& p, const TVec3f& r, const TVec3f& u, const TVector4f& centre, const TVector4f& rim) {
  // fr and fu are multiples of the already scaled axes r and u. Corners at (1, 1) lie about 1.41
  // out and side points 1.4, so the rim is nearly a regular octagon; the ninth rim vertex repeats
  // the first to close the fan.
  auto at = [&](float fr, float fu) {
    glVertex3f(p.x + r.x * fr + u.x * fu, p.y + r.y * fr + u.y * fu, p.z + r.z * fr + u.z * fu);
  };
  glBegin(GL_TRIANGLE_FAN);
  glColor4fv(&centre.x);
  glVertex3f(p.x, p.y, p.z);
  glColor4fv(&rim.x);
  at(1, 1);
  at(1.4f, 0);
  at(1, -1);
  at(0, -1.4f);
  at(-1, -1);
  at(-1.4f, 0);
  at(-1, 1);
  at(0, 1.4f);
  at(1, 1);
  glEnd();
}

}  // namespace

void TKRTBThorFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  (void)buffer;
  TKRTThorFXManager* manager = Manager();
  if (!manager || !OwnerIsVisible()) return;
  // Must directly precede the reading of the points, since another effect of the same manager
  // overwrites them.
  manager->GenerateBolt(*this);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // StarFan runs clockwise as seen by the camera, which OpenGL's default winding treats as a back
  // face, so culling would remove the discs.
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_BLEND);
  const int32_t k = manager->PointCount();
  if (k > 1) {
    // Far to near: the points sorted by their depth along the view,
    // drawn from the largest key down.
    const std::vector<TVector4f>& points = manager->Points();
    // The order and the keys live in members so that their memory is reused from one drawing to
    // the next.
    std::vector<int32_t>& order = drawOrder_;
    order.resize(static_cast<size_t>(k));
    std::iota(order.begin(), order.end(), 0);
    std::vector<float>& keys = drawKeys_;
    keys.resize(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) keys[size_t(i)] = Vec4fDot(ctx.CameraDirection, points[size_t(i)]);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return keys[size_t(a)] < keys[size_t(b)]; });
    TMat4f m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    const float* f = m.data();
    // The first two rows of the column-major modelview matrix are the camera's right and up axes
    // in local coordinates. Discs spanned by them face the camera.
    const TVec3f right{f[0], f[4], f[8]}, up{f[1], f[5], f[9]};
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    // The inner glPushAttrib does not cover the depth buffer group, so the write mask is read here
    // and put back by hand. The depth function set above is undone by the outer glPopAttrib.
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    // ZWrite and ZTest can only switch depth writing and testing off; when true they leave the
    // caller's state as it is.
    if (!ZWrite) glDepthMask(GL_FALSE);
    const bool depthTest = glIsEnabled(GL_DEPTH_TEST);
    if (!ZTest && depthTest) glDisable(GL_DEPTH_TEST);
    const float alpha = std::clamp(GetOwnerAlpha(), 0.0f, 1.0f);
    // Takes the colour by value, so the owner's alpha fades the drawing and not the stored
    // setting.
    auto faded = [alpha](TVector4f c) {
      c.w *= alpha;
      return c;
    };
    const TVector4f core = faded(CoreColor), inner = faded(InnerColor), outer = faded(OuterColor);
    // Core discs have one colour throughout, while glow discs run from InnerColor at the centre to
    // OuterColor at the rim. The glow comes second and blends over the core.
    if (Core) {
      ApplyFountainBlending(CoreBlendingMode);
      const TVec3f r = Vec3fScale(right, CoreSize), u = Vec3fScale(up, CoreSize);
      for (auto i = order.rbegin(); i != order.rend(); ++i) StarFan(points[size_t(*i)].xyz(), r, u, core, core);
    }
    if (Glow) {
      ApplyFountainBlending(GlowBlendingMode);
      const TVec3f r = Vec3fScale(right, GlowSize), u = Vec3fScale(up, GlowSize);
      for (auto i = order.rbegin(); i != order.rend(); ++i) StarFan(points[size_t(*i)].xyz(), r, u, inner, outer);
    }
    if (!ZTest && depthTest) glEnable(GL_DEPTH_TEST);
    glDepthMask(depthMask);
    glPopAttrib();
  }
  glPopAttrib();
}

// --- Typed properties

// The lightning publishes no name of the effect base ("Deferred"): the
// chain goes straight to the root's.
const TPropertyTable& TKRTBThorFX::Properties() {
  using FX = TKRTBThorFX;
  using P = TPropertyRows<FX>;
#define FIELD(N) ENGINE_PROPERTY_FIELD(FX, N)
// A text that is no value name makes the mode opaque.
#define MODE(N)                                                     \
  P::String(                                                        \
      #N, [](const FX& e) { return std::string(EnumToName(e.N)); }, \
      [](FX& e, std::string v) { e.N = EnumFromName(v, bmOpaque); })
// Points are set with w = 1.
#define POINT(N)                                 \
  P::Vector(                                     \
      #N, [](const FX& e) { return e.N.xyz(); }, \
      [](FX& e, TVec3f v) {                      \
        e.N = {v.x, v.y, v.z, 1};                \
      })
  // Built once, on the first call, and shared by all effects of this class.
  static const TPropertyTableOf<FX> table(
      TKRTBaseBehaviour::Properties(),
      {
          FIELD(Core),
          FIELD(Glow),
          FIELD(ZWrite),
          FIELD(ZTest),
          // Scripts pass objects as handles: a stale or wrong one sets no
          // target.
          P::Int(
              "TargetObject", [](const FX& e) { return ScriptHandleOf(e.targetObject_); },
              [](FX& e, int32_t v) { e.SetTargetObject(CheckScriptHandle<TKRTBaseSceneObject>(v)); }),
          FIELD(GlowSize),
          FIELD(CoreSize),
          FIELD(Vibrate),
          FIELD(Wildness),
          MODE(CoreBlendingMode),
          MODE(GlowBlendingMode),
          FIELD(OnCalcPointState),
          FIELD(InnerColor),
          FIELD(OuterColor),
          FIELD(CoreColor),
          POINT(Target),
          POINT(Offset),
      });
#undef FIELD
#undef MODE
#undef POINT
  return table;
}

// --- Storage

namespace {

// What identifies a game object as target; none for anything else.
struct TStoredTarget {
  bool child = false;
  int32_t uniqueId = 0;
  std::string customName, playerName;
};

// An object that is no game object, or none at all, yields the defaults. With id 0 and empty names
// ResolveTargetObject skips each of its lookups, so such a target is empty after loading.
TStoredTarget StoredTarget(TKRTBaseSceneObject* target) {
  TStoredTarget stored;
  if (auto* object = dynamic_cast<TXGameObject*>(target)) {
    stored.child = !object->IsWorldObject();
    stored.uniqueId = object->UniqueId;
    stored.customName = object->GetCustomName();
    stored.playerName = object->GetPlayerName();
  }
  return stored;
}

void WriteThorColor(TVirtualWriter& writer, const TVector4f& color) {
  TKRTColor(nullptr, color).WriteData(writer.Stream());
}

// Reads through a temporary colour without an owner, so the bytes match what WriteThorColor wrote
// to the same stream.
TVector4f ReadThorColor(TVirtualReader& reader) {
  TKRTColor color(nullptr);
  color.ReadData(reader.Stream());
  return color.Color();
}

void WritePoint(TVirtualWriter& writer, const TVector4f& v) {
  TKRTCoordinates coordinates(nullptr, v);
  coordinates.WriteData(writer);
}

TVector4f ReadPoint(TVirtualReader& reader, const TVector4f& current) {
  TKRTCoordinates coordinates(nullptr, current);
  coordinates.ReadData(reader);
  return coordinates.AsVector();
}

// The number is consumed even when it lies outside the known modes, so the following reads stay in
// step.
TBlendingMode ReadMode(TVirtualReader& reader, TBlendingMode current) {
  const int32_t value = reader.ReadIntValue();
  return value >= 0 && value <= int32_t(bmModulate) ? TBlendingMode(value) : current;
}

}  // namespace

// The values are written without names, so their order is the format: a change here needs the same
// change in LoadItemData, including the order inside the braced lists.
void TKRTBThorFX::SaveItemData(TVirtualWriter& w) const {
  TXPFXEffect::SaveItemData(w);
  const TStoredTarget target = StoredTarget(targetObject_);
  w.WriteBoolValue(target.child);
  w.WriteIntValue(target.uniqueId);
  w.WriteStrValue(target.customName);
  w.WriteStrValue(target.playerName);
  WritePoint(w, Target);
  WritePoint(w, Offset);
  for (float v : {GlowSize, CoreSize, Vibrate, Wildness}) w.WriteFloatValue(v);
  WriteThorColor(w, InnerColor);
  WriteThorColor(w, OuterColor);
  WriteThorColor(w, CoreColor);
  for (bool v : {Core, Glow, ZWrite, ZTest}) w.WriteBoolValue(v);
  w.WriteStrValue(OnCalcPointState);
  w.WriteIntValue(int32_t(CoreBlendingMode));
  w.WriteIntValue(int32_t(GlowBlendingMode));
}

void TKRTBThorFX::LoadItemData(TVirtualReader& r) {
  TXPFXEffect::LoadItemData(r);
  // The four parts of the identity are read before the lookup, which needs them together.
  const bool child = r.ReadBoolValue();
  const int32_t uniqueId = r.ReadIntValue();
  const std::string customName = r.ReadStrValue();
  const std::string playerName = r.ReadStrValue();
  ResolveTargetObject(child, uniqueId, customName, playerName);
  Target = ReadPoint(r, Target);
  Offset = ReadPoint(r, Offset);
  for (float* v : {&GlowSize, &CoreSize, &Vibrate, &Wildness}) *v = float(r.ReadFloatValue());
  InnerColor = ReadThorColor(r);
  OuterColor = ReadThorColor(r);
  CoreColor = ReadThorColor(r);
  for (bool* v : {&Core, &Glow, &ZWrite, &ZTest}) *v = r.ReadBoolValue();
  OnCalcPointState = r.ReadStrValue();
  CoreBlendingMode = ReadMode(r, CoreBlendingMode);
  GlowBlendingMode = ReadMode(r, GlowBlendingMode);
}

bool TKRTBThorFX::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TXPFXEffect::LoadFromParserStruct(node)) return false;
  const TKRTParserStruct& n = *node;
  // The present target's identity serves as the fallback, so a node without target keys looks for
  // the same object again.
  const TStoredTarget current = StoredTarget(targetObject_);
  const bool child = n.ReadBoolean("TargetObjChild", current.child);
  const int32_t uniqueId = n.ReadInteger("TargetObjUID", current.uniqueId);
  const std::string customName = n.ReadString("TargetObjCustom", current.customName);
  const std::string playerName = n.ReadString("TargetObjPlayer", current.playerName);
  n.ReadVector("Target", Target, Target, 3);
  n.ReadVector("Offset", Offset, Offset, 3);
  GlowSize = n.ReadSingle("GlowSize", GlowSize);
  CoreSize = n.ReadSingle("CoreSize", CoreSize);
  Vibrate = n.ReadSingle("Vibrate", Vibrate);
  Wildness = n.ReadSingle("Wildness", Wildness);
  n.ReadVector("InnerColor", InnerColor, InnerColor, 4);
  n.ReadVector("OuterColor", OuterColor, OuterColor, 4);
  n.ReadVector("CoreColor", CoreColor, CoreColor, 4);
  Core = n.ReadBoolean("Core", Core);
  Glow = n.ReadBoolean("Glow", Glow);
  ZWrite = n.ReadBoolean("ZWrite", ZWrite);
  ZTest = n.ReadBoolean("ZTest", ZTest);
  OnCalcPointState = n.ReadString("OnCalcPointState", OnCalcPointState);
  // From a file a text that is no value name keeps the mode.
  CoreBlendingMode = EnumFromName(n.ReadString("CoreBlendingMode", ""), CoreBlendingMode);
  GlowBlendingMode = EnumFromName(n.ReadString("GlowBlendingMode", ""), GlowBlendingMode);
  ResolveTargetObject(child, uniqueId, customName, playerName);
  return true;
}

// The keys must match those in LoadFromParserStruct.
bool TKRTBThorFX::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TXPFXEffect::SaveToParserStruct(node)) return false;
  TKRTParserStruct& n = *node;
  const TStoredTarget target = StoredTarget(targetObject_);
  n.WriteBoolean("TargetObjChild", target.child);
  n.WriteInteger("TargetObjUID", target.uniqueId);
  n.WriteString("TargetObjCustom", target.customName);
  n.WriteString("TargetObjPlayer", target.playerName);
  n.WriteVector("Target", Target, 3);
  n.WriteVector("Offset", Offset, 3);
  n.WriteSingle("GlowSize", GlowSize);
  n.WriteSingle("CoreSize", CoreSize);
  n.WriteSingle("Vibrate", Vibrate);
  n.WriteSingle("Wildness", Wildness);
  n.WriteVector("InnerColor", InnerColor, 4);
  n.WriteVector("OuterColor", OuterColor, 4);
  n.WriteVector("CoreColor", CoreColor, 4);
  n.WriteBoolean("Core", Core);
  n.WriteBoolean("Glow", Glow);
  n.WriteBoolean("ZWrite", ZWrite);
  n.WriteBoolean("ZTest", ZTest);
  n.WriteString("OnCalcPointState", OnCalcPointState);
  // Modes are stored here by name but as numbers in SaveItemData: renaming a mode affects this
  // form, renumbering the modes affects the other.
  n.WriteString("CoreBlendingMode", EnumToName(CoreBlendingMode));
  n.WriteString("GlowBlendingMode", EnumToName(GlowBlendingMode));
  return true;
}

}  // namespace engine
