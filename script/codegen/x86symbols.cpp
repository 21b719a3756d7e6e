/*
 * Answers lookups for values that depend on script symbols: addresses, type sizes and frame
 * extents. Each lookup fails until the value is final, meaning the address is set or the type or
 * program is sealed, so a half-built layout isn't used. Place records the address that later
 * lookups read.
 */
#include "script/codegen/dsprogram.h"
#include "script/x86/x86encoder.h"

namespace engine {

bool TX64_ScriptSymbols::FixupValue(uint8_t kind, TDSBaseObject* symbol, int64_t& value) {
  if (!symbol) return false;
  switch (kind) {
    case fxSymbolAddress:
      if (!symbol->HasFlag(dsfAddressSet)) return false;
      value = int64_t(symbol->Address);
      return true;
    case fxTypeSize:
    case fxTypeSizeTimes:
    // The three kinds give the same plain size; any scaling or adding is left to the caller.
    case fxTypeSizePlus: {
      auto* type = dynamic_cast<TDSTypeBase*>(symbol);
      if (!type || !type->Sealed()) return false;
      value = type->Size();
      return true;
    }
    case fxLocalSize:
    case fxArgumentEnd: {
      auto* program = dynamic_cast<TDSProgram*>(symbol);
      if (!program || !program->Sealed()) return false;
      value = kind == fxLocalSize ? program->LocalSize : program->ArgumentEnd;
      return true;
    }
  }
  return false;
}

bool TX64_ScriptSymbols::Address(TDSBaseObject* symbol, uint64_t& address) {
  if (!symbol || !symbol->HasFlag(dsfAddressSet)) return false;
  address = symbol->Address;
  return true;
}

bool TX64_ScriptSymbols::Place(TDSBaseObject* symbol, uint64_t address) {
  return symbol && symbol->SetAddress(address);
}

}  // namespace engine
