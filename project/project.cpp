// Sections:
//   process-wide values
//   creation and destruction
//   objects read through the owned ones
//   modes
//   services (pause, anti-aliasing, display mode, activation, ground
//   height, path jobs, other programs)
//   the script host's view
// The frame steps, input and rays are in projectframe.cpp.
#include "project/project.h"
#include "project/projecthosts_internal.h"

#include <random>
#include <typeinfo>

#include "base/classes/format.h"
#include "base/files/log.h"
#include "content/materialinterface.h"
#include "environment/rendertree.h"
#include "environment/rendertreeslots.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "project/camera/cameralist.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/players/armies.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/resource.h"
#include "project/roles/projectlinks.h"
#include "project/userprofile.h"
#include "render/images/bitmap32.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/worldviews.h"

#ifndef ENGINE_BUILD_VERSION
// A build that defines its own ENGINE_BUILD_VERSION keeps it. The fallback reaches
// EngineBuildVersion and from there the map version text.
#define ENGINE_BUILD_VERSION "0.0"
#endif

namespace engine {

namespace {

// Not owned. CreateWithProjectFile sets it when it is still null and the destructor of that same
// project clears it, so a project made through the constructor alone does not become current.
TXProject* gCurrentProject = nullptr;

// A key for the map generator: uniform in 0 .. 2^31 - 2.
int64_t NewRandomKey() {
  // Seeded once, on the first call; later calls continue the same sequence. The generator's state
  // advances without a lock, so calls must not overlap on two threads.
  static std::mt19937 generator{std::random_device{}()};
  // Both bounds are inclusive: the largest key is 0x7FFFFFFE = 2147483646, which still fits a
  // signed 32-bit integer.
  return std::uniform_int_distribution<int64_t>(0, 0x7FFFFFFE)(generator);
}

// The volume groups in the order their pause is remembered.
constexpr TKRTSoundVolumeGroup kPausedGroups[5] = {TKRTSoundVolumeGroup::svgMusic, TKRTSoundVolumeGroup::svgAmbient,
                                                   TKRTSoundVolumeGroup::svgSFX, TKRTSoundVolumeGroup::svgVoice,
                                                   TKRTSoundVolumeGroup::svgInterface};

}  // namespace

// ---------------------------------------------------------------------------
// Process-wide values

TXProject* CurrentProject() { return gCurrentProject; }

// Gives a reference, so a caller may replace the text for the whole process. Projects already
// built keep the FileGameMapVersion they took in their constructor; only later calls of
// MapFileVersionText see the change.
std::string& EngineBuildVersion() {
  static std::string version = ENGINE_BUILD_VERSION;
  return version;
}

// Lives outside the project, so the request can still be read after the project that made it is
// destroyed. RestartApplication sets it; nothing here sets it back.
bool& RestartRequested() {
  static bool requested = false;
  return requested;
}

// With the fallback build version the text is "KRTMap13.Map.Ver[0.0]Build.Ver[0.0]Core.Ver[1]".
// The core number must stay equal to the mapCoreVersion_ that the constructor sets.
std::string MapFileVersionText() {
  return Format("KRTMap13.Map.Ver[%s]Build.Ver[%s]Core.Ver[%d]", "0.0", EngineBuildVersion(), 1);
}

// ---------------------------------------------------------------------------
// Creation and destruction

TXProject::TXProject(TComponent* owner) : TComponent(owner) {
  snapShotBitmap_ = std::make_unique<TKRTBitmap32>();
  userProfile_ = std::make_unique<TXUserProfile>(this);
  viewer_ = std::make_unique<TXViewer>();

  // The render makes the scene and the render tree with its scene objects.
  render_ = std::make_unique<TXRender>();
  // The camera list and cursor layer come from the render tree, so render_ must exist by now. Each
  // cast may give nullptr, and that link is then left out.
  if (auto* cameras = dynamic_cast<IXCameraListView*>(CameraList())) viewer_->SetCamera(cameras->MainCamera());
  if (auto* cameras = dynamic_cast<TXCameraList*>(CameraList())) cameras->SetProject(this, NewProjectCameraHost(this));
  if (auto* cursor = LinkOf<IXCursorLayerLink>(CursorLayer())) cursor->SetViewer(viewer_.get());

  // From here on, objects receive a project that is still being built. While the map is
  // constructed, resource_, players_ and the managers are still null, so its constructor must not
  // reach for them through the project.
  map_ = std::make_unique<TXMap>(this, NewProjectMapHost(this));
  resource_ = std::make_unique<TXResource>(this);
  // The map is made before the resource, so it can only be bound to it in this second step.
  map_->BindResource();
  players_ = std::make_unique<TXPlayers>();
  players_->SetProject(this, NewProjectPlayersHost(this));
  // The viewer gets a plain pointer; the project keeps the ownership of the players.
  if (auto* armies = dynamic_cast<TXArmiesViewer*>(RenderTree().ArmiesViewer())) armies->Players = players_.get();
  editManager_ = std::make_unique<TXEditManager>(this);
  gameManager_ = std::make_unique<TXGameManager>(this);
  // Created by class name and used on the next line without a null test, so the creation has to
  // succeed. The same holds for the other objects made this way below.
  recordManager_ = CreateProjectObject<IXRecordManager>("TXRecordManager");
  recordManager_->SetProject(this);
  cadencer_ = std::make_unique<TKRTCadencer>();
  wallConstructor_ = CreateProjectObject<IXWallConstructor>("TXWallConstructor");

  // The frame clock: steps cut to one second, the render's scene, the
  // project's three handlers; the per-map managers follow it.
  cadencer_->MaxDeltaTime = 1.0;
  cadencer_->SetScene(&render_->Scene());
  // The three handlers capture this. That holds because the project owns the cadencer and so
  // outlives its handlers.
  cadencer_->OnProgress = [this](TObject* s, double dt, double nt) { CadencerProgress(s, dt, nt); };
  cadencer_->OnProgressBegin = [this](TObject* s, double dt, double nt) { CadencerProgressBegin(s, dt, nt); };
  cadencer_->OnProgressEnd = [this](TObject* s, double dt, double nt) { CadencerProgressEnd(s, dt, nt); };
  map_->TriggerManager().SetCadencer(cadencer_.get());
  map_->AIRegionManager().SetCadencer(cadencer_.get());
  map_->AIRegionManager().SetPlayers(players_.get());
  map_->CameraTrackList().SetCadencer(cadencer_.get());

  DMScriptInstance().SetProject(this);

  // Assigned directly instead of through SetMode, which would also reset the managers, enter the
  // edit mode and touch the players' subscription.
  mode_ = TXProjectMode::pmNone;
  FileGameMapVersion = MapFileVersionText();
  mapCoreVersion_ = 1;

  // The GUI's scene objects.
  if (auto* gui = LinkOf<IXGuiRootLink>(GuiBaseControl())) gui->SetProject(this);
  if (auto* bar = LinkOf<IXProgressBarLink>(RenderTree().ProgressBar())) bar->SetProject(this);
  for (TKRTBaseSceneObject* brush : {RenderTree().ArrowBrush(), RenderTree().StretchBrush()})
    if (auto* link = LinkOf<IXBrushMaterialLink>(brush)) link->SetMaterialLibrary(&resource_->BrushMaterialLibrary());
  // One height function shared by the group data viewer and the particle effects. It looks the
  // terrain up on each call, so a terrain that is replaced later is followed; without one the
  // height is 0.
  const TXGroundHeightEvent groundHeight = [this](float x, float z) {
    float height = 0;
    TerrainHeightAt(height, x, z);
    return height;
  };
  if (auto* viewer = LinkOf<IXGroupDataViewerLink>(RenderTree().GroupDataViewer())) {
    viewer->SetMaterialLibrary(&resource_->BrushMaterialLibrary());
    viewer->SetGroundHeight(groundHeight);
  }

  soundManager_ = CreateProjectObject<IXSoundManager>("TXSoundManager");
  soundManager_->SetProject(this);
  soundManager_->SetListener(Camera());
  map_->AmbientSound().SetCamera(Camera());

  // The particle effects: the clock, the ground and their nine renderers.
  IXPFXCollection& effects = resource_->PFXCollection();
  effects.SetCadencer(cadencer_.get());
  effects.SetRayCastHeight(groundHeight);
  const TXRenderTree& tree = RenderTree();
  effects.SetRenderers({tree.PerlinFXRenderer(), tree.FireFXRenderer(), tree.TracerFXRenderer(), tree.ThorFXRenderer(),
                        tree.FountainFXRenderer(), tree.TrailFXRenderer(), tree.AtmosphereFXRenderer(),
                        tree.SpriteFXRenderer(), tree.AnimatedSpriteFXRenderer()});
  resource_->MiniMap = tree.MiniMap();
  resource_->BaseControl = tree.GuiBaseControl();

  // Gives the request fields their defaults, including a first random key for the map generator.
  ResetDeferredRequests();

  wallConstructor_->SetProject(this);
  wallConstructor_->SetPlayers(players_.get());
  // The decal sets first: the map generator's castle generator takes them
  // from the project as it is given the project.
  decalSetManager_ = CreateProjectObject<IXDecalSetManager>("TXDecalSetManager");
  decalSetManager_->SetProject(this);
  mapGen_ = CreateProjectObject<IXMapGenerator>("TXMapGenerator");
  mapGen_->SetProject(this);
  globalMapGen_ = CreateProjectObject<IXGlobalMapGenerator>("TXGlobalMapGenerator");
  globalMapGen_->SetProject(this);
  rayPickList_ = std::make_unique<TPersistentObjectList>();
}

std::unique_ptr<TXProject> TXProject::CreateWithProjectFile(TComponent* owner, platform::TPlatformWindow* form,
                                                            platform::TPlatformWindow* window, TXViewerMode viewerMode,
                                                            const std::string& projectFileName) {
  auto project = std::make_unique<TXProject>(owner);
  // No frame may run while the window and the project file are only half set up; the clock starts
  // again once both are ready.
  project->cadencer_->SetEnabled(false);
  TXViewer& viewer = *project->viewer_;
  viewer.SetHandle(window);
  viewer.SetForm(form);
  viewer.SetViewerMode(viewerMode);
  project->LoadProjectFile(projectFileName);
  project->FileNameProject = projectFileName;
  // The script file's name is part of the resource, so it is known only after LoadProjectFile. An
  // empty name means there are no global declarations to load.
  if (!project->resource_->DMScriptGlobalFileName.empty())
    DMScriptInstance().LoadGlobalDeclarations(project->resource_->DMScriptGlobalFileName);
  project->cadencer_->SetEnabled(true);
  // The first project stays current: a second one made while it lives does not replace it, and
  // does not take its place when the first is destroyed.
  if (!gCurrentProject) gCurrentProject = project.get();
  return project;
}

TXProject::~TXProject() {
  // What scripts freed during the last frame goes first, while the world,
  // the decals and the players it still leaves stand.
  if (DMScriptInstanceExists() && !DMScriptInstance().StateRunning()) DMScriptInstance().ReleaseHeld();
  // Scripts run while the objects go must not reach this project.
  if (DMScriptInstanceExists() && DMScriptInstance().GetProject() == this) DMScriptInstance().SetProject(nullptr);
  // Set without SetMode, so no GUI or map state scripts are started for a project that is going
  // away.
  mode_ = TXProjectMode::pmNone;
  viewer_->SetViewerMode(TXViewerMode::vmNone);
  recordManager_->TerminateLan();
  // From here the order runs from users to what they use: the managers before the players, the
  // players before the map, then the resource, and the render last of these. Moving one of them
  // later would let it be destroyed after objects it was given.
  editManager_.reset();
  gameManager_.reset();
  players_.reset();
  map_.reset();
  resource_.reset();
  render_.reset();
  viewer_.reset();
  cadencer_.reset();
  wallConstructor_.reset();
  soundManager_.reset();
  // Nothing reaches the record manager while it goes.
  std::unique_ptr<IXRecordManager> recordManager = std::move(recordManager_);
  // The member is already null when the object's destructor runs, so a test of recordManager_ made
  // during that time finds nothing.
  recordManager.reset();
  userProfile_.reset();
  snapShotBitmap_.reset();
  mapGen_.reset();
  decalSetManager_.reset();
  globalMapGen_.reset();
  rayPickList_.reset();
  // Another project may be the current one, and its pointer must survive this destruction.
  if (gCurrentProject == this) gCurrentProject = nullptr;
}

// Puts every request field back to "nothing asked". Requests are only stored in these fields, as
// SwitchApplication and RestartApplication do with NeededClose, and a new request field needs its
// default here.
void TXProject::ResetDeferredRequests() {
  NeededClose = false;
  NeededMap = false;
  NeededMapFileName.clear();
  NeededGenMap = false;
  NeededGenMapFile.clear();
  NeededGenZone.clear();
  NeededGenPreset.clear();
  NeededGenWidth = NeededGenHeight = 256;
  NeededGenNumCells = 5;
  // Drawn anew on each reset, so two generated maps do not share a key unless one is set
  // explicitly.
  NeededGenRandKey = NewRandomKey();
  NeededGenSeasonSetLibInd = NeededGenSeasonInd = NeededGenWaterInd = 0;
  for (std::string* text : {&NeededGenMapInfoFile, &NeededGenTrigFile, &NeededGenSndVolFile, &NeededGenAmbSndFile,
                            &NeededGenInitMachineFile, &NeededGenInitMachineState, &NeededGenGuiFile,
                            &NeededGenGuiState, &NeededGenLightName, &NeededGenCastleTypeName})
    text->clear();
  NeededGenBorder = true;
  NeededGenPostGenerationState.clear();
}

// ---------------------------------------------------------------------------
// Objects read through the owned ones

TXRenderTree& TXProject::RenderTree() const { return render_->RenderTree(); }
IXPatternCollection& TXProject::PatternCollection() const { return resource_->PatternCollection(); }
TKRTScene& TXProject::Scene() const { return render_->Scene(); }
TKRTBaseSceneObject* TXProject::Terrain() const { return RenderTree().Terrain(); }
// The terrain may be the height field itself or hold it as a direct child; deeper levels are not
// searched. The first match wins, and nullptr means there is no terrain or no height field in it.
TXHeightField* TXProject::HeightField() const {
  TKRTBaseSceneObject* terrain = Terrain();
  if (!terrain) return nullptr;
  if (auto* field = dynamic_cast<TXHeightField*>(terrain)) return field;
  for (int i = 0; i < terrain->GetChildCount(); ++i)
    if (auto* field = dynamic_cast<TXHeightField*>(terrain->GetChild(i))) return field;
  return nullptr;
}

TKRTBaseSceneObject* TXProject::CursorLayer() const { return RenderTree().CursorLayer(); }
TXEnvironment* TXProject::Environment() const { return dynamic_cast<TXEnvironment*>(RenderTree().Environment()); }

// Points into the environment, which keeps the ownership. It is nullptr when the tree has no
// environment of type TXEnvironment, so callers must test it.
TXDateTimeManager* TXProject::DateTimeManager() const {
  TXEnvironment* environment = Environment();
  return environment ? &environment->DateTimeManager() : nullptr;
}

TXSpacePartition* TXProject::SpacePartition() const {
  // Asked per cell and per object while a map loads: the render tree's
  // partition is a TXSpacePartition itself, which the type tells at once.
  TKRTBaseSceneObject* partition = RenderTree().SpacePartition();
  // The null test has to come first, because typeid on a dereferenced null pointer throws
  // std::bad_typeid. The typeid comparison matches the exact class only; a derived partition takes
  // the slower dynamic_cast below and is still found.
  if (partition && typeid(*partition) == typeid(TXSpacePartition)) return static_cast<TXSpacePartition*>(partition);
  return dynamic_cast<TXSpacePartition*>(partition);
}

TKRTBaseSceneObject* TXProject::GuiBaseControl() const { return RenderTree().GuiBaseControl(); }
TKRTBaseSceneObject* TXProject::CameraList() const { return RenderTree().CameraList(); }
TKRTCamera* TXProject::Camera() const { return RenderTree().MainCamera(); }
TKRTBaseSceneObject* TXProject::SoundVolumes() const { return RenderTree().SoundVolumes(); }
// This and the map getters below dereference map_ without a test, so they may be called only
// between its creation in the constructor and its reset in the destructor.
int32_t TXProject::MapWidth() const { return map_->Width(); }
int32_t TXProject::MapHeight() const { return map_->Height(); }
TXTriggerManager* TXProject::TriggerManager() const { return &map_->TriggerManager(); }
TXAIRegionManager* TXProject::AIRegionManager() const { return &map_->AIRegionManager(); }
TXCameraTrackList* TXProject::CameraTrackList() const { return &map_->CameraTrackList(); }
IXAmbientSound& TXProject::AmbientSound() const { return map_->AmbientSound(); }

// The manager of the active mode answers; without a mode there is no navigation and the result is
// false.
bool TXProject::IsMouseNavigationMode() const {
  switch (mode_) {
    case TXProjectMode::pmRun:
      return gameManager_->IsMouseNavigationMode();
    case TXProjectMode::pmEdit:
      return editManager_->IsMouseNavigationMode();
    case TXProjectMode::pmNone:
      break;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Modes

void TXProject::SetMode(TXProjectMode value) {
  // The pause is lifted first, so the new mode does not begin with the clock stopped by the old
  // one.
  SetProgressPauseMode(false);
  if (auto* viewer = LinkOf<IXGroupDataViewerLink>(RenderTree().GroupDataViewer())) viewer->ClearAll();
  editManager_->Reset();
  gameManager_->Reset();
  auto* gui = LinkOf<IXGuiRootLink>(GuiBaseControl());
  // Tests the old mode, so it has to stay above the assignment. Going from pmRun to pmRun again
  // therefore runs the destroy state here and the create state at the end.
  if (mode_ == TXProjectMode::pmRun && gui) gui->RunDestroyGUIState();
  mode_ = value;

  // The record manager records in a game, replays a replay and keeps LAN
  // peers in step; it is off outside a game.
  int32_t recordMode = 0;
  if (value == TXProjectMode::pmRun) {
    // LAN is tested before the map type, so a replay map opened in a LAN session gives 3, not 1.
    // An ordinary game without LAN gives 2, and any mode other than pmRun keeps 0.
    if (recordManager_->LanState() != 0)
      recordMode = 3;
    else if (gameMapType_ == TXGameMapType::gmtReplay)
      recordMode = 1;
    else
      recordMode = 2;
  }
  recordManager_->SetRecordMode(recordMode);

  // The sound emitters' markers and the editor's brush show outside a game.
  TKRTBaseSceneObject* soundVolumes = SoundVolumes();
  if (value == TXProjectMode::pmRun) {
    if (soundVolumes) soundVolumes->SetVisible(false);
    // The editor is left before the game manager enters its run mode, so the two are not active
    // together.
    editManager_->LeaveEditMode();
    gameManager_->EnterRunMode();
  } else {
    if (soundVolumes) soundVolumes->SetVisible(true);
    // pmNone takes this branch as well as pmEdit; the two differ only in the live flag below.
    editManager_->EnterEditMode();
  }

  // The players and the per-map managers run while a map is edited or
  // played.
  const bool live = value != TXProjectMode::pmNone;
  if (live)
    cadencer_->AddSubscriber(players_.get());
  else
    cadencer_->RemoveSubscriber(players_.get());
  map_->TriggerManager().Enabled = live;
  map_->CameraTrackList().Enabled = live;
  map_->AIRegionManager().Enabled = live;

  if (value == TXProjectMode::pmRun) {
    // Runs only now, so the state's scripts find mode_ already at pmRun, the players subscribed to
    // the clock and the map's managers enabled.
    map_->RunInitState();
    if (gui) {
      // The layers get the viewport's size before the create state runs, so that state works with
      // the final size. Without a buffer they keep the size they have, and the state runs all the
      // same.
      if (TKRTSceneBuffer* buffer = viewer_->Buffer())
        gui->ResizeLayers(buffer->GetViewportWidth(), buffer->GetViewportHeight());
      gui->RunCreateGUIState();
    }
  }
}

// ---------------------------------------------------------------------------
// Services

bool TXProject::ProgressPauseMode() const { return RenderTree().ProgressPauseMode; }

// The pause is held in two places, the render tree and the clock, while ProgressPauseMode reads
// only the tree. Changing one of them directly would make the two disagree.
void TXProject::SetProgressPauseMode(bool value) {
  RenderTree().ProgressPauseMode = value;
  cadencer_->Paused = value;
}

TKRTAntiAliasing TXProject::AntiAliasing() const { return viewer_->AntiAliasing(); }

// The viewer has separate entries for rendering with and without HDR, and the HDR type is read at
// the moment of the call. A later change of that type does not choose the entry again.
void TXProject::SetAntiAliasing(TKRTAntiAliasing value) {
  if (RenderTree().HDRType() != TXHDRType::htNone)
    viewer_->SetDirectAntiAliasing(value);
  else
    viewer_->SetAntiAliasing(value);
}

void TXProject::SetDisplayMode(TXDisplayMode value) {
  platform::TPlatformWindow* form = viewer_->Form();
  // Without a form nothing happens, and the wanted mode is not stored either.
  if (!form) return;
  // Setting the present mode again leaves the window alone. dmUndef is stored without touching the
  // window, so the next real mode counts as a change: dmWindow, dmUndef, dmWindow rebuilds the
  // window on the last step.
  if (value != TXDisplayMode::dmUndef && value != resource_->DisplayMode) {
    // The viewer leaves the form while its border changes and takes it
    // again in the new mode.
    viewer_->SetHandle(nullptr);
    TXViewerMode viewerMode = TXViewerMode::vmWindow;
    switch (value) {
      case TXDisplayMode::dmWindow:
        form->SetBorderStyle(true, true);
        break;
      case TXDisplayMode::dmWindowFullScreen:
        // Both full screen modes drop the border; this one keeps viewerMode at vmWindow, and only
        // dmFullScreen switches the viewer itself.
        form->SetBorderStyle(false, false);
        break;
      case TXDisplayMode::dmFullScreen:
        form->SetBorderStyle(false, false);
        viewer_->SetForm(form);
        viewerMode = TXViewerMode::vmFullScreen;
        break;
      // Not reached, as the test above excludes it; the case keeps the switch complete over the
      // enum.
      case TXDisplayMode::dmUndef:
        break;
    }
    viewer_->SetViewerMode(viewerMode);
    viewer_->SetHandle(form);
    // Comes after the viewer has its window back, so the resize handling meets the new mode and
    // border.
    FormResized();
  }
  resource_->DisplayMode = value;
}

void TXProject::ApplicationDeactivated() {
  // A stopped clock marks the project as already deactivated. Without this test a second call
  // would find every group paused by the first one and overwrite the remembered states with true.
  if (!cadencer_->Enabled()) return;
  for (int i = 0; i < 5; ++i) {
    // The old state has to be read before the next line pauses the group. With music paused by the
    // player and ambient sound playing, the array begins true, false.
    soundGroupsPaused_[i] = soundManager_->HasGroupState(kPausedGroups[i], TKRTSoundPlayingMode::spmPause);
    soundManager_->SetGroupState(kPausedGroups[i], TKRTSoundPlayingMode::spmPause, true);
  }
  cadencer_->SetEnabled(false);
}

void TXProject::ApplicationActivated() {
  // Only a stopped clock is started again, so soundGroupsPaused_ is not applied while the project
  // is running.
  if (cadencer_->Enabled()) return;
  for (int i = 0; i < 5; ++i)
    soundManager_->SetGroupState(kPausedGroups[i], TKRTSoundPlayingMode::spmPause, soundGroupsPaused_[i]);
  // Undoes the stop made by ApplicationDeactivated. Groups that were paused before it remain
  // paused, as their remembered true is written back above.
  cadencer_->SetEnabled(true);
}

// The second coordinate changes its sign on the way to the ground: a = 10, b = 25 asks for the
// height at (10, -25). The height is written in every case, with 0 when the terrain is missing or
// is no ground.
void TXProject::TerrainHeightAt(float& height, float a, float b) const {
  auto* ground = dynamic_cast<IXTerrainGround*>(Terrain());
  height = ground ? ground->GetHeightAt(a, -b) : 0;
}

void TXProject::FlushPathJobs() {
  IXPathThread& thread = map_->PathThread();
  // The thread is left untouched when it has no jobs waiting.
  if (thread.PendingJobCount() > 0) thread.SafeClean();
}

bool TXProject::SwitchApplication(const std::string& program, const std::string& parameters) {
  // A script names the program: only a program file inside the game folder
  // runs, without a shell, its parameter text split into a list.
  std::string error;
  // An empty result means the program was refused, with the reason in error.
  const std::string file = platform::ProgramFileInside(platform::ProgramFolder(), program, &error);
  bool started = false;
  if (file.empty())
    LogError("SwitchApplication refused: " + error);
  else if (!(started = platform::StartProgram(file, platform::SplitParameters(parameters), &error)))
    LogError("SwitchApplication: cannot start " + program + ": " + error);
  // The project asks to close whether the program was started, refused or failed to start; only
  // the return value and the log tell these apart.
  NeededClose = true;
  return started;
}

// Only sets the two flags and returns, so the caller's code goes on running in the present
// project.
void TXProject::RestartApplication() {
  NeededClose = true;
  RestartRequested() = true;
}

// ---------------------------------------------------------------------------
// The script host's view

int TXProject::PlayerCount() const { return players_->GetPlayerCount(); }
TObject* TXProject::Player(int index) const { return players_->GetPlayerAt(index); }
int TXProject::GroupCount(TObject* player) const {
  // Scripts pass players as plain objects. The cast gives nullptr for a null pointer as well as
  // for an object of another class, so both count as a player without groups.
  const auto* owner = dynamic_cast<const TXPlayer*>(player);
  return owner ? owner->Groups().GetCount() : 0;
}
TObject* TXProject::Group(TObject* player, int index) const {
  const auto* owner = dynamic_cast<const TXPlayer*>(player);
  // The index goes on unchecked to GetGroup; only the player is tested here.
  return owner ? owner->Groups().GetGroup(index) : nullptr;
}
TObject* TXProject::FindGroupByNames(std::string_view player, std::string_view group) const {
  // A string_view does not convert to std::string by itself, so both names are copied for the
  // call.
  return players_->FindGroupByNames(std::string(player), std::string(group));
}

}  // namespace engine
