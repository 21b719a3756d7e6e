// The alpha fade on pooled instances: each instance's corners in the
// batch's vertex colours take the fade's colour with the phase's alpha,
// and the effect's class wraps the batch once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../render/gl_fixture.h"
#include "base/classes/classes.h"
#include "behaviours/behaviourclasses.h"
#include "behaviours/objecteffects/alphafade.h"
#include "mesh/meshobjects.h"
#include "mesh/modelformats.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodlevels.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "objects/gameobject.h"
#include "render/context/state_cache.h"

namespace engine::test {
namespace {

// One triangle, pooled.
void AddTriangle(TXLODActorItem& level) {
  // The formats are registered before the load at the end, which gets nothing but a file name and
  // a stream to work from.
  RegisterModelFileFormats();
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  TMemoryStream stream;
  stream.WriteBuffer(obj.data(), int64_t(obj.size()));
  // Writing leaves the stream at its end, so it is rewound for the loader to read from the first
  // byte.
  stream.SetPosition(0);
  level.LoadMeshObjectsFromStream("pooledfade.obj", stream);
}

class PooledFadeTest : public GLTest {};

TEST_F(PooledFadeTest, InstancesTakeTheirAlphaInTheBatchColours) {
  MakeContext(16, 16);
  RegisterBehaviourTableClasses();
  TXMeshObjectsLibrary library;
  TXLODActor actor;
  actor.MeshObjectsLibrary = &library;
  actor.MeshPooled = true;
  actor.SetMeshPoolMaxDist(100);
  actor.SetDistanceMax(100);
  AddTriangle(*actor.AddVariant()->AddLevel());
  std::vector<std::unique_ptr<TXGameObject>> objects;
  std::vector<TXAlphaFadeAnimationEffect*> fades;
  for (int32_t frame : {5, 12}) {  // progress 0.25 (alpha 0.5), then 0.6 (no phase)
    auto object = std::make_unique<TXGameObject>();
    object->SetIsWorldObject(true);
    object->SetLODActor(&actor);
    // With 20 as the end frame, 5 / 20 and 12 / 20 give the two progress values named above.
    object->ProxyActor()->SetEndFrame(20);
    object->ProxyActor()->SetCurrentFrame(frame);
    fades.push_back(
        dynamic_cast<TXAlphaFadeAnimationEffect*>(CreateEffectByName(*object, "TXAlphaFadeAnimationEffect")));
    ASSERT_NE(fades.back(), nullptr);
    // The three colour channels differ, so a swapped one would show. The alpha here is 1, so the
    // 0.5 expected below can only come from the phase.
    fades.back()->Color = {1, 0.5f, 0.25f, 1};
    objects.push_back(std::move(object));
  }
  TKRTStateCache cache;
  TRenderContextInfo ctx;
  ctx.StateCache = &cache;
  // Emptied before the pool is filled, so that the count of 1 below covers this batch alone.
  library.ClearBatchEffects();
  actor.BeginMeshPool(ctx, 2);
  // The instances are pooled in order: the first fills corners 0 to 2, the second corners 3 to 5.
  for (auto& object : objects) object->RenderInMeshPool(ctx, 1);
  TXMeshObjectsData* batch = TXLODActor::CurrentPoolData();
  ASSERT_NE(batch, nullptr);
  // Two instances of one triangle make 2 x 3 corners.
  ASSERT_EQ(batch->PoolCount, 6);
  ASSERT_NE(batch->PoolColors, nullptr);
  ASSERT_GE(batch->PoolColors->Count(), 6);
  for (int i = 0; i < 6; ++i) {
    const TVector4f c = (*batch->PoolColors)[i];
    EXPECT_EQ((std::vector<float>{c.x, c.y, c.z}), (std::vector<float>{1, 0.5f, 0.25f})) << i;
    // Corners 0 to 2 belong to the instance inside the phase. The other instance still gets the
    // fade's colour, but at full alpha.
    EXPECT_FLOAT_EQ(c.w, i < 3 ? 0.5f : 1.0f) << i;
  }
  EXPECT_EQ(library.BatchEffectCount(), 1) << "one effect of the class wraps the batch";
  EXPECT_FLOAT_EQ(objects[0]->GetEffects().OwnerAlpha, 0.5f);
  // The library's effects have to enclose the flush, because that is where the pooled corners are
  // drawn.
  library.BatchEffectsBegin(ctx);
  actor.FlushMeshPool(ctx);
  library.BatchEffectsEnd(ctx);
  EXPECT_EQ(batch->PoolColors->Count(), 0) << "the flush drops the colours with the batch";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace engine::test
