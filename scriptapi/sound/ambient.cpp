// The map's ambient threads from scripts: threads found or made by name
// (ignoring case), their sounds, starting, stopping and cross-fading, the
// thread's and its sounds' values, the camera-height band, a thread list
// read from a file, and the samples the threads use loaded, requested or
// let go ahead of need.
#include "base/files/log.h"
#include "base/files/tree.h"
#include "project/map/map.h"
#include "project/project.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/sound/fields_internal.h"
#include "scriptapi/sound/sound.h"
#include "sound/core/soundlibrary.h"
#include "sound/core/soundmanager.h"
#include "sound/map/ambientthreads.h"

namespace engine::scriptapi {

namespace sound_ambient {
namespace {

using Thread = TXAmbientThreadItem;
using Sound = TXSoundItem;

// A null pointer becomes handle 0, so the lookups below can pass on a failed search without a
// check of their own.
int32_t HandleOf(Thread* thread) { return thread ? thread->ScriptId.Handle() : 0; }
int32_t HandleOf(Sound* sound) { return sound ? sound->ScriptId.Handle() : 0; }

// ---------------------------------------------------------------------------
// The collection

int32_t GetOrCreate(TScriptStringRef name) {
  // The search comes before the add, so asking for "Wind" when "wind" exists gives back the
  // existing thread. A new thread takes the name in the script's own spelling.
  return Act<int32_t>(BoundAmbientThreads(), [&](TXAmbientThreadCollection& threads) {
    Thread* thread = threads.FindByName(name.view());
    // The view is copied into a string of its own for the new thread.
    return HandleOf(thread ? thread : threads.AddThread(std::string(name.view())));
  });
}

// The lookup half of GetOrCreate: an unknown name gives 0 and adds no thread.
int32_t HandleByName(TScriptStringRef name) {
  return Act<int32_t>(BoundAmbientThreads(),
                      [&](TXAmbientThreadCollection& threads) { return HandleOf(threads.FindByName(name.view())); });
}

// The file is read from the user's save folder or the game's data tree; a
// name that would leave them, a missing file and one that does not load
// leave the threads as they are.
void ImportFile(TScriptStringRef fileName) {
  Act<void>(BoundAmbientThreads(), [&](TXAmbientThreadCollection& threads) {
    // An empty name is how a refused or missing file shows here, so it must be tested before the
    // parser is given the name.
    const std::string name = ScriptReadFileName(std::string(fileName.view()));
    if (name.empty()) return;
    TKRTParserEx document;
    // The order of the two tests matters: sections are counted after a successful load, and
    // GetSection(0) below needs at least one. Further sections of the file are not read here.
    if (!document.LoadFromFile(name) || document.SectionCount() == 0) return;
    threads.ReadFromTree(*document.GetSection(0));
  });
}

// ---------------------------------------------------------------------------
// Playing

void SetPlaying(int32_t value, int32_t thread) {
  // The handle is the second parameter because the script declaration has it there; the row's
  // HandleArg(kThread, 1) counts from 0 and has to match.
  On<Thread>(thread, [&](Thread& t) { t.SetPlaying(ArgBool(value)); });
}

// The fade flag and the fade time both come from fadeTime: 2.5 gives a fade of 2.5 seconds, while
// 0 and -1 both give no fade with a time of 0. A negative time therefore does not reach the
// thread.
void SetPlayingFade(int32_t thread, int32_t playing, float fadeTime) {
  if (!BoundProject()) return;
  On<Thread>(thread, [&](Thread& t) { t.SetPlaying(ArgBool(playing), fadeTime > 0, fadeTime > 0 ? fadeTime : 0); });
}

// Starts the thread (fading in over fadeIn seconds when above 0), then
// stops the thread named fadeWith (fading out likewise) when there is one.
void CrossFade(int32_t thread, float fadeIn, TScriptStringRef fadeWith, float fadeOut) {
  // The collection is checked first, so without one the call ends before the thread is started.
  TXAmbientThreadCollection* threads = BoundAmbientThreads();
  if (!threads) return;
  // Fade times are treated as in SetPlayingFade: a value of 0 or below starts the thread at once.
  On<Thread>(thread, [&](Thread& t) { t.SetPlaying(true, fadeIn > 0, fadeIn > 0 ? fadeIn : 0); });
  // The second thread is known by name and not by handle, so it is looked up here and its pointer
  // goes to Act directly. The two fades have separate times: fadeIn 1 and fadeOut 3 leave both
  // threads sounding for a while.
  if (Thread* other = threads->FindByName(fadeWith.view()))
    Act<void>(other, [&](Thread& t) { t.SetPlaying(false, fadeOut > 0, fadeOut > 0 ? fadeOut : 0); });
}

// ---------------------------------------------------------------------------
// Sounds of a thread

int32_t AddSound(TScriptStringRef name, int32_t thread) {
  // Unlike GetOrCreate, no search comes first: calling it twice with one name asks the thread to
  // add a sound twice. A script that wants to reuse a sound asks SoundByName before.
  return On<Thread, int32_t>(thread,
                             [&](Thread& t) { return HandleOf(t.Sounds().AddSound(std::string(name.view()))); });
}

// Searches this thread's own sounds, so the same name in another thread is not found. The result
// is 0 when the thread has no such sound.
int32_t SoundByName(TScriptStringRef name, int32_t thread) {
  return On<Thread, int32_t>(thread, [&](Thread& t) { return HandleOf(t.Sounds().FindByName(name.view())); });
}

// The index goes to the collection as the script gave it, and a null item turns into 0 through
// HandleOf.
int32_t SoundByIndex(int32_t index, int32_t thread) {
  return On<Thread, int32_t>(thread, [&](Thread& t) { return HandleOf(t.Sounds().GetItem(index)); });
}

// The result tells whether the name was found. On False the thread's active sound is left as it
// was, because the setter is reached with a found sound alone.
bool SetActiveSoundByName(TScriptStringRef name, int32_t thread) {
  return On<Thread, bool>(thread, [&](Thread& t) {
    Sound* sound = t.Sounds().FindByName(name.view());
    if (sound) t.SetActiveSound(sound);
    return sound != nullptr;
  });
}

// ---------------------------------------------------------------------------
// The height band

void SetRanges(int32_t thread, float low, float high) {
  // Both ends go straight into the fields, without a setter and without being compared, and
  // GetRanges reads the same two fields.
  On<Thread>(thread, [&](Thread& t) {
    t.RangeLow = low;
    t.RangeHigh = high;
  });
}

// The two pointers are the script's var parameters. They are written inside the callback, so when
// it does not run this function leaves them untouched.
void GetRanges(int32_t thread, float* low, float* high) {
  On<Thread>(thread, [&](Thread& t) {
    *low = t.RangeLow;
    *high = t.RangeHigh;
  });
}

// The 255 given to On is the result for a handle without a thread. A script can't tell that case
// from a thread whose value really is 255.
int32_t CurrentRange(int32_t thread) {
  return On<Thread, int32_t>(
      thread, [](Thread& t) { return int32_t(t.RangeVolume); }, 255);
}

// The low byte: the emitter takes it at the thread's next progress.
void SetCurrentRange(int32_t thread, int32_t range) {
  // The mask keeps the value within 0 to 255 by wrapping, not by clamping: 300 becomes 44, 256
  // becomes 0 and -1 becomes 255.
  On<Thread>(thread, [&](Thread& t) { t.RangeVolume = uint8_t(range & 0xFF); });
}

void ResetCurrentDelay(int32_t thread) {
  On<Thread>(thread, [](Thread& t) { t.ResetCurrentDelay(); });
}

// This one takes the handle of an emitter, not of a thread or of a thread's sound, and its row
// names THandleKind::SoundEmitter accordingly. The matching getter is among the emitter rows.
void SetEmitterMute(int32_t value, int32_t sound) {
  On<TKRTBSoundEmitter>(sound, [&](TKRTBSoundEmitter& e) { e.SetMute(ArgBool(value)); });
}

// ---------------------------------------------------------------------------
// Samples of the threads

// Each sound of the thread, last first, whose sample the library has.
template <class F>
void ForSamples(TKRTSoundLibrary& library, Thread& thread, F&& body) {
  // The sound's name is the key into the library, and a sound whose sample is not there is passed
  // over. Samples are not made unique: with sounds A, B, A the body gets sample A twice, so a step
  // must bear being repeated.
  for (int i = thread.Sounds().Count() - 1; i >= 0; --i)
    if (TKRTSoundSample* sample = library.Samples().FindSample(thread.Sounds().GetItem(i)->SoundName())) body(*sample);
}

// Loads at once, and does nothing without an active manager. The loaded test keeps a sample shared
// by several sounds from being loaded again. Requested is not set here, unlike in PreloadSource.
void Preload(TKRTSoundSample& sample) {
  TKRTSoundManager* manager = ActiveSoundManager();
  if (manager && !manager->IsSampleLoaded(sample.DataSample())) manager->LoadSampleData(&sample);
}
// Leaves a mark on the sample and loads nothing now, so it needs no active manager.
void Request(TKRTSoundSample& sample) { sample.Requested = true; }
// Clears the loaded state through the sample itself, so an active manager is not asked for here.
void Unload(TKRTSoundSample& sample) { sample.SetLoaded(false); }

// Every thread, last first; True, also without threads or library.
template <void (*Step)(TKRTSoundSample&)>
bool AllThreads() {
  // A library can come only from a collection that is there, so the one test of library also
  // covers the use of threads in the loop.
  TXAmbientThreadCollection* threads = BoundAmbientThreads();
  TKRTSoundLibrary* library = threads ? threads->SoundLibrary() : nullptr;
  if (library)
    for (int i = threads->Count() - 1; i >= 0; --i) ForSamples(*library, *threads->GetThread(i), Step);
  // The result says nothing about success: it is True even when no sample was found or loaded.
  return true;
}

// The step is a template argument, so one body serves the preload, request and unload rows, and
// the lambda needs no capture.
template <void (*Step)(TKRTSoundSample&)>
bool OneThread(int32_t thread) {
  return On<Thread, bool>(thread, [](Thread& t) {
    TXAmbientThreadCollection* threads = BoundAmbientThreads();
    // The library belongs to the bound collection and not to the thread, so it is fetched again
    // here. Without it no step runs, yet the result is still True.
    if (TKRTSoundLibrary* library = threads ? threads->SoundLibrary() : nullptr) ForSamples(*library, t, Step);
    return true;
  });
}

// Hands the same value to every sound of every thread; it does not scale. With sounds at 0.8 and
// 0.3, a value of 0.5 is given to both and their old ratio is lost, so a script that wants it back
// must have saved the volumes.
void SetFullVolume(float value) {
  Act<void>(BoundAmbientThreads(), [&](TXAmbientThreadCollection& threads) {
    for (int i = 0; i < threads.Count(); ++i) {
      TXSoundCollection& sounds = threads.GetThread(i)->Sounds();
      for (int j = 0; j < sounds.Count(); ++j) sounds.GetItem(j)->SetVolume(value);
    }
  });
}

// ---------------------------------------------------------------------------
// Rows

constexpr THandleKind kThread = THandleKind::AmbientThread, kSound = THandleKind::ThreadSound;

// Places<1> numbers the rows from 1 in written order, and these 33 fill places 1 to 33. A row
// added, dropped or moved shifts the places after it, and the emitter rows begin at 34. The number
// in HandleArg is the position of the handle among the arguments, counted from 0.
const auto kRows = Places<1>({
    Row<&GetOrCreate>(" function SndGetOrCreateAmbientThread(const Name: String): Integer"),
    Row<&ImportFile>("procedure AmbientThreadListImportFile(const aFromFile: String)"),
    Row<&SetPlaying>("procedure SetSndAmbientThreadSetPlaying(Value: Boolean; Thread: Integer)", HandleArg(kThread, 1)),
    Row<&SetPlayingFade>("procedure SetSndAmbientThreadSetPlayingFade(Thread: Integer; Playing: Boolean; FadeTime: "
                         "Float)",
                         HandleArg(kThread)),
    Row<&CrossFade>("procedure SetSndAmbientThreadSetPlayingFade2(Thread: Integer; FadeIn: Float; const FadeWith: "
                    "String; FadeOut: Float)",
                    HandleArg(kThread)),
    Row<&Get<&Thread::Playing>>(" function GetSndAmbientThreadSetPlaying(Thread: Integer): Boolean",
                                HandleArg(kThread)),
    Row<&HandleByName>(" function GetSndAmbientThreadHandleByName(const Name: String): Integer"),
    Row<&AddSound>(" function AddSndAmbientThreadSound(const Name: String; Thread: Integer): Integer",
                   HandleArg(kThread, 1)),
    Row<&SoundByName>(" function GetSndAmbientThreadSoundHandleByName(const Name: String; Thread: Integer): Integer",
                      HandleArg(kThread, 1)),
    Row<&SoundByIndex>(" function GetSndAmbientThreadSoundHandleByIndex(Index: Integer; Thread: Integer): Integer",
                       HandleArg(kThread, 1)),
    Row<&SetActiveSoundByName>(
        " function SetSndAmbientThreadActiveSoundByName(const Name: String; Thread: Integer): Boolean",
        HandleArg(kThread, 1)),
    Row<&Set<&Thread::SetPriority>>("procedure SetSndAmbientThreadPriority(Value: Integer; Thread: Integer)",
                                    HandleArg(kThread, 1)),
    Row<&Get<&Thread::Priority>>(" function GetSndAmbientThreadPriority(Thread: Integer): Integer", HandleArg(kThread)),
    Row<&Set<&Thread::SetPause>>("procedure SetSndAmbientThreadPause(Value: Boolean; Thread: Integer)",
                                 HandleArg(kThread, 1)),
    Row<&Get<&Thread::Pause>>(" function GetSndAmbientThreadPause(Thread: Integer): Boolean", HandleArg(kThread)),
    Row<&Set<&Thread::SetMute>>("procedure SetSndAmbientThreadMute(Value: Boolean; Thread: Integer)",
                                HandleArg(kThread, 1)),
    Row<&Get<&Thread::Mute>>(" function GetSndAmbientThreadMute(Thread: Integer): Boolean", HandleArg(kThread)),
    Row<&Set<&Thread::SetLoops>>("procedure SetSndAmbientThreadLoop(Value: Boolean; Thread: Integer)",
                                 HandleArg(kThread, 1)),
    Row<&Get<&Thread::Loops>>(" function GetSndAmbientThreadLoop(Thread: Integer): Boolean", HandleArg(kThread)),
    Row<&Set<&Sound::SetVolume>>("procedure SetSndAmbientThreadSoundVolume(Value: Float; ThreadSound: Integer)",
                                 HandleArg(kSound, 1)),
    Row<&Get<&Sound::Volume>>(" function GetSndAmbientThreadSoundVolume(ThreadSound: Integer): Float",
                              HandleArg(kSound)),
    Row<&Set<&Sound::SetFrequency>>("procedure SetSndAmbientThreadSoundFrequency(Value: Integer; ThreadSound: Integer)",
                                    HandleArg(kSound, 1)),
    Row<&Get<&Sound::Frequency>>(" function GetSndAmbientThreadSoundFrequency(ThreadSound: Integer): Integer",
                                 HandleArg(kSound)),
    Row<&Set<&Sound::SetDelay>>("procedure SetSndAmbientThreadSoundDelay(Value: Float; ThreadSound: Integer)",
                                HandleArg(kSound, 1)),
    Row<&Get<&Sound::Delay>>(" function GetSndAmbientThreadSoundDelay(ThreadSound: Integer): Float", HandleArg(kSound)),
    Row<&SetFirst<&Thread::SetRangeUse>>("procedure SetSndAmbientThreadUseRanges(Thread: Integer; Use: Boolean)",
                                         HandleArg(kThread)),
    Row<&Get<&Thread::RangeUse>>(" function GetSndAmbientThreadUseRanges(Thread: Integer): Boolean",
                                 HandleArg(kThread)),
    Row<&SetRanges>("procedure SetSndAmbientThreadRanges(Thread: Integer; Low: Float; High: Float)",
                    HandleArg(kThread)),
    Row<&GetRanges>("procedure GetSndAmbientThreadRanges(Thread: Integer; var Low: Float; var High: Float)",
                    HandleArg(kThread)),
    Row<&CurrentRange>(" function GetSndAmbientThreadCurrentRange(Thread: Integer): Integer",
                       HandleArg(kThread, 255, TVarsOnFailure::Left)),
    Row<&SetCurrentRange>("procedure SetSndAmbientThreadCurrentRange(Thread: Integer; aRange: Integer)",
                          HandleArg(kThread)),
    Row<&SetEmitterMute>("procedure SetSndSoundMute(Value: Boolean; Sound: Integer)",
                         HandleArg(THandleKind::SoundEmitter, 1)),
    Row<&ResetCurrentDelay>("procedure SetSndAmbientThreadResetCurrentDelay(Thread: Integer)", HandleArg(kThread)),
});

// These seven rows fill places 94 to 100, after the emitter rows, so they need a table with a
// start of its own.
const auto kAmbientManagerRows = Places<94>({
    Row<&AllThreads<&Preload>>(" function SoundManagerPreloadAmbientThreads: Boolean"),
    Row<&AllThreads<&Request>>(" function SoundManagerRequestAmbientThreads(): Boolean"),
    Row<&AllThreads<&Unload>>(" function SoundManagerUnloadAmbientThreads(): Boolean"),
    Row<&OneThread<&Preload>>(" function PreloadAmbientThread(thread: Integer): Boolean", HandleArg(kThread)),
    Row<&OneThread<&Request>>(" function RequestAmbientThread(thread: Integer): Boolean", HandleArg(kThread)),
    Row<&OneThread<&Unload>>(" function UnloadAmbientThread(thread: Integer): Boolean", HandleArg(kThread)),
    Row<&SetFullVolume>("procedure SetFullAmbientSoundVolume(Value: Float)"),
});
// 33 rows and 7 rows make the 40. The check stops the build when a row is lost or added, but it
// does not see two rows that were swapped.
static_assert(std::size(kRows) + std::size(kAmbientManagerRows) == 40, "the ambient threads have 40 members");

}  // namespace
}  // namespace sound_ambient

TApiTable SoundAmbientRows() { return sound_ambient::kRows; }
TApiTable SoundAmbientManagerRows() { return sound_ambient::kAmbientManagerRows; }

// The tables need not be in order of place, since FamilyRows sorts them. Together they hold 33 + 7
// + 60 + 1 = 101 rows, the number the sound family states in ScriptApiFamilies.
std::vector<TApiTable> SoundTables() {
  return {SoundAmbientRows(), SoundAmbientManagerRows(), SoundEmitterRows(), SoundRequestRows()};
}

}  // namespace engine::scriptapi
