// The application's mouse pointers through SDL's colour cursors: pointers
// made from straight RGBA pictures with a hot spot, a table of them by
// index that the game fills from its cursor list, and the choice of the one
// shown (or none). The system's video is started on demand. Where the
// system makes no colour pointer (no display, or a video driver without
// cursors, as SDL's offscreen driver) a pointer still takes its place in
// the table and is chosen as any other; the window then shows the system's
// default arrow for it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace engine::platform {

// Rows top first, four bytes a pixel (red, green, blue, alpha; alpha not
// premultiplied); the hot spot in pixels from the top-left corner.
struct TCursorPicture {
  int32_t Width = 0, Height = 0;
  int32_t HotX = 0, HotY = 0;
  std::vector<uint8_t> Rgba;
};

// One pointer. Freeing it empties every table slot that holds it; when it
// was shown, the system's default arrow takes its place.
class TSystemCursor {
 public:
  ~TSystemCursor();
  TSystemCursor(const TSystemCursor&) = delete;
  TSystemCursor& operator=(const TSystemCursor&) = delete;

  // A pointer of the picture; nullptr when its sizes, pixel count or hot
  // spot do not agree.
  static std::unique_ptr<TSystemCursor> Create(const TCursorPicture& picture);
  // The system made a colour pointer of the picture.
  bool Native() const { return handle_ != nullptr; }

 private:
  explicit TSystemCursor(void* handle) : handle_(handle) {}
  friend void ShowCursorSlot(int32_t index);
  void* handle_;  // the system's cursor (nullptr: none), freed with this object
};

// Slot index of the table holds cursor from now on (nullptr empties it);
// the table only points to it. The slot shown changes at once.
void SetCursorSlot(int32_t index, TSystemCursor* cursor);
TSystemCursor* CursorSlot(int32_t index);
// The pointer of a slot is shown: -1 hides the pointer, 0 or an empty slot
// shows the system's default arrow.
void ShowCursorSlot(int32_t index);
// The slot last asked for (0 until one is).
int32_t ShownCursorSlot();
// The system shows a pointer (false while hidden and without video).
bool SystemPointerVisible();

}  // namespace engine::platform
