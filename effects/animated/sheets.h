// Sprite-sheet animations: the animations of an animated sprite, each with
// its frame geometry (a regular grid of cells, or explicit rectangles), its
// sheet (a material of the sprite's library), its frame range, current
// frame and timing, and the rule that turns the current frame into texture
// coordinates and a quad size.
//
// Sections: TSpriteAnimFrame, TSpriteAnimFrameList | TSpriteAnimMargins |
// TSpriteAnimation, TSpriteAnimationList | TSpriteFrameRect
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/collections.h"
#include "base/files/gametypes.h"

namespace engine {

class TKRTAnimatedSprite;
class TKRTLibMaterial;
class TKRTMaterialLibrary;
class TSpriteAnimation;

enum class TSpriteFrameDimensions : uint8_t { sfdAuto, sfdManual };
ENGINE_ENUM_NAMES(TSpriteFrameDimensions, 2, "sfdAuto", "sfdManual")

// ---------------------------------------------------------------------------
// TSpriteAnimFrame, TSpriteAnimFrameList

// One explicit frame rectangle in pixels of the sheet, rows from the top.
class TSpriteAnimFrame : public TKRTCollectionItem {
 public:
  ENGINE_COLLECTION_ITEM(TSpriteAnimFrame, TKRTCollectionItem)
  explicit TSpriteAnimFrame(TKRTCollection* collection) : TKRTCollectionItem(collection) {}
  static std::string ItemTypeCaption() { return "Frame"; }
  static std::string ItemTypeHint() { return "Sprite Animation Frame"; }

  int32_t OffsetX() const { return offsetX_; }
  int32_t OffsetY() const { return offsetY_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Each stores a changed value and notifies the animation.
  void SetOffsetX(int32_t value);
  void SetOffsetY(int32_t value);
  void SetWidth(int32_t value);
  void SetHeight(int32_t value);

  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;

 private:
  void Set(int32_t& field, int32_t value);
  int32_t offsetX_ = 0, offsetY_ = 0, width_ = 0, height_ = 0;
};

class TSpriteAnimFrameList : public TKRTCollection {
 public:
  ENGINE_CLASS(TSpriteAnimFrameList)
  explicit TSpriteAnimFrameList(TSpriteAnimation* animation) : TKRTCollection(nullptr), animation_(animation) {}
  const TKRTCollectionItemClass* ItemBaseClass() const override { return TSpriteAnimFrame::StaticItemClass(); }
  TSpriteAnimFrame* Frame(int index) const { return static_cast<TSpriteAnimFrame*>(GetItem(index)); }
  TSpriteAnimFrame* Add() { return AddNew<TSpriteAnimFrame>(); }
  TSpriteAnimation* Animation() const { return animation_; }

 private:
  TSpriteAnimation* animation_;  // the owner
};

// ---------------------------------------------------------------------------
// TSpriteAnimMargins

// Pixels cut off every grid cell (grid animations only).
class TSpriteAnimMargins : public TPersistent {
 public:
  ENGINE_CLASS(TSpriteAnimMargins)
  explicit TSpriteAnimMargins(TSpriteAnimation* animation) : animation_(animation) {}
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Right() const { return right_; }
  int32_t Bottom() const { return bottom_; }
  void SetLeft(int32_t value);
  void SetTop(int32_t value);
  void SetRight(int32_t value);
  void SetBottom(int32_t value);
  // From other margins: the four values, one notification.
  void Assign(const TPersistent* source) override;

 private:
  friend class TSpriteAnimation;
  void Set(int32_t& field, int32_t value);
  TSpriteAnimation* animation_;  // the owner
  int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

// ---------------------------------------------------------------------------
// TSpriteAnimation, TSpriteAnimationList

// Texture coordinates and half sizes of the quad of a frame.
struct TSpriteFrameRect {
  float uLeft = 0, uRight = 0, vBottom = 0, vTop = 0;
  float halfWidth = 0.5f, halfHeight = 0.5f;
};

class TSpriteAnimation : public TKRTCollectionItem {
 public:
  ENGINE_COLLECTION_ITEM(TSpriteAnimation, TKRTCollectionItem)
  explicit TSpriteAnimation(TKRTCollection* collection);
  ~TSpriteAnimation() override;
  static std::string ItemTypeCaption() { return "Animation"; }
  static std::string ItemTypeHint() { return "Sprite Animation"; }

  int32_t CurrentFrame() const { return currentFrame_; }
  // A negative frame stores -1; a change notifies.
  void SetCurrentFrame(int32_t value);
  int32_t FrameWidth() const { return frameWidth_; }
  void SetFrameWidth(int32_t value);
  int32_t FrameHeight() const { return frameHeight_; }
  void SetFrameHeight(int32_t value);
  int32_t Interval() const { return interval_; }  // ms per frame; 0: the sprite's
  void SetInterval(int32_t value);
  TSpriteFrameDimensions Dimensions() const { return dimensions_; }
  void SetDimensions(TSpriteFrameDimensions value);
  // 1000 / Interval (0 without); setting x > 0 gives Interval Round(1000 / x).
  float FrameRate() const;
  void SetFrameRate(float value);

  const std::string& LibMaterialName() const { return libMaterialName_; }
  // A different name (case counts) drops the cached material.
  void SetLibMaterialName(const std::string& name);
  // The cached material, else looked up in the sprite's library (a miss is
  // tried again next time); nullptr without a name.
  TKRTLibMaterial* GetLibMaterial();
  void ClearCachedMaterial() { cached_ = nullptr; }
  // The library of the sprite that owns the list, or nullptr.
  virtual TKRTMaterialLibrary* GetMaterialLibrary() const;

  TSpriteAnimFrameList& Frames() const { return *frames_; }
  TSpriteAnimMargins& Margins() const { return *margins_; }

  // The frame range: StartFrame..EndFrame (grid) or 0..Frames - 1.
  int32_t FirstFrame() const;
  int32_t LastFrame() const;
  // Whether the current frame is drawn.
  bool CurrentFrameShown() const;
  // The texture coordinates and half sizes of the current frame on a sheet
  // of width x height pixels (0: ImageWidth / ImageHeight).
  TSpriteFrameRect FrameRect(int32_t sheetWidth, int32_t sheetHeight, int32_t pixelRatio) const;
  // The same on the sheet of the library material (no material: the
  // defaults, a unit quad).
  TSpriteFrameRect CurrentFrameRect(int32_t pixelRatio);

  // Called by frames and margins; the owning sprite hears of it.
  void Changed();

  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;

  int32_t StartFrame = 0;
  int32_t EndFrame = 0;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;

 private:
  int32_t currentFrame_ = 0, frameWidth_ = 0, frameHeight_ = 0, interval_ = 0;
  std::unique_ptr<TSpriteAnimFrameList> frames_;
  std::string libMaterialName_;
  TKRTLibMaterial* cached_ = nullptr;  // not owned
  TSpriteFrameDimensions dimensions_ = TSpriteFrameDimensions::sfdAuto;
  std::unique_ptr<TSpriteAnimMargins> margins_;
};

class TSpriteAnimationList : public TKRTCollection {
 public:
  ENGINE_CLASS(TSpriteAnimationList)
  // owner: the animated sprite, or nullptr.
  explicit TSpriteAnimationList(TPersistent* owner = nullptr) : TKRTCollection(owner) {}
  const TKRTCollectionItemClass* ItemBaseClass() const override { return TSpriteAnimation::StaticItemClass(); }
  TSpriteAnimation* Animation(int index) const { return static_cast<TSpriteAnimation*>(GetItem(index)); }
  TSpriteAnimation* Add() { return AddNew<TSpriteAnimation>(); }
};

// Registers the sheet classes with the item registry (collections store
// them by class name).
void RegisterSpriteSheetClasses();

}  // namespace engine
