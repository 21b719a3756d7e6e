// The hosts the project fills for its topics (projecthosts_internal.h).
//
// Sections: the players' host | the camera's host | the map's host
#include <memory>
#include <string>

#include "base/classes/typecast.h"
#include "environment/rendertree.h"
#include "objects/gameobject.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/projecthosts_internal.h"
#include "project/resource.h"
#include "terrain/space/worldviews.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// The players' host

class TXProjectPlayersHost : public IXPlayersHost {
 public:
  // The host keeps nothing but this pointer and asks the project again on every call, so a caller
  // sees the map, scene and managers as they are at that moment. The project must not be null and
  // must outlive the host, because the calls below go through the pointer without a test.
  explicit TXProjectPlayersHost(TXProject* project) : project_(project) {}
  TXRaces* Races() const override { return &project_->Resource().Races(); }
  IXWallConstructor* WallConstructor() const override { return &project_->WallConstructor(); }
  TXDecalManager* DecalManager() const override { return &project_->Map().DecalManager(); }
  TXAnimationsLibrary* AnimationsLibrary() const override { return &project_->Resource().AnimationsLibrary(); }
  TXMaterialLibraryInterfaceCollection* MaterialLibraries() const override {
    return &project_->Resource().MaterialLibraryInterfaceCollection();
  }
  TXSpacePartition* SpacePartition() const override { return project_->SpacePartition(); }
  TXDateTimeManager* DateTimeManager() const override { return project_->DateTimeManager(); }
  TXWorld* World() const override { return &project_->Map().World(); }
  TXProjectMode Mode() const override { return project_->Mode(); }
  // Without a record manager there is no LAN session, so the pointer is tested before its state is
  // read.
  bool InLanSession() const override { return project_->RecordManager() && project_->RecordManager()->LanState() != 0; }
  // The game manager lets go of a player that goes and of an object that
  // leaves its player; so does the editor's selection of the object.
  void PlayerDeleted(TXPlayer* player) override {
    // The game manager may not exist, and only a player that is the current one is let go: when
    // another player is deleted, the current player stays. The reset keeps the manager from
    // pointing at a player that is gone.
    TXGameManager* manager = project_->GameManagerIfAny();
    if (manager && manager->Player() == player) manager->SetPlayer(nullptr);
  }
  // The two selections belong to separate managers, and either may be absent, so each is tested on
  // its own. An object can be in both, hence no early return after the first.
  void GameObjectDetached(TXGameObject* object) override {
    if (TXGameManager* manager = project_->GameManagerIfAny()) manager->PickedObjects().RemoveObject(object);
    if (TXEditManager* editor = project_->EditManagerIfAny()) editor->PickedObjects().Remove(object);
  }
  TKRTScene* Scene() const override { return &project_->Scene(); }
  void ApplyCameraPreset(const std::string& name) override {
    // The project hands out its camera list as a general scene object, so the cast finds the real
    // class. With no list, or an object of another class, the preset is skipped without a message.
    if (auto* cameras = dynamic_cast<TXCameraList*>(project_->CameraList())) cameras->ApplyCameraInfoByName(name);
  }
  void PlayCameraTrack(const std::string& name) override {
    if (TXCameraTrackList* tracks = project_->CameraTrackList()) tracks->PlayTrack(name);
  }
  IXGameGround* Ground() const override { return CachedCast<IXGameGround>(project_->Terrain()); }
  // Out of the AI regions and the game manager's selection.
  void GroupFreed(TXGroup* group) override {
    // The AI regions are told whether or not a game manager exists, so this comes before the
    // manager is looked up.
    project_->Map().AIRegionManager().GroupFreed(group);
    TXGameManager* manager = project_->GameManagerIfAny();
    if (manager && manager->PickedObjects().Contains(group)) manager->PickedObjects().RemoveObject(group);
  }
  // Only the AI regions hear of a leaving member here. The selections are handled by
  // GameObjectDetached, which is a separate call.
  void GroupMemberLeaves(TXGameObject* object) override {
    project_->Map().AIRegionManager().GroupObjectRemoved(object);
  }
  double NewTime() const override { return project_->NewTime; }
  IXRecordManager* RecordManager() const override { return project_->RecordManager(); }
  // Runs the same trace as PickObjectOnRay and drops the point, for callers that only want the
  // object.
  TXGameObject* PickObjectOnSegment(const TVec3f& from, const TVec3f& to) const override {
    TVec3f hit;
    return PickObjectOnRay(from, to, hit);
  }
  TXGameObject* PickObjectOnRay(const TVec3f& from, const TVec3f& to, TVec3f& hit) const override {
    // The end of the segment stands for "nothing was hit", so the result is defined even when
    // there is no game manager to trace with.
    hit = to;
    TXGameManager* manager = project_->GameManagerIfAny();
    if (!manager) return nullptr;
    TObject* object = nullptr;
    // The trace gets hit as its output and may have changed it on a miss, so the end point is put
    // back. With to at (0, 0, 0) and nothing in the way, hit comes out as (0, 0, 0) and the object
    // as null.
    if (!manager->RayTraceGameObjects(nullptr, from, hit, object, to)) hit = to;
    // The trace reports a general object. One that is not a game object gives null here although
    // hit still holds the point that was struck, so callers must test the pointer and not the
    // point.
    return dynamic_cast<TXGameObject*>(object);
  }

 private:
  TXProject* project_;  // not owned
};

// ---------------------------------------------------------------------------
// The camera's host

class TXProjectCameraHost : public IXCameraHost {
 public:
  explicit TXProjectCameraHost(TXProject* project) : project_(project) {}
  // The same terrain as in the players' host, seen through the camera's own role, so the camera
  // does not need the terrain's class.
  IXTerrainGround* Ground() const override { return CachedCast<IXTerrainGround>(project_->Terrain()); }
  TXSpacePartition* SpacePartition() const override { return project_->SpacePartition(); }
  TXDateTimeManager* DateTimeManager() const override { return project_->DateTimeManager(); }
  TXPlayers* Players() const override { return &project_->Players(); }
  TXShadowMap* ShadowMap() const override { return project_->RenderTree().ShadowMap(); }

 private:
  TXProject* project_;  // not owned
};

// ---------------------------------------------------------------------------
// The map's host

class TXProjectMapHost : public IXMapHost {
 public:
  // Members the project returns by reference are passed on as addresses and are not null. Those it
  // returns as pointers are passed on as they come, so the map has to allow for null there.
  explicit TXProjectMapHost(TXProject* project) : project_(project) {}
  TXRenderTree* RenderTree() const override { return &project_->RenderTree(); }
  TKRTScene* Scene() const override { return &project_->Scene(); }
  TXSpacePartition* SpacePartition() const override { return project_->SpacePartition(); }
  TKRTBaseSceneObject* Terrain() const override { return project_->Terrain(); }
  TKRTBaseSceneObject* CameraList() const override { return project_->CameraList(); }
  TKRTBaseSceneObject* SoundVolumes() const override { return project_->SoundVolumes(); }
  TKRTBaseSceneObject* GuiBaseControl() const override { return project_->GuiBaseControl(); }
  TXEnvironment* Environment() const override { return project_->Environment(); }
  TXDateTimeManager* DateTimeManager() const override { return project_->DateTimeManager(); }
  TXProjectMode Mode() const override { return project_->Mode(); }
  TXResource* Resource() const override { return &project_->Resource(); }
  TXDecalCollection* DecalCollection() const override { return &project_->Resource().DecalCollection(); }
  TXAngleCollisionTagCollection* AngleCollisionTags() const override {
    return &project_->Resource().AngleCollisionTagCollection();
  }
  TXTerrainSetLibrary* TerrainSetLibrary() const override { return &project_->Resource().TerrainSetlibrary(); }
  TXSeasonSetLibrary* SeasonSetLibrary() const override { return &project_->Resource().SeasonSetLibrary(); }

 private:
  TXProject* project_;  // not owned
};

}  // namespace

// The host classes are local to this source, so these functions are how other sources obtain one.
// The caller owns the host; the project is only borrowed and has to live longer.
std::unique_ptr<IXPlayersHost> NewProjectPlayersHost(TXProject* project) {
  return std::make_unique<TXProjectPlayersHost>(project);
}

std::unique_ptr<IXCameraHost> NewProjectCameraHost(TXProject* project) {
  return std::make_unique<TXProjectCameraHost>(project);
}

std::unique_ptr<IXMapHost> NewProjectMapHost(TXProject* project) { return std::make_unique<TXProjectMapHost>(project); }

}  // namespace engine
