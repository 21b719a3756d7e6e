/*
 * Builds the scope tree of a compiled function, runs its code and finds the Strings its frames
 * own. Blocks nest under a root block and own what is declared in them; CurrentBlock marks where
 * new declarations go, so OpenBlock and CloseBlock must bracket them in source order. Name lookup
 * climbs from a block through its enclosing blocks to the program's own lists and owner chain. The
 * same tree serves after compiling: once variables have addresses, the String walkers add them to
 * a frame pointer to release what an ended run left behind.
 */
#include "script/codegen/dsprogram.h"

#include <vector>

#include "script/codegen/faults.h"
#include "script/symbols/codeblock.h"

namespace engine {

// ---------------------------------------------------------------------------
// TDSProgramBlock

TDSProgramBlock::TDSProgramBlock(std::string name, TDSBaseObject* owner, TDSProgram* program)
    : TDSTypeCompileBase(std::move(name), owner, 0, 0, nullptr), Program(program) {}

TDSProgramBlock::~TDSProgramBlock() {
  // Set before the children are freed, so that Notify returns at once instead of editing Blocks
  // while Clear works on it.
  Flags |= dsfDestroying;
  Blocks.Clear();
  // The program must not keep a pointer to a freed block. With CurrentBlock null, its Create
  // methods answer null and its Find uses the program's own lists.
  if (Program && Program->CurrentBlock == this) Program->CurrentBlock = nullptr;
}

void TDSProgramBlock::Notify(TDSBaseObject* removed) {
  if (HasFlag(dsfDestroying)) return;
  // The child list belongs to this class, so it is updated here; the base class then handles its
  // own lists.
  Blocks.Remove(removed);
  TDSTypeCompileBase::Notify(removed);
}

TDSBaseObject* TDSProgramBlock::Find(std::string_view name, uint8_t kind, bool localOnly) {
  if (localOnly || !Program) return TDSTypeCompileBase::Find(name, kind, localOnly);
  // The first match wins, so an inner declaration hides an outer one of the same name. The root
  // block's owner is the program, not a block, so ParentBlock gives null there and ends the climb.
  for (TDSProgramBlock* b = this; b; b = b->ParentBlock())
    if (TDSBaseObject* s = b->FindOwn(name, kind)) return s;
  // Not Program->Find: that would start again at CurrentBlock and lead straight back here.
  return Program->FindOutside(name, kind);
}

TDSVariable* TDSProgramBlock::AddVariable(const std::string& name, uint16_t flags, int32_t column, int32_t line,
                                          int32_t indirection, TDSTypeBase* type) {
  if (!type || FindLocal(name)) return nullptr;
  // In the program's kept storage (dsfGlobal) or in the frame.
  const uint16_t f = (flags & dsfGlobal) ? uint16_t(flags & ~(dsfReadOnly | dsfParameter | dsfLocal))
                                         : uint16_t((flags & ~(dsfReadOnly | dsfParameter | dsfGlobal)) | dsfLocal);
  // Exactly one of dsfGlobal and dsfLocal is passed on. Readers of Address depend on it: for a
  // global it is an absolute address, for a local an offset from the frame pointer.
  return TDSTypeCompileBase::AddVariable(name, f, column, line, indirection, type);
}

TDSConstant* TDSProgramBlock::CreateConstant(const std::string& name, uint16_t flags, const TDSValue& value,
                                             TDSTypeBase* type) {
  if (!type || FindLocal(name)) return nullptr;
  auto* c = new TDSConstant(name, this, flags, type, value);
  AddConstant(c);
  return c;
}

TDSTypeArray* TDSProgramBlock::CreateArrayType(const std::string& name, uint16_t flags, TDSTypeBase* elementType,
                                               int32_t high, int32_t low) {
  // Mind the order: ValidBounds takes low before high, while this method and the array's
  // constructor take high first.
  if (FindLocal(name) || !TDSTypeArray::ValidBounds(elementType, low, high)) return nullptr;
  auto* a = new TDSTypeArray(name, this, flags, elementType, high, low);
  AddType(a);
  return a;
}

TDSTypeClass* TDSProgramBlock::CreateClassType(const std::string& name, uint16_t flags, uint8_t alignCode) {
  if (FindLocal(name)) return nullptr;
  auto* c = new TDSTypeClass(name, this, flags, alignCode);
  AddType(c);
  return c;
}

TDSTypeCompileBase* TDSProgramBlock::CreateNestedFunction(const std::string& name, TDSTypeBase* resultType,
                                                          uint8_t functionKind) {
  if (FindLocal(name) || functionKind == fkConstructor || functionKind == fkDestructor) return nullptr;
  if (functionKind == fkFunction && !resultType) return nullptr;
  if (Program && Program->Level() + 1 > kMaxScopeNesting) return nullptr;
  // The two links differ in purpose: Program becomes the parent whose frame the function can reach
  // at run time, while this block becomes the owner through which its name lookup continues.
  auto* f = new TDSProgram(name, Program, functionKind, resultType, this, dsfHostMade);
  AddFunction(f);
  return f;
}

TDSProgramBlock* TDSProgramBlock::NewChildBlock() {
  auto* b = new TDSProgramBlock("", this, Program);
  AddBlock(b);
  return b;
}

// ---------------------------------------------------------------------------
// TDSProgram

TDSProgram::TDSProgram(std::string name, TDSProgram* parentProgram, uint8_t functionKind, TDSTypeBase* resultType,
                       TDSBaseObject* owner, uint16_t flags)
    : TDSTypeCompileBase(std::move(name), owner,
                         uint16_t(flags & ~(dsfReadOnly | dsfByRef | dsfParameter | dsfTemporary) &
                                  ~((flags & dsfDebug) ? dsfHostMade : 0)),
                         functionKind, resultType),
      ParentProgram(parentProgram),
      ProgramLevel(parentProgram ? parentProgram->ProgramLevel + 1 : 0) {
  // Functions are labels, but a program's flags do not carry read-only.
  Flags = uint16_t(Flags & ~dsfReadOnly);
  // The root block must exist before the result variable is made, since a result that is not
  // passed by reference is declared in it.
  RootBlock = new TDSProgramBlock("", this, this);
  CurrentBlock = RootBlock;
  if (resultType) {
    // Class, String and array results arrive by reference as the first
    // parameter (the caller's result variable); others are a local.
    TDSTypeKind k = resultType->TypeKind;
    // For example, a String function with two declared parameters has three in its list, with
    // "result" first, while an Integer function has two and keeps "result" in the root block.
    if (k == TDSTypeKind::Class || k == TDSTypeKind::String || k == TDSTypeKind::Array)
      ResultVariable = AddParameter("result", dsfParameter | dsfByRef, 0, 0, 0, resultType);
    else
      ResultVariable = RootBlock->AddVariable("result", 0, 0, 0, 0, resultType);
  }
}

TDSProgram::~TDSProgram() {
  // The order matters from here on: the kept Strings are found by walking the blocks, so they are
  // released while the blocks still stand, and KeptStorage itself is freed after this body ends.
  Flags |= dsfDestroying;
  // The Strings the kept variables hold go with their storage.
  if (KeptStorage)
    ForEachKeptVariable([](TDSVariable* v) {
      // Address is absolute here, with no frame added. A variable with indirection stores a
      // pointer rather than the value itself, so it is skipped.
      if (v->Indirection == 0 && v->HasFlag(dsfAddressSet))
        ReleaseStringsAt(v->DataType, reinterpret_cast<void*>(uintptr_t(v->Address)));
    });
  // Drop what the blocks lend to the program's lists before they go.
  for (TDSBaseObjectList* list : {&Functions, &Constants, &Types})
    list->RemoveIf([this](const TDSBaseObject* s) { return s->Owner != this; });
  // Blocks nest as deep as the script's begin-end blocks: they are freed
  // innermost first, so that freeing one never recurses into its children.
  // All of them go, so none needs to hear that a child went: each is marked
  // as going and forgets its children first (a block told of a child's end
  // would search every list it has, and a big function's root block holds
  // thousands of temporaries: freeing would grow with the square of the
  // function's length).
  std::vector<TDSProgramBlock*> blocks;
  if (RootBlock) blocks.push_back(RootBlock);
  // The list grows while it is read, hence the index instead of an iterator. Parents land before
  // their children: a root holding A and B, with C inside A, gives root, A, B, C, and the reverse
  // pass frees C, B, A, root.
  for (size_t i = 0; i < blocks.size(); ++i)
    for (int k = 0; k < blocks[i]->BlockCount(); ++k) blocks.push_back(blocks[i]->GetBlock(k));
  for (TDSProgramBlock* block : blocks) {
    block->Flags |= dsfDestroying;
    // Leaves the block's own destructor nothing to clear; otherwise it would go through children
    // that the reverse pass has already freed.
    block->Blocks.Forget();
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) delete *it;
  RootBlock = CurrentBlock = nullptr;
}

void TDSProgram::Notify(TDSBaseObject* removed) {
  if (HasFlag(dsfDestroying)) return;
  // Without a root block nothing can be declared any more, and lookups fall back to the program's
  // own lists.
  if (removed == RootBlock) RootBlock = CurrentBlock = nullptr;
  TDSTypeCompileBase::Notify(removed);
}

void TDSProgram::Seal() {
  if (Sealed()) return;
  for (TDSBaseObject* v : Variables) v->Seal();
  TDSTypeCompileBase::Seal();
}

TDSBaseObject* TDSProgram::Find(std::string_view name, uint8_t kind, bool localOnly) {
  // The answer depends on how far compiling has come, since the search starts at the block open
  // now. A local-only search is handed to that block alone.
  if (!CurrentBlock) return TDSTypeCompileBase::Find(name, kind, localOnly);
  return CurrentBlock->Find(name, kind, localOnly);
}

TDSVariable* TDSProgram::AddVariable(const std::string& name, uint16_t flags, int32_t column, int32_t line,
                                     int32_t indirection, TDSTypeBase* type) {
  if (flags & dsfParameter) return AddParameter(name, flags, column, line, indirection, type);
  return CurrentBlock ? CurrentBlock->AddVariable(name, flags, column, line, indirection, type) : nullptr;
}

TDSConstant* TDSProgram::CreateConstant(const std::string& name, uint16_t flags, const TDSValue& value,
                                        TDSTypeBase* type) {
  TDSConstant* c = CurrentBlock ? CurrentBlock->CreateConstant(name, flags, value, type) : nullptr;
  // The block stays the owner and this list only borrows the entry, as with types and functions
  // below. The destructor tells the two apart by Owner.
  if (c) Constants.Add(c);
  return c;
}

TDSTypeArray* TDSProgram::CreateArrayType(const std::string& name, uint16_t flags, TDSTypeBase* elementType,
                                          int32_t high, int32_t low) {
  TDSTypeArray* a = CurrentBlock ? CurrentBlock->CreateArrayType(name, flags, elementType, high, low) : nullptr;
  if (a) Types.Add(a);
  return a;
}

TDSTypeClass* TDSProgram::CreateClassType(const std::string& name, uint16_t flags, uint8_t alignCode) {
  TDSTypeClass* c = CurrentBlock ? CurrentBlock->CreateClassType(name, flags, alignCode) : nullptr;
  if (c) Types.Add(c);
  return c;
}

TDSTypeCompileBase* TDSProgram::CreateNestedFunction(const std::string& name, TDSTypeBase* resultType,
                                                     uint8_t functionKind) {
  TDSTypeCompileBase* f = CurrentBlock ? CurrentBlock->CreateNestedFunction(name, resultType, functionKind) : nullptr;
  if (f) Functions.Add(f);
  return f;
}

void TDSProgram::OpenBlock() {
  // Makes a new block each time. Closing it only moves CurrentBlock back; the block stays in the
  // tree, where the String walkers need its variables.
  if (CurrentBlock) CurrentBlock = CurrentBlock->NewChildBlock();
}

void TDSProgram::CloseBlock() {
  // A surplus close at the root block changes nothing.
  if (CurrentBlock && CurrentBlock != RootBlock && CurrentBlock->ParentBlock())
    CurrentBlock = CurrentBlock->ParentBlock();
}

TDSProgram* TDSProgram::OutermostProgram() {
  TDSProgram* p = this;
  while (p->ParentProgram) p = p->ParentProgram;
  return p;
}

bool TDSProgram::ReachesFrameOf(const TDSBaseObject* local) const {
  const TDSProgram* frame = nullptr;
  // The nearest program among the owners is the function whose frame holds the variable. If there
  // is none, frame stays null and the answer is false.
  for (const TDSBaseObject* o = local ? local->Owner : nullptr; o && !frame; o = o->Owner)
    frame = dynamic_cast<const TDSProgram*>(o);
  // With B nested in A, code of B reaches A's locals, but A does not reach B's, because the chain
  // only leads outward.
  for (const TDSProgram* p = this; p; p = p->ParentProgram)
    if (p == frame) return true;
  return false;
}

namespace {
// Visits the block and every block inside it, each before the blocks it
// holds and those in their order, until visit answers true (then true).
// Without recursion: the string release runs on the small stack of the
// fault handler, and blocks nest as deep as the script's.
template <class Visit>
bool VisitBlocks(const TDSProgramBlock* root, Visit&& visit) {
  std::vector<const TDSProgramBlock*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const TDSProgramBlock* block = pending.back();
    pending.pop_back();
    if (visit(*block)) return true;
    // Pushed last to first because the stack hands back the newest entry: for children A and B, B
    // goes in first and A is visited first, with all its inner blocks before B.
    for (int i = block->BlockCount() - 1; i >= 0; --i) pending.push_back(block->GetBlock(i));
  }
  return false;
}

void ReleaseBlockStrings(const TDSProgramBlock* root, uintptr_t frame) {
  VisitBlocks(root, [frame](const TDSProgramBlock& block) {
    for (int i = 0; i < block.VariableCount(); ++i) {
      const TDSVariable* v = block.GetVariable(i);
      // Globals are left out because they outlive the run; the program's destructor releases them.
      // Offsets may be negative: frame 0x1000 with Address -16 gives 0xFF0.
      if (v->Indirection == 0 && v->HasFlag(dsfAddressSet) && !v->HasFlag(dsfParameter) && !v->HasFlag(dsfGlobal))
        ReleaseStringsAt(v->DataType, reinterpret_cast<void*>(frame + uintptr_t(int64_t(v->Address))));
    }
    return false;
  });
}
}  // namespace

void TDSProgram::ReleaseFrameStrings(uintptr_t frame) const {
  auto at = [frame](const TDSVariable* v) { return reinterpret_cast<void*>(frame + uintptr_t(int64_t(v->Address))); };
  for (int i = 0; i < ParameterCount(); ++i) {
    const TDSVariable* p = GetParameter(i);
    if (IsBorrowedParameter(p) && p->HasFlag(dsfAddressSet)) ReleaseStringsAt(p->DataType, at(p));
  }
  for (int i = 0; i < VariableCount(); ++i) {
    const TDSVariable* v = GetVariable(i);
    if (v->Indirection == 0 && v->HasFlag(dsfAddressSet) && !v->HasFlag(dsfParameter))
      ReleaseStringsAt(v->DataType, at(v));
  }
  // Walks the whole tree, including blocks that the run had already left or not yet entered.
  ReleaseBlockStrings(RootBlock, frame);
}

// Keep these conditions in step with ReleaseFrameStrings: a frame wrongly reported as holding none
// is not published, and its Strings would leak when a run ends early. Addresses are not checked
// here, so the answer does not depend on whether they are set.
bool TDSProgram::FrameHoldsStrings() const {
  auto holds = [](const TDSVariable* v) {
    return v->Indirection == 0 && !v->HasFlag(dsfParameter) && !v->HasFlag(dsfGlobal) && TypeHoldsStrings(v->DataType);
  };
  for (int i = 0; i < ParameterCount(); ++i)
    if (IsBorrowedParameter(GetParameter(i))) return true;
  for (int i = 0; i < VariableCount(); ++i)
    if (holds(GetVariable(i))) return true;
  return VisitBlocks(RootBlock, [&holds](const TDSProgramBlock& block) {
    for (int i = 0; i < block.VariableCount(); ++i)
      if (holds(block.GetVariable(i))) return true;
    return false;
  });
}

void TDSProgram::ForEachKeptVariable(const std::function<void(TDSVariable*)>& visit) const {
  // A block's own kept variables come before those of the blocks inside it.
  VisitBlocks(RootBlock, [&visit](const TDSProgramBlock& block) {
    for (int i = 0; i < block.VariableCount(); ++i)
      if (block.GetVariable(i)->HasFlag(dsfGlobal)) visit(block.GetVariable(i));
    return false;
  });
}

void TDSProgram::Run() {
  if (!HasFlag(dsfAddressSet) || !Address) return;
  // Code released during the run stays mapped until the run ends; a fault
  // in the code ends the run with EDSScriptFault.
  TX64_CodeRunScope running;
  RunScriptCode(Address);
}

// ---------------------------------------------------------------------------

TDSTypeCompileBase* NewMethodProgram(const std::string& name, uint8_t functionKind, TDSTypeBase* resultType,
                                     TDSTypeClass* owner, uint16_t flags) {
  // A null parent puts the method at level 0 and ends its frame chain at itself, while the owner
  // class still takes part in name lookup.
  return new TDSProgram(name, nullptr, functionKind, resultType, owner, flags);
}

}  // namespace engine
