#include "net/record/digest.h"

#include <cstring>

#include "content/animations/animation.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "script/statemachine.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

// FNV-1a, 64 bits.
struct Digest {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
  }
  template <class T>
  void Add(const T& v) {
    Add(&v, sizeof v);
  }
  // The machine's current state: its index, -1 for none, -2 for no machine.
  void AddMachine(const TXStateMachine* machine) {
    int32_t current = -2;
    if (machine) {
      current = -1;
      for (int i = 0; i < machine->GetStateCount(); ++i)
        if (machine->GetStateAt(i) == machine->CurrentState) current = i;
    }
    Add(current);
  }
};

}  // namespace

uint64_t GameStateDigest(const TXPlayers* players, TXSpacePartition* space) {
  Digest d;
  if (space) {
    const TPersistentObjectList& list = space->UniqueGOList();
    for (int32_t i = list.Count() - 1; i > 0; --i) {
      auto* object = dynamic_cast<TXGameObject*>(list[i]);
      if (!object) continue;
      const TVec3f p = object->Position().GetAsAffine();
      d.Add(i);
      d.Add(object->StatesTag);
      d.Add(object->GetAnimationIndex());
      d.Add(object->GetCurrentFrame());
      d.Add(p.x);
      d.Add(p.y);
      d.Add(p.z);
      d.AddMachine(object->GetStateMachine());
    }
  }
  if (players) {
    for (int32_t i = 0; i < players->GetPlayerCount(); ++i) {
      const TXPlayer* player = players->GetPlayerAt(i);
      if (!player) continue;
      d.Add(i);
      d.AddMachine(&player->GlobalStateMachine());
      d.AddMachine(&player->GroupsStateMachine());
      const TXGroups& groups = player->Groups();
      d.Add(groups.GetCount());
      for (int32_t g = 0; g < groups.GetCount(); ++g) {
        const TXGroup* group = groups.GetGroup(g);
        if (!group) continue;
        d.Add(group->GetCountGameObjects());
        d.AddMachine(group->GetStateMachine());
      }
    }
  }
  d.Add(GetAnimationRandomKey());
  return d.value;
}

std::string DigestText(uint64_t digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 0; i < 16; ++i) text[size_t(15 - i)] = kHex[(digest >> (4 * i)) & 15];
  return text;
}

bool ParseDigestText(const std::string& text, uint64_t& digest) {
  if (text.size() != 16) return false;
  uint64_t value = 0;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) return false;
    value = value << 4 | uint64_t(v);
  }
  digest = value;
  return true;
}

}  // namespace engine
