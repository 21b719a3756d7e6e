// Regular expressions through handles: an object per RegExprCreate that
// keeps its expression, its last input and its last match (the whole match
// and up to 14 sub-expressions), until RegExprFree or the program's end.
// Positions count from 1. Searches run under the platform's match and
// depth limits: an expression that does not compile, or a search that
// reaches a limit, logs one line and finds nothing.
#include <algorithm>
#include <memory>
#include <vector>

#include "base/files/log.h"
#include "core/exception.h"
#include "platform/regexpr.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

// Compiling goes through SetExpression, so a refused expression still gives a usable object: each
// Exec returns false until SetExpression is called again with one that compiles.
TXScriptRegExpr::TXScriptRegExpr(std::string_view expression) { SetExpression(expression); }

void TXScriptRegExpr::SetExpression(std::string_view expression) {
  // Positions of the old match mean nothing under a new expression, so it is dropped before
  // compiling, whichever way that ends. ExecNext then returns false until an Exec has matched.
  matched_ = false;
  try {
    engine_.SetExpression(expression);
    compiled_ = true;
  } catch (const std::exception& e) {
    compiled_ = false;
    LogError("Regular expression refused: " + std::string(expression) + ": " + e.what());
  }
}

// from counts from 1 and goes to the engine unchecked. Input counts as given even when the
// expression was refused.
bool TXScriptRegExpr::Exec(std::string_view input, int32_t from) {
  hasInput_ = true;
  // Cleared before the search, so that one which throws leaves no earlier match for Took to
  // accept.
  matched_ = false;
  if (!compiled_) return false;
  return Finish(engine_.Exec(input, from));
}

bool TXScriptRegExpr::ExecNext() {
  // The next start is worked out from the last match. Once a search has failed there is none, so
  // further calls return false until Exec matches again.
  if (!hasInput_ || !matched_) return false;
  // After the end of the last match; an empty match moves on by one.
  const int32_t end = engine_.MatchPos(0) + engine_.MatchLen(0);
  // Only the flag is cleared; the engine still holds the match for the next line. A match at 3 of
  // length 2 continues at 5. An empty match at 3 continues at 4, as starting at 3 would find it
  // again without end.
  matched_ = false;
  return Finish(engine_.ExecFrom(engine_.MatchLen(0) == 0 ? end + 1 : end));
}

// Both searches end here, so matched_ and the result always agree. A limit and a plain miss both
// return false; only the log tells them apart.
bool TXScriptRegExpr::Finish(bool found) {
  matched_ = found;
  if (!found && engine_.LimitHit())
    LogError("Regular expression search stopped at its limits: " + engine_.Expression());
  return found;
}

// The gate for every query about a match. The range tests come first, so the engine is asked for a
// position only with an index it has. Positions count from 1, so one that is not positive means
// the group took no part.
bool TXScriptRegExpr::Took(int32_t index) const {
  return hasInput_ && matched_ && index >= 0 && index <= kMaxSubExpressions && index <= engine_.GroupCount() &&
         engine_.MatchPos(index) > 0;
}

// Gives the highest group that took part, not how many did: with groups 1 and 3 matched and 2
// skipped it returns 3, and index 2 still reads as -1. 0 means the whole match alone, -1 no match.
int32_t TXScriptRegExpr::MatchCount() const {
  if (!hasInput_ || !matched_) return -1;
  int32_t highest = 0;
  for (int32_t i = 1; i <= kMaxSubExpressions; ++i)
    if (Took(i)) highest = i;
  return highest;
}
int32_t TXScriptRegExpr::MatchPos(int32_t index) const { return Took(index) ? engine_.MatchPos(index) : -1; }
int32_t TXScriptRegExpr::MatchLen(int32_t index) const { return Took(index) ? engine_.MatchLen(index) : -1; }
// Empty text stands both for a group that took no part and for one that matched nothing; MatchLen
// tells them apart with -1 and 0.
std::string TXScriptRegExpr::Match(int32_t index) const { return Took(index) ? engine_.Match(index) : std::string(); }

namespace misc_regexpr {
namespace {

// The live objects; scripts own them until RegExprFree.
std::vector<std::unique_ptr<TXScriptRegExpr>>& Expressions() {
  // Built at first use. The unique_ptr keeps each object at its address while the vector grows or
  // closes gaps, so pointers found through handles stay good.
  static std::vector<std::unique_ptr<TXScriptRegExpr>> expressions;
  return expressions;
}

// A refused expression still returns a handle, which the script has to free like any other.
int32_t RegExprCreate(TScriptStringRef expression) {
  return NativeGuard<int32_t>("script API", [&] {
    Expressions().push_back(std::make_unique<TXScriptRegExpr>(expression.view()));
    return Expressions().back()->ScriptId.Handle();
  });
}
// The handle is resolved first and the entry then found by address. Should the lookup give null,
// nothing is erased, as no entry is null.
void RegExprFree(int32_t handle) {
  NativeGuard<void>("script API", [&] {
    TXScriptRegExpr* object = ByHandle<TXScriptRegExpr>(handle);
    std::erase_if(Expressions(), [&](const auto& e) { return e.get() == object; });
  });
}
// The object and its handle stay the same; only the expression changes and the last match goes.
void RegExprExpression(int32_t handle, TScriptStringRef expression) {
  Act<void>(ByHandle<TXScriptRegExpr>(handle), [&](TXScriptRegExpr& r) { r.SetExpression(expression.view()); });
}
bool RegExprExec(int32_t handle, TScriptStringRef input) {
  return Act<bool>(ByHandle<TXScriptRegExpr>(handle), [&](TXScriptRegExpr& r) { return r.Exec(input.view(), 1); });
}
bool RegExprExecPos(int32_t handle, TScriptStringRef input, int32_t offset) {
  return Act<bool>(ByHandle<TXScriptRegExpr>(handle), [&](TXScriptRegExpr& r) { return r.Exec(input.view(), offset); });
}
bool RegExprExecNext(int32_t handle) {
  return Act<bool>(ByHandle<TXScriptRegExpr>(handle), [](TXScriptRegExpr& r) { return r.ExecNext(); });
}
int32_t RegExprMatchCount(int32_t handle) {
  return Act<int32_t>(ByHandle<TXScriptRegExpr>(handle), [](TXScriptRegExpr& r) { return r.MatchCount(); });
}
int32_t RegExprMatchPos(int32_t handle, int32_t index) {
  return Act<int32_t>(ByHandle<TXScriptRegExpr>(handle), [&](TXScriptRegExpr& r) { return r.MatchPos(index); });
}
int32_t RegExprMatchLen(int32_t handle, int32_t index) {
  return Act<int32_t>(ByHandle<TXScriptRegExpr>(handle), [&](TXScriptRegExpr& r) { return r.MatchLen(index); });
}
void RegExprMatch(TScriptString* result, int32_t handle, int32_t index) {
  ActText(result, ByHandle<TXScriptRegExpr>(handle), [&](TXScriptRegExpr& r) { return r.Match(index); });
}

// Each row ties a function to its script declaration, so parameter order and types have to change
// in both together. RegExprCreate alone has no HandleArg, since it takes no handle.
const auto kRegExprRows = Places<162>({
    Row<&RegExprCreate>("function RegExprCreate(const expression : String) : Integer"),
    Row<&RegExprFree>("procedure RegExprFree(const regHnd : Integer)", HandleArg(THandleKind::RegExpr)),
    Row<&RegExprExpression>("procedure RegExprExpression(const regHnd : Integer; const expression : String)",
                            HandleArg(THandleKind::RegExpr)),
    Row<&RegExprExec>("function RegExprExec(const regHnd : Integer; const input : String) : Boolean",
                      HandleArg(THandleKind::RegExpr)),
    Row<&RegExprExecPos>(
        "function RegExprExecPos(const regHnd : Integer; const input : String; offset : Integer) : Boolean",
        HandleArg(THandleKind::RegExpr)),
    Row<&RegExprExecNext>("function RegExprExecNext(const regHnd : Integer) : Boolean",
                          HandleArg(THandleKind::RegExpr)),
    Row<&RegExprMatchCount>("function RegExprMatchCount(const regHnd : Integer) : Integer",
                            HandleArg(THandleKind::RegExpr)),
    Row<&RegExprMatchPos>("function RegExprMatchPos(const regHnd, idx : Integer) : Integer",
                          HandleArg(THandleKind::RegExpr)),
    Row<&RegExprMatchLen>("function RegExprMatchLen(const regHnd, idx : Integer) : Integer",
                          HandleArg(THandleKind::RegExpr)),
    Row<&RegExprMatch>("function RegExprMatch(const regHnd, idx : Integer) : String", HandleArg(THandleKind::RegExpr)),
});

}  // namespace
}  // namespace misc_regexpr

TApiTable MiscRegExprRows() { return misc_regexpr::kRegExprRows; }

}  // namespace engine::scriptapi
