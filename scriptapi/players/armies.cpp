// A player's armies from scripts: the two sets (its own groups clustered
// into Armies, its enemies' into EnemyArmies) rebuilt on request; their
// rectangles, centres and front centres; distances, sides, directions and
// free lines between armies, groups and points; the groups of each army;
// and what scripts note on an army (its values, tag and stretch position).
//
// Where a row takes EnemyArmy (or EnemyArmies), True picks the player's
// EnemyArmies and False its Armies; rows taking toPlHandle use both
// players' Armies; rows taking EnemyArmyIndex pair the player's Armies with
// its EnemyArmies. An army or group index outside its list finds nothing.
//
// Sections: finding | rebuilding and rectangles | the list | directions |
// distances and sides | free lines | values | rows
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "base/files/texthelpers.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/detmath.h"
#include "base/maths/geometry.h"
#include "movement/groups/group.h"
#include "project/players/armies.h"
#include "script/varstack.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/players/players.h"

namespace engine::scriptapi {

namespace players_armies {
namespace {

// ---------------------------------------------------------------------------
// Finding

TXArmies& SetOf(TXPlayer& p, bool enemy) { return enemy ? p.EnemyArmies() : p.Armies(); }
// Null stands for an index that finds no army. The callers test it before they touch the army, and
// each picks its own answer for that case: a fallback value, zeroed vars, -1, or the vars left
// alone.
TXArmy* ArmyOf(TXPlayer& p, int32_t index, bool enemy) { return SetOf(p, enemy).GetArmy(index); }

// The body on the army; the row's default without one.
template <class F>
auto OnArmy(TXPlayer& p, int32_t index, bool enemy, F&& body) {
  using Result = decltype(body(std::declval<TXArmy&>()));
  // Result is taken from the body itself, so both returns below have one type, as the auto return
  // type demands. A body that returns nothing works too: the missing army then simply does
  // nothing.
  TXArmy* army = ArmyOf(p, index, enemy);
  // The body never runs without an army, so the lambdas passed in here can use their reference
  // without a test of their own.
  if (!army) return Fallback<Result>();
  return body(*army);
}

// The ground part of v at unit length; zero when it has none.
TVec3f GroundUnit(const TVec3f& v) {
  // y is left out of the length, so a slope does not shorten the ground part. (3, 7, 4) has ground
  // length 5 and gives (0.6, 0, 0.8). The test against zero in the next line is there for the
  // division; a vector pointing straight up comes back as (0, 0, 0).
  const float length = std::hypot(v.x, v.z);
  return length > 0 ? TVec3f{v.x / length, 0, v.z / length} : TVec3f{0, 0, 0};
}

// ---------------------------------------------------------------------------
// Rebuilding and rectangles

void CalcArmies(TXPlayer& p, bool enemy) {
  // The two sets are rebuilt by different methods, so choosing the set through SetOf would not be
  // enough here: the flag has to choose the method as well.
  if (enemy)
    p.EnemyArmies().CalcEnemyArmies();
  else
    p.Armies().CalcOwnArmies();
}
// The plain rows fix useDirection to False; the Ext rows below make the same calls and let the
// script choose. A change to the rectangle work therefore reaches both kinds.
void CalcRectangles(TXPlayer& p, bool enemy) { SetOf(p, enemy).CalcRectangles(false); }
void CalcRectangle(TXPlayer& p, int32_t index, bool enemy) { SetOf(p, enemy).CalcRectangle(index, false); }
void CalcRectanglesExt(TXPlayer& p, bool enemy, bool useDirection) { SetOf(p, enemy).CalcRectangles(useDirection); }
void CalcRectangleExt(TXPlayer& p, int32_t index, bool enemy, bool useDirection) {
  SetOf(p, enemy).CalcRectangle(index, useDirection);
}
void SaveRectangles(TXPlayer& p, bool enemy) { SetOf(p, enemy).SaveRectangles(); }
bool IsCalcNeeded(TXPlayer& p, bool enemy) { return SetOf(p, enemy).IsCalcNeeded(); }

// This and the next three work on the project's TXPlayers, not on one player, so a value set here
// is shared by all of them. That is why their rows take no player handle and state no failure.
float InitialArmyDist() {
  const TXPlayers* players = GetProjectPlayers();
  // 0.0 is also the answer when there is no project player list, so a script cannot tell that case
  // from a stored 0.0.
  return players ? players->InitialArmyDist : 0.0f;
}
void SetInitialArmyDist(float value) {
  // Without a project player list the value is dropped silently; nothing keeps it for later.
  if (TXPlayers* players = GetProjectPlayers()) players->InitialArmyDist = value;
}
float DistKoef() {
  const TXPlayers* players = GetProjectPlayers();
  return players ? players->ArmyDistKoef : 0.0f;
}
void SetDistKoef(float value) {
  // Written as given, with no range check, just as the initial distance above.
  if (TXPlayers* players = GetProjectPlayers()) players->ArmyDistKoef = value;
}

// ---------------------------------------------------------------------------
// The list

int32_t IndexOfName(TXPlayer& p, TScriptStringRef name, bool enemy) {
  // For a failed player the row answers -1 rather than the usual 0, because 0 is the index of a
  // real army.
  return SetOf(p, enemy).IndexOfArmyByName(name.str());
}
std::string NameOfIndex(TXPlayer& p, int32_t index, bool enemy) {
  // The lambda returns by value, so the script gets a copy of the name and later changes to the
  // army do not reach it.
  return OnArmy(p, index, enemy, [](TXArmy& a) { return a.Name; });
}
void SetName(TXPlayer& p, int32_t index, bool enemy, TScriptStringRef name) {
  OnArmy(p, index, enemy, [&](TXArmy& a) { a.Name = name.str(); });
}
// Indices are positions in the set's list, so a count or an index that a script keeps goes stale
// once RemoveArmy or a rebuild has changed that list.
int32_t ArmiesCount(TXPlayer& p, bool enemy) { return SetOf(p, enemy).GetArmyCount(); }
int32_t GroupsCount(TXPlayer& p, int32_t index, bool enemy) { return SetOf(p, enemy).GetGroupCountInArmy(index); }
int32_t GroupHandle(TXPlayer& p, int32_t index, int32_t groupIndex, bool enemy) {
  // Scripts hold groups as integer handles, never as pointers. The same handle is turned back into
  // a group by ResolveGroupHandle when it is passed to AddGroup, DirectionToGroup or
  // QuarterToGroup.
  return GroupHandleEncode(SetOf(p, enemy).GetGroupInArmy(index, groupIndex));
}
// The group's ArmyIndex stays as it was.
void RemoveGroup(TXPlayer& p, int32_t index, int32_t groupIndex, bool enemy) {
  OnArmy(p, index, enemy, [&](TXArmy& a) {
    // Both bounds are tested because erase with a position outside the list is undefined. The list
    // holds pointers, so only the entry goes and the group itself lives on. Later groups move down
    // by one: with groups 0, 1, 2, removing 1 turns the old 2 into 1, so a script removing several
    // should run from the last to the first. Removing group 0 also changes which group the free
    // line tests below use.
    if (groupIndex >= 0 && groupIndex < int32_t(a.Groups.size())) a.Groups.erase(a.Groups.begin() + groupIndex);
  });
}
// The later armies' groups take their new indices (in either set).
void RemoveArmy(TXPlayer& p, int32_t index, bool enemy) { SetOf(p, enemy).DeleteArmy(index); }
int32_t AddArmy(TXPlayer& p, bool enemy) {
  TXArmies& set = SetOf(p, enemy);
  // The new army is added first and then looked up, so the script gets the index that the other
  // rows expect. Both calls must go to the same set, hence the one reference.
  return set.IndexOfArmy(set.AddArmy());
}
// Once in the army; an own army still marks the group when it was in it.
int32_t AddGroup(TXPlayer& p, int32_t index, bool enemy, int32_t groupHandle) {
  TXArmy* army = ArmyOf(p, index, enemy);
  TXGroup* group = ResolveGroupHandle(groupHandle);
  // -1 matches the row's answer for a failed player and keeps 0 free to mean the first position.
  // Both lookups are tested before anything changes, so a bad group handle leaves the army as it
  // was.
  if (!army || !group) return -1;
  auto at = std::find(army->Groups.begin(), army->Groups.end(), group);
  // insert may move the whole list to new memory, which makes the old iterator invalid. Its
  // result, pointing at the new entry, replaces it, so the subtraction at the end stays correct.
  if (at == army->Groups.end()) at = army->Groups.insert(army->Groups.end(), group);
  // Only an own army writes the group's ArmyIndex. Putting the group into an enemy army leaves
  // whatever index it already had. A former own army is not searched here, so the group stays in
  // that army's list too until it is removed.
  if (!enemy) group->ArmyIndex = index;
  // The position in the army, whether found or new: a group appended to an army of three gives 3,
  // and one that was already second gives 1.
  return int32_t(at - army->Groups.begin());
}

void SetTag(TXPlayer& p, int32_t index, bool enemy, TScriptStringRef tag) {
  OnArmy(p, index, enemy, [&](TXArmy& a) { a.Tag = tag.str(); });
}
std::string Tag(TXPlayer& p, int32_t index, bool enemy) {
  return OnArmy(p, index, enemy, [](TXArmy& a) { return a.Tag; });
}
void SetStretchPos(TXPlayer& p, int32_t index, bool enemy, float x, float z) {
  // The script gives only ground coordinates, so y is set to 0 instead of keeping an earlier
  // height.
  OnArmy(p, index, enemy, [&](TXArmy& a) { a.StretchPosition = {x, 0, z}; });
}
void StretchPos(TXPlayer& p, int32_t index, bool enemy, float* x, float* z) {
  // For a missing army the body does not run and both vars keep what the script had in them.
  // Position, FrontCentre and Direction below write zeros in the same case. The row leaves the
  // vars alone for a failed player too, so both failures look alike.
  OnArmy(p, index, enemy, [&](TXArmy& a) {
    if (x) *x = a.StretchPosition.x;
    if (z) *z = a.StretchPosition.z;
  });
}

// The centre computed now; (0, 0) for no army.
void Position(TXPlayer& p, int32_t index, bool enemy, float* x, float* z) {
  TXArmies& set = SetOf(p, enemy);
  TXArmy* army = set.GetArmy(index);
  // CalcCenter works on the army as it is now, so this can differ from anything derived from the
  // stored rectangle. It needs an army, hence the test before the call.
  const TVec3f c = army ? army->CalcCenter() : TVec3f{0, 0, 0};
  if (x) *x = c.x;
  // The row calls this var PosY, but it receives the ground coordinate z. The DirY vars of the
  // direction rows likewise receive z; height is not handed out.
  if (z) *z = c.z;
}
void FrontCentre(TXPlayer& p, int32_t index, bool enemy, float* x, float* z) {
  // The front centre is read as stored and not worked out here, unlike the centre in Position.
  // After the groups have moved it is only as fresh as the last calculation that wrote it.
  const TXArmy* army = ArmyOf(p, index, enemy);
  if (x) *x = army ? army->FrontCentre.x : 0.0f;
  if (z) *z = army ? army->FrontCentre.z : 0.0f;
}
void Direction(TXPlayer& p, int32_t index, bool enemy, float* x, float* z) {
  // Also the stored value, handed out as it stands. It is not brought to unit length here;
  // GroupSide does that for itself before it uses the direction.
  const TXArmy* army = ArmyOf(p, index, enemy);
  if (x) *x = army ? army->Direction.x : 0.0f;
  if (z) *z = army ? army->Direction.z : 0.0f;
}
float Width(TXPlayer& p, int32_t index, bool enemy) {
  // The side from corner 0 to corner 1 is the width, the one from corner 1 to corner 2 the height,
  // so both rows rest on the order in which the corners are stored. With corners (0, 0, 0), (10,
  // 0, 0) and (10, 0, 4) the width is 10 and the height 4. The corners are read as last
  // calculated.
  return OnArmy(p, index, enemy, [](TXArmy& a) { return Vec3fLength(Vec3fSub(a.Corners[0], a.Corners[1])); });
}
float Height(TXPlayer& p, int32_t index, bool enemy) {
  return OnArmy(p, index, enemy, [](TXArmy& a) { return Vec3fLength(Vec3fSub(a.Corners[1], a.Corners[2])); });
}

// ---------------------------------------------------------------------------
// Directions

struct TDirection {
  // The three defaults belong together: (0, 1) points along +z, and Between gives that direction
  // the angle 0. Change one and the others must follow.
  float X = 0, Z = 1, Angle = 0;  // what a call that finds no army answers
};
// The unit ground vector from a to b ((1, 0) when they meet), and its
// angle from +z: 0 along +z, 90 along +x, -90 along -x.
TDirection Between(TVec3f a, TVec3f b) {
  // The differences are taken in double, so two far points that lie close together lose less
  // before the division. y is not used, so two points one above the other count as meeting.
  const double dx = double(b.x) - a.x, dz = double(b.z) - a.z;
  const double length = std::sqrt(dx * dx + dz * dz);
  TDirection d;
  // Below a length of 1e-6 the division would blow up noise or divide by zero, so a fixed
  // direction along +x takes its place. The angle below is derived from that and comes out as 90.
  d.X = length > 1e-6 ? float(dx / length) : 1.0f;
  d.Z = length > 1e-6 ? float(dz / length) : 0.0f;
  // The arc cosine only takes values from -1 to 1. The clamp guards against a rounded Z a hair
  // outside, which would otherwise give no valid angle. The result runs from 0 to 180 and cannot
  // yet tell left from right.
  const double angle = DetArcCos(std::clamp(double(d.Z), -1.0, 1.0)) * 180 / 3.14159265358979323846;
  // The sign of X supplies the side. From (0, 0) to (3, 4) the direction is (0.6, 0.8) and the
  // angle about 36.87; to (-3, 4) it is about -36.87. Straight back along -z has X equal to 0 and
  // so gives 180, not -180.
  d.Angle = float(d.X < 0 ? -angle : angle);
  return d;
}
void Store(const TDirection& d, float* x, float* z, float* angle) {
  // Each var is tested by itself, so a caller may pass null for those it does not want.
  if (x) *x = d.X;
  if (z) *z = d.Z;
  if (angle) *angle = d.Angle;
}

// From the army's centre (or front centre) to the other's centre; (0, 1, 0)
// when either is missing, the player included.
void DirectionTo(TXPlayer* p, int32_t index, TXArmies* otherSet, int32_t otherIndex, bool fromFront, float* x, float* z,
                 float* angle) {
  // The measuring army always comes from the player's own set; only the target set varies. A null
  // player, a null set and an index that finds nothing all end as a null pointer, so one test
  // below covers them all.
  TXArmy* army = p ? p->Armies().GetArmy(index) : nullptr;
  TXArmy* other = otherSet ? otherSet->GetArmy(otherIndex) : nullptr;
  TDirection d;
  if (army && other) {
    // The front centre is the stored field, while the centre is worked out at this moment. The two
    // kinds of row can therefore disagree if the rectangles have not been recalculated since the
    // groups moved.
    const TVec3f from = fromFront ? army->FrontCentre : army->CalcCenter();
    d = Between(from, other->CalcCenter());
  }
  // Runs on both paths, so a missing army overwrites the script's vars with the defaults of
  // TDirection instead of leaving old values there.
  Store(d, x, z, angle);
}
TXArmies* ArmiesOf(int32_t playerHandle) {
  TXPlayer* p = CheckPlayerHandle(playerHandle);
  // A failed second player becomes a null set, which DirectionTo treats exactly like a missing
  // army.
  return p ? &p->Armies() : nullptr;
}
TXArmies* EnemyArmiesOf(TXPlayer* p) { return p ? &p->EnemyArmies() : nullptr; }

// These direction rows resolve the player handle themselves instead of going through Pair. A
// failed player has to reach DirectionTo, which writes (0, 1, 0) for it; the common wrapper would
// leave the vars alone or zero them. The same holds for the distance and direction rows that use
// DistAndDir.
void DirectionToArmy(int32_t pl, int32_t index, int32_t toPl, int32_t toIndex, float* x, float* z, float* angle) {
  DirectionTo(CheckPlayerHandle(pl), index, ArmiesOf(toPl), toIndex, false, x, z, angle);
}
void FrontDirToArmy(int32_t pl, int32_t index, int32_t toPl, int32_t toIndex, float* x, float* z, float* angle) {
  DirectionTo(CheckPlayerHandle(pl), index, ArmiesOf(toPl), toIndex, true, x, z, angle);
}
void DirectionToEnemyArmy(int32_t pl, int32_t index, int32_t enemyIndex, float* x, float* z, float* angle) {
  // Resolved once and used twice, since both sets belong to this one player. EnemyArmiesOf passes
  // a null player on as a null set.
  TXPlayer* p = CheckPlayerHandle(pl);
  DirectionTo(p, index, EnemyArmiesOf(p), enemyIndex, false, x, z, angle);
}
void FrontDirToEnemyArmy(int32_t pl, int32_t index, int32_t enemyIndex, float* x, float* z, float* angle) {
  TXPlayer* p = CheckPlayerHandle(pl);
  DirectionTo(p, index, EnemyArmiesOf(p), enemyIndex, true, x, z, angle);
}

// From the plain mean of the army's first-row centres (y kept) to the
// group's central position, both refreshed; a group on that mean faces
// along +x (angle 90) rather than nowhere.
void DirectionToGroup(TXPlayer& p, int32_t index, int32_t groupHandle, bool enemy, float* x, float* z, float* angle) {
  TXArmy* army = ArmyOf(p, index, enemy);
  TXGroup* group = ResolveGroupHandle(groupHandle);
  // A missing army or group gives zeros in all three vars, not the (0, 1, 0) of DirectionTo. This
  // matches the row's zeroed answer for a failed player.
  if (!army || !group) return ZeroVars(x, z, angle);
  // CentralPosition is a stored field, so it must be refreshed before it is read further down. The
  // loop does the same for each group of the army before asking for its first row.
  group->FastCalcCentralPosition();
  TVec3f mean{0, 0, 0};
  for (TXGroup* g : army->Groups) {
    g->FastCalcCentralPosition();
    mean = Vec3fAdd(mean, g->GetFirstRowCenter());
  }
  // Each group counts once, whatever its size: first rows centred at x = 0 and x = 10 give 5. An
  // army without groups skips the division by zero and leaves the mean at (0, 0, 0).
  if (!army->Groups.empty()) mean = Vec3fScale(mean, 1.0f / float(army->Groups.size()));
  const TVec3f v = Vec3fSub(group->CentralPosition, mean);
  // This length includes y, so X and Z form a unit vector only when both points are at the same
  // height. For v = (3, 12, 4) the length is 13, and X and Z are about 0.23 and 0.31.
  const float length = Vec3fLength(v);
  TDirection d;
  d.X = length > 1e-6f ? v.x / length : 1.0f;
  d.Z = length > 1e-6f ? v.z / length : 0.0f;
  // Between is given the direction as a point seen from the origin and brings it to unit length on
  // the ground again. The angle is therefore free of the height difference: the 0.23 and 0.31
  // above still give about 36.87.
  d.Angle = Between({0, 0, 0}, {d.X, 0, d.Z}).Angle;
  Store(d, x, z, angle);
}

// Dist, DirX, DirY of a measure towards another army: (0, 1, 0) for a
// player that fails; a missing army keeps Dist and answers (1, 0).
template <class Measure>
void DistAndDir(TXPlayer* p, float* dist, float* x, float* z, Measure&& measure) {
  // The start values are the answer whenever the measure writes nothing, so they have to be set
  // before it is called.
  TVec3f direction{1, 0, 0};
  // Dist goes in as well as out. Seeding it from the script's own var is what lets a measure that
  // finds no army hand the old value back unchanged.
  float distance = dist ? *dist : 0.0f;
  // Only the distance is reset for a failed player; the direction stays at the (1, 0) set above.
  if (!p)
    distance = 0;
  else
    measure(*p, direction, distance);
  if (dist) *dist = distance;
  if (x) *x = direction.x;
  if (z) *z = direction.z;
}
void DistAndDirToArmy(int32_t pl, int32_t index, int32_t toPl, int32_t toIndex, float* dist, float* x, float* z) {
  TXPlayer* to = CheckPlayerHandle(toPl);
  // A failed handle on either side arrives as a null player and takes the same path. The lambda
  // runs only with a player, and then the target player was found as well, so its pointer is never
  // null inside the body.
  DistAndDir(to ? CheckPlayerHandle(pl) : nullptr, dist, x, z, [&](TXPlayer& p, TVec3f& d, float& distance) {
    p.Armies().DistAndDirToArmy(index, to, d, distance, toIndex);
  });
}
void DistAndDirToEnemyArmy(int32_t pl, int32_t index, int32_t enemyIndex, float* dist, float* x, float* z) {
  // No second handle is needed, because the target is looked up by index among the enemy armies
  // this player already holds.
  DistAndDir(CheckPlayerHandle(pl), dist, x, z, [&](TXPlayer& p, TVec3f& d, float& distance) {
    p.Armies().DistAndDirToEnemyArmy(index, enemyIndex, d, distance);
  });
}
void StretchDistAndDirToEnemyArmy(int32_t pl, int32_t index, int32_t enemyIndex, float* dist, float* x, float* z) {
  DistAndDir(CheckPlayerHandle(pl), dist, x, z, [&](TXPlayer& p, TVec3f& d, float& distance) {
    p.Armies().StretchPosDistAndDirToEnemyArmy(index, enemyIndex, d, distance);
  });
}
// Declared with value parameters: the rectangles are recomputed and the
// script gets nothing back.
void StretchDistAndDirToArmy(TXPlayer& p, int32_t index, int32_t toPl, int32_t toIndex, float, float, float) {
  TXPlayer* to = CheckPlayerHandle(toPl);
  if (!to) return;
  // The call needs somewhere to write its results. These locals start like the ones in DistAndDir
  // and are dropped on return.
  TVec3f direction{1, 0, 0};
  float distance = 0;
  p.Armies().StretchPosDistAndDirToArmy(index, to, direction, distance, toIndex);
}

// ---------------------------------------------------------------------------
// Distances and sides

// A second player that fails answers 0.0, an index outside -1.0.
float ArmyDistance(TXPlayer& p, int32_t index, int32_t toPl, int32_t toIndex) {
  TXPlayer* to = CheckPlayerHandle(toPl);
  return to ? p.Armies().ArmyDistance(index, to, toIndex) : 0.0f;
}
float FrontDistToArmy(TXPlayer& p, int32_t index, int32_t toPl, int32_t toIndex) {
  TXPlayer* to = CheckPlayerHandle(toPl);
  return to ? p.Armies().FrontCenterDistToArmy(index, to, toIndex) : 0.0f;
}
float FrontDistToEnemyArmy(TXPlayer& p, int32_t index, int32_t enemyIndex) {
  // Passed on exactly as it comes, while DistToEnemyArmy below raises negative answers to 0. A
  // script that compares the two rows must allow for that difference.
  return p.Armies().FrontCenterDistToEnemyArmy(index, enemyIndex);
}
// 0.0 for a missing army as for a missing player.
float DistToEnemyArmy(TXPlayer& p, int32_t index, int32_t enemyIndex) {
  // A distance of -1 becomes 0.0 and 12.5 stays 12.5. A script thus cannot tell a missing army
  // from one at no distance.
  return std::max(0.0f, p.Armies().EnemyArmyDistance(index, enemyIndex));
}
float DistanceToPoint(TXPlayer& p, int32_t index, float x, float z) { return p.Armies().DistanceToPoint(index, x, z); }
float EnemyDistanceToPoint(TXPlayer& p, int32_t index, float x, float z) {
  // The point distances have one row for each set instead of a flag, so the set is fixed in the
  // body.
  return p.EnemyArmies().DistanceToPoint(index, x, z);
}
// 0 when an end lies inside the rectangle, else the nearest of its edges to
// the segment.
float SegmentDistance(TXPlayer& p, int32_t index, bool, float x1, float z1, float x2, float z2) {
  // The lookup goes to the own set; the flag has no name because it is not read. It stays in the
  // parameter list because the row's declaration has it at that place.
  const TXArmy* army = p.Armies().GetArmy(index);
  // -1 keeps a missing army apart from a real distance of 0. The row gives the same value for a
  // failed player.
  if (!army) return -1.0f;
  // A copy, so that flattening the corners in the next line does not alter the army's stored
  // rectangle. With every y at 0 the distances are measured on the ground only.
  TXArmyCorners c = army->Corners;
  for (TVec3f& corner : c) corner.y = 0;
  // An end inside has to be tested first: a segment lying wholly within the rectangle crosses no
  // edge, and the loop below would report its distance to the nearest side. A segment that passes
  // right through with both ends outside needs no test, since it meets an edge and the loop finds
  // 0.
  if (PointInQuadXZ(c, x1, z1) == 1 || PointInQuadXZ(c, x2, z2) == 1) return 0.0f;
  const TVec3f a{x1, 0, z1}, b{x2, 0, z2};
  // Close to the largest float, so the first edge measured replaces it.
  float best = 3.4e38f;
  // The remainder joins the last corner to the first, giving the edges 0-1, 1-2, 2-3 and 3-0. For
  // a rectangle from (0, 0) to (10, 4) and a segment from (12, 1) to (15, 1), the edge at x = 10
  // is nearest and the result is 2.
  for (size_t i = 0; i < 4; ++i) best = std::min(best, SegmentToSegmentDistance(c[i], c[(i + 1) % 4], a, b));
  return best;
}

// 0 when the second player fails; 2 when an army is missing.
int32_t QuarterToArmy(TXPlayer& p, int32_t index, int32_t toPl, int32_t toIndex, float fov) {
  TXPlayer* to = CheckPlayerHandle(toPl);
  return to ? p.Armies().ArmyQuarter(index, to, toIndex, fov) : 0;
}
int32_t QuarterToGroup(TXPlayer& p, int32_t index, int32_t groupHandle, float fov, bool enemy) {
  return SetOf(p, enemy).ArmyQuarterToGroup(index, ResolveGroupHandle(groupHandle), fov);
}
int32_t QuarterToEnemyArmy(TXPlayer& p, int32_t index, int32_t enemyIndex, float fov) {
  return p.Armies().RelativeQuarterToEnemyArmy(index, enemyIndex, fov);
}

// 1 left of the army's facing, 2 right (or straight ahead or behind); 0
// when the army or the group is missing. Always the own armies.
int32_t GroupSide(TXPlayer& p, int32_t index, bool, int32_t groupIndex) {
  TXArmies& set = p.Armies();
  TXArmy* army = set.GetArmy(index);
  TXGroup* group = set.GetGroupInArmy(index, groupIndex);
  // The group lookup goes by the same army index, and both results are tested before the centre is
  // worked out.
  if (!army || !group) return 0;
  const TVec3f c = army->CalcCenter();
  // Both vectors lose their y, so only the position on the ground decides the side. A group
  // exactly on the centre gives a zero vector, as does an army without a direction, and the test
  // below then answers 2.
  const TVec3f d = GroundUnit(army->Direction), g = GroundUnit(Vec3fSub(group->CentralPosition, c));
  // The sign of the ground cross product tells the side. Facing +z, d is (0, 1): a group towards
  // +x gives 1 * 1 - 0 = 1 and so 2, one towards -x gives -1 and so 1. Straight ahead or behind
  // gives 0, which the >= puts with 2.
  return d.z * g.x - d.x * g.z >= 0 ? 2 : 1;
}

bool IsDirectPathToArmy(TXPlayer& p, int32_t index, int32_t toPl, int32_t toIndex) {
  TXPlayer* to = CheckPlayerHandle(toPl);
  // A failed second player answers False, and the short circuit keeps its null pointer away from
  // the call.
  return to && p.Armies().IsDirectPathToArmy(index, to, toIndex);
}
bool DirectPathToEnemyArmy(TXPlayer& p, int32_t index, int32_t enemyIndex) {
  return p.Armies().DirectPathToEnemyArmy(index, enemyIndex);
}

// ---------------------------------------------------------------------------
// Free lines, tested for the own army's first group every half unit. A
// missing army answers False (True for the point tests); an army without
// groups True; the player's failure is the row's (True).

struct TLine {
  // A null Army is the sign for a missing army, and CheckLine and TestLine both look at it first.
  // The ends then keep their zeros and are not used.
  TXArmy* Army = nullptr;
  TVec3f From{}, To{};
};
constexpr float kLineStep = 0.5f;

bool CheckLine(const TLine& line, bool missing) {
  // The order of the tests matters: the army must exist before its groups are looked at, and there
  // must be a group before the first one is taken. The caller passes the answer for a missing army
  // because the rows differ in it.
  if (!line.Army) return missing;
  if (line.Army->Groups.empty()) return true;
  // The first group stands for the whole army, so the order of the Groups list decides whose test
  // is made.
  return line.Army->Groups[0]->IsLineFree(line.From, line.To, kLineStep);
}
// The cell walk of the group's line test; Res the point it reached.
bool TestLine(const TLine& line, bool missing, float* x, float* z) {
  if (!line.Army) return missing;
  if (line.Army->Groups.empty()) return true;
  TXFormationGroup* group = AsFormationGroup(line.Army->Groups[0]);
  // A first group that is not a formation group has no such test and counts as free. On this and
  // the two returns above it, x and z keep what the script had in them.
  if (!group) return true;
  TVec3f hit{};
  // The group's test answers 0 for a free line, so the comparison turns it into the True the
  // script expects. The hit is written out below whether the line was free or not.
  const bool free = group->TestLine(line.From, line.To, hit) == 0;
  if (x) *x = hit.x;
  if (z) *z = hit.z;
  return free;
}
// From the own army's front centre to the enemy army's centre.
TLine ToEnemyArmy(TXPlayer& p, int32_t index, int32_t enemyIndex) {
  TLine line{p.Armies().GetArmy(index)};
  TXArmy* enemy = p.EnemyArmies().GetArmy(enemyIndex);
  // The empty line has no Army, so a missing enemy army gets the same answer from the checks as a
  // missing own army.
  if (!enemy) return {};
  // The comma keeps both assignments under the one condition. Without an own army the ends stay at
  // zero, which is harmless because the null Army is caught first.
  if (line.Army) line.From = line.Army->FrontCentre, line.To = enemy->CalcCenter();
  return line;
}

bool CheckLineToEnemyArmy(TXPlayer& p, int32_t index, int32_t enemyIndex) {
  // With either army missing the row answers False, though it answers True for a failed player.
  return CheckLine(ToEnemyArmy(p, index, enemyIndex), false);
}
bool CheckLineToPoint(TXPlayer& p, int32_t index, bool, float x, float z) {
  TLine line{p.Armies().GetArmy(index)};
  // Starts at the army's centre worked out now, while TestLineToPoint below starts at the stored
  // front centre. The two rows can therefore differ for the same point.
  if (line.Army) line.From = line.Army->CalcCenter(), line.To = {x, 0, z};
  // A missing army answers False here and in the next row; among the line rows only
  // TestLineToPoint passes True.
  return CheckLine(line, false);
}
bool CheckLinePointToPoint(TXPlayer& p, int32_t index, bool, float x1, float z1, float x2, float z2) {
  // The army's own position plays no part: both ends come from the script, and the army only
  // supplies the group that makes the test.
  return CheckLine({p.Armies().GetArmy(index), {x1, 0, z1}, {x2, 0, z2}}, false);
}
bool TestLineToEnemyArmy(TXPlayer& p, int32_t index, int32_t enemyIndex, float* x, float* z) {
  return TestLine(ToEnemyArmy(p, index, enemyIndex), false, x, z);
}
bool TestLineToPoint(TXPlayer& p, int32_t index, float x, float z, float* resX, float* resZ) {
  TLine line{p.Armies().GetArmy(index)};
  if (line.Army) line.From = line.Army->FrontCentre, line.To = {x, 0, z};
  // True for a missing army, so a script reading this row takes the way as free. The vars are not
  // written in that case.
  return TestLine(line, true, resX, resZ);
}

// ---------------------------------------------------------------------------
// Values: the army's value list, Integers as decimal text (0 when not
// one), Floats as FloatToText writes them (0.0 when not a number).

int32_t IntOf(const std::string& text) {
  int32_t value = 0;
  // from_chars accepts no leading spaces and no plus sign, and it does not depend on the locale.
  // "42" gives 42 and "-7" gives -7, while " 42" and "+42" fail.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Success alone is not enough, as "42a" or "3.5" would be read up to the first odd character.
  // Requiring the end of the text turns both into 0. Empty text and numbers too large for 32 bits,
  // such as "3000000000", fail with an error and give 0 as well.
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}
float FloatOf(const std::string& text) { return float(TextToFloatDef(text, 0)); }

template <class F>
auto OnValues(TXPlayer& p, int32_t index, bool enemy, F&& body) {
  // The body receives the army's own list by reference, so setters change it in place. A missing
  // army is settled in OnArmy before Stack is asked for, with the fallback for whatever type the
  // body returns.
  return OnArmy(p, index, enemy, [&](TXArmy& a) { return body(a.Stack()); });
}
// The entry at index, or nothing (the setters ignore others).
template <class F>
void AtIndex(TXPlayer& p, int32_t index, bool enemy, int32_t at, F&& body) {
  OnValues(p, index, enemy, [&](TXStateMachineStack& s) {
    // The one guard for the setters by index and for StackKeyValue: a bad index changes nothing
    // and reports nothing. The body must return nothing, which is why the getters by index use
    // OnValues directly.
    if (s.IsValidIndex(at)) body(s);
  });
}

std::string Value(TXPlayer& p, int32_t i, bool e, TScriptStringRef name) {
  // The lambdas here and below capture by reference. That holds because OnValues runs them before
  // it returns and does not store them.
  return OnValues(p, i, e, [&](TXStateMachineStack& s) { return s.GetValueByName(name.view()); });
}
void SetValue(TXPlayer& p, int32_t i, bool e, TScriptStringRef name, TScriptStringRef value) {
  OnValues(p, i, e, [&](TXStateMachineStack& s) { s.SetValueByName(name.view(), value.view()); });
}
int32_t IntValue(TXPlayer& p, int32_t i, bool e, TScriptStringRef name) {
  // The list holds text only; the type is chosen by the row that reads it. A value written as the
  // float 2.5 and read here gives 0, not 2, because IntOf wants the whole text to be an integer.
  return OnValues(p, i, e, [&](TXStateMachineStack& s) { return IntOf(s.GetValueByName(name.view())); });
}
void SetIntValue(TXPlayer& p, int32_t i, bool e, TScriptStringRef name, int32_t value) {
  // Plain decimal text, which IntOf reads back to the same number, negative values included.
  OnValues(p, i, e, [&](TXStateMachineStack& s) { s.SetValueByName(name.view(), std::to_string(value)); });
}
float FloatValue(TXPlayer& p, int32_t i, bool e, TScriptStringRef name) {
  return OnValues(p, i, e, [&](TXStateMachineStack& s) { return FloatOf(s.GetValueByName(name.view())); });
}
void SetFloatValue(TXPlayer& p, int32_t i, bool e, TScriptStringRef name, float value) {
  OnValues(p, i, e, [&](TXStateMachineStack& s) { s.SetValueByName(name.view(), FloatToText(value)); });
}
void SetValueInd(TXPlayer& p, int32_t i, bool e, int32_t at, TScriptStringRef value) {
  AtIndex(p, i, e, at, [&](TXStateMachineStack& s) { s.SetValueByIndex(at, value.str()); });
}
std::string ValueInd(TXPlayer& p, int32_t i, bool e, int32_t at) {
  // Unlike the setters, the getters by index make no test of their own; for an index outside the
  // list the answer is whatever GetValueByIndex gives. ValueIndExists tells beforehand whether the
  // entry is there.
  return OnValues(p, i, e, [&](TXStateMachineStack& s) { return s.GetValueByIndex(at); });
}
int32_t IntValueInd(TXPlayer& p, int32_t i, bool e, int32_t at) {
  return OnValues(p, i, e, [&](TXStateMachineStack& s) { return IntOf(s.GetValueByIndex(at)); });
}
void SetIntValueInd(TXPlayer& p, int32_t i, bool e, int32_t at, int32_t value) {
  // Replaces the value of an entry that is already there; to create one, a script has to go by
  // name.
  AtIndex(p, i, e, at, [&](TXStateMachineStack& s) { s.SetValueByIndex(at, std::to_string(value)); });
}
float FloatValueInd(TXPlayer& p, int32_t i, bool e, int32_t at) {
  return OnValues(p, i, e, [&](TXStateMachineStack& s) { return FloatOf(s.GetValueByIndex(at)); });
}
void SetFloatValueInd(TXPlayer& p, int32_t i, bool e, int32_t at, float value) {
  AtIndex(p, i, e, at, [&](TXStateMachineStack& s) { s.SetValueByIndex(at, FloatToText(value)); });
}
bool ValueIndExists(TXPlayer& p, int32_t i, bool e, int32_t at) {
  // The same test that guards the setters by index, so True here means that SetValueInd will reach
  // an entry.
  return OnValues(p, i, e, [&](TXStateMachineStack& s) { return s.IsValidIndex(at); });
}
bool ValueKeyExists(TXPlayer& p, int32_t i, bool e, TScriptStringRef key) {
  // Lets a script tell a stored "0" from a key that was never set, which IntValue and FloatValue
  // cannot show when both read as 0.
  return OnValues(p, i, e, [&](TXStateMachineStack& s) { return s.ValueExists(key.view()); });
}
int32_t StackCount(TXPlayer& p, int32_t i, bool e) {
  // With this count a script can walk the list through StackKeyValue, which supplies the key and
  // value of one entry at a time.
  return OnValues(p, i, e, [](TXStateMachineStack& s) { return int32_t(s.GetCount()); });
}
// Both left as they were when the entry does not exist.
void StackKeyValue(TXPlayer& p, int32_t i, bool e, int32_t at, TScriptString* key, TScriptString* value) {
  AtIndex(p, i, e, at, [&](TXStateMachineStack& s) {
    // Key and value are written independently, so one may be null. Both are read at the same index
    // that AtIndex has just found valid.
    if (key) Text(key, [&] { return s.GetNameByIndex(at); });
    if (value) Text(value, [&] { return s.GetValueByIndex(at); });
  });
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kPlayer = HandleArg(THandleKind::Player);
// Goes with bodies wrapped by a Pair that also says Zeroed, so that a failed player gives zeros
// just as a missing army does in those bodies.
const TApiFailure kPlayerZeroed = HandleArg(THandleKind::Player, 0, TVarsOnFailure::Zeroed);
// Used for the rows whose body takes the raw player handle and writes its own answer for a failed
// player, such as (0, 1, 0) for the directions.
const TApiFailure kPlayerStated = HandleArg(THandleKind::Player, 0, TVarsOnFailure::Stated);

// Fail and Vars repeat what the row's TApiFailure says, and the two must be kept in step.
// IndexOfName, for example, has -1 in both places, and the checks of lines have 1, which is True
// for a Boolean row.
template <auto Body, int32_t Fail = 0, TVarsOnFailure Vars = TVarsOnFailure::Left>
using Pair = Twins<PlayerOwner, Body, Fail, Vars>;

// Each row ties a body to the declaration that scripts see. After the player, the body's
// parameters follow the declared ones in order and kind, even where one is not read:
// CheckLineToPoint keeps an unnamed bool for EnemyArmy. Changing a body's parameters therefore
// means changing its text as well. Rows with Pair get a resolved player; those without it take the
// raw handle or no player at all.
const auto kRows = Places<player_order::Armies + 1>({
    Row<&Pair<&CalcArmies>::ByHandle>(
        "procedure PlayerCalcGroupsInArmiesByHandle(PlHandle: Integer; EnemyArmies: Boolean)", kPlayer),
    Row<&Pair<&CalcRectangles>::ByHandle>(
        "procedure PlayerCalcRectanglesInArmiesByHandle(PlHandle: Integer; EnemyArmies: Boolean)", kPlayer),
    Row<&Pair<&CalcRectangle>::ByHandle>(
        "procedure PlayerCalcRectangleInArmyByHandle(PlHandle: Integer; ArmyIndex: Integer; EnemyArmy: Boolean)",
        kPlayer),
    Row<&Pair<&CalcRectanglesExt>::ByHandle>("procedure PlayerCalcRectanglesInArmiesExtByHandle(PlHandle: Integer; "
                                             "EnemyArmies: Boolean; useDirection : Boolean)",
                                             kPlayer),
    Row<&Pair<&CalcRectangleExt>::ByHandle>("procedure PlayerCalcRectangleInArmyExtByHandle(PlHandle: Integer; "
                                            "ArmyIndex: Integer; EnemyArmy: Boolean; useDirection : Boolean)",
                                            kPlayer),
    Row<&Pair<&ArmyDistance>::ByHandle>("function GetPlayerArmyDistanceByHandle(PlHandle: Integer; ArmyIndex: "
                                        "Integer; toPlHandle: Integer; toArmyIndex: Integer): Float",
                                        kPlayer),
    Row<&Pair<&QuarterToArmy>::ByHandle>("function GetPlayerArmyRelativeQuarterByHandle(PlHandle: Integer; ArmyIndex: "
                                         "Integer; toPlHandle: Integer; toArmyIndex: Integer; FOV: Float): Integer",
                                         kPlayer),
    Row<&Pair<&QuarterToGroup>::ByHandle>("function GetPlayerArmyRelativeQuarterToGroupByHandle(PlHandle: Integer; "
                                          "ArmyIndex: Integer; toGRHandle: Integer; FOV: Float; EnemyArmy: Boolean): "
                                          "Integer",
                                          kPlayer),
    Row<&Pair<&IndexOfName, -1>::ByHandle>("function GetPlayerArmyIndexOfNameByHandle(PlHandle: Integer; const Name: "
                                           "String; EnemyArmy: Boolean): Integer",
                                           HandleArg(THandleKind::Player, -1, TVarsOnFailure::Left)),
    Row<&Pair<&NameOfIndex>::ByHandle>(
        "function GetPlayerArmyNameOfIndex(PlHandle, ArmyIndex : Integer; EnemyArmy: Boolean) : String", kPlayer),
    Row<&Pair<&ArmiesCount>::ByHandle>(
        "function GetPlayerArmiesCountByHandle(PlHandle: Integer; EnemyArmies: Boolean): Integer", kPlayer),
    Row<&Pair<&GroupsCount>::ByHandle>("function GetPlayerGroupsCountInArmyByHandle(PlHandle: Integer; ArmyIndex: "
                                       "Integer; EnemyArmy: Boolean): Integer",
                                       kPlayer),
    Row<&Pair<&GroupHandle>::ByHandle>("function GetPlayerGRHandleInArmyByHandle(PlHandle: Integer; ArmyIndex: "
                                       "Integer; GroupIndex: Integer; EnemyArmy: Boolean): Integer",
                                       kPlayer),
    Row<&Pair<&RemoveGroup>::ByHandle>("procedure PlayerRemoveGroupFromArmyByHandle(PlHandle: Integer; ArmyIndex: "
                                       "Integer; GroupIndex: Integer; EnemyArmy: Boolean)",
                                       kPlayer),
    Row<&DirectionToArmy>("procedure GetPlayerArmyDirectionToArmyByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                          "toPlHandle: Integer; toArmyIndex: Integer; var DirX: Float; var DirY: Float; var Angle: "
                          "Float)",
                          kPlayerStated),
    Row<&Pair<&DirectionToGroup, 0, TVarsOnFailure::Zeroed>::ByHandle>(
        "procedure GetPlayerArmyDirectionToGroupByHandle(PlHandle: Integer; ArmyIndex: Integer; toGRHandle: Integer; "
        "EnemyArmy: Boolean; var DirX: Float; var DirY: Float; var Angle: Float)",
        kPlayerZeroed),
    Row<&Pair<&Position, 0, TVarsOnFailure::Zeroed>::ByHandle>("procedure GetPlayerArmyPositionByHandle(PlHandle: "
                                                               "Integer; ArmyIndex: Integer; EnemyArmy: Boolean; var "
                                                               "PosX: Float; var PosY: Float)",
                                                               kPlayerZeroed),
    Row<&Pair<&Width>::ByHandle>(
        "function GetPlayerArmyWidthByHandle(PlHandle: Integer; ArmyIndex: Integer; EnemyArmy: Boolean): Float",
        kPlayer),
    Row<&Pair<&Height>::ByHandle>(
        "function GetPlayerArmyHeightByHandle(PlHandle: Integer; ArmyIndex: Integer; EnemyArmy: Boolean): Float",
        kPlayer),
    Row<&Pair<&Direction, 0, TVarsOnFailure::Zeroed>::ByHandle>("procedure GetPlayerArmyDirectionByHandle(PlHandle: "
                                                                "Integer; ArmyIndex: Integer; EnemyArmy: Boolean; var "
                                                                "DirX: Float; var DirY: Float)",
                                                                kPlayerZeroed),
    Row<&Pair<&Value>::ByHandle>("function GetPlayerArmyValueByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                                 "EnemyArmy: Boolean; const Name: String): String",
                                 kPlayer),
    Row<&Pair<&SetValue>::ByHandle>("procedure SetPlayerArmyValueByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                                    "EnemyArmy: Boolean; const Name: String; const Value: String)",
                                    kPlayer),
    Row<&Pair<&IntValue>::ByHandle>("function GetPlayerArmyIntValueByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                                    "EnemyArmy: Boolean; const Name: String): Integer",
                                    kPlayer),
    Row<&Pair<&SetIntValue>::ByHandle>("procedure SetPlayerArmyIntValueByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                                       "EnemyArmy: Boolean; const Name: String; Value: Integer)",
                                       kPlayer),
    Row<&Pair<&FloatValue>::ByHandle>("function GetPlayerArmyFloatValueByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                                      "EnemyArmy: Boolean; const Name: String): Float",
                                      kPlayer),
    Row<&Pair<&SetFloatValue>::ByHandle>("procedure SetPlayerArmyFloatValueByHandle(PlHandle: Integer; ArmyIndex: "
                                         "Integer; EnemyArmy: Boolean; const Name: String; Value: Float)",
                                         kPlayer),
    Row<&Pair<&SetValueInd>::ByHandle>("procedure SetPlayerArmyValueIndByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                                       "EnemyArmy: Boolean; Index: Integer; const Value: String)",
                                       kPlayer),
    Row<&Pair<&ValueInd>::ByHandle>("function GetPlayerArmyValueIndByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                                    "EnemyArmy: Boolean; Index: Integer): String",
                                    kPlayer),
    Row<&Pair<&IntValueInd>::ByHandle>("function GetPlayerArmyIntValueIndByHandle(PlHandle: Integer; ArmyIndex: "
                                       "Integer; EnemyArmy: Boolean; Index: Integer): Integer",
                                       kPlayer),
    Row<&Pair<&SetIntValueInd>::ByHandle>("procedure SetPlayerArmyIntValueIndByHandle(PlHandle: Integer; ArmyIndex: "
                                          "Integer; EnemyArmy: Boolean; Index: Integer; Value: Integer)",
                                          kPlayer),
    Row<&Pair<&FloatValueInd>::ByHandle>("function GetPlayerArmyFloatValueIndByHandle(PlHandle: Integer; ArmyIndex: "
                                         "Integer; EnemyArmy: Boolean; Index: Integer): Float",
                                         kPlayer),
    Row<&Pair<&SetFloatValueInd>::ByHandle>(
        "procedure SetPlayerArmyFloatValueIndByHandle(PlHandle: Integer; ArmyIndex: "
        "Integer; EnemyArmy: Boolean; Index: Integer; Value: Float)",
        kPlayer),
    Row<&Pair<&IsDirectPathToArmy>::ByHandle>("function GetPlayerArmyDirectPathToArmy(PlHandle: Integer; ArmyIndex: "
                                              "Integer; toPlHandle: Integer; toArmyIndex: Integer): Boolean",
                                              kPlayer),
    Row<&InitialArmyDist>("function GetPlayersInitialArmyDist(): Float"),
    Row<&SetInitialArmyDist>("procedure SetPlayersInitialArmyDist(Value: Float)"),
    Row<&DistKoef>("function GetPlayersDistKoef(): Float"),
    Row<&SetDistKoef>("procedure SetPlayersDistKoef(Value: Float)"),
    Row<&Pair<&SaveRectangles>::ByHandle>(
        "procedure PlayerSaveCurrentArmiesRectanglesByHandle(PlHandle: Integer; EnemyArmies: Boolean)", kPlayer),
    Row<&Pair<&IsCalcNeeded>::ByHandle>(
        "function GetPlayerArmiesCalcNeededByHandle(PlHandle: Integer; EnemyArmies: Boolean): Boolean", kPlayer),
    Row<&Pair<&FrontDistToArmy>::ByHandle>("function GetPlayerArmyFrontCenterDistToArmyByHandle(PlHandle: Integer; "
                                           "ArmyIndex: Integer; toPlHandle: Integer; toArmyIndex: Integer): Float",
                                           kPlayer),
    Row<&Pair<&FrontCentre, 0, TVarsOnFailure::Zeroed>::ByHandle>(
        "procedure GetPlayerArmyFrontCenterByHandle(PlHandle: "
        "Integer; ArmyIndex: Integer; EnemyArmy: Boolean; "
        "var PosX: Float; var PosZ: Float)",
        kPlayerZeroed),
    Row<&FrontDirToArmy>("procedure GetPlayerArmyFrontCenterDirToArmyByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                         "toPlHandle: Integer; toArmyIndex: Integer; var DirX: Float; var DirY: Float; var Angle: "
                         "Float)",
                         kPlayerStated),
    Row<&Pair<&RemoveArmy>::ByHandle>(
        "procedure PlayerRemoveArmyByHandle(PlHandle: Integer; ArmyIndex: Integer; EnemyArmy: Boolean)", kPlayer),
    Row<&Pair<&AddArmy>::ByHandle>("function PlayerAddArmyByHandle(PlHandle: Integer; EnemyArmy: Boolean) : integer",
                                   kPlayer),
    Row<&Pair<&AddGroup, -1>::ByHandle>("function PlayerAddGroupToArmyByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                                        "EnemyArmy: Boolean; GroupHandle : integer) : integer",
                                        HandleArg(THandleKind::Player, -1, TVarsOnFailure::Left)),
    Row<&Pair<&SetName>::ByHandle>(
        "procedure PlayerArmySetNameByHandle(PlHandle: Integer; ArmyIndex: Integer; EnemyArmy: Boolean; Name : string)",
        kPlayer),
    Row<&DistAndDirToArmy>("procedure GetPlayerArmyDistAndDirToArmyByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                           "toPlHandle: Integer; toArmyIndex: Integer; var Dist: Float; var DirX: Float; var DirY: "
                           "Float)",
                           kPlayerStated),
    Row<&Pair<&DistToEnemyArmy>::ByHandle>("function GetPlayerArmyDistToEnemyArmyByHandle(PlHandle: Integer; "
                                           "ArmyIndex: Integer; EnemyArmyIndex: Integer): Float",
                                           kPlayer),
    Row<&Pair<&QuarterToEnemyArmy>::ByHandle>("function GetPlayerArmyRelativeQuarterToEnemyArmyByHandle(PlHandle: "
                                              "Integer; ArmyIndex: Integer; EnemyArmyIndex: Integer; FOV: Float): "
                                              "Integer",
                                              kPlayer),
    Row<&DirectionToEnemyArmy>("procedure GetPlayerArmyDirectionToEnemyArmyByHandle(PlHandle: Integer; ArmyIndex: "
                               "Integer; EnemyArmyIndex: Integer; var DirX: Float; var DirY: Float; var Angle: Float)",
                               kPlayerStated),
    Row<&Pair<&DirectPathToEnemyArmy>::ByHandle>("function GetPlayerArmyDirectPathToEnemyArmy(PlHandle: Integer; "
                                                 "ArmyIndex: Integer; EnemyArmyIndex: Integer): Boolean",
                                                 kPlayer),
    Row<&Pair<&FrontDistToEnemyArmy>::ByHandle>("function GetPlayerArmyFrontCenterDistToEnemyArmyByHandle(PlHandle: "
                                                "Integer; ArmyIndex: Integer; EnemyArmyIndex: Integer): Float",
                                                kPlayer),
    Row<&FrontDirToEnemyArmy>("procedure GetPlayerArmyFrontCenterDirToEnemyArmyByHandle(PlHandle: Integer; ArmyIndex: "
                              "Integer; EnemyArmyIndex: Integer; var DirX: Float; var DirY: Float; var Angle: Float)",
                              kPlayerStated),
    Row<&DistAndDirToEnemyArmy>("procedure GetPlayerArmyDistAndDirToEnemyArmyByHandle(PlHandle: Integer; ArmyIndex: "
                                "Integer; EnemyArmyIndex: Integer; var Dist: Float; var DirX: Float; var DirY: Float)",
                                kPlayerStated),
    Row<&Pair<&SetStretchPos>::ByHandle>("procedure SetPlayerArmyStretchPosByHandle(PlHandle: Integer; ArmyIndex: "
                                         "Integer; EnemyArmy: Boolean; PosX: Float; PosZ: Float)",
                                         kPlayer),
    Row<&Pair<&StretchPos>::ByHandle>("procedure GetPlayerArmyStretchPosByHandle(PlHandle: Integer; ArmyIndex: "
                                      "Integer; EnemyArmy: Boolean; var PosX: Float; var PosZ: Float)",
                                      kPlayer),
    Row<&Pair<&StretchDistAndDirToArmy>::ByHandle>("procedure GetPlayerArmyStretchPosDistAndDirToArmy(PlHandle: "
                                                   "Integer; ArmyIndex: Integer; toPlHandle: Integer; toArmyIndex: "
                                                   "Integer; Dist: Float; DirX: Float; DirY: Float)",
                                                   kPlayer),
    Row<&StretchDistAndDirToEnemyArmy>("procedure GetPlayerArmyStretchPosDistAndDirToEnemyArmy(PlHandle: Integer; "
                                       "ArmyIndex: Integer; EnemyArmyIndex: Integer; var Dist: Float; var DirX: "
                                       "Float; var DirY: Float)",
                                       kPlayerStated),
    Row<&Pair<&CheckLineToEnemyArmy, 1>::ByHandle>("function PlayerArmyCheckLineToEnemyArmy(PlHandle: Integer; "
                                                   "ArmyIndex: Integer; EnemyArmyIndex: Integer): boolean",
                                                   HandleArg(THandleKind::Player, 1, TVarsOnFailure::Left)),
    Row<&Pair<&CheckLineToPoint, 1>::ByHandle>("function PlayerArmyCheckLineToPoint(PlHandle: Integer; ArmyIndex: "
                                               "Integer; EnemyArmy: Boolean; X,Y : Float): boolean",
                                               HandleArg(THandleKind::Player, 1, TVarsOnFailure::Left)),
    Row<&Pair<&CheckLinePointToPoint, 1>::ByHandle>("function PlayerArmyCheckLinePointToPoint(PlHandle: Integer; "
                                                    "ArmyIndex: Integer; EnemyArmy: Boolean; X1,Y1, X2,Y2 : Float): "
                                                    "boolean",
                                                    HandleArg(THandleKind::Player, 1, TVarsOnFailure::Left)),
    Row<&Pair<&TestLineToEnemyArmy, 1>::ByHandle>("function PlayerArmyTestLineToEnemyArmy(PlHandle: Integer; "
                                                  "ArmyIndex: Integer; EnemyArmyIndex: Integer; var ResX, ResY : "
                                                  "Float): boolean",
                                                  HandleArg(THandleKind::Player, 1, TVarsOnFailure::Left)),
    Row<&Pair<&TestLineToPoint, 1>::ByHandle>("function PlayerArmyTestLineToPoint(PlHandle: Integer; ArmyIndex: "
                                              "Integer; x, y : Float; var ResX, ResY : Float): boolean",
                                              HandleArg(THandleKind::Player, 1, TVarsOnFailure::Left)),
    Row<&Pair<&GroupSide>::ByHandle>("function PlayerArmyGroupSideLeftRight(PlHandle: Integer; ArmyIndex: Integer; "
                                     "EnemyArmy: Boolean; GroupIndex : integer): integer",
                                     kPlayer),
    Row<&Pair<&DistanceToPoint>::ByHandle>("function GetPlayerArmyDistanceToPointByHandle(PlHandle: Integer; "
                                           "ArmyIndex: Integer; px, pz : Float) : Float",
                                           kPlayer),
    Row<&Pair<&EnemyDistanceToPoint>::ByHandle>("function GetPlayerEnemyArmyDistanceToPointByHandle(PlHandle: Integer; "
                                                "ArmyIndex: Integer; px, pz : Float) : Float",
                                                kPlayer),
    Row<&Pair<&ValueIndExists>::ByHandle>("function GetPlayerArmyValueIndExistedByHandle(PlHandle: Integer; ArmyIndex: "
                                          "Integer; EnemyArmy: Boolean; Index: Integer): Boolean",
                                          kPlayer),
    Row<&Pair<&ValueKeyExists>::ByHandle>("function GetPlayerArmyValueKeyExistedByHandle(PlHandle: Integer; ArmyIndex: "
                                          "Integer; EnemyArmy: Boolean; const Key: String): Boolean",
                                          kPlayer),
    Row<&Pair<&SegmentDistance, -1>::ByHandle>("function PlayerGetArmySegmentDistanceByHandle(PlHandle : Integer; "
                                               "ArmyIndex : Integer; EnemyArmy : Boolean; x1, z1, x2, z2 : Float) : "
                                               "Float",
                                               HandleArg(THandleKind::Player, -1, TVarsOnFailure::Left)),
    Row<&Pair<&SetTag>::ByHandle>("procedure SetPlayerArmyTagByHandle(PlHandle : Integer; ArmyIndex : Integer; "
                                  "EnemyArmy : Boolean; cTag : String)",
                                  kPlayer),
    Row<&Pair<&Tag>::ByHandle>(
        "function GetPlayerArmyTagByHandle(PlHandle : Integer; ArmyIndex : Integer; EnemyArmy : Boolean) : String",
        kPlayer),
    Row<&Pair<&StackCount>::ByHandle>("function GetPlayerArmyStackCountByHandle(PlHandle: Integer; ArmyIndex: Integer; "
                                      "EnemyArmy: Boolean): Integer",
                                      kPlayer),
    Row<&Pair<&StackKeyValue>::ByHandle>("procedure GetPlayerArmyStackKeyValueByHandle(PlHandle: Integer; ArmyIndex: "
                                         "Integer; EnemyArmy: Boolean; stackIndex : Integer; var key : String; var "
                                         "value : String)",
                                         kPlayer),
});
// Stops the build when a row is added or lost by accident. Change the number and the message
// together with the list.
static_assert(std::size(kRows) == 73, "the armies topic has 73 members");

}  // namespace
}  // namespace players_armies

// The one function here visible from outside; the bodies and the table sit in an unnamed
// namespace, so other code reaches them through these rows.
TApiTable PlayerArmyRows() { return players_armies::kRows; }

}  // namespace engine::scriptapi
