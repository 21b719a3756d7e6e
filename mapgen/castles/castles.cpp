/*
 * Keeps castles as lists of main blocks, each with a tree of wall blocks under it, and lays grids
 * of cells over the walls between them. Castle types come from a parsed text document; variations
 * come from a second one and attach to blocks looked up by name, so the types must be loaded
 * first. Castles are also saved and restored as binary records, in which a block's neighbours are
 * stored as names, not pointers. A wall's Build turns its Start and End into rows and columns of
 * cells, and each cell ties an object to the wall's occupied count. When walls are replaced,
 * occupants are handed over while the old wall still has its cells.
 */
#include "mapgen/castles/castles.h"

#include <algorithm>
#include <cmath>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "base/maths/vectorgeometry.h"
#include "core/exception.h"
#include "mapgen/castles/wallconstructor.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "project/players/players.h"

namespace engine {

namespace {

// Record reading that refuses what the bytes left cannot hold.
void NeedBytes(TStream& stream, int64_t count, const char* what) {
  // The check runs before the read, so a short record ends in an exception rather than in a read
  // past the end.
  if (count < 0 || stream.Remaining() < count) throw EReadError(std::string("The castle record is cut short: ") + what);
}

// Checks just the four bytes every text takes at least; the text itself is left to
// StreamReadString.
std::string ReadRecordString(TStream& stream) {
  NeedBytes(stream, 4, "a text");
  return StreamReadString(&stream);
}

// Refuses a count before anything is allocated for it: 1000 tree records of at least 12 bytes need
// 12000 bytes still in the stream. The product is taken in 64 bits, so a huge count cannot wrap
// round to a small one.
int32_t ReadRecordCount(TStream& stream, int64_t leastBytesEach, const char* what) {
  NeedBytes(stream, 4, what);
  const int32_t count = StreamReadInt32(&stream);
  if (count < 0) throw EReadError(std::string("The castle record has a negative count: ") + what);
  NeedBytes(stream, int64_t(count) * leastBytesEach, what);
  return count;
}

// The least bytes of a tree record and of a main block record.
constexpr int64_t TreeRecordBytes = 4 + 4 + 4;
// With empty texts a block takes 37 bytes: type 1, size 4, four texts 16, its tree 12 and the
// second child count 4. These sums must follow any change to the write methods, since a value set
// too high would refuse good records.
constexpr int64_t MainBlockRecordBytes = 1 + 4 + 4 * 4 + TreeRecordBytes + 4;
constexpr int64_t CastleRecordBytes = 4 * 3 + 4 + 4;

const TKRTParserStruct* Key(const TKRTParserStruct& node, const char* name) { return node.FindPath(name); }

// A missing key leaves value as it was, so the caller's default stands; a key without a value
// empties it.
void TakeString(const TKRTParserStruct& node, const char* name, std::string& value) {
  if (const TKRTParserStruct* key = Key(node, name)) value = key->HasValue() ? key->Value : std::string();
}

// The key is tested first because ReadSingle with 0 would otherwise overwrite the field's default
// when the key is missing.
void TakeFloat(const TKRTParserStruct& node, const char* name, float& value) {
  if (Key(node, name)) value = node.ReadSingle(name, 0);
}

// Null when the name resolves to nothing or the file does not exist; the two load methods then
// leave the collection unchanged without an error.
std::unique_ptr<TStream> OpenDataFile(const std::string& fileName, const char* referrer) {
  const std::string file = DataTreeFileName(fileName, referrer);
  if (file.empty() || !FileStreamExists(file)) return nullptr;
  return CreateFileStream(file);
}

}  // namespace

// ---------------------------------------------------------------------------
// TXBlockType

TXBlockType BlockTypeFromName(std::string_view text) {
  // Text that matches neither name, the empty one included, gives a wall.
  if (SameText(text, "btTower")) return TXBlockType::btTower;
  if (SameText(text, "btGates")) return TXBlockType::btGates;
  return TXBlockType::btWall;
}

// ---------------------------------------------------------------------------
// Wall blocks

TXWallBlockCollection::~TXWallBlockCollection() { Clear(); }

TXWallBlockItem* TXWallBlockCollection::GetBlock(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

// Searches from the end, so of several blocks with one name the last added is found. The main
// block and castle searches below take the first instead.
TXWallBlockItem* TXWallBlockCollection::FindBlock(const std::string& name) const {
  for (size_t i = items_.size(); i-- > 0;)
    if (items_[i]->Name == name) return items_[i].get();
  return nullptr;
}

// Looks through this whole level before going down, then follows the branches in list order. A
// match deep under the first item therefore comes before one directly under the second.
TXWallBlockItem* TXWallBlockCollection::FindBlockRecursive(const std::string& name) const {
  if (TXWallBlockItem* here = FindBlock(name)) return here;
  for (const auto& item : items_)
    if (TXWallBlockItem* found = item->Children().FindBlockRecursive(name)) return found;
  return nullptr;
}

// Each block has its own allocation, so pointers to it stay good while the list grows.
TXWallBlockItem* TXWallBlockCollection::AddBlock() { return items_.emplace_back(new TXWallBlockItem).get(); }

// Overwrites items in place by index and appends what is lacking, so pointers to existing items
// stay good. Items past the source's count are kept: three items assigned from one leave the last
// two as they were.
void TXWallBlockCollection::Assign(const TXWallBlockCollection& source) {
  if (&source == this) return;
  for (int32_t i = 0; i < source.Count(); ++i) {
    TXWallBlockItem* item = i < Count() ? GetBlock(i) : AddBlock();
    item->Assign(*source.GetBlock(i));
  }
}

// Destroys the items one by one from the last to the first, an order that vector's own clear does
// not promise.
void TXWallBlockCollection::Clear() {
  while (!items_.empty()) items_.pop_back();
}

void TXWallBlockItem::Assign(const TXWallBlockItem& source) {
  if (&source == this) return;
  Name = source.Name;
  BaseName = source.BaseName;
  children_.Assign(source.children_);
}

// Writes a block before its children: name, base name, child count, then each child in the same
// form. ReadTree relies on exactly this order, and TreeRecordBytes is the size with both texts
// empty and no children.
void TXWallBlockItem::WriteTree(TStream& stream) const {
  StreamWriteString(&stream, Name);
  StreamWriteString(&stream, BaseName);
  StreamWriteInt32(&stream, children_.Count());
  for (int32_t i = 0; i < children_.Count(); ++i) children_.GetBlock(i)->WriteTree(stream);
}

// The depth limit bounds the recursion whatever the record holds; a block at exactly
// MaxWallBlockDepth is still read.
void TXWallBlockItem::ReadTree(TStream& stream, int32_t depth) {
  if (depth > MaxWallBlockDepth) throw EReadError("The castle record's wall blocks nest too deep");
  Name = ReadRecordString(stream);
  BaseName = ReadRecordString(stream);
  // The record carries no offsets, so they are zeroed rather than left from an earlier use of the
  // block.
  OffsetX = OffsetY = OffsetZ = 0;
  const int32_t count = ReadRecordCount(stream, TreeRecordBytes, "wall blocks");
  children_.Clear();
  for (int32_t i = 0; i < count; ++i) children_.AddBlock()->ReadTree(stream, depth + 1);
}

// ---------------------------------------------------------------------------
// Variations

TXBlockVariationItem* TXBlockVariationCollection::GetVariation(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

// The last variation added under a name wins, as with wall blocks.
TXBlockVariationItem* TXBlockVariationCollection::FindVariation(const std::string& name) const {
  for (size_t i = items_.size(); i-- > 0;)
    if (items_[i]->Name == name) return items_[i].get();
  return nullptr;
}

TXBlockVariationItem* TXBlockVariationCollection::Add() {
  return items_.emplace_back(std::make_unique<TXBlockVariationItem>()).get();
}

// ---------------------------------------------------------------------------
// Main blocks

TXMainWallBlockItem::~TXMainWallBlockItem() {
  // Variations may point at this block and its children, so they go first, while those still
  // exist. The children belong to the base class and are destroyed after this body.
  BlockVariations.Clear();
  Unlink();
}

// In a chain A, B, C, linking A to C leaves B without a neighbour on either side. With one
// argument null, the other block just loses its link on that side.
void TXMainWallBlockItem::Link(TXMainWallBlockItem* a, TXMainWallBlockItem* b) {
  // Each side lets go of the neighbour it had there first, so that every
  // link stays two-way and a block freed later never reads a freed one.
  if (a && a->next_) {
    // The neighbour's pointer back is cleared only if it really points here, so a link it has to
    // another block survives.
    if (a->next_->previous_ == a) a->next_->previous_ = nullptr;
    a->next_ = nullptr;
  }
  if (b && b->previous_) {
    if (b->previous_->next_ == b) b->previous_->next_ = nullptr;
    b->previous_ = nullptr;
  }
  if (a) a->next_ = b;
  if (b) b->previous_ = a;
}

// The two neighbours are not joined to each other: taking B out of A, B, C leaves A and C
// unlinked.
void TXMainWallBlockItem::Unlink() {
  if (previous_ && previous_->next_ == this) previous_->next_ = nullptr;
  if (next_ && next_->previous_ == this) next_->previous_ = nullptr;
  previous_ = next_ = nullptr;
}

// Accepts a plain wall block too, and then copies just the shared part. Neighbour links,
// GameObjectCustomName and the BlockVariations list are not taken over; CurrentVariation is copied
// as a pointer, so it still refers to the source's variation.
void TXMainWallBlockItem::Assign(const TXWallBlockItem& source) {
  if (&source == this) return;
  Name = source.Name;
  BaseName = source.BaseName;
  Children().Assign(source.Children());
  if (const auto* block = dynamic_cast<const TXMainWallBlockItem*>(&source)) {
    VariationName = block->VariationName;
    BlockType = block->BlockType;
    Size = block->Size;
    Independent = block->Independent;
    CurrentVariation = block->CurrentVariation;
    Castle = block->Castle;
  }
}

// Neighbours are written by their objects' custom names, empty for none, because pointers mean
// nothing after loading. The children are written twice, once inside WriteTree and once as a list
// of their own; the reader expects both.
void TXMainWallBlockItem::WriteToStream(TStream& stream) const {
  stream.WriteValue<uint8_t>(uint8_t(BlockType));
  stream.WriteValue<float>(Size);
  StreamWriteString(&stream, VariationName);
  StreamWriteString(&stream, GameObjectCustomName);
  StreamWriteString(&stream, previous_ ? previous_->GameObjectCustomName : std::string());
  StreamWriteString(&stream, next_ ? next_->GameObjectCustomName : std::string());
  WriteTree(stream);
  StreamWriteInt32(&stream, Children().Count());
  for (int32_t i = 0; i < Children().Count(); ++i) Children().GetBlock(i)->WriteTree(stream);
}

void TXMainWallBlockItem::ReadFromStream(TStream& stream) {
  NeedBytes(stream, MainBlockRecordBytes, "a block");
  const uint8_t type = stream.ReadValue<uint8_t>();
  // A type byte above btGates is read as a wall, so BlockType never holds a value outside the
  // enum.
  BlockType = type <= uint8_t(TXBlockType::btGates) ? TXBlockType(type) : TXBlockType::btWall;
  Size = stream.ReadValue<float>();
  VariationName = ReadRecordString(stream);
  GameObjectCustomName = ReadRecordString(stream);
  // Only the neighbours' names are kept here. The links themselves are not set, as a neighbour may
  // not have been read yet.
  PreviousCustomName = ReadRecordString(stream);
  NextCustomName = ReadRecordString(stream);
  ReadTree(stream, 0);
  // The second list replaces the children of the first.
  const int32_t count = ReadRecordCount(stream, TreeRecordBytes, "wall blocks");
  Children().Clear();
  // These blocks sit one level below the main block, which was read at depth 0, so starting at 1
  // gives both lists the same depth limit.
  for (int32_t i = 0; i < count; ++i) Children().AddBlock()->ReadTree(stream, 1);
}

TXMainWallBlockItem* TXMainWallBlockCollection::GetBlock(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXMainWallBlockItem* TXMainWallBlockCollection::FindByName(const std::string& name) const {
  for (const auto& item : items_)
    if (item->Name == name) return item.get();
  return nullptr;
}

TXMainWallBlockItem* TXMainWallBlockCollection::FindByBaseName(const std::string& baseName) const {
  for (const auto& item : items_)
    if (item->BaseName == baseName) return item.get();
  return nullptr;
}

TXMainWallBlockItem* TXMainWallBlockCollection::FindByGameObjectName(const std::string& name) const {
  for (const auto& item : items_)
    if (item->GameObjectCustomName == name) return item.get();
  return nullptr;
}

// Compares addresses, not names; -1 when the block is not in this list.
int32_t TXMainWallBlockCollection::IndexOf(const TXMainWallBlockItem* block) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == block) return int32_t(i);
  return -1;
}

TXMainWallBlockItem* TXMainWallBlockCollection::AddBlock() {
  return items_.emplace_back(std::make_unique<TXMainWallBlockItem>()).get();
}

TXMainWallBlockItem* TXMainWallBlockCollection::AddCopy(const TXMainWallBlockItem& source) {
  TXMainWallBlockItem* block = AddBlock();
  block->Assign(source);
  return block;
}

// Replaces the whole list with copies. Links between the source's blocks are not rebuilt between
// the copies.
void TXMainWallBlockCollection::Assign(const TXMainWallBlockCollection& source) {
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) AddCopy(*item);
}

// An index outside the list is ignored. The block's destructor detaches it from its neighbours;
// later blocks move down one index but keep their addresses.
void TXMainWallBlockCollection::Delete(int32_t index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void TXMainWallBlockCollection::Clear() {
  while (!items_.empty()) items_.pop_back();
}

// ---------------------------------------------------------------------------
// Castles

void TXCastleItem::Assign(const TXCastleItem& source) {
  if (&source == this) return;
  Name = source.Name;
  RaceName = source.RaceName;
  PlayerName = source.PlayerName;
  CastleIndex = source.CastleIndex;
  blocks_.Assign(source.blocks_);
  // The copied blocks still carry the source's Castle pointer, so each is pointed at its new owner
  // here.
  for (int32_t i = 0; i < blocks_.Count(); ++i) blocks_.GetBlock(i)->Castle = this;
}

// Takes over just what identifies the type; the player name and the blocks stay as they are.
void TXCastleItem::AssignType(const TXCastleItem& castleType) {
  Name = castleType.Name;
  RaceName = castleType.RaceName;
  CastleIndex = castleType.CastleIndex;
}

void TXCastleItem::WriteToStream(TStream& stream) const {
  StreamWriteString(&stream, Name);
  StreamWriteString(&stream, RaceName);
  StreamWriteString(&stream, PlayerName);
  StreamWriteInt32(&stream, CastleIndex);
  StreamWriteInt32(&stream, blocks_.Count());
  for (int32_t i = 0; i < blocks_.Count(); ++i) blocks_.GetBlock(i)->WriteToStream(stream);
}

// Blocks are appended to those already there, so a castle meant to match its record must start
// without blocks. If the record breaks off, the exception leaves what was read so far in place.
void TXCastleItem::ReadFromStream(TStream& stream) {
  Name = ReadRecordString(stream);
  RaceName = ReadRecordString(stream);
  PlayerName = ReadRecordString(stream);
  NeedBytes(stream, 4, "a castle index");
  CastleIndex = StreamReadInt32(&stream);
  const int32_t count = ReadRecordCount(stream, MainBlockRecordBytes, "blocks");
  for (int32_t i = 0; i < count; ++i) {
    TXMainWallBlockItem* block = blocks_.AddBlock();
    block->ReadFromStream(stream);
    block->Castle = this;
  }
}

TXCastleItem* TXCastleCollection::GetCastle(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXCastleItem* TXCastleCollection::FindCastle(const std::string& name) const {
  for (const auto& item : items_)
    if (item->Name == name) return item.get();
  return nullptr;
}

int32_t TXCastleCollection::IndexOf(const TXCastleItem* castle) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == castle) return int32_t(i);
  return -1;
}

TXCastleItem* TXCastleCollection::Add() { return items_.emplace_back(std::make_unique<TXCastleItem>()).get(); }

TXCastleItem* TXCastleCollection::AddCastle() {
  TXCastleItem* castle = Add();
  // The count already includes the new castle, so the first one in an empty list is named
  // "Castle0".
  castle->Name = "Castle" + std::to_string(Count() - 1);
  return castle;
}

TXMainWallBlockItem* TXCastleCollection::FindMainBlock(const std::string& name) const {
  for (const auto& item : items_)
    if (TXMainWallBlockItem* block = item->FindBlock(name)) return block;
  return nullptr;
}

TXMainWallBlockItem* TXCastleCollection::FindMainBlockByGameObject(const std::string& name) const {
  for (const auto& item : items_)
    if (TXMainWallBlockItem* block = item->MainWallBlocks().FindByGameObjectName(name)) return block;
  return nullptr;
}

void TXCastleCollection::Assign(const TXCastleCollection& source) {
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) Add()->Assign(*item);
}

void TXCastleCollection::Delete(int32_t index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void TXCastleCollection::Clear() {
  while (!items_.empty()) items_.pop_back();
}

void TXCastleCollection::LoadTypesFromFile(const std::string& fileName) {
  if (std::unique_ptr<TStream> stream = OpenDataFile(fileName, "The castle types")) LoadTypesFromStream(*stream);
}

void TXCastleCollection::LoadVariationsFromFile(const std::string& fileName) {
  if (std::unique_ptr<TStream> stream = OpenDataFile(fileName, "The castle variations"))
    LoadVariationsFromStream(*stream);
}

namespace {

// One child of "WallBlocks": under the main block, or under the block its
// "Parent" path names (only existing children are walked).
void AddWallBlock(TXMainWallBlockItem& main, const TKRTParserStruct& node) {
  // Follows a dotted path one name at a time: "Tower.Roof" finds Tower under the main block, then
  // Roof under Tower. A step that finds nothing drops the whole node, so a parent must come before
  // its children in the document.
  TXWallBlockItem* parent = &main;
  if (const TKRTParserStruct* path = Key(node, "Parent"); path && path->HasValue() && !path->Value.empty()) {
    std::string_view rest = path->Value;
    while (parent) {
      const size_t dot = rest.find('.');
      parent = parent->FindChild(std::string(rest.substr(0, dot)));
      if (dot == std::string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
    if (!parent) return;
  }
  TXWallBlockItem* block = parent->Children().AddBlock();
  TakeString(node, "Name", block->Name);
  TakeString(node, "BaseName", block->BaseName);
  TakeFloat(node, "OffsetX", block->OffsetX);
  TakeFloat(node, "OffsetY", block->OffsetY);
  TakeFloat(node, "OffsetZ", block->OffsetZ);
}

}  // namespace

void TXCastleCollection::LoadTypesFromStream(TStream& stream) {
  TKRTParserEx document;
  document.LoadFromStream(&stream);
  for (const TKRTParserStruct* section : document.Sections()) {
    TXCastleItem* castle = AddCastle();
    // The index is the castle's place in the whole collection, so loading a second document goes
    // on counting from the first. Without a "Name" key the castle keeps the name AddCastle gave
    // it.
    castle->CastleIndex = Count() - 1;
    TakeString(*section, "Name", castle->Name);
    TakeString(*section, "RaceName", castle->RaceName);
    const TKRTParserStruct* blocks = section->FindPath("MainWallBlocks");
    if (!blocks) continue;
    TXMainWallBlockItem* block = nullptr;
    for (const TKRTParserStruct* child : blocks->Children()) {
      // A child with a "Name" starts a new block. One without adds its keys to the block started
      // last, and is skipped if there is none yet.
      if (Key(*child, "Name")) {
        block = castle->MainWallBlocks().AddBlock();
        block->Castle = castle;
        TakeString(*child, "Name", block->Name);
      }
      if (!block) continue;
      TakeString(*child, "BaseName", block->BaseName);
      if (const TKRTParserStruct* type = Key(*child, "BlockType")) block->BlockType = BlockTypeFromName(type->Value);
      TakeFloat(*child, "Size", block->Size);
      if (Key(*child, "Independent")) block->Independent = child->ReadBoolean("Independent", block->Independent);
      if (const TKRTParserStruct* wallBlocks = child->FindPath("WallBlocks"))
        for (const TKRTParserStruct* wallBlock : wallBlocks->Children()) AddWallBlock(*block, *wallBlock);
    }
  }
}

void TXCastleCollection::LoadVariationsFromStream(TStream& stream) {
  TKRTParserEx document;
  document.LoadFromStream(&stream);
  for (const TKRTParserStruct* section : document.Sections()) {
    // Castles and blocks are matched by name with those already loaded; sections and children
    // without a match are skipped.
    TXCastleItem* castle = FindCastle(section->ReadString("CastleName", ""));
    const TKRTParserStruct* blocks = section->FindPath("MainWallBlocks");
    if (!castle || !blocks) continue;
    for (const TKRTParserStruct* child : blocks->Children()) {
      TXMainWallBlockItem* block = castle->FindBlock(child->ReadString("Name", ""));
      const TKRTParserStruct* looks = child->FindPath("BlockVariations");
      if (!block || !looks) continue;
      for (const TKRTParserStruct* look : looks->Children()) {
        TXBlockVariationItem* variation = block->BlockVariations.Add();
        for (const TKRTParserStruct* entry : look->Children()) {
          // Any entry not called "Name" counts as a block name by its value, whatever its key is.
          if (SameText(entry->Name, "Name")) {
            variation->Name = entry->HasValue() ? entry->Value : std::string();
            continue;
          }
          const std::string value = entry->HasValue() ? entry->Value : std::string();
          // The main block may list itself; other names are searched through its whole tree. A
          // name that is not found is stored as null, so readers of the list must allow for null
          // entries.
          variation->IncludedWallBlocks.push_back(value == block->Name ? block
                                                                       : block->Children().FindBlockRecursive(value));
        }
      }
      // The first variation becomes the current one. Keeping a pointer to it is sound while the
      // list grows, since each variation has its own allocation.
      if (TXBlockVariationItem* first = block->BlockVariations.GetVariation(0)) {
        block->CurrentVariation = first;
        block->VariationName = first->Name;
      }
    }
  }
}

void TXCastleCollection::WriteToStream(TStream* stream) const {
  if (!stream) return;
  StreamWriteInt32(stream, Count());
  for (const auto& item : items_) item->WriteToStream(*stream);
}

// Adds to the castles already held. The name AddCastle gives is replaced by the recorded one.
void TXCastleCollection::ReadFromStream(TStream& stream) {
  const int32_t count = ReadRecordCount(stream, CastleRecordBytes, "castles");
  for (int32_t i = 0; i < count; ++i) AddCastle()->ReadFromStream(stream);
}

// ---------------------------------------------------------------------------
// TXCastleWallCell

TXCastleWallCell::~TXCastleWallCell() { Clear(); }

// The axes are as long as one cell, so adding one to a cell's position leads to the next. A cell
// without a wall falls back to the world's x and z axes.
void TXCastleWallCell::GetCellAxes(TVec3f& along, TVec3f& across) const {
  const TVec3f d = wall_ ? wall_->GetDirection() : TVec3f{1, 0, 0};
  const TVec3f side = wall_ ? wall_->GetSide() : TVec3f{0, 0, 1};
  along = {d.x * TXCastleWall::CellLength, d.y * TXCastleWall::CellLength, d.z * TXCastleWall::CellLength};
  across = {side.x * TXCastleWall::CellWidth, side.y * TXCastleWall::CellWidth, side.z * TXCastleWall::CellWidth};
}

// Counts the old object out before the new one in, so swapping occupants leaves OccupiedCount
// unchanged and setting null lowers it by one. The object's track point is not touched; callers
// see to that.
void TXCastleWallCell::SetGameObject(TXGameObject* object) {
  if (object_ && wall_) --wall_->OccupiedCount;
  object_ = object;
  if (object_ && wall_) ++wall_->OccupiedCount;
}

void TXCastleWallCell::Clear() {
  if (object_)
    if (auto* track = dynamic_cast<TXMovingTrackPoint*>(object_->TrackPoint())) {
      // Lets go only if the track point still refers to this cell. After a hand-over
      // ActiveWallCell already names the new wall's cell, and clearing the old one must not undo
      // that.
      if (track->ActiveWallCell == this) track->ActiveWallCell = nullptr;
      if (track->WantWallCell == this) track->SetWantWallCell(nullptr);
    }
  SetGameObject(nullptr);
}

// ---------------------------------------------------------------------------
// TXCastleWall

TXCastleWallCell* TXCastleWall::GetCell(int32_t row, int32_t column) const {
  if (row < 0 || row >= GetRowCount() || column < 0 || column >= int32_t(cells_[size_t(row)].size())) return nullptr;
  return cells_[size_t(row)][size_t(column)].get();
}

TVec3f TXCastleWall::GetDirection() const { return Vec3fNormalize(Vec3fSub(End, Start)); }

// A horizontal vector at right angles to the wall, of length 1 when the wall is level.
TVec3f TXCastleWall::GetSide() const { return Vec3fCross(TVec3f{0, 1, 0}, GetDirection()); }

// Projects the point onto the line from Start to End and counts whole cell lengths from Start.
int32_t TXCastleWall::PositionToRow(const TVec3f& point) const {
  const int32_t rows = GetRowCount();
  const TVec3f dir = GetDirection();
  const TVec3f projection = Vec3fAddScaled(Start, dir, Vec3fDot(Vec3fSub(point, Start), dir));
  const TVec3f fromStart = Vec3fSub(projection, Start);
  // The product is negative or zero only while the projection lies between Start and End. The
  // clamp covers the stretch behind the last full row: on a wall 5.5 cells long, a point at 5.2
  // gives 5 and is cut to row 4.
  if (Vec3fDot(Vec3fSub(projection, End), fromStart) <= 0) {
    const int32_t row = int32_t(std::trunc(Vec3fLength(fromStart) / CellLength));
    return std::max(0, std::min(row, rows - 1));
  }
  // Past End gives the last row, before Start the first.
  return Vec3fDot(fromStart, dir) >= 0 ? rows - 1 : 0;
}

void TXCastleWall::FreeCells() { cells_.clear(); }

IXWallCell* TXCastleWall::WallCell(int32_t index, int32_t layer) const { return GetCell(index, layer); }

// Orients the wall by its first block's object so that GetSide never points towards the object's
// up vector. With Start (0,0,0), End (10,0,0) and up (0,0,1) the product's y is 10 and the ends
// stay; with up (0,0,-1) it is -10 and they are swapped. This must come before the direction is
// taken, or the columns would be numbered from the other face.
void TXCastleWall::Build(const TXWallConstructor* constructor) {
  if (constructor && FirstBlock)
    if (TXGameObject* object = constructor->FindCastleObject(FirstBlock->GameObjectCustomName)) {
      TVec3f d = Vec3fSub(Start, End);
      d.y = 0;
      TVector4f up;
      object->GetAbsoluteUp(up);
      if (Vec3fCross(d, up.xyz()).y < 0) std::swap(Start, End);
    }
  // Frees the old cells, and with them their hold on any objects, so occupants worth keeping must
  // be moved to another wall beforehand.
  FreeCells();
  // Only full cell lengths get a row: a wall 5.5 cells long has 5, and the rest at End has none.
  const int32_t rows = int32_t(std::trunc(Vec3fDistance(Start, End) / CellLength));
  const int32_t columns = int32_t(std::trunc(6 * CellWidth / CellWidth));
  const TVec3f dir = GetDirection(), side = GetSide();
  cells_.resize(size_t(std::max(rows, 0)));
  for (int32_t i = 0; i < rows; ++i) {
    auto& row = cells_[size_t(i)];
    row.reserve(size_t(columns));
    for (int32_t j = 0; j < columns; ++j) {
      // Rows advance from Start along the wall and columns run against the side vector. With six
      // columns they lie 3, 2, 1, 0, -1 and -2 cell widths along it, so column 3 is on the line
      // itself.
      const TVec3f position = Vec3fAddScaled(Vec3fAddScaled(Start, dir, float(i) * CellLength), side,
                                             -(float(j) * CellWidth - float(columns) * CellWidth / 2));
      row.push_back(std::make_unique<TXCastleWallCell>(this, i, j, position));
    }
  }
}

namespace {

// Does nothing if either cell is missing or the old one is empty, so walls of different sizes
// transfer just where they overlap. The old cell keeps its object until it is cleared;
// ActiveWallCell has moved on by then, so that clearing leaves the new place alone.
void HandOver(TXCastleWallCell* from, TXCastleWallCell* to) {
  if (!from || !to || !from->GameObject()) return;
  TXGameObject* object = from->GameObject();
  if (auto* track = dynamic_cast<TXMovingTrackPoint*>(object->TrackPoint())) track->ActiveWallCell = to;
  to->SetGameObject(object);
}

}  // namespace

// The first wall is matched with the old one from row 0 and column 0. Either new wall may be null,
// but those given must already be built and run the same way as the old one.
void TXCastleWall::TransferWallOccupants(TXCastleWall& oldWall, TXCastleWall* first, TXCastleWall* second) {
  if (first)
    for (int32_t i = 0; i < first->GetRowCount(); ++i)
      for (int32_t j = 0; j < first->GetColumnCount(); ++j) HandOver(oldWall.GetCell(i, j), first->GetCell(i, j));
  if (second) {
    const int32_t oldRows = oldWall.GetRowCount(), oldColumns = oldWall.GetColumnCount();
    const int32_t rows = second->GetRowCount(), columns = second->GetColumnCount();
    // The second wall is matched from the far end. With 10 old rows, a first wall of 4 takes rows
    // 0 to 3 and a second of 5 takes rows 5 to 9 as its 0 to 4; occupants of row 4 are not handed
    // over.
    for (int32_t i = 1; i <= rows; ++i)
      for (int32_t j = 0; j < columns; ++j)
        HandOver(oldWall.GetCell(oldRows - i, oldColumns - j - 1), second->GetCell(rows - i, columns - j - 1));
  }
}

}  // namespace engine
