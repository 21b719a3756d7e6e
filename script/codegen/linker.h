// The script linker: one command list per compilable scope while the code
// generator works, then one executable block for the outermost program and
// everything compiled inside it.
//
// Frame of a generated function (RBP-relative; L its nesting level, h 1
// when its result is a class, String or array; every slot 8 bytes):
//   RBP + 16 + 8(L + h) and up  parameters, first lowest, each in whole 8-byte slots
//   RBP + 16 + 8h + 8(d - 1)    display entry d = 1..L: the frame d levels out
//   RBP + 16 (h = 1)            hidden pointer to the caller's result variable
//   RBP + 8                     return address
//   RBP + 0                     caller's RBP
//   RBP - 8, RBP - 16           the frame record (x86commands.h)
//   RBP - 24 and down           the saved registers kept across calls that it uses
//   RBP - LocalSize .. above    locals of every block, each with its own slots
// A function starts with the prologue, the stack check, the stop check and
// the zero fills of ZeroAtEntry; every return withdraws its frame record
// first (when the frame holds Strings). Every loop head (a label that a
// later jump goes back to) tests the stop flag again; the checks jump to
// one stop trap after the function's code.
// The callee removes display, hidden pointer and parameters ("ret
// ArgumentEnd"). Script functions call each other this way; native routines
// are called with the platform's convention instead (nativeshape.h).
//
// The "result" parameter of a function with a hidden result IS the hidden
// slot: it is laid out at RBP + 16 and takes no room among the parameters.
// A caller pushes the result variable's address once (TX64_Commands::Call)
// and pushes no argument for "result".
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "script/x86/x86commands.h"

namespace engine {

class TDSLabel;
class TDSProgram;
class TDSTypeCompileBase;
class TX64_InstrStream;
class TX64_Linker;

// Largest argument area a "ret imm16" can remove.
inline constexpr int32_t kMaxArgumentEnd = 65535;

class TX64_LinkerProg : public TX64_Commands {
 public:
  TX64_LinkerProg(TDSTypeCompileBase* program, TX64_Linker* linker, TX64_LinkerProg* parent);
  ~TX64_LinkerProg() override;

  // Makes the list whole before it is laid out: a return at its end when
  // its body has none, the zero fills of ZeroAtEntry at its start; then
  // gives its values registers (regalloc.h). `pinned`: the symbols some
  // list reaches other than by their own frame slot.
  bool Prepare(const std::unordered_set<const TDSBaseObject*>& pinned);
  // Entry label, prologue, the own records with every return marker
  // replaced by the epilogue. A class type's list emits nothing. With
  // `encoded`, everything is encoded at once (operands of the own records
  // resolved in place) and *encoded turns false when that fails.
  bool EmitInto(TX64_InstrStream& stream, bool* encoded = nullptr);
  // Gives locals and parameters their frame offsets and stores LocalSize
  // and ArgumentEnd in the program.
  bool Layout();
  // The zero fills a function starts with.
  static bool ZeroAtEntry(TX64_Commands& stream, TDSProgram* p);

  TDSTypeCompileBase* Program = nullptr;  // not owned
  TX64_Linker* Linker = nullptr;          // the linker that holds this list
  TX64_LinkerProg* Parent = nullptr;      // the list that was current when this one was added
  // The registers kept across calls that the function uses: saved below the
  // frame record in its prologue, restored at its exits.
  std::vector<uint8_t> SavedRegisters;

 private:
  // Where the function's stop checks and its stack check jump: the traps
  // after its code (checks that pass fall through, not jump).
  std::unique_ptr<TDSLabel> stopTrap_, overflowTrap_;
};

class TX64_Linker {
 public:
  TX64_Linker() = default;
  ~TX64_Linker() { Clear(); }
  TX64_Linker(const TX64_Linker&) = delete;
  TX64_Linker& operator=(const TX64_Linker&) = delete;

  void Clear();
  // A new list for the scope, made current; none when it has one already.
  TX64_LinkerProg* AddProgram(TDSTypeCompileBase* scope);
  // Makes the parent of the scope's list current and returns it; none for
  // the first list (the outermost scope is complete) or an unknown scope.
  TX64_LinkerProg* ReturnToParent(TDSTypeCompileBase* scope);
  TX64_LinkerProg* FindProgram(TDSTypeCompileBase* scope) const;
  int Count() const { return int(Programs.size()); }
  TX64_LinkerProg* Get(int i) const { return i >= 0 && i < Count() ? Programs[size_t(i)].get() : nullptr; }
  // Seals, emits, lays out and assembles every list; MainProgram gets the
  // block. On a failed assembly every scope's code is released.
  bool Link();

  std::vector<std::unique_ptr<TX64_LinkerProg>> Programs;  // owned
  TX64_LinkerProg* Current = nullptr;
  TDSTypeCompileBase* MainProgram = nullptr;  // not owned

 private:
  std::unordered_map<const TDSTypeCompileBase*, TX64_LinkerProg*> byScope_;  // Programs by scope
};

}  // namespace engine
