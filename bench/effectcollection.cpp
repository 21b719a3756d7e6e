// Effects by manager name and key: GetOrCreateEffect of the game's effect
// collection (nine managers, the one asked for last) on 10,000 scene
// objects, first making a fire effect on each (found by no key, made,
// named, bound to the manager), then finding it again. Reference: a plain
// std::unordered_map keyed by (object, key) that makes the same effect
// objects on the first pass and finds them on the second. Target: within
// 3x of the reference on both passes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "effects/collection/pfxcollection.h"
#include "effects/fire/fire.h"

using namespace engine;

namespace {

constexpr int kObjects = 10000;
const char* const kManagers[] = {"Smoke", "Trace", "Bolt", "Jet", "Ribbon", "Shell", "Glow", "Beacon", "Campfire"};
constexpr TXPFXType kTypes[] = {TXPFXType::pfxPerlin,   TXPFXType::pfxTracer,         TXPFXType::pfxThor,
                                TXPFXType::pfxFountain, TXPFXType::pfxTrail,          TXPFXType::pfxAtmosphere,
                                TXPFXType::pfxSprite,   TXPFXType::pfxAnimatedSprite, TXPFXType::pfxFire};

struct TObjects {
  TKRTBaseSceneObject root;
  std::vector<TKRTBaseSceneObject*> list;
  TObjects() {
    for (int i = 0; i < kObjects; ++i) list.push_back(root.CreateChild<TKRTBaseSceneObject>());
  }
};

void MakeCollection(TXPFXCollection& c) {
  for (size_t i = 0; i < std::size(kManagers); ++i) {
    TXPFXItem* item = c.Add();
    item->SetPFXType(kTypes[i]);
    item->SetName(kManagers[i]);
  }
  c.SetEnabled(true);
}

void BM_CollectionCreate(benchmark::State& state) {
  TXPFXCollection c;
  MakeCollection(c);
  for (auto _ : state) {
    state.PauseTiming();
    auto objects = std::make_unique<TObjects>();
    state.ResumeTiming();
    for (TKRTBaseSceneObject* o : objects->list) benchmark::DoNotOptimize(c.GetOrCreateEffect(o, "Campfire", "flame"));
    state.PauseTiming();
    objects.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_CollectionCreate)->Unit(benchmark::kMillisecond);

void BM_CollectionFind(benchmark::State& state) {
  TXPFXCollection c;
  MakeCollection(c);
  TObjects objects;
  for (TKRTBaseSceneObject* o : objects.list) c.GetOrCreateEffect(o, "Campfire", "flame");
  for (auto _ : state)
    for (TKRTBaseSceneObject* o : objects.list) benchmark::DoNotOptimize(c.GetOrCreateEffect(o, "Campfire", "flame"));
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_CollectionFind)->Unit(benchmark::kMillisecond);

// The reference: effects kept in a map by (object, key).
struct TKey {
  const TKRTBaseSceneObject* object;
  std::string key;
  bool operator==(const TKey& other) const { return object == other.object && key == other.key; }
};
struct TKeyHash {
  size_t operator()(const TKey& k) const {
    return std::hash<const void*>()(k.object) ^ (std::hash<std::string>()(k.key) << 1);
  }
};
using TEffectMap = std::unordered_map<TKey, std::unique_ptr<TKRTBFireFX>, TKeyHash>;

TKRTBFireFX* MapGetOrCreate(TEffectMap& map, const TKRTBaseSceneObject* object, const char* key) {
  auto [it, added] = map.try_emplace(TKey{object, key});
  if (added) it->second = std::make_unique<TKRTBFireFX>(nullptr);
  return it->second.get();
}

void BM_ReferenceMapCreate(benchmark::State& state) {
  TObjects objects;
  for (auto _ : state) {
    TEffectMap map;
    for (TKRTBaseSceneObject* o : objects.list) benchmark::DoNotOptimize(MapGetOrCreate(map, o, "flame"));
    state.PauseTiming();
    map.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ReferenceMapCreate)->Unit(benchmark::kMillisecond);

void BM_ReferenceMapFind(benchmark::State& state) {
  TObjects objects;
  TEffectMap map;
  for (TKRTBaseSceneObject* o : objects.list) MapGetOrCreate(map, o, "flame");
  for (auto _ : state)
    for (TKRTBaseSceneObject* o : objects.list) benchmark::DoNotOptimize(MapGetOrCreate(map, o, "flame"));
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ReferenceMapFind)->Unit(benchmark::kMillisecond);

}  // namespace
