// The script host: registration and its log line, the binding families'
// order, group and GUI handles, script file names, and the console
// functions in a real child process with pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "../base/base_fixture.h"
#include "base/files/platformhelpers.h"
#include "script/nativebind.h"
#include "script/scripthost.h"

namespace engine {
namespace {

using test::EngineFolderTest;

// ---------------------------------------------------------------------------
// The console child: when the test program is started with this variable
// set, it runs the console functions as a script calls them and exits
// before GoogleTest starts.

constexpr const char* kChildVariable = "ENGINE_SCRIPT_HOST_CHILD";

// Looks the function up by its script name and turns the stored Address into a callable pointer.
// The cast checks nothing, so Fn has to match the native's real parameters and calling convention.
// A missing native ends the process with code 3, because no GoogleTest assertion can report from
// the child.
template <typename Fn>
Fn NativeOf(TXDMScript& host, const char* name) {
  TDSBaseObject* f = host.FindFunction(name);
  if (!f || !f->Address) {
    std::fprintf(stderr, "no native %s\n", name);
    _exit(3);
  }
  return reinterpret_cast<Fn>(uintptr_t(f->Address));
}

// Does not return. The parent test reads the outcome from the exit code: 0 for success, 3 for a
// native that was not found, 4 when the collected console text differs.
void RunConsoleChild() {
  using StringProc = void(ENGINE_SCRIPT_CALL*)(TScriptStringRef);
  using StringFunc = void(ENGINE_SCRIPT_CALL*)(TScriptString*);
  TXDMScript& host = DMScriptInstance();
  host.EvaluateCode("ConsoleWrite('hello from script');");
  // Standard input is a pipe holding a typed line: without a terminal the
  // read must answer empty at once instead of waiting or taking the line.
  TScriptString read;
  // A String result comes back through a pointer passed as the argument, so the function type is
  // void and takes the address of read.
  NativeOf<StringFunc>(host, "ConsoleRead")(&read);
  TScriptString line("|read=[" + read.str() + "]");
  NativeOf<StringProc>(host, "ConsoleWriteln")(line.Ref());
  // The kept text ends in CR LF, while the parent expects a bare LF from the pipe for the same
  // line.
  if (ScriptConsoleText() != "hello from script|read=[]\r\n") _exit(4);
  FreeDMScriptInstance();
  _exit(0);
}

// The global's constructor runs during static initialisation, before main. In an ordinary run the
// variable is unset and the constructor does nothing.
struct ChildEntry {
  ChildEntry() {
    if (std::getenv(kChildVariable)) RunConsoleChild();
  }
} childEntry;

// Starts this test program again as the console child; its standard input
// and output are pipes.
TEST(ScriptHostConsole, ChildProcessWritesThroughAPipeAndDoesNotBlockOnInput) {
  char self[PATH_MAX];
  // readlink adds no terminator, so one byte is held back for the zero stored at self[n]. The
  // check on n also catches -1, which would otherwise index before the array.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Once the two ends are copied onto descriptors 0 and 1, the four originals are closed.
    // Otherwise the child would itself keep the write end of its own standard input open.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    setenv(kChildVariable, "1", 1);
    execl(self, self, static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves the test program's exit handlers and copied
    // output buffers alone, and 127 stays distinct from the child's own codes 3 and 4.
    _exit(127);
  }
  close(in[0]);
  // The parent's copy of the write end must go, or the read loop below would never see end of file
  // after the child exits.
  close(out[1]);
  // The typed line stays in the pipe, and the pipe stays open while the
  // child runs: a read that waited for input would never finish.
  ASSERT_EQ(write(in[1], "typed\n", 6), 6);
  // Output is drained to end of file before waitpid, so the child cannot get stuck writing to a
  // full pipe while the parent waits for it.
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(in[1]);
  // False when a signal ended the child; the exit code means something only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(text, "hello from script|read=[]\n");
}

// ---------------------------------------------------------------------------
// Registration

class ScriptHostTest : public EngineFolderTest {
 protected:
  // The registrations are set apart from any host instance and outlast it, so they are reset here.
  // Otherwise the next test's host would run RecordFamily again.
  void TearDown() override {
    FreeDMScriptInstance();
    for (int i = 0; i < kScriptBindingFamilyCount; ++i) SetScriptBindingRegistration(TScriptBindingFamily(i), nullptr);
    EngineFolderTest::TearDown();
  }
};

extern "C" int32_t ENGINE_SCRIPT_CALL ProbeTwice(int32_t v) { return v * 2; }

// Registrations are plain function pointers and carry no state, so the recorders share this one
// list.
std::vector<int>& FamilyCalls() {
  static std::vector<int> calls;
  return calls;
}

// The callback is given just the host, so the family number is baked in as a template argument,
// one instantiation per family.
template <int I>
void RecordFamily(TXDMScript& host) {
  FamilyCalls().push_back(I);
  if (I == int(TScriptBindingFamily::sbfMap)) {
    // A refused declaration in the middle of a family: logged, and the
    // family's next function still registers.
    BindNative(host, "function 1Broken(v : Integer) : Integer", &ProbeTwice);
    BindNative(host, "function Twice(v : Integer) : Integer", &ProbeTwice);
  }
}

template <int... I>
void InstallFamilies(std::integer_sequence<int, I...>) {
  (SetScriptBindingRegistration(TScriptBindingFamily(I), &RecordFamily<I>), ...);
}

TEST_F(ScriptHostTest, CreateRegistersConsoleThenEveryFamilyInOrder) {
  // The list is static and may still hold calls from an earlier run in this process.
  FamilyCalls().clear();
  InstallFamilies(std::make_integer_sequence<int, kScriptBindingFamilyCount>());
  // The first call creates the host and runs the registrations, so the families must be installed
  // before it. The second call below returns the same object, and the exact comparison of
  // FamilyCalls would show a family run twice.
  TXDMScript& host = DMScriptInstance();
  EXPECT_EQ(&host, &DMScriptInstance());
  EXPECT_EQ(host.Name, "DMScript");
  std::vector<int> expected;
  for (int i = 0; i < kScriptBindingFamilyCount; ++i) expected.push_back(i);
  EXPECT_EQ(FamilyCalls(), expected);

  for (const char* name : {"ConsoleWrite", "ConsoleWriteln", "ConsoleRead", "ConsoleReadln", "ConsoleClear",
                           "ConsoleWriteToFile", "Twice"})
    EXPECT_NE(host.FindFunction(name), nullptr) << name;
  EXPECT_EQ(host.FindFunction("1Broken"), nullptr);
  std::string log = LogText();
  EXPECT_NE(log.find("TXDMScript.CreateFunction(function 1Broken(v : Integer) : Integer)"), std::string::npos) << log;
  EXPECT_EQ(log.find("CreateFunction(function Twice"), std::string::npos);

  // A declaration whose name is taken: refused by the unit, logged once.
  size_t before = std::count(log.begin(), log.end(), '\n');
  // The name is already taken, so the address is never called and its different signature does not
  // matter.
  EXPECT_EQ(host.CreateFunction("procedure ConsoleClear", reinterpret_cast<const void*>(&ProbeTwice)), nullptr);
  log = LogText();
  EXPECT_EQ(size_t(std::count(log.begin(), log.end(), '\n')), before + 1);
  EXPECT_NE(log.find("TXDMScript.CreateFunction(procedure ConsoleClear)"), std::string::npos);

  // TearDown frees the instance again, so freeing has to accept that none exists.
  FreeDMScriptInstance();
  EXPECT_FALSE(DMScriptInstanceExists());
}

// ---------------------------------------------------------------------------
// Handles

class TProbePlayer : public TObject {
 public:
  ENGINE_CLASS(TProbePlayer)
  std::vector<std::unique_ptr<TObject>> Groups;
};

struct ProbeProject : IScriptProjectLink {
  std::vector<std::unique_ptr<TProbePlayer>> Players;
  int PlayerCount() const override { return int(Players.size()); }
  TObject* Player(int i) const override { return i >= 0 && i < PlayerCount() ? Players[size_t(i)].get() : nullptr; }
  int GroupCount(TObject* p) const override { return int(static_cast<TProbePlayer*>(p)->Groups.size()); }
  // Unlike Player, this does not check the index. The host has to compare it with GroupCount
  // first, as the case with group index 2 of 2 requires.
  TObject* Group(TObject* p, int i) const override { return static_cast<TProbePlayer*>(p)->Groups[size_t(i)].get(); }
};

TEST_F(ScriptHostTest, GroupHandlesDecodeThroughTheProject) {
  ProbeProject project;
  for (int p = 0; p < 3; ++p) {
    project.Players.push_back(std::make_unique<TProbePlayer>());
    for (int g = 0; g < 2; ++g) project.Players.back()->Groups.push_back(std::make_unique<TObject>());
  }
  TXDMScript& host = DMScriptInstance();
  // The high half is 0x8000 plus the group and the low half 0x8000 plus the player: group 1 gives
  // 0x8001, player 2 gives 0x8002, together 0x80018002.
  const int32_t h21 = EncodeScriptGroupHandle(2, 1);
  EXPECT_EQ(uint32_t(h21), 0x80018002u);
  EXPECT_EQ(host.ResolveGroupHandle(h21), nullptr);  // no project bound yet
  host.SetProject(&project);
  EXPECT_EQ(host.ResolveGroupHandle(h21), project.Players[2]->Groups[1].get());

  // Most rows break a single condition and are otherwise valid. For example, 0x80028002 names the
  // existing player 2 but group 2, while the groups are 0 and 1.
  struct Case {
    uint32_t handle;
    const char* why;
  } none[] = {
      {0x00018002u, "bit 31 clear"},  {0x80020002u | 0x8000u, "group index equals the count"},
      {0x80018003u, "no player 3"},   {0x80010002u, "group bit 0x8000 of the player half clear"},
      {0x80000000u, "bit 15 clear"},  {0x00000000u, "zero"},
      {0xFFFFFFFFu, "every bit set"}, {0x7FFF8002u, "positive"},
  };
  for (const auto& c : none) EXPECT_EQ(host.ResolveGroupHandle(int32_t(c.handle)), nullptr) << c.why;
  // The project is a local and the host lives until TearDown, so the link is cut before the
  // project is destroyed.
  host.SetProject(nullptr);
}

class TProbeControl : public TObject {
 public:
  ENGINE_CLASS(TProbeControl)
  TScriptObjectId ScriptId{this};
};
// Built like TProbeControl but of another class, so a handle to it tests the class check and not
// merely whether the object exists.
class TProbeThing : public TObject {
 public:
  ENGINE_CLASS(TProbeThing)
  TScriptObjectId ScriptId{this};
};

TEST_F(ScriptHostTest, GuiHandlesAnswerFixedLayersAndCheckedControls) {
  TXDMScript& host = DMScriptInstance();
  TProbeControl root, first, second, third, button;
  TProbeThing thing;
  host.SetGuiControls(&root, &first, &second, &third);
  // The fixed handles do not follow the argument order of SetGuiControls: the four arguments
  // answer to -4, -2, -3 and -1.
  EXPECT_EQ(host.CheckGuiHandle<TProbeControl>(-4), &root);
  EXPECT_EQ(host.CheckGuiHandle<TProbeControl>(-2), &first);
  EXPECT_EQ(host.CheckGuiHandle<TProbeControl>(-3), &second);
  EXPECT_EQ(host.CheckGuiHandle<TProbeControl>(-1), &third);
  EXPECT_EQ(host.CheckGuiHandle<TProbeControl>(0), nullptr);
  EXPECT_EQ(host.CheckGuiHandle<TProbeControl>(-5), nullptr);
  EXPECT_EQ(host.CheckGuiHandle<TProbeControl>(button.ScriptId.Handle()), &button);
  // The handle is live, as the class name on the next line shows, but the object is not a
  // TProbeControl, so the typed check answers null.
  EXPECT_EQ(host.CheckGuiHandle<TProbeControl>(thing.ScriptId.Handle()), nullptr);
  EXPECT_EQ(host.GetHandleClass(thing.ScriptId.Handle()), "TProbeThing");
}

// ---------------------------------------------------------------------------
// Script file names

TEST_F(ScriptHostTest, ScriptFileNamesStayInsideTheDataTreeAndSaveFolder) {
  const std::string save = GetSaveDirectory();
  struct Case {
    // A std::string and not a C string, so that the last case keeps its embedded zero byte; as a C
    // string it would shrink to "a".
    std::string name;
    bool allowed;
  } cases[] = {
      {"data\\scripts\\ai.txt", true},
      {"console.txt", true},
      {"Data/Maps/x.map", true},
      {save + "log.txt", true},
      {save + "sub\\log.txt", true},
      {"", false},
      {"/etc/passwd", false},
      {"..\\outside.txt", false},
      {"data/../../outside.txt", false},
      {"data\\..", false},
      {"C:\\Windows\\x.txt", false},
      {"c:relative.txt", false},
      {save + "..\\escape.txt", false},
      {save, false},
      {std::string("a\0b", 3), false},
  };
  // An empty result is how a refusal is reported.
  for (const auto& c : cases) EXPECT_EQ(!ScriptSafeFileName(c.name).empty(), c.allowed) << c.name;
  EXPECT_NE(LogText().find("Script file name refused: /etc/passwd"), std::string::npos);
}

TEST_F(ScriptHostTest, ConsoleTextGoesToAFileInsideTheDataTreeOnly) {
  using StringProc = void(ENGINE_SCRIPT_CALL*)(TScriptStringRef);
  TXDMScript& host = DMScriptInstance();
  auto writeToFile = reinterpret_cast<StringProc>(uintptr_t(host.FindFunction("ConsoleWriteToFile")->Address));
  auto clear = reinterpret_cast<void(ENGINE_SCRIPT_CALL*)()>(uintptr_t(host.FindFunction("ConsoleClear")->Address));
  ScriptConsoleText() = "line one\r\nline two";
  std::string target = folder / "console.txt";
  // The data tree is the working folder: a relative name is written there.
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  TScriptString relative("console.txt"), absolute(target), climbing("..\\console.txt");
  // The absolute name points at the very file the relative name writes later, so its absence has
  // to be checked before that write.
  writeToFile(absolute.Ref());
  EXPECT_FALSE(platform::IsFile(target));
  writeToFile(climbing.Ref());
  writeToFile(relative.Ref());
  // The working folder belongs to the whole process, so it is put back before the results are
  // compared.
  ASSERT_EQ(chdir(cwd), 0);
  // The file keeps the CR LF as it stands, unlike the pipe output in the console child test.
  EXPECT_EQ(test::ReadWholeFile(target), "line one\r\nline two");
  clear();
  EXPECT_EQ(ScriptConsoleText(), "");
}

TEST_F(ScriptHostTest, RefreshFileListRefusesMasksOutsideTheDataTree) {
  TXDMScript& host = DMScriptInstance();
  test::WriteWholeFile(folder / "a.txt", "x");
  test::WriteWholeFile(folder / "b.txt", "x");
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  int count = host.RefreshFileList("*.txt");
  // The refused mask also empties the list: the two names found by the first call are gone, as the
  // Count check at the end shows.
  int outside = host.RefreshFileList("../*");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(host.FileList.Count(), 0);
}

}  // namespace
}  // namespace engine
