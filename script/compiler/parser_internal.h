// Helpers of the script compiler's own files (parser.cpp, statements.cpp,
// declarations.cpp, operators.cpp, compiler.cpp).
#pragma once

#include <string>

#include "platform/threadstack.h"
#include "script/compiler/compiler.h"

namespace engine {

// The heads of the compiler's messages; the rest names what went wrong.
inline const std::string kSyntax = "Syntax error: Line: %d, Column: %d: ";
inline const std::string kInternal = "Internal error: Line: %d, Column: %d: ";

// A label that is not a function: what a condition names.
inline bool IsCondition(TDSBaseObject* s) { return IsLabelSymbol(s) && !IsFunctionSymbol(s); }
inline bool IsKeyword(const TDSPasToken& t, uint8_t keyword) { return t.Kind == tokKeyword && t.Keyword == keyword; }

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
