// Register allocation for one generated function (see regalloc.h).
//
// Sections: candidates | control flow and liveness | intervals | the scan |
// rewriting
#include "script/codegen/regalloc.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "script/codegen/dsprogram.h"

namespace engine {

namespace {

// ---- candidates ---------------------------------------------------------------

// Physical registers as one number: general registers 0-15, XMM 16-31.
constexpr int kXmmBase = 16;
constexpr int kRegisterIds = 32;
// Integers: the ones lost in calls first (a function saves the others).
constexpr uint8_t kIntegerRegisters[] = {rESI, rEDI, rR8, rR9, rEBX, 12, 13};
constexpr int kFirstFloatRegister = 1, kLastFloatRegister = 12;

bool KeptAcrossCalls(int id) { return id == rEBX || id == 12 || id == 13; }
bool Allocatable(int id) {
  if (id >= kXmmBase) return id - kXmmBase >= kFirstFloatRegister && id - kXmmBase <= kLastFloatRegister;
  return std::find(std::begin(kIntegerRegisters), std::end(kIntegerRegisters), id) != std::end(kIntegerRegisters);
}

int RegisterId(const TX64_Register& r) {
  if (r.Family == rfGeneral) return r.Number();
  if (r.Family == rfXMM) return kXmmBase + r.Number();
  return -1;
}

// An operand that names a variable's frame slot directly: [RBP + slot].
bool IsFrameSlot(const TX64_Operand& o) {
  return o.IsMemory() && o.Symbol && o.Fixup == fxSymbolAddress && o.Base.Family == rfGeneral &&
         o.Base.Number() == rEBP && o.Index.Family == rfNone && o.Disp == 0;
}

// A memory operand whose place comes from a variable.
bool NamesVariable(const TX64_Operand& o) { return o.IsMemory() && o.Symbol && o.Fixup == fxSymbolAddress; }

struct Candidate {
  TDSVariable* Var = nullptr;
  bool IsFloat = false;
  bool ByteAccess = false;  // some access is 8 bits: registers without a byte form are out
  bool Global = false;      // live across a block boundary
  int GlobalIndex = -1;
  std::vector<std::pair<int, int>> Ranges;  // instruction points, ascending
  int Register = -1;
};

// One access of a candidate by a record.
struct Access {
  int Record;
  int Candidate;
  uint8_t Operand;  // 0 A, 1 B
  bool Read, Write;
};

// The variable's type as a candidate: 1 integer or Boolean, 2 Float, 0 not.
int CandidateKind(const TDSVariable* v) {
  if (!v->DataType || !v->DataType->Sealed()) return 0;
  const int32_t size = v->DataType->Size();
  if (IsFloatData(v)) return size == 4 ? 2 : 0;
  if (IsIntegerData(v) || IsBooleanData(v)) return size == 1 || size == 2 || size == 4 ? 1 : 0;
  return 0;
}

// ---- control flow and liveness --------------------------------------------------

struct Block {
  int First = 0, Last = 0;  // records
  std::vector<int> Successors;
};

using Bits = std::vector<uint64_t>;
void SetBit(Bits& b, int i) { b[size_t(i) >> 6] |= uint64_t(1) << (i & 63); }
bool TestBit(const Bits& b, int i) { return (b[size_t(i) >> 6] >> (i & 63)) & 1; }

// ---- the scan --------------------------------------------------------------------

// The points a register is taken at, as disjoint ranges by start.
class Occupancy {
 public:
  bool Intersects(int from, int to) const {
    auto it = ranges_.lower_bound(from);
    if (it != ranges_.end() && it->first <= to) return true;
    if (it != ranges_.begin() && std::prev(it)->second >= from) return true;
    return false;
  }
  bool Intersects(const std::vector<std::pair<int, int>>& ranges) const {
    for (const auto& [from, to] : ranges)
      if (Intersects(from, to)) return true;
    return false;
  }
  // Adds a range; ranges that touch it are joined.
  void Add(int from, int to) {
    auto it = ranges_.lower_bound(from);
    if (it != ranges_.begin() && std::prev(it)->second >= from - 1) {
      --it;
      from = it->first;
      to = std::max(to, it->second);
      it = ranges_.erase(it);
    }
    while (it != ranges_.end() && it->first <= to + 1) {
      to = std::max(to, it->second);
      it = ranges_.erase(it);
    }
    ranges_[from] = to;
  }

 private:
  std::map<int, int> ranges_;
};

}  // namespace

void TX64_CollectPinned(const TX64_CommandsArray& items, std::unordered_set<const TDSBaseObject*>& pinned) {
  for (const TX64_Command& c : items)
    for (const TX64_Operand* o : {&c.A, &c.B})
      if (NamesVariable(*o) && !IsFrameSlot(*o)) pinned.insert(o->Symbol);
}

void TX64_AllocateRegisters(TX64_CommandsArray& items, TDSProgram* p,
                            const std::unordered_set<const TDSBaseObject*>& pinned, TX64_Allocation& allocation) {
  allocation = {};
  if (!p || items.empty()) return;
  const TX64_Library& library = X64Library();
  const int n = int(items.size());

  // ---- candidates and their accesses
  std::vector<Candidate> candidates;
  std::unordered_map<const TDSBaseObject*, int> indexOf;  // -1: seen, not a candidate
  std::vector<Access> accesses;
  auto reject = [&](const TDSBaseObject* s) {
    auto it = indexOf.find(s);
    if (it == indexOf.end()) {
      indexOf.emplace(s, -1);
    } else if (it->second >= 0) {
      candidates[size_t(it->second)].Var = nullptr;
      it->second = -1;
    }
  };
  // A function that calls the debugger's hooks keeps its named variables
  // in its frame, where the debugger reads and writes them.
  bool debug = false;
  {
    const TX64_HostRoutines& hooks = ScriptHostRoutines();
    for (const TX64_Command& c : items)
      if (c.B.IsImmediate() && c.B.Imm &&
          (uint64_t(c.B.Imm) == hooks.EnterHook || uint64_t(c.B.Imm) == hooks.StatementHook ||
           uint64_t(c.B.Imm) == hooks.LeaveHook))
        debug = true;
  }
  for (int i = 0; i < n; ++i) {
    const TX64_Command& c = items[size_t(i)];
    for (uint8_t k = 0; k < 2; ++k) {
      const TX64_Operand& o = k == 0 ? c.A : c.B;
      if (!NamesVariable(o)) continue;
      auto* v = dynamic_cast<TDSVariable*>(o.Symbol);
      auto it = indexOf.find(o.Symbol);
      if (it != indexOf.end() && it->second < 0) continue;
      const int kind = v ? CandidateKind(v) : 0;
      const TX64_LibMnemonics* group = c.Kind == ckInstruction ? library.Group(c.Group) : nullptr;
      TX64_Access access = group ? TX64_FirstOperandAccess(*group, !c.B.IsNone()) : TX64_Access::None;
      if (k == 1 && access != TX64_Access::None) access = TX64_Access::Read;
      bool sse = group && group->Name().compare(0, 4, "sse.") == 0;
      // A Float only through the SSE instructions; an integer through them
      // only as the integer an SSE conversion reads.
      bool typeFits = kind == 2
                          ? sse && o.Size == sc32
                          : !sse || (k == 1 && (group->Name() == "sse.from.i" || group->Name() == "sse.d.from.i"));
      if (!v || kind == 0 || !IsFrameSlot(o) || pinned.count(v) || !v->HasFlag(dsfLocal) || v->HasFlag(dsfParameter) ||
          v->Indirection != 0 || (debug && !v->HasFlag(dsfTemporary)) || access == TX64_Access::None || !typeFits ||
          SizeCodeBytes(o.Size) > v->DataType->Size() || c.Group == kNoGroup) {
        reject(o.Symbol);
        continue;
      }
      int index;
      if (it == indexOf.end()) {
        index = int(candidates.size());
        indexOf.emplace(o.Symbol, index);
        candidates.emplace_back();
        candidates.back().Var = v;
        candidates.back().IsFloat = kind == 2;
      } else {
        index = it->second;
      }
      if (o.Size == sc8) candidates[size_t(index)].ByteAccess = true;
      accesses.push_back({i, index, k, access != TX64_Access::Write, access != TX64_Access::Read});
    }
  }
  // Accesses of rejected symbols are dropped; the others grouped by record.
  accesses.erase(std::remove_if(accesses.begin(), accesses.end(),
                                [&](const Access& a) { return !candidates[size_t(a.Candidate)].Var; }),
                 accesses.end());
  if (accesses.empty()) return;
  std::vector<int> firstAccess(size_t(n) + 1, 0);  // accesses of record i: [firstAccess[i], firstAccess[i+1])
  for (const Access& a : accesses) ++firstAccess[size_t(a.Record) + 1];
  for (int i = 0; i < n; ++i) firstAccess[size_t(i) + 1] += firstAccess[size_t(i)];

  // ---- control flow: blocks end at jumps and returns and start at labels
  std::vector<Block> blocks;
  std::vector<int> blockOf(size_t(n), 0);
  std::unordered_map<const TDSBaseObject*, int> labelBlock;
  bool startNext = true;
  for (int i = 0; i < n; ++i) {
    const uint8_t kind = items[size_t(i)].Kind;
    if (startNext || kind == ckLabel) blocks.push_back({i, i, {}});
    startNext = kind == ckJump || kind == ckConditionalJump || kind == ckReturn;
    if (kind == ckLabel) labelBlock[items[size_t(i)].A.Symbol] = int(blocks.size()) - 1;
    blocks.back().Last = i;
    blockOf[size_t(i)] = int(blocks.size()) - 1;
  }
  const int blockCount = int(blocks.size());
  for (int b = 0; b < blockCount; ++b) {
    const TX64_Command& last = items[size_t(blocks[size_t(b)].Last)];
    if (last.Kind == ckJump || last.Kind == ckConditionalJump) {
      auto target = labelBlock.find(last.A.Symbol);
      if (target == labelBlock.end()) return;  // a jump out of the list: leave it all alone
      blocks[size_t(b)].Successors.push_back(target->second);
    }
    if (last.Kind != ckJump && last.Kind != ckReturn && b + 1 < blockCount)
      blocks[size_t(b)].Successors.push_back(b + 1);
  }

  // ---- liveness: candidates read before being written in some block, or
  // met in more than one, take part in the flow across blocks
  {
    std::vector<int> seenIn(candidates.size(), -1);
    std::vector<int> writtenIn(candidates.size(), -1);
    for (int i = 0; i < n; ++i)
      for (int pass = 0; pass < 2; ++pass)  // an instruction reads before it writes
        for (int k = firstAccess[size_t(i)]; k < firstAccess[size_t(i) + 1]; ++k) {
          const Access& a = accesses[size_t(k)];
          Candidate& c = candidates[size_t(a.Candidate)];
          const int b = blockOf[size_t(a.Record)];
          if (seenIn[size_t(a.Candidate)] >= 0 && seenIn[size_t(a.Candidate)] != b) c.Global = true;
          seenIn[size_t(a.Candidate)] = b;
          if (pass == 0 && a.Read && writtenIn[size_t(a.Candidate)] != b) c.Global = true;
          if (pass == 1 && a.Write) writtenIn[size_t(a.Candidate)] = b;
        }
  }
  int globals = 0;
  for (Candidate& c : candidates)
    if (c.Var && c.Global) c.GlobalIndex = globals++;
  const size_t words = size_t(globals + 63) / 64;
  std::vector<Bits> liveIn(size_t(blockCount), Bits(words, 0)), liveOut(size_t(blockCount), Bits(words, 0));
  if (globals) {
    std::vector<Bits> upward(size_t(blockCount), Bits(words, 0)), killed(size_t(blockCount), Bits(words, 0));
    for (int b = 0; b < blockCount; ++b)
      for (int i = blocks[size_t(b)].First; i <= blocks[size_t(b)].Last; ++i)
        for (int pass = 0; pass < 2; ++pass)
          for (int k = firstAccess[size_t(i)]; k < firstAccess[size_t(i) + 1]; ++k) {
            const Access& a = accesses[size_t(k)];
            const int g = candidates[size_t(a.Candidate)].GlobalIndex;
            if (g < 0) continue;
            if (pass == 0 && a.Read && !TestBit(killed[size_t(b)], g)) SetBit(upward[size_t(b)], g);
            if (pass == 1 && a.Write) SetBit(killed[size_t(b)], g);
          }
    for (bool changed = true; changed;) {
      changed = false;
      for (int b = blockCount - 1; b >= 0; --b) {
        Bits out(words, 0);
        for (int s : blocks[size_t(b)].Successors)
          for (size_t w = 0; w < words; ++w) out[w] |= liveIn[size_t(s)][w];
        for (size_t w = 0; w < words; ++w) {
          const uint64_t in = upward[size_t(b)][w] | (out[w] & ~killed[size_t(b)][w]);
          if (in != liveIn[size_t(b)][w]) changed = true;
          liveIn[size_t(b)][w] = in;
        }
        liveOut[size_t(b)] = std::move(out);
      }
    }
  }

  // ---- intervals, block by block from the last (instruction i reads at
  // point 2i and writes at 2i + 1)
  std::vector<int> globalCandidate(size_t(globals), -1);
  for (size_t c = 0; c < candidates.size(); ++c)
    if (candidates[c].GlobalIndex >= 0) globalCandidate[size_t(candidates[c].GlobalIndex)] = int(c);
  std::vector<char> live(candidates.size(), 0);
  auto addRange = [&](Candidate& c, int from, int to) {
    // Built backward: the last range is the earliest so far.
    if (!c.Ranges.empty() && c.Ranges.back().first <= to + 1) {
      c.Ranges.back().first = std::min(c.Ranges.back().first, from);
      c.Ranges.back().second = std::max(c.Ranges.back().second, to);
    } else {
      c.Ranges.push_back({from, to});
    }
  };
  for (int b = blockCount - 1; b >= 0; --b) {
    const Block& block = blocks[size_t(b)];
    const int from = 2 * block.First, to = 2 * block.Last + 1;
    std::vector<int> liveHere;
    for (int g = 0; g < globals; ++g)
      if (TestBit(liveOut[size_t(b)], g)) {
        const int c = globalCandidate[size_t(g)];
        addRange(candidates[size_t(c)], from, to);
        live[size_t(c)] = 1;
        liveHere.push_back(c);
      }
    for (int i = block.Last; i >= block.First; --i) {
      for (int k = firstAccess[size_t(i)]; k < firstAccess[size_t(i) + 1]; ++k) {
        const Access& a = accesses[size_t(k)];
        if (!a.Write) continue;
        Candidate& c = candidates[size_t(a.Candidate)];
        if (live[size_t(a.Candidate)])
          c.Ranges.back().first = 2 * i + 1;
        else
          addRange(c, 2 * i + 1, 2 * i + 1);  // written and never read: it still takes its register there
        live[size_t(a.Candidate)] = 0;
      }
      for (int k = firstAccess[size_t(i)]; k < firstAccess[size_t(i) + 1]; ++k) {
        const Access& a = accesses[size_t(k)];
        if (!a.Read || live[size_t(a.Candidate)]) continue;
        addRange(candidates[size_t(a.Candidate)], from, 2 * i);
        live[size_t(a.Candidate)] = 1;
        liveHere.push_back(a.Candidate);
      }
    }
    for (int c : liveHere) live[size_t(c)] = 0;
  }
  for (Candidate& c : candidates) std::reverse(c.Ranges.begin(), c.Ranges.end());

  // ---- what the code itself holds in registers: operands, and calls, which
  // lose every register not kept across them
  std::vector<Occupancy> taken(kRegisterIds);
  const TX64_LibMnemonics* callGroup = library.FindMnemonic("call");
  for (int i = 0; i < n; ++i) {
    const TX64_Command& c = items[size_t(i)];
    for (const TX64_Operand* o : {&c.A, &c.B}) {
      int ids[2] = {-1, -1};
      if (o->IsRegister()) ids[0] = RegisterId(o->Register);
      if (o->IsMemory()) ids[0] = RegisterId(o->Base), ids[1] = RegisterId(o->Index);
      for (int id : ids)
        if (id >= 0 && Allocatable(id)) taken[size_t(id)].Add(2 * i, 2 * i + 1);
    }
    if (c.Kind == ckInstruction && callGroup && c.Group == callGroup->Index())
      for (int id = 0; id < kRegisterIds; ++id)
        if (Allocatable(id) && !KeptAcrossCalls(id)) taken[size_t(id)].Add(2 * i, 2 * i + 1);
  }

  // ---- the scan: by first point; a copy's source register first
  std::vector<int> order;
  for (size_t c = 0; c < candidates.size(); ++c)
    if (candidates[c].Var && !candidates[c].Ranges.empty()) order.push_back(int(c));
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return candidates[size_t(a)].Ranges.front().first < candidates[size_t(b)].Ranges.front().first;
  });
  const TX64_LibMnemonics* movGroup = library.FindMnemonic("mov.u");
  const TX64_LibMnemonics* movSignedGroup = library.FindMnemonic("mov.s");
  const TX64_LibMnemonics* movFloatGroup = library.FindMnemonic("sse.mov.f");
  // A record that copies B to A unchanged (a signed move of the same size
  // extends nothing).
  auto isCopy = [&](const TX64_Command& r) {
    return (movGroup && r.Group == movGroup->Index()) || (movFloatGroup && r.Group == movFloatGroup->Index()) ||
           (movSignedGroup && r.Group == movSignedGroup->Index() && r.A.Size == r.B.Size);
  };
  auto hintOf = [&](const Candidate& c) {
    // The record that first writes it: a copy of a register, or of a
    // candidate that has one.
    const int record = c.Ranges.front().first / 2;
    const TX64_Command& r = items[size_t(record)];
    if (!isCopy(r)) return -1;
    if (r.B.IsRegister()) return RegisterId(r.B.Register);
    if (NamesVariable(r.B)) {
      auto it = indexOf.find(r.B.Symbol);
      if (it != indexOf.end() && it->second >= 0) return candidates[size_t(it->second)].Register;
    }
    return -1;
  };
  for (int index : order) {
    Candidate& c = candidates[size_t(index)];
    std::vector<int> choices;
    const int hint = hintOf(c);
    if (hint >= 0) choices.push_back(hint);
    if (c.IsFloat) {
      for (int x = kFirstFloatRegister; x <= kLastFloatRegister; ++x) choices.push_back(kXmmBase + x);
    } else {
      for (uint8_t r : kIntegerRegisters)
        if (!c.ByteAccess || (r != rESI && r != rEDI)) choices.push_back(r);
    }
    for (int id : choices) {
      if (!Allocatable(id) || (id >= kXmmBase) != c.IsFloat) continue;
      if (!c.IsFloat && c.ByteAccess && (id == rESI || id == rEDI)) continue;
      if (taken[size_t(id)].Intersects(c.Ranges)) continue;
      c.Register = id;
      for (const auto& [from, to] : c.Ranges) taken[size_t(id)].Add(from, to);
      break;
    }
  }

  // ---- rewriting, on a copy: kept only when every record still encodes
  TX64_CommandsArray out = items;
  bool changed = false;
  for (const Access& a : accesses) {
    const Candidate& c = candidates[size_t(a.Candidate)];
    if (c.Register < 0) continue;
    TX64_Command& r = out[size_t(a.Record)];
    TX64_Operand& o = a.Operand == 0 ? r.A : r.B;
    if (!o.IsMemory()) continue;  // already rewritten (both operands the same slot)
    o = c.IsFloat ? TX64_Operand::Xmm(sc32, uint8_t(c.Register - kXmmBase))
                  : TX64_Operand::Reg(o.Size, uint8_t(c.Register));
    changed = true;
  }
  if (!changed) return;
  // A value written and never read (the range of its write is that point
  // alone) needs no move at all.
  auto deadWrite = [&](int i) {
    const int k = firstAccess[size_t(i)];
    if (firstAccess[size_t(i) + 1] != k + 1) return false;
    const Access& a = accesses[size_t(k)];
    const Candidate& c = candidates[size_t(a.Candidate)];
    if (a.Read || a.Operand != 0 || c.Register < 0) return false;
    if (!isCopy(items[size_t(i)])) return false;
    auto it = std::lower_bound(c.Ranges.begin(), c.Ranges.end(), std::make_pair(2 * i + 1, 0));
    return it != c.Ranges.end() && it->first == 2 * i + 1 && it->second == 2 * i + 1;
  };
  // An 8-bit register numbered 4-7 may be a high byte (AH is part of EAX);
  // mayAlias: whether writing register a may change register b.
  auto highByte = [](const TX64_Operand& o) {
    return o.IsRegister() && o.Size == sc8 && o.Register.Family == rfGeneral && o.Register.Number() >= 4 &&
           o.Register.Number() <= 7;
  };
  auto mayAlias = [&](const TX64_Operand& a, const TX64_Operand& b) {
    if (!a.IsRegister() || !b.IsRegister() || a.Register.Family != b.Register.Family) return false;
    return highByte(a) || highByte(b) || a.Register.Number() == b.Register.Number();
  };
  // A register copy whose value only one later instruction reads, as its
  // source, gives that instruction the copy's own source: "mov t, eax;
  // add ebx, t" becomes "add ebx, eax". Only copies into other registers
  // may lie between them, so the source still holds the value there.
  std::vector<char> forwarded(size_t(n), 0);
  for (int i = 0; i + 1 < n; ++i) {
    const TX64_Command& copy = out[size_t(i)];
    if (!isCopy(items[size_t(i)]) || !copy.A.IsRegister() || !copy.B.IsRegister() || copy.A.Size != copy.B.Size ||
        highByte(copy.B))
      continue;
    int t = -1;
    for (int k = firstAccess[size_t(i)]; k < firstAccess[size_t(i) + 1]; ++k)
      if (accesses[size_t(k)].Operand == 0) t = accesses[size_t(k)].Candidate;
    if (t < 0 || candidates[size_t(t)].Register < 0) continue;
    // The reader: the first record after the copy that touches t.
    int j = i + 1;
    auto touches = [&](int record) {
      for (int k = firstAccess[size_t(record)]; k < firstAccess[size_t(record) + 1]; ++k)
        if (accesses[size_t(k)].Candidate == t) return true;
      return false;
    };
    while (j < n && !touches(j) && out[size_t(j)].Kind == ckInstruction && isCopy(out[size_t(j)]) &&
           !mayAlias(out[size_t(j)].A, copy.B) && !forwarded[size_t(j)])
      ++j;
    if (j >= n || !touches(j)) continue;
    const Candidate& c = candidates[size_t(t)];
    auto range = std::lower_bound(c.Ranges.begin(), c.Ranges.end(), std::make_pair(2 * i + 1, 0));
    if (range == c.Ranges.end() || range->first != 2 * i + 1 || range->second != 2 * j) continue;
    int uses = 0, sourceUses = 0;
    for (int k = firstAccess[size_t(j)]; k < firstAccess[size_t(j) + 1]; ++k) {
      const Access& a = accesses[size_t(k)];
      if (a.Candidate != t) continue;
      ++uses;
      if (a.Operand == 1 && !a.Write) ++sourceUses;
    }
    TX64_Command& reader = out[size_t(j)];
    if (uses != 1 || sourceUses != 1 || !reader.B.IsRegister() || reader.B.Size != copy.A.Size ||
        reader.Group == kNoGroup || !library.FindRowAccepting(library.Group(reader.Group), reader.A, copy.B))
      continue;
    reader.B = copy.B;
    forwarded[size_t(i)] = 1;
  }
  std::vector<TX64_Command> scratch;
  size_t kept = 0;
  for (int i = 0; i < n; ++i) {
    TX64_Command& r = out[size_t(i)];
    if (forwarded[size_t(i)]) continue;
    if (firstAccess[size_t(i)] != firstAccess[size_t(i) + 1]) {
      if (deadWrite(i)) continue;
      r.Row = library.FindRowAccepting(library.Group(r.Group), r.A, r.B);
      scratch.clear();
      if (!r.Row && !TX64_Legalize(r, scratch)) return;  // a form nothing encodes: no allocation
      // A copy of a register onto itself is no code.
      if (isCopy(r) && r.A.IsRegister() && r.B.IsRegister() && r.A.Size == r.B.Size &&
          r.A.Register.Family == r.B.Register.Family && r.A.Register.Number() == r.B.Register.Number())
        continue;
    }
    out[kept++] = r;
  }
  out.resize(kept);
  items = std::move(out);
  for (int id : {int(rEBX), 12, 13})
    for (const Candidate& c : candidates)
      if (c.Register == id) {
        allocation.SavedRegisters.push_back(uint8_t(id));
        break;
      }
}

}  // namespace engine
