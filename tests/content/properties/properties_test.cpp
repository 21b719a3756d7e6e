// The class definition: slots, file dispatch by "ClassName", the template
// rule between a class definition and a per-object definition, and the slot
// setters.
#include "content/properties/properties.h"

#include <gtest/gtest.h>

#include <memory>

#include "../../support/temp_folder.h"
#include "../content_fixture.h"
#include "content/properties/objectproperties.h"

using namespace engine;
using namespace engine::test;

namespace {

constexpr std::string_view kDispatchFile = R"(
section.begin
   ClassName = MainProperty
   Enabled = True
   BaseName = Knight
   Priority = 3
section.end
section.begin
   ClassName = mainproperty
   Priority = 7
section.end
section.begin
   ClassName = NoSuchProperty
   Enabled = True
section.end
section.begin
   Enabled = True
   BaseName = Nobody
section.end
section.begin
   ClassName = DebugProperty
section.end
section.begin
   ClassName = MeshMaterialProperty
   Enabled = True
section.end
section.begin
   ClassName = MoveProperty
   Enabled = True
   Static = True
section.end
)";

std::string BinaryForm(std::string_view text) {
  TKRTParserEx doc;
  TMemoryStream m;
  m.WriteBuffer(text.data(), int64_t(text.size()));
  m.SetPosition(0);
  EXPECT_TRUE(doc.LoadFromStream(&m));
  return DocumentBinary(doc);
}

}  // namespace

TEST(Properties, EverySlotHoldsADisabledPropertyOfItsClassFromConstruction) {
  TXProperties def;
  for (int i = 0; i < PropertySlotCount; ++i) {
    auto slot = TXPropertySlot(i);
    TXBaseProperty* p = def.GetProperty(slot);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->GetPropertyClassName(), PropertySlotClassName(slot));
    EXPECT_FALSE(p->Enabled);
    EXPECT_FALSE(p->Static);
    EXPECT_TRUE(def.OwnsProperty(slot));
    EXPECT_EQ(p->OwnerProperties(), &def);
  }
  EXPECT_EQ(PropertySlotClassName(TXPropertySlot::psStateMachine), "StateMachineProperty");
  EXPECT_EQ(PropertySlotClassName(TXPropertySlot::psCmds), "CmdsProperty");
  EXPECT_EQ(def.GetProperty(TXPropertySlot::psMaterial), def.MaterialProperty());
  EXPECT_EQ(DefaultProperties().Owner(), nullptr);
  EXPECT_FALSE(DefaultProperties().ActorProperty()->Enabled);
}

TEST(Properties, FileSectionsGoToTheSlotOfTheirClassNameInBothForms) {
  TempFolder folder;
  WriteWholeFile(folder / "knight.txt", std::string(kDispatchFile));
  WriteWholeFile(folder / "knight.bin", BinaryForm(kDispatchFile));
  for (const char* name : {"knight.txt", "knight.bin"}) {
    SCOPED_TRACE(name);
    TXProperties def;
    def.LoadFromFile(folder / name);
    // Both Main sections, in file order: the second only changes Priority.
    EXPECT_TRUE(def.MainProperty()->Enabled);
    EXPECT_EQ(def.MainProperty()->BaseName, "Knight");
    EXPECT_EQ(def.MainProperty()->Priority, 7);
    // "ClassName" alone leaves the slot disabled; element classes and
    // unknown names reach no slot.
    EXPECT_FALSE(def.DebugProperty()->Enabled);
    EXPECT_FALSE(def.MaterialProperty()->Enabled);
    EXPECT_EQ(def.MaterialProperty()->MeshMaterialsCount(), 0);
    // A later slot takes its section in the same way.
    TXBaseProperty* move = def.GetProperty(TXPropertySlot::psMove);
    EXPECT_TRUE(move->Enabled);
    EXPECT_TRUE(move->Static);
    for (int i = 0; i < PropertySlotCount; ++i) {
      if (i != int(TXPropertySlot::psMain) && i != int(TXPropertySlot::psMove)) {
        EXPECT_FALSE(def.GetProperty(TXPropertySlot(i))->Enabled) << i;
      }
    }
  }
}

TEST(Properties, MissingOrUnreadableFilesChangeNothing) {
  TempFolder folder;
  std::string binary = BinaryForm("section.begin\nClassName = MainProperty\nBaseName = Other\nsection.end\n");
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file at all
  } cases[] = {
      {"missing", ""},
      {"unclosed section", "section.begin\nClassName = MainProperty\nBaseName = Other\n"},
      {"truncated binary", binary.substr(0, binary.size() - 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXProperties def;
    def.MainProperty()->BaseName = "Kept";
    std::string path = folder / (std::string(c.name) + ".txt");
    if (!c.bytes.empty()) WriteWholeFile(path, c.bytes);
    def.LoadFromFile(path);
    EXPECT_EQ(def.MainProperty()->BaseName, "Kept");
  }
  TXProperties def;
  def.LoadFromStream(nullptr);
  EXPECT_FALSE(def.MainProperty()->Enabled);
}

// A class definition with slots in each state of the template rule.
class TemplateRule : public ::testing::Test {
 protected:
  void SetUp() override {
    TXActorProperty* actor = cls.ActorProperty();
    actor->Enabled = true;
    actor->LODActorName = "Knight";
    actor->SetUseableMesh(2, true);
    TXMaterialProperty* material = cls.MaterialProperty();
    material->Enabled = true;
    material->Static = true;
    material->SetMeshMaterialsCount(2);
    cls.MainProperty()->BaseName = "knight";  // Main stays disabled
    cls.GetProperty(TXPropertySlot::psMove)->Enabled = true;
    cls.SetStateMachineLibrary(library);
  }

  TXProperties cls;
  // The library is only passed on, never used: any distinct address does.
  int libraryStorage = 0;
  TXStateMachineLibrary* library = reinterpret_cast<TXStateMachineLibrary*>(&libraryStorage);
};

TEST_F(TemplateRule, EnabledSlotsAreCopiedStaticAndDisabledSlotsShared) {
  TXProperties obj(&cls);
  EXPECT_EQ(obj.Owner(), &cls);

  // Enabled and not static: an owned copy that changes on its own.
  TXActorProperty* actor = obj.ActorProperty();
  ASSERT_NE(actor, cls.ActorProperty());
  EXPECT_TRUE(obj.OwnsProperty(TXPropertySlot::psActor));
  EXPECT_EQ(actor->OwnerProperties(), &obj);
  EXPECT_TRUE(actor->Enabled);
  EXPECT_EQ(actor->LODActorName, "Knight");
  EXPECT_EQ(actor->CountUseableMeshes(), 3);
  actor->LODActorName = "Archer";
  actor->SetUseableMesh(0, true);
  EXPECT_EQ(cls.ActorProperty()->LODActorName, "Knight");
  EXPECT_FALSE(cls.ActorProperty()->GetUseableMesh(0));
  EXPECT_TRUE(actor->UpdateFrom(cls.ActorProperty()));
  EXPECT_EQ(actor->LODActorName, "Knight");

  // Static: the class's own object, which refuses per-object updates.
  EXPECT_EQ(obj.MaterialProperty(), cls.MaterialProperty());
  EXPECT_FALSE(obj.OwnsProperty(TXPropertySlot::psMaterial));
  TXMaterialProperty other(nullptr);
  EXPECT_FALSE(obj.MaterialProperty()->UpdateFrom(&other));
  EXPECT_EQ(cls.MaterialProperty()->MeshMaterialsCount(), 2);

  // Disabled: shared.
  EXPECT_EQ(obj.MainProperty(), cls.MainProperty());
  EXPECT_EQ(obj.DebugProperty(), cls.DebugProperty());

  // Later slots follow the same rule.
  TXBaseProperty* move = obj.GetProperty(TXPropertySlot::psMove);
  EXPECT_NE(move, cls.GetProperty(TXPropertySlot::psMove));
  EXPECT_TRUE(move->Enabled);
  EXPECT_EQ(move->GetPropertyClassName(), "MoveProperty");
  EXPECT_EQ(obj.GetProperty(TXPropertySlot::psCmds), cls.GetProperty(TXPropertySlot::psCmds));

  // The library is looked up one level up; the per-object setter is refused.
  EXPECT_EQ(obj.GetStateMachineLibrary(), library);
  obj.SetStateMachineLibrary(nullptr);
  EXPECT_EQ(obj.GetStateMachineLibrary(), library);

  // Back to no owner: fresh, owned, default slots; the class keeps its own.
  obj.SetOwner(nullptr);
  EXPECT_TRUE(obj.OwnsProperty(TXPropertySlot::psMaterial));
  EXPECT_FALSE(obj.MaterialProperty()->Enabled);
  EXPECT_EQ(obj.GetStateMachineLibrary(), nullptr);
  EXPECT_TRUE(cls.MaterialProperty()->Static);
}

TEST_F(TemplateRule, AssignRebuildsFromTheSourcesOwnerNotItsSlots) {
  TXProperties first(&cls);
  first.ActorProperty()->LODActorName = "Changed";
  TXProperties second;
  second.Assign(&first);
  EXPECT_EQ(second.Owner(), &cls);
  EXPECT_EQ(second.ActorProperty()->LODActorName, "Knight");
  EXPECT_EQ(second.MaterialProperty(), cls.MaterialProperty());

  // A source without owner gives fresh default slots, whatever it holds.
  second.Assign(&cls);
  EXPECT_EQ(second.Owner(), nullptr);
  EXPECT_FALSE(second.ActorProperty()->Enabled);
  EXPECT_EQ(second.ActorProperty()->LODActorName, "");
  EXPECT_NE(second.MaterialProperty(), cls.MaterialProperty());

  second.Assign(nullptr);
  EXPECT_EQ(second.Owner(), nullptr);
}

TEST_F(TemplateRule, OwnerChainsThatReturnToTheDefinitionAreRefused) {
  TXProperties obj(&cls);
  TXActorProperty* actor = obj.ActorProperty();
  obj.SetOwner(&obj);
  cls.SetOwner(&obj);
  EXPECT_EQ(obj.Owner(), &cls);
  EXPECT_EQ(obj.ActorProperty(), actor);
  EXPECT_EQ(cls.Owner(), nullptr);
}

// A definition made with its properties in its own allocation holds the
// same slots as one constructed, through rebuilds that need more room than
// it was made with, less, and none.
TEST_F(TemplateRule, MadeInOneBlockItHoldsTheSlotsAConstructedOneHolds) {
  TXProperties wide;  // more slots to copy than cls
  for (int i = 0; i < PropertySlotCount; ++i) wide.GetProperty(TXPropertySlot(i))->Enabled = true;
  wide.ActorProperty()->LODActorName = "Wide";
  cls.ActorProperty()->SetUseableMesh(70, true);

  std::unique_ptr<TXProperties> made = TXProperties::Make(&cls);
  TXProperties built(&cls);
  for (TXProperties* owner : {&cls, static_cast<TXProperties*>(nullptr), &wide, &cls, &cls}) {
    SCOPED_TRACE(owner == &cls ? "class" : owner ? "wide" : "none");
    made->SetOwner(owner);
    built.SetOwner(owner);
    EXPECT_EQ(made->Owner(), owner);
    for (int i = 0; i < PropertySlotCount; ++i) {
      const TXPropertySlot slot = TXPropertySlot(i);
      const TXBaseProperty* p = made->GetProperty(slot);
      ASSERT_EQ(made->OwnsProperty(slot), built.OwnsProperty(slot)) << i;
      if (!made->OwnsProperty(slot)) {
        EXPECT_EQ(p, built.GetProperty(slot)) << i;
        continue;
      }
      EXPECT_TRUE(p->IsSameClass(built.GetProperty(slot))) << i;
      EXPECT_EQ(p->OwnerProperties(), made.get()) << i;
      EXPECT_EQ(p->Enabled, built.GetProperty(slot)->Enabled) << i;
    }
    EXPECT_EQ(made->ActorProperty()->LODActorName, built.ActorProperty()->LODActorName);
    EXPECT_EQ(made->ActorProperty()->CountUseableMeshes(), built.ActorProperty()->CountUseableMeshes());
    EXPECT_EQ(made->ActorProperty()->GetUseableMesh(70), built.ActorProperty()->GetUseableMesh(70));
    // The own copies change on their own.
    made->ActorProperty()->LODActorName += "!";
    EXPECT_NE(made->ActorProperty()->LODActorName, built.ActorProperty()->LODActorName);
  }
  // A slot set apart later goes with the definition as well.
  TXDebugProperty debug(nullptr);
  debug.Enabled = true;
  made->SetOwner(&cls);
  made->SetDebugProperty(&debug);
  EXPECT_TRUE(made->OwnsProperty(TXPropertySlot::psDebug));
  made.reset();
  EXPECT_EQ(cls.ActorProperty()->LODActorName, "Knight");
}

TEST(Properties, NilPropertiesAreDisabledAndStatic) {
  EXPECT_FALSE(TXProperties::IsPropertyEnabled(nullptr));
  EXPECT_TRUE(TXProperties::IsPropertyStatic(nullptr));
  TXDebugProperty p(nullptr);
  p.Enabled = true;
  EXPECT_TRUE(TXProperties::IsPropertyEnabled(&p));
  EXPECT_FALSE(TXProperties::IsPropertyStatic(&p));
}

TEST_F(TemplateRule, SlotSettersKeepAPropertyOfTheSlotsClassInEverySlot) {
  TXProperties obj(&cls);

  // Nil, the slot's own property and a property of another class change
  // nothing.
  TXMainProperty* shared = obj.MainProperty();
  obj.SetMainProperty(nullptr);
  obj.SetMainProperty(shared);
  TXDebugProperty debug(nullptr);
  obj.SetProperty(TXPropertySlot::psMain, &debug);
  EXPECT_EQ(obj.MainProperty(), shared);
  TXBaseProperty* move = obj.GetProperty(TXPropertySlot::psMove);
  obj.SetProperty(TXPropertySlot::psMove, cls.GetProperty(TXPropertySlot::psCmds));
  EXPECT_EQ(obj.GetProperty(TXPropertySlot::psMove), move);

  // An owned slot is assigned from the value.
  TXActorProperty* owned = obj.ActorProperty();
  TXActorProperty value(nullptr);
  value.Enabled = true;
  value.LODActorName = "Set";
  obj.SetActorProperty(&value);
  EXPECT_EQ(obj.ActorProperty(), owned);
  EXPECT_EQ(owned->LODActorName, "Set");

  // A shared slot takes an owned copy of an enabled value, and a disabled
  // value itself.
  TXMainProperty main(nullptr);
  main.Enabled = true;
  main.BaseName = "copied";
  obj.SetMainProperty(&main);
  EXPECT_NE(obj.MainProperty(), &main);
  EXPECT_TRUE(obj.OwnsProperty(TXPropertySlot::psMain));
  EXPECT_EQ(obj.MainProperty()->BaseName, "copied");
  EXPECT_EQ(cls.MainProperty()->BaseName, "knight");
  TXDebugProperty disabled(nullptr);
  obj.SetDebugProperty(&disabled);
  EXPECT_EQ(obj.DebugProperty(), &disabled);
  obj.SetOwner(nullptr);  // drops the reference to the local before it goes
}
