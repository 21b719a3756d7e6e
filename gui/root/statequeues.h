// The GUI root's deferred states: names queued to run at the next frame
// step, and states run once their time is up. Both lists hold names only;
// the root runs them (through the function each pass is given), and a
// state that runs may change the list that ran it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Runs the state of that name.
using TXRunStateByName = std::function<void(const std::string& name)>;

// The names of states to run at the next frame step, compared without
// regard to case.
class TXGuiStateQueue {
 public:
  // With unique nothing when the name is queued already.
  void Queue(const std::string& name, bool unique, bool atFront);
  void Remove(const std::string& name);
  void Clear() { entries_.clear(); }
  int32_t Count() const { return int32_t(entries_.size()); }
  int32_t Find(const std::string& name) const;
  // "" outside the list.
  std::string At(int32_t index) const;
  // Runs and removes the queued names in order, names queued meanwhile in
  // the same pass; a name that already ran in this pass waits for the next
  // one (a state that queues itself again never holds up the frame).
  void RunAll(const TXRunStateByName& run);

 private:
  struct Entry {
    std::string Name;
    uint64_t Serial = 0;
  };
  std::vector<Entry> entries_;
  uint64_t serial_ = 0;
};

// A state that runs once its time is up.
struct TDelayTimeExec {
  float Time = 0;  // seconds left
  std::string StateName;
};

// States run after a delay, in the order they were added.
class TXDelayedStates {
 public:
  // With unique the first entry of that name (case ignored) takes the new
  // name and time; else a new entry is appended. The entry's index.
  int32_t Add(const std::string& name, float seconds, bool unique);
  // Nothing for an index outside the list.
  void Delete(int32_t index, bool runFirst, const TXRunStateByName& run);
  // With runAll the entries there now run in list order first (one that a
  // state deletes meanwhile does not run); entries the states added stay.
  void Clear(bool runAll, const TXRunStateByName& run);
  int32_t Count() const { return int32_t(entries_.size()); }
  int32_t Find(const std::string& name) const;
  // Nil outside the list.
  const TDelayTimeExec* Get(int32_t index) const;
  // The entry with the least time left (the first on ties); -1 when none.
  int32_t NextIndex() const;
  // Counts every entry down by dt seconds and runs (and removes) the ones
  // whose time is up. Entries a state adds are counted from the next step;
  // entries it deletes are not visited.
  void CountDown(float dt, const TXRunStateByName& run);

 private:
  struct Entry {
    TDelayTimeExec Exec;
    uint64_t Serial = 0;
  };
  void RemoveBySerial(uint64_t serial);
  std::vector<Entry> entries_;
  uint64_t serial_ = 0;
};

}  // namespace engine
