// Scripts make sound on the sample game's start map (sample_objects.h)
// with the project's own sound output opened on OpenAL Soft's loopback
// device: ambient threads, sounds on objects, the listener, the volume
// groups and the samples, and what the output renders of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../sound/sound_fixture.h"
#include "../../support/temp_folder.h"
#include "../api_fixture.h"
#include "../own_documents.h"
#include "../sample_objects.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "environment/rendertree.h"
#include "platform/audio.h"
#include "project/camera/cameralist.h"
#include "project/map/map.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/tree/camera.h"
#include "scene/tree/dummycube.h"
#include "scriptapi/frame/owners.h"
#include "sound/core/soundemitter.h"
#include "sound/core/soundlibrary.h"
#include "sound/map/ambientthreads.h"
#include "sound/map/soundvolumes.h"
#include "sound/output/openaloutput.h"
#include "sound/settings/soundsettings.h"

using namespace engine;

namespace {

// Runs script text against the sample project's start map and checks its effect twice over: in
// what the script prints and in the sound objects, handles and rendered level behind it. SetUp
// points the output at the loopback device before the base class creates the project; TearDown
// frees the project before it resets the shared log and device settings. Int, Bool and Float read
// one printed value, while Hear advances the frame clock and then renders the same stretch of
// time. HeardSoundScripts first silences the map, so that a level can be put down to the sound a
// test starts. The last test runs with no project loaded.
class SoundScripts : public test::SampleObjects {
 protected:
  // The user's save folder in a folder of the test's own; the project's
  // output on the loopback device.
  void SetUp() override {
    // The name has to be set before the base set-up, because that call creates the project and the
    // output is expected to be open straight after it.
    TKRTSMOpenAL::DefaultDeviceName() = TKRTSMOpenAL::LoopbackDeviceName;
    test::SampleObjects::SetUp();
    // The log is closed before its settings change. The file switched on here is the one LogText
    // reads, and the import test looks in it for a refused name.
    CloseLogFile();
    LogSettings().LogFileEnabled = true;
    LogSettings().LogFileRoot = false;
    ASSERT_TRUE(Output().Opened());
    // Find returns the first match in the player's list, so this is one particular standard even
    // though Aldric owns more than one object of that base name.
    standard = Find(aldric, "Standard");
    ASSERT_NE(standard, nullptr);
  }
  void TearDown() override {
    // The project goes first, while the log and device settings it ran with still stand. These
    // settings are shared by the whole process, so they are put back to their defaults for the
    // tests that follow.
    test::SampleObjects::TearDown();
    CloseLogFile();
    LogSettings() = TLogSettings{};
    TKRTSMOpenAL::DefaultDeviceName().clear();
  }
  // With no log path there is nothing to open, and the empty string makes a search in the text
  // simply fail.
  std::string LogText() const { return LogFilePath().empty() ? std::string() : test::ReadWholeFile(LogFilePath()); }
  // The cast is to a reference, so a manager of another type throws std::bad_cast here instead of
  // giving a null pointer to be checked.
  TXSoundManager& Settings() const { return dynamic_cast<TXSoundManager&>(project->SoundManager()); }
  TKRTSMOpenAL& Output() const { return Settings().Output(); }
  TXAmbientThreadCollection& Threads() const {
    return dynamic_cast<TXAmbientThreadCollection&>(project->Map().AmbientSound());
  }
  // The name must belong to a library of the project, since the item found is used without a null
  // check.
  TXSoundLibrary& Library(const char* name) const {
    auto& libraries = dynamic_cast<TXSoundLibraryCollection&>(project->Resource().SoundLibraryCollection());
    return libraries.FindByName(name)->SoundLibrary();
  }
  // The expression must yield an integer, which IntToStr turns into the text that Line prints. A
  // script that prints nothing gives "<nothing>", on which std::stoi throws and so fails the test.
  int32_t Int(const std::string& expression) { return std::stoi(Line("IntToStr(" + expression + ")")); }
  std::string Bool(const std::string& expression) { return Line("BoolToStr(" + expression + ")"); }
  // The result stays text, so callers compare it with the exact form the script prints, such as
  // "2.5" or "1", and not with a tolerance.
  std::string Float(const std::string& expression) { return Line("FloatToStr(" + expression + ")"); }
  // The level (RMS of the left channel) of one frame step of dt seconds:
  // the project's frame, then what the output renders over it.
  double Hear(double dt = 0.05) {
    // The frame runs before the rendering so that what the scripts and emitters change in this
    // step is part of the sound measured for it.
    Frame(dt);
    // The number of samples is cut to a whole number: at 44100 Hz a step of 0.05 seconds renders
    // 2205 of them.
    return soundtest::ChannelRms(Output().Device()->Render(int32_t(dt * Output().OutputFrequency())), 0);
  }

  // Being a member, this is built before SetUp runs and destroyed after TearDown, so it is there
  // for the project's whole life.
  test::OwnDocuments documents;
  // Not owned: the object belongs to the loaded map, and the pointer must not be used once
  // TearDown has reset the project.
  TXGameObject* standard = nullptr;
};

// ---------------------------------------------------------------------------
// Ambient threads

TEST_F(SoundScripts, ThreadsAreFoundByNameInAnyCaseOrMade) {
  // The map brings threads of its own, so the counts below are measured from this starting value
  // and not from zero.
  const int32_t count = Threads().Count();
  const int32_t wood = Int("SndGetOrCreateAmbientThread('Wood')");
  ASSERT_NE(wood, 0);
  struct Case {
    const char* expression;
    int32_t expected;
  };
  const Case cases[] = {
      {"SndGetOrCreateAmbientThread('Wood')", wood},
      {"SndGetOrCreateAmbientThread('WOOD')", wood},
      {"GetSndAmbientThreadHandleByName('wOOd')", wood},
      {"GetSndAmbientThreadHandleByName('Meadow')", 0},
  };
  // The spellings of Wood give the handle made above, and the plain lookup of Meadow gives 0
  // without making a thread. That is why the count has grown by just one afterwards.
  for (const Case& c : cases) EXPECT_EQ(Int(c.expression), c.expected) << c.expression;
  EXPECT_EQ(Threads().Count(), count + 1);
  EXPECT_EQ(Threads().FindByName("Wood")->ScriptId.Handle(), wood);

  // An empty name still makes a thread. It is stored as '<noname>', and the lookup under that name
  // finds the same handle, so the count ends at two above the start.
  const int32_t unnamed = Int("SndGetOrCreateAmbientThread('')");
  EXPECT_NE(unnamed, wood);
  EXPECT_EQ(Int("GetSndAmbientThreadHandleByName('<noname>')"), unnamed);
  EXPECT_EQ(Threads().Count(), count + 2);
}

TEST_F(SoundScripts, ThreadsAndTheirSoundsTakeTheirValues) {
  // The whole sequence is one program because t, a and b live only as long as the run. Each
  // ConsoleWriteln adds one line, so the order of the calls is the order of the expected values.
  const std::vector<std::string> lines = Lines(
      "var t, a, b: Integer; var low, high: Float;"
      "t := SndGetOrCreateAmbientThread('Wood');"
      "a := AddSndAmbientThreadSound('Wind', t); b := AddSndAmbientThreadSound('Birds', t);"
      "ConsoleWriteln(IntToStr(GetSndAmbientThreadSoundHandleByIndex(1, t) - b));"
      "ConsoleWriteln(IntToStr(GetSndAmbientThreadSoundHandleByName('BIRDS', t) - b));"
      "ConsoleWriteln(IntToStr(GetSndAmbientThreadSoundHandleByIndex(2, t)));"
      "ConsoleWriteln(IntToStr(GetSndAmbientThreadSoundHandleByName('Rain', t)));"
      "ConsoleWriteln(BoolToStr(SetSndAmbientThreadActiveSoundByName('birds', t)));"
      "ConsoleWriteln(BoolToStr(SetSndAmbientThreadActiveSoundByName('Rain', t)));"
      "SetSndAmbientThreadSoundDelay(-2.5, a); ConsoleWriteln(FloatToStr(GetSndAmbientThreadSoundDelay(a)));"
      "SetSndAmbientThreadSoundDelay(1.5, b); ConsoleWriteln(FloatToStr(GetSndAmbientThreadSoundDelay(b)));"
      "SetSndAmbientThreadSoundVolume(1.75, a); ConsoleWriteln(FloatToStr(GetSndAmbientThreadSoundVolume(a)));"
      "SetSndAmbientThreadSoundFrequency(11025, a); "
      "ConsoleWriteln(IntToStr(GetSndAmbientThreadSoundFrequency(a)));"
      "SetSndAmbientThreadPriority(3, t); ConsoleWriteln(IntToStr(GetSndAmbientThreadPriority(t)));"
      "SetSndAmbientThreadPause(True, t); ConsoleWriteln(BoolToStr(GetSndAmbientThreadPause(t)));"
      "SetSndAmbientThreadMute(True, t); ConsoleWriteln(BoolToStr(GetSndAmbientThreadMute(t)));"
      "SetSndAmbientThreadLoop(False, t); ConsoleWriteln(BoolToStr(GetSndAmbientThreadLoop(t)));"
      "SetSndAmbientThreadCurrentRange(t, 300); ConsoleWriteln(IntToStr(GetSndAmbientThreadCurrentRange(t)));"
      "SetSndAmbientThreadUseRanges(t, True); ConsoleWriteln(BoolToStr(GetSndAmbientThreadUseRanges(t)));"
      "ConsoleWriteln(IntToStr(GetSndAmbientThreadCurrentRange(t)));"
      "SetSndAmbientThreadUseRanges(t, False); ConsoleWriteln(IntToStr(GetSndAmbientThreadCurrentRange(t)));"
      "SetSndAmbientThreadRanges(t, 40, -10); GetSndAmbientThreadRanges(t, low, high);"
      "ConsoleWriteln(FloatToStr(low) + ' ' + FloatToStr(high));"
      "SetFullAmbientSoundVolume(0.25); ConsoleWriteln(FloatToStr(GetSndAmbientThreadSoundVolume(b)));");
  // The first two zeros are differences between handles and mean that the lookup found b, so
  // indexes count from 0. The next two are handles themselves and mean that nothing was found. Of
  // the later values, 1.75 shows that a thread sound's volume may exceed 1, and the 0.25 is read
  // from b, whose own volume the script never set.
  const std::vector<std::string> expected = {"0",      "0",    "0",     "0", "True", "False",
                                             "0",  // a negative delay is none
                                             "1.5",    "1.75", "11025", "3", "True", "True",  "False",
                                             "44",           // the low byte of 300
                                             "True",   "0",  // the band on starts from silence
                                             "255",          // and off at full volume
                                             "40 -10",       // as given
                                             "0.25"};
  EXPECT_EQ(lines, expected);
  TXAmbientThreadItem* wood = Threads().FindByName("Wood");
  ASSERT_NE(wood, nullptr);
  // Choosing 'Rain' failed, and the choice of Birds made before it still stands.
  EXPECT_EQ(wood->GetActiveSoundName(), "Birds");
  EXPECT_TRUE(wood->Pause() && wood->Mute());
}

TEST_F(SoundScripts, StartingStoppingAndCrossFadingThreads) {
  // No active sound is chosen here, so the thread starts with the first one added, Wind.
  Lines(
      "var t: Integer; t := SndGetOrCreateAmbientThread('Wood');"
      "AddSndAmbientThreadSound('Wind', t); AddSndAmbientThreadSound('Birds', t);"
      "SetSndAmbientThreadSetPlaying(True, t);");
  // Each call of Lines compiles a separate program, so t has to be declared and looked up again at
  // the head of every script that uses it.
  const std::string make = "var t: Integer; t := GetSndAmbientThreadHandleByName('Wood');";
  TXAmbientThreadItem* wood = Threads().FindByName("Wood");
  ASSERT_NE(wood, nullptr);
  EXPECT_TRUE(wood->Playing());
  EXPECT_EQ(wood->GetActiveSoundName(), "Wind");
  EXPECT_EQ(Bool("GetSndAmbientThreadSetPlaying(GetSndAmbientThreadHandleByName('wood'))"), "True");
  // Stopping a playing thread: the next sound plays at its next start.
  Lines(make + "SetSndAmbientThreadSetPlaying(False, t);");
  // Stopping is what moves the choice on: Wind was active while the thread played, and Birds is
  // active as soon as it has stopped.
  EXPECT_FALSE(wood->Playing());
  EXPECT_EQ(wood->GetActiveSoundName(), "Birds");
  Lines(make + "SetSndAmbientThreadSetPlayingFade(t, True, 2);");
  EXPECT_TRUE(wood->Playing());
  // No frame has run since the call, so the two-second fade is still at its beginning and the mode
  // can be read.
  EXPECT_EQ(wood->Emitter()->FadeMode(), 1) << "fading in";

  // A cross-fade with a thread of no such name only starts the thread.
  Lines(
      "var n: Integer; n := SndGetOrCreateAmbientThread('Night'); AddSndAmbientThreadSound('Birds', n);"
      "SetSndAmbientThreadSetPlayingFade2(n, 1, 'Nowhere', 1);");
  TXAmbientThreadItem* night = Threads().FindByName("Night");
  EXPECT_TRUE(night->Playing());
  EXPECT_TRUE(wood->Playing());
  // The first argument is the thread to start and the name is the thread to stop, again matched in
  // any case. With both times at 0 the change needs no frame, so it can be checked at once.
  Lines("SetSndAmbientThreadSetPlayingFade2(GetSndAmbientThreadHandleByName('Wood'), 0, 'NIGHT', 0);");
  EXPECT_TRUE(wood->Playing());
  EXPECT_FALSE(night->Playing()) << "stopped at once without a fade-out time";
}

TEST_F(SoundScripts, ThreadListsAreImportedOnlyFromTheSaveFolderAndTheDataTree) {
  // A list of two threads in the user's save folder.
  TXAmbientThreadCollection list;
  // The list is built in a collection apart from the project's and written out as a document, so
  // the map's own threads stay as they are until an import succeeds.
  list.AddThread("Dawn")->Sounds().AddSound("Birds");
  list.AddThread("Dusk")->Sounds().AddSound("Wind");
  TKRTParserEx document;
  list.WriteToTree(*document.AddSection());
  ASSERT_TRUE(document.SaveToFile(GetSaveDirectory() + "lists/threads.txt"));
  std::filesystem::create_directories(GetSaveDirectory());
  // The text opens a section and a struct and closes neither, which gives an import a file that
  // exists but is not a complete document.
  std::ofstream(GetSaveDirectory() + "broken.txt") << "section.begin\r\n   Name : struct.begin\r\n";

  const std::vector<std::string> before = {Threads().GetThread(0)->ThreadName};
  // These are a missing file, a broken one, a climb out of the save folder, an absolute path and a
  // climb hidden behind the data folder's name. After each of them the current list must still be
  // there.
  const char* const kept[] = {"lists\\missing.txt", "broken.txt", "..\\lists\\threads.txt", "/etc/passwd",
                              "data\\..\\..\\threads.txt"};
  for (const char* name : kept) {
    Lines(std::string("AmbientThreadListImportFile('") + name + "');");
    // The count is asserted first because GetThread(0) needs a thread. Had an import gone through,
    // the first name would have become Dawn.
    ASSERT_GE(Threads().Count(), 1) << name;
    EXPECT_EQ(Threads().GetThread(0)->ThreadName, before[0]) << name;
  }
  // An unchanged list looks the same for a refused name as for a file that is not there, so the
  // log is what proves the refusal.
  EXPECT_NE(LogText().find("Script file name refused: ..\\lists\\threads.txt"), std::string::npos);

  Lines("AmbientThreadListImportFile('lists\\threads.txt');");
  // The count is exactly 2, so a good import replaces the map's threads and does not add to them.
  // The backslash in the script's name leads to the file saved above with a forward slash.
  ASSERT_EQ(Threads().Count(), 2);
  EXPECT_EQ(Threads().GetThread(0)->ThreadName, "Dawn");
  EXPECT_EQ(Threads().GetThread(1)->Sounds().GetItem(0)->SoundName(), "Wind");
}

// ---------------------------------------------------------------------------
// Sounds on objects

TEST_F(SoundScripts, ObjectsCarrySoundsByTag) {
  const std::string s = H(standard);
  // Counts those behaviours of the standard that are sound emitters. The object may carry some
  // from the map, so the test compares with the count taken before its own calls.
  auto emitters = [&] {
    int count = 0;
    for (int i = 0; i < standard->GetBehaviours().Count(); ++i)
      count += dynamic_cast<TKRTBSoundEmitter*>(standard->GetBehaviours().GetItem(i)) != nullptr;
    return count;
  };
  const int before = emitters();
  const int32_t first = Int("SndGetOrCreateSound(1, 'effects', " + s + ")");
  ASSERT_NE(first, 0);
  struct Case {
    std::string expression;
    bool sameAsFirst;
    bool zero;
  };
  const Case cases[] = {
      {"SndGetOrCreateSound(1, 'Effects', " + s + ")", true, false},
      {"SndGetOrCreateSound(2, 'Effects', " + s + ")", false, false},
      {"SndGetOrCreateSound(1, 'Effects', " + H(aldric) + ")", false, true},  // a player is no scene object
      {"SndGetOrCreateSound(1, 'Thunder', " + s + ")", false, true},          // no such library
  };
  // Tag 2 must give a handle that is neither the first one nor 0: the same library under another
  // tag is a sound of its own.
  for (const Case& c : cases) {
    const int32_t handle = Int(c.expression);
    EXPECT_EQ(handle == first, c.sameAsFirst) << c.expression;
    EXPECT_EQ(handle == 0, c.zero) << c.expression;
  }
  // The first call made one emitter, the repeat of tag 1 reused it and tag 2 made another. The
  // player and the unknown library added none, which leaves two more than before.
  EXPECT_EQ(emitters(), before + 2) << "the two tags";

  // The camera is a scene object too; its handle comes from the listener.
  const int32_t camera = Int("GetSoundManagerListenerHandle()");
  ASSERT_NE(camera, 0);
  // The handle must lead back to the very camera object of the project, not just to some valid
  // object.
  EXPECT_EQ(ScriptHandles().Find(camera), project->Camera());
  EXPECT_NE(Int("SndGetOrCreateSound(5, 'Effects', " + std::to_string(camera) + ")"), 0);
}

TEST_F(SoundScripts, SourcesTakeTheSampleDefaultsAndKeepTheirLimits) {
  // Fetching tag 1 again returns the same emitter, so the scripts below all work on one sound
  // although each is a program of its own.
  const std::string make = "var s: Integer; s := SndGetOrCreateSound(1, 'Effects', " + H(standard) + ");";
  // Giving the source a sample's name brings in that sample's defaults, printed as priority,
  // group, random offset and loop. The name itself reads back in the case the script used.
  EXPECT_EQ(Lines(make + "SetSndSoundSourceName('FLAP', s); ConsoleWriteln(GetSndSoundSourceName(s));"
                         "ConsoleWriteln(IntToStr(GetSndSoundPriority(s)) + ' ' + IntToStr(GetSndSoundGroup(s)) + ' ' +"
                         "IntToStr(GetSndSoundRandomOffset(s)) + ' ' + BoolToStr(GetSndSoundLoop(s)));"),
            (std::vector<std::string>{"FLAP", "1 1 100 True"}));

  struct Case {
    const char* setter;
    const char* value;
    const char* getter;
    const char* expected;
  };
  // Values outside a range are moved to its nearest end and not refused. Volumes stay within 0 to
  // 1 and cone angles within 0 to 360, so 400 reads back as 360; radii and distances stop at 0
  // from below, while 12 and 50 pass unchanged.
  const Case cases[] = {
      {"SetSndSoundVolume", "1.5", "GetSndSoundVolume", "1"},
      {"SetSndSoundVolume", "-0.5", "GetSndSoundVolume", "0"},
      {"SetSndSoundVolume", "0.25", "GetSndSoundVolume", "0.25"},
      {"SetSndSoundRadius", "-3", "GetSndSoundRadius", "0"},
      {"SetSndSoundRadius", "12", "GetSndSoundRadius", "12"},
      {"SetSndSoundMaxRadius", "-1", "GetSndSoundMaxRadius", "0"},
      {"SetSndSoundMinDist", "-2", "GetSndSoundMinDist", "0"},
      {"SetSndSoundMaxDist", "-2", "GetSndSoundMaxDist", "0"},
      {"SetSndSoundMaxDist", "50", "GetSndSoundMaxDist", "50"},
      {"SetSndSoundInsideConeAngle", "400", "GetSndSoundInsideConeAngle", "360"},
      {"SetSndSoundInsideConeAngle", "-5", "GetSndSoundInsideConeAngle", "0"},
      {"SetSndSoundOutsideConeAngle", "361", "GetSndSoundOutsideConeAngle", "360"},
      {"SetSndSoundOutsideConeAngle", "90", "GetSndSoundOutsideConeAngle", "90"},
      {"SetSndSoundConeOutsideVolume", "2", "GetSndSoundConeOutsideVolume", "1"},
      {"SetSndSoundConeOutsideVolume", "-1", "GetSndSoundConeOutsideVolume", "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lines(make + c.setter + "(" + c.value + ", s); ConsoleWriteln(FloatToStr(" + c.getter + "(s)));"),
              std::vector<std::string>{c.expected})
        << c.setter << " " << c.value;

  // The random offset is held to 0 to 100, so 150 becomes 100. Frequency, priority and group read
  // back as given, the negative priority included.
  const Case integers[] = {
      {"SetSndSoundRandomOffset", "150", "GetSndSoundRandomOffset", "100"},
      {"SetSndSoundRandomOffset", "-3", "GetSndSoundRandomOffset", "0"},
      {"SetSndSoundFrequency", "22050", "GetSndSoundFrequency", "22050"},
      {"SetSndSoundPriority", "-4", "GetSndSoundPriority", "-4"},
      {"SetSndSoundGroup", "7", "GetSndSoundGroup", "7"},
  };
  for (const Case& c : integers)
    EXPECT_EQ(Lines(make + c.setter + "(" + c.value + ", s); ConsoleWriteln(IntToStr(" + c.getter + "(s)));"),
              std::vector<std::string>{c.expected})
        << c.setter << " " << c.value;

  const Case booleans[] = {
      {"SetSndSoundLoop", "True", "GetSndSoundLoop", "True"},
      {"SetSndSoundLoop", "False", "GetSndSoundLoop", "False"},
      {"SetSndSoundKillSndOutRad", "True", "GetSndSoundKillSndOutRad", "True"},
      {"SetSndSoundPause", "True", "GetSndSoundPause", "True"},
      {"SetSndSoundMute", "True", "GetSndSoundMute", "True"},
  };
  for (const Case& c : booleans)
    EXPECT_EQ(Lines(make + c.setter + "(" + c.value + ", s); ConsoleWriteln(BoolToStr(" + c.getter + "(s)));"),
              std::vector<std::string>{c.expected})
        << c.setter << " " << c.value;

  // Each run above made the source take the sample's defaults again (it
  // names a sample of the library).
  const int32_t handle = Int("SndGetOrCreateSound(1, 'Effects', " + H(standard) + ")");
  auto* emitter = CheckScriptHandle<TKRTBSoundEmitter>(handle);
  ASSERT_NE(emitter, nullptr);
  // The script's Boolean stands for a loop count on the source. The sample's default of 2 and a
  // count of 5 both read as True, while setting False writes 1.
  EXPECT_EQ(emitter->Source().NbLoops(), 2);
  EXPECT_FALSE(emitter->Source().KillSndOutOfRad);
  emitter->Source().SetNbLoops(5);
  EXPECT_EQ(Bool("GetSndSoundLoop(" + std::to_string(handle) + ")"), "True") << "five loops";
  Lines("SetSndSoundLoop(False, " + std::to_string(handle) + ");");
  EXPECT_EQ(emitter->Source().NbLoops(), 1);
  // The first radius goes to MaxVolumeRadius and the second to VolumeRadius, so swapping the
  // arguments would swap the two distances.
  Lines(make + "SetSndSoundLoop(True, s); SetSndSoundRadiuses(2, 10, s);");
  EXPECT_EQ(emitter->Source().NbLoops(), 2);
  EXPECT_EQ(emitter->Source().MaxVolumeRadius(), 2.0f);
  EXPECT_EQ(emitter->Source().VolumeRadius(), 10.0f);
}

TEST_F(SoundScripts, RemovingASoundStopsAndFreesIt) {
  const std::string s = H(standard);
  // Tag 3 keeps this sound apart from others on the standard, so the removal below can name it
  // alone.
  const int32_t sound = Int("SndGetOrCreateSound(3, 'Effects', " + s + ")");
  Lines("SetSndSoundSourceName('Flap', " + std::to_string(sound) + "); SetSndSoundPlaying(True, " +
        std::to_string(sound) + ");");
  auto* emitter = CheckScriptHandle<TKRTBSoundEmitter>(sound);
  ASSERT_NE(emitter, nullptr);
  EXPECT_TRUE(emitter->Playing());
  // A started emitter may be in either list, so the two sizes are added and the test does not
  // depend on whether the sound got a channel.
  const size_t started = Output().PlayingEmitters().size() + Output().WaitingEmitters().size();

  // The answer is 0 here and again when nothing is left to remove, so it does not tell whether a
  // sound went. The dead handle and the shorter lists show that.
  EXPECT_EQ(Int("SndRemoveSound(3, " + s + ")"), 0);
  EXPECT_EQ(ScriptHandles().Find(sound), nullptr);
  EXPECT_EQ(Output().PlayingEmitters().size() + Output().WaitingEmitters().size(), started - 1);
  // A script may hold on to a handle after the sound is gone; asking through it answers False.
  EXPECT_EQ(Bool("GetSndSoundPlaying(" + std::to_string(sound) + ")"), "False");
  EXPECT_EQ(Int("SndRemoveSound(3, " + s + ")"), 0) << "nothing left to remove";

  // The emitter an ambient thread plays on stays with the thread.
  TXAmbientThreadItem* air = Threads().FindByName("Air");
  ASSERT_NE(air, nullptr);
  ASSERT_NE(air->Emitter(), nullptr);
  const std::string camera = std::to_string(Int("GetSoundManagerListenerHandle()"));
  EXPECT_EQ(Int("SndRemoveSound(0, " + camera + ")"), 0);
  EXPECT_NE(ScriptHandles().Find(air->Emitter()->ScriptId.Handle()), nullptr);
  // The level is of no interest here. The frame and the rendering just have to run with the
  // removed emitter gone from the object and from the output.
  Hear();
}

// ---------------------------------------------------------------------------
// The listener, the groups and the factors

TEST_F(SoundScripts, TheListenerIsTheCameraOrTheListenerObject) {
  TKRTBaseSceneObject* listener = project->RenderTree().Listener();  // a dummy cube
  ASSERT_NE(listener, nullptr);
  TKRTCamera* camera = project->Camera();
  // Prints both flags and the listener's handle on one line, so a single comparison catches a flag
  // that changes without the listener or the other way round.
  const std::string state =
      "ConsoleWriteln(BoolToStr(GetUseSoundManagerListenerAsCamera()) + ' ' +"
      "BoolToStr(GetUseSoundManagerListenerAsObject()) + ' ' + IntToStr(GetSoundManagerListenerHandle()));";
  const std::string onCamera = "True False " + std::to_string(scriptapi::SceneObjectHandle(camera));
  EXPECT_EQ(Lines(state), std::vector<std::string>{onCamera});
  EXPECT_EQ(Lines("SetUseSoundManagerListenerAsObject(True);" + state),
            std::vector<std::string>{"False True " + std::to_string(scriptapi::SceneObjectHandle(listener))});
  EXPECT_EQ(Settings().Listener(), listener);
  // The two flags are opposites of one choice: turning one on turns the other off, and turning one
  // off turns the other on.
  EXPECT_EQ(Lines("SetUseSoundManagerListenerAsCamera(True);" + state), std::vector<std::string>{onCamera});
  // The first ten characters are exactly "False True"; the handle after them is left out of the
  // comparison.
  EXPECT_EQ(Lines("SetUseSoundManagerListenerAsCamera(False);" + state).front().substr(0, 10), "False True");
  EXPECT_EQ(Lines("SetUseSoundManagerListenerAsObject(False);" + state), std::vector<std::string>{onCamera});

  // Placed in the world, then relative to the camera: 5 units along its
  // own z axis.
  EXPECT_EQ(Bool("GetAbsSoundManagerListenerAsObject()"), "False");
  // With the absolute setting on, the listener hangs directly under the render tree, so the
  // position given is a position in the world.
  Lines("SetAbsSoundManagerListenerAsObject(True); SetPosSoundManagerListenerAsObject(1, 2, 3);");
  EXPECT_EQ(listener->Parent(), &project->RenderTree());
  EXPECT_EQ(Bool("GetAbsSoundManagerListenerAsObject()"), "True");
  const TVector4f world = listener->AbsolutePosition();
  EXPECT_FLOAT_EQ(world.x, 1);
  EXPECT_FLOAT_EQ(world.z, 3);
  // With the setting off, the camera becomes the parent, and the same call now sets an offset that
  // moves and turns with the camera.
  Lines("SetAbsSoundManagerListenerAsObject(False); SetPosSoundManagerListenerAsObject(0, 0, 5);");
  EXPECT_EQ(listener->Parent(), camera);
  const TMat4f& m = camera->GetAbsoluteMatrix();
  const TVector4f at = listener->AbsolutePosition();
  // Row 3 of the camera's matrix is its place and row 2 its z axis, so the expected point is the
  // place plus five times that axis. The tolerance allows for float rounding.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], m[3][i] + 5 * m[2][i], 1e-4) << i;
  // The getter gives back the offset from the camera as it was set, not the world position worked
  // out above.
  EXPECT_EQ(Lines("var x, y, z: Float; GetPosSoundManagerListenerAsObject(x, y, z);"
                  "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));"),
            std::vector<std::string>{"0 0 5"});
}

TEST_F(SoundScripts, VolumeGroupsArePausedAndMutedByNameInAnyCase) {
  // Takes the pause and mute bits of groups 0 to 4 in one snapshot, so a change to a group nobody
  // named would show as well.
  auto modes = [&] {
    std::vector<uint8_t> all;
    for (int g = 0; g < 5; ++g) all.push_back(Output().GroupModes(TKRTSoundVolumeGroup(g)).Bits);
    return all;
  };
  Lines("SetSoundManagerPauseMode('svgmusic', True);");
  EXPECT_TRUE(Output().HasGroupState(TKRTSoundVolumeGroup::svgMusic, TKRTSoundPlayingMode::spmPause));
  EXPECT_EQ(Bool("GetSoundManagerPauseMode('SVGMUSIC')"), "True");
  EXPECT_EQ(Bool("GetSoundManagerMuteMode('svgMusic')"), "False");
  Lines("SetSoundManagerMuteMode('SvgVoice', True);");
  EXPECT_TRUE(Output().HasGroupState(TKRTSoundVolumeGroup::svgVoice, TKRTSoundPlayingMode::spmMute));

  const std::vector<uint8_t> before = modes();
  // 'music' is on the list because the svg prefix is part of a group's name; without it the name
  // is as unknown as 'svgThunder' or the empty one.
  Lines(
      "SetSoundManagerPauseMode('svgThunder', True); SetSoundManagerMuteMode('', True);"
      "SetSoundManagerPauseMode('music', True);");
  EXPECT_EQ(modes(), before) << "unknown names change nothing";
  // The two questions are joined with "or", so one "False" shows that neither mode is reported for
  // the unknown name.
  for (const char* name : {"svgThunder", "", "music"})
    EXPECT_EQ(Bool(std::string("GetSoundManagerPauseMode('") + name + "') or GetSoundManagerMuteMode('" + name + "')"),
              "False")
        << name;
  Lines("SetSoundManagerPauseMode('SVGmusic', False);");
  EXPECT_EQ(Bool("GetSoundManagerPauseMode('svgMusic')"), "False");
}

TEST_F(SoundScripts, FactorsReadOneWithoutAnActiveManager) {
  Lines("SetSoundManagerHeightFactor(2.5); SetSoundManagerScaleFactor(0.5);");
  EXPECT_EQ(Float("GetSoundManagerHeightFactor()"), "2.5");
  EXPECT_EQ(Float("GetSoundManagerScaleFactor()"), "0.5");
  // Deactivating the output leaves no active manager. The factors then read 1 and the listener's
  // handle 0, and preloading a single sample answers False, yet preloading a library still answers
  // True.
  Output().SetActive(false);
  ASSERT_EQ(ActiveSoundManager(), nullptr);
  EXPECT_EQ(Float("GetSoundManagerHeightFactor()"), "1");
  EXPECT_EQ(Float("GetSoundManagerScaleFactor()"), "1");
  EXPECT_EQ(Int("GetSoundManagerListenerHandle()"), 0);
  EXPECT_EQ(Bool("SoundManagerPreloadSource('Effects', 'Chime')"), "False");
  EXPECT_EQ(Bool("SoundManagerPreloadLibrary('Effects')"), "True");
  Output().SetActive(true);
  ASSERT_EQ(ActiveSoundManager(), &Output());
  // The factor set before the output went inactive is back, so the fallback of 1 was an answer and
  // not a stored value.
  EXPECT_EQ(Float("GetSoundManagerHeightFactor()"), "2.5");
}

// ---------------------------------------------------------------------------
// Samples ahead of need

TEST_F(SoundScripts, SamplesAreLoadedRequestedAndLetGo) {
  TKRTSoundSample* chime = Library("Effects").Samples().FindSample("Chime");
  TKRTSoundSample* music = Library("Effects").Samples().FindSample("Music");
  ASSERT_TRUE(chime && music);
  // Starting from unloaded samples makes a later Loaded the work of the call under test. The
  // request mark is cleared by hand because unloading does not clear it.
  Lines("SoundManagerUnloadLibrary('EFFECTS');");
  EXPECT_FALSE(chime->Loaded() || music->Loaded());
  chime->Requested = false;

  EXPECT_EQ(Bool("SoundManagerRequestSource('Effects', 'chime')"), "False") << "even when it marks the sample";
  // The script's answer is False even here, so the mark on the sample is the one sign that the
  // request arrived. It does not load anything by itself.
  EXPECT_TRUE(chime->Requested);
  EXPECT_FALSE(chime->Loaded());
  EXPECT_EQ(Bool("SoundManagerPreloadSource('effects', 'Chime')"), "True");
  EXPECT_TRUE(chime->Loaded());
  Lines("SoundManagerUnloadSource('Effects', 'Chime');");
  EXPECT_FALSE(chime->Loaded());
  EXPECT_TRUE(chime->Requested) << "unloading keeps the request";

  struct Case {
    const char* expression;
    const char* expected;
  };
  // Preloading an unknown library answers True while the calls that name one sample answer False,
  // so a True for a whole library is no proof that it exists.
  const Case cases[] = {
      {"SoundManagerPreloadSource('Effects', 'Thunder')", "False"},
      {"SoundManagerPreloadSource('Thunder', 'Chime')", "False"},
      {"SoundManagerPreloadLibrary('Thunder')", "True"},
      {"SoundManagerRequestSource('Thunder', 'Chime')", "False"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bool(c.expression), c.expected) << c.expression;

  // Both samples are unloaded at this point and the mark on Music is cleared, so what the last
  // check finds was done by preloading the library.
  music->Requested = false;
  EXPECT_EQ(Bool("SoundManagerPreloadLibrary('Effects')"), "True");
  EXPECT_TRUE(chime->Loaded() && music->Loaded() && music->Requested);
}

TEST_F(SoundScripts, TheSamplesOfAmbientThreads) {
  TXSoundLibrary& ambient = Library("Ambient");
  TKRTSoundSample* water = ambient.Samples().FindSample("Water");
  TKRTSoundSample* wind = ambient.Samples().FindSample("Wind");
  TKRTSoundSample* birds = ambient.Samples().FindSample("Birds");
  ASSERT_EQ(Threads().SoundLibrary(), &ambient);
  // Without this, samples already in memory could pass for ones that the calls below had loaded.
  ambient.Samples().UnloadAll();
  const std::string wood = std::to_string(Int("SndGetOrCreateAmbientThread('Wood')"));
  Lines("AddSndAmbientThreadSound('Water', " + wood + "); AddSndAmbientThreadSound('Thunder', " + wood + ");");

  // A call for one thread reaches the sounds that thread lists: Water is marked, while Wind, which
  // belongs to the map's Air thread, is not.
  EXPECT_EQ(Bool("RequestAmbientThread(" + wood + ")"), "True");
  EXPECT_TRUE(water->Requested);
  EXPECT_FALSE(wind->Requested) << "the sample of another thread";
  EXPECT_EQ(Bool("PreloadAmbientThread(" + wood + ")"), "True");
  EXPECT_TRUE(water->Loaded());
  EXPECT_FALSE(wind->Loaded());
  EXPECT_EQ(Bool("SoundManagerPreloadAmbientThreads()"), "True");
  EXPECT_TRUE(wind->Loaded() && birds->Loaded()) << "the sample map's Air thread";
  EXPECT_EQ(Bool("SoundManagerRequestAmbientThreads()"), "True");
  EXPECT_TRUE(wind->Requested && birds->Requested);
  // Unloading goes thread by thread as well: Water goes with Wood while Wind stays loaded, until
  // the call for all threads lets go of it too.
  EXPECT_EQ(Bool("UnloadAmbientThread(" + wood + ")"), "True");
  EXPECT_FALSE(water->Loaded());
  EXPECT_TRUE(wind->Loaded());
  EXPECT_EQ(Bool("SoundManagerUnloadAmbientThreads()"), "True");
  EXPECT_FALSE(wind->Loaded() || birds->Loaded());

  // Without a library every member still answers True.
  Threads().SetSoundLibrary(nullptr);
  // Since these answers are True with no library set, a script cannot take them as a sign that
  // samples were loaded.
  for (const char* call : {"SoundManagerPreloadAmbientThreads()", "SoundManagerRequestAmbientThreads()",
                           "SoundManagerUnloadAmbientThreads()"})
    EXPECT_EQ(Bool(call), "True") << call;
  for (const char* call : {"PreloadAmbientThread", "RequestAmbientThread", "UnloadAmbientThread"})
    EXPECT_EQ(Bool(std::string(call) + "(" + wood + ")"), "True") << call;
}

// ---------------------------------------------------------------------------
// The sample map's own sounds

TEST_F(SoundScripts, TheSampleMapStartsTheForestAndTheClockBringsTheNight) {
  // The threads are looked up after the switch to run mode, when the map's start has had its
  // chance to set them up.
  project->SetMode(TXProjectMode::pmRun);
  TXAmbientThreadItem* forest = Threads().FindByName("Forest");
  TXAmbientThreadItem* night = Threads().FindByName("Night");
  ASSERT_TRUE(forest && night);
  ASSERT_NE(Threads().FindByName("Air"), nullptr) << "the list keeps the map's wind";
  EXPECT_TRUE(Threads().FindByName("Air")->Playing());
  EXPECT_TRUE(forest->Playing());
  EXPECT_FALSE(night->Playing());

  bool sang = false;
  // Steps of one second lead up to the last second before dusk. If dusk were at 60, the loop would
  // end with the clock at 59 and the two frames after it would bring 60 and 61.
  while (now < samplegame::kSampleDuskTime - 1) {
    Frame(1);
    // The thread counts as playing even while its emitter is between two sounds, so the emitter is
    // sampled on each frame and one hit is enough.
    sang = sang || forest->Emitter()->Playing();
  }
  EXPECT_TRUE(sang) << "the forest's birds";
  EXPECT_TRUE(forest->Playing());
  EXPECT_FALSE(night->Playing());
  Frame(1);
  Frame(1);
  EXPECT_TRUE(night->Playing()) << "dusk";
  EXPECT_FALSE(forest->Playing());
  EXPECT_EQ(night->GetActiveSoundName(), "Crickets");
}

// ---------------------------------------------------------------------------
// What the output renders

class HeardSoundScripts : public SoundScripts {
 protected:
  // Quiet first: the pond and the map's ambient threads stopped, the
  // standards' own flapping removed (which stops it); the camera placed
  // 5 units from Aldric's standard.
  void SetUp() override {
    SoundScripts::SetUp();
    for (int i = 0; i < Threads().Count(); ++i) Threads().GetThread(i)->SetPlaying(false);
    for (int i = 0; i < project->SoundVolumes()->GetChildCount(); ++i)
      if (auto* volume = dynamic_cast<TXSoundVolume*>(project->SoundVolumes()->GetChild(i))) volume->SetPlaying(false);
    // Goes through the player's whole list, because Find would give only the first standard and
    // the flapping of another would spoil the quiet.
    for (int32_t i = 0; i < aldric->GetGameObjectCount(); ++i) {
      if (aldric->GetGameObjectAt(i)->GetBaseName() == "Standard") {
        EXPECT_EQ(Int("SndRemoveSound(-1, " + H(aldric->GetGameObjectAt(i)) + ")"), 0);
      }
    }
    auto* cameras = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(cameras, nullptr);
    // The camera's own progress is switched off so that the frames leave it at the distance set
    // below.
    cameras->Camera()->EnableProgress = false;
    const TVec3f p = standard->AbsolutePosition().xyz();
    // The list's position is put on the standard and the camera is offset 5 units from it, so a
    // test can move the point it listens at without touching the distance.
    cameras->Position().SetPoint(p.x, p.y, p.z);
    cameras->Camera()->Position().SetAsAffine({0, 0, 5});
  }
  // Three seconds of frames: long enough for the reverb to die away.
  void Settle() {
    // Sixty steps of 0.05 seconds make the three seconds; their levels are thrown away.
    for (int i = 0; i < 60; ++i) Hear();
  }
  // The loudest of n frame steps.
  double Loudest(int n, double dt = 0.05) {
    // Twenty steps of the default length cover one second. Taking the maximum suits both uses: a
    // sound with gaps still counts as heard, and a check for silence fails if a single step is
    // loud.
    double level = 0;
    for (int i = 0; i < n; ++i) level = std::max(level, Hear(dt));
    return level;
  }
};

TEST_F(HeardSoundScripts, AStandardsSoundIsHeardNearItUntilItsGroupIsMuted) {
  EXPECT_NEAR(Vec3fDistance(project->Camera()->AbsolutePosition().xyz(), standard->AbsolutePosition().xyz()), 5, 0.01);
  EXPECT_LT(Loudest(20), 1.0) << "nothing plays";

  // The state does what a map script would: it loads the sample, finds its sound by tag on its own
  // object, names the sample, sets the radii and only then starts it. The distance of 5 lies
  // between the radii 2 and 10, so the sound should be audible.
  AddState(standard, "Sound",
           "var s: Integer; SoundManagerPreloadSource('Effects', 'Flap');"
           "s := SndGetOrCreateSound(1, 'Effects', GetGameObjectMyHandle());"
           "SetSndSoundSourceName('Flap', s); SetSndSoundRadiuses(2, 10, s); SetSndSoundPlaying(True, s);");
  standard->GetStateMachine()->OwnerObject = standard;  // as the standard's own runs set it
  standard->GetStateMachine()->ExecuteStateByName("Sound");
  EXPECT_GT(Loudest(20), 300.0) << "the standard flaps 5 units away";

  // The forest's reverb rings on for a while after a sound stops.
  Lines("SetSoundManagerMuteMode('svgSFX', True);");
  Settle();
  EXPECT_LT(Loudest(20), 1.0) << "its group muted";
  Lines("SetSoundManagerMuteMode('svgsfx', False);");
  // Nothing was started again: the flapping went on while its group was muted, and lifting the
  // mute is enough to hear it.
  EXPECT_GT(Loudest(20), 300.0);

  // Beyond its radius of 10 it is silent.
  dynamic_cast<TXCameraList*>(project->CameraList())->Camera()->Position().SetAsAffine({0, 0, 12});
  // The sound that was audible at 5 units must die away along with its reverb before the silence
  // can be measured.
  Settle();
  EXPECT_LT(Loudest(20), 1.0) << "12 units away";
}

// The sample's units sound their blows and falls (data/scripts/unit.txt's
// Struck and Die) on the output, from the Effects library the map's start
// loaded them into.
TEST_F(HeardSoundScripts, ABlowAndAFallAreHeard) {
  TXGameObject* knight = Find(aldric, "Knight");
  TXGameObject* bowman = Find(aldric, "Archer");
  ASSERT_TRUE(knight && bowman);
  const TVec3f at = knight->AbsolutePosition().xyz();
  // Moves just the point the camera is placed from; the offset of 5 units from SetUp stays, so the
  // knight is heard from the same distance as the standard was.
  dynamic_cast<TXCameraList*>(project->CameraList())->Position().SetPoint(at.x, at.y, at.z);
  Settle();
  EXPECT_LT(Loudest(20), 1.0) << "nothing plays";
  // The strength is stored in the unit's Blow value before the Struck state runs, since the state
  // is given no argument of its own.
  auto strike = [&](TXGameObject* unit, int blow) {
    Lines("SetGameObjectIntValueByHandle(" + H(unit) + ", 'Blow', " + std::to_string(blow) +
          "); GameObjectExecuteStateByHandle(" + H(unit) + ", 'Struck');");
  };
  // The lookup makes a sound when the tag has none, so a True here means that the unit's own
  // scripts had started the one under that tag.
  auto playing = [&](TXGameObject* unit, int tag) {
    return Bool("GetSndSoundPlaying(SndGetOrCreateSound(" + std::to_string(tag) + ", 'Effects', " + H(unit) + "))");
  };
  strike(knight, 10);
  // The blow of 10 leaves 90, so the unit's health stood at 100 and the blow of 100 used on the
  // bowman is enough to fell him.
  EXPECT_EQ(knight->GetStateMachine()->GetIntValueByName("Health"), 90);
  EXPECT_GT(Loudest(20), 300.0) << "the blow";
  // The blow must have faded first, or its remains could pass for the sound of the fall.
  Settle();
  Lines("GameObjectExecuteStateByHandle(" + H(knight) + ", 'Die');");
  EXPECT_GT(Loudest(20), 300.0) << "the fall alone";
  // A blow that fells a unit: the blow and the fall sound together.
  strike(bowman, 100);
  EXPECT_EQ(bowman->GetStateMachine()->GetIntValueByName("Dead"), 1);
  // A level could not tell one sound from two, so the emitters under tags 3 and 4 are asked one by
  // one. No frame has run since the strike.
  EXPECT_EQ(playing(bowman, 3), "True") << "the blow";
  EXPECT_EQ(playing(bowman, 4), "True") << "the fall";
}

TEST_F(HeardSoundScripts, AThreadMadeByAScriptCrossFadesIntoAnother) {
  // Both threads loop, so a silence later on comes from the fade and not from a sample that has
  // reached its end.
  Lines(
      "var t: Integer; t := SndGetOrCreateAmbientThread('Day'); AddSndAmbientThreadSound('Water', t);"
      "SetSndAmbientThreadLoop(True, t); SetSndAmbientThreadSetPlaying(True, t);"
      "t := SndGetOrCreateAmbientThread('Dusk'); AddSndAmbientThreadSound('Wind', t);"
      "SetSndAmbientThreadLoop(True, t);");
  TXAmbientThreadItem* day = Threads().FindByName("Day");
  TXAmbientThreadItem* dusk = Threads().FindByName("Dusk");
  ASSERT_TRUE(day && dusk && day->Emitter() && dusk->Emitter());
  EXPECT_GT(Loudest(20), 300.0) << "the day plays";
  EXPECT_FALSE(dusk->Playing());

  // Dusk is the thread to start and Day the one to stop, with a second for either fade.
  Lines("SetSndAmbientThreadSetPlayingFade2(GetSndAmbientThreadHandleByName('dusk'), 1, 'Day', 1);");
  // Ten steps of 0.05 seconds are half of the one-second fade. Both volumes should be near 0.5,
  // and the bounds of 0.2 and 0.8 leave room for a few frames either way.
  for (int i = 0; i < 10; ++i) Hear();
  // Midway both sound, one fading in, the other out.
  for (TXAmbientThreadItem* thread : {day, dusk}) {
    const TKRTBSoundEmitter& e = *thread->Emitter();
    EXPECT_TRUE(e.Playing()) << thread->ThreadName;
    EXPECT_GT(e.FadeVolume(), 0.2f) << thread->ThreadName;
    EXPECT_LT(e.FadeVolume(), 0.8f) << thread->ThreadName;
    // The device is asked by channel number, so the emitter must hold one; 0 means it has none.
    ASSERT_NE(e.Channel(), 0) << thread->ThreadName;
    EXPECT_TRUE(Output().Device()->IsPlaying(e.Channel())) << thread->ThreadName;
  }
  // Two more steps bring the fade to 0.6 seconds. The limit is lower than for a thread at full
  // volume because both are still partly faded.
  EXPECT_GT(Loudest(2), 100.0);
  // With these fifteen steps 1.35 seconds have passed since the call, well beyond the one-second
  // fades.
  for (int i = 0; i < 15; ++i) Hear();
  EXPECT_FALSE(day->Emitter()->Playing()) << "faded out";
  EXPECT_FALSE(day->Playing());
  EXPECT_TRUE(dusk->Emitter()->Playing());
  EXPECT_FLOAT_EQ(dusk->Emitter()->FadeVolume(), 1.0f);
  EXPECT_GT(Loudest(20), 300.0) << "the dusk plays";
}

}  // namespace

// ---------------------------------------------------------------------------
// Without a project every member answers its default.

namespace engine {
namespace {

using test::ScriptApiTest;

TEST_F(ScriptApiTest, WithoutAProjectTheSoundMembersAnswerTheirDefaults) {
  // The object exists without a project and has a handle, so the zeros for its sounds do not come
  // from an invalid object.
  TXGameObject object;
  const std::string o = std::to_string(object.ScriptId.Handle());
  ExpectTexts({
      {"IntToStr(SndGetOrCreateAmbientThread('Wood'))", "0"},
      {"IntToStr(GetSndAmbientThreadHandleByName('Wood'))", "0"},
      {"IntToStr(SndGetOrCreateSound(1, 'Effects', " + o + "))", "0"},
      {"IntToStr(SndRemoveSound(1, " + o + "))", "0"},
      {"BoolToStr(GetUseSoundManagerListenerAsCamera())", "False"},
      {"BoolToStr(GetUseSoundManagerListenerAsObject())", "False"},
      {"BoolToStr(GetAbsSoundManagerListenerAsObject())", "False"},
      {"IntToStr(GetSoundManagerListenerHandle())", "0"},
      {"BoolToStr(GetSoundManagerPauseMode('svgMusic'))", "False"},
      {"BoolToStr(SoundManagerPreloadSource('Effects', 'Chime'))", "False"},
      {"BoolToStr(SoundManagerPreloadLibrary('Effects'))", "True"},
      {"BoolToStr(SoundManagerRequestSource('Effects', 'Chime'))", "False"},
      {"BoolToStr(SoundManagerPreloadAmbientThreads())", "True"},
      {"BoolToStr(SoundManagerUnloadAmbientThreads())", "True"},
  });
  // The three variables still add up to 22.5, that is 3 times 7.5, so the getter leaves them alone
  // when there is no listener. The setters and the import in between have to run through without
  // stopping the script.
  EXPECT_EQ(Run("var x, y, z: Float; x := 7.5; y := 7.5; z := 7.5; GetPosSoundManagerListenerAsObject(x, y, z);"
                "SetPosSoundManagerListenerAsObject(1, 1, 1); SetAbsSoundManagerListenerAsObject(True);"
                "SetUseSoundManagerListenerAsObject(True); AmbientThreadListImportFile('threads.txt');"
                "SetFullAmbientSoundVolume(0.5); SetSoundManagerMuteMode('svgSFX', True);"
                "ConsoleWriteln(FloatToStr(x + y + z));"),
            "22.5\r\n");
}

}  // namespace
}  // namespace engine
