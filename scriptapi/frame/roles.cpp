/*
 * Turns the interface and base pointers handed out by game objects, players, the project and the
 * script host into the concrete engine classes the script rows work with. A lookup reads the
 * current holder, narrows the result with dynamic_cast and gives a null pointer when the part is
 * absent or of another class, so callers test the result before using it. Three routes lead in:
 * from an object the caller already holds, from the bound project, and from the script host.
 * Nothing is cached or owned here, so a pointer is good only while its holder keeps that part.
 */
#include "scriptapi/frame/roles.h"

#include "effects/collection/pfxcollection.h"
#include "effects/collection/pfxlibrary.h"
#include "effects/core/fxfamily.h"
#include "environment/environment.h"
#include "environment/lightpatterns.h"
#include "environment/rendertree.h"
#include "gui/cursors/cursors.h"
#include "gui/guiresources.h"
#include "gui/minimap/minimap.h"
#include "gui/overlays/groupdataviewer.h"
#include "gui/progress/progressbar.h"
#include "gui/root/basecontrol.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "mapgen/globalmap/projectdecalsets.h"
#include "mapgen/patterns/patterns.h"
#include "movement/brush/stretchbrush.h"
#include "movement/collision/gridcollision.h"
#include "movement/groups/group.h"
#include "movement/path/paththread.h"
#include "movement/stretch/formationlogics.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/stretch/stretchlines.h"
#include "movement/track/trackpoint.h"
#include "net/lan/lan.h"
#include "net/lan/lanmanager.h"
#include "net/record/recordmanager.h"
#include "objects/gameobject.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "script/triggers.h"
#include "scriptapi/frame/owners.h"
#include "sound/core/soundlibrary.h"
#include "sound/map/ambientthreads.h"
#include "sound/settings/soundsettings.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/decals/decal.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/worldviews.h"
#include "terrain/terrain.h"

namespace engine::scriptapi {

namespace frame_roles {
namespace {

// The part that `part` gives of the bound project, as R; none without a
// project or where another class fills the role.
template <class R, class F>
R* OfBound(F&& part) {
  // The project is fetched anew on each call, so a rebinding shows at once. The part is handed a
  // project that exists and must itself give a pointer to a polymorphic type, null allowed.
  TXProject* project = BoundProject();
  return project ? dynamic_cast<R*>(part(*project)) : nullptr;
}

}  // namespace
}  // namespace frame_roles

// ---------------------------------------------------------------------------
// A game object's

TXMovingTrackPoint* HeldTrack(const TXGameObject& object) {
  // A plain read that creates nothing. The result may be the default track shared with other
  // objects, so it suits queries such as EndPointsCount, not edits meant for one object.
  return dynamic_cast<TXMovingTrackPoint*>(object.TrackPoint());
}
// May give the object a track it did not have, hence the non-const parameter. Group rows that set
// the point index or clear points come through here, so that they do not alter the shared default
// track.
TXMovingTrackPoint* OwnTrack(TXGameObject& object) {
  return dynamic_cast<TXMovingTrackPoint*>(object.MakeOwnTrackPoint());
}
TXPlayer* PlayerOf(const TXGameObject& object) { return dynamic_cast<TXPlayer*>(object.GetGamePlayer()); }
TXGroup* GroupOf(const TXGameObject& object) { return dynamic_cast<TXGroup*>(object.Group); }
// Casts the group member directly, so a member of a group that is not a TXFormationGroup has a
// group from GroupOf and none here.
TXFormationGroup* FormationGroupOf(const TXGameObject& object) { return dynamic_cast<TXFormationGroup*>(object.Group); }
// The same narrowing for a caller that already holds the group; a null group passes through as
// null.
TXFormationGroup* AsFormationGroup(TXGroup* group) { return dynamic_cast<TXFormationGroup*>(group); }
TXDecal* DecalOf(const TXGameObject& object) { return dynamic_cast<TXDecal*>(object.Decal()); }
TXTerrain* TerrainUnder(const TXGameObject& object) { return dynamic_cast<TXTerrain*>(object.GetGround()); }
// Needed for what TXSpaceChild itself offers. A caller content with the slot interface can use
// GetSpaceSlot directly, as the collision detection row does.
TXSpaceChild* SpaceEntryOf(const TXGameObject& object) { return dynamic_cast<TXSpaceChild*>(object.GetSpaceSlot()); }
TXGridCollisionInterface* AsGridInterface(TXCollisionInterface* collision) {
  return dynamic_cast<TXGridCollisionInterface*>(collision);
}
TXCastleWallCell* AsCastleWallCell(IXWallCell* cell) { return dynamic_cast<TXCastleWallCell*>(cell); }

// The group test comes first and the first match decides. A null target fails both casts and gives
// 0, the same answer as an object of an unrelated class.
int32_t StateTargetKind(const TObject* target) {
  if (dynamic_cast<const TXGroup*>(target)) return 1;
  if (dynamic_cast<const TXGameObject*>(target)) return 2;
  return 0;
}

// ---------------------------------------------------------------------------
// A player's and the game manager's

TXStretchGroupCollection* StretchGroupsOf(TXPlayer& player) {
  // The getter gives a reference, and its address is taken on purpose: a failed pointer cast
  // yields null, while a failed reference cast would throw std::bad_cast. The other casts below
  // that take an address rely on the same rule.
  return dynamic_cast<TXStretchGroupCollection*>(&player.StretchGroups());
}
TXStretchGroupCollection* UserStretchGroupsOf(TXGameManager& manager) {
  return dynamic_cast<TXStretchGroupCollection*>(&manager.UserStretchGroups());
}
TXStretchBrush* StretchBrushOf(const TXGameManager& manager) {
  return dynamic_cast<TXStretchBrush*>(manager.StretchBrush());
}

// ---------------------------------------------------------------------------
// The players'

TXFormationLogicBase* FormationLogicOf(TXPlayers& players, TXFormationLogicKind kind) {
  return dynamic_cast<TXFormationLogicBase*>(&players.FormationLogic(kind));
}
// Fixes the kind to flkPoint and narrows further than FormationLogicOf, to the class that fills
// that kind. It is none if another logic is installed there.
TXFormationLogicPoint* PointLogicOf(TXPlayers& players) {
  return dynamic_cast<TXFormationLogicPoint*>(&players.FormationLogic(TXFormationLogicKind::flkPoint));
}
TXStretchLogicLinesCollection* StretchLogicLinesOf(TXPlayers& players) {
  return dynamic_cast<TXStretchLogicLinesCollection*>(&players.StretchLogicLines());
}
// Reaches the constructor through the players' host, so it works without a bound project. The
// overload taking a project asks the project itself; the argument type picks between them.
TXWallConstructor* WallConstructorOf(TXPlayers& players) {
  IXPlayersHost* host = players.Host();
  // Two absences end in null here: players with no host, and a host whose constructor is null or
  // of another class.
  return host ? dynamic_cast<TXWallConstructor*>(host->WallConstructor()) : nullptr;
}

// ---------------------------------------------------------------------------
// The GUI root's

TXMiniMap* MiniMapOf(TXBaseControl& root) { return dynamic_cast<TXMiniMap*>(root.MiniMap()); }

// ---------------------------------------------------------------------------
// The project's

TXRecordManager* RecordManagerOf(const TXProject& project) {
  return dynamic_cast<TXRecordManager*>(project.RecordManager());
}
TXTerrainBorders* TerrainBordersOf(const TXProject& project) {
  return dynamic_cast<TXTerrainBorders*>(project.RenderTree().TerrainBorders());
}
TXHorizonRender* HorizonOf(const TXProject& project) {
  return dynamic_cast<TXHorizonRender*>(project.RenderTree().HorizonRender());
}
TXGlobalMapGenerator* GlobalMapGeneratorOf(const TXProject& project) {
  return dynamic_cast<TXGlobalMapGenerator*>(&project.GlobalMapGen());
}
TXMapGenerator* MapGeneratorOf(const TXProject& project) { return dynamic_cast<TXMapGenerator*>(&project.MapGen()); }
TXPFXCollection* PFXCollectionOf(const TXProject& project) {
  return dynamic_cast<TXPFXCollection*>(&project.Resource().PFXCollection());
}
TXWallConstructor* WallConstructorOf(const TXProject& project) {
  return dynamic_cast<TXWallConstructor*>(&project.WallConstructor());
}
TXCamera* CameraOf(const TXProject& project) { return dynamic_cast<TXCamera*>(project.Camera()); }
TXCameraList* CameraListOf(const TXProject& project) { return dynamic_cast<TXCameraList*>(project.CameraList()); }
TXProjectDecalSetManager* DecalSetManagerOf(const TXProject& project) {
  return dynamic_cast<TXProjectDecalSetManager*>(&project.DecalSetManager());
}
TXGroupDataViewer* GroupDataViewerOf(const TXProject& project) {
  return dynamic_cast<TXGroupDataViewer*>(project.RenderTree().GroupDataViewer());
}
TXGuiResources* GuiResourcesOf(const TXProject& project) {
  return dynamic_cast<TXGuiResources*>(&project.Resource().GuiResources());
}
// The target is an interface, so a terrain qualifies by implementing it and need not be a
// TXTerrain, unlike in TerrainUnder.
IXTerrainGround* TerrainGroundOf(const TXProject& project) { return dynamic_cast<IXTerrainGround*>(project.Terrain()); }
TPathDataThread* PathThreadOf(TXMap& map) { return dynamic_cast<TPathDataThread*>(&map.PathThread()); }

// ---------------------------------------------------------------------------
// The bound project's

TXRecordManager* BoundRecordManager() {
  // The bound forms that have a project form above check for a project and then delegate, which
  // keeps the cast in one place. Those without one go through OfBound.
  const TXProject* project = BoundProject();
  return project ? RecordManagerOf(*project) : nullptr;
}
TXTerrainBorders* BoundTerrainBorders() {
  const TXProject* project = BoundProject();
  return project ? TerrainBordersOf(*project) : nullptr;
}
TXGlobalMapGenerator* BoundGlobalMapGenerator() {
  const TXProject* project = BoundProject();
  return project ? GlobalMapGeneratorOf(*project) : nullptr;
}
TXWallConstructor* BoundWallConstructor() {
  const TXProject* project = BoundProject();
  return project ? WallConstructorOf(*project) : nullptr;
}
TXCamera* BoundCamera() {
  const TXProject* project = BoundProject();
  return project ? CameraOf(*project) : nullptr;
}
TXCameraList* BoundCameraList() {
  const TXProject* project = BoundProject();
  return project ? CameraListOf(*project) : nullptr;
}
TXGroupDataViewer* BoundGroupDataViewer() {
  const TXProject* project = BoundProject();
  return project ? GroupDataViewerOf(*project) : nullptr;
}
TXSoundManager* BoundSoundManager() {
  return frame_roles::OfBound<TXSoundManager>([](TXProject& p) { return &p.SoundManager(); });
}
TXSoundLibraryCollection* BoundSoundLibraries() {
  return frame_roles::OfBound<TXSoundLibraryCollection>(
      [](TXProject& p) { return &p.Resource().SoundLibraryCollection(); });
}
// The map and its ambient sound are reached through references, so the project is the one link
// tested before the cast.
TXAmbientThreadCollection* BoundAmbientThreads() {
  return frame_roles::OfBound<TXAmbientThreadCollection>([](TXProject& p) { return &p.Map().AmbientSound(); });
}
// The progress bar comes as a pointer and may be null; the cast in OfBound passes that on as none.
TXProgressBar* BoundProgressBar() {
  return frame_roles::OfBound<TXProgressBar>([](TXProject& p) { return p.RenderTree().ProgressBar(); });
}
TXCursorLayer* BoundCursorLayer() {
  return frame_roles::OfBound<TXCursorLayer>([](TXProject& p) { return p.CursorLayer(); });
}
TXPFXSourceLibrary* BoundPFXSourceLibrary() {
  return frame_roles::OfBound<TXPFXSourceLibrary>([](TXProject& p) { return &p.Resource().PFXSourceLibrary(); });
}
TXPatternCollection* BoundPatternCollection() {
  return frame_roles::OfBound<TXPatternCollection>([](TXProject& p) { return &p.PatternCollection(); });
}
TXPFXRenderer* AsPFXRenderer(TKRTBaseSceneObject* renderer) { return dynamic_cast<TXPFXRenderer*>(renderer); }

// ---------------------------------------------------------------------------
// The script host's

TXLan* BoundLan() {
  // Existence is tested before the host is asked for. This goes by the link bound to the host and
  // not by BoundProject, so it does not depend on a project being bound there.
  IScriptProjectLink* link = DMScriptInstanceExists() ? DMScriptInstance().GetProject() : nullptr;
  // The LAN object is looked for in the link's record manager slot. A record manager that is not
  // also a TXLan gives none.
  return link ? dynamic_cast<TXLan*>(link->RecordManager()) : nullptr;
}
// Needs no checks of its own, since casting the null from BoundLan gives null. The object must
// pass both casts.
TXLanManager* BoundLanManager() { return dynamic_cast<TXLanManager*>(BoundLan()); }
// Read from the script host, so it can answer when no project is bound.
TXEnvironment* BoundEnvironment() {
  return DMScriptInstanceExists() ? dynamic_cast<TXEnvironment*>(DMScriptInstance().GetEnvironment()) : nullptr;
}
// Builds on BoundEnvironment, so a missing host, a missing environment or one of another class has
// already become null before the patterns are read.
TXLightPatterns* BoundLightPatterns() {
  TXEnvironment* environment = BoundEnvironment();
  return environment ? dynamic_cast<TXLightPatterns*>(environment->LightPatterns()) : nullptr;
}
TXCameraTrackList* BoundCameraTracks() {
  return DMScriptInstanceExists() ? dynamic_cast<TXCameraTrackList*>(DMScriptInstance().GetCameraTrackList()) : nullptr;
}
TXTriggerManager* BoundTriggerManager() {
  return DMScriptInstanceExists() ? dynamic_cast<TXTriggerManager*>(DMScriptInstance().GetTriggerManager()) : nullptr;
}

}  // namespace engine::scriptapi
