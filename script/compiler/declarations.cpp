// Type declarations of the script parser: array types, and class and
// record types (the same thing) with fields, class constants, methods,
// constructors, destructors and nested types.
//
//   type Name = ["packed" ["(" bytes ")"]] ("class" | "record") sections "end"
//   section := member list ["public" | "private" | "protected"]
//              [method declaration | type declaration]
//
// A class is a scope compiled in its own right: its methods are compiled
// while its body is read, and it is sealed (its layout fixed) at "end".
#include "script/compiler/compiler.h"
#include "script/compiler/parser_internal.h"

namespace engine {

namespace {

// Member lists end at these words, which start the other parts of a section.
constexpr uint64_t kMemberStops = KeywordBit(kwFunction) | KeywordBit(kwProcedure) | KeywordBit(kwConstructor) |
                                  KeywordBit(kwDestructor) | KeywordBit(kwEnd) | KeywordBit(kwType) |
                                  KeywordBit(kwPrivate) | KeywordBit(kwProtected) | KeywordBit(kwPublic);
}  // namespace

// "type" Name "=" ...
bool TDSManager::ParseTypeDeclaration() {
  TDSDepthGuard guard(*this);  // class bodies nest type declarations
  if (!guard.ok) return false;
  TDSPasTokenizer& t = *Tokenizer;
  std::string name;
  if (!ParseDeclaredName(name)) return false;
  if (Scope()->FindType(name)) return Fail("Name redeclaration");
  if (!t.Accept(tokEqual)) return Fail("Invalid type declaraion");
  uint8_t alignCode = kDefaultClassAlignment;
  if (t.AcceptKeyword(kwPacked)) {
    alignCode = 1;
    if (t.Accept(tokOpenParen)) {
      if (!t.Accept(tokInteger)) return Fail("Align size expected");
      const int32_t bytes = t.Previous().IntValue;
      alignCode = bytes == 1 || bytes == 2 || bytes == 4 || bytes == 8 || bytes == 16 || bytes == 32 || bytes == 64
                      ? BytesToAlignCode(bytes)
                      : 0;
      if (!alignCode) return Fail("Invalid packe size");
      if (!t.Accept(tokCloseParen)) return Fail("')' expected");
    }
  }
  const TDSPasToken& c = t.Current();
  if (IsKeyword(c, kwClass) || IsKeyword(c, kwRecord)) {
    t.Next();
    if (ParseClassBody(name, alignCode)) return true;
    return Fail("Invalid type declaraion");
  }
  if (!IsKeyword(c, kwArray) || !ParseType(t, Scope(), name)) return Fail("Invalid type declaraion");
  return true;
}

// The sections of a class body up to its "end": the class is created in
// the current scope, compiled as a scope of its own and sealed at "end".
bool TDSManager::ParseClassBody(const std::string& name, uint8_t alignCode) {
  TDSPasTokenizer& t = *Tokenizer;
  TDSTypeCompileBase* target = Compiler->CurrentTarget();
  int nesting = 0;
  for (TDSBaseObject* o = target; o; o = o->Owner)
    if (dynamic_cast<TDSTypeClass*>(o)) ++nesting;
  if (nesting >= kMaxScopeNesting) return false;
  TDSTypeClass* type = target ? target->CreateClassType(name, 0, alignCode) : nullptr;
  if (!type || !Compiler->BeginCompile(type, target->SourceText)) return false;
  uint16_t visibility = dsfPublic;
  for (;;) {
    if (t.Accept(tokSemicolon)) continue;
    if (t.AcceptKeyword(kwEnd)) break;
    const TDSPasToken before = t.Current();
    if (!ParseClassMembers(type, visibility)) return false;
    const TDSPasToken& c = t.Current();
    if (IsKeyword(c, kwPublic) || IsKeyword(c, kwPrivate) || IsKeyword(c, kwProtected)) {
      visibility = c.Keyword == kwPublic ? dsfPublic : c.Keyword == kwPrivate ? dsfPrivate : dsfProtected;
      t.Next();
    }
    const TDSPasToken& m = t.Current();
    if (IsKeyword(m, kwFunction) || IsKeyword(m, kwProcedure) || IsKeyword(m, kwConstructor) ||
        IsKeyword(m, kwDestructor)) {
      const int methods = type->GetFunctionCount() + type->GetMethodCount();
      if (!ParseFunctionDeclaration()) return false;
      // The method just made takes the visibility in force.
      TDSBaseObject* made = type->GetFunctionCount() + type->GetMethodCount() > methods
                                ? (IsKeyword(m, kwConstructor) || IsKeyword(m, kwDestructor)
                                       ? type->GetMethodAt(type->GetMethodCount() - 1)
                                       : type->GetFunctionAt(type->GetFunctionCount() - 1))
                                : nullptr;
      if (made) made->Flags = uint16_t((made->Flags & ~(dsfPublic | dsfPrivate | dsfProtected)) | visibility);
    } else if (IsKeyword(m, kwType)) {
      if (!ParseTypeDeclaration()) return false;
    }
    // A section that takes nothing is a token the body cannot hold.
    if (t.Current().Line == before.Line && t.Current().Column == before.Column && t.Current().Kind == before.Kind)
      return false;
  }
  type->Seal();
  return Compiler->Finish();
}

// A member list: fields of their declared types, and "const" members
// with an "=" value, which become class constants of the value's type.
bool TDSManager::ParseClassMembers(TDSTypeClass* type, uint16_t visibility) {
  TDSPasTokenizer& t = *Tokenizer;
  std::vector<TDSVariableInfo> members;
  if (!ParseParameterList(t, members, TokenKindBit(tokEqual), kMemberStops, type)) return false;
  for (const TDSVariableInfo& m : members) {
    if (type->FindLocal(m.Name)) return Fail("Name redeclaration");
    if (m.Flags & dsfReadOnly) {
      if (!m.DefaultType) return Fail("Expression expected");
      if (!type->CreateConstant(m.Name, uint16_t(dsfHostMade | visibility), m.DefaultValue, m.DefaultType))
        return Fail("Unknown error category");
      continue;
    }
    // A class cannot hold itself.
    if (!m.Type || m.Type == type || !type->AddVariable(m.Name, visibility, m.Column, m.Line, 0, m.Type))
      return Fail("Unknown error category");
  }
  return true;
}

}  // namespace engine
