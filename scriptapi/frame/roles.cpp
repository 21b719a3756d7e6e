#include "scriptapi/frame/roles.h"

#include "environment/rendertree.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "movement/track/trackpoint.h"
#include "net/lan/lan.h"
#include "net/record/recordmanager.h"
#include "objects/gameobject.h"
#include "project/project.h"
#include "scriptapi/frame/owners.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"

namespace engine::scriptapi {

TXMovingTrackPoint* HeldTrack(const TXGameObject& object) {
  return dynamic_cast<TXMovingTrackPoint*>(object.TrackPoint());
}
TXMovingTrackPoint* OwnTrack(TXGameObject& object) {
  return dynamic_cast<TXMovingTrackPoint*>(object.MakeOwnTrackPoint());
}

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

TXRecordManager* BoundRecordManager() {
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

TXLan* BoundLan() {
  IScriptProjectLink* link = DMScriptInstanceExists() ? DMScriptInstance().GetProject() : nullptr;
  return link ? dynamic_cast<TXLan*>(link->RecordManager()) : nullptr;
}

}  // namespace engine::scriptapi
