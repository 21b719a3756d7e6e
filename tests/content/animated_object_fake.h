// A game object as the animation controller and the movement presets see
// it: an actor with a few named frame animations, a playing animation, the
// end-frame handler, and a log of every call that changes something.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"

namespace engine::test {

class FakeAnimatedObject : public IXAnimatedObject {
 public:
  std::vector<std::string> animations{"idle", "walk", "run", "wave", "rise"};
  std::vector<std::string> log;
  int32_t playing = -1;
  mutable int lookups = 0;
  std::function<void(TObject*)> handler;

  int32_t IndexOfAnimation(std::string_view name) const override {
    ++lookups;
    for (size_t i = 0; i < animations.size(); ++i)
      if (SameText(animations[i], name)) return int32_t(i);
    return -1;
  }
  void SwitchToAnimationIndex(int32_t index, bool randomFrame, bool blend) override {
    playing = index;
    std::string name = index >= 0 && size_t(index) < animations.size() ? animations[size_t(index)] : "none";
    log.push_back("play " + name + (randomFrame ? " random" : "") + (blend ? " blend" : ""));
  }
  int32_t GetPlayingAnimationIndex() const override { return playing; }
  void SetAnimationMode(TActorAnimationMode mode) override { log.push_back("mode " + std::string(EnumToName(mode))); }
  void RestOnEndFrame() override { log.push_back("rest on end frame"); }
  void PushProxyFramesToActor() override { log.push_back("push frames"); }
  void SetOnEndFrameReachedHandler(std::function<void(TObject*)> h) override { handler = std::move(h); }
  void ExecuteState(const std::string& name) override { log.push_back("state " + name); }
  void ClearTrackPointCycles() override { log.push_back("track clear cycles"); }
  void SetTrackPointSteps(float moveStep, float turnStep) override {
    log.push_back(Format("track steps %.1f %.1f", moveStep, turnStep));
  }
  void SetTrackPointIdleCycles(const std::string& name) override { log.push_back("track idle " + name); }
  void SetTrackPointMovementMode(TXMovementMode mode) override {
    log.push_back("track mode " + std::string(EnumToName(mode)));
  }
  void ApplyTrackPointPreset(TXTrackPointPreset* preset) override {
    log.push_back("track apply " + (preset ? preset->Name : std::string("none")));
  }
  void RequestTrackPointPreset(TXTrackPointPreset* preset) override {
    log.push_back("track request " + (preset ? preset->Name : std::string("none")));
  }

  // The actor reaches the end frame of its animation.
  void EndFrame() {
    if (handler) handler(nullptr);
  }
  // The log since the last call.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

}  // namespace engine::test
