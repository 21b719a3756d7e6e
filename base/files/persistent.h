// Persistent objects and the tagged binary filer they store themselves
// through, the registry that turns stored class names back into classes, and
// the engine-wide list of object references.
//
// Sections:
//   Tagged value format (TValueType), exceptions
//   TVirtualWriter / TBinaryWriter, TVirtualReader / TBinaryReader
//   TPersistentObject and the persistent class registry
//   TPersistentObjectList
//
// Tagged values are little-endian: a one-byte tag, then the value. The
// writer picks the smallest integer tag that holds the value, and the short
// string tag for texts of up to 255 characters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/classes/classes.h"
#include "core/exception.h"

namespace engine {

// ---------------------------------------------------------------------------
// Tagged value format

enum TValueType : uint8_t {
  vaNull = 0,         // end of list
  vaList = 1,         // begin of list
  vaInt8 = 2,         // 1 byte, signed
  vaInt16 = 3,        // 2 bytes, signed
  vaInt32 = 4,        // 4 bytes, signed
  vaExtended = 5,     // 10 bytes, 80-bit extended precision
  vaString = 6,       // uint8 length, then the characters
  vaFalse = 8,        //
  vaTrue = 9,         //
  vaLString = 12,     // int32 length, then the characters
  vaWString = 18,     // int32 UTF-16 code units, 2 bytes each (read only)
  vaUTF8String = 20,  // int32 byte count, then UTF-8 (read only)
};

ENGINE_EXCEPTION(EInvalidFileSignature, Exception);
ENGINE_EXCEPTION(EFilerException, Exception);

// ---------------------------------------------------------------------------
// Writers

class TVirtualWriter : public TObject {
 public:
  ENGINE_CLASS(TVirtualWriter)
  explicit TVirtualWriter(TStream& stream) : stream_(stream) {}
  TStream& Stream() const { return stream_; }

  virtual void WriteRaw(const void* buffer, int32_t count) = 0;
  virtual void WriteIntValue(int32_t value) = 0;
  virtual void WriteBoolValue(bool value) = 0;
  virtual void WriteStrValue(std::string_view value) = 0;
  virtual void WriteFloatValue(long double value) = 0;
  virtual void BeginListWrite() = 0;
  virtual void EndListWrite() = 0;

 private:
  TStream& stream_;  // only pointed to from here
};

// Creates a writer on a stream: the writer class passed to SaveToStream.
using TVirtualWriterClass = std::unique_ptr<TVirtualWriter> (*)(TStream& stream);

class TBinaryWriter : public TVirtualWriter {
 public:
  ENGINE_CLASS(TBinaryWriter)
  using TVirtualWriter::TVirtualWriter;
  static std::unique_ptr<TVirtualWriter> Create(TStream& stream) { return std::make_unique<TBinaryWriter>(stream); }
  void WriteRaw(const void* buffer, int32_t count) override;
  void WriteIntValue(int32_t value) override;
  void WriteBoolValue(bool value) override;
  void WriteStrValue(std::string_view value) override;
  void WriteFloatValue(long double value) override;
  void BeginListWrite() override;
  void EndListWrite() override;
};

// ---------------------------------------------------------------------------
// Readers. A typed read takes one tag and accepts only its own tags; any
// other tag (or the end of the stream) raises EReadError "<class>, read type
// error". Lengths are checked against the bytes left in the stream.

class TVirtualReader : public TObject {
 public:
  ENGINE_CLASS(TVirtualReader)
  explicit TVirtualReader(TStream& stream) : stream_(stream) {}
  TStream& Stream() const { return stream_; }

  virtual void ReadRaw(void* buffer, int32_t count) = 0;
  // The next tag without consuming it; -1 at the end of the stream.
  virtual int PeekValueType() = 0;
  virtual int32_t ReadIntValue() = 0;
  virtual bool ReadBoolValue() = 0;
  virtual std::string ReadStrValue() = 0;
  virtual long double ReadFloatValue() = 0;
  virtual void BeginListRead() = 0;
  virtual void EndListRead() = 0;
  // The next tag is the end of a list.
  virtual bool AtListEnd() = 0;

 private:
  TStream& stream_;  // only pointed to from here
};

using TVirtualReaderClass = std::unique_ptr<TVirtualReader> (*)(TStream& stream);

class TBinaryReader : public TVirtualReader {
 public:
  ENGINE_CLASS(TBinaryReader)
  using TVirtualReader::TVirtualReader;
  static std::unique_ptr<TVirtualReader> Create(TStream& stream) { return std::make_unique<TBinaryReader>(stream); }
  void ReadRaw(void* buffer, int32_t count) override;
  int PeekValueType() override;
  int32_t ReadIntValue() override;
  bool ReadBoolValue() override;
  std::string ReadStrValue() override;
  long double ReadFloatValue() override;
  void BeginListRead() override;
  void EndListRead() override;
  bool AtListEnd() override;

 private:
  uint8_t ReadTag();
  [[noreturn]] void ReadTypeError() const;
  // Bytes of a length-prefixed value, bounded by what the stream holds.
  std::string ReadBytes(int64_t count);
};

// ---------------------------------------------------------------------------
// TPersistentObject

// Declares the class-name members and the virtual constructor of a
// persistent class with a default constructor.
#define ENGINE_PERSISTENT_CLASS(NAME) \
  ENGINE_CLASS(NAME)                  \
  std::unique_ptr<::engine::TPersistentObject> CreateInstance() const override { return std::make_unique<NAME>(); }

class TPersistentObject : public TPersistent {
 public:
  ENGINE_CLASS(TPersistentObject)
  TPersistentObject() = default;

  // From an object of exactly this class: a copy through the binary filer.
  // Otherwise the inherited assign.
  void Assign(const TPersistent* source) override;
  // A new object of the same class (the virtual constructor).
  virtual std::unique_ptr<TPersistentObject> CreateInstance() const;
  // A new object of the same class assigned from this one.
  std::unique_ptr<TPersistentObject> MakeCopy() const;

  // Bytes written before the data and expected back when loading.
  virtual std::string StreamSignature() const { return {}; }
  // The filer that SaveToFile and LoadFromFile use when given none.
  virtual TVirtualWriterClass DefaultWriterClass() const { return &TBinaryWriter::Create; }
  virtual TVirtualReaderClass DefaultReaderClass() const { return &TBinaryReader::Create; }
  // Writes the object's data: an archive version first, then the fields.
  virtual void StoreToWriter(TVirtualWriter& writer) const;
  // Reads what StoreToWriter wrote; raises EFilerException for a version
  // it does not know.
  virtual void RestoreFromReader(TVirtualReader& reader);

  // writerClass / readerClass nullptr: the binary filer.
  void SaveToStream(TStream& stream, TVirtualWriterClass writerClass = nullptr) const;
  void LoadFromStream(TStream& stream, TVirtualReaderClass readerClass = nullptr);
  // False (with the file layer's log line) when the file cannot be opened.
  bool SaveToFile(const std::string& fileName, TVirtualWriterClass writerClass = nullptr) const;
  bool LoadFromFile(const std::string& fileName, TVirtualReaderClass readerClass = nullptr);
  // The same bytes held in a string.
  std::string SaveToText(TVirtualWriterClass writerClass = nullptr) const;
  void LoadFromText(std::string_view text, TVirtualReaderClass readerClass = nullptr);

  // EFilerException "<class> : unknown archive version <n>".
  [[noreturn]] void RaiseUnknownArchiveVersion(int32_t version) const;
};

[[noreturn]] void RaiseUnknownArchiveVersion(std::string_view className, int32_t version);

// --- Registry of persistent classes, keyed by class name (ASCII case
// ignored). Every class whose objects a TPersistentObjectList stores
// registers itself, so that a stored name can be turned back into a class.
using TPersistentObjectFactory = std::unique_ptr<TPersistentObject> (*)();
void RegisterPersistentClass(std::string_view className, TPersistentObjectFactory factory);
// nullptr when the name is not registered.
TPersistentObjectFactory FindPersistentClass(std::string_view className);

template <class T>
void RegisterPersistentClass() {
  static_assert(std::is_base_of_v<TPersistentObject, T>, "only persistent objects are registered");
  RegisterPersistentClass(T::StaticClassName(),
                          []() -> std::unique_ptr<TPersistentObject> { return std::make_unique<T>(); });
}

// ---------------------------------------------------------------------------
// TPersistentObjectList: a growable list of object references. It owns
// nothing: Clear, Delete and destruction never free items; only FreeItems,
// Clean, DeleteAndFree, RemoveAndFree and FreeListWithItems do. Indices are
// not range-checked (callers keep them valid).

using TObjectListSortCompare = std::function<int(TObject* a, TObject* b)>;

class TPersistentObjectList : public TPersistentObject {
 public:
  ENGINE_PERSISTENT_CLASS(TPersistentObjectList)
  TPersistentObjectList() = default;
  ~TPersistentObjectList() override;
  TPersistentObjectList(const TPersistentObjectList&) = delete;
  TPersistentObjectList& operator=(const TPersistentObjectList&) = delete;

  // Capacity added when an append finds the list full.
  int32_t GrowthDelta = 16;
  // Clear also releases the storage.
  bool ReleaseOnClear = true;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  TObject** List() const { return items_; }
  TObject* operator[](int32_t index) const { return items_[index]; }

  int32_t Add(TObject* item);
  int32_t Push(TObject* item) { return Add(item); }
  void AddNils(int32_t n);
  // Appends every item of list; the index of the first (0 for no list).
  int32_t AddList(const TPersistentObjectList* list);
  void Insert(int32_t index, TObject* item);
  TObject* Get(int32_t index) const { return items_[index]; }
  template <class T>
  T* GetAs(int32_t index) const {
    return static_cast<T*>(items_[index]);
  }
  void Put(int32_t index, TObject* item) { items_[index] = item; }
  TObject* First() const { return items_[0]; }
  TObject* Last() const { return items_[count_ - 1]; }
  int32_t IndexOf(const TObject* item) const;
  void Delete(int32_t index);
  void DeleteRange(int32_t index, int32_t n);
  int32_t Remove(const TObject* item);
  void Exchange(int32_t i, int32_t j);
  // Removes every nil item, keeping the order of the others.
  void Pack();
  // Removes and gives the last item; nullptr when empty.
  TObject* Pop();
  void SetCapacity(int32_t n);
  void SetCount(int32_t n);
  virtual void Clear();
  // Frees every item, last first; an item may remove itself from the list
  // while it is freed.
  void FreeItems();
  virtual void Clean();
  void DeleteAndFree(int32_t index);
  int32_t RemoveAndFree(TObject* item);
  // Unstable quicksort by compare (<0, 0, >0).
  void Sort(const TObjectListSortCompare& compare);

  // From exactly a TPersistentObjectList: a shallow copy of the references
  // and settings; otherwise the persistent object's assign.
  void Assign(const TPersistent* source) override;
  [[noreturn]] virtual void RaiseIndexError() const;

  // Stores nil items, persistent objects (by class name or class index, then
  // their data) and references to other objects (written as nil).
  void StoreToWriter(TVirtualWriter& writer) const override;
  // Frees the current items, then reads the objects back; objects read
  // before an error stay in the list. Every item read, nil included, must
  // pass AcceptsItem or the read fails with EFilerException.
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  // Called for every object created while reading, before its data is read.
  virtual void AfterObjectRead(TPersistentObject* object);
  // Whether the list holds object (nullptr for nil) read from a stream.
  // Lists that cast their items to one class refuse every other class and
  // nil, before the object's data is read or the item reaches the list.
  virtual bool AcceptsItem(const TPersistentObject* object) const;

 private:
  void Grow();
  // Capacity n. The storage beneath grows by half as much again when
  // amortized (appends), so that adding many items does not copy the list
  // once per growth step; capacity stays what the growth step makes it.
  void Reserve(int32_t n, bool amortized);
  void QuickSort(int32_t left, int32_t right, const TObjectListSortCompare& compare);

  TObject** items_ = nullptr;  // owned storage; the items themselves are not owned
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t allocated_ = 0;  // entries of items_, capacity_ or more
};

// Clean, then free the list; nothing for nullptr.
void FreeListWithItems(TPersistentObjectList* list);

}  // namespace engine
