// The achievements bridge from scripts: real script text against a stand-in
// bridge (tests/scriptapi/tools/bridge.c) placed under the bridge's name in
// a program folder of the test's own. The stand-in keeps what it was given
// and tells whether it was called under the engine's floating-point
// control.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "../api_fixture.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "scriptapi/tools/achievements.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A piece that is no number becomes 0, as the x in "3,5,x" does, and so does a blank piece before
// a separator. Quotes hold a piece together: in 7,"8,9",1 the comma between 8 and 9 does not
// split, and the quoted piece as a whole reads as 0. Lone pieces differ: an empty list gives a
// single 0, while "ab" gives no ids at all.
TEST(AchievementIds, ListsReadAsTheBridgeGetsThem) {
  struct Case {
    const char* list;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {"12", {12}},     {"", {0}},           {"3,5,x", {3, 5, 0}}, {"ab", {}}, {"7,\"8,9\",1", {7, 0, 1}},
      {"  ,4", {0, 4}}, {"-3,-4", {-3, -4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(scriptapi::AchievementIds(c.list, ',', '"'), c.ids);
  }
}

class AchievementScripts : public test::ScriptApiTest {
 protected:
  // The old program folder has to be read before it is replaced, since TearDown puts it back for
  // whatever runs next in this process.
  void SetUp() override {
    test::ScriptApiTest::SetUp();
    previous = platform::ProgramFolder();
    platform::SetProgramFolder(folder.Path());
  }
  // The API lets go of its bridge first, then the fixture gives back the reference Counter took.
  // Until both are gone the loader keeps the copy, and its counters, in memory.
  void TearDown() override {
    scriptapi::UnloadAchievementBridge();
    if (library) dlclose(library);
    platform::SetProgramFolder(previous);
    test::ScriptApiTest::TearDown();
  }
  // The stand-in in the program folder, and its counters.
  void PlaceBridge(const std::string& name = scriptapi::kAchievementBridgeName) {
    fs::copy_file(ENGINE_TEST_BRIDGE, fs::path(folder.Path()) / name, fs::copy_options::overwrite_existing);
  }
  template <class F>
  F* Counter(const char* name) {
    // RTLD_NOLOAD finds the bridge if a script has already loaded it and does not load it
    // otherwise, so the counters read here are those of the very instance the scripts call. A
    // failed lookup leaves library null and the next call looks again.
    if (!library)
      library = dlopen((fs::path(folder.Path()) / scriptapi::kAchievementBridgeName).c_str(), RTLD_NOW | RTLD_NOLOAD);
    return library ? reinterpret_cast<F*>(dlsym(library, name)) : nullptr;
  }
  // Calls the looked-up function unchecked, so a script must have loaded the bridge before this is
  // used.
  int32_t Calls() { return Counter<int32_t()>("BridgeCalls")(); }
  std::vector<int32_t> LastIds() {
    int32_t ids[16];
    const int32_t n = Counter<int32_t(int32_t*, int32_t)>("BridgeLastIds")(ids, 16);
    return {ids, ids + n};
  }

  test::TempFolder folder;
  std::string previous;
  void* library = nullptr;
};

TEST_F(AchievementScripts, WithoutTheBridgeEveryCallAnswersMinusOne) {
  // '12' is a readable list, so the -1 stands for the absent bridge; a list without ids would
  // answer 0 instead.
  EXPECT_EQ(Lines("ConsoleWriteln(IntToStr(SteamAPPInit));"
                  "ConsoleWriteln(BoolToStr(SteamAPPLoad('')));"
                  "ConsoleWriteln(BoolToStr(IsSteamAPPLoaded));"
                  "ConsoleWriteln(IntToStr(SteamAPPTriggerAchievements('12', 44, 34)));"
                  "ConsoleWriteln(IntToStr(SteamAPPClearAchievements('12', 44, 34)));"),
            (std::vector<std::string>{"-1", "False", "False", "-1", "-1"}));
}

TEST_F(AchievementScripts, OnlyTheBridgesOwnNameIsLoaded) {
  PlaceBridge("other.so");
  PlaceBridge();
  EXPECT_EQ(Lines("ConsoleWriteln(BoolToStr(SteamAPPLoad('other.so')));"
                  "ConsoleWriteln(BoolToStr(SteamAPPLoad('../" +
                  std::string(scriptapi::kAchievementBridgeName) +
                  "')));"
                  "ConsoleWriteln(BoolToStr(IsSteamAPPLoaded));"
                  "ConsoleWriteln(BoolToStr(SteamAPPLoad('" +
                  std::string(scriptapi::kAchievementBridgeName) +
                  "')));"
                  "ConsoleWriteln(BoolToStr(IsSteamAPPLoaded));"),
            (std::vector<std::string>{"False", "False", "False", "True", "True"}));
}

TEST_F(AchievementScripts, IdsReachTheBridgeAndItsResultsTheScript) {
  PlaceBridge();
  ASSERT_EQ(Lines("ConsoleWriteln(BoolToStr(SteamAPPLoad('')));"), (std::vector<std::string>{"True"}));
  struct Case {
    const char* call;
    const char* result;
    std::vector<int32_t> ids;  // empty: the bridge is not called
  };
  const Case cases[] = {
      {"SteamAPPTriggerAchievements('12', 44, 34)", "101", {12}},
      {"SteamAPPTriggerAchievements('3,5,x', 44, 34)", "103", {3, 5, 0}},
      {"SteamAPPClearAchievements('7;8', 59, 34)", "102", {7, 8}},
      {"SteamAPPTriggerAchievements('ab', 44, 34)", "0", {}},
  };
  // Characters are passed by their codes: 44 ',', 59 ';', 34 '"'.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The counter runs on from case to case, so each case compares against its own starting value.
    const int32_t before = Calls();
    EXPECT_EQ(Lines(std::string("ConsoleWriteln(IntToStr(") + c.call + "));"), (std::vector<std::string>{c.result}));
    EXPECT_EQ(Calls() - before, c.ids.empty() ? 0 : 1);
    if (!c.ids.empty()) {
      EXPECT_EQ(LastIds(), c.ids);
    }
  }
  // The fixture still holds its own reference to the library here, so these answers show that the
  // API has dropped the bridge, not that the file has left memory.
  EXPECT_EQ(
      Lines("SteamAPPUnload; ConsoleWriteln(BoolToStr(IsSteamAPPLoaded)); ConsoleWriteln(IntToStr(SteamAPPInit));"),
      (std::vector<std::string>{"False", "-1"}));
}

TEST_F(AchievementScripts, TheBridgeRunsUnderTheEnginesFloatingPointControl) {
  PlaceBridge();
  // Something else first: rounding up, the invalid-operation trap open on
  // the x87 unit.
  platform::TFloatControl other = platform::ReadFloatControl();
  // Bits 10 and 11 select the rounding and bit 0 masks the invalid operation: 0x037F would become
  // 0x0B7E.
  other.X87 = uint16_t((other.X87 & ~0x0C01u) | 0x0800u);
  other.Mxcsr = (other.Mxcsr & ~0x6000u) | 0x4000u;
  const platform::TFloatControl before = platform::ReadFloatControl();
  platform::WriteFloatControl(other);
  {
    platform::TFloatControlScope engineControl;
    EXPECT_EQ(Lines("SteamAPPLoad(''); ConsoleWriteln(IntToStr(SteamAPPInit));"), (std::vector<std::string>{"1"}));
  }
  const platform::TFloatControl after = platform::ReadFloatControl();
  // Restored before the checks, so that they and later tests do not run under the altered control.
  platform::WriteFloatControl(before);
  EXPECT_EQ(after.X87, other.X87) << "given back at the end";
  // The low six bits are sticky exception flags that arithmetic inside the scope may set, so they
  // are left out of the comparison.
  EXPECT_EQ(after.Mxcsr & 0xFFC0u, other.Mxcsr & 0xFFC0u);
}

}  // namespace
}  // namespace engine
