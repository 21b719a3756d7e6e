// The game's mouse pointers. TXCursorsCollection holds the cursor list:
// each item a cursor index, a name, an icon file (a ".cur" file, or a
// picture whose alpha channel is the pointer's shape) that becomes a system
// pointer in the application's cursor table at that index, and a texture
// for the pointer drawn by the engine. TXCursorLayer shows the current
// cursor either way: as the system pointer of the window (UseIconCursors)
// or as a sprite at the pointer's position.
//
// The list file (structured text, first section): "UseIconCursors" and a
// "Cursors" node whose children are the cursors in order, each with
// "Name", "Index", "CurWidth", "CurHeight", "FileIcon", "FileTexture",
// "SpotX", "SpotY" and the material node "TextureMaterial".
//
// Ownership: the collection owns its items and the material library of
// their materials (a material stays in the library when its item goes);
// an item owns its system pointer (the cursor table only points to it).
// The layer only points to its collection and viewer and hears when
// either is freed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"
#include "platform/cursors.h"
#include "project/roles/projectlinks.h"
#include "scene/shapes/hudsprite.h"

namespace engine {

class TKRTLibMaterial;
class TKRTMaterialLibrary;
class TKRTParserStruct;
class TXCursorsCollection;

class TXCursorItem {
 public:
  explicit TXCursorItem(TKRTLibMaterial* material) : material_(material) {}
  ~TXCursorItem();
  TXCursorItem(const TXCursorItem&) = delete;
  TXCursorItem& operator=(const TXCursorItem&) = delete;

  int32_t Cursor = 0;  // the index; also the slot of the cursor table its system pointer fills
  std::string Name = "<noname>";
  std::string FileIcon, FileTexture;
  int32_t CursorWidth = 0, CursorHeight = 0;  // the sprite's size
  int32_t SpotX = 0, SpotY = 0;               // hot spot of a pointer made from a picture
  // The texture cursor's material, in the collection's library.
  TKRTLibMaterial* Material() const { return material_; }
  platform::TSystemCursor* SystemCursor() const { return systemCursor_.get(); }

  // Each key only when present; "SpotX" and "SpotY" 0 when absent;
  // "TextureMaterial" into the material.
  void LoadFromParser(const TKRTParserStruct* node);
  // The system pointer is made again: from FileIcon when the file exists
  // and Cursor is above 0 (a file that does not read gives none, with a
  // log line), put into the cursor table at Cursor. FileTexture, when it
  // exists, loads into the material's texture, which is enabled.
  void UpdateCursor();
  // Everything but Cursor and the material; then UpdateCursor.
  void Assign(const TXCursorItem& source);

 private:
  TKRTLibMaterial* material_;  // owned by the collection's library
  std::unique_ptr<platform::TSystemCursor> systemCursor_;
};

// The pointer picture of an icon file: a ".cur" file (any letter case)
// read by our own reader, else a picture through its alpha channel (a
// picture without one is opaque) with the given hot spot. Raises an engine
// exception when the file does not read or the picture is larger than
// 256 x 256.
platform::TCursorPicture LoadCursorPicture(const std::string& fileName, int32_t spotX, int32_t spotY);

class TXCursorsCollection : public TComponent {
 public:
  ENGINE_CLASS(TXCursorsCollection)
  TXCursorsCollection();
  ~TXCursorsCollection() override;

  std::string FileName;  // the file last loaded
  bool UseIconCursors = true;
  TKRTMaterialLibrary& MaterialLibrary() const { return *library_; }

  int32_t Count() const { return int32_t(items_.size()); }
  // A new item "DefaultName<index>" with a new library material "mat_<n>".
  TXCursorItem& Add();
  TXCursorItem* GetItem(int32_t index) const;
  // The first item with that cursor index; nullptr.
  TXCursorItem* FindByIndex(int32_t index) const;
  // The first item of that name, letter case ignored; nullptr.
  TXCursorItem* FindByName(std::string_view name) const;
  void Clear() { items_.clear(); }
  // A missing file changes nothing; else LoadFromStream and FileName.
  void LoadFromFile(const std::string& fileName);
  // Emptied; then each child of "Cursors" is added, read and made.
  void LoadFromStream(TStream* stream);
  // FileName and the items (their own materials kept).
  void Assign(const TXCursorsCollection& source);

 private:
  std::unique_ptr<TKRTMaterialLibrary> library_;
  std::vector<std::unique_ptr<TXCursorItem>> items_;
  int32_t materialSerial_ = 0;
};

class TXCursorLayer : public TKRTHUDSprite, public IXCursorLayerLink {
 public:
  ENGINE_SCENE_OBJECT(TXCursorLayer)
  explicit TXCursorLayer(TComponent* owner = nullptr);
  ~TXCursorLayer() override;

  int32_t CursorIndex() const { return cursorIndex_; }
  TXCursorsCollection* Cursors() const { return cursors_; }
  TXViewer* Viewer() const { return viewer_; }
  bool CursorVisible() const { return cursorVisible_; }
  // The pointer the window is told to show: a slot of the cursor table,
  // -1 for none (0 until the first refresh).
  int32_t SystemCursor() const { return systemCursor_; }

  // A change is stored and refreshed.
  void SetCursorIndex(int32_t index) override;
  void SetCursorVisible(bool visible) override;
  // Stored and refreshed.
  void SetCursors(TXCursorsCollection* cursors);
  void SetViewer(TXViewer* viewer) override;
  // The sprite's centre, in the view's pixels.
  void SetCursorPosition(int32_t x, int32_t y) override;
  // Nothing without a viewer or a collection. Icon cursors: the window
  // shows the cursor index (no pointer while hidden) and the sprite hides.
  // Texture cursors: the window shows no pointer; the sprite shows the
  // material of the item with the cursor index, at its size, and hides
  // while the cursor is hidden or no item has the index.
  void Refresh();

  void Notification(TComponent* component, TOperation operation) override;

 private:
  void ShowSystemCursor(int32_t index);
  int32_t cursorIndex_ = -1;
  TXCursorsCollection* cursors_ = nullptr;  // not owned
  TXViewer* viewer_ = nullptr;              // not owned
  bool cursorVisible_ = true;
  int32_t systemCursor_ = 0;
};

}  // namespace engine
