// The objects of later subsystems that the project and its map create by
// class name: record manager (with the LAN session), sound manager, ambient
// sound, wall constructor, map generators, decal-set manager, particle
// effect collection, pattern collection, the world's path thread and the
// GUI's collections.
//
// Each role is a class here whose virtual operations do nothing: it is its
// own stand-in. The subsystem that builds the real object derives from it,
// registers its class under the role's class name (RegisterProjectObject)
// before the project is created, and the project takes it from then on. An
// unregistered name, or a registered class that does not derive from the
// role, gives the stand-in (the latter with a log line).
//
// Sections: registry | TXProjectObject | sound enumerations | the roles
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "script/statemachine.h"

namespace engine {

class TKRTBaseSceneObject;
class TKRTCustomBitmapFont;
class TKRTCadencer;
class TXPlayer;
class TStream;
class TXPlayers;
class TXProject;
class TXGameObject;
class TXGroup;
class TXMaterialLibraryInterface;
class TXWorld;
class TStream;

// ---------------------------------------------------------------------------
// Registry

using TXProjectObjectFactory = std::unique_ptr<TComponent> (*)();
// A second registration of a name replaces the first; names compare
// ignoring ASCII case.
void RegisterProjectObject(std::string_view className, TXProjectObjectFactory factory);
void UnregisterProjectObject(std::string_view className);
// nullptr when the name is not registered.
TXProjectObjectFactory FindProjectObject(std::string_view className);

template <class T>
void RegisterProjectObject() {
  RegisterProjectObject(T::StaticClassName(), []() -> std::unique_ptr<TComponent> { return std::make_unique<T>(); });
}

// A new object of the class registered under className; nullptr when none
// is.
std::unique_ptr<TComponent> NewProjectObject(std::string_view className);
void LogRefusedProjectObject(std::string_view className, const TComponent& object, std::string_view roleName);
// The object registered under className when it has the role R, else R's
// stand-in.
template <class R>
std::unique_ptr<R> CreateProjectObject(std::string_view className) {
  std::unique_ptr<TComponent> object = NewProjectObject(className);
  if (auto* role = dynamic_cast<R*>(object.get())) {
    object.release();
    return std::unique_ptr<R>(role);
  }
  if (object) LogRefusedProjectObject(className, *object, R::StaticClassName());
  return std::make_unique<R>();
}

// ---------------------------------------------------------------------------
// TXProjectObject

// Base of the roles: the project (or map) that created the object.
class TXProjectObject : public TComponent {
 public:
  ENGINE_CLASS(TXProjectObject)
  TXProject* Project() const { return project_; }
  virtual void SetProject(TXProject* project) { project_ = project; }

 private:
  TXProject* project_ = nullptr;  // not owned
};

// ---------------------------------------------------------------------------
// Sound enumerations (the sound subsystem's, stored by value name)

enum class TKRTSoundVolumeGroup : uint8_t { svgSFX, svgAmbient, svgMusic, svgInterface, svgVoice };
ENGINE_ENUM_NAMES(TKRTSoundVolumeGroup, 5, "svgSFX", "svgAmbient", "svgMusic", "svgInterface", "svgVoice")
enum class TKRTSoundPlayingMode : uint8_t { spmMute, spmPause, spmPlaying };
ENGINE_ENUM_NAMES(TKRTSoundPlayingMode, 3, "spmMute", "spmPause", "spmPlaying")

// ---------------------------------------------------------------------------
// The roles

// "TXRecordManager": records, replays and exchanges each frame's actions;
// owns the LAN session. Its gate decides whether a state runs now (the
// stand-in: always).
class IXRecordManager : public TXProjectObject, public IStateExecutionGate {
 public:
  ENGINE_CLASS(IXRecordManager)
  // Begin and end steps of every frame. The end step finishes by freeing
  // the destroy requests (FreeDestroyRequests), as the stand-in's does.
  virtual void AdvanceClock(const TKRTProgressTimes& /*times*/) {}
  virtual void ProcessFrame(const TKRTProgressTimes& /*times*/) { FreeDestroyRequests(); }
  // Asks for the object to be freed at the end of the frame step; an object
  // asked for again keeps its place. Its place among the requests, from 1;
  // 0 for nullptr.
  int32_t RequestDestroy(TXGameObject* object);
  int32_t DestroyRequestCount() const { return int32_t(destroyRequests_.size()); }
  // 0 off, 1 replay, 2 record, 3 LAN.
  virtual void SetRecordMode(int32_t /*mode*/) {}
  // The LAN session state: 0 idle, 1 client, 2 hosting, 3 hosting and
  // locked.
  virtual uint8_t LanState() const { return 0; }
  // True while a lobby-server connection is in use.
  virtual bool IsPublicServerMode() const { return false; }
  // Ends the LAN session.
  virtual void TerminateLan() {}
  // The build version that recorded games and LAN peers compare.
  virtual void SetBuildVersion(const std::string& /*version*/) {}
  bool AllowStateExecution(TXStateMachine*, int) override { return true; }
  // Recorded and incoming actions cleared, per-frame processing off (before
  // a map is loaded or generated); RestoreProcessing puts the processing
  // back to its configured state.
  virtual void Reset() {}
  virtual void RestoreProcessing() {}
  // The record section of map files. The stand-in writes the empty
  // section: an empty tree node in binary form, the record clock (double
  // 0), 108 zero bytes and an action count of 0; its reader takes nothing
  // (the map file's reader goes on at the section's end marker). A replay
  // restarts its clock at 0.
  virtual void WriteRecordSection(TStream& stream);
  virtual void ReadRecordSection(TStream& /*stream*/, bool /*replay*/) {}
  // The LAN manager's game-start phase (0: no LAN game is being started or
  // played) and the local client's name.
  virtual int32_t LanGameStartPhase() const { return 0; }
  virtual std::string LanOwnClientName() const { return {}; }
  // Records a group member's track position (action kind 6: its points,
  // current index and mode), so that replays and peers move it alike. The
  // stand-in records nothing.
  virtual void RecordGroupMemberTrack(TXGameObject* /*member*/) {}
  // The gate of a rebuild of the group's formation grid (action kind 4):
  // true runs it now. The stand-in always runs it.
  virtual bool AllowGridRebuild(TXGroup* /*group*/) { return true; }
  // The gates of a group's stretch apply (action kind 5) and of its track
  // position changes: add (9), clear (10) and delete (11, with the index
  // asked for). True runs the change now; the stand-in always does.
  virtual bool AllowApplyStretch(TXGroup* /*group*/) { return true; }
  virtual bool AllowAddTrackPosition(TXGroup* /*group*/) { return true; }
  virtual bool AllowClearTrackPositions(TXGroup* /*group*/) { return true; }
  virtual bool AllowDeleteTrackPosition(TXGroup* /*group*/, int32_t /*index*/) { return true; }
  // The gates of a group's formation layouts: the immediate one (action
  // kind 2, with the formation pose and flags) and the one that keeps clear
  // of obstacles (kind 3). True runs the layout now; the stand-in always
  // does.
  virtual bool AllowGroupApply(TXGroup* /*group*/) { return true; }
  virtual bool AllowGroupApplyExt(TXGroup* /*group*/) { return true; }
  // The gate of a group's move order to target. route is the route the
  // order was handed (the track-node order's points), nullptr when the order
  // finds its own: a record or a peer must keep it with the order, or the
  // replayed move would search its own route and part ways. True runs the
  // order now; the stand-in always does.
  virtual bool AllowGroupSetPosition(TXGroup* /*group*/, const TVec3f& /*target*/,
                                     const std::vector<TVec3f>* /*route*/) {
    return true;
  }

 protected:
  // Frees the requested objects that still live, in request order, and
  // empties the requests.
  void FreeDestroyRequests();

 private:
  std::vector<int32_t> destroyRequests_;  // script handles of the objects
};

// "TXSoundManager": sound output.
class IXSoundManager : public TXProjectObject {
 public:
  ENGINE_CLASS(IXSoundManager)
  virtual void SetListener(TKRTBaseSceneObject* /*listener*/) {}
  // The per-frame step.
  virtual void ProgressSound(const TKRTProgressTimes& /*times*/) {}
  virtual bool HasGroupState(TKRTSoundVolumeGroup /*group*/, TKRTSoundPlayingMode /*mode*/) const { return false; }
  virtual void SetGroupState(TKRTSoundVolumeGroup /*group*/, TKRTSoundPlayingMode /*mode*/, bool /*on*/) {}
  // The sound manager's settings file (a name inside the game folder).
  virtual void LoadFromFile(const std::string& /*fileName*/) {}
  // Volumes, 0..1, of each group and the master volume; the base keeps
  // them, so the engine options survive without sound output.
  virtual float Volume(TKRTSoundVolumeGroup group) const { return volumes_[size_t(group)]; }
  virtual void SetVolume(TKRTSoundVolumeGroup group, float value) { volumes_[size_t(group)] = value; }
  virtual float MasterVolume() const { return masterVolume_; }
  virtual void SetMasterVolume(float value) { masterVolume_ = value; }

 private:
  std::array<float, 5> volumes_{1, 1, 1, 1, 1};
  float masterVolume_ = 1;
};

// "TXSoundLibraryCollection": the sound libraries, loaded from the library
// collection file (owned by the resource configuration). The stand-in has
// no libraries.
class IXSoundLibraryCollection : public TXProjectObject {
 public:
  ENGINE_CLASS(IXSoundLibraryCollection)
  // Replaces the libraries with those the file lists (a name inside the game
  // folder); a missing file leaves none.
  virtual void LoadFromFile(const std::string& /*fileName*/) {}
  virtual void Clear() {}
  virtual int32_t LibraryCount() const { return 0; }
  // The library whose name equals name ignoring ASCII case; nullptr when
  // there is none.
  virtual TComponent* FindLibrary(const std::string& /*name*/) const { return nullptr; }
  // Every sample of every library unloaded and no longer requested.
  virtual void UnloadAll() {}
  // The samples a map asked for: how many, and loading them (every sample's
  // loaded state := its requested state); progress gets the samples done.
  virtual int32_t SampleCount() const { return 0; }
  virtual void LoadRequested(const std::function<void(int32_t done, int32_t total)>& /*progress*/) {}
};

// "TXAmbientThreadCollection": the map's ambient sound sequences.
class IXAmbientSound : public TXProjectObject {
 public:
  ENGINE_CLASS(IXAmbientSound)
  virtual void SetCamera(TKRTBaseSceneObject* /*camera*/) {}
  // Every sequence moves on by deltaTime seconds.
  virtual void Advance(double /*deltaTime*/) {}
  // Stops and deletes every sequence.
  virtual void Clear() {}
  // Its part of the map section (the stand-in has none).
  virtual void WriteToStream(TStream& /*stream*/) {}
  virtual void ReadFromStream(TStream& /*stream*/) {}
};

// "TXWallConstructor": castle walls.
class IXWallConstructor : public TXProjectObject {
 public:
  ENGINE_CLASS(IXWallConstructor)
  virtual void SetPlayers(TXPlayers* /*players*/) {}
  // Its castle collection: emptied, then castle types and their
  // variations from files.
  virtual void ClearCastles() {}
  virtual void LoadCastleTypes(const std::string& /*fileName*/) {}
  virtual void LoadCastleVariations(const std::string& /*fileName*/) {}
  // The editor's next wall point (world frame); False when the wall under
  // construction does not take it.
  virtual bool TakePoint(const TVec3f& /*point*/) { return false; }
  // A new wall starts at the point.
  virtual void StartWall(const TVec3f& /*point*/) {}
  // Its section of map files (its own layout; the stand-in has none).
  virtual void WriteToStream(TStream& /*stream*/) {}
  virtual void ReadFromStream(TStream& /*stream*/) {}
};

// "TXPatternCollection": the terrain patterns that the editor and the map
// generator stamp onto the map (owned by the resource configuration).
class IXPatternCollection : public TXProjectObject {
 public:
  ENGINE_CLASS(IXPatternCollection)
  // The grid files' folder and extension (the resource keys
  // "PatternRootDir" and "PatternRootExt").
  virtual void SetPatternRoot(const std::string& /*folder*/, const std::string& /*extension*/) {}
  // Appends the patterns of the description file (a name inside the game
  // folder).
  virtual void LoadFromFile(const std::string& /*fileName*/) {}
  // Every pattern goes.
  virtual void Clear() {}
  // Every pattern's grid (grids) and objects and decals (objects), loaded
  // or dropped.
  virtual void LoadPatterns(bool /*grids*/, bool /*objects*/) {}
  virtual void UnloadPatterns(bool /*grids*/, bool /*objects*/) {}
  // The first pattern of that name (ASCII case ignored): its width and
  // depth in cells and its own angle in degrees. False when there is none.
  virtual bool FindPattern(const std::string& /*name*/, int32_t& /*width*/, int32_t& /*depth*/,
                           float& /*angle*/) const {
    return false;
  }
  // Stamps the named pattern at (x, z) turned by angle (radians); its
  // objects are made for player. The group form also puts the objects made
  // into a new group of the player.
  virtual void Stand(const std::string& /*name*/, TXPlayer* /*player*/, bool /*fromEditor*/, float /*angle*/,
                     float /*x*/, float /*z*/) {}
  virtual void StandAsGroup(const std::string& /*name*/, TXPlayer* /*player*/, bool /*fromEditor*/, float /*angle*/,
                            float /*x*/, float /*z*/) {}
};

// "TXMapGenerator": the random map generator.
class IXMapGenerator : public TXProjectObject {
 public:
  ENGINE_CLASS(IXMapGenerator)
  // Its global parameters, local parameters and map cover files.
  virtual void LoadGlobalParams(const std::string& /*fileName*/) {}
  virtual void LoadLocalParams(const std::string& /*fileName*/) {}
  virtual void LoadMapCover(const std::string& /*fileName*/) {}

  // What a map generation drives (the stand-in leaves the new empty map).
  // The progress event gets the generation's percentage.
  virtual void SetProgressEvent(std::function<void(int32_t percent)> /*event*/) {}
  // Empty when a map of width x height cells, with the border ring when
  // border is set and cells coarse cells a side, may be generated; else why
  // not (the project then refuses the request and changes nothing).
  virtual std::string CheckRequest(int32_t /*width*/, int32_t /*height*/, bool /*border*/, int32_t /*cells*/) const {
    return {};
  }
  // Its zone and parameter tables made anew.
  virtual void InitTables() {}
  // The climatic zone of that name becomes current, and the preset of
  // that name of the zone's local presets.
  virtual void SelectZone(const std::string& /*name*/) {}
  virtual void SelectPreset(const std::string& /*name*/) {}
  // The global parameters' cell count; setting it rebuilds the cell
  // tables.
  virtual int32_t CellCount() const { return 5; }
  virtual void SetCellCount(int32_t /*count*/) {}
  // The castle type (empty: no castles) and the random key.
  virtual void SetCastleTypeName(const std::string& /*name*/) {}
  virtual void SetRandomKey(int64_t /*key*/) {}
  virtual void AssignCellTerrainTypes() {}
  virtual void Generate(const std::string& /*lightPatternName*/, bool /*updateHorizon*/) {}
  // The player and race names of the global parameters.
  virtual std::string PlayerName() const { return {}; }
  virtual std::string RaceName() const { return {}; }
};

// "TXGlobalMapGenerator": the global map scheme generator.
class IXGlobalMapGenerator : public TXProjectObject {
 public:
  ENGINE_CLASS(IXGlobalMapGenerator)
  virtual void LoadSettings(const std::string& /*fileName*/) {}
};

// "TXDecalSetManager": decal sets and river decal sets.
class IXDecalSetManager : public TXProjectObject {
 public:
  ENGINE_CLASS(IXDecalSetManager)
  virtual void LoadDecalSetList(const std::string& /*fileName*/) {}
  virtual void LoadRiverDecalSetList(const std::string& /*fileName*/) {}
};

// The ground height at world point (x, z).
using TXGroundHeightEvent = std::function<float(float x, float z)>;

// "TXPFXCollection": the library of named effect managers (owned by the
// resource configuration).
class IXPFXCollection : public TXProjectObject {
 public:
  ENGINE_CLASS(IXPFXCollection)
  // The renderers in the order Perlin, fire, tracer, thor, fountain, trail,
  // atmosphere, sprite, animated sprite (entries may be nullptr).
  using TRenderers = std::array<TKRTBaseSceneObject*, 9>;
  virtual void SetCadencer(TKRTCadencer* /*cadencer*/) {}
  virtual void SetRayCastHeight(TXGroundHeightEvent /*height*/) {}
  virtual void SetRenderers(const TRenderers& /*renderers*/) {}
  // The holder of the effects' material library (the resource
  // configuration's); nullptr lets it go.
  virtual void SetMaterialInterface(TXMaterialLibraryInterface* /*holder*/) {}
  virtual void LoadFromFile(const std::string& /*fileName*/) {}
  // Every effect manager goes.
  virtual void Clear() {}
  // The tracer managers drop their live tracers (before a map changes).
  virtual void DropLiveTracers() {}
  // Whether effects play (the engine option "PFX"); the base keeps it.
  virtual bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool value) { enabled_ = value; }

 private:
  bool enabled_ = true;
};

// "TXPFXSourceLibrary": the named effect templates (owned by the resource
// configuration), each naming a manager of the effect collection.
class IXPFXSourceLibrary : public TXProjectObject {
 public:
  ENGINE_CLASS(IXPFXSourceLibrary)
  // The collection whose managers the templates name; nullptr lets it go.
  virtual void SetPFXCollection(IXPFXCollection* /*collection*/) {}
  virtual void LoadFromFile(const std::string& /*fileName*/) {}
  // Every template goes.
  virtual void Clear() {}
};

// "TPathDataThread": the world's path-search thread.
class IXPathThread : public TXProjectObject {
 public:
  ENGINE_CLASS(IXPathThread)
  // The world whose path jobs it runs (the map's); nullptr lets it go.
  virtual void SetWorld(TXWorld* world) { (void)world; }
  virtual int32_t PendingJobCount() const { return 0; }
  // Drops every pending job.
  virtual void SafeClean() {}
  virtual void Suspend() {}
  virtual void Resume() {}
};

// "TXGuiResources": the GUI's collections that the resource configuration
// owns for the whole run: the button definitions with the material library
// they draw with, the bitmap fonts, the wide (outline) fonts and the mouse
// cursors. The stand-in holds none and loads nothing.
class IXGuiResources : public TXProjectObject {
 public:
  ENGINE_CLASS(IXGuiResources)
  // The button definitions file and the file of their material library
  // (whole names that exist; the resource configuration checks them).
  virtual void LoadButtonCollection(const std::string& /*fileName*/) {}
  virtual void LoadButtonMaterials(const std::string& /*fileName*/) {}
  // The bitmap and the wide font lists (whole names that exist).
  virtual void LoadFontCollection(const std::string& /*fileName*/) {}
  virtual void LoadWideFontCollection(const std::string& /*fileName*/) {}
  // The cursor list (a whole name that exists); the cursor layer shows it.
  virtual void LoadCursors(const std::string& /*fileName*/) {}
  // The list of loading screens (a whole name that exists); an entry's
  // definition file by index (empty outside the list) and an entry's index
  // by name, case ignored (-1 when none).
  virtual void LoadProgressBars(const std::string& /*fileName*/) {}
  virtual std::string ProgressBarFileName(int32_t /*index*/) const { return {}; }
  virtual int32_t ProgressBarIndexOfName(const std::string& /*name*/) const { return -1; }
  // The characters the wide fonts build when their definitions leave the
  // range ends negative: those of the wide text table.
  virtual void SetWideFontRange(int32_t /*first*/, int32_t /*last*/) {}
  // The font of the bitmap font list's first item; nullptr when the list
  // is empty. Valid until the list loads again or is cleared.
  virtual TKRTCustomBitmapFont* FirstBitmapFont() const { return nullptr; }
  // Every definition, material and font goes.
  virtual void Clear() {}
  // The GL textures of the materials are freed (they load again on use).
  virtual void UnloadTextures() {}
};

}  // namespace engine
