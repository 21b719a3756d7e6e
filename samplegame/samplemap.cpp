#include "samplegame/samplemap.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "base/files/fileio.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/behaviourclasses.h"
#include "behaviours/physics/falls.h"
#include "behaviours/turning/roll.h"
#include "content/races.h"
#include "effects/effectclasses.h"
#include "environment/environment.h"
#include "gui/guiclasses.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/mapgenclasses.h"
#include "mesh/modelformats.h"
#include "movement/groups/group.h"
#include "movement/movement.h"
#include "movement/stretch/formationlogics.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/track/trackpoint.h"
#include "net/netclasses.h"
#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "project/players/armies.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "project/project.h"
#include "project/resource.h"
#include "render/images/bitmap32.h"
#include "samplegame/samplescene.h"
#include "scene/viewers/engineviewer.h"
#include "script/statemachine.h"
#include "script/triggers.h"
#include "scriptapi/scriptapi.h"
#include "sound/map/ambientthreads.h"
#include "sound/map/soundvolumes.h"
#include "sound/soundclasses.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terraindatalite.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

namespace engine::samplegame {

void RegisterEngineClasses() {
  RegisterMovementClasses();
  RegisterModelFileFormats();
  RegisterEnvironmentClasses();
  RegisterSpacePartitionClass();
  RegisterTerrainClasses();
  RegisterArmiesViewerClass();
  RegisterCameraListClass();
  RegisterWaterFieldClass();
  RegisterSoundClasses();
  RegisterMapGenClasses();
  RegisterBehaviourTableClasses();
  RegisterEffectClasses();
  RegisterGuiClasses();
  // Every script host made from now on registers the whole script API.
  scriptapi::InstallScriptApi();
  RegisterNetClasses();
  RegisterSampleScriptNatives();
}

namespace {

struct TSampleObject {
  const char* race;
  const char* item;
  TVec3f place;
};

struct TSamplePlayer {
  const char* name;
  const char* race;
  int32_t randomKey;
  std::vector<TSampleObject> objects;
};

}  // namespace

namespace {

TXGameObject* FindSampleObject(TXPlayer& player, const std::string& baseName) {
  for (int32_t i = 0; i < player.GetGameObjectCount(); ++i)
    if (player.GetGameObjectAt(i)->GetBaseName() == baseName) return player.GetGameObjectAt(i);
  return nullptr;
}

TXMovingTrackPoint* OwnTrack(TXGameObject& object) {
  if (!object.HasOwnTrackPoint()) object.SetOwnTrackPoint(DefaultTrackPoint()->CreateLike(&object));
  return dynamic_cast<TXMovingTrackPoint*>(object.TrackPoint());
}

// What moves on the sample map: the archer walks a loop round the farm,
// the standard turns toward the pond, and an arrow stored before its
// launch arcs from the archer to the oak two seconds after the map loads.
bool SetSampleMotion(TXProject& project, std::string& error) {
  TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
  TXPlayer* sylva = project.Players().FindPlayerByName("Sylva");
  TXGameObject* archer = aldric ? FindSampleObject(*aldric, "Archer") : nullptr;
  TXGameObject* standard = aldric ? FindSampleObject(*aldric, "Standard") : nullptr;
  TXGameObject* oak = sylva ? FindSampleObject(*sylva, "Oak") : nullptr;
  if (!archer || !standard || !oak) {
    error = "the sample archer, standard or oak is missing";
    return false;
  }
  TXMovingTrackPoint* walk = OwnTrack(*archer);
  TXMovingTrackPoint* turn = OwnTrack(*standard);
  if (!walk || !turn) {
    error = "the movement classes are not installed";
    return false;
  }
  for (const TVec3f& p : {TVec3f{-4.5f, 0, 2.5f}, TVec3f{0.5f, 0, 2.5f}, TVec3f{0.5f, 0, 7.5f}, TVec3f{-4.5f, 0, 7.5f}})
    walk->AddPoint(p);
  walk->EpsilonDistance = 0.2f;
  walk->AnimationNameMove = "walk";
  walk->SetCurrentPointIndex(0);
  walk->SetMovementMode(TXMovementMode::mmDoTrackListLoop);
  turn->RotatingTargetCoordinates = {4, 0, 3.5f};
  turn->TurnStep = 3;
  turn->SetTargetRotatingMode(TXTargetRotatingMode::trmToTargetCoordinates);

  const TVec3f from = Vec3fAdd(archer->Position().GetAsAffine(), {0, 1, 0});
  const TVec3f to = Vec3fSub(oak->Position().GetAsAffine(), {1, 0, -1});
  TXGameObject* arrow = aldric->CreateGameObject("Men", "Arrow", from);
  TXMovingTrackPoint* flight = arrow ? OwnTrack(*arrow) : nullptr;
  if (!flight) {
    error = "the sample arrow cannot be made";
    return false;
  }
  flight->ArrowStart = from;
  flight->ArrowTarget = to;
  const float dx = to.x - from.x, dz = to.z - from.z, d = std::sqrt(dx * dx + dz * dz);
  flight->ArrowDirection = {dx / d, 0, dz / d};
  flight->ArrowAngle = 35;
  flight->ArrowSpeed = 14;
  flight->ArrowSpeedFactor = 1;
  flight->ArrowTime = -2;
  flight->Fly = true;
  return true;
}

// The hill in the north-west corner, where the sample scene's ground draws
// its hill (data\maps\sample.section, tools/make_sample_map.py): heights
// falling off as a squared cosine from its top to its foot. Terrain vertex
// (r, c) stands at world x = r - width / 2, z = depth / 2 - c.
constexpr TVec3f kHillTop{-14, 5, -14};
constexpr float kHillRadius = 9;

void RaiseHill(TXTerrainData& data) {
  for (int32_t r = 0; r <= data.Rows(); ++r)
    for (int32_t c = 0; c <= data.Cols(); ++c) {
      const float x = float(r - data.Rows() / 2), z = float(data.Cols() / 2 - c);
      const float d = std::hypot(x - kHillTop.x, z - kHillTop.z) / kHillRadius;
      if (d >= 1) continue;
      const float k = std::cos(d * std::numbers::pi_v<float> / 2);
      data.SetVertexHeight(r, c, kHillTop.y * k * k);
    }
}

// The ground's tiles by height: the meadow's grass in the low land, the
// trodden earth and gravel of the path up the hill's flanks and rock on
// its top (the terrain set's types 0, 3 and 1, all walkable), a cell at a
// time by the mean height of its corners.
void PaintGroundByHeight(TXTerrainData& data) {
  constexpr uint8_t kGrass = 0, kRock = 1, kPath = 3;
  for (int32_t row = 0; row < data.Rows(); ++row)
    for (int32_t col = 0; col < data.Cols(); ++col) {
      float h = 0;
      for (int32_t q = 0; q < 4; ++q) h += data.GetVertexHeight(row + q / 2, data.Cols() - col - q % 2) / 4;
      TXTerrainCell cell = data.GetTileCell(row, col);
      cell.Types.fill(h > 3.2f ? kRock : h > 1.2f ? kPath : kGrass);
      data.SetTileCell(row, col, cell);
    }
}

// Three barrels: two high on the hill, thrown east down its flank toward
// the pond by their class's throw behaviour (the records keep no direction:
// a loaded throw travels along +x) and rolling as they go, and one five
// units up west of the pond that drops through a fall behaviour instead.
bool PlaceBarrels(TXProject& project, std::string& error) {
  TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
  auto* terrain = dynamic_cast<TXTerrain*>(project.Terrain());
  if (!aldric || !terrain) {
    error = "the barrels have no player or terrain";
    return false;
  }
  auto place = [&](float x, float z, float above) -> TXGameObject* {
    TXGameObject* barrel = aldric->CreateGameObject("Men", "Barrel", {x, 0, z});
    if (barrel) barrel->Position().SetPoint(x, terrain->GetHeightAt(x, -z) + above, z);
    return barrel;
  };
  for (const TVec3f& at : {TVec3f{-12.5f, 0, -11.5f}, TVec3f{-12, 0, -13.5f}}) {
    TXGameObject* barrel = place(at.x, at.z, 0);
    auto* thrown =
        barrel
            ? dynamic_cast<TXThrowBehaviour*>(barrel->GetBehaviours().GetByClass(TXThrowBehaviour::StaticItemClass()))
            : nullptr;
    if (!thrown) {
      error = "the sample barrel has no throw behaviour";
      return false;
    }
    thrown->Height = barrel->Position().Y();
    // It rolls as it goes east: a roll of its 0.4 half-height about the
    // crate's z axis, measured along the way to a point far to the east.
    auto* roll = barrel->GetBehaviours().AddNew<TXRollBehaviour>();
    roll->Radius = 0.4f;
    roll->MoveDir = {1000, 0, 0};
    roll->RollDir = {0, 0, 1};
  }
  TXGameObject* dropped = place(1, 1, 5);
  if (!dropped) {
    error = "the sample barrel cannot be made";
    return false;
  }
  dropped->GetBehaviours().Clear();
  auto* fall = dropped->GetBehaviours().AddNew<TXPhysicalFallBehaviour>();
  fall->Height = dropped->Position().Y();
  fall->Speed = 0.5f;
  fall->Deceleration = 0.25f;
  fall->Rotate = false;
  fall->FreeWhenDone = true;
  return true;
}

// What the keep's looks make their child objects from while it is built:
// the project's races and players.
class TSampleCastleSite : public IXGameObjectSite {
 public:
  explicit TSampleCastleSite(TXProject& project) : project_(project), previous_(GameObjectSite()) {
    SetGameObjectSite(this);
  }
  ~TSampleCastleSite() override { SetGameObjectSite(previous_); }
  TXRaces* Races() const override { return &project_.Resource().Races(); }
  IXGamePlayer* FindPlayerByName(const std::string& name) const override {
    return project_.Players().FindPlayerByName(name);
  }
  int32_t PlayerIndex(const IXGamePlayer* player) const override {
    return project_.Players().IndexOfPlayer(dynamic_cast<const TXPlayer*>(player));
  }

 private:
  TXProject& project_;
  IXGameObjectSite* previous_;
};

// A player of the sample map that the computer plays, with a fixed key
// and dice.
TXPlayer* AddComputerPlayer(TXProject& project, const char* name, TXRace* race, int32_t key) {
  TXPlayer* player = project.Players().AddPlayer();
  player->PlayerName = name;
  player->SetPlayerRace(race);
  player->ControlMode = TXControlMode::cmPC;
  player->RandomKey = key;
  player->FirstCube = player->SecondCube = 1;
  return player;
}

// The Men's keep for the player "castle" south of the elven camp: a gate
// between two towers in front, two towers behind, walls all round.
bool BuildSampleCastle(TXProject& project, std::string& error) {
  auto* constructor = dynamic_cast<TXWallConstructor*>(&project.WallConstructor());
  TXCastleItem* keep = constructor ? constructor->CastleTypes.FindCastle("Keep") : nullptr;
  TXRace* men = project.Resource().Races().FindRace("Men");
  if (!keep || !men) {
    error = "the sample castle type Keep or the race Men is missing";
    return false;
  }
  AddComputerPlayer(project, "castle", men, 13);
  TSampleCastleSite site(project);
  constructor->AddCastle("Keep")->PlayerName = "castle";
  constructor->DefaultCastleType = keep;
  constructor->DefaultTowerType = keep->FindBlock("Tower");
  constructor->DefaultWallType = keep->FindBlock("Wall");
  constructor->DefaultGatesType = keep->FindBlock("Gate");
  const struct {
    float x, z;
    TXConstructorMode mode;
  } steps[] = {{-4, -9, TXConstructorMode::cmTower},
               {0, -9, TXConstructorMode::cmGates},
               {4, -9, TXConstructorMode::cmTower},
               {4, -15, TXConstructorMode::cmTower},
               {-4, -15, TXConstructorMode::cmTower}};
  std::vector<TXMainWallBlockItem*> towers;
  for (const auto& step : steps) {
    constructor->ConstructorMode = step.mode;
    TXMainWallBlockItem* block = constructor->PlaceBlock(step.x, step.z);
    if (!block) {
      error = "the sample castle's blocks cannot be made";
      return false;
    }
    towers.push_back(block);
  }
  constructor->ConstructorMode = TXConstructorMode::cmTower;
  constructor->FillWall(towers.front(), towers.back(), constructor->DefaultWallType);
  return true;
}

}  // namespace

namespace {

// A group of the player named name, of the objects given, in two columns,
// its formation laid at place facing facing, running the race's groups
// machine (data/scripts/groups.txt), whose "Idle" state counts its runs.
bool FormSampleGroup(TXPlayer& player, const char* name, int32_t priority, const TVec3f& place, const TVec3f& facing,
                     const std::vector<TXGameObject*>& members, std::string& error) {
  if (player.GroupsStateMachine().IndexOfState("Idle") < 0) {
    error = "the groups machine of " + player.PlayerName + "'s race has no Idle state";
    return false;
  }
  auto* group = dynamic_cast<TXFormationGroup*>(player.AddGroup());
  if (!group) {
    error = "no group class is registered";
    return false;
  }
  group->Name = name;
  group->Priority = priority;
  group->SetFormationPose(place, facing);
  group->SelectState("Idle");
  for (TXGameObject* object : members) group->AddGameObject(object);
  group->GameObjectsGrid().SetGridFormat(TXGridFormat::gfLine);
  group->GameObjectsGrid().SetColumns(2);
  group->GameObjectsGrid().RebuildIfChanged();
  return true;
}

// The players' first groups: Aldric's "Guard" (his archer and two knights,
// its formation laid in his camp facing north, where the Men's muster lines
// it up) and Sylva's "Grove" (her ranger).
bool FormSampleGroups(TXProject& project, std::string& error) {
  struct TSampleGroup {
    const char* player;
    const char* name;
    std::vector<std::string> members;
    TVec3f place, facing;  // of the formation
  };
  const TSampleGroup groups[] = {{"Aldric", "Guard", {"Archer", "Knight"}, {-8, 0, 7}, {0, 0, -1}},
                                 {"Sylva", "Grove", {"Ranger"}, {6, 0, -4}, {0, 0, 1}}};
  for (const TSampleGroup& sample : groups) {
    TXPlayer* player = project.Players().FindPlayerByName(sample.player);
    if (!player) continue;
    std::vector<TXGameObject*> members;
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
      TXGameObject* object = player->GetGameObjectAt(i);
      for (const std::string& baseName : sample.members)
        if (object->GetBaseName() == baseName) members.push_back(object);
    }
    if (!FormSampleGroup(*player, sample.name, 0, sample.place, sample.facing, members, error)) return false;
  }
  // The Guard's first knight carries its flag: the others keep in line
  // with him as they march.
  if (TXPlayer* aldric = project.Players().FindPlayerByName("Aldric"))
    if (auto* guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard")))
      for (TXGameObject* member : guard->GameObjects())
        if (member->GetBaseName() == "Knight") {
          guard->SetFlagman(member);
          break;
        }
  return true;
}

// Aldric's second group, "Archers": two more archers north of his camp,
// with the group priority 2, so that his stretch orders have two roles to
// place (the Guard keeps 0). Made last, so that every other object keeps
// its unique id.
bool FormSampleArchers(TXProject& project, std::string& error) {
  TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
  if (!aldric) return true;
  std::vector<TXGameObject*> archers;
  for (const TVec3f& at : {TVec3f{-8, 0, 10.5f}, TVec3f{-6.5f, 0, 10.5f}}) {
    TXGameObject* archer = aldric->CreateGameObject("Men", "Archer", at);
    if (!archer) {
      error = "the sample object Men Archer cannot be made";
      return false;
    }
    archers.push_back(archer);
  }
  return FormSampleGroup(*aldric, "Archers", 2, {-7.25f, 0, 10.5f}, {0, 0, -1}, archers, error);
}

// The Men's swinging gate south-east of the farm, a lantern hanging from
// either side of its leaf's far end: child objects, which the gate's
// follower behaviour carries with the swing once the program hangs them
// on it (samplegame/sampleaims.h). Made after the archers, so that every other
// object keeps its unique id.
bool PlaceSampleGate(TXProject& project, std::string& error) {
  TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
  if (!aldric) return true;
  TXGameObject* gate = aldric->CreateGameObject("Men", "Gate", {3, 0, 9});
  if (!gate) {
    error = "the sample object Men Gate cannot be made";
    return false;
  }
  const struct {
    const char* name;
    float side;
  } lanterns[] = {{"LanternFront", 0.12f}, {"LanternBack", -0.12f}};
  for (const auto& hung : lanterns) {
    TXGameObject* lantern = gate->CreateChildObject("Lantern", "Men");
    if (!lantern) {
      error = "the sample object Men Lantern cannot be made";
      return false;
    }
    lantern->SetCustomName(hung.name);
    // In the gate's frame: x along the leaf, y across it, z up.
    lantern->Position().SetPoint(1.5f, hung.side, 1.9f);
  }
  return true;
}

// Aldric's sentry: one more archer, in no group, west of the farm. Its
// machine (data/scripts/unit.txt) asks the path thread for a way beyond
// the farm when the game starts and walks it once. Made after the gate, so
// that every other object keeps its unique id.
bool PlaceSampleSentry(TXProject& project, std::string& error) {
  TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
  if (!aldric) return true;
  TXGameObject* sentry = aldric->CreateGameObject("Men", "Archer", {-5.5f, 0, 8.5f});
  if (!sentry) {
    error = "the sample object Men Archer cannot be made";
    return false;
  }
  sentry->SetCustomName("Sentry");
  return true;
}

// Gorwen's warband in the valley south-east of the pond: a third player of
// the Men, at war with Aldric, run by the computer. His three knights form
// the "Warband" and his two archers the "Bowmen", both facing west; their
// groups run the group machine's "Hold" (data/scripts/groups.txt): they
// advance to the valley's mouth when Aldric's groups come near and fall
// back to the corner beyond it below half strength. Made after the
// sentry, so that every other object keeps its unique id.
constexpr TVec3f kValleyMouth{7, 0, 8.5f};
constexpr TVec3f kWarbandRetreat{14.5f, 0, 15.5f};

bool FormGorwensWarband(TXProject& project, std::string& error) {
  TXRace* men = project.Resource().Races().FindRace("Men");
  TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
  if (!men || !aldric) {
    error = "the race Men or Aldric is missing";
    return false;
  }
  TXPlayer* gorwen = AddComputerPlayer(project, "Gorwen", men, 17);
  gorwen->AddEnemy(aldric);
  aldric->AddEnemy(gorwen);
  const struct {
    const char* name;
    const char* item;
    std::vector<TVec3f> places;
    TVec3f formation;
    TVec3f advance;
  } bands[] = {{"Warband", "Knight", {{11.5f, 0, 9.5f}, {12.5f, 0, 9.5f}, {12, 0, 11}}, {12, 0, 10}, kValleyMouth},
               {"Bowmen", "Archer", {{13, 0, 12.5f}, {14, 0, 12.5f}}, {13.5f, 0, 12.5f}, {9, 0, 11}}};
  for (const auto& band : bands) {
    std::vector<TXGameObject*> members;
    for (const TVec3f& at : band.places) {
      TXGameObject* unit = gorwen->CreateGameObject("Men", band.item, at);
      if (!unit) {
        error = std::string("the sample object Men ") + band.item + " cannot be made";
        return false;
      }
      members.push_back(unit);
    }
    if (!FormSampleGroup(*gorwen, band.name, 1, band.formation, {-1, 0, 0}, members, error)) return false;
    TXGroup* group = gorwen->Groups().FindByName(band.name);
    TXStateMachine* machine = group ? group->GetStateMachine() : nullptr;
    if (!machine || machine->IndexOfState("Hold") < 0) {
      error = "the groups machine of the Men has no Hold state";
      return false;
    }
    group->SelectState("Hold");
    machine->SetFloatValueByName("AdvanceX", band.advance.x);
    machine->SetFloatValueByName("AdvanceZ", band.advance.z);
    machine->SetFloatValueByName("RetreatX", kWarbandRetreat.x);
    machine->SetFloatValueByName("RetreatZ", kWarbandRetreat.z);
  }
  return true;
}

// Aldric's standard-bearer, in no group, west of his camp. Made last, so
// that every other object keeps its unique id.
bool PlaceSampleBearer(TXProject& project, std::string& error) {
  TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
  if (!aldric) return true;
  if (!aldric->CreateGameObject("Men", "StandardBearer", {-10.5f, 0, 5})) {
    error = "the sample object Men StandardBearer cannot be made";
    return false;
  }
  return true;
}

// Where Aldric's defence stands: the hill's eastern shoulder.
constexpr TVec3f kSampleDefenceTarget{kHillTop.x + 3, 0, kHillTop.z + 3};

// Aldric's stretch order as the map starts: the classic defence lays his
// Archers (priority 2) in the front row on the hill's eastern shoulder,
// facing the Elves' grove, and the Guard (priority 0) in the row behind
// them; each group takes its stretch and is sent to its place, so that
// both march there once the map runs.
bool OrderSampleDefence(TXProject& project, std::string& error) {
  TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
  if (!aldric) return true;
  auto* guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
  auto* archers = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Archers"));
  auto* order = dynamic_cast<TXStretchGroupCollection*>(&aldric->StretchGroups());
  auto* defence = dynamic_cast<TXFormationLogicBase*>(&project.Players().SLogicFrmClassicDefence());
  if (!guard || !archers || !order || !defence) {
    error = "Aldric's groups or the formation logics are missing";
    return false;
  }
  order->Clear();
  order->AddGroup(guard);
  order->AddGroup(archers);
  const TVec3f grove{6, 0, -4};
  const float dx = grove.x - kSampleDefenceTarget.x, dz = grove.z - kSampleDefenceTarget.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  defence->TargetPosition = kSampleDefenceTarget;
  defence->Direction = {dx / d, 0, dz / d};
  defence->UseDirection = true;
  defence->Process(*order);
  defence->UseDirection = false;
  if (!order->Completed) {
    error = "the classic defence could not place Aldric's groups";
    return false;
  }
  for (int32_t i = order->GetCount() - 1; i >= 0; --i) {
    TXFormationGroup* group = order->GetGroup(i);
    group->ApplyStretch();
    group->DesignTime = false;
    group->Angle = group->StretchArrowAngle;
    group->SetPosition(group->StretchPosition);
  }
  order->Clear();
  return true;
}

}  // namespace

// A waypoint road from the foot of the hill past Aldric's camp, between
// the pond and the castle, to Sylva's grove: layer-0 nodes four units
// apart, linked both ways, their path positions spread by half a unit; and
// a layer-1 node on the hill's top above the foot.
bool LaySampleRoad(TXProject& project, std::string& error) {
  auto* terrain = dynamic_cast<TXTerrain*>(project.Terrain());
  TXTrackNodeList* road = project.Map().World().TrackNodes().GetActiveList();
  if (!terrain || !road) {
    error = "the road has no terrain or track-node list";
    return false;
  }
  road->Offset = 0.5f;
  const float places[][2] = {{-13, -3}, {-10, 2}, {-6, 1}, {-2, 0}, {2, -1}, {6, -2}, {10, -3}};
  TXTrackNode* before = nullptr;
  for (const auto& place : places) {
    const float x = place[0], z = place[1];
    TXTrackNode* node = road->AddNode("Road", {x, terrain->GetHeightAt(x, -z), z}, 0, false);
    node->Name = "Road" + std::to_string(node->Index);
    road->Connect(before, node);
    before = node;
  }
  const float topX = kHillTop.x + 1, topZ = kHillTop.z + 2;
  TXTrackNode* top = road->AddNode("Hill", {topX, terrain->GetHeightAt(topX, -topZ), topZ}, 1, false);
  top->Name = "Hilltop";
  road->Connect(road->GetNode(0), top);
  return true;
}

// The pond murmurs within 20 units of it, fully within 5; the wind blows
// near the ground and fades as the camera climbs to 60 units, with birds
// singing between its gusts.
bool PlaceSampleSounds(TXProject& project, std::string& error) {
  auto* volumes = dynamic_cast<TXSoundVolumes*>(project.SoundVolumes());
  auto* ambient = dynamic_cast<TXAmbientThreadCollection*>(&project.Map().AmbientSound());
  if (!volumes || !ambient) {
    error = "the sound classes are not installed";
    return false;
  }
  TXSoundVolume* pond = volumes->AddVolume();
  pond->SetSoundName("Water");
  pond->SetNbLoops(2);
  pond->SetPosition({4, 0.5f, 3.5f, 1});
  pond->SetVolumeRadius(20);
  pond->SetMaxVolumeRadius(5);
  pond->SetPlaying(true);

  TXAmbientThreadItem* air = ambient->AddThread("Air");
  air->Sounds().AddSound("Wind")->SetDelay(1);
  air->Sounds().AddSound("Birds")->SetDelay(3);
  air->RangeLow = 0;
  air->RangeHigh = 60;
  air->SetRangeUse(true);
  air->SetPlaying(true);

  // At dusk the clock's trigger cross-fades the forest's birds, which the
  // map's Init state starts, into the crickets of the night.
  if (!FileStreamExists(kSampleClockMachineFile)) {
    error = std::string("the clock's machine ") + kSampleClockMachineFile + " is missing";
    return false;
  }
  TXTrigger* clock = project.Map().TriggerManager().AddTrigger();
  clock->TriggerName = "Clock";
  clock->TriggerDescription = "The sounds of the day and the night";
  clock->StateMachine->LoadFromFile(kSampleClockMachineFile);
  TXTriggerEvent* dusk = clock->Events->AddEvent();
  dusk->SetName("Dusk");
  dusk->EventType = TXTriggerEventType::tetOneShot;
  dusk->StartTime = kSampleDuskTime;
  dusk->OnEventState = "Dusk";
  dusk->Enabled = true;
  return true;
}

namespace {

// The map's preview picture (what a map list shows of it): 256 x 192, the
// middle of the map from above at 8 pixels a unit (x from -16 to 16, z
// from -12 at the top to 12), the ground shaded from meadow green in the
// lowest parts to stone grey on the highest, a darker line every 4 units,
// and a square of each player's colour on each of its objects (Aldric's
// red, Sylva's green, any other player's grey). Drawn from the map itself,
// so the bytes are the same at every run.
void DrawSamplePreview(TXProject& project) {
  constexpr int32_t kWidth = 256, kHeight = 192, kPerUnit = 8;
  auto* terrain = dynamic_cast<TXTerrain*>(project.Terrain());
  TKRTBitmap32& picture = project.SnapShotBitmap();
  picture.SetWidth(kWidth);
  picture.SetHeight(kHeight);
  // Buffer row 0 is the picture's bottom row (z = 12).
  auto worldX = [](int32_t column) { return -16 + (float(column) + 0.5f) / kPerUnit; };
  auto worldZ = [](int32_t row) { return 12 - (float(row) + 0.5f) / kPerUnit; };
  std::vector<float> heights(size_t(kWidth) * kHeight, 0);
  float low = 0, high = 0;
  for (int32_t row = 0; row < kHeight; ++row)
    for (int32_t column = 0; column < kWidth; ++column) {
      const float h = terrain ? terrain->GetHeightAt(worldX(column), -worldZ(row)) : 0;
      heights[size_t(row) * kWidth + size_t(column)] = h;
      low = row + column == 0 ? h : std::min(low, h);
      high = row + column == 0 ? h : std::max(high, h);
    }
  auto put = [&](int32_t column, int32_t row, uint8_t r, uint8_t g, uint8_t b) {
    if (column < 0 || column >= kWidth || row < 0 || row >= kHeight) return;
    uint8_t* p = picture.RowStart(row) + size_t(column) * 4;
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
  };
  for (int32_t row = 0; row < kHeight; ++row)
    for (int32_t column = 0; column < kWidth; ++column) {
      const float t = high > low ? (heights[size_t(row) * kWidth + size_t(column)] - low) / (high - low) : 0;
      const bool grid = column % (4 * kPerUnit) == 0 || row % (4 * kPerUnit) == 0;
      const float shade = grid ? 0.8f : 1.0f;
      put(column, row, uint8_t((70 + 90 * t) * shade), uint8_t((120 + 10 * t) * shade), uint8_t((50 + 80 * t) * shade));
    }
  for (int32_t p = 0; p < project.Players().GetPlayerCount(); ++p) {
    const TXPlayer* player = project.Players().GetPlayerAt(p);
    const std::string& name = player->PlayerName;
    const uint8_t r = name == "Aldric" ? 210 : name == "Sylva" ? 40 : 150;
    const uint8_t g = name == "Aldric" ? 40 : name == "Sylva" ? 200 : 150;
    const uint8_t b = name == "Aldric" ? 40 : name == "Sylva" ? 70 : 150;
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
      const TVector4f at = player->GetGameObjectAt(i)->AbsolutePosition();
      const int32_t column = int32_t(std::floor((at.x + 16) * kPerUnit));
      const int32_t row = int32_t(std::floor((12 - at.z) * kPerUnit));
      for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx) put(column + dx, row + dy, r, g, b);
    }
  }
}

// The tile variants the fill draws at random come from a seeded generator
// instead, so that a map's bytes are the same at every run.
void SeedTileVariants(TXProject& project) {
  auto* terrain = dynamic_cast<TXTerrain*>(project.Terrain());
  if (!terrain || !terrain->TerrainData()) return;
  TXTerrainData& data = *terrain->TerrainData();
  std::mt19937 variants(2026);
  for (int32_t row = 0; row < data.Rows(); ++row)
    for (int32_t col = 0; col < data.Cols(); ++col) {
      TXTerrainCell cell = data.GetTileCell(row, col);
      cell.Variant = uint8_t(variants() >> 24);
      data.SetTileCell(row, col, cell);
    }
  if (TXTerrainBorders* borders = terrain->Borders)
    for (int32_t p = bpLT; p <= bpRB; ++p) {
      TXTerrainDataLite& patch = borders->Patch(p);
      for (int32_t row = 0; row < patch.Rows(); ++row)
        for (int32_t col = 0; col < patch.Cols(); ++col) {
          TXTerrainCell cell = patch.GetTileCell(row, col);
          cell.Variant = uint8_t(variants() >> 24);
          patch.SetTileCell(row, col, cell);
        }
    }
}

// The sample project, headless, with the game folder's archives mounted as
// the engine program mounts them (the locale table, which the map's
// resource section holds, is in one); null, with the reason in error, when
// the current folder is no game folder.
struct TSampleProject {
  TKRTApplicationFileIO archives;
  std::unique_ptr<TXProject> project;

  bool Open(std::string& error) {
    if (!FileStreamExists(kProjectFile)) {
      error = "the sample project file is missing: run in the sample game folder";
      return false;
    }
    RegisterEngineClasses();
    archives.MountPakFolder(std::filesystem::current_path().string() + "/", false);
    project = TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, kProjectFile);
    return true;
  }
};

}  // namespace

bool WriteGeneratedMap(TStream& stream, std::string& error) {
  TSampleProject sample;
  if (!sample.Open(error)) return false;
  TXProject& project = *sample.project;
  project.GenerateMap("", kGeneratedMapZone, kGeneratedMapPreset, kGeneratedMapCells, kGeneratedMapCells, 4,
                      kGeneratedMapKey, project.Map().SeasonSet, 0, "", "", "", "", "", "", "", "", "",
                      kGeneratedMapCastle, true, "");
  if (project.Map().Width() != kGeneratedMapCells) {
    error = std::string("the generation of the ") + kGeneratedMapZone + " zone's " + kGeneratedMapPreset +
            " preset failed (see the log)";
    return false;
  }
  // A generation gives the map a fresh
  // identifier, and its players (the pattern player the generation made)
  // draw their keys and dice at random: fixed ones keep the file's bytes
  // the same at every run.
  project.Map().UniqueId = "UIDGeneratedMap";
  for (int32_t i = 0; i < project.Players().GetPlayerCount(); ++i) {
    TXPlayer* player = project.Players().GetPlayerAt(i);
    player->RandomKey = 13 + i;
    player->FirstCube = player->SecondCube = 1;
  }
  SeedTileVariants(project);
  project.MapName = "Generated";
  project.MapDescription = "Valleys, banks and slopes of the Temperate zone";
  project.NewTime = 0;
  project.SaveGameMapToStream(&stream);
  return true;
}

// The recorded scenario "Dawn" of the players' scenario list: at its start
// the list's machine greets the morning, twenty game seconds later the sun
// is up. The map's Init state makes it current and plays it.
bool RecordSampleScenario(TXProject& project, std::string& error) {
  if (!FileStreamExists(kSampleScenarioMachineFile)) {
    error = std::string("the scenario machine ") + kSampleScenarioMachineFile + " is missing";
    return false;
  }
  TXScenarioList& list = project.Players().ScenarioList();
  list.StateMachine().LoadFromFile(kSampleScenarioMachineFile);
  TXScenario* dawn = list.AddScenario();
  dawn->ScenarioName = kSampleScenario;
  const struct {
    const char* state;
    double after;
  } actions[] = {{"Dawn", 0}, {"Sunrise", 20}};
  for (const auto& a : actions) {
    TXAction* action = dawn->AddAction<TXAction>();
    action->ScenarioStateName = a.state;
    action->DeltaTime = a.after;
  }
  return true;
}

bool WriteSampleMap(TStream& stream, std::string& error) {
  TSampleProject sample;
  if (!sample.Open(error)) return false;
  std::unique_ptr<TXProject>& project = sample.project;
  TXMap& map = project->Map();
  map.NewMap(32, 32, 0);
  map.UniqueId = "UIDSampleMap";
  // The map's own machine: its Init state runs when the game starts.
  if (!FileStreamExists(kSampleMapMachineFile)) {
    error = std::string("the map's machine ") + kSampleMapMachineFile + " is missing";
    return false;
  }
  map.StateMachine().LoadFromFile(kSampleMapMachineFile);
  map.InitState = "Init";
  if (auto* terrain = dynamic_cast<TXTerrain*>(project->Terrain()); terrain && terrain->TerrainData()) {
    RaiseHill(*terrain->TerrainData());
    PaintGroundByHeight(*terrain->TerrainData());
  }
  SeedTileVariants(*project);
  project->MapName = "Sample";
  project->MapDescription = "Two camps by a pond";
  project->NewTime = 0;

  const TSamplePlayer players[] = {
      {"Aldric",
       "Men",
       7,
       {{"Men", "Archer", {-7, 0, 6}},
        {"Men", "Standard", {-6, 0, 4}},
        {"Men", "Farm", {-2, 0, 5}},
        {"Men", "Knight", {-9, 0, 6}},
        {"Men", "Knight", {-9, 0, 8}}}},
      {"Sylva", "Elves", 11, {{"Elves", "Ranger", {6, 0, -4}}, {"Elves", "Oak", {9, 0, -7}}}},
  };
  for (const TSamplePlayer& sample : players) {
    TXRace* race = project->Resource().Races().FindRace(sample.race);
    if (!race) {
      error = std::string("the sample race ") + sample.race + " is missing";
      return false;
    }
    TXPlayer* player = project->Players().AddPlayer();
    player->PlayerName = sample.name;
    player->SetPlayerRace(race);
    player->RandomKey = sample.randomKey;
    player->FirstCube = player->SecondCube = 1;
    for (const TSampleObject& object : sample.objects)
      if (!player->CreateGameObject(object.race, object.item, object.place)) {
        error = std::string("the sample object ") + object.race + " " + object.item + " cannot be made";
        return false;
      }
  }
  int32_t width = 0, depth = 0;
  float angle = 0;
  project->Players().GetPlayerAt(1)->ControlMode = TXControlMode::cmPC;
  // Aldric and Sylva are at war: a ranger that an archer touches meets it.
  project->Players().GetPlayerAt(0)->AddEnemy(project->Players().GetPlayerAt(1));
  project->Players().GetPlayerAt(1)->AddEnemy(project->Players().GetPlayerAt(0));
  if (!SetSampleMotion(*project, error)) return false;
  if (!PlaceBarrels(*project, error)) return false;
  if (!FormSampleGroups(*project, error)) return false;
  if (!LaySampleRoad(*project, error)) return false;
  // A ring of stone by Aldric's camp, its two standards his.
  if (!project->PatternCollection().FindPattern("StoneRing", width, depth, angle)) {
    error = "the sample pattern StoneRing is missing";
    return false;
  }
  project->PatternCollection().Stand("StoneRing", project->Players().GetPlayerAt(0), false, 0, -9, -4);
  if (!BuildSampleCastle(*project, error)) return false;
  if (!FormSampleArchers(*project, error)) return false;
  if (!OrderSampleDefence(*project, error)) return false;
  if (!PlaceSampleGate(*project, error)) return false;
  if (!PlaceSampleSentry(*project, error)) return false;
  if (!FormGorwensWarband(*project, error)) return false;
  if (!PlaceSampleBearer(*project, error)) return false;

  if (auto* cameras = dynamic_cast<TXCameraList*>(project->CameraList())) {
    const int32_t index = cameras->AddCameraInfo("Overview");
    if (TXCameraInfo* info = cameras->CameraInfoAt(index)) {
      info->PosX = 0, info->PosY = 18, info->PosZ = 14;
      info->DirX = 0, info->DirY = -0.8f, info->DirZ = -0.6f;
    }
  }
  if (TXWaterField* pond = map.WaterFields().Add()) {
    pond->Name = "Pond";
    pond->SetRect(2, 2, 6, 5);
  }
  if (TXAIRegion* camp = map.AIRegionManager().AIRegions().Add()) {
    camp->Name = "ElvenCamp";
    camp->SetBounds(4, -9, 11, -2);
    // Enabled, so that the AI-region overlay shows it; it names no event
    // states, so its scans run nothing.
    camp->Enabled = true;
  }
  // The valley that Gorwen's warband holds: the quest of the sample
  // (data/quests) reads its bounds, and is won when none of his men stands
  // in it any more. Not enabled: it reports nothing and the AI-region
  // overlay does not draw it.
  if (TXAIRegion* valley = map.AIRegionManager().AIRegions().Add()) {
    valley->Name = "Valley";
    valley->SetBounds(5, 5, 15, 14);
  }
  if (!PlaceSampleSounds(*project, error)) return false;
  if (!RecordSampleScenario(*project, error)) return false;
  DrawSamplePreview(*project);
  project->SaveGameMapToStream(&stream);
  return true;
}

}  // namespace engine::samplegame
