// Object commands: TXCmd, TXCmds, TXCmdsProperty.
#include "content/properties/cmds.h"

#include <utility>

#include "base/files/tree.h"
#include "content/properties/objectproperties.h"
#include "content/properties/propertyio.h"

namespace engine {

using namespace propertyio;

namespace {

// The keys of the three target lists, in field order.
constexpr std::string_view kTargetListKeys[3] = {"NeedTargetClassificationUnits", "NeedTargetBaseNameUnits",
                                                 "NeedChildrenBaseNameUnits"};

// A child of "Cmd" that holds a target list of the older layout, not a
// command.
bool IsTargetListNode(const TKRTParserStruct& node) {
  // TXCmdsProperty::LoadFromParser uses this to pass over such children, which would otherwise
  // each become a command.
  for (std::string_view key : kTargetListKeys)
    if (SameText(node.Name, key)) return true;
  return false;
}

void ReadLines(const TKRTParserStruct* node, TStringList& list) {
  // Clearing comes before the null test, so a missing node gives an empty list and not the old
  // lines. The lines are the values of the children; their names are not used.
  list.Clear();
  if (node)
    for (const TKRTParserStruct* line : node->Children()) list.Add(line->Value);
}

// The bytes of the smallest command record: empty texts and lists.
constexpr int64_t kMinCmdBytes = 4 + 4 + 4 + 11 + 3 * 4 + 4 + 4 + 1 + 4 * 4 + 1;

}  // namespace

// ---------------------------------------------------------------------------
// TXCmd

TXCmd::TXCmd(TCollection* collection) : TCollectionItem(collection) {}

// Sets the same fields that Assign copies to empty, zero or false. The item stays in its
// collection.
void TXCmd::ResetCmd() {
  Name.clear();
  ID = 0;
  ButtonName.clear();
  Enable = Visible = false;
  NeedTargetArrowLine = NeedTargetStretchLine = NeedTargetUnit = NeedTargetPlayableUnit = false;
  NeedTargetFriendUnit = NeedTargetEnemyUnit = NeedTargetTerrain = NeedTargetWater = NeedTargetSky = false;
  NeedTargetClassificationUnits.Clear();
  NeedTargetBaseNameUnits.Clear();
  NeedChildrenBaseNameUnits.Clear();
  ParentIndex = 0;
  Priority = 0;
  HasChildren = false;
  Hint.clear();
  Description.clear();
  HotKey.clear();
  StateName.clear();
  StateRun = false;
}

void TXCmd::Assign(const TPersistent* source) {
  const auto* s = dynamic_cast<const TXCmd*>(source);
  // A null source or one of another class gives a null cast result and is ignored without a sign
  // to the caller.
  if (!s || s == this) return;
  Name = s->Name;
  ID = s->ID;
  ButtonName = s->ButtonName;
  Enable = s->Enable;
  Visible = s->Visible;
  NeedTargetArrowLine = s->NeedTargetArrowLine;
  NeedTargetStretchLine = s->NeedTargetStretchLine;
  NeedTargetUnit = s->NeedTargetUnit;
  NeedTargetPlayableUnit = s->NeedTargetPlayableUnit;
  NeedTargetFriendUnit = s->NeedTargetFriendUnit;
  NeedTargetEnemyUnit = s->NeedTargetEnemyUnit;
  NeedTargetTerrain = s->NeedTargetTerrain;
  NeedTargetWater = s->NeedTargetWater;
  NeedTargetSky = s->NeedTargetSky;
  NeedTargetClassificationUnits.Assign(&s->NeedTargetClassificationUnits);
  NeedTargetBaseNameUnits.Assign(&s->NeedTargetBaseNameUnits);
  NeedChildrenBaseNameUnits.Assign(&s->NeedChildrenBaseNameUnits);
  ParentIndex = s->ParentIndex;
  Priority = s->Priority;
  HasChildren = s->HasChildren;
  Hint = s->Hint;
  Description = s->Description;
  HotKey = s->HotKey;
  StateName = s->StateName;
  StateRun = s->StateRun;
}

// Only the playable requirement is tested; the other NeedTarget flags have no say here. Without a
// definition or without that requirement the answer is true. With it, a target whose main property
// is enabled but whose PlayableObject is false is turned down.
bool TXCmd::AcceptsTarget(const TXProperties* targetDefinition) const {
  if (!targetDefinition || !NeedTargetPlayableUnit) return true;
  const TXMainProperty* main = targetDefinition->MainProperty();
  return TXProperties::IsPropertyEnabled(main) && main->PlayableObject;
}

// The entries of sharedLists stand in the order of kTargetListKeys, and each may be null when the
// "Cmd" node has no such list.
void TXCmd::LoadFromNode(const TKRTParserStruct& node, const TKRTParserStruct* const sharedLists[3]) {
  ReadPresent(node, "Name", Name);
  ReadPresent(node, "ID", ID);
  ReadPresent(node, "ButtonName", ButtonName);
  ReadPresent(node, "Enable", Enable);
  ReadPresent(node, "Visible", Visible);
  ReadPresent(node, "NeedTargetArrowLine", NeedTargetArrowLine);
  ReadPresent(node, "NeedTargetStretchLine", NeedTargetStretchLine);
  ReadPresent(node, "NeedTargetUnit", NeedTargetUnit);
  ReadPresent(node, "NeedTargetPlayableUnit", NeedTargetPlayableUnit);
  ReadPresent(node, "NeedTargetFriendUnit", NeedTargetFriendUnit);
  ReadPresent(node, "NeedTargetEnemyUnit", NeedTargetEnemyUnit);
  ReadPresent(node, "NeedTargetTerrain", NeedTargetTerrain);
  ReadPresent(node, "NeedTargetWater", NeedTargetWater);
  ReadPresent(node, "NeedTargetSky", NeedTargetSky);
  // This order must match kTargetListKeys, because one index picks the key, the shared node and
  // the field.
  TStringList* lists[3] = {&NeedTargetClassificationUnits, &NeedTargetBaseNameUnits, &NeedChildrenBaseNameUnits};
  for (int i = 0; i < 3; ++i) {
    const TKRTParserStruct* own = node.FindPath(kTargetListKeys[i]);
    // A command's own list replaces the shared one and is not merged with it. If the shared list
    // holds A and B, a command that lists C gets only C, one without the key gets A and B, and one
    // with an empty list of its own gets nothing.
    ReadLines(own ? own : sharedLists[i], *lists[i]);
  }
  ReadPresent(node, "ParentIndex", ParentIndex);
  ReadPresent(node, "Priority", Priority);
  ReadPresent(node, "HasChildren", HasChildren);
  // ReadText would return its empty default for a missing key, so the test is what keeps the
  // present text. The closing true must match the one passed to WriteText in SaveToNode.
  if (node.FindPath("Hint")) Hint = node.ReadText("Hint", "", true);
  if (node.FindPath("Description")) Description = node.ReadText("Description", "", true);
  ReadPresent(node, "HotKey", HotKey);
  ReadPresent(node, "StateName", StateName);
  ReadPresent(node, "StateRun", StateRun);
}

void TXCmd::SaveToNode(TKRTParserStruct& node) const {
  WriteKey(node, "Name", Name);
  WriteKey(node, "ID", ID);
  WriteKey(node, "ButtonName", ButtonName);
  WriteKey(node, "Enable", Enable);
  WriteKey(node, "Visible", Visible);
  WriteKey(node, "NeedTargetArrowLine", NeedTargetArrowLine);
  WriteKey(node, "NeedTargetStretchLine", NeedTargetStretchLine);
  WriteKey(node, "NeedTargetUnit", NeedTargetUnit);
  WriteKey(node, "NeedTargetPlayableUnit", NeedTargetPlayableUnit);
  WriteKey(node, "NeedTargetFriendUnit", NeedTargetFriendUnit);
  WriteKey(node, "NeedTargetEnemyUnit", NeedTargetEnemyUnit);
  WriteKey(node, "NeedTargetTerrain", NeedTargetTerrain);
  WriteKey(node, "NeedTargetWater", NeedTargetWater);
  WriteKey(node, "NeedTargetSky", NeedTargetSky);
  // The lists are written inside the command's own node, also when they were loaded from the
  // shared ones. On the next load each command finds its own list first.
  node.WriteStringList(kTargetListKeys[0], &NeedTargetClassificationUnits);
  node.WriteStringList(kTargetListKeys[1], &NeedTargetBaseNameUnits);
  node.WriteStringList(kTargetListKeys[2], &NeedChildrenBaseNameUnits);
  WriteKey(node, "ParentIndex", ParentIndex);
  WriteKey(node, "Priority", Priority);
  WriteKey(node, "HasChildren", HasChildren);
  node.WriteText("Hint", Hint, true);
  node.WriteText("Description", Description, true);
  WriteKey(node, "HotKey", HotKey);
  WriteKey(node, "StateName", StateName);
  WriteKey(node, "StateRun", StateRun);
}

void TXCmd::WriteCmdToStream(TStream& s) const {
  WriteField(s, Name);
  WriteField(s, ID);
  WriteField(s, ButtonName);
  // The eleven flags go out one by one in this order, and ReadCmdFromStream names them in the same
  // order. With empty texts and lists a record comes to the 61 bytes of kMinCmdBytes, so a new
  // field changes that sum too.
  for (bool b : {Enable, Visible, NeedTargetArrowLine, NeedTargetStretchLine, NeedTargetUnit, NeedTargetPlayableUnit,
                 NeedTargetFriendUnit, NeedTargetEnemyUnit, NeedTargetTerrain, NeedTargetWater, NeedTargetSky})
    WriteField(s, b);
  WriteField(s, NeedTargetClassificationUnits);
  WriteField(s, NeedTargetBaseNameUnits);
  WriteField(s, NeedChildrenBaseNameUnits);
  WriteField(s, ParentIndex);
  WriteField(s, Priority);
  WriteField(s, HasChildren);
  WriteField(s, Hint);
  WriteField(s, Description);
  WriteField(s, HotKey);
  WriteField(s, StateName);
  WriteField(s, StateRun);
}

void TXCmd::ReadCmdFromStream(TStream& s) {
  ReadField(s, Name);
  ReadField(s, ID);
  ReadField(s, ButtonName);
  // The list holds pointers so that the values land in the members; a list of plain bools would
  // only fill copies.
  for (bool* b :
       {&Enable, &Visible, &NeedTargetArrowLine, &NeedTargetStretchLine, &NeedTargetUnit, &NeedTargetPlayableUnit,
        &NeedTargetFriendUnit, &NeedTargetEnemyUnit, &NeedTargetTerrain, &NeedTargetWater, &NeedTargetSky})
    ReadField(s, *b);
  ReadField(s, NeedTargetClassificationUnits);
  ReadField(s, NeedTargetBaseNameUnits);
  ReadField(s, NeedChildrenBaseNameUnits);
  ReadField(s, ParentIndex);
  ReadField(s, Priority);
  ReadField(s, HasChildren);
  ReadField(s, Hint);
  ReadField(s, Description);
  ReadField(s, HotKey);
  ReadField(s, StateName);
  ReadField(s, StateRun);
}

// ---------------------------------------------------------------------------
// TXCmds

TXCmds::TXCmds() : TCollection([](TCollection* c) -> TCollectionItem* { return new TXCmd(c); }) {}

TXCmd* TXCmds::GetCmd(int32_t index) const {
  // The cast holds because the factory given to the TCollection constructor makes only TXCmd
  // items.
  return index >= 0 && index < Count() ? static_cast<TXCmd*>(Items(index)) : nullptr;
}

TXCmd* TXCmds::AddCmd() { return static_cast<TXCmd*>(Add()); }

// Gives the first match when names repeat, and -1 when there is none.
int32_t TXCmds::IndexOfCmd(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(GetCmd(i)->Name, name)) return i;
  return -1;
}

// The -1 of a failed search goes through GetCmd, whose range test turns it into nullptr.
TXCmd* TXCmds::FindCmd(std::string_view name) const { return GetCmd(IndexOfCmd(name)); }

// Goes by name and not by address, so another command object with the same name counts as
// contained.
bool TXCmds::ContainsCmd(const TXCmd* cmd) const { return cmd && IndexOfCmd(cmd->Name) >= 0; }

// Appends the commands whose names are not here yet; on a clash the one already present stays
// unchanged. With Move and Stop here, and Stop and Attack in other, only Attack is added, at index
// 2.
void TXCmds::MergeCmds(const TXCmds* other) {
  if (!other || other == this) return;
  const TXCmd* otherDefault = other->DefaultCmd();
  for (int32_t i = 0; i < other->Count(); ++i) {
    const TXCmd* cmd = other->GetCmd(i);
    // The test runs against the growing collection, so a name that occurs twice in other is added
    // once.
    if (ContainsCmd(cmd)) continue;
    AddCmd()->Assign(cmd);
    // The default moves only if the other's default command was itself added. In the example above
    // it becomes 2 if that was Attack, and stays as it was if that was Stop.
    if (cmd == otherDefault) defaultCmdIndex_ = Count() - 1;
  }
}

void TXCmds::SetDefaultCmdIndex(int32_t index) {
  // An index outside the present commands is ignored, so the commands must be in place before the
  // default is set. An empty collection accepts none.
  if (index >= 0 && index < Count()) defaultCmdIndex_ = index;
}

void TXCmds::Assign(const TPersistent* source) {
  if (source == this) return;
  TCollection::Assign(source);
  // The index is copied after the items it refers to. A source that is some other kind of
  // collection leaves it alone.
  if (const auto* s = dynamic_cast<const TXCmds*>(source)) defaultCmdIndex_ = s->defaultCmdIndex_;
}

void TXCmds::WriteToStream(TStream& stream) const {
  // The default index comes ahead of the count and the records, and ReadFromStream relies on that
  // order.
  WriteField(stream, defaultCmdIndex_);
  WriteField(stream, int32_t(Count()));
  for (int32_t i = 0; i < Count(); ++i) GetCmd(i)->WriteCmdToStream(stream);
}

void TXCmds::ReadFromStream(TStream& stream) {
  int32_t defaultIndex = 0;
  ReadField(stream, defaultIndex);
  int32_t count = ReadCount(stream, kMinCmdBytes, "commands");
  // The commands are read into a separate collection, so a read that throws leaves this one with
  // its old commands and default.
  TXCmds read;
  for (int32_t i = 0; i < count; ++i) read.AddCmd()->ReadCmdFromStream(stream);
  // The old commands go and the new ones move over without being copied. The loop takes item 0
  // each time, which keeps their order, and it ends because SetCollection takes the item out of
  // read.
  BeginUpdate();
  Clear();
  while (read.Count() > 0) read.Items(0)->SetCollection(this);
  EndUpdate();
  // Kept in a local until now, so that the old default is not lost before the new commands have
  // arrived.
  defaultCmdIndex_ = defaultIndex;
}

// ---------------------------------------------------------------------------
// TXCmdsProperty

bool TXCmdsProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  Cmds.Clear();
  const TKRTParserStruct* defaultNode = node->FindPath("DefaultCmd");
  // The index is only read here and applied after the commands are loaded. Without the key the 0
  // is never used, as the call below depends on the same node.
  int32_t defaultIndex = defaultNode ? node->ReadInteger("DefaultCmd", Cmds.DefaultCmdIndex()) : 0;
  if (const TKRTParserStruct* list = node->FindPath("Cmd")) {
    const TKRTParserStruct* shared[3];
    // The shared lists are looked up once, directly under "Cmd", and serve all its commands
    // wherever they stand among the children.
    for (int i = 0; i < 3; ++i) shared[i] = list->FindPath(kTargetListKeys[i]);
    for (const TKRTParserStruct* child : list->Children())
      if (!IsTargetListNode(*child)) Cmds.AddCmd()->LoadFromNode(*child, shared);
  }
  // Must follow the loop: right after Clear there are no commands, and SetDefaultCmdIndex would
  // drop the index.
  if (defaultNode) Cmds.SetDefaultCmdIndex(defaultIndex);
  return true;
}

bool TXCmdsProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "DefaultCmd", Cmds.DefaultCmdIndex());
  TKRTParserStruct* list = node->ForcePath("Cmd");
  // All commands use the path "*", so the node name tells neither index nor command; loading takes
  // them in the order of the children.
  for (int32_t i = 0; i < Cmds.Count(); ++i) Cmds.GetCmd(i)->SaveToNode(*list->ForcePath("*"));
  return true;
}

void TXCmdsProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  // The default index travels with the commands, since TXCmds::Assign copies both.
  if (const auto* s = SourceOfClass<TXCmdsProperty>(source)) Cmds.Assign(&s->Cmds);
}

bool TXCmdsProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXCmdsProperty>(source);
  if (!s) return false;
  Cmds.Assign(&s->Cmds);
  return true;
}

void TXCmdsProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  Cmds.WriteToStream(*stream);
}

void TXCmdsProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  // The base part has been replaced by the time this runs, so only the commands keep their old
  // state if reading them fails.
  Cmds.ReadFromStream(*stream);
}

}  // namespace engine
