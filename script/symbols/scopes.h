// Symbol classes that own code or have structure: the compilable scope
// (base of programs, program blocks and class types), array types, class
// types ("class" and "record") and the built-in String type, whose
// assignment, concatenation, comparisons and destruction are methods bound
// to host routines.
//
// Sections: TDSTypeCompileBase | TDSTypeArray | TDSTypeClass | TDSTypeString
#pragma once

#include <memory>

#include "platform/exec_memory.h"
#include "script/symbols/symbols.h"

namespace engine {

// Array types, class types and functions nest at most this deep in a
// script: the symbols they make are walked and freed recursively.
inline constexpr int kMaxScopeNesting = 256;

// Whether a value of the type holds Strings: a String, or an array or
// record with a String inside.
bool TypeHoldsStrings(const TDSTypeBase* t);
// A parameter passed by value (neither "var" nor "const") whose value holds
// Strings: the function claims them at entry and releases them at exit.
bool IsBorrowedParameter(const TDSVariable* v);
// Releases every String inside the value of the type at `at`.
void ReleaseStringsAt(const TDSTypeBase* t, void* at);

// The text a compile reads; the program and every function, class and
// method compiled inside it share one copy.
using TDSSourceText = std::shared_ptr<const std::string>;

class TDSTypeArray;
class TDSTypeClass;
struct TDSCompileInfo;  // the compiler's bookkeeping while a scope is compiled

// Default alignment code of class types: 4 bytes.
constexpr uint8_t kDefaultClassAlignment = 3;

class TDSTypeCompileBase : public TDSFunction {
 public:
  TDSTypeCompileBase(std::string name, TDSBaseObject* owner, uint16_t flags, uint8_t functionKind,
                     TDSTypeBase* resultType, TDSTypeKind typeKind = TDSTypeKind::None);
  ~TDSTypeCompileBase() override;
  void Notify(TDSBaseObject* removed) override;
  bool IsCompatible(const TDSTypeBase*) const override { return false; }

  // Declares a variable of this scope; none when the type is missing or
  // the name exists locally.
  virtual TDSVariable* AddVariable(const std::string& name, uint16_t flags, int32_t column, int32_t line,
                                   int32_t indirection, TDSTypeBase* type);
  // Nested declarations; the base creates nothing.
  virtual TDSConstant* CreateConstant(const std::string& name, uint16_t flags, const TDSValue& value,
                                      TDSTypeBase* type);
  virtual TDSTypeArray* CreateArrayType(const std::string& name, uint16_t flags, TDSTypeBase* elementType, int32_t high,
                                        int32_t low);
  virtual TDSTypeClass* CreateClassType(const std::string& name, uint16_t flags, uint8_t alignCode);
  virtual TDSTypeCompileBase* CreateNestedFunction(const std::string& name, TDSTypeBase* resultType,
                                                   uint8_t functionKind);
  // Attaches a compile; false when one is already attached.
  virtual bool BeginCompile(TDSCompileInfo* info, TDSSourceText sourceText);
  virtual void EndCompile() { CompileInfo = nullptr; }
  // Frees the code and clears the entry point: running it does nothing.
  virtual void ReleaseCode();
  // Replaces the code block (the old one is freed) with its size and the
  // encoder's protection values.
  virtual void SetCode(std::unique_ptr<platform::ExecutableMemory> code, int32_t size, bool isProtected,
                       uint32_t oldProtection);

  TDSVariable* GetVariable(int i) const { return static_cast<TDSVariable*>(At(Variables, i)); }
  int VariableCount() const { return Variables.Count(); }

  TDSSourceText SourceText;                          // shared by every scope of one compile
  TDSCompileInfo* CompileInfo = nullptr;             // attached while compiling; not owned
  std::unique_ptr<platform::ExecutableMemory> Code;  // owned machine code
  TDSBaseObjectList Variables{this};
  bool CodeProtected = false;
  uint32_t CodeOldProtection = 0;
  int32_t CodeSize = 0;

 protected:
  TDSBaseObject* FindOwn(std::string_view name, uint8_t kind) override;
};

class TDSTypeArray : public TDSTypeBase {
 public:
  // Sealed at once.
  TDSTypeArray(std::string name, TDSBaseObject* owner, uint16_t flags, TDSTypeBase* elementType, int32_t high,
               int32_t low);
  int32_t Size() const override;
  bool IsCompatible(const TDSTypeBase* other) const override { return other == this; }
  std::string Describe() const override;
  void Seal() override;
  // Whether an array of these bounds has a size that fits 31 bits.
  static bool ValidBounds(const TDSTypeBase* elementType, int32_t low, int32_t high);

  int32_t Low = 0, High = 0;           // inclusive bounds
  TDSTypeBase* ElementType = nullptr;  // not owned
};

class TDSTypeClass : public TDSTypeCompileBase {
 public:
  TDSTypeClass(std::string name, TDSBaseObject* owner, uint16_t flags, uint8_t alignCode = kDefaultClassAlignment);
  uint8_t Kind() const override { return skType; }
  bool IsCompatible(const TDSTypeBase* other) const override { return other == this; }
  std::string Describe() const override { return "class " + Name; }
  // Seals the members, then lays the fields out in declaration order
  // without gaps and rounds the size up to the alignment.
  void Seal() override;

  TDSVariable* AddVariable(const std::string& name, uint16_t flags, int32_t column, int32_t line, int32_t indirection,
                           TDSTypeBase* type) override;
  TDSConstant* CreateConstant(const std::string& name, uint16_t flags, const TDSValue& value,
                              TDSTypeBase* type) override;
  TDSTypeArray* CreateArrayType(const std::string& name, uint16_t flags, TDSTypeBase* elementType, int32_t high,
                                int32_t low) override;
  TDSTypeClass* CreateClassType(const std::string& name, uint16_t flags, uint8_t alignCode) override;
  // Methods get "self" (by reference, read-only) as their first parameter
  // after the hidden result; constructors and destructors go to Methods.
  TDSTypeCompileBase* CreateNestedFunction(const std::string& name, TDSTypeBase* resultType,
                                           uint8_t functionKind) override;

  uint8_t Alignment = kDefaultClassAlignment;
  uint16_t ForcedFlags = 0;        // added to every field's flags
  uint16_t RemovedFlags = 0x05B2;  // taken from every field's flags
};

// The built-in String type (see BuiltinString). Its methods live in
// Functions, the destructor in Methods; all call the host string routines.
class TDSTypeString : public TDSTypeBase {
 public:
  explicit TDSTypeString(TDSTypeBase* booleanType);
};

// Makes the method of a class (a program scope). Defined with the program.
TDSTypeCompileBase* NewMethodProgram(const std::string& name, uint8_t functionKind, TDSTypeBase* resultType,
                                     TDSTypeClass* owner, uint16_t flags);

}  // namespace engine
