// Control statements of the script language: if, case, while, repeat, the
// counting and three-part for loops, try, and the jumps exit, break and
// continue. Each compiles at once into labels, jumps and compare-and-jump
// commands; the lifetime pass later puts the destruction of every String
// (and other managed value) a jump leaves behind in front of that jump.
//
// Scopes: every control statement has a scope of its own, and so has every
// branch (the statement after "then", "else" or a case label, the "except"
// part). A jump around a branch therefore never skips a declaration whose
// variable the enclosing scope would later destroy without it ever having
// been made. Loop bodies get their scope from PushLoop.
//
// Sections: statement lists | conditions | if, case | loops | try | jumps
#include "script/compiler/compiler.h"
#include "script/compiler/parser_internal.h"

namespace engine {

// ---------------------------------------------------------------------------
// Statement lists

bool TDSManager::StartsStatement(const TDSPasToken& c) {
  if (c.Kind == tokIdentifier) return true;
  if (c.Kind != tokKeyword) return false;
  switch (c.Keyword) {
    case kwSelf:
    case kwExit:
    case kwBreak:
    case kwContinue:
    case kwFunction:
    case kwProcedure:
    case kwWhile:
    case kwIf:
    case kwVar:
    case kwConst:
    case kwBegin:
    case kwType:
    case kwCase:
    case kwRepeat:
    case kwFor:
    case kwTry:
    case kwDebug:
      return true;
    default:
      return false;
  }
}

// statements := { ";" | statement terminator }   (no "begin"; ends at the
// first token that starts no statement, which the caller then checks)
bool TDSManager::ParseStatements() {
  TDSPasTokenizer& t = *Tokenizer;
  for (;;) {
    if (t.Accept(tokSemicolon)) continue;
    if (!StartsStatement(t.Current())) return true;
    if (!ParseSimpleStatement(true)) return false;
  }
}

// One statement in a scope of its own.
bool TDSManager::ParseBranch() { return Compiler->OpenScope() && ParseStatement() && Compiler->CloseScope(); }

// ["[" Name "]"] after "for", "while" and "repeat".
bool TDSManager::ParseLoopName(bool nameExpectedMessage, std::string& name) {
  TDSPasTokenizer& t = *Tokenizer;
  name.clear();
  if (!t.Accept(tokOpenBracket)) return true;
  if (!t.Accept(tokIdentifier)) return Fail(nameExpectedMessage ? "Name expected" : "Invalid loop declaration");
  name = t.Previous().Text;
  if (!t.Accept(tokCloseBracket)) return Fail("']' expected");
  return true;
}

// ---------------------------------------------------------------------------
// Conditions

// A comparison (its false label) or a Boolean variable or constant.
bool TDSManager::ParseCondition(TDSBaseObject*& condition) {
  if (!ParseAssignment(condition)) return false;
  if (IsCondition(condition) || IsBooleanData(condition)) return true;
  return Fail("Expression expected");
}

// The label the condition jumps to when false: a comparison's own label;
// a constant false jumps there unconditionally, a constant true never; a
// Boolean variable when it equals false.
bool TDSManager::FalseLabelOf(TDSBaseObject* condition, TDSLabel*& falseLabel) {
  if (IsCondition(condition)) {
    falseLabel = static_cast<TDSLabel*>(condition);
    return true;
  }
  falseLabel = Compiler->NewLabel();
  TDSConstant* no = Compiler->NewConstant(false, BuiltinBoolean());
  return no && Compiler->JumpIf(TDSCompiler::cmpEqual, condition, no, falseLabel);
}

// ---------------------------------------------------------------------------
// if, case

// "if" condition "then" statement ["else" statement]
//   condition; then-statement; jump E; F: else-statement; E:
bool TDSManager::ParseIf() {
  TDSPasTokenizer& t = *Tokenizer;
  TDSCompiler& c = *Compiler;
  t.Next();
  TDSBaseObject* condition = nullptr;
  TDSLabel* falseLabel = nullptr;
  if (!c.OpenExpressionScope() || !ParseCondition(condition) || !FalseLabelOf(condition, falseLabel)) return false;
  if (!t.AcceptKeyword(kwThen) || !ParseBranch()) return false;
  if (t.AcceptKeyword(kwElse)) {
    TDSLabel* end = c.NewLabel();
    if (!c.Jump(end) || !c.PlaceLabel(falseLabel) || !ParseBranch() || !c.PlaceLabel(end)) return false;
  } else if (!c.PlaceLabel(falseLabel)) {
    return false;
  }
  return c.CloseScope();
}

// "case" selector "of" { label {"," label} ":" statement [";"] } ["else" statement [";"]] "end"
//   label := expression [".." expression]; labels need not be constant.
// Per branch: each label jumps to Body when it matches; then jump Next;
// Body: statement; jump End; Next: ... The first matching branch runs.
bool TDSManager::ParseCase() {
  TDSPasTokenizer& t = *Tokenizer;
  TDSCompiler& c = *Compiler;
  t.Next();
  TDSBaseObject* selector = nullptr;
  if (!c.OpenExpressionScope() || !ParseAssignment(selector) || !Materialize(selector) || !IsDataSymbol(selector))
    return false;
  if (!t.AcceptKeyword(kwOf)) return false;
  TDSLabel* end = c.NewLabel();
  while (!IsKeyword(t.Current(), kwElse) && !IsKeyword(t.Current(), kwEnd)) {
    TDSLabel *body = c.NewLabel(), *next = c.NewLabel();
    do {
      // Each label in a scope of its own: a match jumps over the labels
      // after it, and whatever they would have made is never made.
      TDSBaseObject *low = nullptr, *high = nullptr;
      if (!c.OpenExpressionScope() || !ParseAssignment(low) || !Materialize(low) || !IsDataSymbol(low)) return false;
      if (t.Accept(tokRange)) {
        if (!ParseAssignment(high) || !Materialize(high) || !IsDataSymbol(high)) return false;
        TDSLabel* skip = c.NewLabel();
        if (!c.JumpIf(TDSCompiler::cmpLess, selector, low, skip) ||
            !c.JumpIf(TDSCompiler::cmpLessOrEqual, selector, high, body) || !c.PlaceLabel(skip))
          return false;
      } else if (!c.JumpIf(TDSCompiler::cmpEqual, selector, low, body)) {
        return false;
      }
      if (!c.CloseScope()) return false;
    } while (t.Accept(tokComma));
    if (!t.Accept(tokColon)) return false;
    if (!c.Jump(next) || !c.PlaceLabel(body) || !ParseBranch() || !c.Jump(end) || !c.PlaceLabel(next)) return false;
    if (!t.Accept(tokSemicolon) && !IsKeyword(t.Current(), kwElse) && !IsKeyword(t.Current(), kwEnd)) return false;
  }
  if (t.AcceptKeyword(kwElse)) {
    if (!ParseBranch()) return false;
    t.Accept(tokSemicolon);
  }
  if (!t.AcceptKeyword(kwEnd)) return false;
  return c.PlaceLabel(end) && c.CloseScope();
}

// ---------------------------------------------------------------------------
// Loops

// "while" ["[" Name "]"] condition "do" statement
//   Start: condition; statement; jump Start; F:
bool TDSManager::ParseWhile() {
  TDSPasTokenizer& t = *Tokenizer;
  TDSCompiler& c = *Compiler;
  t.Next();
  std::string name;
  if (!ParseLoopName(false, name) || !c.OpenScope()) return false;
  TDSLabel* start = c.NewLabel();
  TDSBaseObject* condition = nullptr;
  TDSLabel* exitLabel = nullptr;
  if (!c.PlaceLabel(start) || !ParseCondition(condition) || !FalseLabelOf(condition, exitLabel)) return false;
  if (!t.AcceptKeyword(kwDo)) return Fail("Invalid loop declaration");
  if (!c.PushLoop(name, start, exitLabel) || !ParseStatement() || !c.PopLoop()) return false;
  return c.Jump(start) && c.PlaceLabel(exitLabel) && c.CloseScope();
}

// "repeat" ["[" Name "]"] statements "until" condition
//   Top: statements; Cont: condition true -> Exit; jump Top; Exit:
bool TDSManager::ParseRepeat() {
  TDSPasTokenizer& t = *Tokenizer;
  TDSCompiler& c = *Compiler;
  t.Next();
  std::string name;
  if (!ParseLoopName(false, name) || !c.OpenScope()) return false;
  TDSLabel *top = c.NewLabel(), *next = c.NewLabel(), *exitLabel = c.NewLabel();
  if (!c.PlaceLabel(top) || !c.PushLoop(name, next, exitLabel) || !ParseStatements() || !c.PopLoop()) return false;
  if (!t.AcceptKeyword(kwUntil)) return false;
  TDSBaseObject* condition = nullptr;
  if (!c.PlaceLabel(next) || !ParseCondition(condition)) return false;
  if (IsCondition(condition)) {
    if (!c.Jump(exitLabel) || !c.PlaceLabel(static_cast<TDSLabel*>(condition))) return false;
  } else {
    TDSConstant* no = c.NewConstant(false, BuiltinBoolean());
    if (!no || !c.JumpIf(TDSCompiler::cmpNotEqual, condition, no, exitLabel)) return false;
  }
  return c.Jump(top) && c.PlaceLabel(exitLabel) && c.CloseScope();
}

// "for" ["[" Name "]"] ( counting form | three-part form )
bool TDSManager::ParseFor() {
  TDSPasTokenizer& t = *Tokenizer;
  t.Next();
  std::string name;
  if (!ParseLoopName(true, name) || !Compiler->OpenScope()) return false;
  bool ok = t.Accept(tokOpenParen) ? ParseThreePartFor(name) : ParseCountingFor(name);
  return ok && Compiler->CloseScope();
}

// identifier ":=" start ("to" | "downto") limit "do" statement
//   v := start; jump Test; Step: v := v +/- 1; Test: v > limit (< for
//   downto) -> Exit; statement; jump Step; Exit:
// The limit is evaluated again on every pass. A step never wraps around:
// at the largest (smallest) value of the variable's type the loop ends, so
// "for b := 0 to 255" with a Byte ends instead of running forever.
bool TDSManager::ParseCountingFor(const std::string& name) {
  TDSPasTokenizer& t = *Tokenizer;
  TDSCompiler& c = *Compiler;
  const TDSPasToken& first = t.Current();
  if (first.Kind != tokIdentifier && !IsKeyword(first, kwSelf)) {
    t.Next();
    return Fail("Invalid loop declaration");
  }
  // The assignment, as an expression statement of its own.
  TDSBaseObject *target = nullptr, *start = nullptr;
  if (!c.OpenExpressionScope() || !ParseOr(target)) return false;
  if (!IsVariableSymbol(target)) return Fail("Variable expected");
  if (!IsIntegerData(target)) return Fail("Integer type expected");
  if (!t.Accept(tokAssign)) return Fail("Invalid loop declaration");
  if (!c.OpenExpressionScope() || !ParseOr(start) || !Materialize(start) || !c.Assign(target, start) ||
      !c.CloseScope() || !c.CloseScope())
    return false;
  auto* variable = static_cast<TDSVariable*>(target);
  bool up = IsKeyword(t.Current(), kwTo);
  if (!up && !IsKeyword(t.Current(), kwDownto)) {
    t.Next();
    return Fail("Invalid loop declaration");
  }
  t.Next();

  TDSLabel *test = c.NewLabel(), *step = c.NewLabel(), *exitLabel = c.NewLabel();
  TDSTypeBase* type = variable->DataType;
  int32_t bits = type->Size() * 8;
  int64_t extreme = type->Signed ? (up ? (int64_t(1) << (bits - 1)) - 1 : -(int64_t(1) << (bits - 1)))
                                 : (up ? (int64_t(1) << bits) - 1 : 0);
  TDSConstant* last = c.NewConstant(int32_t(uint32_t(uint64_t(extreme))), type);
  TDSConstant* one = c.NewConstant(int32_t(1), BuiltinInteger());
  if (!last || !one || !c.Jump(test) || !c.PlaceLabel(step) ||
      !c.JumpIf(TDSCompiler::cmpEqual, variable, last, exitLabel))
    return false;
  if (!(up ? c.Add(variable, one) : c.Subtract(variable, one)) || !c.Assign(variable, c.Result) || !c.PlaceLabel(test))
    return false;

  TDSBaseObject* limit = nullptr;
  if (!ParseAssignment(limit) || !Materialize(limit)) return false;
  if (!IsDataSymbol(limit) || !type->IsCompatible(static_cast<TDSBaseDataObject*>(limit)->DataType))
    return Fail("Invalid loop declaration");
  if (!c.JumpIf(up ? TDSCompiler::cmpGreater : TDSCompiler::cmpLess, variable, limit, exitLabel)) return false;
  if (!t.AcceptKeyword(kwDo)) return Fail("Invalid loop declaration");
  if (!c.PushLoop(name, step, exitLabel) || !ParseStatement() || !c.PopLoop()) return false;
  return c.Jump(step) && c.PlaceLabel(exitLabel);
}

// "(" init ";" condition ";" step ")" "do" statement
//   init := empty | item {"," item}, item: expression statement, "var" or
//   "const" declaration; step := empty | expression statement {"," ...}.
//   init; Cond: condition false -> Exit; jump Body; Step: step; jump Cond;
//   Body: statement; jump Step; Exit:   (no condition: only break leaves)
bool TDSManager::ParseThreePartFor(const std::string& name) {
  TDSPasTokenizer& t = *Tokenizer;
  TDSCompiler& c = *Compiler;
  auto startsExpression = [&]() { return t.Current().Kind == tokIdentifier || IsKeyword(t.Current(), kwSelf); };
  if (t.Current().Kind != tokSemicolon) {
    do {
      bool ok;
      if (startsExpression())
        ok = ParseExpressionStatement();
      else if (IsKeyword(t.Current(), kwVar))
        ok = ParseVarDeclaration();
      else if (IsKeyword(t.Current(), kwConst))
        ok = ParseConstDeclaration();
      else {
        t.Next();
        return Fail("Invalid loop declaration");
      }
      if (!ok) return false;
    } while (t.Accept(tokComma));
  }
  if (!t.Accept(tokSemicolon)) return Fail("';' expected");

  TDSLabel *cond = c.NewLabel(), *step = c.NewLabel(), *body = c.NewLabel(), *exitLabel = nullptr;
  if (!c.PlaceLabel(cond)) return false;
  if (t.Current().Kind != tokSemicolon) {
    TDSBaseObject* condition = nullptr;
    if (!ParseCondition(condition) || !FalseLabelOf(condition, exitLabel)) return false;
  } else {
    exitLabel = c.NewLabel();
  }
  if (!t.Accept(tokSemicolon)) return Fail("';' expected");

  if (!c.Jump(body) || !c.PlaceLabel(step)) return false;
  if (t.Current().Kind != tokCloseParen) {
    do {
      if (!startsExpression()) {
        t.Next();
        return Fail("Invalid loop declaration");
      }
      if (!ParseExpressionStatement()) return false;
    } while (t.Accept(tokComma));
  }
  if (!t.Accept(tokCloseParen)) return Fail("';' expected");
  if (!c.Jump(cond) || !c.PlaceLabel(body)) return false;
  if (!t.AcceptKeyword(kwDo)) return Fail("Invalid loop declaration");
  if (!c.PushLoop(name, step, exitLabel) || !ParseStatement() || !c.PopLoop()) return false;
  return c.Jump(step) && c.PlaceLabel(exitLabel);
}

// ---------------------------------------------------------------------------
// try

// "try" statements ["finally" statements | "except" statements] "end"
// Scripts raise no exceptions: the finally part simply follows the try
// part, and the except part is compiled behind a jump and never runs.
bool TDSManager::ParseTry() {
  TDSPasTokenizer& t = *Tokenizer;
  TDSCompiler& c = *Compiler;
  t.Next();
  if (!c.OpenScope() || !ParseStatements()) return false;
  if (t.AcceptKeyword(kwFinally)) {
    if (!ParseStatements()) return false;
  } else if (t.AcceptKeyword(kwExcept)) {
    TDSLabel* skip = c.NewLabel();
    if (!c.Jump(skip) || !c.OpenScope() || !ParseStatements() || !c.CloseScope() || !c.PlaceLabel(skip)) return false;
  }
  if (!t.AcceptKeyword(kwEnd)) return Fail("'end' expected");
  return c.CloseScope();
}

// ---------------------------------------------------------------------------
// Jumps

// "exit" | ("break" | "continue") ["(" [Name] ")"]
// Without a name: the innermost loop of the function being compiled.
bool TDSManager::ParseJump() {
  TDSPasTokenizer& t = *Tokenizer;
  uint8_t k = t.Current().Keyword;
  t.Next();
  if (k == kwExit) return Compiler->EmitExit();
  std::string name;
  if (t.Accept(tokOpenParen)) {
    if (t.Accept(tokIdentifier)) name = t.Previous().Text;
    if (!t.Accept(tokCloseParen)) return false;
  }
  if (k == kwBreak) return Compiler->BreakLoop(name) || Fail("Unknown loop name");
  return Compiler->ContinueLoop(name) || Fail("Invalid loop declaration");
}

}  // namespace engine
