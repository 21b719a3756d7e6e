// What the object effects share besides the render override: the deferred
// keys, the end reactions of the timed effects, and the stored form of the
// game object whose states an effect runs.
//
// Sections: deferred keys | end reactions | TXReachedObjectRecord
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class TKRTObjectEffect;
class TKRTParserStruct;
class TVirtualReader;
class TVirtualWriter;
class TXGameObject;

// ---------------------------------------------------------------------------
// Deferred keys: "RenderDeferred" and "Deferred" both name the effect's
// Deferred flag.

bool IsDeferredKey(std::string_view name);
// A tree node's "RenderDeferred" when it holds one, else its "Deferred",
// each with the current value as default, set through SetDeferred.
void ReadDeferredKeys(TKRTObjectEffect& effect, const TKRTParserStruct& node);

// ---------------------------------------------------------------------------
// End reactions: the owner hidden, then (while a project runs) the effect
// and the owner queued on its space partition's destroy list. Switching
// the effect off is the caller's part.

void RunEndReactions(TKRTObjectEffect& effect, bool invisible, bool freeEffect, bool freeOwner);

// ---------------------------------------------------------------------------
// TXReachedObjectRecord

// A game object in a record: whether it is a world object, its unique id,
// player and custom name, and for a child object the same of its root
// (zero and empty for a world object).
struct TXReachedObjectRecord {
  bool IsWorldObject = false;
  int32_t UniqueId = 0;
  std::string PlayerName, CustomName;
  int32_t RootUniqueId = 0;
  std::string RootPlayerName, RootCustomName;

  // All zero and empty for nullptr.
  static TXReachedObjectRecord Of(TXGameObject* object);
  // Looked up from owner: a world object by unique id in owner's space
  // partition when the id is positive and there is one, else by player and
  // custom name among owner's players; a child object through its root
  // found the same way, by custom name below it. nullptr without owner or
  // match.
  TXGameObject* Resolve(const TXGameObject* owner) const;
  void Write(TVirtualWriter& writer) const;
  void Read(TVirtualReader& reader);
  // "ReachObjIsParent", "ReachObjUniqId", "ReachObjPlayerName",
  // "ReachObjCustomName", "RootUniqId", "RootPlayerName", "RootCustomName".
  void WriteTo(TKRTParserStruct& node) const;
  void ReadFrom(const TKRTParserStruct& node);
};

}  // namespace engine
