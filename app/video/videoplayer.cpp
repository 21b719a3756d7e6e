// Sections: TXBaseVideoPlayer | TXVideoPlayer | TXVideoPlayList
#include "app/video/videoplayer.h"

#include <algorithm>
#include <chrono>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "platform/videofile.h"

namespace engine::app {

namespace {

// The value has no meaning as a time of day; only differences are used. A steady clock does not
// jump when the system time is set.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The engine's file stream as the decoder's input.
class StreamInput : public platform::IVideoInput {
 public:
  explicit StreamInput(std::unique_ptr<TStream> stream) : stream_(std::move(stream)) {}
  int32_t Read(uint8_t* buffer, int32_t count) override { return stream_->Read(buffer, count); }
  int64_t Seek(int64_t position) override {
    // The end itself is a valid position; anything outside 0 to Size gives -1 without moving the
    // stream.
    if (position < 0 || position > stream_->Size()) return -1;
    return stream_->Seek(position, TSeekOrigin::soBeginning);
  }
  int64_t Size() override { return stream_->Size(); }

 private:
  std::unique_ptr<TStream> stream_;
};

}  // namespace

// ---------------------------------------------------------------------------
// TXBaseVideoPlayer

void TXBaseVideoPlayer::SetSize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
}

void TXBaseVideoPlayer::SetPosition(int32_t x, int32_t y) {
  positionX_ = x;
  positionY_ = y;
}

// The calls are virtual, so on a TXVideoPlayer a 0 also unloads the file.
void TXBaseVideoPlayer::SetVideoPlayerState(int32_t state) {
  switch (state) {
    case 0:
      Stop();
      break;
    case 1:
      Pause();
      break;
    case 2:
      Play();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// TXVideoPlayer

TXVideoPlayer::TXVideoPlayer() : Clock(SteadySeconds) {}

// Defined here because the header only declares TVideoFile, and destroying file_ needs the whole
// type.
TXVideoPlayer::~TXVideoPlayer() = default;

bool TXVideoPlayer::Load(const std::string& fileName) {
  Close();
  fileName_ = fileName;
  if (fileName.empty()) return false;
  // Close has already unloaded the file, so this returns at once and the name just stored
  // survives.
  Stop();
  if (!IsRelativeInsideName(fileName)) {
    LogError("Video file refused (it must lie inside the game folder): " + fileName);
    fileName_.clear();
    return false;
  }
  std::unique_ptr<TStream> stream = CreateFileStream(fileName);
  std::string error;
  // A file that cannot be opened leaves error empty and fails without a log line; one the decoder
  // refuses is logged with its reason.
  if (stream) file_ = platform::TVideoFile::Open(std::make_unique<StreamInput>(std::move(stream)), &error);
  if (!file_) {
    if (!error.empty()) LogError("Video file " + fileName + " does not play: " + error);
    fileName_.clear();
    return false;
  }
  state_ = TXVideoPlayerState::vpsStop;
  base_ = 0;
  anchor_ = Clock();
  hasPicture_ = false;
  Layout();
  return true;
}

void TXVideoPlayer::Close() {
  // Stop does nothing for a file that is loaded but was never played, so the name and the file are
  // dropped explicitly below.
  Stop();
  fileName_.clear();
  Release();
}

void TXVideoPlayer::Release() {
  file_.reset();
  hasPicture_ = false;
  base_ = 0;
}

void TXVideoPlayer::SetHandle(platform::TPlatformWindow* window) {
  handle_ = window;
  if (file_) Layout();
}

int32_t TXVideoPlayer::NativeWidth() const { return file_ ? file_->NativeWidth() : 0; }
int32_t TXVideoPlayer::NativeHeight() const { return file_ ? file_->NativeHeight() : 0; }

double TXVideoPlayer::RunningPosition() const {
  if (!file_) return 0;
  // While playing, the time since the anchor is added: base_ 2, anchor_ 100 and a clock of 103.5
  // give 5.5. Otherwise base_ is the position.
  return state_ == TXVideoPlayerState::vpsPlay ? base_ + (Clock() - anchor_) : base_;
}

double TXVideoPlayer::GetDuration() {
  if (!file_) return 0;
  if (file_->Duration() > 0) return file_->Duration();
  // A file that does not say its length lasts until its last frame.
  if (file_->AtEnd() && !file_->HasWaitingFrame()) return std::max(file_->FrameTime(), 0.0);
  // While the length is unknown it stays one second ahead of the clock, so the position is not
  // held back and Progress does not see an end.
  return RunningPosition() + 1;
}

double TXVideoPlayer::GetTimePosition() {
  if (!file_) return 0;
  return std::clamp(RunningPosition(), 0.0, GetDuration());
}

void TXVideoPlayer::SetTimePosition(double seconds) {
  if (!file_) return;
  seconds = std::clamp(seconds, 0.0, GetDuration());
  // Back in time: decode again from the start (the frames up to the
  // position are passed over unscaled).
  if (seconds < file_->FrameTime() || (file_->HasWaitingFrame() && seconds < file_->WaitingFrameTime())) {
    // Without a picture, the next UpdatePicture takes the first frame at once and then catches up
    // to the new position.
    file_->Rewind();
    hasPicture_ = false;
  }
  // Both change together; with the old anchor a running clock would add the time already played to
  // the new position.
  base_ = seconds;
  anchor_ = Clock();
}

void TXVideoPlayer::SetSize(int32_t width, int32_t height) {
  TXBaseVideoPlayer::SetSize(width, height);
  if (file_) Layout();
}

void TXVideoPlayer::SetPosition(int32_t x, int32_t y) {
  TXBaseVideoPlayer::SetPosition(x, y);
  if (file_) Layout();
}

void TXVideoPlayer::Play() {
  if (state_ == TXVideoPlayerState::vpsPlay || !file_) return;
  state_ = TXVideoPlayerState::vpsPlay;
  // The clock is anchored anew, so time spent paused does not count: paused at 5, it goes on from
  // 5.
  anchor_ = Clock();
}

void TXVideoPlayer::Pause() {
  if (state_ == TXVideoPlayerState::vpsPause || !file_) return;
  // This must come before the state changes, as RunningPosition adds the time since the anchor
  // only while playing.
  base_ = RunningPosition();
  state_ = TXVideoPlayerState::vpsPause;
}

void TXVideoPlayer::Stop() {
  if (state_ == TXVideoPlayerState::vpsStop || !file_) return;
  state_ = TXVideoPlayerState::vpsStop;
  fileName_.clear();
  Release();
}

void TXVideoPlayer::Progress(const TKRTProgressTimes&) {
  // The position is clamped to the length, so the end shows as equality. With nothing loaded both
  // are 0 and the event fires as well; it repeats on each call until a handler changes the
  // situation.
  if (GetDuration() <= GetTimePosition() && OnVideoEnd) OnVideoEnd(this);
}

// The picture fills the width; its height keeps the video's proportions
// and it is centred vertically (a negative top for a video taller than the
// rectangle).
void TXVideoPlayer::Layout() {
  if (!file_ || file_->NativeWidth() <= 0) return;
  // A 1920 x 1080 video in a 320 x 200 rectangle gets the height 320 * 1080 / 1920 = 180 and
  // starts (200 - 180) / 2 = 10 below the rectangle's top. The 64-bit product avoids an overflow.
  const int32_t height = int32_t(int64_t(width_) * file_->NativeHeight() / file_->NativeWidth());
  display_ = {positionX_, positionY_ + (height_ - height) / 2, width_, height};
  const bool resized = file_->OutputWidth() != std::max(width_, 1) || file_->OutputHeight() != std::max(height, 1);
  file_->SetOutputSize(width_, height);
  // The current frame is scaled again, so a paused picture also fits the new display_ size.
  if (resized && hasPicture_) file_->ScaleFrame();
}

bool TXVideoPlayer::UpdatePicture() {
  if (!file_) return false;
  // The position is read once, so the loop has a fixed target even when decoding takes long.
  const double position = GetTimePosition();
  bool taken = false;
  for (;;) {
    if (!file_->HasWaitingFrame() && !file_->DecodeNextFrame()) break;
    // The first frame shows at once; later ones when the clock reaches them.
    if (hasPicture_ && file_->WaitingFrameTime() > position) break;
    file_->TakeFrame();
    hasPicture_ = taken = true;
  }
  // Only the last frame taken is scaled. With frames every 0.04 s, 0.08 showing and the clock at
  // 0.21, the frames 0.12, 0.16 and 0.20 are taken, 0.20 is scaled and 0.24 stays waiting.
  return taken && file_->ScaleFrame();
}

// Leaves the play clock alone, and uses up a frame that UpdatePicture left waiting before decoding
// another.
bool TXVideoPlayer::DecodeFrame() {
  if (!file_) return false;
  if (!file_->HasWaitingFrame() && !file_->DecodeNextFrame()) return false;
  file_->TakeFrame();
  hasPicture_ = true;
  return file_->ScaleFrame();
}

const std::vector<uint8_t>& TXVideoPlayer::Picture() const {
  // The result is a reference, so the empty picture needs an object that outlives the call.
  static const std::vector<uint8_t> none;
  return file_ && hasPicture_ ? file_->Pixels() : none;
}

// ---------------------------------------------------------------------------
// TXVideoPlayList

TXVideoPlayList::TXVideoPlayList() : player_(std::make_unique<TXVideoPlayer>()) {
  // Next runs inside the player's own Progress and loads the following video into that same
  // player. The handler keeps this, so the list must stay at its address.
  player_->OnVideoEnd = [this](TObject*) { Next(); };
}

TXVideoPlayList::~TXVideoPlayList() = default;

void TXVideoPlayList::LoadList(const std::string& fileName) {
  // The old sections go even when the new file is missing. current_ is not reset, so the list
  // belongs before the first Start.
  list_.Clear();
  if (!fileName.empty() && FileStreamExists(fileName)) list_.LoadFromFile(fileName);
}

void TXVideoPlayList::Start() {
  if (current_ == -1)
    Next();
  else
    player_->Play();
}

void TXVideoPlayList::Next() {
  // Past the end it stays one past the last section.
  current_ = std::min(current_ + 1, list_.SectionCount());
  // With 3 sections current_ runs 0, 1, 2, 3 and then stays at 3, each further call ending the
  // list again. An empty list ends at the first call.
  if (current_ < 0 || current_ >= list_.SectionCount()) {
    End();
    return;
  }
  const std::string file = list_.GetSection(current_)->ReadString("FileName", "");
  // A section that does not load, or has no FileName, ends the whole list; the sections after it
  // are not tried.
  if (!player_->Load(file)) {
    End();
    return;
  }
  player_->Play();
}

void TXVideoPlayList::Skip() {
  // Before the first video and after the last one there is no section to ask.
  if (current_ < 0 || current_ >= list_.SectionCount()) return;
  if (list_.GetSection(current_)->ReadBoolean("CanSkip", true)) Next();
}

void TXVideoPlayList::Progress(const TKRTProgressTimes& times) { player_->Progress(times); }

void TXVideoPlayList::End() {
  if (OnPlayListEnd) OnPlayListEnd(this);
}

}  // namespace engine::app
