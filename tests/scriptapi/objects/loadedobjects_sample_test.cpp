// What a map load leaves of its game objects, taken whole: the sample map,
// and the sample map with more objects of its two races placed where the
// placing does the most (rangers, whose Init state watches for enemies with
// the collided state "Meet", on archers of the enemy and on each other, on
// a cliff's edge and in water). Everything that a script, a query or the
// next frame could read of them is written out as text (places, axes,
// scale, boxes, sectors and the order of each sector's list, contacts,
// collision settings and responses, the machines' states and variables,
// the world's cell states and participants, the unique ids, the answers of
// rectangle and radius queries, the AI regions' objects) and compared with
// what the load gave when the test was written: a change to the load's
// inner workings must leave all of it as it was. On a difference the test
// prints the text, whose lines show what moved.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "movement/track/trackpoint.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/world.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "script/symbols/handles.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"
#include "tests/support/cliff_and_water.h"

namespace engine {
namespace {

uint64_t Fnv(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

class Digest {
 public:
  Digest& operator<<(const std::string& s) {
    text_ += s;
    return *this;
  }
  Digest& operator<<(const char* s) {
    text_ += s;
    return *this;
  }
  Digest& operator<<(int64_t v) {
    text_ += std::to_string(v) + " ";
    return *this;
  }
  Digest& operator<<(int32_t v) { return *this << int64_t(v); }
  Digest& operator<<(bool v) { return *this << int64_t(v); }
  // Exact, as the bits give it.
  Digest& operator<<(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%a ", double(v));
    text_ += buffer;
    return *this;
  }
  Digest& operator<<(const TVec3f& v) { return *this << v.x << v.y << v.z; }
  Digest& operator<<(const TVector4f& v) { return *this << v.x << v.y << v.z << v.w; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

std::string NameOf(const TKRTBaseSceneObject* object) {
  if (auto* game = dynamic_cast<const TXGameObject*>(object))
    return game->GetCustomName() + "#" + std::to_string(game->UniqueId);
  return object ? object->ClassName() : "null";
}

class LoadedObjects : public test::SampleObjects {
 protected:
  // A variable's value, with a script handle (a ranger keeps the handle of
  // the enemy it met) written as the object it denotes: handles are numbered
  // by one sequence for the whole process, so their numbers depend on what
  // the process made before (another test's maps), never on the map. A
  // handle kept in a saved variable denotes nothing after the load.
  static std::string VariableText(const std::string& value) {
    int32_t handle = 0;
    const char* end = value.data() + value.size();
    if (std::from_chars(value.data(), end, handle).ptr != end || handle < TScriptHandleRegistry::kFirstHandle)
      return value;
    auto* object = CheckScriptHandle<TXGameObject>(handle);
    return object ? "handle of " + NameOf(object) : "handle of nothing";
  }

  TXSpacePartition& Partition() { return *project->SpacePartition(); }

  void Object(Digest& d, TXGameObject* o, const std::string& indent) {
    d << indent << o->GetRaceName() << "/" << o->GetBaseName() << " " << NameOf(o) << "\n";
    d << indent << " matrix";
    const TMat4f& m = o->GetAbsoluteMatrix();
    for (int r = 0; r < 4; ++r) d << m[r];
    d << "\n"
      << indent << " axes " << o->Position().GetAsAffine() << o->Direction().GetAsAffine() << o->Up().GetAsAffine()
      << o->Scale().GetAsAffine() << " virtual " << o->VirtualDirection << o->VirtualUp << o->VirtualAxesChanged
      << "\n";
    TAxisBox box;
    o->GetBoundingBox(box);
    d << indent << " box " << box.min << box.max << o->GetBoundingRadius() << " placed " << o->PlacedThisFrame << "\n";
    if (const TXSpaceChild* child = TXSpaceChild::Of(o)) {
      d << indent << " sectors " << child->MinIndexX() << child->MinIndexY() << child->MaxIndexX() << child->MaxIndexY()
        << ":";
      for (int32_t i = 0; i < child->SectorCount(); ++i) {
        const TXSpaceSector* sector = child->Sector(i);
        d << sector->IndexXSectorArray() << sector->IndexYSectorArray() << "@" << sector->IndexOf(child)
          << sector->CollisionCount();
      }
      TAxisBox collision;
      child->GetCollisionBox(collision);
      d << "\n"
        << indent << " collision " << child->CollisionDetection() << int32_t(child->CollisionBoundingMode())
        << int32_t(child->CollisionBoundingData()) << int32_t(child->CollisionBoundingSpace()) << collision.min
        << collision.max << child->GetCollisionRadius() << child->CustAABBforSP() << child->CollisionPriority
        << child->CollisionUncollideDelta << " contacts";
      for (int32_t i = 0; i < child->GetCollidedCount(); ++i) d << NameOf(child->GetCollided(i)->Child()) << " ";
      d << "\n";
    }
    d << indent << " responses";
    for (const TXCollisionResponse& r : o->CollisionResponses) d << r.Response << r.Angle << r.SkipIfMoving << r.Always;
    d << " collided '" << o->GetCollidedStateName() << "' with "
      << NameOf(dynamic_cast<TKRTBaseSceneObject*>(o->GetStateCollisionObject())) << " delay " << o->DelayTime
      << o->DelayStateIndex << "\n";
    if (TXStateMachine* machine = o->GetStateMachine()) {
      d << indent << " state " << machine->CurrentIndex << machine->GetCurrentStateName() << " vars";
      for (int i = 0; i < machine->GetVarsCount(); ++i)
        d << " " << machine->GetNameByIndex(i) << "=" << VariableText(machine->GetValueByIndex(i));
      d << "\n";
    }
    if (auto* track = dynamic_cast<TXMovingTrackPoint*>(o->TrackPoint()))
      d << indent << " track " << int32_t(track->GetMovementMode()) << track->GetPointCount() << "\n";
    d << indent << " frame " << o->GetActorIndex() << o->GetCurrentFrame() << " standing "
      << o->CollisionInterface()->IsStanding << "\n";
    for (int32_t i = 0; i < o->GetChildObjectCount(); ++i) Object(d, o->GetChildObject(i), indent + "  ");
  }

  // Each part of the loaded map's digest by name.
  std::vector<std::pair<std::string, std::string>> TakeDigest() {
    std::vector<std::pair<std::string, std::string>> parts;
    Digest objects;
    TXPlayers& players = project->Players();
    for (int32_t p = 0; p < players.GetPlayerCount(); ++p) {
      TXPlayer* player = players.GetPlayerAt(p);
      objects << "player " << player->GetName() << "\n";
      for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) Object(objects, player->GetGameObjectAt(i), "");
    }
    parts.emplace_back("objects", objects.Text());

    Digest space;
    TXSpacePartition& partition = Partition();
    space << "unique ids " << partition.UniqIdCounter << ":";
    const TPersistentObjectList& ids = partition.UniqueGOList();
    for (int32_t i = 0; i < ids.Count(); ++i)
      if (ids[i]) space << i << NameOf(dynamic_cast<TKRTBaseSceneObject*>(ids[i])) << " ";
    float minX, maxX, minY, maxY;
    partition.GetGridBounds(minX, maxX, minY, maxY);
    TPersistentObjectList found;
    partition.GetObjectsInRect(&found, minX, minY, maxX, maxY);
    space << "\nall:";
    for (int32_t i = 0; i < found.Count(); ++i) space << " " << NameOf(dynamic_cast<TKRTBaseSceneObject*>(found[i]));
    for (TXGameObject* centre : {archer, ranger, farm}) {
      const TVec3f at = centre->Position().GetAsAffine();
      found.Clear();
      partition.GetObjectsInRadius(&found, at.x, at.z, 6);
      space << "\nnear " << NameOf(centre) << ":";
      for (int32_t i = 0; i < found.Count(); ++i) space << " " << NameOf(dynamic_cast<TKRTBaseSceneObject*>(found[i]));
    }
    parts.emplace_back("space", space.Text());

    Digest world;
    const TXWorld& cells = project->Map().World();
    std::string states;
    for (int32_t row = 0; row < cells.Height(); ++row)
      for (int32_t col = 0; col < cells.Width(); ++col) {
        states += std::to_string(cells.CellState(row, col)) + ",";
        const TXCell cell = cells.Cell(row, col);
        if (cell.Count() == 0) continue;
        world << row << col << ":";
        for (TXCollisionInterface* item : cell)
          world << (item->GameObject ? NameOf(item->GameObject) : std::string("world")) << " ";
        world << "\n";
      }
    world << "states " << std::to_string(Fnv(states)) << "\n";
    parts.emplace_back("world", world.Text());

    Digest regions;
    TXAIRegions& list = project->Map().AIRegionManager().AIRegions();
    for (int32_t r = 0; r < list.Count(); ++r) {
      const TXAIRegion* region = list.GetRegionAt(r);
      regions << region->Name << ":";
      for (int32_t i = 0; i < region->GetObjectCount(); ++i) regions << " " << NameOf(region->GetObjectAt(i));
      regions << "\n";
    }
    parts.emplace_back("regions", regions.Text());
    return parts;
  }

  std::vector<std::pair<std::string, std::string>> LoadAndDigest(const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    EXPECT_TRUE(project->LoadGameMapFromStream(&stream, "", false));
    aldric = project->Players().FindPlayerByName("Aldric");
    sylva = project->Players().FindPlayerByName("Sylva");
    archer = Find(aldric, "Archer");
    farm = Find(aldric, "Farm");
    ranger = Find(sylva, "Ranger");
    return TakeDigest();
  }

  // What the crowded map is there for: rangers that met an enemy as they
  // were placed, and objects turned to a slope.
  std::pair<int, int> MeetingsAndSlopes() const {
    int meetings = 0, slopes = 0;
    for (TXPlayer* player : {aldric, sylva})
      for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
        TXGameObject* o = player->GetGameObjectAt(i);
        if (const TXStateMachine* machine = o->GetStateMachine(); machine && machine->ValueExists("Meetings"))
          meetings += machine->GetIntValueByName("Meetings");
        if (o->Up().GetAsAffine().y < 0.999f) ++slopes;
      }
    return {meetings, slopes};
  }

  std::string Save() {
    TMemoryStream stream;
    project->SaveGameMapToStream(&stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  }

  // The sample map with more objects where the placing does most: a ranger
  // of Sylva on Aldric's archer, two rangers and an archer on each other
  // beside it, archers and rangers on the hill's slopes around a barrel, on
  // the edge of a new cliff cell and in a new water cell.
  std::string CrowdedMap() {
    TXTerrain* terrain = project->Map().GetTerrain();
    enginetest::AddCliffAndWater(*terrain);
    TXTerrainData& data = *terrain->TerrainData();

    const TVec3f a = archer->Position().GetAsAffine();
    sylva->CreateGameObject("Elves", "Ranger", {a.x + 0.3f, 0, a.z});
    sylva->CreateGameObject("Elves", "Ranger", {a.x + 2.0f, 0, a.z + 0.5f});
    sylva->CreateGameObject("Elves", "Ranger", {a.x + 2.4f, 0, a.z + 0.7f});
    aldric->CreateGameObject("Men", "Archer", {a.x + 2.2f, 0, a.z + 0.2f});
    // Around the barrels on the hill: slopes of every direction.
    const TVec3f hill = Find(aldric, "Barrel")->Position().GetAsAffine();
    for (int i = 0; i < 8; ++i) {
      const float x = hill.x + float(i % 3) * 1.7f - 1.7f, z = hill.z + float(i / 3) * 1.9f - 1.9f;
      (i % 2 ? aldric : sylva)->CreateGameObject(i % 2 ? "Men" : "Elves", i % 2 ? "Archer" : "Ranger", {x, 0, z});
    }
    int placed = 0;
    for (int32_t row = 0; row < data.Rows(); ++row)
      for (int32_t col = 0; col < data.Cols(); ++col) {
        TKRTBaseSceneObject* proxy = data.GetCliffProxy(row, col);
        if (!proxy) proxy = data.GetWaterProxy(row, col);
        if (!proxy || placed >= 24) continue;
        const TVec3f at = proxy->AbsolutePosition().xyz();
        (placed % 2 ? aldric : sylva)
            ->CreateGameObject(placed % 2 ? "Men" : "Elves", placed % 2 ? "Archer" : "Ranger",
                               {at.x + 0.25f * float(placed % 3), 0, at.z - 0.5f});
        ++placed;
      }
    EXPECT_EQ(placed, 2) << "the cliff cell and the water cell";
    return Save();
  }
};

struct Expected {
  const char* part;
  uint64_t sample, crowded;
};

// The digests of the load as it was when the test was written.
constexpr Expected kExpected[] = {
    {"objects", 11912933386780529789ull, 13813584736907618480ull},
    {"space", 7255463754390799064ull, 17497029918178889261ull},
    {"world", 15444871481387755923ull, 14570614453870453472ull},
    {"regions", 7222806094647719924ull, 7222806094647719924ull},
};

TEST_F(LoadedObjects, AMapLoadLeavesItsObjectsAsTheyWereLeft) {
  const std::string sample = Save();
  const std::string crowded = CrowdedMap();
  // Loaded twice each, the second over a map of its own: both loads give
  // the same objects.
  for (int round = 0; round < 2; ++round)
    for (const bool isCrowded : {false, true}) {
      const auto parts = LoadAndDigest(isCrowded ? crowded : sample);
      if (isCrowded) {
        const auto [meetings, slopes] = MeetingsAndSlopes();
        EXPECT_GE(meetings, 3);
        EXPECT_GE(slopes, 4);
      }
      ASSERT_EQ(parts.size(), std::size(kExpected));
      for (size_t i = 0; i < parts.size(); ++i) {
        const uint64_t expected = isCrowded ? kExpected[i].crowded : kExpected[i].sample;
        EXPECT_EQ(Fnv(parts[i].second), expected)
            << (isCrowded ? "crowded" : "sample") << " map, round " << round << ", " << parts[i].first << ":\n"
            << parts[i].second;
      }
    }
}

}  // namespace
}  // namespace engine
