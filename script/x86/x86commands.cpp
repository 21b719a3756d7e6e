#include "script/x86/x86commands.h"

#include <algorithm>
#include <atomic>

#include "base/files/log.h"

namespace engine {

namespace {
std::atomic<uint64_t> nextSerial{1};
}  // namespace

TX64_Commands::TX64_Commands() : Serial(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

TX64_Commands::TX64_Commands(const TX64_Commands& other)
    : Items(other.Items), ScopeDepth(other.ScopeDepth), Serial(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

TX64_Commands& TX64_Commands::operator=(const TX64_Commands& other) {
  Items = other.Items;
  ScopeDepth = other.ScopeDepth;
  fpuCopyPushed_ = other.fpuCopyPushed_;
  return *this;
}

namespace {

struct TAccessRow {
  const char* name;
  TX64_Access access;  // of the first operand
  bool legalize;       // TX64_Legalize may carry it out
};
constexpr TAccessRow kAccess[] = {
    {"mov.u", TX64_Access::Write, true},
    {"mov.s", TX64_Access::Write, true},
    {"sse.mov.f", TX64_Access::Write, true},
    {"sse.from.i", TX64_Access::Write, true},
    {"i.add", TX64_Access::ReadWrite, true},
    {"i.sub", TX64_Access::ReadWrite, true},
    {"and", TX64_Access::ReadWrite, true},
    {"or", TX64_Access::ReadWrite, true},
    {"xor", TX64_Access::ReadWrite, true},
    {"i.mul.s", TX64_Access::ReadWrite, true},
    {"sse.add.f", TX64_Access::ReadWrite, true},
    {"sse.sub.f", TX64_Access::ReadWrite, true},
    {"sse.mul.f", TX64_Access::ReadWrite, true},
    {"sse.div.f", TX64_Access::ReadWrite, true},
    {"cmp", TX64_Access::Read, true},
    {"sse.cmp.f", TX64_Access::Read, true},
    {"not", TX64_Access::ReadWrite, false},
    {"shl.1", TX64_Access::ReadWrite, false},
    {"shl.c8", TX64_Access::ReadWrite, false},
    {"shl.cl", TX64_Access::ReadWrite, false},
    {"shr.1", TX64_Access::ReadWrite, false},
    {"shr.c8", TX64_Access::ReadWrite, false},
    {"shr.cl", TX64_Access::ReadWrite, false},
    {"sar.c8", TX64_Access::ReadWrite, false},
    {"i.mul.u", TX64_Access::Read, false},
    {"i.div.s", TX64_Access::Read, false},
    {"i.div.u", TX64_Access::Read, false},
    {"push", TX64_Access::Read, false},
    {"sse.d.from.i", TX64_Access::Write, false},
    {"sse.d.from.f", TX64_Access::Write, false},
    {"sse.cmp.d", TX64_Access::Read, false},
};

const TAccessRow* AccessRowOf(const TX64_LibMnemonics& group) {
  // By the group's place in the library; groups made after the table was
  // built (unknown names) have no rows anyway.
  static const std::vector<const TAccessRow*> byIndex = [] {
    std::vector<const TAccessRow*> v(X64Library().Mnemonics().size(), nullptr);
    for (const auto& g : X64Library().Mnemonics())
      for (const TAccessRow& a : kAccess)
        if (g->Name() == a.name) v[g->Index()] = &a;
    return v;
  }();
  return group.Index() < byIndex.size() ? byIndex[group.Index()] : nullptr;
}

}  // namespace

TX64_Access TX64_FirstOperandAccess(const TX64_LibMnemonics& group, bool hasSecond) {
  const TAccessRow* row = AccessRowOf(group);
  if (!row) return TX64_Access::None;
  // The one-operand multiply reads its operand (the accumulator is changed).
  if (!hasSecond && group.Name() == "i.mul.s") return TX64_Access::Read;
  return row->access;
}

bool TX64_Legalize(const TX64_Command& c, std::vector<TX64_Command>& out) {
  TX64_Library& library = X64Library();
  const TX64_LibMnemonics* group = library.Group(c.Group);
  if (!group || c.Kind != ckInstruction) return false;
  const TAccessRow* row = AccessRowOf(*group);
  if (!row || !row->legalize || !c.A.IsMemory() || c.B.IsNone()) return false;
  const TX64_Access access = row->access;
  auto make = [&](const TX64_LibMnemonics* g, const TX64_Operand& a, const TX64_Operand& b, TX64_Command& r) {
    r = TX64_Command();
    r.A = a;
    r.B = b;
    r.Group = g ? g->Index() : kNoGroup;
    r.Row = library.FindRowAccepting(g, a, b);
    return r.Row != nullptr;
  };
  auto scratch = [](const TX64_Operand& x, bool xmm) {
    return xmm ? TX64_Operand::Xmm(x.Size, kLegalizeXmm) : TX64_Operand::Reg(x.Size, kLegalizeRegister);
  };
  auto mover = [&](bool xmm, uint8_t size) -> const TX64_LibMnemonics* {
    if (!xmm) return library.FindMnemonic("mov.u");
    return size == sc32 ? library.FindMnemonic("sse.mov.f") : nullptr;
  };
  TX64_Command load, op, store;
  // The second operand into a register, where the instruction takes that.
  if (c.B.IsMemory())
    for (bool xmm : {false, true}) {
      if (make(mover(xmm, c.B.Size), scratch(c.B, xmm), c.B, load) && make(group, c.A, scratch(c.B, xmm), op)) {
        out.push_back(load);
        out.push_back(op);
        return true;
      }
    }
  // The first operand through a register: in (unless only written), the
  // instruction, out (unless only read).
  for (bool xmm : {false, true}) {
    const TX64_Operand t = scratch(c.A, xmm);
    const TX64_LibMnemonics* move = mover(xmm, c.A.Size);
    if (!move || !make(group, t, c.B, op)) continue;
    if (access != TX64_Access::Write && !make(move, t, c.A, load)) continue;
    if (access != TX64_Access::Read && !make(move, c.A, t, store)) continue;
    if (access != TX64_Access::Write) out.push_back(load);
    out.push_back(op);
    if (access != TX64_Access::Read) out.push_back(store);
    return true;
  }
  return false;
}

bool TX64_Commands::Emit(const TX64_Command& command) {
  if (!command.Row && command.Kind == ckInstruction) {
    // No row takes the operands as they stand: kept when a scratch register
    // can carry it out.
    std::vector<TX64_Command> legal;
    if (!TX64_Legalize(command, legal)) return false;
  } else if (command.Row) {
    if (command.Row->A.Class != command.A.Class || command.Row->B.Class != command.B.Class) return false;
    // The library matches rows by class and size only, so the accumulator
    // forms of "and", "or", "xor" and "i.extend.s" would be found for any
    // register of their size; such a row would silently encode AL/AX/EAX.
    if (!TX64_RowAcceptsOperands(*command.Row, command.A, command.B)) {
      AssertionHandler(false, "Code emission asked for a register-specific row of \"" +
                                  (command.Row->Owner ? command.Row->Owner->Name() : std::string()) +
                                  "\" with another register; emit register-register, memory-register or "
                                  "memory-immediate forms instead");
      return false;
    }
  }
  if (Items.capacity() == 0) Items.reserve(8);  // fewer small steps: a list holds a few records at least
  Items.push_back(command);
  return true;
}

bool TX64_Commands::EmitOp(std::string_view mnemonic, const TX64_Operand& a, const TX64_Operand& b, uint8_t kind) {
  TX64_Command c;
  c.A = a;
  c.B = b;
  c.Kind = kind;
  TX64_Library& library = X64Library();
  const TX64_LibMnemonics* group = library.ForceMnemonic(mnemonic);
  c.Group = group->Index();
  c.Row = library.FindRowIn(group, a, b);
  return Emit(c);
}

bool TX64_Commands::EmitMarker(uint8_t kind, TDSBaseObject* symbol) {
  TX64_Command c;
  c.Kind = kind;
  c.A.Symbol = symbol;
  return Emit(c);
}

void TX64_Commands::Reserve(size_t n) {
  // Doubling keeps long lists linear to build; a short list (most are: one
  // argument, one small function) takes no more than it holds.
  if (n > Items.capacity()) Items.reserve(std::max(n, Items.capacity() * 2));
}

void TX64_Commands::AppendList(const TX64_Commands& other) {
  Reserve(Items.size() + other.Items.size());
  Items.insert(Items.end(), other.Items.begin(), other.Items.end());
}

bool TX64_Commands::InsertList(size_t position, const TX64_Commands& other) {
  if (position > Items.size()) return false;
  Reserve(Items.size() + other.Items.size());
  Items.insert(Items.begin() + std::ptrdiff_t(position), other.Items.begin(), other.Items.end());
  return true;
}

bool TX64_Commands::ReplaceAt(size_t index, const TX64_Command& command) {
  if (index >= Items.size()) return false;
  Items[index] = command;
  return true;
}

}  // namespace engine
