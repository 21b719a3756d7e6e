// The roles scripts reach through interfaces of the lower layers, as the
// classes that fill them in the engine: a game object's track, the
// project's record manager and LAN object, the render tree's borders and
// horizon, the global map generator. Each is cast here once; a role filled
// by another class (a test's stand-in) answers none.
#pragma once

namespace engine {
class TXGameObject;
class TXGlobalMapGenerator;
class TXHorizonRender;
class TXLan;
class TXMovingTrackPoint;
class TXProject;
class TXRecordManager;
class TXTerrainBorders;
}  // namespace engine

namespace engine::scriptapi {

// The track the object holds now (its own or the shared default one);
// none when the movement layer is not installed.
TXMovingTrackPoint* HeldTrack(const TXGameObject& object);
// The object's own track, made like the default one on first use.
TXMovingTrackPoint* OwnTrack(TXGameObject& object);

TXRecordManager* RecordManagerOf(const TXProject& project);
TXTerrainBorders* TerrainBordersOf(const TXProject& project);
TXHorizonRender* HorizonOf(const TXProject& project);
TXGlobalMapGenerator* GlobalMapGeneratorOf(const TXProject& project);

// The same of the project bound to the host; none without one.
TXRecordManager* BoundRecordManager();
TXTerrainBorders* BoundTerrainBorders();
TXGlobalMapGenerator* BoundGlobalMapGenerator();
// The LAN object of the project link bound to the host.
TXLan* BoundLan();

}  // namespace engine::scriptapi
