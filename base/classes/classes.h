// Core object and stream classes every subsystem builds on: the object root
// with its class name, persistent objects, components with an owner, the
// stream interface with its file and memory variants, and the string list.
//
// Sections:
//   TObject / TPersistent / TComponent
//   TStream, TFileStream, TMemoryStream
//   TStringList
//   TCollection / TCollectionItem / TOwnedCollection
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/exception.h"

namespace engine {

// ---------------------------------------------------------------------------
// TObject / TPersistent / TComponent

// Declares the class-name members of an engine class. Class names are what
// files store and what the class registry keys on.
#define ENGINE_CLASS(NAME)                               \
  static const char* StaticClassName() { return #NAME; } \
  const char* ClassName() const override { return #NAME; }

class TObject {
 public:
  virtual ~TObject() = default;
  static const char* StaticClassName() { return "TObject"; }
  virtual const char* ClassName() const { return "TObject"; }
};

class TPersistent : public TObject {
 public:
  ENGINE_CLASS(TPersistent)
  // Copies the state of source into this object; the base asks the source
  // to AssignTo this object and raises EConvertError when nobody knows how.
  virtual void Assign(const TPersistent* source);
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  virtual void AssignTo(TPersistent* dest) const;
};

// What a component notification reports: a component was inserted into an
// owner or is being removed (freed or taken out of its owner).
enum class TOperation { opInsert, opRemove };

class TComponent;

// The components linked to one by FreeNotification, in the order linked.
// Most components have no link or one (a game object its shared actor), so
// the first lies in the list itself and a heap block comes with the second.
class TComponentLinks {
 public:
  TComponentLinks() = default;
  TComponentLinks(const TComponentLinks&) = delete;
  TComponentLinks& operator=(const TComponentLinks&) = delete;
  ~TComponentLinks() { delete[] heap_; }

  TComponent* const* begin() const { return heap_ ? heap_ : &first_; }
  TComponent* const* end() const { return begin() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  TComponent* back() const { return begin()[size_ - 1]; }
  void push_back(TComponent* component);
  void pop_back() { --size_; }
  // Takes out the entry at index; the later ones move up.
  void erase(size_t index);

 private:
  TComponent** heap_ = nullptr;  // owned; nil while the links fit in first_
  TComponent* first_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 1;
};

// A persistent object with an owner: the owner frees its components.
// Notifications: the owner hears of each component inserted into it and
// removed from it; two components linked by FreeNotification each hear of
// the other's destruction, so neither keeps a dangling pointer.
class TComponent : public TPersistent {
 public:
  ENGINE_CLASS(TComponent)
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // Links this component and `component` both ways: whichever is freed
  // first tells the other through Notification(.., opRemove).
  void FreeNotification(TComponent* component);
  // Drops the link made by FreeNotification, both ways.
  void RemoveFreeNotification(TComponent* component);
  // The base drops the free-notification link of a removed component.
  virtual void Notification(TComponent* component, TOperation operation);

  TComponent* Owner() const { return owner_; }
  TPersistent* GetOwner() const override { return owner_; }
  int ComponentCount() const { return int(components_.size()); }
  TComponent* Components(int i) const { return components_[size_t(i)]; }
  std::string Name;

 private:
  TComponent* owner_ = nullptr;          // only pointed to from here
  std::vector<TComponent*> components_;  // owned: freed in the destructor
  TComponentLinks freeNotifies_;         // not owned: linked both ways
};

// ---------------------------------------------------------------------------
// Streams

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// File mode word: low two bits the access, $10..$40 the share mode, $FFFF
// creates or truncates.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFFFF;

class TStream : public TObject {
 public:
  ENGINE_CLASS(TStream)
  // Reads up to count bytes; gives the number read (0 at the end).
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Writes up to count bytes; gives the number written.
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  virtual int64_t Size();
  virtual void SetSize(int64_t newSize);
  int64_t Position() {
    if (readNext_) return readEndPosition_ - (readEnd_ - readNext_);
    return Seek(0, TSeekOrigin::soCurrent);
  }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  // Bytes between the position and the end.
  int64_t Remaining() { return Size() - Position(); }

  // Exactly count bytes, or EReadError / EWriteError. A read that the
  // stream's read run holds is a copy from it, without a call.
  void ReadBuffer(void* buffer, int64_t count) {
    if (count > 0 && count <= readEnd_ - readNext_) {
      std::memcpy(buffer, readNext_, size_t(count));
      readNext_ += count;
      return;
    }
    ReadBufferInParts(buffer, count);
  }
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source (all of it from the start when count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);

  template <typename T>
  T ReadValue() {
    T v{};
    ReadBuffer(&v, sizeof v);
    return v;
  }
  template <typename T>
  void WriteValue(const T& v) {
    WriteBuffer(&v, sizeof v);
  }

  // The read run: bytes at the position, in a buffer of the stream's own,
  // that ReadBuffer copies without calling Read (records are read a field
  // at a time, and a call through each layer of wrapped streams for every
  // field was a tenth of a map load). next is the position, endPosition
  // the stream offset of end; no run when next is null. A stream that
  // wraps another may hand out the other's run (or a part of it) as its
  // own, and counts what was taken from it with SkipInReadRun.
  struct TReadRun {
    const uint8_t* next;
    const uint8_t* end;
    int64_t endPosition;
  };
  TReadRun ReadRun() const { return {readNext_, readEnd_, readEndPosition_}; }
  // Counts n bytes of the run (n at most what it holds) as read.
  void SkipInReadRun(int64_t n) { readNext_ += n; }

 protected:
  // A stream with a run sets these (SetReadRun) and takes its position from
  // next whenever it is called; every Read, Write and Seek of its own
  // starts from there.
  void SetReadRun(const uint8_t* next, const uint8_t* end, int64_t endPosition) {
    readNext_ = next;
    readEnd_ = end;
    readEndPosition_ = endPosition;
  }
  void ClearReadRun() { SetReadRun(nullptr, nullptr, 0); }

 private:
  void ReadBufferInParts(void* buffer, int64_t count);

  const uint8_t* readNext_ = nullptr;
  const uint8_t* readEnd_ = nullptr;
  int64_t readEndPosition_ = 0;
};

// A stream over a disk file. Names may use '\' and mixed case as written on
// Windows; the platform layer resolves them. The modes that write refuse a
// symbolic link in the file's own place.
class TFileStream : public TStream {
 public:
  ENGINE_CLASS(TFileStream)
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  int fd_ = -1;
};

// A growing in-memory stream. Subclasses change the growth rule by
// overriding Realloc.
class TMemoryStream : public TStream {
 public:
  ENGINE_CLASS(TMemoryStream)
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  void SetSize(int64_t newSize) override;

  uint8_t* Memory() { return memory_; }
  const uint8_t* Memory() const { return memory_; }
  int64_t Capacity() const { return capacity_; }
  void SetCapacity(int64_t newCapacity);
  void Clear();
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  void SaveToStream(TStream& stream);
  void SaveToFile(const std::string& fileName);

 protected:
  // Gives the capacity to allocate for at least newCapacity bytes.
  virtual int64_t Realloc(int64_t newCapacity);

 private:
  uint8_t* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t position_ = 0;
  int64_t capacity_ = 0;
};

// ---------------------------------------------------------------------------
// TStringList

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// A list of strings with optional objects, sorting and name=value access.
// Comparison ignores ASCII case unless CaseSensitive is set.
class TStringList : public TPersistent {
 public:
  ENGINE_CLASS(TStringList)
  int Count() const { return int(items_.size()); }
  const std::string& operator[](int i) const { return items_.at(size_t(i)).text; }
  const std::string& Strings(int i) const { return items_.at(size_t(i)).text; }
  void SetString(int i, std::string s);
  TObject* Objects(int i) const { return items_.at(size_t(i)).object; }
  void SetObject(int i, TObject* o) { items_.at(size_t(i)).object = o; }

  int Add(std::string s, TObject* object = nullptr);
  void Insert(int index, std::string s, TObject* object = nullptr);
  void Delete(int index);
  void Clear() { items_.clear(); }
  int IndexOf(std::string_view s) const;
  // Binary search in a sorted list: true and the index when found, else the
  // index where s would be inserted.
  bool Find(std::string_view s, int& index) const;
  void Sort();
  void Assign(const TPersistent* source) override;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool v);
  TDuplicates Duplicates = TDuplicates::dupIgnore;

  // "name=value" access.
  std::string Names(int i) const;
  std::string ValueFromIndex(int i) const;
  std::string Values(std::string_view name) const;
  void SetValue(std::string_view name, const std::string& value);
  int IndexOfName(std::string_view name) const;

  // All lines joined with CR LF after each; SetText splits at CR LF, LF or CR.
  std::string Text() const;
  void SetText(std::string_view text);
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  int CompareStrings(std::string_view a, std::string_view b) const;

 private:
  struct Item {
    std::string text;
    TObject* object = nullptr;  // not owned
  };
  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
};

// ASCII-only case folding and comparison, never the locale.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// ---------------------------------------------------------------------------
// TCollection / TCollectionItem / TOwnedCollection
//
// An ordered list of items of one item class that the collection owns. An
// item belongs to at most one collection: creating it with a collection
// appends it there, freeing it takes it out. Changes are reported through
// the virtual Update (item, or nullptr for the whole collection), held back
// while BeginUpdate is open and reported once by the outermost EndUpdate.

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  ENGINE_CLASS(TCollectionItem)
  // Appends the item to collection (when given).
  explicit TCollectionItem(TCollection* collection);
  // Takes the item out of its collection.
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return collection_; }
  // Moves the item into another collection (appended), or out of any.
  void SetCollection(TCollection* collection);
  // Position in the collection; -1 without one.
  int Index() const;
  // Moves the item to index (clamped to the collection's range).
  void SetIndex(int index);
  // A number unique within the collection, given when the item joined it.
  int ID() const { return id_; }
  // The text an editor lists the item by; the class name in the base.
  virtual std::string GetDisplayName() const { return ClassName(); }
  TPersistent* GetOwner() const override;

 protected:
  // Reports a change of this item (or of all items) to the collection.
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;  // only pointed to from here
  int id_ = 0;
};

class TCollection : public TPersistent {
 public:
  ENGINE_CLASS(TCollection)
  // Makes a new item of the collection's item class, appended to the
  // collection given: the item class's virtual constructor.
  using TItemFactory = std::function<TCollectionItem*(TCollection*)>;
  explicit TCollection(TItemFactory itemFactory);
  // Frees every item.
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int Count() const { return int(items_.size()); }
  TCollectionItem* Items(int index) const { return items_.at(size_t(index)); }
  // A new item of the item class, appended.
  TCollectionItem* Add();
  // A new item of the item class, at index.
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  virtual void BeginUpdate() { ++updateCount_; }
  // When the outermost update ends, reports one change of the collection.
  virtual void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  // From a collection: Clear, then a new item assigned from each source item.
  void Assign(const TPersistent* source) override;
  TCollectionItem* FindItemID(int id) const;

 protected:
  // A change of item (nullptr: the whole collection); empty in the base.
  virtual void Update(TCollectionItem* item) { (void)item; }
  // Reports a change of the whole collection unless an update is open.
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  TItemFactory itemFactory_;
  std::vector<TCollectionItem*> items_;  // owned: freed by Delete, Clear and the destructor
  int updateCount_ = 0;
  int nextId_ = 0;
};

// A collection with an owner, the owner of its persistent path.
class TOwnedCollection : public TCollection {
 public:
  ENGINE_CLASS(TOwnedCollection)
  TOwnedCollection(TPersistent* owner, TItemFactory itemFactory) : TCollection(std::move(itemFactory)), owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;  // not owned
};

}  // namespace engine
