// The site the players' game objects read their project through: the
// clock, mode, races and libraries, the world grid, the player list and the
// space partition (unique ids and the wrapper each world object has there)
// and the map's decal manager (the decals under the objects).
// Every answer goes through the players' host at call time, so a site
// serves whatever map is loaded; without a host the players keep no site
// and their objects use the current one.
#include "project/players/objectsite_internal.h"

#include "content/properties/objectproperties.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

class TXPlayersObjectSite : public IXGameObjectSite {
 public:
  explicit TXPlayersObjectSite(const TXPlayers& players) : players_(players) {}

  double NewTime() const override { return Host() ? Host()->NewTime() : 0; }
  TXProjectMode ProjectMode() const override { return players_.ProjectMode(); }
  TXRaces* Races() const override { return players_.Races(); }
  TXAnimationsLibrary* AnimationsLibrary() const override { return Host() ? Host()->AnimationsLibrary() : nullptr; }
  TXMaterialLibraryInterfaceCollection* MaterialLibraries() const override {
    return Host() ? Host()->MaterialLibraries() : nullptr;
  }
  TXWorld* World() const override { return players_.World(); }

  IXGamePlayer* FindPlayerByName(const std::string& name) const override { return players_.FindPlayerByName(name); }
  int32_t PlayerIndex(const IXGamePlayer* player) const override {
    const auto* own = dynamic_cast<const TXPlayer*>(player);
    return own ? players_.IndexOfPlayer(own) : -1;
  }

  bool HasSpacePartition() const override { return players_.SpacePartition() != nullptr; }
  int32_t UniqIdCounter() const override {
    const TXSpacePartition* space = players_.SpacePartition();
    return space ? space->UniqIdCounter : 0;
  }
  int32_t GetOrAssignUniqueId(TXGameObject& object) override {
    TXSpacePartition* space = players_.SpacePartition();
    return space ? space->GetOrAssignUniqueId(&object) : 0;
  }
  void SetUniqueId(TXGameObject& object, int32_t id) override {
    if (TXSpacePartition* space = players_.SpacePartition()) space->SetUniqueId(&object, id);
  }

  bool HasSpaceChild(const TXGameObject& object) const override { return TXSpaceChild::Of(&object) != nullptr; }
  void WriteSpaceChild(const TXGameObject& object, TStream& stream) const override {
    if (const TXSpaceChild* child = TXSpaceChild::Of(&object)) child->WriteToStream(stream);
  }
  void ReadSpaceChild(TXGameObject& object, TStream& stream) override {
    if (TXSpaceChild* child = TXSpaceChild::Of(&object)) child->ReadFromStream(stream);
  }
  // The wrapper takes the class's volume settings (the game object sees to
  // the inertia).
  void ApplyCollisionMesh(TXGameObject& object, const TXCollisionMeshFields& fields) override {
    TXSpaceChild* child = TXSpaceChild::Of(&object);
    if (!child) return;
    child->SetCollisionBoundingMode(fields.BoundingMode);
    child->SetCollisionBoundingData(fields.BoundingData);
    child->SetCollisionBoundingSpace(fields.BoundingSpace);
    child->SetCustomBoundingBox(fields.CustomBoundingAABBMin, fields.CustomBoundingAABBMax);
    child->SetCustomBoundingSphere(fields.CustomBoundingSphere);
    child->SetCollisionDetection(fields.Detection);
    child->CollisionUncollideDelta = fields.UncollideDelta;
    child->SetCustAABBforSP(fields.UseCustAABBinSP);
    child->SetCameraCollider(fields.UseCameraCollision);
    child->SetNoSPCull(fields.UseNoSPCull);
  }

  // The decal manager makes the decal in the object's partition and lists
  // it; the object links to it (its Tag names the object, so that the map's
  // decal section leaves it to the object's record).
  IXGameObjectDecal* CreateDecal(TXGameObject& object, const std::string& name) override {
    TXDecalManager* decals = Host() ? Host()->DecalManager() : nullptr;
    TXSpacePartition* space = players_.SpacePartition();
    TXDecal* decal = decals && space ? decals->AddDecalFromTemplateTo(space, name) : nullptr;
    if (decal) decal->BindTo(object);
    return decal;
  }

 private:
  IXPlayersHost* Host() const { return players_.Host(); }

  const TXPlayers& players_;
};

}  // namespace

std::unique_ptr<IXGameObjectSite> NewPlayersObjectSite(const TXPlayers& players) {
  return std::make_unique<TXPlayersObjectSite>(players);
}

}  // namespace engine
