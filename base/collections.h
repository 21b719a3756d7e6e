// Collections: owned, ordered lists of named items of mixed classes, stored
// by class name and created again through a process-wide registry of item
// classes. Scene objects keep their behaviours and effects in them.
//
// Sections:
//   TKRTCollectionItemClass  (the class reference: virtual constructor and
//                             class functions of an item class)
//   registry                 (Register / Unregister / FindCollectionItemClass)
//   TKRTCollectionItem
//   TKRTCollection
//
// An item class declares itself with ENGINE_COLLECTION_ITEM and has a
// constructor taking the collection:
//
//   class TMoveBehaviour : public TKRTBehaviour {
//   public:
//     ENGINE_COLLECTION_ITEM(TMoveBehaviour, TKRTBehaviour)
//     explicit TMoveBehaviour(TKRTCollection* c) : TKRTBehaviour(c) {}
//     static std::string ItemTypeCaption() { return "Move"; }
//   };
//   RegisterCollectionItemClass<TMoveBehaviour>();
//
// The class functions (ItemTypeCaption, ItemTypeHint, ItemTypeGroup,
// IsSingletonItem, AcceptsCollection) are static members; a class that does
// not declare one inherits its base's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

class TKRTCollection;
class TKRTCollectionItem;
class TVirtualWriter;
class TVirtualReader;

ENGINE_EXCEPTION(ECollectionError, Exception);

// ---------------------------------------------------------------------------
// TKRTCollectionItemClass

// A reference to an item class: its name, its base class, its virtual
// constructor and its class functions. One static instance per class.
class TKRTCollectionItemClass {
 public:
  virtual ~TKRTCollectionItemClass() = default;
  virtual const char* ClassName() const = 0;
  // The base item class; nullptr for TKRTCollectionItem.
  virtual const TKRTCollectionItemClass* Parent() const = 0;
  // A new item of this class in collection (appended when given), named
  // with the class's caption. Without a collection the caller owns it.
  virtual TKRTCollectionItem* Create(TKRTCollection* collection) const = 0;
  virtual std::string ItemTypeCaption() const = 0;
  virtual std::string ItemTypeHint() const = 0;
  virtual std::string ItemTypeGroup() const = 0;
  virtual bool IsSingletonItem() const = 0;
  virtual bool AcceptsCollection(const TKRTCollection* collection) const = 0;
  // This class is other or derives from it.
  bool InheritsFrom(const TKRTCollectionItemClass* other) const;
};

template <class T, class Base>
class TKRTCollectionItemClassOf final : public TKRTCollectionItemClass {
 public:
  const char* ClassName() const override { return T::StaticClassName(); }
  const TKRTCollectionItemClass* Parent() const override { return Base::StaticItemClass(); }
  TKRTCollectionItem* Create(TKRTCollection* collection) const override;
  std::string ItemTypeCaption() const override { return T::ItemTypeCaption(); }
  std::string ItemTypeHint() const override {
    std::string hint = T::ItemTypeHint();
    return hint.empty() ? T::ItemTypeCaption() : hint;
  }
  std::string ItemTypeGroup() const override { return T::ItemTypeGroup(); }
  bool IsSingletonItem() const override { return T::IsSingletonItem(); }
  bool AcceptsCollection(const TKRTCollection* collection) const override { return T::AcceptsCollection(collection); }
};

// Declares the class name, the class reference and the static class-function
// defaults' hiding point of an item class T derived from Base.
#define ENGINE_COLLECTION_ITEM(T, Base)                                  \
  ENGINE_CLASS(T)                                                        \
  static const ::engine::TKRTCollectionItemClass* StaticItemClass() {    \
    static const ::engine::TKRTCollectionItemClassOf<T, Base> itemClass; \
    return &itemClass;                                                   \
  }                                                                      \
  const ::engine::TKRTCollectionItemClass* ItemClass() const override { return StaticItemClass(); }

// ---------------------------------------------------------------------------
// Registry

// Adds the class unless it is registered already.
void RegisterCollectionItemClass(const TKRTCollectionItemClass* itemClass);
void UnregisterCollectionItemClass(const TKRTCollectionItemClass* itemClass);
// The first registered class of that name (ASCII case ignored), or nullptr.
const TKRTCollectionItemClass* FindCollectionItemClass(std::string_view name);

template <class T>
void RegisterCollectionItemClass() {
  RegisterCollectionItemClass(T::StaticItemClass());
}
template <class T>
void UnregisterCollectionItemClass() {
  UnregisterCollectionItemClass(T::StaticItemClass());
}

// ---------------------------------------------------------------------------
// TKRTCollectionItem

class TKRTCollectionItem : public TPersistent {
 public:
  ENGINE_CLASS(TKRTCollectionItem)
  // The base class reference (its caption is abstract: it creates nothing).
  static const TKRTCollectionItemClass* StaticItemClass();
  virtual const TKRTCollectionItemClass* ItemClass() const { return StaticItemClass(); }

  // Stores the collection link; the class reference's Create appends.
  explicit TKRTCollectionItem(TKRTCollection* collection) : collection_(collection) {}
  // Removes the item from its collection's list when it is still in one.
  ~TKRTCollectionItem() override;
  TKRTCollectionItem(const TKRTCollectionItem&) = delete;
  TKRTCollectionItem& operator=(const TKRTCollectionItem&) = delete;

  TKRTCollection* Collection() const { return collection_; }
  TPersistent* GetOwner() const override;

  const std::string& Name() const { return name_; }
  virtual void SetName(const std::string& name) { name_ = name; }

  // From another item: the name (subclasses add their fields).
  void Assign(const TPersistent* source) override;
  // Version 0, then the name; subclasses call it first, then add theirs.
  virtual void SaveItemData(TVirtualWriter& writer) const;
  virtual void LoadItemData(TVirtualReader& reader);
  // Called once the whole collection has been loaded.
  virtual void AfterItemsLoaded() {}

  int GetIndex() const;
  // Moves the item to index (clamped to the list).
  void MoveToIndex(int index);
  // "<collection path>[<index>]", or the class name without a collection.
  std::string GetNamePath() const;

  // Class-function defaults; an item class hides the ones it changes.
  static std::string ItemTypeHint() { return ""; }  // '' means: the caption
  static std::string ItemTypeGroup() { return ""; }
  static bool IsSingletonItem() { return false; }
  static bool AcceptsCollection(const TKRTCollection*) { return true; }

 private:
  friend class TKRTCollection;
  TKRTCollection* collection_;  // the owner; only pointed to from here
  std::string name_;
};

// ---------------------------------------------------------------------------
// TKRTCollection

// The item list of a collection: the first N items lie in the list itself
// and a heap block comes only with more (a scene object's behaviours are
// mostly one or two, and a vector's first growth was an allocation for each
// collection). Pointers only; the list owns none of them.
template <size_t N>
class TCollectionItemList {
 public:
  using Item = TKRTCollectionItem*;
  TCollectionItemList() = default;
  TCollectionItemList(const TCollectionItemList&) = delete;
  TCollectionItemList& operator=(const TCollectionItemList&) = delete;
  ~TCollectionItemList() { delete[] heap_; }

  Item* begin() { return heap_ ? heap_ : inline_; }
  Item* end() { return begin() + size_; }
  Item const* begin() const { return heap_ ? heap_ : inline_; }
  Item const* end() const { return begin() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Item operator[](size_t index) const { return begin()[index]; }
  Item at(size_t index) const {
    if (index >= size_) throw std::out_of_range("collection item index");
    return begin()[index];
  }

  void push_back(Item item) { insert(size_, item); }
  // Puts item at index (at most size()); the later ones move back.
  void insert(size_t index, Item item) {
    if (size_ == capacity_) Grow();
    Item* items = begin();
    for (size_t i = size_; i > index; --i) items[i] = items[i - 1];
    items[index] = item;
    ++size_;
  }
  // Takes out the entry at index; the later ones move up.
  void erase(size_t index) {
    Item* items = begin();
    for (size_t i = index + 1; i < size_; ++i) items[i - 1] = items[i];
    --size_;
  }
  // Takes out every entry that is item.
  void remove(const TKRTCollectionItem* item) {
    Item* items = begin();
    size_t kept = 0;
    for (size_t i = 0; i < size_; ++i)
      if (items[i] != item) items[kept++] = items[i];
    size_ = uint32_t(kept);
  }
  // Forgets the entries; a heap block stays for the next ones.
  void clear() { size_ = 0; }
  void swap(TCollectionItemList& other) {
    std::swap(heap_, other.heap_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(inline_, other.inline_);
  }

 private:
  void Grow() {
    if (capacity_ > UINT32_MAX / 2) throw std::length_error("collection items");
    auto* grown = new Item[size_t(capacity_) * 2];
    for (size_t i = 0; i < size_; ++i) grown[i] = begin()[i];
    delete[] heap_;
    heap_ = grown;
    capacity_ *= 2;
  }

  Item* heap_ = nullptr;  // owned; nil while the items fit in inline_
  Item inline_[N] = {};
  uint32_t size_ = 0;
  uint32_t capacity_ = N;
};

class TKRTCollection : public TPersistent {
 public:
  ENGINE_CLASS(TKRTCollection)
  explicit TKRTCollection(TPersistent* owner = nullptr) : owner_(owner) {}
  ~TKRTCollection() override;
  TKRTCollection(const TKRTCollection&) = delete;
  TKRTCollection& operator=(const TKRTCollection&) = delete;

  TPersistent* GetOwner() const override { return owner_; }
  int Count() const { return int(items_.size()); }
  TKRTCollectionItem* GetItem(int index) const { return items_.at(size_t(index)); }

  // The base class of the items this collection holds.
  virtual const TKRTCollectionItemClass* ItemBaseClass() const { return TKRTCollectionItem::StaticItemClass(); }
  // Whether an item of itemClass may be added (acceptance and singletons).
  virtual bool CanAdd(const TKRTCollectionItemClass* itemClass) const;

  TKRTCollectionItem* AddNew(const TKRTCollectionItemClass* itemClass);
  template <class T>
  T* AddNew() {
    return static_cast<T*>(AddNew(T::StaticItemClass()));
  }
  // The first item of that class (or derived), else a new one.
  TKRTCollectionItem* GetOrAdd(const TKRTCollectionItemClass* itemClass);
  void Delete(int index);
  void Clear();
  // Takes the item at index out of the list without freeing it (as Delete
  // does up to the free): the caller owns it, detached from any collection.
  std::unique_ptr<TKRTCollectionItem> Extract(int index);

  int IndexOfClass(const TKRTCollectionItemClass* itemClass) const;
  TKRTCollectionItem* GetByClass(const TKRTCollectionItemClass* itemClass) const;
  int IndexOfName(std::string_view name) const;
  int IndexOfNameAndClass(std::string_view name, const TKRTCollectionItemClass* itemClass) const;

  // nullptr clears; a collection of the same class is copied item by item
  // (new items of the source items' classes).
  void Assign(const TPersistent* source) override;
  void NotifyItemsLoaded();

  // Count, then per item its class name (first time) or class index, then
  // the item's data.
  void SaveItems(TVirtualWriter& writer) const;
  // Replaces the items with those stored. A count larger than the data can
  // hold, an unknown class name, a class this collection does not accept or
  // a bad class index raise ECollectionError; the collection is then empty.
  void LoadItems(TVirtualReader& reader);

  // The owner's name path and ".KRTCollection"; the class name without one.
  virtual std::string GetNamePath() const;

 protected:
  // Called before Delete or Clear frees an item.
  virtual void ItemRemoving(TKRTCollectionItem*) {}

 private:
  friend class TKRTCollectionItem;
  template <class T, class Base>
  friend class TKRTCollectionItemClassOf;
  void Append(TKRTCollectionItem* item);
  void Unlink(TKRTCollectionItem* item);

  TPersistent* owner_;            // only pointed to from here
  TCollectionItemList<2> items_;  // owned: freed by Delete, Clear and the destructor
  // The items of singleton classes, in items_ too (not owned here).
  TCollectionItemList<2> singletons_;
};

template <class T, class Base>
TKRTCollectionItem* TKRTCollectionItemClassOf<T, Base>::Create(TKRTCollection* collection) const {
  auto* item = new T(collection);
  item->SetName(T::ItemTypeCaption());
  if (collection) collection->Append(item);
  return item;
}

}  // namespace engine
