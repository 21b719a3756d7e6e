// The readers of sound: WAV, Ogg Vorbis and MP3 files (the engine's own
// header walk, then the decoders the sound output hands them to) and the
// ambient threads of a map's section, with a few steps of their sequences.
#include <span>

#include "fuzz_support.h"
#include "platform/audio.h"
#include "readers.h"
#include "sound/files/soundfiles.h"
#include "sound/map/ambientthreads.h"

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

constexpr Reader kReaders[] = {
    // WAV, Ogg Vorbis, MP3.
    {"soundfiles", Parts<SoundFile<TKRTWAVFile, platform::TAudioImageKind::aikSndFile>,
                         SoundFile<TKRTOGGFile, platform::TAudioImageKind::aikSndFile>,
                         SoundFile<TKRTMP3File, platform::TAudioImageKind::aikMP3>>},
    {"ambientthreads", AmbientThreads},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
