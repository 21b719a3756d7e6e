// Slots 1-4: TXMainProperty, TXDebugProperty, TXDesignProperty,
// TXStringProperty.
#include <memory>
#include <string>
#include <utility>

#include "base/files/tree.h"
#include "content/properties/objectproperties.h"
#include "content/properties/propertyio.h"

namespace engine {

using namespace propertyio;

// ---------------------------------------------------------------------------
// TXSharedStrings

namespace {
// With its default options a list read through answers as a copy of it
// made by Assign does.
bool Shareable(const TStringList& list) {
  // All three options must have their defaults. A list that is merely sorted already fails the
  // test and is copied by Assign below instead of shared.
  return !list.Sorted() && !list.CaseSensitive() && list.Duplicates == TDuplicates::dupIgnore;
}
}  // namespace

const TStringList& TXSharedStrings::Get() const {
  // Reading needs no list to exist: one common empty list answers for null, so properties without
  // strings allocate nothing.
  static const TStringList empty;
  return list_ ? *list_ : empty;
}

TStringList& TXSharedStrings::Edit() {
  // Copies on write. With two holders the count is 2, so the first to edit gets its own list and
  // the other keeps the old one; a sole holder edits in place. The new list is filled before list_
  // is replaced, while the old one is still held.
  if (!list_ || list_.use_count() > 1) {
    auto own = std::make_shared<TStringList>();
    if (list_) own->Assign(list_.get());
    list_ = std::move(own);
  }
  return *list_;
}

// Sharing a null source makes this one null too, which reads as empty. A list with other options
// goes through Edit, so the strings land in a list only this object holds; if both held the same
// list, Edit has already separated them.
void TXSharedStrings::Assign(const TXSharedStrings& source) {
  if (&source == this) return;
  if (!source.list_ || Shareable(*source.list_))
    list_ = source.list_;
  else
    Edit().Assign(source.list_.get());
}

// ---------------------------------------------------------------------------
// TXMainProperty

bool TXMainProperty::LoadFromParser(const TKRTParserStruct* node) {
  // When the base refuses the node, the names, player and flags all keep their earlier values.
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "CustomName", CustomName);
  ReadPresent(*node, "RaceName", RaceName);
  ReadPresent(*node, "BaseName", BaseName);
  ReadPresent(*node, "PlayerName", PlayerName);
  ReadPresent(*node, "PlayerID", PlayerID);
  ReadPresent(*node, "Priority", Priority);
  ReadPresent(*node, "PlayableObject", PlayableObject);
  ReadPresent(*node, "StaticObject", StaticObject);
  ReadPresent(*node, "TargetObject", TargetObject);
  return true;
}

// Keys are written in the order of the load, but only their names matter here, not their position.
bool TXMainProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "CustomName", CustomName);
  WriteKey(*node, "RaceName", RaceName);
  WriteKey(*node, "BaseName", BaseName);
  WriteKey(*node, "PlayerName", PlayerName);
  WriteKey(*node, "PlayerID", PlayerID);
  WriteKey(*node, "Priority", Priority);
  WriteKey(*node, "PlayableObject", PlayableObject);
  WriteKey(*node, "StaticObject", StaticObject);
  WriteKey(*node, "TargetObject", TargetObject);
  return true;
}

// Takes over all nine fields, including the race, the player and the static flag that UpdateFrom
// leaves alone.
void TXMainProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXMainProperty>(source)) {
    CustomName = s->CustomName;
    RaceName = s->RaceName;
    BaseName = s->BaseName;
    PlayerID = s->PlayerID;
    PlayerName = s->PlayerName;
    Priority = s->Priority;
    PlayableObject = s->PlayableObject;
    StaticObject = s->StaticObject;
    TargetObject = s->TargetObject;
  }
}

// Refreshes only part of the property: RaceName, PlayerName, PlayerID and StaticObject keep their
// values. An object of player 2 updated from a source of player 0 still belongs to player 2. A new
// field needs a decision whether it belongs here or in Assign alone.
bool TXMainProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXMainProperty>(source);
  if (!s) return false;
  BaseName = s->BaseName;
  Priority = s->Priority;
  PlayableObject = s->PlayableObject;
  TargetObject = s->TargetObject;
  CustomName = s->CustomName;
  return true;
}

// PlayerID comes before PlayerName here, the reverse of the parser methods. There keys decide,
// here position does, so the order may be changed only together with ReadFromStream.
void TXMainProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, CustomName);
  WriteField(*stream, RaceName);
  WriteField(*stream, BaseName);
  WriteField(*stream, PlayerID);
  WriteField(*stream, PlayerName);
  WriteField(*stream, Priority);
  WriteField(*stream, PlayableObject);
  WriteField(*stream, StaticObject);
  WriteField(*stream, TargetObject);
}

// Has to follow WriteToStream's order, not that of LoadFromParser.
void TXMainProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, CustomName);
  ReadField(*stream, RaceName);
  ReadField(*stream, BaseName);
  ReadField(*stream, PlayerID);
  ReadField(*stream, PlayerName);
  ReadField(*stream, Priority);
  ReadField(*stream, PlayableObject);
  ReadField(*stream, StaticObject);
  ReadField(*stream, TargetObject);
}

// ---------------------------------------------------------------------------
// TXDebugProperty

bool TXDebugProperty::LoadFromParser(const TKRTParserStruct* node) {
  // The base is read first; if it fails, both debug switches stay as they were.
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "DebugShowAxes", DebugShowAxes);
  ReadPresent(*node, "DebugShowBoundingBox", DebugShowBoundingBox);
  return true;
}

bool TXDebugProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "DebugShowAxes", DebugShowAxes);
  WriteKey(*node, "DebugShowBoundingBox", DebugShowBoundingBox);
  return true;
}

// A source of another class still reaches the base part but leaves the switches alone.
void TXDebugProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXDebugProperty>(source)) {
    DebugShowAxes = s->DebugShowAxes;
    DebugShowBoundingBox = s->DebugShowBoundingBox;
  }
}

// Both switches are taken over, as in Assign, but the base part is not assigned here.
bool TXDebugProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXDebugProperty>(source);
  if (!s) return false;
  DebugShowAxes = s->DebugShowAxes;
  DebugShowBoundingBox = s->DebugShowBoundingBox;
  return true;
}

void TXDebugProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, DebugShowAxes);
  WriteField(*stream, DebugShowBoundingBox);
}

// Reads the switches in the order they were written: axes, then bounding box.
void TXDebugProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, DebugShowAxes);
  ReadField(*stream, DebugShowBoundingBox);
}

// ---------------------------------------------------------------------------
// TXDesignProperty

bool TXDesignProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "VisibleAtDesignTime", VisibleAtDesignTime);
  ReadPresent(*node, "DesignPriority", DesignPriority);
  return true;
}

// Returns false as soon as the base fails, before a design key has been added to the node.
bool TXDesignProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "VisibleAtDesignTime", VisibleAtDesignTime);
  WriteKey(*node, "DesignPriority", DesignPriority);
  return true;
}

void TXDesignProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXDesignProperty>(source)) {
    VisibleAtDesignTime = s->VisibleAtDesignTime;
    DesignPriority = s->DesignPriority;
  }
}

// Copies the same two fields as Assign, so nothing of the design settings is held back in an
// update.
bool TXDesignProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXDesignProperty>(source);
  if (!s) return false;
  VisibleAtDesignTime = s->VisibleAtDesignTime;
  DesignPriority = s->DesignPriority;
  return true;
}

// The base part precedes the two fields, and ReadFromStream relies on that.
void TXDesignProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, VisibleAtDesignTime);
  WriteField(*stream, DesignPriority);
}

void TXDesignProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, VisibleAtDesignTime);
  ReadField(*stream, DesignPriority);
}

// ---------------------------------------------------------------------------
// TXStringProperty

const std::string& TXStringProperty::Description() const {
  // A null pointer stands for the empty text, so callers get a valid reference without having to
  // test for it.
  static const std::string empty;
  return description_ ? *description_ : empty;
}

void TXStringProperty::SetDescription(std::string text) {
  // Empty text is stored as null, which spares an allocation. The string is const and shared
  // between copies: a new text replaces this property's pointer and leaves the others with the old
  // one.
  description_ = text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text));
}

const TStringList& TXStringProperty::Classification() const { return classification_.Get(); }

// Gives this property a list of its own before returning it, so the caller's changes do not show
// in copies. Use Classification() for reading, since this call may allocate.
TStringList& TXStringProperty::EditClassification() { return classification_.Edit(); }

bool TXStringProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  // Old texts are dropped only after the base has accepted the node.
  description_.reset();
  // With a fresh holder, EditClassification() below starts from a new empty list instead of first
  // copying a shared old one, and no earlier entries can remain.
  classification_ = TXSharedStrings();
  node->ReadStringList("Classification", &EditClassification());
  ReadPresent(*node, "CategorieName", CategorieName);
  // A missing key sets the tag to 0 rather than leaving the old one.
  ReadOrDefault(*node, "StringTag", StringTag, 0);
  SetDescription(node->ReadText("Description", ""));
  return true;
}

bool TXStringProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "CategorieName", CategorieName);
  WriteKey(*node, "StringTag", StringTag);
  // Goes through the getters, so a null description or list is written as an empty one.
  node->WriteText("Description", Description());
  node->WriteStringList("Classification", &Classification());
  return true;
}

// Leaves StringTag out on purpose of its callers: Assign copies it separately, UpdateFrom keeps
// the target's own. Description and, where its options allow, classification are shared rather
// than duplicated.
void TXStringProperty::CopyTexts(const TXStringProperty& s) {
  CategorieName = s.CategorieName;
  description_ = s.description_;
  classification_.Assign(s.classification_);
}

void TXStringProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXStringProperty>(source)) {
    CopyTexts(*s);
    StringTag = s->StringTag;
  }
}

// With a target tag of 7 and a source tag of 3, the texts change and the tag stays 7.
bool TXStringProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXStringProperty>(source);
  if (!s) return false;
  CopyTexts(*s);
  return true;
}

// StringTag sits between the description and the classification; ReadFromStream expects it there.
void TXStringProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, CategorieName);
  WriteField(*stream, Description());
  WriteField(*stream, StringTag);
  WriteField(*stream, Classification());
}

void TXStringProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, CategorieName);
  // The stored string is const and may be shared, so the text is read aside and then set as a new
  // one.
  std::string description;
  ReadField(*stream, description);
  SetDescription(std::move(description));
  ReadField(*stream, StringTag);
  // Edit detaches the list first; reading into a shared list would change the other properties
  // that hold it.
  ReadField(*stream, classification_.Edit());
}

}  // namespace engine
