// Decal sets: the tree forms of rules, road sets and river sets, the two
// list files and the binding of rules to decal templates.
//
// Sections:
//   helpers
//   TXDecalInfo / TXDecalInfoList
//   TXDecalSet / TXDecalSetList
//   river decal sets
#include "terrain/decals/decalsets.h"

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "terrain/decals/decalmanager.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// Helpers

void ReadKey(const TKRTParserStruct& node, std::string_view key, float& value) { value = node.ReadSingle(key, value); }
void ReadKey(const TKRTParserStruct& node, std::string_view key, std::string& value) {
  // The value already held is passed as the default, so a field whose key is missing keeps it: a
  // new set without "Scale" stays at 1, one without "CircularAngle" at 180.
  value = node.ReadString(key, value);
}
void ReadKey(const TKRTParserStruct& node, std::string_view key, bool& value) { value = node.ReadBoolean(key, value); }

// "<path>.Red", "<path>.Green", "<path>.Blue" packed; a missing component
// reads 0.
int32_t ReadRiverColor(const TKRTParserStruct& node, const std::string& path) {
  // Red 10, Green 2, Blue 1 pack to 10 + 512 + 65536 = 66058. A node missing altogether gives 0,
  // which is black and not NoRiverColor (-1), so a caller that must tell the two apart has to look
  // for the node first.
  return PackRiverColor(node.ReadInteger(path + ".Red", 0), node.ReadInteger(path + ".Green", 0),
                        node.ReadInteger(path + ".Blue", 0));
}

// The first section's root of the document in stream; nullptr when the
// document has none (also when the reader rejects it).
const TKRTParserStruct* FirstSection(TKRTParserEx& doc, TStream* stream) {
  doc.LoadFromStream(stream);
  // The document is the caller's, so that the node handed back can still be walked after this
  // returns; keep doc alive for as long as the node is used.
  return doc.SectionCount() > 0 ? doc.GetSection(0) : nullptr;
}

// Binds one rule; a miss is logged when log is set.
void Bind(TXDecalInfo& info, const TXDecalCollection* templates, bool log) {
  // Assigned on a miss too, so a rule bound earlier drops its old pointer instead of keeping a
  // template that may be gone. Without a collection every rule ends up unbound.
  info.Decal = templates ? templates->FindTemplateDecal(info.Name) : nullptr;
  if (!info.Decal && log) LogNormal("Decal " + info.Name + " doesn't exist!!!");
}

void BindList(const TXDecalInfoList& list, const TXDecalCollection* templates) {
  // The const covers the list only: GetInfo hands out a plain pointer, so the rules' Decal can be
  // set through it.
  for (int32_t i = 0; i < list.Count(); ++i) Bind(*list.GetInfo(i), templates, true);
}

TXDecalCollection* TemplatesOf(const IXDecalSetProject* project) {
  return project ? project->DecalTemplates() : nullptr;
}

// Both set lists: the file's first section, the sets under the list's key,
// then each set's rules bound to their templates. A missing file or an
// empty stream leaves the list as it was.
template <class List>
void LoadSetList(List& list, TStream* stream, const char* key) {
  if (!stream) return;
  TKRTParserEx doc;
  const TKRTParserStruct* root = FirstSection(doc, stream);
  if (!root) return;
  // Cleared only once a root is known, which is what lets a rejected document leave the old sets
  // standing. From here on, pointers to the former sets and their rules are dead.
  list.Clear();
  // A document that has a section but lacks the key gets this far, so it leaves the list empty
  // rather than unchanged.
  if (const TKRTParserStruct* sets = root->FindPath(key))
    for (const TKRTParserStruct* child : sets->Children()) list.AddSet()->LoadFromNode(child);
  // Binding comes last because it looks templates up by the names just read, and the new rules
  // start with a null Decal.
  list.ResolveDecals();
}

template <class List>
void LoadSetListFile(List& list, const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  // The stream lives only for this call; the sets copy their values out of the document, so
  // nothing needs it afterwards.
  std::unique_ptr<TStream> stream = CreateFileStream(fileName);
  list.LoadFromStream(stream.get());
}

}  // namespace

// ---------------------------------------------------------------------------
// TXDecalInfo / TXDecalInfoList

void TXDecalInfo::LoadFromNode(const TKRTParserStruct* node) {
  // Callers pass the result of FindPath straight in, so nullptr is the ordinary case of an
  // optional node.
  if (!node) return;
  // The type of the field picks the ReadKey overload. Only Name is read for the template; Decal
  // stays as it was until the owning list's ResolveDecals runs.
  ReadKey(*node, "Name", Name);
  ReadKey(*node, "StartShift", StartShift);
  ReadKey(*node, "EndShift", EndShift);
  ReadKey(*node, "StartDepth", StartDepth);
  ReadKey(*node, "EndDepth", EndDepth);
  ReadKey(*node, "StartTurnShift", StartTurnShift);
  ReadKey(*node, "EndTurnShift", EndTurnShift);
  ReadKey(*node, "StartTurnDepth", StartTurnDepth);
  ReadKey(*node, "EndTurnDepth", EndTurnDepth);
  ReadKey(*node, "StartAngle", StartAngle);
  ReadKey(*node, "EndAngle", EndAngle);
  ReadKey(*node, "MaxRandomAngle", MaxRandomAngle);
  ReadKey(*node, "Switch", Switch);
  ReadKey(*node, "Frequency", Frequency);
}

// Writes the same fourteen keys that LoadFromNode reads, so a key added or renamed in one must
// change in the other. Decal is left out, since it is found again from Name.
void TXDecalInfo::SaveToNode(TKRTParserStruct* node) const {
  if (!node) return;
  node->WriteString("Name", Name);
  node->WriteSingle("StartShift", StartShift);
  node->WriteSingle("EndShift", EndShift);
  node->WriteSingle("StartDepth", StartDepth);
  node->WriteSingle("EndDepth", EndDepth);
  node->WriteSingle("StartTurnShift", StartTurnShift);
  node->WriteSingle("EndTurnShift", EndTurnShift);
  node->WriteSingle("StartTurnDepth", StartTurnDepth);
  node->WriteSingle("EndTurnDepth", EndTurnDepth);
  node->WriteSingle("StartAngle", StartAngle);
  node->WriteSingle("EndAngle", EndAngle);
  node->WriteSingle("MaxRandomAngle", MaxRandomAngle);
  node->WriteBoolean("Switch", Switch);
  node->WriteSingle("Frequency", Frequency);
}

TXDecalInfo* TXDecalInfoList::AddInfo() {
  // NewInfo is virtual, so a river list gets TXRiverDecalInfo objects here; the static_casts in
  // TXRiverDecalInfoList rely on that. The release hands ownership to the list.
  TXDecalInfo* info = NewInfo().release();
  Add(info);
  return info;
}

void TXDecalInfoList::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  // Comes after the null check, so a missing node keeps the rules held, while a node without
  // children empties the list.
  Clear();
  for (const TKRTParserStruct* child : node->Children()) AddInfo()->LoadFromNode(child);
}

// ---------------------------------------------------------------------------
// TXDecalSet / TXDecalSetList

TXDecalSet::TXDecalSet() : infos_(std::make_unique<TXDecalInfoList>()), endInfo_(std::make_unique<TXDecalInfo>()) {}

TXDecalSet::~TXDecalSet() = default;

void TXDecalSet::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  ReadKey(*node, "Name", Name);
  ReadKey(*node, "CriticalDist", CriticalDist);
  ReadKey(*node, "TurnStep", TurnStep);
  ReadKey(*node, "MaxTurnStep", MaxTurnStep);
  ReadKey(*node, "Scale", Scale);
  ReadKey(*node, "CircularAngle", CircularAngle);
  ReadKey(*node, "BreakLineDist", BreakLineDist);
  ReadKey(*node, "BreakLineShift", BreakLineShift);
  ReadKey(*node, "StraightDist", StraightDist);
  ReadKey(*node, "MaxConnectAngle", MaxConnectAngle);
  // Both loaders take nullptr, so a set without these nodes keeps its present rules and end rule;
  // for a newly added set that means no rules and a default end rule.
  infos_->LoadFromNode(node->FindPath("DecalInfos"));
  endInfo_->LoadFromNode(node->FindPath("EndDecalInfo"));
}

TXDecalSet* TXDecalSetList::AddSet() {
  // The list owns the set; the returned pointer is valid until the list is cleared or freed.
  auto* set = new TXDecalSet;
  Add(set);
  return set;
}

TXDecalSet* TXDecalSetList::FindSet(std::string_view name) const {
  // With duplicate names the earliest set in file order wins, and the later ones cannot be reached
  // by name.
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(GetSet(i)->Name, name)) return GetSet(i);
  return nullptr;
}

void TXDecalSetList::LoadFromFile(const std::string& fileName) { LoadSetListFile(*this, fileName); }

void TXDecalSetList::LoadFromStream(TStream* stream) { LoadSetList(*this, stream, "DecalSetList"); }

// Project must be set before loading, because loading ends with this call and without a project
// every rule is left unbound and logged. Call it again after the template collection is reloaded:
// that frees the template decals the rules point at.
void TXDecalSetList::ResolveDecals() {
  const TXDecalCollection* templates = TemplatesOf(Project);
  for (int32_t i = 0; i < Count(); ++i) {
    BindList(GetSet(i)->DecalInfos(), templates);
    // The end rule is made with the set, so it is looked up even when the file had no
    // "EndDecalInfo".
    Bind(GetSet(i)->EndDecalInfo(), templates, true);
  }
}

// ---------------------------------------------------------------------------
// River decal sets

void TXRiverDecalSubset::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  ReadKey(*node, "Name", Name);
  ReadKey(*node, "CriticalDist", CriticalDist);
  ReadKey(*node, "TurnStep", TurnStep);
  ReadKey(*node, "MaxTurnStep", MaxTurnStep);
  ReadKey(*node, "Scale", Scale);
  ReadKey(*node, "CircularAngle", CircularAngle);
  ReadKey(*node, "MergePointsDistance", MergePointsDistance);
  // Unlike the ReadKey fields, the colour held is always replaced, so NoRiverColor does not
  // survive loading here.
  RiverColor = ReadRiverColor(*node, "RiverColor");
  DecalInfos.LoadFromNode(node->FindPath("DecalInfos"));
  // The node is tested first because ReadRiverColor would turn a missing colour into 0, a valid
  // colour, and lose NoRiverColor. The list hangs on the same test: a "StartDecalList" without a
  // "StartRiverColor" is ignored.
  if (node->FindPath("StartRiverColor")) {
    StartRiverColor = ReadRiverColor(*node, "StartRiverColor");
    StartDecalList.LoadFromNode(node->FindPath("StartDecalList"));
  }
  // Same rule as for the start colour: without the node, both the delta colour and its list stay
  // as they were.
  if (node->FindPath("DeltaRiverColor")) {
    DeltaRiverColor = ReadRiverColor(*node, "DeltaRiverColor");
    DeltaDecalList.LoadFromNode(node->FindPath("DeltaDecalList"));
  }
  Bridges.LoadFromNode(node->FindPath("Bridges"));
}

// Replaces the base reader without calling it, so the turn fields and Frequency stay at their
// initial 0.
void TXTransitionDecalInfo::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  ReadKey(*node, "Name", Name);
  ReadKey(*node, "StartShift", StartShift);
  ReadKey(*node, "EndShift", EndShift);
  ReadKey(*node, "StartDepth", StartDepth);
  ReadKey(*node, "EndDepth", EndDepth);
  ReadKey(*node, "StartAngle", StartAngle);
  ReadKey(*node, "EndAngle", EndAngle);
  ReadKey(*node, "MaxRandomAngle", MaxRandomAngle);
  ReadKey(*node, "Switch", Switch);
  ReadKey(*node, "Scale", Scale);
  StartRiverColor = ReadRiverColor(*node, "StartRiverColor");
  EndRiverColor = ReadRiverColor(*node, "EndRiverColor");
}

TXTransitionDecalInfo* TXTransitionDecalSet::AddInfo() {
  auto* info = new TXTransitionDecalInfo;
  Add(info);
  return info;
}

TXRiverDecalSubset* TXRiverDecalSet::AddSubset() {
  auto* subset = new TXRiverDecalSubset;
  Add(subset);
  return subset;
}

void TXRiverDecalSet::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  // The set is itself the list of subsets, so this frees those but not TransitionDecals, which is
  // a separate list and is cleared on its own below. Both are emptied even when their nodes are
  // missing.
  Clear();
  ReadKey(*node, "Name", Name);
  if (const TKRTParserStruct* subsets = node->FindPath("RiverDecalSubsets"))
    for (const TKRTParserStruct* child : subsets->Children()) AddSubset()->LoadFromNode(child);
  TransitionDecals.Clear();
  if (const TKRTParserStruct* transitions = node->FindPath("TransitionDecals"))
    for (const TKRTParserStruct* child : transitions->Children()) TransitionDecals.AddInfo()->LoadFromNode(child);
}

TXRiverDecalSet* TXRiverDecalSetList::AddSet() {
  auto* set = new TXRiverDecalSet;
  Add(set);
  return set;
}

void TXRiverDecalSetList::LoadFromFile(const std::string& fileName) { LoadSetListFile(*this, fileName); }

void TXRiverDecalSetList::LoadFromStream(TStream* stream) { LoadSetList(*this, stream, "RiverDecalSetList"); }

void TXRiverDecalSetList::ResolveDecals() {
  const TXDecalCollection* templates = TemplatesOf(Project);
  for (int32_t i = 0; i < Count(); ++i) {
    // As in BindList, const stops at the set, and the rules reached through it can still be bound.
    const TXRiverDecalSet& set = *GetSet(i);
    for (int32_t j = 0; j < set.Count(); ++j) {
      const TXRiverDecalSubset& subset = *set.GetSubset(j);
      BindList(subset.DecalInfos, templates);
      // Empty for a subset that gave no start colour, so nothing is looked up or logged for it;
      // the delta list behaves alike.
      BindList(subset.StartDecalList, templates);
      BindList(subset.DeltaDecalList, templates);
    }
    // Logging is off here, so a null Decal is the only sign that a transition template was not
    // found.
    for (int32_t j = 0; j < set.TransitionDecals.Count(); ++j) Bind(*set.TransitionDecals.GetInfo(j), templates, false);
  }
}

}  // namespace engine
