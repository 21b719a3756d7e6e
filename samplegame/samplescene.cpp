#include "samplegame/samplescene.h"

#include "samplegame/sampleeffects.h"
#include "samplegame/samplemenu.h"
#include "samplegame/sampleprimitives.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <string_view>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/behaviourclasses.h"
#include "behaviours/core/behaviourlinks.h"
#include "content/materialinterface.h"
#include "content/objectcollection.h"
#include "content/properties/cmds.h"
#include "content/races.h"
#include "content/tiles/cover.h"
#include "content/tiles/tiles.h"
#include "effects/effectclasses.h"
#include "environment/environment.h"
#include "environment/hdr.h"
#include "environment/lightpatterns.h"
#include "environment/perfview.h"
#include "environment/rendertree.h"
#include "environment/sky/lightsources.h"
#include "gui/controls/button.h"
#include "gui/controls/listbox.h"
#include "gui/root/basecontrol.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "mapgen/globalmap/projectdecalsets.h"
#include "mesh/basemesh.h"
#include "mesh/modelformats.h"
#include "objects/actors/animations.h"
#include "objects/actors/baseactor.h"
#include "objects/actors/dummycollection.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "project/managers/gamemanager.h"
#include "project/project.h"
#include "project/roles/projectobjects.h"
#include "render/context/opengl.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/renderpools.h"
#include "render/shaders/lightshader.h"
#include "render/shaders/watershader.h"
#include "scene/gui/guicontrols.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/camera.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/symbols/checkedref.h"
#include "scriptapi/scriptapi.h"
#include "sound/core/soundemitter.h"
#include "sound/core/soundlibrary.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/decals/decalstrip.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"

namespace engine {

// The tile blocks and terrain sets of the sample's terrain, and the cover
// its height field grows on them.
struct TSampleTiles {
  TXTileBlockLibrary blocks;
  TXTerrainSetLibrary sets;
  TXCoverManager cover;
};

}  // namespace engine

namespace engine::samplegame {

namespace {

// Shows the objects when the first one is hidden, else hides them all;
// gives whether they show now (false when there are none).
bool ToggleVisible(std::initializer_list<TKRTBaseSceneObject*> objects) {
  TKRTBaseSceneObject* first = nullptr;
  for (TKRTBaseSceneObject* object : objects)
    if (object && !first) first = object;
  if (!first) return false;
  const bool show = !first->Visible();
  for (TKRTBaseSceneObject* object : objects)
    if (object) object->SetVisible(show);
  return show;
}

// More corners than this in one solid is a damaged file, not a sample.
constexpr size_t kMaxCorners = 3 * 4096;
// The space partition's map: 16 x 16 around the origin in sectors of 2.
constexpr float kMapSize = 16, kSectorSize = 2;
// The pond's cells along either side.
constexpr int32_t kMaxPondSide = 16;
// More decals than this in the sample is a damaged file.
constexpr int kMaxSampleDecals = 64;
// Waypoints of the sample road, at most.
constexpr int32_t kMaxRoadPoints = 64;
// Flags in the row, at most.
constexpr int32_t kMaxFlags = 64;
// Game objects in the sample, at most.
constexpr int32_t kMaxGameObjects = 64;
constexpr int32_t kMaxProps = 64;
// The sample's ground draws two triangles per cell of the map, up to this
// many cells along either side.
constexpr float kMaxGroundSide = 1024;

// "x y z" (blanks or commas between) into v; false unless exactly three
// numbers.
bool ParseCorner(std::string_view text, TVec3f& v) {
  float values[3];
  int count = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p == ' ' || *p == ',' || *p == '\t') {
      ++p;
      continue;
    }
    if (count == 3) return false;
    auto [next, ec] = std::from_chars(p, end, values[count]);
    if (ec != std::errc()) return false;
    ++count;
    p = next;
  }
  if (count != 3) return false;
  v = {values[0], values[1], values[2]};
  return true;
}

// "name x z" (blanks between) into name, x and z; false otherwise.
bool ParsePlace(std::string_view text, std::string& name, float& x, float& z) {
  const size_t blank = text.find(' ');
  if (blank == 0 || blank == std::string_view::npos) return false;
  name = std::string(text.substr(0, blank));
  TVec3f v;
  // The two numbers and a made-up third, through the corner reader.
  if (!ParseCorner(std::string(text.substr(blank + 1)) + " 0", v)) return false;
  x = v.x, z = v.y;
  return true;
}

// A colour value (red in the low byte) from a colour record.
int32_t ColorValue(const TVector4f& c) {
  auto byte = [](float f) { return int32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
  return byte(c.x) | byte(c.y) << 8 | byte(c.z) << 16;
}

// Where the sample's actor stands: the actor is its (invisible) child,
// stepped with the scene's progress and drawn here in the actor's material.
class TSampleActorStand : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TSampleActorStand)
  explicit TSampleActorStand(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  }
  TXBaseActor* Actor = nullptr;  // owned as a child

  void DrawGeometry(TRenderContextInfo& ctx) override {
    if (!Actor) return;
    if (ctx.IgnoreMaterials) return Actor->RenderActor(ctx);
    TKRTMaterial& material = Actor->Material();
    material.BindForRender(ctx);
    do {
      Actor->RenderActor(ctx);
    } while (material.UnbindAfterRender(ctx));
  }
  void GetHalfExtentsUnscaled(TVector4f& out) const override {
    if (Actor) Actor->GetHalfExtentsUnscaled(out);
  }
  void ProgressFrame(const TKRTProgressTimes& times) override {
    TKRTBaseSceneObject::ProgressFrame(times);
    // The actor moved on: the viewers draw again.
    NotifyChange(this);
  }
};

// Where one flag of the row stands: its proxy (an invisible child) draws
// the library's flag actor at the camera's distance, in the banner
// material the proxy names, as a game object draws its proxy.
class TSampleFlagStand : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TSampleFlagStand)
  explicit TSampleFlagStand(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  }
  TXLODProxyActor* Proxy = nullptr;  // owned as a child

  void DrawGeometry(TRenderContextInfo& ctx) override {
    TKRTMaterialLibrary* library = Proxy ? Proxy->GetMaterialLibrary() : nullptr;
    if (!library || Proxy->MaterialIndex < 0 || Proxy->MaterialIndex >= library->Materials().Count()) return;
    TKRTLibMaterial* material = library->Materials().GetItems(Proxy->MaterialIndex);
    TKRTLibMaterial* previous = ctx.CurrentLibMaterial;
    ctx.CurrentLibMaterial = material;
    const float d2 = SqrDistanceToPoint(ctx.CameraPosition);
    if (ctx.IgnoreMaterials) {
      Proxy->RenderAtDistance(ctx, d2);
    } else {
      material->BindForRender(ctx);
      do {
        Proxy->RenderAtDistance(ctx, d2);
      } while (material->UnbindAfterRender(ctx));
    }
    ctx.CurrentLibMaterial = previous;
  }
  void GetHalfExtentsUnscaled(TVector4f& out) const override {
    if (Proxy) Proxy->GetHalfExtentsUnscaled(out);
  }
  void ProgressFrame(const TKRTProgressTimes& times) override {
    // The proxy keeps the times; its flag moves on when drawn.
    TKRTBaseSceneObject::ProgressFrame(times);
    NotifyChange(this);
  }
};

// The ground, on which the pond's water cells stand: a plane flat at its
// height, or the triangles of a terrain, which answers for its heights.
class TSampleGround : public TSampleSolid, public IXWaterTerrain {
 public:
  ENGINE_SCENE_OBJECT(TSampleGround)
  explicit TSampleGround(TComponent* owner = nullptr) : TSampleSolid(owner) {}
  float Height = 0;
  TXTerrain* Terrain = nullptr;     // its parent, when it draws one
  TXWaterManager* Water = nullptr;  // the sample's; not owned
  float GetHeightAt(float x, float negZ) const override { return Terrain ? Terrain->GetHeightAt(x, negZ) : Height; }
  float MinGroundHeight() const override { return Terrain ? Terrain->TerrainData()->GetMinHeight() : Height; }
  TXWaterManager* GetWaterManager() const override { return Water; }
};

// Two triangles facing up over each unit square from (x0, z0) to (x1, z1),
// at the terrain's heights.
void AppendGroundTriangles(const TXTerrain& terrain, float x0, float z0, float x1, float z1, std::vector<TVec3f>& out) {
  auto at = [&](float x, float z) { return TVec3f{x, terrain.GetHeightAt(x, -z), z}; };
  for (float x = x0; x + 1 <= x1; ++x)
    for (float z = z0; z + 1 <= z1; ++z) {
      const TVec3f a = at(x, z), b = at(x, z + 1), c = at(x + 1, z + 1), d = at(x + 1, z);
      out.insert(out.end(), {a, b, c, a, c, d});
    }
}

// The render tree's parts by their slot names, for the water.
class TSampleWaterMap : public IXWaterMap {
 public:
  explicit TSampleWaterMap(TXRenderTree& tree) : tree_(tree) {}
  TKRTBaseSceneObject* RenderTreePart(std::string_view name) override {
    if (name == "ShadowMap") return tree_.ShadowMap();
    if (name == "Environment") return tree_.Environment();
    if (name == "HorizonRender") return tree_.HorizonRender();
    if (name == "Terrain") return tree_.ShadowMap() ? tree_.ShadowMap()->Terrain() : nullptr;
    if (name == "SpacePartition") return tree_.SpacePartition();
    return nullptr;
  }

 private:
  TXRenderTree& tree_;
};

}  // namespace

// The sample road's strip builder, with the scene's decal templates and
// decal manager standing for the project's and the map's, and a key of its
// own.
class TSampleRoads : public IXDecalSetProject {
 public:
  TSampleRoads(TXDecalCollection& templates, TXDecalManager& decals) : templates_(templates), decals_(decals) {
    Strips.SetProject(this);
  }
  TXDecalCollection* DecalTemplates() const override { return &templates_; }
  TXDecalManager* MapDecalManager() const override { return &decals_; }
  int64_t* GeneratorKey() override { return &Key; }

  TXDecalSetManager Strips;
  int64_t Key = 0;

 private:
  TXDecalCollection& templates_;  // the scene's; not owned
  TXDecalManager& decals_;        // the scene's; not owned
};

// ---------------------------------------------------------------------------
// TSampleSolid

void TSampleSolid::DrawGeometry(TRenderContextInfo&) {
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, &Color.x);
  glBegin(GL_TRIANGLES);
  for (size_t i = 0; i + 2 < Corners.size(); i += 3) {
    const TVec3f &a = Corners[i], &b = Corners[i + 1], &c = Corners[i + 2];
    TVec3f n = Vec3fNormalize(Vec3fCross(Vec3fSub(b, a), Vec3fSub(c, a)));
    glNormal3fv(&n.x);
    glVertex3fv(&a.x);
    glVertex3fv(&b.x);
    glVertex3fv(&c.x);
  }
  glEnd();
}

void TSampleSolid::GetHalfExtentsUnscaled(TVector4f& out) const {
  out = {0, 0, 0, 0};
  for (const TVec3f& v : Corners) {
    out.x = std::max(out.x, std::fabs(v.x));
    out.y = std::max(out.y, std::fabs(v.y));
    out.z = std::max(out.z, std::fabs(v.z));
  }
}

void TSampleSolid::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseSceneObject::ProgressFrame(times);
  if (TurnSpeed == 0) return;
  TurnBy(float(TurnSpeed * times.DeltaTime));
  // Seen from outside the solid has changed: the viewers draw again.
  NotifyChange(this);
}

// ---------------------------------------------------------------------------
// TSampleScene

// The one player of the sample's game objects, and the site their setup
// reads (the races and the player list): its own, apart from the project's
// players' in the same program.
struct TSampleScene::TGameObjectWorld : IXGamePlayer, IXGameObjectSite, IXBehaviourSite {
  bool IsEnemy(const IXPlayerLink*) const override { return false; }
  bool IsFriend(const IXPlayerLink*) const override { return false; }
  std::string GetName() const override { return "Sample"; }
  TXDateTimeManager* GetDateTimeManager() const override { return nullptr; }
  int32_t GetCurrentSeason() const override { return 0; }
  void DetachGameObject(TXGameObject*) override {}
  void AddDelayedState(TXGameObject*, int32_t, float) override {}
  void CancelDelayedState(TXGameObject*) override {}
  void FileInProgressPartition(TXGameObject*) override {}
  void SetPartitionChanged(bool) override {}
  IXGameObjectSite* OwnGameObjectSite() const override { return const_cast<TGameObjectWorld*>(this); }

  TXRaces* Races() const override { return races; }
  IXGamePlayer* FindPlayerByName(const std::string& name) const override {
    return SameText(name, GetName()) ? const_cast<TGameObjectWorld*>(this) : nullptr;
  }
  int32_t PlayerIndex(const IXGamePlayer* player) const override { return player == this ? 0 : -1; }

  // A class sound plays on the object's emitter (Tag -1).
  bool PlaySound(TXGameObject& object, const std::string& library, const std::string& source, float radius,
                 float volume) override {
    auto* found = sounds ? dynamic_cast<TKRTSoundLibrary*>(sounds->FindLibrary(library)) : nullptr;
    if (!found) return false;
    PlayObjectSound(object, *found, source, radius, volume);
    return true;
  }

  // Behaviours of the objects make and find decals in the scene's decals.
  TXDecalManager* BehaviourDecalManager() const override { return decals; }
  TXSpacePartition* BehaviourSpacePartition() const override { return space; }

  TXRaces* races = nullptr;                    // the scene's
  IXSoundLibraryCollection* sounds = nullptr;  // the project's; not owned
  TXDecalManager* decals = nullptr;            // the scene's; nullptr without decals
  TXSpacePartition* space = nullptr;           // the scene's
};

namespace {

TXStateMachine* RunningMachine() { return DMScriptInstance().CurrentStateMachine; }

extern "C" int32_t ENGINE_SCRIPT_CALL SampleGetIntValueByName(TScriptStringRef name) {
  return RunningMachine() ? RunningMachine()->GetIntValueByName(name.str()) : 0;
}
extern "C" void ENGINE_SCRIPT_CALL SampleSetIntValueByName(TScriptStringRef name, int32_t value) {
  if (RunningMachine()) RunningMachine()->SetIntValueByName(name.str(), value);
}
extern "C" void ENGINE_SCRIPT_CALL SampleSwitchTo(TScriptStringRef state) {
  if (RunningMachine()) RunningMachine()->SelectStateByName(state.str());
}
// The scene whose light the GUI's light button blends (the last one that
// loaded light patterns and still exists).
TSampleScene* lightScene = nullptr;

extern "C" void ENGINE_SCRIPT_CALL SampleGetValueByName(TScriptString* result, TScriptStringRef name) {
  *result = TScriptString(RunningMachine() ? RunningMachine()->GetValueByName(name.str()) : std::string());
}

// Makes a state of the running machine debug-compiled with a breakpoint
// on one line (from 0): its next run stops there in the script debugger.
extern "C" void ENGINE_SCRIPT_CALL SampleGuiDebugState(TScriptStringRef state, int32_t line) {
  TXStateMachine* machine = RunningMachine();
  auto* target = machine ? dynamic_cast<TXScriptState*>(machine->StateByName(state.str())) : nullptr;
  if (!target) return;
  target->SetDebugMode(true);
  if (std::find(target->Breakpoints.begin(), target->Breakpoints.end(), line) == target->Breakpoints.end())
    target->Breakpoints.push_back(line);
}

// The program's frame timing report, shown between two frames.
void (*frameTimingReport)() = nullptr;

extern "C" void ENGINE_SCRIPT_CALL SampleShowFrameTiming() {
  if (frameTimingReport) platform::EventLoop().Queue(frameTimingReport);
}

// The sample's keys for the timing graphs and the debug overlays: "Graphs"
// or "Overlays" switch on or off; gives whether they show now.
extern "C" bool ENGINE_SCRIPT_CALL SampleToggleView(TScriptStringRef name) {
  if (!lightScene) return false;
  if (SameText(name.str(), "Graphs")) return lightScene->ToggleTimingGraphs();
  if (SameText(name.str(), "Overlays")) return lightScene->ToggleDebugOverlays();
  return false;
}

// The L key's action: a blend to the next light pattern.
extern "C" bool ENGINE_SCRIPT_CALL SampleBlendLight() { return lightScene && lightScene->BlendToNextLightPattern(); }

// A blend to the light pattern of an ID.
extern "C" bool ENGINE_SCRIPT_CALL SampleBlendLightTo(TScriptStringRef id) {
  return lightScene && lightScene->BlendToLightPattern(id.str());
}

// The list of a list box or a combo box (by handle), or nullptr.
TXGuiListBox* SampleGuiList(int32_t handle) {
  auto* control = DMScriptInstance().CheckGuiHandle<TKRTBaseGuiControl>(handle);
  if (auto* combo = dynamic_cast<TXGuiComboBox*>(control)) return &combo->ListBox();
  return dynamic_cast<TXGuiListBox*>(control);
}

// The combo box the GUI's create state asked to list the light patterns.
// That state runs as the game starts, before the sample scene has loaded
// its patterns: the box is filled at the request when they are there, else
// as soon as they load. A checked reference, as the GUI may free the box
// meanwhile.
TXCheckedRef<TXGuiComboBox> lightList;

// The light patterns by ID (tags from 0), the list as wide as the box and
// as high as its rows, opening upwards (the panel sits at the screen's
// bottom); nothing without a box or patterns.
void FillLightList() {
  TXGuiComboBox* combo = lightList.Get();
  TXLightPatterns* patterns = lightScene ? lightScene->LightPatterns() : nullptr;
  if (!combo || !patterns) return;
  TXGuiListBox& list = combo->ListBox();
  list.Clear();
  for (int32_t i = 0; i < patterns->Count(); ++i) list.AddItem(patterns->Items(i)->ID, i);
  list.SetVisibleRows(std::max(1, patterns->Count()));
  list.Width = combo->Width;
  list.Height = list.VisibleRows() * list.RowHeight();
  list.SetLogicWidth(combo->LogicWidth());
  list.SetLogicHeight(list.Height);
  list.VAlign = TKRTVAlign::valParentTop;
  list.PositionY = -list.Height;
  list.TextOffsetX = combo->TextOffsetX;
  list.SetLibMaterialName(combo->GetMaterialName());
  list.MouseTrack = 1;
  list.MouseTrackFontColor = {1, 0.8f, 0.3f, 1};
}

// The combo box at a path below the top layer lists the light patterns.
extern "C" void ENGINE_SCRIPT_CALL SampleGuiListLightPatterns(TScriptStringRef path) {
  auto* root = RunningMachine() ? dynamic_cast<TXBaseControl*>(RunningMachine()->OwnerObject) : nullptr;
  auto* combo = root ? dynamic_cast<TXGuiComboBox*>(root->TopLayer()->FindByPath(path.str())) : nullptr;
  lightList.SetHandle(combo ? root->ScriptGuiHandle(combo) : 0);
  FillLightList();
}

// The selected row's text of a list box or a combo box ("" for none).
extern "C" void ENGINE_SCRIPT_CALL SampleGuiSelectedText(TScriptString* result, int32_t handle) {
  TXGuiListBox* list = SampleGuiList(handle);
  *result = TScriptString(list ? list->GetItemText(list->ItemIndex()) : std::string());
}

// The caption of a GUI control ("" for none).
extern "C" void ENGINE_SCRIPT_CALL SampleGuiText(TScriptString* result, int32_t handle) {
  auto* control = DMScriptInstance().CheckGuiHandle<TKRTBaseGuiTextControl>(handle);
  *result = TScriptString(control ? control->Caption() : std::string());
}

// The hot key of the command at an index of the list the game manager
// offers for the selection ("" outside it), which the GUI script gives
// the command's button as a short-cut.
extern "C" void ENGINE_SCRIPT_CALL SampleGuiCmdHotKey(TScriptString* result, int32_t index) {
  auto* root = RunningMachine() ? dynamic_cast<TXBaseControl*>(RunningMachine()->OwnerObject) : nullptr;
  const TXCmd* command = root && root->Project() ? root->Project()->GameManager().GUICommands().GetCmd(index) : nullptr;
  *result = TScriptString(command ? command->HotKey : std::string());
}

// Values the sample's GUI keeps for the whole run, across map loads, which
// build the GUI again with a fresh machine: whether the player started a
// game from the main menu, what its status line said last. They go with
// the run's sample scene.
std::map<std::string, std::string>& SampleRunValues() {
  static std::map<std::string, std::string> values;
  return values;
}

extern "C" void ENGINE_SCRIPT_CALL SampleRunValue(TScriptString* result, TScriptStringRef key) {
  const auto& values = SampleRunValues();
  const auto at = values.find(key.str());
  *result = TScriptString(at == values.end() ? std::string() : at->second);
}

extern "C" void ENGINE_SCRIPT_CALL SetSampleRunValue(TScriptStringRef key, TScriptStringRef value) {
  SampleRunValues()[key.str()] = value.str();
}

// Binds what host lacks (a name bound twice would be refused).
template <typename R, typename... A>
void BindSampleNative(TXDMScript& host, const char* name, const char* declaration, R (*routine)(A...)) {
  if (!host.FindLocal(name)) BindNative(host, declaration, routine);
}

void RegisterSampleStateMachineNatives(TXDMScript& host) {
  BindSampleNative(host, "GetIntValueByName", "function GetIntValueByName(const Name: String): Integer",
                   &SampleGetIntValueByName);
  BindSampleNative(host, "SetIntValueByName", "procedure SetIntValueByName(const Name: String; Value: Integer)",
                   &SampleSetIntValueByName);
  BindSampleNative(host, "SwitchTo", "procedure SwitchTo(const state: String)", &SampleSwitchTo);
  BindSampleNative(host, "GetValueByName", "function GetValueByName(const Name: String): String",
                   &SampleGetValueByName);
  BindSampleNative(host, "SampleBlendLight", "function SampleBlendLight: Boolean", &SampleBlendLight);
  BindSampleNative(host, "SampleBlendLightTo", "function SampleBlendLightTo(const ID: String): Boolean",
                   &SampleBlendLightTo);
  BindSampleNative(host, "SampleGuiListLightPatterns", "procedure SampleGuiListLightPatterns(const Path: String)",
                   &SampleGuiListLightPatterns);
  BindSampleNative(host, "SampleGuiSelectedText", "function SampleGuiSelectedText(Handle: Integer): String",
                   &SampleGuiSelectedText);
  BindSampleNative(host, "SampleGuiText", "function SampleGuiText(Handle: Integer): String", &SampleGuiText);
  BindSampleNative(host, "SampleGuiCmdHotKey", "function SampleGuiCmdHotKey(CmdIndex: Integer): String",
                   &SampleGuiCmdHotKey);
  BindSampleNative(host, "SampleGuiDebugState", "procedure SampleGuiDebugState(const State: String; Line: Integer)",
                   &SampleGuiDebugState);
  BindSampleNative(host, "SampleShowFrameTiming", "procedure SampleShowFrameTiming", &SampleShowFrameTiming);
  BindSampleNative(host, "SampleToggleView", "function SampleToggleView(const Name: String): Boolean",
                   &SampleToggleView);
  BindSampleNative(host, "SampleRunValue", "function SampleRunValue(const Key: String): String", &SampleRunValue);
  BindSampleNative(host, "SetSampleRunValue", "procedure SetSampleRunValue(const Key: String; const Value: String)",
                   &SetSampleRunValue);
  BindSampleMenuNatives(host);
}

}  // namespace

void SetFrameTimingReport(void (*report)()) { frameTimingReport = report; }

void RegisterSampleScriptNatives() {
  // The game objects' scripts call the script API's game-object family.
  scriptapi::InstallScriptApi();
  SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterSampleStateMachineNatives);
  if (DMScriptInstanceExists()) {
    TXDMScript& host = DMScriptInstance();
    if (!host.FindLocal("GetGameObjectMyHandle")) scriptapi::RegisterScriptApi(host);
    RegisterSampleStateMachineNatives(host);
  }
}

TSampleScene::TSampleScene()
    : materials_(std::make_unique<TKRTMaterialLibrary>()), animations_(std::make_unique<TXAnimations>()) {
  // The render tree makes its environment and space partition by class
  // name.
  RegisterEnvironmentClasses();
  RegisterSpacePartitionClass();
  RegisterTerrainClasses();
  RegisterEffectClasses();
  ownRender_ = std::make_unique<TXRender>();
  render_ = ownRender_.get();
}

TSampleScene::TSampleScene(TXRender& render)
    : materials_(std::make_unique<TKRTMaterialLibrary>()),
      animations_(std::make_unique<TXAnimations>()),
      render_(&render) {}

// The scene (and the model and actor in it) goes before the materials and
// ranges they use.
TSampleScene::~TSampleScene() {
  if (lightScene == this) {
    lightScene = nullptr;
    SampleRunValues().clear();
  }
  lightPatterns_.reset();
  ownRender_.reset();
}

TKRTScene& TSampleScene::Scene() const { return render_->Scene(); }

bool TSampleScene::Load(const std::string& fileName, std::string& error) {
  TKRTParserEx document;
  if (!document.LoadFromFile(fileName) || document.SectionCount() == 0) {
    error = "Cannot read the scene file " + platform::SlashPath(fileName);
    return false;
  }
  const TKRTParserStruct& root = *document.GetSection(0);
  document.Saving = false;

  TVector4f color;
  root.ReadColor("Background", {0, 0, 0, 1}, color);
  BackgroundColor = ColorValue(color);

  TKRTScene& scene = render_->Scene();
  camera_ = scene.CameraRoot().CreateChild<TKRTCamera>();
  camera_->SetName("Camera");
  TVector4f v;
  root.ReadVector("Camera.Position", {0, 2, 6, 1}, v, 3);
  camera_->SetPosition(v);
  camera_->SetFocalLength(root.ReadSingle("Camera.FocalLength", 50));
  camera_->SetDepthOfView(root.ReadSingle("Camera.DepthOfView", 100));

  // The environment's main light is the sun of the render tree's shadow
  // map, which draws the ground and the solid (and lights them through the
  // sample's programs).
  const std::string environmentFile = root.ReadString("Environment", "");
  if (!environmentFile.empty() && !LoadEnvironment(environmentFile, error)) return false;
  if (!LoadHDR(root, error)) return false;
  if (!LoadLightPatterns(root, error)) return false;
  if (root.ReadBoolean("PerfViews", false)) {
    TXPerfView* const views[] = {render_->RenderTree().PerfView(), render_->RenderTree().PerfViewRender(),
                                 render_->RenderTree().PerfViewProgress()};
    // "PerfViewsAnchor" places the first graph as a GUI control reads its
    // keys ("HAlign", "VAlign", "PositionX", "PositionY"); the others stack
    // 10 pixels apart away from the anchored edge, so that bottom anchors
    // keep the last graph lowest.
    const TKRTParserStruct* anchor = root.FindPath("PerfViewsAnchor");
    int32_t offset = 0;
    for (int i = 0; i < 3; ++i) {
      TXPerfView* view = views[i];
      if (!view) continue;
      view->SetVisible(root.ReadBoolean("PerfViewsShown", false));
      if (!anchor) continue;
      view->LoadFromParser(anchor, false);
      const bool fromBottom = view->VAlign == TKRTVAlign::valBottom || view->VAlign == TKRTVAlign::valBottomHeight;
      view->PositionY += fromBottom ? -(2 - i) * (view->LogicHeight() + 10) : offset;
      offset += view->LogicHeight() + 10;
    }
  }
  // "DebugOverlays" shows the world grid's blocked and occupied cells, the
  // enabled AI regions and the computer players' armies over the ground.
  if (root.ReadBoolean("DebugOverlays", false)) ToggleDebugOverlays();
  TXShadowMap& shadowMap = *render_->RenderTree().ShadowMap();
  if (FileStreamExists(kSampleShaderFile)) {
    shadowMap.LightShader().LoadFromFile(kSampleShaderFile);
    shadowMap.LightShader().SetShaderLevel(TXShaderType::stSM20);
  }
  if (const TKRTParserStruct* groundNode = root.FindPath("Ground"))
    if (!LoadGround(*groundNode, error)) return false;
  // The world's objects stand in the space partition, drawn through one
  // mesh pool (casting shadows as far as they are drawn).
  space_ = dynamic_cast<TXSpacePartition*>(render_->RenderTree().SpacePartition());
  if (!space_) {
    error = "The render tree has no space partition (its class is not registered)";
    return false;
  }
  // Built into a project whose map laid out the partition already, the
  // scene keeps the map's sectors: shrunk to the scene's own, they would
  // leave the map's outer objects out of every area query (a box
  // selection, a pick).
  if (space_->GetChildCount() == 0 || space_->Width() < kMapSize || space_->Height() < kMapSize)
    space_->SetGeometry(kMapSize, kMapSize, kSectorSize, kSectorSize);
  solid_ = space_->CreateChild<TSampleSolid>();
  Pool(solid_);
  const TKRTParserStruct* solidNode = root.FindPath("Solid");
  if (!solidNode) {
    error = "The scene file has no Solid";
    return false;
  }
  if (!LoadSolid(*solidNode, error)) return false;
  if (const TKRTParserStruct* modelNode = root.FindPath("Model"))
    if (!LoadModel(*modelNode, error)) return false;
  if (const TKRTParserStruct* propsNode = root.FindPath("Props"))
    if (!LoadProps(*propsNode, error)) return false;
  if (const TKRTParserStruct* actorNode = root.FindPath("Actor"))
    if (!LoadActor(*actorNode, error)) return false;
  if (const TKRTParserStruct* flagsNode = root.FindPath("Flags"))
    if (!LoadFlags(*flagsNode, error)) return false;
  if (const TKRTParserStruct* pondNode = root.FindPath("Pond"))
    if (!LoadPond(*pondNode, error)) return false;
  if (const TKRTParserStruct* decalsNode = root.FindPath("Decals"))
    if (!LoadDecals(*decalsNode, error)) return false;
  if (const TKRTParserStruct* objectsNode = root.FindPath("GameObjects"))
    if (!LoadGameObjects(*objectsNode, error)) return false;
  if (const TKRTParserStruct* effectsNode = root.FindPath("Effects")) {
    effects_ = std::make_unique<TSampleEffects>();
    effects_->UseLibraries(pfxCollection_, pfxLibrary_);
    if (!effects_->Load(*effectsNode, *render_, error)) return false;
    effects_->LightGlobes(Light());
    TSampleGround* ground = dynamic_cast<TSampleGround*>(ground_);
    auto height = [ground](float x, float z) { return ground ? ground->GetHeightAt(x, -z) : 0.0f; };
    if (!effects_->ConnectToWorld(*effectsNode, gameObjects_, height, error)) return false;
    if (!effects_->PlaceObjectEffects(*effectsNode, gameObjects_, solid_, error)) return false;
  }
  if (const TKRTParserStruct* primitivesNode = root.FindPath("Primitives")) {
    primitives_ = std::make_unique<TSamplePrimitives>();
    // In the render tree, drawn with the world: the tree draws the GUI at
    // its end, and a sibling after it would draw over the GUI.
    if (!primitives_->Load(*primitivesNode, render_->RenderTree(), solid_, error)) return false;
  }
  if (const TKRTParserStruct* buttonsNode = root.FindPath("Buttons")) LoadButtons(*buttonsNode);
  // The view quads reach as high as the tallest object.
  space_->PrepareSpaceChildren();

  // The camera looks at the point the solid starts from, and stays: the
  // solid travels round the tower and back through that point.
  cameraTarget_ = Scene().ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  cameraTarget_->SetName("CameraTarget");
  cameraTarget_->SetPosition(solid_->AbsolutePosition());
  camera_->SetTargetObject(cameraTarget_);
  return true;
}

void TSampleScene::Pool(TKRTBaseSceneObject* object) {
  const float reach = camera_->DepthOfView();
  TXRenderPoolItem* pool = space_->MeshPoolCollection.FindOrAddRanged(
      nullptr, nullptr, 0, reach, space_->PoolCallback(&TXSpacePartition::PoolRenderObjects));
  pool->SetShadowMaxDist(reach);
  if (TXSpaceChild* child = TXSpaceChild::Of(object)) child->MeshPool = pool;
}

bool TSampleScene::LoadPond(const TKRTParserStruct& node, std::string& error) {
  auto* ground = dynamic_cast<TSampleGround*>(ground_);
  if (!ground) {
    error = "The pond needs a Ground to stand on";
    return false;
  }
  const std::string typesFile = DataTreeFileName(node.ReadString("Waters", ""), "The scene file");
  if (typesFile.empty() || !FileStreamExists(typesFile)) {
    error = "Cannot read the water types " + platform::SlashPath(node.ReadString("Waters", ""));
    return false;
  }
  water_ = std::make_unique<TXWaterManager>();
  waterMap_ = std::make_unique<TSampleWaterMap>(render_->RenderTree());
  water_->LoadWaters(typesFile);
  const std::string type = node.ReadString("Type", "");
  if (!type.empty()) water_->SetCurrentWaterName(type);
  if (!water_->CurrentItem()) {
    error = "The water types have no type " + type;
    return false;
  }
  // No host draws the world mirrored into the water shader's reflection:
  // the water takes the fixed-function look.
  water_->Shader().UseGLSL = false;
  water_->SetMap(waterMap_.get());
  ground->Water = water_.get();
  space_->WaterManager = water_.get();
  // Cells from (X, Z) on, Width along x and Depth along z.
  const float x = node.ReadSingle("X", 0), z = node.ReadSingle("Z", 0), level = node.ReadSingle("Level", 0);
  const int32_t width = node.ReadInteger("Width", 1), depth = node.ReadInteger("Depth", 1);
  if (width < 1 || depth < 1 || width > kMaxPondSide || depth > kMaxPondSide) {
    error = "The pond's Width and Depth must lie between 1 and " + std::to_string(kMaxPondSide);
    return false;
  }
  for (int32_t i = 0; i < width; ++i)
    for (int32_t j = 0; j < depth; ++j) {
      auto* cell = space_->CreateChild<TXWaterProxy>();
      cell->Terrain = ground;
      cell->SetPosition({x + float(i), level, z + float(j), 1});
      water_->AddWaterProxy(*space_, cell);
    }
  return true;
}

bool TSampleScene::LoadDecals(const TKRTParserStruct& node, std::string& error) {
  const std::string materials = DataTreeFileName(node.ReadString("Materials", ""), "The scene file");
  const std::string templates = DataTreeFileName(node.ReadString("Templates", ""), "The scene file");
  if (materials.empty() || !FileStreamExists(materials)) {
    error = "Cannot read the decal materials " + platform::SlashPath(node.ReadString("Materials", ""));
    return false;
  }
  if (templates.empty() || !FileStreamExists(templates)) {
    error = "Cannot read the decal templates " + platform::SlashPath(node.ReadString("Templates", ""));
    return false;
  }
  // The decals drape over the ground: a height field that answers the
  // ground's height (the plane's, or the terrain's) everywhere.
  decalGround_ = std::make_unique<TXHeightField>();
  auto* ground = dynamic_cast<TSampleGround*>(ground_);
  decalGround_->SetOnGetHeight(
      [ground](float x, float y, float& z, TVector4f&, TTexPoint&) { z = ground ? ground->GetHeightAt(x, y) : 0; });
  decalTemplates_ = std::make_unique<TXDecalCollection>();
  decalTemplates_->MaterialLibraryInterface().LoadFromFile(materials);
  decalTemplates_->HeightField = decalGround_.get();
  decals_ = std::make_unique<TXDecalManager>();
  decals_->SetDecalCollection(decalTemplates_.get());
  decals_->SetParent(space_);
  decalTemplates_->LoadFromFile(templates);
  // Each placed decal: "template x z".
  const TKRTParserStruct* place = node.FindPath("Place");
  if (!place) return LoadRoad(node, error);
  if (place->ChildCount() > kMaxSampleDecals) {
    error = "The scene file places more than " + std::to_string(kMaxSampleDecals) + " decals";
    return false;
  }
  std::vector<TXDecal*> placed;
  for (const TKRTParserStruct* entry : place->Children()) {
    std::string name;
    float x = 0, z = 0;
    if (!ParsePlace(entry->Value, name, x, z)) {
      error = "Not a decal place (template x z): " + std::string(entry->Value);
      return false;
    }
    bool known = false;
    for (int32_t i = 0; i < decalTemplates_->Count(); ++i) known = known || decalTemplates_->GetItem(i)->Name == name;
    TXDecal* decal = known ? decals_->AddDecalFromTemplate(name) : nullptr;
    if (!decal) {
      error = "The decal templates have no template " + name;
      return false;
    }
    decal->SetPosition({x, 0, z, 1});
    placed.push_back(decal);
  }
  // Behaviours of placed decals: each names the decal by its place's index.
  if (const TKRTParserStruct* behaviours = node.FindPath("Behaviours")) {
    RegisterBehaviourTableClasses();
    for (const TKRTParserStruct* item : behaviours->Children()) {
      const int32_t index = item->ReadInteger("Place", -1);
      const std::string className = item->ReadString("ClassName", "");
      if (index < 0 || size_t(index) >= placed.size()) {
        error = "A decal behaviour names no placed decal: " + std::to_string(index);
        return false;
      }
      if (!CreateBehaviourByName(*placed[size_t(index)], className, item)) {
        error = "The scene file names a behaviour that cannot be made: " + className;
        return false;
      }
    }
  }
  return LoadRoad(node, error);
}

bool TSampleScene::LoadRoad(const TKRTParserStruct& node, std::string& error) {
  const TKRTParserStruct* road = node.FindPath("Road");
  if (!road) return true;
  const std::string sets = DataTreeFileName(node.ReadString("Roads", ""), "The scene file");
  if (sets.empty() || !FileStreamExists(sets)) {
    error = "Cannot read the road sets " + platform::SlashPath(node.ReadString("Roads", ""));
    return false;
  }
  const std::string setName = road->ReadString("Set", "");
  const int32_t key = road->ReadInteger("Key", 0);
  TXDecalSetManager* strips = nullptr;
  if (projectDecalSets_) {
    // The project's road sets (its resource configuration's decal-set
    // list) and its global key.
    strips = &projectDecalSets_->Strips();
    if (TXGlobalMapGenerator* global = projectDecalSets_->GlobalMapGenerator()) global->RandKey = key;
  } else {
    roads_ = std::make_unique<TSampleRoads>(*decalTemplates_, *decals_);
    roads_->Key = key;
    roads_->Strips.DecalSetList().LoadFromFile(sets);
    strips = &roads_->Strips;
  }
  if (!strips->DecalSetList().FindSet(setName)) {
    error = "The road sets have no set " + setName;
    return false;
  }
  // The waypoints: "x z" each.
  const TKRTParserStruct* points = road->FindPath("Points");
  if (!points || points->ChildCount() > kMaxRoadPoints) {
    error = "The road needs at most " + std::to_string(kMaxRoadPoints) + " Points";
    return false;
  }
  TAffineVectorList polyline;
  for (const TKRTParserStruct* entry : points->Children()) {
    TVec3f v;
    if (!ParseCorner(entry->Value + " 0", v)) {
      error = "Not a road point (x z): " + std::string(entry->Value);
      return false;
    }
    polyline.AppendVector({v.x, 0, v.y});
  }
  strips->LayStrip(setName, polyline, false);
  roadsLaid_ = strips;
  return true;
}

TXDecalSetManager* TSampleScene::Roads() const { return roadsLaid_; }

TKRTLightSource* TSampleScene::Light() const {
  auto* environment = dynamic_cast<TXEnvironment*>(render_->RenderTree().Environment());
  return environment ? environment->LightSourceManager().MainLight() : nullptr;
}

bool TSampleScene::LoadEnvironment(const std::string& fileName, std::string& error) {
  auto* environment = dynamic_cast<TXEnvironment*>(render_->RenderTree().Environment());
  const std::string file = DataTreeFileName(fileName, "The scene file");
  if (!environment || file.empty() || !FileStreamExists(file)) {
    error = "Cannot read the environment file " + platform::SlashPath(fileName);
    return false;
  }
  try {
    environment->LoadFromFile(file);
  } catch (const Exception& e) {
    error = "The environment file " + platform::SlashPath(fileName) + " is damaged: " + e.what();
    return false;
  }
  return true;
}

bool TSampleScene::LoadLightPatterns(const TKRTParserStruct& root, std::string& error) {
  const std::string fileName = root.ReadString("LightPatterns", "");
  if (fileName.empty()) return true;
  auto* environment = dynamic_cast<TXEnvironment*>(render_->RenderTree().Environment());
  const std::string file = DataTreeFileName(fileName, "The scene file");
  if (!environment || file.empty() || !FileStreamExists(file)) {
    error = "Cannot read the light patterns " + platform::SlashPath(fileName);
    return false;
  }
  lightPatterns_ = std::make_unique<TXLightPatterns>();
  lightPatterns_->SetEnvironment(environment);
  if (hdr_) hdr_->SetLightPatterns(lightPatterns_.get());
  lightPatterns_->LoadFromFile(file);
  lightScene = this;
  FillLightList();
  const std::string start = root.ReadString("LightPattern", "");
  if (start.empty()) return true;
  lightPattern_ = lightPatterns_->IndexOfID(start);
  if (lightPattern_ < 0) {
    error = "The light patterns have no pattern " + start;
    return false;
  }
  lightPatterns_->SetPatternByIndex(lightPattern_);
  return true;
}

bool TSampleScene::LoadHDR(const TKRTParserStruct& root, std::string& error) {
  const TKRTParserStruct* node = root.FindPath("HDR");
  if (!node) return true;
  auto file = [&](const char* key) {
    const std::string name = node->ReadString(key, "");
    return name.empty() ? name : DataTreeFileName(name, "The scene file");
  };
  const std::string settings = file("Settings"), materials = file("Materials"), shaders = file("Shaders");
  if (settings.empty() || !FileStreamExists(settings)) {
    error = "Cannot read the HDR settings " + platform::SlashPath(node->ReadString("Settings", ""));
    return false;
  }
  TXPHDR& chain = render_->RenderTree().PHDR();
  if (!materials.empty()) chain.MaterialLibrary().LoadFromFile(materials);
  if (!shaders.empty()) chain.LoadShaderNames(shaders);
  hdr_ = std::make_unique<TXPHDRCollection>();
  chain.SetPHDRCollection(hdr_.get());
  hdr_->SetHDR(&chain);
  hdr_->LoadFromFile(settings);
  return true;
}

bool TSampleScene::BlendToNextLightPattern() {
  if (!lightPatterns_ || lightPatterns_->Count() == 0 || lightPatterns_->IsBlending()) return false;
  lightPattern_ = (lightPattern_ + 1) % lightPatterns_->Count();
  lightPatterns_->StartBlendTo(lightPatterns_->Items(lightPattern_)->ID);
  return lightPatterns_->IsBlending();
}

bool TSampleScene::BlendToLightPattern(const std::string& id) {
  if (!lightPatterns_ || lightPatterns_->IsBlending()) return false;
  const int32_t index = lightPatterns_->IndexOfID(id);
  if (index < 0) return false;
  lightPattern_ = index;
  lightPatterns_->StartBlendTo(lightPatterns_->Items(index)->ID);
  return lightPatterns_->IsBlending();
}

// Each toggles its set together: they show when the first of them did not.
bool TSampleScene::ToggleTimingGraphs() {
  TXRenderTree& tree = render_->RenderTree();
  return ToggleVisible({tree.PerfView(), tree.PerfViewRender(), tree.PerfViewProgress()});
}

bool TSampleScene::ToggleDebugOverlays() {
  TXRenderTree& tree = render_->RenderTree();
  return ToggleVisible({tree.WorldViewer(), tree.AIRegionViewer(), tree.ArmiesViewer()});
}

bool TSampleScene::LoadModel(const TKRTParserStruct& node, std::string& error) {
  model_ = LoadMesh(node, error);
  return model_ != nullptr;
}

TKRTBaseMesh* TSampleScene::LoadMesh(const TKRTParserStruct& node, std::string& error) {
  RegisterModelFileFormats();
  auto* mesh = space_->CreateChild<TKRTBaseMesh>();
  Pool(mesh);
  mesh->SetName(node.ReadString("Name", "Model"));
  mesh->SetMaterialLibrary(materials_.get());
  TVector4f position;
  node.ReadVector("Position", {0, 0, 0, 1}, position, 3);
  mesh->SetPosition(position);
  mesh->SetTurnAngle(node.ReadSingle("TurnAngle", 0));
  const std::string file = node.ReadString("FileName", "");
  try {
    if (mesh->LoadFromFile(file) && LoadBehaviours(*mesh, node, error)) return mesh;
    if (error.empty()) error = "Cannot read the model file " + file;
  } catch (const Exception& e) {
    error = e.what();
  }
  return nullptr;
}

bool TSampleScene::LoadProps(const TKRTParserStruct& node, std::string& error) {
  if (node.ChildCount() > kMaxProps) {
    error = "The scene file places more than " + std::to_string(kMaxProps) + " props";
    return false;
  }
  for (const TKRTParserStruct* prop : node.Children())
    if (!LoadMesh(*prop, error)) return false;
  return true;
}

bool TSampleScene::LoadBehaviours(TKRTBaseSceneObject& object, const TKRTParserStruct& node, std::string& error) {
  RegisterBehaviourTableClasses();
  // Behaviours, then the object effects drawn around the object.
  for (const bool effects : {false, true}) {
    const TKRTParserStruct* list = node.FindPath(effects ? "ObjectEffects" : "Behaviours");
    if (!list) continue;
    for (const TKRTParserStruct* item : list->Children()) {
      const std::string className = item->ReadString("ClassName", "");
      const bool made = effects ? CreateEffectByName(object, className, item) != nullptr
                                : CreateBehaviourByName(object, className, item) != nullptr;
      if (!made) {
        error = std::string("The scene file names ") + (effects ? "an object effect" : "a behaviour") +
                " that cannot be made: " + className;
        return false;
      }
    }
  }
  return true;
}

bool TSampleScene::LoadActor(const TKRTParserStruct& node, std::string& error) {
  RegisterModelFileFormats();
  auto* stand = space_->CreateChild<TSampleActorStand>();
  Pool(stand);
  stand->SetName(node.ReadString("Name", "Actor"));
  TVector4f position;
  node.ReadVector("Position", {0, 0, 0, 1}, position, 3);
  stand->SetPosition(position);
  // Degrees about the vertical axis.
  stand->SetTurnAngle(node.ReadSingle("TurnAngle", 0));
  actor_ = stand->CreateChild<TXBaseActor>();
  stand->Actor = actor_;
  actor_->Reference = TActorAnimationReference::aarMorph;
  const std::string file = node.ReadString("FileName", "");
  const std::string rangesFile = node.ReadString("Animations", "");
  try {
    if (!actor_->LoadFromFile(file)) {
      error = "Cannot read the model file " + file;
      return false;
    }
    // After the model: loading a model empties the actor's ranges.
    if (!FileStreamExists(rangesFile)) {
      error = "Cannot read the animation ranges " + rangesFile;
      return false;
    }
    animations_->LoadFromFile(rangesFile);
  } catch (const Exception& e) {
    error = e.what();
    return false;
  }
  actor_->SetAnimations(animations_.get());
  const std::string name = node.ReadString("Animation", "");
  const TXAnimation* range = animations_->FindAnimation(name);
  if (!range) {
    error = "The actor has no animation range " + name;
    return false;
  }
  actor_->SetStartFrame(range->StartFrame);
  actor_->SetEndFrame(range->EndFrame);
  actor_->SetCurrentFrame(range->StartFrame);
  actor_->AnimationMode = TActorAnimationMode::aamLoop;
  actor_->FrameInterpolation = TActorFrameInterpolation::afpLinear;
  actor_->Interval = actor_->OrignInterval = std::clamp(node.ReadInteger("Interval", 100), 1, 60000);
  // A cloth: both sides show, in the file's colour in direct and ambient
  // light alike.
  TVector4f color;
  node.ReadColor("Color", {0.8f, 0.8f, 0.8f, 1}, color);
  actor_->Material().FrontProperties().Diffuse.SetColor(color);
  actor_->Material().FrontProperties().Ambient.SetColor(color);
  actor_->Material().SetFaceCulling(fcNoCull);
  return true;
}

bool TSampleScene::LoadFlags(const TKRTParserStruct& node, std::string& error) {
  RegisterModelFileFormats();
  auto named = [&](const char* key, std::string& file) {
    const std::string name = node.ReadString(key, "");
    file = name.empty() ? name : DataTreeFileName(name, "The scene file");
    if (!file.empty() && FileStreamExists(file)) return true;
    error = std::string("Cannot read the flags' ") + key + " " + platform::SlashPath(name);
    return false;
  };
  std::string interfacesFile, libraryFile, groupsFile;
  if (!named("Interfaces", interfacesFile) || !named("Library", libraryFile) || !named("AnimationGroups", groupsFile))
    return false;
  // The library's actors stand in a collection of the scene that is never
  // drawn; the flags' proxies draw them.
  interfaces_ = std::make_unique<TXMaterialLibraryInterfaceCollection>();
  interfaces_->LoadFromFile(interfacesFile);
  actorLibrary_ = std::make_unique<TXLODActorLibrary>();
  actorLibrary_->SetDummyCollection(render_->Scene().ObjectRoot().CreateChild<TXDummyCollection>());
  actorLibrary_->SetMaterialLibraryInterfaceCollection(interfaces_.get());
  actorLibrary_->LoadAnimationGroupsFromFile(groupsFile);
  actorLibrary_->LoadFromFile(libraryFile);
  actorLibrary_->LinkAnimationGroups();
  const std::string name = node.ReadString("Actor", "");
  TXLODActorLibItem* entry = actorLibrary_->FindLibItem(name);
  if (!entry) {
    error = "The actor library has no actor " + name;
    return false;
  }
  entry->SetLODActorLoaded(true);
  TXLODActor* actor = entry->GetLODActor();
  if (!entry->GetLODActorLoaded() || actor->ActorCount() == 0) {
    error = "Cannot read the actor file " + platform::SlashPath(entry->GetLODActorFileName());
    return false;
  }
  const std::string animation = node.ReadString("Animation", "");
  if (!actor->Animations() || actor->Animations()->IndexOfAnimation(animation) < 0) {
    error = "The flag actor has no animation range " + animation;
    return false;
  }
  const int32_t count = node.ReadInteger("Count", 1);
  if (count < 1 || count > kMaxFlags) {
    error = "The flags' Count must lie between 1 and " + std::to_string(kMaxFlags);
    return false;
  }
  TStringList materials;
  node.ReadStringList("Materials", &materials);
  // The sample's programs light geometry without its textures: each
  // banner material shows the colour the row gives it (Colors, in the
  // order of Materials), in direct and ambient light alike, on both sides.
  if (TKRTMaterialLibrary* library = actor->Material().MaterialLibrary())
    if (const TKRTParserStruct* colors = node.FindPath("Colors"))
      for (int32_t i = 0; i < materials.Count() && i < colors->ChildCount(); ++i)
        if (TKRTLibMaterial* cloth = library->Materials().FindByName(materials[i])) {
          TVector4f color;
          colors->GetChild(i)->ReadColor(ParserNoValue, {0.8f, 0.8f, 0.8f, 1}, color);
          TKRTMaterial& material = cloth->Material();
          material.FrontProperties().Diffuse.SetColor(color);
          material.FrontProperties().Ambient.SetColor(color);
          material.SetFaceCulling(fcNoCull);
        }
  TVector4f position, step;
  node.ReadVector("Position", {0, 0, 0, 1}, position, 3);
  node.ReadVector("Step", {1, 0, 0, 0}, step, 3);
  // Degrees about the vertical axis: the cloth shows its front face.
  const float turn = node.ReadSingle("TurnAngle", 0);
  for (int32_t i = 0; i < count; ++i) {
    auto* stand = space_->CreateChild<TSampleFlagStand>();
    Pool(stand);
    stand->SetName("Flag" + std::to_string(i + 1));
    stand->SetPosition(
        {position.x + float(i) * step.x, position.y + float(i) * step.y, position.z + float(i) * step.z, 1});
    stand->SetTurnAngle(turn);
    auto* proxy = stand->CreateChild<TXLODProxyActor>();
    stand->Proxy = proxy;
    proxy->SetVisible(false);  // drawn by its stand
    proxy->SetLODActor(actor);
    proxy->SetAnimationByName(animation);
    proxy->AnimationMode = TActorAnimationMode::aamLoop;
    if (materials.Count() > 0) proxy->SetMaterialName(materials[i % materials.Count()]);
    // Each flag in its own phase of the wave.
    const float phase = float(i) * 0.37f;
    proxy->SetAnimationPosition(float(i % 2));
    proxy->CurrentFrameDelta = phase - std::floor(phase);
    flags_.push_back(proxy);
  }
  return true;
}

bool TSampleScene::LoadGround(const TKRTParserStruct& node, std::string& error) {
  if (!node.ReadString("Terrain", "").empty()) {
    if (!LoadTerrain(node, error)) return false;
  } else {
    TXShadowMap& shadowMap = *render_->RenderTree().ShadowMap();
    ground_ = shadowMap.CreateChild<TSampleGround>();
    const float h = std::clamp(node.ReadSingle("Size", 10), 0.1f, 1000.0f) / 2, y = node.ReadSingle("Height", 0);
    static_cast<TSampleGround*>(ground_)->Height = y;
    // Two triangles facing up.
    ground_->Corners = {{-h, y, -h}, {-h, y, h}, {h, y, h}, {-h, y, -h}, {h, y, h}, {h, y, -h}};
    shadowMap.SetTerrain(ground_);
  }
  ground_->SetName(node.ReadString("Name", "Ground"));
  node.ReadColor("Color", ground_->Color, ground_->Color);
  return true;
}

bool TSampleScene::LoadTerrain(const TKRTParserStruct& node, std::string& error) {
  const std::string fileName = node.ReadString("Terrain", "");
  TXRenderTree& tree = render_->RenderTree();
  terrain_ = dynamic_cast<TXTerrain*>(tree.Terrain());
  auto* horizon = dynamic_cast<TXHorizonRender*>(tree.HorizonRender());
  if (!terrain_ || !horizon || !terrain_->Borders) {
    error = "The render tree has no terrain or horizon (their classes are not registered)";
    return false;
  }
  const std::string file = DataTreeFileName(fileName, "The scene file");
  std::unique_ptr<TStream> stream = file.empty() ? nullptr : CreateFileStream(file);
  if (!stream) {
    error = "Cannot read the terrain section " + platform::SlashPath(fileName);
    return false;
  }
  try {
    terrain_->Clear();
    terrain_->LoadFromStream(*stream);
  } catch (const Exception& e) {
    error = "The terrain section " + platform::SlashPath(fileName) + " is damaged: " + e.what();
    return false;
  }
  // The tiles the ring of border patches wears: the terrain set the node
  // names, with its tile blocks and their materials.
  const std::string setName = node.ReadString("TerrainSet", "");
  if (!setName.empty()) {
    tiles_ = std::make_unique<TSampleTiles>();
    tiles_->blocks.TileBlocksLibMatFileName = DataTreeFileName(node.ReadString("TileMaterials", ""), "The scene file");
    tiles_->blocks.LoadFromFile(DataTreeFileName(node.ReadString("TileBlocks", ""), "The scene file"));
    tiles_->sets.SetTileBlockLibrary(&tiles_->blocks);
    tiles_->sets.LoadFromFile(DataTreeFileName(node.ReadString("TerrainSets", ""), "The scene file"));
    TXTerrainSet* set = tiles_->sets.FindSet(setName);
    if (!set || set->GetTileBlockCount() == 0 || !set->GetTileBlock(0)->MaterialLibrary) {
      error = "The scene file's terrain set " + setName + " has no tiles";
      return false;
    }
    BuildSetMaterials(set->GetTileBlock(0)->MaterialLibrary, set, &tiles_->blocks);
    terrain_->SetTerrainSet(set);
    // The engine option "CoverEnabled" on, with the scene's cover file.
    const std::string coverName = node.ReadString("Cover", "");
    if (!coverName.empty()) {
      const std::string coverFile = DataTreeFileName(coverName, "The scene file");
      if (coverFile.empty() || !FileStreamExists(coverFile)) {
        error = "Cannot read the cover " + platform::SlashPath(coverName);
        return false;
      }
      RegisterModelFileFormats();  // the cover meshes are model files
      tiles_->cover.LoadFromFile(coverFile);
      TXHeightField* field = terrain_->HeightField();
      field->CoverManager = &tiles_->cover;
      field->CoverEnabled = true;
      // "CoverPPLEnabled": the light shader's grass programs draw it.
      field->CoverPerPixel = true;
    }
  }
  // The engine options "HorizonRenderEnabled", "TerrainBordersEnabled" and
  // "TerrainBordersVisible" on: the horizon draws the ring.
  horizon->Enabled = true;
  // The sample's map is small: the fog keeps the colour tables' distance
  // rather than end at the map's side, so that the ring shows.
  horizon->FogCorrecting = false;
  terrain_->Borders->SetEnabled(true);
  terrain_->Borders->SetVisible(true);
  // The ground draws the map as the terrain's child, so the shadow map
  // draws it through its terrain slot.
  auto* ground = terrain_->CreateChild<TSampleGround>();
  ground->Terrain = terrain_;
  ground_ = ground;
  // With a terrain set the height field draws the ground in its tiles; the
  // plain triangles stay for the heights' sake, unseen.
  if (tiles_) ground->SetVisible(false);
  const float hw = float(terrain_->Width() / 2), hh = float(terrain_->Height() / 2);
  if (2 * hw > kMaxGroundSide || 2 * hh > kMaxGroundSide) {
    error = "The terrain section " + platform::SlashPath(fileName) + " is larger than the sample's ground draws";
    return false;
  }
  AppendGroundTriangles(*terrain_, -hw, -hh, hw, hh, ground->Corners);
  return true;
}

// The buttons stand on a panel among the render tree's overlays, placed as
// a GUI control by "HAlign", "VAlign", "PositionX" and "PositionY", each
// made from its "Definition" at its "PositionX" and "PositionY" on the
// panel, fading in over "FadeTime" seconds. A definition the collection
// lacks gives a plain button.
void TSampleScene::LoadButtons(const TKRTParserStruct& node) {
  TKRTDummyCube* overlays = render_->RenderTree().OutShaderRender();
  if (!buttonCollection_ || !overlays) return;
  buttonPanel_ = overlays->CreateChild<TKRTDummyGuiControl>();
  buttonPanel_->SetName("SampleButtons");
  buttonPanel_->HAlign = EnumFromName(node.ReadString("HAlign", ""), buttonPanel_->HAlign);
  buttonPanel_->VAlign = EnumFromName(node.ReadString("VAlign", ""), buttonPanel_->VAlign);
  buttonPanel_->PositionX = node.ReadInteger("PositionX", 10);
  buttonPanel_->PositionY = node.ReadInteger("PositionY", 10);
  buttonPanel_->SetLogicWidth(node.ReadInteger("Width", 200));
  buttonPanel_->SetLogicHeight(node.ReadInteger("Height", 40));
  const float fadeTime = node.ReadSingle("FadeTime", 1);
  for (const TKRTParserStruct* item : node.Children()) {
    if (!item->FindPath("Definition")) continue;
    TXButton* button = buttonCollection_->CreateButton(buttonPanel_, item->ReadString("Definition", ""));
    button->ElementName = item->Name;
    // On the panel: its place counts from the panel's corner.
    button->HAlign = TKRTHAlign::halParentLeft;
    button->VAlign = TKRTVAlign::valParentTop;
    button->PositionX = item->ReadInteger("PositionX", 0);
    button->PositionY = item->ReadInteger("PositionY", 0);
    button->FadeOptions = FadeOptionBit(TKRTFadeOption::foIn);
    button->FadeTime = fadeTime;
    button->SetFadeActive(true);
    buttons_.push_back(button);
  }
}

bool TSampleScene::LoadGameObjects(const TKRTParserStruct& node, std::string& error) {
  if (!actorLibrary_) {
    error = "The game objects need the flags' actor library";
    return false;
  }
  const std::string name = node.ReadString("Races", "");
  const std::string racesFile = name.empty() ? name : DataTreeFileName(name, "The scene file");
  if (racesFile.empty() || !FileStreamExists(racesFile)) {
    error = "Cannot read the game objects' Races " + platform::SlashPath(name);
    return false;
  }
  races_ = std::make_unique<TXRaces>(actorLibrary_.get());
  races_->LoadFromFile(racesFile);
  // The main class's objects (listed in GameObjects, which the effects
  // ride on), then the classes of "More", each with its own places.
  const TKRTParserStruct* more = node.FindPath("More");
  int32_t count = node.FindPath("Place") ? node.FindPath("Place")->ChildCount() : 0;
  for (int32_t i = 0; more && i < more->ChildCount(); ++i) {
    const TKRTParserStruct* places = more->GetChild(i)->FindPath("Place");
    count += places ? places->ChildCount() : 0;
  }
  if (count > kMaxGameObjects) {
    error = "The scene file places more than " + std::to_string(kMaxGameObjects) + " game objects";
    return false;
  }
  RegisterSampleScriptNatives();
  gameObjectWorld_ = std::make_unique<TGameObjectWorld>();
  gameObjectWorld_->races = races_.get();
  gameObjectWorld_->sounds = soundLibraries_;
  gameObjectWorld_->decals = decals_.get();
  gameObjectWorld_->space = space_;
  // The same objects on every run.
  SetupRandomGenerator().SetKey(uint32_t(node.ReadInteger("RandomKey", 1)));
  if (!PlaceGameObjects(node, true, error)) return false;
  for (int32_t i = 0; more && i < more->ChildCount(); ++i)
    if (!PlaceGameObjects(*more->GetChild(i), false, error)) return false;
  return true;
}

bool TSampleScene::PlaceGameObjects(const TKRTParserStruct& node, bool listed, std::string& error) {
  const std::string raceName = node.ReadString("Race", ""), className = node.ReadString("Class", "");
  TXRace* race = races_->FindRace(raceName);
  TXObjectItem* item = race ? race->FindObjectItem(className) : nullptr;
  if (!item) {
    error = "The races have no class " + className + " of race " + raceName;
    return false;
  }
  // Each place: "x z".
  const TKRTParserStruct* places = node.FindPath("Place");
  const int32_t count = places ? places->ChildCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const std::string text(places->GetChild(i)->Value);
    TVec3f at;
    if (!ParseCorner(text + " 0", at)) {
      error = "Not a game object place (x z): " + text;
      return false;
    }
    // The ground's height at (x, -z), the map frame.
    auto* ground = dynamic_cast<TSampleGround*>(ground_);
    const float y = ground ? ground->GetHeightAt(at.x, -at.y) : 0.0f;
    // Its actor's render pools draw it (a game object takes them from its
    // actor when the actor is set).
    auto* object = space_->CreateChild<TXGameObject>();
    object->SetPlayer(gameObjectWorld_.get());
    object->SetLODActor(item->GetLODActor());
    object->SetupFromProperties(item->GetProperties(), {at.x, y, at.y});
    object->SetName(className + std::to_string(i + 1));
    if (listed) gameObjects_.push_back(object);
  }
  return true;
}

bool TSampleScene::LoadSolid(const TKRTParserStruct& node, std::string& error) {
  solid_->SetName(node.ReadString("Name", "Solid"));
  node.ReadColor("Color", solid_->Color, solid_->Color);
  solid_->TurnSpeed = node.ReadSingle("TurnSpeed", 0);
  TVector4f position;
  node.ReadVector("Position", {0, 0, 0, 1}, position, 3);
  solid_->SetPosition(position);
  if (!LoadBehaviours(*solid_, node, error)) return false;
  const TKRTParserStruct* corners = node.FindPath("Corners");
  if (!corners) {
    error = "The solid has no Corners";
    return false;
  }
  if (size_t(corners->ChildCount()) > kMaxCorners || corners->ChildCount() % 3 != 0) {
    error = "The solid's corners must come in threes, at most " + std::to_string(kMaxCorners);
    return false;
  }
  for (const TKRTParserStruct* corner : corners->Children()) {
    TVec3f v;
    if (!ParseCorner(corner->Value, v)) {
      error = "Not a corner: " + std::string(corner->Value);
      return false;
    }
    solid_->Corners.push_back(v);
  }
  return true;
}

}  // namespace engine::samplegame
