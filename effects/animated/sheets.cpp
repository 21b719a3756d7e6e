/*
 * Turns the current frame of a sprite sheet into texture coordinates and half sizes for a quad,
 * from a regular grid of cells or a list of explicit rectangles. CurrentFrameRect finds the sheet
 * through the library of the sprite that owns the animation list, takes the pixel size from its
 * image and hands it to FrameRect. Edits to frames, margins and grid values lead to
 * TSpriteAnimation::Changed, which reaches the owning scene object through the collection. Saving
 * and loading share one fixed order of values led by a version number, so the two have to change
 * together.
 */
#include "effects/animated/sheets.h"

#include <cmath>

#include "base/files/persistent.h"
#include "effects/animated/animatedsprite.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"

namespace engine {

// ---------------------------------------------------------------------------
// TSpriteAnimFrame

void TSpriteAnimFrame::Set(int32_t& field, int32_t value) {
  // An equal value stops here, so assigning or loading the same data sends no notification.
  if (value == field) return;
  field = value;
  // A frame outside a frame list just keeps the value: the cast gives null and there is no
  // animation to tell.
  if (auto* list = dynamic_cast<TSpriteAnimFrameList*>(Collection()))
    if (list->Animation()) list->Animation()->Changed();
}

void TSpriteAnimFrame::SetOffsetX(int32_t value) { Set(offsetX_, value); }
void TSpriteAnimFrame::SetOffsetY(int32_t value) { Set(offsetY_, value); }
void TSpriteAnimFrame::SetWidth(int32_t value) { Set(width_, value); }
void TSpriteAnimFrame::SetHeight(int32_t value) { Set(height_, value); }

// Goes through the setters, so each value that differs sends its own notification; a source of
// another class reaches only the base.
void TSpriteAnimFrame::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TSpriteAnimFrame*>(source)) {
    SetOffsetX(other->offsetX_);
    SetOffsetY(other->offsetY_);
    SetWidth(other->width_);
    SetHeight(other->height_);
  }
  TKRTCollectionItem::Assign(source);
}

void TSpriteAnimFrame::SaveItemData(TVirtualWriter& writer) const {
  TKRTCollectionItem::SaveItemData(writer);
  writer.WriteIntValue(0);
  writer.WriteIntValue(offsetX_);
  writer.WriteIntValue(offsetY_);
  writer.WriteIntValue(width_);
  writer.WriteIntValue(height_);
}

void TSpriteAnimFrame::LoadItemData(TVirtualReader& reader) {
  TKRTCollectionItem::LoadItemData(reader);
  reader.ReadIntValue();  // the version
  SetOffsetX(reader.ReadIntValue());
  SetOffsetY(reader.ReadIntValue());
  SetWidth(reader.ReadIntValue());
  SetHeight(reader.ReadIntValue());
}

// ---------------------------------------------------------------------------
// TSpriteAnimMargins

void TSpriteAnimMargins::Set(int32_t& field, int32_t value) {
  if (value == field) return;
  field = value;
  // The animation is null for the temporary margins in LoadItemData, which have nobody to notify.
  if (animation_) animation_->Changed();
}

void TSpriteAnimMargins::SetLeft(int32_t value) { Set(left_, value); }
void TSpriteAnimMargins::SetTop(int32_t value) { Set(top_, value); }
void TSpriteAnimMargins::SetRight(int32_t value) { Set(right_, value); }
void TSpriteAnimMargins::SetBottom(int32_t value) { Set(bottom_, value); }

void TSpriteAnimMargins::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TSpriteAnimMargins*>(source);
  if (!other) return;
  // Written straight to the fields, because four setter calls could notify four times; the single
  // call below is made even when nothing differs.
  left_ = other->left_, top_ = other->top_, right_ = other->right_, bottom_ = other->bottom_;
  if (animation_) animation_->Changed();
}

// ---------------------------------------------------------------------------
// TSpriteAnimation

TSpriteAnimation::TSpriteAnimation(TKRTCollection* collection)
    : TKRTCollectionItem(collection),
      frames_(std::make_unique<TSpriteAnimFrameList>(this)),
      margins_(std::make_unique<TSpriteAnimMargins>(this)) {}

TSpriteAnimation::~TSpriteAnimation() = default;

void TSpriteAnimation::Changed() {
  // An animation without a collection, or in a list whose owner is not a scene object, changes
  // silently.
  if (!Collection()) return;
  if (auto* sprite = dynamic_cast<TKRTBaseSceneObject*>(Collection()->GetOwner())) sprite->NotifyChange(sprite);
}

void TSpriteAnimation::SetCurrentFrame(int32_t value) {
  if (value == currentFrame_) return;
  // There is no upper limit here: a frame past the range is stored as it is, and CurrentFrameShown
  // reports it as not drawn.
  currentFrame_ = value < 0 ? -1 : value;
  Changed();
}

// Generates setters that ignore an equal value, store a new one and notify; range checks are left
// to the code that uses the values.
#define ENGINE_ANIMATION_SETTER(NAME, TYPE, FIELD) \
  void TSpriteAnimation::Set##NAME(TYPE value) {   \
    if (value == FIELD) return;                    \
    FIELD = value;                                 \
    Changed();                                     \
  }
ENGINE_ANIMATION_SETTER(FrameWidth, int32_t, frameWidth_)
ENGINE_ANIMATION_SETTER(FrameHeight, int32_t, frameHeight_)
ENGINE_ANIMATION_SETTER(Interval, int32_t, interval_)
ENGINE_ANIMATION_SETTER(Dimensions, TSpriteFrameDimensions, dimensions_)
#undef ENGINE_ANIMATION_SETTER

float TSpriteAnimation::FrameRate() const { return interval_ > 0 ? 1000.0f / float(interval_) : 0; }

// Rounding to whole milliseconds means the rate may read back differently: 30 gives 1000 / 30 =
// 33.3, stored as 33, and FrameRate then returns about 30.3. Very high rates round to 0, the same
// as no interval: 3000 gives 0.33.
void TSpriteAnimation::SetFrameRate(float value) { SetInterval(value > 0 ? int32_t(std::nearbyint(1000 / value)) : 0); }

void TSpriteAnimation::SetLibMaterialName(const std::string& name) {
  if (name == libMaterialName_) return;
  libMaterialName_ = name;
  // The pointer belongs to the old name; GetLibMaterial looks the new one up at its next call.
  cached_ = nullptr;
}

TKRTMaterialLibrary* TSpriteAnimation::GetMaterialLibrary() const {
  if (!Collection()) return nullptr;
  // Needs the sprite class itself, where Changed accepts any scene object, since only the sprite
  // has a material library.
  auto* sprite = dynamic_cast<TKRTAnimatedSprite*>(Collection()->GetOwner());
  return sprite ? sprite->MaterialLibrary() : nullptr;
}

TKRTLibMaterial* TSpriteAnimation::GetLibMaterial() {
  if (libMaterialName_.empty()) return nullptr;
  // A found pointer is reused without another check, so it has to be cleared before the library or
  // the material goes away.
  if (!cached_)
    if (TKRTMaterialLibrary* library = GetMaterialLibrary()) cached_ = library->FindLibMaterial(libMaterialName_);
  return cached_;
}

int32_t TSpriteAnimation::FirstFrame() const { return dimensions_ == TSpriteFrameDimensions::sfdAuto ? StartFrame : 0; }

// With explicit frames and an empty list this is -1, below FirstFrame, so the range holds no
// frame.
int32_t TSpriteAnimation::LastFrame() const {
  return dimensions_ == TSpriteFrameDimensions::sfdAuto ? EndFrame : frames_->Count() - 1;
}

bool TSpriteAnimation::CurrentFrameShown() const {
  if (currentFrame_ < 0) return false;
  // Explicit frames ignore StartFrame and EndFrame; the list's count is the only upper limit.
  if (dimensions_ == TSpriteFrameDimensions::sfdManual) return currentFrame_ < frames_->Count();
  return StartFrame <= currentFrame_ && currentFrame_ <= EndFrame;
}

TSpriteFrameRect TSpriteAnimation::FrameRect(int32_t w, int32_t h, int32_t pixelRatio) const {
  TSpriteFrameRect rect;
  // A size of 0 means the sheet's image is not available, so the stored size stands in for it.
  if (w == 0) w = ImageWidth;
  if (h == 0) h = ImageHeight;
  int32_t x0, y0, x1, y1;
  if (dimensions_ == TSpriteFrameDimensions::sfdManual) {
    // No such rectangle: the defaults go back, with zero coordinates and half sizes of 0.5.
    if (currentFrame_ < 0 || currentFrame_ >= frames_->Count()) return rect;
    const TSpriteAnimFrame* f = frames_->Frame(currentFrame_);
    x0 = f->OffsetX(), y0 = f->OffsetY();
    // The right and bottom edges are the last pixel inside the frame, not the one after it: offset
    // 10 and width 20 give 10 to 29.
    x1 = f->OffsetX() + f->Width() - 1, y1 = f->OffsetY() + f->Height() - 1;
  } else {
    int32_t cellX = 0, cellY = 0;
    // A cell wider than the sheet leaves no column: the cell at the origin.
    const int32_t columns = w >= 1 && frameWidth_ >= 1 && h >= 1 && frameHeight_ >= 1 ? w / frameWidth_ : 0;
    // Cells are numbered row by row from the top left. On a 256 x 128 sheet with 64 x 64 cells
    // there are 256 / 64 = 4 columns, so frame 5 is in column 1, row 1, and its cell starts at 64,
    // 64.
    if (columns > 0 && currentFrame_ >= 0) {
      cellX = frameWidth_ * (currentFrame_ % columns);
      cellY = frameHeight_ * (currentFrame_ / columns);
    }
    // Margins move the edges inwards: a left margin of 2 on that cell makes x0 66, and a right
    // margin of 2 makes x1 125.
    x0 = cellX + margins_->left_, x1 = cellX + frameWidth_ - 1 - margins_->right_;
    y0 = cellY + margins_->top_, y1 = cellY + frameHeight_ - 1 - margins_->bottom_;
  }
  // Guards the divisions by the sheet size; a frame whose edges coincide, such as one pixel wide,
  // also keeps the defaults.
  if (w > 0 && h > 0 && x0 != x1 && y0 != y1) {
    const float ratio = float(pixelRatio > 0 ? pixelRatio : 1);
    rect.uLeft = float(x0) / float(w);
    rect.uRight = float(x1) / float(w);
    // Pixel rows count from the top but v grows upwards, hence 1 minus. For frame 5 above without
    // margins, y runs from 64 to 127, so vTop is 0.5 and vBottom about 0.008; with a pixel ratio
    // of 100 both half sizes are 63 * 0.5 / 100 = 0.315.
    rect.vBottom = 1 - float(y1) / float(h);
    rect.vTop = 1 - float(y0) / float(h);
    rect.halfWidth = float(x1 - x0) * 0.5f / ratio;
    rect.halfHeight = float(y1 - y0) * 0.5f / ratio;
  }
  return rect;
}

TSpriteFrameRect TSpriteAnimation::CurrentFrameRect(int32_t pixelRatio) {
  TKRTLibMaterial* material = GetLibMaterial();
  if (!material) return {};
  TKRTTextureImage* image = material->Material().Texture().Image();
  // A material without an image passes 0, which makes FrameRect use ImageWidth and ImageHeight.
  return FrameRect(image ? image->GetWidth() : 0, image ? image->GetHeight() : 0, pixelRatio);
}

void TSpriteAnimation::Assign(const TPersistent* source) {
  if (const auto* o = dynamic_cast<const TSpriteAnimation*>(source)) {
    // The setter keeps the cached material when the name is the same and drops it otherwise; the
    // source's cached pointer is never taken over, as it may come from another library.
    SetLibMaterialName(o->libMaterialName_);
    frames_->Assign(o->frames_.get());
    StartFrame = o->StartFrame;
    EndFrame = o->EndFrame;
    SetCurrentFrame(o->currentFrame_);
    SetFrameWidth(o->frameWidth_);
    SetFrameHeight(o->frameHeight_);
    SetInterval(o->interval_);
    SetDimensions(o->dimensions_);
    ImageWidth = o->ImageWidth;
    ImageHeight = o->ImageHeight;
    margins_->Assign(o->margins_.get());
  }
  TKRTCollectionItem::Assign(source);
}

void TSpriteAnimation::SaveItemData(TVirtualWriter& writer) const {
  TKRTCollectionItem::SaveItemData(writer);
  // The version of the layout below. LoadItemData tests it before reading the values from the
  // interval on, so a further value belongs at the end, under a higher version.
  writer.WriteIntValue(2);
  frames_->SaveItems(writer);
  writer.WriteStrValue(libMaterialName_);
  for (int32_t v : {currentFrame_, StartFrame, EndFrame, frameWidth_, frameHeight_, int32_t(dimensions_), interval_,
                    margins_->left_, margins_->top_, margins_->right_, margins_->bottom_, ImageWidth, ImageHeight})
    writer.WriteIntValue(v);
}

void TSpriteAnimation::LoadItemData(TVirtualReader& reader) {
  TKRTCollectionItem::LoadItemData(reader);
  const int32_t version = reader.ReadIntValue();
  frames_->LoadItems(reader);
  libMaterialName_ = reader.ReadStrValue();  // the cached material stays
  SetCurrentFrame(reader.ReadIntValue());
  StartFrame = reader.ReadIntValue();
  EndFrame = reader.ReadIntValue();
  SetFrameWidth(reader.ReadIntValue());
  SetFrameHeight(reader.ReadIntValue());
  const int32_t dimensions = reader.ReadIntValue();
  // Any number other than 1 loads as the grid, so an unknown value still gives a valid enum.
  SetDimensions(dimensions == 1 ? TSpriteFrameDimensions::sfdManual : TSpriteFrameDimensions::sfdAuto);
  // Data of version 0 ends before the interval, and data of version 1 before the margins; reading
  // on would take bytes of whatever follows. The fields left out keep their present values.
  if (version >= 1) SetInterval(reader.ReadIntValue());
  if (version >= 2) {
    // Collects the four values without an owner, so that the Assign below notifies once for the
    // whole set.
    TSpriteAnimMargins read(nullptr);
    read.left_ = reader.ReadIntValue();
    read.top_ = reader.ReadIntValue();
    read.right_ = reader.ReadIntValue();
    read.bottom_ = reader.ReadIntValue();
    margins_->Assign(&read);
    ImageWidth = reader.ReadIntValue();
    ImageHeight = reader.ReadIntValue();
  }
}

void RegisterSpriteSheetClasses() {
  RegisterCollectionItemClass<TSpriteAnimFrame>();
  RegisterCollectionItemClass<TSpriteAnimation>();
}

}  // namespace engine
