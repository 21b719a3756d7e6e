// How compiled code hands the arguments of a call to a native routine.
//
// Compiled code pushes every argument in its own 8-byte stack slots, the
// last argument first, so that the first lies lowest; a hidden result
// pointer (String, record and array results) is pushed last and lies at
// slot 0. Before the call the arguments move to where the System V AMD64
// convention wants them, by class: integers, Booleans, pointers, addresses
// and Strings (the character pointer) to the integer registers, Floats to
// the XMM registers, the rest to the stack. A record passed by value is
// pushed whole and the routine receives the address of that copy; an array
// is passed by address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class TDSFunction;
class TDSTypeBase;

// The class of one argument or of a result.
enum class TNativeSlot : uint8_t { None, Integer, Float, String, Address };
const char* NativeSlotName(TNativeSlot slot);

struct TNativeArgument {
  TNativeSlot Slot = TNativeSlot::None;
  int32_t Position = 0;  // the first 8-byte stack slot compiled code pushed it in
  bool ByCopy = false;   // the routine receives the address of the pushed value
};

struct TNativeShape {
  TNativeSlot Result = TNativeSlot::None;  // None for a procedure or a hidden result
  std::vector<TNativeArgument> Arguments;  // the hidden result address first
  int32_t PushedSlots = 0;                 // 8-byte slots compiled code pushes
  std::string Describe() const;
};

// Bytes a value of this size takes on the stack as an argument: whole
// 8-byte slots, at least one.
int32_t ArgumentStackBytes(int32_t size);

// The shape compiled code gives a call of the function.
TNativeShape NativeShapeOf(const TDSFunction& function);

}  // namespace engine
