// Sections: debugger reference | watcher | hooks
#include "script/codegen/debughooks.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "script/codegen/dsprogram.h"
#include "script/codegen/faults.h"
#include "script/symbols/scriptstringslot.h"

namespace engine {

// ---- debugger reference -------------------------------------------------------

namespace {
// The registered debugger. A hook reads it without taking a reference (a
// shared pointer's copy is two locked instructions, most of a hook's cost
// while the debugger only runs on); a debugger that the thread of a hook
// call replaces (one that unregisters itself from its window) is kept in
// Retired until that thread's outermost hook call returns. As before, the
// debugger is registered and replaced while no other thread runs scripts.
struct TDebuggerSlot {
  std::shared_ptr<IDSDebugger> Debugger;  // released when the process ends
  std::vector<std::shared_ptr<IDSDebugger>> Retired;
};
TDebuggerSlot& DebuggerSlot() {
  static TDebuggerSlot slot;
  return slot;
}
thread_local int32_t t_debuggerCalls = 0;  // hook calls under way on this thread

}  // namespace

void SetScriptDebugger(std::shared_ptr<IDSDebugger> debugger) {
  TDebuggerSlot& slot = DebuggerSlot();
  if (t_debuggerCalls > 0 && slot.Debugger) slot.Retired.push_back(std::move(slot.Debugger));
  slot.Debugger = std::move(debugger);
}
std::shared_ptr<IDSDebugger> GetScriptDebugger() { return DebuggerSlot().Debugger; }

TX64_HostRoutines DebugHookRoutines() {
  TX64_HostRoutines r;
  r.EnterHook = reinterpret_cast<uintptr_t>(&ScriptEnterHook);
  r.LeaveHook = reinterpret_cast<uintptr_t>(&ScriptLeaveHook);
  r.StatementHook = reinterpret_cast<uintptr_t>(&ScriptStatementHook);
  return r;
}

// ---- watcher ----------------------------------------------------------------------

TDSProgram* TDSWatcher::Program() const {
  if (auto* block = dynamic_cast<TDSProgramBlock*>(Block)) return block->Program;
  return dynamic_cast<TDSProgram*>(Block);
}

void* TDSWatcher::VariableAddress(const TDSVariable* v) const {
  if (!v) return nullptr;
  uintptr_t address = 0;
  if (v->HasFlag(dsfGlobal)) {
    address = v->Address;
  } else {
    if (!v->HasFlag(dsfLocal) || !v->HasFlag(dsfAddressSet)) return nullptr;
    if (v->Line >= Line) return nullptr;  // not declared yet at this statement
    TDSProgram* p = Program();
    if (!p || !Frame) return nullptr;
    int32_t lv = v->Level(), lc = p->Level();
    if (lv > lc) return nullptr;
    uintptr_t frame = Frame;
    if (lv < lc) {
      // The enclosing function's frame is a display entry of this one.
      int32_t r = HasHiddenResult(p->ResultType) ? 1 : 0;
      frame = *reinterpret_cast<const uintptr_t*>(Frame + uintptr_t(kScriptPointerSize) * uintptr_t(lc - lv + 1 + r));
      if (!frame) return nullptr;
    }
    address = frame + uintptr_t(int64_t(v->Address));
  }
  for (int32_t k = 0; k < v->Indirection && address; ++k) address = *reinterpret_cast<const uintptr_t*>(address);
  return reinterpret_cast<void*>(address);
}

namespace {

// The variable's type, with a size that the watcher can read; none for
// sizes it cannot.
bool ReadStored(const TDSTypeBase* t, const void* p, TDSWatchValue& value) {
  int32_t size = t->DataSize;
  switch (t->TypeKind) {
    case TDSTypeKind::Integer: {
      // Fields of packed classes lie at any address: read the bytes.
      if (size != 1 && size != 2 && size != 4 && size != 8) return false;
      uint64_t u = 0;
      std::memcpy(&u, p, size_t(size));  // little-endian: the low bytes
      const int shift = 64 - 8 * size;
      const int64_t s = shift ? int64_t(u << shift) >> shift : int64_t(u);
      if (t->Signed)
        value = s;
      else if (size == 8)
        value = u;
      else
        value = int64_t(u);
      return true;
    }
    case TDSTypeKind::Float:
      switch (size) {
        case 4: {
          float f;
          std::memcpy(&f, p, 4);
          value = double(f);
          return true;
        }
        case 8: {
          double d;
          std::memcpy(&d, p, 8);
          value = d;
          return true;
        }
        case 10: {
          long double e = 0;
          std::memcpy(&e, p, 10);
          value = double(e);
          return true;
        }
        default:
          return false;
      }
    case TDSTypeKind::String:
      value = TScriptStringSlot::Peek(p).str();
      return true;
    case TDSTypeKind::Boolean: {
      if (size != 1 && size != 2 && size != 4) return false;
      uint32_t bits = 0;
      std::memcpy(&bits, p, size_t(size));
      value = bits != 0;
      return true;
    }
    default:
      value = std::monostate{};
      return true;
  }
}

// Conversions of a written value.
bool AsInteger(const TDSWatchValue& v, int64_t& out) {
  if (auto* i = std::get_if<int64_t>(&v)) return out = *i, true;
  if (auto* u = std::get_if<uint64_t>(&v)) return out = int64_t(*u), true;
  if (auto* b = std::get_if<bool>(&v)) return out = *b, true;
  if (auto* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return false;
    return out = int64_t(std::nearbyint(*d)), true;
  }
  if (auto* s = std::get_if<std::string>(&v)) {
    try {
      size_t used = 0;
      out = std::stoll(*s, &used, 10);
      return used == s->size();
    } catch (...) {
      return false;
    }
  }
  return false;
}

bool AsFloat(const TDSWatchValue& v, double& out) {
  if (auto* d = std::get_if<double>(&v)) return out = *d, true;
  if (auto* s = std::get_if<std::string>(&v)) {
    char* end = nullptr;
    out = std::strtod(s->c_str(), &end);
    return !s->empty() && end == s->c_str() + s->size();
  }
  int64_t i = 0;
  if (!AsInteger(v, i)) return false;
  out = double(i);
  return true;
}

std::string AsText(const TDSWatchValue& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* u = std::get_if<uint64_t>(&v)) return std::to_string(*u);
  if (auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  if (auto* d = std::get_if<double>(&v)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", *d);
    return text;
  }
  return {};
}

bool WriteStored(const TDSTypeBase* t, void* p, const TDSWatchValue& value) {
  int32_t size = t->DataSize;
  switch (t->TypeKind) {
    case TDSTypeKind::Integer:
    case TDSTypeKind::Boolean: {
      int64_t i = 0;
      if (!AsInteger(value, i)) return false;
      if (t->TypeKind == TDSTypeKind::Boolean) i = i != 0;
      if (size != 1 && size != 2 && size != 4 && size != 8) return false;
      std::memcpy(p, &i, size_t(size));  // little-endian: the low bytes
      return true;
    }
    case TDSTypeKind::Float: {
      double d = 0;
      if (!AsFloat(value, d)) return false;
      if (size == 4) {
        float f = float(d);
        std::memcpy(p, &f, 4);
      } else if (size == 8) {
        std::memcpy(p, &d, 8);
      } else if (size == 10) {
        long double e = d;
        std::memcpy(p, &e, 10);
      } else {
        return false;
      }
      return true;
    }
    case TDSTypeKind::String:
      *TScriptStringSlot(p) = TScriptString(AsText(value));
      return true;
    default:
      return false;
  }
}

TDSWatchValue ConstantValue(const TDSConstant* c) {
  if (!c->DataType) return {};
  switch (c->DataType->TypeKind) {
    case TDSTypeKind::Integer:
      return int64_t(c->IntValue);
    case TDSTypeKind::Float:
      return double(c->FloatValue);
    case TDSTypeKind::Boolean:
      return c->BoolValue != 0;
    case TDSTypeKind::String:
      return c->Text;
    default:
      return {};
  }
}

}  // namespace

bool TDSWatcher::ReadValue(const std::string& name, bool& found, TDSWatchValue& value) const {
  found = false;
  value = std::monostate{};
  try {
    TDSBaseObject* s = Block ? Block->Find(name, skNone, false) : nullptr;
    if (!s) return false;
    if (IsConstantSymbol(s)) {
      found = true;
      value = ConstantValue(static_cast<TDSConstant*>(s));
      return true;
    }
    if (!IsVariableSymbol(s)) return false;
    found = true;
    auto* v = static_cast<TDSVariable*>(s);
    void* p = VariableAddress(v);
    if (!p || !v->DataType) return false;
    if (!ReadStored(v->DataType, p, value)) {
      value = std::monostate{};
      return false;
    }
    return true;
  } catch (...) {
    value = std::monostate{};
    return false;
  }
}

bool TDSWatcher::WriteValue(const std::string& name, const TDSWatchValue& value) const {
  try {
    TDSBaseObject* s = Block ? Block->Find(name, skNone, false) : nullptr;
    if (!IsVariableSymbol(s)) return false;
    auto* v = static_cast<TDSVariable*>(s);
    void* p = VariableAddress(v);
    return p && v->DataType && WriteStored(v->DataType, p, value);
  } catch (...) {
    return false;
  }
}

// ---- hooks ---------------------------------------------------------------------------

namespace {

enum class HookKind { Enter, Statement, Leave };

// Calls the debugger; what it raises is returned, not thrown, since the
// caller is compiled script code.
std::exception_ptr CallDebugger(HookKind kind, TDSBaseObject* block, uintptr_t frame, int32_t line,
                                int32_t column) noexcept {
  TDebuggerSlot& slot = DebuggerSlot();
  IDSDebugger* debugger = slot.Debugger.get();
  if (!debugger) return nullptr;
  // The debugger stays alive for the call even if it is replaced meanwhile.
  struct Call {
    TDebuggerSlot& slot;
    explicit Call(TDebuggerSlot& s) : slot(s) { ++t_debuggerCalls; }
    ~Call() {
      if (--t_debuggerCalls == 0 && !slot.Retired.empty()) slot.Retired.clear();
    }
  } call(slot);
  try {
    TDSWatcher watcher(frame, block, line, column);
    switch (kind) {
      case HookKind::Enter:
        debugger->EnterProgram(watcher);
        break;
      case HookKind::Statement:
        debugger->BeforeStatement(watcher);
        break;
      case HookKind::Leave:
        debugger->LeaveProgram(watcher);
        break;
    }
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

// Frames up to the script code hold no other C++ objects when the run is cut
// short here.
void EndRunWith(std::exception_ptr error) {
  if (!error) return;
  AbortInnermostRun(std::move(error));  // returns only with no run on the stack
  ReportNativeFault("script debugger", "an exception outside a script run");
}

}  // namespace

extern "C" void ENGINE_SCRIPT_CALL ScriptEnterHook(TDSBaseObject* block, uintptr_t frame) {
  EndRunWith(CallDebugger(HookKind::Enter, block, frame, 0, 0));
}

extern "C" void ENGINE_SCRIPT_CALL ScriptStatementHook(TDSBaseObject* block, uintptr_t frame, int32_t column,
                                                       int32_t line) {
  EndRunWith(CallDebugger(HookKind::Statement, block, frame, line, column));
}

extern "C" void ENGINE_SCRIPT_CALL ScriptLeaveHook(TDSBaseObject* block, uintptr_t frame) {
  EndRunWith(CallDebugger(HookKind::Leave, block, frame, 0, 0));
}

}  // namespace engine
