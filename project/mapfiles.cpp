// Map, saved-game and replay files: one binary layout written and read by
// the project, which hands each section to its owner.
//
// Sections:
//   the layout's pieces (version text, identifier, snapshot picture)
//   the map job's services (progress, repaint, resources, geometry)
//   saving (SaveGameMapFile, SaveGameMapToStream(As), TakeSnapShot)
//   replays (SaveReplayFile, SaveReplayToStream)
//   loading (LoadGameMapFile, the load driver, ReadMapSnapShot)
//
// Layout, little-endian; strings are an int32 byte count and the bytes:
//   version text          "KRTMap13.Map.Ver[0.0]Build.Ver[<build>]Core.Ver[1]"
//   identifier            int32 32, then 32 bytes: a length byte (at most
//                         31) and the map's UniqueId (absent in old files)
//   "GameMapSnapShotBegin", int32 flag, a BMP file when the flag is not 0,
//   "GameMapSnapShotEnd"
//   "GameMapRecordBegin", uint8 map type, the record manager's section,
//   "GameMapRecordEnd"
//   "GameMapBegin", double game time, int32 N and N player names, project
//   name, project file, map name, map description, 128 zero bytes, the
//   resource section, the map section, "EnvironmentBegin", the
//   environment's section, "EnvironmentEnd", the players section, the
//   current player's name, the wall section, "GameMapEnd"
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/classes/seektarget.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/generalhelpers.h"
#include "content/animations/animation.h"
#include "content/materialinterface.h"
#include "content/tiles/tiles.h"
#include "core/exception.h"
#include "environment/rendertree.h"
#include "objects/actors/lodactorlibrary.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "project/mapcheck.h"
#include "project/mapfiles_internal.h"
#include "project/mappicture.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "project/resource.h"
#include "project/roles/projectlinks.h"
#include "project/roles/soundlinks.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/images/bitmap32.h"
#include "render/materials/graphicformats.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "script/statemachine.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// The layout's pieces

constexpr const char* kMapTag = "KRTMap13";
constexpr int32_t kIdentifierSize = 32;
constexpr int32_t kReservedBytes = 128;
// A snapshot is 256 x 192; a picture from a file is refused beyond this
// side before anything is allocated for it.
constexpr int32_t kMaxPictureSide = 4096;
constexpr int32_t kSnapShotWidth = 256, kSnapShotHeight = 192;
// A player-name count beyond this is a damaged file (a name takes at least
// its 4 length bytes, which is checked as well).
constexpr int32_t kMaxPlayerNames = 1 << 16;

bool IsMapVersionText(const std::string& version) { return version.find(kMapTag) != std::string::npos; }

// The decimal text between "Core.Ver[" and the next "]"; 0 when absent or
// not a number.
int32_t CoreVersionOf(const std::string& version) {
  const std::string key = "Core.Ver[";
  const size_t at = version.find(key);
  if (at == std::string::npos) return 0;
  const size_t from = at + key.size(), to = version.find(']', from);
  if (to == std::string::npos || to == from || to - from > 9) return 0;
  int32_t value = 0;
  for (size_t i = from; i < to; ++i) {
    if (version[i] < '0' || version[i] > '9') return 0;
    value = value * 10 + (version[i] - '0');
  }
  return value;
}

void WriteIdentifier(TStream& stream, const std::string& id) {
  uint8_t bytes[kIdentifierSize] = {};
  const size_t length = std::min<size_t>(id.size(), kIdentifierSize - 1);
  bytes[0] = uint8_t(length);
  std::memcpy(bytes + 1, id.data(), length);
  stream.WriteValue<int32_t>(kIdentifierSize);
  stream.WriteBuffer(bytes, kIdentifierSize);
}

// The 32 identifier bytes; a length byte above 31 is cut to 31, so nothing
// past the block is read.
std::string ReadIdentifierBytes(TStream& stream) {
  uint8_t bytes[kIdentifierSize];
  stream.ReadBuffer(bytes, kIdentifierSize);
  const size_t length = std::min<size_t>(bytes[0], kIdentifierSize - 1);
  return std::string(reinterpret_cast<const char*>(bytes + 1), length);
}

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A BMP file at the stream's position into bitmap; the position ends after
// the file. The header is checked before anything is allocated: sides of
// 1..4096, 8, 24 or 32 bits, and the pixel rows within the bytes left.
void ReadPicture(TStream& stream, TKRTBitmap32& bitmap) {
  const int64_t start = stream.Position();
  const int64_t left = stream.Size() - start;
  uint8_t header[54];
  if (left < int64_t(sizeof header)) throw EReadError("The map's snapshot picture is cut short");
  stream.ReadBuffer(header, sizeof header);
  const uint32_t fileSize = Get32(header + 2), offset = Get32(header + 10);
  const int32_t width = int32_t(Get32(header + 18)), height = int32_t(Get32(header + 22));
  const uint32_t bits = uint32_t(header[28]) | uint32_t(header[29]) << 8;
  if (header[0] != 'B' || header[1] != 'M') throw EReadError("The map's snapshot is not a bitmap");
  if (width < 1 || width > kMaxPictureSide || height == 0 || height < -kMaxPictureSide || height > kMaxPictureSide)
    throw EReadError("The map's snapshot picture has a size beyond 4096 x 4096");
  if (bits != 8 && bits != 24 && bits != 32) throw EReadError("The map's snapshot picture has an unknown format");
  const int64_t rowBytes = (int64_t(width) * bits / 8 + 3) & ~int64_t(3);
  const int64_t need = int64_t(offset) + rowBytes * std::abs(int64_t(height));
  if (offset < sizeof header || need > left) throw EReadError("The map's snapshot picture is larger than its file");
  // The file header's size counts when it covers the pixels and stays in
  // the stream.
  const int64_t total = fileSize >= need && int64_t(fileSize) <= left ? int64_t(fileSize) : need;
  TMemoryStream picture;
  picture.WriteBuffer(header, sizeof header);
  picture.CopyFrom(stream, total - int64_t(sizeof header));
  picture.SetPosition(0);
  TKRTBitmapGraphic graphic;
  try {
    graphic.LoadFromStream(picture);
  } catch (const EInvalidGraphic& e) {
    throw EReadError(std::string("The map's snapshot picture: ") + e.what());
  }
  bitmap.TopDownFromBitmap = false;
  bitmap.AssignBitmap(graphic.Pixels);
}

// The bitmap as a 24-bit BMP file.
void WritePicture(TStream& stream, const TKRTBitmap32& bitmap) {
  const TBitmapPixels rgba = bitmap.ToBitmap();
  TBitmapPixels bgr;
  bgr.Width = rgba.Width;
  bgr.Height = rgba.Height;
  bgr.BitsPerPixel = 24;
  bgr.Pixels.resize(size_t(bgr.RowBytes()) * size_t(bgr.Height));
  for (size_t i = 0, n = size_t(bgr.Width) * size_t(bgr.Height); i < n; ++i)
    std::memcpy(&bgr.Pixels[i * 3], &rgba.Pixels[i * 4], 3);
  SaveBitmapFile(bgr, stream);
}

void EmptyBitmap(TKRTBitmap32& bitmap) {
  bitmap.SetWidth(0);
  bitmap.SetHeight(0);
}

// Fields 4 to 7 from the snapshot bitmap (flag 0 and no picture when it is
// empty).
void WriteSnapShotFields(TStream& stream, const TKRTBitmap32& bitmap) {
  StreamWriteString(&stream, "GameMapSnapShotBegin");
  const bool picture = !bitmap.IsEmpty();
  stream.WriteValue<int32_t>(picture ? 1 : 0);
  if (picture) WritePicture(stream, bitmap);
  StreamWriteString(&stream, "GameMapSnapShotEnd");
}

// The sections of the game map that every file the engine writes carries,
// in their order, by their markers and names.
struct TSectionFrame {
  const char* begin;
  const char* end;
  const char* name;
};
constexpr TSectionFrame kSectionFrames[] = {
    {"ResourceBegin", "ResourceEnd", "resource section"},
    {"TerrainMapBegin", "TerrainMapEnd", "map section"},
    {"EnvironmentBegin", "EnvironmentEnd", "environment section"},
    {"PlayersBegin", "PlayersEnd", "players section"},
};

// What a load reads before it changes anything: the version text, the
// identifier block when the file has one, the snapshot fields when they
// are there, whether "GameMapBegin" follows, and the game map's frame: the
// fields before its sections, each section's begin and end markers in
// order and "GameMapEnd". The frame is found by its markers alone, where
// they stand next to each other (the sections are read once, by their
// owners, when the load runs); a file held in memory is searched in place. The stream is left just after the
// snapshot fields (or the identifier).
struct TMapHead {
  std::string version;
  bool hasIdentifier = false;
  std::string identifier;
  bool hasSnapShot = false;
  bool picture = false;
  TKRTBitmap32 bitmap;
  // Where each of kSectionFrames ends (the position after its end marker).
  int64_t sectionEnds[std::size(kSectionFrames)] = {};
};

// The end markers of a section from the stream's position to limit (the
// position after each): those that the record next follows directly, the
// first that the record again follows, and the last of all.
struct TEndMarkers {
  std::vector<int64_t> beforeNext;
  int64_t firstBeforeAgain = -1;
  int64_t last = -1;
};
TEndMarkers FindEndMarkers(TStream& stream, int64_t limit, std::string_view end, std::string_view next,
                           std::string_view again) {
  TEndMarkers found;
  while (StreamSeekMarker(&stream, end) && stream.Position() <= limit) {
    found.last = stream.Position();
    if (!next.empty() && StreamExpectString(&stream, next, false))
      found.beforeNext.push_back(found.last);
    else if (found.firstBeforeAgain < 0 && StreamExpectString(&stream, again, false))
      found.firstBeforeAgain = found.last;
  }
  return found;
}

// "" when the head is sound, else why not. Nothing of the project changes.
std::string ReadMapHead(TStream& stream, TMapHead& head) {
  try {
    // A file of another kind: its first bytes are no version text.
    try {
      head.version = StreamReadString(&stream);
    } catch (const std::exception&) {
      return "it is not a map file";
    }
    if (!IsMapVersionText(head.version)) return "it is not a map file";
    const int64_t afterVersion = stream.Position();
    if (stream.Size() - afterVersion >= 4 + kIdentifierSize && stream.ReadValue<int32_t>() == kIdentifierSize) {
      head.hasIdentifier = true;
      head.identifier = ReadIdentifierBytes(stream);
    } else {
      stream.SetPosition(afterVersion);
    }
    if (StreamExpectString(&stream, "GameMapSnapShotBegin", true)) {
      head.hasSnapShot = true;
      head.picture = stream.ReadValue<int32_t>() != 0;
      if (head.picture) ReadPicture(stream, head.bitmap);
      StreamSeekMarker(&stream, "GameMapSnapShotEnd");
    }
    const int64_t afterHead = stream.Position();
    // The game map begins after the record section (whose recorded texts
    // are no markers of the frame).
    const bool recorded = StreamExpectString(&stream, "GameMapRecordBegin", false);
    stream.SetPosition(afterHead);
    bool gameMap = false;
    if (recorded)
      while (!gameMap && StreamSeekMarker(&stream, "GameMapRecordEnd"))
        gameMap = StreamExpectString(&stream, "GameMapBegin", true);
    else
      gameMap = StreamSeekMarker(&stream, "GameMapBegin");
    if (!gameMap) return "it has no game map";
    // The player names' count is bounded like the names themselves.
    if (stream.Size() - stream.Position() < 12) return "its game map is cut short";
    stream.Seek(8, TSeekOrigin::soCurrent);
    const int32_t count = stream.ReadValue<int32_t>();
    if (count < 0 || count > kMaxPlayerNames || int64_t(count) * 4 > stream.Size() - stream.Position())
      return "its player-name count is not valid";
    for (int32_t i = 0; i < count; ++i) StreamReadString(&stream);
    // Project name, project file, map name, description, reserved bytes.
    for (int i = 0; i < 4; ++i) StreamReadString(&stream);
    if (stream.Size() - stream.Position() < kReservedBytes) return "it ends before its resource section";
    stream.Seek(kReservedBytes, TSeekOrigin::soCurrent);
    // The markers are searched in the stream under a progress stream, which
    // reports the load's reading only.
    auto* progress = dynamic_cast<TKRTProgressStream*>(&stream);
    TStream& frame = progress ? progress->Inner() : stream;
    // The sections follow one another, each ending right where the next
    // begins; the game's own texts inside them (names, the strings of
    // scripts) may equal a marker. So a section ends at the first of its
    // end markers that the next section's begin marker follows, and the
    // players section, which the current player's name and the wall section
    // follow, at its last end marker before "GameMapEnd", the last bytes of
    // the file. A section written twice leaves an end marker followed by its
    // own begin marker, and a game map written twice a second pair of one
    // section's end and the next one's begin.
    const std::string_view gameMapEndMarker = "GameMapEnd";
    const int64_t endRecord = 4 + int64_t(gameMapEndMarker.size());
    const int64_t firstSection = frame.Position();
    if (!StreamExpectString(&frame, kSectionFrames[0].begin, false))
      return std::string("it has no ") + kSectionFrames[0].name;
    // Where the "GameMapEnd" record starts; a file that does not end with
    // one is searched to its end, to tell where it is damaged.
    int64_t gameMapEnd = frame.Size() - endRecord;
    frame.SetPosition(std::max(gameMapEnd, firstSection));
    const bool endsWithGameMap = gameMapEnd >= firstSection && StreamExpectString(&frame, gameMapEndMarker, false);
    if (!endsWithGameMap) gameMapEnd = frame.Size();
    int64_t* sectionEnds = head.sectionEnds;
    int64_t at = firstSection;
    for (size_t i = 0; i < std::size(kSectionFrames); ++i) {
      const TSectionFrame& section = kSectionFrames[i];
      const TSectionFrame* next = i + 1 < std::size(kSectionFrames) ? &kSectionFrames[i + 1] : nullptr;
      frame.SetPosition(at);
      StreamExpectString(&frame, section.begin, true);
      // The map section's size is bounded here: its reader lets the running
      // map go before it reads the cells.
      if (std::strcmp(section.begin, "TerrainMapBegin") == 0) {
        int32_t width = 0, height = 0;
        uint8_t resolution = 0;
        try {
          TXMap::ReadSectionSize(frame, width, height, resolution);
        } catch (const EReadError& e) {
          return std::string("its map section: ") + e.what();
        }
      }
      const TEndMarkers ends = FindEndMarkers(frame, gameMapEnd, section.end, next ? next->begin : "", section.begin);
      // (The current player's name after the players section may be its
      // begin marker's text: only a second end marker tells a second
      // section there.)
      if (ends.firstBeforeAgain >= 0 && (next || ends.firstBeforeAgain < ends.last))
        return std::string("its ") + section.name + " comes twice";
      if (ends.last < 0) return std::string("it ends inside its ") + section.name;
      if (!next) {
        sectionEnds[i] = ends.last;
        break;
      }
      if (ends.beforeNext.empty()) return std::string("it has no ") + next->name;
      if (ends.beforeNext.size() > 1) return std::string("its ") + next->name + " comes twice";
      at = sectionEnds[i] = ends.beforeNext[0];
    }
    if (!endsWithGameMap) {
      frame.SetPosition(sectionEnds[std::size(kSectionFrames) - 1]);
      if (!StreamSeekMarker(&frame, gameMapEndMarker)) return "it ends before its game map's end";
      return "it has " + std::to_string(frame.Size() - frame.Position()) + " bytes after its game map's end";
    }
    stream.SetPosition(afterHead);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// A file written whole beside its target, which it then replaces: a failed
// write leaves the old file as it was.
class TSafeFileWrite {
 public:
  explicit TSafeFileWrite(const std::string& fileName) : target_(platform::ResolvePath(platform::SlashPath(fileName))) {
    temporary_ = target_ + ".writing" + std::to_string(::getpid());
    file_ = dynamic_cast<TKRTSaveMemoryStream*>(CreateFileStream(temporary_, fmCreate, true).release());
  }
  ~TSafeFileWrite() {
    if (!file_) return;
    delete file_;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
  TSafeFileWrite(const TSafeFileWrite&) = delete;
  TSafeFileWrite& operator=(const TSafeFileWrite&) = delete;

  // nullptr when the temporary file could not be made.
  TKRTSaveMemoryStream* Stream() const { return file_; }
  // Everything on disk, then the target replaced. False, with the reason
  // in error and the temporary file gone, when either fails.
  bool Commit(std::string& error) {
    try {
      file_->Flush();
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
    delete file_;
    file_ = nullptr;
    std::error_code code;
    std::filesystem::rename(temporary_, target_, code);
    if (code) {
      error = code.message();
      std::filesystem::remove(temporary_, code);
      return false;
    }
    return true;
  }

 private:
  std::string target_, temporary_;
  TKRTSaveMemoryStream* file_ = nullptr;  // owned
};

// Reads a stream it does not own up to a limit, the end of one section of
// a map file: however damaged the section's numbers, its reader cannot run
// on into the sections after it (a read there comes short, and ReadBuffer
// raises EReadError), nor search past it for a marker. The wrapped
// stream's read run is handed out up to the limit.
class TSectionStream : public TStream {
 public:
  ENGINE_CLASS(TSectionStream)
  TSectionStream(TStream& inner, int64_t limit) : inner_(inner), limit_(limit) { Publish(); }
  ~TSectionStream() override { Settle(); }
  TSectionStream(const TSectionStream&) = delete;
  TSectionStream& operator=(const TSectionStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override {
    Settle();
    const int64_t room = std::clamp<int64_t>(limit_ - inner_.Position(), 0, count);
    const int32_t got = room > 0 ? inner_.Read(buffer, int32_t(room)) : 0;
    Publish();
    return got;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    Settle();
    const int64_t at = inner_.Seek(SeekTarget(inner_.Position(), offset, origin, limit_), TSeekOrigin::soBeginning);
    Publish();
    return at;
  }
  int64_t Size() override { return limit_; }

 private:
  // What ReadBuffer took from the run, counted as read by the inner stream.
  void Settle() {
    const TReadRun run = ReadRun();
    if (!run.next) return;
    ClearReadRun();
    inner_.SkipInReadRun(run.next - runStart_);
    runStart_ = nullptr;
  }
  // The inner stream's run up to the limit as the run.
  void Publish() {
    const TReadRun run = inner_.ReadRun();
    if (!run.next) return;
    const int64_t position = run.endPosition - (run.end - run.next);
    const int64_t room = std::min<int64_t>(run.end - run.next, limit_ - position);
    if (room <= 0) return;
    runStart_ = run.next;
    SetReadRun(run.next, run.next + room, position + room);
  }

  TStream& inner_;
  int64_t limit_;
  const uint8_t* runStart_ = nullptr;  // where the run handed out began
};

// A stream that passes everything to one it does not own (a progress
// stream owns what it wraps).
struct TBorrowedStream : TStream {
  TStream& inner;
  explicit TBorrowedStream(TStream& stream) : inner(stream) {}
  int32_t Read(void* buffer, int32_t count) override { return inner.Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override { return inner.Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner.Seek(offset, origin); }
  int64_t Size() override { return inner.Size(); }
};

// Reads a file stream (owned) through a window of kWindow bytes. A map is
// read front to back with short seeks back, so it needs no copy of the whole
// file: a fresh image of a large map (133 MB for 1024 x 1024 cells and
// 20,000 objects) cost more in the pages the system gives it than the
// reading. Read-only; seeks within the window cost nothing, and the rest of
// the window from the position is the stream's read run.
class TWindowedFileStream : public TStream {
 public:
  ENGINE_CLASS(TWindowedFileStream)
  static constexpr int32_t kWindow = 1 << 20;

  explicit TWindowedFileStream(std::unique_ptr<TStream> file)
      : file_(std::move(file)), size_(file_->Size()), window_(size_t(kWindow)) {
    filePosition_ = file_->Position();
  }

  int32_t Read(void* buffer, int32_t count) override {
    Settle();
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (count > 0 && position_ >= 0 && position_ < size_) {
      if (position_ >= windowStart_ && position_ < windowStart_ + windowFill_) {
        const int32_t n = int32_t(std::min<int64_t>(count, windowStart_ + windowFill_ - position_));
        std::memcpy(out, window_.data() + (position_ - windowStart_), size_t(n));
        out += n, done += n, count -= n, position_ += n;
      } else if (!Fill()) {
        break;
      }
    }
    Publish();
    return done;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    Settle();
    position_ = SeekTarget(position_, offset, origin, size_);
    Publish();
    return position_;
  }
  int64_t Size() override { return size_; }

 private:
  // The position from the read run, where ReadBuffer may have moved it.
  void Settle() {
    if (const TReadRun run = ReadRun(); run.next) position_ = run.endPosition - (run.end - run.next);
  }
  // The window from the position on as the read run, when it holds the
  // position.
  void Publish() {
    if (position_ >= windowStart_ && position_ < windowStart_ + windowFill_)
      SetReadRun(window_.data() + (position_ - windowStart_), window_.data() + windowFill_, windowStart_ + windowFill_);
    else
      ClearReadRun();
  }
  // The window from the position on; false when the file gives nothing.
  bool Fill() {
    if (filePosition_ != position_) filePosition_ = file_->Seek(position_, TSeekOrigin::soBeginning);
    if (filePosition_ != position_) return false;
    windowStart_ = position_;
    windowFill_ = 0;
    while (windowFill_ < kWindow) {
      const int32_t got = file_->Read(window_.data() + windowFill_, int32_t(kWindow - windowFill_));
      if (got <= 0) break;
      windowFill_ += got;
      filePosition_ += got;
    }
    return windowFill_ > 0;
  }

  std::unique_ptr<TStream> file_;
  int64_t size_;
  std::vector<uint8_t> window_;
  int64_t windowStart_ = 0;  // the file offset of window_[0]
  int64_t windowFill_ = 0;   // bytes of the window read
  int64_t position_ = 0;
  int64_t filePosition_ = 0;  // where the file stream stands
};

}  // namespace

void ReadMapPicture(TStream& stream, TKRTBitmap32& bitmap) { ReadPicture(stream, bitmap); }
void WriteMapPicture(TStream& stream, const TKRTBitmap32& bitmap) { WritePicture(stream, bitmap); }

// ---------------------------------------------------------------------------
// The map job's services

bool TXProject::HasSceneBuffer() const {
  TKRTSceneBuffer* buffer = viewer_->Buffer();
  return buffer && buffer->HasRenderingContext();
}

void TXProject::ShowProgress(const std::vector<int32_t>& weights, int32_t definition) {
  if (auto* bar = LinkOf<IXProgressBarLink>(RenderTree().ProgressBar()))
    bar->ShowSteps(weights, resource_->GuiResources().ProgressBarFileName(definition));
  RepaintAndProcessMessages();
}

void TXProject::SetProgress(int32_t step, int32_t percent) {
  auto* bar = LinkOf<IXProgressBarLink>(RenderTree().ProgressBar());
  if (!bar || percent <= bar->StepPercent(step)) return;
  if (bar->SetStepPercent(step, percent)) RepaintAndProcessMessages();
}

void TXProject::HideProgress() {
  if (auto* bar = LinkOf<IXProgressBarLink>(RenderTree().ProgressBar())) bar->HideSteps();
}

void TXProject::RepaintAndProcessMessages() {
  if (!HasSceneBuffer()) return;
  viewer_->RequestRedraw();
  platform::EventLoop().ProcessMessages();
}

void TXProject::FreeMapResources() {
  // The GL names go with the context current.
  TKRTContext* context = HasSceneBuffer() && !GLGetCurrentContext() ? viewer_->Buffer()->RenderingContext() : nullptr;
  if (context) context->MakeCurrent();
  try {
    map_->DecalManager().ClearDecals();
    map_->WaterFields().Clear();
    if (TXSpacePartition* space = SpacePartition()) space->FreeChildren();
    resource_->DecalCollection().MaterialLibraryInterface().UnloadTextures();
    if (TXHeightField* field = HeightField()) field->FreeSectors();
    resource_->TileBlockLibrary().UnloadTextures();
    resource_->MaterialLibraryInterfaceCollection().UnloadAll();
    resource_->LODActorLibrary().UnloadAll();
    resource_->LODActorLibrary().DestroyImposterHandles();
  } catch (...) {
    if (context) context->ReleaseCurrent();
    throw;
  }
  if (context) context->ReleaseCurrent();
}

void BindSoundVolumesLibrary(TXProject& project) {
  if (auto* volumes = dynamic_cast<IXSoundVolumesLink*>(project.SoundVolumes()))
    volumes->SetVolumesLibrary(project.Resource().SoundLibraryVolumes());
}

void TXProject::BuildMapGeometry() {
  TXHeightField* field = HeightField();
  if (!field || !HasSceneBuffer() || GLGetCurrentContext()) return;
  TKRTContext* context = viewer_->Buffer()->RenderingContext();
  context->MakeCurrent();
  try {
    if (GLCaps.ARB_multitexture) {
      field->CreateSectors();
      const int32_t rows = field->SectorRows(), cols = field->SectorCols();
      const int32_t total = rows * cols;
      int32_t built = 0;
      for (int32_t row = rows - 1; row >= 0; --row)
        for (int32_t col = cols - 1; col >= 0; --col) {
          field->RebuildSector(row, col);
          ++built;
          SetProgress(2, int32_t(std::lround(100.0 * built / total)));
        }
    }
  } catch (...) {
    context->ReleaseCurrent();
    throw;
  }
  context->ReleaseCurrent();
  SetProgress(1, 100);
  SetProgress(2, 100);
  SetProgress(3, 100);
}

void TXProject::CompileMapStateMachines() {
  map_->StateMachine().CompileAllStates();
  players_->ScenarioList().StateMachine().CompileAllStates();
  for (int32_t i = players_->GetPlayerCount() - 1; i >= 0; --i) {
    TXPlayer* player = players_->GetPlayerAt(i);
    player->GlobalStateMachine().CompileAllStates();
    player->GroupsStateMachine().CompileAllStates();
  }
}

void TXProject::SetModeHoldingScene(TXProjectMode mode) {
  TKRTScene& scene = Scene();
  scene.SuspendRedraw();
  scene.HoldChanges();
  try {
    SetMode(mode);
  } catch (...) {
    scene.ReleaseChanges();
    scene.ResumeRedraw();
    throw;
  }
  scene.ReleaseChanges();
  scene.ResumeRedraw();
}

void TXProject::CloseMapJob() {
  if (!HasSceneBuffer()) return;
  RepaintAndProcessMessages();
  // One step of the environment and the render tree with a tiny elapsed
  // time: the new map's lights, sky and views are set before it shows.
  const TKRTProgressTimes times{0.00001, NewTime};
  if (TXEnvironment* environment = Environment()) environment->ProgressFrame(times);
  TXRenderTree& tree = RenderTree();
  const bool paused = tree.ProgressPauseMode;
  tree.ProgressPauseMode = false;
  try {
    tree.ProgressFrame(times);
  } catch (...) {
    tree.ProgressPauseMode = paused;
    throw;
  }
  tree.ProgressPauseMode = paused;
  RepaintAndProcessMessages();
}

std::string TXProject::CurrentPlayerName() const {
  if (TXPlayer* player = gameManager_->Player()) return player->PlayerName;
  if (TXPlayer* player = players_->FindUserPlayer("")) return player->PlayerName;
  return {};
}

// ---------------------------------------------------------------------------
// Saving

bool TXProject::SaveGameMapFile(const std::string& fileName) {
  if (!CanSaveToFile(fileName)) return false;
  IXPathThread& thread = map_->PathThread();
  thread.Suspend();
  ShowProgress({100}, map_->PBarActiveSaveIndex);
  bool saved = false;
  std::string error;
  try {
    TSafeFileWrite file(fileName);
    if (!file.Stream()) {
      error = "the file cannot be made";
    } else {
      TKRTProgressStream progress(std::make_unique<TBorrowedStream>(*file.Stream()), [this](TObject* sender) {
        SetProgress(0, static_cast<TKRTProgressStream*>(sender)->ProgressPercent());
      });
      SaveGameMapToStream(&progress);
      saved = file.Commit(error);
    }
  } catch (const std::exception& e) {
    error = e.what();
    saved = false;
  }
  HideProgress();
  thread.Resume();
  if (!saved) {
    LogError("The map is not saved to " + fileName + ": " + error);
    return false;
  }
  FileNameGameMap = fileName;
  return true;
}

void TXProject::SaveGameMapToStream(TStream* stream) {
  if (!stream) return;
  players_->RunBeforeSaveStates();
  WriteGameMap(*stream, gameMapType_, false);
}

void TXProject::SaveGameMapToStreamAs(TStream* stream, TXGameMapType type) {
  if (!stream) return;
  players_->RunBeforeSaveStates();
  WriteGameMap(*stream, type, true);
}

void TXProject::WriteGameMap(TStream& stream, TXGameMapType type, bool takeSnapShot) {
  // A replay written as such keeps no player names and only the players
  // no one controls.
  const bool replay = takeSnapShot && type == TXGameMapType::gmtReplay;
  mapCoreVersion_ = 1;
  FileGameMapVersion = MapFileVersionText();
  StreamWriteString(&stream, FileGameMapVersion);
  WriteIdentifier(stream, map_->UniqueId);

  if (takeSnapShot && snapShotBitmap_->IsEmpty()) TakeSnapShot(true);
  WriteSnapShotFields(stream, *snapShotBitmap_);

  StreamWriteString(&stream, "GameMapRecordBegin");
  stream.WriteValue<uint8_t>(uint8_t(type));
  recordManager_->WriteRecordSection(stream);
  StreamWriteString(&stream, "GameMapRecordEnd");

  StreamWriteString(&stream, "GameMapBegin");
  stream.WriteValue<double>(NewTime);
  std::vector<std::string> names;
  if (!replay)
    for (int32_t i = 0; i < players_->GetPlayerCount(); ++i)
      if (TXPlayer* player = players_->GetPlayerAt(i); player->ControlMode == TXControlMode::cmPlayer)
        names.push_back(player->PlayerName);
  stream.WriteValue<int32_t>(int32_t(names.size()));
  for (const std::string& name : names) StreamWriteString(&stream, name);
  StreamWriteString(&stream, ProjectName);
  StreamWriteString(&stream, FileNameProject);
  StreamWriteString(&stream, MapName);
  StreamWriteString(&stream, MapDescription);
  StreamWriteZeros(stream, kReservedBytes);
  resource_->WriteMapSection(stream);
  map_->WriteToStream(stream);
  StreamWriteString(&stream, "EnvironmentBegin");
  if (TXEnvironment* environment = Environment()) environment->WriteToStream(&stream);
  StreamWriteString(&stream, "EnvironmentEnd");
  if (replay)
    players_->WriteToStreamByControlMode(stream, TXControlMode::cmNone);
  else
    players_->WriteToStream(stream);
  StreamWriteString(&stream, CurrentPlayerName());
  wallConstructor_->WriteToStream(stream);
  StreamWriteString(&stream, "GameMapEnd");
}

void TXProject::TakeSnapShot(bool hideGUI) {
  TKRTSceneBuffer* buffer = viewer_->Buffer();
  if (!buffer || !buffer->HasRenderingContext()) return;
  TKRTBaseSceneObject* gui = hideGUI ? GuiBaseControl() : nullptr;
  const bool guiVisible = gui && gui->Visible();
  if (gui) gui->SetVisible(false);
  TBitmapPixels frame;
  try {
    frame = buffer->CaptureBitmap();
  } catch (...) {
    if (gui) gui->SetVisible(guiVisible);
    throw;
  }
  if (gui) gui->SetVisible(guiVisible);
  // The frame stretched over 256 x 192 (nearest pixel), 24 bits.
  TBitmapPixels small;
  small.Width = kSnapShotWidth;
  small.Height = kSnapShotHeight;
  small.BitsPerPixel = 24;
  small.Pixels.assign(size_t(small.RowBytes()) * size_t(small.Height), 0);
  if (frame.Width > 0 && frame.Height > 0) {
    const int32_t bytes = frame.BitsPerPixel / 8;
    for (int32_t y = 0; y < kSnapShotHeight; ++y) {
      const int32_t sy = int32_t(int64_t(y) * frame.Height / kSnapShotHeight);
      for (int32_t x = 0; x < kSnapShotWidth; ++x) {
        const int32_t sx = int32_t(int64_t(x) * frame.Width / kSnapShotWidth);
        std::memcpy(&small.Pixels[size_t(y) * size_t(small.RowBytes()) + size_t(x) * 3],
                    &frame.Pixels[size_t(sy) * size_t(frame.RowBytes()) + size_t(sx) * size_t(bytes)], 3);
      }
    }
  }
  snapShotBitmap_->TopDownFromBitmap = false;
  snapShotBitmap_->AssignBitmap(small);
}

// ---------------------------------------------------------------------------
// Replays

bool TXProject::SaveReplayFile(const std::string& fileName, const std::string& originMapFile) {
  if (!CanSaveToFile(fileName)) return false;
  IXPathThread& thread = map_->PathThread();
  thread.Suspend();
  bool saved = false;
  std::string error;
  try {
    TSafeFileWrite file(fileName);
    if (!file.Stream())
      error = "the file cannot be made";
    else if (!SaveReplayToStream(file.Stream(), originMapFile))
      error = "the origin " + originMapFile + " is not a map file";
    else
      saved = file.Commit(error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  thread.Resume();
  if (!saved) LogError("The replay is not saved to " + fileName + ": " + error);
  return saved;
}

bool TXProject::SaveReplayToStream(TStream* stream, const std::string& originMapFile) {
  if (!stream) return false;
  if (!FileStreamExists(originMapFile)) {
    SaveGameMapToStreamAs(stream, TXGameMapType::gmtReplay);
    return true;
  }
  std::unique_ptr<TStream> origin = CreateFileStream(originMapFile, fmOpenRead | fmShareDenyWrite, true);
  if (!origin) return false;
  // The origin's head is read whole before anything is written.
  const std::string version = StreamReadString(origin.get());
  if (!IsMapVersionText(version)) return false;
  const int32_t size = origin->ReadValue<int32_t>();
  uint8_t identifier[kIdentifierSize];
  origin->ReadBuffer(identifier, kIdentifierSize);
  StreamWriteString(stream, version);
  stream->WriteValue<int32_t>(size);
  stream->WriteBuffer(identifier, kIdentifierSize);
  if (StreamExpectString(origin.get(), "GameMapSnapShotBegin", true)) {
    const int32_t flag = origin->ReadValue<int32_t>();
    TKRTBitmap32 picture;
    if (flag != 0) ReadPicture(*origin, picture);
    StreamWriteString(stream, "GameMapSnapShotBegin");
    stream->WriteValue<int32_t>(flag);
    if (flag != 0) WritePicture(*stream, picture);
    StreamWriteString(stream, "GameMapSnapShotEnd");
    StreamSeekMarker(origin.get(), "GameMapSnapShotEnd");
  }
  StreamWriteString(stream, "GameMapRecordBegin");
  stream->WriteValue<uint8_t>(uint8_t(TXGameMapType::gmtReplay));
  recordManager_->WriteRecordSection(*stream);
  StreamWriteString(stream, "GameMapRecordEnd");
  if (StreamExpectString(origin.get(), "GameMapRecordBegin", true)) StreamSeekMarker(origin.get(), "GameMapRecordEnd");
  const int64_t rest = origin->Size() - origin->Position();
  if (rest > 0) stream->CopyFrom(*origin, rest);
  return true;
}

// ---------------------------------------------------------------------------
// Loading

std::string MapFileProblem(const std::string& fileName) {
  // The answer says it is missing: the file layer's own line would say it
  // again.
  TKRTApplicationFileIO* archives = ApplicationFileIO();
  if (fileName.empty() || !(DiskFileExists(fileName) || (archives && archives->FileExistsAnywhere(fileName))))
    return "it is missing";
  std::unique_ptr<TStream> file = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (!file) return "it cannot be opened";
  TWindowedFileStream stream(std::move(file));
  TMapHead head;
  return ReadMapHead(stream, head);
}

bool TXProject::LoadGameMapFile(const std::string& fileName, const std::string& playerName, bool merge) {
  bool loaded = false;
  if (FileStreamExists(fileName)) {
    IXPathThread& thread = map_->PathThread();
    thread.Suspend();
    ShowProgress(kLoadProgressWeights, map_->PBarActiveLoadIndex);
    try {
      std::unique_ptr<TStream> file = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
      if (file) {
        TKRTProgressStream progress(std::make_unique<TWindowedFileStream>(std::move(file)), [this](TObject* sender) {
          SetProgress(0, static_cast<TKRTProgressStream*>(sender)->ProgressPercent());
        });
        const std::string previousName = FileNameGameMap;
        FileNameGameMap = fileName;
        loadingMapFile_ = fileName;
        loaded = LoadGameMapFromStream(&progress, playerName, merge);
        loadingMapFile_.clear();
        // A file refused before anything changed leaves the name too; the
        // project file read again inside a load empties it.
        FileNameGameMap = loaded ? fileName : previousName;
      }
    } catch (const std::exception& e) {
      HideProgress();
      thread.Resume();
      NeededMap = false;
      NeededMapFileName.clear();
      loadingMapFile_.clear();
      // A damaged file: which file, and where in it.
      if (dynamic_cast<const Exception*>(&e) && *loadingMapPart_)
        throw EReadError("The map file " + platform::SlashPath(fileName) + " is damaged in its " + loadingMapPart_ +
                         ": " + e.what());
      throw;
    }
    HideProgress();
    thread.Resume();
  }
  NeededMap = false;
  NeededMapFileName.clear();
  return loaded;
}

bool TXProject::LoadGameMapFromStream(TStream* stream, const std::string& playerName, bool merge) {
  // 1.
  NeededMap = false;
  NeededMapFileName.clear();
  if (!stream) return false;
  if (mapJobDepth_ > 0) {
    LogError("A map load is refused while another load or generation runs");
    return false;
  }
  const std::string named =
      loadingMapFile_.empty() ? std::string("The map") : "The map file " + platform::SlashPath(loadingMapFile_);
  // The head is checked before anything changes: a file that is not a map
  // file or has no game map is refused with the running map untouched.
  const int64_t start = stream->Position();
  TMapHead head;
  loadingMapPart_ = "";
  if (const std::string problem = ReadMapHead(*stream, head); !problem.empty()) {
    stream->SetPosition(start);
    LogError(named + " is not loaded: " + problem);
    return false;
  }
  TMapJob job(*this);

  // 2.
  FlushPathJobs();
  const TXProjectMode mode = mode_;
  auto* gui = LinkOf<IXGuiRootLink>(GuiBaseControl());
  // The running game as a save keeps it, taken before anything of it goes:
  // a file found damaged inside a section is refused whole by reading this
  // copy back in its place. (No script runs for it, and the version fields
  // stay those of the file the game came from.)
  TMemoryStream running;
  // Room for as much as the file holds (a game is about the size of the map
  // it came from), so the copy is written without moving it as it grows.
  if (const int64_t fileBytes = stream->Size() - start; fileBytes > 0)
    running.SetCapacity(std::min<int64_t>(fileBytes, INT32_MAX & ~0x1FFF));
  const std::string runningVersion = FileGameMapVersion;
  const int32_t runningCoreVersion = mapCoreVersion_;
  const int32_t runningGameSeed = GetAnimationRandomKey();
  bool kept = true;
  try {
    WriteGameMap(running, gameMapType_, false);
  } catch (const std::exception& e) {
    // A game that cannot be written does not keep another from loading.
    LogError(std::string("The running game is not kept while a map loads: ") + e.what());
    kept = false;
  }
  FileGameMapVersion = runningVersion;
  mapCoreVersion_ = runningCoreVersion;
  if (mode == TXProjectMode::pmRun && gui) gui->RunDestroyGUIState();
  mode_ = TXProjectMode::pmNone;
  // Without a copy, or with one that cannot be read back either, a damaged
  // section raises an error after parts of the running map went: the project
  // goes back to its mode with what was read, so that its frames go on while
  // the caller reports it.
  struct TModeBack {
    TXProject& project;
    TXProjectMode mode;
    bool done = false;
    ~TModeBack() {
      if (done || project.mode_ != TXProjectMode::pmNone) return;
      try {
        project.SetModeHoldingScene(mode);
      } catch (const std::exception& e) {
        LogError(std::string("The project's mode is not restored after a failed load: ") + e.what());
      }
    }
  } modeBack{*this, mode};

  // 3 to 14: the game map's sections, each handed to its owner; the stream
  // stands after the head.
  IXSoundLibraryCollection& sounds = resource_->SoundLibraryCollection();
  auto readGameMap = [&](TStream& in, const TMapHead& from, const std::string& wantedPlayer, bool merging) {
    // 3.
    resource_->PFXCollection().DropLiveTracers();
    recordManager_->Reset();
    if (auto* viewer = LinkOf<IXGroupDataViewerLink>(RenderTree().GroupDataViewer())) viewer->ClearAll();

    // 4.
    FileGameMapVersion = from.version;
    mapCoreVersion_ = CoreVersionOf(from.version);

    // 5. Only a map's own identifier merges.
    gameMapType_ = TXGameMapType::gmtOriginal;
    if (from.hasIdentifier) {
      merging = merging && from.identifier == map_->UniqueId;
      map_->UniqueId = from.identifier;
    } else {
      merging = false;
      map_->NewUniqueId();
    }

    // 6.
    map_->AIRegionManager().AIRegions().Clear();
    TXSpacePartition* space = SpacePartition();
    if (space) {
      space->ClearUniqueIds();
      space->FreePlayerObjects();
    }
    if (merging) {
      if (space) space->FreePlayerObjects();
    } else {
      FreeMapResources();
    }

    // 7. A file without the snapshot fields keeps the picture there is.
    if (from.hasSnapShot) {
      if (from.picture)
        snapShotBitmap_->Assign(&from.bitmap);
      else
        EmptyBitmap(*snapShotBitmap_);
    }

    // 8.
    loadingMapPart_ = "record section";
    if (StreamExpectString(&in, "GameMapRecordBegin", true)) {
      const uint8_t type = in.ReadValue<uint8_t>();
      gameMapType_ = type <= uint8_t(TXGameMapType::gmtReplay) ? TXGameMapType(type) : TXGameMapType::gmtOriginal;
      recordManager_->ReadRecordSection(in, gameMapType_ == TXGameMapType::gmtReplay);
      StreamSeekMarker(&in, "GameMapRecordEnd");
    }

    // 9. (Found by the head's check.)
    StreamSeekMarker(&in, "GameMapBegin");

    // 10.
    in.Seek(8, TSeekOrigin::soCurrent);
    gameManager_->SetPlayer(nullptr);
    editManager_->Reset();

    // 11.
    loadingMapPart_ = "game map's head";
    if (!merging) {
      const int32_t count = in.ReadValue<int32_t>();
      if (count < 0 || count > kMaxPlayerNames || int64_t(count) * 4 > in.Size() - in.Position())
        throw EReadError("The map's player-name count is not valid");
      for (int32_t i = 0; i < count; ++i) StreamReadString(&in);
      ProjectName = StreamReadString(&in);
      const std::string projectFile = StreamReadString(&in);
      if (!SameText(platform::ResolvePath(platform::SlashPath(projectFile)),
                    platform::ResolvePath(platform::SlashPath(FileNameProject))) &&
          !FileNameProject.empty()) {
        const std::string current = FileNameProject;
        LoadProjectFile(current);
      }
      MapName = StreamReadString(&in);
      MapDescription = StreamReadString(&in);
      in.Seek(kReservedBytes, TSeekOrigin::soCurrent);
      loadingMapPart_ = "resource section";
      TSectionStream section(in, from.sectionEnds[0]);
      resource_->ReadMapSection(section);
    }

    // 12. Every sound sample is let go; the sections mark the samples they
    // name requested, and only those are loaded after them.
    BindSoundVolumesLibrary(*this);
    sounds.UnloadAll();
    loadingMapPart_ = "map section";
    {
      TSectionStream section(in, from.sectionEnds[1]);
      map_->ReadFromStream(section, merging);
    }
    loadingMapPart_ = "environment section";
    {
      TSectionStream section(in, from.sectionEnds[2]);
      if (StreamSeekMarker(&section, "EnvironmentBegin")) {
        if (TXEnvironment* environment = Environment()) environment->ReadFromStream(&section);
        StreamSeekMarker(&section, "EnvironmentEnd");
      }
    }
    loadingMapPart_ = "players section";
    {
      TSectionStream section(in, from.sectionEnds[3]);
      players_->ReadFromStream(section);
    }
    const std::string storedPlayer = StreamReadString(&in);

    // 13. The LAN client's own name, else the argument, else the stored one.
    TXPlayer* current = nullptr;
    if (recordManager_->LanGameStartPhase() != 0) {
      current = players_->FindPlayerByName(recordManager_->LanOwnClientName());
    } else {
      if (!wantedPlayer.empty()) current = players_->FindPlayerByName(wantedPlayer);
      if (!current) current = players_->FindUserPlayer(storedPlayer);
    }
    if (current) current->ControlMode = TXControlMode::cmPlayer;
    gameManager_->SetPlayer(current);

    // 14.
    loadingMapPart_ = "wall section";
    wallConstructor_->ReadFromStream(in);
    StreamSeekMarker(&in, "GameMapEnd");
    loadingMapPart_ = "";
    return merging;
  };

  bool loaded = true;
  try {
    merge = readGameMap(*stream, head, playerName, merge);
  } catch (const std::exception& e) {
    if (!kept) throw;
    // A damaged section: the running game is read back whole from its copy.
    const std::string damage =
        named + " is damaged" + (*loadingMapPart_ ? std::string(" in its ") + loadingMapPart_ : "") + ": " + e.what();
    loaded = merge = false;
    TMapHead kept;
    running.SetPosition(0);
    try {
      if (const std::string problem = ReadMapHead(running, kept); !problem.empty()) throw EReadError(problem);
      readGameMap(running, kept, "", false);
    } catch (const std::exception& back) {
      loadingMapPart_ = "";
      throw EReadError(damage + "; the running game is not read back: " + back.what());
    }
    FileGameMapVersion = runningVersion;
    mapCoreVersion_ = runningCoreVersion;
    LogError(damage);
  }
  sounds.LoadRequested([this](int32_t done, int32_t total) {
    if (total > 0) SetProgress(3, int32_t(int64_t(done) * 100 / total));
  });
  CompileMapStateMachines();

  // 15, 18.
  if (!merge) BuildMapGeometry();

  // 16.
  players_->RunAfterLoadStates();
  map_->RunLoadFullState();
  if (gui) gui->RunAfterFullLoadState();

  // 17.
  modeBack.done = true;
  SetModeHoldingScene(mode);

  // 19, 20.
  CloseMapJob();
  recordManager_->RestoreProcessing();
  if (mode_ == TXProjectMode::pmRun && gui) gui->RunUpdateGUIState();
  // The game seed is not in the file: a game read back goes on drawing
  // where it was (the objects made anew drew from it).
  if (!loaded) SetAnimationRandomKey(runningGameSeed);
  return loaded;
}

bool TXProject::ReadMapSnapShot(TStream* stream, TKRTBitmap32& bitmap) {
  if (!stream) return false;
  if (!IsMapVersionText(StreamReadString(stream))) return false;
  stream->ReadValue<int32_t>();
  ReadIdentifierBytes(*stream);
  if (!StreamExpectString(stream, "GameMapSnapShotBegin", true)) return false;
  if (stream->ReadValue<int32_t>() == 0) {
    EmptyBitmap(bitmap);
    return false;
  }
  ReadPicture(*stream, bitmap);
  return true;
}

}  // namespace engine
