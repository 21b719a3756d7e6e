/*
 * Exercises an owning list of polymorphic items together with the process-wide registry that finds
 * an item class by its name. The fixture registers four classes before each test and drops them
 * afterwards; adding by class reference works without the registry, while loading from a stream
 * looks up the stored names there. The tests edit collections through adding, moving, deleting,
 * extracting and clearing, and compare names, indices and the singleton rule with what is
 * expected. Stored bytes are checked, loaded back and copied, and malformed streams must leave an
 * empty collection.
 */
#include "base/collections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/files/persistent.h"

using namespace engine;

namespace {

// Item classes of a small scene: a movement, an effect with data, a
// singleton camera and a subclass of it, and a class the test collection
// refuses.
class TTestItem : public TKRTCollectionItem {
 public:
  ENGINE_COLLECTION_ITEM(TTestItem, TKRTCollectionItem)
  explicit TTestItem(TKRTCollection* c) : TKRTCollectionItem(c) {}
  static std::string ItemTypeCaption() { return "Test"; }
};

class TMoveItem : public TTestItem {
 public:
  ENGINE_COLLECTION_ITEM(TMoveItem, TTestItem)
  explicit TMoveItem(TKRTCollection* c) : TTestItem(c) {}
  static std::string ItemTypeCaption() { return "Move"; }
  static std::string ItemTypeGroup() { return "Movement"; }
};

class TGlowItem : public TTestItem {
 public:
  ENGINE_COLLECTION_ITEM(TGlowItem, TTestItem)
  explicit TGlowItem(TKRTCollection* c) : TTestItem(c) {}
  static std::string ItemTypeCaption() { return "Glow"; }
  static std::string ItemTypeHint() { return "Makes the object glow"; }
  // The base part goes first, then an integer and Strength. LoadItemData must read the same values
  // in the same order, or whatever follows in the stream is read from the wrong place.
  void SaveItemData(TVirtualWriter& w) const override {
    TTestItem::SaveItemData(w);
    w.WriteIntValue(1);
    w.WriteIntValue(Strength);
  }
  void LoadItemData(TVirtualReader& r) override {
    TTestItem::LoadItemData(r);
    // Steps over the integer written ahead of Strength; its value is not used.
    r.ReadIntValue();
    Strength = r.ReadIntValue();
  }
  void Assign(const TPersistent* source) override {
    TTestItem::Assign(source);
    // A source of another class, or null, fails the cast and leaves Strength as it was.
    if (auto* g = dynamic_cast<const TGlowItem*>(source)) Strength = g->Strength;
  }
  // Counts the calls, so that a test can tell that loading alone does not make them and
  // NotifyItemsLoaded makes exactly one.
  void AfterItemsLoaded() override { ++loadedCalls; }
  int Strength = 0;
  int loadedCalls = 0;
};

class TCameraItem : public TTestItem {
 public:
  ENGINE_COLLECTION_ITEM(TCameraItem, TTestItem)
  explicit TCameraItem(TKRTCollection* c) : TTestItem(c) {}
  static std::string ItemTypeCaption() { return "Camera"; }
  static bool IsSingletonItem() { return true; }
};

// Does not declare IsSingletonItem, so the class reference has to answer with the one inherited
// from TCameraItem. The fixture does not register this class, which lets a test look up a name
// that must be missing.
class TChaseCameraItem : public TCameraItem {
 public:
  ENGINE_COLLECTION_ITEM(TChaseCameraItem, TCameraItem)
  explicit TChaseCameraItem(TKRTCollection* c) : TCameraItem(c) {}
  static std::string ItemTypeCaption() { return "Chase"; }
};

// Two more singletons, beside the camera, unrelated to it and each other.
class TSunItem : public TTestItem {
 public:
  ENGINE_COLLECTION_ITEM(TSunItem, TTestItem)
  explicit TSunItem(TKRTCollection* c) : TTestItem(c) {}
  static std::string ItemTypeCaption() { return "Sun"; }
  static bool IsSingletonItem() { return true; }
};

class TMoonItem : public TTestItem {
 public:
  ENGINE_COLLECTION_ITEM(TMoonItem, TTestItem)
  explicit TMoonItem(TKRTCollection* c) : TTestItem(c) {}
  static std::string ItemTypeCaption() { return "Moon"; }
  static bool IsSingletonItem() { return true; }
};

// A class reference under any name, for registries with names that clash.
class TNamedClass final : public TKRTCollectionItemClass {
 public:
  // Keeps the pointer and not a copy, so the text must outlive the object; the tests pass string
  // literals.
  explicit TNamedClass(const char* name) : name_(name) {}
  const char* ClassName() const override { return name_; }
  const TKRTCollectionItemClass* Parent() const override { return TKRTCollectionItem::StaticItemClass(); }
  // These references serve name lookups and are not used to make items, so there is nothing to
  // create.
  TKRTCollectionItem* Create(TKRTCollection*) const override { return nullptr; }
  std::string ItemTypeCaption() const override { return name_; }
  std::string ItemTypeHint() const override { return ""; }
  std::string ItemTypeGroup() const override { return ""; }
  bool IsSingletonItem() const override { return false; }
  bool AcceptsCollection(const TKRTCollection*) const override { return true; }

 private:
  const char* name_;
};

class TTestCollection;
class TForeignItem : public TKRTCollectionItem {
 public:
  ENGINE_COLLECTION_ITEM(TForeignItem, TKRTCollectionItem)
  explicit TForeignItem(TKRTCollection* c) : TKRTCollectionItem(c) {}
  static std::string ItemTypeCaption() { return "Foreign"; }
};

class TTestCollection : public TKRTCollection {
 public:
  ENGINE_CLASS(TTestCollection)
  using TKRTCollection::TKRTCollection;
  // Sets which items are accepted: TMoveItem and the others derive from TTestItem, but
  // TForeignItem derives straight from TKRTCollectionItem and is refused even though it is
  // registered.
  const TKRTCollectionItemClass* ItemBaseClass() const override { return TTestItem::StaticItemClass(); }
  std::vector<std::string> removing;

 protected:
  // Records the name while the item still exists; after the removal there would be nothing left to
  // ask. The tests read the names in order of removal.
  void ItemRemoving(TKRTCollectionItem* item) override {
    EXPECT_EQ(item->Collection(), this);  // still linked: not freed yet
    removing.push_back(item->Name());
  }
};

class Collections : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCollectionItemClass<TMoveItem>();
    RegisterCollectionItemClass<TGlowItem>();
    RegisterCollectionItemClass<TGlowItem>();  // twice: one entry
    RegisterCollectionItemClass<TCameraItem>();
    RegisterCollectionItemClass<TForeignItem>();
  }
  // The registry outlives a test, so what SetUp added must go again. A test may already have
  // dropped one of these classes: unregistering an absent class does nothing.
  void TearDown() override {
    for (auto* c : {TMoveItem::StaticItemClass(), TGlowItem::StaticItemClass(), TCameraItem::StaticItemClass(),
                    TForeignItem::StaticItemClass()})
      UnregisterCollectionItemClass(c);
  }
};

// Joins the item names in list order with commas, so one comparison checks count, order and names,
// as in "Move,Move,Halo".
std::string Names(const TKRTCollection& c) {
  std::string out;
  for (int i = 0; i < c.Count(); ++i) out += (i ? "," : "") + c.GetItem(i)->Name();
  return out;
}

}  // namespace

TEST_F(Collections, RegistryAndClassFunctions) {
  EXPECT_EQ(FindCollectionItemClass("tglowitem"), TGlowItem::StaticItemClass());
  // The class exists but was not registered, and lookup does not fall back on its registered
  // parent TCameraItem.
  EXPECT_EQ(FindCollectionItemClass("TChaseCameraItem"), nullptr);
  UnregisterCollectionItemClass<TGlowItem>();
  EXPECT_EQ(FindCollectionItemClass("TGlowItem"), nullptr);  // was held once

  const TKRTCollectionItemClass* chase = TChaseCameraItem::StaticItemClass();
  EXPECT_TRUE(chase->IsSingletonItem());      // inherited class function
  EXPECT_EQ(chase->ItemTypeHint(), "Chase");  // no hint of its own: the caption
  EXPECT_EQ(TGlowItem::StaticItemClass()->ItemTypeHint(), "Makes the object glow");
  EXPECT_EQ(TMoveItem::StaticItemClass()->ItemTypeGroup(), "Movement");
  EXPECT_TRUE(chase->InheritsFrom(TTestItem::StaticItemClass()));
  EXPECT_FALSE(TTestItem::StaticItemClass()->InheritsFrom(chase));
  // The root class reference cannot make an item, so Create reports an error instead of returning
  // null.
  EXPECT_THROW(TKRTCollectionItem::StaticItemClass()->Create(nullptr), ECollectionError);
}

// Classes of one name in other cases: the first registered answers, the
// next one once it leaves; names registered after a lookup are found.
TEST_F(Collections, RegistryAnswersTheFirstRegisteredOfAName) {
  // All but the last of these names are equal when case is ignored, so they compete for one
  // lookup.
  TNamedClass upper("TClashItem"), lower("tclashitem"), mixed("TClashITEM"), other("TOtherItem");
  enum Op { kRegister, kUnregister };
  struct Step {
    Op op;
    const TNamedClass* cls;
    const TNamedClass* answer;  // for "TCLASHITEM" afterwards
  };
  // Registering a present class again keeps its place, and one that left comes back at the end.
  // After the first four steps the order is lower, upper, mixed; dropping upper and then lower
  // leaves mixed, and adding upper and lower again gives mixed, upper, lower. So dropping mixed
  // makes upper the answer.
  const Step steps[] = {
      {kRegister, &lower, &lower},    {kRegister, &upper, &lower},   {kRegister, &mixed, &lower},
      {kRegister, &lower, &lower},    {kUnregister, &upper, &lower}, {kUnregister, &lower, &mixed},
      {kRegister, &upper, &mixed},    {kRegister, &lower, &mixed},   {kUnregister, &mixed, &upper},
      {kUnregister, &mixed, &upper},  {kUnregister, &upper, &lower}, {kUnregister, &lower, nullptr},
      {kUnregister, &lower, nullptr}, {kRegister, &mixed, &mixed},   {kUnregister, &mixed, nullptr},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    s.op == kRegister ? RegisterCollectionItemClass(s.cls) : UnregisterCollectionItemClass(s.cls);
    EXPECT_EQ(FindCollectionItemClass("TCLASHITEM"), s.answer) << "step " << i;
    EXPECT_EQ(FindCollectionItemClass("tclashitem"), s.answer) << "step " << i;
    EXPECT_EQ(FindCollectionItemClass("TClashItemX"), nullptr) << "step " << i;
    // Asked in vain at each step on purpose: once the class is registered below it must be found,
    // so a failed lookup may not be remembered as final.
    EXPECT_EQ(FindCollectionItemClass("TOtherItem"), nullptr) << "step " << i;
  }
  RegisterCollectionItemClass(&other);
  EXPECT_EQ(FindCollectionItemClass("totheritem"), &other);
  EXPECT_EQ(FindCollectionItemClass("tmoveitem"), TMoveItem::StaticItemClass());
  EXPECT_EQ(FindCollectionItemClass(""), nullptr);
  UnregisterCollectionItemClass(&other);
  EXPECT_EQ(FindCollectionItemClass("TOtherItem"), nullptr);
}

// Lookups from several threads while another thread registers and drops a
// class: a steady name always answers its class, the coming and going one
// its class or nothing.
TEST_F(Collections, RegistryLookupsFromSeveralThreads) {
  // Declared before the threads and alive until they are joined, since readers may still hold its
  // address. They compare that address and do not follow it.
  TNamedClass coming("TComingItem");
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      // Mismatches are counted in an atomic and checked once after the join, instead of being
      // reported from the threads.
      while (!stop.load()) {
        if (FindCollectionItemClass("TGLOWITEM") != TGlowItem::StaticItemClass()) ++wrong;
        const TKRTCollectionItemClass* c = FindCollectionItemClass("tcomingitem");
        // Null is a correct answer here, as the class may be out of the registry at that moment.
        if (c && c != &coming) ++wrong;
      }
    });
  for (int i = 0; i < 20000; ++i) {
    RegisterCollectionItemClass(&coming);
    UnregisterCollectionItemClass(&coming);
  }
  // Must come before the joins: the readers loop until they see it.
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Collections of every size up to several times what a list holds in
// place, edited in the middle and at both ends, with several singletons:
// the order, the indices and what may be added follow a plain model.
TEST_F(Collections, ItemsAndSingletonsBeyondThoseHeldInPlace) {
  const TKRTCollectionItemClass* singletons[] = {TCameraItem::StaticItemClass(), TSunItem::StaticItemClass(),
                                                 TMoonItem::StaticItemClass()};
  for (int count : {1, 2, 3, 4, 5, 9}) {
    SCOPED_TRACE(count);
    TTestCollection c;
    std::vector<std::string> model;
    for (int i = 0; i < count; ++i) {
      // The first three items are one of each singleton class and the rest are plain moves, so a
      // count of 2 holds the camera and the sun but no moon.
      const TKRTCollectionItemClass* cls = i < 3 ? singletons[i] : TMoveItem::StaticItemClass();
      c.AddNew(cls)->SetName(std::to_string(i));
      model.push_back(std::to_string(i));
    }
    // Compares the whole collection with the model: names, each item's own idea of its index, the
    // error one past the end, and which singletons may be added. A failed ASSERT leaves just this
    // lambda, and the test goes on.
    auto check = [&](const char* after) {
      SCOPED_TRACE(after);
      ASSERT_EQ(c.Count(), int(model.size()));
      for (size_t i = 0; i < model.size(); ++i) {
        EXPECT_EQ(c.GetItem(int(i))->Name(), model[i]);
        EXPECT_EQ(c.GetItem(int(i))->GetIndex(), int(i));
      }
      EXPECT_THROW(c.GetItem(int(model.size())), std::out_of_range);
      // A singleton class may come again exactly when its item is gone.
      for (const TKRTCollectionItemClass* s : singletons)
        EXPECT_EQ(c.CanAdd(s), c.IndexOfClass(s) < 0) << s->ClassName();
    };
    check("added");
    c.GetItem(count - 1)->MoveToIndex(0);
    model.insert(model.begin(), model.back());
    model.pop_back();
    check("last moved to the front");
    c.GetItem(0)->MoveToIndex(count / 2);
    // The copy is inserted before the front one is erased, so the target is one further along
    // unless it is 0. With count 5 the model is 4,0,1,2,3; inserting at 3 gives 4,0,1,4,2,3, and
    // erasing the front gives 0,1,4,2,3, with the moved item at index 2.
    model.insert(model.begin() + count / 2 + (count / 2 > 0), model.front());
    model.erase(model.begin());
    check("first moved to the middle");
    c.Delete(count / 2);
    model.erase(model.begin() + count / 2);
    check("middle deleted");
    // Small counts run out on the way: with count 1 the deletion above has already emptied the
    // list, and with count 2 this step does.
    if (c.Count() > 0) {
      delete c.GetItem(c.Count() - 1);  // freed on its own
      model.pop_back();
      check("last freed");
    }
    // Declared outside the block so that the extracted item stays alive through the later checks.
    // With count 5 it is the camera, which must be addable again although the item still exists.
    std::unique_ptr<TKRTCollectionItem> taken;
    if (c.Count() > 0) {
      taken = c.Extract(0);
      EXPECT_EQ(taken->Collection(), nullptr);
      model.erase(model.begin());
      check("first taken out");
    }
    c.AddNew<TGlowItem>()->SetName("g");
    model.push_back("g");
    check("one more added");
    c.Clear();
    model.clear();
    check("cleared");
  }
}

TEST_F(Collections, AddFindMoveDelete) {
  TTestCollection c;
  auto* a = c.AddNew<TMoveItem>();
  auto* b = c.AddNew<TMoveItem>();
  c.AddNew<TGlowItem>()->SetName("Halo");
  EXPECT_EQ(Names(c), "Move,Move,Halo");  // new items carry their caption
  // An item of the class is present, so the first one is returned and nothing is added.
  EXPECT_EQ(c.GetOrAdd(TMoveItem::StaticItemClass()), a);
  // The search accepts subclasses: asked for TTestItem, it stops at the first TMoveItem.
  EXPECT_EQ(c.IndexOfClass(TTestItem::StaticItemClass()), 0);
  EXPECT_EQ(c.IndexOfName("HALO"), 2);
  EXPECT_EQ(c.IndexOfNameAndClass("halo", TMoveItem::StaticItemClass()), -1);
  EXPECT_EQ(c.IndexOfNameAndClass("halo", TGlowItem::StaticItemClass()), 2);
  EXPECT_EQ(c.GetByClass(TCameraItem::StaticItemClass()), nullptr);

  // Targets outside the list are clamped: 99 becomes the last index, 2, and -5 becomes 0. The two
  // moves cancel out, so b is back at index 1 for the path below.
  a->MoveToIndex(99);
  EXPECT_EQ(a->GetIndex(), 2);
  a->MoveToIndex(-5);
  EXPECT_EQ(a->GetIndex(), 0);
  EXPECT_EQ(b->GetNamePath(), "TTestCollection[1]");

  c.Delete(1);
  EXPECT_EQ(c.removing, std::vector<std::string>{"Move"});
  EXPECT_EQ(c.Count(), 2);
  delete c.GetItem(0);  // an item freed on its own leaves the list
  EXPECT_EQ(Names(c), "Halo");
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.removing.back(), "Halo");
}

TEST_F(Collections, CanAddSingletonsAndAcceptance) {
  TTestCollection c;
  EXPECT_TRUE(c.CanAdd(TChaseCameraItem::StaticItemClass()));
  c.AddNew<TCameraItem>();
  struct Case {
    const TKRTCollectionItemClass* cls;
    bool can;
  } cases[] = {{TCameraItem::StaticItemClass(), false},       // present singleton
               {TChaseCameraItem::StaticItemClass(), false},  // subclass of a present singleton
               {TGlowItem::StaticItemClass(), true}};
  for (const auto& k : cases) EXPECT_EQ(c.CanAdd(k.cls), k.can) << k.cls->ClassName();
  TTestCollection d;
  d.AddNew<TChaseCameraItem>();
  EXPECT_FALSE(d.CanAdd(TCameraItem::StaticItemClass()));  // a present subclass of a singleton

  // A singleton that leaves (deleted, freed on its own, cleared) no longer
  // excludes its class.
  const auto camera = TCameraItem::StaticItemClass();
  // The unary plus turns each lambda into a plain function pointer, giving the braced list one
  // element type to loop over.
  for (void (*leave)(TTestCollection&) :
       {+[](TTestCollection& e) { e.Delete(1); }, +[](TTestCollection& e) { delete e.GetItem(1); },
        +[](TTestCollection& e) { e.Clear(); }}) {
    TTestCollection e;
    e.AddNew<TGlowItem>();
    // Placed at index 1 between two other items, where the ways of leaving that take a single item
    // look for it.
    e.AddNew<TChaseCameraItem>();
    e.AddNew<TGlowItem>();
    ASSERT_FALSE(e.CanAdd(camera));
    leave(e);
    EXPECT_TRUE(e.CanAdd(camera));
    EXPECT_TRUE(e.CanAdd(TChaseCameraItem::StaticItemClass()));
  }
}

TEST_F(Collections, StoredByClassNameAndLoadedThroughTheRegistry) {
  TTestCollection c;
  c.AddNew<TGlowItem>()->Strength = 7;
  c.AddNew<TMoveItem>()->SetName("Walk");
  // A second item of a class already named, so its class is stored as an index; -300 also checks a
  // negative value that does not fit in one byte.
  c.AddNew<TGlowItem>()->Strength = -300;
  TMemoryStream m;
  {
    TBinaryWriter w(m);
    c.SaveItems(w);
  }
  // 3, "TGlowItem" + data, "TMoveItem" + data, index 0 + data.
  const std::string bytes(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x02\x03", 2));
  // The 9 before the text is the length of "TGlowItem". The name ends at offset 13, which is where
  // the search for a second occurrence starts.
  EXPECT_EQ(bytes.substr(2, 11), std::string("\x06\x09TGlowItem", 11));
  EXPECT_NE(bytes.find("\x06\x09TMoveItem"), std::string::npos);
  EXPECT_EQ(bytes.find("TGlowItem", 13), std::string::npos);  // second time by index

  TTestCollection loaded;
  loaded.AddNew<TMoveItem>();  // replaced by the load
  // Writing left the position at the end, so it must go back before reading.
  m.SetPosition(0);
  TBinaryReader r(m);
  loaded.LoadItems(r);
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(Names(loaded), "Glow,Walk,Glow");
  EXPECT_STREQ(loaded.GetItem(1)->ClassName(), "TMoveItem");
  EXPECT_EQ(static_cast<TGlowItem*>(loaded.GetItem(2))->Strength, -300);
  // LoadItems does not tell the items by itself; whoever loads calls this afterwards, when the
  // whole list is there.
  loaded.NotifyItemsLoaded();
  EXPECT_EQ(static_cast<TGlowItem*>(loaded.GetItem(0))->loadedCalls, 1);

  TTestCollection copy;
  copy.Assign(&loaded);
  EXPECT_EQ(Names(copy), "Glow,Walk,Glow");
  EXPECT_EQ(static_cast<TGlowItem*>(copy.GetItem(0))->Strength, 7);
  // Assigning null empties the collection instead of raising an error.
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);
}

TEST_F(Collections, BadStreamsAreRejected) {
  // Builds a stream from the calls in fill. The stream is on the heap, so the writer's reference
  // stays valid while the pointer is returned.
  auto image = [](auto fill) {
    auto m = std::make_unique<TMemoryStream>();
    TBinaryWriter w(*m);
    fill(w);
    return m;
  };
  // Writes what the loader reads after an item's class: an integer and the name. It adds no data
  // of a subclass, which is enough for the classes used here.
  auto item = [](TBinaryWriter& w, const char* name) {
    w.WriteIntValue(0);
    w.WriteStrValue(name);
  };
  struct Case {
    const char* what;
    std::unique_ptr<TMemoryStream> stream;
  } cases[] = {
      {"count beyond the data", image([&](TBinaryWriter& w) { w.WriteIntValue(1000000); })},
      {"negative count", image([&](TBinaryWriter& w) { w.WriteIntValue(-1); })},
      {"unknown class", image([&](TBinaryWriter& w) {
         w.WriteIntValue(1);
         w.WriteStrValue("TNoSuchItem");
         item(w, "x");
       })},
      {"class not accepted", image([&](TBinaryWriter& w) {
         w.WriteIntValue(1);
         // Registered by the fixture, so the name is found and it is the collection that refuses
         // the class.
         w.WriteStrValue("TForeignItem");
         item(w, "x");
       })},
      {"second singleton", image([&](TBinaryWriter& w) {
         w.WriteIntValue(2);
         w.WriteStrValue("TCameraItem");
         item(w, "a");
         // Index 0 means the first class named in this stream, TCameraItem, so a second singleton
         // is asked for.
         w.WriteIntValue(0);
         item(w, "b");
       })},
      {"class index never named", image([&](TBinaryWriter& w) {
         w.WriteIntValue(2);
         w.WriteStrValue("TMoveItem");
         item(w, "a");
         // Just one class has been named so far, with index 0, so 1 refers to nothing.
         w.WriteIntValue(1);
         item(w, "b");
       })},
  };
  for (auto& c : cases) {
    TTestCollection col;
    c.stream->SetPosition(0);
    TBinaryReader r(*c.stream);
    EXPECT_THROW(col.LoadItems(r), ECollectionError) << c.what;
    // Holds also where item "a" was read without trouble before the error: a failed load keeps no
    // part of the list.
    EXPECT_EQ(col.Count(), 0) << c.what;
  }
}
