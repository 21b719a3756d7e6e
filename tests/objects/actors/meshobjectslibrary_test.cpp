// Mesh data shared by file name: reference counts across levels, the
// library's end while levels still hold blocks, the empty data and the
// batch effects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../actor_fixture.h"
#include "mesh/meshobjects.h"
#include "objects/actors/meshobjectslibrary.h"
#include "render/context/handles.h"
#include "scene/tree/behaviours.h"

namespace engine {
namespace {

// What a level does with a model file: the listed block, or a new one it
// loads; then its reference.
TXMeshObjectsData* TakeData(TXMeshObjectsLibrary& library, TKRTBaseMesh& level, const std::string& fileName) {
  // A name already listed returns the block another level made, so the loading below is skipped
  // and the level passed in stays without a mesh of its own.
  TXMeshObjectsData* data = library.FindData(fileName);
  if (!data) {
    // Listing a block does not count a reference: two calls for one file give a count of 2, and
    // both come from AddRef below. A block that is added and never taken therefore stays at 0.
    data = library.AddData(&level, fileName);
    // The square has three target frames; the block gets them through Assign, which is why its
    // TargetFrameCount is later read as 3.
    test::AddMovingSquare(level, 3);
    data->MeshObjects().Assign(&level.GetMeshObjects());
  }
  TXMeshObjectsData::AddRef(data);
  return data;
}

// Levels naming the same file in different case must end up on one block, which leaves the library
// when its count falls from 1 to 0.
TEST(MeshObjectsLibrary, OneFileInAnyCaseIsOneBlockUntilItsLastRelease) {
  TXMeshObjectsLibrary library;
  TKRTBaseMesh first, second, other;
  TXMeshObjectsData* a = TakeData(library, first, "Models\\Tree.krm");
  // Only the case differs, so FindData hits and second is never loaded. That is why the block
  // still holds one mesh object, owned by first.
  TXMeshObjectsData* b = TakeData(library, second, "models\\tree.KRM");
  TXMeshObjectsData* c = TakeData(library, other, "models\\rock.krm");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->RefCount(), 2);
  // The block keeps the spelling it was first added with; the lookup by other spellings does not
  // rewrite it.
  EXPECT_EQ(a->FileName(), "Models\\Tree.krm");
  EXPECT_EQ(a->Library(), &library);
  EXPECT_EQ(a->MeshObjects().Count(), 1);
  EXPECT_EQ(a->MeshObjects().Owner, &first);
  EXPECT_EQ(library.DataCount(), 2);

  // a and b are the same pointer, so this release takes the shared count from 2 to 1 and a stays
  // valid.
  TXMeshObjectsData::Release(b);
  EXPECT_EQ(library.FindData("MODELS\\TREE.KRM"), a);
  EXPECT_EQ(a->RefCount(), 1);
  TXMeshObjectsData::Release(a);  // the last user: the block goes
  // From here a and b dangle, so the checks go through the library and no longer through the
  // block.
  EXPECT_EQ(library.FindData("models\\tree.krm"), nullptr);
  ASSERT_EQ(library.DataCount(), 1);
  // The list closes up after a removal: the rock block was second and is now at index 0.
  EXPECT_EQ(library.Data(0), c);
  TXMeshObjectsData::Release(c);
  EXPECT_EQ(library.DataCount(), 0);
}

TEST(MeshObjectsLibrary, ABlockStillHeldOutlivesItsLibrary) {
  TKRTBaseMesh level;
  // Declared outside the inner scope because the block is read after the library's destructor has
  // run.
  TXMeshObjectsData* held;
  {
    TXMeshObjectsLibrary library;
    held = TakeData(library, level, "models\\tower.krm");
    library.AddData(&level, "models\\unused.krm");  // nobody took it: goes with the library
    held->HandleList().Add(new TKRTListHandle());
  }
  // The dying library clears the back pointer of blocks it leaves behind; without that, the last
  // Release would reach into a destroyed library.
  EXPECT_EQ(held->Library(), nullptr);
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_EQ(held->MeshObjects().Count(), 1);
  EXPECT_EQ(held->MeshObjects().TargetFrameCount(), 3);
  EXPECT_EQ(held->HandleList().Count(), 1);
  // The count goes from 1 to 0 with no library left to unlist from, so Release itself has to free
  // the block.
  TXMeshObjectsData::Release(held);  // frees the block with its handles
}

TEST(MeshObjectsLibrary, TheEmptyDataIsNeverCounted) {
  TXMeshObjectsData* empty = TXMeshObjectsData::EmptyMeshObjectsData();
  ASSERT_NE(empty, nullptr);
  // Each call hands out the same object, so callers can compare pointers to recognise it.
  EXPECT_EQ(TXMeshObjectsData::EmptyMeshObjectsData(), empty);
  TXMeshObjectsData::AddRef(empty);
  TXMeshObjectsData::Release(empty);
  // Two releases against one AddRef would take a counted block below zero; here the count stays 0
  // and the object remains usable.
  TXMeshObjectsData::Release(empty);
  TXMeshObjectsData::AddRef(nullptr);
  TXMeshObjectsData::Release(nullptr);
  EXPECT_EQ(empty->RefCount(), 0);
  EXPECT_EQ(empty->Library(), nullptr);
  EXPECT_EQ(empty->MeshObjects().Count(), 0);
}

// Records its batch hooks.
struct LogEffect : TKRTObjectEffect {
  ENGINE_COLLECTION_ITEM(LogEffect, TKRTObjectEffect)
  using TKRTObjectEffect::TKRTObjectEffect;
  static std::string ItemTypeCaption() { return "Log"; }
  // Must be set before the hooks run, since they write through it without a null check.
  std::vector<std::string>* log = nullptr;
  std::string tag;
  void RenderBatchPre(TRenderContextInfo&) override { log->push_back(tag + "+"); }
  void RenderBatchPost(TRenderContextInfo&) override { log->push_back(tag + "-"); }
};

// Adds no behaviour and inherits both hooks; it exists to be a different class from LogEffect
// while still deriving from it.
struct OtherLogEffect : LogEffect {
  ENGINE_COLLECTION_ITEM(OtherLogEffect, LogEffect)
  using LogEffect::LogEffect;
  static std::string ItemTypeCaption() { return "OtherLog"; }
};

TEST(MeshObjectsLibrary, BatchEffectsKeepTheFirstOfEachClass) {
  std::vector<std::string> log;
  LogEffect first(nullptr), second(nullptr);
  OtherLogEffect third(nullptr);
  // Naming the pair type once lets the other two entries be plain braces; the address of third
  // converts to its base pointer.
  for (auto [effect, tag] : {std::pair<LogEffect*, const char*>{&first, "a"}, {&second, "b"}, {&third, "c"}})
    effect->log = &log, effect->tag = tag;
  TXMeshObjectsLibrary library;
  EXPECT_TRUE(library.RegisterBatchEffect(&first));
  // Same class as first, so it is refused and "b" must not turn up in the log.
  EXPECT_FALSE(library.RegisterBatchEffect(&second));
  EXPECT_TRUE(library.RegisterBatchEffect(&third));  // a class of its own, though derived
  EXPECT_FALSE(library.RegisterBatchEffect(nullptr));
  EXPECT_EQ(library.BatchEffectCount(), 2);
  TRenderContextInfo ctx;
  library.BatchEffectsBegin(ctx);
  library.BatchEffectsEnd(ctx);
  // Both passes go in the order of registration: the ends are not reversed, so "a-" comes before
  // "c-".
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "c+", "a-", "c-"}));
  library.ClearBatchEffects();
  EXPECT_EQ(library.BatchEffectCount(), 0);
  // The class check looks only at what is registered now: with first cleared out, second is
  // accepted.
  EXPECT_TRUE(library.RegisterBatchEffect(&second));
}

}  // namespace
}  // namespace engine
