// The OpenAL output on OpenAL Soft's loopback device: what it renders, and
// the scheduling of emitters over its channels.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "scene/tree/camera.h"
#include "sound/core/soundemitter.h"
#include "sound/core/soundlibrary.h"
#include "sound/output/openaloutput.h"
#include "sound/soundclasses.h"
#include "tests/sound/sound_fixture.h"

namespace engine {
namespace {

constexpr int32_t Rate = 22050;

// The output on a loopback device, a camera at the origin looking along -Z
// as listener, and the sample game's effects library; the current folder is
// the game folder while the fixture lives.
struct TOutputFixture : ::testing::Test {
  std::string oldFolder = std::filesystem::current_path();
  std::unique_ptr<TKRTSMOpenAL> output;
  TKRTCamera camera;
  TXSoundLibraryCollection libraries;
  TXSoundLibrary* effects = nullptr;
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> objects;

  TOutputFixture() {
    RegisterSoundClasses();
    std::filesystem::current_path(soundtest::SamplesFolder());
    TKRTSMOpenAL::DefaultDeviceName() = TKRTSMOpenAL::LoopbackDeviceName;
    output = std::make_unique<TKRTSMOpenAL>();
    output->SetOutputFrequency(Rate);
    output->SetMaxChannels(2);
    output->SetListener(&camera);
    output->SetActive(true);
    libraries.LoadFromFile("data\\sounds\\libraries.txt");
    effects = &libraries.FindByName("Effects")->SoundLibrary();
    // The tone sample at its own defaults: no random start, no loops.
    effects->Samples().FindSample("Tone")->VolumeGroup = TKRTSoundVolumeGroup::svgSFX;
  }
  ~TOutputFixture() override {
    objects.clear();
    output.reset();
    TKRTSMOpenAL::DefaultDeviceName().clear();
    std::filesystem::current_path(oldFolder);
  }

  // A playing emitter of sample at (x, y, z).
  TKRTBSoundEmitter* Emit(const char* sample, float x, float y, float z, int32_t priority = 0, int32_t loops = 2) {
    objects.push_back(std::make_unique<TKRTBaseSceneObject>());
    objects.back()->SetPosition({x, y, z, 1});
    TKRTBSoundEmitter* e = AddSoundEmitter(*objects.back());
    e->Source().SetSoundLibrary(effects);
    e->Source().SetSoundName(sample);
    e->Source().SetVolumeRadius(10);
    e->Source().SetMaxVolumeRadius(2);
    e->Source().SetPriority(priority);
    e->Source().SetNbLoops(loops);
    e->SetPlaying(true);
    return e;
  }
  void Pass(double time) { output->ProgressSound({10, time}); }
  // Frames rendered after a pass.
  std::vector<int16_t> Hear(int32_t frames = 4096) { return output->Device()->Render(frames); }
};

TEST_F(TOutputFixture, OpensTheDeviceAndItsSettings) {
  ASSERT_TRUE(output->Active());
  ASSERT_TRUE(output->Opened());
  EXPECT_EQ(ActiveSoundManager(), output.get());
  EXPECT_EQ(output->Device()->SourceCount(), 2);
  EXPECT_EQ(output->GetCPUUsage(), -1.0f);
  EXPECT_EQ(output->SupportsReverb(), output->Device()->HasReverb());
  // MasterVolume 0.5 gives the listener gain 128/255.
  output->SetMasterVolume(0.5f);
  EXPECT_FLOAT_EQ(output->Device()->ListenerGain(), 128.0f / 255.0f);
  // Environment selects the reverb preset of the same name.
  if (output->SupportsReverb()) {
    for (TKRTSoundEnvironment e : {TKRTSoundEnvironment::seForest, TKRTSoundEnvironment::sePsychotic,
                                   TKRTSoundEnvironment::seDefault, TKRTSoundEnvironment::seCave}) {
      output->SetEnvironment(e);
      platform::TReverbReadback got = output->Device()->ReadReverb(), want = platform::ReverbPresetValues(int32_t(e));
      EXPECT_FLOAT_EQ(got.DecayTime, want.DecayTime) << EnumToName(e);
      EXPECT_FLOAT_EQ(got.Density, want.Density) << EnumToName(e);
      EXPECT_FLOAT_EQ(got.LateReverbGain, want.LateReverbGain) << EnumToName(e);
    }
  }
  // A device that cannot open gives a silent output: a manager is active,
  // nothing is heard, and emitters start, play out and end as on a device.
  TKRTSMOpenAL other;
  other.DeviceName = "no such sound device";
  other.SetActive(true);
  EXPECT_TRUE(other.Active());
  EXPECT_TRUE(other.Silent());
  EXPECT_EQ(ActiveSoundManager(), &other);
  EXPECT_FALSE(output->Active());
}

TEST_F(TOutputFixture, PositionedToneAndVolumeLaw) {
  // 5 units to the right of a camera looking along -Z: the right channel.
  TKRTBSoundEmitter* e = Emit("Tone", 5, 0, 0);
  Pass(0.1);
  ASSERT_NE(e->Channel(), 0);
  std::vector<int16_t> right = Hear();
  EXPECT_GT(soundtest::ChannelRms(right, 1), 500);
  EXPECT_LT(soundtest::ChannelRms(right, 0), soundtest::ChannelRms(right, 1) * 0.05);
  EXPECT_GT(soundtest::ToneShare(right, 1, 440, Rate), 0.9);
  // In front at distance 2 (full volume) and 6 (191/255 of it).
  objects.back()->SetPosition({0, 0, -2, 1});
  Pass(0.2);
  Hear(1024);
  double near = soundtest::ChannelRms(Hear(), 0);
  objects.back()->SetPosition({0, 0, -6, 1});
  Pass(0.3);
  Hear(1024);
  double far = soundtest::ChannelRms(Hear(), 0);
  EXPECT_NEAR(far / near, 191.0 / 255.0, 0.02);
  // A stopped emitter is silent.
  e->SetPlaying(false);
  EXPECT_EQ(e->Channel(), 0);
  Hear(1024);  // a stopped voice fades out over a few frames
  EXPECT_LT(soundtest::ChannelRms(Hear(), 0), 1);
}

// Without a sound device the output runs silent: no box asks for a manager,
// and a sound started once plays out at the game's pace and ends.
TEST_F(TOutputFixture, WithoutADeviceSoundsPlayOutSilently) {
  soundtest::TRecordingMessages messages;
  output.reset();
  TKRTSMOpenAL::DefaultDeviceName() = "no such sound device";
  output = std::make_unique<TKRTSMOpenAL>();
  output->SetOutputFrequency(Rate);
  output->SetMaxChannels(2);
  output->SetListener(&camera);
  output->SetActive(true);
  ASSERT_TRUE(output->Silent());
  ASSERT_TRUE(output->Device()->IsLoopback());
  TKRTBSoundEmitter* once = Emit("Tone", 0, 0, -1, 0, 1);
  Pass(0.1);
  EXPECT_TRUE(once->Playing());
  EXPECT_NE(once->Channel(), 0);
  Pass(0.6);
  EXPECT_TRUE(once->Playing());
  Pass(1.2);  // 1.1 s mixed since the start: the 1 s tone has ended
  EXPECT_FALSE(once->Playing());
  EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(TOutputFixture, LoopsPitchAndStereo) {
  // NbLoops 1 plays once: a channel whose sound ended stops its emitter at
  // the next pass.
  TKRTBSoundEmitter* once = Emit("Tone", 0, 0, -1, 0, 1);
  int stops = 0;
  once->OnStopPlaying = [&](TObject*) { ++stops; };
  Pass(0.1);
  Hear(Rate + 1024);
  EXPECT_TRUE(once->Playing());
  Pass(1.2);
  EXPECT_FALSE(once->Playing());
  EXPECT_EQ(stops, 1);
  // NbLoops 2 loops; Frequency 44100 on the 22050 Hz tone plays at pitch 2.
  TKRTBSoundEmitter* looped = Emit("Tone", 0, 0, -1);
  looped->Source().SetFrequency(44100);
  Pass(1.3);
  Pass(1.4);
  Hear(Rate);
  std::vector<int16_t> later = Hear();
  EXPECT_TRUE(looped->Playing());
  EXPECT_GT(soundtest::ToneShare(later, 0, 880, Rate), 0.9);
  // Frequency -1 keeps the rate.
  looped->Source().SetFrequency(-1);
  Pass(1.5);
  EXPECT_GT(soundtest::ToneShare(Hear(), 0, 440, Rate), 0.9);
  looped->SetPlaying(false);
  // A stereo sample plays unpositioned: both channels alike, wherever the
  // emitter stands.
  Emit("Music", 5, 0, 0);
  Pass(1.6);
  std::vector<int16_t> music = Hear();
  EXPECT_GT(soundtest::ChannelRms(music, 0), 100);
  EXPECT_GT(soundtest::ChannelRms(music, 1), 100);
}

TEST_F(TOutputFixture, MutedGroupAndPausedGroupRenderSilence) {
  TKRTBSoundEmitter* e = Emit("Tone", 0, 0, -1);
  Pass(0.1);
  EXPECT_GT(soundtest::ChannelRms(Hear(), 0), 500);
  output->SetGroupState(TKRTSoundVolumeGroup::svgSFX, TKRTSoundPlayingMode::spmMute, true);
  EXPECT_EQ(e->Channel(), 0);
  Pass(0.2);
  Hear(1024);
  EXPECT_LT(soundtest::ChannelRms(Hear(), 0), 1);
  output->SetGroupState(TKRTSoundVolumeGroup::svgSFX, TKRTSoundPlayingMode::spmMute, false);
  Pass(0.3);
  EXPECT_GT(soundtest::ChannelRms(Hear(), 0), 500);
  output->SetGroupState(TKRTSoundVolumeGroup::svgSFX, TKRTSoundPlayingMode::spmPause, true);
  Pass(0.4);
  Hear(1024);
  EXPECT_LT(soundtest::ChannelRms(Hear(), 0), 1);
  // A group volume of 0 renders silence too.
  output->SetGroupState(TKRTSoundVolumeGroup::svgSFX, TKRTSoundPlayingMode::spmPause, false);
  output->SetSFXVolume(0);
  Pass(0.5);
  Hear(1024);
  EXPECT_LT(soundtest::ChannelRms(Hear(), 0), 1);
}

TEST_F(TOutputFixture, EvictionByPriority) {
  struct TCase {
    const char* name;
    int32_t waitingPriority;
    bool evicts;
  } cases[] = {{"priority 0 never evicts", 0, false},
               {"equal priorities never evict", 5, false},
               {"priority 6 evicts the last of lower priority", 6, true}};
  double t = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    t += 10;
    TKRTBSoundEmitter* a = Emit("Tone", 0, 0, -1, 5);
    TKRTBSoundEmitter* b = Emit("Tone", 0, 0, -1, 5);
    Pass(t);
    ASSERT_EQ(output->PlayingEmitters().size(), 2u);
    Hear(Rate / 10);  // both play 0.1 s
    TKRTBSoundEmitter* w = Emit("Tone", 0, 0, -1, c.waitingPriority);
    Pass(t + 0.1);
    if (!c.evicts) {
      EXPECT_EQ(w->Channel(), 0);
      EXPECT_EQ(output->WaitingEmitters().size(), 1u);
    } else {
      // The victim is the playing emitter found first from the end: b,
      // which kept its position and waits on, its position running.
      EXPECT_NE(w->Channel(), 0);
      EXPECT_EQ(b->Channel(), 0);
      EXPECT_NE(a->Channel(), 0);
      EXPECT_NEAR(b->SamplePosition(), 2 * Rate / 10, 64);
      // It resumes at its saved position, advanced by the time it waited.
      w->SetPlaying(false);
      Pass(t + 0.2);
      ASSERT_NE(b->Channel(), 0);
      EXPECT_NEAR(output->GetChannelPosition(b), 3 * Rate / 10, 64);
    }
    for (TKRTBSoundEmitter* e : {a, b, w}) e->SetPlaying(false);
    objects.clear();
  }
}

TEST_F(TOutputFixture, DuckingBySoundGroup) {
  output->SetMaxChannels(3);
  output->SetActive(false);
  output->SetActive(true);
  output->SetSoundGroup(1, true, 1);
  struct TCase {
    const char* name;
    float distances[3];  // squared 4, 16, 64 in list order
    float factors[3];
  } cases[] = {{"nearest first", {2, 4, 8}, {1, 0.25f, 0.0625f}},
               {"nearest last", {8, 4, 2}, {0.0625f, 0.25f, 1}},
               {"nearest between", {4, 2, 8}, {0.25f, 1, 0.0625f}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TKRTBSoundEmitter*> emitters;
    for (float d : c.distances) {
      emitters.push_back(Emit("Tone", 0, 0, -d));
      emitters.back()->Source().SoundGroup = 1;
    }
    Pass(1.0);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(emitters[size_t(i)]->PriorVolumeFactor(), c.factors[i]) << i;
    for (TKRTBSoundEmitter* e : emitters) e->SetPlaying(false);
    objects.clear();
  }
  // A disabled group, or an index beyond the table, gives factor 1.
  for (int32_t group : {0, 7}) {
    TKRTBSoundEmitter* near = Emit("Tone", 0, 0, -2);
    TKRTBSoundEmitter* far = Emit("Tone", 0, 0, -8);
    near->Source().SoundGroup = far->Source().SoundGroup = group;
    Pass(2.0);
    EXPECT_EQ(far->PriorVolumeFactor(), 1) << group;
    objects.clear();
  }
}

TEST_F(TOutputFixture, MutedRunsOnPausedStands) {
  // Out of range they wait; muted 3 s they resume 3 s further, paused 3 s
  // they resume where they stopped.
  TKRTBSoundEmitter* muted = Emit("Tone", 0, 0, -20);
  TKRTBSoundEmitter* paused = Emit("Tone", 0, 0, -20);
  Pass(1.0);
  ASSERT_EQ(muted->Channel(), 0);
  muted->SetMute(true);
  paused->SetPause(true);
  const int32_t mutedAt = muted->SamplePosition(), pausedAt = paused->SamplePosition();
  Pass(4.0);
  muted->SetMute(false);
  paused->SetPause(false);
  EXPECT_NEAR(muted->SamplePosition() - mutedAt, 3 * Rate, 2);
  EXPECT_EQ(paused->SamplePosition(), pausedAt);
  // A non-looping sound whose position passes its length while it waits
  // for a channel stops without ever getting one.
  Emit("Tone", 0, 0, -1, 1);
  Emit("Tone", 0, 0, -1, 1);
  TKRTBSoundEmitter* once = Emit("Tone", 0, 0, -1, 0, 1);
  ASSERT_EQ(once->Channel(), 0);
  Pass(4.5);
  EXPECT_TRUE(once->Playing());
  Pass(5.5);
  EXPECT_FALSE(once->Playing());
  EXPECT_EQ(once->Channel(), 0);
  // Deactivation fires OnStopPlaying on every emitter.
  int stops = 0;
  for (auto* e : {muted, paused}) e->OnStopPlaying = [&](TObject*) { ++stops; };
  output->SetActive(false);
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(ActiveSoundManager(), nullptr);
  EXPECT_FALSE(muted->Playing());
  EXPECT_TRUE(output->WaitingEmitters().empty());
  EXPECT_TRUE(output->PlayingEmitters().empty());
}

TEST_F(TOutputFixture, RandomStartOffset) {
  // RandomOffset 100: the start lies anywhere in the sound; 0 of a sound
  // of no length gives 0.
  std::vector<int32_t> starts;
  for (int i = 0; i < 8; ++i) {
    TKRTBSoundEmitter* e = Emit("Tone", 0, 0, -1);
    e->SetPlaying(false);
    e->Source().SetRandomOffset(100);
    e->SetPlaying(true);
    ASSERT_NE(e->Channel(), 0);
    starts.push_back(e->SamplePosition());
    EXPECT_GE(e->SamplePosition(), 0);
    EXPECT_LT(e->SamplePosition(), Rate);
    e->SetPlaying(false);
  }
  std::sort(starts.begin(), starts.end());
  EXPECT_NE(starts.front(), starts.back());
}

TEST_F(TOutputFixture, ListenerFrame) {
  TVec4f position, velocity, forward, up;
  TKRTBaseSceneObject target;
  struct TCase {
    const char* name;
    TVec4f direction, cameraUp, target;
    TVec4f forward, up;
  } cases[] = {
      {"target ahead", {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, -10, 1}, {0, 0, -1, 0}, {0, 1, 0, 0}},
      {"target above, up along y", {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 10, 0, 1}, {0, 1, 0, 0}, {0, 0, -1, 0}},
      {"target along z, up along z", {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}, {0, 0, 1, 0}, {-1, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    camera.SetDirection(c.direction);
    camera.SetUp(c.cameraUp);
    target.SetPosition(c.target);
    camera.SetTargetObject(&target);
    output->GetListenerFrame(position, velocity, forward, up);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR((&forward.x)[i], (&c.forward.x)[i], 1e-5) << i;
      EXPECT_NEAR((&up.x)[i], (&c.up.x)[i], 1e-5) << i;
      EXPECT_EQ((&velocity.x)[i], 0);
    }
  }
  camera.SetTargetObject(nullptr);
  // Without listener: the origin, looking along +Z.
  output->SetListener(nullptr);
  output->GetListenerFrame(position, velocity, forward, up);
  EXPECT_EQ(position.w, 1);
  EXPECT_EQ(forward.z, 1);
  EXPECT_EQ(up.y, 1);
}

}  // namespace
}  // namespace engine
