// A player of the tests of game objects that meet: the players it counts
// as friends and as enemies are lists the test fills; everything else it
// is asked does nothing.
#pragma once

#include <string>
#include <vector>

#include "objects/world/gamelinks.h"

namespace engine::test {

class FixtureSide : public IXGamePlayer {
 public:
  std::vector<const IXPlayerLink*> friends, enemies;
  bool IsEnemy(const IXPlayerLink* other) const override { return Has(enemies, other); }
  bool IsFriend(const IXPlayerLink* other) const override { return Has(friends, other); }
  std::string GetName() const override { return "Side"; }
  TXDateTimeManager* GetDateTimeManager() const override { return nullptr; }
  int32_t GetCurrentSeason() const override { return 0; }
  void DetachGameObject(TXGameObject*) override {}
  void AddDelayedState(TXGameObject*, int32_t, float) override {}
  void CancelDelayedState(TXGameObject*) override {}
  void FileInProgressPartition(TXGameObject*) override {}
  void SetPartitionChanged(bool) override {}

 private:
  static bool Has(const std::vector<const IXPlayerLink*>& list, const IXPlayerLink* p) {
    for (const IXPlayerLink* item : list)
      if (item == p) return true;
    return false;
  }
};

}  // namespace engine::test
