// The sound of the map's sound tests: the OpenAL output on OpenAL Soft's
// loopback device, a camera at the origin looking along -Z as listener, and
// the sample game's sound libraries; the current folder is the game folder
// while it lives.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "scene/tree/camera.h"
#include "sound/core/soundlibrary.h"
#include "sound/output/openaloutput.h"
#include "sound/soundclasses.h"
#include "tests/sound/sound_fixture.h"

namespace engine::soundtest {

inline constexpr int32_t kLoopbackRate = 22050;

struct TLoopbackSound {
  std::string oldFolder = std::filesystem::current_path();
  std::unique_ptr<TKRTSMOpenAL> output;
  TKRTCamera camera;
  TXSoundLibraryCollection libraries;
  double time = 0;

  TLoopbackSound() {
    RegisterSoundClasses();
    std::filesystem::current_path(SamplesFolder());
    TKRTSMOpenAL::DefaultDeviceName() = TKRTSMOpenAL::LoopbackDeviceName;
    output = std::make_unique<TKRTSMOpenAL>();
    output->SetOutputFrequency(kLoopbackRate);
    output->SetMaxChannels(4);
    output->SetListener(&camera);
    output->SetActive(true);
    libraries.LoadFromFile("data\\sounds\\libraries.txt");
  }
  ~TLoopbackSound() {
    output.reset();
    TKRTSMOpenAL::DefaultDeviceName().clear();
    std::filesystem::current_path(oldFolder);
  }
  TXSoundLibrary& Library(const char* name) { return libraries.FindByName(name)->SoundLibrary(); }
  // A scheduling pass dt seconds on, and the level (RMS of the left
  // channel) of the frames rendered over those seconds.
  double Pass(double dt) {
    time += dt;
    output->ProgressSound({dt, time});
    return ChannelRms(output->Device()->Render(int32_t(dt * kLoopbackRate)), 0);
  }
};

}  // namespace engine::soundtest
