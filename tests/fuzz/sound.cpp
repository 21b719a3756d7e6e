// The readers of sound: WAV, Ogg Vorbis and MP3 files (the engine's own
// header walk, then the decoders the sound output hands them to), the
// ambient threads of a map's section, with a few steps of their sequences,
// sound libraries and the list of libraries (whose files the sample game's
// folder holds), and the sound volumes of a map's section.
#include <span>

#include "fuzz_support.h"
#include "platform/audio.h"
#include "readers.h"
#include "sound/core/soundlibrary.h"
#include "sound/files/soundfiles.h"
#include "sound/map/ambientthreads.h"
#include "sound/map/soundvolumes.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

template <class File, platform::TAudioImageKind kind>
void SoundFile(const uint8_t* data, size_t size) {
  File file;
  file.ReadStream(*StreamOf(data, size));
  file.GetSampleDataSize();
  file.SampleCount();
  platform::TAudioPCM pcm;
  if (file.GetFileImage()) platform::DecodeAudioImage(file.GetFileImage(), size_t(file.GetFileImageSize()), kind, pcm);
}

void AmbientThreads(const uint8_t* data, size_t size) {
  TXAmbientThreadCollection threads;
  // The band's volume follows a camera at this height.
  threads.CameraHeightSource = [] { return 50.0f; };
  threads.ReadFromStream(*StreamOf(data, size));
  for (int i = 0; i < 4; ++i) threads.Progress(0.5);
}

void SoundLibrary(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXSoundLibrary library;
  library.LoadFromStream(*StreamOf(data, size));
}

void SoundLibraries(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXSoundLibraryCollection libraries;
  libraries.LoadFromStream(*StreamOf(data, size));
}

// The volumes take their samples from the sample game's effects library.
void SoundVolumes(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXSoundLibrary library;
  library.LoadFromFile("data\\sounds\\effects.txt");
  TXSoundVolumes volumes;
  volumes.SetSoundLibrary(&library);
  volumes.ReadFromStream(StreamOf(data, size).get());
}

constexpr Reader kReaders[] = {
    // WAV, Ogg Vorbis, MP3.
    {"soundfiles", Parts<SoundFile<TKRTWAVFile, platform::TAudioImageKind::aikSndFile>,
                         SoundFile<TKRTOGGFile, platform::TAudioImageKind::aikSndFile>,
                         SoundFile<TKRTMP3File, platform::TAudioImageKind::aikMP3>>},
    {"ambientthreads", AmbientThreads},
    // A library, the list of libraries.
    {"soundlibraries", Parts<SoundLibrary, SoundLibraries>},
    {"soundvolumes", SoundVolumes},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
