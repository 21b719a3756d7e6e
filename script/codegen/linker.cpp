// Sections: TX64_LinkerProg (emission, frame layout) | TX64_Linker
#include "script/codegen/linker.h"

#include <functional>
#include <unordered_set>

#include "script/codegen/dsprogram.h"
#include "script/codegen/regalloc.h"
#include "script/x86/x86encoder.h"

namespace engine {

namespace {

// Bytes of a slot in the frame: locals and parameters take whole slots.
constexpr int64_t kSlot = kScriptPointerSize;
// The return address and the caller's RBP lie between RBP and the display.
constexpr int64_t kLinkBytes = 2 * kSlot;

int64_t RoundUpSlots(int64_t n) { return (n + kSlot - 1) / kSlot * kSlot; }

// An immediate that assembly fills from the program (LocalSize, ArgumentEnd).
TX64_Operand ProgramImm(uint8_t size, uint8_t fixup, TDSProgram* p) {
  TX64_Operand o = TX64_Operand::Const(size, 0);
  o.Fixup = fixup;
  o.Symbol = p;
  return o;
}

// The "result" parameter that stands for the hidden result pointer.
bool IsHiddenResultParameter(const TDSProgram* p, const TDSVariable* v) {
  return v && v == p->ResultVariable && HasHiddenResult(p->ResultType) && v->HasFlag(dsfParameter);
}

// Visits the variables of a block and its descendants, depth first.
void ForEachBlockVariable(TDSProgramBlock* block, const std::function<void(TDSVariable*)>& visit) {
  if (!block) return;
  for (int i = 0; i < block->VariableCount(); ++i) visit(block->GetVariable(i));
  for (int i = 0; i < block->BlockCount(); ++i) ForEachBlockVariable(block->GetBlock(i), visit);
}

// Locals of a block and its descendants, depth first. A refusal ends the
// walk of that block and its descendants.
void LayoutBlock(TDSProgramBlock* block, int64_t& total) {
  if (!block) return;
  for (int i = 0; i < block->VariableCount(); ++i) {
    TDSVariable* v = block->GetVariable(i);
    if (v->HasFlag(dsfGlobal)) continue;  // kept in the program's storage
    total += RoundUpSlots(v->Size());
    if (!v->SetAddress(uint64_t(-total))) return;
  }
  for (int i = 0; i < block->BlockCount(); ++i) LayoutBlock(block->GetBlock(i), total);
}

}  // namespace

// ---- TX64_LinkerProg ------------------------------------------------------------

// Locals that must hold a defined value from the function's first
// instruction: a result returned in a register (a function that never
// assigns it returns 0), and every local that holds Strings (a run that
// ends early releases them, declared or not yet).
bool TX64_LinkerProg::ZeroAtEntry(TX64_Commands& stream, TDSProgram* p) {
  TDSVariable* result = p->ResultVariable;
  if (result && !result->HasFlag(dsfParameter) && !stream.ZeroVariable(p, result)) return false;
  bool ok = true;
  auto zeroStrings = [&](TDSVariable* v) {
    if (ok && v != result && v->Indirection == 0 && !v->HasFlag(dsfParameter) && !v->HasFlag(dsfGlobal) &&
        TypeHoldsStrings(v->DataType))
      ok = stream.ZeroVariable(p, v);
  };
  for (int i = 0; i < p->VariableCount(); ++i) zeroStrings(p->GetVariable(i));
  ForEachBlockVariable(p->RootBlock, zeroStrings);
  return ok;
}

TX64_LinkerProg::TX64_LinkerProg(TDSTypeCompileBase* program, TX64_Linker* linker, TX64_LinkerProg* parent)
    : Program(program), Linker(linker), Parent(parent) {}

TX64_LinkerProg::~TX64_LinkerProg() = default;

namespace {
// The labels of the list that a jump after them goes back to: loop heads.
std::unordered_set<const TDSBaseObject*> LoopHeads(const TX64_CommandsArray& items) {
  std::unordered_set<const TDSBaseObject*> placed, heads;
  for (const TX64_Command& c : items) {
    if (c.Kind == ckLabel) placed.insert(c.A.Symbol);
    if ((c.Kind == ckJump || c.Kind == ckConditionalJump) && placed.count(c.A.Symbol)) heads.insert(c.A.Symbol);
  }
  return heads;
}
}  // namespace

bool TX64_LinkerProg::Prepare(const std::unordered_set<const TDSBaseObject*>& pinned) {
  auto* p = dynamic_cast<TDSProgram*>(Program);
  if (!p) return true;
  // A body that does not end in a return gets one (scope markers after the
  // last return are no code).
  auto last = Items.rbegin();
  while (last != Items.rend() && (last->Kind == ckScopeClose || last->Kind == ckScopeOpen)) ++last;
  if (last == Items.rend() || last->Kind != ckReturn)
    if (!ExitFunction(p, false)) return false;
  TX64_Commands entry;
  if (!ZeroAtEntry(entry, p)) return false;
  Items.insert(Items.begin(), entry.Items.begin(), entry.Items.end());
  TX64_Allocation allocation;
  TX64_AllocateRegisters(Items, p, pinned, allocation);
  SavedRegisters = allocation.SavedRegisters;
  return true;
}

namespace {
// The frame slot of the k-th saved register.
TX64_Operand SavedSlot(size_t k) {
  return TX64_Operand::Mem(sc64, rEBP, -int32_t(kFrameRecordBytes + kSlot * int64_t(k + 1)));
}
}  // namespace

bool TX64_LinkerProg::EmitInto(TX64_InstrStream& stream, bool* encoded) {
  auto* p = dynamic_cast<TDSProgram*>(Program);
  if (!p) return true;  // a class type: its methods have lists of their own
  if (!stream.DefineLabel(p)) return false;
  // The entry check (stack and stop in one compare, see StackCheck) follows
  // the frame's allocation, before the frame is touched; the LocalSize
  // immediate keeps 4 bytes even when it is 0. Its label's code sends a stop
  // to the stop trap and anything else to the stack overflow trap.
  stopTrap_ = std::make_unique<TDSLabel>("", nullptr, uint16_t(0x0288));
  overflowTrap_ = std::make_unique<TDSLabel>("", nullptr, uint16_t(0x0288));
  TDSLabel* stop = stopTrap_.get();
  TDSLabel* overflow = overflowTrap_.get();
  if (!stream.EmitOp("push", Reg64(rEBP)) || !stream.EmitOp("mov.u", Reg64(rEBP), Reg64(rESP)) ||
      !stream.EmitOp("i.sub", Reg64(rESP), ProgramImm(sc32, fxLocalSize, p)) || !stream.StackCheck(overflow))
    return false;
  for (size_t k = 0; k < SavedRegisters.size(); ++k)
    if (!stream.EmitOp("mov.u", SavedSlot(k), Reg64(SavedRegisters[k]))) return false;
  const std::unordered_set<const TDSBaseObject*> loopHeads = LoopHeads(Items);
  // With `encoded`, the records are encoded where they lie (the stream holds
  // only the prologue and the epilogues) and false there means the code
  // could not be encoded; without it they are copied into the stream.
  auto flush = [&] { return !encoded || (*encoded = *encoded && stream.EncodePending()); };
  if (!flush()) return true;
  const bool published = p->FrameHoldsStrings();
  for (TX64_Command& c : Items) {
    if (c.Kind == ckReturn) {
      for (size_t k = 0; k < SavedRegisters.size(); ++k)
        if (!stream.EmitOp("mov.u", Reg64(SavedRegisters[k]), SavedSlot(k))) return false;
      if ((published && !stream.WithdrawFrame()) || !stream.EmitOp("mov.u", Reg64(rESP), Reg64(rEBP)) ||
          !stream.EmitOp("pop", Reg64(rEBP)) || !stream.EmitOp("ret", ProgramImm(sc16, fxArgumentEnd, p)))
        return false;
      if (!flush()) return true;
    } else if (encoded) {
      if (!stream.Encode(c)) {
        *encoded = false;
        return true;
      }
    } else if (!stream.Emit(c)) {
      return false;
    }
    // Every turn of a loop passes its head.
    if (c.Kind == ckLabel && loopHeads.count(c.A.Symbol)) {
      if (!stream.StopCheck(stop)) return false;
      if (!flush()) return true;
    }
  }
  if (!stream.DefineLabel(stop) || !stream.EmitOp("trap", TX64_Operand::Const(sc8, kTrapStopped)) ||
      !stream.DefineLabel(overflow) || !stream.StopCheck(stop) ||
      !stream.EmitOp("trap", TX64_Operand::Const(sc8, kTrapStackOverflow)))
    return false;
  flush();
  return true;
}

bool TX64_LinkerProg::Layout() {
  auto* p = dynamic_cast<TDSProgram*>(Program);
  if (!p) return true;
  const int h = HasHiddenResult(p->ResultType) ? 1 : 0;

  // The argument area first: one that "ret" cannot remove fails the layout
  // before anything is changed.
  int64_t argumentEnd = kSlot * int64_t(p->Level() + h);
  for (int i = 0; i < p->ParameterCount(); ++i) {
    TDSVariable* v = p->GetParameter(i);
    if (!IsHiddenResultParameter(p, v)) argumentEnd += ArgumentStackBytes(v->Size());
  }
  if (argumentEnd > kMaxArgumentEnd) return false;

  // Below the frame record the saved registers, then the locals: the
  // program's own variables, then every block's.
  int64_t total = kFrameRecordBytes + kSlot * int64_t(SavedRegisters.size());
  for (int i = 0; i < p->VariableCount(); ++i) {
    TDSVariable* v = p->GetVariable(i);
    total += RoundUpSlots(v->Size());
    if (total > INT32_MAX || !v->SetAddress(uint64_t(-total))) return false;
  }
  LayoutBlock(p->RootBlock, total);
  if (total > INT32_MAX) return false;
  p->SetLocalSize(int32_t(total));

  // The variables kept beyond the run: slots of the program's own storage.
  int64_t kept = 0;
  p->ForEachKeptVariable([&](TDSVariable* v) { kept += RoundUpSlots(v->Size()); });
  if (kept > 0) {
    // Bounded as the frame is: the compiler counts them in with its locals.
    p->KeptStorage = std::make_unique<uint64_t[]>(size_t(kept / kSlot));  // zero-filled
    auto* at = reinterpret_cast<uint8_t*>(p->KeptStorage.get());
    bool placed = true;
    p->ForEachKeptVariable([&](TDSVariable* v) {
      placed = placed && v->SetAddress(reinterpret_cast<uintptr_t>(at));
      at += RoundUpSlots(v->Size());
    });
    if (!placed) return false;
  }

  // Parameters, above the display.
  int64_t b = kSlot * int64_t(p->Level() + h);
  for (int i = 0; i < p->ParameterCount(); ++i) {
    TDSVariable* v = p->GetParameter(i);
    if (IsHiddenResultParameter(p, v)) {
      if (!v->SetAddress(uint64_t(kLinkBytes))) return false;
      continue;
    }
    if (!v->SetAddress(uint64_t(b + kLinkBytes))) return false;
    b += ArgumentStackBytes(v->Size());
  }
  p->SetArgumentEnd(int32_t(b));
  return true;
}

// ---- TX64_Linker ----------------------------------------------------------------

void TX64_Linker::Clear() {
  Current = nullptr;
  MainProgram = nullptr;
  Programs.clear();
  byScope_.clear();
}

TX64_LinkerProg* TX64_Linker::FindProgram(TDSTypeCompileBase* scope) const {
  auto it = byScope_.find(scope);
  return it == byScope_.end() ? nullptr : it->second;
}

TX64_LinkerProg* TX64_Linker::AddProgram(TDSTypeCompileBase* scope) {
  if (!scope || FindProgram(scope)) return nullptr;
  Programs.push_back(std::make_unique<TX64_LinkerProg>(scope, this, Current));
  Current = Programs.back().get();
  byScope_[scope] = Current;
  if (!MainProgram) MainProgram = scope;
  return Current;
}

TX64_LinkerProg* TX64_Linker::ReturnToParent(TDSTypeCompileBase* scope) {
  TX64_LinkerProg* list = FindProgram(scope);
  if (!list) return nullptr;
  Current = list->Parent;
  return Current;
}

bool TX64_Linker::Link() {
  TX64_ScriptSymbols symbols;
  TX64_InstrStream stream(symbols);  // freed when Link ends
  if (!MainProgram) return false;
  for (auto it = Programs.rbegin(); it != Programs.rend(); ++it) (*it)->Program->Seal();
  std::unordered_set<const TDSBaseObject*> pinned;
  for (const auto& list : Programs) TX64_CollectPinned(list->Items, pinned);
  for (auto it = Programs.rbegin(); it != Programs.rend(); ++it)
    if (!(*it)->Prepare(pinned)) return false;
  // Every frame is laid out first; each list is then emitted and encoded
  // straight from its own records, so a long program's records are never
  // held twice.
  for (auto it = Programs.rbegin(); it != Programs.rend(); ++it)
    if (!(*it)->Layout()) return false;
  bool encoded = true;
  for (auto it = Programs.rbegin(); it != Programs.rend() && encoded; ++it)
    if (!(*it)->EmitInto(stream, &encoded)) return false;
  std::unique_ptr<TX64_CodeBlock> block;
  if (!encoded || !stream.Assemble(block)) {
    for (auto it = Programs.rbegin(); it != Programs.rend(); ++it) (*it)->Program->ReleaseCode();
    return false;
  }
  const auto length = int32_t(block->Length());
  MainProgram->SetCode(block->TakeMemory(), length, true, cpReadWrite);
  return true;
}

}  // namespace engine
