// Register allocation for one generated function (internal to script/).
//
// The code generator keeps every value in a frame slot: variables and the
// temporaries that expressions make. Before a function is encoded, the
// allocator gives the slots that it can keep in registers a register for
// their whole life: liveness over the function's control flow, intervals
// of instruction points, and a linear scan over the free registers, trying
// first the register of the value a slot is copied from. A slot that finds
// no register stays in the frame ("spilled"); nothing else changes.
//
// Candidates are Integer, Boolean and Float locals of the function that
// every instruction names directly by their frame slot: never by address
// ("var" arguments, references), never from a nested function (through the
// display), never through the FPU. A function that calls the debugger's
// hooks keeps its named variables in its frame, where the debugger reads
// and writes them.
//
// Registers: RBX, R12, R13 (kept across calls; a function saves those it
// uses) and RSI, RDI, R8, R9 (lost in calls) for integers; XMM1-XMM12 (lost
// in calls) for Floats. RAX, RCX, RDX, R10, R11 and XMM0, XMM13-XMM15 are
// the emission's own (x86commands.h), R14, R15, RBP and RSP the run's.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "script/x86/x86commands.h"

namespace engine {

class TDSProgram;

// What the allocation leaves for the frame: the registers kept across calls
// that the function uses, saved in its prologue and restored at its exits.
struct TX64_Allocation {
  std::vector<uint8_t> SavedRegisters;
};

// The symbols that some function reaches other than by their own frame
// slot (through a pointer, the display or their address): never candidates.
void TX64_CollectPinned(const TX64_CommandsArray& items, std::unordered_set<const TDSBaseObject*>& pinned);

// Rewrites the records of p's list: every access of an allocated slot
// becomes its register, and copies of a register onto itself go. Leaves
// the records as they were (and an empty allocation) when it cannot
// account for some record.
void TX64_AllocateRegisters(TX64_CommandsArray& items, TDSProgram* p,
                            const std::unordered_set<const TDSBaseObject*>& pinned, TX64_Allocation& allocation);

}  // namespace engine
