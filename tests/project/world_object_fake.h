// A scene object that stands in the world as a game object would, with
// none of a game object's parts: no player, group or race, playable,
// picked by its box, deaf to collisions. Tests derive from it and answer
// what they need.
#pragma once

#include <cstdint>
#include <string>

#include "objects/world/worldobject.h"
#include "scene/tree/sceneobject.h"

namespace engine::test {

class TestWorldObject : public TKRTBaseSceneObject, public IXWorldObject {
 public:
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  bool IsWorldObject() const override { return true; }
  void OnCollide(TKRTBaseSceneObject*) override {}
  void OnSeparate(TKRTBaseSceneObject*) override {}
  IXPlayerLink* GetPlayer() const override { return nullptr; }
  TObject* GetGroup() const override { return nullptr; }
  bool GetRaceTag(int32_t&) const override { return false; }
  std::string GetBaseName() const override { return Name; }
  bool IsPlayableObject() const override { return true; }
  TXCollisionBoundingMode PickBoundingMode() const override { return TXCollisionBoundingMode::cbmAABB; }
};

}  // namespace engine::test
