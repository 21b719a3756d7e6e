// Behaviours and object effects: the per-frame order, a moving behaviour
// driven through the scene's progress, collection rules, deferral counting,
// property access by name, and both storage forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/scene.h"
#include "scene/tree/sceneobject.h"

using namespace engine;

namespace {

// Moves its owner along +x by elapsed time x Speed.
struct TMoveBehaviour : TKRTBehaviour {
  ENGINE_COLLECTION_ITEM(TMoveBehaviour, TKRTBehaviour)
  explicit TMoveBehaviour(TKRTCollection* c) : TKRTBehaviour(c) {}
  static std::string ItemTypeCaption() { return "Move"; }
  float Speed = 1;
  void ProgressFrame(const TKRTProgressTimes& times) override {
    // The step is scaled by the frame's DeltaTime, so distance depends on elapsed time and not on
    // the number of frames. An item without an owner does nothing.
    if (TKRTBaseSceneObject* o = GetOrigin()) o->Translate(float(times.DeltaTime) * Speed, 0, 0);
  }
  void SetFloatProperty(std::string_view name, float value) override {
    // SameText ignores case, so "SPEED" and "speed" both reach this field. Other names must go on
    // to the base class, or the properties it handles would be lost.
    if (SameText(name, "Speed"))
      Speed = value;
    else
      TKRTBehaviour::SetFloatProperty(name, value);
  }
  float GetFloatProperty(std::string_view name) const override {
    return SameText(name, "Speed") ? Speed : TKRTBehaviour::GetFloatProperty(name);
  }
  void SaveItemData(TVirtualWriter& w) const override {
    // The binary form has no field names, so order is the format: base data first, then Speed.
    // LoadItemData has to read in exactly this order.
    TKRTBehaviour::SaveItemData(w);
    w.WriteFloatValue(Speed);
  }
  void LoadItemData(TVirtualReader& r) override {
    TKRTBehaviour::LoadItemData(r);
    Speed = float(r.ReadFloatValue());
  }
  void Assign(const TPersistent* source) override {
    // The cast gives null for a source of another class; Speed then keeps its value and the base
    // class still decides what to do with the source.
    if (auto* m = dynamic_cast<const TMoveBehaviour*>(source)) Speed = m->Speed;
    TKRTBehaviour::Assign(source);
  }
};

// Appends its name to a log when advanced; removes itself when asked.
std::vector<std::string>* g_log = nullptr;
struct TLogBehaviour : TKRTBehaviour {
  ENGINE_COLLECTION_ITEM(TLogBehaviour, TKRTBehaviour)
  explicit TLogBehaviour(TKRTCollection* c) : TKRTBehaviour(c) {}
  static std::string ItemTypeCaption() { return "Log"; }
  bool removeSelf = false;
  void ProgressFrame(const TKRTProgressTimes&) override {
    // Logged before the removal below, so an item that removes itself still shows up in the
    // frame's order. g_log must be set by then; the fixture does that.
    g_log->push_back(Name());
    // Keep this the last statement: after Delete the item is out of its collection and its members
    // must not be touched.
    if (removeSelf) Collection()->Delete(GetIndex());
  }
};
struct TLogEffect : TKRTObjectEffect {
  ENGINE_COLLECTION_ITEM(TLogEffect, TKRTObjectEffect)
  explicit TLogEffect(TKRTCollection* c) : TKRTObjectEffect(c) {}
  static std::string ItemTypeCaption() { return "LogEffect"; }
  // Counter owned by the test, which must outlive the effect; null means the restore calls are not
  // counted.
  int* restoredOut = nullptr;
  void ProgressFrame(const TKRTProgressTimes&) override { g_log->push_back(Name()); }
  void RestoreOwnerState() override {
    if (restoredOut) ++*restoredOut;
  }
};

class Behaviours : public ::testing::Test {
 protected:
  void SetUp() override {
    // Items are later created from class names, by the CreateByName functions and when reading
    // streams, so the classes are registered first. SetUp runs before each test, so registering
    // the same class again has to be harmless.
    RegisterBehaviourClasses();
    RegisterCollectionItemClass<TMoveBehaviour>();
    RegisterCollectionItemClass<TLogBehaviour>();
    RegisterCollectionItemClass<TLogEffect>();
    g_log = &log;
  }
  // The log is a member of the fixture, so the global pointer is cleared before that member is
  // destroyed.
  void TearDown() override { g_log = nullptr; }
  std::vector<std::string> log;
};

TEST_F(Behaviours, MoveBehaviourAdvancesItsOwnerThroughTheSceneProgress) {
  TKRTScene scene;
  auto* o = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  auto* move = o->GetBehaviours().AddNew<TMoveBehaviour>();
  move->SetFloatProperty("SPEED", 3);
  double seen[2] = {0, 0};
  // Each call overwrites the pair, so after two ticks it holds the second tick's values, 0.25 and
  // 10.5.
  o->OnProgress = [&](TObject*, double dt, double t) { seen[0] = dt, seen[1] = t; };
  scene.Progress(0.5, 10.25);
  scene.Progress(0.25, 10.5);
  // Two ticks at Speed 3: 0.5 x 3 + 0.25 x 3 = 2.25.
  EXPECT_FLOAT_EQ(o->AbsolutePosition().x, 2.25f);
  EXPECT_EQ(seen[0], 0.25);
  EXPECT_EQ(seen[1], 10.5);
  EXPECT_FLOAT_EQ(move->GetFloatProperty("speed"), 3);
  // TMoveBehaviour passes an unknown name to its base, which answers 0 instead of failing.
  EXPECT_EQ(move->GetFloatProperty("NoSuchName"), 0);
}

TEST_F(Behaviours, FrameOrderChildrenFirstThenBehavioursThenEffectsEachBackwards) {
  TKRTBaseSceneObject top;
  auto logName = [&](TKRTBaseSceneObject* o, const char* name) {
    // The name pointer is captured by value because the callback outlives this call; the string
    // literals passed in live long enough.
    o->OnProgress = [this, name](TObject*, double, double) { log.push_back(name); };
  };
  logName(&top, "top");
  logName(top.CreateChild<TKRTBaseSceneObject>(), "child0");
  logName(top.CreateChild<TKRTBaseSceneObject>(), "child1");
  for (const char* n : {"b0", "b1", "b2"}) top.GetBehaviours().AddNew<TLogBehaviour>()->SetName(n);
  for (const char* n : {"e0", "e1"}) top.GetEffects().AddNew<TLogEffect>()->SetName(n);
  // b2 removes itself while advancing: the backward walk stays valid.
  static_cast<TLogBehaviour*>(top.GetBehaviours().GetItem(2))->removeSelf = true;
  top.ProgressFrame({0.1, 1});
  // The object's own OnProgress comes last, after its children, behaviours and effects. b2 is
  // present although it removed itself, and b1 and b0 are neither skipped nor run twice.
  EXPECT_EQ(log, (std::vector<std::string>{"child1", "child0", "b2", "b1", "b0", "e1", "e0", "top"}));
  EXPECT_EQ(top.GetBehaviours().Count(), 2);
}

TEST_F(Behaviours, CollectionsAcceptOnlyTheirKind) {
  TKRTBaseSceneObject o;
  struct Case {
    const char* className;
    bool behaviour, effect;
  } cases[] = {
      {"TMoveBehaviour", true, false}, {"TKRTObjectEffect", false, true}, {"TKRTObjectPrePostEffect", false, true},
      {"TLogEffect", false, true},     {"NoSuchClass", false, false},
  };
  // Each name is tried on both collections, so a class of the wrong kind must give null just as an
  // unknown name does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    EXPECT_EQ(CreateBehaviourByName(o, c.className) != nullptr, c.behaviour);
    EXPECT_EQ(CreateEffectByName(o, c.className) != nullptr, c.effect);
  }
  o.Name = "Knight";
  EXPECT_EQ(o.GetBehaviours().GetNamePath(), "Knight.Behaviours");
  EXPECT_EQ(o.GetEffects().GetNamePath(), "Knight.Effects");
}

TEST_F(Behaviours, DeferredCountFollowsEveryWriterAndRemoval) {
  TKRTBaseSceneObject o;
  TKRTObjectEffects& effects = o.GetEffects();
  auto* a = effects.AddNew<TLogEffect>();
  auto* b = effects.AddNew<TLogEffect>();
  int restored = 0;
  a->restoredOut = b->restoredOut = &restored;
  a->SetDeferred(true);
  // Setting the same value again must not count twice, so the counter follows changes of the flag
  // and not calls.
  a->SetDeferred(true);
  EXPECT_EQ(effects.DeferredCount(), 1);
  // The count goes 1, 0, 1, 2 over these three writes: a off, b on, a on. The property route and
  // the setter must keep the same counter.
  a->SetBoolProperty("DEFERRED", false);
  b->SetBoolProperty("Deferred", true);
  a->SetDeferred(true);
  EXPECT_EQ(effects.DeferredCount(), 2);
  EXPECT_TRUE(b->GetBoolProperty("deferred"));
  effects.Delete(0);
  EXPECT_EQ(effects.DeferredCount(), 1);
  // Removing a deferred effect lowers the count and calls its RestoreOwnerState once; b is still
  // in the collection and has not been restored.
  EXPECT_EQ(restored, 1);
  delete b;  // freed directly, not through the collection
  EXPECT_EQ(effects.DeferredCount(), 0);
  EXPECT_EQ(effects.Count(), 0);

  TLogEffect loose(nullptr);
  loose.SetDeferred(true);  // no collection: nothing to count
  // Without a collection the flag itself stays false, so it can't disagree with a count. The owner
  // alpha falls back to 1 as there is no owner.
  EXPECT_FALSE(loose.Deferred());
  EXPECT_EQ(loose.GetOwnerAlpha(), 1.0f);
}

TEST_F(Behaviours, BinaryItemDataOfAPlainEffect) {
  TKRTBaseSceneObject o;
  auto* e = o.GetEffects().AddNew<TKRTObjectEffect>();
  e->SetName("X");
  e->SetDeferred(true);
  TMemoryStream got, expected;
  {
    // The inner scope ends both writers before the streams are compared, so the result does not
    // depend on when a writer passes on its data.
    TBinaryWriter w(got);
    e->SaveItemData(w);
    TBinaryWriter x(expected);
    // The expected layout is spelled out value by value, with the name second and the deferred
    // flag last. Adding or reordering a field in SaveItemData breaks this comparison, as it would
    // break stored data.
    x.WriteIntValue(0);
    x.WriteStrValue("X");
    x.WriteIntValue(0);
    x.WriteIntValue(0);
    x.WriteBoolValue(true);
  }
  ASSERT_EQ(got.Size(), expected.Size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.Memory()), size_t(got.Size())),
            std::string(reinterpret_cast<const char*>(expected.Memory()), size_t(expected.Size())));
}

TEST_F(Behaviours, BehavioursAndEffectsRoundTripByClassName) {
  TKRTBaseSceneObject src;
  EXPECT_FALSE(src.HasBehavioursData());
  auto* m1 = src.GetBehaviours().AddNew<TMoveBehaviour>();
  m1->SetName("Walk");
  m1->Speed = 2.5f;
  src.GetBehaviours().AddNew<TLogBehaviour>()->SetName("Trace");
  // A second TMoveBehaviour with a different Speed, placed after a class that stores no Speed,
  // shows that each item reads back exactly its own data.
  src.GetBehaviours().AddNew<TMoveBehaviour>()->Speed = -1;
  auto* e = src.GetEffects().AddNew<TKRTObjectPrePostEffect>();
  e->SetName("Glow");
  e->SetDeferred(true);
  ASSERT_TRUE(src.HasBehavioursData());
  ASSERT_TRUE(src.HasEffectsData());

  TMemoryStream behaviours, effects;
  src.WriteBehavioursData(behaviours);
  src.WriteEffectsData(effects);
  // Writing leaves the position at the end, so both streams are rewound before reading.
  behaviours.SetPosition(0);
  effects.SetPosition(0);
  TKRTBaseSceneObject dst;
  dst.ReadBehavioursData(behaviours);
  dst.ReadEffectsData(effects);

  ASSERT_EQ(dst.GetBehaviours().Count(), 3);
  EXPECT_STREQ(dst.GetBehaviours().GetItem(0)->ClassName(), "TMoveBehaviour");
  EXPECT_EQ(dst.GetBehaviours().GetItem(0)->Name(), "Walk");
  EXPECT_FLOAT_EQ(static_cast<TMoveBehaviour*>(dst.GetBehaviours().GetItem(0))->Speed, 2.5f);
  EXPECT_STREQ(dst.GetBehaviours().GetItem(1)->ClassName(), "TLogBehaviour");
  EXPECT_FLOAT_EQ(static_cast<TMoveBehaviour*>(dst.GetBehaviours().GetItem(2))->Speed, -1);
  ASSERT_EQ(dst.GetEffects().Count(), 1);
  EXPECT_STREQ(dst.GetEffects().GetItem(0)->ClassName(), "TKRTObjectPrePostEffect");
  EXPECT_EQ(dst.GetEffects().GetEffect(0)->Name(), "Glow");
  // Loading must update the collection's count as well as the effect's own flag.
  EXPECT_EQ(dst.GetEffects().DeferredCount(), 1);

  // An effect class stored in the behaviours data is refused whole.
  effects.SetPosition(0);
  TKRTBaseSceneObject bad;
  // The stream holds a TKRTObjectPrePostEffect, which is no behaviour. The read throws, and the
  // count below shows that no partly loaded item stays behind.
  EXPECT_THROW(bad.ReadBehavioursData(effects), ECollectionError);
  EXPECT_EQ(bad.GetBehaviours().Count(), 0);

  // Assign copies the collections deeply.
  TKRTBaseSceneObject copy;
  copy.Assign(&src);
  ASSERT_EQ(copy.GetBehaviours().Count(), 3);
  // Different item pointers show that the copy owns its own items; the Speed below arrives through
  // TMoveBehaviour::Assign.
  EXPECT_NE(copy.GetBehaviours().GetItem(0), src.GetBehaviours().GetItem(0));
  EXPECT_FLOAT_EQ(static_cast<TMoveBehaviour*>(copy.GetBehaviours().GetItem(0))->Speed, 2.5f);
  EXPECT_EQ(copy.GetEffects().DeferredCount(), 1);
}

TEST_F(Behaviours, TreeNodeForm) {
  TKRTBaseSceneObject o;
  auto* e = o.GetEffects().AddNew<TKRTObjectEffect>();
  e->SetName("Fade");
  e->SetDeferred(true);
  TKRTParserStruct node;
  ASSERT_TRUE(e->SaveToParserStruct(&node));
  // Unlike the binary form, the tree form names its values, and this effect writes just three of
  // them: ClassName, Name and Deferred.
  ASSERT_EQ(node.ChildCount(), 3);
  EXPECT_EQ(node.GetChild(0)->Name, "ClassName");
  EXPECT_EQ(node.GetChild(0)->Value, "TKRTObjectEffect");
  EXPECT_EQ(node.GetChild(1)->Name, "Name");
  EXPECT_EQ(node.GetChild(2)->Name, "Deferred");
  // A null node is reported by returning false, for saving and loading alike.
  EXPECT_FALSE(e->SaveToParserStruct(nullptr));
  EXPECT_FALSE(e->LoadFromParserStruct(nullptr));

  TKRTBaseSceneObject other;
  // The class name is matched without regard to case, and the node passed along fills the new
  // effect, including its place in the deferred count.
  TKRTObjectEffect* made = CreateEffectByName(other, "tkrtobjecteffect", &node);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name(), "Fade");
  EXPECT_TRUE(made->Deferred());
  EXPECT_EQ(other.GetEffects().DeferredCount(), 1);
}

}  // namespace
