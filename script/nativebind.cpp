/*
 * Compares the argument slots and the result of a parsed declaration with those of its C++
 * routine, so a native that would misread its arguments never stays registered.
 */
#include "script/nativebind.h"

#include "base/files/log.h"

namespace engine {

TDSFunction* AcceptNativeShape(TDSUnit& unit, TDSFunction* function, const TNativeShape& routine,
                               const std::string& declaration) {
  if (!function) {
    LogError("Script native not bound: " + declaration);
    return nullptr;
  }
  TNativeShape declared = NativeShapeOf(*function);
  bool same = declared.Arguments.size() == routine.Arguments.size() && declared.Result == routine.Result;
  for (size_t i = 0; same && i < declared.Arguments.size(); ++i)
    same = declared.Arguments[i].Slot == routine.Arguments[i].Slot;
  if (same) return function;
  LogError("Script native does not match its routine: " + declaration + ": declared " + declared.Describe() +
           ", routine " + routine.Describe());
  // The unit drops its pointer first, so it is not left referring to freed memory.
  unit.RemoveFunction(function);
  delete function;
  return nullptr;
}

}  // namespace engine
