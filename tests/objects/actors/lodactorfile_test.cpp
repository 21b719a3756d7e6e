// The LOD actor file: the sample flag saved, reloaded and saved again, the
// defaults and rules of the reader, the state after a load (distances,
// pool ranges, vertex colours), and names that leave the data tree.
#include <gtest/gtest.h>

#include <string>

#include "../../base/base_fixture.h"
#include "../lodactor_fixture.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "objects/imposters/imposter.h"

namespace engine {
namespace {

using test::InFolder;
using test::kSamples;

// The members are destroyed in reverse order: the actor goes first, while the library it points to
// still exists. Keep the library declared before the actor.
class LODActorFile : public test::EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    // The levels name .md2 and .krm meshes, so the formats must be registered before the first
    // Load.
    RegisterModelFileFormats();
  }
  // A fresh actor of the fixture's library, loaded from text.
  TXLODActor& Load(const std::string& text) {
    // A second Load frees the actor of the first one, so references taken from that one must not
    // be used afterwards.
    actor = std::make_unique<TXLODActor>();
    actor->MeshObjectsLibrary = &library;
    TMemoryStream stream;
    test::LoadText(stream, text);
    actor->LoadFromStream("test.lod", stream);
    return *actor;
  }
  std::string Save() {
    TMemoryStream stream;
    // Saves whatever actor the last Load left, so Load must have run first.
    actor->SaveToStream("test.lod", stream);
    return test::StreamText(stream);
  }
  // The names in the actor files, such as data\models\flag.md2, are relative to this folder.
  InFolder inSamples{kSamples};
  TXMeshObjectsLibrary library;
  std::unique_ptr<TXLODActor> actor;
};

// The saved text is compared with a second save and not with the sample, because the writer does
// not keep every key the reader accepts.
TEST_F(LODActorFile, TheSampleFlagSavesWhatItReadsAndSavesItAgainByteForByte) {
  TXLODActor& flag = Load(test::ReadWholeFile(kSamples + "/data/actors/flag.lod"));
  ASSERT_EQ(flag.ActorCount(), 2);
  TXLODActorCollection& banner = *flag.GetVariant(0);
  TXLODActorCollection& impostored = *flag.GetVariant(1);
  EXPECT_EQ(banner.ActorName, "Banner");
  EXPECT_EQ(banner.CollisionLevelIndex, 1);
  ASSERT_EQ(banner.LevelCount(), 2);
  EXPECT_EQ(banner.GetLevel(0)->FileName(), "data\\models\\flag.md2");
  EXPECT_EQ(banner.GetLevel(1)->FileName(), "data\\models\\flag.krm");
  EXPECT_EQ(banner.GetLevel(1)->FrameInterpolation, TActorFrameInterpolation::afpLinear);
  EXPECT_GT(banner.GetLevel(0)->MeshObjects().Count(), 0);
  // The second variant's levels take the blocks the first loaded.
  EXPECT_EQ(impostored.GetLevel(0)->MeshObjectsData(), banner.GetLevel(0)->MeshObjectsData());
  EXPECT_FALSE(banner.Impostored());
  ASSERT_TRUE(impostored.Impostored());
  TKRTStaticImposterBuilder& builder = *impostored.ImposterBuilder();
  EXPECT_EQ(builder.SampleSize(), 32);
  EXPECT_FLOAT_EQ(builder.MinDistance(), 30);
  EXPECT_EQ(builder.ImposterOptions, ImposterOptionBit(impoAlphaTest) | ImposterOptionBit(impoRotated));
  EXPECT_EQ(flag.Animations()->Count(), 2);
  EXPECT_EQ(flag.OrignInterval, 400);
  EXPECT_EQ(flag.AnimationMode, TActorAnimationMode::aamLoop);
  // The KRM cloth has vertex colours: the MD2 cloth is given white ones.
  EXPECT_TRUE(flag.GotColors);
  EXPECT_EQ(banner.GetLevel(0)->MeshObjects().GetItems(0)->Colors.Count(),
            banner.GetLevel(0)->MeshObjects().GetItems(0)->Vertices.Count());

  // From here on only this text is needed. The next Load replaces the actor, so flag, banner,
  // impostored and builder are dead after it.
  const std::string first = Save();
  EXPECT_EQ(first.find("collisionmeshindex"), std::string::npos);
  EXPECT_NE(first.find("flag.krm"), std::string::npos);
  Load(first);
  // The sample had level 1 here. The key is not written, so the reloaded actor falls back to 0.
  EXPECT_EQ(actor->GetVariant(0)->CollisionLevelIndex, 0);
  EXPECT_EQ(Save(), first);
}

// The text leaves out most keys to show their defaults, gives the range 0..20 twice, and has one
// level without DistanceMax.
TEST_F(LODActorFile, MissingKeysTakeTheirDefaultsAndSomeKeysAlwaysWin) {
  TXLODActor& a = Load(R"(section.begin
   DistanceMax = 50
   ActorList.Items : struct.begin
      [0] : struct.begin
         LODList.items : struct.begin
            [0] : struct.begin
               DistanceMin = 0
               DistanceMax = 20
               ScaleFrames = 3
               TangentSpace = True
               MeshObjects.LoadFromFile = data\models\flag.md2
            struct.end
            [1] : struct.begin
               DistanceMin = 0
               DistanceMax = 20
               ScaleFrames = 2
               MeshObjects.LoadFromFile = data\models\flag.krm
            struct.end
            [2] : struct.begin
               DistanceMin = 20
               MeshObjects.LoadFromFile = data\models\crate.3ds
            struct.end
         struct.end
         ImposterBuilder : struct.begin
            Impostored = True
            Lighting = 0
            ImposterOptions.impoBlended = True
            MinDistance = 70
         struct.end
      struct.end
   struct.end
section.end
)");
  EXPECT_EQ(a.Interval, 100);
  EXPECT_EQ(a.OrignInterval, 100);
  // The constructor's direct-draw style goes: the file sets none.
  EXPECT_EQ(a.ObjectStyle, 0);
  EXPECT_EQ(a.Scale().AsVector().x, 1);
  EXPECT_EQ(a.Up().AsVector().z, -1);
  EXPECT_TRUE(a.IgnoreMissingTextures);
  // The imposter reaches further than DistanceMax: it is raised.
  EXPECT_FLOAT_EQ(a.DistanceMax(), 70);
  // The squared distance must follow the raised one: 70 x 70 = 4900, not 2500 from the file's 50.
  EXPECT_FLOAT_EQ(a.DistanceMax2(), 4900);

  ASSERT_EQ(a.ActorCount(), 1);
  TXLODActorCollection& variant = *a.GetVariant(0);
  EXPECT_EQ(variant.ActorName, "");
  // One range, one level: the second node's keys and mesh win; the node
  // without DistanceMax is skipped.
  ASSERT_EQ(variant.LevelCount(), 1);
  TXLODActorItem& level = *variant.GetLevel(0);
  EXPECT_EQ(level.ScaleFrames, 2);
  // The first node set this to True. The second node does not mention it, and its default wins
  // over the earlier value.
  EXPECT_FALSE(level.TangentSpace);
  EXPECT_EQ(level.FileName(), "data\\models\\flag.krm");
  // Only the .krm data is left in the library: the .md2 block of the replaced node was let go, and
  // the skipped node's .3ds was not added.
  EXPECT_EQ(library.DataCount(), 1);

  TKRTStaticImposterBuilder& builder = *variant.ImposterBuilder();
  EXPECT_EQ(builder.Lighting(), TSIBLigthing::siblLocalLighting);
  // Only impoBlended is in the file; impoRotated is on by default and stays on beside it.
  EXPECT_EQ(builder.ImposterOptions, ImposterOptionBit(impoBlended) | ImposterOptionBit(impoRotated));
  EXPECT_EQ(builder.SampleSize(), 64);
  EXPECT_FLOAT_EQ(builder.AlphaTreshold, 0.3f);
  EXPECT_EQ(builder.MagFilter, maLinear);
  // Without a Coronas block the builder gets a single corona of 8 samples.
  EXPECT_EQ(builder.Coronas().Count(), 1);
  EXPECT_EQ(builder.Coronas().Items(0)->Samples(), 8);
}

// Four nodes give two variants. Node 2 has no name and joins Blue before it, and node 3, RED,
// reopens Red, adding the level 10..30 and turning its imposter on.
TEST_F(LODActorFile, VariantsAreFoundByNameAndCoronasListedInOrder) {
  TXLODActor& a = Load(R"(section.begin
   ActorIndex = 1
   LODIndex = 1
   ActorList.Items : struct.begin
      [0] : struct.begin
         Name = Red
         LODList.Items[0] : struct.begin
            DistanceMin = 0
            DistanceMax = 10
         struct.end
      struct.end
      [1] : struct.begin
         Name = Blue
         ImposterBuilder : struct.begin
            Impostored = True
            Samples = 4
            Coronas : struct.begin
               [*] : struct.begin
                  Elevation = 10
                  Samples = 12
               struct.end
               [*].Elevation = 40
            struct.end
         struct.end
      struct.end
      [2] : struct.begin
         LODList.Items[0] : struct.begin
            DistanceMin = 10
            DistanceMax = 30
         struct.end
      struct.end
      [3] : struct.begin
         name = RED
         LODList.Items[0] : struct.begin
            DistanceMin = 10
            DistanceMax = 30
         struct.end
         ImposterBuilder.Impostored = True
      struct.end
   struct.end
section.end
)");
  ASSERT_EQ(a.ActorCount(), 2);
  // A node without a name adds to the variant before it; a known name
  // (case ignored) opens that variant again.
  EXPECT_EQ(a.GetVariant(0)->LevelCount(), 2);
  // Blue has no level list of its own; its one level came from the unnamed node after it.
  EXPECT_EQ(a.GetVariant(1)->LevelCount(), 1);
  EXPECT_TRUE(a.GetVariant(0)->Impostored());
  TKRTStaticImposterBuilderCoronas& coronas = a.GetVariant(1)->ImposterBuilder()->Coronas();
  // Each [*] appends a corona, whether written as a block or as a single key, and file order is
  // kept. The builder's own Samples = 4 does not reach coronas that are listed.
  ASSERT_EQ(coronas.Count(), 2);
  EXPECT_EQ(coronas.Items(0)->Samples(), 12);
  EXPECT_FLOAT_EQ(coronas.Items(0)->Elevation(), 10);
  EXPECT_EQ(coronas.Items(1)->Samples(), 1);  // none given: the setter's least
  EXPECT_FLOAT_EQ(coronas.Items(1)->Elevation(), 40);
  EXPECT_EQ(a.ActorIndex(), 1);
  // The index is kept as read, although Blue has only level 0; the load does not clamp it.
  EXPECT_EQ(a.LODIndex(), 1);
  EXPECT_EQ(a.GetActorName(), "Blue");
}

// Three kinds of name are refused: climbing out with "..", starting at the root, and naming a
// drive. A refusal skips only that key, and the rest of the file still loads.
TEST_F(LODActorFile, NamesOutsideTheDataTreeAndBadScaleFramesAreRefusedWithALogLine) {
  TXLODActor& a = Load(R"(section.begin
   Animations.LoadFromFile = ..\..\tests\objects\ranges.aaf
   TransformationFrameList.LoadFromFile = /etc/hostname
   ActorList.Items[0].LODList.Items : struct.begin
      [0] : struct.begin
         DistanceMin = 0
         DistanceMax = 10
         ScaleFrames = 0
         TangentSpaceFileName = C:\tangents.bin
         MeshObjects.LoadFromFile = data\..\..\samples\data\models\flag.md2
      struct.end
      [1] : struct.begin
         DistanceMin = 10
         DistanceMax = 20
         ScaleFrames = -4
         MeshObjects.LoadFromFile = data\models\flag.md2
      struct.end
   struct.end
section.end
)");
  ASSERT_EQ(a.ActorCount(), 1);
  TXLODActorCollection& variant = *a.GetVariant(0);
  ASSERT_EQ(variant.LevelCount(), 2);
  // This name climbs out of the data tree and then goes down to a model again; leaving the tree is
  // enough to refuse it. The level itself stays, with no mesh.
  EXPECT_EQ(variant.GetLevel(0)->FileName(), "");
  EXPECT_EQ(variant.GetLevel(0)->MeshObjects().Count(), 0);
  EXPECT_EQ(variant.GetLevel(0)->TangentSpaceFileName, "");
  // ScaleFrames must be at least 1, so both 0 and -4 are read as 1.
  EXPECT_EQ(variant.GetLevel(0)->ScaleFrames, 1);
  EXPECT_EQ(variant.GetLevel(1)->ScaleFrames, 1);
  // The second level names the model properly and loads it, unaffected by the refusals in the
  // first.
  EXPECT_GT(variant.GetLevel(1)->MeshObjects().Count(), 0);
  EXPECT_EQ(a.FileNameTransformationFrameList, "");
  EXPECT_EQ(a.Animations()->Count(), 0);
  const std::string log = LogText();
  EXPECT_NE(log.find("outside the data tree"), std::string::npos) << log;
  EXPECT_NE(log.find("ScaleFrames -4 is read as 1"), std::string::npos) << log;
}

// Loads into the same actor again, without the helper that makes a fresh one, so anything left
// over from the flag would show.
TEST_F(LODActorFile, AReloadRebuildsTheActorAndAFaultyFileLeavesItEmpty) {
  Load(test::ReadWholeFile(kSamples + "/data/actors/flag.lod"));
  TMemoryStream stream;
  test::LoadText(stream,
                 "section.begin\n   Tag = 300\n   TagFloat = 25\n   MeshPooled = True\n"
                 "   MeshPoolMinDist = 7\n   MeshPoolMaxDist = 120\nsection.end\n");
  actor->LoadFromStream("other.lod", stream);
  // The new text lists no variants or ranges, so both counts drop to 0 instead of keeping the
  // flag's two of each.
  EXPECT_EQ(actor->ActorCount(), 0);
  EXPECT_EQ(actor->Animations()->Count(), 0);
  EXPECT_EQ(actor->Tag, 300);
  // The pools reach 120 (DistanceMax follows); the intermediate-target
  // range stops at Tag 300's TagFloat.
  EXPECT_FLOAT_EQ(actor->DistanceMax(), 120);
  EXPECT_FLOAT_EQ(actor->MeshPoolMaxDistIM2, 25);
  EXPECT_FLOAT_EQ(actor->MeshPoolMinDistIM2, 25);

  // The struct is opened but not closed before the section ends, which makes the file faulty.
  test::LoadText(stream, "section.begin\n   ActorList.Items : struct.begin\nsection.end\n");
  actor->LoadFromStream("broken.lod", stream);
  EXPECT_EQ(actor->ActorCount(), 0);
  // Back at the default 50 and not the 120 of the load before: the old state is cleared even when
  // the new text cannot be read.
  EXPECT_FLOAT_EQ(actor->DistanceMax(), 50);
  // Nothing at all for an empty file name.
  test::LoadText(stream, "section.begin\n   DistanceMax = 80\nsection.end\n");
  actor->LoadFromStream("", stream);
  // Still 50 and not the 80 in the text, so the stream was not applied. Unlike a faulty file, an
  // empty name leaves the actor as it was.
  EXPECT_FLOAT_EQ(actor->DistanceMax(), 50);
}

}  // namespace
}  // namespace engine
