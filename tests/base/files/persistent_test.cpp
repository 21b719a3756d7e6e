/*
 * Checks the binary archive format and the persistent objects and lists built on it. TBinaryWriter
 * and TBinaryReader are first tested value by value against literal bytes. Small classes then
 * store themselves through those filers, alone, in files and as items of a TPersistentObjectList,
 * where a class has to be registered before an archive can name it. The golden bytes fix the
 * format, so a change that breaks them also breaks archives already stored. The last cases cover
 * the list as a container and how it frees objects that take themselves out of it.
 */
#include "base/files/persistent.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using namespace engine;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the whole stream whatever its position, so a case can compare what was written without
// rewinding.
Bytes StreamBytes(TMemoryStream& m) { return Bytes(m.Memory(), m.Memory() + m.Size()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Two small persistent classes with their own archive versions.
class TTestA : public TPersistentObject {
 public:
  ENGINE_PERSISTENT_CLASS(TTestA)
  int32_t value = 0;
  // RestoreFromReader must read in this same order: the base part, this class's version, then the
  // value. A value of 7 is stored as 2, 0, 2, 7, since the base part adds no bytes.
  void StoreToWriter(TVirtualWriter& w) const override {
    TPersistentObject::StoreToWriter(w);
    w.WriteIntValue(0);
    w.WriteIntValue(value);
  }
  void RestoreFromReader(TVirtualReader& r) override {
    TPersistentObject::RestoreFromReader(r);
    int32_t version = r.ReadIntValue();
    // Raised before the value is read, so an unknown version leaves the old value in place.
    if (version != 0) RaiseUnknownArchiveVersion(version);
    value = r.ReadIntValue();
  }
};

class TTestB : public TPersistentObject {
 public:
  ENGINE_PERSISTENT_CLASS(TTestB)
  std::string text;
  void StoreToWriter(TVirtualWriter& w) const override {
    w.WriteIntValue(0);
    w.WriteStrValue(text);
  }
  void RestoreFromReader(TVirtualReader& r) override {
    if (int32_t version = r.ReadIntValue(); version != 0) RaiseUnknownArchiveVersion(version);
    text = r.ReadStrValue();
  }
  // Put in front of the data when the object is saved on its own, and checked on loading. As an
  // item of a list the object is stored without it.
  std::string StreamSignature() const override { return "TB01"; }
};

// Not registered: only known classes may be created by name.
class TUnregistered : public TPersistentObject {
 public:
  ENGINE_PERSISTENT_CLASS(TUnregistered)
};

// The comma expression registers both classes while statics are initialized, before any test runs.
// The variable exists just to make that happen.
[[maybe_unused]] const bool registered = (RegisterPersistentClass<TTestA>(), RegisterPersistentClass<TTestB>(), true);

// Removes itself from a list when freed, and counts how often it was freed.
class TSelfRemoving : public TObject {
 public:
  TSelfRemoving(TPersistentObjectList& list, int& freed) : list_(list), freed_(freed) {}
  ~TSelfRemoving() override {
    ++freed_;
    // Runs while the list is in the middle of freeing this object, so the list has to cope with
    // shrinking under its own loop. It must also still exist at this point: items go before their
    // list.
    list_.Remove(this);
  }

 private:
  TPersistentObjectList& list_;
  int& freed_;
};

}  // namespace

TEST(BinaryFiler, WriterTagsAndWidths) {
  // Integers take the smallest signed form: tag 2 with one byte, 3 with two, 4 with four, lowest
  // byte first. So 128 no longer fits tag 2, and -32769 becomes FF 7F FF FF. Strings up to 255
  // bytes use tag 6 and a one-byte length, longer ones tag 12 and a four-byte length, 256 being 0,
  // 1, 0, 0. Floats are 10-byte extended values: -2.0 has exponent 0x4000 plus the sign bit,
  // giving 0x00, 0xC0 at the end. Raw bytes get no tag.
  struct Case {
    std::function<void(TVirtualWriter&)> write;
    Bytes want;
  } cases[] = {
      {[](TVirtualWriter& w) { w.WriteIntValue(127); }, {2, 0x7F}},
      {[](TVirtualWriter& w) { w.WriteIntValue(-128); }, {2, 0x80}},
      {[](TVirtualWriter& w) { w.WriteIntValue(128); }, {3, 0x80, 0}},
      {[](TVirtualWriter& w) { w.WriteIntValue(-32768); }, {3, 0x00, 0x80}},
      {[](TVirtualWriter& w) { w.WriteIntValue(32768); }, {4, 0x00, 0x80, 0, 0}},
      {[](TVirtualWriter& w) { w.WriteIntValue(-32769); }, {4, 0xFF, 0x7F, 0xFF, 0xFF}},
      {[](TVirtualWriter& w) { w.WriteBoolValue(false); }, {8}},
      {[](TVirtualWriter& w) { w.WriteBoolValue(true); }, {9}},
      {[](TVirtualWriter& w) { w.WriteStrValue(""); }, {6, 0}},
      {[](TVirtualWriter& w) { w.WriteStrValue("ab"); }, {6, 2, 'a', 'b'}},
      {[](TVirtualWriter& w) { w.WriteStrValue(std::string(255, 'x')); }, Concat({{6, 255}, Bytes(255, 'x')})},
      {[](TVirtualWriter& w) { w.WriteStrValue(std::string(256, 'x')); }, Concat({{12, 0, 1, 0, 0}, Bytes(256, 'x')})},
      {[](TVirtualWriter& w) { w.WriteFloatValue(1.0L); }, {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {[](TVirtualWriter& w) { w.WriteFloatValue(-2.0L); }, {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {[](TVirtualWriter& w) {
         w.BeginListWrite();
         w.EndListWrite();
       },
       {1, 0}},
      {[](TVirtualWriter& w) { w.WriteRaw("\x01\x02", 2); }, {1, 2}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TMemoryStream m;
    TBinaryWriter w(m);
    cases[i].write(w);
    // The writer is still alive here, so its bytes must reach the stream without waiting for its
    // destructor.
    EXPECT_EQ(StreamBytes(m), cases[i].want) << "case " << i;
  }
}

TEST(BinaryFiler, ReaderRoundTripAndForeignStringForms) {
  TMemoryStream m;
  {
    TBinaryWriter w(m);
    for (int32_t v : {0, -1, 127, -128, 300, -32769, INT32_MIN, INT32_MAX}) w.WriteIntValue(v);
    w.WriteFloatValue(0.1L);
    w.WriteStrValue(std::string(300, 'q'));
    w.WriteBoolValue(true);
  }
  // UTF-16 "A", e-acute, a CJK character; UTF-8 e-acute, a 4-byte emoji.
  m.WriteBuffer(
      Concat({{18, 3, 0, 0, 0, 'A', 0, 0xE9, 0, 0x2D, 0x4E}, {20, 6, 0, 0, 0, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}})
          .data(),
      22);
  // Writing left the position at the end, and the reader starts wherever the stream stands.
  m.SetPosition(0);
  TBinaryReader r(m);
  for (int32_t v : {0, -1, 127, -128, 300, -32769, INT32_MIN, INT32_MAX}) EXPECT_EQ(r.ReadIntValue(), v);
  // Exact equality holds because all ten bytes are kept; a detour through double would change
  // 0.1L.
  EXPECT_EQ(r.ReadFloatValue(), 0.1L);
  EXPECT_EQ(r.ReadStrValue(), std::string(300, 'q'));
  // Peeking does not consume the tag, so the next call still reads the Boolean.
  EXPECT_EQ(r.PeekValueType(), vaTrue);
  EXPECT_TRUE(r.ReadBoolValue());
  // Tag 18 counts UTF-16 units, here 3. Strings come back with one byte per character: e-acute as
  // 0xE9, and the CJK character, which has no such byte, as a question mark.
  EXPECT_EQ(r.ReadStrValue(), "A\xE9?");
  // Tag 20 counts bytes, here 6. The emoji gives two question marks, as many as it has UTF-16
  // units.
  EXPECT_EQ(r.ReadStrValue(), "\xE9??");
  // At the end of the stream peeking returns -1, while a read there throws.
  EXPECT_EQ(r.PeekValueType(), -1);
}

// The huge lengths must fail as EReadError, not as a failed allocation, so they have to be checked
// against the bytes left before memory is taken. The UTF-16 length 0x40000000 doubles to
// 0x80000000 bytes, which no longer fits a signed 32-bit integer.
TEST(BinaryFiler, ReaderRejectsWrongTagsAndBadLengths) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<void(TVirtualReader&)> read;
  } cases[] = {
      {"int from a Boolean tag", {8}, [](TVirtualReader& r) { r.ReadIntValue(); }},
      {"int at the end", {}, [](TVirtualReader& r) { r.ReadIntValue(); }},
      {"int truncated", {4, 1, 2}, [](TVirtualReader& r) { r.ReadIntValue(); }},
      {"bool from an int tag", {2, 1}, [](TVirtualReader& r) { r.ReadBoolValue(); }},
      {"string from tag 7", {7, 0}, [](TVirtualReader& r) { r.ReadStrValue(); }},
      {"short string past the end", {6, 10, 'a'}, [](TVirtualReader& r) { r.ReadStrValue(); }},
      {"negative long string", {12, 0xFF, 0xFF, 0xFF, 0xFF}, [](TVirtualReader& r) { r.ReadStrValue(); }},
      {"huge long string", {12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, [](TVirtualReader& r) { r.ReadStrValue(); }},
      {"huge UTF-16 string", {18, 0, 0, 0, 0x40, 'a', 0}, [](TVirtualReader& r) { r.ReadStrValue(); }},
      {"negative UTF-16 string", {18, 0, 0, 0, 0x80}, [](TVirtualReader& r) { r.ReadStrValue(); }},
      {"huge UTF-8 string", {20, 0, 0, 0, 0x10}, [](TVirtualReader& r) { r.ReadStrValue(); }},
      {"float truncated", {5, 0, 0}, [](TVirtualReader& r) { r.ReadFloatValue(); }},
      {"list begin from end tag", {0}, [](TVirtualReader& r) { r.BeginListRead(); }},
  };
  for (const Case& c : cases) {
    TMemoryStream m;
    m.WriteBuffer(c.bytes.data(), int64_t(c.bytes.size()));
    m.SetPosition(0);
    TBinaryReader r(m);
    EXPECT_THROW(c.read(r), EReadError) << c.name;
  }
  TMemoryStream m;
  m.WriteBuffer("\x08", 1);
  m.SetPosition(0);
  TBinaryReader r(m);
  try {
    r.ReadIntValue();
    // Reached when nothing was thrown, which would otherwise pass unnoticed.
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "TBinaryReader, read type error");
  }
}

TEST(PersistentObjectList, MixedClassesStoreAsGoldenBytesAndRestoreInOrder) {
  TTestA a1, a2;
  a1.value = 7;
  a2.value = 300;
  TTestB b;
  b.text = "hi";
  TObject foreign;  // cannot store itself: written as nil
  TPersistentObjectList list;
  list.Add(nullptr);
  list.Add(&a1);
  list.Add(&a2);
  list.Add(&b);
  list.Add(&foreign);

  TMemoryStream m;
  list.SaveToStream(m);
  // A class is stored as a string the first time and later as an integer index in order of first
  // use, so the tag tells the two apart. Nil is a false Boolean followed by 0. In the second
  // TTestA, 0x2C, 0x01 is 300, lowest byte first.
  Bytes want = Concat({{2, 0, 1},  // version 0, list begin
                       {8, 2, 0},  // nil
                       {6, 6},
                       Text("TTestA"),
                       {2, 0, 2, 7},  // A by name, version, 7
                       {2, 0},
                       {2, 0, 3, 0x2C, 0x01},  // A by index 0, version, 300
                       {6, 6},
                       Text("TTestB"),
                       {2, 0, 6, 2, 'h', 'i'},  // B by name
                       {8, 2, 0},               // the foreign object as nil
                       {0}});
  EXPECT_EQ(StreamBytes(m), want);

  TPersistentObjectList back;
  back.LoadFromText(AsString(want));
  ASSERT_EQ(back.Count(), 5);
  EXPECT_EQ(back[0], nullptr);
  ASSERT_EQ(std::string(back[1]->ClassName()), "TTestA");
  EXPECT_EQ(back.GetAs<TTestA>(1)->value, 7);
  EXPECT_EQ(back.GetAs<TTestA>(2)->value, 300);
  ASSERT_EQ(std::string(back[3]->ClassName()), "TTestB");
  EXPECT_EQ(back.GetAs<TTestB>(3)->text, "hi");
  EXPECT_EQ(back[4], nullptr);
  back.Clean();
}

TEST(PersistentObjectList, BrokenArchivesAreRejected) {
  // Every level is a list holding a list; each list names its classes anew.
  Bytes deep, level = Concat({{2, 0, 1, 6, 21}, Text("TPersistentObjectList")});
  // 26 bytes a level, so about 2.6 million in all. Loading recurses once per level, and without a
  // depth limit this would use up the stack.
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), level.begin(), level.end());
  // Items finished before the error stay in the list. In "stored reference" the nil is kept and
  // the non-zero reference after it is refused, which leaves 1. In the wrong version case the
  // first TTestA holds 5, and the second, named by index 0, carries version 1 and is not kept.
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;  // nullptr: only the exception class is checked
    int restored;         // items left in the list
  } cases[] = {
      {"version 1", {2, 1, 1, 0}, "TPersistentObjectList : unknown archive version 1", 0},
      {"stored reference", {2, 0, 1, 8, 2, 0, 8, 4, 0x78, 0x56, 0x34, 0x12, 0}, "Broken ObjectList archive", 1},
      {"unknown class", Concat({{2, 0, 1, 6, 5}, Text("TNope"), {0}}), "Class TNope not found", 0},
      {"unregistered class", Concat({{2, 0, 1, 6, 13}, Text("TUnregistered"), {0}}), nullptr, 0},
      {"class index never named", {2, 0, 1, 2, 0, 2, 0, 2, 1, 0}, "Broken ObjectList archive", 0},
      {"float tag as item", {2, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F, 0}, "Broken ObjectList archive", 0},
      {"item data wrong version", Concat({{2, 0, 1, 6, 6}, Text("TTestA"), {2, 0, 2, 5, 2, 0, 2, 1, 0}}),
       "TTestA : unknown archive version 1", 1},
      {"no list end", {2, 0, 1, 8, 2, 0}, "Broken ObjectList archive", 1},
      {"nested 100000 deep", deep, "ObjectList archive nested too deeply", 0},
  };
  for (const Case& c : cases) {
    TPersistentObjectList list;
    try {
      list.LoadFromText(AsString(c.bytes));
      // ADD_FAILURE does not leave the test, so the count below is still checked and the remaining
      // cases still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Exception& e) {
      if (c.message) {
        EXPECT_EQ(e.Message(), c.message) << c.name;
      }
    }
    EXPECT_EQ(list.Count(), c.restored) << c.name;
    list.Clean();
  }
}

TEST(PersistentObject, AssignCopySignatureAndFiles) {
  TTestA a;
  a.value = -5;
  std::unique_ptr<TPersistentObject> copy = a.MakeCopy();
  ASSERT_EQ(typeid(*copy), typeid(TTestA));
  EXPECT_EQ(static_cast<TTestA*>(copy.get())->value, -5);
  TTestB b;
  // Both classes are persistent, but neither converts to the other.
  EXPECT_THROW(a.Assign(&b), EConvertError);

  b.text = "sig";
  std::string text = b.SaveToText();
  EXPECT_EQ(text.substr(0, 4), "TB01");
  TTestB b2;
  b2.LoadFromText(text);
  EXPECT_EQ(b2.text, "sig");
  text[0] = 'X';
  EXPECT_THROW(b2.LoadFromText(text), EInvalidFileSignature);
  // Text shorter than the signature counts as a wrong signature, not as a read error.
  EXPECT_THROW(b2.LoadFromText("TB"), EInvalidFileSignature);

  // The process id keeps runs at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("persist" + std::to_string(getpid()));
  // Neither folder exists yet, so saving has to create both.
  std::string file = (dir / "sub" / "a.bin").string();
  ASSERT_TRUE(a.SaveToFile(file));
  TTestA a2;
  ASSERT_TRUE(a2.LoadFromFile(file));
  EXPECT_EQ(a2.value, -5);
  EXPECT_FALSE(a2.LoadFromFile((dir / "missing.bin").string()));
  std::filesystem::remove_all(dir);
}

TEST(PersistentObjectList, Operations) {
  TObject o[5];
  TPersistentObjectList list;
  // The 17 items cycle through five objects, so &o[1] stands at 1, 6, 11 and 16. Removing the
  // first moves the next from 6 to 5.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(list.Add(&o[i % 5]), i);
  EXPECT_EQ(list.Capacity(), 32);
  EXPECT_EQ(list.Remove(&o[1]), 1);  // the first occurrence only
  EXPECT_EQ(list.IndexOf(&o[1]), 5);
  EXPECT_EQ(list.Count(), 16);
  list.DeleteRange(0, 10);
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.First(), &o[1]);
  list.Insert(1, nullptr);
  list.AddNils(2);
  EXPECT_EQ(list.Count(), 9);
  // Three nils were added, one by Insert and two by AddNils, so packing takes 9 back to 6.
  list.Pack();
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.Pop(), &o[1]);
  EXPECT_EQ(list.Last(), &o[0]);

  TPersistentObjectList other;
  // Returns the index where the added items begin.
  EXPECT_EQ(other.AddList(&list), 0);
  // Adding a list to itself must fix the count first and allow for its storage moving as it grows:
  // 5 items become 10.
  EXPECT_EQ(other.AddList(&other), 5);
  EXPECT_EQ(other.Count(), 10);
  EXPECT_EQ(other.Capacity(), 10);
  other.ReleaseOnClear = false;
  other.Clear();
  EXPECT_EQ(other.Capacity(), 10);
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Pop(), nullptr);
  // Growing the count fills the new places with nil.
  list.SetCount(3);
  EXPECT_EQ(list[2], nullptr);
  list.Put(2, &o[4]);
  list.Exchange(0, 2);
  EXPECT_EQ(list[0], &o[4]);
  // A capacity below the count cuts items off the end, so just the one moved to index 0 remains.
  list.SetCapacity(1);
  EXPECT_EQ(list.Count(), 1);

  // A shallow copy of the references and settings.
  other.GrowthDelta = 4;
  other.Add(&o[3]);
  list.Assign(&other);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], &o[3]);
  EXPECT_EQ(list.GrowthDelta, 4);
  EXPECT_FALSE(list.ReleaseOnClear);
  EXPECT_EQ(list.Capacity(), other.Capacity());

  // Unstable quicksort by a compare function.
  TPersistentObjectList sorted;
  for (int k : {3, 1, 4, 1, 5, 9, 2, 6, 5, 3}) sorted.Add(&o[k % 5]);
  // The pointers lie in one array, so comparing them with < is well defined. Some repeat, hence
  // the check for less or equal.
  sorted.Sort([](TObject* a, TObject* b) { return a < b ? -1 : a > b ? 1 : 0; });
  for (int i = 1; i < sorted.Count(); ++i) EXPECT_LE(sorted[i - 1], sorted[i]);
}

TEST(PersistentObjectList, FreeingOwnedItems) {
  int freed = 0;
  auto* list = new TPersistentObjectList;
  for (int i = 0; i < 5; ++i) list->Add(new TSelfRemoving(*list, freed));
  // Each destructor also calls Remove on this list. A count of exactly 5 shows that no item was
  // skipped or freed twice.
  list->FreeItems();
  EXPECT_EQ(freed, 5);
  EXPECT_EQ(list->Count(), 0);

  freed = 0;
  auto* keep = new TSelfRemoving(*list, freed);
  list->Add(new TSelfRemoving(*list, freed));
  list->Add(keep);
  // Returns the index the item had before it was freed.
  EXPECT_EQ(list->RemoveAndFree(keep), 1);
  TObject absent;
  // An object not in the list is left alone; this one is on the stack and must not be deleted.
  EXPECT_EQ(list->RemoveAndFree(&absent), -1);
  list->Add(new TSelfRemoving(*list, freed));
  list->DeleteAndFree(0);
  EXPECT_EQ(freed, 2);
  // One item is still in the list, so the count goes from 2 to 3.
  FreeListWithItems(list);
  EXPECT_EQ(freed, 3);
  FreeListWithItems(nullptr);
}
