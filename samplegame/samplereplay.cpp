/*
 * Plays the sample map headless for a fixed number of equal frames and saves the game as a replay.
 * WriteSampleReplay loads project and map, puts the clock in manual mode through UseFixedFrames,
 * then repeats StepFixedFrame. Each frame first progresses the clock, then advances proxy
 * animations by the times that step left in them.
 */
#include "samplegame/samplereplay.h"

#include <memory>

#include "base/files/fileio.h"
#include "content/animations/animation.h"
#include "net/record/digest.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "project/project.h"
#include "samplegame/samplemap.h"
#include "scene/tree/cadencer.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/space/spacepartition.h"

namespace engine::samplegame {

std::string FrameDigest(TXProject& project) {
  return DigestText(GameStateDigest(&project.Players(), project.SpacePartition()));
}

void StepEveryMapObject(TXProject& project) {
  TXSpacePartition* space = project.SpacePartition();
  if (!space) return;
  // Set again on each call, because a map load leaves the partition stepping visible sectors only.
  space->ProgressMode = TXSpacePartitionProgressMode::sppmFullList;
  // Each proxy spends the time its object's step handed it. A state that
  // an animation event runs may add or remove objects: the list is read
  // again at every index.
  const TPersistentObjectList& objects = space->UniqueGOList();
  for (int32_t i = 1; i < objects.Count(); ++i)
    if (auto* object = dynamic_cast<TXGameObject*>(objects[i]))
      if (const TXLODProxyActor* proxy = object->ProxyActor()) object->AnimateProxyAndChildren(proxy->ProgressTimes());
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
  // Switches the partition to its full list before the first Progress, so frame one already steps
  // every object.
  StepEveryMapObject(project);
}

void StepFixedFrame(TXProject& project) {
  // Must come first: the proxies animated below spend the times this step hands them.
  project.Cadencer().Progress();
  StepEveryMapObject(project);
}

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
  // Needs the loaded map, whose partition it switches over.
  UseFixedFrames(*project);
  // 600 frames at 60 per second make 10 seconds of game time.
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

}  // namespace engine::samplegame
