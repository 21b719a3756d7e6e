/*
 * Loads a list of mouse pointers and shows the current one as a system pointer or as a sprite.
 * Each list entry fills an item's fields, then UpdateCursor decodes its icon file into a cursor
 * table slot and loads its texture file into the item's library material. The layer looks the item
 * up by cursor index and reaches its material by name through the collection's library. Changes of
 * index, visibility, collection or viewer end in Refresh, which turns one way of showing on and
 * the other off.
 */
#include "gui/cursors/cursors.h"

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "gui/cursors/curfile.h"
#include "platform/cursors.h"
#include "render/materials/graphicformats.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/viewers/engineviewer.h"

namespace engine {

// ---------------------------------------------------------------------------
// Pointer pictures

platform::TCursorPicture LoadCursorPicture(const std::string& fileName, int32_t spotX, int32_t spotY) {
  // A cursor file brings its own hot spot, so spotX and spotY are ignored on this path.
  if (SameText(ExtractFileExt(fileName), ".cur")) return LoadCursorFile(fileName);
  TKRTPicture picture;
  if (!TKRTGraphicFormats::LoadPicture(fileName, &picture) || !picture.Graphic())
    throw ECursorFile("Can't load cursor picture " + fileName);
  const TBitmapPixels& pixels = picture.Graphic()->Pixels;
  if (pixels.Width > MaxCursorSide || pixels.Height > MaxCursorSide)
    throw ECursorFile("Cursor picture larger than 256 x 256: " + fileName);
  platform::TCursorPicture out;
  out.Width = pixels.Width;
  out.Height = pixels.Height;
  out.HotX = spotX;
  out.HotY = spotY;
  // Pictures come as BGR or BGRA, top row first: the mask is 255 - alpha,
  // so the pointer keeps the alpha as it is.
  const size_t step = size_t(pixels.BitsPerPixel / 8), count = size_t(pixels.Width) * size_t(pixels.Height);
  // The loop below reads count * step bytes without further checks, so a short pixel buffer has to
  // be refused here.
  if (pixels.Pixels.size() < count * step) throw ECursorFile("Cursor picture without its pixels: " + fileName);
  out.Rgba.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = pixels.Pixels.data() + i * step;
    uint8_t* q = out.Rgba.data() + i * 4;
    // Swaps blue and red: the BGRA bytes 10, 20, 30, 80 become 30, 20, 10, 80. Without a fourth
    // byte the pixel is fully opaque.
    q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = step == 4 ? p[3] : 255;
  }
  return out;
}

// ---------------------------------------------------------------------------
// TXCursorItem

TXCursorItem::~TXCursorItem() = default;

// Only fills the fields and the material; no icon or texture file named here is opened until
// UpdateCursor is called.
void TXCursorItem::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return;
  if (node->FindPath("Name")) Name = node->ReadString("Name", Name);
  if (node->FindPath("Index")) Cursor = node->ReadInteger("Index", Cursor);
  if (node->FindPath("CurWidth")) CursorWidth = node->ReadInteger("CurWidth", CursorWidth);
  if (node->FindPath("CurHeight")) CursorHeight = node->ReadInteger("CurHeight", CursorHeight);
  if (node->FindPath("FileIcon")) FileIcon = node->ReadString("FileIcon", FileIcon);
  if (node->FindPath("FileTexture")) FileTexture = node->ReadString("FileTexture", FileTexture);
  SpotX = node->ReadInteger("SpotX", 0);
  SpotY = node->ReadInteger("SpotY", 0);
  if (material_) material_->Material().LoadFromParser(node->FindPath("TextureMaterial"));
}

void TXCursorItem::UpdateCursor() {
  // The old pointer goes first, so an item whose icon file is missing or fails to load ends up
  // with none.
  systemCursor_.reset();
  if (Cursor > 0 && !FileIcon.empty() && FileStreamExists(FileIcon)) {
    try {
      systemCursor_ = platform::TSystemCursor::Create(LoadCursorPicture(FileIcon, SpotX, SpotY));
    } catch (const Exception& e) {
      // The error stops at the log, so one bad icon does not break off the loading of the whole
      // list.
      LogError("Cursor " + Name + ": " + e.what());
    }
    // Runs after a failed load too: the slot then receives nil instead of keeping the pointer that
    // was just destroyed.
    platform::SetCursorSlot(Cursor, systemCursor_.get());
  }
  if (material_ && !FileTexture.empty() && FileStreamExists(FileTexture)) {
    TKRTTexture& texture = material_->Material().Texture();
    texture.SetEnabled(true);
    try {
      texture.Image()->LoadFromFile(FileTexture);
    } catch (const Exception& e) {
      LogError("Cursor " + Name + ": " + e.what());
    }
  }
}

void TXCursorItem::Assign(const TXCursorItem& source) {
  if (&source == this) return;
  Name = source.Name;
  FileIcon = source.FileIcon;
  FileTexture = source.FileTexture;
  SpotX = source.SpotX;
  SpotY = source.SpotY;
  CursorWidth = source.CursorWidth;
  CursorHeight = source.CursorHeight;
  // Works with this item's own Cursor, which is not copied, so the caller must set the index
  // before assigning.
  UpdateCursor();
}

// ---------------------------------------------------------------------------
// TXCursorsCollection

TXCursorsCollection::TXCursorsCollection() : library_(std::make_unique<TKRTMaterialLibrary>()) {}

// The items' pointers leave the cursor table before the library goes.
TXCursorsCollection::~TXCursorsCollection() { items_.clear(); }

TXCursorItem& TXCursorsCollection::Add() {
  TKRTLibMaterial* material = library_->Materials().AddItem();
  // The serial keeps rising across Clear because old materials stay in the library. After two
  // items and a Clear, the next material is mat_3, while the item's name starts again at
  // DefaultName0.
  material->SetName("mat_" + std::to_string(++materialSerial_));
  auto item = std::make_unique<TXCursorItem>(material);
  item->Name = "DefaultName" + std::to_string(items_.size());
  items_.push_back(std::move(item));
  return *items_.back();
}

TXCursorItem* TXCursorsCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXCursorItem* TXCursorsCollection::FindByIndex(int32_t index) const {
  for (const auto& item : items_)
    if (item->Cursor == index) return item.get();
  return nullptr;
}

TXCursorItem* TXCursorsCollection::FindByName(std::string_view name) const {
  for (const auto& item : items_)
    if (SameText(item->Name, name)) return item.get();
  return nullptr;
}

void TXCursorsCollection::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  if (!stream) return;
  LoadFromStream(stream.get());
  FileName = fileName;
}

void TXCursorsCollection::LoadFromStream(TStream* stream) {
  // Comes before any check, so a nil stream or an unreadable document leaves the list empty.
  // Nothing here tells a layer: it shows the new items from its next Refresh on.
  Clear();
  if (!stream) return;
  TKRTParserEx document;
  if (!document.LoadFromStream(stream) || document.Sections().empty()) return;
  const TKRTParserStruct* section = document.Sections().front();
  if (section->FindPath("UseIconCursors")) UseIconCursors = section->ReadBoolean("UseIconCursors", UseIconCursors);
  if (const TKRTParserStruct* cursors = section->FindPath("Cursors"))
    for (const TKRTParserStruct* child : cursors->Children()) {
      TXCursorItem& item = Add();
      item.LoadFromParser(child);
      item.UpdateCursor();
    }
}

void TXCursorsCollection::Assign(const TXCursorsCollection& source) {
  if (&source == this) return;
  FileName = source.FileName;
  Clear();
  for (const auto& from : source.items_) {
    TXCursorItem& item = Add();
    // Set ahead of Assign, which builds the system pointer and puts it into the slot of this
    // index.
    item.Cursor = from->Cursor;
    item.Assign(*from);
  }
}

// ---------------------------------------------------------------------------
// TXCursorLayer

// Hidden until a refresh finds something to show.
TXCursorLayer::TXCursorLayer(TComponent* owner) : TKRTHUDSprite(owner) { SetVisible(false); }

TXCursorLayer::~TXCursorLayer() {
  // Lets go of the library while the collection is still known, then withdraws both notifications
  // so that neither object calls a destroyed layer.
  Material().SetMaterialLibrary(nullptr);
  if (cursors_) RemoveFreeNotification(cursors_);
  if (viewer_) RemoveFreeNotification(viewer_);
}

void TXCursorLayer::SetCursorIndex(int32_t index) {
  if (index == cursorIndex_) return;
  cursorIndex_ = index;
  Refresh();
}

void TXCursorLayer::SetCursorVisible(bool visible) {
  if (visible == cursorVisible_) return;
  cursorVisible_ = visible;
  Refresh();
}

void TXCursorLayer::SetCursors(TXCursorsCollection* cursors) {
  if (cursors != cursors_) {
    if (cursors_) RemoveFreeNotification(cursors_);
    cursors_ = cursors;
    if (cursors_) FreeNotification(cursors_);
    // Refresh sets the material by name only, so the matching library must be in place before it
    // runs.
    Material().SetMaterialLibrary(cursors_ ? &cursors_->MaterialLibrary() : nullptr);
  }
  Refresh();
}

void TXCursorLayer::SetViewer(TXViewer* viewer) {
  if (viewer != viewer_) {
    if (viewer_) RemoveFreeNotification(viewer_);
    viewer_ = viewer;
    if (viewer_) FreeNotification(viewer_);
  }
  Refresh();
}

void TXCursorLayer::SetCursorPosition(int32_t x, int32_t y) { SetPosition({float(x), float(y), 0, 1}); }

// The one place that changes the window's pointer, which keeps SystemCursor() in step with what
// was asked for.
void TXCursorLayer::ShowSystemCursor(int32_t index) {
  systemCursor_ = index;
  platform::ShowCursorSlot(index);
}

void TXCursorLayer::Refresh() {
  if (!viewer_ || !cursors_) return;
  if (cursors_->UseIconCursors) {
    // The window's cursor value is 16 bits wide.
    ShowSystemCursor(cursorVisible_ ? int16_t(cursorIndex_) : -1);
    SetVisible(false);
    return;
  }
  // The system pointer is switched off even when no item is found, so it never shows beside the
  // sprite.
  ShowSystemCursor(-1);
  // A hidden cursor and an unknown index both end as nil and share the path that hides the sprite
  // and clears its material name.
  const TXCursorItem* item = cursorVisible_ ? cursors_->FindByIndex(cursorIndex_) : nullptr;
  SetVisible(item != nullptr);
  if (item && item->Material()) {
    Material().SetLibMaterialName(item->Material()->Name());
    SetWidth(float(item->CursorWidth));
    SetHeight(float(item->CursorHeight));
  } else {
    Material().SetLibMaterialName("");
  }
}

void TXCursorLayer::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove) {
    if (component == cursors_) {
      // The library went with the collection: the material lets it go
      // without looking into it.
      cursors_ = nullptr;
      Material().SetMaterialLibrary(nullptr);
      SetVisible(false);
    }
    // With no viewer Refresh returns at once, so later changes are only stored until SetViewer is
    // given a new one.
    if (component == viewer_) viewer_ = nullptr;
  }
  TKRTHUDSprite::Notification(component, operation);
}

}  // namespace engine
