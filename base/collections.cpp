/*
 * Holds items of mixed classes in owned, ordered lists and streams them by class name. Static
 * reference objects stand for the item classes, and a mutex-guarded registry finds them by name,
 * so a class must be registered before LoadItems meets its name. A reference's Create builds an
 * item and passes it to Append, which enters it in items_ and, for a singleton class, in
 * singletons_ too. Removal has to clear both lists, because CanAdd judges new classes by them.
 */
#include "base/collections.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

#include "base/classes/format.h"
#include "base/files/persistent.h"

namespace engine {

// ---------------------------------------------------------------------------
// Class references and registry

bool TKRTCollectionItemClass::InheritsFrom(const TKRTCollectionItemClass* other) const {
  // Compares addresses, which works because StaticItemClass hands out one static object per class.
  // A null other gives false, as the loop ends before comparing it.
  for (const TKRTCollectionItemClass* c = this; c; c = c->Parent())
    if (c == other) return true;
  return false;
}

namespace {

// The base item class: every class function has its default, and it has no
// caption of its own, so it creates nothing.
class TBaseItemClass final : public TKRTCollectionItemClass {
 public:
  const char* ClassName() const override { return TKRTCollectionItem::StaticClassName(); }
  const TKRTCollectionItemClass* Parent() const override { return nullptr; }
  TKRTCollectionItem* Create(TKRTCollection*) const override {
    throw ECollectionError("TKRTCollectionItem is abstract and cannot be created");
  }
  std::string ItemTypeCaption() const override { return ""; }
  std::string ItemTypeHint() const override { return ""; }
  std::string ItemTypeGroup() const override { return ""; }
  bool IsSingletonItem() const override { return false; }
  bool AcceptsCollection(const TKRTCollection*) const override { return true; }
};

// ASCII case ignored, as SameText compares.
struct TextHashNoCase {
  size_t operator()(std::string_view text) const {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      // Capitals are folded before mixing, so names that TextEqualNoCase calls equal hash alike,
      // as an unordered_map requires.
      hash = (hash ^ (u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u)) * 1099511628211ull;
    }
    return size_t(hash);
  }
};
struct TextEqualNoCase {
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};

// The registered classes in the order registered, and by name the first
// registered of each name: a behaviour made by name (every game object gets
// some while a map loads) looks its class up without a scan. The names are
// the classes' own static names, alive while the class is registered.
struct Registry {
  std::mutex lock;
  std::vector<const TKRTCollectionItemClass*> classes;
  std::unordered_map<std::string_view, const TKRTCollectionItemClass*, TextHashNoCase, TextEqualNoCase> byName;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Name path of a collection's owner: a component's name, a collection's or
// item's path, else the class name.
std::string NamePathOf(const TPersistent* p) {
  if (!p) return "";
  if (auto* c = dynamic_cast<const TComponent*>(p)) return c->Name;
  if (auto* c = dynamic_cast<const TKRTCollection*>(p)) return c->GetNamePath();
  if (auto* i = dynamic_cast<const TKRTCollectionItem*>(p)) return i->GetNamePath();
  return p->ClassName();
}

}  // namespace

void RegisterCollectionItemClass(const TKRTCollectionItemClass* itemClass) {
  if (!itemClass) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  if (std::find(r.classes.begin(), r.classes.end(), itemClass) != r.classes.end()) return;
  r.classes.push_back(itemClass);
  r.byName.emplace(itemClass->ClassName(), itemClass);  // an earlier class of that name stays first
}

void UnregisterCollectionItemClass(const TKRTCollectionItemClass* itemClass) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  const auto it = std::find(r.classes.begin(), r.classes.end(), itemClass);
  if (it == r.classes.end()) return;
  r.classes.erase(it);
  const std::string_view name = itemClass->ClassName();
  const auto entry = r.byName.find(name);
  if (entry == r.byName.end() || entry->second != itemClass) return;
  // The next registered class of the same name, if any, answers for it now.
  r.byName.erase(entry);
  for (const TKRTCollectionItemClass* c : r.classes)
    if (SameText(c->ClassName(), name)) {
      // The key comes from the class taking over, not the leaving one. With "Move" registered
      // twice, removing the first makes the second findable.
      r.byName.emplace(c->ClassName(), c);
      break;
    }
}

const TKRTCollectionItemClass* FindCollectionItemClass(std::string_view name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  const auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// TKRTCollectionItem

const TKRTCollectionItemClass* TKRTCollectionItem::StaticItemClass() {
  static const TBaseItemClass itemClass;
  return &itemClass;
}

TKRTCollectionItem::~TKRTCollectionItem() {
  // Covers an item deleted directly while still in a list; otherwise the collection would keep a
  // dangling pointer and free it again in Clear.
  if (collection_) collection_->Unlink(this);
}

TPersistent* TKRTCollectionItem::GetOwner() const { return collection_; }

void TKRTCollectionItem::Assign(const TPersistent* source) {
  if (auto* item = dynamic_cast<const TKRTCollectionItem*>(source)) {
    SetName(item->Name());
    return;
  }
  TPersistent::Assign(source);
}

void TKRTCollectionItem::SaveItemData(TVirtualWriter& writer) const {
  writer.WriteIntValue(0);
  writer.WriteStrValue(name_);
}

void TKRTCollectionItem::LoadItemData(TVirtualReader& reader) {
  // Read although unused: SaveItemData writes it ahead of the name, and skipping it would shift
  // every later read.
  reader.ReadIntValue();  // the data version; every version reads alike
  SetName(reader.ReadStrValue());
}

int TKRTCollectionItem::GetIndex() const {
  if (!collection_) return -1;
  const auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : int(it - items.begin());
}

void TKRTCollectionItem::MoveToIndex(int index) {
  if (!collection_) return;
  auto& items = collection_->items_;
  const int current = GetIndex();
  index = std::clamp(index, 0, int(items.size()) - 1);
  if (current < 0 || index == current) return;
  // Taking out first makes index the final position: in A B C D, moving B to 2 gives A C D, then A
  // C B D. The insert fills the freed slot, so it never needs to Grow.
  items.erase(size_t(current));
  items.insert(size_t(index), this);
}

std::string TKRTCollectionItem::GetNamePath() const {
  if (!collection_) return ClassName();
  return Format("%s[%d]", collection_->GetNamePath(), GetIndex());
}

// ---------------------------------------------------------------------------
// TKRTCollection

TKRTCollection::~TKRTCollection() { Clear(); }

// Create calls this after the constructor has finished, because ItemClass() is virtual and inside
// the base constructor would still name the base class.
void TKRTCollection::Append(TKRTCollectionItem* item) {
  items_.push_back(item);
  if (item->ItemClass()->IsSingletonItem()) singletons_.push_back(item);
}

void TKRTCollection::Unlink(TKRTCollectionItem* item) {
  items_.remove(item);
  // In the item's destructor ItemClass() no longer gives the derived class, so this runs without
  // asking; remove ignores an absent item.
  singletons_.remove(item);
}

// AddNew does not ask this; LoadItems does. With D derived from singleton class S, a present D
// keeps S out through the first loop, a present S keeps D out through the second.
bool TKRTCollection::CanAdd(const TKRTCollectionItemClass* itemClass) const {
  if (!itemClass || !itemClass->AcceptsCollection(this)) return false;
  // A singleton class admits no item of its own class or below it.
  if (itemClass->IsSingletonItem())
    for (const TKRTCollectionItem* item : items_)
      if (item->ItemClass()->InheritsFrom(itemClass)) return false;
  // A present singleton admits nothing of its class or below it: only the
  // singleton items need looking at, so that loading many items stays
  // linear.
  for (const TKRTCollectionItem* item : singletons_)
    if (itemClass->InheritsFrom(item->ItemClass())) return false;
  return true;
}

TKRTCollectionItem* TKRTCollection::AddNew(const TKRTCollectionItemClass* itemClass) { return itemClass->Create(this); }

TKRTCollectionItem* TKRTCollection::GetOrAdd(const TKRTCollectionItemClass* itemClass) {
  if (TKRTCollectionItem* item = GetByClass(itemClass)) return item;
  return AddNew(itemClass);
}

void TKRTCollection::Delete(int index) { Extract(index).reset(); }

std::unique_ptr<TKRTCollectionItem> TKRTCollection::Extract(int index) {
  TKRTCollectionItem* item = items_.at(size_t(index));
  // The item is still linked and listed here, so an override can ask its index or path. It must
  // not reorder the list: index is used again below.
  ItemRemoving(item);
  // The item may outlive the collection now; a link left in place would make its destructor call
  // Unlink on a dead object.
  item->collection_ = nullptr;
  items_.erase(size_t(index));
  singletons_.remove(item);
  return std::unique_ptr<TKRTCollectionItem>(item);
}

// When the destructor calls this, the subclass part is already gone and the empty base
// ItemRemoving runs, not an override.
void TKRTCollection::Clear() {
  decltype(items_) items;
  // The entries move to a local list first, so a hook or item destructor that changes items_ does
  // not touch the loop. GetIndex in ItemRemoving therefore gives -1 here, unlike in Extract.
  items.swap(items_);
  singletons_.clear();
  for (TKRTCollectionItem* item : items) {
    ItemRemoving(item);
    item->collection_ = nullptr;
    delete item;
  }
}

int TKRTCollection::IndexOfClass(const TKRTCollectionItemClass* itemClass) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->ItemClass()->InheritsFrom(itemClass)) return int(i);
  return -1;
}

TKRTCollectionItem* TKRTCollection::GetByClass(const TKRTCollectionItemClass* itemClass) const {
  int i = IndexOfClass(itemClass);
  return i < 0 ? nullptr : items_[size_t(i)];
}

int TKRTCollection::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i]->Name(), name)) return int(i);
  return -1;
}

int TKRTCollection::IndexOfNameAndClass(std::string_view name, const TKRTCollectionItemClass* itemClass) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i]->Name(), name) && items_[i]->ItemClass()->InheritsFrom(itemClass)) return int(i);
  return -1;
}

void TKRTCollection::Assign(const TPersistent* source) {
  if (!source) {
    Clear();
    return;
  }
  if (typeid(*source) == typeid(*this)) {
    // Without this, the Clear below would destroy the items about to be copied.
    if (source == this) return;
    const auto* other = static_cast<const TKRTCollection*>(source);
    Clear();
    // Create makes an item of the source item's own class and appends it under its caption; Assign
    // then replaces that name with the source's.
    for (const TKRTCollectionItem* item : other->items_) item->ItemClass()->Create(this)->Assign(item);
    return;
  }
  TPersistent::Assign(source);
}

void TKRTCollection::NotifyItemsLoaded() {
  // Size and entry are looked up anew each round, so AfterItemsLoaded may append items, and they
  // get their call too.
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->AfterItemsLoaded();
}

void TKRTCollection::SaveItems(TVirtualWriter& writer) const {
  writer.WriteIntValue(int32_t(items_.size()));
  std::vector<const TKRTCollectionItemClass*> written;
  for (const TKRTCollectionItem* item : items_) {
    const TKRTCollectionItemClass* c = item->ItemClass();
    // A class's index is its place in order of first appearance: items of A, B, A are written as
    // "A", "B", 0. LoadItems rebuilds the same table while reading.
    auto it = std::find(written.begin(), written.end(), c);
    if (it == written.end()) {
      writer.WriteStrValue(c->ClassName());
      written.push_back(c);
    } else {
      writer.WriteIntValue(int32_t(it - written.begin()));
    }
    item->SaveItemData(writer);
  }
}

void TKRTCollection::LoadItems(TVirtualReader& reader) {
  Clear();
  try {
    const int32_t count = reader.ReadIntValue();
    // Each item takes at least a class index, a version and a name (two
    // bytes each): a larger count cannot be true.
    const int64_t left = reader.Stream().Size() - reader.Stream().Position();
    // With 60 bytes left, at most 10 items can follow, so a count of 11 is refused before any item
    // is made.
    if (count < 0 || int64_t(count) > left / 6)
      throw ECollectionError(Format("%s: item count %d does not fit the data", GetNamePath(), count));
    std::vector<const TKRTCollectionItemClass*> classes;
    for (int32_t i = 0; i < count; ++i) {
      const int tag = reader.PeekValueType();
      const TKRTCollectionItemClass* c = nullptr;
      if (tag == vaString || tag == vaLString) {
        const std::string name = reader.ReadStrValue();
        c = FindCollectionItemClass(name);
        if (!c) throw ECollectionError(GetNamePath() + ": unknown item class " + name);
        classes.push_back(c);
      } else {
        const int32_t index = reader.ReadIntValue();
        if (index < 0 || index >= int32_t(classes.size()))
          throw ECollectionError(Format("%s: bad item class index %d", GetNamePath(), index));
        c = classes[size_t(index)];
      }
      // Asked per item with the earlier ones already in the list, so a second item of a singleton
      // class in the data is refused.
      if (!c->InheritsFrom(ItemBaseClass()) || !CanAdd(c))
        throw ECollectionError(GetNamePath() + ": item class " + c->ClassName() + " is not accepted here");
      // Create appends before the data is read; if LoadItemData throws, the half-read item is in
      // items_ and the Clear in the handler frees it.
      c->Create(this)->LoadItemData(reader);
    }
  } catch (...) {
    Clear();
    throw;
  }
}

std::string TKRTCollection::GetNamePath() const {
  // Paths nest through the owner: for a component named Ship, item 2 is Ship.KRTCollection[2], and
  // a collection owned by that item is Ship.KRTCollection[2].KRTCollection. A component with an
  // empty name counts as no owner.
  const std::string owner = NamePathOf(owner_);
  return owner.empty() ? std::string(ClassName()) : owner + ".KRTCollection";
}

}  // namespace engine
