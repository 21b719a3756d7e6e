// The root object of a running engine.
//
// TXProject creates and owns the root objects of every subsystem one
// running map needs (viewer, render with scene and render tree, map,
// resource configuration, players, edit and game managers, record manager,
// frame clock, wall constructor, sound manager, map generators), wires them
// to each other and keeps the modes, the per-frame steps, the routing of
// the view's input to the manager of the mode, the ground under the mouse
// and the requests scripts leave for the next frame (close, load a map,
// generate a map). Everything else reaches the running game through it.
//
// Objects of later subsystems are created by class name with do-nothing
// stand-ins (project/roles/projectobjects.h); the GUI's scene objects are the
// render tree's and are asked through project/roles/projectlinks.h.
//
// Sections: process-wide values | TXProject (creation, owned objects, the
// objects read through them, state, modes and services, frame steps, input,
// ground and rays, deferred requests, the script host's view)
//
// Frames: the frame clock calls CadencerProgressBegin, advances the scene
// and its subscribers, then CadencerProgress (the frame step) and
// CadencerProgressEnd.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/typecast.h"
#include "base/files/gametypes.h"
#include "base/files/persistent.h"
#include "base/maths/vectortypes.h"
#include "environment/environment.h"
#include "platform/window.h"
#include "project/camera/cameratracks.h"
#include "project/managers/managershost.h"
#include "project/map/airegions.h"
#include "project/roles/projectobjects.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "script/triggers.h"

namespace engine {

class TKRTBaseSceneObject;
class TKRTBitmap32;
class TKRTCadencer;
class TKRTCamera;
class TKRTParserStruct;
class TKRTScene;
class TXEditManager;
class TXGameManager;
class TXHeightField;
class TXMap;
class TXPlayers;
class TXProject;
class TXRender;
class TXRenderTree;
class TXResource;
class TXSeasonSet;
class TXSpacePartition;
class TXUserProfile;
class TXViewer;
enum class TXViewerMode : uint8_t;
enum class TKRTAntiAliasing : uint8_t;

// ---------------------------------------------------------------------------
// Process-wide values kept with the project

// The first project created; cleared when that project goes.
TXProject* CurrentProject();
// The engine's build version ("%d.%d.%d.%d", from the build); "0.0" when
// the build carries none. A project file's "BuildVersion" replaces it only
// while it is "0.0".
std::string& EngineBuildVersion();
// Set by a restart request; the main window reads it after the project is
// closed and then starts the program again.
bool& RestartRequested();
// The version text that map, saved-game and replay files begin with:
// "KRTMap13.Map.Ver[0.0]Build.Ver[<EngineBuildVersion>]Core.Ver[1]".
std::string MapFileVersionText();

// ---------------------------------------------------------------------------
// TXProject

class TXProject : public TComponent, public IScriptProjectLink, public IXManagersHost {
 public:
  ENGINE_CLASS(TXProject)

  // --- Creation
  // Builds the whole object graph; the frame clock is enabled, nothing is
  // loaded.
  explicit TXProject(TComponent* owner = nullptr);
  // The main window's way: the project with its frame clock held while the
  // viewer is set up on form and window for viewerMode and the project file
  // is loaded (then the global script declarations the resource names);
  // the clock is enabled again at the end.
  static std::unique_ptr<TXProject> CreateWithProjectFile(TComponent* owner, platform::TPlatformWindow* form,
                                                          platform::TPlatformWindow* window, TXViewerMode viewerMode,
                                                          const std::string& projectFileName);
  // Mode pmNone, viewer off and the LAN session ended; then edit manager,
  // game manager, players, map, resource, render, viewer, frame clock, wall
  // constructor, sound manager, record manager, user profile, snapshot,
  // map generator, decal-set manager, global map generator.
  ~TXProject() override;

  // --- Owned objects (exist from creation to destruction)
  TXViewer& Viewer() const override { return *viewer_; }
  TXRender& Render() const { return *render_; }
  TXMap& Map() const override { return *map_; }
  TXResource& Resource() const { return *resource_; }
  TXPlayers& Players() const override { return *players_; }
  TXEditManager& EditManager() const { return *editManager_; }
  TXGameManager& GameManager() const { return *gameManager_; }
  // nullptr while the project builds or frees its objects.
  TXGameManager* GameManagerIfAny() const { return gameManager_.get(); }
  TXEditManager* EditManagerIfAny() const { return editManager_.get(); }
  // Also the gate the script host asks before a state runs.
  IXRecordManager* RecordManager() const override { return recordManager_.get(); }
  TKRTCadencer& Cadencer() const override { return *cadencer_; }
  IXSoundManager& SoundManager() const { return *soundManager_; }
  TXUserProfile& UserProfile() const { return *userProfile_; }
  // The last map snapshot (256 x 192) or an empty bitmap.
  TKRTBitmap32& SnapShotBitmap() const { return *snapShotBitmap_; }
  IXWallConstructor& WallConstructor() const override { return *wallConstructor_; }
  IXPatternCollection& PatternCollection() const override;
  IXMapGenerator& MapGen() const { return *mapGen_; }
  IXDecalSetManager& DecalSetManager() const { return *decalSetManager_; }
  IXGlobalMapGenerator& GlobalMapGen() const { return *globalMapGen_; }

  // --- Read through the owned objects at call time (nullptr when the
  // render tree's slot is empty)
  TXRenderTree& RenderTree() const override;
  TKRTScene& Scene() const override;
  TKRTBaseSceneObject* Terrain() const override;
  // The terrain's height field: the terrain itself or one of its children.
  TXHeightField* HeightField() const override;
  TKRTBaseSceneObject* CursorLayer() const override;
  TXEnvironment* Environment() const override;
  TXDateTimeManager* DateTimeManager() const override;
  TXSpacePartition* SpacePartition() const override;
  TKRTBaseSceneObject* GuiBaseControl() const override;
  TKRTBaseSceneObject* CameraList() const override;
  // The main camera: the camera list's, else the scene's current camera.
  TKRTCamera* Camera() const override;
  TKRTBaseSceneObject* SoundVolumes() const;
  int32_t MapWidth() const;
  int32_t MapHeight() const;
  TXTriggerManager* TriggerManager() const override;
  TXAIRegionManager* AIRegionManager() const override;
  TXCameraTrackList* CameraTrackList() const override;
  IXAmbientSound& AmbientSound() const;
  // The navigation flag of the manager of the mode; False in pmNone.
  bool IsMouseNavigationMode() const;
  bool DrawSelections() const { return mode_ == TXProjectMode::pmEdit; }

  // --- State
  TXProjectMode Mode() const override { return mode_; }
  // Runs the switch below.
  void SetMode(TXProjectMode value);
  // The kind of the map in memory; the map file code sets it.
  TXGameMapType GameMapType() const { return gameMapType_; }
  void SetGameMapType(TXGameMapType value) { gameMapType_ = value; }
  int32_t MapCoreVersion() const { return mapCoreVersion_; }
  const std::string& ProjectBuildVersion() const { return projectBuildVersion_; }
  std::string FileNameProject, FileNameGameMap, FileGameMapVersion;
  std::string ProjectName, StartMapFile, MapName, MapDescription;
  bool SaveToGameRoot = false;
  // The current frame's times, stored by the begin step.
  double DeltaTime = 0, NewTime = 0;
  // The ground point under the mouse in the terrain's frame (world x, y,
  // and -z); not cut to the map.
  float MouseRayX = 0, MouseRayY = 0, MouseRayZ = 0;
  TVec3f MouseRayPoint() const override { return {MouseRayX, MouseRayY, MouseRayZ}; }
  bool WasMouseDown = false, WasMouseUp = false;
  bool TakeMouseClick() override {
    const bool click = WasMouseDown && WasMouseUp;
    WasMouseDown = WasMouseUp = false;
    return click;
  }
  // Asks the next frame for one synthetic mouse move.
  bool InvokeMouseMove = false;

  // --- Modes and services
  // The render tree's pause flag; setting it also pauses the frame clock.
  bool ProgressPauseMode() const;
  void SetProgressPauseMode(bool value);
  TKRTAntiAliasing AntiAliasing() const;
  // With HDR on, the viewer's direct anti-aliasing (used under the HDR
  // chain), else its ordinary one.
  void SetAntiAliasing(TKRTAntiAliasing value);
  // Nothing without a viewer form; the value in effect or dmUndef is only
  // stored. Otherwise the form's border and the viewer's mode change
  // (window with a sizeable border, window without border, full screen),
  // the form's resize is handled once, and the value is stored.
  void SetDisplayMode(TXDisplayMode value);
  // The main window lost / regained the focus: the sound volume groups are
  // paused (their states remembered) and the frame clock stops; then both
  // come back. Each does nothing when the clock is already so.
  void ApplicationDeactivated();
  void ApplicationActivated();
  // The terrain's height at world point (a, b) (flat ground at 0 without a
  // terrain); the ground-height callback of the effects and overlays.
  void TerrainHeightAt(float& height, float a, float b) const override;
  // Drops the path thread's pending jobs (before a map is loaded or made).
  void FlushPathJobs();

  // --- Project file and engine options (projectfile.cpp)
  // Reads the project file when it exists (LoadFromStreamProject);
  // FileNameProject := its name. A missing file changes nothing.
  void LoadProjectFile(const std::string& fileName);
  // Nothing read for nullptr. Else ResetProject, then from a document with
  // a section 0: "BuildVersion", "FrameSleepTime" (-1 when missing),
  // "SaveToGameRoot", "ProjectName", the resource configuration named by
  // "Resource.LoadFromFile" (without SaveToGameRoot a copy of the file in
  // the save folder wins; the resource's FileName keeps the project file's
  // value), "StartMapFile", and the user profile the resource names
  // ("player0" is created when that name is invalid). A document that
  // cannot be read, or holds no section, leaves the project reset and says
  // why in ProjectFileDamage.
  void LoadFromStreamProject(TStream* stream);
  // Why the last project document read could not be used ("it is empty",
  // "line 12 does not fit its structure" ...); empty when it was read.
  std::string ProjectFileDamage;
  // Managers reset, players let go, map cleared, resource configuration
  // reset; the project's file and map names empty and the deferred map and
  // generation requests as after creation. StartMapFile, NeededClose and
  // the mode stay.
  void ResetProject();
  // The "Engine" node of a profile: screen mode, quality settings and
  // sound volumes, each applied as it is read. Nothing for nullptr. Value
  // names match ignoring case (the last of equal names wins); an unknown
  // one gives the key's default.
  void ReadEngineOptions(const TKRTParserStruct* node);
  // Every key of the node from the current values, in the order read; the
  // "GameManager" node stays empty. Nothing for nullptr.
  void WriteEngineOptions(TKRTParserStruct* node) const;
  // The resource configuration (with the current profile's name) is saved
  // to its FileName with SaveToGameRoot, else to the save folder + its
  // file-name part; then the user profile. A FileName that is not a
  // relative name inside the game folder is written to the save folder
  // (logged).
  void SaveProjectOptions();
  // Engine options kept here until their owners exist: the horizon
  // renderer's switch and the height field's cover, per-pixel cover and
  // self-shadowing switches (applied to the terrain's height field when it
  // has one).
  bool HorizonRenderEnabled = false;
  bool CoverEnabled = false, CoverPPLEnabled = false, SelfShadowingTerrain = false;

  // --- Map, saved-game and replay files (mapfiles.cpp)
  // One binary layout: the version text, the map's identifier (int32 32,
  // then a length byte and at most 31 characters in 32 bytes), the
  // snapshot (a flag, then a BMP file), the record section with the map
  // type, then the game map: header fields, resource, map, environment and
  // players sections, the current player's name and the wall section, each
  // fenced by its markers.
  //
  // A load or generation holds the frame clock until it ends (the progress
  // display processes window messages: no frame step and no other request
  // runs inside it); one asked for meanwhile is refused (logged).
  //
  // The file when it exists (else False): the load driver on it, with the
  // path thread suspended and the progress bar shown; FileNameGameMap :=
  // the name. NeededMap and NeededMapFileName are cleared in every case.
  bool LoadGameMapFile(const std::string& fileName, const std::string& playerName, bool merge);
  // The load driver. False for nullptr, for a stream that is not a map
  // file or has no "GameMapBegin" (checked before anything changes), and
  // when another load or generation runs. The current player: the LAN
  // client's own while a LAN game starts or runs, else the one named
  // playerName, else the user player of the stored name. Merging keeps the
  // terrain, resources and GPU data when the stored identifier is the
  // map's own; otherwise it is a full load.
  bool LoadGameMapFromStream(TStream* stream, const std::string& playerName, bool merge);
  // Written to a temporary file beside fileName, which replaces it only
  // after a complete write; FileNameGameMap := fileName then. False (logged)
  // when the name is refused, the file cannot be made or written: the old
  // file and FileNameGameMap stay.
  bool SaveGameMapFile(const std::string& fileName);
  // The whole layout with GameMapType; nothing for nullptr.
  void SaveGameMapToStream(TStream* stream);
  // The same with another map type; an empty snapshot is taken first. A
  // replay holds no player names and only the cmNone players.
  void SaveGameMapToStreamAs(TStream* stream, TXGameMapType type);
  // SnapShotBitmap := the scene buffer's frame stretched to 256 x 192, 24
  // bits (with hideGUI, the GUI root hidden for it). Nothing without a
  // buffer.
  void TakeSnapShot(bool hideGUI);
  // The snapshot of a map file (version, identifier, snapshot fields):
  // True with the picture; False and a 0 x 0 bitmap for flag 0, False for
  // anything else. A picture larger than 4096 x 4096 or than the bytes
  // left raises EReadError.
  bool ReadMapSnapShot(TStream* stream, TKRTBitmap32& bitmap);
  // A copy of the origin map file with its record section replaced by the
  // record manager's (map type gmtReplay); without an origin file the
  // current game written as a replay. Written through a temporary file as
  // SaveGameMapFile; False (logged, no file left) when the origin is not a
  // map file or the file cannot be made or written.
  bool SaveReplayFile(const std::string& fileName, const std::string& originMapFile);
  // The same into a stream; False when nothing was written.
  bool SaveReplayToStream(TStream* stream, const std::string& originMapFile);
  // True while a map load or generation runs.
  bool MapJobRunning() const { return mapJobDepth_ > 0; }

  // --- Map generation (mapgeneration.cpp)
  // Nothing unless NeededGenMap: the season set of the request selected in
  // the library and given to the map with its season, then GenerateMap
  // with the request's parameters.
  void GenerateNeededMap();
  // Replaces the map with a new generated one (gmtOriginal, a fresh
  // identifier, no name, FileNameGameMap = mapFile) and ends in the mode it
  // began with. NeededGenMap is cleared at its end; an exception clears it
  // too, hides the progress bar and puts the mode back before it goes on.
  void GenerateMap(const std::string& mapFile, const std::string& zone, const std::string& preset, int32_t width,
                   int32_t height, int32_t numCells, int64_t randKey, TXSeasonSet* seasonSet, int32_t waterIndex,
                   const std::string& mapInfoFile, const std::string& triggerFile, const std::string& soundVolumeFile,
                   const std::string& ambientSoundFile, const std::string& initMachineFile,
                   const std::string& initMachineState, const std::string& guiFile, const std::string& guiState,
                   const std::string& lightName, const std::string& castleTypeName, bool border,
                   const std::string& postGenerationState);

  // --- Frame steps (installed on the frame clock)
  void CadencerProgressBegin(TObject* sender, double deltaTime, double newTime);
  void CadencerProgress(TObject* sender, double deltaTime, double newTime);
  void CadencerProgressEnd(TObject* sender, double deltaTime, double newTime);

  // --- Input of the view (client pixels), routed by Mode
  void MouseMove(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseWheel(TObject* sender, platform::TShiftState shift, int32_t wheelDelta, int32_t x, int32_t y,
                  bool& handled);
  void KeyDown(TObject* sender, uint16_t& key, platform::TShiftState shift);
  void KeyUp(TObject* sender, uint16_t& key, platform::TShiftState shift);
  void FormResized();

  // What the managers read of the mouse.
  platform::TShiftState ShiftState() const { return shiftState_; }
  int32_t LastMouseX() const override { return lastMouseX_; }
  int32_t LastMouseY() const override { return lastMouseY_; }
  int32_t PrevMouseX() const { return prevMouseX_; }
  int32_t PrevMouseY() const override { return prevMouseY_; }
  // Where the last press landed (client pixels).
  int32_t MouseDownX() const override { return mouseDownX_; }
  int32_t MouseDownY() const override { return mouseDownY_; }
  bool MouseMoved() const override { return mouseMoved_; }
  // The cursor's offset from where the last press left it (screen pixels):
  // down x - cursor x, cursor y - down y.
  int32_t DragDX() const override { return dragDX_; }
  int32_t DragDY() const override { return dragDY_; }
  // The ground point under the mouse cut to the map and its borders (world
  // frame), and its copy taken after each routed event.
  const TVec3f& CutGroundPoint() const override { return cutGround_; }
  const TVec3f& CutGroundCopy() const override { return cutGroundCopy_; }

  // --- Ground and rays
  // The ground under pixel (x, y) in the terrain's frame.
  void ScreenToGround(int32_t x, int32_t y, TVec3f& point) const override;
  // Nothing in pmNone; else MouseRayX/Y/Z, the moved flag, the last mouse
  // position, the cut ground point and the cursor's offset.
  void UpdateMouseGround(int32_t x, int32_t y);
  // Where the ray from the main camera under the mouse meets the terrain
  // (world frame); on a miss, the point the ray reaches over the ground
  // distance the terrain's test left.
  void MouseRayHit(TVec3f& point) const;
  // The nearest game object on the segment start..end that takes part in
  // ray tests (its children after the first too). A terrain hit strictly
  // nearer gives False, no object and the terrain's point. list nullptr:
  // the project's own list; it is emptied and refilled by the space
  // partition's segment query.
  bool PickObjectOnRay(TPersistentObjectList* list, const TVec3f& start, TVec3f& hit, TKRTBaseSceneObject*& object,
                       const TVec3f& end) override;

  // --- Deferred requests, served by the next frame step, close before
  // load before generation; an unserved one stays set.
  bool NeededClose = false;
  bool NeededMap = false;
  std::string NeededMapFileName;
  bool NeededGenMap = false;
  std::string NeededGenMapFile, NeededGenZone, NeededGenPreset;
  int32_t NeededGenWidth = 256, NeededGenHeight = 256, NeededGenNumCells = 5;
  int64_t NeededGenRandKey = 0;  // 0 .. 2^31 - 2
  int32_t NeededGenSeasonSetLibInd = 0, NeededGenSeasonInd = 0, NeededGenWaterInd = 0;
  std::string NeededGenMapInfoFile, NeededGenTrigFile, NeededGenSndVolFile, NeededGenAmbSndFile;
  std::string NeededGenInitMachineFile, NeededGenInitMachineState, NeededGenGuiFile, NeededGenGuiState;
  std::string NeededGenLightName, NeededGenCastleTypeName;
  bool NeededGenBorder = true;
  std::string NeededGenPostGenerationState;
  // Every deferred request cleared and the generation parameters at their
  // defaults, with a new random key.
  void ResetDeferredRequests();

  // Starts program, which must be a program file inside the game folder
  // (platform::ProgramFileInside: relative to it, any case, links followed;
  // anything else is refused and logged), with the parameter text split
  // into arguments (blanks separate, double quotes group; nothing is
  // expanded), no shell in between; then NeededClose, whether or not it
  // started. False when it did not start.
  bool SwitchApplication(const std::string& program, const std::string& parameters);
  // NeededClose and RestartRequested.
  void RestartApplication();

  // --- The script host's view
  int PlayerCount() const override;
  TObject* Player(int index) const override;
  int GroupCount(TObject* player) const override;
  TObject* Group(TObject* player, int index) const override;
  TObject* FindGroupByNames(std::string_view player, std::string_view group) const override;

 private:
  // The camera's point on the ground in the terrain's frame.
  TVec3f CameraGroundPoint(const TVector4f& cameraPosition) const;
  // The terrain's ray test (terrain frame); a flat ground at height 0
  // without a terrain. A miss leaves point as it was.
  bool TerrainRayCast(const TVec3f& start, const TVec3f& direction, TVec3f& point) const;
  // Map files and generation (mapfiles.cpp): the frame clock held and
  // mapJobDepth_ raised for the job's life; the progress bar; a repaint
  // with the window's pending messages when the scene has a buffer.
  class TMapJob;
  // The layout with map type `type`; takeSnapShot: SaveGameMapToStreamAs's
  // way (a snapshot taken when there is none; a replay as such).
  void WriteGameMap(TStream& stream, TXGameMapType type, bool takeSnapShot);
  // The loading screen cleared, given steps of these weights, read from the
  // definition at that index of the resource's list and shown.
  void ShowProgress(const std::vector<int32_t>& weights, int32_t definition);
  void SetProgress(int32_t step, int32_t percent);
  void HideProgress();
  void RepaintAndProcessMessages();
  // The scene has a buffer with a rendering context.
  bool HasSceneBuffer() const;
  // Resources of the map in memory let go before another is loaded or
  // generated (a full load's or a generation's reset).
  void FreeMapResources();
  // The height field's sectors built (progress step 2) and the terrain
  // borders' meshes; the closing progress step of environment and render
  // tree.
  void BuildMapGeometry();
  // Every state machine of the new map compiles its states: the map's,
  // the scenario list's, then each player's two from the last player.
  void CompileMapStateMachines();
  // SetMode with the scene's redraw suspended and its changes held.
  void SetModeHoldingScene(TXProjectMode mode);
  void CloseMapJob();
  // Field 27 and the current player.
  std::string CurrentPlayerName() const;
  // The role Link of a scene object the render tree made, when it has it.
  template <class Link>
  Link* LinkOf(TKRTBaseSceneObject* object) const {
    return CachedCast<Link>(object);
  }

  // Owned, in the order of destruction (the destructor frees them one by
  // one in this order).
  std::unique_ptr<TXEditManager> editManager_;
  std::unique_ptr<TXGameManager> gameManager_;
  std::unique_ptr<TXPlayers> players_;
  std::unique_ptr<TXMap> map_;
  std::unique_ptr<TXResource> resource_;
  std::unique_ptr<TXRender> render_;
  std::unique_ptr<TXViewer> viewer_;
  std::unique_ptr<TKRTCadencer> cadencer_;
  std::unique_ptr<IXWallConstructor> wallConstructor_;
  std::unique_ptr<IXSoundManager> soundManager_;
  std::unique_ptr<IXRecordManager> recordManager_;
  std::unique_ptr<TXUserProfile> userProfile_;
  std::unique_ptr<TKRTBitmap32> snapShotBitmap_;
  std::unique_ptr<IXMapGenerator> mapGen_;
  std::unique_ptr<IXDecalSetManager> decalSetManager_;
  std::unique_ptr<IXGlobalMapGenerator> globalMapGen_;
  std::unique_ptr<TPersistentObjectList> rayPickList_;  // references only

  TXProjectMode mode_ = TXProjectMode::pmNone;
  int32_t mapJobDepth_ = 0;  // loads and generations running (see TMapJob)
  // The file a map load reads and the part of it being read, for the
  // messages of a damaged file; the file is empty for a stream.
  std::string loadingMapFile_;
  const char* loadingMapPart_ = "";
  TXGameMapType gameMapType_ = TXGameMapType::gmtOriginal;
  int32_t mapCoreVersion_ = 1;
  std::string projectBuildVersion_ = "0.0";

  // Mouse state (client pixels unless said otherwise).
  int32_t lastMouseX_ = 0, lastMouseY_ = 0, prevMouseX_ = 0, prevMouseY_ = 0;
  platform::TShiftState shiftState_ = 0;
  bool mouseMoved_ = false;
  int32_t downScreenX_ = 0, downScreenY_ = 0;  // the screen cursor at the last press
  int32_t dragDX_ = 0, dragDY_ = 0;
  int32_t mouseDownX_ = 0, mouseDownY_ = 0, mouseUpX_ = 0, mouseUpY_ = 0;
  TVec3f cutGround_{}, cutGroundCopy_{};
  // The main camera's absolute position at the previous frame, compared
  // bit for bit.
  TVector4f prevCameraPosition_{};
  // The pause of the volume groups svgMusic, svgAmbient, svgSFX, svgVoice,
  // svgInterface when the application was deactivated.
  bool soundGroupsPaused_[5] = {};
};

}  // namespace engine
