/*
 * Turns RGBA pictures into SDL cursors and keeps a process-wide table of which cursor sits at
 * which index, plus the index last asked for. Creating a cursor starts SDL's video if needed,
 * while showing one only acts if video already runs. Replacing the entry at the shown index goes
 * back through ShowCursorSlot, so table and screen stay in step. The table holds plain pointers,
 * and the cursor's destructor removes them.
 */
#include "platform/cursors.h"

#include <SDL.h>

#include <map>

#include "platform/pointer.h"

namespace engine::platform {

namespace {

struct CursorTable {
  std::map<int32_t, TSystemCursor*> slots;  // not owned
  int32_t shown = 0;
};

CursorTable& Table() {
  static CursorTable table;
  return table;
}

bool VideoReady() { return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

}  // namespace

std::unique_ptr<TSystemCursor> TSystemCursor::Create(const TCursorPicture& picture) {
  const int32_t w = picture.Width, h = picture.Height;
  // The size cap keeps w * 4, the row pitch passed to SDL, far inside int range; a 2 x 3 picture
  // must bring exactly 24 bytes.
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || picture.Rgba.size() != size_t(w) * size_t(h) * 4) return nullptr;
  if (picture.HotX < 0 || picture.HotY < 0 || picture.HotX >= w || picture.HotY >= h) return nullptr;
  SDL_Cursor* cursor = nullptr;
  // Failure from here on leaves cursor null, yet an object is still returned; nullptr is kept for
  // bad pictures.
  if (VideoReady()) {
    // The surface only borrows the pixels; SDL copies them into the cursor.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(picture.Rgba.data()), w, h, 32,
                                                              w * 4, SDL_PIXELFORMAT_ABGR8888);
    if (surface) {
      cursor = SDL_CreateColorCursor(surface, picture.HotX, picture.HotY);
      SDL_FreeSurface(surface);
    }
  }
  return std::unique_ptr<TSystemCursor>(new TSystemCursor(cursor));
}

TSystemCursor::~TSystemCursor() {
  CursorTable& table = Table();
  // One cursor may sit in several slots, so the whole map is walked; erase returns the next valid
  // iterator.
  for (auto it = table.slots.begin(); it != table.slots.end();)
    it = it->second == this ? table.slots.erase(it) : std::next(it);
  // SDL puts its default arrow back when the cursor it shows goes.
  if (handle_) SDL_FreeCursor(static_cast<SDL_Cursor*>(handle_));
}

void SetCursorSlot(int32_t index, TSystemCursor* cursor) {
  CursorTable& table = Table();
  if (cursor)
    table.slots[index] = cursor;
  else
    table.slots.erase(index);
  if (index == table.shown) ShowCursorSlot(index);
}

TSystemCursor* CursorSlot(int32_t index) {
  const CursorTable& table = Table();
  const auto it = table.slots.find(index);
  return it == table.slots.end() ? nullptr : it->second;
}

void ShowCursorSlot(int32_t index) {
  // Recorded before the video check, so ShownCursorSlot reports the request even when nothing can
  // be drawn.
  Table().shown = index;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (index < 0) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  // Index 0 skips the lookup, so a cursor stored there is never the one shown.
  const TSystemCursor* cursor = index == 0 ? nullptr : CursorSlot(index);
  SDL_Cursor* shown = cursor && cursor->handle_ ? static_cast<SDL_Cursor*>(cursor->handle_) : SDL_GetDefaultCursor();
  if (shown) SDL_SetCursor(shown);
  // A pointer the scripts hid (platform/pointer.h) stays hidden.
  SDL_ShowCursor(PointerDisplayCount() >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

int32_t ShownCursorSlot() { return Table().shown; }

bool SystemPointerVisible() { return SDL_WasInit(SDL_INIT_VIDEO) && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

}  // namespace engine::platform
