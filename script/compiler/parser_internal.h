// Helpers of the script parser's own files (parser.cpp, statements.cpp,
// declarations.cpp).
#pragma once

#include <string>

#include "platform/threadstack.h"
#include "script/compiler/compiler.h"

namespace engine {

// Bounds the parser's recursion by the stack it runs on: deeper texts are a
// compile error, never a stack overflow. The message names the nesting
// depth that used the stack up.
struct TDSDepthGuard {
  TDSManager& m;
  bool ok;
  explicit TDSDepthGuard(TDSManager& manager)
      : m(manager), ok(++manager.depth_ <= TDSManager::kMaxParseDepth && platform::StackRoom() >= kParseStackReserve) {
    if (!ok && !m.HasMessage())
      m.Error("Syntax error: Line: %d, Column: %d: Nesting deeper than %s levels", std::to_string(m.depth_ - 1), "");
  }
  ~TDSDepthGuard() { --m.depth_; }
};

}  // namespace engine
