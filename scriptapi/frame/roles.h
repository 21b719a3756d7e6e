// The roles scripts reach through interfaces of the lower layers, as the
// classes that fill them in the engine: a game object's track, player,
// group and decal; the project's record manager, LAN object, cameras,
// sound, GUI screens, libraries and generators; the render tree's borders
// and horizon. Each is cast here once, and every family asks here; a role
// filled by another class (a test's stand-in) answers none.
//
// Sections: a game object's | a player's and the game manager's | the
// players' | the GUI root's | the project's | the bound project's | the
// script host's
#pragma once

#include <cstdint>

namespace engine {
enum class TXFormationLogicKind : uint8_t;
class IXTerrainGround;
class IXWallCell;
class TXBaseControl;
class TXCastleWallCell;
class TXCollisionInterface;
class TXFormationLogicBase;
class TXFormationLogicPoint;
class TXGridCollisionInterface;
class TXMiniMap;
class TXPlayers;
class TXSpaceChild;
class TXStretchLogicLinesCollection;
class TKRTBaseSceneObject;
class TObject;
class TXAmbientThreadCollection;
class TXCamera;
class TXCameraList;
class TXCameraTrackList;
class TXCursorLayer;
class TXDecal;
class TXEnvironment;
class TXFormationGroup;
class TXGameManager;
class TXGameObject;
class TXGlobalMapGenerator;
class TXGroup;
class TXGroupDataViewer;
class TXGuiResources;
class TXHorizonRender;
class TXLan;
class TXLanManager;
class TXLightPatterns;
class TXMap;
class TXMapGenerator;
class TXMovingTrackPoint;
class TXPFXCollection;
class TXPFXRenderer;
class TXPFXSourceLibrary;
class TXPatternCollection;
class TXPlayer;
class TXProgressBar;
class TXProject;
class TXProjectDecalSetManager;
class TXRecordManager;
class TXSoundLibraryCollection;
class TXSoundManager;
class TXStretchBrush;
class TXStretchGroupCollection;
class TXTerrain;
class TXTerrainBorders;
class TXTriggerManager;
class TXWallConstructor;
class TPathDataThread;
}  // namespace engine

namespace engine::scriptapi {

// ---------------------------------------------------------------------------
// A game object's

// The track the object holds now (its own or the shared default one);
// none when the movement layer is not installed.
TXMovingTrackPoint* HeldTrack(const TXGameObject& object);
// The object's own track, made like the default one on first use.
TXMovingTrackPoint* OwnTrack(TXGameObject& object);
// The player the object belongs to; none for a world object without one.
TXPlayer* PlayerOf(const TXGameObject& object);
// The group the object is a member of, and the same as a moving group.
TXGroup* GroupOf(const TXGameObject& object);
TXFormationGroup* FormationGroupOf(const TXGameObject& object);
// A group as a moving group.
TXFormationGroup* AsFormationGroup(TXGroup* group);
// The decal the object carries under it.
TXDecal* DecalOf(const TXGameObject& object);
// The terrain the object stands on.
TXTerrain* TerrainUnder(const TXGameObject& object);
// A world object's entry in the space partition.
TXSpaceChild* SpaceEntryOf(const TXGameObject& object);
// A collision interface as the world grid's (the one that searches paths).
TXGridCollisionInterface* AsGridInterface(TXCollisionInterface* collision);
// A track's wall cell as a castle's.
TXCastleWallCell* AsCastleWallCell(IXWallCell* cell);

// What a state's target object is: 1 a group, 2 a game object, 0 anything
// else or none.
int32_t StateTargetKind(const TObject* target);

// ---------------------------------------------------------------------------
// A player's and the game manager's

TXStretchGroupCollection* StretchGroupsOf(TXPlayer& player);
TXStretchGroupCollection* UserStretchGroupsOf(TXGameManager& manager);
// The brush the user drags a stretch formation with.
TXStretchBrush* StretchBrushOf(const TXGameManager& manager);

// ---------------------------------------------------------------------------
// The players' (a test binds players without a project)

TXFormationLogicBase* FormationLogicOf(TXPlayers& players, TXFormationLogicKind kind);
TXFormationLogicPoint* PointLogicOf(TXPlayers& players);
TXStretchLogicLinesCollection* StretchLogicLinesOf(TXPlayers& players);
TXWallConstructor* WallConstructorOf(TXPlayers& players);

// ---------------------------------------------------------------------------
// The GUI root's

TXMiniMap* MiniMapOf(TXBaseControl& root);

// ---------------------------------------------------------------------------
// The project's

TXRecordManager* RecordManagerOf(const TXProject& project);
TXTerrainBorders* TerrainBordersOf(const TXProject& project);
TXHorizonRender* HorizonOf(const TXProject& project);
TXGlobalMapGenerator* GlobalMapGeneratorOf(const TXProject& project);
TXMapGenerator* MapGeneratorOf(const TXProject& project);
// The resources' particle-effect collection.
TXPFXCollection* PFXCollectionOf(const TXProject& project);
TXWallConstructor* WallConstructorOf(const TXProject& project);
TXCamera* CameraOf(const TXProject& project);
TXCameraList* CameraListOf(const TXProject& project);
TXProjectDecalSetManager* DecalSetManagerOf(const TXProject& project);
TXGroupDataViewer* GroupDataViewerOf(const TXProject& project);
TXGuiResources* GuiResourcesOf(const TXProject& project);
// The terrain as the ground rays are cast on.
IXTerrainGround* TerrainGroundOf(const TXProject& project);
// The map's path thread.
TPathDataThread* PathThreadOf(TXMap& map);

// ---------------------------------------------------------------------------
// The bound project's: none without one

TXRecordManager* BoundRecordManager();
TXTerrainBorders* BoundTerrainBorders();
TXGlobalMapGenerator* BoundGlobalMapGenerator();
TXWallConstructor* BoundWallConstructor();
TXCamera* BoundCamera();
TXCameraList* BoundCameraList();
TXSoundManager* BoundSoundManager();
TXSoundLibraryCollection* BoundSoundLibraries();
TXAmbientThreadCollection* BoundAmbientThreads();
TXProgressBar* BoundProgressBar();
TXCursorLayer* BoundCursorLayer();
TXGroupDataViewer* BoundGroupDataViewer();
TXPFXSourceLibrary* BoundPFXSourceLibrary();
TXPatternCollection* BoundPatternCollection();
// The tracer renderer of the render tree.
TXPFXRenderer* AsPFXRenderer(TKRTBaseSceneObject* renderer);

// ---------------------------------------------------------------------------
// The script host's parts of the project: none without them

// The LAN object of the project link bound to the host, and the same as
// the session manager.
TXLan* BoundLan();
TXLanManager* BoundLanManager();
TXEnvironment* BoundEnvironment();
TXLightPatterns* BoundLightPatterns();
TXCameraTrackList* BoundCameraTracks();
TXTriggerManager* BoundTriggerManager();

}  // namespace engine::scriptapi
