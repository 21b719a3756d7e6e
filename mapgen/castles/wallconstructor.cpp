/*
 * Builds castles from templates: places towers, gates and wall pieces as game objects, links wall
 * pieces into runs, lays walkways on the runs, and saves and restores all of it. A placement goes
 * from PlaceBlock through LayWallPieces and AddWallPiece to BuildWallForSegment, and works on
 * CurrentCastle and the player found by its PlayerName. Blocks belong to Castles and templates to
 * CastleTypes, while walls_, storedBlock_, the default type pointers and CurrentVariation merely
 * point into them, so those pointers must be dropped before their targets are freed. Blocks know
 * their game objects by custom name alone, which is why each created object first gets a name of
 * its own within its player.
 */
#include "mapgen/castles/wallconstructor.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/classes/classes.h"
#include "base/generalhelpers.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/detmath.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "core/exception.h"
#include "objects/gameobject.h"
#include "project/managers/editmanager.h"
#include "project/managers/pickedobjects.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "terrain/terrain.h"

namespace engine {

namespace {

constexpr TVec3f UpAxis{0, 1, 0};
// Walkways lie this high above their blocks' positions.
constexpr float WalkwayHeight = 3.25f;
constexpr float DegreesToRadians = 3.14159265358979323846f / 180;

// Sizes, gaps and directions between blocks are measured on the ground plane, so that towers
// standing at different heights do not stretch them.
TVec3f Flat(TVec3f v) {
  v.y = 0;
  return v;
}

// v turned a quarter turn about Y.
TVec3f QuarterTurn(const TVec3f& v) { return {v.z, v.y, -v.x}; }

TVec3f PositionOf(TXGameObject* object) { return object->AbsolutePosition().xyz(); }

// A block's horizontal facing is kept in its object's up vector: AddWallPiece and PlaceBlock set
// up to the facing, and SetBlockVariation, FlipRun and BuildWallForSegment read it back from
// there. It does not point skywards for placed wall pieces.
TVec3f UpOf(TXGameObject* object) {
  TVector4f up;
  object->GetAbsoluteUp(up);
  return up.xyz();
}

// The fourth component is 0 because this is a direction and not a point.
void SetUpOf(TXGameObject* object, const TVec3f& up) { object->SetAbsoluteUp(Vec4fFromVec3f(up, 0)); }

// The distance by which walkway ends are shifted along the wall from the positions of the blocks
// they are measured from.
float BoxMaxX(TXGameObject* object) {
  TAxisBox box{};
  object->GetBoundingBox(box);
  return box.max.x;
}

float DistanceXZ(const TVec3f& a, const TVec3f& b) { return Vec3fLength(Flat(Vec3fSub(a, b))); }

// The cosine of the angle between a and b; 0 when either has no length.
float SafeCosine(const TVec3f& a, const TVec3f& b) {
  // Checking both lengths keeps the division defined. The 0 returned for a missing length reads as
  // a right angle, so the tests for a negative cosine in BreakWall then swap nothing.
  const float la = Vec3fLength(a), lb = Vec3fLength(b);
  return la > 0 && lb > 0 ? Vec3fDot(a, b) / (la * lb) : 0;
}

// Takes nullptr as well, so the walks along a run can use it as their single stop condition: they
// end at a missing neighbour as well as at a tower or gate.
bool IsWall(const TXMainWallBlockItem* block) { return block && block->BlockType == TXBlockType::btWall; }

std::string NameOf(const TXCastleItem* castle) { return castle ? castle->Name : std::string(); }
std::string NameOf(const TXMainWallBlockItem* block) { return block ? block->Name : std::string(); }

void WriteByte(TStream& stream, uint8_t value) { stream.WriteValue<uint8_t>(value); }
void WriteFloat(TStream& stream, float value) { stream.WriteValue<float>(value); }

// Section reading that refuses what the bytes left cannot hold.
void NeedSectionBytes(TStream& stream, int64_t count) {
  // Throwing before the read means a short section never yields a half-read value.
  if (stream.Remaining() < count) throw EReadError("The wall constructor's section is cut short");
}
std::string ReadName(TStream& stream) {
  NeedSectionBytes(stream, 4);
  return StreamReadString(&stream);
}
uint8_t ReadByte(TStream& stream) {
  NeedSectionBytes(stream, 1);
  return stream.ReadValue<uint8_t>();
}
float ReadFloat(TStream& stream) {
  NeedSectionBytes(stream, 4);
  return stream.ReadValue<float>();
}
int32_t ReadInt(TStream& stream) {
  NeedSectionBytes(stream, 4);
  return StreamReadInt32(&stream);
}
TVec3f ReadPoint(TStream& stream) {
  // Three floats of four bytes each.
  NeedSectionBytes(stream, 12);
  return StreamReadVec3(&stream);
}

}  // namespace

TXWallConstructor::TXWallConstructor() = default;

TXWallConstructor::~TXWallConstructor() {
  // Users go before what they point into: walkways hold a FirstBlock inside a castle, and castle
  // blocks hold a CurrentVariation inside a type.
  walls_.clear();
  CurrentCastle = nullptr;
  Castles.Clear();
  CastleTypes.Clear();
}

// The block added last to the current castle. It is not a selection of its own, so each added
// tower or wall piece changes the answer.
TXMainWallBlockItem* TXWallConstructor::CurrentMainWallBlock() const {
  return CurrentCastle ? CurrentCastle->LastBlock() : nullptr;
}

// Copies keep the Name of their template, so the name leads from a block on the map back to the
// type block and its looks.
TXMainWallBlockItem* TXWallConstructor::CurrentMainWallBlockType() const {
  TXMainWallBlockItem* block = CurrentMainWallBlock();
  TXCastleItem* type = CurrentCastleType();
  return block && type ? type->FindBlock(block->Name) : nullptr;
}

TXCastleItem* TXWallConstructor::CurrentCastleType() const {
  return CurrentCastle ? CastleTypes.FindCastle(CurrentCastle->Name) : nullptr;
}

TXCastleWall* TXWallConstructor::GetWall(int32_t index) const {
  return index >= 0 && index < WallCount() ? walls_[size_t(index)].get() : nullptr;
}

// ---------------------------------------------------------------------------
// Castles and players

void TXWallConstructor::ResetTowers() {
  // With a positive UnsetPosition U in all three coordinates the vector's length is about 1.73 U,
  // which is above U. TowersUnset and PlaceBlock rely on this to tell an unset position from a
  // real one.
  PreviousTowerPosition = CurrentTowerPosition = {UnsetPosition, UnsetPosition, UnsetPosition};
  PreviousTowerCustomName.clear();
  CurrentTowerCustomName.clear();
}

bool TXWallConstructor::TowersUnset() const {
  // One unset position is enough. After the first tower of a castle the previous position is still
  // unset, so PlaceBlock lays no wall.
  return Vec3fLength(PreviousTowerPosition) > UnsetPosition || Vec3fLength(CurrentTowerPosition) > UnsetPosition;
}

// The type gives Name, RaceName and CastleIndex but no PlayerName. The caller has to set
// PlayerName before placing anything, since PlaceBlock finds the player by it and does nothing
// without one.
TXCastleItem* TXWallConstructor::AddCastle(const std::string& typeName) {
  TXCastleItem* castle = Castles.Add();
  if (TXCastleItem* type = CastleTypes.FindCastle(typeName)) castle->AssignType(*type);
  CurrentCastle = castle;
  // Otherwise the first tower of the new castle would be joined by a wall to the last tower of the
  // castle before it.
  ResetTowers();
  return castle;
}

// Drops the built castles and their walkways but leaves CastleTypes and the pointers into it
// alone. The walkways go first because they point at blocks of the castles.
void TXWallConstructor::Clear() {
  CurrentCastle = nullptr;
  storedBlock_ = nullptr;
  walls_.clear();
  Castles.Clear();
}

void TXWallConstructor::RemoveWall(TXCastleWall* wall) {
  auto it = std::find_if(walls_.begin(), walls_.end(), [wall](const auto& w) { return w.get() == wall; });
  if (it != walls_.end()) walls_.erase(it);
}

// Deletes castles whose player is gone or now has another race, then blocks whose game object can
// no longer be found by name. Both deleting loops run backwards, so a deletion does not shift the
// items still to be visited.
void TXWallConstructor::RemoveOrphans() {
  // A block that goes takes the walkways that start at it along.
  auto forget = [this](const TXMainWallBlockItem* block) {
    std::erase_if(walls_, [block](const auto& wall) { return wall->FirstBlock == block; });
    if (storedBlock_ == block) storedBlock_ = nullptr;
  };
  for (int32_t i = Castles.Count() - 1; i >= 0; --i) {
    TXCastleItem* castle = Castles.GetCastle(i);
    TXPlayer* player = CastlePlayer(castle);
    // A player without a race counts as having an empty race name, so the castle stays only if its
    // own RaceName is empty too.
    const std::string race = player && player->PlayerRace() ? player->PlayerRace()->Name : std::string();
    if (player && race == castle->RaceName) continue;
    for (int32_t b = 0; b < castle->MainWallBlocks().Count(); ++b) forget(castle->GetBlock(b));
    if (CurrentCastle == castle) CurrentCastle = nullptr;
    Castles.Delete(i);
  }
  for (int32_t i = 0; i < Castles.Count(); ++i) {
    TXCastleItem* castle = Castles.GetCastle(i);
    TXMainWallBlockCollection& blocks = castle->MainWallBlocks();
    for (int32_t b = blocks.Count() - 1; b >= 0; --b)
      if (!GetBlockGameObject(blocks.GetBlock(b))) {
        // The pointers are compared and dropped while the block still exists; the deletion has to
        // come second.
        forget(blocks.GetBlock(b));
        blocks.Delete(b);
      }
  }
}

// The link is the player's name, looked up on every call. While players_ is not set no castle has
// a player, and RemoveOrphans would then delete them all, so TakeProjectPlayers or an equivalent
// must come first.
TXPlayer* TXWallConstructor::CastlePlayer(const TXCastleItem* castle) const {
  return castle && players_ ? players_->FindPlayerByName(castle->PlayerName) : nullptr;
}

TXPlayer* TXWallConstructor::GetCastlePlayer(int32_t index) const { return CastlePlayer(Castles.GetCastle(index)); }

TXPlayer* TXWallConstructor::GetCastlePlayerByName(const std::string& castleName) const {
  return CastlePlayer(Castles.FindCastle(castleName));
}

// Goes from the block to its castle, to the castle's player, to the object of that name. Both
// Castle and GameObjectCustomName must therefore be set on a new block before anything asks for
// its object. No object pointer is kept, so a deleted object simply gives nullptr.
TXGameObject* TXWallConstructor::GetBlockGameObject(const TXMainWallBlockItem* block) const {
  if (!block || block->GameObjectCustomName.empty()) return nullptr;
  TXPlayer* player = CastlePlayer(block->Castle);
  return player ? player->FindGameObjectByName(block->GameObjectCustomName) : nullptr;
}

TXGameObject* TXWallConstructor::FindCastleObject(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (int32_t i = 0; i < Castles.Count(); ++i)
    if (TXPlayer* player = GetCastlePlayer(i))
      if (TXGameObject* object = player->FindGameObjectByName(name)) return object;
  return nullptr;
}

namespace {

std::string RaceNameOf(TXPlayer* player) {
  return player && player->PlayerRace() ? player->PlayerRace()->Name : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Placement

TXMainWallBlockItem* TXWallConstructor::BlockOfObject(const std::string& name) const {
  // Blocks without a game object have an empty object name, and a search for an empty name could
  // return one of them.
  return name.empty() ? nullptr : Castles.FindMainBlockByGameObject(name);
}

// Takes the last picked game object and returns true when it belongs to a castle block, wall
// pieces included. Only a tower or gate changes state: it raises ChangedPositionCount, up to 2,
// and with update set it becomes the current tower while the old current one becomes the previous.
bool TXWallConstructor::PickTower(bool update) {
  TXProject* project = Project();
  if (!project) return false;
  TXPickedObjects& picked = project->EditManager().PickedObjects();
  TXGameObject* object = nullptr;
  for (int32_t i = picked.GetCount() - 1; i >= 0 && !object; --i) object = dynamic_cast<TXGameObject*>(picked.GetAt(i));
  if (!object) return false;
  TXMainWallBlockItem* block = BlockOfObject(object->GetCustomName());
  if (!block) return false;
  if (block->BlockType != TXBlockType::btWall) {
    ChangedPositionCount = std::min(ChangedPositionCount + 1, 2);
    if (update) {
      PreviousTowerPosition = CurrentTowerPosition;
      TVec3f position = PositionOf(object);
      float ground = 0;
      // The terrain takes the Z coordinate negated. Height is worked out afresh from ground plus
      // the object's own offset: ground 5 and offset 0.5 give 5.5, whatever height the object has
      // now. Without a terrain the ground counts as 0.
      if (TXTerrain* terrain = project->Map().GetTerrain()) ground = terrain->GetHeightAt(position.x, -position.z);
      float offset = 0;
      if (TXProperties* properties = object->Properties())
        if (TXOffsetProperty* slot = properties->OffsetProperty(); slot && slot->Enabled) offset = slot->Offset.y;
      position.y = ground + offset;
      CurrentTowerPosition = position;
      PreviousTowerCustomName = CurrentTowerCustomName;
      CurrentTowerCustomName = object->GetCustomName();
    }
  }
  return true;
}

// Keeps a name that no other object of the player uses; finding the object itself under its name
// is no clash. Otherwise it tries numbered names: with "tower" taken and the counter at 4 it tries
// "tower#5", then "tower#6". The counter is shared by all stems and is not reset here, so numbers
// skip.
void TXWallConstructor::GiveOwnName(TXGameObject* object, TXPlayer* player) {
  auto taken = [object, player](const std::string& name) {
    TXGameObject* other = player->FindGameObjectByName(name);
    return other && other != object;
  };
  const std::string name = object->GetCustomName();
  if (!name.empty() && !taken(name)) return;
  const std::string stem = name.empty() ? object->GetBaseName() : name;
  std::string candidate;
  do candidate = stem + "#" + std::to_string(++nameCounter_);
  while (taken(candidate));
  object->SetCustomName(candidate);
}

TXMainWallBlockItem* TXWallConstructor::AddWallPiece(TXMainWallBlockItem* wallType, const TVec3f& position,
                                                     const TVec3f& facing, TXPlayer* player,
                                                     const std::string& raceName) {
  TXMainWallBlockItem* block = CurrentCastle->MainWallBlocks().AddCopy(*wallType);
  TXGameObject* object = player->CreateGameObject(raceName, wallType->BaseName, position);
  // On failure the copied block stays in the castle without an object name until RemoveOrphans
  // deletes it. The nullptr makes LayWallPieces stop there.
  if (!object) return nullptr;
  GiveOwnName(object, player);
  // Read back from the object rather than taken from the argument, so the block records where the
  // object really stands.
  block->Position = PositionOf(object);
  block->Direction = facing;
  // The facing, the object name and the castle are all set before the look is applied:
  // SetBlockVariation finds the object through the latter two and turns the child offsets by the
  // facing.
  SetUpOf(object, facing);
  block->GameObjectCustomName = object->GetCustomName();
  block->Castle = CurrentCastle;
  ApplyVariationIndex(block, 0);
  return block;
}

// Places a tower or gate near x, z and, when there is a previous tower, fills the gap to it with
// wall pieces. Returns nullptr without a player, without a template, when a castle block is
// picked, or when the object cannot be made. AddedTower tells afterwards whether a tower was
// added.
TXMainWallBlockItem* TXWallConstructor::PlaceBlock(float x, float z) {
  TXPlayer* player = CastlePlayer(CurrentCastle);
  if (!player) return nullptr;
  AddedTower = false;

  const TVec3f cur = CurrentTowerPosition;
  TXMainWallBlockItem* currentTower = BlockOfObject(CurrentTowerCustomName);
  TowerBlock = ConstructorMode == TXConstructorMode::cmGates ? DefaultGatesType : DefaultTowerType;
  TVec3f dir = Flat(Vec3fSub(TVec3f{x, 0, z}, cur));
  float c = Vec3fLength(dir);
  // Half of each tower is taken off the distance. A point 10 away with two towers of size 2 gives
  // c = 8, so with ModifyPosition the new tower stands 8 from the current one.
  if (currentTower) c -= currentTower->Size / 2;
  if (TowerBlock) c -= TowerBlock->Size / 2;
  dir = Vec3fNormalize(dir);
  // A quarter turn of the direction, so pieces face across the wall: direction (1, 0, 0) gives
  // facing (0, 0, -1).
  const TVec3f facing{dir.z, 0, -dir.x};

  // A point on an existing castle block places nothing. The call still counts a picked tower or
  // gate in ChangedPositionCount, and TowerBlock has already been set from the mode.
  if (PickTower(false)) return nullptr;

  TVec3f q{x, 0, z};
  if (Vec3fLength(CurrentTowerPosition) < UnsetPosition && ModifyPosition) q = Vec3fAddScaled(cur, dir, c);
  if (!TowerBlock) return nullptr;
  TXMainWallBlockItem* block = CurrentCastle->MainWallBlocks().AddCopy(*TowerBlock);
  TXGameObject* object = player->CreateGameObject(RaceNameOf(player), TowerBlock->BaseName, q);
  if (!object) return nullptr;
  GiveOwnName(object, player);
  block->Position = PositionOf(object);
  // The current tower moves to previous only once the new object exists, so a failed placement
  // leaves the pair of towers as it was.
  PreviousTowerPosition = CurrentTowerPosition;
  CurrentTowerPosition = block->Position;
  PreviousTowerCustomName = CurrentTowerCustomName;
  CurrentTowerCustomName = object->GetCustomName();
  block->GameObjectCustomName = CurrentTowerCustomName;
  block->Castle = CurrentCastle;
  ApplyVariationIndex(block, 0);
  if (SetRelativeObjectAngle)
    SetUpOf(object, Vec3fRotateAround(facing, UpAxis, RelativeObjectAngle * DegreesToRadians));
  ChangedPositionCount = 0;
  // PickTower reads this list, so a pick left over from before would make the next PlaceBlock
  // refuse.
  if (TXProject* project = Project()) project->EditManager().PickedObjects().Clear();
  AddedTower = true;

  // The gap to the previous tower.
  TXMainWallBlockItem* newTower = BlockOfObject(CurrentTowerCustomName);
  TXMainWallBlockItem* previousTower = BlockOfObject(PreviousTowerCustomName);
  if (TowersUnset() || !newTower || !previousTower || !DefaultWallType) return block;
  const float size = DefaultWallType->Size;
  // Points from the new tower back to the previous one; the pieces are laid in that direction.
  const TVec3f w = Vec3fNormalize(Flat(Vec3fSub(PreviousTowerPosition, CurrentTowerPosition)));
  const float d = DistanceXZ(PreviousTowerPosition, CurrentTowerPosition);
  const float gap = d - previousTower->Size / 2 - newTower->Size / 2;
  // Pieces of no length, or towers of no size, lay nothing.
  if (!(size > 0) || !(d - gap > 0) || !(gap > 0)) return block;
  // Rounded up, so the pieces cover the whole gap and may be longer than it. The excess goes into
  // the towers.
  const int32_t n = int32_t(std::ceil(gap / size));
  const float h = newTower->Size / 2;
  // The excess is shared between the towers in proportion to their half sizes. Two towers of size
  // 4 with centres 14 apart leave a gap of 10; pieces of size 3 make n = 4, 12 long, with an
  // excess of 2. Then h = 2 and a = 2 - 2 * 2 / 4 = 1: the wall runs from 1 to 13, one unit inside
  // each tower. The divisor d - gap is the sum of the half sizes, checked above to be positive.
  const float a = h - h * (float(n) * size - gap) / (d - gap);
  TVec3f base = Vec3fAddScaled(CurrentTowerPosition, w, a);
  base.y = std::min(CurrentTowerPosition.y, PreviousTowerPosition.y);
  // The first piece must be centred half a size past base. With ModifyPosition that half is passed
  // as the offset; without it LayWallPieces adds it, so it must not be given twice.
  LayWallPieces(DefaultWallType, newTower, base, w, ModifyPosition ? size / 2 : 0, size, n, facing, player);
  return block;
}

// Lays up to count pieces along dir, links each to the one before, and makes one walkway for the
// whole row. It stops at the first piece that cannot be made, and the walkway then covers what was
// placed.
void TXWallConstructor::LayWallPieces(TXMainWallBlockItem* wallType, TXMainWallBlockItem* from, const TVec3f& start,
                                      const TVec3f& dir, float offset, float step, int32_t count, const TVec3f& facing,
                                      TXPlayer* player) {
  const std::string race = RaceNameOf(player);
  TXMainWallBlockItem *chain = from, *first = nullptr, *last = nullptr;
  int32_t placed = 0;
  for (int32_t k = 0; k < count; ++k, offset += step) {
    TVec3f position = Vec3fAddScaled(start, dir, offset);
    if (!ModifyPosition) position = Vec3fAddScaled(position, dir, wallType->Size / 2);
    TXMainWallBlockItem* piece = AddWallPiece(wallType, position, facing, player, race);
    if (!piece) break;
    // Towers and gates are not linked to pieces. The first piece after a tower so has no previous
    // neighbour, which is what ends the walks along a run.
    if (IsWall(chain) && IsWall(piece)) TXMainWallBlockItem::Link(chain, piece);
    chain = piece;
    if (!first) first = piece;
    last = piece;
    ++placed;
  }
  // A single piece gives no direction from first to last and gets no walkway here; GetCastleWall
  // builds one if it is asked for later.
  if (placed >= 2) BuildWallForSegment(first, last);
}

// PlaceBlock has already given the tower its type's first look, if it has one. A variation
// replaces that look on the tower alone; the wall pieces laid with it keep theirs.
TXMainWallBlockItem* TXWallConstructor::PlaceBlockWithVariation(TXBlockVariationItem* variation, float x, float z) {
  TXMainWallBlockItem* block = PlaceBlock(x, z);
  if (block && variation) SetBlockVariation(block, variation);
  return block;
}

// Fills the space between two existing towers, from towerB towards towerA, with the row centred on
// the middle of the gap. Unlike PlaceBlock it adds no tower and takes the higher tower's height
// for the row, not the lower.
void TXWallConstructor::FillWall(TXMainWallBlockItem* towerA, TXMainWallBlockItem* towerB,
                                 TXMainWallBlockItem* wallType) {
  TXPlayer* player = CastlePlayer(CurrentCastle);
  if (!player || !towerA || !towerB || !wallType) return;
  const TVec3f dir = Vec3fNormalize(Flat(Vec3fSub(towerA->Position, towerB->Position)));
  const TVec3f facing = QuarterTurn(dir);
  const float d = DistanceXZ(towerA->Position, towerB->Position);
  const float gap = d - towerA->Size / 2 - towerB->Size / 2;
  if (!(wallType->Size > 0) || !(gap > 0)) return;
  // Measured from the centre of towerB. With towerB of size 2, towerA of size 4 and centres 20
  // apart the gap is 17 and its middle lies at (2 + 17) / 2 = 9.5. Wall pieces of size 3 make n =
  // 6, 18 long, so the row starts at 9.5 - 9 = 0.5.
  const TVec3f mid = Vec3fAddScaled(towerB->Position, dir, (towerB->Size + gap) / 2);
  const int32_t n = int32_t(std::ceil(gap / wallType->Size));
  TVec3f start = Vec3fAddScaled(mid, dir, -(float(n) * wallType->Size / 2));
  start.y = std::max(towerA->Position.y, towerB->Position.y);
  const float step = DefaultWallType && DefaultWallType->Size > 0 ? DefaultWallType->Size : wallType->Size;
  LayWallPieces(wallType, towerB, start, dir, 0, step, n, facing, player);
}

// ---------------------------------------------------------------------------
// Looks

namespace {

// The child objects of object go (last first) unless the castle type has a
// wall block of their class.
void FreeChildObjects(TXGameObject* object, const TXCastleItem* castleType) {
  // Runs backwards because a deleted child leaves the list. Children that are not game objects are
  // left alone, and without a castle type no game object child is kept.
  for (int i = object->GetChildCount() - 1; i >= 0; --i) {
    auto* child = dynamic_cast<TXGameObject*>(object->GetChild(i));
    if (!child) continue;
    const TXMainWallBlockItem* kept =
        castleType ? castleType->MainWallBlocks().FindByBaseName(child->GetBaseName()) : nullptr;
    if (!IsWall(kept)) delete child;  // its destructor takes it out of the list
  }
}

}  // namespace

// Replaces the child objects of the block's game object by those of the look. The player and the
// type come from CurrentCastle, whereas the object is found through the block's own castle, so the
// block should belong to CurrentCastle. The block keeps a pointer to the look, which ForgetTypes
// clears before the types are freed.
void TXWallConstructor::SetBlockVariation(TXMainWallBlockItem* block, TXBlockVariationItem* variation) {
  TXPlayer* player = CastlePlayer(CurrentCastle);
  if (!block || !variation || !player) return;
  block->FreeChildren();
  TXGameObject* object = GetBlockGameObject(block);
  if (!object) return;
  const TXCastleItem* type = CurrentCastleType();
  FreeChildObjects(object, type);
  const std::string race = RaceNameOf(player);
  // The offsets turn with the block: minus the signed angle from X to its
  // facing.
  const TVec3f up = UpOf(object);
  // Rounding can push the cosine of parallel vectors slightly past 1, where the arc cosine is
  // undefined.
  const float cosine = std::clamp(SafeCosine(TVec3f{1, 0, 0}, up), -1.0f, 1.0f);
  float angle = float(DetArcCos(cosine));
  // The arc cosine gives only 0 to 180 degrees; the cross product supplies the side. A facing of
  // (0, 0, 1) makes its Y equal to -1, so the angle becomes -90 degrees and the offsets turn by
  // +90.
  if (Vec3fCross(TVec3f{1, 0, 0}, up).y < 0) angle = -angle;
  for (TXWallBlockItem* entry : variation->IncludedWallBlocks) {
    if (!entry) continue;
    TXGameObject* child = object->CreateChildObject(entry->BaseName, race);
    if (!child) continue;
    const TVec3f offset = Vec3fRotateAround(TVec3f{entry->OffsetX, entry->OffsetY, entry->OffsetZ}, UpAxis, -angle);
    // Off the parent's matrix, so that the child can stand elsewhere.
    const TVec3f at = PositionOf(child);
    // The child's position is read before this switch and written back with the offset added, so
    // the offset counts from where the child stood under its parent.
    child->SetUseIdentityMatrix(false);
    child->SetAbsolutePosition(Vec4fPointFromVec3f(Vec3fAdd(at, offset)));
    // The entry may itself name a main block of any castle type. Its first look then fills the
    // child, one level deep and without applying the parts' offsets; the child's earlier children
    // are removed first.
    if (const TXMainWallBlockItem* typeBlock = CastleTypes.FindMainBlock(entry->Name)) {
      FreeChildObjects(child, type);
      if (const TXBlockVariationItem* look = typeBlock->BlockVariations.GetVariation(0))
        for (TXWallBlockItem* part : look->IncludedWallBlocks)
          if (part) child->CreateChildObject(part->BaseName, race);
    }
  }
  object->TryRootUseNoChildrenRecTransformation();
  block->VariationName = variation->Name;
  block->CurrentVariation = variation;
}

// An unknown block name or an index out of range leaves the look as it is, so types without looks
// need no special case in the callers.
void TXWallConstructor::ApplyVariationIndex(TXMainWallBlockItem* block, int32_t index) {
  TXCastleItem* type = CurrentCastleType();
  if (!block || !type) return;
  TXMainWallBlockItem* typeBlock = type->FindBlock(block->Name);
  if (typeBlock && index >= 0 && index < typeBlock->BlockVariations.Count())
    SetBlockVariation(block, typeBlock->BlockVariations.GetVariation(index));
}

// Walks outwards from the block in both directions. The loops end only at a tower, a gate or a
// missing neighbour, so the links must not form a ring; Relink cuts rings when a map is read.
void TXWallConstructor::SetRunVariation(TXMainWallBlockItem* block, TXBlockVariationItem* variation) {
  if (!IsWall(block)) return;
  SetBlockVariation(block, variation);
  for (TXMainWallBlockItem* b = block->PreviousBlock(); IsWall(b); b = b->PreviousBlock())
    SetBlockVariation(b, variation);
  for (TXMainWallBlockItem* b = block->NextBlock(); IsWall(b); b = b->NextBlock()) SetBlockVariation(b, variation);
}

void TXWallConstructor::FlipRun(TXMainWallBlockItem* block) {
  if (!IsWall(block)) return;
  TXGameObject* object = GetBlockGameObject(block);
  if (!object) return;
  // One reversed facing is taken from the given block and handed to the whole run, so the pieces
  // end up facing the same way even if they differed before.
  const TVec3f u = Vec3fNegate(UpOf(object));
  auto flip = [this, &u](TXMainWallBlockItem* b) {
    if (TXGameObject* o = GetBlockGameObject(b)) SetUpOf(o, u);
    b->Direction = u;
  };
  flip(block);
  for (TXMainWallBlockItem* b = block->PreviousBlock(); IsWall(b); b = b->PreviousBlock()) flip(b);
  for (TXMainWallBlockItem* b = block->NextBlock(); IsWall(b); b = b->NextBlock()) flip(b);
}

// ---------------------------------------------------------------------------
// Walls

TXMainWallBlockItem* TXWallConstructor::FindWallBlockByGameObject(const std::string& name) const {
  for (int32_t i = 0; i < Castles.Count(); ++i) {
    const TXMainWallBlockCollection& blocks = Castles.GetCastle(i)->MainWallBlocks();
    for (int32_t b = 0; b < blocks.Count(); ++b)
      if (SameText(blocks.GetBlock(b)->GameObjectCustomName, name)) return blocks.GetBlock(b);
  }
  return nullptr;
}

// Finds the walkway of the run the block is in, or builds it. A walkway may start at either end of
// the run, so both end blocks are compared with FirstBlock, latest walkway first. The result is
// nullptr when there is no block, or when a walkway has to be built and an end block has no game
// object.
TXCastleWall* TXWallConstructor::GetCastleWall(TXMainWallBlockItem* block) {
  if (!block) return nullptr;
  TXMainWallBlockItem *first = block, *last = block;
  while (IsWall(first->PreviousBlock())) first = first->PreviousBlock();
  while (IsWall(last->NextBlock())) last = last->NextBlock();
  for (size_t i = walls_.size(); i-- > 0;)
    if (walls_[i]->FirstBlock == first || walls_[i]->FirstBlock == last) return walls_[i].get();
  return BuildWallForSegment(first, last);
}

// Lists the wall pieces under each walkway, with the position of the piece and the direction of
// the walkway. The Wall pointers stay valid only as long as walls_ owns those walkways.
std::vector<TXStretchWallPiece> TXWallConstructor::WallPieces() const {
  std::vector<TXStretchWallPiece> pieces;
  for (const auto& wall : walls_) {
    TXMainWallBlockItem* first = wall->FirstBlock;
    if (!first) continue;
    // The run of wall pieces from its end block, whichever way it links.
    const bool forward = IsWall(first->NextBlock()) || !IsWall(first->PreviousBlock());
    std::unordered_set<const TXMainWallBlockItem*> seen;  // a run linked into a ring ends
    for (TXMainWallBlockItem* block = first; IsWall(block) && seen.insert(block).second;
         block = forward ? block->NextBlock() : block->PreviousBlock()) {
      TXStretchWallPiece piece;
      piece.Position = block->Position;
      piece.Direction = wall->GetDirection();
      piece.Wall = wall.get();
      pieces.push_back(piece);
    }
  }
  return pieces;
}

// Not a plain lookup: for a run without a walkway GetCastleWall builds one and adds it to walls_.
IXStretchWall* TXWallConstructor::WallOfObject(const std::string& customName) {
  TXMainWallBlockItem* block = FindWallBlockByGameObject(customName);
  return block ? GetCastleWall(block) : nullptr;
}

// Makes the walkway over a run from its two end blocks, adds it to walls_ and returns it. Start
// lies at FirstBlock's end before Build runs, which may swap the ends by the block's facing.
// Without both game objects nothing is added.
TXCastleWall* TXWallConstructor::BuildWallForSegment(TXMainWallBlockItem* first, TXMainWallBlockItem* last) {
  TXGameObject* firstObject = GetBlockGameObject(first);
  TXGameObject* lastObject = GetBlockGameObject(last);
  if (!firstObject || !lastObject) return nullptr;
  auto wall = std::make_unique<TXCastleWall>();
  const float a = BoxMaxX(firstObject);
  // Pieces face across the wall, so a quarter turn of the facing runs along it. The two ends are
  // shifted by the same length in opposite directions on this axis.
  const TVec3f r = QuarterTurn(UpOf(firstObject));
  const TVec3f v = firstObject->GetTransformedVirtualDirection();
  const TVec3f t = Vec3fNormalize(Vec3fSub(PositionOf(lastObject), PositionOf(firstObject)));
  const TVec3f firstPoint = Vec3fAddScaled(PositionOf(firstObject), UpAxis, WalkwayHeight);
  const TVec3f lastPoint = Vec3fAddScaled(PositionOf(lastObject), UpAxis, WalkwayHeight);
  // The virtual direction of the first object decides which end the walkway starts at: if it
  // points towards the last piece, the start is at the last piece, otherwise at the first.
  if (Vec3fDot(v, t) >= 0) {
    wall->FirstBlock = last;
    wall->Start = Vec3fAddScaled(lastPoint, r, -a);
    wall->End = Vec3fAddScaled(firstPoint, r, a);
  } else {
    wall->FirstBlock = first;
    wall->Start = Vec3fAddScaled(firstPoint, r, a);
    wall->End = Vec3fAddScaled(lastPoint, r, -a);
  }
  wall->Build(this);
  walls_.push_back(std::move(wall));
  // The walkways are held by pointer, so the address stays valid when walls_ grows, until that
  // walkway is removed.
  return walls_.back().get();
}

TXCastleWall* TXWallConstructor::AddWall(TXMainWallBlockItem* firstBlock, const TVec3f& start, const TVec3f& end) {
  auto wall = std::make_unique<TXCastleWall>();
  wall->FirstBlock = firstBlock;
  wall->Start = start;
  wall->End = end;
  wall->Build(this);
  walls_.push_back(std::move(wall));
  return walls_.back().get();
}

// Takes one block out of its run. The old walkway is split into one part per remaining side, its
// occupants move to the parts, and then the old walkway and the block are deleted. A block without
// game object counts with a length of 0 when the new ends are set.
void TXWallConstructor::BreakWall(const std::string& name) {
  TXMainWallBlockItem* block = FindWallBlockByGameObject(name);
  if (!block) return;
  TXGameObject* object = GetBlockGameObject(block);
  const float a = object ? BoxMaxX(object) : 0;
  // Must come before Unlink: the walkway is found by walking the links to the ends of the run, and
  // the neighbours are read from the same links.
  TXCastleWall* old = GetCastleWall(block);
  TXMainWallBlockItem *prev = block->PreviousBlock(), *next = block->NextBlock();
  block->Unlink();

  // The part on one side: old's line with the end at the broken block
  // moved to the neighbour's side of the gap.
  auto part = [&](TXMainWallBlockItem* neighbour, bool otherSideExists, bool towardPrevious) {
    if (!old || !neighbour) return std::unique_ptr<TXCastleWall>();
    auto wall = std::make_unique<TXCastleWall>();
    wall->Start = old->Start;
    wall->End = old->End;
    wall->FirstBlock = old->FirstBlock;
    // Becomes the far end of the part, away from the gap. The block is already unlinked, so the
    // walk cannot cross to the other side.
    TXMainWallBlockItem* h = neighbour;
    if (towardPrevious)
      while (IsWall(h->PreviousBlock())) h = h->PreviousBlock();
    else
      while (IsWall(h->NextBlock())) h = h->NextBlock();
    TXGameObject* neighbourObject = GetBlockGameObject(neighbour);
    const TVec3f from = neighbourObject ? PositionOf(neighbourObject) : neighbour->Position;
    const TVec3f p = Vec3fAddScaled(from, UpAxis, WalkwayHeight);
    const TVec3f to = object ? PositionOf(object) : block->Position;
    const TVec3f u = Vec3fNormalize(Vec3fSub(to, from));
    // The new end lies a from the neighbour towards the broken block. With the neighbour at x = 4,
    // the block at 6 and a = 1 it is at x = 5, raised by WalkwayHeight.
    const TVec3f replaced = Vec3fAddScaled(p, u, a);
    if (otherSideExists) {
      // The part holding the old FirstBlock keeps its start and ends at the gap; the other starts
      // at the gap and keeps the old end. For a run A B C D E starting at A and broken at C, one
      // part goes from A to beside B, the other from beside D to the old end.
      if (h == wall->FirstBlock) {
        wall->End = replaced;
      } else {
        wall->FirstBlock = neighbour;
        wall->Start = replaced;
      }
    } else {
      wall->FirstBlock = neighbour;
      // The end nearer to the measured object is replaced.
      const TVec3f measured = towardPrevious ? from : to;
      if (DistanceXZ(measured, wall->End) > DistanceXZ(measured, wall->Start))
        wall->Start = replaced;
      else
        wall->End = replaced;
    }
    return wall;
  };
  std::unique_ptr<TXCastleWall> wallA = part(prev, next != nullptr, true);
  std::unique_ptr<TXCastleWall> wallB = part(next, prev != nullptr, false);
  if (wallA && wallB) {
    // A negative cosine means that wallA's start lies between the ends of wallB, so the parts
    // overlap. With wallA from 6 to 0 and wallB from 10 to 4, the swap gives 4 to 0 and 10 to 6.
    // The next test does the same for wallA's end, on the values this one leaves.
    if (SafeCosine(Vec3fSub(wallA->Start, wallB->End), Vec3fSub(wallA->Start, wallB->Start)) < 0) {
      std::swap(wallA->Start, wallB->End);
      std::swap(wallA->FirstBlock, wallB->FirstBlock);
    }
    if (SafeCosine(Vec3fSub(wallA->End, wallB->End), Vec3fSub(wallA->End, wallB->Start)) < 0)
      std::swap(wallA->End, wallB->Start);
  }
  // Without a constructor Build does not swap the ends, so the order of the rows stays as set
  // above. The cells must exist before the occupants are handed over.
  if (wallA) wallA->Build(nullptr);
  if (wallB) wallB->Build(nullptr);
  if (old) {
    // The old walkway clears its cells when it is destroyed, so the occupants have to move before
    // RemoveWall.
    TXCastleWall::TransferWallOccupants(*old, wallA.get(), wallB.get());
    RemoveWall(old);
  }
  if (wallA) walls_.push_back(std::move(wallA));
  if (wallB) walls_.push_back(std::move(wallB));
  // The block goes; its game object stays.
  std::erase_if(walls_, [block](const auto& wall) { return wall->FirstBlock == block; });
  // Deleting the block comes last, after the links, the walkways and storedBlock_ have let go of
  // it.
  if (storedBlock_ == block) storedBlock_ = nullptr;
  if (TXCastleItem* castle = block->Castle) castle->MainWallBlocks().Delete(castle->MainWallBlocks().IndexOf(block));
}

// ---------------------------------------------------------------------------
// Queries

namespace {

struct TWallLine {
  TVec3f start, end;
};

// Walkways cover wall pieces only and leave room at the towers between them. Adding twice the
// block size at both ends, 6 for a size of 3, lets the lines of neighbouring walls cross, which
// the search for closed walls needs.
TWallLine Lengthened(const TXCastleWall& wall) {
  const float s = wall.FirstBlock ? wall.FirstBlock->Size : 0;
  const TVec3f dir = wall.GetDirection();
  return {Vec3fAddScaled(wall.Start, dir, -2 * s), Vec3fAddScaled(wall.End, dir, 2 * s)};
}

bool Crosses(const TVec3f& a, const TVec3f& b, const TWallLine& line, float& x, float& z) {
  return SegmentIntersect2D(x, z, a.x, a.z, b.x, b.z, line.start.x, line.start.z, line.end.x, line.end.z);
}

}  // namespace

// Returns true when the segment crosses any lengthened walkway line, but sets point only for a
// crossing whose line is itself crossed by other lines on both sides, as in a closed ring of
// walls. So a true result can come with point still at zero. Of several such crossings the one
// nearest to p0 is taken, provided it is nearer than GroundDistanceStart.
bool TXWallConstructor::IsSegmentWallsIntersect(const TVec3f& p0, const TVec3f& p1, TVec3f& point) const {
  point = {0, 0, 0};
  float best = GroundDistanceStart;
  bool result = false;
  std::vector<TWallLine> lines;
  lines.reserve(walls_.size());
  for (const auto& wall : walls_) lines.push_back(Lengthened(*wall));
  for (size_t i = 0; i < lines.size(); ++i) {
    float x = 0, z = 0;
    if (!Crosses(p0, p1, lines[i], x, z)) continue;
    result = true;
    const TVec3f crossing{x, 0, z};
    bool towardStart = false, towardEnd = false;
    for (size_t j = 0; j < lines.size() && !(towardStart && towardEnd); ++j) {
      if (j == i) continue;
      float cx, cz;
      if (!towardStart && Crosses(crossing, lines[i].start, lines[j], cx, cz)) towardStart = true;
      if (!towardEnd && Crosses(crossing, lines[i].end, lines[j], cx, cz)) towardEnd = true;
    }
    const float distance = DistanceXZ(p0, crossing);
    if (towardStart && towardEnd && distance < best) {
      best = distance;
      point = crossing;
    }
  }
  return result;
}

// Draws segments from the point to the four corners and four side middles of the map and answers
// true only if each one crosses a walkway line; the first free one ends the test. The halves are
// whole numbers: a width of 101 gives X values of -50, 0 and 50.
bool TXWallConstructor::IsPointInsideCastle(const TVec3f& p) const {
  int32_t w = 0, h = 0;
  if (TXProject* project = Project()) w = project->Map().Width(), h = project->Map().Height();
  for (int32_t i = 0; i <= 2; ++i)
    for (int32_t j = 0; j <= 2; ++j) {
      if (i == 1 && j == 1) continue;
      const TVec3f outside{float(-(w / 2) + i * (w / 2)), 0, float(-(h / 2) + j * (h / 2))};
      TVec3f crossing;
      if (!IsSegmentWallsIntersect(p, outside, crossing)) return false;
    }
  return true;
}

// ---------------------------------------------------------------------------
// Map section

void TXWallConstructor::TakeProjectPlayers() {
  if (TXProject* project = Project()) players_ = &project->Players();
}

// Must run before CastleTypes is cleared, since these pointers lead into it. Blocks on the map
// lose CurrentVariation but keep VariationName, from which Relink finds the look again.
void TXWallConstructor::ForgetTypes() {
  TowerBlock = nullptr;
  DefaultCastleType = nullptr;
  DefaultTowerType = DefaultWallType = DefaultGatesType = nullptr;
  storedTypeBlock_ = nullptr;
  for (int32_t i = 0; i < Castles.Count(); ++i) {
    TXCastleItem* castle = Castles.GetCastle(i);
    for (int32_t b = 0; b < castle->MainWallBlocks().Count(); ++b) castle->GetBlock(b)->CurrentVariation = nullptr;
  }
}

void TXWallConstructor::LoadCastleTypes(const std::string& fileName) {
  ForgetTypes();
  CastleTypes.Clear();
  // Kept so that ReadSection can load the types again under the same name.
  typesFile_ = fileName;
  CastleTypes.LoadTypesFromFile(fileName);
}

// Adds looks to types already loaded, so it has to follow LoadCastleTypes, which clears them.
void TXWallConstructor::LoadCastleVariations(const std::string& fileName) {
  variationsFile_ = fileName;
  CastleTypes.LoadVariationsFromFile(fileName);
}

// EditPoint is stored even when no castle block is picked and the result is false.
bool TXWallConstructor::TakePoint(const TVec3f& point) {
  EditPoint = point;
  return PickTower(true);
}

void TXWallConstructor::StartWall(const TVec3f& point) { PlaceBlock(point.x, point.z); }

// Pointers are stored as names, nullptr as an empty one, in exactly the order ReadSection takes
// them. Even a call without a stream has effects: orphans are deleted and the last castle becomes
// the current one.
void TXWallConstructor::WriteSection(TStream* stream) {
  RemoveOrphans();
  CurrentCastle = Castles.GetCastle(Castles.Count() - 1);
  if (!stream) return;
  TakeProjectPlayers();
  TStream& s = *stream;
  Castles.WriteToStream(stream);
  StreamWriteString(stream, NameOf(CurrentCastle));
  StreamWriteString(stream, NameOf(storedBlock_));
  StreamWriteString(stream, NameOf(storedTypeBlock_));
  StreamWriteString(stream, NameOf(DefaultWallType));
  StreamWriteString(stream, NameOf(TowerBlock));
  WriteByte(s, uint8_t(ConstructorMode));
  StreamWriteInt32(stream, ChangedPositionCount);
  StreamWriteString(stream, NameOf(DefaultCastleType));
  StreamWriteString(stream, NameOf(DefaultTowerType));
  // Stored a second time at this place. ReadSection reads both and the later value stands, so
  // neither can be left out on one side alone.
  StreamWriteString(stream, NameOf(DefaultWallType));
  StreamWriteString(stream, NameOf(DefaultGatesType));
  StreamWriteVec3(stream, EditPoint);
  WriteByte(s, AddWalls);
  WriteByte(s, SetRelativeObjectAngle);
  WriteFloat(s, RelativeObjectAngle);
  WriteByte(s, SetRelativeWallAngle);
  WriteFloat(s, RelativeWallAngle);
  WriteByte(s, ModifyPosition);
  // The walkways follow behind a marker and a version number. Each is stored as the object name of
  // its first block and its two ends; cells and their occupants are not written here.
  StreamWriteString(stream, "EXT.0");
  StreamWriteInt32(stream, 1);
  StreamWriteInt32(stream, WallCount());
  for (const auto& wall : walls_) {
    StreamWriteString(stream, wall->FirstBlock ? wall->FirstBlock->GameObjectCustomName : std::string());
    StreamWriteVec3(stream, wall->Start);
    StreamWriteVec3(stream, wall->End);
  }
}

void TXWallConstructor::ReadSection(TStream* stream) {
  Clear();
  if (stream) {
    TStream& s = *stream;
    // The players are needed before Relink, because a castle without a player is deleted there.
    TakeProjectPlayers();
    // The types again, from the names the resource configuration gave.
    ForgetTypes();
    CastleTypes.Clear();
    CastleTypes.LoadTypesFromFile(typesFile_);
    CastleTypes.LoadVariationsFromFile(variationsFile_);

    Castles.ReadFromStream(s);
    CurrentCastle = Castles.FindCastle(ReadName(s));
    const std::string blockName = ReadName(s);
    storedBlock_ = CurrentCastle ? CurrentCastle->FindBlock(blockName) : nullptr;
    // The type blocks below are looked up in the current castle's type, so the castle's name has
    // to be read first. Without a type they become nullptr, but their names are still read and the
    // stream stays in step.
    TXCastleItem* type = CurrentCastleType();
    auto typeBlock = [&](const std::string& name) { return type ? type->FindBlock(name) : nullptr; };
    storedTypeBlock_ = typeBlock(ReadName(s));
    DefaultWallType = typeBlock(ReadName(s));
    TowerBlock = typeBlock(ReadName(s));
    const uint8_t mode = ReadByte(s);
    // Any value other than cmGates is taken as cmTower.
    ConstructorMode =
        mode == uint8_t(TXConstructorMode::cmGates) ? TXConstructorMode::cmGates : TXConstructorMode::cmTower;
    ChangedPositionCount = ReadInt(s);
    DefaultCastleType = CastleTypes.FindCastle(ReadName(s));
    DefaultTowerType = typeBlock(ReadName(s));
    DefaultWallType = typeBlock(ReadName(s));
    DefaultGatesType = typeBlock(ReadName(s));
    EditPoint = ReadPoint(s);
    AddWalls = ReadByte(s) != 0;
    SetRelativeObjectAngle = ReadByte(s) != 0;
    RelativeObjectAngle = ReadFloat(s);
    SetRelativeWallAngle = ReadByte(s) != 0;
    RelativeWallAngle = ReadFloat(s);
    ModifyPosition = ReadByte(s) != 0;

    if (s.Remaining() >= 4 && StreamExpectString(stream, "EXT.0", true)) {
      const int32_t version = ReadInt(s);
      if (version > 0) {
        const int32_t count = ReadInt(s);
        // A walkway takes at least 4 bytes for the name's length and 24 for two points, so a count
        // of 10 needs 280 bytes. Multiplying in 64 bits keeps a huge count from overflowing past
        // the check.
        constexpr int64_t LeastWallBytes = 4 + 24;
        if (count < 0 || int64_t(count) * LeastWallBytes > s.Remaining())
          throw EReadError("The wall constructor's section has more walls than bytes");
        for (int32_t i = 0; i < count; ++i) {
          TXMainWallBlockItem* first = FindWallBlockByGameObject(ReadName(s));
          const TVec3f start = ReadPoint(s), end = ReadPoint(s);
          // A walkway whose block is not found is left out, after its points have been read so
          // that the next one starts at the right place.
          if (first) AddWall(first, start, end);
        }
      }
    }
  }
  Relink();
}

// Rebuilds what the records hold only as names: each block's look and the links between
// neighbours. Orphans go first, so links are made only among blocks that stay. When there are
// castles, the last one is left as CurrentCastle.
void TXWallConstructor::Relink() {
  RemoveOrphans();
  auto typeBlockOf = [this](const TXCastleItem* castle, const TXMainWallBlockItem* block) -> TXMainWallBlockItem* {
    TXCastleItem* type = CastleTypes.FindCastle(castle->Name);
    return type ? type->FindBlock(block->Name) : nullptr;
  };
  for (int32_t i = 0; i < Castles.Count(); ++i) {
    TXCastleItem* castle = Castles.GetCastle(i);
    CurrentCastle = castle;
    for (int32_t b = 0; b < castle->MainWallBlocks().Count(); ++b) {
      TXMainWallBlockItem* block = castle->GetBlock(b);
      TXMainWallBlockItem* typeBlock = typeBlockOf(castle, block);
      if (!typeBlock || typeBlock->BlockVariations.Count() == 0) continue;
      // A name the type does not know is replaced by the type's first look. Only the block's data
      // changes here; no child objects are made.
      if (!typeBlock->BlockVariations.FindVariation(block->VariationName)) {
        block->CurrentVariation = typeBlock->BlockVariations.GetVariation(0);
        block->VariationName = block->CurrentVariation->Name;
      }
    }
  }
  for (int32_t i = 0; i < Castles.Count(); ++i) {
    TXCastleItem* castle = Castles.GetCastle(i);
    const TXMainWallBlockCollection& blocks = castle->MainWallBlocks();
    // An empty neighbour name means the run ends there.
    auto byObject = [&blocks](const std::string& name) {
      return name.empty() ? nullptr : blocks.FindByGameObjectName(name);
    };
    for (int32_t b = 0; b < blocks.Count(); ++b) {
      TXMainWallBlockItem* block = blocks.GetBlock(b);
      if (TXMainWallBlockItem* typeBlock = typeBlockOf(castle, block))
        block->CurrentVariation = typeBlock->BlockVariations.FindVariation(block->VariationName);
      // All blocks are unlinked in a loop of their own, because unlinking while linking would cut
      // links just made.
      block->Unlink();
    }
    // Two blocks are linked only when each names the other: a file that
    // names a neighbour one way (damaged or made by hand) would leave a
    // block pointing at one that does not know it, and read it after it is
    // freed.
    for (int32_t b = 0; b < blocks.Count(); ++b) {
      TXMainWallBlockItem* block = blocks.GetBlock(b);
      TXMainWallBlockItem* next = byObject(block->NextCustomName);
      // Example: A names B as next and B names A as previous, so they are linked; if B names C or
      // nothing as previous, A and B stay apart.
      if (next && byObject(next->PreviousCustomName) == block) TXMainWallBlockItem::Link(block, next);
    }
    // A run of wall pieces ends at towers or gates: a ring of pieces alone
    // (a piece its own neighbour included) would keep every walk along the
    // run going, so it is cut.
    for (int32_t b = 0; b < blocks.Count(); ++b) {
      TXMainWallBlockItem* block = blocks.GetBlock(b);
      if (!IsWall(block)) continue;
      // In a ring A, B, C the walk from A comes back to A, and A's next link is cut, leaving the
      // run B, C, A. The step count bounds the walk by the number of blocks.
      const TXMainWallBlockItem* walk = block->NextBlock();
      for (int32_t steps = 0; IsWall(walk) && walk != block && steps < blocks.Count(); ++steps)
        walk = walk->NextBlock();
      if (walk == block) TXMainWallBlockItem::Link(block, nullptr);
    }
  }
}

}  // namespace engine
