/*
 * Turns group circles and player polylines into coloured triangle strips and fans on the ground.
 * GroupBands and PlayerBands compute the vertices and pass them to a sink, where GLSink draws them
 * at once and RecordSink appends them to a list. For groups, RebuildOutline must run before Emit,
 * because it refills the circles and the arcs that Emit reads. For players, DropGone runs first,
 * and the viewer's frustum planes then decide which segments are emitted. Both Render methods
 * switch the context states through SavedStates, which puts them back when its scope ends.
 */
#include "gui/overlays/zonebands.h"

#include <algorithm>
#include <cmath>

#include "base/ground/ballistics.h"
#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "gui/overlays/groupdataviewer.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "project/roles/gamelinks.h"
#include "render/context/contextstate.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;

// A count of segments from a script's lengths and steps: nearest integer,
// at least 1, at most MaxBandSegments (NaN gives 1).
int32_t Segments(float value) {
  if (!(value >= 1)) return 1;
  // Tested before rounding, because a huge or infinite value does not fit the integer conversion.
  if (value >= float(MaxBandSegments)) return MaxBandSegments;
  return std::max(1, int32_t(std::lrint(value)));
}

// Records the primitives (tests, benches).
struct RecordSink {
  std::vector<TXBandPrimitive>& out;
  void Begin(TXBandPrimitiveKind kind) { out.push_back({kind, {}}); }
  // Writes to the primitive that Begin added last, so Begin must come before the first Vertex.
  void Vertex(const TVec3f& p, const TVec4f& c) { out.back().Vertices.push_back({p, c}); }
  void End() {}
};

// Draws them in immediate mode.
struct GLSink {
  void Begin(TXBandPrimitiveKind kind) {
    glBegin(kind == TXBandPrimitiveKind::bpkFan ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP);
  }
  void Vertex(const TVec3f& p, const TVec4f& c) {
    // The colour goes first, since immediate mode gives each vertex the colour current at the time
    // of glVertex3f.
    glColor4f(c.x, c.y, c.z, c.w);
    glVertex3f(p.x, p.y, p.z);
  }
  void End() { glEnd(); }
};

// The states a band drawing switches, remembered to be put back.
struct SavedStates {
  // The constructor reads all three states before switching them off. The destructor only turns
  // back on those that were on, which suffices as long as the drawing in between leaves them off.
  TRenderContextInfo& ctx;
  bool depth, texture, lighting;
  explicit SavedStates(TRenderContextInfo& c)
      : ctx(c),
        depth(ContextStateOn(c, TKRTGLState::DepthTest)),
        texture(ContextStateOn(c, TKRTGLState::Texture2D)),
        lighting(ContextStateOn(c, TKRTGLState::Lighting)) {
    SetContextState(ctx, TKRTGLState::DepthTest, false);
    SetContextState(ctx, TKRTGLState::Texture2D, false);
    SetContextState(ctx, TKRTGLState::Lighting, false);
  }
  ~SavedStates() {
    if (depth) SetContextState(ctx, TKRTGLState::DepthTest, true);
    if (texture) SetContextState(ctx, TKRTGLState::Texture2D, true);
    if (lighting) SetContextState(ctx, TKRTGLState::Lighting, true);
  }
};

// --- Group zones

struct GroupBands {
  const TXGroupZonesCollection& zones;
  const TXGroupDataViewer* viewer;

  float Height(float x, float z) const {
    float h = zones.BorderOffset;
    if (zones.BorderRayCastEnabled && viewer) h += viewer->GroundHeight(x, z);
    return h;
  }
  // A strip along the arc from a to b in n segments: the outline point in
  // the outside colour, then the point at radius r + dr in the inside
  // colour, both at the outline point's height.
  template <class Sink>
  void Strip(Sink& sink, const TVec3f& c, float r, float dr, float a, float b, int32_t n) const {
    sink.Begin(TXBandPrimitiveKind::bpkStrip);
    for (int32_t k = 0; k <= n; ++k) {
      // k = 0 gives a and k = n gives b, so neighbouring pieces meet exactly. n must be at least
      // 1, which Segments ensures.
      const float t = a + (b - a) * float(k) / float(n);
      const float cs = std::cos(t), sn = std::sin(t);
      // c is a circle entry, so c.y holds the centre's z, not a height.
      const float x = c.x + r * cs, z = c.y + r * sn;
      const float y = Height(x, z);
      sink.Vertex({x, y, z}, zones.BorderColorOutside);
      sink.Vertex({c.x + (r + dr) * cs, y, c.y + (r + dr) * sn}, zones.BorderColorInside);
    }
    sink.End();
  }
  // A fan around the outline point at angle t over m + 1 points at
  // distance w, in directions from + span j / m.
  template <class Sink>
  void Cap(Sink& sink, const TVec3f& c, float r, float t, float from, float span, int32_t m, float w) const {
    const float x = c.x + r * std::cos(t), z = c.y + r * std::sin(t);
    const float y = Height(x, z);
    sink.Begin(TXBandPrimitiveKind::bpkFan);
    sink.Vertex({x, y, z}, zones.BorderColorOutside);
    for (int32_t j = 0; j <= m; ++j) {
      // With from = 0, span = pi and m = 4 the directions are 0, pi/4, pi/2, 3pi/4 and pi.
      const float d = from + span * float(j) / float(m);
      sink.Vertex({x + w * std::cos(d), y, z + w * std::sin(d)}, zones.BorderColorInside);
    }
    sink.End();
  }
  template <class Sink>
  void Emit(Sink& sink, const std::vector<TVec3f>& arcs) const {
    const float w = zones.BorderSize;
    const float step = zones.BorderAngleStep;
    // Entries come in pairs, the circle and then its angles; the bound keeps i + 1 inside the
    // list.
    for (size_t i = 0; i + 1 < arcs.size(); i += 2) {
      const TVec3f& c = arcs[i];  // centre x, centre z, radius
      const float r = c.z;
      float a = arcs[i + 1].x;
      const float b = arcs[i + 1].y;
      // An arc across angle 0 has its start above its end. Start 6 and end 1 become -0.283 and 1,
      // so that interpolation runs the short way through 0.
      if (a > b) a -= 2 * kPi;
      if (!zones.BorderTouchEnabled) {
        // A quarter circle at the default step of pi / 12 gives 6 + 1 = 7 segments. A step of 0 is
        // held by the limits in Segments.
        const int32_t n = Segments((b - a) / step + 1);
        // The two strips share the outline and fade from it to radius r - w and r + w.
        Strip(sink, c, r, -w, a, b, n);
        Strip(sink, c, r, w, a, b, n);
        // The cap at b is a half circle that starts in the outward direction and turns past the
        // arc's end to the inward one, rounding off the band.
        const int32_t m = Segments(kPi / step + 1);
        Cap(sink, c, r, b, b, kPi, m, w);
        Cap(sink, c, r, a, a - kPi, 2 * kPi, m, w);
      } else {
        // Lengths along the outline become angles by dividing by the radius. RebuildOutline leaves
        // out sizes of 0 or less, so such a radius never enters the circles.
        const float touch = zones.BorderTouchLength / r;
        const float period = (zones.BorderTouchLength + zones.BorderTouchEmptyLength) / r;
        if (!(period > 0)) continue;
        // With radius 10, dash 1 and gap 0.5, the period is 0.15, so a full circle of 6.283 gives
        // 41.9, rounded to 42 dashes. The limit is checked before the conversion to an integer.
        const float dashes = (b - a) / period;
        const int32_t q =
            dashes >= float(MaxBandSegments) ? MaxBandSegments : int32_t(std::lrint(std::max(dashes, 0.f)));
        const int32_t n = Segments(touch / step);
        float t0 = a;
        for (int32_t k = 0; k < q; ++k, t0 += period) {
          Strip(sink, c, r, -w, t0, t0 + touch, n);
          Strip(sink, c, r, w, t0, t0 + touch, n);
        }
      }
    }
  }
};

// --- Player zones

struct PlayerBands {
  const TXPlayerZonesCollection& zones;
  const TXGroupDataViewer* viewer;
  const TFrustumPlanes& planes;

  // The height never comes from the polyline itself: only x and z of a point are used.
  TVec3f Grounded(float x, float z) const {
    float h = zones.Offset;
    if (zones.RayCastEnabled && viewer) h += viewer->GroundHeight(x, z);
    return {x, h, z};
  }
  template <class Sink>
  void Emit(Sink& sink) const {
    for (int32_t i = zones.Count() - 1; i >= 0; --i) {
      const TXPlayerZoneItem* zone = zones.GetItem(i);
      const int32_t count = zone->Points.Count();
      if (count < 2) continue;
      const float w = zones.Size * zone->SizeScale;
      for (int32_t k = 0; k + 1 < count; ++k) {
        const TVec3f p = zone->Points.ItemAt(k), q = zone->Points.ItemAt(k + 1);
        const TVec3f d = Vec3fSub(q, p);
        const float length = Vec3fLength(d);
        // Two equal points give no direction to lay a band across.
        if (!(length > 0)) continue;
        // Measured on the ground plane only. Points that differ just in height have a length but
        // no direction across, and dividing by side would fail.
        const float side = std::sqrt(d.z * d.z + d.x * d.x);
        if (!(side > 0)) continue;
        // Turns the direction by a right angle on the ground and scales it to the half-width: d =
        // (3, 0, 4) with w = 0.5 gives (0.4, 0, -0.3).
        const TVec3f aw = Vec3fScale(TVec3f{d.z, 0, -d.x}, w / side);
        const TVec3f bw = Vec3fScale(aw, -1);
        const TVec3f pa = Vec3fAdd(p, aw), qa = Vec3fAdd(q, aw), pb = Vec3fAdd(p, bw), qb = Vec3fAdd(q, bw);
        if (!PointInFrustumAlt(pa, planes) && !PointInFrustumAlt(qb, planes)) continue;
        // Rounds up, so a length of 2.5 with step 1 gives 3 segments. A step of 0 or less leaves
        // the band in one piece.
        const int32_t n = zones.Step > 0 ? Segments(std::ceil(length / zones.Step)) : 1;
        sink.Begin(TXBandPrimitiveKind::bpkStrip);
        for (int32_t j = 0; j <= n; ++j) {
          const float f = float(j) / float(n);
          const TVec3f a = Vec3fAdd(pa, Vec3fScale(Vec3fSub(qa, pa), f));
          const TVec3f b = Vec3fAdd(pb, Vec3fScale(Vec3fSub(qb, pb), f));
          // The order of the two edges sets the winding, and Render turns face culling on, so
          // swapping them would flip the band's facing. For a segment along +x, ColorOut lies on
          // the -z edge.
          sink.Vertex(Grounded(a.x, a.z), zone->ColorOut);
          sink.Vertex(Grounded(b.x, b.z), zone->ColorIn);
        }
        sink.End();
      }
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TXGroupZoneItem, TXGroupZonesCollection

TXGroupZoneItem::~TXGroupZoneItem() {
  // Without this the group would keep a pointer to a freed watcher.
  if (group_) group_->RemoveWatcher(this);
}

void TXGroupZoneItem::SetGroup(TXGroup* group) {
  if (group == group_) return;
  // Leaves the old group before joining the new one, so the item is registered only with the group
  // it points to. Null is allowed and detaches it.
  if (group_) group_->RemoveWatcher(this);
  group_ = group;
  if (group_) group_->AddWatcher(this);
}

void TXGroupZoneItem::GroupDestroyed(TXGroup* group) {
  if (group == group_) group_ = nullptr;
}

TXGroupZonesCollection::TXGroupZonesCollection(TXGroupDataViewer* viewer)
    : TCollection([](TCollection* c) { return new TXGroupZoneItem(c); }), viewer_(viewer) {}

TXGroupZoneItem* TXGroupZonesCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? static_cast<TXGroupZoneItem*>(Items(index)) : nullptr;
}

// A null group matches a zone whose group has ended or was never set.
TXGroupZoneItem* TXGroupZonesCollection::FindByGroup(const TXGroup* group) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (GetItem(i)->Group() == group) return GetItem(i);
  return nullptr;
}

TXGroupZoneItem* TXGroupZonesCollection::ZoneForGroup(TXGroup* group) {
  TXGroupZoneItem* zone = FindByGroup(group);
  if (!zone) {
    zone = static_cast<TXGroupZoneItem*>(Add());
    zone->SetGroup(group);
  }
  // Without a viewer a new zone keeps size 0, and RebuildOutline then leaves it out.
  if (viewer_) {
    zone->LibMaterialIndex = viewer_->CurrentLibMaterialIndex;
    zone->Size = viewer_->CurrentSize;
  }
  return zone;
}

void TXGroupZonesCollection::DeleteGroup(const TXGroup* group) {
  if (TXGroupZoneItem* zone = FindByGroup(group)) Delete(zone->Index());
}

void TXGroupZonesCollection::RebuildOutline() {
  circles_.clear();
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TXGroupZoneItem* zone = GetItem(i);
    TXGroup* group = zone->Group();
    // A radius of 0 or less has no outline (and the dashes divide by it).
    if (!group || !(zone->Size > 0)) continue;
    // The group's own centre serves only when there is no flag-bearer.
    TVec3f centre = group->CentralPosition;
    if (TXGameObject* flagman = group->Flagman()) centre = flagman->AbsolutePosition().xyz();
    circles_.push_back({centre.x, centre.z, zone->Size});
  }
  CircleUnionOutline(circles_, arcs_);
}

void TXGroupZonesCollection::BuildGeometry(std::vector<TXBandPrimitive>& out) {
  RebuildOutline();
  RecordSink sink{out};
  GroupBands{*this, viewer_}.Emit(sink, arcs_);
}

void TXGroupZonesCollection::Render(TRenderContextInfo& ctx) {
  if (ctx.IgnoreMaterials) return;
  RebuildOutline();
  // Leaves before any state is touched when there is nothing to draw.
  if (arcs_.empty()) return;
  SavedStates saved(ctx);
  GLSink sink;
  GroupBands{*this, viewer_}.Emit(sink, arcs_);
}

// ---------------------------------------------------------------------------
// TXPlayerZoneItem, TXPlayerZonesCollection

TXPlayerZonesCollection::TXPlayerZonesCollection(TXGroupDataViewer* viewer)
    : TCollection([](TCollection* c) { return new TXPlayerZoneItem(c); }), viewer_(viewer) {}

TXPlayerZoneItem* TXPlayerZonesCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? static_cast<TXPlayerZoneItem*>(Items(index)) : nullptr;
}

TXPlayer* TXPlayerZoneItem::Player() const { return player_.Get(); }
void TXPlayerZoneItem::SetPlayer(TXPlayer* player) { player_.Set(player); }
// A free zone has handle 0. A handle that is set but no longer resolves means that the player was
// freed.
bool TXPlayerZoneItem::PlayerGone() const { return player_.Handle() != 0 && !player_.Get(); }

void TXPlayerZonesCollection::DropGone() {
  // Runs backwards, since a deletion moves the later items down and a forward loop would skip one.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (GetItem(i)->PlayerGone()) Delete(i);
}

TXPlayerZoneItem* TXPlayerZonesCollection::FindByPlayer(const TXPlayer* player) const {
  // Free zones also have a null player, so a null search would otherwise return one of them.
  if (!player) return nullptr;
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (GetItem(i)->Player() == player) return GetItem(i);
  return nullptr;
}

TXPlayerZoneItem* TXPlayerZonesCollection::ZoneForPlayer(TXPlayer* player) {
  // Zones of freed players go first. With a null player the search finds nothing, and each call
  // adds another zone.
  DropGone();
  if (TXPlayerZoneItem* zone = FindByPlayer(player)) return zone;
  auto* zone = static_cast<TXPlayerZoneItem*>(Add());
  zone->SetPlayer(player);
  return zone;
}

TXPlayerZoneItem* TXPlayerZonesCollection::AddFreeZone() { return static_cast<TXPlayerZoneItem*>(Add()); }

void TXPlayerZonesCollection::BuildRestrictZones() {
  DropGone();
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TXPlayerZoneItem* zone = GetItem(i);
    TXPlayer* player = zone->Player();
    // Free zones keep the points they were given.
    if (!player) continue;
    TVec3f l, r;
    player->StretchGroups().GetRestrictRect(l, r);
    zone->Points.Flush();
    // The first corner is repeated to close the outline: five points make four bands. The list is
    // flushed beforehand, so repeated calls do not pile up points.
    for (const TVec3f& p : {l, TVec3f{r.x, 0, l.z}, r, TVec3f{l.x, 0, r.z}, l}) zone->Points.AppendVector(p);
  }
}

void TXPlayerZonesCollection::BuildGeometry(std::vector<TXBandPrimitive>& out) {
  DropGone();
  RecordSink sink{out};
  // Kept in a named variable because PlayerBands holds only a reference to the planes.
  const TFrustumPlanes planes = viewer_ ? viewer_->FrustumPlanes() : TFrustumPlanes{};
  PlayerBands{*this, viewer_, planes}.Emit(sink);
}

void TXPlayerZonesCollection::Render(TRenderContextInfo& ctx) {
  DropGone();
  if (ctx.IgnoreMaterials || Count() == 0 || ctx.DrawState == TDrawState::dsPrinting || !viewer_) return;
  // SavedStates does not cover face culling, so it is remembered here and set back after the inner
  // scope has restored the other states.
  const bool culling = ContextStateOn(ctx, TKRTGLState::CullFace);
  {
    SavedStates saved(ctx);
    SetContextState(ctx, TKRTGLState::CullFace, true);
    GLSink sink;
    PlayerBands{*this, viewer_, viewer_->FrustumPlanes()}.Emit(sink);
  }
  SetContextState(ctx, TKRTGLState::CullFace, culling);
}

}  // namespace engine
