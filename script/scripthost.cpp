/*
 * Builds the script host, runs scripts under a time limit and turns script handles into engine
 * objects. The constructor makes the shared state, then registers the console natives, the API
 * installer's natives and those of the binding families, so installers must be set before the host
 * is made. Text and files go through EvaluateCode and owner-bound programs through RunProgramFor;
 * both end in RunLimited, which turns a script fault into a log line. The console natives share
 * one transcript, which can be written to a file. Teardown frees compiled programs before the
 * declarations and storage they refer to.
 */
#include "script/scripthost.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "platform/paths.h"
#include "script/codegen/faults.h"
#include "script/nativebind.h"

namespace engine {

// ---------------------------------------------------------------------------
// Binding families

namespace {

// Indexed by the enum's value, so the order must follow TScriptBindingFamily; the asserts below
// check the counts only.
constexpr const char* kFamilyNames[] = {
    "Camera",       "Environment",   "GameObjects",   "Groups",       "GUI",
    "LAN",          "Map",           "MiscUtilities", "Players",      "Project",
    "Sound",        "StateMachines", "Triggers",      "UserProfiles", "BehavioursAndEffects",
    "QuestMachine", "TreeParser",    "Editor",        "DebugDrawing", "AchievementsBridge",
};
static_assert(std::size(kFamilyNames) == kScriptBindingFamilyCount, "one name per binding family");
static_assert(int(TScriptBindingFamily::sbfAchievementsBridge) + 1 == kScriptBindingFamilyCount);

std::array<TScriptRegistrationProc, kScriptBindingFamilyCount>& RegistrationProcs() {
  // Zero-filled on first use: a family without a procedure is a null entry, which the host's
  // constructor skips.
  static std::array<TScriptRegistrationProc, kScriptBindingFamilyCount> procs{};
  return procs;
}

}  // namespace

const char* ScriptBindingFamilyName(TScriptBindingFamily family) {
  int i = int(family);
  return i >= 0 && i < kScriptBindingFamilyCount ? kFamilyNames[i] : "";
}

TScriptRegisters& ScriptRegisters() {
  static TScriptRegisters registers;
  return registers;
}

namespace {
TScriptApiInstaller& ApiInstaller() {
  static TScriptApiInstaller installer = nullptr;
  return installer;
}
}  // namespace

void SetScriptApiRegistration(TScriptApiInstaller installer) { ApiInstaller() = installer; }
TScriptApiInstaller ScriptApiRegistration() { return ApiInstaller(); }

void SetScriptBindingRegistration(TScriptBindingFamily family, TScriptRegistrationProc proc) {
  int i = int(family);
  // A family value outside the table is ignored without a log line.
  if (i >= 0 && i < kScriptBindingFamilyCount) RegistrationProcs()[size_t(i)] = proc;
}

// ---------------------------------------------------------------------------
// Group handles

bool DecodeScriptGroupHandle(int32_t handle, int& playerIndex, int& groupIndex) {
  // Bit 31 makes the handle negative and bit 15 is the second mark, so a positive object id is
  // refused here. 0x80058002 passes and gives player 2, group 5.
  if (handle >= 0 || (handle & 0x8000) == 0) return false;
  playerIndex = handle & 0x7FFF;
  groupIndex = int((uint32_t(handle) >> 16) & 0x7FFF);
  return true;
}

// Player 2 and group 5 give the halves 0x8002 and 0x8005, together 0x80058002. An index of 0x8000
// or more loses its upper bits and would name another player or group.
int32_t EncodeScriptGroupHandle(int playerIndex, int groupIndex) {
  uint32_t low = (uint32_t(playerIndex) & 0x7FFF) | 0x8000;
  uint32_t high = (uint32_t(groupIndex) & 0x7FFF) | 0x8000;
  return int32_t(low | (high << 16));
}

// ---------------------------------------------------------------------------
// Console

std::string& ScriptConsoleText() {
  static std::string text;
  return text;
}

namespace {

void ConsoleOut(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed each time, so a prompt without a line end is on the screen before a read waits for its
  // answer.
  std::fflush(stdout);
}

// Reads standard input up to a line end; the end itself is consumed only
// when consumeEnd is set. Without a terminal on standard input nobody can
// type an answer, so it reads nothing rather than block the game.
std::string ConsoleIn(bool consumeEnd) {
  std::string text;
  if (!isatty(STDIN_FILENO)) return text;
  for (;;) {
    int c = std::fgetc(stdin);
    if (c == EOF) break;
    if (c == '\n' || c == '\r') {
      if (!consumeEnd) {
        // The end goes back to the stream, so another ConsoleRead stops at it at once with an
        // empty text until ConsoleReadln takes it.
        std::ungetc(c, stdin);
      } else if (c == '\r') {
        // CR LF counts as one line end; after a lone CR the character that follows is put back for
        // the next read.
        int next = std::fgetc(stdin);
        if (next != '\n' && next != EOF) std::ungetc(next, stdin);
      }
      break;
    }
    text.push_back(char(c));
  }
  return text;
}

extern "C" void ENGINE_SCRIPT_CALL XConsoleWrite(TScriptStringRef val) {
  NativeGuard<void>("ConsoleWrite", [&] {
    ConsoleOut(val.view());
    ScriptConsoleText().append(val.view());
  });
}

extern "C" void ENGINE_SCRIPT_CALL XConsoleWriteln(TScriptStringRef val) {
  NativeGuard<void>("ConsoleWriteln", [&] {
    ConsoleOut(std::string(val.view()) + "\n");
    // The transcript ends its lines with CR LF, while standard output gets a bare LF.
    ScriptConsoleText().append(val.view()).append("\r\n");
  });
}

extern "C" void ENGINE_SCRIPT_CALL XConsoleRead(TScriptString* result) {
  NativeGuardResult("ConsoleRead", result, [&] {
    std::string text = ConsoleIn(false);
    ScriptConsoleText().append(text);
    *result = TScriptString(text);
  });
}

extern "C" void ENGINE_SCRIPT_CALL XConsoleReadln(TScriptString* result) {
  NativeGuardResult("ConsoleReadln", result, [&] {
    std::string text = ConsoleIn(true);
    // The line end is added even when nothing was read, so without a terminal the transcript still
    // gains an empty line.
    ScriptConsoleText().append(text).append("\r\n");
    *result = TScriptString(text);
  });
}

extern "C" void ENGINE_SCRIPT_CALL XConsoleClear() {
  NativeGuard<void>("ConsoleClear", [] {
    winsize size{};
    // Only a terminal gets the blank lines and the escape sequence; redirected output is left
    // alone. The transcript is emptied in both cases.
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
      // As many empty lines as the screen has rows, then the cursor home.
      ConsoleOut(std::string(size.ws_row, '\n') + "\x1b[H");
    }
    ScriptConsoleText().clear();
  });
}

// Writes the transcript so far and does not clear it. The procedure has no result, so the script
// is not told when the name is refused or the file cannot be made.
extern "C" void ENGINE_SCRIPT_CALL XConsoleWriteToFile(TScriptStringRef fileName) {
  NativeGuard<void>("ConsoleWriteToFile", [&] {
    if (fileName.Length() == 0) return;
    std::string name = ScriptSafeFileName(fileName.str());
    if (name.empty()) return;
    auto stream = CreateFileStream(name, fmCreate);
    if (!stream) return;
    const std::string& text = ScriptConsoleText();
    stream->WriteBuffer(text.data(), int64_t(text.size()));
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// Script file names

std::string ScriptSafeFileName(const std::string& name) { return GameOrSaveFileName(name, "Script file name"); }

// ---------------------------------------------------------------------------
// TXDMScript

TXDMScript::TXDMScript(std::string name)
    : TDSManager(std::move(name)),
      IntRegister0(ScriptRegisters().Int[0]),
      StringRegister0(ScriptRegisters().String[0]) {
  // The parser root and the scratch machine exist before any registration, because the installers
  // are handed this host while it is still being constructed.
  ParserRoot = std::make_unique<TKRTParserStruct>();
  CurrentParser = ParserRoot.get();
  ProgramMachine = std::make_unique<TXStateMachine>();
  RegisterConsoleFunctions();
  if (TScriptApiInstaller installer = ScriptApiRegistration()) installer(*this);
  for (TScriptRegistrationProc proc : RegistrationProcs())
    if (proc) proc(*this);
}

// An installed resolver gets every handle but 0, the fixed values -4 to -1 included; the rest of
// the method serves hosts without one.
TObject* TXDMScript::ResolveGuiHandle(int32_t handle) const {
  if (handle == 0) return nullptr;
  if (GuiResolver) return GuiResolver(handle);
  if (handle >= -4 && handle <= -1) return FixedGuiControl(handle);
  return FindScriptObject(handle);
}

void TXDMScript::HoldWhileRunning(TObject* owner, std::unique_ptr<TObject> object) {
  if (!object) return;
  // The handles are withdrawn while object still owns the pointer; the move into held_ leaves it
  // empty.
  ScriptHandles().Unregister(object.get());
  if (WithdrawOwnedHandles) WithdrawOwnedHandles(*object);
  held_.emplace_back(owner, std::move(object));
}

// With objects held for A, B and A, ReleaseHeld(A) frees the first and third and keeps B's. An
// entry held with a null owner matches no particular owner and goes only when everything is freed.
void TXDMScript::ReleaseHeld(TObject* owner) {
  if (held_.empty()) return;
  std::vector<std::pair<TObject*, std::unique_ptr<TObject>>> freed;
  for (auto it = held_.begin(); it != held_.end();)
    if (!owner || it->first == owner) {
      freed.push_back(std::move(*it));
      it = held_.erase(it);
    } else {
      ++it;
    }
  // Freed outside the list: a destructor may hold something again.
  freed.clear();
}

TXDMScript::~TXDMScript() {
  ReleaseHeld();
  // Programs of states still alive were made by this unit: free them first.
  std::vector<TXScriptState*> states;
  // The swap empties the member first, so a change to compiledStates_ during FreeProgram cannot
  // disturb this loop.
  states.swap(compiledStates_);
  for (TXScriptState* state : states) state->FreeProgram();
  // The quest machine's states are among them; the machine goes now,
  // while the unit its code refers to still stands.
  QueryMachineSlot.reset();
  // The global program goes before the declarations, since its code refers to their storage.
  UnloadGlobalCode();
  UnloadGlobalDeclarations();
  for (Retired& r : retired_) {
    r.program.reset();
    // A block needs its type to release the values it holds, and that type may be among the
    // symbols, so the symbols are cleared last.
    for (GlobalBlock& b : r.blocks) FreeGlobalBlock(b);
    r.symbols.clear();
  }
  retired_.clear();
  ProgramMachine.reset();
  // It may point into the tree ParserRoot owns, so it is cleared before that tree is freed.
  CurrentParser = nullptr;
  FileStream.reset();
  ParserRoot.reset();
}

TDSFunction* TXDMScript::CreateFunction(const std::string& declaration, const void* address) {
  TDSFunction* f = TDSUnit::CreateFunction(declaration, address);
  // The null result is passed on, so one refused declaration does not stop the registrations after
  // it.
  if (!f) LogErrorFmt("TXDMScript.CreateFunction(%s)", declaration);
  return f;
}

bool TXDMScript::RunLimited(TDSProgram& program, std::string_view where, std::string_view file, std::string_view name) {
  try {
    // The limit lasts as long as the try block, so it is gone before the catch block logs.
    // StateRunTimeLimit is read at each start; a change applies from the next run.
    TScriptRunTimeLimit limit(StateRunTimeLimit);
    program.Run();
    return true;
  } catch (const EDSScriptFault& e) {
    std::string text = e.what();
    text.append(" (").append(where);
    if (!name.empty()) text.append(" ").append(name);
    if (!file.empty()) text.append(", file ").append(file);
    LogError(text + ")");
    return false;
  }
}

void TXDMScript::EvaluateCode(const std::string& text, std::string_view file) {
  std::unique_ptr<TDSProgram> program = CompileText(text, 128);
  if (program) RunLimited(*program, "EvaluateCode", file);
  // Freed by hand, ahead of the end of the scope: the text may have replaced global declarations,
  // and its program must not outlive what CollectRetiredCode frees.
  program.reset();
  CollectRetiredCode();
}

void TXDMScript::RunProgramFor(TDSProgram* program, TObject* object, std::string_view where, std::string_view file) {
  if (!program) return;
  // Runs nest: the scratch machine's owner comes back too.
  struct Restore {
    TXDMScript& host;
    TXStateMachine* machine;
    TObject* owner;
    ~Restore() {
      // Being a destructor, this also runs when an exception that RunLimited does not catch passes
      // through. If a program acting for A starts one for B, A is the owner again afterwards.
      host.CurrentStateMachine = machine;
      host.ProgramMachine->OwnerObject = owner;
    }
  } restore{*this, CurrentStateMachine, ProgramMachine->OwnerObject};
  ProgramMachine->OwnerObject = object;
  CurrentStateMachine = ProgramMachine.get();
  RunLimited(*program, where, file);
}

bool TXDMScript::RunScriptFile(const std::string& fileName) {
  std::string name = ScriptSafeFileName(fileName);
  if (name.empty() || !FileStreamExists(name)) return false;
  auto stream = CreateFileStream(name);
  if (!stream) return false;
  std::string text(size_t(stream->Size()), '\0');
  if (!text.empty()) stream->ReadBuffer(text.data(), int64_t(text.size()));
  if (text.empty()) return false;
  EvaluateCode(text, fileName);
  // True means the text was handed over, not that it compiled or ran to its end; those failures do
  // not reach the caller.
  return true;
}

IStateExecutionGate* TXDMScript::StateExecutionGate() const {
  // The project's record manager wins over gate_, which serves when no project is bound or the
  // project has no manager.
  if (Project)
    if (IStateExecutionGate* gate = Project->RecordManager()) return gate;
  return gate_;
}

// A String result appears in the C++ routine as a TScriptString* first parameter, which the
// signature check expects. A declaration that does not match is logged and left out while the
// others still register.
void TXDMScript::RegisterConsoleFunctions() {
  BindNative(*this, "procedure ConsoleWrite(val : String)", &XConsoleWrite);
  BindNative(*this, "procedure ConsoleWriteln(val : String)", &XConsoleWriteln);
  BindNative(*this, " function ConsoleRead : String", &XConsoleRead);
  BindNative(*this, " function ConsoleReadln : String", &XConsoleReadln);
  BindNative(*this, "procedure ConsoleClear", &XConsoleClear);
  BindNative(*this, "procedure ConsoleWriteToFile(fileName : String)", &XConsoleWriteToFile);
}

TObject* TXDMScript::ResolveGroupHandle(int32_t handle) const {
  int playerIndex = 0, groupIndex = 0;
  if (!Project || !DecodeScriptGroupHandle(handle, playerIndex, groupIndex)) return nullptr;
  // Decoded indices lie between 0 and 0x7FFF, so only the upper bounds need a test.
  if (playerIndex >= Project->PlayerCount()) return nullptr;
  TObject* player = Project->Player(playerIndex);
  if (!player || groupIndex >= Project->GroupCount(player)) return nullptr;
  return Project->Group(player, groupIndex);
}

void TXDMScript::SetGuiControls(TObject* root, TObject* first, TObject* second, TObject* third) {
  guiControls_ = {root, first, second, third};
}

// The slots do not follow the numbers: -2 is the first layer, -3 the second and -1 the third. They
// are null until SetGuiControls is called.
TObject* TXDMScript::FixedGuiControl(int32_t handle) const {
  switch (handle) {
    case -4:
      return guiControls_[0];
    case -2:
      return guiControls_[1];
    case -3:
      return guiControls_[2];
    case -1:
      return guiControls_[3];
    default:
      return nullptr;
  }
}

int TXDMScript::RefreshFileList(const std::string& mask) {
  // Cleared before the mask is checked, so a refused mask leaves an empty list and not the
  // previous search's names.
  FileList.Clear();
  if (ScriptSafeFileName(mask).empty()) return 0;
  return FindDataFiles(mask, FileList);
}

// ---------------------------------------------------------------------------
// Singleton

namespace {
std::unique_ptr<TXDMScript>& Instance() {
  static std::unique_ptr<TXDMScript> instance;
  return instance;
}
}  // namespace

TXDMScript& DMScriptInstance() {
  auto& instance = Instance();
  // The instance is stored only after the constructor returns. Registration procedures must
  // therefore use the host they are handed; calling DMScriptInstance from one would start another
  // construction.
  if (!instance) instance = std::make_unique<TXDMScript>("DMScript");
  return *instance;
}

void FreeDMScriptInstance() {
  // The pointer is already null while the destructor runs, so DMScriptInstanceExists answers false
  // then. A later DMScriptInstance call makes a new host.
  Instance().reset();
  ScriptConsoleText().clear();
}

bool DMScriptInstanceExists() { return Instance() != nullptr; }

}  // namespace engine
