// Named animation ranges of an actor and their text file.
//
// An animation range names a run of frames (StartFrame to EndFrame) of an
// actor's animation numbering and the animation group whose library actor
// plays it (-1: none). The range file is text:
//
//   AAF
//   2
//   "walk",0,15,-1
//   "run",16,31,2
//
// a header line (not checked), the count of ranges, then one range per
// line in its text form (TXAnimation::AsString). Lines end at CR, LF,
// CR LF or LF CR.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/classes/classes.h"

namespace engine {

class TXAnimations;

class TXAnimation : public TCollectionItem {
 public:
  ENGINE_CLASS(TXAnimation)
  explicit TXAnimation(TCollection* collection = nullptr) : TCollectionItem(collection) {}

  std::string Name;
  int32_t StartFrame = 0;
  int32_t EndFrame = 0;
  int32_t AAGroup = -1;  // -1: no animation group

  // Negative values become 0; the other end moves along so that the range
  // never runs backwards.
  void SetStartFrame(int32_t value);
  void SetEndFrame(int32_t value);

  // The quoted name, then ",start,end,group" (the fields as they are).
  std::string AsString() const;
  // Parses the text form: an optional opening quote, the name up to the
  // first comma (a closing quote dropped), the start frame up to the next
  // comma, the end frame up to the next comma or the end, then the group
  // (-1 when missing or not a number). The frames are stored as parsed; a
  // start or end frame that is not an integer raises EConvertError and
  // leaves the item unchanged.
  void SetAsString(std::string_view text);

  // "index - name (group) [start - end]".
  std::string GetDisplayName() const override;
  // From another animation: name, frames and group.
  void Assign(const TPersistent* source) override;
};

class TXAnimations : public TCollection {
 public:
  ENGINE_CLASS(TXAnimations)
  TXAnimations();

  // The file last loaded.
  std::string FileName;

  TXAnimation* Items(int index) const { return static_cast<TXAnimation*>(TCollection::Items(index)); }
  TXAnimation* Add() { return static_cast<TXAnimation*>(TCollection::Add()); }
  // The first range of that name (ASCII case ignored), or nullptr.
  TXAnimation* FindAnimation(std::string_view name) const;
  int IndexOfAnimation(std::string_view name) const;

  // Replaces the ranges by those of the text: the count line asks for at
  // most that many range lines, and only the lines present are read. A
  // count or frame that is not an integer raises EConvertError naming the
  // line; the ranges read before that line stay.
  void LoadFromStream(TStream& stream);
  // Opens the file through the file layer (disk, then the mounted packs)
  // and loads it; FileName is set when the load succeeds. Nothing changes
  // when the file cannot be opened. Conversion errors name the file.
  void LoadFromFile(const std::string& fileName);
};

}  // namespace engine
