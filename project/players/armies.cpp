// Armies: the list and its members, the clustering of groups into armies,
// the rectangles around them, the geometric questions of scripts and the
// stream form. The overlay that draws them is in armiesviewer.cpp.
//
// Sections: helpers | TXArmy | TXArmies (list, clustering, rectangles,
// distances, sides and paths, growth, streams)
#include "project/players/armies.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/generalhelpers.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/vectorgeometry.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "script/namedfiles.h"
#include "script/scripthost.h"
#include "script/varstack.h"

namespace engine {

namespace {

constexpr float MaxSingle = std::numeric_limits<float>::max();

// Turns about the vertical axis: -90 degrees makes (x, y, z) into
// (z, y, -x), +90 degrees into (-z, y, x).
TVec3f TurnMinus90(const TVec3f& v) { return {v.z, v.y, -v.x}; }
TVec3f TurnPlus90(const TVec3f& v) { return {-v.z, v.y, v.x}; }

TVec3f Add(const TVec3f& a, const TVec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVec3f Sub(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVec3f Scale(const TVec3f& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float Dot(const TVec3f& a, const TVec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const TVec3f& a) { return std::sqrt(Dot(a, a)); }
float GroundDistance(const TVec3f& a, const TVec3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }
// y of the cross product a x b.
float CrossY(const TVec3f& a, const TVec3f& b) { return a.z * b.x - a.x * b.z; }
bool NearEachCoordinate(const TVec3f& a, const TVec3f& b, float eps) {
  return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}
// The unit vector of v, or fallback when v is shorter than 1e-6.
TVec3f NormalizedOr(const TVec3f& v, const TVec3f& fallback) {
  const float length = Length(v);
  return length < 1e-6f ? fallback : Scale(v, 1.0f / length);
}

TXArmyCorners Flat(const TXArmyCorners& corners) {
  TXArmyCorners flat = corners;
  for (TVec3f& c : flat) c.y = 0;
  return flat;
}

// A corner of either rectangle inside the other, or two edges touching.
bool RectanglesOverlap(const TXArmyCorners& a, const TXArmyCorners& b) {
  for (const TVec3f& c : a)
    if (PointInQuadXZ(b, c.x, c.z) == 1) return true;
  for (const TVec3f& c : b)
    if (PointInQuadXZ(a, c.x, c.z) == 1) return true;
  return QuadsNear(a, b);
}

bool HasObjects(const TXGroup* group) { return group->GetCountGameObjects() > 0; }

// Writes and reads of the fixed-size parts.
void WriteZeros(TStream& stream, int32_t count) {
  const uint8_t zeros[8] = {};
  stream.WriteBuffer(zeros, count);
}
void SkipBytes(TStream& stream, int32_t count) {
  uint8_t skipped[8];
  stream.ReadBuffer(skipped, count);
}

// The least bytes an army record takes: name and group count, an empty
// stack record, corners, direction and the reserved bytes.
constexpr int64_t MinArmyRecordBytes = 4 + 4 + 4 * 12 + 12 + 8;

}  // namespace

// ---------------------------------------------------------------------------
// TXArmy

TXArmy::TXArmy(TXArmies* armies) : armies_(armies), stack_(std::make_unique<TXStateMachineStack>()) {}

TXArmy::~TXArmy() = default;

void TXArmy::MoveTo(TXArmies* other) {
  if (!other || other == armies_) return;
  TXArmies* owner = armies_;
  const int32_t index = owner->IndexOfArmy(this);
  std::unique_ptr<TXArmy> self = std::move(owner->armies_[size_t(index)]);
  owner->armies_.erase(owner->armies_.begin() + index);
  owner->RenumberGroups();
  other->armies_.push_back(std::move(self));
  armies_ = other;
  for (TXGroup* group : Groups) group->ArmyIndex = other->GetArmyCount() - 1;
}

void TXArmy::WriteToStream(TStream& stream) const {
  StreamWriteString(&stream, Name);
  StreamWriteInt32(&stream, int32_t(Groups.size()));
  for (const TXGroup* group : Groups) StreamWriteString(&stream, group->Name);
  stack_->WriteToStream(stream);
  for (const TVec3f& corner : Corners) StreamWriteVec3(&stream, corner);
  StreamWriteVec3(&stream, Direction);
  WriteZeros(stream, 8);
}

void TXArmy::ReadFromStream(TStream& stream) {
  Name = StreamReadString(&stream);
  const int32_t count = StreamReadInt32(&stream);
  // Every stored name takes at least its four length bytes.
  if (count < 0 || int64_t(count) * 4 > stream.Remaining())
    throw EReadError(Format("Army %s: %d group names cannot fit in the bytes left", Name.c_str(), count));
  const TXPlayer* player = armies_->Player();
  const int32_t index = armies_->IndexOfArmy(this);
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = StreamReadString(&stream);
    TXGroup* group = player ? player->Groups().FindByName(name) : nullptr;
    if (!group) continue;
    Groups.push_back(group);
    group->ArmyIndex = index;
  }
  stack_->ReadFromStream(stream);
  for (TVec3f& corner : Corners) corner = StreamReadVec3(&stream);
  Direction = StreamReadVec3(&stream);
  SkipBytes(stream, 8);
}

// ---------------------------------------------------------------------------
// TXArmies: the list

TXArmies::~TXArmies() { Clear(); }

TXArmy* TXArmies::GetArmy(int32_t index) const {
  return index >= 0 && index < GetArmyCount() ? armies_[size_t(index)].get() : nullptr;
}

int32_t TXArmies::IndexOfArmy(const TXArmy* army) const {
  for (size_t i = 0; i < armies_.size(); ++i)
    if (armies_[i].get() == army) return int32_t(i);
  return -1;
}

int32_t TXArmies::IndexOfArmyByName(const std::string& name) const {
  for (size_t i = 0; i < armies_.size(); ++i)
    if (SameText(armies_[i]->Name, name)) return int32_t(i);
  return -1;
}

int32_t TXArmies::GetGroupCountInArmy(int32_t index) const {
  const TXArmy* army = GetArmy(index);
  return army ? int32_t(army->Groups.size()) : 0;
}

TXGroup* TXArmies::GetGroupInArmy(int32_t index, int32_t groupIndex) const {
  const TXArmy* army = GetArmy(index);
  if (!army || groupIndex < 0 || groupIndex >= int32_t(army->Groups.size())) return nullptr;
  return army->Groups[size_t(groupIndex)];
}

TXArmy* TXArmies::AddArmy() {
  armies_.push_back(std::make_unique<TXArmy>(this));
  TXArmy* army = armies_.back().get();
  army->Name = "Army" + std::to_string(GetArmyCount());
  return army;
}

void TXArmies::RenumberGroups() {
  for (size_t i = 0; i < armies_.size(); ++i)
    for (TXGroup* group : armies_[i]->Groups) group->ArmyIndex = int32_t(i);
}

void TXArmies::DeleteArmy(int32_t index) {
  if (!GetArmy(index)) return;
  armies_.erase(armies_.begin() + index);
  RenumberGroups();
}

void TXArmies::Clear() { armies_.clear(); }

void TXArmies::RemoveGroup(const TXGroup* group) {
  for (const auto& army : armies_) std::erase(army->Groups, group);
  std::erase(work_, group);
}

float TXArmies::InitialArmyDist() const {
  return player_ && player_->Players() ? player_->Players()->InitialArmyDist : 8.0f;
}

float TXArmies::ArmyDistKoef() const { return player_ && player_->Players() ? player_->Players()->ArmyDistKoef : 0.2f; }

// ---------------------------------------------------------------------------
// Clustering

// One army grown from a seed. A group joins when it is closer than the
// current threshold to an expanded member; the threshold starts at
// InitialArmyDist and grows to ArmyDistKoef times the largest distance
// between members. Tags: -1 candidate, 0 member not yet expanded, 1
// expanded member, -2 done or left out.
void TXArmies::FloodFill(TXArmy* army, const std::vector<TXGroup*>& candidates, bool own) {
  const float d0 = InitialArmyDist(), k = ArmyDistKoef();
  const auto hasTag = [&](int32_t tag) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const TXGroup* g) { return HasObjects(g) && g->Tag == tag; });
  };
  for (TXGroup* g : candidates)
    if (HasObjects(g) && g->Tag == -1) {
      g->Tag = 0;
      break;
    }

  // Each pass turns a Tag of 0 into 1 and no group gets 0 twice, so the
  // loop ends; the bound only guards against a group list that changes
  // under it.
  for (size_t rounds = 0; rounds <= candidates.size(); ++rounds) {
    work_.clear();
    TXGroup* seed = nullptr;
    for (TXGroup* g : candidates)
      if (HasObjects(g) && g->Tag == 0) {
        seed = g;
        break;
      }
    if (!seed) break;
    work_.push_back(seed);
    for (int32_t i = 0, n = seed->GetFriendNeighbourCount(); i < n; ++i) {
      TXGroup* neighbour = seed->GetFriendNeighbour(i);
      if (neighbour && neighbour->Tag == -1 && seed->GetFriendNeighbourDistance(i) < d0) {
        neighbour->Tag = 0;
        work_.push_back(neighbour);
      }
    }
    seed->Tag = 1;

    float e = d0;
    for (size_t i = 0; i < work_.size(); ++i)
      for (size_t j = 0; j < i; ++j) e = std::max(e, k * work_[i]->GroupDistance(work_[j]));

    const auto anyUnexpanded = [&] {
      return std::any_of(work_.begin(), work_.end(), [](const TXGroup* g) { return g->Tag == 0; });
    };
    while (anyUnexpanded()) {
      const size_t passCount = work_.size();
      for (size_t i = 0; i < passCount; ++i) {
        TXGroup* g = work_[i];
        if (g->Tag != 0) continue;
        bool grew = false;
        for (int32_t j = 0, n = g->GetFriendNeighbourCount(); j < n; ++j) {
          TXGroup* neighbour = g->GetFriendNeighbour(j);
          if (!neighbour || neighbour->Tag != -1 || !(g->GetFriendNeighbourDistance(j) < e)) continue;
          for (size_t m = 0, members = work_.size(); m < members; ++m)
            if (const float d = k * neighbour->GroupDistance(work_[m]); d > e) e = d, grew = true;
          neighbour->Tag = 0;
          work_.push_back(neighbour);
        }
        g->Tag = 1;
        if (!grew) continue;
        // The wider threshold may reach groups that no expanded member
        // listed as close enough.
        for (size_t m = 0; m < work_.size(); ++m) {
          TXGroup* member = work_[m];
          if (member->Tag != 1) continue;
          if (own) {
            for (TXGroup* q : candidates) {
              if (q->Tag != -1) continue;
              const float d = member->GroupDistance(q);
              if (!(d < e)) continue;
              q->Tag = 0;
              work_.push_back(q);
              e = std::max(e, k * d);
            }
          } else {
            for (int32_t j = 0, n = member->GetFriendNeighbourCount(); j < n; ++j) {
              TXGroup* q = member->GetFriendNeighbour(j);
              if (!q || q->Tag != -1 || !(member->GetFriendNeighbourDistance(j) < e)) continue;
              q->Tag = 0;
              work_.push_back(q);
              e = std::max(e, k * member->GroupDistance(q));
            }
          }
        }
      }
    }
    if (work_.size() > army->Groups.size()) army->Groups = work_;
    if (!hasTag(0)) break;
  }

  work_.clear();
  const int32_t index = IndexOfArmy(army);
  for (TXGroup* g : candidates)
    if (std::find(army->Groups.begin(), army->Groups.end(), g) != army->Groups.end()) {
      g->Tag = -2;
      if (own) g->ArmyIndex = index;
    }
}

void TXArmies::CalcOwnArmies() {
  work_.clear();
  Clear();
  if (!player_) return;
  std::vector<TXGroup*> groups;
  for (int32_t i = 0; i < player_->Groups().GetCount(); ++i) groups.push_back(player_->Groups().GetGroup(i));
  for (TXGroup* g : groups) {
    if (HasObjects(g)) g->FastCalcCentralPosition();
    g->Tag = -1;
    g->ArmyIndex = -1;
    g->UpdateFriendNeighbours(MaxSingle);
  }
  for (TXGroup* g : groups)
    if (!HasObjects(g) || g->TagControl == GroupTagControlExcluded) g->Tag = -2;
  const auto pending = [&] {
    return std::any_of(groups.begin(), groups.end(), [](const TXGroup* g) { return HasObjects(g) && g->Tag >= -1; });
  };
  // At least one army; every fill settles at least its seed.
  do {
    TXArmy* army = AddArmy();
    FloodFill(army, groups, true);
    if (army->Groups.empty()) break;
  } while (pending());
}

void TXArmies::CalcEnemyArmies() {
  work_.clear();
  Clear();
  if (!player_ || player_->Groups().GetCount() == 0) return;
  TXGroup* first = player_->Groups().GetGroup(0);
  first->UpdateEnemyNeighbours(MaxSingle);
  std::vector<TXGroup*> enemies;
  for (int32_t i = 0, n = first->GetEnemyNeighbourCount(); i < n; ++i)
    if (TXGroup* g = first->GetEnemyNeighbour(i)) enemies.push_back(g);
  for (TXGroup* g : enemies) {
    if (HasObjects(g)) g->FastCalcCentralPosition();
    g->Tag = -1;
    g->UpdateFriendNeighbours(MaxSingle);
  }
  for (TXGroup* g : enemies)
    if (!HasObjects(g) || g->TagControl == GroupTagControlExcluded) g->Tag = -2;
  if (enemies.empty()) return;
  const auto pending = [&] {
    return std::any_of(enemies.begin(), enemies.end(), [](const TXGroup* g) { return HasObjects(g) && g->Tag >= -1; });
  };
  do {
    TXArmy* army = AddArmy();
    FloodFill(army, enemies, false);
    if (army->Groups.empty()) break;
  } while (pending());
}

// ---------------------------------------------------------------------------
// Rectangles

namespace {

// The rectangle of least area around the points, measured along every edge
// of their hull, walked from the point of least x. The walk ends at its
// start or after as many steps as there are points (rounding can keep it
// from meeting its start).
void SmallestAreaRectangle(const std::vector<TVec3f>& p, TXArmyCorners& c) {
  const size_t n = p.size();
  size_t start = 0;
  for (size_t i = 1; i < n; ++i)
    if (p[i].x < p[start].x) start = i;
  TVec3f h{0, 0, 1};
  float best = MaxSingle;
  size_t cur = start;
  for (size_t step = 0; step < n; ++step) {
    size_t next = cur;
    float bestCosine = -1.1f, bestLength = 0;
    for (size_t g = 0; g < n; ++g) {
      if (g == cur) continue;
      const TVec3f d = Sub(p[g], p[cur]);
      const float cosine = NearEachCoordinate(p[g], p[cur], 1e-5f) ? 0.0f : Vec3fAngleCosine(h, d);
      const float length = Length(d);
      if (cosine - bestCosine > 1e-6f) {
        next = g, bestCosine = cosine, bestLength = length;
      } else if (std::fabs(cosine - bestCosine) <= 1e-6f && length > bestLength) {
        next = g, bestLength = length;
      }
    }
    h = NearEachCoordinate(p[next], p[cur], 1e-5f) ? TVec3f{1, 0, 0} : NormalizedOr(Sub(p[next], p[cur]), {1, 0, 0});

    float lo = 0, hi = Length(Sub(p[next], p[cur])), height = -MaxSingle;
    for (const TVec3f& q : p) {
      const float t = Dot(h, Sub(q, p[cur]));
      const TVec3f onLine = Add(p[cur], Scale(h, t));
      height = std::max(height, Length(Sub(q, onLine)));
      hi = std::max(hi, t);
      lo = std::min(lo, t);
    }
    const float area = (hi - lo) * height;
    if (area < best) {
      best = area;
      c[0] = Add(p[cur], Scale(h, lo));
      c[1] = Add(p[cur], Scale(h, hi));
      c[2] = Add(c[1], Scale(TurnMinus90(h), height));
      c[3] = Sub(c[2], Scale(h, hi - lo));
      if (CrossY(Sub(c[1], c[0]), Sub(c[2], c[1])) < 0) std::swap(c[1], c[3]);
    }
    cur = next;
    if (cur == start) break;
  }
}

// The rectangle aligned with u: its sides through the groups that lie
// furthest back and forward along u and furthest left and right across it.
void ExtendedRectangle(const std::vector<TXGroup*>& groups, const TVec3f& u, TXArmyCorners& c) {
  const TVec3f f{u.z, u.y, -u.x};
  size_t lowU = 0, highU = 0, lowF = 0, highF = 0;
  for (size_t i = 1; i < groups.size(); ++i) {
    const TVec3f& q = groups[i]->CentralPosition;
    if (Dot(q, u) < Dot(groups[lowU]->CentralPosition, u)) lowU = i;
    if (Dot(q, u) > Dot(groups[highU]->CentralPosition, u)) highU = i;
    if (Dot(q, f) < Dot(groups[lowF]->CentralPosition, f)) lowF = i;
    if (Dot(q, f) > Dot(groups[highF]->CentralPosition, f)) highF = i;
  }
  const TVec3f a = groups[lowU]->GetFirstRowCenter(), b = groups[highU]->GetFirstRowCenter();
  const TVec3f cc = groups[lowF]->GetFirstRowCenter(), d = groups[highF]->GetFirstRowCenter();
  // Crossing of the line through p along dp with the line through q along dq.
  const auto cross = [](const TVec3f& p, const TVec3f& dp, const TVec3f& q, const TVec3f& dq) {
    float x = p.x, z = p.z;
    LineIntersect2D(x, z, p.x, p.z, p.x + dp.x, p.z + dp.z, q.x, q.z, q.x + dq.x, q.z + dq.z);
    return TVec3f{x, 0, z};
  };
  c[0] = cross(a, f, cc, u);
  c[1] = cross(a, f, d, u);
  c[2] = cross(b, f, d, u);
  c[3] = cross(b, f, cc, u);
  if (CrossY(Sub(c[1], c[0]), Sub(c[2], c[1])) < 0) std::swap(c[1], c[3]);
}

}  // namespace

TXArmy* TXArmies::CalcRectangle(int32_t index, bool ext) {
  TXArmy* army = GetArmy(index);
  if (!army) return nullptr;
  std::erase_if(army->Groups, [](const TXGroup* g) { return !HasObjects(g); });
  army->Corners = {};
  army->Direction = {0, 0, 0};

  if (!army->Groups.empty()) {
    // Directions and central positions as the groups stand now, like their
    // first-row centres.
    TVec3f sum{0, 0, 0};
    for (TXGroup* g : army->Groups) {
      g->FastCalcCentralPosition();
      sum = Add(sum, g->Direction);
    }
    // Groups facing opposite ways cancel out: any direction will do then.
    const TVec3f u = NormalizedOr(sum, {1, 0, 0});

    // Groups standing on one spot count once.
    work_ = army->Groups;
    std::vector<TXGroup*> distinct;
    std::vector<TVec3f> points;
    for (TXGroup* g : army->Groups) {
      const TVec3f p = g->GetFirstRowCenter();
      const bool duplicate = std::any_of(points.begin(), points.end(),
                                         [&](const TVec3f& q) { return std::hypot(p.x - q.x, p.z - q.z) < 1e-6f; });
      if (duplicate) continue;
      distinct.push_back(g);
      points.push_back(p);
    }

    TXArmyCorners& c = army->Corners;
    if (distinct.size() == 1) {
      c = {points[0], points[0], points[0], points[0]};
      army->Direction = points[0];
    } else if (distinct.size() == 2) {
      c = {points[0], points[0], points[1], points[1]};
      army->Direction = TurnPlus90(Sub(c[1], c[2]));
    } else if (ext) {
      ExtendedRectangle(distinct, u, c);
    } else {
      SmallestAreaRectangle(points, c);
    }

    // The edge facing u most becomes the front edge, from corner 0 to 1.
    float bestS = -MaxSingle;
    int32_t front = -1;
    TVec3f frontNormal{};
    for (int32_t j = 0; j < 4; ++j) {
      const TVec3f v = TurnMinus90(Sub(c[size_t(j)], c[size_t((j + 1) % 4)]));
      const float length = Length(v);
      if (length <= 1e-6f) continue;
      const TVec3f unit = Scale(v, 1.0f / length);
      if (const float s = Dot(u, unit); s > bestS) bestS = s, front = j, frontNormal = unit;
    }
    if (front >= 0) {
      const TXArmyCorners old = c;
      for (size_t k = 0; k < 4; ++k) c[k] = old[(size_t(front) + k) % 4];
      army->Direction = frontNormal;
    }
    army->Groups = work_;
    work_.clear();
  }
  army->FrontCentre = Scale(Add(army->Corners[0], army->Corners[1]), 0.5f);
  return army;
}

void TXArmies::CalcRectangles(bool ext) {
  for (int32_t i = 0; i < GetArmyCount(); ++i) CalcRectangle(i, ext);
}

TVec3f TXArmy::CalcCenter() {
  TVec3f sum{0, 0, 0};
  for (TXGroup* g : Groups) sum = Add(sum, g->GetFirstRowCenter());
  TVec3f centre = Groups.empty() ? sum : Scale(sum, 1.0f / float(Groups.size()));
  centre.y = 0;
  if (NearEachCoordinate(centre, {0, 0, 0}, 1e-5f)) centre = {1, 0, 0};
  Centre = centre;
  return centre;
}

// ---------------------------------------------------------------------------
// Distances

TXArmy* TXArmies::OtherArmy(TXPlayer* otherPlayer, int32_t otherIndex) const {
  return otherPlayer ? otherPlayer->Armies().GetArmy(otherIndex) : nullptr;
}

TXArmy* TXArmies::EnemyArmy(int32_t enemyIndex) const {
  return player_ ? player_->EnemyArmies().GetArmy(enemyIndex) : nullptr;
}

float TXArmies::DistanceToPoint(int32_t index, float x, float z) const {
  const TXArmy* army = GetArmy(index);
  return army ? PointQuadDistanceXZ(Flat(army->Corners), x, z) : -1.0f;
}

float TXArmies::ArmyDistance(int32_t index, TXPlayer* otherPlayer, int32_t otherIndex) const {
  const TXArmy* army = GetArmy(index);
  const TXArmy* other = OtherArmy(otherPlayer, otherIndex);
  return army && other ? QuadDistance2D(Flat(army->Corners), Flat(other->Corners)) : -1.0f;
}

float TXArmies::EnemyArmyDistance(int32_t index, int32_t enemyIndex) const {
  const TXArmy* army = GetArmy(index);
  const TXArmy* other = EnemyArmy(enemyIndex);
  return army && other ? QuadDistance2D(Flat(army->Corners), Flat(other->Corners)) : -1.0f;
}

float TXArmies::FrontCenterDistToArmy(int32_t index, TXPlayer* otherPlayer, int32_t otherIndex) {
  const TXArmy* army = GetArmy(index);
  TXArmy* other = OtherArmy(otherPlayer, otherIndex);
  if (!army || !other) return -1.0f;
  return Length(Sub(other->CalcCenter(), army->FrontCentre));
}

float TXArmies::FrontCenterDistToEnemyArmy(int32_t index, int32_t enemyIndex) {
  const TXArmy* army = GetArmy(index);
  TXArmy* other = EnemyArmy(enemyIndex);
  if (!army || !other) return -1.0f;
  return Length(Sub(other->CalcCenter(), army->FrontCentre));
}

void TXArmies::DistAndDir(int32_t index, bool ext, bool fromStretch, TXArmies* targetList, int32_t targetIndex,
                          TVec3f& direction, float& distance) {
  TXArmy* army = GetArmy(index);
  TXArmy* target = targetList ? targetList->GetArmy(targetIndex) : nullptr;
  if (!army || !target) return;
  CalcRectangle(index, ext);
  targetList->CalcRectangle(targetIndex, false);
  TVec3f o = fromStretch ? army->StretchPosition : army->FrontCentre;
  o.y = 0;
  TVec3f c = target->CalcCenter();
  c.y = 0;
  const TXArmyCorners rect = Flat(target->Corners);
  if (PointInQuadXZ(rect, o.x, o.z) == 1) {
    direction = {1, 0, 0};
    distance = 0;
    return;
  }
  distance = GroundDistance(c, o);
  direction = NearEachCoordinate(c, o, 1e-5f) ? TVec3f{1, 0, 0} : NormalizedOr(Sub(c, o), {1, 0, 0});
  if (RectanglesOverlap(Flat(army->Corners), rect)) {
    distance = 0;
    return;
  }
  for (size_t j = 0; j < 4; ++j) {
    const TVec3f& a = rect[j];
    const TVec3f& b = rect[(j + 1) % 4];
    float x = 0, z = 0;
    if (SegmentIntersect2D(x, z, o.x, o.z, c.x, c.z, a.x, a.z, b.x, b.z)) {
      distance = std::hypot(x - o.x, z - o.z);
      return;
    }
  }
}

void TXArmies::DistAndDirToArmy(int32_t index, TXPlayer* otherPlayer, TVec3f& direction, float& distance,
                                int32_t otherIndex) {
  DistAndDir(index, false, false, otherPlayer ? &otherPlayer->Armies() : nullptr, otherIndex, direction, distance);
}

void TXArmies::DistAndDirToEnemyArmy(int32_t index, int32_t enemyIndex, TVec3f& direction, float& distance) {
  DistAndDir(index, true, false, player_ ? &player_->EnemyArmies() : nullptr, enemyIndex, direction, distance);
}

void TXArmies::StretchPosDistAndDirToArmy(int32_t index, TXPlayer* otherPlayer, TVec3f& direction, float& distance,
                                          int32_t otherIndex) {
  DistAndDir(index, false, true, otherPlayer ? &otherPlayer->Armies() : nullptr, otherIndex, direction, distance);
}

void TXArmies::StretchPosDistAndDirToEnemyArmy(int32_t index, int32_t enemyIndex, TVec3f& direction, float& distance) {
  DistAndDir(index, false, true, player_ ? &player_->EnemyArmies() : nullptr, enemyIndex, direction, distance);
}

// ---------------------------------------------------------------------------
// Sides and paths

namespace {

// The mean first-row centre of the army's groups, each refreshed first.
TVec3f MeanFirstRowCentre(const TXArmy& army) {
  TVec3f sum{0, 0, 0};
  for (TXGroup* g : army.Groups) {
    g->FastCalcCentralPosition();
    sum = Add(sum, g->GetFirstRowCenter());
  }
  return army.Groups.empty() ? sum : Scale(sum, 1.0f / float(army.Groups.size()));
}

TVec3f RectangleCentre(const TXArmy& army) { return Scale(Add(army.Corners[0], army.Corners[2]), 0.5f); }

}  // namespace

int32_t TXArmies::RelativeQuarter(TXArmy* army, const TVec3f& target, float halfAngle) {
  const TVec3f o = MeanFirstRowCentre(*army);
  const TVec3f d = army->Direction;
  if (IsWithinViewCone(o, d, target, halfAngle)) return 2;
  if (IsWithinViewCone(o, Scale(d, -1.0f), target, halfAngle)) return 0;
  return Vec3fAngleCosine(TurnPlus90(d), Sub(target, o)) >= 0 ? 3 : 1;
}

int32_t TXArmies::ArmyQuarter(int32_t index, TXPlayer* otherPlayer, int32_t otherIndex, float halfAngle) {
  TXArmy* army = GetArmy(index);
  TXArmy* other = OtherArmy(otherPlayer, otherIndex);
  if (!army || !other) return 2;
  return RelativeQuarter(army, MeanFirstRowCentre(*other), halfAngle);
}

int32_t TXArmies::ArmyQuarterToGroup(int32_t index, TXGroup* group, float halfAngle) {
  TXArmy* army = GetArmy(index);
  if (!army || !group) return 0;
  group->FastCalcCentralPosition();
  return RelativeQuarter(army, group->CentralPosition, halfAngle);
}

int32_t TXArmies::RelativeQuarterToEnemyArmy(int32_t index, int32_t enemyIndex, float halfAngle) {
  TXArmy* army = GetArmy(index);
  TXArmy* other = EnemyArmy(enemyIndex);
  if (!army || !other) return 0;
  return RelativeQuarter(army, MeanFirstRowCentre(*other), halfAngle);
}

bool TXArmies::DirectPath(int32_t index, TXArmies* targetList, int32_t targetIndex) {
  const TXArmy* army = GetArmy(index);
  const TXArmy* target = targetList ? targetList->GetArmy(targetIndex) : nullptr;
  if (!army || !target || army->Groups.empty() || target->Groups.empty()) return false;
  return army->Groups[0]->IsLineFree(RectangleCentre(*army), RectangleCentre(*target), 0.5f);
}

bool TXArmies::IsDirectPathToArmy(int32_t index, TXPlayer* otherPlayer, int32_t otherIndex) {
  return DirectPath(index, otherPlayer ? &otherPlayer->Armies() : nullptr, otherIndex);
}

bool TXArmies::DirectPathToEnemyArmy(int32_t index, int32_t enemyIndex) {
  return DirectPath(index, player_ ? &player_->EnemyArmies() : nullptr, enemyIndex);
}

// ---------------------------------------------------------------------------
// Growth

void TXArmies::SaveRectangles() {
  for (const auto& army : armies_) army->SavedCorners = army->Corners;
}

bool TXArmies::ArmiesTooClose() const {
  const float limit = InitialArmyDist();
  for (size_t i = 0; i < armies_.size(); ++i)
    for (size_t j = i + 1; j < armies_.size(); ++j)
      if (QuadDistance2D(Flat(armies_[i]->Corners), Flat(armies_[j]->Corners)) < limit) return true;
  return false;
}

bool TXArmies::RectanglesGrown() const {
  for (const auto& army : armies_) {
    const TXArmyCorners& s = army->SavedCorners;
    const TXArmyCorners& c = army->Corners;
    const float s01 = Length(Sub(s[0], s[1])), s12 = Length(Sub(s[1], s[2]));
    const float c01 = Length(Sub(c[0], c[1])), c12 = Length(Sub(c[1], c[2]));
    if (c01 * c12 > ArmySquareKoef * (s01 * s12) || std::max(c12, c01) > ArmySquareKoef * std::max(s12, s01))
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Streams

void TXArmies::WriteToStream(TStream& stream) const {
  StreamWriteInt32(&stream, GetArmyCount());
  for (const auto& army : armies_) army->WriteToStream(stream);
  WriteZeros(stream, 8);
}

void TXArmies::ReadFromStream(TStream& stream) {
  const int32_t count = StreamReadInt32(&stream);
  if (count < 0 || int64_t(count) * MinArmyRecordBytes > stream.Remaining())
    throw EReadError(Format("Armies: %d armies cannot fit in the bytes left", count));
  Clear();
  for (int32_t i = 0; i < count; ++i) AddArmy()->ReadFromStream(stream);
  SkipBytes(stream, 8);
}

bool TXArmies::ExportToFile(const std::string& fileName) const {
  return WriteNamedFile(fileName, [this](TStream& stream) { WriteToStream(stream); });
}

void TXArmies::ImportFromFile(const std::string& fileName) {
  ReadNamedFile(fileName, [this](TStream& stream) { ReadFromStream(stream); });
}

}  // namespace engine
