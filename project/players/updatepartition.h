// A player's update partition: its ordered list of game objects, and the
// scheduler that runs the state machines of objects the scene did not
// progress. Objects are grouped into sections by their state-machine
// interval; each section walks its objects from the last to the first in
// slices of at most SliceSize a frame, handing each the game time summed
// since the section's last processing frame.
//
// Ownership: the partition owns its sections; objects are references (the
// player frees them). Each object's ProgressSection names the section that
// lists it, and the two are kept in step. An object in one of the
// partition's sections is in its list; one in the list without a section
// (its section deleted or cleared) is rare, and while there may be such an
// object a look-up searches the list instead of asking the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"

namespace engine {

class TXGameObject;
class TXPlayer;
class TXProgressPartition;

// The section key of an object: its StateMachineInterval when its machine
// is enabled and progresses (always, or while Active); else 0.
int32_t ProgressSectionKey(const TXGameObject* object);

// ---------------------------------------------------------------------------
// TXProgressSection

class TXProgressSection : public TObject {
 public:
  ENGINE_CLASS(TXProgressSection)
  static constexpr int32_t SliceSize = 1000;

  TXProgressSection(TXProgressPartition* partition, int32_t interval) : partition_(partition), interval_(interval) {}
  // Every object's section reference is cleared.
  ~TXProgressSection() override;
  TXProgressSection(const TXProgressSection&) = delete;
  TXProgressSection& operator=(const TXProgressSection&) = delete;

  int32_t Interval() const { return interval_; }
  TXProgressPartition* Partition() const { return partition_; }
  int32_t GetCount() const { return int32_t(objects_.size()); }
  TXGameObject* GetObjectAt(int32_t index) const;
  // Out of its former section first; appended; its reference := this.
  void Add(TXGameObject* object);
  void Remove(TXGameObject* object);
  void RemoveAt(int32_t index);
  void Clear();

  // The scheduling state, read by tests and benchmarks.
  float Accumulator() const { return accumulator_; }
  int32_t Cursor() const { return cursor_; }
  const TKRTProgressTimes& Times() const { return times_; }

  // Nothing for an interval of 0 or below. Else the accumulator grows;
  // once it passes 1 a pass starts at the last object and each frame
  // progresses up to SliceSize objects down to the first.
  void ProgressFrame(const TKRTProgressTimes& times, double factor);

 private:
  void ProgressObject(TXGameObject* object);

  TXProgressPartition* partition_;      // the owner; not owned
  int32_t interval_;                    // the key, ms
  std::vector<TXGameObject*> objects_;  // not owned
  float accumulator_ = 0;
  TKRTProgressTimes times_;  // deltaTime summed since the last processing frame, latest newTime
  int32_t cursor_ = 0;       // objects below it wait in the current pass; 0: no pass
};

// ---------------------------------------------------------------------------
// TXProgressPartition

class TXProgressPartition : public TObject {
 public:
  ENGINE_CLASS(TXProgressPartition)
  explicit TXProgressPartition(TXPlayer* player) : player_(player) {}
  ~TXProgressPartition() override;
  TXProgressPartition(const TXProgressPartition&) = delete;
  TXProgressPartition& operator=(const TXProgressPartition&) = delete;

  TXPlayer* Player() const { return player_; }
  bool UpdateSection = true;          // one-shot request to re-sort objects into sections
  bool AutoClearSection = true;       // empty sections go every AutoClearInterval ms
  int32_t AutoClearInterval = 60000;  // ms of game time
  float AutoClearAccumulator = 0;

  // --- The objects
  int32_t GetGameObjectCount() const { return int32_t(objects_.size()); }
  TXGameObject* GetGameObjectAt(int32_t index) const;
  int32_t IndexOfGameObject(const TXGameObject* object) const;
  TXGameObject* FindGameObjectByCustomName(const std::string& name) const;
  void ReserveObjects(int32_t count);
  // Out of another player's partition first; into the section of its key
  // (made when missing); appended unless listed. Gives its index.
  int32_t AddGameObject(TXGameObject* object);
  void RemoveGameObjectAt(int32_t index);
  void RemoveGameObject(TXGameObject* object);

  // --- The sections
  int32_t GetSectionCount() const { return int32_t(sections_.size()); }
  TXProgressSection* GetSectionAt(int32_t index) const;
  TXProgressSection* FindSection(int32_t key) const;
  TXProgressSection* CreateSection(int32_t key);
  TXProgressSection* GetOrCreateSection(int32_t key);
  void DeleteSection(int32_t index);
  void RemoveEmptySections();
  // Every section, then the objects list (objects are not freed).
  void Clear();

  // The auto-clear step, then every section from the last to the first;
  // factor is the game clock's interval factor.
  void ProgressFrame(const TKRTProgressTimes& times, double factor);

 private:
  friend class TXProgressSection;

  TXPlayer* player_;                                          // the owner; not owned
  std::vector<std::unique_ptr<TXProgressSection>> sections_;  // owned
  std::vector<TXGameObject*> objects_;                        // not owned
  // Set when a section let go of an object the list may still hold; until
  // the list is cleared, only a search tells whether an object is listed.
  bool mayListWithoutSection_ = false;
  bool removingObject_ = false;  // RemoveGameObjectAt is taking an object out of its section
};

}  // namespace engine
