// Decal sets: what a road, path or river strip looks like. A set names the
// decal templates a strip may lay, with rules for their overlap, sideways
// offset, angle, mirroring and frequency, and the turning limits of the
// strip; the strip builder (terrain/decals/decalstrip.h) lays them. Two files
// carry them, both read once with the project's resources and then bound
// to the decal templates by name: the decal-set list (roads) and the river
// decal-set list (rivers with colour-coded subsets, their start and delta
// lists, bridges and the transition decals where two colours meet).
//
// Sections:
//   IXDecalSetProject                   what the sets and the builder ask of the project
//   TXDecalInfo, TXDecalInfoList        one decal rule, a set's rules
//   TXDecalSet, TXDecalSetList          a road definition, the road file
//   TXRiverDecalInfo ... TXRiverDecalSetList   the river file
//
// Ownership: every list owns its items (freed on reload and with the
// list); a set owns its rule lists and end rule. A rule only points at its
// template decal, which belongs to the template collection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/classes/classes.h"
#include "base/files/persistent.h"
#include "content/mapgendata.h"

namespace engine {

class TKRTParserStruct;
class TStream;
class TXDecal;
class TXDecalCollection;
class TXDecalManager;

// ---------------------------------------------------------------------------
// IXDecalSetProject

// The project as the decal sets and the strip builder see it.
class IXDecalSetProject {
 public:
  virtual ~IXDecalSetProject() = default;
  // The resource configuration's decal templates; nullptr when none.
  virtual TXDecalCollection* DecalTemplates() const = 0;
  // The current map's decal manager, which makes the strip's decals;
  // nullptr when there is no map.
  virtual TXDecalManager* MapDecalManager() const = 0;
  // The global map generator's seeded key, stepped by every random number
  // a strip draws; nullptr when there is no generator.
  virtual int64_t* GeneratorKey() = 0;
};

// ---------------------------------------------------------------------------
// TXDecalInfo

// One decal rule. Start and end describe the two joints of the decal along
// the strip: the shifts are sideways offsets, the depths how far a joint
// lies inside the decal from its edge, the angles the joint's angle to the
// decal's axis (degrees); the turn forms are used in bends.
class TXDecalInfo : public TObject {
 public:
  ENGINE_CLASS(TXDecalInfo)
  TXDecalInfo() = default;

  std::string Name;  // the template's name
  // The template found for Name; nullptr until bound or when missing. Not
  // owned.
  TXDecal* Decal = nullptr;
  float StartShift = 0, EndShift = 0;
  float StartDepth = 0, EndDepth = 0;
  float StartTurnShift = 0, EndTurnShift = 0;
  float StartTurnDepth = 0, EndTurnDepth = 0;
  float StartAngle = 0, EndAngle = 0;
  float MaxRandomAngle = 0;  // degrees of wobble on straight stretches
  bool Switch = false;       // may be laid turned by 180 degrees
  float Frequency = 0;       // weight in the random pick

  // The joints as a decal laid mirrored sees them: start and end exchange
  // roles and the shifts change sign.
  float GetStartShift(bool switched) const { return switched ? -EndShift : StartShift; }
  float GetEndShift(bool switched) const { return switched ? -StartShift : EndShift; }
  float GetStartDepth(bool switched) const { return switched ? EndDepth : StartDepth; }
  float GetEndDepth(bool switched) const { return switched ? StartDepth : EndDepth; }
  float GetStartTurnShift(bool switched) const { return switched ? -EndTurnShift : StartTurnShift; }
  float GetEndTurnShift(bool switched) const { return switched ? -StartTurnShift : EndTurnShift; }
  float GetStartTurnDepth(bool switched) const { return switched ? EndTurnDepth : StartTurnDepth; }
  float GetEndTurnDepth(bool switched) const { return switched ? StartTurnDepth : EndTurnDepth; }
  float GetStartAngle(bool switched) const { return switched ? EndAngle : StartAngle; }
  float GetEndAngle(bool switched) const { return switched ? StartAngle : EndAngle; }

  // The fourteen keys from "Name" to "Frequency"; a missing key keeps the
  // value held. nullptr does nothing.
  virtual void LoadFromNode(const TKRTParserStruct* node);
  void SaveToNode(TKRTParserStruct* node) const;
};

// A set's rules. LoadFromNode: nullptr does nothing; else the rules are
// freed and one is appended per child node.
class TXDecalInfoList : public TXOwningList<TXDecalInfo> {
 public:
  ENGINE_PERSISTENT_CLASS(TXDecalInfoList)
  TXDecalInfo* GetInfo(int32_t index) const { return GetItem(index); }
  // A new rule of the list's kind, appended.
  TXDecalInfo* AddInfo();
  void LoadFromNode(const TKRTParserStruct* node);

 protected:
  virtual std::unique_ptr<TXDecalInfo> NewInfo() const { return std::make_unique<TXDecalInfo>(); }
};

// ---------------------------------------------------------------------------
// TXDecalSet, TXDecalSetList

// The largest finite single below the float maximum: the break distance
// of a set that does not break its lines.
inline constexpr float DecalSetNoBreakDist = 3.4e38f;

// One road definition: its rules, its end rule and the strip's limits.
class TXDecalSet : public TObject {
 public:
  ENGINE_CLASS(TXDecalSet)
  TXDecalSet();
  ~TXDecalSet() override;

  std::string Name;
  float CriticalDist = 0;  // how near the end the end rule takes over
  float TurnStep = 0;      // least turn per decal in bends (degrees)
  float MaxTurnStep = 0;   // a bend needing more lays nothing
  float Scale = 1;
  float CircularAngle = 180;
  float BreakLineDist = DecalSetNoBreakDist;  // spacing of jitter points
  float BreakLineShift = 0;                   // their sideways jitter
  float StraightDist = 0;                     // the jitter tapers within this of a point
  float MaxConnectAngle = 0;
  TXDecalInfoList& DecalInfos() const { return *infos_; }
  TXDecalInfo& EndDecalInfo() const { return *endInfo_; }

  // The set's keys, then "DecalInfos" and "EndDecalInfo"; nullptr does
  // nothing.
  void LoadFromNode(const TKRTParserStruct* node);

 private:
  std::unique_ptr<TXDecalInfoList> infos_;  // owned
  std::unique_ptr<TXDecalInfo> endInfo_;    // owned
};

// The road file: "DecalSetList" below the first section's root, one child
// per set.
class TXDecalSetList : public TXOwningList<TXDecalSet> {
 public:
  ENGINE_PERSISTENT_CLASS(TXDecalSetList)

  // The project whose templates the rules are bound to; not owned.
  IXDecalSetProject* Project = nullptr;

  TXDecalSet* GetSet(int32_t index) const { return GetItem(index); }
  TXDecalSet* AddSet();
  // The first set whose Name matches ignoring case; nullptr when none.
  TXDecalSet* FindSet(std::string_view name) const;
  // A missing file changes nothing.
  void LoadFromFile(const std::string& fileName);
  // nullptr does nothing; a document without a first section (also one the
  // reader rejects) leaves the sets as they are. Otherwise the sets are
  // replaced and bound.
  void LoadFromStream(TStream* stream);
  // Binds every rule and end rule to the template of its name; each miss
  // logs "Decal <name> doesn't exist!!!".
  void ResolveDecals();
};

// ---------------------------------------------------------------------------
// River decal sets

// The packed colour meaning "no colour given".
inline constexpr int32_t NoRiverColor = -1;
// Red + 256 Green + 65536 Blue; components outside 0..255 (a damaged file)
// wrap around 32 bits instead of overflowing.
inline int32_t PackRiverColor(int32_t red, int32_t green, int32_t blue) {
  return int32_t(uint32_t(red) + 256u * uint32_t(green) + 65536u * uint32_t(blue));
}

class TXRiverDecalInfo : public TXDecalInfo {
 public:
  ENGINE_CLASS(TXRiverDecalInfo)
};

class TXRiverDecalInfoList : public TXDecalInfoList {
 public:
  ENGINE_PERSISTENT_CLASS(TXRiverDecalInfoList)
  TXRiverDecalInfo* GetInfo(int32_t index) const { return static_cast<TXRiverDecalInfo*>(GetItem(index)); }
  TXRiverDecalInfo* AddInfo() { return static_cast<TXRiverDecalInfo*>(TXDecalInfoList::AddInfo()); }

 protected:
  std::unique_ptr<TXDecalInfo> NewInfo() const override { return std::make_unique<TXRiverDecalInfo>(); }
};

// One river strip definition: its colour on the river map, its rules and
// the rules where it starts from, or flows into, other colours.
class TXRiverDecalSubset : public TObject {
 public:
  ENGINE_CLASS(TXRiverDecalSubset)
  TXRiverDecalSubset() = default;

  std::string Name;
  float CriticalDist = 0, TurnStep = 0, MaxTurnStep = 0;
  float Scale = 1;
  float CircularAngle = 180;
  float MergePointsDistance = 0;
  int32_t RiverColor = NoRiverColor;
  TXRiverDecalInfoList DecalInfos;
  int32_t StartRiverColor = NoRiverColor;
  TXRiverDecalInfoList StartDecalList;
  int32_t DeltaRiverColor = NoRiverColor;
  TXRiverDecalInfoList DeltaDecalList;
  TXBridgePatternFreqs Bridges;

  // nullptr does nothing. "RiverColor" is always set (its missing
  // components read 0); the start and delta colours and lists only when
  // their colour node exists.
  void LoadFromNode(const TKRTParserStruct* node);
};

// A rule for the place where two river colours meet.
class TXTransitionDecalInfo : public TXRiverDecalInfo {
 public:
  ENGINE_CLASS(TXTransitionDecalInfo)
  float Scale = 1;
  int32_t StartRiverColor = 0, EndRiverColor = 0;

  // Name, shifts, depths, angles, "MaxRandomAngle", "Switch", "Scale" and
  // both colours; the turn fields and "Frequency" are not read.
  void LoadFromNode(const TKRTParserStruct* node) override;
};

class TXTransitionDecalSet : public TXOwningList<TXTransitionDecalInfo> {
 public:
  ENGINE_PERSISTENT_CLASS(TXTransitionDecalSet)
  TXTransitionDecalInfo* GetInfo(int32_t index) const { return GetItem(index); }
  TXTransitionDecalInfo* AddInfo();
};

// A named river: its subsets and transition decals.
class TXRiverDecalSet : public TXOwningList<TXRiverDecalSubset> {
 public:
  ENGINE_PERSISTENT_CLASS(TXRiverDecalSet)
  std::string Name;
  TXTransitionDecalSet TransitionDecals;

  TXRiverDecalSubset* GetSubset(int32_t index) const { return GetItem(index); }
  TXRiverDecalSubset* AddSubset();
  // nullptr does nothing; else the subsets and transition decals are freed
  // and read again from "RiverDecalSubsets" and "TransitionDecals".
  void LoadFromNode(const TKRTParserStruct* node);
};

// The river file: "RiverDecalSetList" below the first section's root.
class TXRiverDecalSetList : public TXOwningList<TXRiverDecalSet> {
 public:
  ENGINE_PERSISTENT_CLASS(TXRiverDecalSetList)
  IXDecalSetProject* Project = nullptr;  // not owned

  TXRiverDecalSet* GetSet(int32_t index) const { return GetItem(index); }
  TXRiverDecalSet* AddSet();
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream* stream);
  // Binds the subsets' rule, start and delta lists (logging each miss as
  // the road list does), then the transition decals without a word.
  void ResolveDecals();
};

}  // namespace engine
