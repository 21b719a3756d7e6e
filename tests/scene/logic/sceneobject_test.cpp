// The scene object as a tree node and a transformation: matrices against
// their definitions, dirty flags, orientation repair, rotations, structure
// changes and the change notification that reaches the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "scene/sceneclasses.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/scene.h"
#include "scene/tree/sceneobject.h"

using namespace engine;

namespace {

void ExpectVec(const TVector4f& v, float x, float y, float z, float w, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
  EXPECT_NEAR(v.w, w, tol);
}

// A scene object that records its destruction, and a camera-like one.
std::vector<std::string>* g_freed = nullptr;
struct Tracked : TKRTBaseSceneObject {
  ENGINE_SCENE_OBJECT(Tracked)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  ~Tracked() override {
    if (g_freed) g_freed->push_back(Name);
  }
};
struct FakeCamera : Tracked {
  ENGINE_SCENE_OBJECT(FakeCamera)
  using Tracked::Tracked;
  bool IsCamera() const override { return true; }
};
template <class T = Tracked>
T* Child(TKRTBaseSceneObject& parent, const char* name) {
  T* c = parent.CreateChild<T>();
  c->Name = name;
  return c;
}

TEST(SceneObject, NewObjectIsIdentityAndFlagsClearAfterReads) {
  TKRTBaseSceneObject o;
  EXPECT_EQ(o.Changes(), 15);
  EXPECT_TRUE(Mat4fEquals(o.GetAbsoluteMatrix(), IdentityMat4f));
  ExpectVec(o.AbsolutePosition(), 0, 0, 0, 1);
  EXPECT_TRUE(Mat4fEquals(o.GetInverseAbsoluteMatrix(), IdentityMat4f));
  EXPECT_EQ(o.Changes() & 7, 0);
}

// The absolute matrix is local * parent's absolute, and the inverse undoes
// it, along a chain with rotations, translations and (non-)unit scales.
TEST(SceneObject, AbsoluteAndInverseMatricesAlongAChain) {
  TKRTBaseSceneObject root;
  TKRTBaseSceneObject* a = root.CreateChild<TKRTBaseSceneObject>();
  TKRTBaseSceneObject* b = a->CreateChild<TKRTBaseSceneObject>();
  TKRTBaseSceneObject* c = b->CreateChild<TKRTBaseSceneObject>();
  root.SetPosition({1, 2, 3, 1});
  a->TurnBy(30);
  a->SetPosition({-4, 0, 2, 1});
  b->PitchBy(-50);
  b->SetScale({2, 0.5f, 3, 0});
  c->RollBy(75);
  c->SetPosition({0.5f, 7, -1, 1});
  const TMat4f expected =
      Mat4fMultiply(Mat4fMultiply(Mat4fMultiply(c->LocalMatrixRef(), b->LocalMatrixRef()), a->LocalMatrixRef()),
                    root.LocalMatrixRef());
  const TMat4f& abs = c->GetAbsoluteMatrix();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(abs[i][j], expected[i][j], 1e-4f) << i << "," << j;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-10, 10);
  for (TKRTBaseSceneObject* o : {&root, a, b, c})
    for (int n = 0; n < 5; ++n) {
      const TVector4f p{u(rng), u(rng), u(rng), 1};
      TVector4f back;
      o->AbsoluteToLocal(Vec4fTransform(p, o->GetAbsoluteMatrix()), back);
      ExpectVec(back, p.x, p.y, p.z, 1, 1e-3f);
    }
  // Moving the top marks the whole chain; the next read sees the move.
  root.Translate(10, 0, 0);
  EXPECT_TRUE(c->HasChange(TKRTObjectChange::ocAbsoluteMatrix));
  EXPECT_NEAR(c->AbsolutePosition().x, abs[3][0] + 10, 1e-4f);
}

TEST(SceneObject, ParentOffsetAndSetAbsolutePosition) {
  TKRTBaseSceneObject parent;
  parent.SetPosition({10, 0, 0, 1});
  TKRTBaseSceneObject* child = parent.CreateChild<TKRTBaseSceneObject>();
  child->SetPosition({1, 2, 3, 1});
  ExpectVec(child->AbsolutePosition(), 11, 2, 3, 1);
  child->SetAbsolutePosition({0, 0, 0, 1});
  ExpectVec(child->Position().AsVector(), -10, 0, 0, 1);
}

TEST(SceneObject, ChildOfTransformRootUsesItsLocalMatrix) {
  TKRTScene scene;
  scene.ObjectRoot().SetPosition({50, 0, 0, 1});
  TKRTBaseSceneObject* child = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  child->SetPosition({1, 2, 3, 1});
  ExpectVec(child->AbsolutePosition(), 1, 2, 3, 1);
  TVector4f local;
  child->AbsoluteToLocal({1, 2, 3, 1}, local);
  ExpectVec(local, 0, 0, 0, 1);
  EXPECT_EQ(child->Scene(), &scene);
}

TEST(SceneObject, StyleSwitchesForMatrices) {
  TKRTBaseSceneObject parent;
  parent.SetPosition({5, 0, 0, 1});
  TKRTBaseSceneObject* shared = parent.CreateChild<TKRTBaseSceneObject>();
  TKRTBaseSceneObject* grandChild = shared->CreateChild<TKRTBaseSceneObject>();
  shared->SetPosition({100, 0, 0, 1});
  shared->SetUseIdentityMatrix(true);
  ExpectVec(shared->AbsolutePosition(), 5, 0, 0, 1);
  ExpectVec(grandChild->AbsolutePosition(), 5, 0, 0, 1);
  shared->SetUseIdentityMatrix(false);
  ExpectVec(grandChild->AbsolutePosition(), 105, 0, 0, 1);

  // With osIdentityChild the children keep their cached matrices.
  parent.SetUseNoChildrenRecTransformationChanged(true);
  ExpectVec(grandChild->AbsolutePosition(), 105, 0, 0, 1);
  parent.Translate(1, 0, 0);
  ExpectVec(grandChild->AbsolutePosition(), 105, 0, 0, 1);
  ExpectVec(parent.AbsolutePosition(), 6, 0, 0, 1);
}

TEST(SceneObject, OrientationRepairAndIgnoredZeroWrites) {
  struct Case {
    TVector4f direction;  // written to Direction, Up stays (0, 1, 0)
    TVector4f up;
  } cases[] = {
      {{0, 1, 0, 0}, {0, 0, -1, 0}},  // parallel: side vector from Z x Up
      {{0, 0, 3, 0}, {0, 1, 0, 0}},   // normalised
      {{1, 1, 0, 0}, {-0.70710678f, 0.70710678f, 0, 0}},
  };
  for (const Case& c : cases) {
    TKRTBaseSceneObject o;
    o.Direction().SetAsVector4(c.direction);
    const TVector4f& up = o.Up().AsVector();
    ExpectVec(up, c.up.x, c.up.y, c.up.z, 0);
    EXPECT_NEAR(Vec3fDotXYZ(o.Direction().AsVector(), up), 0, 1e-6f);
    EXPECT_NEAR(Vec3fLengthXYZ(o.Direction().AsVector()), 1, 1e-6f);
  }
  TKRTBaseSceneObject o;
  o.SetDirection({0, 0, 0, 0});
  ExpectVec(o.Direction().AsVector(), 0, 0, 1, 0);
}

TEST(SceneObject, TransformationEventOnceUntilRead) {
  TKRTBaseSceneObject o;
  o.LocalMatrixRef();
  int events = 0;
  o.OnTransformationChanged = [&](TObject*) { ++events; };
  o.MarkTransformationChanged();
  o.MarkTransformationChanged();
  EXPECT_EQ(events, 1);
  o.LocalMatrixRef();
  o.Translate(1, 0, 0);
  EXPECT_EQ(events, 2);
}

TEST(SceneObject, RelativeRotations) {
  TKRTBaseSceneObject o;
  o.PitchBy(90);
  EXPECT_NEAR(std::fabs(o.Direction().Y()), 1, 1e-5f);
  EXPECT_NEAR(std::fabs(o.PitchAngle()), 90, 1e-3f);

  // Setting the stored angle does nothing; a new one turns by the difference.
  TKRTBaseSceneObject t;
  int events = 0;
  t.LocalMatrixRef();
  t.OnTransformationChanged = [&](TObject*) { ++events; };
  t.SetTurnAngle(0);
  EXPECT_EQ(events, 0);
  t.SetTurnAngle(90);
  EXPECT_EQ(events, 1);
  EXPECT_NEAR(std::fabs(t.Direction().X()), 1, 1e-5f);
  EXPECT_FLOAT_EQ(t.TurnAngle(), 90);

  // Each angle is applied once.
  TKRTBaseSceneObject r;
  r.ResetAndPitchTurnRoll(30, 0, 0);
  EXPECT_NEAR(std::fabs(r.Direction().Y()), 0.5f, 1e-5f);
  EXPECT_NEAR(Vec3fDotXYZ(r.Direction().AsVector(), r.Up().AsVector()), 0, 1e-5f);
}

TEST(SceneObject, RotateAbsoluteTurnsAboutTheWorldAxisAwayFromTheOrigin) {
  TKRTBaseSceneObject parent;
  parent.SetPosition({5, 0, 0, 1});
  TKRTBaseSceneObject* o = parent.CreateChild<TKRTBaseSceneObject>();
  o->SetPosition({3, 4, 0, 1});
  o->RotateAbsolute(0, 90, 0);
  TVector4f d;
  o->GetAbsoluteDirection(d);
  ExpectVec(d, 1, 0, 0, 0);  // +Z turned about world Y by 90 degrees (sign as the rotation routine)
  ExpectVec(o->AbsolutePosition(), 8, 4, 0, 1);
}

TEST(SceneObject, PointToAndIntersectRay) {
  TKRTBaseSceneObject o;
  o.SetPosition({1, 1, 1, 1});
  o.PointTo({1, 1, 11, 1}, {0, 1, 0, 0});
  ExpectVec(o.Direction().AsVector(), 0, 0, 1, 0);
  o.PointTo({6, 1, 1, 1}, {0, 1, 0, 0});
  ExpectVec(o.Direction().AsVector(), 1, 0, 0, 0);

  o.SetScale({2, 2, 2, 0});  // radius = |(1, 1, 1)| = sqrt 3
  TVector4f hit, normal;
  ASSERT_TRUE(o.IntersectRay({1, 1, 1, 1}, {1, 0, 0, 0}, &hit, &normal));
  ExpectVec(hit, 1 + std::sqrt(3.0f), 1, 1, 1, 1e-4f);  // from inside: the exit point
  ExpectVec(normal, 1, 0, 0, 0);
  EXPECT_FALSE(o.IntersectRay({1, 10, 1, 1}, {1, 0, 0, 0}, nullptr, nullptr));
  EXPECT_TRUE(o.ContainsPoint({1.9f, 0.1f, 1, 1}));
  EXPECT_FALSE(o.ContainsPoint({2.1f, 1, 1, 1}));
}

TEST(SceneObject, BoundingBoxCoversChildrenInTheOwnFrame) {
  TKRTBaseSceneObject o;
  o.SetScale({2, 1, 1, 0});
  TKRTBaseSceneObject* c = o.CreateChild<TKRTBaseSceneObject>();
  c->SetPosition({3, 0, 0, 1});
  TAxisBox box;
  o.GetBoundingBoxUnscaled(box);
  EXPECT_FLOAT_EQ(box.max.x, 3.5f);
  EXPECT_FLOAT_EQ(box.min.x, -0.5f);
  o.GetBoundingBox(box);
  EXPECT_FLOAT_EQ(box.max.x, 7);
  EXPECT_FLOAT_EQ(box.max.y, 0.5f);
}

TEST(SceneObject, StructureChangesKeepParentSceneAndLights) {
  TKRTSceneBuffer buffer;
  TKRTScene scene;
  int notes = 0;
  buffer.OnChange = [&](TObject*) { ++notes; };
  scene.AddBuffer(&buffer);
  TKRTBaseSceneObject& root = scene.ObjectRoot();
  Tracked* a = Child(root, "a");
  TKRTLightSource* light = Child<TKRTLightSource>(*a, "light");
  EXPECT_EQ(scene.Light(0), light);
  Child(*a, "g1");
  Child(*a, "g2");
  Tracked* b = Child(root, "b");

  // Detach keeping grandchildren: they move, in order, to the end.
  root.DetachChild(a, true);
  std::unique_ptr<Tracked> detached(a);
  EXPECT_EQ(a->Parent(), nullptr);
  ASSERT_EQ(root.GetChildCount(), 4);
  EXPECT_EQ(root.GetChild(0), b);
  EXPECT_EQ(root.GetChild(1)->Name, "light");
  EXPECT_EQ(root.GetChild(3)->Name, "g2");
  EXPECT_EQ(scene.Light(0), light);  // re-registered when it joined the root

  // Reparent out of the tree and back in elsewhere; the scene follows.
  b->Reparent(nullptr);
  EXPECT_EQ(b->Scene(), nullptr);
  root.GetChild(2)->InsertChild(0, b);
  EXPECT_EQ(b->Scene(), &scene);
  EXPECT_EQ(b->GetIndexInParent(), 0);
  EXPECT_EQ(root.FindChild("B", false), b);
  EXPECT_EQ(root.FindChild("b", true), nullptr);

  light->MoveToIndex(99);
  EXPECT_EQ(light->GetIndexInParent(), root.GetChildCount() - 1);

  // Held changes reach the scene once.
  notes = 0;
  root.HoldChanges();
  light->SetVisible(false);
  light->SetShowAxes(true);
  EXPECT_EQ(notes, 2);  // the light itself is not held
  a->HoldChanges();
  a->SetVisible(false);
  EXPECT_EQ(notes, 2);  // held by itself
  root.ReleaseChanges();
  EXPECT_EQ(notes, 3);
}

TEST(SceneObject, FreeChildrenRemovesCamerasFirstAndKeepsTheirChildren) {
  std::vector<std::string> freed;
  g_freed = &freed;
  {
    TKRTBaseSceneObject top;
    Tracked* a = Child(top, "a");
    FakeCamera* cam = Child<FakeCamera>(*a, "cam");
    Child(*cam, "underCam");
    Child(top, "b");
    top.FreeChildren();
    EXPECT_EQ(top.GetChildCount(), 0);
  }
  g_freed = nullptr;
  // The camera goes first; its child moved up to "a" and is freed with it.
  ASSERT_EQ(freed.size(), 4u);
  EXPECT_EQ(freed[0], "cam");
  EXPECT_EQ(freed[1], "b");  // last child first
  EXPECT_EQ(freed[2], "a");
  EXPECT_EQ(freed[3], "underCam");
}

// Indices stay right through edits at the front, the back and the middle
// (runs of front removals give vacated slots back), against a plain list.
TEST(SceneObject, ChildIndicesFollowEveryEdit) {
  TKRTBaseSceneObject parent, other;
  std::vector<TKRTBaseSceneObject*> model;
  std::mt19937 rng(84);
  auto check = [&](int step) {
    ASSERT_EQ(parent.GetChildCount(), int(model.size())) << step;
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(parent.GetChild(int(i)), model[i]) << step << " at " << i;
      ASSERT_EQ(model[i]->GetIndexInParent(), int(i)) << step;
    }
    EXPECT_THROW(parent.GetChild(int(model.size())), std::out_of_range);
    EXPECT_THROW(parent.GetChild(-1), std::out_of_range);
  };
  for (int step = 0; step < 600; ++step) {
    const int count = int(model.size());
    const int op = count < 4 ? 0 : int(rng() % 7);
    const int at = count ? int(rng() % unsigned(count)) : 0;
    switch (op) {
      case 0:
      case 1:
        model.push_back(parent.CreateChild<TKRTBaseSceneObject>());
        break;
      case 2:
        model.insert(model.begin(), parent.CreateChildFirst(&TKRTBaseSceneObject::NewObject));
        break;
      case 3:  // freed from the front, several at once
        for (int n = 0; n < 3; ++n) {
          delete model.front();
          model.erase(model.begin());
        }
        break;
      case 4:  // freed anywhere
        delete model[size_t(at)];
        model.erase(model.begin() + at);
        break;
      case 5: {  // moved within the list
        const int to = int(rng() % unsigned(count));
        TKRTBaseSceneObject* moved = model[size_t(at)];
        moved->MoveToIndex(to);
        model.erase(model.begin() + at);
        model.insert(model.begin() + to, moved);
        break;
      }
      case 6: {  // to another parent and back into the middle
        TKRTBaseSceneObject* moved = model[size_t(at)];
        moved->Reparent(&other);
        EXPECT_EQ(parent.GetChildCount(), count - 1);
        EXPECT_EQ(moved->GetIndexInParent(), other.GetChildCount() - 1);
        model.erase(model.begin() + at);
        const int to = int(rng() % unsigned(count));
        parent.InsertChild(to, moved);
        model.insert(model.begin() + to, moved);
        break;
      }
    }
    check(step);
  }
  // Freeing the first child after the last one was taken, down to none.
  while (!model.empty()) {
    delete model.front();
    model.erase(model.begin());
    check(-1);
  }
  EXPECT_EQ(other.GetChildCount(), 0);
}

// A parent's first child and its second, placed before or after it, taken
// or freed, in every order: indices and ownership as with many children.
TEST(SceneObject, FirstAndSecondChildInEveryOrder) {
  struct Case {
    const char* name;
    bool secondFirst;  // the second child inserted at index 0
    int takeAfterTwo;  // -1: none; else the index taken after both came
    bool freeParent;   // the parent freed with its children in it
  };
  const Case cases[] = {
      {"append, append", false, -1, false},  {"append, insert at 0", true, -1, false},
      {"take the first", false, 0, false},   {"take the second", true, 1, false},
      {"parent frees both", true, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = std::make_unique<TKRTBaseSceneObject>();
    TKRTBaseSceneObject* a = parent->CreateChild<TKRTBaseSceneObject>();
    EXPECT_EQ(a->GetIndexInParent(), 0);
    EXPECT_EQ(parent->GetChild(0), a);
    EXPECT_THROW(parent->GetChild(1), std::out_of_range);
    auto* b = new TKRTBaseSceneObject;
    c.secondFirst ? parent->InsertChild(0, b) : parent->AppendChild(b);
    std::vector<TKRTBaseSceneObject*> order = c.secondFirst ? std::vector{b, a} : std::vector{a, b};
    if (c.takeAfterTwo >= 0) {
      TKRTBaseSceneObject* taken = order[size_t(c.takeAfterTwo)];
      taken->Reparent(nullptr);
      EXPECT_EQ(taken->Parent(), nullptr);
      EXPECT_EQ(taken->GetIndexInParent(), -1);
      order.erase(order.begin() + c.takeAfterTwo);
      delete taken;
      // The place it left takes a child again.
      order.push_back(parent->CreateChild<TKRTBaseSceneObject>());
    }
    ASSERT_EQ(parent->GetChildCount(), int(order.size()));
    for (size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(parent->GetChild(int(i)), order[i]);
      EXPECT_EQ(order[i]->GetIndexInParent(), int(i));
      EXPECT_EQ(order[i]->Parent(), parent.get());
    }
    if (c.freeParent) {
      parent.reset();  // frees both children with it (the sanitizer build sees a leak or double free)
      continue;
    }
    // Freed one by one from the front down to none, then one child again.
    while (!order.empty()) {
      delete order.front();
      order.erase(order.begin());
      ASSERT_EQ(parent->GetChildCount(), int(order.size()));
      for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->GetIndexInParent(), int(i));
    }
    TKRTBaseSceneObject* again = parent->CreateChildFirst(&TKRTBaseSceneObject::NewObject);
    EXPECT_EQ(again->GetIndexInParent(), 0);
    EXPECT_EQ(parent->GetChild(0), again);
  }
}

// A move of an object reaches every matrix built beneath it, however the
// tree was edited and whichever matrices were read since: random moves,
// reads, re-parentings and frees on a small tree, each absolute matrix
// compared with the product of the local matrices up its chain.
TEST(SceneObject, MovesReachEveryBuiltMatrixBelow) {
  TKRTBaseSceneObject root;
  std::vector<TKRTBaseSceneObject*> nodes{&root};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-3, 3);
  auto pick = [&](size_t from = 0) { return nodes[from + rng() % (nodes.size() - from)]; };
  auto below = [](TKRTBaseSceneObject* node, TKRTBaseSceneObject* ancestor) {
    for (; node; node = node->Parent())
      if (node == ancestor) return true;
    return false;
  };
  auto expectChain = [](TKRTBaseSceneObject* node, int step) {
    TMat4f m = node->LocalMatrixRef();
    for (TKRTBaseSceneObject* p = node->Parent(); p; p = p->Parent()) m = Mat4fMultiply(m, p->LocalMatrixRef());
    const TMat4f& abs = node->GetAbsoluteMatrix();
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) ASSERT_NEAR(abs[i][j], m[i][j], 1e-3f) << step << ": " << i << "," << j;
    TVector4f back;
    node->AbsoluteToLocal(Vec4fTransform({1, 2, 3, 1}, abs), back);
    ExpectVec(back, 1, 2, 3, 1, 1e-3f);
  };
  for (int i = 0; i < 30; ++i) nodes.push_back(pick()->CreateChild<TKRTBaseSceneObject>());
  for (int step = 0; step < 400; ++step) {
    switch (rng() % 5) {
      case 0:
        pick()->SetPosition({u(rng), u(rng), u(rng), 1});
        break;
      case 1:
        pick()->TurnBy(u(rng) * 20);
        break;
      case 2:  // a read builds matrices up the chain
        if (rng() % 2)
          static_cast<void>(pick()->GetAbsoluteMatrix());
        else
          static_cast<void>(pick()->GetInverseAbsoluteMatrix());
        break;
      case 3: {
        TKRTBaseSceneObject *node = pick(1), *to = pick();
        if (!below(to, node)) node->Reparent(to);
        break;
      }
      case 4: {
        if (nodes.size() < 12) {
          nodes.push_back(pick()->CreateChild<TKRTBaseSceneObject>());
          break;
        }
        TKRTBaseSceneObject* freed = pick(1);
        std::erase_if(nodes, [&](TKRTBaseSceneObject* n) { return n != freed && below(n, freed); });
        std::erase(nodes, freed);
        delete freed;
        break;
      }
    }
    if (step % 10 == 0) expectChain(pick(), step);
  }
  for (TKRTBaseSceneObject* node : nodes) expectChain(node, -1);
}

TEST(SceneObject, AssignMakesADeepCopy) {
  TKRTBaseSceneObject src;
  src.SetPosition({1, 2, 3, 1});
  src.TurnBy(45);
  src.UserValue = 9;
  Child(src, "x")->SetPosition({0, 5, 0, 1});
  TKRTBaseSceneObject copy;
  copy.Assign(&src);
  ASSERT_EQ(copy.GetChildCount(), 1);
  EXPECT_STREQ(copy.GetChild(0)->ClassName(), "Tracked");
  ExpectVec(copy.GetChild(0)->AbsolutePosition(), src.GetChild(0)->AbsolutePosition().x,
            src.GetChild(0)->AbsolutePosition().y, src.GetChild(0)->AbsolutePosition().z, 1, 1e-4f);
  EXPECT_EQ(copy.UserValue, 9);
}

TEST(SceneObject, EnumerationNames) {
  EXPECT_EQ(EnumToName(TKRTObjectsSorting::osRenderBlendedLast), "osRenderBlendedLast");
  EXPECT_EQ(EnumFromName("VCHIERARCHICAL", TKRTVisibilityCulling::vcNone), TKRTVisibilityCulling::vcHierarchical);
  EXPECT_EQ(EnumFromName("osIdentityChild", TKRTObjectStyle::osDirectDraw), TKRTObjectStyle::osIdentityChild);
  EXPECT_EQ(EnumToName(TDrawState::dsPicking), "dsPicking");
}

}  // namespace

TEST(SceneObjectClasses, CreatedByNameIgnoringCase) {
  // The scene's own containers are known from the start.
  TKRTSceneObjectClass cube = FindSceneObjectClass("tkrtdummycube");
  ASSERT_NE(cube, nullptr);
  std::unique_ptr<TKRTBaseSceneObject> object(cube());
  EXPECT_STREQ(object->ClassName(), "TKRTDummyCube");
  // A container has no surface to hit.
  EXPECT_FALSE(object->IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, nullptr, nullptr));

  EXPECT_EQ(FindSceneObjectClass("TXNotMadeYet"), nullptr);
  RegisterSceneObjectClass("TXNotMadeYet", &TKRTBaseSceneObject::NewObject);
  RegisterSceneObjectClass("txnotmadeyet", &TKRTDummyCube::NewObject);  // replaces
  EXPECT_EQ(FindSceneObjectClass("TXNOTMADEYET"), &TKRTDummyCube::NewObject);
  UnregisterSceneObjectClass("TXNotMadeYet");
  EXPECT_EQ(FindSceneObjectClass("TXNotMadeYet"), nullptr);
}
