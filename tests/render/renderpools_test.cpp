// Render pools and shader levels of detail: find-or-add rules, distance
// bands, IM-mode pools and the stored form of a LOD list.
#include <gtest/gtest.h>

#include "base/files/tree.h"
#include "render/renderpools.h"
#include "render/shaderlod.h"

namespace engine {
namespace {

// Stand-ins for a model and a library material: only their addresses count.
TObject modelA, modelB;
// Made-up addresses with no object behind them. The pools may store and compare them, but reading
// through one would be undefined.
TKRTLibMaterial* const matA = reinterpret_cast<TKRTLibMaterial*>(0x1000);
TKRTLibMaterial* const matB = reinterpret_cast<TKRTLibMaterial*>(0x2000);

TEST(RenderPools, FindOrAddRules) {
  TXRenderPoolCollection pools;
  TXRenderPoolItem* near = pools.FindOrAddRanged(&modelA, matA, 0, 50, nullptr);
  // Same model and material as the first item; the distance band alone makes it a separate one.
  TXRenderPoolItem* far = pools.FindOrAddRanged(&modelA, matA, 50, 100, nullptr);
  EXPECT_NE(near, far);
  EXPECT_EQ(pools.FindOrAddRanged(&modelA, matA, 50, 100, nullptr), far);
  EXPECT_EQ(far->MaxDistSqr(), 10000);
  // Distances ignored: the last matching item.
  EXPECT_EQ(pools.FindOrAdd(&modelA, matA, nullptr), far);
  EXPECT_EQ(pools.Count(), 2);
  TXRenderPoolItem* other = pools.FindOrAddRangedWithParams(&modelB, matA, 0, 50, 7, 8, nullptr);
  EXPECT_EQ(other->Param1, 7);
  // The parameters are not part of the key: the item made with 7 and 8 is found again and keeps
  // them, and the 1 and 2 passed here are ignored.
  EXPECT_EQ(pools.FindOrAddRangedWithParams(&modelB, matA, 0, 50, 1, 2, nullptr)->Param2, 8);
  // Find does not add on a miss, so the count below is still 3.
  EXPECT_EQ(pools.Find(&modelB, matB), nullptr);

  // Emptying keeps the items and their storage.
  for (int i = 0; i < 40; ++i) near->Objects.Add(&modelB);
  const int32_t capacity = near->Objects.Capacity();
  pools.ResetObjects();
  EXPECT_EQ(pools.Count(), 3);
  EXPECT_EQ(near->Objects.Count(), 0);
  // Keeping the capacity lets the next fill reuse the storage instead of growing the list again.
  EXPECT_EQ(near->Objects.Capacity(), capacity);
}

// The depth pass's band and the water item's size keep their squares, and
// a change of one leaves the others alone.
TEST(RenderPools, ShadowBandAndSizeKeepTheirSquares) {
  TXRenderPoolItem item;
  item.SetMinDist(10);
  item.SetMaxDist(20);
  item.SetShadowMinDist(3);
  item.SetShadowMaxDist(40);
  item.SetSize(512);
  EXPECT_EQ(item.ShadowMinDistSqr(), 9);
  EXPECT_EQ(item.ShadowMaxDistSqr(), 1600);
  EXPECT_EQ(item.SizeSqr(), 262144);
  EXPECT_EQ(item.MinDistSqr(), 100);
  EXPECT_EQ(item.MaxDistSqr(), 400);
  // Setting the size a second time must refresh the stored square too: 256 * 256 = 65536.
  item.SetSize(256);
  EXPECT_EQ(item.Size(), 256);
  EXPECT_EQ(item.SizeSqr(), 65536);
  EXPECT_EQ(item.ShadowMaxDist(), 40);
}

// LODs starting at 0, 50 and 100; the last ends at 200.
void FillBands(TXShaderLODList& list) {
  const float mins[] = {0, 50, 100};
  for (int i = 0; i < 3; ++i) {
    TXShaderLOD* lod = list.AddLOD();
    // IDs run -1, -2, -3, so each LOD has a shader of its own and can be told apart by it.
    lod->ShaderID = -1 - i;
    lod->SetMinDist(mins[i]);
    // Each band ends where the next one starts, leaving neither gap nor overlap.
    lod->SetMaxDist(i == 2 ? 200 : mins[i + 1]);
    lod->SetMinDistIM(mins[i]);
    lod->SetMaxDistIM(i == 2 ? 200 : mins[i + 1]);
  }
  // Called after the bands are set, because the list's overall range is worked out from them.
  list.UpdateRange();
}

TEST(ShaderLOD, BandsSortObjectsIntoPools) {
  TXShaderLODList list;
  FillBands(list);
  EXPECT_EQ(list.MaxDist.Value, 200);
  TXRenderShaderLODPoolCollection pools;
  TXRenderShaderLODList* lods = pools.FindOrAddLODList(&list, matA, 5, nullptr, nullptr);
  ASSERT_EQ(lods->LODCount(), 3);
  EXPECT_EQ(pools.FindOrAddLODList(&list, matA, 5, nullptr, nullptr), lods);
  EXPECT_EQ(lods->Material(), matA);

  struct Case {
    float dist;
    int32_t lod;
  } cases[] = {{40, 0}, {60, 1}, {150, 2}, {250, -1}, {50, 1}, {200, -1}};
  TObject objects[6];
  for (int i = 0; i < 6; ++i) {
    // Distances are passed squared: 60 becomes 3600, which lies between 50 * 50 = 2500 and 100 *
    // 100 = 10000, so LOD 1. The start of a band is inside and its end outside: exactly 50 gives
    // LOD 1, and exactly 200 gives -1.
    EXPECT_EQ(lods->AddObject(&objects[i], cases[i].dist * cases[i].dist), cases[i].lod) << cases[i].dist;
    if (cases[i].lod >= 0) {
      TXRenderPoolItem* pool = lods->Entry(cases[i].lod)->RenderPool;
      // Pools fill up over the loop, LOD 1 taking the objects at 60 and at 50, so the newest one
      // is looked for at the end.
      EXPECT_EQ(pool->Objects.Last(), &objects[i]);
      EXPECT_EQ(pool->RenderOrder, 5);
      EXPECT_EQ(lods->GetObjects(cases[i].dist * cases[i].dist), &pool->Objects);
    }
  }
  EXPECT_EQ(lods->FindLOD(2499), list.GetLOD(0));
  EXPECT_EQ(lods->FindLOD(2500), list.GetLOD(1));
  EXPECT_EQ(lods->FindLOD(40000), nullptr);
  // Each LOD's shader has its own pool.
  EXPECT_EQ(pools.ShaderPools.Count(), 3);
  EXPECT_EQ(lods->Entry(1)->ShaderPool->ShaderID, -2);

  // An empty list takes nothing.
  TXShaderLODList empty;
  empty.UpdateRange();
  TXRenderShaderLODList* none = pools.FindOrAddLODList(&empty, matA, 0, nullptr, nullptr);
  // Even at distance 0 the answer is -1, so callers must check the index before using Entry.
  EXPECT_EQ(none->AddObject(&objects[0], 0), -1);
  EXPECT_EQ(none->AddObjectIM(&objects[0], 0), -1);
}

TEST(ShaderLOD, SingleLODAndIMMode) {
  TXShaderLODList one;
  TXShaderLOD* lod = one.AddLOD();
  lod->SetMaxDist(10);
  lod->SetMaxDistIM(10);
  lod->NoRenderInIMMode = true;
  one.UpdateRange();
  TXRenderShaderLODPoolCollection pools;
  TXRenderShaderLODList* lods = pools.FindOrAddLODList(&one, matA, 0, nullptr, nullptr);
  TObject object;
  EXPECT_EQ(lods->AddObject(&object, 99), 0);
  EXPECT_EQ(lods->AddObject(&object, 100), -1);  // the band's end is outside
  // Only the object at 99 was stored; the rejected one left no trace.
  EXPECT_EQ(lods->Entry(0)->RenderPool->Objects.Count(), 1);
  EXPECT_EQ(lods->Entry(0)->RenderPoolIM, nullptr);
  // A valid index does not mean the object was stored. With NoRenderInIMMode there is no IM pool,
  // so GetObjectsIM gives null for the same distance.
  EXPECT_EQ(lods->AddObjectIM(&object, 4), 0);  // inside the band, not drawn
  EXPECT_EQ(lods->GetObjectsIM(4), nullptr);

  // Models drawn without material in IM mode share one IM item per shader.
  TXShaderLODList a, b;
  for (TXShaderLODList* l : {&a, &b}) {
    TXShaderLOD* x = l->AddLOD();
    x->ShaderIDIM = 4;
    // Leaving the material out is what lets matA and matB meet in one IM pool; their normal pools
    // stay apart.
    x->MatDisableInIMMode = true;
    x->SetMaxDistIM(10);
    l->UpdateRange();
  }
  TXRenderShaderLODList* la = pools.FindOrAddLODList(&a, matA, 3, nullptr, nullptr);
  TXRenderShaderLODList* lb = pools.FindOrAddLODList(&b, matB, 3, nullptr, nullptr);
  EXPECT_NE(la->Entry(0)->RenderPool, lb->Entry(0)->RenderPool);
  EXPECT_EQ(la->Entry(0)->RenderPoolIM, lb->Entry(0)->RenderPoolIM);
  EXPECT_EQ(la->Entry(0)->RenderPoolIM->LibMaterial, nullptr);
  EXPECT_EQ(la->AddObjectIM(&object, 1), 0);
  // The object was added through la and is seen through lb, because both entries point at the same
  // pool.
  EXPECT_EQ(lb->GetObjectsIM(1)->Count(), 1);
  pools.Clean();
  EXPECT_EQ(pools.LODListCount(), 0);
}

TEST(ShaderLOD, StoredForm) {
  TXShaderLODList list;
  FillBands(list);
  list.Enabled = true;
  list.ChildPooled = TXPoolOption::poLibMat;
  list.SetChildPoolMax(30);
  list.GetLOD(1)->MatDisableInIMMode = true;
  TKRTParserStruct node;
  list.SaveToNode(&node);
  // The option is stored by its name, not as a number.
  EXPECT_EQ(node.ReadString("ChildPooled", ""), "poLibMat");
  TXShaderLODList back;
  back.LoadFromNode(&node);
  ASSERT_EQ(back.LODCount(), 3);
  EXPECT_TRUE(back.Enabled);
  EXPECT_EQ(back.ChildPooled, TXPoolOption::poLibMat);
  // The square is available again after loading: 30 * 30 = 900.
  EXPECT_EQ(back.ChildPoolMax.Sqr, 900);
  // FillBands does not set ShaderIDIM, so this differs from the -3 of ShaderID and shows that the
  // two are kept separately.
  EXPECT_EQ(back.GetLOD(2)->ShaderIDIM, -2);
  EXPECT_EQ(back.GetLOD(2)->ShaderID, -3);
  EXPECT_TRUE(back.GetLOD(1)->MatDisableInIMMode);
  // The overall range is ready after LoadFromNode, with no separate UpdateRange call: 200 * 200 =
  // 40000.
  EXPECT_EQ(back.MaxDist.Sqr, 40000);
  EXPECT_EQ(back.IndexOfShaderID(-2), 1);

  node.WriteString("ChildPooled", "poEverything");
  back.LoadFromNode(&node);
  // An unknown name falls back to poNone; the poLibMat from the earlier load does not survive.
  EXPECT_EQ(back.ChildPooled, TXPoolOption::poNone);
}

}  // namespace
}  // namespace engine
