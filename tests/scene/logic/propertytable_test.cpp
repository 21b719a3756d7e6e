// Settings by name through the property tables: a class's own rows, its
// parent's and the effect base's ("Deferred") along the chain, letter case,
// the kind as part of the key, read-only and write-only rows, a setter that
// clamps, the computed-name hook, unknown names of every kind, and tree-node
// storage of a list of settings through the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <variant>

#include "base/files/tree.h"
#include "core/exception.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/propertynodes.h"
#include "scene/tree/sceneobject.h"

using namespace engine;

namespace {

// A parent effect with a clamped setting, a read-only count and a
// write-only action.
struct TGaugeEffect : TKRTObjectEffect {
  ENGINE_COLLECTION_ITEM(TGaugeEffect, TKRTObjectEffect)
  ENGINE_PROPERTY_TABLE
  explicit TGaugeEffect(TKRTCollection* c) : TKRTObjectEffect(c) {}
  static std::string ItemTypeCaption() { return "Gauge"; }
  float Level = 0;  // 0 .. 10
  int32_t Resets = 0;
  std::string Label = "gauge";
};

const TPropertyTable& TGaugeEffect::Properties() {
  using P = TPropertyRows<TGaugeEffect>;
  using E = TGaugeEffect;
  static const TPropertyTableOf<E> table(
      TKRTObjectEffect::Properties(),
      {
          P::Float(
              "Level", [](const E& e) { return e.Level; }, [](E& e, float v) { e.Level = std::clamp(v, 0.0f, 10.0f); }),
          P::Int(
              "Resets", [](const E& e) { return e.Resets; }, nullptr),
          P::String("Reset", nullptr,
                    [](E& e, std::string) {
                      e.Level = 0;
                      ++e.Resets;
                    }),
          P::Field<&E::Label>("Label"),
      });
  return table;
}

// A child with rows of its own, one that shadows its parent's "Label", and
// indexed names "Slot[i]" answered by its hook.
struct TDialEffect : TGaugeEffect {
  ENGINE_COLLECTION_ITEM(TDialEffect, TGaugeEffect)
  ENGINE_PROPERTY_TABLE
  explicit TDialEffect(TKRTCollection* c) : TGaugeEffect(c) {}
  static std::string ItemTypeCaption() { return "Dial"; }
  TVec3f Needle{0, 0, 1};
  TVector4f Face{1, 1, 1, 1};
  std::array<int32_t, 3> Slots{};

 protected:
  int32_t* Slot(std::string_view name) const {
    if (name.size() != 7 || !SameText(name.substr(0, 5), "Slot[") || name[6] != ']') return nullptr;
    const int index = name[5] - '0';
    return index >= 0 && index < int(Slots.size()) ? const_cast<int32_t*>(&Slots[size_t(index)]) : nullptr;
  }
  bool SetComputedProperty(std::string_view name, const TPropertyValue& value) override {
    int32_t* slot = Slot(name);
    if (!slot || !std::holds_alternative<int32_t>(value)) return TGaugeEffect::SetComputedProperty(name, value);
    *slot = std::get<int32_t>(value);
    return true;
  }
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override {
    const int32_t* slot = Slot(name);
    if (!slot || !std::holds_alternative<int32_t>(value)) return TGaugeEffect::GetComputedProperty(name, value);
    value = *slot;
    return true;
  }
};

const TPropertyTable& TDialEffect::Properties() {
  using P = TPropertyRows<TDialEffect>;
  using E = TDialEffect;
  static const TPropertyTableOf<E> table(TGaugeEffect::Properties(),
                                         {
                                             P::Field<&E::Needle>("Needle"),
                                             P::Field<&E::Face>("Face"),
                                             P::String(
                                                 "Label", [](const E&) { return std::string("dial"); }, nullptr),
                                         });
  return table;
}

// Sets through the public function of the value's kind.
void SetSettingByName(TKRTBaseBehaviour& item, std::string_view name, const TPropertyValue& value) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, bool>)
          item.SetBoolProperty(name, v);
        else if constexpr (std::is_same_v<V, int32_t>)
          item.SetIntProperty(name, v);
        else if constexpr (std::is_same_v<V, float>)
          item.SetFloatProperty(name, v);
        else if constexpr (std::is_same_v<V, std::string>)
          item.SetStringProperty(name, v);
        else if constexpr (std::is_same_v<V, TVector4f>)
          item.SetColorProperty(name, v.x, v.y, v.z, v.w);
        else
          item.SetVectorProperty(name, v.x, v.y, v.z);
      },
      value);
}

// Reads through the public function of the kind of like; the answer is
// written as text for the comparison.
std::string GetSettingByName(const TKRTBaseBehaviour& item, std::string_view name, const TPropertyValue& like) {
  switch (TPropertyKind(like.index())) {
    case TPropertyKind::pkBool:
      return item.GetBoolProperty(name) ? "true" : "false";
    case TPropertyKind::pkInt:
      return std::to_string(item.GetIntProperty(name));
    case TPropertyKind::pkFloat:
      return std::to_string(item.GetFloatProperty(name));
    case TPropertyKind::pkString: {
      std::string text = "stale";
      item.GetStringProperty(name, text);
      return text;
    }
    case TPropertyKind::pkColor: {
      float r = 9, g = 9, b = 9, a = 9;
      item.GetColorProperty(name, r, g, b, a);
      return std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(a);
    }
    case TPropertyKind::pkVector: {
      float x = 9, y = 9, z = 9;
      item.GetVectorProperty(name, x, y, z);
      return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
    }
  }
  return {};
}

std::string Num(float v) { return std::to_string(v); }

struct TNamedSettingCase {
  const char* what;
  const char* name;
  TPropertyValue set;
  std::string answer;  // what the getter of the same kind answers after the set
};

TEST(PropertyTables, RowsAreFoundAlongTheChainByNameAndKind) {
  const TNamedSettingCase cases[] = {
      {"own row, other case", "NEEDLE", TVec3f{1, 2, 3}, Num(1) + " " + Num(2) + " " + Num(3)},
      {"own colour row", "face", TVector4f{0.5f, 0.25f, 0, 1},
       Num(0.5f) + " " + Num(0.25f) + " " + Num(0) + " " + Num(1)},
      {"parent's row", "level", 4.5f, Num(4.5f)},
      {"parent's setter clamps", "Level", 40.0f, Num(10)},
      {"effect base's row", "DEFERRED", true, "true"},
      {"read-only row ignores a set", "Resets", int32_t(7), "0"},
      {"write-only row answers empty", "RESET", std::string("now"), ""},
      {"child row shadows the parent's", "Label", std::string("x"), "dial"},
      {"a name of another kind is unknown", "Level", int32_t(3), "0"},
      {"computed name", "slot[2]", int32_t(12), "12"},
      {"computed name out of range", "Slot[7]", int32_t(12), "0"},
      {"unknown bool", "NoSuch", true, "false"},
      {"unknown int", "NoSuch", int32_t(5), "0"},
      {"unknown float", "NoSuch", 5.0f, Num(0)},
      {"unknown string", "NoSuch", std::string("x"), ""},
      {"unknown colour", "NoSuch", TVector4f{1, 1, 1, 1}, Num(0) + " " + Num(0) + " " + Num(0) + " " + Num(0)},
      {"unknown vector", "NoSuch", TVec3f{1, 1, 1}, Num(0) + " " + Num(0) + " " + Num(0)},
  };
  TKRTBaseSceneObject owner;
  auto* dial = owner.GetEffects().AddNew<TDialEffect>();
  for (const TNamedSettingCase& c : cases) {
    SetSettingByName(*dial, c.name, c.set);
    EXPECT_EQ(GetSettingByName(*dial, c.name, c.set), c.answer) << c.what;
  }
  // The write-only action ran; the read-only count shows it, the parent's
  // own label was never touched by the child's row.
  EXPECT_EQ(dial->Resets, 1);
  EXPECT_EQ(dial->GetIntProperty("resets"), 1);
  EXPECT_EQ(dial->Level, 0);
  EXPECT_EQ(dial->Label, "gauge");
  EXPECT_TRUE(dial->Deferred());
  EXPECT_EQ(owner.GetEffects().DeferredCount(), 1);
}

TEST(PropertyTables, AParentObjectSeesOnlyItsOwnChain) {
  TKRTBaseSceneObject owner;
  auto* gauge = owner.GetEffects().AddNew<TGaugeEffect>();
  gauge->SetVectorProperty("Needle", 1, 2, 3);
  gauge->SetIntProperty("Slot[1]", 4);
  float x = 9, y = 9, z = 9;
  gauge->GetVectorProperty("Needle", x, y, z);
  EXPECT_EQ(x + y + z, 0);
  EXPECT_EQ(gauge->GetIntProperty("Slot[1]"), 0);
  std::string label;
  gauge->GetStringProperty("LABEL", label);
  EXPECT_EQ(label, "gauge");
  gauge->SetStringProperty("label", "renamed");
  EXPECT_EQ(gauge->Label, "renamed");
}

TEST(PropertyTables, ANodeKeepsTheListedSettingsInTheirOrderThroughTheRows) {
  TKRTBaseSceneObject owner;
  auto* dial = owner.GetEffects().AddNew<TDialEffect>();
  dial->Needle = {1, 2, 3};
  dial->Face = {0.5f, 0.25f, 0, 1};
  dial->Level = 4.5f;
  dial->Label = "own";
  constexpr std::string_view keys[] = {"Face", "level", "Needle", "Deferred", "Label"};
  TKRTParserStruct node;
  SavePropertiesToNode(TDialEffect::Properties(), *dial, node, keys);
  // One entry a name, as written; the shadowing row's getter answers the
  // label, a colour goes as a vector of four.
  ASSERT_EQ(node.ChildCount(), 5);
  EXPECT_EQ(node.GetChild(0)->Name, "Face");
  EXPECT_EQ(node.GetChild(1)->Name, "level");
  EXPECT_EQ(node.ReadSingle("Level", 0), 4.5f);
  EXPECT_EQ(node.ReadString("Label", ""), "dial");
  TVector4f face;
  node.ReadVector("Face", {}, face);
  EXPECT_EQ(face.y, 0.25f);
  TVec3f needle;
  node.ReadAffineVector("Needle", {}, needle);
  EXPECT_EQ(needle.z, 3);

  // Loading sets through the setters (the parent's clamps); an absent
  // entry keeps the setting.
  auto* other = owner.GetEffects().AddNew<TDialEffect>();
  other->Needle = {7, 7, 7};
  TKRTParserStruct input;
  input.WriteVector("Face", {0.5f, 0, 0, 1});
  input.WriteSingle("Level", 40);
  input.WriteBoolean("Deferred", true);
  input.WriteString("Label", "x");
  LoadPropertiesFromNode(TDialEffect::Properties(), *other, input, keys);
  EXPECT_EQ(other->Level, 10);
  EXPECT_EQ(other->Face.x, 0.5f);
  EXPECT_EQ(other->Needle.x, 7);
  EXPECT_TRUE(other->Deferred());
  EXPECT_EQ(other->Label, "gauge");  // the child's row is read-only

  // A name no row holds is a fault of the list.
  constexpr std::string_view unknown[] = {"Level", "NoSuch"};
  EXPECT_THROW(SavePropertiesToNode(TDialEffect::Properties(), *dial, node, unknown), Exception);
  EXPECT_THROW(LoadPropertiesFromNode(TDialEffect::Properties(), *other, node, unknown), Exception);
}

}  // namespace
