// The script compiler: the manager (compile entry and recursive-descent
// parser, no syntax tree) and the code generator it drives statement by
// statement. The generator records typed instruction records per compiled
// scope, runs the lifetime pass (zero fill, construction, destruction of
// String and class values) once the outermost program is complete, and
// hands the lists to the frame linker, which gives every variable its slot
// and encodes one executable block owned by the program.
//
// Sections: compile bookkeeping | TDSCompiler | TDSManager
//
// Operands: every expression level hands up one symbol: a data object
// (variable, temporary, reference, constant) or a label, the false label
// of a condition whose true path falls through.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "script/codegen/dsprogram.h"
#include "script/codegen/linker.h"
#include "script/compiler/unitscope.h"
#include "script/x86/x86commands.h"

namespace engine {

class TDSManager;

// ---------------------------------------------------------------------------
// Compile bookkeeping

struct TDSCompileLoopInfo {
  TDSLabel* ContinueLabel = nullptr;
  TDSLabel* BreakLabel = nullptr;
  std::string Name;
};

struct TDSCompilerFuncCall {
  TDSFunction* Function = nullptr;
  std::vector<std::unique_ptr<TX64_Commands>> ArgumentLists;  // one per parameter
  TX64_Commands* OuterCommands = nullptr;
  int32_t NextParameter = -1;  // index into Function's parameters
};

struct TDSCompileInfo {
  std::vector<TDSCompileLoopInfo> Loops;
  std::vector<std::unique_ptr<TDSCompilerFuncCall>> Calls;
  TDSTypeCompileBase* Scope = nullptr;
  TX64_LinkerProg* Prog = nullptr;  // owned by the compiler's linker
  int64_t FrameBytes = 0;           // locals and temporaries declared so far
  // Per open scope: whether it has a block of its own (a scope around an
  // expression, which declares no names, keeps its values in the block
  // around it).
  std::vector<bool> ScopeBlocks;
};

// Frames beyond this size (locals or arguments of one function) are refused
// at compile time rather than made into a huge stack adjustment.
constexpr int32_t kMaxFrameBytes = 1 << 20;

// Whether a value of the type, or a field or element inside it, has a
// constructor or a destructor: such values are constructed and destroyed
// by the lifetime pass and copied field by field.
bool TypeNeedsConstruction(const TDSTypeBase* t);
bool TypeNeedsDestruction(const TDSTypeBase* t);

// ---------------------------------------------------------------------------
// TDSCompiler

class TDSCompiler : public TDSBaseObject {
 public:
  TDSCompiler(TDSBaseObject* owner, uint16_t flags);
  ~TDSCompiler() override;
  uint8_t Kind() const override { return 1; }
  std::string Describe() const override { return "x64 Compiler"; }

  // ---- scope control
  TDSTypeCompileBase* CurrentTarget() const { return CurrentProg ? CurrentProg->Program : nullptr; }
  TDSProgram* CurrentProgram() const { return dynamic_cast<TDSProgram*>(CurrentTarget()); }
  TDSCompileInfo* CurrentInfo() const;
  bool CanEmit() const { return CurrentProgram() && Commands; }
  bool BeginCompile(TDSTypeCompileBase* scope, TDSSourceText sourceText);
  TDSProgram* BeginFunction(const std::string& name, TDSTypeBase* resultType, uint8_t functionKind);
  bool EndFunction();
  bool Finish();
  void Reset();

  // ---- blocks, labels, statements
  // A scope of values and declarations: a block of its own.
  bool OpenScope();
  // A scope of the values one expression makes (temporaries, results to
  // destroy at its end): no names are declared in it, so it needs no block.
  bool OpenExpressionScope();
  bool CloseScope();
  TDSLabel* NewLabel();
  bool PlaceLabel(TDSLabel* label);
  bool Jump(TDSLabel* label);
  bool MarkStatement(bool explicitFlag, int32_t line, int32_t column);
  bool EmitExit();
  bool PushLoop(const std::string& name, TDSLabel* continueLabel, TDSLabel* breakLabel);
  bool PopLoop();
  bool BreakLoop(const std::string& name);
  bool ContinueLoop(const std::string& name);

  // ---- variables and values
  TDSVariable* DeclareVariable(const std::string& name, uint16_t flags, int32_t column, int32_t line,
                               int32_t indirection, TDSTypeBase* type);
  TDSVariable* NewTemporary(TDSTypeBase* type, TDSBaseObject* referenced = nullptr);
  TDSConstant* NewConstant(const TDSValue& value, TDSTypeBase* type);

  // ---- calls
  bool BeginCall(TDSFunction* function, TDSBaseObject* qualifier);
  TDSVariable* CurrentParameter() const;
  bool PassArgument(TDSBaseObject* argument);
  bool EndCall();

  // ---- operators (each leaves its product in Result)
  bool HasOperatorMethod(const std::string& name, TDSBaseObject* left) const;
  bool CallOperatorMethod(const std::string& name, TDSBaseObject* left, TDSBaseObject* right);
  bool Add(TDSBaseObject* l, TDSBaseObject* r);
  bool Subtract(TDSBaseObject* l, TDSBaseObject* r);
  bool Multiply(TDSBaseObject* l, TDSBaseObject* r);
  bool Divide(TDSBaseObject* l, TDSBaseObject* r);
  bool Mod(TDSBaseObject* l, TDSBaseObject* r);
  bool IntDiv(TDSBaseObject* l, TDSBaseObject* r);
  bool ShiftLeft(TDSBaseObject* l, TDSBaseObject* r);
  bool ShiftRight(TDSBaseObject* l, TDSBaseObject* r);
  bool BitAnd(TDSBaseObject* l, TDSBaseObject* r);
  bool BitOr(TDSBaseObject* l, TDSBaseObject* r);
  bool BitXor(TDSBaseObject* l, TDSBaseObject* r);
  // The six compare-and-jump operations: jump to label when the relation holds.
  enum TCompare { cmpEqual, cmpLess, cmpLessOrEqual, cmpGreater, cmpGreaterOrEqual, cmpNotEqual };
  bool JumpIf(TCompare relation, TDSBaseObject* l, TDSBaseObject* r, TDSLabel* label);
  bool Not(TDSBaseObject* operand);
  bool Negate(TDSBaseObject* operand);
  bool Assign(TDSBaseObject* target, TDSBaseObject* source);
  bool Index(TDSBaseObject* operand, TDSBaseObject* index);
  bool Member(TDSBaseObject* operand, TDSBaseObject* member);
  bool MaterializeCondition(TDSLabel* falseLabel);

  TDSBaseObject* Result = nullptr;  // product of the last operation; not owned
  TX64_LinkerProg* CurrentProg = nullptr;
  TX64_Commands* Commands = nullptr;  // receives emitted commands; not owned
  uint16_t CompileFlags = 0;
  // The main program's named variables live in storage of the program
  // itself instead of the frame of its run (dsfGlobal, laid out by the
  // linker): they keep their values after the run, for the routines and
  // states that use them later (the host's global program).
  bool KeepMainVariables = false;

 private:
  enum class TArith { Add, Subtract, Multiply, Divide, IntDiv, Mod, Shl, Shr, And, Or, Xor };
  bool Arithmetic(TArith op, TDSBaseObject* l, TDSBaseObject* r);
  bool Emitted(bool ok);  // reports an emission failure as an internal error
  bool InsertLifetimeCode(TX64_LinkerProg& prog);
  bool Link();
  // values with fields and elements (records.cpp)
  bool ConstructValue(TX64_Commands& out, TDSVariable* v, bool& needsDestruction);
  bool DestructValue(TX64_Commands& out, TDSVariable* v);
  bool CallMethodInto(TX64_Commands& out, TDSFunction* method, TDSVariable* self);
  bool CopyValue(TDSVariable* target, TDSVariable* source);
  bool ClaimStrings(TX64_Commands& out, TDSVariable* v);
  bool ForEachString(TX64_Commands& out, TDSVariable* v, const void* routine);
  bool ForEachPart(TX64_Commands& out, TDSVariable* v, bool (*wanted)(const TDSTypeBase*),
                   const std::function<bool(TDSVariable*)>& visit);
  TDSVariable* FieldReference(TX64_Commands& out, TDSVariable* value, TDSVariable* field);
  bool ForEachElement(TX64_Commands& out, TDSVariable* a, TDSVariable* b, TDSTypeBase* element, int32_t count,
                      const std::function<bool(TDSVariable*, TDSVariable*)>& body);
  bool Debug() const { return (CompileFlags & dsfDebug) != 0; }
  // String concatenation (operators.cpp).
  bool Concatenate(TDSBaseDataObject* l, TDSBaseDataObject* r);
  bool AppendInPlace(TDSVariable* target, TDSBaseDataObject* source, bool& done);

  // The String concatenation that the expression being compiled builds: a
  // fresh copy of Base in Temp with Rights appended, emitted from Start to
  // End of one command list with nothing else in between. "s := s + a + b"
  // then drops that code and appends a and b to s itself.
  struct TConcatChain {
    TX64_Commands* Commands = nullptr;  // not owned
    uint64_t Serial = 0;                // of Commands, which may be freed and its address reused
    size_t Start = 0, End = 0;
    TDSVariable* Base = nullptr;
    TDSVariable* Temp = nullptr;
    std::vector<TDSBaseDataObject*> Rights;
  };

  TX64_Linker linker_;  // every scope's list, in begin order; each knows its enclosing scope's
  std::vector<std::unique_ptr<TDSCompileInfo>> infos_;
  std::vector<std::unique_ptr<TDSLabel>> labels_;
  int temporaryCount_ = 0;
  TConcatChain concat_;
  // Unnamed values (concatenations, call results) that only the operand
  // handed up refers to: the operation consuming them may change them.
  std::unordered_set<const TDSVariable*> freshValues_;
};

// ---------------------------------------------------------------------------
// TDSManager

class TDSManager : public TDSUnit {
 public:
  explicit TDSManager(std::string name = "Manager");
  ~TDSManager() override;

  // Formats the message with the line and column of the token consumed last.
  void Error(const std::string& format, const std::string& text1, const std::string& text2) override;
  void AddMessage(const std::string& message);

  // Compiles a script; with a header ("function F(a: Integer): Integer")
  // the program becomes a callable function. None only when the header
  // fails; a failed body gives a program without entry point.
  virtual std::unique_ptr<TDSProgram> Compile(const std::string& source, uint16_t flags,
                                              const std::string& header = {});
  // The same for a program whose variables outlive its run (the compiler's
  // KeepMainVariables): its routines and later compiles may use them.
  std::unique_ptr<TDSProgram> CompileKeepingVariables(const std::string& source, uint16_t flags);

  std::vector<std::string> Messages;
  uint8_t ErrorFlag = 0;
  // Deepest nesting of expressions and blocks; deeper texts are refused,
  // and so are those that use the compiler's stack up first.
  static constexpr int kMaxParseDepth = 10000;

 private:
  bool keepVariables_ = false;  // for the compile under way
  // statements and declarations (parser.cpp)
  bool ParseStatementList();
  bool ParseStatement();
  bool ParseSimpleStatement(bool inList);
  bool AcceptTerminator();
  bool ParseExpressionStatement();
  bool ParseVarDeclaration();
  bool ParseConstDeclaration();
  bool ParseTypeDeclaration();
  bool ParseFunctionDeclaration();
  // control statements (statements.cpp)
  static bool StartsStatement(const TDSPasToken& token);
  bool ParseStatements();
  bool ParseBranch();
  bool ParseLoopName(bool nameExpectedMessage, std::string& name);
  bool ParseCondition(TDSBaseObject*& condition);
  bool FalseLabelOf(TDSBaseObject* condition, TDSLabel*& falseLabel);
  bool ParseIf();
  bool ParseCase();
  bool ParseWhile();
  bool ParseRepeat();
  bool ParseFor();
  bool ParseCountingFor(const std::string& name);
  bool ParseThreePartFor(const std::string& name);
  bool ParseTry();
  bool ParseJump();
  // expressions
  bool ParseAssignment(TDSBaseObject*& out);
  bool ParseOr(TDSBaseObject*& out);
  bool ParseAnd(TDSBaseObject*& out);
  bool ParseRelation(TDSBaseObject*& out);
  bool ParseSum(TDSBaseObject*& out);
  bool ParseTerm(TDSBaseObject*& out);
  bool ParseFactor(TDSBaseObject*& out);
  bool ParseDesignator(TDSBaseObject* qualifier, TDSBaseObject*& out);
  bool Materialize(TDSBaseObject*& operand);
  bool Fail(const char* message);  // "Syntax error: ..." message, false
  void CompilationError();         // "Compilation error" at the current token, unless a message exists
  bool HasMessage() const { return !Messages.empty(); }
  TDSBaseObject* Scope() const;  // where names are looked up and declared
  bool ParseStatementsToEnd();
  bool ParseDeclaredName(std::string& name);
  // class and record bodies (declarations.cpp)
  bool ParseClassBody(const std::string& name, uint8_t alignCode);
  bool ParseClassMembers(TDSTypeClass* type, uint16_t visibility);

  std::recursive_mutex Lock;
  std::unique_ptr<TDSCompiler> Compiler;
  std::unique_ptr<TDSPasTokenizer> Tokenizer;
  int depth_ = 0;  // current parse nesting
  friend struct TDSDepthGuard;
};

}  // namespace engine
