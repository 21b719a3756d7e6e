// Indexed key names: the name, the first index and the rest for the next
// level.
#include <gtest/gtest.h>

#include "base/classes/indexednames.h"

namespace engine {
namespace {

TEST(IndexedNames, SplitNameIndexAndRest) {
  struct TCase {
    const char* text;
    const char* name;
    int32_t index;
    const char* rest;
  } cases[] = {
      {"Position", "Position", 0, "Position"},
      {"Position[2]", "Position", 2, "Position"},
      {"Delay[1,3]", "Delay", 1, "Delay[3]"},
      {"Delay[1][3]", "Delay", 1, "Delay[3]"},
      {"Node[4,5,6]", "Node", 4, "Node[5,6]"},
      {"Node[1, 4]", "Node", 1, "Node[4]"},
      {"Node[ 1 ,4 ][ 7]", "Node", 1, "Node[4,7]"},
      {"Node[3] tail", "Node", 3, "Node"},
      {"Get[x]", "Get", 0, "Get"},
      {"Get[]", "Get", 0, "Get"},
      {"Get[-2]", "Get", -2, "Get"},
      {"  Get [ 7 ]", "Get", 7, "Get"},
      {"Get extra[3]", "Get", 3, "Get"},
      {"\"Two words\"[1]", "Two words", 1, "Two words"},
      {"", "", 0, ""},
  };
  for (const TCase& c : cases) {
    std::string name, rest;
    EXPECT_EQ(ParseIndexedName(c.text, name, rest), c.index) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
  // The rest parses again to the next index.
  std::string name, rest, rest2;
  ParseIndexedName("Node[4,5,6]", name, rest);
  EXPECT_EQ(ParseIndexedName(rest, name, rest2), 5);
  EXPECT_EQ(rest2, "Node[6]");
}

}  // namespace
}  // namespace engine
