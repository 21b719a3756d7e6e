// Object commands: the commands a player can give to an object of a class
// or to a group of them. Each names its button, the kind of target it
// needs, its place in a command tree, its texts and the state that runs
// it. Slot 22 of an object-class definition holds them; groups merge the
// commands of their members; scripts read them by index and name.
//
// Sections:
//   TXCmd           one command
//   TXCmds          the ordered commands with a default command
//   TXCmdsProperty  slot 22
//
// In a class-definition file the section's "Cmd" node holds one child per
// command, each with the command's keys, its three target lists included.
// Files of an older layout kept those lists directly under "Cmd", shared
// by every command: such list nodes are not commands, and a command
// without a list of its own takes the one found there.
#pragma once

#include <cstdint>
#include <string>

#include "base/classes/classes.h"
#include "content/properties/properties.h"

namespace engine {

class TKRTParserStruct;

// ---------------------------------------------------------------------------
// TXCmd

class TXCmd : public TCollectionItem {
 public:
  ENGINE_CLASS(TXCmd)
  // A cleared command, appended to collection when given.
  explicit TXCmd(TCollection* collection);

  std::string Name;  // lookups by name ignore ASCII case
  int32_t ID = 0;
  std::string ButtonName;  // the GUI button that shows the command
  bool Enable = false;
  bool Visible = false;
  // The kinds of target the command needs.
  bool NeedTargetArrowLine = false;
  bool NeedTargetStretchLine = false;
  bool NeedTargetUnit = false;
  bool NeedTargetPlayableUnit = false;
  bool NeedTargetFriendUnit = false;
  bool NeedTargetEnemyUnit = false;
  bool NeedTargetTerrain = false;
  bool NeedTargetWater = false;
  bool NeedTargetSky = false;
  TStringList NeedTargetClassificationUnits;
  TStringList NeedTargetBaseNameUnits;
  TStringList NeedChildrenBaseNameUnits;
  int32_t ParentIndex = 0;  // place in the command tree
  int32_t Priority = 0;
  bool HasChildren = false;
  std::string Hint;  // multi-line: CR LF after each line
  std::string Description;
  std::string HotKey;
  std::string StateName;  // the state that runs the command
  bool StateRun = false;

  // Every field back to its cleared value.
  void ResetCmd();
  // From a command: every field, the lists by content; anything else
  // changes nothing.
  void Assign(const TPersistent* source) override;
  std::string GetDisplayName() const override { return Name; }

  // Whether the command takes an object as its target, given the target's
  // class definition (nullptr when the target is no game object). False
  // only for a command that needs a playable unit and a target whose
  // MainProperty is disabled or not PlayableObject.
  bool AcceptsTarget(const TXProperties* targetDefinition) const;

  // The command's keys under node (one child of "Cmd"). Each absent key
  // leaves its field as it is; an absent target list is taken from the
  // matching node of sharedLists (the lists of the older layout), which
  // may hold nullptr.
  void LoadFromNode(const TKRTParserStruct& node, const TKRTParserStruct* const sharedLists[3]);
  void SaveToNode(TKRTParserStruct& node) const;
  // Raises EReadError for a truncated record or a list count that the
  // bytes left cannot hold.
  void WriteCmdToStream(TStream& stream) const;
  void ReadCmdFromStream(TStream& stream);
};

// ---------------------------------------------------------------------------
// TXCmds

class TXCmds : public TCollection {
 public:
  ENGINE_CLASS(TXCmds)
  TXCmds();

  // nullptr outside 0..count-1.
  TXCmd* GetCmd(int32_t index) const;
  TXCmd* AddCmd();
  // The first command whose Name equals name (ASCII case ignored), or
  // nullptr; IndexOfCmd gives its index or -1.
  TXCmd* FindCmd(std::string_view name) const;
  int32_t IndexOfCmd(std::string_view name) const;
  // Whether a command of cmd's name is present.
  bool ContainsCmd(const TXCmd* cmd) const;
  // Appends a copy of every command of other whose name is not present
  // yet, in order; the copy of other's default command becomes the
  // default. Commands already present stay as they are. Nothing for
  // nullptr.
  void MergeCmds(const TXCmds* other);

  int32_t DefaultCmdIndex() const { return defaultCmdIndex_; }
  // Only 0..count-1 is taken; other values are ignored.
  void SetDefaultCmdIndex(int32_t index);
  // The command at DefaultCmdIndex, nullptr when that is outside.
  TXCmd* DefaultCmd() const { return GetCmd(defaultCmdIndex_); }

  // From commands: a copy of every command, then the default index.
  void Assign(const TPersistent* source) override;
  // DefaultCmdIndex, the count, then each command. Reading takes the
  // index as stored (unchecked) and replaces the commands only once every
  // one of them has been read; EReadError for a truncated record or a
  // count the bytes left cannot hold.
  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);

 private:
  int32_t defaultCmdIndex_ = 0;
};

// ---------------------------------------------------------------------------
// TXCmdsProperty

// Slot 22. Loading replaces the commands; "DefaultCmd" is taken when it
// names one of the loaded commands, else the index stays.
class TXCmdsProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXCmdsProperty)
  using TXBaseProperty::TXBaseProperty;

  // Owned.
  TXCmds Cmds;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "CmdsProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;
};

}  // namespace engine
