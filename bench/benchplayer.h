// A stand-alone player for the benches' game objects: no clock, no
// enemies or friends, no delayed states, no ground unless a bench gives one.
#pragma once

#include <cstdint>
#include <string>

#include "objects/world/gamelinks.h"

namespace engine::bench {

struct TBenchPlayer : IXGamePlayer {
  bool IsEnemy(const IXPlayerLink*) const override { return false; }
  bool IsFriend(const IXPlayerLink*) const override { return false; }
  std::string GetName() const override { return "Bench"; }
  TXDateTimeManager* GetDateTimeManager() const override { return nullptr; }
  int32_t GetCurrentSeason() const override { return 0; }
  void DetachGameObject(TXGameObject*) override {}
  void AddDelayedState(TXGameObject*, int32_t, float) override {}
  void CancelDelayedState(TXGameObject*) override {}
  void FileInProgressPartition(TXGameObject*) override {}
  void SetPartitionChanged(bool) override {}
};

}  // namespace engine::bench
