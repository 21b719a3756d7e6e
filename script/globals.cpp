// The script host's global declarations: constants, record types and
// variables declared once for the whole game in a tree file, plus a global
// program whose routines every state may call; and the transfer of the
// global variables' values to and from tree nodes and variable stacks.
//
// Sections: code generations | declared types | loading | global code |
//           value transfer
#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/texthelpers.h"
#include "script/codegen/faults.h"
#include "script/scripthost.h"
#include "script/symbols/codeblock.h"
#include "script/symbols/scriptstringslot.h"

namespace engine {

namespace {

// The storage one declared variable may take: a declaration file cannot
// make the host allocate more than this for one name.
constexpr int32_t kMaxGlobalVariableBytes = 16 << 20;

// Text of blanks alone comes back empty. Both found positions are inclusive, hence the + 1: for "
// ab " a is 1 and b is 2, which gives two characters.
std::string TrimBlanks(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

// True only when the whole text is one int32: "12" passes, while "12a", empty text and
// out-of-range numbers fail. std::from_chars takes a minus sign but no plus, so a leading plus is
// dropped first. After "12a" value already holds 12, so a caller must not use it when the result
// is false.
bool ParseInt(std::string_view text, int32_t& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Splits at sep outside double quotes.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char sep) {
  // Begins with one empty part, so empty text gives one empty field and the result is never an
  // empty vector. The quotes themselves stay in the parts.
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == sep && !quoted)
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  return parts;
}

}  // namespace

// ---------------------------------------------------------------------------
// Code generations

void TXDMScript::RememberCompiledState(TXScriptState* state) {
  // A state is listed once however often it compiles, so NewGeneration and CollectRetiredCode
  // visit it once.
  if (std::find(compiledStates_.begin(), compiledStates_.end(), state) == compiledStates_.end())
    compiledStates_.push_back(state);
}

void TXDMScript::ForgetCompiledState(TXScriptState* state) {
  compiledStates_.erase(std::remove(compiledStates_.begin(), compiledStates_.end(), state), compiledStates_.end());
}

// Called after the host's symbols have changed: programs compiled earlier carry a lower generation
// number, which is how CollectRetiredCode tells who may still use a retired set.
void TXDMScript::NewGeneration() {
  ++generation_;
  // States not running lose their programs now and compile again on their
  // next run; running ones are dropped when their run ends.
  std::vector<TXScriptState*> states = compiledStates_;
  // The loop walks a copy, so a state may leave compiledStates_ while its program is freed without
  // upsetting the iteration.
  for (TXScriptState* state : states) state->FreeProgram();
}

// Frees retired sets that no compiled program can reach. It does nothing while a script is
// running, because running code may still use retired symbols or storage.
void TXDMScript::CollectRetiredCode() {
  if (retired_.empty() || ScriptRunDepth() > 0 || ActiveCodeRuns() > 0) return;
  // Without any compiled program, oldest stays at the current generation and every set retired
  // before the last NewGeneration can go. Example: a set retired in generation 3 is kept while a
  // state holds a program of generation 3, and freed once the oldest program is of generation 4.
  uint32_t oldest = generation_;
  for (TXScriptState* state : compiledStates_)
    if (state->Program()) oldest = std::min(oldest, state->ProgramGeneration());
  // A set retired in generation g is still reachable from programs
  // compiled in g or earlier.
  auto reachable = [&](const Retired& r) { return oldest <= r.generation; };
  std::vector<Retired> keep;
  for (Retired& r : retired_) {
    if (reachable(r)) {
      keep.push_back(std::move(r));
      continue;
    }
    // The order matters: the program goes before the storage, and the blocks before the symbols,
    // because FreeGlobalBlock walks block.type and that type is itself among the symbols.
    r.program.reset();
    for (GlobalBlock& b : r.blocks) FreeGlobalBlock(b);
    // Newest first: later symbols may refer to earlier ones.
    while (!r.symbols.empty()) r.symbols.pop_back();
  }
  retired_.swap(keep);
}

// ---------------------------------------------------------------------------
// Declared types

int32_t TXDMScript::ParseTypeDimensions(const std::string& text, std::string& rest) {
  // Takes the first dimension off a declaration and leaves the others in rest. "T[3,4]" and
  // "T[3][4]" both return 3 with rest "T[4]"; "T[5]" returns 5 with rest "T"; text without a
  // bracket returns 0 with rest as the trimmed text.
  std::vector<std::string> fields = SplitOutsideQuotes(text, '[');
  if (fields.size() <= 1) {
    rest = TrimBlanks(text);
    return 0;
  }
  std::string base = TrimBlanks(fields[0]);
  std::vector<int32_t> dims;
  for (size_t i = 1; i < fields.size(); ++i) {
    std::string field = fields[i];
    field.erase(std::remove(field.begin(), field.end(), ']'), field.end());
    for (const std::string& raw : SplitOutsideQuotes(TrimBlanks(field), ',')) {
      std::string part = TrimBlanks(raw);
      // A dimension may be the name of a constant, whose text then stands in for it. This is why
      // the constants section has to be loaded before variables and types.
      if (TDSConstant* c = FindConstantByName(part)) part = c->Text;
      int32_t d = 0;
      // ParseInt may leave a partly read number behind, so a failure is set back to 0, which
      // ResolveDeclaredType treats as no dimension.
      if (!ParseInt(part, d)) d = 0;
      dims.push_back(d);
    }
  }
  if (dims.empty()) {
    rest = base;
    return 0;
  }
  rest = base;
  // The remaining dimensions are written back as plain numbers, so constant names are already
  // resolved when ResolveDeclaredType parses rest again.
  if (dims.size() > 1) {
    rest += "[";
    for (size_t i = 1; i < dims.size(); ++i) rest += (i > 1 ? "," : "") + std::to_string(dims[i]);
    rest += "]";
  }
  return dims[0];
}

// The generated name doubles as the lookup key: count 4 gives "array [0..3] of " plus the
// element's description, so equal declarations in one scope share one type. The upper bound passed
// on is count - 1, as the bounds are inclusive.
TDSTypeArray* TXDMScript::FindOrCreateArrayType(TDSTypeBase* element, int32_t count, TDSTypeClass* classScope) {
  const std::string name = "array [0.." + std::to_string(count - 1) + "] of " + element->Describe();
  TDSBaseObject* scope = classScope ? static_cast<TDSBaseObject*>(classScope) : this;
  if (auto* existing = dynamic_cast<TDSTypeArray*>(scope->FindType(name))) return existing;
  TDSTypeArray* array = nullptr;
  if (classScope) {
    array = classScope->CreateArrayType(name, kMadeFlags, element, count - 1, 0);
  } else {
    array = CreateArrayType(name, 0, element, count - 1);
    // Only arrays made in the host's own scope are listed here, for UnloadGlobalDeclarations to
    // remove later. An array made for a class is created through that class and is not in this
    // list.
    if (array) GlobalTypes.push_back(array);
  }
  if (!array) LogError("failed to create array: " + name);
  return array;
}

// Builds nested arrays from the inside out. For "T[3,4]" with T known, the first pass gets 3 and
// "T[4]"; no type has that name, so it recurses, gets 4 and "T", and makes array [0..3] of T. The
// outer call then wraps that in array [0..2]. A null result means the type could not be resolved
// or created.
TDSTypeBase* TXDMScript::ResolveDeclaredType(const std::string& text, TDSTypeClass* classScope) {
  std::string rest;
  const int32_t first = ParseTypeDimensions(text, rest);
  TDSTypeBase* type = BuiltinTypeByName(rest);
  if (!type) type = classScope ? classScope->FindType(rest) : FindType(rest);
  // Every recursion works on text with one dimension fewer, so it ends at the bare type name.
  if (!type && first > 1 && rest != text) type = ResolveDeclaredType(rest, classScope);
  // A dimension of 1 adds no array: "T[1]" resolves to T itself, just like a declaration without
  // dimensions.
  if (!type || first == 0 || first == 1) return type;
  if (first < 0) {
    LogError("failed to create array: " + text);
    return nullptr;
  }
  return FindOrCreateArrayType(type, first, classScope);
}

// ---------------------------------------------------------------------------
// Loading

void TXDMScript::LoadGlobalDeclarations(const std::string& fileName) {
  // A missing or unreadable file returns before anything is unloaded, so the declarations already
  // loaded stay in force.
  if (fileName.empty() || !FileStreamExists(fileName)) return;
  TKRTParserEx document;
  if (!document.LoadFromFile(fileName)) return;
  // Set before the load because LoadGlobalCode passes this name to RunLimited.
  GlobalFileName = fileName;
  LoadGlobalDeclarations(document);
}

// The sections are taken by position: constants, then variables and types, then global code. Each
// may use what the ones before it declared, so the order must stay. A document without sections
// changes nothing.
void TXDMScript::LoadGlobalDeclarations(const TKRTParserEx& document) {
  if (document.SectionCount() == 0) return;
  UnloadGlobalDeclarations();
  LoadGlobalConstants(*document.GetSection(0));
  if (document.SectionCount() > 1) LoadGlobalVariablesAndTypes(*document.GetSection(1));
  // A missing third section is passed as null, which still unloads the previous global code.
  LoadGlobalCode(document.SectionCount() > 2 ? document.GetSection(2) : nullptr);
  CollectRetiredCode();
}

// Takes the declarations out of name lookup but does not free them: compiled programs may still
// point at the symbols and the storage. Everything moves into a Retired set that
// CollectRetiredCode frees later.
void TXDMScript::UnloadGlobalDeclarations() {
  Retired r;
  // Recorded before NewGeneration raises the number. With generation_ at 5 the set is tagged 5 and
  // later programs are tagged 6, so only programs of 5 or earlier hold the set back.
  r.generation = generation_;
  for (auto it = GlobalVariables.rbegin(); it != GlobalVariables.rend(); ++it) {
    RemoveVariable(*it);
    r.symbols.emplace_back(*it);
  }
  for (auto it = GlobalTypes.rbegin(); it != GlobalTypes.rend(); ++it) {
    RemoveType(*it);
    r.symbols.emplace_back(*it);
  }
  for (auto it = GlobalConstants.rbegin(); it != GlobalConstants.rend(); ++it) {
    RemoveConstant(*it);
    r.symbols.emplace_back(*it);
  }
  // Freed newest first: reverse so that popping from the back frees the
  // variables, then the types (array types before their element types),
  // then the constants.
  std::reverse(r.symbols.begin(), r.symbols.end());
  r.blocks = std::move(globalBlocks_);
  globalBlocks_.clear();
  GlobalVariables.clear();
  GlobalTypes.clear();
  GlobalConstants.clear();
  if (!r.symbols.empty() || !r.blocks.empty()) retired_.push_back(std::move(r));
  // Runs even when nothing was retired, so that states compile again against the declarations
  // about to be loaded.
  NewGeneration();
}

// The storage is a plain array of words with no destructors for what lies in it, so String slots
// must be cleared by hand before the memory goes. Requires block.type to be alive. A second call
// on the same block does nothing, since memory is null by then.
void TXDMScript::FreeGlobalBlock(GlobalBlock& block) {
  if (block.memory && block.type) {
    // Release the Strings the storage holds.
    struct Walk {
      static void Release(TDSTypeBase* type, uint8_t* at) {
        switch (type->TypeKind) {
          case TDSTypeKind::String:
            TScriptStringSlot(at)->Clear();
            break;
          case TDSTypeKind::Array: {
            auto* a = static_cast<TDSTypeArray*>(type);
            if (!a->ElementType) break;
            const int32_t step = a->ElementType->Size();
            // Both bounds are inclusive, so 0..2 visits three elements. The difference is taken in
            // 64 bits so that widely spaced bounds cannot overflow.
            for (int64_t i = 0; i <= int64_t(a->High) - a->Low; ++i) Release(a->ElementType, at + i * step);
            break;
          }
          case TDSTypeKind::Class:
            for (TDSBaseObject* field : static_cast<TDSTypeClass*>(type)->Variables)
              if (auto* v = dynamic_cast<TDSVariable*>(field); v && v->DataType && v->Indirection == 0)
                Release(v->DataType, at + v->Address);
            break;
          default:
            break;
        }
      }
    };
    Walk::Release(block.type, reinterpret_cast<uint8_t*>(block.memory.get()));
  }
  block.memory.reset();
}

// The first constant of a name wins: a later one, or one whose name is already known, is logged
// and skipped, and the loop goes on.
void TXDMScript::LoadGlobalConstants(const TKRTParserStruct& section) {
  for (const TKRTParserStruct* child : section.Children()) {
    const std::string& n = child->Name;
    const std::string v = child->HasValue() ? child->Value : std::string();
    if (FindConstant(n)) {
      LogError("already existed constant: " + n + "=" + v);
      continue;
    }
    TDSConstant* c = CreateConstantFromText(n + "=" + v);
    if (c)
      GlobalConstants.push_back(c);
    else
      LogError("failed to create constant: " + n + "=" + v);
  }
}

// An entry without children declares a variable whose value names its type; an entry with children
// declares a class with those members. Types are resolved on the spot, so a class must come before
// the variables and members that use it.
void TXDMScript::LoadGlobalVariablesAndTypes(const TKRTParserStruct& section) {
  for (const TKRTParserStruct* child : section.Children()) {
    const std::string& n = child->Name;
    if (child->ChildCount() == 0) {
      if (FindVariable(n)) {
        LogError("already existed variable: " + n);
        continue;
      }
      TDSTypeBase* type = ResolveDeclaredType(child->HasValue() ? child->Value : std::string(), nullptr);
      if (!type) continue;
      // The type is sealed before its Size is read, because both the limit and the allocation
      // below depend on that size.
      type->Seal();
      if (type->Size() > kMaxGlobalVariableBytes) {
        LogError("failed to create variable: " + n);
        continue;
      }
      // Rounds up to whole 8-byte words, which also aligns the storage to 8 bytes: 9 bytes take 2
      // words, and a type of size 0 still gets 1 so that the variable has an address.
      const size_t words = (size_t(std::max(type->Size(), 1)) + 7) / 8;
      GlobalBlock block{type, std::make_unique<uint64_t[]>(words)};  // zero-filled
      // The variable keeps the raw address of the block. Moving the block into globalBlocks_ later
      // moves only the owning pointer, so that address stays valid. If creation fails, the block
      // frees itself at the end of this pass.
      TDSVariable* v = CreateHostVariable(n, type, block.memory.get());
      if (!v) {
        LogError("failed to create variable: " + n);
        continue;
      }
      GlobalVariables.push_back(v);
      globalBlocks_.push_back(std::move(block));
      continue;
    }
    // A name that is already a type is skipped along with all its members, without a log entry.
    if (FindType(n)) continue;
    TDSTypeClass* cls = CreateClassType(n, kDefaultClassAlignment);
    if (!cls) {
      LogError("failed to create class: " + n);
      continue;
    }
    GlobalTypes.push_back(cls);
    for (const TKRTParserStruct* member : child->Children()) {
      const std::string& m = member->Name;
      // Resolving with cls as the scope puts array types needed by a member into the class. A
      // member that fails is logged and left out, while the class keeps the others.
      TDSTypeBase* type = ResolveDeclaredType(member->HasValue() ? member->Value : std::string(), cls);
      if (!type) {
        LogError("failed to create member of class: " + n + "::" + m);
      } else if (cls->FindVariable(m)) {
        LogError("already existed member of class: " + n + "::" + m);
      } else if (!cls->AddVariable(m, dsfPublic | dsfHostMade, 0, 0, 0, type)) {
        LogError("failed to create member of class: " + n + "::" + m);
      }
    }
    // Sealed only after the last member has been added; each member's own problems have been
    // logged by then.
    cls->Seal();
  }
}

// ---------------------------------------------------------------------------
// Global code

void TXDMScript::UnloadGlobalCode() {
  // Withdraws the exported symbols, newest first, and retires the program instead of destroying
  // it, because state programs may still refer to its routines and variables. LoadGlobalCode also
  // uses this to back out of a failed run, when nothing has been exported yet.
  if (GlobalProgram) {
    for (auto it = globalExports_.rbegin(); it != globalExports_.rend(); ++it) {
      // globalExports_ mixes variables, types, constants and routines without noting the kind, so
      // each entry goes through all four removals.
      TDSBaseObject* s = *it;
      RemoveVariable(s);
      RemoveType(s);
      RemoveConstant(s);
      RemoveFunction(s);
    }
    Retired r;
    r.generation = generation_;
    r.program = std::move(GlobalProgram);
    retired_.push_back(std::move(r));
    NewGeneration();
  }
  globalExports_.clear();
  GlobalCode.clear();
  GlobalFiles.Clear();
  ProtectedNames.Clear();
  PrivateNames.Clear();
}

namespace {

// Whether a block (or one inside it) has a named variable in the frame.
bool FrameVariablesNamed(const TDSProgramBlock* block) {
  // Looks through nested blocks as well. Temporaries and variables flagged global do not count; a
  // null block has none.
  if (!block) return false;
  for (int i = 0; i < block->VariableCount(); ++i) {
    const TDSVariable* v = block->GetVariable(i);
    if (!v->HasFlag(dsfTemporary) && !v->HasFlag(dsfGlobal)) return true;
  }
  for (int i = 0; i < block->BlockCount(); ++i)
    if (FrameVariablesNamed(block->GetBlock(i))) return true;
  return false;
}

}  // namespace

void TXDMScript::LoadGlobalCode(const TKRTParserStruct* node) {
  // Comes before the null check, so a null node means "no global code" and not "keep the old
  // code".
  UnloadGlobalCode();
  if (!node) return;
  std::string code = node->ReadText("code", "", true);
  if (const TKRTParserStruct* files = node->FindPath("files")) {
    for (const TKRTParserStruct* child : files->Children()) {
      std::string fileName = child->HasValue() ? child->Value : std::string();
      // The name is listed even when the file cannot be opened; in that case only a line break is
      // added to the code. The inline code and all files are compiled as one program, in list
      // order.
      GlobalFiles.Add(fileName);
      std::string text;
      std::string safe = ScriptSafeFileName(fileName);
      if (!safe.empty() && FileStreamExists(safe))
        if (auto stream = CreateFileStream(safe)) {
          text.resize(size_t(stream->Size()));
          if (!text.empty()) stream->ReadBuffer(text.data(), int64_t(text.size()));
        }
      code += "\r\n" + text;
    }
  }
  auto readNames = [node](const char* key, TStringList& names) {
    if (const TKRTParserStruct* list = node->FindPath(key))
      for (const TKRTParserStruct* child : list->Children()) names.Add(child->HasValue() ? child->Value : "");
  };
  // Both lists must be filled before the export step, which asks IsProtectedName. UnloadGlobalCode
  // has emptied them, so names from an earlier load do not linger.
  readNames("protected", ProtectedNames);
  readNames("private", PrivateNames);
  GlobalCode = code;
  if (TrimBlanks(code).empty()) return;
  GlobalProgram = CompileKeepingVariables(code, 128);
  if (!GlobalProgram) return;
  // Taken before the run so that it reflects the compile, whatever the run does to ErrorFlag. A
  // program that came out despite errors is still run and exported, and the error is logged
  // afterwards.
  const bool failed = ErrorFlag != 0;
  if (!RunLimited(*GlobalProgram, "global program", GlobalFileName)) {
    // A run that never ended (or faulted) leaves its routines and values
    // half made: the game goes on without the global code.
    UnloadGlobalCode();
    return;
  }
  if (failed) LogError("Compile script error: global");
  // Export what the states may use: its constants, record types, its
  // variables (kept in the program's own storage, so the states and its
  // routines share them after the run) and its routines.
  TDSProgram* p = GlobalProgram.get();
  // Protected names stay inside the global program. The loops below also skip any name FindLocal
  // already knows, so a declared global takes precedence over one of the same name in the code.
  auto exportable = [&](TDSBaseObject* s) { return s && !IsProtectedName(s->Name); };
  p->ForEachKeptVariable([&](TDSVariable* v) {
    if (exportable(v) && !v->HasFlag(dsfTemporary) && !FindLocal(v->Name)) {
      AddVariable(v);
      globalExports_.push_back(v);
    }
  });
  for (TDSBaseObject* c : p->Constants)
    if (exportable(c) && !c->HasFlag(dsfTemporary) && !FindLocal(c->Name)) {
      AddConstant(c);
      globalExports_.push_back(c);
    }
  // Only class types are exported; an array type declared in the code is not.
  for (TDSBaseObject* t : p->Types)
    if (exportable(t) && dynamic_cast<TDSTypeClass*>(t) && !FindLocal(t->Name)) {
      AddType(t);
      globalExports_.push_back(t);
    }
  // A routine reaches no frame of the program's run: the program keeps
  // none of its own but compiler temporaries, which no routine sees.
  const bool frameVariables = FrameVariablesNamed(p->RootBlock);
  if (frameVariables && p->GetFunctionCount() > 0)
    LogError("global code: routines that may use the global program's frame are not exported");
  // All or nothing: a single named frame variable holds back every routine, while the variables,
  // constants and types exported above remain available.
  if (!frameVariables)
    for (TDSBaseObject* f : p->Functions)
      if (exportable(f) && !FindLocal(f->Name)) {
        AddFunction(f);
        globalExports_.push_back(f);
      }
}

// ---------------------------------------------------------------------------
// Value transfer

namespace {

// One value of a type at a memory place, moved to and from text.
struct TValueRef {
  TDSTypeBase* type;
  // Borrowed, not owned. It may lie at any offset inside a record, so the numeric readers and
  // writers go through memcpy and need no alignment.
  uint8_t* at;
};

// Sizes other than 1 and 2 are read as 4 bytes. The 64-bit result holds both signed and unsigned
// values: byte 0xFF gives -1 when signed and 255 when unsigned, and four 0xFF bytes unsigned give
// 4294967295.
int64_t ReadIntegerAt(const TValueRef& v) {
  switch (v.type->Size()) {
    case 1:
      return v.type->Signed ? int64_t(int8_t(*v.at)) : int64_t(*v.at);
    case 2: {
      uint16_t x;
      std::memcpy(&x, v.at, 2);
      return v.type->Signed ? int64_t(int16_t(x)) : int64_t(x);
    }
    default: {
      uint32_t x;
      std::memcpy(&x, v.at, 4);
      return v.type->Signed ? int64_t(int32_t(x)) : int64_t(x);
    }
  }
}

// Stores the low bytes of the value and drops the rest: 300 into one byte leaves 44. Copying from
// the start of x relies on little-endian order.
void WriteIntegerAt(const TValueRef& v, int64_t value) {
  const uint32_t x = uint32_t(value);
  std::memcpy(v.at, &x, size_t(std::clamp(v.type->Size(), 1, 4)));
}

long double ReadFloatAt(const TValueRef& v) {
  switch (v.type->Size()) {
    case 8: {
      double d;
      std::memcpy(&d, v.at, 8);
      return d;
    }
    case 10: {
      // Only 10 bytes are stored, while a long double may take up more; it is zeroed first so that
      // the remaining bytes are defined. This relies on long double having the 80-bit extended
      // format.
      long double e = 0;
      std::memcpy(&e, v.at, 10);
      return e;
    }
    default: {
      float f;
      std::memcpy(&f, v.at, 4);
      return f;
    }
  }
}

void WriteFloatAt(const TValueRef& v, long double value) {
  switch (v.type->Size()) {
    case 8: {
      double d = double(value);
      std::memcpy(v.at, &d, 8);
      break;
    }
    case 10:
      // Writes exactly 10 bytes, not sizeof(long double), so that the field behind it in a record
      // is not overwritten.
      std::memcpy(v.at, &value, 10);
      break;
    default: {
      float f = float(value);
      std::memcpy(v.at, &f, 4);
    }
  }
}

std::string FloatText(const TValueRef& v) {
  // A single is written with the digits a single holds.
  if (v.type->Size() == 4) {
    char buffer[32];
    float f;
    std::memcpy(&f, v.at, 4);
    // Gives the shortest text that reads back as the same float: 0.1 is written as "0.1", where
    // widening it first would bring out digits such as 0.100000001.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
  }
  return FloatToText(ReadFloatAt(v));
}

bool NumberText(std::string_view text, long double& out) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return false;
  // TextToFloatDef reports failure only by returning the default it was given, so an unlikely
  // number serves as the failure mark. On failure out is left unchanged.
  const long double sentinel = -1.5e300L;
  long double value = TextToFloatDef(t, sentinel);
  if (value == sentinel) return false;
  out = value;
  return true;
}

// The first field with the name decides: if it is not a variable, the result is null and the
// search does not go on.
TDSVariable* MemberOf(TDSTypeClass* cls, std::string_view name) {
  for (TDSBaseObject* field : cls->Variables)
    if (SameText(field->Name, name)) return dynamic_cast<TDSVariable*>(field);
  return nullptr;
}

void WriteValueToNode(const TValueRef& v, TKRTParserStruct* node, bool expandArrays) {
  switch (v.type->TypeKind) {
    case TDSTypeKind::Integer:
      node->Value = std::to_string(ReadIntegerAt(v));
      break;
    case TDSTypeKind::Float:
      node->Value = FloatText(v);
      break;
    case TDSTypeKind::String:
      node->Value = TScriptStringSlot::Peek(v.at).str();
      break;
    case TDSTypeKind::Boolean:
      node->Value = *v.at ? "True" : "False";
      break;
    case TDSTypeKind::Array: {
      auto* a = static_cast<TDSTypeArray*>(v.type);
      // Without expandArrays an array leaves only its type description in the node and no
      // elements, so reading that node back changes nothing in the array.
      if (!expandArrays || !a->ElementType) {
        node->Value = a->Describe();
        break;
      }
      const int32_t step = a->ElementType->Size();
      // Elements are written in index order, and ReadValueFromNode takes them back by position,
      // not by name.
      for (int64_t i = 0; i <= int64_t(a->High) - a->Low; ++i)
        WriteValueToNode({a->ElementType, v.at + i * step}, node->ForcePath("*"), expandArrays);
      break;
    }
    case TDSTypeKind::Class:
      for (TDSBaseObject* field : static_cast<TDSTypeClass*>(v.type)->Variables)
        if (auto* m = dynamic_cast<TDSVariable*>(field); m && m->DataType && m->Indirection == 0)
          WriteValueToNode({m->DataType, v.at + m->Address}, node->ForcePath(m->Name), expandArrays);
      break;
    default:
      break;
  }
}

// The counterpart of WriteValueToNode. Array elements and class members for which the node has no
// child keep their present values, so a partial node updates only part of a variable.
void ReadValueFromNode(const TValueRef& v, const TKRTParserStruct* node) {
  switch (v.type->TypeKind) {
    case TDSTypeKind::Integer:
      WriteIntegerAt(v, node->GetValueAsInteger());
      break;
    case TDSTypeKind::Float:
      WriteFloatAt(v, node->GetValueAsSingle());
      break;
    case TDSTypeKind::String:
      *TScriptStringSlot(v.at) = TScriptString(node->HasValue() ? node->Value : std::string());
      break;
    case TDSTypeKind::Boolean: {
      // "-1" is how the stack form stores true: read it as true here too.
      const std::string& t = node->Value;
      *v.at = (t == "1" || t == "-1" || SameText(t, "true")) ? 1 : 0;
      break;
    }
    case TDSTypeKind::Array: {
      auto* a = static_cast<TDSTypeArray*>(v.type);
      if (!a->ElementType) break;
      const int64_t count = int64_t(a->High) - a->Low + 1;
      const int32_t step = a->ElementType->Size();
      // Stops at the shorter of the two: with 3 elements, 5 children fill three and ignore two,
      // while 2 children leave the third element as it was.
      for (int64_t i = 0; i < count && i < node->ChildCount(); ++i)
        ReadValueFromNode({a->ElementType, v.at + i * step}, node->GetChild(int(i)));
      break;
    }
    case TDSTypeKind::Class:
      // Driven by the node's children, so their order does not matter and a name the class lacks
      // is ignored.
      for (const TKRTParserStruct* child : node->Children())
        if (TDSVariable* m = MemberOf(static_cast<TDSTypeClass*>(v.type), child->Name);
            m && m->DataType && m->Indirection == 0)
          ReadValueFromNode({m->DataType, v.at + m->Address}, child);
      break;
    default:
      break;
  }
}

// The stack form of simple values; false for kinds that are not transferred.
bool StackText(const TValueRef& v, std::string& out) {
  switch (v.type->TypeKind) {
    case TDSTypeKind::Integer:
      out = std::to_string(ReadIntegerAt(v));
      return true;
    case TDSTypeKind::Float:
      out = FloatText(v);
      return true;
    case TDSTypeKind::String:
      out = TScriptStringSlot::Peek(v.at).str();
      return true;
    case TDSTypeKind::Boolean:
      // True is "-1" in the stack form but "True" in the node form; both readers accept either
      // spelling.
      out = *v.at ? "-1" : "0";
      return true;
    default:
      return false;
  }
}

// Text that cannot be read as the variable's type leaves the old value in place: "abc" or "3.5"
// does not change an integer. Arrays and classes are ignored, matching StackText.
void FromStackText(const TValueRef& v, const std::string& t) {
  switch (v.type->TypeKind) {
    case TDSTypeKind::Integer: {
      int32_t x = 0;
      if (ParseInt(TrimBlanks(t), x)) WriteIntegerAt(v, x);
      break;
    }
    case TDSTypeKind::Float: {
      long double x = 0;
      if (NumberText(t, x)) WriteFloatAt(v, x);
      break;
    }
    case TDSTypeKind::String:
      *TScriptStringSlot(v.at) = TScriptString(t);
      break;
    case TDSTypeKind::Boolean: {
      long double x = 0;
      // Numbers are tried first and any value other than 0 is true, so "-1" and "1" both work;
      // then the words true and false. Other text changes nothing.
      if (NumberText(t, x))
        *v.at = x != 0 ? 1 : 0;
      else if (SameText(TrimBlanks(t), "true"))
        *v.at = 1;
      else if (SameText(TrimBlanks(t), "false"))
        *v.at = 0;
      break;
    }
    default:
      break;
  }
}

}  // namespace

namespace {

// The storage of a host variable of the unit, none without an address.
uint8_t* StorageOf(const TDSVariable* v) {
  // Here Address is a real memory address. For a class member it is an offset within the record,
  // so members must be reached by adding it to the record's storage and not through this function.
  return v && v->HasFlag(dsfAddressSet) && v->Address ? reinterpret_cast<uint8_t*>(uintptr_t(v->Address)) : nullptr;
}

}  // namespace

void TXDMScript::GlobalVariablesSaveToParser(TKRTParserStruct* node, const std::string& justKey, bool addChild,
                                             bool excludePrivate, bool expandArrays) {
  if (!node) return;
  for (int i = 0; i < VariableCount(); ++i) {
    TDSVariable* v = GetVariable(i);
    uint8_t* at = StorageOf(v);
    if (!at || !v->DataType) continue;
    if (excludePrivate && IsPrivateName(v->Name)) continue;
    if (!justKey.empty() && !SameText(v->Name, justKey)) continue;
    // Without addChild every selected value goes to node itself, where a later simple value
    // replaces an earlier one, so that form suits a call with justKey naming a single variable.
    TKRTParserStruct* target = addChild ? node->ForcePath(v->Name) : node;
    WriteValueToNode({v->DataType, at}, target, expandArrays);
  }
}

void TXDMScript::GlobalVariablesLoadFromParser(const TKRTParserStruct* node, const std::string& justKey, bool findKey,
                                               bool excludePrivate) {
  if (!node) return;
  auto readInto = [&](const std::string& name, const TKRTParserStruct* from) {
    if (!from || (excludePrivate && IsPrivateName(name))) return;
    // Names that match no variable with storage are passed over, so a node may hold entries the
    // current declarations no longer have.
    auto* v = dynamic_cast<TDSVariable*>(Variables.FindName(name, skVariable));
    if (uint8_t* at = StorageOf(v); at && v->DataType) ReadValueFromNode({v->DataType, at}, from);
  };
  if (!justKey.empty()) {
    // With findKey the value is in a child of that name and a missing child changes nothing;
    // without it, node itself holds the value.
    readInto(justKey, findKey ? node->FindPath(justKey) : node);
    return;
  }
  for (const TKRTParserStruct* child : node->Children()) readInto(child->Name, child);
}

void TXDMScript::GlobalVariablesSaveToStack(TXStateMachineStack& stack, const std::string& recordName,
                                            const std::string& name) {
  // Three steps must succeed for a record: the name is found, its type is a class, and it has
  // storage. An empty recordName selects the global variables themselves instead of the members of
  // one.
  auto* record = recordName.empty() ? nullptr : dynamic_cast<TDSVariable*>(Variables.FindName(recordName, skVariable));
  auto* cls = record ? dynamic_cast<TDSTypeClass*>(record->DataType) : nullptr;
  uint8_t* recordAt = cls ? StorageOf(record) : nullptr;
  // A record name that names no global record: nothing to write.
  if (!recordName.empty() && !recordAt) return;
  auto store = [&](TDSVariable* v, uint8_t* at) {
    if (!v || !at || !v->DataType || v->Indirection != 0) return;
    if (!name.empty() && !SameText(v->Name, name)) return;
    std::string text;
    // Arrays and nested records have no stack form and are skipped. A member is stored under its
    // own name without the record's, so members of two records with equal names share one stack
    // entry.
    if (StackText({v->DataType, at}, text)) stack.SetValueByName(v->Name, text);
  };
  if (recordAt) {
    for (TDSBaseObject* field : cls->Variables)
      if (auto* m = dynamic_cast<TDSVariable*>(field)) store(m, recordAt + m->Address);
    return;
  }
  for (int i = 0; i < VariableCount(); ++i) store(GetVariable(i), StorageOf(GetVariable(i)));
}

void TXDMScript::GlobalVariablesLoadFromStack(const TXStateMachineStack& stack, const std::string& recordName,
                                              const std::string& name) {
  // Resolves the record in the same way as GlobalVariablesSaveToStack, so both directions accept
  // the same record names.
  auto* record = recordName.empty() ? nullptr : dynamic_cast<TDSVariable*>(Variables.FindName(recordName, skVariable));
  auto* cls = record ? dynamic_cast<TDSTypeClass*>(record->DataType) : nullptr;
  uint8_t* recordAt = cls ? StorageOf(record) : nullptr;
  // A record name that names no global record: nothing to set.
  if (!recordName.empty() && !recordAt) return;
  auto load = [&](const TXStateMachineStackItem& item) {
    TDSVariable* v = nullptr;
    uint8_t* at = nullptr;
    if (recordAt) {
      // Each stack item is looked up by name among the members or the globals; an item without a
      // match is ignored, and a variable without an item keeps its value.
      v = MemberOf(cls, item.Name);
      if (v) at = recordAt + v->Address;
    } else {
      v = dynamic_cast<TDSVariable*>(Variables.FindName(item.Name, skVariable));
      at = StorageOf(v);
    }
    if (v && at && v->DataType && v->Indirection == 0) FromStackText({v->DataType, at}, item.Value);
  };
  if (!name.empty()) {
    // A name that is not on the stack gives a negative index and leaves the variable unchanged.
    int index = stack.IndexOfName(name);
    if (index >= 0) load(stack.Items[size_t(index)]);
    return;
  }
  for (const TXStateMachineStackItem& item : stack.Items) load(item);
}

}  // namespace engine
