#include "base/classes/updateable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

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

// One component linked to several, the links dropped in every order: each
// survivor hears of each freed partner once, and a dropped link says nothing.
TEST(CadenceAble, FreeNotificationLinksOfOneToMany) {
  enum Order { kOldestFirst, kNewestFirst, kMiddleFirst, kHubFirst };
  struct Case {
    int spokes;
    Order order;
    int unlinked;  // the spoke unlinked by NotifyRemoved before any free, or -1
  };
  const Case cases[] = {{1, kOldestFirst, -1}, {1, kHubFirst, -1},   {2, kNewestFirst, -1}, {2, kHubFirst, 0},
                        {3, kMiddleFirst, -1}, {3, kOldestFirst, 1}, {9, kMiddleFirst, 4},  {9, kHubFirst, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spokes << " spokes, order " << int(c.order) << ", unlinked " << c.unlinked);
    auto hub = std::make_unique<Watcher>();
    std::vector<std::unique_ptr<Watcher>> spokes;
    for (int i = 0; i < c.spokes; ++i) {
      spokes.push_back(std::make_unique<Watcher>());
      // Linked from either side: the link is the same both ways.
      i % 2 ? spokes.back()->FreeNotification(hub.get()) : hub->FreeNotification(spokes.back().get());
      hub->FreeNotification(spokes.back().get());  // again: still one link
    }
    if (c.unlinked >= 0) hub->NotifyRemoved(spokes[size_t(c.unlinked)].get());
    const size_t hubEventsBefore = hub->events.size();
    auto linked = [&](int i) { return i != c.unlinked; };
    if (c.order == kHubFirst) {
      Watcher* gone = hub.get();
      hub.reset();
      for (int i = 0; i < c.spokes; ++i) {
        const auto& events = spokes[size_t(i)]->events;
        ASSERT_EQ(events.size(), linked(i) ? 1u : 0u) << i;
        if (linked(i)) {
          EXPECT_EQ(events[0], std::make_pair(static_cast<TComponent*>(gone), TOperation::opRemove));
        }
      }
      continue;
    }
    std::vector<int> order;
    for (int i = 0; i < c.spokes; ++i) order.push_back(c.order == kNewestFirst ? c.spokes - 1 - i : i);
    if (c.order == kMiddleFirst) std::rotate(order.begin(), order.begin() + c.spokes / 2, order.end());
    std::vector<TComponent*> expected;
    for (int i : order) {
      if (linked(i)) expected.push_back(spokes[size_t(i)].get());
      spokes[size_t(i)].reset();
    }
    ASSERT_EQ(hub->events.size() - hubEventsBefore, expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
      EXPECT_EQ(hub->events[hubEventsBefore + k], std::make_pair(expected[k], TOperation::opRemove)) << k;
    // Every link is gone: a partner made now links anew and is heard of once.
    auto late = std::make_unique<Watcher>();
    hub->FreeNotification(late.get());
    late.reset();
    EXPECT_EQ(hub->events.size() - hubEventsBefore, expected.size() + 1);
  }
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
