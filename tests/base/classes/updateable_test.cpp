#include "base/classes/updateable.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// An update-able component that counts the changes that reach it and
// remembers who sent the last one.
class CountingComponent : public TKRTUpdateAbleComponent {
 public:
  using TKRTUpdateAbleComponent::TKRTUpdateAbleComponent;
  void NotifyChange(TObject* sender) override {
    ++changes;
    lastSender = sender;
    TKRTUpdateAbleComponent::NotifyChange(sender);
  }
  int changes = 0;
  TObject* lastSender = nullptr;
};

// A component that records the notifications it receives.
class Watcher : public TKRTCadenceAbleComponent {
 public:
  using TKRTCadenceAbleComponent::TKRTCadenceAbleComponent;
  void Notification(TComponent* c, TOperation op) override {
    events.push_back({c, op});
    TKRTCadenceAbleComponent::Notification(c, op);
  }
  std::vector<std::pair<TComponent*, TOperation>> events;
};

}  // namespace

TEST(UpdateAble, ChangesClimbTheOwnerChainOncePerOutermostEndUpdate) {
  CountingComponent root;
  CountingComponent* child = new CountingComponent(&root);  // owned by root
  TKRTUpdateAbleObject outer(child);
  TKRTUpdateAbleObject inner(&outer);
  int innerEvents = 0;
  inner.OnNotifyChange = [&](TObject* s) {
    EXPECT_EQ(s, &inner);
    ++innerEvents;
  };

  inner.NotifyChange(&inner);
  EXPECT_EQ(child->changes, 1);
  EXPECT_EQ(child->lastSender, &outer);
  EXPECT_EQ(root.changes, 1);
  EXPECT_EQ(root.lastSender, child);
  EXPECT_EQ(innerEvents, 1);

  // Nested updates: three changes inside deliver one notification.
  inner.BeginUpdate();
  inner.BeginUpdate();
  for (int i = 0; i < 3; ++i) inner.NotifyChange(&inner);
  inner.EndUpdate();
  EXPECT_EQ(child->changes, 1);
  inner.EndUpdate();
  EXPECT_EQ(child->changes, 2);
  EXPECT_EQ(innerEvents, 2);

  // An unmatched EndUpdate notifies, and does not silence later changes.
  inner.EndUpdate();
  EXPECT_EQ(child->changes, 3);
  EXPECT_EQ(inner.UpdateCount(), 0);
  inner.NotifyChange(&inner);
  EXPECT_EQ(child->changes, 4);
}

TEST(UpdateAble, AnOrphanFiresNoEvent) {
  TKRTUpdateAbleObject orphan(nullptr);
  int events = 0;
  orphan.OnNotifyChange = [&](TObject*) { ++events; };
  orphan.NotifyChange(&orphan);
  orphan.BeginUpdate();
  orphan.EndUpdate();
  EXPECT_EQ(events, 0);
  EXPECT_EQ(orphan.GetOwner(), nullptr);
}

TEST(UpdateAble, ComponentStopsAtAnOwnerThatIsNotUpdateAble) {
  TComponent plain;
  CountingComponent* c = new CountingComponent(&plain);
  CountingComponent* below = new CountingComponent(c);
  below->NotifyChange(below);
  EXPECT_EQ(below->changes, 1);
  EXPECT_EQ(c->changes, 1);
}

TEST(CadenceAble, FreeNotificationTellsTheSurvivorAndUnlinks) {
  Watcher a;
  {
    Watcher b;
    a.FreeNotification(&b);
    a.FreeNotification(&b);  // linking twice keeps one link
  }
  ASSERT_EQ(a.events.size(), 1u);
  EXPECT_EQ(a.events[0].second, TOperation::opRemove);

  // The owner hears of insertion and removal of its components.
  Watcher owner;
  auto* part = new Watcher(&owner);
  delete part;
  ASSERT_EQ(owner.events.size(), 2u);
  EXPECT_EQ(owner.events[0].second, TOperation::opInsert);
  EXPECT_EQ(owner.events[1].second, TOperation::opRemove);

  // NotifyRemoved drops the link, so freeing the other later says nothing.
  Watcher c;
  auto* d = new Watcher;
  c.FreeNotification(d);
  c.NotifyRemoved(d);
  size_t before = c.events.size();
  delete d;
  EXPECT_EQ(c.events.size(), before);
}

TEST(CadenceAble, RegistryKeepsOneEntryPerComponent) {
  TKRTCadenceAbleComponent a, b;
  size_t base = CadenceAbleComponents().size();
  RegisterCadenceAbleComponent(&a);
  RegisterCadenceAbleComponent(&a);
  RegisterCadenceAbleComponent(&b);
  EXPECT_EQ(CadenceAbleComponents().size(), base + 2);
  UnregisterCadenceAbleComponent(&a);
  UnregisterCadenceAbleComponent(&a);
  UnregisterCadenceAbleComponent(&b);
  EXPECT_EQ(CadenceAbleComponents().size(), base);
}
