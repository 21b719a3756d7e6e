/*
 * Works out from a function's declared result and parameters how a call of it is laid out.
 * NativeShapeOf takes the hidden result first and then the parameters in order, giving each
 * argument the running slot count as its position before raising that count. ResultInMemory
 * decides whether the result needs a hidden address, and ArgumentStackBytes how many slots a
 * record fills.
 */
#include "script/symbols/nativeshape.h"

#include "script/symbols/symbols.h"

namespace engine {

const char* NativeSlotName(TNativeSlot slot) {
  // Indexed by the enum's value, so the order must stay that of TNativeSlot.
  static const char* const names[] = {"None", "Integer", "Float", "String", "Address"};
  return names[size_t(slot)];
}

std::string TNativeShape::Describe() const {
  std::string text = "(";
  for (size_t i = 0; i < Arguments.size(); ++i)
    text += (i ? ", " : "") + std::string(NativeSlotName(Arguments[i].Slot));
  return text + "): " + NativeSlotName(Result);
}

int32_t ArgumentStackBytes(int32_t size) {
  // Rounded in 64 bits, so adding 7 cannot overflow: 12 gives 16, and 0 is raised to 8 below. The
  // upper clamp stays a multiple of 8.
  int64_t bytes = (int64_t(size) + 7) / 8 * 8;
  return bytes < 8 ? 8 : bytes > INT32_MAX ? INT32_MAX & ~7 : int32_t(bytes);
}

namespace {

bool ResultInMemory(const TDSTypeBase* type) {
  TDSTypeKind k = type->TypeKind;
  return k == TDSTypeKind::String || k == TDSTypeKind::Class || k == TDSTypeKind::Array;
}

}  // namespace

TNativeShape NativeShapeOf(const TDSFunction& function) {
  TNativeShape shape;
  auto add = [&shape](TNativeSlot slot, int32_t slots, bool byCopy) {
    shape.Arguments.push_back({slot, shape.PushedSlots, byCopy});
    shape.PushedSlots += slots;
  };
  if (function.ResultType) {
    TDSTypeKind k = function.ResultType->TypeKind;
    if (ResultInMemory(function.ResultType))
      add(TNativeSlot::Address, 1, false);
    else
      shape.Result = k == TDSTypeKind::Float     ? TNativeSlot::Float
                     : k == TDSTypeKind::Pointer ? TNativeSlot::Address
                                                 : TNativeSlot::Integer;
  }
  for (int i = 0; i < function.ParameterCount(); ++i) {
    const TDSVariable* p = function.GetParameter(i);
    const TDSTypeBase* type = p->DataType;
    // Tested before the type: a pointer to a record takes one address slot, not the record's whole
    // size.
    if (p->Indirection > 0) {
      add(TNativeSlot::Address, 1, false);
      continue;
    }
    switch (type ? type->TypeKind : TDSTypeKind::None) {
      case TDSTypeKind::Integer:
      case TDSTypeKind::Boolean:
        add(TNativeSlot::Integer, 1, false);
        break;
      case TDSTypeKind::Pointer:
      case TDSTypeKind::Array:  // arrays go by address
        add(TNativeSlot::Address, 1, false);
        break;
      case TDSTypeKind::Float:
        add(TNativeSlot::Float, 1, false);
        break;
      case TDSTypeKind::String:
        add(TNativeSlot::String, 1, false);
        break;
      default:  // a record: pushed whole, received by address
        // A 20-byte record rounds to 24 bytes and takes 3 slots, so the next argument's position
        // lies 3 higher.
        add(TNativeSlot::Address, ArgumentStackBytes(type ? type->Size() : 0) / 8, true);
        break;
    }
  }
  return shape;
}

}  // namespace engine
