// The sound manager's settings and activation, and the emitter behaviour:
// its source's setters, the volume law, fades, records and lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/files/persistent.h"
#include "scene/tree/sceneobject.h"
#include "sound/core/soundemitter.h"
#include "sound/core/soundlibrary.h"
#include "sound/core/soundmanager.h"
#include "sound/soundclasses.h"
#include "tests/sound/sound_fixture.h"

namespace engine {
namespace {

// Checks the settings and activation of the sound manager first, then the emitters that a manager
// drives. Activation is shared state of the whole program: ActiveSoundManager() gives one manager
// at a time, so a test that needs none must run while no other manager stands. The emitter tests
// share a fixture that joins an object, a listener and a one-sample library to an active manager.
// They start an emitter, hand frame times to the manager's ProgressSound and read the volume, fade
// and playing state back from the emitter. No sound output is needed, since the test managers
// answer for the sample data themselves.
TEST(SoundManager, SettingsKeepTheirLimits) {
  // A row sets one value and reads it back as a double, so that int, float and size results fit
  // the same table. The expected value is the limit where the input lies outside the range:
  // UpdateFrequency 100 comes back as 60 and 0 as 1.
  struct TCase {
    const char* name;
    std::function<void(TKRTSoundManager&)> set;
    std::function<double(const TKRTSoundManager&)> get;
    double expected;
  } cases[] = {
      {"MaxChannels 0", [](auto& m) { m.SetMaxChannels(0); }, [](auto& m) { return m.MaxChannels(); }, 1},
      {"MaxChannels -3", [](auto& m) { m.SetMaxChannels(-3); }, [](auto& m) { return m.MaxChannels(); }, 1},
      {"MaxChannels 40", [](auto& m) { m.SetMaxChannels(40); }, [](auto& m) { return m.MaxChannels(); }, 40},
      {"OutputFrequency 8000", [](auto& m) { m.SetOutputFrequency(8000); }, [](auto& m) { return m.OutputFrequency(); },
       11025},
      {"UpdateFrequency 0", [](auto& m) { m.SetUpdateFrequency(0); }, [](auto& m) { return m.UpdateFrequency(); }, 1},
      {"UpdateFrequency 100", [](auto& m) { m.SetUpdateFrequency(100); }, [](auto& m) { return m.UpdateFrequency(); },
       60},
      {"DopplerFactor 12", [](auto& m) { m.SetDopplerFactor(12); }, [](auto& m) { return m.DopplerFactor(); }, 10},
      {"DopplerFactor -1", [](auto& m) { m.SetDopplerFactor(-1); }, [](auto& m) { return m.DopplerFactor(); }, 0},
      {"DistanceFactor 0", [](auto& m) { m.SetDistanceFactor(0); }, [](auto& m) { return m.DistanceFactor(); }, 1},
      {"RollOffFactor 0", [](auto& m) { m.SetRollOffFactor(0); }, [](auto& m) { return m.RollOffFactor(); }, 1},
      {"RollOffFactor 2", [](auto& m) { m.SetRollOffFactor(2); }, [](auto& m) { return m.RollOffFactor(); }, 2},
      {"group volume 1.5", [](auto& m) { m.SetMusicVolume(1.5f); }, [](auto& m) { return m.MusicVolume(); }, 1},
      {"group volume -1", [](auto& m) { m.SetVoiceVolume(-1); }, [](auto& m) { return m.VoiceVolume(); }, 0},
      {"SetSoundGroup 3 grows the table", [](auto& m) { m.SetSoundGroup(3, true, 2); },
       [](auto& m) { return double(m.SoundGroups().size()); }, 4},
  };
  // A fresh manager for each row keeps one row's setting from showing up in another.
  for (const auto& c : cases) {
    TKRTSoundManager manager;
    c.set(manager);
    EXPECT_EQ(c.get(manager), c.expected) << c.name;
  }
  // Setting group 3 makes a table of 4 entries, 0 to 3, so the index 3 used below exists.
  TKRTSoundManager manager;
  manager.SetSoundGroup(3, true, 2);
  EXPECT_TRUE(manager.SoundGroups()[3].Enabled);
  EXPECT_EQ(manager.SoundGroups()[3].Power, 2);
  // Group 1 was never set, so it must stay disabled although the table reaches past it.
  EXPECT_FALSE(manager.SoundGroups()[1].Enabled);
  // Nothing has been started or paused here, and the SFX group already counts as playing.
  EXPECT_TRUE(manager.HasGroupState(TKRTSoundVolumeGroup::svgSFX, TKRTSoundPlayingMode::spmPlaying));
  // With no output open the CPU usage is -1, which cannot be mistaken for a measured load of 0.
  EXPECT_EQ(manager.GetCPUUsage(), -1.0f);
}

// Records the order in which outputs open and close.
class TOrderManager : public TKRTSoundManager {
 public:
  // The log is held by reference and is written while managers close, so it must be declared
  // before them and outlive them. With opens false the manager plays an output that fails to open.
  TOrderManager(std::vector<std::string>& log, std::string name, bool opens)
      : log_(log), name_(std::move(name)), opens_(opens) {}
  // Deactivation has to happen in this destructor: once the base destructor runs, a virtual call
  // no longer reaches this class's CloseOutput, and a closing would be missing from the log.
  ~TOrderManager() override { SetActive(false); }
  // The suffix tells whether some manager was still the active one at the moment of opening.
  bool OpenOutput() override {
    log_.push_back(name_ + " opens" + (ActiveSoundManager() ? " with an active manager" : ""));
    return opens_;
  }
  // The base closes first, so the entry is written after its work is done.
  void CloseOutput() override {
    TKRTSoundManager::CloseOutput();
    log_.push_back(name_ + " closes");
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  bool opens_;
};

// Activating a manager closes the one before it, and a manager whose output fails to open does not
// become active.
TEST(SoundManager, OneManagerIsActive) {
  std::vector<std::string> log;
  TOrderManager first(log, "first", true), second(log, "second", true), broken(log, "broken", false);
  first.SetActive(true);
  EXPECT_EQ(ActiveSoundManager(), &first);
  second.SetActive(true);
  EXPECT_EQ(ActiveSoundManager(), &second);
  EXPECT_FALSE(first.Active());
  // The failed opening does not bring the earlier manager back: second has been closed by then,
  // and no manager is active.
  broken.SetActive(true);
  EXPECT_EQ(ActiveSoundManager(), nullptr);
  EXPECT_FALSE(broken.Active());
  EXPECT_FALSE(second.Active());
  // No entry carries the suffix, so the old manager had stepped down before the new output opened.
  // There is no "broken closes", because an output that never opened is not closed. The log is
  // compared before the managers are destroyed.
  EXPECT_EQ(log,
            (std::vector<std::string>{"first opens", "first closes", "second opens", "second closes", "broken opens"}));
}

// An emitter on an object, a listener, and a library whose sample the base
// manager counts as loaded.
class TLoadedManager : public TKRTSoundManager {
 public:
  // Long enough never to end in these tests.
  int32_t GetSampleLength(TKRTBSoundEmitter*) override { return 1 << 30; }
  // Here a sample counts as loaded as soon as it has a data object, whatever that object holds.
  bool IsSampleLoaded(const TKRTDataSampleBase* data) const override { return data != nullptr; }
  // Gives the sample an empty data object with a frequency and passes its ownership to the sample.
  // No file is read, so "Hum" needs no path.
  void LoadSampleData(TKRTSoundSample* sample) override {
    auto data = std::make_unique<TKRTDataSampleBase>();
    data->Sampling.Frequency = 1000;
    sample->SetDataSample(std::move(data));
  }
};

// Members are destroyed in reverse order: the manager goes first, then the library, then the
// listener and the object. The emitter is a plain pointer to a behaviour that the object owns, so
// it must not be deleted here.
struct TEmitterFixture : ::testing::Test {
  TKRTBaseSceneObject object, listener;
  TKRTSoundLibrary library;
  TLoadedManager manager;
  TKRTBSoundEmitter* emitter = nullptr;
  // The classes are registered before the first emitter is made, and the manager is active before
  // a test can start one. The source names its sample through library and name, so the sample
  // "Hum" must be in the library for a lookup to find it.
  TEmitterFixture() {
    RegisterSoundClasses();
    library.Name = "Lib";
    TKRTSoundSample* s = library.Samples().Add();
    s->Name = "Hum";
    manager.SetListener(&listener);
    manager.SetActive(true);
    emitter = AddSoundEmitter(object);
    emitter->Source().SetSoundLibrary(&library);
    emitter->Source().SetSoundName("Hum");
    // With these radii the volume is full up to distance 2 and falls to zero at distance 10.
    emitter->Source().SetVolumeRadius(10);
    emitter->Source().SetMaxVolumeRadius(2);
  }
  // Moves the listener, while the emitter's object stays where it was made. With y and z at 0, x
  // is thus the distance between them.
  void Place(float x, float y, float z) { listener.SetPosition({x, y, z, 1}); }
  // The first value is the length of the frame, the second the clock time. UpdateFrequency is at
  // least 1, so a frame of 10 s exceeds the longest interval of 1 s and each call gives an update.
  // Times must rise from call to call, since fades go by the clock.
  void Pass(double time) { manager.ProgressSound({10.0, time}); }
};

// Checks both the limited value and the change mark that a setter leaves on the source. Volume and
// RandomOffset leave no mark, while a new name or library marks the sample.
TEST_F(TEmitterFixture, SourceSetters) {
  struct TCase {
    const char* name;
    std::function<void(TKRTSoundSource&)> set;
    std::function<double(const TKRTSoundSource&)> get;
    double expected;
    TKRTSoundSourceChange mark;  // sscTransformation: no mark expected
  } cases[] = {
      {"Priority", [](auto& s) { s.SetPriority(4); }, [](auto& s) { return s.Priority(); }, 4,
       TKRTSoundSourceChange::sscStatus},
      {"Volume 1.5", [](auto& s) { s.SetVolume(1.5f); }, [](auto& s) { return s.Volume(); }, 1,
       TKRTSoundSourceChange::sscTransformation},
      {"Volume -1", [](auto& s) { s.SetVolume(-1); }, [](auto& s) { return s.Volume(); }, 0,
       TKRTSoundSourceChange::sscTransformation},
      {"MinDistance -2", [](auto& s) { s.SetMinDistance(-2); }, [](auto& s) { return s.MinDistance(); }, 0,
       TKRTSoundSourceChange::sscStatus},
      {"MaxDistance 50", [](auto& s) { s.SetMaxDistance(50); }, [](auto& s) { return s.MaxDistance(); }, 50,
       TKRTSoundSourceChange::sscStatus},
      {"InsideConeAngle 400", [](auto& s) { s.SetInsideConeAngle(400); }, [](auto& s) { return s.InsideConeAngle(); },
       360, TKRTSoundSourceChange::sscStatus},
      {"OutsideConeAngle -5", [](auto& s) { s.SetOutsideConeAngle(-5); }, [](auto& s) { return s.OutsideConeAngle(); },
       0, TKRTSoundSourceChange::sscStatus},
      {"ConeOutsideVolume 2", [](auto& s) { s.SetConeOutsideVolume(2); }, [](auto& s) { return s.ConeOutsideVolume(); },
       1, TKRTSoundSourceChange::sscStatus},
      {"NbLoops", [](auto& s) { s.SetNbLoops(2); }, [](auto& s) { return s.NbLoops(); }, 2,
       TKRTSoundSourceChange::sscStatus},
      {"Frequency", [](auto& s) { s.SetFrequency(44100); }, [](auto& s) { return s.Frequency(); }, 44100,
       TKRTSoundSourceChange::sscStatus},
      {"VolumeRadius -1", [](auto& s) { s.SetVolumeRadius(-1); }, [](auto& s) { return s.VolumeRadius(); }, 0,
       TKRTSoundSourceChange::sscStatus},
      {"MaxVolumeRadius 3", [](auto& s) { s.SetMaxVolumeRadius(3); }, [](auto& s) { return s.MaxVolumeRadius(); }, 3,
       TKRTSoundSourceChange::sscStatus},
      {"RandomOffset 150", [](auto& s) { s.SetRandomOffset(150); }, [](auto& s) { return s.RandomOffset(); }, 100,
       TKRTSoundSourceChange::sscTransformation},
      {"SoundName", [](auto& s) { s.SetSoundName("Other"); }, [](auto& s) { return double(s.SoundName() == "Other"); },
       1, TKRTSoundSourceChange::sscSample},
      // The same name in another case changes nothing.
      {"SoundName HUM", [](auto& s) { s.SetSoundName("HUM"); }, [](auto& s) { return double(s.SoundName() == "Hum"); },
       1, TKRTSoundSourceChange::sscTransformation},
      {"SoundLibrary nil", [](auto& s) { s.SetSoundLibrary(nullptr); },
       [](auto& s) { return double(s.SoundLibraryName().empty()); }, 1, TKRTSoundSourceChange::sscSample},
  };
  for (const auto& c : cases) {
    TKRTSoundSource& source = emitter->Source();
    // Marks left by the fixture or by the previous row's reset would otherwise be counted as this
    // setter's.
    source.Changes.Clear();
    // Kept to show that setting the name in another case leaves the source on the very same sample
    // object.
    TKRTSoundSample* before = source.GetSample();
    c.set(source);
    EXPECT_EQ(c.get(source), c.expected) << c.name;
    TKRTSoundSourceChanges expected;
    // sscTransformation stands in the table for "no mark", so it is left out of the expected set,
    // which then stays empty.
    if (c.mark != TKRTSoundSourceChange::sscTransformation) expected.Include(c.mark);
    EXPECT_EQ(source.Changes.Bits, expected.Bits) << c.name;
    if (std::string(c.name) == "SoundName HUM") {
      EXPECT_EQ(source.GetSample(), before);
    }
    // Back to the fixture's source.
    TKRTSoundSource fresh;
    // Only library and name are set on the new source, so Assign also takes the row's setting back
    // to its default. The radii of the fixture are not restored, and no row relies on them.
    fresh.SetSoundLibrary(&library);
    fresh.SetSoundName("Hum");
    source.Assign(&fresh);
  }
  // The library by name, and a sample's defaults.
  TKRTSoundSource byName;
  // Assigning a sample copies its default settings but does not tie the source to that sample, so
  // GetSample stays null.
  byName.Assign(library.Samples().GetItem(0));
  EXPECT_EQ(byName.GetSample(), nullptr);
  library.Samples().GetItem(0)->DefPriority = 7;
  library.Samples().GetItem(0)->SetDefRandomOffset(30);
  // The defaults were changed after the first Assign, so a second one is needed to bring 7 and 30
  // over.
  byName.Assign(library.Samples().GetItem(0));
  EXPECT_EQ(byName.Priority(), 7);
  EXPECT_EQ(byName.RandomOffset(), 30);
  TKRTBaseSoundSource named;
  TKRTSoundSource copy;
  copy.SetSoundLibrary(&library);
  // The copy was given a library pointer and no name. The base source ends up with the name, which
  // is taken from the library itself.
  named.Assign(&copy);
  EXPECT_EQ(named.SoundLibraryName(), "Lib");
}

// Between the two radii the volume falls along a curve, not a straight line. At distance 6 the
// listener is (6 - 2) / (10 - 2) = 0.5 of the way out, and 255 * (1 - 0.5 * 0.5) = 191.25 gives
// 191. Distance 10 is still in range although its volume is 0.
TEST_F(TEmitterFixture, VolumeLaw) {
  emitter->SetPlaying(true);
  ASSERT_TRUE(emitter->Playing());
  struct TCase {
    float distance;
    bool inRange;
    int32_t volume;
  } cases[] = {{0, true, 255}, {2, true, 255}, {6, true, 191}, {10, true, 0}, {10.5f, false, 0}};
  for (const TCase& c : cases) {
    Place(c.distance, 0, 0);
    // Starts at -1 so that the 0 expected at distance 10.5 proves that the volume is written even
    // when the result is false.
    int32_t volume = -1;
    EXPECT_EQ(emitter->IsInVolumeRadius(listener.AbsolutePosition()), c.inRange) << c.distance;
    EXPECT_EQ(emitter->ComputeChannelVolume(listener.AbsolutePosition(), volume), c.inRange) << c.distance;
    EXPECT_EQ(volume, c.volume) << c.distance;
  }
  // The source volume, ScaleVolume and the group volume scale the result.
  Place(0, 0, 0);
  int32_t volume = 0;
  // The factors multiply, with ScaleVolume counted out of 255: 255 * 0.5 * (128 / 255) * 0.5 = 32.
  emitter->Source().SetVolume(0.5f);
  emitter->ScaleVolume = 128;
  manager.SetSFXVolume(0.5f);
  emitter->ComputeChannelVolume(listener.AbsolutePosition(), volume);
  EXPECT_EQ(volume, 32);
  // HeightFactor 0.5: a listener 8 above an emitter of radius 5 is in range.
  emitter->Source().SetVolumeRadius(5);
  Place(0, 8, 0);
  EXPECT_FALSE(emitter->IsInVolumeRadius(listener.AbsolutePosition()));
  // The factor shrinks the height before it is compared: 8 * 0.5 = 4 lies within the radius of 5,
  // while the plain distance of 8 did not.
  manager.HeightFactor = 0.5f;
  EXPECT_TRUE(emitter->IsInVolumeRadius(listener.AbsolutePosition()));
  // Without origin there is no volume.
  TKRTBSoundEmitter loose(nullptr);
  EXPECT_FALSE(loose.IsInVolumeRadius({0, 0, 0, 1}));
  EXPECT_FALSE(loose.ComputeChannelVolume({0, 0, 0, 1}, volume));
}

// Follows one emitter through a fade-in, a pause, a fade-out and a very short fade. The passes
// share one rising clock, so a step moved or removed changes the values expected after it.
TEST_F(TEmitterFixture, Fades) {
  // SetPlaying(True, fade, -3) rises over 3 s (the sign is ignored).
  emitter->SetPlaying(true, true, -3);
  EXPECT_EQ(emitter->FadeTime(), 3);
  EXPECT_EQ(emitter->FadeVolume(), 0);
  Pass(0.1);
  // 1.5 s of a 3 s fade give 1.5 / 3 = 0.5.
  Pass(1.5);
  EXPECT_NEAR(emitter->FadeVolume(), 0.5f, 1e-5f);
  // A paused emitter's fade stands.
  emitter->SetPause(true);
  // The clock goes on during the pause, so this pass takes up the second from 1.5 to 2.5 without
  // adding it to the fade.
  Pass(2.5);
  EXPECT_NEAR(emitter->FadeVolume(), 0.5f, 1e-5f);
  emitter->SetPause(false);
  Pass(3.0);
  // Only the 0.5 s since the last pass count: 0.5 + 0.5 / 3 = 0.666667. Had the paused second been
  // added, the fade would already be full.
  EXPECT_NEAR(emitter->FadeVolume(), 0.666667f, 1e-5f);
  // Four more seconds would carry the fade past its end, so it stops at 1 and the fade mode
  // returns to 0.
  Pass(7.0);
  EXPECT_EQ(emitter->FadeVolume(), 1);
  EXPECT_EQ(emitter->FadeMode(), 0);
  // A fade-out ends stopped.
  int stops = 0;
  emitter->OnStopPlaying = [&](TObject*) { ++stops; };
  emitter->SetPlaying(false, true, 1);
  Pass(7.5);
  // Half way through the 1 s fade-out, which began at clock time 7.0, the emitter still plays.
  EXPECT_TRUE(emitter->Playing());
  EXPECT_NEAR(emitter->FadeVolume(), 0.5f, 1e-5f);
  Pass(8.0);
  EXPECT_FALSE(emitter->Playing());
  // The stop at the end of the fade also detaches the emitter from its manager, and the handler
  // has run exactly once.
  EXPECT_EQ(emitter->Manager(), nullptr);
  EXPECT_EQ(stops, 1);
  // FadeTime 0.005 is full at the first pass (the start's own update).
  emitter->SetPlaying(true, true, 0.005f);
  Pass(8.01);
  EXPECT_EQ(emitter->FadeVolume(), 1);
}

// The frame rate and the update rate are separate: frames shorter than the update interval are
// gathered until a pass is due.
TEST_F(TEmitterFixture, ClockRunsAtUpdateFrequency) {
  // The long fade makes passes visible. It is far from full at the last frame time of 3.01 s, so a
  // pass that advances it always changes the volume.
  emitter->SetPlaying(true, true, 10);
  manager.SetUpdateFrequency(2);
  // Frames of 1/8 s: a pass at the first frame, then every 0.5 s.
  int passes = 0;
  float last = 0;
  for (int frame = 1; frame <= 20; ++frame) {
    manager.ProgressSound({0.125, frame * 0.125});
    // A pass cannot be counted directly, so a change of the fade volume stands for one.
    if (emitter->FadeVolume() != last) ++passes;
    last = emitter->FadeVolume();
  }
  EXPECT_EQ(passes, 4);
  // A 1 s frame gives one pass, never catch-up passes.
  float before = emitter->FadeVolume();
  manager.ProgressSound({1.0, 3.0});
  // In a fade of 10 s a rise of 0.1 is one second of fading, made in a single step.
  EXPECT_NEAR(emitter->FadeVolume() - before, 0.1f, 1e-4f);
  // This frame of 0.01 s is far below the interval of 0.5 s. If the long frame had left passes
  // owing, one would run here and raise the volume.
  manager.ProgressSound({0.01, 3.01});
  EXPECT_NEAR(emitter->FadeVolume() - before, 0.1f, 1e-4f);
}

// Covers the two kinds of record, the source's own and that of an object's behaviours, and then
// records that are cut short.
TEST_F(TEmitterFixture, Records) {
  emitter->Source().SetPriority(3);
  emitter->Source().SetNbLoops(2);
  emitter->Source().KillSndOutOfRad = true;
  emitter->Source().SoundGroup = 2;
  emitter->Source().SetFrequency(44100);
  emitter->Source().SetRandomOffset(20);
  emitter->SetPlaying(true);
  TMemoryStream stream;
  // Written while the emitter plays, so that the record holds the playing state that the reload
  // below depends on.
  object.WriteBehavioursData(stream);

  // Reading the source's record keeps VolumeRadius, MaxVolumeRadius,
  // SoundGroup, Frequency and RandomOffset.
  TKRTBaseSceneObject copy;
  TKRTBSoundEmitter* target = AddSoundEmitter(copy);
  // The five values differ from those of the stored emitter, so a field that was read can be told
  // from one that was kept.
  target->Source().SetVolumeRadius(7);
  target->Source().SetMaxVolumeRadius(1);
  target->Source().SoundGroup = 5;
  target->Source().SetFrequency(8000);
  target->Source().SetRandomOffset(9);
  TMemoryStream sourceRecord;
  {
    // The writer goes out of scope before the stream is rewound, so its work is finished when
    // reading begins.
    TBinaryWriter writer(sourceRecord);
    emitter->Source().WriteToFiler(writer);
  }
  sourceRecord.SetPosition(0);
  TBinaryReader reader(sourceRecord);
  target->Source().ReadFromFiler(reader);
  const TKRTSoundSource& s = target->Source();
  EXPECT_EQ(s.Priority(), 3);
  EXPECT_EQ(s.NbLoops(), 2);
  EXPECT_TRUE(s.KillSndOutOfRad);
  EXPECT_EQ(s.SoundLibraryName(), "Lib");
  EXPECT_EQ(s.SoundName(), "Hum");
  EXPECT_EQ(s.VolumeRadius(), 7);
  EXPECT_EQ(s.MaxVolumeRadius(), 1);
  EXPECT_EQ(s.SoundGroup, 5);
  EXPECT_EQ(s.Frequency(), 8000);
  EXPECT_EQ(s.RandomOffset(), 9);
  // Reading marks the whole source as changed, so no part of it passes for already applied.
  EXPECT_EQ(s.Changes.Bits, AllSoundSourceChanges.Bits);

  // A stored playing emitter starts again after loading; its library is
  // found by name.
  TKRTBaseSceneObject loaded;
  stream.SetPosition(0);
  loaded.ReadBehavioursData(stream);
  // Reading alone does not complete the object: Loaded has to follow, and the restored emitter is
  // checked after it.
  loaded.Loaded();
  ASSERT_EQ(loaded.GetBehaviours().Count(), 1);
  auto* back = dynamic_cast<TKRTBSoundEmitter*>(loaded.GetBehaviours().GetItem(0));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->Playing());
  EXPECT_EQ(back->Manager(), &manager);
  // The record holds names and no pointers, so this is the fixture's sample only because a library
  // named "Lib" still exists.
  EXPECT_EQ(back->Source().GetSample(), library.Samples().GetItem(0));
  // A damaged record raises a read error, no crash.
  for (int64_t cut : {int64_t(3), stream.Size() / 2, stream.Size() - 1}) {
    TMemoryStream part;
    // Copies the first cut bytes, and a new object takes each part, so a half-read object is not
    // used again.
    part.WriteBuffer(stream.Memory(), cut);
    part.SetPosition(0);
    TKRTBaseSceneObject broken;
    EXPECT_ANY_THROW(broken.ReadBehavioursData(part)) << cut;
  }
}

// A behaviour whose first field holds -1 is no sound emitter.
class TTaggedBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TTaggedBehaviour, TKRTBehaviour)
  explicit TTaggedBehaviour(TKRTCollection* c) : TKRTBehaviour(c) {}
  static std::string ItemTypeCaption() { return "Tagged"; }
  int32_t Tag = -1;
};

// The lookups go by the type of a behaviour before they compare its tag, and they add an emitter
// when none fits.
TEST_F(TEmitterFixture, LookupsOnObjects) {
  TKRTBaseSceneObject unit;
  unit.GetBehaviours().AddNew<TTaggedBehaviour>();
  // The tagged behaviour stands first and also holds -1, yet it is passed over and a new emitter
  // is made with the tag asked for.
  TKRTBSoundEmitter* e = GetOrCreateSoundEmitterByTag(-1, unit);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Tag, -1);
  EXPECT_EQ(unit.GetBehaviours().Count(), 2);
  EXPECT_EQ(GetOrCreateSoundEmitterByTag(-1, unit), e);
  // The last emitter with the tag wins; another tag makes a new one.
  TKRTBSoundEmitter* later = AddSoundEmitter(unit);
  later->Tag = -1;
  EXPECT_EQ(GetOrCreateSoundEmitterByTag(-1, unit), later);
  EXPECT_NE(GetOrCreateSoundEmitterByTag(4, unit), later);
  // Without a tag the first emitter is taken, while the lookup by tag takes the last one that
  // fits.
  EXPECT_EQ(GetOrCreateSoundEmitter(unit.GetBehaviours()), e);
  // The tagged behaviour, e, later and the emitter made for tag 4 are four, so the other lookups
  // added nothing.
  EXPECT_EQ(unit.GetBehaviours().Count(), 4);
  // Registered by class name, with its caption; several per object.
  const TKRTCollectionItemClass* itemClass = FindCollectionItemClass("TKRTBSoundEmitter");
  ASSERT_NE(itemClass, nullptr);
  EXPECT_EQ(itemClass->ItemTypeCaption(), "Sound Emitter");
  EXPECT_EQ(itemClass->ItemTypeHint(), "A simple sound emitter behaviour");
  EXPECT_FALSE(itemClass->IsSingletonItem());
  // A freed emitter leaves its manager's lists.
  e->SetPlaying(true);
  // A started emitter may be waiting or playing already, so the two lists are counted together.
  // The fixture's own emitter was never started.
  EXPECT_EQ(manager.WaitingEmitters().size() + manager.PlayingEmitters().size(), 1u);
  // Clearing frees the behaviours, so e and later must not be used after this line.
  unit.GetBehaviours().Clear();
  EXPECT_EQ(manager.WaitingEmitters().size() + manager.PlayingEmitters().size(), 0u);
}

// Does without the fixture, because that would make a manager active. The warning is shared by the
// emitters and is given once for each stretch of time without a manager.
TEST(SoundEmitter, StartingWithoutManagerShowsTheMessage) {
  soundtest::TRecordingMessages messages;
  ASSERT_EQ(ActiveSoundManager(), nullptr);
  TKRTBaseSceneObject object;
  TKRTBSoundEmitter* emitter = AddSoundEmitter(object);
  emitter->SetPlaying(true);
  EXPECT_FALSE(emitter->Playing());
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], "No Active Sound Manager.\r\nMake sure manager is created before emitter");
  // Emitters that start every frame raise the box once, not once a start.
  TKRTBSoundEmitter* other = AddSoundEmitter(object);
  // Twenty more starts, half of them by an emitter that has never warned, must add no message.
  for (int frame = 0; frame < 10; ++frame) {
    emitter->SetPlaying(true);
    other->SetPlaying(true);
  }
  EXPECT_EQ(messages.Texts.size(), 1u);
  // After a manager was active and is gone, the next start warns again.
  {
    // The manager is destroyed at the end of this block, which opens a new stretch without one.
    TKRTSoundManager manager;
    manager.SetActive(true);
    ASSERT_EQ(ActiveSoundManager(), &manager);
  }
  emitter->SetPlaying(false);
  emitter->SetPlaying(true);
  other->SetPlaying(true);
  // Both emitters start again, and together they add a single message to the first.
  EXPECT_EQ(messages.Texts.size(), 2u);
}

}  // namespace
}  // namespace engine
