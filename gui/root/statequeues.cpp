/*
 * Holds two lists of state names, one run on demand in queue order, the other when each entry's
 * delay has passed. The states are run through a callback that may itself change the list, so
 * entries get a growing serial, and after a run they are found again by it, not by index or
 * iterator. An entry stays in its list while its state runs and is removed afterwards.
 */
#include "gui/root/statequeues.h"

#include <algorithm>

#include "base/classes/classes.h"

namespace engine {

// ---------------------------------------------------------------------------
// The state queue

void TXGuiStateQueue::Queue(const std::string& name, bool unique, bool atFront) {
  // A unique name already waiting keeps its place, even when atFront is asked for.
  if (unique && Find(name) >= 0) return;
  Entry entry{name, ++serial_};
  if (atFront)
    entries_.insert(entries_.begin(), std::move(entry));
  else
    entries_.push_back(std::move(entry));
}

void TXGuiStateQueue::Remove(const std::string& name) {
  // Removes every entry of that name, not just the first.
  entries_.erase(
      std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& q) { return SameText(q.Name, name); }),
      entries_.end());
}

int32_t TXGuiStateQueue::Find(const std::string& name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (SameText(entries_[i].Name, name)) return int32_t(i);
  return -1;
}

std::string TXGuiStateQueue::At(int32_t index) const {
  return index >= 0 && size_t(index) < entries_.size() ? entries_[size_t(index)].Name : std::string();
}

void TXGuiStateQueue::RunAll(const TXRunStateByName& run) {
  // Names run in this call; each runs at most once, so a state that queues itself again cannot
  // loop here. With A, B, A queued, A and B run and the second A waits for the next call.
  std::vector<std::string> ran;
  auto hasRun = [&ran](const std::string& name) {
    return std::any_of(ran.begin(), ran.end(), [&](const std::string& r) { return SameText(r, name); });
  };
  for (;;) {
    // The search restarts at the front each time, so a new name that a state queues still runs in
    // this call, and next if it was put at the front.
    auto next = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& q) { return !hasRun(q.Name); });
    if (next == entries_.end()) return;
    // A copy, since the run may move or erase the entry that the iterator points to.
    const Entry entry = *next;
    ran.push_back(entry.Name);
    run(entry.Name);
    // The running state may have changed the queue: the entry goes by its
    // serial.
    auto same =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& q) { return q.Serial == entry.Serial; });
    if (same != entries_.end()) entries_.erase(same);
  }
}

// ---------------------------------------------------------------------------
// Delayed states

int32_t TXDelayedStates::Add(const std::string& name, float seconds, bool unique) {
  if (unique)
    if (const int32_t index = Find(name); index >= 0) {
      // The delay starts afresh, but the entry keeps its place and serial, so the list stays in
      // serial order.
      entries_[size_t(index)].Exec = {seconds, name};
      return index;
    }
  entries_.push_back({{seconds, name}, ++serial_});
  return int32_t(entries_.size()) - 1;
}

void TXDelayedStates::RemoveBySerial(uint64_t serial) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [serial](const Entry& d) { return d.Serial == serial; });
  if (found != entries_.end()) entries_.erase(found);
}

void TXDelayedStates::Delete(int32_t index, bool runFirst, const TXRunStateByName& run) {
  if (index < 0 || size_t(index) >= entries_.size()) return;
  // Copied because the state may shift the indices; the serial still finds the right entry, or
  // none if the state deleted it.
  const Entry entry = entries_[size_t(index)];
  if (runFirst) run(entry.Exec.StateName);
  RemoveBySerial(entry.Serial);
}

void TXDelayedStates::Clear(bool runAll, const TXRunStateByName& run) {
  if (!runAll) {
    entries_.clear();
    return;
  }
  // The entries go afterwards, found again by their serials.
  std::vector<uint64_t> serials;
  // Only the entries present now are run and removed; those that the states add meanwhile have
  // other serials and stay.
  for (const Entry& d : entries_) serials.push_back(d.Serial);
  for (uint64_t serial : serials) {
    auto found =
        std::find_if(entries_.begin(), entries_.end(), [serial](const Entry& d) { return d.Serial == serial; });
    // An earlier state may have deleted this entry, and then it is not run.
    if (found == entries_.end()) continue;
    const std::string name = found->Exec.StateName;
    run(name);
  }
  for (uint64_t serial : serials) RemoveBySerial(serial);
}

int32_t TXDelayedStates::Find(const std::string& name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (SameText(entries_[i].Exec.StateName, name)) return int32_t(i);
  return -1;
}

// The pointer leads into the vector, so it holds only until entries are added or removed; an index
// out of range gives null.
const TDelayTimeExec* TXDelayedStates::Get(int32_t index) const {
  return index >= 0 && size_t(index) < entries_.size() ? &entries_[size_t(index)].Exec : nullptr;
}

int32_t TXDelayedStates::NextIndex() const {
  int32_t best = -1;
  // The strict comparison lets the earliest added win a tie; an empty list gives -1.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (best < 0 || entries_[i].Exec.Time < entries_[size_t(best)].Exec.Time) best = int32_t(i);
  return best;
}

void TXDelayedStates::CountDown(float dt, const TXRunStateByName& run) {
  // From the last entry to the first. Entries only ever join at the end
  // with a larger serial, so the list is in serial order: after a state
  // ran (and may have added or deleted entries) the walk goes on with the
  // last entry older than the one it visited.
  for (size_t i = entries_.size(); i-- > 0;) {
    Entry& entry = entries_[i];
    entry.Exec.Time -= dt;
    // An entry is due at exactly zero too: with dt 0.5, a delay of 0.5 runs now and one of 0.75
    // keeps 0.25.
    if (entry.Exec.Time > 0) continue;
    // Serial and name are copied before the run, after which the reference to the entry may
    // dangle.
    const uint64_t serial = entry.Serial;
    const std::string name = entry.Exec.StateName;
    run(name);
    RemoveBySerial(serial);
    // With serials 1, 2, 3, suppose 2 runs and adds 4: 1, 3, 4 remain, i stays 1 and the loop goes
    // on to serial 1. Had the state deleted 1 as well, i would drop to 0 and end the walk, so 3 is
    // not counted down twice, nor 4 in the call that added it.
    i = std::min(i, entries_.size());
    while (i > 0 && entries_[i - 1].Serial >= serial) --i;
  }
}

}  // namespace engine
