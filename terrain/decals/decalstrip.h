// The decal strip builder: turns a polyline on the ground (a road or path
// through waypoints) into a chain of ground decals chosen from a decal set.
// It thins the polyline and roughens it with jitter points, then walks it
// segment by segment, each new decal starting where the previous one ends,
// turning gradually in bends, wobbling randomly on straight stretches and
// capping the chain with the set's end decal. For every point of the
// polyline it records which decal, rule and mirroring lie there, for the
// map and castle generators.
//
// Every random number comes from the seeded generator key (the project's
// map generator key, else the manager's own), so the same key lays the
// same strip bit for bit.
//
// Sections: TXDecalSetManager
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/files/persistent.h"
#include "base/files/typedlists.h"
#include "terrain/decals/decalsets.h"

namespace engine {

class TXDecal;

// ---------------------------------------------------------------------------
// TXDecalSetManager

class TXDecalSetManager : public TObject {
 public:
  ENGINE_CLASS(TXDecalSetManager)
  // Runaway bound: a segment may lay at most this many decals per unit of
  // its length (8 pi).
  static constexpr double MaxDecalsPerUnit = 25.132741228718345908;
  // Jitter points one segment may receive.
  static constexpr int32_t MaxBreakPoints = 1024;

  TXDecalSetManager();
  ~TXDecalSetManager() override;
  TXDecalSetManager(const TXDecalSetManager&) = delete;
  TXDecalSetManager& operator=(const TXDecalSetManager&) = delete;

  // --- Links
  IXDecalSetProject* Project() const { return project_; }
  // Also the project of both set lists.
  void SetProject(IXDecalSetProject* project);

  // --- The sets (owned)
  TXDecalSetList& DecalSetList() const { return *decalSets_; }
  TXRiverDecalSetList& RiverDecalSetList() const { return *riverSets_; }

  // --- State kept between strips
  TXDecalInfo* PrevDecalInfo = nullptr;  // the rule of the last decal laid; not owned
  bool NeedRotate = false;               // the strip is in a bend
  // The key stepped when the project has no generator key: at creation a
  // random number below 2147483647.
  int64_t RandKey = 0;

  // --- Output of the last strip, one entry per point of its polyline:
  // the decal there (not owned), its rule and 1 when it was laid mirrored.
  TPersistentObjectList DecalList;
  TPersistentObjectList DecalInfoList;
  TIntegerList SwitchedList;

  // --- Random numbers from the seeded key
  float NextRandom();
  // Trunc(NextRandom x n).
  int32_t RandomInt(int32_t n);
  // A rule of the set by weight (uniform when every weight is 0), moved
  // to the first rule with a template when the pick has none; nullptr when
  // no rule has one.
  TXDecalInfo* PickDecalInfo(const TXDecalSet& set);

  // Inserts jitter points between the points, at most MaxBreakPoints per
  // segment, spaced about Scale x BreakLineDist and shifted sideways by up
  // to BreakLineShift x Scale (less within StraightDist of either end).
  // Nothing when Scale x BreakLineDist is not above 0.
  void BreakLine(const TXDecalSet& set, TAffineVectorList& points);

  // Lays one strip of the set named setName along points (changed in place:
  // thinned and broken). prevInfo and prevDecal, both given, continue a
  // strip from that decal (switched: laid mirrored). Unknown sets, sets
  // without rules and fewer than two distinct points lay nothing and leave
  // the output as it was.
  void LayStrip(std::string_view setName, TAffineVectorList& points, bool switched, TXDecalInfo* prevInfo = nullptr,
                TXDecal* prevDecal = nullptr);

 private:
  int64_t& Key();

  IXDecalSetProject* project_ = nullptr;  // not owned
  std::unique_ptr<TXDecalSetList> decalSets_;
  std::unique_ptr<TXRiverDecalSetList> riverSets_;
};

}  // namespace engine
