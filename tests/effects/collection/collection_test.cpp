// The game's effect managers by name and its effect templates: items and
// their managers, loading the two files, the links every manager gets,
// effects by manager name and key, the templates, and the hooks that run
// game-object states (on a project's game objects with real script states).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/files/tree.h"
#include "content/materialinterface.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "effects/atmosphere/atmospherefx.h"
#include "effects/collection/pfxcollection.h"
#include "effects/collection/pfxlibrary.h"
#include "effects/effectclasses.h"
#include "effects/fire/fire.h"
#include "effects/fountain/fountain.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/perlin.h"
#include "effects/particles/source.h"
#include "effects/spritefx/animatedspritefx.h"
#include "effects/spritefx/spritefx.h"
#include "effects/tracer/tracer.h"
#include "effects/trail/trail.h"
#include "effects/trail/trailfx.h"
#include "objects/world/gamelinks.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/cadencer.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "tests/behaviours/behaviour_fixture.h"
#include "tests/effects/effects_fixture.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

using test::TempFolder;
using test::WriteWholeFile;

// The order matters: the links test adds one item per entry and then reads items by position, such
// as 2 for the tracer, 7 for the sprite and 8 for the animated sprite.
constexpr TXPFXType kFamilies[] = {TXPFXType::pfxPerlin,     TXPFXType::pfxFire,     TXPFXType::pfxTracer,
                                   TXPFXType::pfxThor,       TXPFXType::pfxFountain, TXPFXType::pfxTrail,
                                   TXPFXType::pfxAtmosphere, TXPFXType::pfxSprite,   TXPFXType::pfxAnimatedSprite};

// A collection with one item per entry: (name, type).
void AddItems(TXPFXCollection& c, const std::vector<std::pair<std::string, TXPFXType>>& items) {
  for (const auto& [name, type] : items) {
    TXPFXItem* item = c.Add();
    // The type makes the manager under the item's default name, and SetName then renames both.
    // With pfxNone the item is named but has no manager.
    item->SetPFXType(type);
    item->SetName(name);
  }
}

// ---------------------------------------------------------------------------
// Items

TEST(EffectCollection, ItemsAreNamedAndTheirTypeOwnsTheManager) {
  // Default names count from 1, so the item at index 0 is PFXManager1. An item starts with no type
  // and therefore no manager; choosing a type creates one that carries the item's name.
  TXPFXCollection c;
  c.SetEnabled(true);
  TXPFXItem* first = c.Add();
  TXPFXItem* second = c.Add();
  EXPECT_EQ(first->Name(), "PFXManager1");
  EXPECT_EQ(second->Name(), "PFXManager2");
  EXPECT_EQ(first->Manager(), nullptr);
  EXPECT_EQ(first->PFXType(), TXPFXType::pfxNone);

  first->SetPFXType(TXPFXType::pfxFire);
  TXPFXManager* fire = first->Manager();
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->ManagerName, "PFXManager1");
  TKRTBaseSceneObject owner;
  // The manager is looked up ignoring case, and the new effect is bound to it under the key
  // "flame". The effect lives on the owner object, not in the collection.
  TXPFXEffect* effect = c.GetOrCreateEffect(&owner, "pfxmanager1", "flame");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->Manager(), fire);

  // The same type keeps the manager and its effects.
  first->SetPFXType(TXPFXType::pfxFire);
  EXPECT_EQ(first->Manager(), fire);
  EXPECT_EQ(effect->Manager(), fire);

  // Renaming renames the manager: an effect saved now names the new one.
  first->SetName("Campfire");
  EXPECT_EQ(fire->ManagerName, "Campfire");
  TKRTParserEx doc;
  TKRTParserStruct* node = doc.AddSection();
  ASSERT_TRUE(effect->SaveToParserStruct(node));
  EXPECT_EQ(node->ReadString("LibManagerName", ""), "Campfire");

  // Both conditions must hold: an item of that name, in whatever case, and a manager of exactly
  // the asked type.
  EXPECT_TRUE(c.HasManagerOfType("CAMPFIRE", TXPFXType::pfxFire));
  EXPECT_FALSE(c.HasManagerOfType("Campfire", TXPFXType::pfxSprite));
  EXPECT_FALSE(c.HasManagerOfType("Nobody", TXPFXType::pfxFire));

  // Another type replaces the manager (the effect is left unbound); none
  // frees it.
  first->SetPFXType(TXPFXType::pfxSprite);
  ASSERT_NE(first->Manager(), nullptr);
  EXPECT_EQ(first->PFXType(), TXPFXType::pfxSprite);
  EXPECT_EQ(first->Manager()->ManagerName, "Campfire");
  // The effect belongs to its owner and outlives the freed manager, so its link has to be cleared;
  // the new sprite manager does not take over a fire effect.
  EXPECT_EQ(effect->Manager(), nullptr);
  first->SetPFXType(TXPFXType::pfxNone);
  EXPECT_EQ(first->Manager(), nullptr);
  // Two items make 0 and 1 the valid indexes; positions past either end give null and do not
  // throw.
  EXPECT_EQ(c.GetItem(2), nullptr);
  EXPECT_EQ(c.GetItem(-1), nullptr);
}

// ---------------------------------------------------------------------------
// Loading

const char* const kManagersFile =
    "section.begin\n"
    "   Name = Flames\n"
    "   PFXType = PFXFIRE\n"
    "   MaxParticles = 40\n"
    "section.end\n"
    "section.begin\n"
    "   Name = Nothing\n"
    "section.end\n"
    "section.begin\n"
    "   Name = Strange\n"
    "   PFXType = pfxPlasma\n"
    "section.end\n"
    "section.begin\n"
    "   Name = Smoke\n"
    "   PFXType = pfxPerlin\n"
    "   LifeColors : struct.begin\n"
    "      [0] : struct.begin\n"
    "         LifeTime = 0.5\n"
    "      struct.end\n"
    "      [1] : struct.begin\n"
    "         LifeTime = 2\n"
    "      struct.end\n"
    "   struct.end\n"
    "section.end\n"
    "section.begin\n"
    "   Name = Bolts\n"
    "   PFXType = pfxThor\n"
    "   MaxPoints = 12\n"
    "section.end\n";

// Names are found ignoring case, the first of equal names wins, and every
// change of the items (added, renamed, copied over, deleted, cleared) is
// seen by the next search.
TEST(EffectCollection, FindsItemsByNameThroughEveryChange) {
  TXPFXCollection c;
  TXPFXItem* a = c.Add();
  TXPFXItem* b = c.Add();
  TXPFXItem* d = c.Add();
  // Three items were added, so PFXManager4 is the first default name that nobody bears. Searching
  // before the changes also makes sure that an answer once given is not kept after a rename.
  const std::pair<const char*, TXPFXItem*> start[] = {{"pfxmanager1", a}, {"PFXMANAGER2", b}, {"PFXManager4", nullptr}};
  for (auto [name, item] : start) EXPECT_EQ(c.FindByName(name), item) << name;
  b->SetName("Torch");
  d->SetName("torch");
  EXPECT_EQ(c.FindByName("TORCH"), b) << "the first of two";
  EXPECT_EQ(c.FindByName("PFXManager2"), nullptr) << "renamed";
  // Index 1 is the first Torch. With it gone the later "torch" moves up and becomes the answer.
  c.Delete(1);
  EXPECT_EQ(c.FindByName("Torch"), d);
  // Assign copies the name as well, so index 0 now bears "torch" and comes before the item it was
  // copied from.
  a->Assign(d);
  EXPECT_EQ(c.FindByName("torch"), a) << "copied over, and now the first";
  EXPECT_EQ(c.FindByName("PFXManager1"), nullptr);
  c.Clear();
  EXPECT_EQ(c.FindByName("torch"), nullptr);
}

TEST(EffectCollection, LoadsItsFileSectionBySection) {
  TempFolder folder;
  WriteWholeFile(folder / "pfx.cfg", kManagersFile);
  TXPFXCollection c;
  // An item that is not in the file tells a load that replaces the items from one that appends to
  // them.
  AddItems(c, {{"Old", TXPFXType::pfxFire}});

  // A missing file changes nothing.
  c.LoadFromFile(folder / "missing.cfg");
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(c.GetItem(0)->Name(), "Old");

  c.LoadFromFile(folder / "pfx.cfg");
  ASSERT_EQ(c.Count(), 5) << "the old item is gone, every section adds one";
  EXPECT_EQ(c.FindByName("Old"), nullptr);
  struct Case {
    int index;
    const char* name;
    TXPFXType type;
  };
  // Sections without a known type keep the default name and no manager.
  const Case cases[] = {{0, "Flames", TXPFXType::pfxFire},
                        {1, "PFXManager2", TXPFXType::pfxNone},
                        {2, "PFXManager3", TXPFXType::pfxNone},
                        {3, "Smoke", TXPFXType::pfxPerlin},
                        {4, "Bolts", TXPFXType::pfxThor}};
  // The file spells the first type PFXFIRE, so types are read ignoring case, while pfxPlasma is no
  // type name and counts as pfxNone. The names of the untyped sections come from their positions:
  // index 1 gives PFXManager2.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TXPFXItem* item = c.GetItem(k.index);
    EXPECT_EQ(item->Name(), k.name);
    EXPECT_EQ(item->PFXType(), k.type);
    EXPECT_EQ(item->Manager() == nullptr, k.type == TXPFXType::pfxNone);
    if (item->Manager()) {
      EXPECT_EQ(item->Manager()->ManagerName, k.name);
    }
  }
  // Each manager reads its own settings from the same section that names it. The casts rely on the
  // types listed in the table above.
  EXPECT_EQ(static_cast<TKRTFireFXManager*>(c.GetItem(0)->Manager())->MaxParticles(), 40);
  EXPECT_EQ(static_cast<TKRTThorFXManager*>(c.GetItem(4)->Manager())->MaxPoints(), 12);
  // Exactly the file's stages: the new manager's own is gone.
  const auto* smoke = static_cast<TKRTPerlinPFXManager*>(c.GetItem(3)->Manager());
  ASSERT_EQ(smoke->LifeColors().Count(), 2);
  EXPECT_FLOAT_EQ(smoke->LifeColors().Stage(0)->LifeTime(), 0.5f);
  EXPECT_FLOAT_EQ(smoke->LifeColors().Stage(1)->LifeTime(), 2.0f);

  // An item writes back what it read.
  TKRTParserEx doc;
  // The node is read back key by key to show that an item writes its name and type next to the
  // settings of its manager.
  TKRTParserStruct* node = doc.AddSection();
  ASSERT_TRUE(c.GetItem(4)->SaveToParserStruct(node));
  EXPECT_EQ(node->ReadString("Name", ""), "Bolts");
  EXPECT_EQ(node->ReadString("PFXType", ""), "pfxThor");
  EXPECT_EQ(node->ReadInteger("MaxPoints", 0), 12);
}

// ---------------------------------------------------------------------------
// Links

TEST(EffectCollection, EveryManagerGetsTheLinksOfItsFamily) {
  // The cadencer, the materials and the renderers are declared outside the loop, so they outlive
  // the collections that are handed pointers to them.
  TKRTCadencer cadencer;
  TXMaterialLibraryInterface materials;
  TKRTParticleFXRenderer perlin;
  TKRTFireFXRenderer fire;
  TXTracerFXRenderer tracer;
  TKRTThorFXRenderer thor;
  TKRTFountainFXRenderer fountain;
  TKRTTrailFXRenderer trail;
  TKRTAtmosphereFXRenderer atmosphere;
  TKRTSpriteFXRenderer sprite;
  TKRTAnimatedSpriteFXRenderer animated;
  // The renderers are given by position, in the same family order as kFamilies; a swapped pair
  // would fail the renderer check below.
  const IXPFXCollection::TRenderers renderers{&perlin, &fire,       &tracer, &thor,    &fountain,
                                              &trail,  &atmosphere, &sprite, &animated};
  TKRTMaterialLibrary* library = materials.MaterialLibrary();
  ASSERT_NE(library, nullptr);
  float groundAsked = 0;

  // Links set before and after the items are made reach the same.
  for (bool linksFirst : {true, false}) {
    SCOPED_TRACE(linksFirst ? "links first" : "items first");
    TXPFXCollection c;
    // The height function returns the value it has just noted in groundAsked, so the test can see
    // both that it was called and with which coordinates.
    auto link = [&] {
      c.SetCadencer(&cadencer);
      c.SetRenderers(renderers);
      c.SetMaterialInterface(&materials);
      c.SetRayCastHeight([&](float x, float z) { return groundAsked = x + 10 * z; });
    };
    if (linksFirst) link();
    // Item i gets kFamilies[i], which lets the checks below find the manager of a family by its
    // index.
    for (TXPFXType type : kFamilies) c.Add()->SetPFXType(type);
    if (!linksFirst) link();

    struct Case {
      TXPFXType type;
      TXPFXRenderer* renderer;
      std::function<TKRTMaterialLibrary*(TXPFXManager&)> libraryOf;  // nullptr: takes none
    };
    const Case cases[] = {
        {TXPFXType::pfxPerlin, &perlin,
         [](TXPFXManager& m) { return static_cast<TKRTPerlinPFXManager&>(m).ShareMaterialLibrary(); }},
        {TXPFXType::pfxFire, &fire, nullptr},
        {TXPFXType::pfxTracer, &tracer,
         [](TXPFXManager& m) { return static_cast<TXTracerFXManager&>(m).Material().MaterialLibrary(); }},
        {TXPFXType::pfxThor, &thor, nullptr},
        {TXPFXType::pfxFountain, &fountain,
         [](TXPFXManager& m) { return static_cast<TKRTFountainFXManager&>(m).MaterialLibrary(); }},
        {TXPFXType::pfxTrail, &trail,
         [](TXPFXManager& m) { return static_cast<TKRTTrailFXManager&>(m).MaterialLibrary(); }},
        {TXPFXType::pfxAtmosphere, &atmosphere, nullptr},
        {TXPFXType::pfxSprite, &sprite,
         [](TXPFXManager& m) { return static_cast<TKRTSpriteFXManager&>(m).MaterialLibrary(); }},
        {TXPFXType::pfxAnimatedSprite, &animated,
         [](TXPFXManager& m) { return static_cast<TKRTAnimatedSpriteFXManager&>(m).MaterialLibrary(); }},
    };
    // A family added to kFamilies without a row here stops the build, so its links cannot go
    // unchecked. The rows must keep the order of kFamilies too, because row i is compared with
    // item i.
    static_assert(std::size(cases) == std::size(kFamilies));
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& k = cases[i];
      SCOPED_TRACE(PFXTypeToText(k.type));
      TXPFXManager* m = c.GetItem(int32_t(i))->Manager();
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->PFXType(), k.type);
      EXPECT_EQ(m->Cadencer(), &cadencer);
      EXPECT_EQ(m->Renderer(), k.renderer);
      // Fire, lightning and atmosphere managers take no library, so their rows hold an empty
      // function and are passed over here.
      if (k.libraryOf) {
        EXPECT_EQ(k.libraryOf(*m), library);
      }
    }
    // The tracer asks the ground; the sprite families carry the state hooks.
    auto& tracers = static_cast<TXTracerFXManager&>(*c.GetItem(2)->Manager());
    ASSERT_TRUE(tracers.RayCastFunction);
    float y = 0;
    // The function given returns a height, but the tracer's form hands it back through the third
    // argument, so the collection wraps it: at (2, 3) the answer is 2 + 10 * 3 = 32.
    tracers.RayCastFunction(2, 3, y);
    EXPECT_EQ(y, 32);
    EXPECT_TRUE(static_cast<TKRTSpriteFXManager&>(*c.GetItem(7)->Manager()).OnEndTimeReached);
    auto& anim = static_cast<TKRTAnimatedSpriteFXManager&>(*c.GetItem(8)->Manager());
    EXPECT_TRUE(anim.OnEndTimeReached && anim.OnFrameChanged && anim.OnEndFrameReached && anim.OnStartFrameReached);
  }
  EXPECT_EQ(groundAsked, 32);
}

TEST(EffectCollection, SettersReachTheItemsOnlyWhenTheValueChanges) {
  // The collection compares a new link with the one it holds and passes it on to the items only if
  // they differ. A manager that was changed directly therefore keeps its own link until the
  // collection's value really changes.
  TKRTCadencer a, b;
  TKRTFireFXRenderer fireA, fireB;
  TKRTSpriteFXRenderer sprites;
  TXPFXCollection c;
  AddItems(c, {{"One", TXPFXType::pfxFire}, {"Two", TXPFXType::pfxFire}});
  c.SetCadencer(&a);
  c.SetRenderer(TXPFXType::pfxFire, &fireA);
  TXPFXManager* one = c.GetItem(0)->Manager();
  // Changed behind the collection's back: setting the same value again
  // does not reach the manager, a new one does.
  one->SetCadencer(&b);
  one->SetRenderer(nullptr);
  c.SetCadencer(&a);
  c.SetRenderer(TXPFXType::pfxFire, &fireA);
  EXPECT_EQ(one->Cadencer(), &b);
  EXPECT_EQ(one->Renderer(), nullptr);
  // Null counts as a value like the others: it differs from the cadencer held, so it reaches the
  // managers and unlinks them.
  c.SetCadencer(nullptr);
  c.SetRenderer(TXPFXType::pfxFire, &fireB);
  EXPECT_EQ(one->Cadencer(), nullptr);
  EXPECT_EQ(one->Renderer(), &fireB);
  // The second item was never changed directly; it shows that one call reaches all managers of the
  // family.
  EXPECT_EQ(c.GetItem(1)->Manager()->Renderer(), &fireB);
  // A renderer of another family is refused, for the slot and the items.
  c.SetRenderer(TXPFXType::pfxFire, &sprites);
  // The slot keeps the last renderer of the right family and does not fall back to null. The
  // item's own SetRenderer refuses the sprite renderer in the same way.
  EXPECT_EQ(c.Renderer(TXPFXType::pfxFire), &fireB);
  c.GetItem(0)->SetRenderer(&sprites);
  EXPECT_EQ(one->Renderer(), &fireB);

  // A freed renderer or cadencer is forgotten.
  {
    // Both objects die at the end of this block while the collection still points to them, so they
    // have to take themselves out of it.
    TKRTCadencer passing;
    TKRTFireFXRenderer gone;
    c.SetCadencer(&passing);
    c.SetRenderer(TXPFXType::pfxFire, &gone);
  }
  EXPECT_EQ(c.Cadencer(), nullptr);
  EXPECT_EQ(c.Renderer(TXPFXType::pfxFire), nullptr);
  // A new item takes its links from the collection's slots; had the slot kept the dead renderer,
  // this manager would have been given a dangling pointer.
  c.Add()->SetPFXType(TXPFXType::pfxFire);
  EXPECT_EQ(c.GetItem(2)->Manager()->Renderer(), nullptr);
}

// ---------------------------------------------------------------------------
// Effects by manager name and key

TEST(EffectCollection, GetsCreatesAndDeletesEffectsByManagerAndKey) {
  TXPFXCollection c;
  AddItems(c, {{"Fire", TXPFXType::pfxFire},
               {"Trace", TXPFXType::pfxTracer},
               {"Other", TXPFXType::pfxTracer},
               {"Bolt", TXPFXType::pfxThor},
               {"Jet", TXPFXType::pfxFountain},
               {"Empty", TXPFXType::pfxNone}});
  TKRTBaseSceneObject owner;
  // The item and its manager exist already, so the null comes from the collection being disabled,
  // which is how it starts.
  EXPECT_EQ(c.GetOrCreateEffect(&owner, "Fire", "a"), nullptr) << "disabled from the start";
  c.SetEnabled(true);
  TXPFXEffect* fire = c.GetOrCreateEffect(&owner, "fire", "a");
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->Manager(), c.GetItem(0)->Manager());
  // Names and keys both ignore case: "Fire" with "A" finds the effect made as "fire" with "a" and
  // does not make a second one.
  EXPECT_EQ(c.GetOrCreateEffect(&owner, "Fire", "A"), fire);
  EXPECT_EQ(c.GetOrCreateEffect(&owner, "Nobody", "a"), nullptr);
  // This item exists but has no type and so no manager, which gives null just as an unknown name
  // does.
  EXPECT_EQ(c.GetOrCreateEffect(&owner, "Empty", "a"), nullptr);
  EXPECT_EQ(c.GetOrCreateEffect(nullptr, "Fire", "a"), nullptr);

  // Disabled: nothing, not even the existing effect; deleting still works.
  c.SetEnabled(false);
  EXPECT_EQ(c.GetOrCreateEffect(&owner, "Fire", "a"), nullptr);
  c.DeleteEffect(&owner, "Nobody", "a");
  // The key "a" is taken on this owner, but by a fire effect. The manager's family decides which
  // effect may be deleted, so asking through a tracer manager leaves it alone.
  c.DeleteEffect(&owner, "Trace", "a");
  EXPECT_EQ(FindFXOn<TKRTBFireFX>(owner, "a"), fire) << "another family's manager deletes nothing";
  c.DeleteEffect(&owner, "Fire", "a");
  EXPECT_EQ(FindFXOn<TKRTBFireFX>(owner, "a"), nullptr);
  // Deleting also takes the effect out of its manager's list, which would otherwise keep a pointer
  // to a freed effect.
  EXPECT_TRUE(c.GetItem(0)->Manager()->Effects().empty());
  c.SetEnabled(true);

  // A tracer attached to one tracer manager stays there.
  auto* tracer = static_cast<TXTracerFX*>(c.GetOrCreateEffect(&owner, "Other", "trail"));
  ASSERT_NE(tracer, nullptr);
  ASSERT_NE(tracer->Particle(), nullptr);
  EXPECT_EQ(tracer->Manager(), c.GetItem(2)->Manager());
  // The key leads to the existing tracer, and the manager named here is not applied to it. A
  // template does the opposite: the library's CreateEffect moves an existing tracer to the manager
  // of the template.
  EXPECT_EQ(c.GetOrCreateEffect(&owner, "Trace", "trail"), tracer);
  EXPECT_EQ(tracer->Manager(), c.GetItem(2)->Manager());

  // Lightning and fountain effects get the hooks.
  auto* bolt = static_cast<TKRTBThorFX*>(c.GetOrCreateEffect(&owner, "Bolt", ""));
  auto* jet = static_cast<TKRTBFountainFX*>(c.GetOrCreateEffect(&owner, "Jet", ""));
  ASSERT_TRUE(bolt && jet);
  EXPECT_EQ(bolt->Name(), "ThorFX");
  EXPECT_TRUE(bolt->OnCalcPoint);
  EXPECT_TRUE(jet->OnCalcFloor);

  // Dropping the live tracers ends every trail of every tracer manager.
  auto& others = static_cast<TXTracerFXManager&>(*c.GetItem(2)->Manager());
  // The tracer above has one live trail here. Dropping it empties the manager's list and clears
  // the effect's Particle, while the effect itself stays on its owner.
  ASSERT_EQ(others.Particles().size(), 1u);
  c.DropLiveTracers();
  EXPECT_TRUE(others.Particles().empty());
  EXPECT_EQ(tracer->Particle(), nullptr);
}

TEST(EffectCollection, TheFountainFloorIsTheGroundUnderTheParticle) {
  TXPFXCollection c;
  c.SetEnabled(true);
  AddItems(c, {{"Jet", TXPFXType::pfxFountain}});
  TKRTBaseSceneObject owner;
  // The owner stands off the origin on all three axes, so a floor computed in the wrong frame
  // gives a different number.
  owner.SetPosition({3, 1, 4, 1});
  auto* jet = static_cast<TKRTBFountainFX*>(c.GetOrCreateEffect(&owner, "Jet", ""));
  ASSERT_NE(jet, nullptr);
  jet->Floor = 0.25f;
  TXFountainParticle p;
  p.Position = {1, 0, 2};
  // Without a ground the floor is the fountain's own.
  EXPECT_FLOAT_EQ(jet->FloorAt(p), 0.25f);
  // The ground at (x, z) is x + 10 * z. The particle at (1, 2) gets 1 + 20 = 21, and the
  // fountain's own Floor of 0.25 is added on top, giving 21.25.
  c.SetRayCastFunction([](float x, float z, float& y) { y = x + 10 * z; });
  // World particles are asked where they are.
  EXPECT_FLOAT_EQ(jet->FloorAt(p), 21.25f);
  // Relative ones live in the owner's frame: asked at (4, 6), answered in
  // the owner's frame (one unit lower).
  jet->Relative = true;
  // The particle's (1, 2) plus the owner's (3, 4) gives the point (4, 6), where the ground is 4 +
  // 60 = 64. Taking off the owner's height of 1 and adding the Floor gives 63.25.
  EXPECT_FLOAT_EQ(jet->FloorAt(p), 64 - 1 + 0.25f);
}

TEST(EffectCollection, EffectsBindByNameThroughTheNewestLiveCollection) {
  TKRTBaseSceneObject owner;
  auto* fx = GetOrCreateFXOn<TKRTBFireFX>(owner, "f");
  {
    // Both collections hold a manager called Flames, so only the pointer tells which of them
    // answered the search by name.
    TXPFXCollection older;
    AddItems(older, {{"Flames", TXPFXType::pfxFire}});
    {
      TXPFXCollection newer;
      AddItems(newer, {{"Flames", TXPFXType::pfxFire}});
      EXPECT_EQ(CurrentPFXCollection(), &newer);
      fx->BindManagerByName("FLAMES");
      EXPECT_EQ(fx->Manager(), newer.GetItem(0)->Manager());
    }
    // The collection that went is nobody's directory any more.
    EXPECT_EQ(fx->Manager(), nullptr);
    // The older collection is still alive here, yet it does not become current again when the
    // newer one goes. From then on binding by name finds nothing until another collection is made.
    EXPECT_EQ(CurrentPFXCollection(), nullptr);
    EXPECT_EQ(CurrentPFXManagerDirectory(), nullptr);
    fx->BindManagerByName("Flames");
    EXPECT_EQ(fx->Manager(), nullptr);
  }
}

// ---------------------------------------------------------------------------
// Templates

const char* const kTemplatesFile =
    "section.begin\n"
    "   LibSourceName = Smoke\n"
    "   LibManagerName = Puffs\n"
    "   LibSourceID = 7\n"
    "   source : struct.begin\n"
    "      ParticleInterval = 0.25\n"
    "      VelocityDispersion = 1.5\n"
    "   struct.end\n"
    "section.end\n"
    "section.begin\n"
    "   LibManagerName = Flames\n"
    "   fire : struct.begin\n"
    "      Unrotate = True\n"
    "   struct.end\n"
    "section.end\n"
    "section.begin\n"
    "   LibSourceName = Streak\n"
    "   LibManagerName = Trace\n"
    "section.end\n"
    "section.begin\n"
    "   LibSourceName = Beacon\n"
    "   LibManagerName = Glows\n"
    "   sprite : struct.begin\n"
    "      OnEndTimeState = Flash\n"
    "   struct.end\n"
    "section.end\n"
    "section.begin\n"
    "   LibSourceName = Ghost\n"
    "   LibManagerName = Nowhere\n"
    "section.end\n"
    "section.begin\n"
    "   LibSourceName = Blank\n"
    "   LibManagerName = Empty\n"
    "section.end\n";

// Six templates are loaded over a collection of five items, and the tests use both by index.
// Templates 0 to 3 name Puffs, Flames, Trace and Glows; template 4 names a manager that does not
// exist and template 5 one without a type. Template 1 has no name of its own.
class EffectTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    AddItems(collection, {{"Puffs", TXPFXType::pfxPerlin},
                          {"Flames", TXPFXType::pfxFire},
                          {"Trace", TXPFXType::pfxTracer},
                          {"Glows", TXPFXType::pfxSprite},
                          {"Empty", TXPFXType::pfxNone}});
    collection.SetEnabled(true);
    // Templates store the name of their manager; this link is what lets the library turn the name
    // into an item, an index or an effect.
    library.SetPFXCollection(&collection);
    WriteWholeFile(folder / "effectlib.cfg", kTemplatesFile);
    library.LoadFromFile(folder / "effectlib.cfg");
    ASSERT_EQ(library.Count(), 6);
  }
  // Members are destroyed in reverse order: the owner with its effects goes first, then the
  // library, and the collection they both point into goes after them.
  TempFolder folder;
  TXPFXCollection collection;
  TXPFXSourceLibrary library;
  TKRTBaseSceneObject owner;
};

TEST_F(EffectTemplates, LoadAndFindByName) {
  TXPFXLibSource* smoke = library.FindBySourceName("SMOKE");
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->LibSourceID, 7);
  EXPECT_FLOAT_EQ(smoke->SourceData().ParticleInterval(), 0.25f);
  EXPECT_EQ(smoke->SourceData().Name(), "Smoke");
  // The index is the position of the named manager in the linked collection: Puffs was added
  // first.
  EXPECT_EQ(smoke->LibManagerIndex(), 0);
  EXPECT_EQ(smoke->PFXItem(), collection.GetItem(0));
  // Without a name: empty name and ID 0, found by the empty name.
  TXPFXLibSource* unnamed = library.GetItem(1);
  EXPECT_EQ(unnamed->LibSourceName(), "");
  EXPECT_EQ(unnamed->LibSourceID, 0);
  EXPECT_EQ(library.FindBySourceName(""), unnamed);
  EXPECT_EQ(library.GetItem(6), nullptr);

  // Renaming renames the nine presets.
  smoke->SetLibSourceName("Haze");
  for (const TKRTCollectionItem* preset : std::initializer_list<const TKRTCollectionItem*>{
           &smoke->SourceData(), &smoke->FireData(), &smoke->TracerData(), &smoke->ThorData(), &smoke->FountainData(),
           &smoke->TrailData(), &smoke->AtmosphereData(), &smoke->SpriteData(), &smoke->AnimatedSpriteData()})
    EXPECT_EQ(preset->Name(), "Haze");

  // Setting an index stores the name found at that position. 3 gives Glows; 9 lies past the five
  // items, so the name is emptied, and an empty name reads back as index -1.
  smoke->SetLibManagerIndex(3);
  EXPECT_EQ(smoke->LibManagerName, "Glows");
  smoke->SetLibManagerIndex(9);
  EXPECT_EQ(smoke->LibManagerName, "");
  EXPECT_EQ(smoke->LibManagerIndex(), -1);

  // A new template counts from the library's size; a missing file changes
  // nothing, another file replaces everything.
  EXPECT_EQ(library.Add()->LibSourceName(), "LibSourceName7");
  library.LoadFromFile(folder / "missing.cfg");
  // The count includes the template just added, so the missing file has neither cleared the
  // library nor added to it.
  EXPECT_EQ(library.Count(), 7);
  WriteWholeFile(folder / "one.cfg", "section.begin\n   LibSourceName = One\nsection.end\n");
  library.LoadFromFile(folder / "one.cfg");
  ASSERT_EQ(library.Count(), 1);
  EXPECT_EQ(library.GetItem(0)->LibSourceName(), "One");
}

TEST_F(EffectTemplates, TheSameTemplateAndKeyGiveOneEffectWithThePresetCopiedAgain) {
  auto* first = dynamic_cast<TKRTSourcePFXEffect*>(library.CreateEffect(&owner, "Smoke", "k"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Manager(), collection.GetItem(0)->Manager());
  // The effect keeps the key as its name, although the preset copied into it is called Smoke. A
  // later call could not find the effect by its key if the copy renamed it.
  EXPECT_EQ(first->Name(), "k");
  EXPECT_FLOAT_EQ(first->ParticleInterval(), 0.25f);
  EXPECT_FLOAT_EQ(first->GetFloatProperty("VelocityDispersion"), 1.5f);
  // A value unlike the preset's 0.25 shows that the next call copies the preset again and does not
  // just return the effect it finds. Changes made to a live effect are lost when its template is
  // asked for again.
  first->SetParticleInterval(3);
  EXPECT_EQ(library.CreateEffect(&owner, "Smoke", "K"), first);
  EXPECT_FLOAT_EQ(first->ParticleInterval(), 0.25f);

  // An existing particle effect under the key, bound elsewhere: rebound
  // and overwritten.
  TKRTPerlinPFXManager elsewhere;
  auto* existing = GetOrCreateFXOn<TKRTSourcePFXEffect>(owner, "old");
  // Bound to a manager outside the collection and given another interval, the effect shows that
  // finding one under the key does not skip the binding or the copy.
  existing->SetManager(&elsewhere);
  existing->SetParticleInterval(9);
  EXPECT_EQ(library.CreateEffect(&owner, "Smoke", "old"), existing);
  EXPECT_EQ(existing->Manager(), collection.GetItem(0)->Manager());
  EXPECT_FLOAT_EQ(existing->ParticleInterval(), 0.25f);
  EXPECT_EQ(existing->Name(), "old");
}

TEST_F(EffectTemplates, FireTemplatesBindOnlyAndTracerTemplatesReachOnlyExistingTracers) {
  // The empty template name is a valid one: it finds the second template, which has no
  // LibSourceName and binds to Flames.
  auto* fire = dynamic_cast<TKRTBFireFX*>(library.CreateEffect(&owner, "", "flame"));
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->Manager(), collection.GetItem(1)->Manager());
  // The preset did read Unrotate from the file, so the false on the effect is down to
  // CreateEffect, which binds a fire effect without copying its preset.
  EXPECT_TRUE(library.GetItem(1)->FireData().Unrotate);
  EXPECT_FALSE(fire->Unrotate) << "the fire section is not applied";

  // A tracer template does not create: with no tracer under the key the answer is null. The tracer
  // made below by hand is what the second call finds.
  EXPECT_EQ(library.CreateEffect(&owner, "Streak", "trail"), nullptr);
  TXTracerFXManager other;
  auto* tracer = GetOrCreateFXOn<TXTracerFX>(owner, "trail");
  other.AttachEffect(tracer);
  EXPECT_EQ(library.CreateEffect(&owner, "Streak", "trail"), tracer);
  EXPECT_EQ(tracer->Manager(), collection.GetItem(2)->Manager()) << "the template's manager takes it over";

  // Sprite templates both create and copy: the state name arrives from the preset, and the empty
  // key leaves the family's default name.
  auto* glow = dynamic_cast<TKRTBSpriteFX*>(library.CreateEffect(&owner, "Beacon", ""));
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->Name(), "SpriteFX");
  EXPECT_EQ(glow->OnEndTimeState, "Flash");
}

TEST_F(EffectTemplates, NilCases) {
  // The template and the manager name are both ones that work in the fixture's library, so the
  // missing link to a collection is the one reason for the null.
  TXPFXSourceLibrary unlinked;
  unlinked.Add()->LibManagerName = "Puffs";
  unlinked.GetItem(0)->SetLibSourceName("Smoke");
  struct Case {
    const char* what;
    std::function<TXPFXEffect*()> call;
  };
  const Case cases[] = {
      {"no object", [&] { return library.CreateEffect(nullptr, "Smoke", "k"); }},
      {"no collection", [&] { return unlinked.CreateEffect(&owner, "Smoke", "k"); }},
      {"disabled collection",
       [&] {
         // Switched on again before returning, so that the cases after this one fail for their own
         // reasons.
         collection.SetEnabled(false);
         TXPFXEffect* e = library.CreateEffect(&owner, "Smoke", "k");
         collection.SetEnabled(true);
         return e;
       }},
      {"unknown template", [&] { return library.CreateEffect(&owner, "Fog", "k"); }},
      {"unknown manager", [&] { return library.CreateEffect(&owner, "Ghost", "k"); }},
      {"manager without type", [&] { return library.CreateEffect(&owner, "Blank", "k"); }},
      {"tracer key without tracer", [&] { return library.CreateEffect(&owner, "Streak", "k"); }},
  };
  for (const Case& k : cases) EXPECT_EQ(k.call(), nullptr) << k.what;
  // The null results alone would not show an effect that was made and then left behind, so the
  // owner is checked as well.
  EXPECT_FALSE(owner.HasEffects() && owner.GetEffects().Count() > 0);
}

TEST_F(EffectTemplates, AssignCopiesPresetsNamesAndTheCollection) {
  TXPFXSourceLibrary copy;
  copy.Assign(&library);
  // The link is copied with the templates, so the copy can look up managers without being linked
  // by hand.
  EXPECT_EQ(copy.PFXCollection(), &collection);
  ASSERT_EQ(copy.Count(), 6);
  TXPFXLibSource* smoke = copy.FindBySourceName("Smoke");
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->LibSourceID, 7);
  EXPECT_EQ(smoke->LibManagerName, "Puffs");
  EXPECT_FLOAT_EQ(smoke->SourceData().ParticleInterval(), 0.25f);
  // The sprite preset travels with the template, unlike the fire preset checked next.
  EXPECT_EQ(copy.FindBySourceName("Beacon")->SpriteData().OnEndTimeState, "Flash");
  EXPECT_FALSE(copy.GetItem(1)->FireData().Unrotate) << "the fire preset is not copied";
}

}  // namespace

// ---------------------------------------------------------------------------
// Hooks on the game objects of a project, with real script states

namespace {

// The native procedures take no arguments, so what they see and how often they run can reach the
// tests only through globals. SetUp puts the count back to 0 for each test.
int g_runs = 0;
int32_t g_seen[3] = {};
// The linkage, the calling convention and the empty argument list have to agree with the
// declaration text given to BindNative.
extern "C" void ENGINE_SCRIPT_CALL CollectionFlash() { ++g_runs; }
// A point state: notes what it was handed and moves only x.
extern "C" void ENGINE_SCRIPT_CALL CollectionBoltPoint() {
  ++g_runs;
  for (int i = 0; i < 3; ++i) g_seen[i] = ScriptIntRegisters()[i];
  ScriptFloatRegisters()[0] = 7.5f;
}

// The hooks need a game object whose state machine runs real script states. The fixture binds two
// native procedures, wraps each in a state of the knight, and fills the project's own collection
// with one manager for each family that the tests use.
class EffectCollectionHooks : public test::BehaviourProjectTest {
 protected:
  // The classes must be registered before the project's resource makes its collection, since the
  // registered class decides what it makes; SetUp then casts that collection to TXPFXCollection.
  void AddSceneClasses() override { RegisterEffectClasses(); }
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    g_runs = 0;
    // The states added below call the procedures by the names in these declarations, so the
    // binding comes first.
    BindNative(DMScriptInstance(), "procedure CollectionFlash", &CollectionFlash);
    BindNative(DMScriptInstance(), "procedure CollectionBoltPoint", &CollectionBoltPoint);
    knight = Knight(2, 2, "Aldric");
    ASSERT_NE(knight, nullptr);
    sm = knight->Properties()->StateMachineProperty();
    // The hooks run a state only on an enabled machine, so the tests start from one that works and
    // switch Enabled off themselves.
    sm->Enabled = sm->Active = true;
    sm->GetStateMachine()->AddScriptState("Flash", "CollectionFlash;");
    sm->GetStateMachine()->AddScriptState("Point", "CollectionBoltPoint;");
    effects = dynamic_cast<TXPFXCollection*>(&project->Resource().PFXCollection());
    ASSERT_NE(effects, nullptr) << "the resource makes the registered collection";
    AddItems(*effects, {{"Glows", TXPFXType::pfxSprite},
                        {"Beacons", TXPFXType::pfxAnimatedSprite},
                        {"Bolts", TXPFXType::pfxThor},
                        {"Trace", TXPFXType::pfxTracer}});
    effects->SetEnabled(true);
  }
  TXGameObject* knight = nullptr;
  TXStateMachineProperty* sm = nullptr;
  TXPFXCollection* effects = nullptr;
};

TEST_F(EffectCollectionHooks, StateHooksRunTheNamedStateAtOnceOnAnEnabledMachine) {
  auto* glow = static_cast<TKRTBSpriteFX*>(effects->GetOrCreateEffect(knight, "Glows", "g"));
  auto* beacon = static_cast<TKRTBAnimatedSpriteFX*>(effects->GetOrCreateEffect(knight, "Beacons", "b"));
  ASSERT_TRUE(glow && beacon);
  // Each row pairs a hook with the field that holds its state name. The hooks are static and
  // receive just the sprite, so from it they have to find the effect, the state name and the
  // machine of the owner.
  struct Case {
    const char* hook;
    std::string* state;
    TObject* sender;
    void (*run)(TObject*);
  };
  const Case cases[] = {
      {"sprite end of time", &glow->OnEndTimeState, &glow->Sprite(), &TXPFXCollection::EndTimeStateHook},
      {"animated end of time", &beacon->OnEndTimeState, &beacon->Sprite(), &TXPFXCollection::AnimEndTimeStateHook},
      {"animated frame", &beacon->OnFrameState, &beacon->Sprite(), &TXPFXCollection::AnimFrameStateHook},
      {"animated end frame", &beacon->OnEndFrameState, &beacon->Sprite(), &TXPFXCollection::AnimEndFrameStateHook},
      {"animated start frame", &beacon->OnStartFrameState, &beacon->Sprite(),
       &TXPFXCollection::AnimStartFrameStateHook},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.hook);
    // Counted afresh for each row, so that every hook has to run the state itself.
    g_runs = 0;
    *k.state = "";
    k.run(k.sender);
    EXPECT_EQ(g_runs, 0) << "no state name";
    *k.state = "Flash";
    sm->Enabled = false;
    k.run(k.sender);
    EXPECT_EQ(g_runs, 0) << "machine disabled";
    sm->Enabled = true;
    k.run(k.sender);
    EXPECT_EQ(g_runs, 1) << "run at once";
    // A null sender is ignored: the count stays at 1 and nothing is dereferenced.
    k.run(nullptr);
    EXPECT_EQ(g_runs, 1);
  }
  // The sprite manager's own event is the hook: a bound sprite whose time
  // runs out runs its state.
  glow->Sprite().LifeTime = 0.25f;
  g_runs = 0;
  // Four steps of 0.25 carry the time to 1.0, well past the life time of 0.25. A count of 1 shows
  // that the event fires when the time runs out and not again on each step after it.
  for (int i = 1; i <= 4; ++i) knight->GetEffects().ProgressEffects({0.25, 0.25 * i});
  EXPECT_EQ(g_runs, 1);
}

TEST_F(EffectCollectionHooks, TheBoltPointStateWorksThroughTheRegisters) {
  auto* bolt = static_cast<TKRTBThorFX*>(effects->GetOrCreateEffect(knight, "Bolts", "z"));
  ASSERT_NE(bolt, nullptr);
  // The number of points is handed to the state along with the index, so it is set to a value the
  // test can recognise.
  static_cast<TKRTThorFXManager*>(bolt->Manager())->SetMaxPoints(16);
  int32_t* ints = ScriptIntRegisters();
  float* floats = ScriptFloatRegisters();
  // The registers are shared with the running scripts, so the hook has to leave them as it found
  // them. Six different values make a lost or swapped register visible.
  auto setRegisters = [&] {
    ints[0] = 11, ints[1] = 12, ints[2] = 13;
    floats[0] = 1.5f, floats[1] = 2.5f, floats[2] = 3.5f;
  };
  setRegisters();
  // None of the registers holds -1, so a coordinate that is still -1 was not touched by the hook.
  float x = -1, y = -1, z = -1;
  bolt->OnCalcPoint(*bolt, 5, x, y, z);
  EXPECT_EQ(g_runs, 0) << "no state name: the point keeps its value";
  EXPECT_EQ(x, -1);

  bolt->OnCalcPointState = "Point";
  bolt->OnCalcPoint(*bolt, 5, x, y, z);
  EXPECT_EQ(g_runs, 1);
  // The state was handed the script handle of the effect, the index of the point and the manager's
  // MaxPoints, in the first three integer registers and in that order.
  EXPECT_EQ(g_seen[0], bolt->ScriptId.Handle());
  EXPECT_NE(g_seen[0], 0);
  EXPECT_EQ(g_seen[1], 5);
  EXPECT_EQ(g_seen[2], 16);
  // Only FloatRegister0 was set: y and z are the registers' earlier values.
  EXPECT_EQ(x, 7.5f);
  EXPECT_EQ(y, 2.5f);
  EXPECT_EQ(z, 3.5f);
  // All six are put back.
  EXPECT_EQ(ints[0], 11);
  EXPECT_EQ(ints[1], 12);
  EXPECT_EQ(ints[2], 13);
  // The state wrote 7.5 here. The hook has to read the result out before it puts the old 1.5 back,
  // or the point would receive the old value.
  EXPECT_EQ(floats[0], 1.5f);

  sm->Enabled = false;
  // Set back to -1, because x still holds the 7.5 of the earlier run and could not show whether
  // the disabled machine was skipped.
  x = -1;
  bolt->OnCalcPoint(*bolt, 6, x, y, z);
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(x, -1);
  setRegisters();
}

TEST_F(EffectCollectionHooks, TheProjectSwitchesEffectsAndDropsLiveTracersWithTheMap) {
  TKRTParserEx doc;
  TKRTParserStruct* options = doc.AddSection();
  options->WriteBoolean("PFX", false);
  project->ReadEngineOptions(options);
  EXPECT_FALSE(effects->Enabled());
  EXPECT_EQ(effects->GetOrCreateEffect(knight, "Trace", "t"), nullptr);
  // This new section is empty, so the option is missing from it, and the missing value switches
  // the effects on again after the explicit false.
  project->ReadEngineOptions(doc.AddSection());
  EXPECT_TRUE(effects->Enabled()) << "on by default";

  // The project's links reached the collection.
  EXPECT_EQ(effects->Cadencer(), &project->Cadencer());
  EXPECT_EQ(effects->MaterialInterface(), &project->Resource().PFXMaterialLibrary());
  EXPECT_NE(effects->Renderer(TXPFXType::pfxTracer), nullptr);
  EXPECT_TRUE(effects->RayCastFunction());

  auto* tracer = static_cast<TXTracerFX*>(effects->GetOrCreateEffect(knight, "Trace", "t"));
  ASSERT_NE(tracer, nullptr);
  // The trail is checked through the manager, which belongs to the project's collection. The
  // tracer sits on an object of the map that is about to be replaced, so it is not used after the
  // load.
  auto& manager = *tracer->Manager();
  EXPECT_EQ(manager.Renderer(), effects->Renderer(TXPFXType::pfxTracer));
  ASSERT_EQ(manager.Particles().size(), 1u);
  TMemoryStream map;
  project->SaveGameMapToStream(&map);
  // Saving leaves the position at the end of the stream, so it has to be set back before the map
  // can be read from it.
  map.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&map, "", false));
  EXPECT_TRUE(manager.Particles().empty());
}

}  // namespace
}  // namespace engine
