// The code generator driven by the parser: scopes and command lists, labels,
// variables and temporaries, calls, the lifetime pass and the frame linker.
// Operators are in operators.cpp.
//
// Sections: messages | scope control | blocks and labels | variables |
//           calls | lifetime pass | frame linker
#include "script/compiler/compiler.h"
#include "script/compiler/parser_internal.h"

#include <climits>
#include <functional>
#include <unordered_map>

#include "base/classes/classes.h"

#include "script/symbols/scriptstring.h"
#include "script/x86/x86encoder.h"

namespace engine {

namespace {

// Class, String and array results are written through a hidden pointer.
bool HiddenResult(const TDSTypeBase* t) {
  return t &&
         (t->TypeKind == TDSTypeKind::Class || t->TypeKind == TDSTypeKind::String || t->TypeKind == TDSTypeKind::Array);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TDSCompiler::TDSCompiler(TDSBaseObject* owner, uint16_t flags) : TDSBaseObject("", owner, flags), CompileFlags(flags) {}

TDSCompiler::~TDSCompiler() { Reset(); }

// Hands its argument straight back, so an emitting call can be wrapped in it and a failure
// reported on the way.
bool TDSCompiler::Emitted(bool ok) {
  if (!ok) Error(kInternal + "Unknown error category", "", "");
  return ok;
}

// ---------------------------------------------------------------------------
// Scope control

TDSCompileInfo* TDSCompiler::CurrentInfo() const {
  TDSTypeCompileBase* t = CurrentTarget();
  return t ? t->CompileInfo : nullptr;
}

// Ties a new scope to its compile record and its linker program, then makes that program the place
// where commands go. For a TDSProgram it also opens the outermost scope at once, because
// InsertLifetimeCode refuses a list that doesn't start with ckScopeOpen.
bool TDSCompiler::BeginCompile(TDSTypeCompileBase* scope, TDSSourceText sourceText) {
  if (!scope) return false;
  auto info = std::make_unique<TDSCompileInfo>();
  info->Scope = scope;
  if (!scope->BeginCompile(info.get(), std::move(sourceText))) return false;
  TX64_LinkerProg* prog = linker_.AddProgram(scope);
  if (!prog) {
    // The scope was given a raw pointer to info, which is freed on this return, so the scope has
    // to be ended first.
    scope->EndCompile();
    return false;
  }
  info->Prog = prog;
  CurrentProg = prog;
  Commands = prog;
  // infos_ owns the record until Reset. Moving the unique_ptr leaves the record where it is, so
  // the pointer given to the scope stays valid.
  infos_.push_back(std::move(info));
  if (auto* p = dynamic_cast<TDSProgram*>(scope)) {
    if (!OpenScope() || !Commands->DebugEnterHook(p, Debug())) {
      Error(kInternal + "Unknown error category", "", "");
      return false;
    }
  }
  return true;
}

TDSProgram* TDSCompiler::BeginFunction(const std::string& name, TDSTypeBase* resultType, uint8_t functionKind) {
  TDSCompileInfo* info = CurrentInfo();
  TDSTypeCompileBase* target = CurrentTarget();
  // With a call still open, Commands points at an argument list and not at the program, so a
  // nested function can't start there.
  if (!info || !target || !info->Calls.empty()) return nullptr;
  auto* f = dynamic_cast<TDSProgram*>(target->CreateNestedFunction(name, resultType, functionKind));
  if (!f) return nullptr;
  if (!BeginCompile(f, target->SourceText)) return nullptr;
  return f;
}

bool TDSCompiler::EndFunction() {
  TDSCompileInfo* info = CurrentInfo();
  // Needs a parent program to go back to; the outermost program is ended by Finish instead.
  if (!info || !info->Calls.empty() || !CurrentProg || !CurrentProg->Parent) {
    Error(kInternal + "Unknown error category", "", "");
    return false;
  }
  // The exit comes before the scope closes. The lifetime pass must meet the return marker while
  // the function's locals still count as live, or it would put no destructions before it.
  if (!EmitExit() || !CloseScope()) return false;
  CurrentProg = linker_.ReturnToParent(CurrentProg->Program);
  Commands = CurrentProg;
  return true;
}

// For a nested program this only ends it and returns to the parent. For the outermost one it runs
// the whole back end: lifetime code for every program, then the end of every scope, then the link.
bool TDSCompiler::Finish() {
  TDSCompileInfo* info = CurrentInfo();
  if (!info || !info->Calls.empty()) {
    Error(kInternal + "Unknown error category", "", "");
    return false;
  }
  if (CurrentProgram() && (!EmitExit() || !CloseScope())) {
    Error(kInternal + "Unknown error category", "", "");
    return false;
  }
  if (CurrentProg && CurrentProg->Parent) {
    CurrentProg = linker_.ReturnToParent(CurrentProg->Program);
    Commands = CurrentProg;
    return true;
  }
  // Nested functions are rewritten here too, not when they end; their lists wait in the linker
  // until the outermost program is done.
  for (int i = 0; i < linker_.Count(); ++i) {
    bool ok = InsertLifetimeCode(*linker_.Get(i));
    if (!ok) {
      Error("Linking error: Post compilation error", "", "");
      return false;
    }
  }
  for (int i = 0; i < linker_.Count(); ++i) linker_.Get(i)->Program->EndCompile();
  CurrentProg = nullptr;
  Commands = nullptr;
  if (!Link()) {
    Error("Linking error: Linking error", "", "");
    return false;
  }
  return true;
}

// Scopes are ended before infos_ is cleared, since they were given raw pointers into it. After a
// Finish that got as far as ending them, EndCompile may be called here a second time.
void TDSCompiler::Reset() {
  for (int i = 0; i < linker_.Count(); ++i)
    if (linker_.Get(i)->Program) linker_.Get(i)->Program->EndCompile();
  CurrentProg = nullptr;
  Commands = nullptr;
  Result = nullptr;
  linker_.Clear();
  infos_.clear();
  labels_.clear();
  concat_ = {};
  freshValues_.clear();
}

// ---------------------------------------------------------------------------
// Blocks, labels, statements

bool TDSCompiler::OpenScope() {
  // Opens a scope in the command list and a block in the symbol table together. The true pushed to
  // ScopeBlocks tells CloseScope to close both.
  TDSProgram* p = CurrentProgram();
  TDSCompileInfo* info = CurrentInfo();
  if (!p || !Commands || !info || !Commands->OpenScope()) return false;
  p->OpenBlock();
  info->ScopeBlocks.push_back(true);
  return true;
}

// Opens a scope in the command list only. Variables declared inside still go to the enclosing
// symbol block, but the lifetime pass goes by command scopes and so destroys them when this one
// closes.
bool TDSCompiler::OpenExpressionScope() {
  TDSCompileInfo* info = CurrentInfo();
  if (!CurrentProgram() || !Commands || !info || !Commands->OpenScope()) return false;
  info->ScopeBlocks.push_back(false);
  return true;
}

bool TDSCompiler::CloseScope() {
  TDSProgram* p = CurrentProgram();
  TDSCompileInfo* info = CurrentInfo();
  if (!p || !Commands || !info || info->ScopeBlocks.empty() || !Commands->CloseScope()) return false;
  // False marks an expression scope, which opened no block; closing one here would end the
  // enclosing block too early.
  if (info->ScopeBlocks.back()) p->CloseBlock();
  info->ScopeBlocks.pop_back();
  return true;
}

// Commands refer to labels by raw pointer, so labels_ keeps each one alive until Reset. The
// lifetime pass also gets its trampoline labels here.
TDSLabel* TDSCompiler::NewLabel() {
  labels_.push_back(std::make_unique<TDSLabel>("", this, uint16_t(0x0288)));
  return labels_.back().get();
}

bool TDSCompiler::PlaceLabel(TDSLabel* label) {
  if (!CanEmit() || !label) return false;
  Result = nullptr;
  return Commands->DefineLabel(label);
}

bool TDSCompiler::Jump(TDSLabel* label) {
  if (!CanEmit() || !Commands->Jump(CurrentProgram(), label)) return false;
  Result = label;
  return true;
}

// Without debugging this emits nothing and still succeeds.
bool TDSCompiler::MarkStatement(bool explicitFlag, int32_t line, int32_t column) {
  if (!CanEmit()) return false;
  if (!Debug()) return true;
  return Commands->DebugStatementHook(CurrentProgram(), explicitFlag, line, column);
}

// Emits just a marker, and none if the list already ends with one, so an explicit exit right
// before EndFunction gives a single ckReturn. It is refused inside a call, where the marker would
// land in an argument list.
bool TDSCompiler::EmitExit() {
  TDSCompileInfo* info = CurrentInfo();
  if (!CanEmit() || !info) return false;
  if (!info->Calls.empty()) {
    Error(kInternal + "Can't exit", "", "");
    return false;
  }
  Result = nullptr;
  // The result is loaded and the leave hook called by the linker's epilogue,
  // after the lifetime pass has put the destructions before this marker.
  if (!Commands->Items.empty() && Commands->Items.back().Kind == ckReturn) return true;
  return Commands->EmitMarker(ckReturn);
}

// A name must differ from those of all enclosing loops, or a named break would be ambiguous;
// unnamed loops nest freely. The loop's scope is opened last and closed by PopLoop.
bool TDSCompiler::PushLoop(const std::string& name, TDSLabel* continueLabel, TDSLabel* breakLabel) {
  TDSCompileInfo* info = CurrentInfo();
  if (!info) return false;
  if (!name.empty())
    for (const auto& loop : info->Loops)
      if (SameText(loop.Name, name)) {
        Error(kSyntax + "Loop name redefinition", "", "");
        return false;
      }
  info->Loops.push_back({continueLabel, breakLabel, name});
  return OpenScope();
}

bool TDSCompiler::PopLoop() {
  TDSCompileInfo* info = CurrentInfo();
  if (!info || info->Loops.empty() || !CloseScope()) return false;
  info->Loops.pop_back();
  return true;
}

namespace {
// Searches from the innermost loop outwards, and an empty name takes the first one met. With loop
// "b" inside loop "a", "" finds b and "a" finds a. The pointer is good only until Loops changes.
const TDSCompileLoopInfo* FindLoop(const TDSCompileInfo* info, const std::string& name) {
  if (!info) return nullptr;
  for (auto it = info->Loops.rbegin(); it != info->Loops.rend(); ++it)
    if (name.empty() || SameText(it->Name, name)) return &*it;
  return nullptr;
}
}  // namespace

// Emits only the jump. Destroying the values of the scopes being left is added later by the
// lifetime pass, which knows the depth of the label.
bool TDSCompiler::BreakLoop(const std::string& name) {
  const TDSCompileLoopInfo* loop = FindLoop(CurrentInfo(), name);
  return loop && Jump(loop->BreakLabel);
}

bool TDSCompiler::ContinueLoop(const std::string& name) {
  const TDSCompileLoopInfo* loop = FindLoop(CurrentInfo(), name);
  return loop && Jump(loop->ContinueLabel);
}

// ---------------------------------------------------------------------------
// Variables and values

namespace {
// Bytes of frame a local takes: whole 8-byte slots.
int64_t SlotBytes(int32_t indirection, const TDSTypeBase* type) {
  // A pointer takes one slot, whatever the size of the type it leads to.
  if (indirection > 0) return kScriptPointerSize;
  int64_t size = type ? type->Size() : 0;
  // Rounds up to a whole slot: with 8-byte slots, size 12 gives (12 + 7) / 8 * 8 = 16, and size 0
  // stays 0.
  return (size + kScriptPointerSize - 1) / kScriptPointerSize * kScriptPointerSize;
}

// Counts a new local into the frame of the function being compiled; false
// when the frame would pass its bound (refused here, never made at run time).
bool ReserveFrame(TDSCompileInfo* info, int64_t bytes) {
  // bytes is checked alone before it is added, so the sum can't overflow. Nothing is given back
  // when a block closes, so the bound covers the locals of all blocks together, even those never
  // live at the same time.
  if (!info || bytes < 0 || bytes > kMaxFrameBytes || info->FrameBytes + bytes > kMaxFrameBytes) return false;
  info->FrameBytes += bytes;
  return true;
}
}  // namespace

TDSVariable* TDSCompiler::DeclareVariable(const std::string& name, uint16_t flags, int32_t column, int32_t line,
                                          int32_t indirection, TDSTypeBase* type) {
  TDSProgram* p = CurrentProgram();
  // A value of a class whose declaration has not ended has no layout yet.
  if (!CanEmit() || !p || !p->CurrentBlock || !type || (!type->Sealed() && indirection == 0)) return nullptr;
  // Kept variables count against the same bound as the frame's.
  if (type->Size() < 0 || !ReserveFrame(CurrentInfo(), SlotBytes(indirection, type))) return nullptr;
  // Only named, non-temporary variables of the main program are kept. The dsfGlobal flag they get
  // is what makes the lifetime pass leave them out of its destructions.
  const bool kept = KeepMainVariables && p == linker_.MainProgram && !name.empty() && !(flags & dsfTemporary);
  TDSVariable* v = p->CurrentBlock->AddVariable(name, uint16_t((flags & ~dsfParameter) | (kept ? dsfGlobal : 0)),
                                                column, line, indirection, type);
  if (!v) return nullptr;
  // This declaration command is where the lifetime pass later zeroes and constructs the variable,
  // and from where it counts it as live.
  if (!Commands->DeclareVariable(v)) {
    Error(kInternal + "Can't pass argument", "", "");
    return nullptr;
  }
  Result = v;
  return v;
}

// Unlike DeclareVariable, this emits no declaration, so the lifetime pass neither zeroes,
// constructs nor destroys the value. A type that needs any of that must go through
// DeclareVariable, as EndCall does. The running counter keeps the names distinct.
TDSVariable* TDSCompiler::NewTemporary(TDSTypeBase* type, TDSBaseObject* referenced) {
  TDSProgram* p = CurrentProgram();
  if (!p || !p->CurrentBlock || !type) return nullptr;
  if (!ReserveFrame(CurrentInfo(), SlotBytes(0, type))) return nullptr;
  std::string name =
      "@tmp" + std::to_string(++temporaryCount_) + "_" + std::to_string(p->CurrentBlock->VariableCount());
  uint16_t flags = referenced ? 0x0290 : 0x0280;
  TDSVariable* v = p->CurrentBlock->AddVariable(name, flags, -1, -1, 0, type);
  if (v) Result = v;
  return v;
}

TDSConstant* TDSCompiler::NewConstant(const TDSValue& value, TDSTypeBase* type) {
  TDSProgram* p = CurrentProgram();
  if (!p || !p->CurrentBlock || !type) return nullptr;
  TDSConstant* c = p->CurrentBlock->CreateConstant("", 0x0288, value, type);
  if (c) Result = c;
  return c;
}

// ---------------------------------------------------------------------------
// Calls

bool TDSCompiler::BeginCall(TDSFunction* function, TDSBaseObject* qualifier) {
  TDSCompileInfo* info = CurrentInfo();
  if (!function || !info || !CanEmit()) {
    Error(kInternal + "Unknown error category", "", "");
    return false;
  }
  auto call = std::make_unique<TDSCompilerFuncCall>();
  call->Function = function;
  // Code for each argument is collected in a list of its own, and Commands is switched to the
  // first. EndCall restores the outer list. For a call nested in an argument, that is the argument
  // list of the call around it.
  call->OuterCommands = Commands;
  // A script function's hidden result is its first parameter; the caller
  // passes it through Call, not as an argument.
  if (dynamic_cast<TDSProgram*>(function) && HiddenResult(function->ResultType)) call->NextParameter = 0;
  call->ArgumentLists.push_back(std::make_unique<TX64_Commands>());
  Commands = call->ArgumentLists.back().get();
  info->Calls.push_back(std::move(call));
  // A method takes its object as an ordinary first argument: the qualifier if it is a data symbol,
  // otherwise the self of the current scope. Its type must be exactly the owner of the method. The
  // parser's own arguments start after it.
  if (function->HasFlag(dsfMethod) && function->Level() == 0) {
    TDSBaseObject* self = IsDataSymbol(qualifier) ? qualifier : CurrentTarget()->FindVariable("self");
    if (!IsDataSymbol(self) || static_cast<TDSBaseDataObject*>(self)->DataType != function->Owner) {
      Error(kSyntax + "Invalid self", "", "");
      return false;
    }
    return PassArgument(self);
  }
  return true;
}

TDSVariable* TDSCompiler::CurrentParameter() const {
  TDSCompileInfo* info = CurrentInfo();
  if (!info || info->Calls.empty()) return nullptr;
  const TDSCompilerFuncCall& call = *info->Calls.back();
  // NextParameter is the index of the parameter last dealt with, so the one awaited is one
  // further: -1 gives parameter 0, and the 0 set by BeginCall for a hidden result gives parameter
  // 1.
  return call.Function->GetParameter(call.NextParameter + 1);
}

// Checks the argument against the awaited parameter, pushes it into the current list and moves on
// to a fresh list for the next one. The argument's code must already be in Commands when this is
// called.
bool TDSCompiler::PassArgument(TDSBaseObject* argument) {
  TDSCompileInfo* info = CurrentInfo();
  if (!info || info->Calls.empty()) {
    Error(kInternal + "Invalid function call", "", "");
    return false;
  }
  TDSCompilerFuncCall& call = *info->Calls.back();
  TDSVariable* parameter = CurrentParameter();
  if (!IsDataSymbol(argument) || !parameter || !Commands) {
    Error(kSyntax + "Invalid argument", "", "");
    return false;
  }
  auto* arg = static_cast<TDSBaseDataObject*>(argument);
  TDSTypeBase* ptype = parameter->DataType;
  bool byRef = parameter->HasFlag(dsfByRef);
  if (!ptype || !ptype->IsCompatible(arg->DataType) || (IsFloatData(arg) && !IsFloatType(ptype)) ||
      (!byRef && !ptype->Sealed())) {
    Error(kSyntax + "Invalid type", "", "");
    return false;
  }
  if (byRef) {
    // The object of a method may be passed by reference even if it is a temporary or not a
    // variable. Other temporaries qualify only if they are references themselves.
    bool implicitSelf = call.NextParameter == -1 && call.Function->HasFlag(dsfMethod);
    bool referenceTemp = arg->HasFlag(dsfTemporary) && arg->HasFlag(dsfByRef) && IsVariableSymbol(arg);
    if (!implicitSelf && (!IsVariableSymbol(arg) || (arg->HasFlag(dsfTemporary) && !referenceTemp))) {
      Error(kSyntax + "Can't pass argument, variable expected", "", "");
      return false;
    }
    // The callee could write through the reference, so a read-only argument needs a parameter that
    // is read-only as well.
    if (arg->HasFlag(dsfReadOnly) && !parameter->HasFlag(dsfReadOnly)) {
      Error(kSyntax + "Read only", "", "");
      return false;
    }
    // Compatible types are enough for a value but not for a reference, where no converted copy
    // stands between caller and callee.
    if (arg->DataType != ptype) {
      Error(kSyntax + "Invalid type", "", "");
      return false;
    }
  }
  const bool native = !dynamic_cast<TDSProgram*>(call.Function);
  if (!Commands->PushArgument(CurrentProgram(), arg, byRef, ptype, native)) {
    Error(kInternal + "Can't pass argument", "", "");
    return false;
  }
  ++call.NextParameter;
  if (call.Function->GetParameter(call.NextParameter + 1)) {
    call.ArgumentLists.push_back(std::make_unique<TX64_Commands>());
    Commands = call.ArgumentLists.back().get();
  } else {
    // After the last parameter there is no list to emit into until EndCall puts the outer one
    // back.
    Commands = nullptr;
  }
  return true;
}

bool TDSCompiler::EndCall() {
  TDSCompileInfo* info = CurrentInfo();
  if (!info || info->Calls.empty()) {
    Error(kInternal + "Invalid function call", "", "");
    return false;
  }
  std::unique_ptr<TDSCompilerFuncCall> call = std::move(info->Calls.back());
  info->Calls.pop_back();
  // Restored before the argument check, so that even a failed call leaves Commands on the outer
  // list.
  Commands = call->OuterCommands;
  if (call->Function->GetParameter(call->NextParameter + 1)) {
    Error(kSyntax + "Not enough arguments", "", "");
    return false;
  }
  // Right to left: each list evaluates and pushes its own argument.
  for (auto it = call->ArgumentLists.rbegin(); it != call->ArgumentLists.rend(); ++it) Commands->AppendList(**it);
  Result = nullptr;
  TDSVariable* result = nullptr;
  if (TDSTypeBase* rt = call->Function->ResultType) {
    // A result that needs construction or destruction, or is a class, is declared like a variable
    // so that the lifetime pass takes care of it; any other gets a plain temporary. Both are made
    // before the call is emitted, because the call is told where its result goes.
    bool managed = TypeNeedsDestruction(rt) || TypeNeedsConstruction(rt) || rt->TypeKind == TDSTypeKind::Class;
    result = managed ? DeclareVariable("", 0x4280, -1, -1, 0, rt) : NewTemporary(rt);
    if (!result) {
      Error(kInternal + "Unknown error category", "", "");
      return false;
    }
    if (managed) freshValues_.insert(result);
  }
  if (!Commands->Call(CurrentProgram(), call->Function, result)) {
    Error(kInternal + "Unknown error category", "", "");
    return false;
  }
  Result = result;
  return true;
}

// ---------------------------------------------------------------------------
// Lifetime pass

// Construction and destruction of each value: records.cpp.

bool TDSCompiler::InsertLifetimeCode(TX64_LinkerProg& prog) {
  // Copies the list once from front to back, keeping a stack of the values alive at each point.
  // Construction is added after each declaration, and destruction before each way out of a scope:
  // its close, a jump or a return. The program's list is replaced only on success.
  TX64_CommandsArray& in = prog.Items;
  if (in.empty()) return true;
  auto* program = dynamic_cast<TDSProgram*>(prog.Program);
  if (!program || in.front().Kind != ckScopeOpen) return false;
  // The passes emit through the program being finished.
  TX64_LinkerProg* saved = CurrentProg;
  CurrentProg = &prog;

  // Depth of every label placed in this list (the outermost scope is 0).
  std::unordered_map<const TDSBaseObject*, int> labelDepth;
  {
    // Depths are gathered in a pass of their own because a forward jump needs the depth of a label
    // the main loop hasn't reached yet. Starting at -1 makes the first scope 0.
    int depth = -1;
    for (const TX64_Command& c : in) {
      if (c.Kind == ckScopeOpen) ++depth;
      if (c.Kind == ckScopeClose) --depth;
      if (c.Kind == ckLabel) labelDepth[c.A.Symbol] = depth;
    }
  }
  std::unordered_map<const TDSBaseObject*, size_t> placedAt;  // label -> output index
  struct Live {
    TDSVariable* Var;
    size_t Index;
    int Depth;
  };
  // Depths never decrease from front to back, so walking it backwards meets the innermost and
  // latest values first.
  std::vector<Live> live;
  TX64_Commands out;
  out.Reserve(in.size() + in.size() / 4 + 16);
  // The outermost open is copied here, which is why the main loop starts at command 1 with depth
  // 0.
  out.Items.push_back(in.front());
  int depth = 0;
  bool ok = true;
  // Parameters passed by value arrive as bitwise copies that borrow the
  // caller's Strings: the function takes references of its own first, so
  // that assigning to them frees nothing of the caller's, and drops them
  // when it leaves.
  for (int i = 0; ok && i < program->ParameterCount(); ++i) {
    TDSVariable* parameter = program->GetParameter(i);
    if (!IsBorrowedParameter(parameter)) continue;
    ok = ClaimStrings(out, parameter);
    // Depth 0 keeps the parameter alive until the outermost scope closes, and every return before
    // that drops it too.
    live.push_back({parameter, out.Items.size(), 0});
  }
  // From here every String slot of the frame is null or owned: a run that
  // ends early may release them.
  ok = ok && (!program->FrameHoldsStrings() || out.PublishFrame(program));
  // Writes into scratch the destructions a jump to the label needs, latest value first. Values in
  // scopes deeper than the label's go. In a forward jump the label isn't placed yet and k is
  // SIZE_MAX, so values at its own depth stay. For example, a forward jump from depth 3 to a label
  // at depth 1 destroys the values at depths 3 and 2 and keeps those at 1 and 0.
  auto destroyFor = [&](TDSBaseObject* label, TX64_Commands& scratch) -> bool {
    auto depthOf = labelDepth.find(label);
    if (depthOf == labelDepth.end()) return false;
    const int d = depthOf->second;
    auto placed = placedAt.find(label);
    const size_t k = placed == placedAt.end() ? SIZE_MAX : placed->second;
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
      if (it->Depth < d) break;
      if ((it->Depth > d || it->Index >= k) && !DestructValue(scratch, it->Var)) return false;
    }
    return true;
  };
  for (size_t i = 1; i < in.size() && ok; ++i) {
    const TX64_Command& c = in[i];
    TX64_Commands scratch;
    switch (c.Kind) {
      case ckScopeOpen:
        ++depth;
        out.Items.push_back(c);
        break;
      case ckScopeClose:
        // This is the only exit that also takes values off the stack, since past the close they
        // are out of reach on every path.
        while (!live.empty() && live.back().Depth == depth) {
          ok = ok && DestructValue(out, live.back().Var);
          live.pop_back();
        }
        out.Items.push_back(c);
        --depth;
        // Only the last command may close the outermost scope; anything after it would lie outside
        // the function's body.
        if (depth < 0) ok = ok && i == in.size() - 1;
        break;
      case ckDeclare: {
        out.Items.push_back(c);
        auto* v = static_cast<TDSVariable*>(c.A.Symbol);
        bool destroy = false;
        if (v->HasFlag(dsfGlobal)) {
          // Kept beyond the run, so never destroyed: a declaration met
          // again (in a loop) gives back the Strings it held first.
          ok = ForEachString(out, v, reinterpret_cast<const void*>(&ScriptStringRelease)) &&
               out.ZeroVariable(program, v) && ConstructValue(out, v, destroy);
          break;
        }
        // Zeroing happens each time the declaration is passed, so a loop body doesn't start with
        // what the previous round left in the slot.
        ok = out.ZeroVariable(program, v) && ConstructValue(out, v, destroy);
        if (destroy) live.push_back({v, out.Items.size(), depth});
        break;
      }
      case ckReturn:
        // The values stay on the stack: code after the return can still be reached through a
        // label, and it needs them destroyed on its own way out.
        for (auto it = live.rbegin(); it != live.rend() && ok; ++it) ok = DestructValue(out, it->Var);
        out.Items.push_back(c);
        break;
      case ckLabel:
        placedAt[c.A.Symbol] = out.Items.size();
        out.Items.push_back(c);
        break;
      case ckJump:
        ok = destroyFor(c.A.Symbol, scratch);
        out.AppendList(scratch);
        out.Items.push_back(c);
        break;
      case ckConditionalJump:
        ok = destroyFor(c.A.Symbol, scratch);
        if (ok && scratch.Count()) {
          // Through a trampoline: the destructions run only when it jumps.
          TDSLabel *n = NewLabel(), *o = NewLabel();
          // A conditional jump to L becomes: conditional jump to n, jump to o, n, the
          // destructions, jump to L, o. When the condition fails, control goes straight to o with
          // every value still alive.
          TX64_Command retargeted = c;
          retargeted.A.Symbol = n;
          out.Items.push_back(retargeted);
          ok = out.Jump(program, o) && out.DefineLabel(n);
          out.AppendList(scratch);
          ok = ok && out.Jump(program, c.A.Symbol) && out.DefineLabel(o);
        } else {
          out.Items.push_back(c);
        }
        break;
      default:
        out.Items.push_back(c);
    }
  }
  CurrentProg = saved;
  // Depth is back at -1 only if every scope opened was also closed.
  if (!ok || depth != -1) return false;
  out.Items.shrink_to_fit();  // every list of the program is held until it is linked
  in = std::move(out.Items);
  return true;
}

// ---------------------------------------------------------------------------
// Link

// Every return marker is preceded by the function's exit (the leave hook
// and the result into EAX or ST(0)), after the lifetime pass has put the
// destructions before it; the linker then frames and encodes the lists.
bool TDSCompiler::Link() {
  for (int i = 0; i < linker_.Count(); ++i) {
    TX64_LinkerProg* prog = linker_.Get(i);
    auto* p = dynamic_cast<TDSProgram*>(prog->Program);
    if (!p) continue;
    // Every exit of a function is the same code.
    TX64_Commands exit;
    // Built once for each program and copied to every return, so all the exits of a function stay
    // alike.
    if (!exit.ExitFunction(p, Debug())) return false;
    size_t returns = 0;
    for (const TX64_Command& c : prog->Items) returns += c.Kind == ckReturn;
    if (returns == 0) continue;
    TX64_CommandsArray out;
    // Each marker is replaced by a sequence that itself ends with one, so it adds Count() - 1
    // commands: 10 commands with 2 returns and an exit of 4 need 10 + 2 * 3 = 16.
    out.reserve(prog->Items.size() + returns * (exit.Count() - 1));
    for (const TX64_Command& c : prog->Items) {
      if (c.Kind == ckReturn)
        out.insert(out.end(), exit.Items.begin(), exit.Items.end());  // ends with the marker
      else
        out.push_back(c);
    }
    prog->Items = std::move(out);
  }
  return linker_.Link();
}

}  // namespace engine
