// CachedCast against dynamic_cast on a small class tree: subclasses, a
// cross cast to a second base, a class holding the same base twice (two
// parts, two answers) and more classes than the cache keeps, each asked
// several times so that kept answers are compared too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/classes/typecast.h"

namespace engine {
namespace {
// The class tree (in a namespace of its own: test sources may be built
// together).
namespace cast_tree {

struct Base {
  virtual ~Base() = default;
  int base = 0;
};
struct Mid : Base {
  int mid = 0;
};
struct Leaf : Mid {
  int leaf = 0;
};
struct Face {
  virtual ~Face() = default;
  int face = 0;
};
struct Other {
  virtual ~Other() = default;
};
// Base first, the interface behind it: the cross cast moves the pointer.
struct Both : Mid, Face {
  int both = 0;
};
// The interface first: Base sits past it.
struct FaceFirst : Face, Leaf {};
// Base twice, once in each branch.
struct Left : Base {
  int left = 0;
};
struct Right : Base {
  int right = 0;
};
struct Twice : Left, Right, Face {};

}  // namespace cast_tree
using namespace cast_tree;

template <class T>
void ExpectSameAsDynamicCast(const std::vector<std::pair<std::string, Base*>>& parts, const char* target) {
  for (int round = 0; round < 3; ++round)
    for (const auto& [name, part] : parts)
      EXPECT_EQ(CachedCast<T>(part), dynamic_cast<T*>(part)) << name << " as " << target << ", round " << round;
}

TEST(CachedCast, AnswersAsDynamicCastForEveryClassAndPart) {
  Base base;
  Mid mid;
  Leaf leaf;
  Both both;
  FaceFirst faceFirst;
  Twice twice;
  // Each object by a Base pointer to each of its Base parts.
  const std::vector<std::pair<std::string, Base*>> parts = {
      {"Base", &base},
      {"Mid", &mid},
      {"Leaf", &leaf},
      {"Both", &both},
      {"FaceFirst", &faceFirst},
      {"Twice by its left part", static_cast<Left*>(&twice)},
      {"Twice by its right part", static_cast<Right*>(&twice)},
      {"nothing", nullptr},
  };
  ExpectSameAsDynamicCast<Mid>(parts, "Mid");
  ExpectSameAsDynamicCast<Leaf>(parts, "Leaf");
  ExpectSameAsDynamicCast<Face>(parts, "Face");
  ExpectSameAsDynamicCast<Other>(parts, "Other");
  ExpectSameAsDynamicCast<Left>(parts, "Left");
  ExpectSameAsDynamicCast<Right>(parts, "Right");
  ExpectSameAsDynamicCast<Both>(parts, "Both");
  ExpectSameAsDynamicCast<Twice>(parts, "Twice");
  // The kept answer is an offset, so it serves another object of the class.
  Both second;
  second.both = 7;
  EXPECT_EQ(CachedCast<Face>(static_cast<Base*>(&second)), static_cast<Face*>(&second));
  EXPECT_EQ(CachedCast<Both>(static_cast<Base*>(&second))->both, 7);
}

}  // namespace
}  // namespace engine
