// The unit scope: the outermost scope of every compile. The host registers
// into it, by declaration text, the native functions scripts may call, and
// it holds the constants, types and global variables every script sees.
// It also owns the three small parsers shared with the script parser: the
// type parser, the parameter-list parser and the constant-expression
// evaluator.
//
// Sections: TDSVariableInfo | TDSUnit | constant expressions
#pragma once

#include <vector>

#include "script/compiler/tokenizer.h"
#include "script/symbols/scopes.h"

namespace engine {

// Stack kept free below the deepest frame of a recursive descent over a
// script or declaration text (the parser, constant expressions, types):
// deeper nesting is a compile error, never a stack overflow.
inline constexpr size_t kParseStackReserve = 256 * 1024;

// One declared name of a parameter or field group.
struct TDSVariableInfo {
  std::string Name;
  uint16_t Flags = 0;           // dsfByRef for "var", dsfReadOnly for "const"
  TDSTypeBase* Type = nullptr;  // none when the group has no type
  int32_t Indirection = 0;      // always 0
  TDSValue DefaultValue;        // empty when none
  TDSTypeBase* DefaultType = nullptr;
  int32_t Column = 0;
  int32_t Line = 0;
};

// A constant expression's value and type; Type is none on failure.
struct TDSConstValue {
  TDSValue Value;
  TDSTypeBase* Type = nullptr;
};

// A set of keyword codes (bit n = code n).
constexpr uint64_t KeywordBit(uint8_t code) { return uint64_t(1) << code; }

class TDSUnit : public TDSTypeBase {
 public:
  static constexpr uint16_t kUnitFlags = dsfGlobal | dsfHostMade | dsfAddressSet;
  static constexpr uint16_t kMadeFlags = dsfGlobal | dsfHostMade;  // everything the unit creates

  explicit TDSUnit(std::string name, TDSBaseObject* owner = nullptr, uint16_t flags = kUnitFlags);
  ~TDSUnit() override;
  uint8_t Kind() const override { return skUnit; }
  void Notify(TDSBaseObject* removed) override;
  void Seal() override;

  virtual void AddVariable(TDSBaseObject* variable) { Variables.Add(variable); }
  // Binds a host routine by its declaration text ("function Name(params):
  // Type", "procedure Name(params)"); anything after the header is
  // ignored. None, and nothing registered, without an address or when the
  // text does not parse.
  virtual TDSFunction* CreateFunction(const std::string& declaration, const void* address);
  // "Name = constant expression"; none when it does not parse.
  virtual TDSConstant* CreateConstantFromText(const std::string& text);
  virtual TDSConstant* CreateConstant(const std::string& name, TDSTypeBase* type, const TDSValue& value);
  virtual TDSTypeArray* CreateArrayType(const std::string& name, int32_t low, TDSTypeBase* elementType, int32_t high);
  virtual TDSTypeClass* CreateClassType(const std::string& name, uint8_t alignCode);
  // Refuses a name found anywhere through the owner chain.
  virtual TDSVariable* CreateVariable(const std::string& name, TDSTypeBase* type, int32_t indirection);
  // A global whose storage is the host's: compiled code reads and writes it.
  virtual TDSVariable* CreateHostVariable(const std::string& name, TDSTypeBase* type, void* address);

  TDSVariable* GetVariable(int i) const { return static_cast<TDSVariable*>(At(Variables, i)); }
  int VariableCount() const { return Variables.Count(); }
  void RemoveVariable(TDSBaseObject* v) { Variables.Remove(v); }

  // type := identifier | "array" "[" const ".." const "]" "of" type
  // Array types are created in scope (the unit when none is given).
  TDSTypeBase* ParseType(TDSPasTokenizer& t, TDSBaseObject* scope, const std::string& name = {});
  // group { ";" group }, group := ["var"] ["const"] ident {"," ident}
  // [":" type] ["=" const]. Ends with success before a stop token.
  bool ParseParameterList(TDSPasTokenizer& t, std::vector<TDSVariableInfo>& list, uint32_t kindStops,
                          uint64_t keywordStops, TDSBaseObject* scope);
  // Evaluates a constant expression at the tokenizer in scope (the unit
  // when none). Any failure gives false with no type and an empty value.
  bool EvalConstExpr(TDSPasTokenizer& t, TDSBaseObject* scope, TDSConstValue& result);

  TDSBaseObjectList Variables{this};  // global variables

 protected:
  TDSBaseObject* FindOwn(std::string_view name, uint8_t kind) override;

 private:
  TDSTypeBase* ParseArrayType(TDSPasTokenizer& t, TDSBaseObject* scope, const std::string& name);
  int typeNesting_ = 0;  // array types being parsed
};

}  // namespace engine
