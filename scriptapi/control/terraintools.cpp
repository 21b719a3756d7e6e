// The editor's tool scripts and the map-building scripts: height brushes
// and tile painting on the terrain, single vertex heights, the border
// patches round the map, the map generator's tile and height smoothing,
// patterns stood for a player (grouped or hung under one of their objects),
// road and river strips from the decal sets, and the castle walls the wall
// constructor built. Map points and terrain indexes as
// scriptapi/control/mappoints.h gives them.
//
// Without a project (or the part a routine works on) the routines do
// nothing and answer 0, False or 0.0.
//
// Sections: brushes and heights | borders | generator tools and patterns |
// castle walls | rows
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/log.h"
#include "base/generalhelpers.h"
#include "base/maths/geometry.h"
#include "environment/rendertree.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "mapgen/globalmap/projectdecalsets.h"
#include "mapgen/patterns/patterns.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "script/scripthost.h"
#include "scriptapi/control/control.h"
#include "scriptapi/control/mappoints.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/decals/decalstrip.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/worldground.h"

namespace engine::scriptapi {

namespace control_terraintools {
namespace {

// ---------------------------------------------------------------------------
// Brushes and heights

// The brushes' radius is a byte: script values are cut to 0..255.
uint8_t BrushRadius(int32_t mb) { return uint8_t(std::clamp(mb, 0, 255)); }

void RaiseTerrain(int32_t x, int32_t y, int32_t round, int32_t mb, float delta) {
  Act<void>(ScriptTerrain(), [&](TXTerrain& t) { t.RaiseTerrain(x, y, ArgBool(round), BrushRadius(mb), delta); });
}
void LowerTerrain(int32_t x, int32_t y, int32_t round, int32_t mb, float delta) {
  Act<void>(ScriptTerrain(), [&](TXTerrain& t) { t.LowerTerrain(x, y, ArgBool(round), BrushRadius(mb), delta); });
}
void PlateauTerrain(int32_t x, int32_t y, int32_t round, int32_t mb, int32_t reproduce) {
  Act<void>(ScriptTerrain(),
            [&](TXTerrain& t) { t.PlateauTerrain(x, y, ArgBool(round), BrushRadius(mb), ArgBool(reproduce)); });
}
void SmoothTerrain(int32_t x, int32_t y, int32_t round, int32_t mb) {
  Act<void>(ScriptTerrain(), [&](TXTerrain& t) { t.SmoothTerrain(x, y, ArgBool(round), BrushRadius(mb)); });
}
void RandomHeightTerrain(int32_t x, int32_t y, int32_t round, int32_t mb, float delta) {
  Act<void>(ScriptTerrain(),
            [&](TXTerrain& t) { t.RandomHeightTerrain(x, y, ArgBool(round), BrushRadius(mb), delta); });
}
// The brush record holds bytes: each value keeps its low byte.
void PaintTerrain(float x, float y, int32_t tileBrush, int32_t cliffBrush, int32_t waterBrush, int32_t ramp,
                  int32_t cliffApply, int32_t level, int32_t size, int32_t round, int32_t reproduce) {
  Act<void>(ScriptTerrain(), [&](TXTerrain& t) {
    TXTerrainBrushParams brush;
    brush.TileBrush = int8_t(tileBrush);
    brush.CliffBrush = int8_t(cliffBrush);
    brush.WaterBrush = int8_t(waterBrush);
    brush.Ramp = ArgBool(ramp);
    brush.CliffApply = uint8_t(cliffApply);
    brush.Level = int8_t(level);
    brush.Size = uint8_t(size);
    brush.Round = ArgBool(round);
    t.PaintTerrain(brush, ArgBool(reproduce), x, y);
  });
}

// The vertex of the map point when it lies on the map.
bool VertexOf(const TXTerrain& t, int32_t x, int32_t y, TMapVertex& v) {
  if (!MapPointOnMap(t.Width(), t.Height(), x, y)) return false;
  v = MapPointVertex(t.Width(), t.Height(), x, y);
  const TXTerrainData& data = *t.TerrainData();
  return v.Row >= 0 && v.Column >= 0 && v.Row <= data.Rows() && v.Column <= data.Cols();
}
float GetHeightData(int32_t x, int32_t y) {
  return Act<float>(ScriptTerrain(), [&](TXTerrain& t) {
    TMapVertex v;
    return VertexOf(t, x, y, v) ? t.TerrainData()->GetVertexHeight(v.Row, v.Column) : 0.0f;
  });
}
void SetHeightData(int32_t x, int32_t y, float height) {
  Act<void>(ScriptTerrain(), [&](TXTerrain& t) {
    TMapVertex v;
    if (VertexOf(t, x, y, v)) t.TerrainData()->SetVertexHeight(v.Row, v.Column, height);
  });
}

// While the horizon renderer is on, the height field's map texture is out
// of date: the top view draws it anew at its next frame.
void RefreshHorizon(TXProject& p) {
  TXHorizonRender* horizon = HorizonOf(p);
  if (!horizon || !horizon->Enabled) return;
  if (TXHeightField* field = p.HeightField()) field->MapTextureDirty = true;
}
void TerrainUpdate(int32_t terrainUpdate, int32_t horizonTexture) {
  Act<void>(BoundProject(), [&](TXProject& p) {
    if (TXTerrain* t = ScriptTerrain(); t && ArgBool(terrainUpdate)) t->UpdateTerrain();
    if (ArgBool(horizonTexture)) RefreshHorizon(p);
  });
}
// Tag and DeltaHeight are not used.
void MapWorldUpdateTerrainData(int32_t, float) {
  Act<void>(BoundProject(), [](TXProject& p) {
    TXTerrain* terrain = ScriptTerrain();
    if (!terrain || !terrain->HeightField()) return;
    TXResource& r = p.Resource();
    const TXWorldGround ground = MakeWorldGround(*terrain->HeightField(), &r.TileBlockLibrary(),
                                                 &r.TileCollisionTagCollection(), &r.AngleCollisionTagCollection());
    p.Map().World().BuildStatesFromTerrain(&ground);
  });
}

// ---------------------------------------------------------------------------
// Borders

TXTerrainBorders* Borders() { return BoundTerrainBorders(); }
// A new step lays the border height fields out again; a step outside the
// borders' limits is refused and changes nothing.
void SetBordersStep(float step) {
  Act<void>(Borders(), [&](TXTerrainBorders& b) { b.SetStep(step); });
}
float BordersStep() {
  return Act<float>(Borders(), [](TXTerrainBorders& b) { return b.Step(); });
}
// The patches' seams and the map's edge shared, the height fields drawn
// anew.
void BordersSmooth() {
  Act<void>(Borders(), [](TXTerrainBorders& b) {
    b.StitchSeams();
    b.UpdateLayout();
  });
}
void BordersNormalize() {
  Act<void>(Borders(), [](TXTerrainBorders& b) { b.NormalizeToStep(); });
}
void SetBordersEnabled(int32_t enabled) {
  Act<void>(Borders(), [&](TXTerrainBorders& b) { b.SetEnabled(ArgBool(enabled)); });
}
bool BordersEnabled() {
  return Act<bool>(Borders(), [](TXTerrainBorders& b) { return b.Enabled(); });
}

// ---------------------------------------------------------------------------
// Generator tools and patterns

// The parameter files read again, the map's tiles smoothed along the tile
// smoothing list, the work grids let go.
void SmoothTiles() {
  Act<void>(BoundMapGenerator(), [](TXMapGenerator& g) {
    const TXResource& r = BoundProject()->Resource();
    if (!r.GenTerrainGlobalParamsFileName.empty()) g.LoadGlobalParams(r.GenTerrainGlobalParamsFileName);
    if (!r.GenTerrainLocalParamsFileName.empty()) g.LoadLocalParams(r.GenTerrainLocalParamsFileName);
    if (!r.MapCoverCollectionFileName.empty()) g.LoadMapCover(r.MapCoverCollectionFileName);
    // The work grids go however the smoothing ends (grids too large for
    // memory leave the tiles as they were).
    struct FreeWorkAfter {
      TXMapGenerator& generator;
      ~FreeWorkAfter() { generator.FreeWork(); }
    } freeWork{g};
    if (g.GlobalParams.TileSmoothPasses >= 1 && ScriptTerrain()) {
      g.Prepare();
      g.SmoothTiles();
    }
  });
}
// Scripts steer the work of a smoothing: the passes are cut to 64 and the
// radius to the map's diagonal, and a circle that cannot reach the map does
// nothing, so that no call holds the frame for long.
constexpr int32_t kMaxSmoothPasses = 64;
void SmoothGeneratorTerrain(int32_t x, int32_t y, int32_t passes, float radius) {
  Act<void>(BoundMapGenerator(), [&](TXMapGenerator& g) {
    const TXTerrain* t = ScriptTerrain();
    if (!t || !(radius > 0) || passes <= 0) return;  // NaN too
    const float diagonal = float(std::sqrt(double(t->Width()) * t->Width() + double(t->Height()) * t->Height()));
    const float r = std::min(radius, diagonal);
    const int32_t n = std::min(passes, kMaxSmoothPasses);
    // The distance from the point to the map's rectangle.
    const double dx = std::max(0.0, std::abs(double(x)) - t->Width() / 2.0);
    const double dy = std::max(0.0, std::abs(double(y)) - t->Height() / 2.0);
    if (dx * dx + dy * dy >= double(r) * r) return;
    g.SmoothCircle(x, y, n, r);
  });
}

TXPatternCollection* Patterns() { return BoundPatternCollection(); }
void LoadPatterns(int32_t bin, int32_t obj) {
  Act<void>(Patterns(), [&](TXPatternCollection& c) { c.LoadPatterns(ArgBool(bin), ArgBool(obj)); });
}
void UnloadPatterns(int32_t bin, int32_t obj) {
  Act<void>(Patterns(), [&](TXPatternCollection& c) { c.UnloadPatterns(ArgBool(bin), ArgBool(obj)); });
}

constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// What a pattern stood for a player made: its new objects, oldest first.
// Stands nothing (empty) without the pattern or the player. Scripts stand
// patterns as the map generator does, not as the editor's brush.
std::vector<TXGameObject*> Stand(int32_t player, TScriptStringRef name, float x, float z, float angle, bool slopes,
                                 float minAngle, float maxAngle, bool& stood) {
  stood = false;
  TXPatternCollection* patterns = Patterns();
  TXPattern* pattern = patterns ? patterns->FindPattern(name.str()) : nullptr;
  TXPlayer* owner = CheckPlayerHandle(player);
  if (!pattern || !owner) return {};
  const int32_t before = owner->GetGameObjectCount();
  if (slopes)
    pattern->StandWithAngle(owner, false, x, z, angle * kDegrees, minAngle, maxAngle);
  else
    pattern->Stand(owner, false, x, z, angle * kDegrees);
  stood = true;
  std::vector<TXGameObject*> made;
  for (int32_t i = before; i < owner->GetGameObjectCount(); ++i)
    if (TXGameObject* object = owner->GetGameObjectAt(i)) made.push_back(object);
  return made;
}

// The new objects grouped (a new group of the player named grName, or
// "group." and the player's group count before it was added) and/or hung
// under one of them keeping their places: the parent is the newest of
// base name parBase, else the object at parInd among the new ones, else
// the first. The group's identity, then the parent's, is the result.
int32_t GroupOrAttach(TXPlayer& player, const std::vector<TXGameObject*>& made, bool makeGr, bool moveToPar,
                      const std::string& grName, const std::string& parBase, int32_t parInd) {
  int32_t result = 0;
  if (makeGr) {
    const int32_t count = player.Groups().GetCount();
    if (TXGroup* group = player.AddGroup()) {
      group->Name = grName.empty() ? "group." + std::to_string(count) : grName;
      for (auto it = made.rbegin(); it != made.rend(); ++it) group->AddGameObject(*it);
      result = group->ScriptId.Handle();
    }
  }
  if (moveToPar && !made.empty()) {
    TXGameObject* parent = nullptr;
    if (!parBase.empty())
      for (auto it = made.rbegin(); it != made.rend() && !parent; ++it)
        if (SameText((*it)->GetBaseName(), parBase)) parent = *it;
    if (!parent) parent = parInd >= 0 && parInd < int32_t(made.size()) ? made[size_t(parInd)] : made.front();
    for (TXGameObject* object : made)
      if (object != parent) object->AttachToParentKeepingPlace(parent);
    result = parent->ScriptId.Handle();
  }
  return result;
}

void StandPattern(int32_t player, TScriptStringRef name, float x, float z, float angle) {
  Act<void>(BoundProject(), [&](TXProject&) {
    bool stood = false;
    Stand(player, name, x, z, angle, false, 0, 90, stood);
  });
}
void StandPatternWithAngle(int32_t player, TScriptStringRef name, float x, float z, float angle, float minAngle,
                           float maxAngle) {
  Act<void>(BoundProject(), [&](TXProject&) {
    bool stood = false;
    Stand(player, name, x, z, angle, true, minAngle, maxAngle, stood);
  });
}
int32_t StandPatternAdv(int32_t player, TScriptStringRef name, float x, float z, float angle, int32_t makeGr,
                        int32_t moveToPar, TScriptStringRef grName, TScriptStringRef parBase, int32_t parInd) {
  return Act<int32_t>(BoundProject(), [&](TXProject&) {
    bool stood = false;
    const std::vector<TXGameObject*> made = Stand(player, name, x, z, angle, false, 0, 90, stood);
    if (!stood) return 0;
    return GroupOrAttach(*CheckPlayerHandle(player), made, ArgBool(makeGr), ArgBool(moveToPar), grName.str(),
                         parBase.str(), parInd);
  });
}
int32_t StandPatternWithAngleAdv(int32_t player, TScriptStringRef name, float x, float z, float angle, float minAngle,
                                 float maxAngle, int32_t makeGr, int32_t moveToPar, TScriptStringRef grName,
                                 TScriptStringRef parBase, int32_t parInd) {
  return Act<int32_t>(BoundProject(), [&](TXProject&) {
    bool stood = false;
    const std::vector<TXGameObject*> made = Stand(player, name, x, z, angle, true, minAngle, maxAngle, stood);
    if (!stood) return 0;
    return GroupOrAttach(*CheckPlayerHandle(player), made, ArgBool(makeGr), ArgBool(moveToPar), grName.str(),
                         parBase.str(), parInd);
  });
}

// A strip of the decal set through the points of the script host's vector
// array (which keeps its points); modifyPatternMap changes nothing in the
// strip. The key, when one is given, is the global map generator's first.
void BuildConnections(TScriptStringRef setName, bool switched, bool updateHorizon, bool setKey, int64_t key) {
  Act<void>(BoundProject(), [&](TXProject& p) {
    TXProjectDecalSetManager* manager = DecalSetManagerOf(p);
    if (!manager) return;
    if (setKey)
      if (TXGlobalMapGenerator* global = GlobalMapGeneratorOf(p)) global->RandKey = key;
    TAffineVectorList points;
    points.Assign(&DMScriptInstance().VectorArray);
    manager->Strips().LayStrip(setName.view(), points, switched);
    if (updateHorizon) RefreshHorizon(p);
  });
}
void DecalSetBuildConnections(TScriptStringRef setName, int32_t switched, int32_t, int32_t updateHorizon,
                              int32_t randKey) {
  BuildConnections(setName, ArgBool(switched), ArgBool(updateHorizon), randKey != 0, int64_t(randKey));
}
void DecalSetBuildConnections64(TScriptStringRef setName, int32_t switched, int32_t, int32_t updateHorizon,
                                int32_t randKey0, int32_t randKey1) {
  BuildConnections(setName, ArgBool(switched), ArgBool(updateHorizon), randKey0 != 0 && randKey1 != 0,
                   Int64FromParts(randKey0, randKey1));
}

// ---------------------------------------------------------------------------
// Castle walls

TXWallConstructor* Walls() { return BoundWallConstructor(); }
void BreakWall(int32_t handle) {
  TXGameObject* object = CheckGameObjectHandle(handle);
  Act<void>(object ? Walls() : nullptr, [&](TXWallConstructor& w) { w.BreakWall(object->GetCustomName()); });
}
void PrepareSpaceChildren() {
  TXProject* project = BoundProject();
  Act<void>(project ? project->SpacePartition() : nullptr, [](TXSpacePartition& s) { s.PrepareSpaceChildren(); });
}
int32_t WallCount() {
  return Act<int32_t>(Walls(), [](TXWallConstructor& w) { return w.WallCount(); });
}
bool WallExtents(int32_t index, float* leftX, float* leftZ, float* rightX, float* rightZ) {
  ZeroVars(leftX, leftZ, rightX, rightZ);
  return Act<bool>(Walls(), [&](TXWallConstructor& w) {
    const TXCastleWall* wall = w.GetWall(index);
    if (!wall) return false;
    *leftX = wall->Start.x, *leftZ = wall->Start.z;
    *rightX = wall->End.x, *rightZ = wall->End.z;
    return true;
  });
}
bool SegmentMeetsWalls(float x0, float y0, float x1, float y1, float* xRes, float* yRes) {
  ZeroVars(xRes, yRes);
  return Act<bool>(Walls(), [&](TXWallConstructor& w) {
    TVec3f point{0, 0, 0};
    const bool meets = w.IsSegmentWallsIntersect({x0, 0, y0}, {x1, 0, y1}, point);
    *xRes = point.x, *yRes = point.z;
    return meets;
  });
}
// The walls' point nearest to (x, 0, y): a later segment wins only when
// strictly nearer. (0, 0) and -1 without walls.
int32_t NearestWallPoint(float x, float y, float* resX, float* resY) {
  ZeroVars(resX, resY);
  return Act<int32_t>(
      Walls(),
      [&](TXWallConstructor& w) {
        const TVec3f at{x, 0, y};
        float best = std::numeric_limits<float>::infinity();
        int32_t index = -1;
        for (int32_t i = 0; i < w.WallCount(); ++i) {
          const TXCastleWall* wall = w.GetWall(i);
          const TVec3f p = ClosestPointOnSegment(at, wall->Start, wall->End);
          const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
          const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
          if (index < 0 || d < best) {
            best = d, index = i;
            *resX = p.x, *resY = p.z;
          }
        }
        return index;
      },
      -1);
}
void WallNearestPoint(float x, float y, float* resX, float* resY) { NearestWallPoint(x, y, resX, resY); }
void WallNearestPointAndIndex(float x, float y, float* resX, float* resY, int32_t* index) {
  *index = NearestWallPoint(x, y, resX, resY);
}
bool PointInsideCastle(float x, float y) {
  return Act<bool>(Walls(), [&](TXWallConstructor& w) { return w.IsPointInsideCastle({x, 0, y}); });
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<project_order::Terrain + 1>({
    Row<&RaiseTerrain>("procedure RaiseTerrain(const x, y : Integer; const round : Boolean; const mb : "
                       "Integer; const delta : Float)"),
    Row<&LowerTerrain>("procedure LowerTerrain(const x, y : Integer; const round : Boolean; const mb : "
                       "Integer; const delta : Float)"),
    Row<&PlateauTerrain>("procedure PlateauTerrain(const x, y : Integer; const round : Boolean; const mb : "
                         "Integer; const reproduce : Boolean)"),
    Row<&SmoothTerrain>("procedure SmoothTerrain(const x, y  : Integer; const round : Boolean; const mb : Integer)"),
    Row<&RandomHeightTerrain>("procedure RandomHeightTerrain(const x, y : Integer; const round : Boolean; "
                              "const mb : Integer; const delta : Float)"),
    Row<&PaintTerrain>("procedure PaintTerrain(const x, y : Float; const tileBrush, cliffBrush, waterBrush : "
                       "Integer; const ramp : Boolean; const cliffApply, level, size : Integer; const round, "
                       "reproduce : Boolean)"),
    Row<&GetHeightData>(" function GetHeightData(const x, y : Integer) : Float"),
    Row<&SetHeightData>("procedure SetHeightData(const x, y : Integer; const cHeightValue : Float)"),
    Row<&TerrainUpdate>("procedure TerrainUpdate(const terrainUpdate, horizonTexture : Boolean)"),
    Row<&MapWorldUpdateTerrainData>("procedure MapWorldUpdateTerrainData(Tag: Integer; DeltaHeight: Float)"),
    Row<&SetBordersStep>("procedure SetTerrainBordersStep(step : Float)"),
    Row<&BordersStep>(" function GetTerrainBordersStep : Float"),
    Row<&BordersSmooth>("procedure TerrainBordersSmooth"),
    Row<&BordersNormalize>("procedure TerrainBordersNormalize"),
    Row<&SetBordersEnabled>("procedure SetTerrainBordersEnabled(enabled : Boolean)"),
    Row<&BordersEnabled>(" function GetTerrainBordersEnabled : Boolean"),
    Row<&SmoothTiles>("procedure MapGeneratorSmoothTiles()"),
    Row<&SmoothGeneratorTerrain>(
        "procedure MapGeneratorSmoothTerrain(const x, y, passes : Integer; const radius : Float)"),
    Row<&LoadPatterns>("procedure LoadPatterns(const binLoad, objLoad : Boolean)"),
    Row<&UnloadPatterns>("procedure UnloadPatterns(const binUnload, objUnload : Boolean)"),
    Row<&StandPattern>("procedure StandPattern(const plHandle : Integer; const patternName : String; const standX, "
                       "standZ, rotAngle : Float)",
                       HandleArg(THandleKind::Player)),
    Row<&StandPatternWithAngle>("procedure StandPatternWithAngle(const plHandle : Integer; const patternName : "
                                "String; const standX, standZ, rotAngle, minAngle, maxAngle : Float)",
                                HandleArg(THandleKind::Player)),
    Row<&StandPatternAdv>(" function StandPatternAdv(const plHandle : Integer; const patternName : String; const "
                          "standX, standZ, rotAngle : Float; makeGr, moveToPar : Boolean; grName, parBase : "
                          "String; parInd : Integer) : Integer",
                          HandleArg(THandleKind::Player)),
    Row<&StandPatternWithAngleAdv>(
        " function StandPatternWithAngleAdv(const plHandle : Integer; const patternName : String; const standX, "
        "standZ, rotAngle, minAngle, maxAngle : Float; makeGr, moveToPar : Boolean; grName, parBase : String; "
        "parInd : Integer) : Integer",
        HandleArg(THandleKind::Player)),
    Row<&DecalSetBuildConnections>("procedure DecalSetManagerBuildConnections(decalSetName : String; switched, "
                                   "modifyPatternMap, updateHorizonTexture : Boolean; randKey : Integer)"),
    Row<&DecalSetBuildConnections64>(
        "procedure DecalSetManagerBuildConnections64(decalSetName : String; switched, modifyPatternMap, "
        "updateHorizonTexture : Boolean; randKey0, randKey1 : Integer)"),
    Row<&BreakWall>("procedure BreakWallByGOHandle(const GOHandle : Integer)", HandleArg(THandleKind::GameObject)),
    Row<&PrepareSpaceChildren>("procedure PrepareSpaceChildren"),
    Row<&WallCount>(" function GetWallCount : Integer"),
    Row<&WallExtents>(" function GetWallExtentsByIndex(wallIndex : Integer; var leftX, leftZ, rightX, rightZ : "
                      "Float) : Boolean"),
    Row<&SegmentMeetsWalls>(" function IsSegmentWallsIntersect(const x0, y0, x1, y1 : Float; var xRes, yRes : "
                            "Float) : Boolean"),
    Row<&WallNearestPoint>("procedure GetWallNearestPoint(const posX, posY : Float; var resX, resY : Float)"),
    Row<&WallNearestPointAndIndex>("procedure GetWallNearestPointAndIndex(const posX, posY : Float; var resX, resY : "
                                   "Float; var index : Integer)"),
    Row<&PointInsideCastle>(" function IsPointInsideCastle(const posX, posY : Float) : Boolean"),
});
static_assert(std::size(kRows) == 34, "the terrain topic has 34 members");

}  // namespace
}  // namespace control_terraintools

TApiTable ProjectTerrainRows() { return control_terraintools::kRows; }

}  // namespace engine::scriptapi
