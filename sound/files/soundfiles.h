// Sound files: read whole into memory as file images, which the output
// decodes. What the engine itself takes from a file is its sampling
// (frequency and channels decide between positional and unpositioned play
// and drive virtual play positions) and, for WAV, where the samples start.
//
// Sections:
//   TKRTSoundSampling
//   TKRTSoundFile and the WAV, MP3 and Ogg Vorbis files
//   the format registry (by file extension)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/fileio.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTSoundSampling

class TKRTSoundSampling : public TPersistent {
 public:
  ENGINE_CLASS(TKRTSoundSampling)
  explicit TKRTSoundSampling(TPersistent* owner = nullptr) : owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }
  // From another sampling: the three values.
  void Assign(const TPersistent* source) override;

  int32_t Frequency = 22050;
  int32_t NbChannels = 1;
  int32_t BitsPerSample = 8;

  int32_t BytesPerSecond() const { return Frequency * BitsPerSample * NbChannels / 8; }
  int32_t BytesPerSample() const { return BitsPerSample / 8; }

 private:
  TPersistent* owner_;  // not owned
};

// ---------------------------------------------------------------------------
// TKRTSoundFile

class TKRTSoundFile : public TDataFile {
 public:
  ENGINE_CLASS(TKRTSoundFile)
  explicit TKRTSoundFile(TPersistent* owner = nullptr) : TDataFile(owner), sampling_(this) {}

  uint32_t SupportedAccess() const override { return dfcRead | dfcWrite; }
  // Opens fileName through the file layer for shared reading and reads it;
  // ResourceName := the name without folder. False when it cannot be opened.
  bool LoadFromFile(const std::string& fileName);
  // Writes the image unchanged (nothing when it is empty).
  void WriteStream(TStream& stream) override;

  // The system player plays the image (WAV only; the others do nothing).
  virtual void Play() {}
  // The whole file image (nullptr when empty) and its size.
  const uint8_t* GetFileImage() const { return image_.empty() ? nullptr : image_.data(); }
  int64_t GetFileImageSize() const { return int64_t(image_.size()); }
  // The sample data inside the image (WAV only: nullptr / 0 for the others).
  virtual const uint8_t* GetSampleData() const { return nullptr; }
  virtual int64_t GetSampleDataSize() const { return 0; }
  // Sample frames of the data: its size / (BytesPerSample x NbChannels), 0
  // when that divisor is 0 or less (4-bit ADPCM).
  int64_t SampleCount() const;

  TKRTSoundSampling& Sampling() { return sampling_; }
  const TKRTSoundSampling& Sampling() const { return sampling_; }
  const std::vector<uint8_t>& Image() const { return image_; }

 protected:
  // The rest of the stream becomes the image.
  void ReadWholeStream(TStream& stream);
  std::vector<uint8_t> image_;

 private:
  TKRTSoundSampling sampling_;
};

// The RIFF format record (WAVEFORMATEX, 18 bytes).
struct TWaveFormatEx {
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint32_t AvgBytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  uint16_t ExtraSize = 0;
};

class TKRTWAVFile : public TKRTSoundFile {
 public:
  ENGINE_CLASS(TKRTWAVFile)
  using TKRTSoundFile::TKRTSoundFile;
  std::unique_ptr<TDataFile> CreateSameKind(TPersistent* owner) const override {
    return std::make_unique<TKRTWAVFile>(owner);
  }
  // The RIFF chunk walk: the first "fmt " chunk gives the format, a "fact"
  // chunk is stepped over, the "data" chunk gives the data offset and ends
  // the walk; the image is the RIFF chunk's stated length, cut to what the
  // stream holds. A walk that lands exactly on byte 2048 ends there.
  void ReadStream(TStream& stream) override;
  void Play() override;
  const uint8_t* GetSampleData() const override;
  int64_t GetSampleDataSize() const override;

  const TWaveFormatEx& Format() const { return format_; }
  int32_t DataOffset() const { return dataOffset_; }
  // Why the image is not whole ("" when it is): the RIFF chunk or the data
  // chunk states more bytes than the stream holds. What is there still
  // plays; LoadFromFile logs it with the file's name.
  const std::string& Damage() const { return damage_; }

 private:
  TWaveFormatEx format_;
  int32_t dataOffset_ = 0;
  std::string damage_;
};

// MP3 files report the default sampling (22050 Hz, 1 channel) whatever they
// hold: they load as positional sounds.
class TKRTMP3File : public TKRTSoundFile {
 public:
  ENGINE_CLASS(TKRTMP3File)
  using TKRTSoundFile::TKRTSoundFile;
  std::unique_ptr<TDataFile> CreateSameKind(TPersistent* owner) const override {
    return std::make_unique<TKRTMP3File>(owner);
  }
  void ReadStream(TStream& stream) override { ReadWholeStream(stream); }
};

// Ogg Vorbis: channels and frequency from the identification header when
// it follows a one-segment first page.
class TKRTOGGFile : public TKRTSoundFile {
 public:
  ENGINE_CLASS(TKRTOGGFile)
  using TKRTSoundFile::TKRTSoundFile;
  std::unique_ptr<TDataFile> CreateSameKind(TPersistent* owner) const override {
    return std::make_unique<TKRTOGGFile>(owner);
  }
  void ReadStream(TStream& stream) override;
};

// ---------------------------------------------------------------------------
// Format registry

// The virtual constructor of a sound-file class.
using TKRTSoundFileClass = std::unique_ptr<TKRTSoundFile> (*)(TPersistent* owner);

struct TKRTSoundFileFormat {
  TKRTSoundFileClass FileClass = nullptr;
  std::string ClassName;
  std::string Extension;  // lower case, without dot
  std::string Description;
  int32_t Kind = 0;
};

template <class T>
std::unique_ptr<TKRTSoundFile> NewSoundFile(TPersistent* owner) {
  return std::make_unique<T>(owner);
}

// Appends a format with the lower-cased extension.
void RegisterSoundFileFormat(std::string_view extension, std::string_view description, std::string_view className,
                             TKRTSoundFileClass fileClass);
template <class T>
void RegisterSoundFileFormat(std::string_view extension, std::string_view description) {
  RegisterSoundFileFormat(extension, description, T::StaticClassName(), &NewSoundFile<T>);
}
// The class of the last registered format whose extension equals the text,
// or "." + the extension, ignoring case; nullptr when none does.
TKRTSoundFileClass FindFormatByExtension(std::string_view text);
const std::vector<TKRTSoundFileFormat>& SoundFileFormats();
// "wav", "mp3" and "ogg", once.
void RegisterStandardSoundFileFormats();

}  // namespace engine
