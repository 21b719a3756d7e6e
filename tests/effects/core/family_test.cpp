// The shape every effect family shares, shown on the fire family: family
// types by name, lookups by key, the links between manager, effect and
// renderer as each side goes, drawing by the renderer or after the owner,
// and the common head of the effect records with binding by manager name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/core/fxfamily.h"
#include "effects/fire/fire.h"
#include "scene/tree/cadencer.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// A fire effect that records its draws instead of drawing.
class LoggingFire : public TKRTBFireFX {
 public:
  ENGINE_COLLECTION_ITEM(LoggingFire, TKRTBFireFX)
  explicit LoggingFire(TKRTCollection* collection) : TKRTBFireFX(collection) {}
  void RenderEffect(TKRTSceneBuffer*, TRenderContextInfo&) override {
    if (drawLog) drawLog->push_back(Name());
  }
  static inline std::vector<std::string>* drawLog = nullptr;
};

// A manager of another family.
class FountainLikeManager : public TXPFXManager {
 public:
  ENGINE_CLASS(FountainLikeManager)
  TXPFXType PFXType() const override { return TXPFXType::pfxFountain; }
};

TEST(EffectFamilyTypes, NamesInOrderAndTypeFromClass) {
  const char* names[] = {"pfxNone",     "pfxPerlin", "pfxFire",       "pfxTracer", "pfxThor",
                         "pfxFountain", "pfxTrail",  "pfxAtmosphere", "pfxSprite", "pfxAnimatedSprite"};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(PFXTypeToText(TXPFXType(i)), names[i]);
    EXPECT_EQ(TextToPFXType(names[i]), TXPFXType(i));
  }
  EXPECT_EQ(TextToPFXType("PFXFIRE"), TXPFXType::pfxFire);
  EXPECT_EQ(TextToPFXType("fire", TXPFXType::pfxSprite), TXPFXType::pfxSprite);
  EXPECT_EQ(TKRTFireFXManager().PFXType(), TXPFXType::pfxFire);
  EXPECT_EQ(TXPFXManager().PFXType(), TXPFXType::pfxNone);
}

TEST(EffectLookups, ByKeyByClassAndWithoutCreating) {
  TKRTBaseSceneObject object;
  EXPECT_EQ(FindFXOn<TKRTBFireFX>(object, "torch"), nullptr);
  EXPECT_FALSE(object.HasEffects());  // finding makes nothing

  TKRTBFireFX* torch = GetOrCreateFXOn<TKRTBFireFX>(object, "torch");
  ASSERT_NE(torch, nullptr);
  EXPECT_EQ(torch->Name(), "torch");
  EXPECT_EQ(GetOrCreateFXOn<TKRTBFireFX>(object, "TORCH"), torch);
  EXPECT_EQ(FindFXOn<TKRTBFireFX>(object, "Torch"), torch);
  EXPECT_EQ(object.GetEffects().Count(), 1);

  // An effect of another class under the key does not answer for fire.
  TKRTBaseSceneObject other;
  auto* plain = other.GetEffects().AddNew<TXPFXEffect>();
  plain->SetName("torch");
  TKRTBFireFX* second = GetOrCreateFXOn<TKRTBFireFX>(other, "torch");
  EXPECT_NE(static_cast<TXPFXEffect*>(second), plain);
  EXPECT_EQ(other.GetEffects().Count(), 2);

  // Without a key: the first fire effect whatever its name, else a new one
  // named by the caption.
  EXPECT_EQ(GetOrCreateFXOn<TKRTBFireFX>(object, ""), torch);
  TKRTBaseSceneObject empty;
  TKRTBFireFX* unnamed = GetOrCreateFXOn<TKRTBFireFX>(empty, "");
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->Name(), "FireFX");
  EXPECT_EQ(FindFXOn<TKRTBFireFX>(empty, ""), unnamed);
  EXPECT_EQ(FindFXOn<LoggingFire>(empty, ""), nullptr);  // a base-class effect is no derived one
}

TEST(EffectLinks, ManagerEffectRendererAsEachGoes) {
  TKRTBaseSceneObject a, b;
  TKRTFireFXManager first, second;
  TKRTBFireFX* fa = GetOrCreateFXOn<TKRTBFireFX>(a, "f");
  TKRTBFireFX* fb = GetOrCreateFXOn<TKRTBFireFX>(b, "f");
  fa->SetManager(&first);
  fa->SetManager(&first);
  fb->SetManager(&first);
  EXPECT_EQ(first.Effects(), (std::vector<TXPFXEffect*>{fa, fb}));
  fa->SetManager(&second);
  EXPECT_EQ(first.Effects(), (std::vector<TXPFXEffect*>{fb}));
  EXPECT_EQ(second.Effects(), (std::vector<TXPFXEffect*>{fa}));
  EXPECT_EQ(fa->Manager(), &second);
  // A manager of another family is refused.
  FountainLikeManager fountain;
  fa->SetManager(&fountain);
  EXPECT_EQ(fa->Manager(), &second);
  EXPECT_TRUE(fountain.Effects().empty());

  // A freed effect leaves its manager.
  b.GetEffects().Clear();
  EXPECT_TRUE(first.Effects().empty());

  {
    auto renderer = std::make_unique<TKRTFireFXRenderer>();
    second.SetRenderer(renderer.get());
    first.SetRenderer(renderer.get());
    EXPECT_EQ(renderer->Managers(), (std::vector<TXPFXManager*>{&second, &first}));
    EXPECT_TRUE(renderer->HasStyle(TKRTObjectStyle::osDirectDraw));
    EXPECT_TRUE(renderer->HasStyle(TKRTObjectStyle::osNoVisibilityCulling));
  }
  // A freed renderer leaves no manager pointing at it.
  EXPECT_EQ(first.Renderer(), nullptr);
  EXPECT_EQ(second.Renderer(), nullptr);

  {
    TKRTFireFXManager doomed;
    fa->SetManager(&doomed);
    TKRTFireFXRenderer renderer;
    doomed.SetRenderer(&renderer);
  }
  // A freed manager leaves its effects on their owners, unbound.
  EXPECT_EQ(fa->Manager(), nullptr);
  EXPECT_EQ(a.GetEffects().Count(), 1);
}

TEST(EffectLinks, CadencerSubscriptionFollowsTheManager) {
  TKRTFireFXManager manager;
  {
    TKRTScene scene;
    TKRTCadencer cadencer;
    cadencer.SetMode(TKRTCadencerMode::cmManual);
    cadencer.TimeReference = TKRTCadencerTimeReference::cmExternal;
    cadencer.CurrentTime = 0;
    cadencer.RestartClock();
    cadencer.SetScene(&scene);
    manager.SetCadencer(&cadencer);
    manager.SetCadencer(&cadencer);
    EXPECT_EQ(cadencer.Subscribers().size(), 1u);
    cadencer.CurrentTime = 0.5;
    cadencer.Progress();
    cadencer.CurrentTime = 0.75;
    cadencer.Progress();
    EXPECT_DOUBLE_EQ(manager.DeltaTime(), 0.25);
    manager.SetCadencer(nullptr);
    EXPECT_TRUE(cadencer.Subscribers().empty());
    manager.SetCadencer(&cadencer);
  }
  EXPECT_EQ(manager.Cadencer(), nullptr);
}

class EffectDrawing : public test::FxSceneTest {};

TEST_F(EffectDrawing, RendererDrawsRegisteredEffectsLastFirstAndOwnersDrawTheRest) {
  std::vector<std::string> log;
  LoggingFire::drawLog = &log;
  auto* a = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  auto* b = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  auto* renderer = scene.ObjectRoot().CreateChild<TKRTFireFXRenderer>();
  TKRTFireFXManager one, two;
  auto make = [](TKRTBaseSceneObject* owner, const char* key, TKRTFireFXManager& manager) {
    auto* effect = owner->GetEffects().AddNew<LoggingFire>();
    effect->SetName(key);
    effect->SetManager(&manager);
  };
  make(a, "a1", one);
  make(b, "b1", one);
  make(a, "a2", two);

  // Without renderers every effect draws right after its owner.
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "b1"}));

  // With one, its managers last registered first, each one's effects last
  // first; the owners no longer draw them.
  log.clear();
  one.SetRenderer(renderer);
  two.SetRenderer(renderer);
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a2", "b1", "a1"}));

  // Unbound effects are drawn by nobody.
  log.clear();
  FindFXOn<LoggingFire>(*b, "b1")->SetManager(nullptr);
  two.SetRenderer(nullptr);
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a2", "a1"}));  // a2 after its owner, a1 by the renderer
  LoggingFire::drawLog = nullptr;
}

TEST(EffectRecords, HeadCarriesVersionAndManagerNameAndBindsByName) {
  TXPFXManagerList directory;
  TKRTFireFXManager fire;
  fire.ManagerName = "Campfire";
  FountainLikeManager fountain;
  fountain.ManagerName = "Spray";
  directory.Add(&fire);
  directory.Add(&fountain);
  ASSERT_EQ(CurrentPFXManagerDirectory(), &directory);

  TKRTBaseSceneObject owner;
  TKRTBFireFX* effect = GetOrCreateFXOn<TKRTBFireFX>(owner, "flames");
  effect->Unscale = false;
  effect->Unposition = true;

  // Unbound: an empty name. Bound: the manager's name, after the base
  // classes' data and the version.
  TKRTObjectPostEffect plain(nullptr);
  plain.SetName("flames");
  auto expected = [&](const std::string& managerName) {
    TMemoryStream stream;
    TBinaryWriter writer(stream);
    plain.SaveItemData(writer);
    writer.WriteIntValue(0);
    writer.WriteStrValue(managerName);
    writer.WriteBoolValue(false);
    writer.WriteBoolValue(false);
    writer.WriteBoolValue(true);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  };
  EXPECT_EQ(test::FxItemRecord(*effect), expected(""));
  effect->SetManager(&fire);
  const std::string record = test::FxItemRecord(*effect);
  EXPECT_EQ(record, expected("Campfire"));

  TKRTBaseSceneObject other;
  auto* read = other.GetEffects().AddNew<TKRTBFireFX>();
  test::FxLoadRecord(*read, record);
  EXPECT_EQ(read->Name(), "flames");
  EXPECT_EQ(read->Manager(), &fire);
  EXPECT_FALSE(read->Unscale);
  EXPECT_TRUE(read->Unposition);

  // An effect without owner binds nothing.
  TKRTBFireFX loose(nullptr);
  test::FxLoadRecord(loose, record);
  EXPECT_EQ(loose.Manager(), nullptr);
}

TEST(EffectRecords, TreeKeysAndBindingRules) {
  TXPFXManagerList directory;
  TKRTFireFXManager fire;
  fire.ManagerName = "Campfire";
  FountainLikeManager fountain;
  fountain.ManagerName = "Spray";
  directory.Add(&fire);
  directory.Add(&fountain);

  TKRTBaseSceneObject owner;
  TKRTBFireFX* effect = GetOrCreateFXOn<TKRTBFireFX>(owner, "flames");
  TKRTParserEx doc;
  TKRTParserStruct* node = doc.AddSection();
  ASSERT_TRUE(effect->SaveToParserStruct(node));
  EXPECT_EQ(node->ReadString("ClassName", ""), "TKRTBFireFX");
  EXPECT_EQ(node->ReadString("Name", ""), "flames");
  EXPECT_EQ(node->ReadString("LibSourceName", ""), "flames");
  EXPECT_FALSE(node->HasPath("LibManagerName"));
  effect->SetManager(&fire);
  ASSERT_TRUE(effect->SaveToParserStruct(node));
  EXPECT_EQ(node->ReadString("LibManagerName", ""), "Campfire");

  struct Case {
    const char* text;
    const char* name;
    TXPFXManager* manager;
  } cases[] = {
      {"LibSourceName = torch\nLibManagerName = campfire\n", "torch", &fire},
      {"LibManagerName = Spray\n", "FireFX", nullptr},   // another family's manager
      {"LibManagerName = Nobody\n", "FireFX", nullptr},  // no such manager
      {"Name = ignored\n", "FireFX", nullptr},
  };
  for (const Case& c : cases) {
    TKRTBaseSceneObject target;
    auto* read = target.GetEffects().AddNew<TKRTBFireFX>();
    test::TFxTreeDoc text("section.begin\n" + std::string(c.text) + "section.end\n");
    EXPECT_TRUE(read->LoadFromParserStruct(text.Root())) << c.text;
    EXPECT_EQ(read->Name(), c.name) << c.text;
    EXPECT_EQ(read->Manager(), c.manager) << c.text;
  }
  EXPECT_FALSE(effect->LoadFromParserStruct(nullptr));
}

TEST(EffectRecords, ManagerDirectoryForgetsFreedManagers) {
  TXPFXManagerList directory;
  TXPFXManager* found = nullptr;
  TXPFXType type = TXPFXType::pfxNone;
  {
    TKRTFireFXManager fire;
    fire.ManagerName = "Campfire";
    directory.Add(&fire);
    EXPECT_TRUE(directory.FindPFXManager("CAMPFIRE", found, type));
    EXPECT_EQ(found, &fire);
    EXPECT_EQ(type, TXPFXType::pfxFire);
  }
  EXPECT_FALSE(directory.FindPFXManager("Campfire", found, type));
  {
    TXPFXManagerList newer;
    EXPECT_EQ(CurrentPFXManagerDirectory(), &newer);
  }
  EXPECT_EQ(CurrentPFXManagerDirectory(), nullptr);
}

}  // namespace
