#include "net/record/digest.h"

#include <cstring>

#include "base/classes/format.h"
#include "content/animations/animation.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "script/statemachine.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

// The machine's current state: its index, -1 for none, -2 for no machine.
int32_t CurrentStateOf(const TXStateMachine* machine) {
  if (!machine) return -2;
  for (int i = 0; i < machine->GetStateCount(); ++i)
    if (machine->GetStateAt(i) == machine->CurrentState) return i;
  return -1;
}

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
  void Object(int32_t id, const TXGameObject& object) {
    const TVec3f p = object.Position().GetAsAffine();
    Add(id);
    Add(object.StatesTag);
    Add(object.GetAnimationIndex());
    Add(object.GetCurrentFrame());
    Add(p.x);
    Add(p.y);
    Add(p.z);
    Add(CurrentStateOf(object.GetStateMachine()));
  }
  void Player(int32_t index, const TXPlayer& player) {
    Add(index);
    Add(CurrentStateOf(&player.GlobalStateMachine()));
    Add(CurrentStateOf(&player.GroupsStateMachine()));
    Add(player.Groups().GetCount());
  }
  void Group(int32_t, const TXGroup& group) {
    Add(group.GetCountGameObjects());
    Add(CurrentStateOf(group.GetStateMachine()));
  }
  void Seed(int32_t seed) { Add(seed); }
};

// The same values as text, a line a part.
struct Dump {
  std::string text;
  void Object(int32_t id, const TXGameObject& object) {
    const TVec3f p = object.Position().GetAsAffine();
    text += Format("object %d %s %s: tag %d, animation %d, frame %d, at %s %s %s, state %d\n", int(id),
                   object.GetBaseName().c_str(), object.GetCustomName().c_str(), int(object.StatesTag),
                   int(object.GetAnimationIndex()), int(object.GetCurrentFrame()), FloatBits(p.x).c_str(),
                   FloatBits(p.y).c_str(), FloatBits(p.z).c_str(), int(CurrentStateOf(object.GetStateMachine())));
  }
  void Player(int32_t index, const TXPlayer& player) {
    text += Format("player %d %s: states %d %d, %d groups\n", int(index), player.PlayerName.c_str(),
                   int(CurrentStateOf(&player.GlobalStateMachine())), int(CurrentStateOf(&player.GroupsStateMachine())),
                   int(player.Groups().GetCount()));
  }
  void Group(int32_t index, const TXGroup& group) {
    text += Format("  group %d: %d members, state %d\n", int(index), int(group.GetCountGameObjects()),
                   int(CurrentStateOf(group.GetStateMachine())));
  }
  void Seed(int32_t seed) { text += Format("seed %d\n", int(seed)); }
  // The value and its bits: copies that part by a rounding show it.
  static std::string FloatBits(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return Format("%.4f(%x)", double(v), bits);
  }
};

template <class Sink>
void WalkGameState(Sink& sink, const TXPlayers* players, TXSpacePartition* space) {
  if (space) {
    const TPersistentObjectList& list = space->UniqueGOList();
    for (int32_t i = list.Count() - 1; i > 0; --i)
      if (auto* object = dynamic_cast<TXGameObject*>(list[i])) sink.Object(i, *object);
  }
  if (players) {
    for (int32_t i = 0; i < players->GetPlayerCount(); ++i) {
      const TXPlayer* player = players->GetPlayerAt(i);
      if (!player) continue;
      sink.Player(i, *player);
      const TXGroups& groups = player->Groups();
      for (int32_t g = 0; g < groups.GetCount(); ++g)
        if (const TXGroup* group = groups.GetGroup(g)) sink.Group(g, *group);
    }
  }
  sink.Seed(GetAnimationRandomKey());
}

}  // namespace

uint64_t GameStateDigest(const TXPlayers* players, TXSpacePartition* space) {
  Digest d;
  WalkGameState(d, players, space);
  return d.value;
}

std::string GameStateDump(const TXPlayers* players, TXSpacePartition* space) {
  Dump dump;
  WalkGameState(dump, players, space);
  return dump.text;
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
