// The intro video player and its play list.
//
// TXBaseVideoPlayer keeps a player's state and the rectangle it is given;
// TXVideoPlayer plays one file at a time (decoded by platform/videofile.h
// from the engine's file layer, so archives work too), keeps its own play
// clock and lays the picture out across the given width, centred
// vertically; whoever owns the window draws Picture() at DisplayRect().
// TXVideoPlayList plays the sections of a list file in order.
//
// Sections: TXBaseVideoPlayer | TXVideoPlayer | TXVideoPlayList
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/updateable.h"
#include "base/files/tree.h"

namespace engine::platform {
class TPlatformWindow;
class TVideoFile;
}  // namespace engine::platform

namespace engine::app {

enum class TXVideoPlayerState { vpsStop, vpsPause, vpsPlay };

// ---------------------------------------------------------------------------
// TXBaseVideoPlayer

class TXBaseVideoPlayer : public TObject {
 public:
  TXBaseVideoPlayer() = default;
  ~TXBaseVideoPlayer() override = default;

  virtual void Progress(const TKRTProgressTimes& /*times*/) {}
  // Seconds.
  virtual double GetDuration() { return 0; }
  virtual double GetTimePosition() { return 0; }
  virtual void SetTimePosition(double /*seconds*/) {}
  virtual void SetSize(int32_t width, int32_t height);
  virtual void SetPosition(int32_t x, int32_t y);
  virtual void Play() { state_ = TXVideoPlayerState::vpsPlay; }
  virtual void Pause() { state_ = TXVideoPlayerState::vpsPause; }
  virtual void Stop() { state_ = TXVideoPlayerState::vpsStop; }

  TXVideoPlayerState VideoPlayerState() const { return state_; }
  // 0 stops, 1 pauses, 2 plays; other values do nothing.
  void SetVideoPlayerState(int32_t state);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t PositionX() const { return positionX_; }
  int32_t PositionY() const { return positionY_; }
  void SetWidth(int32_t width) { SetSize(width, height_); }
  void SetHeight(int32_t height) { SetSize(width_, height); }
  void SetPositionX(int32_t x) { SetPosition(x, positionY_); }
  void SetPositionY(int32_t y) { SetPosition(positionX_, y); }
  double TimePosition() { return GetTimePosition(); }
  void SetTimePositionProperty(double seconds) { SetTimePosition(seconds); }
  double Duration() { return GetDuration(); }

 protected:
  TXVideoPlayerState state_ = TXVideoPlayerState::vpsStop;
  int32_t width_ = 320, height_ = 200, positionX_ = 0, positionY_ = 0;
};

// ---------------------------------------------------------------------------
// TXVideoPlayer

// Where the picture goes inside the window, in window pixels from its
// top-left corner.
struct TVideoRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TVideoRect&) const = default;
};

class TXVideoPlayer : public TXBaseVideoPlayer {
 public:
  TXVideoPlayer();
  ~TXVideoPlayer() override;

  // Opens the file (a name inside the game folder, read through the file
  // layer) after closing the one before; false for an empty name, a name
  // that leaves the game folder (logged) or a file that holds no video that
  // can be decoded (logged). Loaded files start stopped at 0.
  bool Load(const std::string& fileName);
  // Stop, then nothing is loaded.
  void Close();
  // The window the picture is shown in; the layout follows.
  void SetHandle(platform::TPlatformWindow* window);
  platform::TPlatformWindow* Handle() const { return handle_; }
  // Empty: nothing loaded.
  const std::string& FileName() const { return fileName_; }
  bool Loaded() const { return file_ != nullptr; }

  // The loaded file's length and the play clock's position, 0 when nothing
  // is loaded. The position never passes the length.
  double GetDuration() override;
  double GetTimePosition() override;
  // Moves the play clock (clamped to 0 .. the length) when a file is loaded.
  void SetTimePosition(double seconds) override;
  void SetSize(int32_t width, int32_t height) override;
  void SetPosition(int32_t x, int32_t y) override;
  // Only from another state with a file loaded: the clock runs.
  void Play() override;
  // Only from another state with a file loaded: the clock holds.
  void Pause() override;
  // Only from another state with a file loaded: the clock goes to 0 and the
  // file is unloaded.
  void Stop() override;
  // The end of the video (the length not beyond the position) fires
  // OnVideoEnd. The times are not used.
  void Progress(const TKRTProgressTimes& times) override;

  // Decodes up to the play clock's frame; true when Picture() changed.
  // Frames that are already late are passed over without being scaled.
  bool UpdatePicture();
  // Decodes and scales the next frame whatever the clock says (true), or
  // false at the end of the video.
  bool DecodeFrame();
  // The current frame scaled to DisplayRect's size, RGBA, top row first;
  // empty before the first frame.
  const std::vector<uint8_t>& Picture() const;
  bool HasPicture() const { return hasPicture_; }
  // The picture's place: the given width, the height that keeps the
  // video's proportions (truncated), centred vertically in the given height.
  TVideoRect DisplayRect() const { return display_; }
  int32_t NativeWidth() const;
  int32_t NativeHeight() const;

  // The play clock's source, in seconds (a steady clock by default).
  std::function<double()> Clock;
  std::function<void(TObject* sender)> OnVideoEnd;

 private:
  void Layout();
  void Release();
  // The clock's position without the length's limit.
  double RunningPosition() const;

  platform::TPlatformWindow* handle_ = nullptr;  // not owned
  std::string fileName_;
  std::unique_ptr<platform::TVideoFile> file_;
  TVideoRect display_;
  bool hasPicture_ = false;
  double base_ = 0, anchor_ = 0;  // position at the anchor, clock at it
};

// ---------------------------------------------------------------------------
// TXVideoPlayList

class TXVideoPlayList : public TObject {
 public:
  TXVideoPlayList();
  ~TXVideoPlayList() override;

  // The list file: one section per video, in playing order, with
  // "FileName" and "CanSkip" (default True). A missing file gives none.
  void LoadList(const std::string& fileName);
  // The first video when none was started, else Play.
  void Start();
  // The next section's video loaded and played; past the last section, or
  // when the file does not load, OnPlayListEnd fires.
  void Next();
  // Next, when the current section may be skipped.
  void Skip();
  virtual void Progress(const TKRTProgressTimes& times);

  TXVideoPlayer& VideoPlayer() { return *player_; }
  TKRTParserEx& List() { return list_; }
  int32_t Current() const { return current_; }
  std::function<void(TObject* sender)> OnPlayListEnd;

 private:
  void End();
  std::unique_ptr<TXVideoPlayer> player_;
  TKRTParserEx list_;
  int32_t current_ = -1;
};

}  // namespace engine::app
