/*
 * Loads sound files whole into memory and takes a few facts from their headers. LoadFromFile opens
 * a stream and hands it to the class's own ReadStream, which fills image_ and, for WAV and Ogg
 * Vorbis, the sampling. The WAV reader also notes where the samples begin, and pointer, size and
 * frame count derive from that offset. A process-wide registry maps file extensions to functions
 * that create the matching file object.
 */
#include "sound/files/soundfiles.h"

#include <algorithm>
#include <cstring>

#include "base/files/log.h"
#include "platform/audio.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTSoundSampling

void TKRTSoundSampling::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTSoundSampling*>(source)) {
    Frequency = other->Frequency;
    NbChannels = other->NbChannels;
    BitsPerSample = other->BitsPerSample;
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------
// TKRTSoundFile

bool TKRTSoundFile::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (!stream) return false;
  ResourceName = ExtractFileName(fileName);
  ReadStream(*stream);
  if (const auto* wav = dynamic_cast<const TKRTWAVFile*>(this); wav && !wav->Damage().empty())
    LogError("The sound file " + fileName + " is damaged: " + wav->Damage());
  // True only says that the file could be opened: a damaged WAV is logged and still counts as
  // loaded.
  return true;
}

void TKRTSoundFile::WriteStream(TStream& stream) {
  if (!image_.empty()) stream.WriteBuffer(image_.data(), int64_t(image_.size()));
}

int64_t TKRTSoundFile::SampleCount() const {
  // For 16-bit stereo the divisor is 2 x 2 = 4, so 176400 bytes give 44100 frames. Fewer than 8
  // bits per sample make BytesPerSample 0, hence the check before dividing.
  int64_t divisor = int64_t(sampling_.BytesPerSample()) * sampling_.NbChannels;
  return divisor > 0 ? GetSampleDataSize() / divisor : 0;
}

void TKRTSoundFile::ReadWholeStream(TStream& stream) {
  int64_t n = std::max<int64_t>(stream.Remaining(), 0);
  image_.assign(size_t(n), 0);
  if (n > 0) stream.ReadBuffer(image_.data(), n);
}

// ---------------------------------------------------------------------------
// TKRTWAVFile

namespace {

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters: 44 AC
// 00 00 gives 0xAC44 = 44100.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The walk ends when its position after a skip is exactly this.
constexpr int64_t WaveWalkStop = 2048;

}  // namespace

void TKRTWAVFile::ReadStream(TStream& stream) {
  // Results of an earlier read go first, since a stream under 8 bytes returns early and must leave
  // an empty image with offset 0. The sampling is not reset here.
  format_ = TWaveFormatEx{};
  dataOffset_ = 0;
  damage_.clear();
  image_.clear();
  const int64_t start = stream.Position();
  const int64_t end = stream.Size();
  uint8_t header[12];
  if (end - start < 8) return;
  stream.ReadBuffer(header, 8);
  const int64_t total = int64_t(Le32(header + 4)) + 8;
  bool formatRead = false;
  if (stream.Remaining() >= 4) {
    stream.ReadBuffer(header + 8, 4);  // the form type, not checked
    bool factRead = false;
    // Every step reads an 8-byte header and moves on by the chunk's stated
    // size; a chunk that claims more than the stream holds ends the walk.
    while (stream.Remaining() >= 8) {
      uint8_t chunk[8];
      stream.ReadBuffer(chunk, 8);
      const int64_t size = Le32(chunk + 4);
      int64_t skip = size;
      if (std::memcmp(chunk, "fmt ", 4) == 0 && format_.FormatTag == 0) {
        uint8_t record[18] = {};
        // Reads at most the 18 bytes of the record, and the zeroed buffer fills up a shorter one.
        // A 16-byte chunk gives ExtraSize 0 and skip 0, a 40-byte chunk leaves 22 bytes to skip.
        int64_t n = std::min<int64_t>({size, 18, stream.Remaining()});
        stream.ReadBuffer(record, n);
        format_.FormatTag = Le16(record);
        format_.Channels = Le16(record + 2);
        format_.SamplesPerSec = Le32(record + 4);
        format_.AvgBytesPerSec = Le32(record + 8);
        format_.BlockAlign = Le16(record + 12);
        format_.BitsPerSample = Le16(record + 14);
        format_.ExtraSize = Le16(record + 16);
        formatRead = true;
        skip = size - n;
      } else if (std::memcmp(chunk, "fact", 4) == 0 && !factRead && format_.FormatTag == 2) {
        if (stream.Remaining() < 4) break;
        stream.ReadBuffer(header, 4);  // the sample count of compressed data, not used
        factRead = true;
        skip = std::max<int64_t>(size - 4, 0);
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        // Relative to start, where the image begins too: 12 bytes of RIFF header, 8 + 16 of format
        // chunk and 8 of data header put the samples at 44.
        dataOffset_ = int32_t(stream.Position() - start);
        if (size > stream.Remaining())
          damage_ = "its data chunk states " + std::to_string(size) + " bytes, " + std::to_string(stream.Remaining()) +
                    " follow";
        break;
      }
      if (skip > stream.Remaining()) break;
      stream.Seek(skip, TSeekOrigin::soCurrent);
      if (stream.Position() - start == WaveWalkStop) break;
    }
  }
  // The image: the stated RIFF length, never more than the stream holds.
  stream.SetPosition(start);
  if (total > end - start && damage_.empty())
    damage_ =
        "its RIFF chunk states " + std::to_string(total) + " bytes, the file holds " + std::to_string(end - start);
  int64_t n = std::min(total, end - start);
  if (n > 0) {
    image_.resize(size_t(n));
    stream.ReadBuffer(image_.data(), n);
  }
  // A short RIFF length can leave the offset outside the image: 28 bytes kept against offset 44
  // would give a data size of -16. With offset 0 the whole image counts as sample data.
  if (dataOffset_ > int64_t(image_.size())) dataOffset_ = 0;
  // Without a format chunk the sampling keeps the values it had.
  if (formatRead) {
    Sampling().Frequency = int32_t(format_.SamplesPerSec);
    Sampling().NbChannels = format_.Channels;
    Sampling().BitsPerSample = format_.BitsPerSample;
  }
}

void TKRTWAVFile::Play() {
  if (!image_.empty()) platform::PlayAudioImage(image_.data(), image_.size());
}

const uint8_t* TKRTWAVFile::GetSampleData() const { return image_.empty() ? nullptr : image_.data() + dataOffset_; }

int64_t TKRTWAVFile::GetSampleDataSize() const { return int64_t(image_.size()) - dataOffset_; }

// ---------------------------------------------------------------------------
// TKRTOGGFile

void TKRTOGGFile::ReadStream(TStream& stream) {
  ReadWholeStream(stream);
  // The first page's header is 27 bytes and its segment table one byte; the
  // identification header follows: packet type 1, "vorbis", version,
  // channels (byte 39), rate (bytes 40..43).
  if (image_.size() < 44) return;
  const uint8_t* p = image_.data();
  // p[26] is the page's segment count. When the test fails the sampling stays as it was, and the
  // image is kept all the same.
  if (p[26] > 0 && p[28] == 1 && std::memcmp(p + 29, "vorbis", 6) == 0) {
    Sampling().NbChannels = p[39];
    Sampling().Frequency = int32_t(Le32(p + 40));
  }
}

// ---------------------------------------------------------------------------
// Format registry

namespace {

std::vector<TKRTSoundFileFormat>& Formats() {
  static std::vector<TKRTSoundFileFormat> formats;
  return formats;
}

}  // namespace

void RegisterSoundFileFormat(std::string_view extension, std::string_view description, std::string_view className,
                             TKRTSoundFileClass fileClass) {
  Formats().push_back(
      TKRTSoundFileFormat{fileClass, std::string(className), LowerCase(extension), std::string(description), 0});
}

TKRTSoundFileClass FindFormatByExtension(std::string_view text) {
  std::string lower = LowerCase(text);
  const auto& formats = Formats();
  // Searches from the back, so a later registration takes precedence over an earlier one with the
  // same extension.
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    if (lower == it->Extension || lower == "." + it->Extension) return it->FileClass;
  return nullptr;
}

const std::vector<TKRTSoundFileFormat>& SoundFileFormats() { return Formats(); }

void RegisterStandardSoundFileFormats() {
  static bool done = false;
  if (done) return;
  // A repeated call would append the three again, and as the newest entries they would hide
  // formats registered since for the same extensions.
  done = true;
  RegisterSoundFileFormat<TKRTWAVFile>("wav", "Windows WAV files");
  RegisterSoundFileFormat<TKRTMP3File>("mp3", "MPEG Layer3 files");
  RegisterSoundFileFormat<TKRTOGGFile>("ogg", "Vorbis OGG files");
}

}  // namespace engine
