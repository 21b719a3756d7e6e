// Movement presets: how a moving object walks. A preset says how far the
// object may turn on the spot, when it strafes, how fast it may go and which
// frame animations it plays while idle and turning; its speed bands, sorted
// by step length, each add their own turning, interval, acceleration and
// animation settings. Track points and animation cycles look presets up by
// name in the one library of the program.
//
// Sections:
//   TXPresetAnimation     a frame-animation name with its cached index
//   TXTrackPointMoveInfo  one speed band
//   TXTrackPointPreset    one preset with its sorted bands
//   TXTrackPointLibrary   the presets of the preset file
//
// The preset file is a tree document; the root of its first section has
// one child per preset, in order (child names are not used). Every key is
// read only when present: an absent key keeps the field's value. A
// preset's "Items" node holds one child per speed band.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class IXAnimatedObject;
class TKRTParserStruct;
class TXTrackPointPreset;

// ---------------------------------------------------------------------------
// TXPresetAnimation

// A frame-animation name and its index among an actor's animations. The
// index lives in the shared preset or band, not per object: the first
// object that asks fixes it for every object using the preset.
class TXPresetAnimation {
 public:
  const std::string& Name() const { return name_; }
  // Stores the name; the cached index becomes -1.
  void SetName(std::string name);
  // The cached index. While it is below 0 and the name is not empty, the
  // name is looked up among the frame animations of object's actor and the
  // answer stored; an empty or unknown name gives -1, and the next call
  // looks again. Without object the cached value.
  int32_t GetIndex(const IXAnimatedObject* object);

 private:
  std::string name_;
  int32_t index_ = -1;
};

// ---------------------------------------------------------------------------
// TXTrackPointMoveInfo

class TXTrackPointMoveInfo {
 public:
  explicit TXTrackPointMoveInfo(TXTrackPointPreset* preset = nullptr) : preset_(preset) {}

  TXTrackPointPreset* GetPreset() const { return preset_; }
  // The band's place in its preset's sorted list; -1 until sorted.
  int32_t GetIndex() const { return index_; }
  // The next band's MoveStep; +infinity for the last band.
  float GetNextMoveStep() const { return nextMoveStep_; }

  float MoveStep = 0;  // the band's step length; bands sort by it
  float TurnRadius = 0;
  float IntervalMin = 0.5f;
  float IntervalMax = 1.5f;
  float AccelStart = 0;
  float AccelStop = 0;
  float MaxTurnAngle = 70;
  TXPresetAnimation AnimCycle, AnimStart, AnimStop, AnimInc, AnimDec, AnimTLeft, AnimTRight;

  // Reads the band keys; nothing for nullptr.
  void LoadFromParser(const TKRTParserStruct* node);
  // The band after this one in its preset; itself when it is the last one
  // or has no preset.
  TXTrackPointMoveInfo* NextMoveInfo();
  // The band before this one; itself when it is the first or has no preset.
  TXTrackPointMoveInfo* PreviousMoveInfo();

 private:
  friend class TXTrackPointPreset;
  TXTrackPointPreset* preset_;  // not owned: the preset that owns this band
  int32_t index_ = -1;
  float nextMoveStep_ = std::numeric_limits<float>::infinity();
};

// ---------------------------------------------------------------------------
// TXTrackPointPreset

class TXTrackPointPreset {
 public:
  TXTrackPointPreset();
  ~TXTrackPointPreset();
  TXTrackPointPreset(const TXTrackPointPreset&) = delete;
  TXTrackPointPreset& operator=(const TXTrackPointPreset&) = delete;

  std::string Name = "noname";  // lookups ignore ASCII case
  float MaxTurnAngle = 0;
  float MaxStrafeDist = 0;
  float StrafeMoveStep = 0;
  float MinMoveStep = 0;
  float MaxMoveStep = 0;
  bool ZeroStart = false;
  float SlowSpeedDist = 0;
  TXPresetAnimation AnimIdleTurnLeft, AnimIdleTurnRight, AnimIdle, AnimIdleStop, AnimForward, AnimBackward, AnimLeft,
      AnimRight;

  // Frees every band; then, for a node, reads the preset keys, appends one
  // band per child of "Items" and sorts the bands.
  void LoadFromParser(const TKRTParserStruct* node);

  // Appends a band (unsorted: Index -1 until SortMoveInfos).
  TXTrackPointMoveInfo* AddMoveInfo();
  void ClearMoveInfos();
  int MoveInfoCount() const { return int(moveInfos_.size()); }
  bool HasMoveInfos() const { return !moveInfos_.empty(); }
  // nullptr outside 0..Count-1.
  TXTrackPointMoveInfo* GetMoveInfo(int index) const;
  // -1 when the band is not this preset's.
  int IndexOfMoveInfo(const TXTrackPointMoveInfo* info) const;
  // Orders the bands by MoveStep and gives each its Index and NextMoveStep.
  // From the last place down, the band there is exchanged with every band
  // before it that has a larger step; equal steps are never exchanged (the
  // order of equal bands follows from that walk).
  void SortMoveInfos();

 private:
  std::vector<std::unique_ptr<TXTrackPointMoveInfo>> moveInfos_;  // owned
};

// ---------------------------------------------------------------------------
// TXTrackPointLibrary

class TXTrackPointLibrary {
 public:
  TXTrackPointLibrary();
  ~TXTrackPointLibrary();
  TXTrackPointLibrary(const TXTrackPointLibrary&) = delete;
  TXTrackPointLibrary& operator=(const TXTrackPointLibrary&) = delete;

  std::string FileName;  // the file last loaded

  // Remembers the name and loads the file's first section; a missing file
  // or one without sections leaves the library empty.
  void LoadFromFile(const std::string& fileName);
  // Frees every preset; then one preset per child of node, in order.
  void LoadFromParser(const TKRTParserStruct* node);

  // The last preset whose Name equals name ignoring ASCII case, so that of
  // two presets named alike the later one wins; nullptr when none.
  TXTrackPointPreset* FindPreset(std::string_view name) const;
  TXTrackPointPreset* AddPreset();
  void ClearPresets();
  int PresetCount() const { return int(presets_.size()); }
  // nullptr outside 0..Count-1.
  TXTrackPointPreset* GetPreset(int index) const;

 private:
  std::vector<std::unique_ptr<TXTrackPointPreset>> presets_;  // owned
};

}  // namespace engine
