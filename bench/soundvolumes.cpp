// Placed sound volumes: a container record of 1,000 volumes read back (every
// volume made with its emitter, every value through its setter) against
// reading the same bytes into plain structs with the same limits applied.
// Targets: within 2x of the reference, under 5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/generalhelpers.h"
#include "sound/map/soundvolumes.h"

using namespace engine;

namespace {

constexpr int kVolumes = 1000;

// The record of kVolumes stopped volumes spread over a map.
TMemoryStream& Record() {
  static TMemoryStream stream;
  if (stream.Size() == 0) {
    TXSoundVolumes volumes;
    for (int i = 0; i < kVolumes; ++i) {
      TXSoundVolume* v = volumes.AddVolume();
      v->SetSoundName(i % 2 ? "Water" : "Wind");
      v->SetPosition({float(i % 40) * 4, 0, float(i / 40) * 4, 1});
      v->SetVolumeRadius(20);
      v->SetMaxVolumeRadius(5);
      v->SetNbLoops(2);
    }
    volumes.WriteToStream(&stream);
  }
  return stream;
}

void BM_ReadVolumes(benchmark::State& state) {
  TMemoryStream& record = Record();
  TXSoundVolumes volumes;
  for (auto _ : state) {
    record.SetPosition(0);
    volumes.ReadFromStream(&record);
    benchmark::DoNotOptimize(volumes.VolumeCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVolumes);
}
BENCHMARK(BM_ReadVolumes)->Unit(benchmark::kMillisecond);

// The reference: the same fields into plain structs, clamped as the
// source's setters clamp them.
struct TPlainVolume {
  std::string Name, SoundName;
  bool Playing, Mute, Pause, KillSndOutOfRad;
  int32_t Priority, NbLoops, Frequency, RandomOffset;
  float Volume, MinDistance, MaxDistance, InsideConeAngle, OutsideConeAngle, ConeOutsideVolume;
  float X, Y, Z, VolumeRadius, MaxVolumeRadius;
};

void ReadPlain(TStream& s, std::vector<TPlainVolume>& out) {
  StreamReadString(&s);
  StreamReadString(&s);
  s.ReadValue<uint8_t>();
  s.ReadValue<uint8_t>();
  s.ReadValue<uint8_t>();
  const int32_t count = s.ReadValue<int32_t>();
  out.clear();
  out.resize(size_t(count));
  for (TPlainVolume& v : out) {
    v.Name = StreamReadString(&s);
    StreamReadString(&s);
    StreamReadString(&s);
    v.SoundName = StreamReadString(&s);
    v.Playing = s.ReadValue<uint8_t>() != 0;
    v.Priority = s.ReadValue<int32_t>();
    v.Volume = std::clamp(s.ReadValue<float>(), 0.0f, 1.0f);
    v.MinDistance = std::max(s.ReadValue<float>(), 0.0f);
    v.MaxDistance = std::max(s.ReadValue<float>(), 0.0f);
    v.InsideConeAngle = std::clamp(s.ReadValue<float>(), 0.0f, 360.0f);
    v.OutsideConeAngle = std::clamp(s.ReadValue<float>(), 0.0f, 360.0f);
    v.ConeOutsideVolume = std::clamp(s.ReadValue<float>(), 0.0f, 1.0f);
    v.NbLoops = s.ReadValue<int32_t>();
    v.Frequency = s.ReadValue<int32_t>();
    v.Mute = s.ReadValue<uint8_t>() != 0;
    v.Pause = s.ReadValue<uint8_t>() != 0;
    v.X = s.ReadValue<float>();
    v.Y = s.ReadValue<float>();
    v.Z = s.ReadValue<float>();
    v.VolumeRadius = std::max(s.ReadValue<float>(), 0.0f);
    v.RandomOffset = std::clamp(s.ReadValue<int32_t>(), 0, 100);
    v.KillSndOutOfRad = s.ReadValue<uint8_t>() != 0;
    v.MaxVolumeRadius = std::max(s.ReadValue<float>(), 0.0f);
  }
}

void BM_ReadPlainStructs(benchmark::State& state) {
  TMemoryStream& record = Record();
  std::vector<TPlainVolume> volumes;
  for (auto _ : state) {
    record.SetPosition(0);
    ReadPlain(record, volumes);
    benchmark::DoNotOptimize(volumes.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVolumes);
}
BENCHMARK(BM_ReadPlainStructs)->Unit(benchmark::kMillisecond);

}  // namespace
