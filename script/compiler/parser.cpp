// The manager: compile entry and the recursive-descent parser. Code is
// emitted while parsing; conditions are false labels (see compiler.h).
//
// Sections: compile entry | statements | declarations | control | expressions
#include <algorithm>

#include "base/classes/format.h"
#include "base/exception.h"
#include "script/compiler/compiler.h"
#include "script/compiler/parser_internal.h"

namespace engine {

// ---------------------------------------------------------------------------
// Compile entry

TDSManager::TDSManager(std::string name) : TDSUnit(std::move(name)) {}
TDSManager::~TDSManager() = default;

// Takes the position from the token consumed last, or 0, 0 when no tokenizer exists, as between
// compiles. The placeholders in the format decide what is filled in: without "%d" the text is used
// verbatim, with "%d" alone it gets line and column, and with "%s" as well it also gets the two
// texts, in that order.
void TDSManager::Error(const std::string& format, const std::string& text1, const std::string& text2) {
  int32_t line = 0, column = 0;
  if (Tokenizer) {
    line = Tokenizer->Previous().Line;
    column = Tokenizer->Previous().Column;
  }
  std::string text;
  try {
    if (format.find("%d") == std::string::npos)
      text = format;
    else if (format.find("%s") == std::string::npos)
      text = Format(format, line, column);
    else
      text = Format(format, line, column, text1, text2);
  } catch (const Exception&) {
    // A format that Format() rejects is reported raw, so an error never goes missing because its
    // own message could not be built.
    text = format;
  }
  AddMessage(text);
}

// Each message also raises ErrorFlag, and Compile() drops the generated code when that flag is
// set, even if parsing itself went through.
void TDSManager::AddMessage(const std::string& message) {
  Messages.push_back(message);
  ErrorFlag = 1;
}

// Returns false so that a parse method can report and give up in one step with "return Fail(...)".
bool TDSManager::Fail(const char* message) {
  Error(kSyntax + message, "", "");
  return false;
}

// A failure that left no message: reported at the current token, where the
// parser stopped, rather than at the token consumed last.
void TDSManager::CompilationError() {
  // The first specific message wins; this generic one is added only when the parse methods
  // returned false without a word, which many of them do.
  if (HasMessage()) return;
  const TDSPasToken& at = Tokenizer->Current();
  AddMessage(Format(kSyntax + "Compilation error", at.Line, at.Column));
}

// The place where name lookup and type parsing start: the compiler's current target while one is
// open, otherwise the manager itself.
TDSBaseObject* TDSManager::Scope() const {
  TDSTypeCompileBase* t = Compiler ? Compiler->CurrentTarget() : nullptr;
  return t ? static_cast<TDSBaseObject*>(t) : const_cast<TDSManager*>(this);
}

// Compile() takes the same lock again on this thread, which works because the mutex is recursive.
// The flag is set only while the lock is held, so a compile from another thread cannot pick it up.
std::unique_ptr<TDSProgram> TDSManager::CompileKeepingVariables(const std::string& source, uint16_t flags) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  keepVariables_ = true;
  // Clears the flag on every way out, exceptions included. It is declared after the lock guard and
  // therefore destroyed before it, so the flag is down before the lock is released.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{keepVariables_};
  return Compile(source, flags);
}

// Parses the optional header, then compiles the source into a new program. The two kinds of
// failure differ for the caller: a bad header returns null, while an error in the source returns a
// program whose code has been released. A non-null result is therefore no proof of success;
// ErrorFlag and Messages tell.
std::unique_ptr<TDSProgram> TDSManager::Compile(const std::string& source, uint16_t flags, const std::string& header) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  // Drops what an earlier run left behind. Messages and ErrorFlag must start empty, since
  // CompilationError() and the final check below would otherwise react to old errors.
  Compiler.reset();
  Tokenizer.reset();
  Messages.clear();
  ErrorFlag = 0;
  depth_ = 0;
  Tokenizer = std::make_unique<TDSPasTokenizer>();
  Compiler = std::make_unique<TDSCompiler>(this, flags);
  Compiler->KeepMainVariables = keepVariables_;
  std::vector<TDSVariableInfo> params;
  // With dsfDebug set, bit 0x0080 is removed from the program's flags, while the compiler above
  // still received the flags unchanged.
  uint16_t programFlags = (flags & dsfDebug) ? uint16_t(flags & ~0x0080) : flags;
  std::unique_ptr<TDSProgram> program;
  // Tokenizer and compiler live only for one run, so every return after this point has to call
  // this first.
  auto done = [&]() {
    Compiler.reset();
    Tokenizer.reset();
  };

  // A header such as "function Twice(x: Integer): Integer" gives the program its name, kind,
  // parameters and result type. It is read with the same tokenizer that is handed the source
  // later, so all of it must be parsed before that second SetText. Without a header the program is
  // an unnamed procedure.
  if (!header.empty()) {
    TDSPasTokenizer& t = *Tokenizer;
    t.SetText(header);
    t.Next();
    uint8_t kind = 0;
    if (t.AcceptKeyword(kwProcedure))
      kind = fkProcedure;
    else if (t.AcceptKeyword(kwFunction))
      kind = fkFunction;
    if (!kind) {
      Fail("Unknown Token");
      done();
      return nullptr;
    }
    if (!t.Accept(tokIdentifier)) {
      Fail("Name expected");
      done();
      return nullptr;
    }
    std::string name = t.Previous().Text;
    // An empty "()" is consumed by this condition itself, so the parameter parser runs only when
    // something stands between the parentheses.
    if (t.Accept(tokOpenParen) && !t.Accept(tokCloseParen)) {
      if (!ParseParameterList(t, params, 0, 0, this)) {
        Fail("Invalid argument");
        done();
        return nullptr;
      }
      if (!t.Accept(tokCloseParen)) {
        Fail("')' expected");
        done();
        return nullptr;
      }
    }
    TDSTypeBase* resultType = nullptr;
    if (kind == fkFunction) {
      if (!t.Accept(tokColon)) {
        Fail("Unknown Token");
        done();
        return nullptr;
      }
      resultType = ParseType(t, this);
      if (!resultType) {
        Fail("Invalid type");
        done();
        return nullptr;
      }
    }
    program = std::make_unique<TDSProgram>(name, nullptr, kind, resultType, this, uint16_t(programFlags | dsfGlobal));
    // Later compiles call it by name; freeing the program takes it out again.
    AddFunction(program.get());
  } else {
    program = std::make_unique<TDSProgram>("", nullptr, fkProcedure, nullptr, this, programFlags);
  }

  try {
    Tokenizer->SetText(source);
    Tokenizer->Next();
    if (!Compiler->BeginCompile(program.get(), std::make_shared<const std::string>(source))) {
      Error(kInternal + "Can't create program", "", "");
    } else {
      bool ok = true;
      // The header's parameters can be added only once BeginCompile has accepted the program, and
      // they must be there before the first statement is parsed, because the body looks them up by
      // name.
      for (const TDSVariableInfo& p : params)
        if (!program->AddParameter(p.Name, uint16_t(p.Flags | dsfParameter), p.Column, p.Line, 0, p.Type)) {
          Error(kInternal + "Can't create program", "", "");
          ok = false;
          break;
        }
      if (ok) {
        ok = ParseStatementList();
        // The source may be several "begin ... end" blocks in a row. Whatever else is left before
        // the end of the text is an error: in "begin a; end; b;" the parser stops at b and the
        // compile fails.
        while (ok && Tokenizer->Current().Kind == tokKeyword && Tokenizer->Current().Keyword == kwBegin)
          ok = ParseStatementList();
        if (ok && Tokenizer->Current().Kind != tokEnd) ok = false;
        if (!ok) {
          Compiler->Reset();
          CompilationError();
        } else if (!Compiler->Finish()) {
          CompilationError();
        }
      }
    }
  } catch (const std::exception&) {
    // An exception ends as an ordinary failed compile. The tokenizer must still exist here, as
    // CompilationError() reads the current token from it.
    Compiler->Reset();
    CompilationError();
  }
  // Also catches the case where a message was recorded although every parse method returned true;
  // code from such a run is not kept.
  if (ErrorFlag) {
    Compiler->Reset();
    program->ReleaseCode();
  }
  done();
  return program;
}

// ---------------------------------------------------------------------------
// Statements

bool TDSManager::AcceptTerminator() {
  // Only ";" is consumed. The end of the source, "else" and "end" also close a statement but stay
  // in place, because the enclosing if, block or list has to see them.
  const TDSPasToken& c = Tokenizer->Current();
  if (Tokenizer->Accept(tokSemicolon)) return true;
  if (c.Kind == tokEnd) return true;
  return c.Kind == tokKeyword && (c.Keyword == kwElse || c.Keyword == kwEnd);
}

// list := ["begin"] { ";" | statement [terminator] } ["end" terminator]
bool TDSManager::ParseStatementList() {
  // Blocks nest by recursion, so each level takes a depth guard, and a refused guard ends the
  // parse as a failure.
  TDSDepthGuard guard(*this);
  if (!guard.ok) return false;
  TDSPasTokenizer& t = *Tokenizer;
  // "begin" is optional here, but once taken it opens a scope that needs its own "end" and
  // CloseScope below.
  bool block = t.AcceptKeyword(kwBegin);
  if (block && !Compiler->OpenScope()) return false;
  for (;;) {
    if (t.Accept(tokSemicolon)) continue;
    const TDSPasToken& c = t.Current();
    bool isStatement = StartsStatement(c);
    // A token that cannot start a statement ends the list without an error. The caller, or the
    // check for "end" below, decides whether that token is acceptable.
    if (!isStatement) break;
    if (!ParseSimpleStatement(true)) return false;
  }
  if (!block) return true;
  if (!t.AcceptKeyword(kwEnd)) return false;
  if (!Compiler->CloseScope()) return false;
  if (!AcceptTerminator()) return Fail("';' expected");
  return true;
}

// The single statement after "then", "else" and "do".
bool TDSManager::ParseStatement() {
  // Leaves a ";" after the statement unread, unlike the list version, so the control statement
  // that asked for its body decides what may follow.
  TDSPasTokenizer& t = *Tokenizer;
  const TDSPasToken& c = t.Current();
  if (c.Kind == tokKeyword && c.Keyword == kwBegin) {
    TDSDepthGuard guard(*this);
    if (!guard.ok) return false;
    t.Next();
    return Compiler->OpenScope() && ParseStatementsToEnd() && Compiler->CloseScope();
  }
  // An empty body, as in "while a do ;". The semicolon is left for the enclosing statement.
  if (c.Kind == tokSemicolon) return true;
  if (c.Kind == tokKeyword &&
      (c.Keyword == kwConst || c.Keyword == kwType || c.Keyword == kwFunction || c.Keyword == kwProcedure)) {
    // Fail() reports the position of the token consumed last, so the offending word is consumed
    // first to make the message point at it.
    t.Next();
    return Fail("Unknown Token");
  }
  return ParseSimpleStatement(false);
}

// One statement chosen by its first token; inList: inside a statement list,
// where the terminator is taken here.
bool TDSManager::ParseSimpleStatement(bool inList) {
  TDSDepthGuard guard(*this);
  if (!guard.ok) return false;
  TDSPasTokenizer& t = *Tokenizer;
  // Copied rather than referenced, since the position is still needed after the tokenizer has
  // moved on.
  const TDSPasToken c = t.Current();
  bool needsTerminator = true;
  bool ok;
  // Records the statement's position. It has to run before the statement is parsed, because
  // parsing already emits the code the position belongs to.
  auto mark = [&]() { return Compiler->MarkStatement(false, c.Line, c.Column); };
  if (c.Kind == tokIdentifier || (c.Kind == tokKeyword && c.Keyword == kwSelf)) {
    ok = mark() && ParseExpressionStatement();
  } else if (c.Kind == tokKeyword && c.Keyword == kwDebug) {
    // "#debug": a statement position with the explicit flag, no code.
    t.Next();
    ok = Compiler->MarkStatement(true, c.Line, c.Column);
  } else if (c.Kind != tokKeyword) {
    t.Next();
    return Fail("Unknown Token");
  } else {
    switch (c.Keyword) {
      case kwExit:
      case kwBreak:
      case kwContinue:
        ok = mark() && ParseJump();
        break;
      case kwIf:
        ok = mark() && ParseIf();
        break;
      case kwWhile:
        ok = mark() && ParseWhile();
        break;
      case kwRepeat:
        ok = mark() && ParseRepeat();
        break;
      case kwFor:
        ok = mark() && ParseFor();
        break;
      case kwCase:
        ok = mark() && ParseCase();
        break;
      case kwTry:
        ok = ParseTry();
        break;
      case kwVar:
        ok = mark() && ParseVarDeclaration();
        break;
      case kwConst:
        ok = ParseConstDeclaration();
        break;
      case kwType:
        ok = ParseTypeDeclaration();
        break;
      case kwFunction:
      case kwProcedure:
        // The declaration takes the optional ";" after its "end" itself, so this path skips the
        // terminator check at the bottom.
        if (!inList) return false;
        return ParseFunctionDeclaration();
      case kwBegin:
        // "begin" has not been consumed yet, and both targets expect to find it. They differ in
        // the ending: the list version also demands a terminator after "end", the single-statement
        // version does not.
        if (!inList) return ParseStatement();
        return ParseStatementList();
      default:
        t.Next();
        return Fail("Unknown Token");
    }
  }
  if (!ok) return false;
  // Outside a list the terminator belongs to the caller: in "if a then b; c" the ";" after b is
  // not taken here.
  if (!needsTerminator || !inList) return true;
  if (!AcceptTerminator()) return Fail("';' expected");
  return true;
}

bool TDSManager::ParseExpressionStatement() {
  TDSBaseObject* operand = nullptr;
  if (!Compiler->OpenExpressionScope() || !ParseAssignment(operand)) return false;
  // A leftover label means the statement was a bare condition, such as "a = b;", whose false jump
  // has no place to go. Function symbols are let through by the second test.
  if (IsLabelSymbol(operand) && !IsFunctionSymbol(operand)) return Fail("Invalid expression");
  return Compiler->CloseScope();
}

// Statements up to the block's "end", which is consumed.
bool TDSManager::ParseStatementsToEnd() { return ParseStatements() && Tokenizer->AcceptKeyword(kwEnd); }

// ---------------------------------------------------------------------------
// Declarations

// "var" a, b: T ["=" expression]
bool TDSManager::ParseVarDeclaration() {
  TDSPasTokenizer& t = *Tokenizer;
  t.Next();
  std::vector<std::string> names;
  do {
    if (!t.Accept(tokIdentifier)) return false;
    names.push_back(t.Previous().Text);
  } while (t.Accept(tokComma));
  if (!t.Accept(tokColon)) return false;
  TDSTypeBase* type = ParseType(t, Scope());
  if (!type) return Fail("Invalid type");
  // The last token of the type serves as the declared position for all the names. It is read
  // before the initialiser is parsed, as that moves the tokenizer on.
  const TDSPasToken& end = t.Previous();
  std::vector<TDSVariable*> vars;
  // Names are declared from last to first: "var a, b: T" declares b, then a. The vector keeps that
  // order, so an initial value is stored into b before a.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    TDSVariable* v = Compiler->DeclareVariable(*it, 0, end.Column, end.Line, 0, type);
    if (!v) {
      Error(kSyntax + "Can't create variable %s", *it, "");
      return false;
    }
    vars.push_back(v);
  }
  if (t.Accept(tokEqual)) {
    TDSBaseObject* value = nullptr;
    // The initialiser is evaluated once and its value assigned to each variable. Materialize turns
    // a condition such as "x < y" into a Boolean value that can be stored.
    if (!ParseAssignment(value) || !Materialize(value)) return false;
    for (TDSVariable* v : vars)
      if (!Compiler->Assign(v, value)) return false;
  }
  return true;
}

// Consumes the declaring word and the name that must follow it.
bool TDSManager::ParseDeclaredName(std::string& name) {
  // The current token must be the declaring word, since it is skipped without a check.
  TDSPasTokenizer& t = *Tokenizer;
  t.Next();
  if (!t.Accept(tokIdentifier)) return Fail("Name expected");
  name = t.Previous().Text;
  return true;
}

// "const" Name [":" T] "=" constant expression
bool TDSManager::ParseConstDeclaration() {
  TDSPasTokenizer& t = *Tokenizer;
  std::string name;
  if (!ParseDeclaredName(name)) return false;
  TDSTypeBase* declared = nullptr;
  if (t.Accept(tokColon)) {
    declared = ParseType(t, Scope());
    if (!declared) return Fail("Invalid type");
  }
  if (!t.Accept(tokEqual)) return Fail("Expression expected");
  TDSConstValue value;
  // The value is worked out at compile time, so a constant declaration has no run-time expression
  // to evaluate.
  if (!EvalConstExpr(t, Scope(), value)) return Fail("Invalid expression");
  TDSTypeBase* type = value.Type;
  // Without a declared type the constant takes the type of its value. With one, the value's type
  // must be compatible, and the constant then carries the declared type.
  if (declared) {
    if (!declared->IsCompatible(type)) return Fail("Invalid type");
    type = declared;
  }
  auto* target = Compiler->CurrentTarget();
  // Failure to create the constant is reported as a name already in use.
  if (!target || !target->CreateConstant(name, dsfHostMade, value.Value, type)) return Fail("Name redeclaration");
  return true;
}

// ("function" | "procedure") Name ["(" parameters ")"] [":" type] ";" begin ... end
// ("constructor" | "destructor") Name ";" begin ... end   (in a class body)
bool TDSManager::ParseFunctionDeclaration() {
  TDSPasTokenizer& t = *Tokenizer;
  // Read before the tokenizer moves on. Any keyword other than the three tested counts as a
  // destructor, so callers may come here only on one of the four declaring words.
  const uint8_t keyword = t.Current().Keyword;
  uint8_t kind = keyword == kwFunction      ? fkFunction
                 : keyword == kwProcedure   ? fkProcedure
                 : keyword == kwConstructor ? fkConstructor
                                            : fkDestructor;
  t.Next();
  if (!t.Accept(tokIdentifier)) return false;
  std::string name = t.Previous().Text;
  std::vector<TDSVariableInfo> params;
  // Constructors and destructors take no parameter list. A "(" after their name is left unread and
  // fails at the ";" check below.
  if (kind != fkConstructor && kind != fkDestructor && t.Accept(tokOpenParen) && !t.Accept(tokCloseParen)) {
    if (!ParseParameterList(t, params, 0, 0, Scope()) || !t.Accept(tokCloseParen)) return false;
  }
  TDSTypeBase* resultType = nullptr;
  if (kind == fkFunction) {
    if (!t.Accept(tokColon)) return false;
    resultType = ParseType(t, Scope());
    if (!resultType) return false;
  }
  if (!t.Accept(tokSemicolon)) return Fail("';' expected");
  // Parameter and result types have been resolved by now, against the scope that surrounds the
  // function.
  TDSProgram* f = Compiler->BeginFunction(name, resultType, kind);
  if (!f) return false;
  int64_t argumentBytes = 0;
  for (const TDSVariableInfo& p : params) {
    if (!p.Type) return false;
    // A by-reference parameter costs one pointer whatever its type; a by-value one costs its stack
    // size. The sum is 64 bits wide and compared with the limit after each addition, so a long
    // list of large parameters is refused before the total can grow far past it.
    argumentBytes += p.Flags & dsfByRef ? kScriptPointerSize : ArgumentStackBytes(p.Type->Size());
    if (argumentBytes > kMaxFrameBytes) return Fail("Invalid argument");
    if (!f->AddParameter(p.Name, uint16_t(p.Flags | dsfParameter), p.Column, p.Line, 0, p.Type)) return false;
  }
  // The body must follow the header directly; a "var" section before "begin", for instance, is
  // refused.
  if (t.Current().Kind != tokKeyword || t.Current().Keyword != kwBegin) return Fail("'begin' expected");
  t.Next();
  if (!ParseStatementsToEnd() || !Compiler->EndFunction()) return false;
  t.Accept(tokSemicolon);
  return true;
}

// ---------------------------------------------------------------------------
// Conditions (the control statements are in statements.cpp)

// ---------------------------------------------------------------------------
// Expressions

bool TDSManager::Materialize(TDSBaseObject*& operand) {
  // A condition is not a value yet: control falls through when it is true and goes to a still
  // unplaced label when it is false. This closes it into Boolean data held in Compiler->Result and
  // swaps the operand for that. Other operands pass unchanged, so it can be called on anything
  // about to be used as data.
  if (!IsCondition(operand)) return true;
  if (!Compiler->MaterializeCondition(static_cast<TDSLabel*>(operand))) return false;
  operand = Compiler->Result;
  return true;
}

// assignment := or { ":=" or }
bool TDSManager::ParseAssignment(TDSBaseObject*& out) {
  TDSDepthGuard guard(*this);
  if (!guard.ok || !ParseOr(out)) return false;
  while (Tokenizer->Accept(tokAssign)) {
    // The left side is parsed as an ordinary expression first and checked only when ":=" follows,
    // so "5 := x" fails here and not earlier.
    if (!IsVariableSymbol(out)) return Fail("Variable expected");
    TDSBaseObject* value = nullptr;
    if (!Compiler->OpenExpressionScope() || !ParseOr(value) || !Materialize(value) || !Compiler->Assign(out, value) ||
        !Compiler->CloseScope())
      return false;
  }
  return true;
}

namespace {
bool IsBoolOperand(TDSBaseObject* s) { return IsCondition(s) || IsBooleanData(s); }
}  // namespace

// or := and { ("or" | "xor") and }   (Boolean operands and conditions)
bool TDSManager::ParseOr(TDSBaseObject*& out) {
  if (!ParseAnd(out)) return false;
  TDSPasTokenizer& t = *Tokenizer;
  TDSCompiler& c = *Compiler;
  for (;;) {
    const TDSPasToken& k = t.Current();
    bool isOr = k.Kind == tokKeyword && k.Keyword == kwOr, isXor = k.Kind == tokKeyword && k.Keyword == kwXor;
    // "or" and "xor" after an integer were already taken by ParseSum as bit operations. Any other
    // non-Boolean left side leaves the word unread for the caller.
    if ((!isOr && !isXor) || !IsBoolOperand(out)) return true;
    t.Next();
    // Paths already known to be true jump to trueLabel, paths known to be false jump to m. After
    // the right operand trueLabel is placed, so true falls through and m becomes the false label
    // of the whole expression.
    TDSLabel* trueLabel = c.NewLabel();
    TDSConstant* no = c.NewConstant(false, BuiltinBoolean());
    if (!no) return false;
    TDSBaseObject* right = nullptr;
    TDSLabel* m = c.NewLabel();
    if (isOr) {
      if (IsCondition(out)) {
        // Falling through means the left side is true, so that path jumps past the right operand;
        // the left false label is placed where the right operand begins. In "a < b or c" with a =
        // 1 and b = 2, c is never evaluated; with a = 3 and b = 2 the jump lands here and c
        // decides.
        if (!c.Jump(trueLabel) || !c.PlaceLabel(static_cast<TDSLabel*>(out))) return false;
      } else if (IsConstantSymbol(out)) {
        // A constant left side needs no test: true jumps straight to the result, false emits
        // nothing and leaves the decision to the right operand.
        if (static_cast<TDSConstant*>(out)->BoolValue && !c.Jump(trueLabel)) return false;
      } else if (!c.JumpIf(TDSCompiler::cmpNotEqual, out, no, trueLabel)) {
        return false;
      }
      if (!c.OpenExpressionScope() || !ParseAnd(right) || !c.CloseScope()) return false;
      if (IsCondition(right)) {
        if (!c.Jump(trueLabel)) return false;
        m = static_cast<TDSLabel*>(right);
        // The right label stays the false label: after the true jump comes its placement by the user.
        if (!c.PlaceLabel(trueLabel)) return false;
        out = m;
        continue;
      }
      if (!IsBooleanData(right)) return Fail("Boolean type expected");
      if (IsConstantSymbol(right)) {
        // A constant false on the right sends the remaining path to the false label; a constant
        // true simply falls through.
        if (!static_cast<TDSConstant*>(right)->BoolValue && !c.Jump(m)) return false;
      } else if (!c.JumpIf(TDSCompiler::cmpEqual, right, no, m)) {
        return false;
      }
    } else {
      // "xor" always needs both sides, so the left one is made a value before any code of the
      // right one is emitted; it may be tested again on either branch of the right side.
      if (!Materialize(out)) return false;
      if (!c.OpenExpressionScope() || !ParseAnd(right) || !c.CloseScope()) return false;
      if (!IsBoolOperand(right)) return Fail("Boolean type expected");
      bool lc = IsConstantSymbol(out), rc = IsConstantSymbol(right);
      // Two constants are folded: "true xor true" yields the constant false. The result is data
      // and not a label, so the usual ending below is skipped.
      if (lc && rc) {
        bool v = static_cast<TDSConstant*>(out)->BoolValue != static_cast<TDSConstant*>(right)->BoolValue;
        if (!c.PlaceLabel(trueLabel) || !c.NewConstant(v, BuiltinBoolean())) return false;
        out = c.Result;
        continue;
      }
      if (!lc && IsCondition(right)) {
        // Where the right side is true, a false left gives true and a true left jumps to m. At the
        // right side's false label it is reversed: a false left jumps to m and a true left falls
        // through to trueLabel.
        if (!c.JumpIf(TDSCompiler::cmpEqual, out, no, trueLabel) || !c.Jump(m) ||
            !c.PlaceLabel(static_cast<TDSLabel*>(right)) || !c.JumpIf(TDSCompiler::cmpEqual, out, no, m))
          return false;
      } else if (!lc && !rc) {
        TDSLabel* l2 = c.NewLabel();
        // With the left true, a false right goes to trueLabel and a true right to m. At l2 the
        // left is false, so a false right goes to m and a true right falls through.
        if (!c.JumpIf(TDSCompiler::cmpEqual, out, no, l2) || !c.JumpIf(TDSCompiler::cmpEqual, right, no, trueLabel) ||
            !c.Jump(m) || !c.PlaceLabel(l2) || !c.JumpIf(TDSCompiler::cmpEqual, right, no, m))
          return false;
      } else if (!lc && rc) {
        // With one side constant, a single test is enough: "x xor true" jumps to m when x is not
        // false, "x xor false" when it is.
        auto rel = static_cast<TDSConstant*>(right)->BoolValue ? TDSCompiler::cmpNotEqual : TDSCompiler::cmpEqual;
        if (!c.JumpIf(rel, out, no, m)) return false;
      } else if (IsCondition(right)) {
        bool lv = static_cast<TDSConstant*>(out)->BoolValue;
        // The right side falls through when true, which gives false for a constant true on the
        // left and true for a constant false. Its false label leads to the opposite outcome.
        if (!c.Jump(lv ? m : trueLabel) || !c.PlaceLabel(static_cast<TDSLabel*>(right)) || !c.Jump(lv ? trueLabel : m))
          return false;
      } else {
        auto rel = static_cast<TDSConstant*>(out)->BoolValue ? TDSCompiler::cmpNotEqual : TDSCompiler::cmpEqual;
        if (!c.JumpIf(rel, right, no, m)) return false;
      }
    }
    if (!c.PlaceLabel(trueLabel)) return false;
    out = m;
  }
}

// and := relation { "and" relation }   (Boolean operands and conditions)
bool TDSManager::ParseAnd(TDSBaseObject*& out) {
  if (!ParseRelation(out)) return false;
  TDSPasTokenizer& t = *Tokenizer;
  TDSCompiler& c = *Compiler;
  while (t.Current().Kind == tokKeyword && t.Current().Keyword == kwAnd && IsBoolOperand(out)) {
    t.Next();
    TDSConstant* no = c.NewConstant(false, BuiltinBoolean());
    if (!no) return false;
    TDSLabel* l;
    if (IsCondition(out)) {
      // A left condition lends its own false label to the result, so "a and b and c" collects all
      // its false exits in one label.
      l = static_cast<TDSLabel*>(out);
    } else {
      l = c.NewLabel();
      if (IsConstantSymbol(out)) {
        if (!static_cast<TDSConstant*>(out)->BoolValue && !c.Jump(l)) return false;
      } else if (!c.JumpIf(TDSCompiler::cmpEqual, out, no, l)) {
        return false;
      }
    }
    TDSBaseObject* right = nullptr;
    if (!c.OpenExpressionScope() || !ParseRelation(right) || !c.CloseScope()) return false;
    if (IsCondition(right)) {
      TDSLabel* x = c.NewLabel();
      // The right condition brings a second false label, and the result can have only one. The
      // true path therefore jumps over a small relay: the right label is placed on a jump to l,
      // and x follows it.
      if (!c.Jump(x) || !c.PlaceLabel(static_cast<TDSLabel*>(right)) || !c.Jump(l) || !c.PlaceLabel(x)) return false;
    } else if (!IsBooleanData(right)) {
      return Fail("Boolean type expected");
    } else if (IsConstantSymbol(right)) {
      if (!static_cast<TDSConstant*>(right)->BoolValue && !c.Jump(l)) return false;
    } else if (!c.JumpIf(TDSCompiler::cmpEqual, right, no, l)) {
      return false;
    }
    out = l;
  }
  return true;
}

// relation := sum { relop sum }
bool TDSManager::ParseRelation(TDSBaseObject*& out) {
  if (!ParseSum(out)) return false;
  TDSPasTokenizer& t = *Tokenizer;
  for (;;) {
    // The jump goes to the false label, so it tests the opposite relation. "a < b" emits a jump on
    // a >= b: with 3 and 5 it is not taken and control falls through as true.
    TDSCompiler::TCompare opposite;
    switch (t.Current().Kind) {
      case tokEqual:
        opposite = TDSCompiler::cmpNotEqual;
        break;
      case tokNotEqual:
        opposite = TDSCompiler::cmpEqual;
        break;
      case tokLess:
        opposite = TDSCompiler::cmpGreaterOrEqual;
        break;
      case tokGreater:
        opposite = TDSCompiler::cmpLessOrEqual;
        break;
      case tokLessEqual:
        opposite = TDSCompiler::cmpGreater;
        break;
      case tokGreaterEqual:
        opposite = TDSCompiler::cmpLess;
        break;
      default:
        return true;
    }
    t.Next();
    TDSBaseObject* right = nullptr;
    // The left side must be materialized before the right one is parsed, because parsing emits
    // code and would otherwise land inside the unfinished condition. This is also what makes
    // chains such as "a < b = c" work: the first result becomes a Boolean that is compared with c.
    if (!Compiler->OpenExpressionScope() || !Materialize(out) || !ParseSum(right) || !Materialize(right)) return false;
    TDSLabel* f = Compiler->NewLabel();
    if (!Compiler->JumpIf(opposite, out, right, f) || !Compiler->CloseScope()) return false;
    out = f;
  }
}

// sum := term { ("+" | "-" | int "or" | int "xor") term }
bool TDSManager::ParseSum(TDSBaseObject*& out) {
  if (!ParseTerm(out)) return false;
  TDSPasTokenizer& t = *Tokenizer;
  for (;;) {
    const TDSPasToken& k = t.Current();
    // Asked afresh in each round, because out is by then the result of the previous operation. The
    // loop groups from the left: 10 - 3 - 2 is (10 - 3) - 2 = 5.
    bool intLeft = IsIntegerData(out);
    int op = k.Kind == tokPlus                                       ? 1
             : k.Kind == tokMinus                                    ? 2
             : intLeft && k.Kind == tokKeyword && k.Keyword == kwOr  ? 3
             : intLeft && k.Kind == tokKeyword && k.Keyword == kwXor ? 4
                                                                     : 0;
    if (!op) return true;
    t.Next();
    TDSBaseObject* right = nullptr;
    if (!ParseTerm(right) || !Materialize(right)) return false;
    if (!IsDataSymbol(right) || !IsDataSymbol(out)) return Fail("Invalid expression");
    bool ok = op == 1   ? Compiler->Add(out, right)
              : op == 2 ? Compiler->Subtract(out, right)
              : op == 3 ? Compiler->BitOr(out, right)
                        : Compiler->BitXor(out, right);
    if (!ok) return false;
    out = Compiler->Result;
  }
}

// term := factor { ("*" | "/" | "div" | "mod" | int "and" | int "shl" | int "shr") factor }
bool TDSManager::ParseTerm(TDSBaseObject*& out) {
  if (!ParseFactor(out)) return false;
  TDSPasTokenizer& t = *Tokenizer;
  for (;;) {
    const TDSPasToken& k = t.Current();
    // With an integer on the left, "and" is a bit operation that binds as tightly as "*". So "a =
    // 1 and b" groups as a = (1 and b); a logical "and" between comparisons needs parentheses
    // around each. For other operands the word is left to ParseAnd.
    bool intLeft = IsIntegerData(out);
    uint8_t kw = k.Kind == tokKeyword ? k.Keyword : uint8_t(kwNone);
    int op = k.Kind == tokStar        ? 1
             : k.Kind == tokSlash     ? 2
             : kw == kwDiv            ? 3
             : kw == kwMod            ? 4
             : intLeft && kw == kwAnd ? 5
             : intLeft && kw == kwShl ? 6
             : intLeft && kw == kwShr ? 7
                                      : 0;
    if (!op) return true;
    t.Next();
    TDSBaseObject* right = nullptr;
    if (!ParseFactor(right) || !Materialize(right)) return false;
    if (!IsDataSymbol(right) || !IsDataSymbol(out)) return false;
    bool ok = false;
    switch (op) {
      case 1:
        ok = Compiler->Multiply(out, right);
        break;
      case 2:
        ok = Compiler->Divide(out, right);
        break;
      case 3:
        ok = Compiler->IntDiv(out, right);
        break;
      case 4:
        ok = Compiler->Mod(out, right);
        break;
      case 5:
        ok = Compiler->BitAnd(out, right);
        break;
      case 6:
        ok = Compiler->ShiftLeft(out, right);
        break;
      case 7:
        ok = Compiler->ShiftRight(out, right);
        break;
    }
    if (!ok) return false;
    out = Compiler->Result;
  }
}

// factor := literal | "true" | "false" | "not" factor | "-" factor | "+" factor
//         | "(" assignment ")" | designator
bool TDSManager::ParseFactor(TDSBaseObject*& out) {
  // Parentheses, signs, "not", indexes and call arguments all recurse through here, which makes
  // this the guard that bounds expression depth.
  TDSDepthGuard guard(*this);
  if (!guard.ok) return false;
  TDSPasTokenizer& t = *Tokenizer;
  const TDSPasToken c = t.Current();
  t.Next();
  TDSCompiler& comp = *Compiler;
  switch (c.Kind) {
    case tokString:
      return (out = comp.NewConstant(c.Text, BuiltinString())) != nullptr;
    case tokInteger:
      return (out = comp.NewConstant(c.IntValue, BuiltinInteger())) != nullptr;
    case tokFloat:
      return (out = comp.NewConstant(double(c.FloatValue), BuiltinFloat())) != nullptr;
    case tokMinus:
    case tokPlus:
      // A sign applies to one factor only, so "-a * b" is (-a) * b.
      if (!ParseFactor(out) || !Materialize(out) || !IsDataSymbol(out)) return false;
      if (c.Kind == tokPlus) return true;
      if (!comp.Negate(out)) return false;
      out = comp.Result;
      return true;
    case tokOpenParen:
      // The content may be an assignment, and a condition stays a label, so "(a < b) and c" still
      // skips c when a < b is false.
      if (!ParseAssignment(out)) return false;
      if (!t.Accept(tokCloseParen)) return Fail("')' expected");
      return true;
    case tokIdentifier:
      return ParseDesignator(nullptr, out);
    case tokKeyword:
      switch (c.Keyword) {
        case kwTrue:
        case kwFalse:
          return (out = comp.NewConstant(c.Keyword == kwTrue, BuiltinBoolean())) != nullptr;
        case kwNot:
          // "not" also takes a single factor: "not a = b" is read as (not a) = b.
          if (!ParseFactor(out) || !Materialize(out) || !IsDataSymbol(out) || !comp.Not(out)) return false;
          out = comp.Result;
          return true;
        case kwSelf:
          return ParseDesignator(nullptr, out);
        default:
          return false;
      }
    default:
      return false;
  }
}

// designator := name [ "(" args ")" ] { "[" index {"," index} "]" | "." name ... }
// The name token has been consumed.
bool TDSManager::ParseDesignator(TDSBaseObject* qualifier, TDSBaseObject*& out) {
  TDSPasTokenizer& t = *Tokenizer;
  TDSCompiler& c = *Compiler;
  const TDSPasToken& nameToken = t.Previous();
  if (nameToken.Kind != tokIdentifier && !(nameToken.Kind == tokKeyword && nameToken.Keyword == kwSelf))
    return Fail("Name expected");
  std::string name = nameToken.Kind == tokIdentifier ? nameToken.Text : "self";
  // Only peeked at. A following "(" restricts the lookup to functions.
  bool call = t.Current().Kind == tokOpenParen;
  TDSBaseObject* symbol;
  if (qualifier) {
    auto* q = IsClassData(qualifier) ? static_cast<TDSBaseDataObject*>(qualifier)->DataType : nullptr;
    if (!q) {
      Error(kInternal + "Parser flow corrupted", "", "");
      return false;
    }
    symbol = call ? q->FindLocalFunction(name) : q->FindLocal(name);
    // Non-public members get the same message as a name that does not exist.
    if (symbol && (symbol->HasFlag(dsfPrivate) || symbol->HasFlag(dsfProtected))) return Fail("Unknown Name");
  } else {
    symbol = call ? Scope()->FindFunction(name) : Scope()->FindAny(name);
  }
  // A local of a frame this function cannot reach (the script around a
  // method's class) is not visible from here.
  TDSProgram* current = Compiler->CurrentProgram();
  if (!symbol || (!qualifier && symbol->HasFlag(dsfLocal) && current && !current->ReachesFrameOf(symbol)))
    return Fail("Unknown Name");
  // A field named without "self." inside a method is found, but is no
  // variable of any frame: nothing can be done with it.
  if (!qualifier && IsVariableSymbol(symbol) && IsClassType(symbol->Owner)) return false;
  if (qualifier && IsVariableSymbol(symbol)) {
    if (!c.Member(qualifier, symbol)) return false;
    symbol = c.Result;
  }
  if (IsFunctionSymbol(symbol)) {
    auto* f = static_cast<TDSFunction*>(symbol);
    // Naming a function is enough to call it; the argument list is optional. The qualifier, null
    // for a plain name, goes along as the object of the call.
    if (!c.BeginCall(f, qualifier)) return false;
    if (t.Accept(tokOpenParen)) {
      while (!t.Accept(tokCloseParen)) {
        // No current parameter means that all of them have been filled and the call has one
        // argument too many.
        if (!c.CurrentParameter()) return Fail("Can't pass function argument");
        TDSBaseObject* arg = nullptr;
        if (!ParseAssignment(arg) || !Materialize(arg) || !IsDataSymbol(arg) || !c.PassArgument(arg)) return false;
        // Refuses a trailing comma, as in "f(a,)".
        if (t.Accept(tokComma) && t.Current().Kind == tokCloseParen) return false;
      }
    }
    if (!c.EndCall()) return false;
    symbol = c.Result;
  }
  out = symbol;
  for (;;) {
    // The type is tested before the bracket is accepted, so a "[" after anything but an array
    // stays unread. Each index applies to the result of the one before, which makes "m[i, j]" the
    // same as "m[i][j]".
    if (IsArrayData(out) && t.Accept(tokOpenBracket)) {
      do {
        TDSBaseObject* index = nullptr;
        if (!ParseAssignment(index) || !Materialize(index) || !IsDataSymbol(index) || !c.Index(out, index))
          return false;
        out = c.Result;
      } while (t.Accept(tokComma));
      if (!t.Accept(tokCloseBracket)) return Fail("']' expected");
      continue;
    }
    if (IsClassData(out) && t.Accept(tokDot)) {
      if (!t.Accept(tokIdentifier)) return Fail("Name expected");
      // The recursive call handles the rest of the chain, so its result is final. Passing out
      // twice is harmless: the qualifier is a copy of the pointer and keeps the object while out
      // is overwritten.
      return ParseDesignator(out, out);
    }
    return true;
  }
}

}  // namespace engine
