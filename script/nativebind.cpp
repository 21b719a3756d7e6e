#include "script/nativebind.h"

#include "base/log.h"

namespace engine {

const char* NativeSlotName(TNativeSlot slot) {
  static const char* const names[] = {"None", "Integer", "Float", "String", "Address"};
  return names[size_t(slot)];
}

std::string TNativeShape::Describe() const {
  std::string text = "(";
  for (size_t i = 0; i < Slots.size(); ++i) text += (i ? ", " : "") + std::string(NativeSlotName(Slots[i]));
  return text + "): " + NativeSlotName(Result) + ", " + std::to_string(StackBytes()) + " stack bytes";
}

namespace {

// The slots a value of this type takes when passed by value.
void AddValueSlots(const TDSTypeBase* type, std::vector<TNativeSlot>& slots) {
  switch (type ? type->TypeKind : TDSTypeKind::None) {
    case TDSTypeKind::Integer:
    case TDSTypeKind::Boolean:
      slots.push_back(TNativeSlot::Integer);
      break;
    case TDSTypeKind::Pointer:
      slots.push_back(TNativeSlot::Address);
      break;
    case TDSTypeKind::Float:
      slots.push_back(TNativeSlot::Float);
      break;
    case TDSTypeKind::String:
      slots.push_back(TNativeSlot::String);
      break;
    case TDSTypeKind::Array:
      slots.push_back(TNativeSlot::Address);
      break;  // arrays pass by address
    default: {
      // Larger values go as 32-bit pieces.
      int pieces = type ? (type->Size() + 3) / 4 : 0;
      for (int i = 0; i < pieces; ++i) slots.push_back(TNativeSlot::Integer);
      break;
    }
  }
}

bool ResultInMemory(const TDSTypeBase* type) {
  TDSTypeKind k = type->TypeKind;
  return k == TDSTypeKind::String || k == TDSTypeKind::Class || k == TDSTypeKind::Array;
}

// Pointer-typed values may be declared as integers in C++ (and the reverse).
bool SameSlot(TNativeSlot want, TNativeSlot have) {
  if (want == have) return true;
  auto word = [](TNativeSlot s) { return s == TNativeSlot::Integer || s == TNativeSlot::Address; };
  return want == TNativeSlot::Address && word(have);
}

}  // namespace

TNativeShape NativeShapeOf(const TDSFunction& function) {
  TNativeShape shape;
  if (function.ResultType) {
    TDSTypeKind k = function.ResultType->TypeKind;
    if (ResultInMemory(function.ResultType))
      shape.Slots.push_back(TNativeSlot::Address);
    else
      shape.Result = k == TDSTypeKind::Float     ? TNativeSlot::Float
                     : k == TDSTypeKind::Pointer ? TNativeSlot::Address
                                                 : TNativeSlot::Integer;
  }
  for (int i = 0; i < function.ParameterCount(); ++i) {
    const TDSVariable* p = function.GetParameter(i);
    if (p->Indirection > 0)
      shape.Slots.push_back(TNativeSlot::Address);
    else
      AddValueSlots(p->DataType, shape.Slots);
  }
  return shape;
}

TDSFunction* AcceptNativeShape(TDSUnit& unit, TDSFunction* function, const TNativeShape& routine,
                               const std::string& declaration) {
  if (!function) {
    LogError("Script native not bound: " + declaration);
    return nullptr;
  }
  TNativeShape declared = NativeShapeOf(*function);
  bool same = declared.Slots.size() == routine.Slots.size() && SameSlot(declared.Result, routine.Result);
  for (size_t i = 0; same && i < declared.Slots.size(); ++i) same = SameSlot(declared.Slots[i], routine.Slots[i]);
  if (same) return function;
  LogError("Script native does not match its routine: " + declaration + ": declared " + declared.Describe() +
           ", routine " + routine.Describe());
  unit.RemoveFunction(function);
  delete function;
  return nullptr;
}

}  // namespace engine
