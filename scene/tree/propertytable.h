// Settings by name for behaviours and effects: each class that publishes
// settings keeps one static table of rows (name, value kind, getter,
// setter) over its own type, chained to the table of its parent class.
// TKRTBaseBehaviour's Set/Get*Property walk the object's table chain for a
// row of the name (ASCII case ignored) and of the value's kind; a class
// whose names are computed (indexed names such as "AnimationsInterval[2]")
// answers the names no row holds in its computed-name hook.
//
// A class declares its table with ENGINE_PROPERTY_TABLE and defines it in
// its source file:
//
//   const TPropertyTable& TXFoo::Properties() {
//     using P = TPropertyRows<TXFoo>;
//     static const TPropertyTableOf<TXFoo> table(TKRTBehaviour::Properties(), {
//         P::Field<&TXFoo::Speed>("Speed"),
//         P::Int("Count", [](const TXFoo& o) { return o.Count(); }, nullptr),  // read-only
//     });
//     return table;
//   }
//
// Within one table and one kind the first row of a name wins; a row found
// ends the walk, so a row without setter (read-only) ignores a set and a row
// without getter (write-only) answers the kind's zero value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TKRTBaseBehaviour;

// The value kinds, in the order of TPropertyValue's alternatives: the six
// families of Set/Get*Property.
enum class TPropertyKind : uint8_t { pkBool, pkInt, pkFloat, pkString, pkColor, pkVector };

// One value crossing the by-name interface; its alternative is its kind.
using TPropertyValue = std::variant<bool, int32_t, float, std::string, TVector4f, TVec3f>;

// A class's getter and setter of one value type; either may be missing.
template <class T, class V>
struct TPropertyAccess {
  using Value = V;
  V (*Get)(const T&) = nullptr;
  void (*Set)(T&, V) = nullptr;
};

template <class T>
struct TPropertyRow {
  std::string_view Name;
  std::variant<TPropertyAccess<T, bool>, TPropertyAccess<T, int32_t>, TPropertyAccess<T, float>,
               TPropertyAccess<T, std::string>, TPropertyAccess<T, TVector4f>, TPropertyAccess<T, TVec3f>>
      Access;
  TPropertyKind Kind() const { return TPropertyKind(Access.index()); }
};

// A table as the base sees it: the rows of one class behind a type-free
// face, and the parent class's table.
class TPropertyTable {
 public:
  explicit TPropertyTable(const TPropertyTable* parent) : parent_(parent) {}
  TPropertyTable(const TPropertyTable&) = delete;
  TPropertyTable& operator=(const TPropertyTable&) = delete;
  virtual ~TPropertyTable() = default;

  const TPropertyTable* Parent() const { return parent_; }
  // With a row of this table of the name and the value's kind: its setter
  // runs (when it has one) and the answer is True.
  virtual bool SetOwn(TKRTBaseBehaviour& item, std::string_view name, const TPropertyValue& value) const = 0;
  // With a row of this table of the name and value's kind: value takes
  // what its getter answers (the kind's zero value without getter), True.
  virtual bool GetOwn(const TKRTBaseBehaviour& item, std::string_view name, TPropertyValue& value) const = 0;

  // The same along the chain from this table to the root's.
  bool Set(TKRTBaseBehaviour& item, std::string_view name, const TPropertyValue& value) const {
    for (const TPropertyTable* t = this; t; t = t->parent_)
      if (t->SetOwn(item, name, value)) return true;
    return false;
  }
  bool Get(const TKRTBaseBehaviour& item, std::string_view name, TPropertyValue& value) const {
    for (const TPropertyTable* t = this; t; t = t->parent_)
      if (t->GetOwn(item, name, value)) return true;
    return false;
  }

 private:
  const TPropertyTable* parent_;
};

// The rows of class T. Only objects of T (or of a class derived from it)
// are handed to it: the table is reached through T's PropertyTable.
template <class T>
class TPropertyTableOf final : public TPropertyTable {
 public:
  using Row = TPropertyRow<T>;
  TPropertyTableOf(const TPropertyTable& parent, std::vector<Row> rows)
      : TPropertyTable(&parent), rows_(std::move(rows)) {}
  TPropertyTableOf(const TPropertyTable& parent, std::initializer_list<Row> rows)
      : TPropertyTable(&parent), rows_(rows) {}
  // The root table has no parent.
  explicit TPropertyTableOf(std::initializer_list<Row> rows) : TPropertyTable(nullptr), rows_(rows) {}

  const std::vector<Row>& Rows() const { return rows_; }

  bool SetOwn(TKRTBaseBehaviour& item, std::string_view name, const TPropertyValue& value) const override {
    const Row* row = Find(name, value.index());
    if (!row) return false;
    std::visit(
        [&](const auto& access) {
          using V = typename std::remove_cvref_t<decltype(access)>::Value;
          if (access.Set) access.Set(static_cast<T&>(item), std::get<V>(value));
        },
        row->Access);
    return true;
  }

  bool GetOwn(const TKRTBaseBehaviour& item, std::string_view name, TPropertyValue& value) const override {
    const Row* row = Find(name, value.index());
    if (!row) return false;
    std::visit(
        [&](const auto& access) {
          using V = typename std::remove_cvref_t<decltype(access)>::Value;
          value = access.Get ? access.Get(static_cast<const T&>(item)) : V{};
        },
        row->Access);
    return true;
  }

 private:
  const Row* Find(std::string_view name, size_t kind) const {
    for (const Row& row : rows_)
      if (row.Access.index() == kind && SameText(row.Name, name)) return &row;
    return nullptr;
  }
  std::vector<Row> rows_;
};

// Row makers of class T: one per kind from a getter and a setter (either
// may be nullptr); Field, EnumField and PartField for a data member read
// and written as it is.
template <class T>
struct TPropertyRows {
  using Row = TPropertyRow<T>;
  template <class V>
  using Getter = V (*)(const T&);
  template <class V>
  using Setter = void (*)(T&, V);

  static Row Bool(std::string_view name, Getter<bool> get, Setter<bool> set) { return Make(name, get, set); }
  static Row Int(std::string_view name, Getter<int32_t> get, Setter<int32_t> set) { return Make(name, get, set); }
  static Row Float(std::string_view name, Getter<float> get, Setter<float> set) { return Make(name, get, set); }
  static Row String(std::string_view name, Getter<std::string> get, Setter<std::string> set) {
    return Make(name, get, set);
  }
  static Row Color(std::string_view name, Getter<TVector4f> get, Setter<TVector4f> set) { return Make(name, get, set); }
  static Row Vector(std::string_view name, Getter<TVec3f> get, Setter<TVec3f> set) { return Make(name, get, set); }

  // A member of T (or of a base of T) of one of the six value types.
  template <auto Member>
  static Row Field(std::string_view name) {
    using V = std::remove_cvref_t<decltype(std::declval<const T&>().*Member)>;
    return Make<V>(
        name, [](const T& o) -> V { return o.*Member; }, [](T& o, V v) { o.*Member = std::move(v); });
  }

  // "Name": the item's name, set through SetName.
  static Row ItemName() {
    return Make<std::string>(
        "Name", [](const T& o) { return std::string(o.Name()); }, [](T& o, std::string v) { o.SetName(v); });
  }

  // An enumeration member of T (or of a base of T) by its value names; a
  // text that names no value keeps the member as it is.
  template <auto Member>
  static Row EnumField(std::string_view name) {
    return Make<std::string>(
        name, [](const T& o) { return std::string(EnumToName(o.*Member)); },
        [](T& o, std::string v) { o.*Member = EnumFromName(v, o.*Member); });
  }

  // A member of the part (an owned sprite, say) that the const member
  // function Part of T answers by reference.
  template <auto Part, auto Member>
  static Row PartField(std::string_view name) {
    using V = std::remove_cvref_t<decltype((std::declval<const T&>().*Part)().*Member)>;
    return Make<V>(
        name, [](const T& o) -> V { return (o.*Part)().*Member; },
        [](T& o, V v) { (o.*Part)().*Member = std::move(v); });
  }

 private:
  template <class V>
  static Row Make(std::string_view name, Getter<V> get, Setter<V> set) {
    return Row{name, TPropertyAccess<T, V>{get, set}};
  }
};

// Rows joined into one list, in order.
template <class T, class... More>
std::vector<TPropertyRow<T>> JoinRows(std::vector<TPropertyRow<T>> rows, const More&... more) {
  (rows.insert(rows.end(), more.begin(), more.end()), ...);
  return rows;
}

}  // namespace engine

// Inside a class with a table of its own: the static table (defined in the
// class's source, chained to the parent's Properties()) and the virtual
// through which the base finds it.
#define ENGINE_PROPERTY_TABLE                          \
  static const ::engine::TPropertyTable& Properties(); \
  const ::engine::TPropertyTable& PropertyTable() const override { return Properties(); }

// Rows of class T for its member N under the member's own name.
#define ENGINE_PROPERTY_FIELD(T, N) ::engine::TPropertyRows<T>::template Field<&T::N>(#N)
#define ENGINE_PROPERTY_ENUM(T, N) ::engine::TPropertyRows<T>::template EnumField<&T::N>(#N)
