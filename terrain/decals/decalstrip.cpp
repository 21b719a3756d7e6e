// The decal strip builder.
//
// Sections:
//   geometry helpers (turns, the turn step of a bend)
//   TXDecalSetManager: links, random picks, BreakLine, LayStrip
//
// Conventions: distances are ground distances (y ignored); angles in the
// rules are degrees; turning a vector by a means Vec3fRotateY by a in
// radians; the side vector of a direction is the direction turned by 90
// degrees.
#include "terrain/decals/decalstrip.h"

#include <cmath>

#include "base/ground/groundgeometry.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/seededrandom.h"
#include "base/maths/vectorgeometry.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"

namespace engine {

namespace {

constexpr float kEps = 1e-5f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
// Where the bend's progress check starts: no previous angle yet.
constexpr float kNoAngle = 3.4e38f;

}  // namespace

// ---------------------------------------------------------------------------
// Geometry helpers

namespace {

TVec3f Turned(const TVec3f& v, float degrees) { return Vec3fRotateY(v, DegreesToRadians(degrees)); }
TVec3f Side(const TVec3f& v) { return Vec3fRotateY(v, kHalfPi); }

// The extent of a rule's template along the strip; 0 without a template.
float LengthOf(const TXDecalInfo* info) { return info && info->Decal ? info->Decal->Height() : 0; }

// The turn per decal (degrees) a bend from cur, heading c, towards next
// needs: the circle through cur that the heading touches at the last
// decal's turning joint (k behind cur) and that passes through next has
// radius r; a decal turns 2 arcsin(k / r) on it. At least turnStep; just
// turnStep when no such circle exists.
float BendTurnStep(const TXDecalSet& set, const TXDecalInfo& last, const TVec3f& cur, const TVec3f& next,
                   const TVec3f& c) {
  const float s = set.Scale;
  const float k = (LengthOf(&last) / 2 - last.StartTurnDepth) * s;
  const TVec3f mid = Vec3fScale(Vec3fAdd(cur, next), 0.5f);
  const TVec3f across = Side(Vec3fSub(cur, next));
  const TVec3f v = Vec3fSub(cur, Vec3fScale(c, k));
  float ox = 0, oz = 0;
  if (!LineIntersect2D(ox, oz, mid.x, mid.z, mid.x + across.x, mid.z + across.z, v.x, v.z, v.x + c.z, v.z - c.x))
    return set.TurnStep;
  const float r = Vec3fDistanceXZ(cur, TVec3f{ox, 0, oz});
  // In a bend sharper than the joint allows k / r passes 1: the turn is
  // then the largest one, 180 degrees.
  float ratio = r > 0 ? k / r : (k > 0 ? 1.0f : k < 0 ? -1.0f : 0.0f);
  ratio = FloatClamp(ratio, -1, 1);
  const float w = RadiansToDegrees(2 * FloatArcSin(ratio));
  return w > set.TurnStep ? w : set.TurnStep;
}

// Whether a switchable rule is laid mirrored: it is when its angles lean
// against the side the heading turns to.
bool MirrorForSide(const TXDecalInfo& info, const TVec3f& c, const TVec3f& heading) {
  return Vec3fCross(c, heading).y > 0 ? info.StartAngle >= info.EndAngle : info.StartAngle < info.EndAngle;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXDecalSetManager

TXDecalSetManager::TXDecalSetManager()
    : decalSets_(std::make_unique<TXDecalSetList>()), riverSets_(std::make_unique<TXRiverDecalSetList>()) {
  RandKey = PlatformRandomKey();
}

TXDecalSetManager::~TXDecalSetManager() = default;

void TXDecalSetManager::SetProject(IXDecalSetProject* project) {
  if (project == project_) return;
  project_ = project;
  decalSets_->Project = project;
  riverSets_->Project = project;
}

int64_t& TXDecalSetManager::Key() {
  int64_t* key = project_ ? project_->GeneratorKey() : nullptr;
  return key ? *key : RandKey;
}

float TXDecalSetManager::NextRandom() { return engine::NextRandom(Key()); }

int32_t TXDecalSetManager::RandomInt(int32_t n) { return engine::RandomInt(Key(), n); }

TXDecalInfo* TXDecalSetManager::PickDecalInfo(const TXDecalSet& set) {
  const TXDecalInfoList& infos = set.DecalInfos();
  float total = 0;
  for (int32_t i = 0; i < infos.Count(); ++i) total += infos.GetInfo(i)->Frequency;
  TXDecalInfo* pick = nullptr;
  if (total != 0) {
    const float target = NextRandom() * total;
    float sum = 0;
    for (int32_t i = 0; i < infos.Count() && !pick; ++i) {
      sum += infos.GetInfo(i)->Frequency;
      if (sum >= target) pick = infos.GetInfo(i);
    }
    // Negative weights can keep every running sum below the target: the
    // last rule with a template then.
    if (!pick)
      for (int32_t i = infos.Count() - 1; i >= 0 && !pick; --i)
        if (infos.GetInfo(i)->Decal) pick = infos.GetInfo(i);
  } else {
    // A random number of exactly 1 gives the index Count: no rule.
    pick = infos.GetInfo(RandomInt(infos.Count()));
  }
  if (pick && pick->Decal) return pick;
  for (int32_t i = 0; i < infos.Count(); ++i)
    if (infos.GetInfo(i)->Decal) return infos.GetInfo(i);
  return nullptr;
}

void TXDecalSetManager::BreakLine(const TXDecalSet& set, TAffineVectorList& points) {
  const float unit = set.Scale * set.BreakLineDist;
  // No finite spacing: nothing to insert.
  if (!(unit > 0)) return;
  for (int32_t j = points.Count() - 1; j >= 1; --j) {
    const TVec3f a = points[j - 1], b = points[j];
    TVec3f dir = Vec3fSub(a, b);
    dir.y = 0;
    const float length = Vec3fDistanceXZ(a, b);
    const float parts = length / unit;
    const int32_t count = parts >= float(MaxBreakPoints) ? MaxBreakPoints : parts >= 1 ? FloatFloor(parts) : 0;
    if (count == 0) continue;
    Vec3fNormalizeInPlace(dir);
    const TVec3f side = Side(dir);
    const float step = length / float(count + 1);
    TVec3f base = b;
    // Each point goes in at j, before the ones inserted already: they end
    // up in order from a to b.
    for (int32_t t = 1; t <= count; ++t) {
      base = Vec3fAdd(base, Vec3fScale(dir, step));
      const float d = float(t) * step, e = length - d;
      const float width = d > set.StraightDist && e > set.StraightDist
                              ? set.BreakLineShift
                              : FloatMin(e, d) / set.StraightDist * set.BreakLineShift;
      const float offset = (NextRandom() - 0.5f) * (width * set.Scale);
      points.InsertAt(j, Vec3fAdd(base, Vec3fScale(side, offset)));
    }
  }
}

void TXDecalSetManager::LayStrip(std::string_view setName, TAffineVectorList& points, bool switched,
                                 TXDecalInfo* prevInfo, TXDecal* prevDecal) {
  // Thinning: points on top of their predecessor go.
  for (int32_t b = points.Count() - 1; b >= 1; --b)
    if (Vec3fDistanceXZ(points[b], points[b - 1]) < kEps) points.RemoveAt(b);
  if (points.Count() < 2) return;
  TXDecalSet* found = decalSets_->FindSet(setName);
  if (!found || found->DecalInfos().Count() == 0) return;
  const TXDecalSet& set = *found;
  DecalList.Clear();
  DecalInfoList.Clear();
  SwitchedList.Flush();

  BreakLine(set, points);
  const int32_t n = points.Count();
  const float s = set.Scale;
  TXDecalInfo& endInfo = set.EndDecalInfo();
  const bool endResolved = endInfo.Decal != nullptr;
  TXDecalManager* decals = project_ ? project_->MapDecalManager() : nullptr;
  // A decal of info's template at p, its texture rolled to heading d.
  auto lay = [&](const TXDecalInfo& info, const TVec3f& p, const TVec3f& d) -> TXDecal* {
    TXDecal* decal = decals ? decals->AddDecalFromTemplate(info.Name) : nullptr;
    if (!decal) return nullptr;
    decal->SetDecalScale({s, s, 0});
    decal->SetPosition({p.x, p.y, p.z, 1});
    decal->SetTexRollAngle(SignedAngleDeg(d, decal->Direction().GetAsAffine()));
    return decal;
  };

  // The first decal: the given one, or the end rule's (else a picked
  // rule's) half its length into the first segment.
  const bool continuing = prevInfo && prevDecal;
  TXDecalInfo* info = nullptr;
  TXDecal* decal = nullptr;
  TVec3f c, p, cur;
  if (continuing) {
    info = prevInfo;
    decal = prevDecal;
    p = cur = prevDecal->Position().GetAsAffine();
    c = Turned(prevDecal->Direction().GetAsAffine(), prevDecal->TexRollAngle());
    if (switched) c = Vec3fNegate(c);
    Vec3fNormalizeInPlace(c);
  } else {
    c = Vec3fNormalize(Vec3fSub(points[1], points[0]));
    info = endResolved ? &endInfo : PickDecalInfo(set);
    if (!info) return;
    p = cur = Vec3fAdd(points[0], Vec3fScale(c, LengthOf(info) * s / 2));
    decal = lay(*info, p, c);
    if (!decal) return;
  }
  TVec3f q = Side(c);
  DecalList.Add(decal);
  DecalInfoList.Add(info);
  SwitchedList.AppendValue(switched ? 1 : 0);
  PrevDecalInfo = info;
  bool h = false;  // the decal being placed is mirrored
  bool l = false;  // the last decal laid is mirrored
  // The heading of the previous pass; until there is one, the way to the
  // segment's end decides the side of a switchable rule.
  TVec3f heading{0, 0, 0};
  bool hasHeading = false;

  for (int32_t i = 0; i <= n - 2; ++i) {
    TVec3f next = points[i + 1];
    next.y = 0;
    const bool lastSegment = i == n - 2;
    bool m = false;  // the end rule is due
    int32_t laid = 0;
    float prevAng = kNoAngle;
    float w = i == 0 ? 0 : BendTurnStep(set, *PrevDecalInfo, cur, next, c);
    // A bend too sharp for the set, or a next point that comes no farther,
    // lays nothing in this segment.
    const bool skip = !lastSegment && (w > set.MaxTurnStep ||
                                       Vec3fDistanceXZ(points[i + 2], cur) <= Vec3fDistanceXZ(points[i + 1], cur));
    if (!skip) {
      NeedRotate = i != 0 || continuing;
      while (m || Vec3fDistanceXZ(cur, next) > s * LengthOf(PrevDecalInfo)) {
        const TXDecalInfo& last = *PrevDecalInfo;
        info = m ? &endInfo : PickDecalInfo(set);
        h = false;
        // No rule of the set has a template: nothing more can be laid.
        if (!info || !info->Decal) return;
        bool straight = !NeedRotate;
        if (NeedRotate) {
          if (info->Switch)
            h = MirrorForSide(*info, c, hasHeading ? heading : Vec3fSub(next, cur));
          else
            h = lastSegment && m;
          // From where the strip stands now; a strip continued from a
          // decal turns in its first segment too.
          w = BendTurnStep(set, last, cur, next, c);
          const TVec3f pivot =
              Vec3fAdd(Vec3fAdd(cur, Vec3fScale(c, (LengthOf(&last) / 2 - last.GetEndTurnDepth(l)) * s)),
                       Vec3fScale(q, -last.GetEndTurnShift(l) * s));
          heading = Vec3fNormalize(Vec3fSub(next, pivot));
          hasHeading = true;
          const float ang = std::fabs(SignedAngleDeg(c, heading));
          // The bend has stopped making progress.
          if (w / 8 > std::fabs(prevAng - ang)) break;
          prevAng = ang;
          if (ang > kEps) {
            float turn = ang > w ? w : ang;
            if (ang <= w) NeedRotate = false;
            if (Vec3fCross(heading, c).y > 0) turn = -turn;
            turn = last.GetEndAngle(l) + turn - info->GetStartAngle(h);
            const TVec3f x = Turned(Vec3fScale(c, (LengthOf(info) / 2 - info->GetStartTurnDepth(h)) * s), turn);
            p = Vec3fAdd(pivot, x);
            c = Vec3fNormalize(x);
            q = Side(c);
            p = Vec3fAdd(p, Vec3fScale(q, info->GetStartTurnShift(h) * s));
          } else {
            // The bend is done: this decal goes on as on a straight
            // stretch rather than on top of the previous one.
            NeedRotate = false;
            straight = true;
          }
        }
        if (straight) {
          heading = Vec3fSub(next, cur);
          hasHeading = true;
          if (lastSegment && m)
            h = true;
          else
            h = info->Switch && MirrorForSide(*info, c, heading);
          // The joint at the end of the last decal.
          p = Vec3fAdd(Vec3fAdd(cur, Vec3fScale(c, (LengthOf(&last) / 2 - last.GetEndDepth(l)) * s)),
                       Vec3fScale(q, -last.GetEndShift(l) * s));
          float a = last.GetEndAngle(l) - info->GetStartAngle(h);
          const float bend = SignedAngleDeg(c, heading) + a;
          const float r = info->MaxRandomAngle;
          if (FloatInRange(bend, -r, r))
            a = a - r + 2 * r * NextRandom();
          else if (bend >= -r)
            a = a - r;
          else
            a = a + r;
          c = Turned(c, a);
          q = Side(c);
          p = Vec3fAdd(Vec3fAdd(p, Vec3fScale(c, (LengthOf(info) / 2 - info->GetStartDepth(h)) * s)),
                       Vec3fScale(q, info->GetStartShift(h) * s));
        }
        decal = lay(*info, p, h ? Vec3fRotateY(c, kPi) : c);
        if (!decal) return;
        ++laid;
        PrevDecalInfo = info;
        l = h;
        // A runaway segment (decals that do not advance) ends the strip.
        if (double(laid) > MaxDecalsPerUnit * double(Vec3fDistanceXZ(points[i], points[i + 1]))) return;
        cur = p;
        if (lastSegment && endResolved)
          m = Vec3fDistanceXZ(p, next) < (set.CriticalDist + LengthOf(&endInfo)) * s ||
              Vec3fDistanceXZ(cur, next) < s * LengthOf(info);
        if (m && info == &endInfo) break;
        if (Vec3fDistanceXZ(p, next) < s * set.CriticalDist && lastSegment && endResolved) break;
      }
    }
    // The decal that lies at point i + 1: the last one laid.
    DecalList.Add(decal);
    DecalInfoList.Add(PrevDecalInfo);
    SwitchedList.AppendValue(l ? 1 : 0);
  }
}

}  // namespace engine
