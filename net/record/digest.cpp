#include "net/record/digest.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "base/classes/format.h"
#include "content/animations/animation.h"
#include "objects/gameobject.h"
#include "objects/world/worldobject.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"
#include "script/varstack.h"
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

// What a variable's value names. Scripts keep handles of engine objects in
// variables, and each process numbers its handles in its own order (a
// replay's program registers other objects before the game's than the
// playing program did), so a value that is the handle of a live object
// counts as what it names: a world game object by its unique id, which
// every copy gives alike, any other object by its class; a handle given out
// earlier whose object is gone counts as such, without its number. Any
// other value counts as its text.
struct NamedObject {
  enum Kind : int32_t { kNone, kWorldObject, kOther, kFreed } kind = kNone;
  int32_t uniqueId = 0;
  const char* className = "";
};

NamedObject NamedBy(const std::string& value, const TXSpacePartition* space) {
  int64_t number = 0;
  const char* end = value.data() + value.size();
  const auto [at, error] = std::from_chars(value.data(), end, number);
  if (error != std::errc() || at != end || number < TScriptHandleRegistry::kFirstHandle || number > INT32_MAX)
    return {};
  TObject* object = FindScriptObject(ScriptObjectHandle(number));
  if (!object)
    return ScriptHandles().WasGivenOut(ScriptObjectHandle(number)) ? NamedObject{NamedObject::kFreed} : NamedObject{};
  auto* world = dynamic_cast<IXWorldObject*>(object);
  auto* scene = dynamic_cast<TKRTBaseSceneObject*>(object);
  if (world && scene && space && world->UniqueId > 0 && space->GetObjectByUniqueId(world->UniqueId) == scene)
    return {NamedObject::kWorldObject, world->UniqueId, object->ClassName()};
  return {NamedObject::kOther, 0, object->ClassName()};
}

// Calls each(variable, named) for every variable of the machine, none for
// no machine. Life and every other value the game's scripts keep is such a
// variable.
template <class Each>
void ForEachVariable(const TXStateMachine* machine, const TXSpacePartition* space, Each&& each) {
  if (!machine) return;
  for (const TXStateMachineStackItem& item : machine->Variables->Items) each(item, NamedBy(item.Value, space));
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
  // A text with its length, so that no two lists of texts run together.
  void AddText(std::string_view text) {
    Add(uint32_t(text.size()));
    Add(text.data(), text.size());
  }
  void Variables(const TXStateMachine* machine) {
    Add(machine ? machine->GetVarsCount() : -1);
    ForEachVariable(machine, space, [this](const TXStateMachineStackItem& item, const NamedObject& named) {
      AddText(item.Name);
      Add(named.kind);
      if (named.kind == NamedObject::kNone) AddText(item.Value);
      if (named.kind == NamedObject::kWorldObject) Add(named.uniqueId);
      if (named.kind == NamedObject::kOther) AddText(named.className);
    });
  }
  const TXSpacePartition* space = nullptr;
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
    Variables(object.GetStateMachine());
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
    Variables(group.GetStateMachine());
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
    Variables(object.GetStateMachine());
  }
  void Variables(const TXStateMachine* machine) {
    ForEachVariable(machine, space, [this](const TXStateMachineStackItem& item, const NamedObject& named) {
      if (named.kind == NamedObject::kNone) text += Format("    %s=%s\n", item.Name.c_str(), item.Value.c_str());
      if (named.kind == NamedObject::kWorldObject)
        text += Format("    %s=<object %d>\n", item.Name.c_str(), int(named.uniqueId));
      if (named.kind == NamedObject::kOther) text += Format("    %s=<%s>\n", item.Name.c_str(), named.className);
      if (named.kind == NamedObject::kFreed) text += Format("    %s=<freed>\n", item.Name.c_str());
    });
  }
  const TXSpacePartition* space = nullptr;
  void Player(int32_t index, const TXPlayer& player) {
    text += Format("player %d %s: states %d %d, %d groups\n", int(index), player.PlayerName.c_str(),
                   int(CurrentStateOf(&player.GlobalStateMachine())), int(CurrentStateOf(&player.GroupsStateMachine())),
                   int(player.Groups().GetCount()));
  }
  void Group(int32_t index, const TXGroup& group) {
    text += Format("  group %d: %d members, state %d\n", int(index), int(group.GetCountGameObjects()),
                   int(CurrentStateOf(group.GetStateMachine())));
    Variables(group.GetStateMachine());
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
  sink.space = space;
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
