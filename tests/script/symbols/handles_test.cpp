// The script handle registry: ids for live objects only, class-checked,
// never reused, and no integer a script passes can fault a lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "script/symbols/handles.h"

namespace engine {
namespace {

class TProbeUnit : public TObject {
 public:
  ENGINE_CLASS(TProbeUnit)
  TScriptObjectId ScriptId{this};
};
class TProbeHero : public TProbeUnit {
 public:
  ENGINE_CLASS(TProbeHero)
};
class TProbeDecal : public TObject {
 public:
  ENGINE_CLASS(TProbeDecal)
  TScriptObjectId ScriptId{this};
};

// Made at static initialisation, before the registry: destroyed after it.
std::unique_ptr<TProbeUnit> heldUntilExit;

TEST(ScriptHandles, LiveObjectsAnswerOnlyTheirOwnClass) {
  auto unit = std::make_unique<TProbeUnit>();
  auto hero = std::make_unique<TProbeHero>();
  auto decal = std::make_unique<TProbeDecal>();
  const int32_t u = unit->ScriptId.Handle(), h = hero->ScriptId.Handle(), d = decal->ScriptId.Handle();

  for (int32_t id : {u, h, d}) EXPECT_GE(id, 65535);
  EXPECT_EQ(std::set<int32_t>({u, h, d}).size(), 3u);
  EXPECT_EQ(ScriptHandleOf(hero.get()), h);
  EXPECT_EQ(ScriptHandleOf(nullptr), 0);

  EXPECT_EQ(CheckScriptHandle<TProbeUnit>(u), unit.get());
  EXPECT_EQ(CheckScriptHandle<TProbeUnit>(h), hero.get());  // a derived class passes
  EXPECT_EQ(CheckScriptHandle<TProbeHero>(u), nullptr);     // a base class does not
  EXPECT_EQ(CheckScriptHandle<TProbeUnit>(d), nullptr);
  EXPECT_EQ(CheckScriptHandle<TProbeDecal>(d), decal.get());
  EXPECT_EQ(ScriptHandles().ClassNameOf(h), "TProbeHero");
  EXPECT_EQ(ScriptHandles().ClassNameOf(0), "");
}

TEST(ScriptHandles, DestroyedObjectsLeaveStaleIdsThatAreNeverReused) {
  std::set<int32_t> seen;
  for (int round = 0; round < 50; ++round) {
    // Freed and made again, the allocator often hands back the same address:
    // the id must still be new, and the old one must answer none.
    auto unit = std::make_unique<TProbeUnit>();
    int32_t id = unit->ScriptId.Handle();
    EXPECT_TRUE(seen.insert(id).second) << "id " << id << " given twice";
    for (int32_t old : seen)
      if (old != id) {
        EXPECT_EQ(FindScriptObject(old), nullptr);
      }
    unit.reset();
    EXPECT_EQ(FindScriptObject(id), nullptr);
    EXPECT_EQ(CheckScriptHandle<TProbeUnit>(id), nullptr);
  }
}

TEST(ScriptHandles, ArbitraryIntegersYieldNone) {
  auto unit = std::make_unique<TProbeUnit>();
  const int32_t live = unit->ScriptId.Handle();
  // What a script might pass: zero, small and negative numbers, the bounds,
  // group-like values and the object's own address taken as a number.
  std::vector<int32_t> values = {0,
                                 1,
                                 -1,
                                 -4,
                                 65534,
                                 std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max(),
                                 int32_t(0x80008000u),
                                 int32_t(reinterpret_cast<intptr_t>(unit.get())),
                                 live + 1000000};
  uint32_t x = 12345;
  for (int i = 0; i < 10000; ++i) {
    x = x * 1664525u + 1013904223u;
    values.push_back(int32_t(x));
  }
  for (int32_t v : values) {
    if (v == live) continue;
    EXPECT_EQ(FindScriptObject(v), nullptr) << v;
    EXPECT_EQ(CheckScriptHandle<TProbeUnit>(v), nullptr) << v;
  }
  EXPECT_EQ(CheckScriptHandle<TProbeUnit>(live), unit.get());
}

TEST(ScriptHandles, RegisteringTwiceKeepsTheIdAndUnregisteringIsIdempotent) {
  TScriptHandleRegistry registry;
  TObject a;
  int32_t id = registry.Register(&a);
  EXPECT_EQ(id, TScriptHandleRegistry::kFirstHandle);
  EXPECT_EQ(registry.Register(&a), id);
  EXPECT_EQ(registry.Count(), 1);
  registry.Unregister(&a);
  registry.Unregister(&a);
  EXPECT_EQ(registry.Count(), 0);
  EXPECT_EQ(registry.Register(&a), id + 1);
  EXPECT_EQ(registry.Register(nullptr), 0);
}

// Many objects registered and withdrawn in mixed orders (the table's runs
// of neighbouring keys close up behind each withdrawal): every live object
// keeps answering its id both ways, and every withdrawn one answers none.
TEST(ScriptHandles, ManyObjectsWithdrawnInAnyOrderLeaveTheOthersFound) {
  struct Order {
    const char* name;
    size_t step;  // objects are withdrawn at index (k * step) mod count
  };
  constexpr size_t count = 6000;
  for (const Order order : {Order{"first to last", 1}, Order{"last to first", count - 1}, Order{"scattered", 2357}}) {
    TScriptHandleRegistry registry;
    std::vector<std::unique_ptr<TObject>> objects;
    std::vector<int32_t> ids;
    for (size_t i = 0; i < count; ++i) {
      objects.push_back(std::make_unique<TObject>());
      ids.push_back(registry.Register(objects.back().get()));
    }
    EXPECT_EQ(registry.Count(), int(count)) << order.name;
    std::vector<bool> gone(count);
    for (size_t k = 0; k < count; ++k) {
      const size_t i = k * order.step % count;
      registry.Unregister(objects[i].get());
      gone[i] = true;
      if (k % 500 != 0 && k + 1 != count) continue;
      for (size_t j = 0; j < count; ++j) {
        ASSERT_EQ(registry.Find(ids[j]), gone[j] ? nullptr : objects[j].get()) << order.name << " " << j;
        ASSERT_EQ(registry.HandleOf(objects[j].get()), gone[j] ? 0 : ids[j]) << order.name << " " << j;
      }
    }
    EXPECT_EQ(registry.Count(), 0) << order.name;
    EXPECT_EQ(registry.WithdrawnCount(), count) << order.name;
  }
}

// An object a static holds withdraws its id while the process exits, after
// the statics made later than it (the registry among them) are gone. The
// address sanitizer build sees a registry freed before that. The child
// runs this test alone in a fresh process: forked from a program whose
// earlier tests left threads running, its exit waited on them forever.
TEST(ScriptHandles, AnObjectHeldByAStaticWithdrawsItsIdAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        heldUntilExit = std::make_unique<TProbeUnit>();
        ASSERT_NE(heldUntilExit->ScriptId.Handle(), 0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace engine
