// The script conformance corpus: every NAME.pas under tests/script/cases
// (and under each folder listed in SCRIPT_CASES_DIR, separated by ':') is
// compiled and run; what it traces must equal NAME.out beside it, line by
// line. Adding a case needs no C++: drop the two files in a folder.
//
// The runner's natives, one output line per call:
//   procedure Trace(const s: String)   the text
//   procedure TraceInt(v: Integer)     the integer in decimal
//   procedure TraceFloat(v: Float)     the float as FloatToText writes it
// A script that fails to compile gives one line: the compiler's first
// message. A run that ends in a fault adds the line "Fault: " + message.
// Every case runs twice, compiled normally and as a debug compile (with
// the statement hooks, no debugger attached); both must give the golden
// trace, and after each run no script String may be left alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/files/texthelpers.h"
#include "script/compiler/compiler.h"
#include "script/nativebind.h"
#include "script/symbols/codeblock.h"
#include "script/symbols/scriptstring.h"
#include "tests/support/test_paths.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> traced;

extern "C" void ENGINE_SCRIPT_CALL CaseTrace(TScriptStringRef s) { traced.push_back(s.str()); }
extern "C" void ENGINE_SCRIPT_CALL CaseTraceInt(int32_t v) { traced.push_back(std::to_string(v)); }
extern "C" void ENGINE_SCRIPT_CALL CaseTraceFloat(float v) { traced.push_back(FloatToText(v)); }

struct ScriptCase {
  std::string Name;  // path below its corpus folder, without ".pas"
  fs::path Source;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lines with CR LF, LF CR, CR and LF all ending a line; a last empty line
// (the text ends with a line break) is not counted.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void CollectCases(const fs::path& root, std::vector<ScriptCase>& cases) {
  std::error_code error;
  if (!fs::is_directory(root, error)) return;
  std::vector<ScriptCase> found;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file() || it->path().extension() != ".pas") continue;
    fs::path relative = fs::relative(it->path(), root);
    relative.replace_extension();
    found.push_back({relative.generic_string(), it->path()});
  }
  std::sort(found.begin(), found.end(), [](const ScriptCase& a, const ScriptCase& b) { return a.Name < b.Name; });
  cases.insert(cases.end(), found.begin(), found.end());
}

std::vector<ScriptCase> AllCases() {
  std::vector<ScriptCase> cases;
  CollectCases(fs::path(ENGINE_SOURCE_DIR) / "tests" / "script" / "cases", cases);
  if (const char* extra = std::getenv("SCRIPT_CASES_DIR")) {
    std::stringstream folders(extra);
    std::string folder;
    while (std::getline(folders, folder, ':'))
      if (!folder.empty()) CollectCases(folder, cases);
  }
  return cases;
}

// The trace of one script, or its one compile message.
std::vector<std::string> RunCase(const std::string& source, uint16_t flags) {
  TDSManager manager;
  BindNative(manager, "procedure Trace(const s: String)", &CaseTrace);
  BindNative(manager, "procedure TraceInt(v: Integer)", &CaseTraceInt);
  BindNative(manager, "procedure TraceFloat(v: Float)", &CaseTraceFloat);
  traced.clear();
  std::unique_ptr<TDSProgram> program = manager.Compile(source, flags);
  if (manager.ErrorFlag || !program) return {manager.Messages.empty() ? "no program" : manager.Messages.front()};
  try {
    TX64_CodeRunScope run;
    program->Run();
  } catch (const Exception& e) {
    traced.push_back(std::string("Fault: ") + e.what());
  }
  return traced;
}

class ScriptCases : public ::testing::TestWithParam<ScriptCase> {};

}  // namespace

namespace {
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.Source.string(); }

}  // namespace

TEST_P(ScriptCases, TraceMatchesGolden) {
  const ScriptCase& c = GetParam();
  fs::path golden = c.Source;
  golden.replace_extension(".out");
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing";
  std::string source = ReadAll(c.Source);
  std::vector<std::string> expected = SplitLines(ReadAll(golden));
  for (uint16_t flags : {uint16_t(0x0080), uint16_t(dsfDebug)}) {
    const char* mode = flags == dsfDebug ? " (debug compile)" : "";
    int32_t liveBefore = ScriptStringLiveCount();
    std::vector<std::string> got = RunCase(source, flags);
    EXPECT_EQ(ScriptStringLiveCount(), liveBefore) << "Strings left alive by " << c.Name << mode;
    for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
      std::string g = i < got.size() ? got[i] : "<no line>";
      std::string e = i < expected.size() ? expected[i] : "<no line>";
      EXPECT_EQ(g, e) << c.Name << ".out line " << i + 1 << mode;
      if (g != e) break;  // one difference is enough to find the fault
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ScriptCases, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                           std::string name = info.param.Name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + "_" + std::to_string(info.index);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScriptCases);
