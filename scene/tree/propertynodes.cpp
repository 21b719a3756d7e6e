/*
 * Carries named settings between an object's property rows and a parser node, in both directions.
 * For each name the current value is first fetched through the table, which settles its kind; the
 * variant alternative then picks the matching typed read or write of the node. Loading hands the
 * result back to the row's setter, while saving ends at the node.
 */
#include "scene/tree/propertynodes.h"

#include "base/files/tree.h"
#include "core/exception.h"

namespace engine {

namespace {

// A value of the kind (its alternative of the same index).
TPropertyValue ValueOfKind(TPropertyKind kind) {
  switch (kind) {
    case TPropertyKind::pkBool:
      return false;
    case TPropertyKind::pkInt:
      // The exact type of each returned value matters: it selects the variant alternative, whose
      // index the table compares with its rows.
      return int32_t(0);
    case TPropertyKind::pkFloat:
      return 0.0f;
    case TPropertyKind::pkString:
      return std::string();
    case TPropertyKind::pkColor:
      return TVector4f{};
    case TPropertyKind::pkVector:
      return TVec3f{};
  }
  return false;
}

// A value of the kind of the row of name, or Exception. A getter runs only
// for the kind that has the row, as the caller's own get would run it.
TPropertyValue ValueOfRow(const TPropertyTable& table, const TKRTBaseBehaviour& item, std::string_view name) {
  // Kinds are tried in enum order, so a name with both an int and a string row resolves to the int
  // one (index 1 before 3). A fresh value each round gives Get the index to match.
  for (uint8_t k = 0; k <= uint8_t(TPropertyKind::pkVector); ++k) {
    TPropertyValue value = ValueOfKind(TPropertyKind(k));
    if (table.Get(item, name, value)) return value;
  }
  throw Exception("No property row named \"" + std::string(name) + "\"");
}

}  // namespace

void LoadPropertiesFromNode(const TPropertyTable& table, TKRTBaseBehaviour& item, const TKRTParserStruct& node,
                            std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    TPropertyValue value = ValueOfRow(table, item, name);
    // The visit changes value in place, so it keeps the kind of its row. The fetched value doubles
    // as the default for an absent entry.
    std::visit(
        [&](auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, bool>)
            v = node.ReadBoolean(name, v);
          else if constexpr (std::is_same_v<V, int32_t>)
            v = node.ReadInteger(name, v);
          else if constexpr (std::is_same_v<V, float>)
            v = node.ReadSingle(name, v);
          else if constexpr (std::is_same_v<V, std::string>)
            v = node.ReadString(name, v);
          else if constexpr (std::is_same_v<V, TVector4f>)
            node.ReadVector(name, TVector4f(v), v);
          else
            node.ReadAffineVector(name, TVec3f(v), v);
        },
        value);
    // The setter runs for an absent entry too, with the value the getter gave.
    table.Set(item, name, value);
  }
}

void SavePropertiesToNode(const TPropertyTable& table, const TKRTBaseBehaviour& item, TKRTParserStruct& node,
                          std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    const TPropertyValue value = ValueOfRow(table, item, name);
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, bool>)
            node.WriteBoolean(name, v);
          else if constexpr (std::is_same_v<V, int32_t>)
            node.WriteInteger(name, v);
          else if constexpr (std::is_same_v<V, float>)
            node.WriteSingle(name, v);
          else if constexpr (std::is_same_v<V, std::string>)
            node.WriteString(name, v);
          else if constexpr (std::is_same_v<V, TVector4f>)
            node.WriteVector(name, v);
          else
            node.WriteAffineVector(name, v);
        },
        value);
  }
}

}  // namespace engine
