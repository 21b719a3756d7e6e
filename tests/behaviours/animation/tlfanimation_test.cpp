// The transformation-frame followers on a real actor whose frames come
// from a frames file: matrices applied once per frame change, the two ways
// of applying them, blends, the list commands, records and tree nodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "base/files/persistent.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/animation/tlfanimation.h"
#include "core/exception.h"
#include "mesh/skeleton.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

void ExpectMatrix(const TMat4f& got, const TMat4f& want, const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[r][c], want[r][c], 1e-5f) << what << " [" << r << "][" << c << "]";
}

TMat4f LocalOf(TKRTBaseSceneObject& object) { return object.LocalMatrixRef(); }

// A gate whose actor has four frames from a frames file: 0 and 3 the
// identity, 1 moved by (1, 0, 0), 2 turned a quarter about z at (0, 2, 0).
class TLFAnimation : public BehaviourProjectTest {
 public:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    char dir[] = "/tmp/tlfanimation-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    const std::string file = folder + "/gate.tlf";
    FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(
        "0 0 0\n0 0 0 1\n"
        "1 0 0\n0 0 0 1\n"
        "0 2 0\n0 0 -0.70710677 0.70710677\n"
        "0 0 0\n0 0 0 1\n",
        out);
    std::fclose(out);
    actor = std::make_unique<TXLODActor>();
    actor->LoadTransformationFrames(file);
    actor->Reference = TActorAnimationReference::aarTransform;
    ASSERT_EQ(actor->TransformationFrameList().TransformCount(), 4);
    gate = Knight(0, 0, "Gate");
    gate->SetLODActor(actor.get());
  }
  void TearDown() override {
    BehaviourProjectTest::TearDown();
    std::remove((folder + "/gate.tlf").c_str());
    rmdir(folder.c_str());
  }

  TXTLFAnimationBehaviour* Follower(const char* className, TXGameObject& owner) {
    auto* behaviour = dynamic_cast<TXTLFAnimationBehaviour*>(CreateBehaviourByName(owner, className));
    EXPECT_NE(behaviour, nullptr) << className;
    return behaviour;
  }
  void Step() {
    now += 0.1;
    gate->GetBehaviours().ProgressBehaviours({0.1, now});
  }
  TMat4f Frame(int i) const { return actor->GetTransformationFrameMatrix(i); }

  std::string folder;
  std::unique_ptr<TXLODActor> actor;  // outlives the objects (freed in TearDown)
  TXGameObject* gate = nullptr;
};

TEST_F(TLFAnimation, FrameChangesMoveEveryObjectOnceByBaseTimesFrame) {
  for (const char* className : {"TXTLFAnimationBehaviour", "TXTLFAnimationChildrenBehaviour"}) {
    SCOPED_TRACE(className);
    const bool children = std::string(className) == "TXTLFAnimationChildrenBehaviour";
    TXGameObject* lamp = Knight(3, 1, "Lamp");
    TXGameObject* post = Knight(-2, 4, "Post");
    post->TurnBy(30);
    gate->SetCurrentFrame(0);
    TXTLFAnimationBehaviour* follower = Follower(className, *gate);
    ASSERT_NE(follower, nullptr);
    follower->SetIntProperty("SetTLFObject", gate->ScriptId.Handle());
    follower->SetIntProperty("AddObject", lamp->ScriptId.Handle());
    follower->SetIntProperty("addobject", post->ScriptId.Handle());
    EXPECT_EQ(follower->GetIntProperty("GetCount"), 2);
    const TMat4f lampBase = LocalOf(*lamp), postBase = LocalOf(*post);
    const TVec3f lampAt = lamp->Position().GetAsAffine();

    // Attached in frame 0, an identity: the pose stays.
    Step();
    EXPECT_EQ(follower->LastFrame(), 0);
    ExpectMatrix(LocalOf(*lamp), lampBase, "identity frame");
    ExpectMatrix(LocalOf(*post), postBase, "identity frame");

    for (int frame : {1, 2}) {
      gate->SetCurrentFrame(frame);
      Step();
      ExpectMatrix(LocalOf(*lamp), Mat4fMultiply(lampBase, Frame(frame)), "lamp");
      ExpectMatrix(LocalOf(*post), Mat4fMultiply(postBase, Frame(frame)), "post");
      // The children form updates the object's values; the plain one only
      // its matrix.
      const TVec3f at = Mat4fMultiply(lampBase, Frame(frame))[3].xyz();
      EXPECT_LT(Vec3fDistance(lamp->Position().GetAsAffine(), children ? at : lampAt), 1e-5f)
          << "position " << lamp->Position().X() << " " << lamp->Position().Y() << " " << lamp->Position().Z();
    }

    // The same frame again applies nothing: a pose set meanwhile stays.
    lamp->Position().SetPoint(9, 9, 9);
    const TMat4f moved = LocalOf(*lamp);
    Step();
    ExpectMatrix(LocalOf(*lamp), moved, "same frame");
    // A change of the list applies again.
    follower->SetIntProperty("RemoveObject", post->ScriptId.Handle());
    Step();
    ExpectMatrix(LocalOf(*lamp), Mat4fMultiply(lampBase, Frame(2)), "after a list change");
    player->FreeAllGameObjects();
    gate = Knight(0, 0, "Gate");
    gate->SetLODActor(actor.get());
  }
}

TEST_F(TLFAnimation, ABlendGoesFromTheBlendFrameToTheCurrentFrame) {
  TXGameObject* lamp = Knight(3, 1, "Lamp");
  TXTLFAnimationBehaviour* follower = Follower("TXTLFAnimationChildrenBehaviour", *gate);
  follower->SetTLFObject(gate);
  follower->AddObject(lamp);
  const TMat4f base = follower->GetBaseMatrix(0);
  const struct {
    const char* what;
    int blend, start, end;
    float delta;
    float k;  // the blend frame's share
  } cases[] = {
      {"at the blend's start", 2, 2, 6, 0, 1}, {"at its end", 2, 0, 2, 0, 0},
      {"half way", 2, 1, 3, 0, 0.5f},          {"with the frame's fraction", 2, 2, 4, 0.5f, 0.75f},
      {"a range of no length", 2, 2, 2, 0, 0}, {"no blend", -1, 2, 6, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gate->SetCurrentFrame(1);
    gate->ProxyActor()->SetBlendState(c.blend, c.start, c.end);
    gate->SetCurrentFrameDelta(c.delta);
    follower->SetTLFObject(gate);  // applies again
    Step();
    ExpectMatrix(LocalOf(*lamp), Mat4fMultiply(base, Mat4fLerp(Frame(1), Frame(2), c.k)), "blend");
  }
}

TEST_F(TLFAnimation, TheListCommandsAndCheckedReferences) {
  TXGameObject* a = Knight(1, 1, "A");
  TXGameObject* b = Knight(2, 2, "B");
  TXGameObject* c = Knight(3, 3, "C");
  TXTLFAnimationBehaviour* follower = Follower("TXTLFAnimationBehaviour", *gate);
  auto add = [&](TXGameObject* o) { follower->SetIntProperty("AddObject", o->ScriptId.Handle()); };
  auto alive = [](int32_t handle) { return CheckScriptHandle<TXGameObject>(handle) != nullptr; };
  const int32_t ha = a->ScriptId.Handle(), hb = b->ScriptId.Handle(), hc = c->ScriptId.Handle();

  // Another name empties the list; nothing is freed.
  add(a);
  add(b);
  follower->SetIntProperty("NoSuchCommand", 0);
  EXPECT_EQ(follower->GetCount(), 0);
  EXPECT_TRUE(alive(ha) && alive(hb));

  // Bad handles and indices do nothing.
  add(a);
  add(b);
  add(c);
  follower->SetIntProperty("AddObject", 12345);
  follower->SetIntProperty("DeleteObject", 7);
  follower->SetIntProperty("DeleteAndDestroyObject", -1);
  follower->SetIntProperty("RemoveObject", 0);
  EXPECT_EQ(follower->GetCount(), 3);
  follower->SetIntProperty("DeleteObject", 0);
  EXPECT_EQ(follower->GetObject(0), b);
  follower->SetIntProperty("RemoveAndDestroyObject", hb);
  EXPECT_FALSE(alive(hb));
  EXPECT_EQ(follower->GetCount(), 1);
  follower->SetIntProperty("DeleteAndDestroyObject", 0);
  EXPECT_FALSE(alive(hc));
  EXPECT_EQ(follower->GetCount(), 0);
  EXPECT_TRUE(alive(ha));

  // An object freed elsewhere leaves the list; a freed TLF object stops
  // the followers.
  TXGameObject* d = Knight(4, 4, "D");
  add(a);
  add(d);
  delete d;
  EXPECT_EQ(follower->GetCount(), 1);
  EXPECT_EQ(follower->GetObject(1), nullptr);
  TXGameObject* driver = Knight(5, 5, "Driver");
  driver->SetLODActor(actor.get());
  driver->SetCurrentFrame(1);
  follower->SetIntProperty("SetTLFObject", driver->ScriptId.Handle());
  const TMat4f before = LocalOf(*a);
  delete driver;
  EXPECT_EQ(follower->TLFObject(), nullptr);
  Step();
  ExpectMatrix(LocalOf(*a), before, "no TLF object");

  // CleanObjects frees them all, the owner among them.
  TXGameObject* self = Knight(6, 6, "Self");
  TXTLFAnimationBehaviour* own = Follower("TXTLFAnimationBehaviour", *self);
  own->AddObject(a);
  own->AddObject(self);
  const int32_t hself = self->ScriptId.Handle();
  own->SetIntProperty("CleanObjects", 0);
  EXPECT_FALSE(alive(ha));
  EXPECT_FALSE(alive(hself));
  EXPECT_EQ(follower->GetCount(), 0);
}

TEST_F(TLFAnimation, RecordsFindTheirObjectsFromTheOwner) {
  TXGameObject* lamp = gate->CreateChildObject("Knight", "Men");
  ASSERT_NE(lamp, nullptr);
  lamp->SetCustomName("Lamp");
  TXGameObject* post = Knight(4, 4, "Post");
  TXTLFAnimationBehaviour* follower = Follower("TXTLFAnimationChildrenBehaviour", *gate);
  follower->AddObject(lamp);
  follower->AddObject(post);
  follower->AddObject(gate);
  follower->SetTLFObject(post);
  const std::string tree = TreeText(*follower);
  EXPECT_NE(tree.find("IsChild = True"), std::string::npos) << tree;

  // The tree, read on the same owner: the child by its name, the post by
  // its id, the gate because its name is the owner's.
  {
    TTreeDoc doc(tree);
    TXTLFAnimationBehaviour* copy = Follower("TXTLFAnimationChildrenBehaviour", *gate);
    ASSERT_TRUE(copy->LoadFromParserStruct(doc.Root()));
    ASSERT_EQ(copy->GetCount(), 3);
    EXPECT_EQ(copy->GetObject(0), lamp);
    EXPECT_EQ(copy->GetObject(1), post);
    EXPECT_EQ(copy->GetObject(2), gate);
    EXPECT_EQ(copy->TLFObject(), post);
    EXPECT_EQ(TreeText(*copy), tree);
    delete copy;
  }
  // Unresolved records are skipped and the TLF object falls back to the
  // owner; an object without a name is not taken for the owner.
  {
    TTreeDoc doc(R"(section.begin
   Objects : struct.begin
      [*] : struct.begin
         IsChild = True
         CustomName = Nobody
      struct.end
      [*] : struct.begin
         UniqId = 0
         PlayerName = Men
      struct.end
      [*] : struct.begin
         CustomName = gate
      struct.end
   struct.end
   TLFObjectCustom = Nobody
section.end
)");
    TXTLFAnimationBehaviour* read = Follower("TXTLFAnimationBehaviour", *gate);
    ASSERT_TRUE(read->LoadFromParserStruct(doc.Root()));
    ASSERT_EQ(read->GetCount(), 1);
    EXPECT_EQ(read->GetObject(0), gate);
    EXPECT_EQ(read->TLFObject(), gate);
    delete read;
  }

  // The item record, the same way; a count the record cannot hold is
  // refused before anything changes.
  const std::string record = ItemRecord(*follower);
  TXTLFAnimationBehaviour* copy = Follower("TXTLFAnimationChildrenBehaviour", *gate);
  {
    TMemoryStream stream;
    stream.WriteBuffer(record.data(), int64_t(record.size()));
    stream.SetPosition(0);
    TBinaryReader reader(stream);
    copy->LoadItemData(reader);
  }
  EXPECT_EQ(copy->GetCount(), 3);
  EXPECT_EQ(copy->TLFObject(), post);
  EXPECT_EQ(ItemRecord(*copy), record);
  {
    TMemoryStream stream;
    TBinaryWriter writer(stream);
    copy->TKRTBehaviour::SaveItemData(writer);
    writer.WriteIntValue(0);
    writer.WriteIntValue(1000000);
    writer.WriteBoolValue(false);
    stream.SetPosition(0);
    TBinaryReader reader(stream);
    EXPECT_THROW(copy->LoadItemData(reader), EReadError);
    EXPECT_EQ(copy->GetCount(), 3);
  }
  // Assign takes the same objects from the same class only.
  TXTLFAnimationBehaviour* plain = Follower("TXTLFAnimationBehaviour", *gate);
  plain->Assign(copy);
  EXPECT_EQ(plain->GetCount(), 0);
  TXTLFAnimationBehaviour* twin = Follower("TXTLFAnimationChildrenBehaviour", *gate);
  twin->Assign(copy);
  EXPECT_EQ(twin->GetCount(), 3);
  EXPECT_EQ(twin->TLFObject(), post);
}

}  // namespace
}  // namespace engine::test
