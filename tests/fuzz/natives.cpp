// The script API called as a hostile script would call it: the input is
// read as a sequence of native calls chosen from the registration tables
// themselves, each with arguments from the edges of its parameter types
// (0, -1, the integer limits, NaN and infinities, huge and negative counts,
// empty and 64 KiB strings, names with path separators and parent steps)
// or with handles that earlier calls of the same input returned; natives
// that create objects and natives that free them are drawn often, so that
// later calls meet fresh and freed handles. The calls become one script
// that the project's own host compiles and runs, on the sample map, and a
// frame of the project's clock follows, then the map is loaded anew for
// the next input: an input that once crashed, in its calls, its frame or
// the reload after them, crashes alone.
//
// Left out: what leaves this process (LAN sessions and the lobby, the
// achievements library), what pauses or ends it on purpose (Sleep, the path
// thread's sleep settings, closing and restarting the program), and what
// runs script text of its own (EvaluateCode, EvaluateFile), whose own limits
// are tested where scripts run.
//
// The game folder is a copy of the samples' data made once per process, so
// that natives writing files by name never reach the source tree.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "../scriptapi/api_rows.h"
#include "app/startup.h"
#include "base/files/platformhelpers.h"
#include "base/generalhelpers.h"
#include "core/exception.h"
#include "fuzz_support.h"
#include "objects/gameobject.h"
#include "platform/paths.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/project.h"
#include "samplegame/samplemap.h"
#include "scene/tree/cadencer.h"
#include "scene/viewers/engineviewer.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/symbols/symbols.h"
#include "scriptapi/scriptapi.h"

namespace {

using namespace engine;

// ---------------------------------------------------------------------------
// The natives, from the tables

struct Param {
  char type = 'i';  // i Integer, f Float, b Boolean, s String, c Char, y Byte
  bool byRef = false;
};
struct Native {
  std::string name;
  std::vector<Param> params;
  char result = 0;  // as Param::type; 0 for a procedure
};

char TypeCode(const std::string& declared) {
  const std::string name = LowerCase(declared);
  if (name == "float") return 'f';
  if (name == "boolean") return 'b';
  if (name == "string") return 's';
  if (name == "char") return 'c';
  if (name == "byte") return 'y';
  return 'i';
}

bool LeftOut(const std::string& name) {
  static const char* const kNames[] = {
      "Sleep",        "CloseQuery",   "RestartApplication", "SwitchApplication",         "EvaluateCode",
      "EvaluateFile", "SteamAPPLoad", "EditorFormExecute",  "PathDataThreadSleepLength", "PathDataThreadSleepStep"};
  if (name.rfind("Lan", 0) == 0) return true;
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

bool Creates(const std::string& name) {
  for (const char* word : {"Create", "Add", "New", "Clone", "Spawn", "Insert", "GetOrAdd"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}
bool Frees(const std::string& name) {
  for (const char* word : {"Free", "Delete", "Destroy", "Remove", "Clear", "Kill", "Release"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

struct Natives {
  std::vector<Native> all;
  std::vector<size_t> creators, freers;
};

Natives ReadNatives() {
  Natives natives;
  TXDMScript& host = DMScriptInstance();
  for (const scriptapi::TApiFamily& family : scriptapi::ScriptApiFamilies())
    for (const scriptapi::TApiRow* row : scriptapi::FamilyRows(family)) {
      Native native;
      native.name = engine::test::DeclaredName(row->Declaration);
      if (LeftOut(native.name)) continue;
      auto* function = static_cast<TDSFunction*>(host.FindLocalFunction(native.name));
      if (!function) continue;
      for (int i = 0; i < function->ParameterCount(); ++i) {
        TDSVariable* p = function->GetParameter(i);
        native.params.push_back({TypeCode(p->DataType->Name), (p->Flags & dsfByRef) != 0});
      }
      native.result = function->ResultType ? TypeCode(function->ResultType->Name) : 0;
      if (Creates(native.name)) natives.creators.push_back(natives.all.size());
      if (Frees(native.name)) natives.freers.push_back(natives.all.size());
      natives.all.push_back(std::move(native));
    }
  return natives;
}

// ---------------------------------------------------------------------------
// The project

void EnterOwnGameFolder() {
  namespace fs = std::filesystem;
  const fs::path game = fs::path(fuzz::TempFolder()) / "game", documents = fs::path(fuzz::TempFolder()) / "documents";
  fs::create_directories(documents);
  fs::create_directories(game);
  fs::copy(fs::path(ENGINE_SOURCE_DIR) / "samples" / "data", game / "data", fs::copy_options::recursive);
  setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  setenv("XDG_DATA_HOME", documents.c_str(), 1);
  platform::SetProgramFolder(game.string() + "/");
  fs::current_path(game);
}

TXProject& Project() {
  static TXProject* project = [] {
    EnterOwnGameFolder();
    samplegame::RegisterEngineClasses();
    scriptapi::InstallScriptApi();
    TXProject* made =
        TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile)
            .release();
    TKRTCadencer& clock = made->Cadencer();
    clock.SetMode(TKRTCadencerMode::cmManual);
    clock.TimeReference = TKRTCadencerTimeReference::cmExternal;
    // The game's mode, as the program's first paint sets it.
    made->SetMode(TXProjectMode::pmRun);
    return made;
  }();
  return *project;
}

const Natives& TheNatives() {
  static const Natives natives = (Project(), ReadNatives());
  return natives;
}

// ---------------------------------------------------------------------------
// The input as calls

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Take() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Take32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Take();
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

constexpr int kHandles = 8;  // h0..h7: results of earlier calls, first the sample's objects
constexpr int kMaxCalls = 64;

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string IntegerArg(Bytes& in) {
  const uint8_t pick = in.Take();
  switch (pick % 16) {
    case 0:
      return "0";
    case 1:
      return "-1";
    case 2:
      return "(-2147483647 - 1)";
    case 3:
      return "2147483647";
    case 4:
      return "1";
    case 5:
    case 6:
    case 7:
    case 8:
      return "h" + std::to_string(in.Take() % kHandles);
    case 9: {
      const int64_t v = int32_t(in.Take32());
      return v < 0 ? "(0 - " + std::to_string(-v - 1) + " - 1)" : std::to_string(v);
    }
    case 10:
      return "(0 - " + std::to_string(1 + in.Take() % 4) + ")";  // the GUI root and its layers
    case 11:
      return std::to_string(in.Take() % 32);
    case 12:
      return "1000000000";
    case 13:
      return "(0 - 1000000)";
    case 14:
      return "IntRegister" + std::to_string(in.Take() % TScriptRegisters::kCount);
    default: {
      // A group handle: player and group index with bit 15 set in both.
      const uint32_t player = in.Take() % 4, group = in.Take() % 8;
      const int64_t v = int32_t((0x8000u | player) | ((0x8000u | group) << 16));
      return "(0 - " + std::to_string(-v - 1) + " - 1)";
    }
  }
}

std::string FloatArg(Bytes& in) {
  const uint8_t pick = in.Take();
  switch (pick % 12) {
    case 0:
      return "0.0";
    case 1:
      return "-1.0";
    case 2:
      return "f";
    case 3:
      return "1.5";
    case 4:
      return std::to_string(int(in.Take()) - 128) + ".0";
    default:
      return "FloatRegister" + std::to_string(pick % TScriptRegisters::kCount);
  }
}

std::string StringArg(Bytes& in) {
  static const char* const kNames[] = {"Archer", "Ranger", "Farm",     "Aldric", "Sylva",
                                       "Init",   "Idle",   "Standard", "Oak",    "Arrow"};
  const uint8_t pick = in.Take();
  switch (pick % 14) {
    case 0:
      return "''";
    case 1:
      return "s";
    case 2:
      return Quoted(kNames[in.Take() % std::size(kNames)]);
    case 3: {
      std::string text;
      for (int n = in.Take() % 24; n > 0; --n) text += char(32 + in.Take() % 95);
      return Quoted(text);
    }
    default:
      return "StringRegister" + std::to_string(pick % TScriptRegisters::kCount);
  }
}

std::string Arg(const Param& param, Bytes& in) {
  if (param.byRef) {
    switch (param.type) {
      case 'i':
        return in.Take() % 2 ? "h" + std::to_string(in.Take() % kHandles) : "vi";
      case 'f':
        return "vf";
      case 'b':
        return "vb";
      case 's':
        return "vs";
      case 'c':
        return "vc";
      default:
        return "vy";
    }
  }
  switch (param.type) {
    case 'i':
      return IntegerArg(in);
    case 'f':
      return FloatArg(in);
    case 'b':
      return in.Take() % 2 ? "True" : "False";
    case 's':
      return StringArg(in);
    case 'c': {
      static const char* const kChars[] = {"'a'", "' '", "''''", "','", "'\\'", "'/'"};
      return kChars[in.Take() % std::size(kChars)];
    }
    default:
      return std::to_string(in.Take() % 3 == 0 ? 255 : in.Take());
  }
}

std::string ScriptOf(const Natives& natives, Bytes& in) {
  std::string text =
      "var h0, h1, h2, h3, h4, h5, h6, h7, vi: Integer; var f, vf: Float; var b, vb: Boolean;\n"
      "var s, vs: String; var vc: Char; var vy: Byte;\n";
  for (int k = 0; k < kHandles; ++k) text += "h" + std::to_string(k) + " := IntRegister" + std::to_string(k) + ";\n";
  for (int call = 0; call < kMaxCalls && !in.Empty(); ++call) {
    const uint8_t how = in.Take();
    const uint32_t which = (uint32_t(in.Take()) << 8) | in.Take();
    size_t index = which % natives.all.size();
    if (how % 8 == 5 && !natives.creators.empty()) index = natives.creators[which % natives.creators.size()];
    if (how % 8 == 6 && !natives.freers.empty()) index = natives.freers[which % natives.freers.size()];
    const Native& native = natives.all[index];
    std::string args;
    for (const Param& param : native.params) args += (args.empty() ? "" : ", ") + Arg(param, in);
    const std::string call_text = native.name + (args.empty() ? "" : "(" + args + ")");
    switch (native.result) {
      case 0:
        text += call_text + ";\n";
        break;
      case 'i':
        text += "h" + std::to_string(call % kHandles) + " := " + call_text + ";\n";
        break;
      case 'f':
        text += "f := " + call_text + ";\n";
        break;
      case 'b':
        text += "b := " + call_text + ";\n";
        break;
      case 's':
        text += "s := " + call_text + ";\n";
        break;
      case 'c':
        text += "vc := " + call_text + ";\n";
        break;
      default:
        text += "vy := " + call_text + ";\n";
        break;
    }
  }
  return text;
}

// The registers a script starts from: the sample's objects by handle, the
// Float edges and the long and path-like strings.
void PrepareRegisters(TXProject& project) {
  TScriptRegisters& r = ScriptRegisters();
  r = TScriptRegisters{};
  TXPlayers& players = project.Players();
  int k = 0;
  for (int p = 0; p < players.GetPlayerCount() && k < 4; ++p) {
    TXPlayer* player = players.GetPlayerAt(p);
    r.Int[k++] = player->ScriptId.Handle();
    if (player->GetGameObjectCount() > 0) r.Int[k++] = player->GetGameObjectAt(0)->ScriptId.Handle();
  }
  if (players.GetPlayerCount() > 0 && players.GetPlayerAt(0)->Groups().GetCount() > 0)
    r.Int[4] = GroupHandleEncode(players.GetPlayerAt(0)->Groups().GetGroup(0));
  if (players.GetPlayerCount() > 1 && players.GetPlayerAt(1)->GetGameObjectCount() > 1)
    r.Int[5] = players.GetPlayerAt(1)->GetGameObjectAt(1)->ScriptId.Handle();
  if (players.GetPlayerCount() > 0 && players.GetPlayerAt(0)->GetGameObjectCount() > 1) {
    TXGameObject* object = players.GetPlayerAt(0)->GetGameObjectAt(1);
    r.Int[6] = object->ScriptId.Handle();
    if (TXStateMachine* machine = object->GetStateMachine()) r.Int[7] = machine->ScriptId.Handle();
  }
  const float edges[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::max(),
                         -std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::denorm_min(),
                         1e9f,
                         -1e9f};
  std::copy(std::begin(edges), std::end(edges), r.Float);
  static const std::string kLong(65536, 'x');
  const char* const texts[] = {"",
                               "..\\..\\..\\fuzz.txt",
                               "/tmp/../fuzz.txt",
                               "data\\maps\\sample.map",
                               "data/../../fuzz",
                               "C:\\Windows\\fuzz.cfg",
                               "a\\b/c:d*e?f"};
  r.String[0] = TScriptString(kLong);
  for (int i = 0; i < 7; ++i) r.String[i + 1] = TScriptString(texts[i]);
}

// Whether the sample map stands loaded for the next input: every input
// loads it anew after its calls.
bool sampleMapLoaded = false;

void LoadSampleMap(TXProject& project) {
  try {
    sampleMapLoaded = project.LoadGameMapFile(samplegame::kSampleMapFile, "", false);
  } catch (const Exception&) {
    sampleMapLoaded = false;
  }
}

}  // namespace

// The project, the natives' table and the first load of the sample map,
// before the first input: no input's time holds them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!TheNatives().all.empty()) LoadSampleMap(Project());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // 64 calls take far fewer bytes
  TXProject& project = Project();
  const Natives& natives = TheNatives();
  if (natives.all.empty()) return 0;
  // A reload that failed is tried again before the next input's calls.
  if (!sampleMapLoaded) LoadSampleMap(project);
  if (!sampleMapLoaded) return 0;
  // Every input plays on the map in the game's mode, with the clock at 0:
  // an earlier input may have left the editor's mode or moved the clock.
  if (project.Mode() != TXProjectMode::pmRun) project.SetMode(TXProjectMode::pmRun);
  TKRTCadencer& clock = project.Cadencer();
  clock.CurrentTime = 0;
  clock.RestartClock();
  PrepareRegisters(project);
  Bytes in(data, size);
  const std::string text = ScriptOf(natives, in);
  TXDMScript& host = DMScriptInstance();
  // ENGINE_FUZZ_SHOW=1 prints each input's script and what the compiler
  // said of it (to read a finding).
  static const bool show = std::getenv("ENGINE_FUZZ_SHOW") != nullptr;
  try {
    std::unique_ptr<TDSProgram> program = host.CompileText(text);
    if (show) {
      std::fprintf(stderr, "--- %zu natives\n%s\n", natives.all.size(), text.c_str());
      for (const std::string& m : host.Messages) std::fprintf(stderr, "compiler: %s\n", m.c_str());
    }
    if (program && host.Messages.empty()) program->Run();
    // A frame of the clock: states, groups and the deferred requests the
    // calls left.
    clock.CurrentTime = 0.05;
    clock.Progress();
  } catch (const Exception&) {
    // A script's own fault (a division by zero, say) ends its run.
  }
  // The reload meets what the calls left behind: pointers kept to freed
  // parts of the map, the GUI or the players show here, in the input that
  // left them. A deferred request the frame did not reach (a generation
  // waits behind a load or a close) is the project's, not the map's: the
  // reload would leave it to the next input's frame, which would then
  // generate a map for calls it never made.
  project.ResetDeferredRequests();
  LoadSampleMap(project);
  return 0;
}
