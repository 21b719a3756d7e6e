// Ambient sound threads on the OpenAL output's loopback device: sequences,
// delays, loops, sound removal, the height band, records and deferred
// deletion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "base/files/tree.h"
#include "sound/core/soundemitter.h"
#include "sound/map/ambientthreads.h"
#include "tests/sound/map/loopback_fixture.h"

namespace engine {
namespace {

// Runs ambient sound threads frame by frame on a loopback output and judges them by the level of
// the rendered samples and by the state of their emitters. A frame first advances the threads,
// which start, stop or scale their emitters, and then lets the output schedule and render the same
// span of time. Time is simulated, so seconds of sound pass without waiting. Other tests call the
// height band functions directly, or send threads through their binary and tree forms and compare
// what comes back.
struct TAmbientFixture : ::testing::Test {
  soundtest::TLoopbackSound sound;
  TXSoundLibrary* effects = &sound.Library("Effects");
  std::unique_ptr<TXAmbientThreadCollection> threads = std::make_unique<TXAmbientThreadCollection>();

  TAmbientFixture() {
    threads->SetCamera(&sound.camera);
    threads->SetSoundLibrary(effects);
  }
  // Frees the threads while the output, the camera and the library they were given still exist;
  // the members are destroyed only after this body, with sound last.
  ~TAmbientFixture() override { threads.reset(); }
  // Sounds are added in list order, so a position in the list is also the index used by GetItem,
  // Delete and SetActiveSoundIndex. The thread comes back stopped and belongs to the collection;
  // tests must not delete the pointer themselves.
  TXAmbientThreadItem* Thread(std::initializer_list<std::pair<const char*, float>> sounds, bool loops) {
    TXAmbientThreadItem* t = threads->AddThread("T");
    for (const auto& [name, delay] : sounds) t->Sounds().AddSound(name)->SetDelay(delay);
    t->SetLoops(loops);
    return t;
  }
  // One frame of dt seconds: the threads, the manager, and the level of
  // what it renders.
  double Step(double dt = 0.1) {
    // The threads go first, so that an emitter they start or stop is seen by this same frame's
    // scheduling pass.
    threads->Progress(dt);
    // At 22050 Hz the default 0.1 s renders 2205 frames, and the result is the RMS of their left
    // channel.
    return sound.Pass(dt);
  }
};

TEST_F(TAmbientFixture, OneSoundWithoutDelayLoopsWithoutGaps) {
  TXAmbientThreadItem* t = Thread({{"Tone", 0}}, true);
  t->SetPlaying(true);
  ASSERT_NE(t->Emitter(), nullptr);
  // Two loops here means the output repeats the sample itself. Were the thread to restart it after
  // each end, there would be a gap between plays.
  EXPECT_EQ(t->Emitter()->Source().NbLoops(), 2);
  Step();
  // Three seconds, several times the length of Tone, so the sample's end is passed more than once.
  for (int i = 0; i < 30; ++i) EXPECT_GT(Step(), 1000) << "frame " << i;
}

TEST_F(TAmbientFixture, DelayBeforeEveryPlay) {
  TXAmbientThreadItem* t = Thread({{"Tone", 3}}, true);
  t->SetPlaying(true);
  // With a delay each play has to end by itself, or the delay could not run again before the next
  // one.
  EXPECT_EQ(t->Emitter()->Source().NbLoops(), 1);
  std::vector<bool> heard;
  std::string trace;
  for (int i = 0; i < 90; ++i) {
    heard.push_back(Step() > 1000);
    trace += heard.back() ? '#' : '.';
  }
  // A failed check prints the whole run, one character a frame, which shows how far the sound was
  // shifted.
  SCOPED_TRACE(trace);
  // Silent for the first 3 s, a second of sound, 3 s of silence, sound again.
  for (int i = 0; i < 29; ++i) EXPECT_FALSE(heard[size_t(i)]) << i;
  // Frame i covers the tenth of a second from i / 10, so sound is due at about frames 30 to 39 and
  // again from about 70. The frames around each change are left unchecked, with a wider margin
  // later on, because a late start or end carries over into the next cycle.
  for (int i = 31; i < 39; ++i) EXPECT_TRUE(heard[size_t(i)]) << i;
  for (int i = 42; i < 69; ++i) EXPECT_FALSE(heard[size_t(i)]) << i;
  for (int i = 73; i < 80; ++i) EXPECT_TRUE(heard[size_t(i)]) << i;
}

TEST_F(TAmbientFixture, WithoutLoopsOneSoundThenStop) {
  TXAmbientThreadItem* t = Thread({{"Tone", 0}, {"Chime", 0}}, false);
  t->SetPlaying(true);
  EXPECT_EQ(t->GetActiveSoundName(), "Tone");
  // 1.5 s outlasts the one second of Tone, so its end falls inside these frames.
  for (int i = 0; i < 15; ++i) Step();
  EXPECT_FALSE(t->Playing());
  EXPECT_LT(Step(), 1);
  // The next start plays the next sound.
  EXPECT_EQ(t->GetActiveSoundName(), "Chime");
  t->SetPlaying(true);
  EXPECT_EQ(t->Emitter()->Source().SoundName(), "Chime");
  EXPECT_GT(Step(), 100);
}

TEST_F(TAmbientFixture, ResetCurrentDelayStartsTheSoundNextFrame) {
  TXAmbientThreadItem* t = Thread({{"Tone", 10}}, true);
  t->SetPlaying(true);
  Step();
  // The thread counts as playing while it waits; its emitter does not. Only 0.1 s of the 10 s has
  // passed here.
  EXPECT_FALSE(t->Emitter()->Playing());
  t->ResetCurrentDelay();
  Step();
  EXPECT_TRUE(t->Emitter()->Playing());
  EXPECT_GT(Step(), 1000);
}

TEST_F(TAmbientFixture, SoundRemoval) {
  struct TCase {
    const char* name;
    int active, removed;
    const char* then;
  } cases[] = {{"the active sound: the next", 0, 0, "Chime"},
               {"the last while active: the first", 2, 2, "Tone"},
               {"another sound: unchanged", 1, 0, "Chime"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TXAmbientThreadItem* t = Thread({{"Tone", 0}, {"Chime", 0}, {"Music", 0}}, true);
    t->SetActiveSoundIndex(c.active);
    t->SetPlaying(true);
    // Indices shift down on removal. With 0 active and removed, Chime slides into index 0; with 2
    // active and removed, index 2 no longer exists and the choice wraps to Tone; with 1 active and
    // 0 removed, the active index must drop to 0 to stay on Chime.
    t->Sounds().Delete(c.removed);
    EXPECT_EQ(t->GetActiveSoundName(), c.then);
    // Empties the collection, so that index 0 is the next case's own thread.
    threads->DeleteThread(0);
  }
  // Two sounds to one without delay: it loops in the output.
  TXAmbientThreadItem* t = Thread({{"Tone", 0}, {"Chime", 0}}, true);
  t->SetPlaying(true);
  EXPECT_EQ(t->Emitter()->Source().NbLoops(), 1);
  t->Sounds().Delete(1);
  // The loop setting must change on the emitter already in use, since nothing restarts the thread
  // between the removal and the frames below.
  EXPECT_EQ(t->Emitter()->Source().NbLoops(), 2);
  for (int i = 0; i < 25; ++i) EXPECT_GT(Step(), 1000) << "frame " << i;
}

TEST(AmbientBand, BellOverTheBand) {
  struct TCase {
    float h;
    double target;
  } cases[] = {{50, 1.0},
               {25, (std::exp(-1.125) - std::exp(-4.5)) / (1 - std::exp(-4.5))},
               {75, (std::exp(-1.125) - std::exp(-4.5)) / (1 - std::exp(-4.5))},
               {0, 0},
               {100, 0},
               {-5, 0},
               {130, 0}};
  // The expected curve is exp(-4.5 x²), with x the distance from the middle divided by half the
  // band's width, shifted and scaled to give 1 in the middle and 0 at the edges. For h = 25, x is
  // 0.5 and the exponent -1.125, which gives (0.3247 - 0.0111) / 0.9889 = 0.317. Outside the band
  // the target stays 0.
  for (const TCase& c : cases) EXPECT_NEAR(AmbientBandTarget(c.h, 0, 100), c.target, 1e-9) << c.h;
  EXPECT_NEAR(AmbientBandTarget(25, 0, 100), 0.317, 0.001);
  // At dt 0.02 the band volume moves 2 % of the way a frame, truncated.
  EXPECT_EQ(StepBandVolume(0, 1.0, 0.02), 5);
  // 100 + 0.02 * (255 - 100) = 103.1, cut to 103. Downwards, 255 - 5.1 = 249.9 becomes 249, so
  // truncation slows a rise and hastens a fall.
  EXPECT_EQ(StepBandVolume(100, 1.0, 0.02), 103);
  EXPECT_EQ(StepBandVolume(255, 0.0, 0.02), 249);
  // A volume already at its target has to stay there; a result a hair under 200 would be truncated
  // to 199.
  EXPECT_EQ(StepBandVolume(200, 200 / 255.0, 0.02), 200);
}

TEST_F(TAmbientFixture, BandFollowsTheCameraHeight) {
  float height = 50;
  // Captured by reference, so assigning height further down moves the camera as the band sees it.
  threads->CameraHeightSource = [&] { return height; };
  TXAmbientThreadItem* t = Thread({{"Tone", 0}}, true);
  t->RangeLow = 0;
  t->RangeHigh = 100;
  t->SetRangeUse(true);
  // Switching the band on starts from silence, and the volume then climbs towards its target frame
  // by frame.
  EXPECT_EQ(t->RangeVolume, 0);
  t->SetPlaying(true);
  for (int i = 0; i < 40; ++i) Step(0.1);
  // The climb stops short of 255 because steps below 1 are lost to truncation: with a tenth of the
  // gap closed a frame, 246 + 0.9 stays 246. Hence a bound of 240.
  EXPECT_GT(t->RangeVolume, 240);
  EXPECT_EQ(t->Emitter()->ScaleVolume, t->RangeVolume);
  height = 100;
  for (int i = 0; i < 60; ++i) Step(0.1);
  EXPECT_LT(t->RangeVolume, 1);
  EXPECT_LT(Step(), 1);
}

// A damaged map's band or sound values (NaN, infinities) leave the thread
// silent in its band and its sounds without delay or volume; no NaN reaches
// a byte or the output.
TEST_F(TAmbientFixture, NotANumberFromAMapLeavesTheBandSilent) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  threads->CameraHeightSource = [] { return 50.0f; };
  struct TCase {
    float low, high, delay, volume;
  } cases[] = {{nan, 100, 0, 1}, {0, nan, 0, 1}, {-inf, inf, 0, 1}, {0, 100, nan, nan}, {0, 100, inf, -inf}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " " + std::to_string(c.high) + " " + std::to_string(c.delay));
    TXAmbientThreadItem* source = Thread({{"Tone", 0}}, true);
    source->RangeLow = c.low;
    source->RangeHigh = c.high;
    source->SetRangeUse(true);
    source->Sounds().GetItem(0)->SetDelay(0);
    TMemoryStream stream;
    source->WriteToStream(stream);
    // The sound's delay and volume follow its name in the record.
    const size_t delayAt = 4 + 4 + std::string("Tone").size();
    // Overwrites the stored bytes, past the setters, as a damaged map would deliver them. After
    // the sound count (4), the name's length (4) and "Tone" (4), the delay lies at byte 12 and the
    // volume at 16.
    std::memcpy(static_cast<uint8_t*>(stream.Memory()) + delayAt, &c.delay, 4);
    std::memcpy(static_cast<uint8_t*>(stream.Memory()) + delayAt + 4, &c.volume, 4);
    stream.SetPosition(0);
    TXAmbientThreadItem* t = threads->AddThread("");
    t->ReadFromStream(stream);
    EXPECT_FALSE(std::isnan(t->Sounds().GetItem(0)->Delay()));
    EXPECT_FALSE(std::isnan(t->Sounds().GetItem(0)->Volume()));
    EXPECT_TRUE(std::isfinite(t->Sounds().GetItem(0)->Delay()));
    for (int i = 0; i < 20; ++i) Step(0.1);
    const bool band = std::isfinite(c.low) && std::isfinite(c.high);
    // With a finite band of 0 to 100 the camera height of 50 is right in the middle, where the
    // volume may rightly rise, so only the broken bands are checked.
    if (!band) {
      EXPECT_EQ(t->RangeVolume, 0);
    }
    threads->Clear();
  }
  EXPECT_EQ(AmbientBandTarget(nan, 0, 100), 0);
  // A target that is not a number leaves the volume as it was.
  EXPECT_EQ(StepBandVolume(7, nan, 0.1), 7);
}

TEST_F(TAmbientFixture, ThreadFromTreeWithoutRangeVolumeIsSilent) {
  TKRTParserStruct node;
  TKRTParserStruct* sound = node.ForcePath("SoundCollection.0");
  sound->WriteString("SoundName", "Tone");
  sound->WriteSingle("Volume", 1);
  node.WriteBoolean("Playing", true);
  node.WriteBoolean("Loops", true);
  node.WriteInteger("ActiveSoundIndex", 0);
  TXAmbientThreadItem* t = threads->AddThread("");
  t->ReadFromTree(node);
  // A missing RangeVolume is read as 0, not as the 255 a new thread has, and it scales the sound
  // even with the band switched off. The emitter therefore plays below without being heard.
  EXPECT_EQ(t->RangeVolume, 0);
  EXPECT_FALSE(t->RangeUse());
  EXPECT_TRUE(t->Playing());
  for (int i = 0; i < 25; ++i) Step();
  EXPECT_TRUE(t->Emitter()->Playing());
  EXPECT_LT(Step(), 1);
}

TEST_F(TAmbientFixture, Records) {
  TXAmbientThreadItem* t = Thread({{"Tone", 1.5f}, {"Chime", 0}}, true);
  t->ThreadName = "Wind";
  t->SetPriority(3);
  t->RangeLow = -10;
  t->RangeHigh = 60;
  t->Sounds().GetItem(1)->SetFrequency(44100);
  TMemoryStream stream;
  t->WriteToStream(stream);
  // Pins order, width and byte order of the stored fields. Numbers are little-endian: 1.5 is
  // 0x3FC00000 and 44100 is 0xAC44. Strings carry an int32 length and no terminator.
  const std::vector<uint8_t> golden = {
      2, 0,   0,    0,                                                    // sounds
      4, 0,   0,    0,    'T',  'o',  'n',  'e',  0,   0, 0xC0, 0x3F,     // name, delay 1.5
      0, 0,   0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF,                         // volume 1, frequency -1
      5, 0,   0,    0,    'C',  'h',  'i',  'm',  'e', 0, 0,    0,    0,  // name, delay 0
      0, 0,   0x80, 0x3F, 0x44, 0xAC, 0,    0,                            // volume 1, frequency 44100
      0, 0,   0,    0,                                                    // active sound 0
      4, 0,   0,    0,    'W',  'i',  'n',  'd',                          // name
      0, 0,   3,    0,    0,    0,                                        // mute, pause, priority
      1, 0,   0,                                                          // loops, playing, deferred
      0, 0,   0x20, 0xC1, 0,    0,    0x70, 0x42,                         // band -10 .. 60
      0, 0xFF};                                                           // range use, range volume
  ASSERT_EQ(stream.Size(), int64_t(golden.size()));
  EXPECT_EQ(std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size()), golden);

  // A stored playing thread starts its active sound with a 2 s fade-in, and
  // reading it marks its samples requested.
  t->SetPlaying(true);
  // Skips Tone's 1.5 s delay, so a single step has the emitter running before the thread is
  // stored.
  t->ResetCurrentDelay();
  Step();
  stream.Clear();
  threads->WriteToStream(stream);
  // Clears the request marks, so that those found after the read were set by it.
  effects->Samples().UnloadAll();
  stream.SetPosition(0);
  // Reading replaces the threads already there, as the count of 1 shows; t must not be used from
  // here on.
  threads->ReadFromStream(stream);
  ASSERT_EQ(threads->Count(), 1);
  TXAmbientThreadItem* back = threads->GetThread(0);
  EXPECT_EQ(back->ThreadName, "Wind");
  EXPECT_EQ(back->Priority(), 3);
  EXPECT_TRUE(back->Playing());
  EXPECT_TRUE(back->Emitter()->Playing());
  EXPECT_EQ(back->Emitter()->FadeMode(), 1);
  EXPECT_EQ(back->Emitter()->FadeTime(), 2.0f);
  EXPECT_TRUE(effects->Samples().FindSample("Tone")->Requested);
  EXPECT_TRUE(effects->Samples().FindSample("Chime")->Requested);
  EXPECT_FALSE(effects->Samples().FindSample("Music")->Requested);

  // Damaged records and counts beyond the record: a read error, no crash.
  for (int64_t cut : {int64_t(2), int64_t(10), stream.Size() - 1}) {
    TMemoryStream part;
    // The cuts fall inside the leading count, early in the first thread's record and just before
    // the last byte.
    part.WriteBuffer(stream.Memory(), cut);
    part.SetPosition(0);
    EXPECT_ANY_THROW(threads->ReadFromStream(part)) << cut;
  }
  TMemoryStream huge;
  // Claims 1073741824 threads with no byte behind the count.
  huge.WriteValue<int32_t>(1 << 30);
  huge.SetPosition(0);
  EXPECT_ANY_THROW(threads->ReadFromStream(huge));
}

TEST_F(TAmbientFixture, TreeForm) {
  TXAmbientThreadItem* t = Thread({{"Tone", 1.5f}, {"Chime", 0}}, false);
  t->ThreadName = "Wind";
  t->SetPriority(3);
  t->SetMute(true);
  t->DeferredDestroying = true;
  t->RangeLow = -10;
  t->RangeHigh = 60;
  // Also sets RangeVolume to 0, the value expected in the tree, as no frame runs before writing.
  t->SetRangeUse(true);
  t->Sounds().GetItem(1)->SetVolume(0.5f);
  t->SetActiveSoundIndex(1);
  t->SetPlaying(true);
  TKRTParserStruct node;
  t->WriteToTree(node);
  struct TKey {
    const char* path;
    const char* value;
  } keys[] = {{"ThreadName", "Wind"},
              {"Mute", "True"},
              {"Pause", "False"},
              {"Priority", "3"},
              {"Loops", "False"},
              {"Playing", "True"},
              {"DeferredDestroying", "True"},
              {"RangeLow", "-10"},
              {"RangeHigh", "60"},
              {"RangeUse", "True"},
              {"RangeVolume", "0"},
              {"ActiveSoundIndex", "1"}};
  // The fallback "?" equals none of the expected values, so a missing key fails.
  for (const TKey& key : keys) EXPECT_EQ(node.ReadString(key.path, "?"), key.value) << key.path;
  const TKRTParserStruct* sounds = node.FindPath("SoundCollection");
  ASSERT_NE(sounds, nullptr);
  ASSERT_EQ(sounds->Children().size(), 2u);
  EXPECT_EQ(sounds->Children()[0]->ReadString("SoundName", ""), "Tone");
  EXPECT_EQ(sounds->Children()[0]->ReadSingle("Delay", 0), 1.5f);
  EXPECT_EQ(sounds->Children()[1]->ReadSingle("Volume", 0), 0.5f);
  EXPECT_EQ(sounds->Children()[1]->ReadInteger("Frequency", 0), -1);

  // Read back (a playing thread keeps its active sound), it writes the same
  // record.
  TXAmbientThreadItem* back = threads->AddThread("");
  back->ReadFromTree(node);
  TMemoryStream original, copy;
  t->WriteToStream(original);
  back->WriteToStream(copy);
  // Comparing the binary records covers the stored fields at once, including the sounds' own.
  EXPECT_EQ(std::vector<uint8_t>(copy.Memory(), copy.Memory() + copy.Size()),
            std::vector<uint8_t>(original.Memory(), original.Memory() + original.Size()));
}

TEST_F(TAmbientFixture, DeferredDeletionFadesOutAndFrees) {
  TXAmbientThreadItem* t = Thread({{"Tone", 0}}, true);
  t->DeferredDestroying = true;
  t->SetPlaying(true);
  Step();
  threads->DeleteThread(0);
  EXPECT_EQ(threads->Count(), 0);
  // The thread has left the counted list but still exists, so t stays valid while it fades.
  ASSERT_EQ(threads->FadingCount(), 1);
  EXPECT_EQ(t->ThreadName, "@DDS");
  EXPECT_EQ(t->Emitter()->FadeMode(), 2);
  EXPECT_EQ(t->Emitter()->FadeTime(), 5.0f);
  EXPECT_TRUE(effects->Samples().FindSample("Tone")->Requested);
  for (int i = 0; i < 20; ++i) Step(0.1);
  EXPECT_EQ(threads->FadingCount(), 1);
  // Together 55 frames, or 5.5 s, just past the 5 s fade; the thread is freed on the way and t is
  // no longer valid.
  for (int i = 0; i < 35; ++i) Step(0.1);
  EXPECT_EQ(threads->FadingCount(), 0);
  EXPECT_LT(Step(), 1);
  // A deleted thread is never written.
  TMemoryStream stream;
  threads->WriteToStream(stream);
  // The four bytes are the int32 thread count, here 0, with no record after it.
  EXPECT_EQ(stream.Size(), 4);
}

}  // namespace
}  // namespace engine
