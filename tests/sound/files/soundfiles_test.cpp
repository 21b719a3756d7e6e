// Sound files: the WAV chunk walk on byte fixtures, the sampling of the
// sample game's sounds, the format registry, decoding, and a WAV's Play
// heard on a loopback device.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "base/files/fileio.h"
#include "sound/files/soundfiles.h"
#include "sound/soundclasses.h"
#include "tests/sound/sound_fixture.h"

namespace engine {
namespace {

using soundtest::RiffStart;
using soundtest::TBytes;

struct TWalkCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t frequency, channels, bits;
  int32_t dataOffset;
  int64_t imageSize;
};

TEST(SoundFiles, WavChunkWalk) {
  // Only the first "fmt " counts; "fact" is read only with format tag 2.
  TBytes twoFormats = RiffStart();
  twoFormats.Fmt(1, 2, 44100, 16).Fmt(1, 1, 8000, 8).Id("data").U32(4).Zeros(4);
  TBytes adpcm = RiffStart();
  adpcm.Id("fmt ").U32(20).U16(2).U16(1).U32(22050).U32(11100).U16(256).U16(4).U16(2).U16(0x7f4);
  adpcm.Id("fact").U32(4).U32(1000).Id("data").U32(8).Zeros(8);
  // A "fact" chunk with tag 1 is skipped by its size like any other.
  TBytes factPcm = RiffStart();
  factPcm.Fmt(1, 1, 11025, 8).Chunk("fact", 6).Id("data").U32(2).Zeros(2);
  // After an odd-sized chunk the next header is read one byte early: the
  // pad byte and the first three bytes of "data" make no known id, and the
  // walk runs off the end without a data offset.
  TBytes odd = RiffStart();
  odd.Fmt(1, 1, 22050, 16).Chunk("LIST", 3).Zeros(1).Id("data").U32(2).Zeros(2);
  TBytes oddNoPad = RiffStart();
  oddNoPad.Fmt(1, 1, 22050, 16).Chunk("LIST", 3).Id("data").U32(2).Zeros(2);
  // Landing exactly on byte 2048 ends the walk; stepping over it goes on.
  TBytes land = RiffStart();
  land.Fmt(1, 1, 22050, 16).Chunk("JUNK", 2048 - 44).Id("data").U32(2).Zeros(2);
  TBytes over = RiffStart();
  over.Fmt(1, 1, 22050, 16).Chunk("JUNK", 2048 - 43).Id("data").U32(2).Zeros(2);
  // No "fmt ": the default sampling; no "data": offset 0.
  TBytes noFormat = RiffStart();
  noFormat.Id("data").U32(2).Zeros(2);
  TBytes noData = RiffStart();
  noData.Fmt(1, 2, 48000, 16).Chunk("JUNK", 4);
  // A RIFF size beyond the stream: the image is what the stream holds; a
  // chunk size beyond it ends the walk.
  TBytes truncated = RiffStart();
  truncated.Fmt(1, 1, 22050, 16).Id("data").U32(1000).Zeros(10);
  TBytes hugeChunk = RiffStart();
  hugeChunk.Fmt(1, 1, 22050, 16).Id("JUNK").U32(0xFFFFFFF0u).Zeros(4);

  const std::vector<TWalkCase> cases = {
      {"two formats", twoFormats.CloseRiff().data, 44100, 2, 16, 68, 0},
      {"adpcm with fact", adpcm.CloseRiff().data, 22050, 1, 4, 60, 0},
      {"fact with pcm", factPcm.CloseRiff().data, 11025, 1, 8, 58, 0},
      {"odd chunk, padded", odd.CloseRiff().data, 22050, 1, 16, 0, 0},
      {"odd chunk, unpadded", oddNoPad.CloseRiff().data, 22050, 1, 16, 55, 0},
      {"lands on 2048", land.CloseRiff().data, 22050, 1, 16, 0, 0},
      {"steps over 2048", over.CloseRiff().data, 22050, 1, 16, 2057, 0},
      {"no fmt", noFormat.CloseRiff().data, 22050, 1, 8, 20, 0},
      {"no data", noData.CloseRiff().data, 48000, 2, 16, 0, 0},
      {"riff size beyond the stream", truncated.CloseRiff().data, 22050, 1, 16, 44, 0},
      {"chunk beyond the stream", hugeChunk.data, 22050, 1, 16, 0, 0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "riff size beyond the stream") {
      uint32_t claimed = 5000;
      std::memcpy(c.bytes.data() + 4, &claimed, 4);
    }
    TMemoryStream stream;
    TKRTWAVFile wav;
    wav.ReadStream(*soundtest::StreamOf(stream, c.bytes));
    EXPECT_EQ(wav.Sampling().Frequency, c.frequency);
    EXPECT_EQ(wav.Sampling().NbChannels, c.channels);
    EXPECT_EQ(wav.Sampling().BitsPerSample, c.bits);
    EXPECT_EQ(wav.DataOffset(), c.dataOffset);
    EXPECT_LE(wav.GetFileImageSize(), int64_t(c.bytes.size()));
    EXPECT_EQ(wav.GetSampleDataSize(), wav.GetFileImageSize() - c.dataOffset);
  }
}

// A WAV cut short, or whose data chunk states more than follows, plays what
// is there and says so: the damage is named, and the load logs it with the
// file's name. A whole file has none.
TEST(SoundFiles, ACutWavSaysItIsDamaged) {
  const std::vector<uint8_t> tone = soundtest::ToneWav(440, 8000, 0.05);
  TBytes longData = RiffStart();
  longData.Fmt(1, 1, 8000, 16).Id("data").U32(1000).Zeros(10);
  struct TCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* damage;  // the start of Damage(); "" for none
  } cases[] = {
      {"whole", tone, ""},
      {"cut in half", std::vector<uint8_t>(tone.begin(), tone.begin() + std::ptrdiff_t(tone.size() / 2)),
       "its data chunk states "},
      {"data past its end, RIFF size matching", longData.CloseRiff().data,
       "its data chunk states 1000 bytes, 10 follow"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    TKRTWAVFile wav;
    wav.ReadStream(*soundtest::StreamOf(stream, c.bytes));
    EXPECT_EQ(wav.Damage().rfind(c.damage, 0), 0u) << wav.Damage();
    EXPECT_EQ(wav.Damage().empty(), *c.damage == 0);
    EXPECT_EQ(wav.GetFileImageSize(), int64_t(c.bytes.size())) << "what is there is kept";
  }
  // A RIFF size past the end, the data chunk whole.
  std::vector<uint8_t> riffLong = tone;
  const uint32_t claimed = uint32_t(tone.size()) + 100;
  std::memcpy(riffLong.data() + 4, &claimed, 4);
  TMemoryStream stream;
  TKRTWAVFile wav;
  wav.ReadStream(*soundtest::StreamOf(stream, riffLong));
  EXPECT_EQ(wav.Damage(), "its RIFF chunk states " + std::to_string(claimed + 8) + " bytes, the file holds " +
                              std::to_string(tone.size()));
}

TEST(SoundFiles, SampleCountAndSizes) {
  struct TCase {
    int32_t bits, channels;
    int64_t dataBytes, count;
  } cases[] = {{16, 1, 100, 50}, {16, 2, 100, 25}, {8, 1, 100, 100}, {4, 1, 100, 0}};
  for (const TCase& c : cases) {
    TBytes b = RiffStart();
    b.Fmt(c.bits == 4 ? 2 : 1, uint16_t(c.channels), 22050, uint16_t(c.bits)).Chunk("data", uint32_t(c.dataBytes));
    TMemoryStream stream;
    TKRTWAVFile wav;
    wav.ReadStream(*soundtest::StreamOf(stream, b.CloseRiff().data));
    EXPECT_EQ(wav.SampleCount(), c.count) << c.bits << " bits, " << c.channels << " channels";
  }
  // Image bytes come back unchanged.
  TMemoryStream out;
  TKRTWAVFile wav;
  std::vector<uint8_t> tone = soundtest::ToneWav(440, 8000, 0.01);
  TMemoryStream in;
  wav.ReadStream(*soundtest::StreamOf(in, tone));
  wav.WriteStream(out);
  ASSERT_EQ(out.Size(), int64_t(tone.size()));
  EXPECT_EQ(std::memcmp(out.Memory(), tone.data(), tone.size()), 0);
}

TEST(SoundFiles, OggHeaderNeedsTheWholeIdentificationHeader) {
  // A 43-byte image that would read as Vorbis if its bytes were read past
  // the end keeps the defaults.
  std::vector<uint8_t> image(43, 0);
  image[26] = 1;
  image[28] = 1;
  std::memcpy(image.data() + 29, "vorbis", 6);
  image[39] = 2;
  TMemoryStream stream;
  TKRTOGGFile ogg;
  ogg.ReadStream(*soundtest::StreamOf(stream, image));
  EXPECT_EQ(ogg.Sampling().NbChannels, 1);
  EXPECT_EQ(ogg.Sampling().Frequency, 22050);
  image.resize(44, 0);
  image[40] = 0x44;
  image[41] = 0xAC;  // 44100
  ogg.ReadStream(*soundtest::StreamOf(stream, image));
  EXPECT_EQ(ogg.Sampling().NbChannels, 2);
  EXPECT_EQ(ogg.Sampling().Frequency, 44100);
}

// The sample game's sounds, as the engine reads them and as they decode.
TEST(SoundFiles, SampleSounds) {
  struct TCase {
    const char* file;
    int32_t frequency, channels, bits;  // as the engine reports them
    int32_t decodedFrequency, decodedChannels;
  } cases[] = {
      {"tone.wav", 22050, 1, 16, 22050, 1},
      {"flap.wav", 22050, 1, 16, 22050, 1},
      {"chime.wav", 22050, 1, 4, 22050, 1},
      {"water.wav", 11025, 1, 16, 11025, 1},
      {"wind.wav", 11025, 1, 16, 11025, 1},
      {"hit.wav", 22050, 1, 16, 22050, 1},
      {"bow.wav", 22050, 1, 16, 22050, 1},
      {"death.wav", 22050, 1, 16, 22050, 1},
      {"music.ogg", 44100, 2, 8, 44100, 2},
      // Every MP3 reports 22050 Hz mono, whatever it holds.
      {"bird.mp3", 22050, 1, 8, 44100, 2},
  };
  RegisterSoundClasses();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = soundtest::SampleSound(c.file);
    TKRTSoundFileClass fileClass = FindFormatByExtension(ExtractFileExt(path));
    ASSERT_NE(fileClass, nullptr);
    std::unique_ptr<TKRTSoundFile> file = fileClass(nullptr);
    ASSERT_TRUE(file->LoadFromFile(path));
    EXPECT_EQ(file->ResourceName, c.file);
    EXPECT_EQ(file->Sampling().Frequency, c.frequency);
    EXPECT_EQ(file->Sampling().NbChannels, c.channels);
    EXPECT_EQ(file->Sampling().BitsPerSample, c.bits);
    platform::TAudioPCM pcm;
    auto kind =
        ExtractFileExt(path) == ".mp3" ? platform::TAudioImageKind::aikMP3 : platform::TAudioImageKind::aikSndFile;
    ASSERT_TRUE(platform::DecodeAudioImage(file->GetFileImage(), size_t(file->GetFileImageSize()), kind, pcm));
    EXPECT_EQ(pcm.Frequency, c.decodedFrequency);
    EXPECT_EQ(pcm.Channels, c.decodedChannels);
    EXPECT_GT(pcm.Frames(), pcm.Frequency / 2);
  }
}

TEST(SoundFiles, FormatsByExtension) {
  RegisterSoundClasses();
  struct TCase {
    const char* text;
    const char* className;  // nullptr: no format
  } cases[] = {{".OGG", "TKRTOGGFile"}, {"wav", "TKRTWAVFile"}, {".Mp3", "TKRTMP3File"},
               {"flac", nullptr},       {"", nullptr},          {"..wav", nullptr}};
  for (const TCase& c : cases) {
    TKRTSoundFileClass fileClass = FindFormatByExtension(c.text);
    if (!c.className) {
      EXPECT_EQ(fileClass, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(fileClass, nullptr) << c.text;
    EXPECT_STREQ(fileClass(nullptr)->ClassName(), c.className);
  }
  // A later registration of an extension wins.
  size_t before = SoundFileFormats().size();
  RegisterSoundFileFormat<TKRTMP3File>("WAV", "test");
  EXPECT_STREQ(FindFormatByExtension("wav")(nullptr)->ClassName(), "TKRTMP3File");
  EXPECT_EQ(SoundFileFormats().back().Extension, "wav");
  RegisterSoundFileFormat<TKRTWAVFile>("wav", "Windows WAV files");
  EXPECT_EQ(SoundFileFormats().size(), before + 2);
}

// Decoded samples keep their level whatever the file stores: integer PCM
// of 8 and 16 bits and floating-point PCM of 32 and 64 bits (full scale at
// 1.0, beyond it clipped), as OpenAL Soft's wave writer and many editors
// save them.
TEST(SoundFiles, DecodingKeepsTheLevelOfEverySampleFormat) {
  auto f32 = [](float v) { return std::bit_cast<uint32_t>(v); };
  auto f64 = [](double v) { return std::bit_cast<uint64_t>(v); };
  struct TCase {
    const char* name;
    uint16_t tag, bits;
    uint64_t stored;  // one sample's bytes, little-endian
    int16_t decoded;
  } cases[] = {
      {"8-bit unsigned", 1, 8, 192, 16384},
      {"16-bit", 1, 16, uint16_t(-12345), -12345},
      {"32-bit float half", 3, 32, f32(0.5f), 16384},
      {"32-bit float negative", 3, 32, f32(-0.25f), -8192},
      {"32-bit float clipped", 3, 32, f32(2.0f), 32767},
      {"64-bit float", 3, 64, f64(-0.5), -16384},
  };
  constexpr uint32_t kFrames = 300;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBytes b = RiffStart();
    b.Fmt(c.tag, 1, 22050, c.bits).Id("data").U32(kFrames * c.bits / 8);
    for (uint32_t i = 0; i < kFrames; ++i)
      for (int byte = 0; byte < c.bits / 8; ++byte) b.data.push_back(uint8_t(c.stored >> (8 * byte)));
    const std::vector<uint8_t> image = b.CloseRiff().data;
    platform::TAudioPCM pcm;
    ASSERT_TRUE(platform::DecodeAudioImage(image.data(), image.size(), platform::TAudioImageKind::aikSndFile, pcm));
    ASSERT_EQ(pcm.Frames(), kFrames);
    EXPECT_EQ(pcm.Samples.front(), c.decoded);
    EXPECT_EQ(pcm.Samples.back(), c.decoded);
  }
}

TEST(SoundFiles, DecodersRefuseDamagedImages) {
  std::vector<uint8_t> tone = soundtest::ToneWav(440, 22050, 0.1);
  platform::TAudioPCM pcm;
  for (size_t cut : {size_t(0), size_t(4), size_t(30), size_t(43)}) {
    EXPECT_FALSE(platform::DecodeAudioImage(tone.data(), cut, platform::TAudioImageKind::aikSndFile, pcm)) << cut;
    EXPECT_TRUE(pcm.Samples.empty());
  }
  std::vector<uint8_t> junk(512, 0x55);
  EXPECT_FALSE(platform::DecodeAudioImage(junk.data(), junk.size(), platform::TAudioImageKind::aikMP3, pcm));
  EXPECT_TRUE(platform::DecodeAudioImage(tone.data(), tone.size(), platform::TAudioImageKind::aikSndFile, pcm));
  EXPECT_EQ(pcm.Frames(), 2205);
}

// A WAV's Play goes to the system player, here a loopback device: the tone
// is heard once, in both channels (unpositioned), and then silence.
TEST(SoundFiles, WavPlayRendersItsTone) {
  auto device = platform::TAudioDevice::OpenLoopback(22050, 4);
  ASSERT_NE(device, nullptr);
  platform::SetSystemAudioDevice(device.get());
  TMemoryStream stream;
  TKRTWAVFile wav;
  wav.ReadStream(*soundtest::StreamOf(stream, soundtest::ToneWav(440, 22050, 0.5)));
  wav.Play();
  std::vector<int16_t> first = device->Render(8192);
  EXPECT_GT(soundtest::ChannelRms(first, 0), 1000);
  EXPECT_GT(soundtest::ChannelRms(first, 1), 1000);
  EXPECT_GT(soundtest::ToneShare(first, 0, 440, 22050), 0.9);
  device->Render(8192);
  std::vector<int16_t> after = device->Render(4096);
  EXPECT_LT(soundtest::ChannelRms(after, 0), 1);
  // MP3 and Ogg files play nothing.
  TKRTOGGFile ogg;
  ogg.LoadFromFile(soundtest::SampleSound("music.ogg"));
  ogg.Play();
  EXPECT_LT(soundtest::ChannelRms(device->Render(4096), 0), 1);
  platform::SetSystemAudioDevice(nullptr);
}

}  // namespace
}  // namespace engine
