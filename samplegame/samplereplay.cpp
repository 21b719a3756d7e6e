#include "samplegame/samplereplay.h"

#include <cstring>
#include <memory>

#include "base/files/fileio.h"
#include "content/animations/animation.h"
#include "objects/gameobject.h"
#include "project/project.h"
#include "samplegame/samplemap.h"
#include "scene/tree/cadencer.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/space/spacepartition.h"

namespace engine::app {

namespace {

// FNV-1a, 64 bits.
struct Digest {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
  }
  template <class T>
  void Add(const T& v) {
    Add(&v, sizeof v);
  }
};

}  // namespace

std::string FrameDigest(TXProject& project) {
  Digest d;
  if (TXSpacePartition* space = project.SpacePartition()) {
    const TPersistentObjectList& list = space->UniqueGOList();
    for (int32_t i = list.Count() - 1; i > 0; --i) {
      auto* object = dynamic_cast<TXGameObject*>(list[i]);
      if (!object) continue;
      const TVec3f p = object->Position().GetAsAffine();
      d.Add(i);
      d.Add(object->StatesTag);
      d.Add(object->GetAnimationIndex());
      d.Add(object->GetCurrentFrame());
      d.Add(p.x);
      d.Add(p.y);
      d.Add(p.z);
    }
  }
  d.Add(GetAnimationRandomKey());
  static const char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 0; i < 16; ++i) text[size_t(15 - i)] = kHex[(d.value >> (4 * i)) & 15];
  return text;
}

void UseFixedFrames(TXProject& project) {
  TKRTCadencer& clock = project.Cadencer();
  clock.SetMode(TKRTCadencerMode::cmManual);
  clock.FPS = kFixedFramesPerSecond;
  clock.Paused = false;
  clock.NewTime = 0;
  clock.RestartClock();
  clock.SetEnabled(true);
  SetAnimationRandomKey(0);
}

void StepFixedFrame(TXProject& project) { project.Cadencer().Progress(); }

bool WriteSampleReplay(TStream& stream, std::string& error, const std::function<void(TXProject&)>& eachFrame) {
  if (!FileStreamExists(kProjectFile) || !FileStreamExists(kSampleMapFile)) {
    error = "the sample project or its map is missing: run in the sample game folder after the map is written";
    return false;
  }
  RegisterEngineClasses();
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, kProjectFile);
  project->SetMode(TXProjectMode::pmRun);
  if (!project->LoadGameMapFile(kSampleMapFile, "", false)) {
    error = "the sample map does not load";
    return false;
  }
  UseFixedFrames(*project);
  for (int32_t frame = 0; frame < kSampleReplayFrames; ++frame) {
    StepFixedFrame(*project);
    if (eachFrame) eachFrame(*project);
  }
  // The recording with the map as it was loaded: the replay starts where
  // the recording did.
  if (!project->SaveReplayToStream(&stream, kSampleMapFile)) {
    error = "the sample map is no map file";
    return false;
  }
  return true;
}

}  // namespace engine::app
