// The compiled program scope and its nested block scopes: the same class
// serves a compiled script, every function declared inside it and every
// method of a script class.
//
// Sections: TDSProgramBlock | TDSProgram
#pragma once

#include <functional>
#include <memory>

#include "script/symbols/scopes.h"

namespace engine {

class TObject;
class TDSProgram;

// A block scope of a program; blocks nest. It never seals and is
// compatible with nothing.
class TDSProgramBlock : public TDSTypeCompileBase {
 public:
  TDSProgramBlock(std::string name, TDSBaseObject* owner, TDSProgram* program);
  ~TDSProgramBlock() override;
  uint8_t Kind() const override { return skNone; }
  std::string Describe() const override { return "program block " + Name; }
  void Seal() override {}
  void Notify(TDSBaseObject* removed) override;
  // Outside a local-only search: this block, its enclosing blocks, then
  // the program and its owners.
  TDSBaseObject* Find(std::string_view name, uint8_t kind, bool localOnly) override;

  // Local variables: read-only, parameter and global flags are dropped.
  TDSVariable* AddVariable(const std::string& name, uint16_t flags, int32_t column, int32_t line, int32_t indirection,
                           TDSTypeBase* type) override;
  TDSConstant* CreateConstant(const std::string& name, uint16_t flags, const TDSValue& value,
                              TDSTypeBase* type) override;
  TDSTypeArray* CreateArrayType(const std::string& name, uint16_t flags, TDSTypeBase* elementType, int32_t high,
                                int32_t low) override;
  TDSTypeClass* CreateClassType(const std::string& name, uint16_t flags, uint8_t alignCode) override;
  // Nested functions only (no constructors, destructors, or functions
  // without result type).
  TDSTypeCompileBase* CreateNestedFunction(const std::string& name, TDSTypeBase* resultType,
                                           uint8_t functionKind) override;

  virtual void AddBlock(TDSProgramBlock* block) { Blocks.Add(block); }
  TDSProgramBlock* NewChildBlock();
  TDSProgramBlock* GetBlock(int i) const { return static_cast<TDSProgramBlock*>(At(Blocks, i)); }
  int BlockCount() const { return Blocks.Count(); }
  TDSProgramBlock* ParentBlock() const { return dynamic_cast<TDSProgramBlock*>(Owner); }

  TDSBaseObjectList Blocks{this};  // child blocks, owned
  TDSProgram* Program = nullptr;   // the program it belongs to; not owned

 private:
  friend class TDSProgram;
  TDSBaseObject* SearchOwn(std::string_view name, uint8_t kind) { return FindOwn(name, kind); }
};

class TDSProgram : public TDSTypeCompileBase {
 public:
  TDSProgram(std::string name, TDSProgram* parentProgram, uint8_t functionKind, TDSTypeBase* resultType,
             TDSBaseObject* owner, uint16_t flags);
  ~TDSProgram() override;
  int32_t Level() const override { return ProgramLevel; }
  void Notify(TDSBaseObject* removed) override;
  void Seal() override;
  TDSBaseObject* Find(std::string_view name, uint8_t kind, bool localOnly) override;

  // With dsfParameter a parameter, otherwise a variable of CurrentBlock.
  TDSVariable* AddVariable(const std::string& name, uint16_t flags, int32_t column, int32_t line, int32_t indirection,
                           TDSTypeBase* type) override;
  // Made in CurrentBlock and listed in the program too.
  TDSConstant* CreateConstant(const std::string& name, uint16_t flags, const TDSValue& value,
                              TDSTypeBase* type) override;
  TDSTypeArray* CreateArrayType(const std::string& name, uint16_t flags, TDSTypeBase* elementType, int32_t high,
                                int32_t low) override;
  TDSTypeClass* CreateClassType(const std::string& name, uint16_t flags, uint8_t alignCode) override;
  TDSTypeCompileBase* CreateNestedFunction(const std::string& name, TDSTypeBase* resultType,
                                           uint8_t functionKind) override;

  void OpenBlock();
  void CloseBlock();  // never above the root block
  TDSProgram* OutermostProgram();
  // Whether code of this program reaches the frame that holds a local
  // variable or parameter: its own, or one on its chain of enclosing
  // functions. A method is a function of its own and reaches no frame of
  // the script around its class.
  bool ReachesFrameOf(const TDSBaseObject* local) const;
  // Calls the entry point when it is set; does nothing otherwise. A fault
  // in the generated code (or an exception raised by the debugger) ends
  // the run and escapes from here as an exception (faults.h).
  void Run();
  // Releases the Strings that a frame of this function (at frame pointer
  // `frame`) owns: those of its locals and the claimed copies of its
  // parameters. For a run that ended inside the function.
  void ReleaseFrameStrings(uintptr_t frame) const;
  // Whether a frame of this function holds Strings of its own (locals, or
  // claimed copies of parameters): only such frames are published to the
  // run (x86commands.h), for a run that ends early to release them.
  bool FrameHoldsStrings() const;
  // The variables of its blocks that live in KeptStorage (dsfGlobal), in
  // declaration order.
  void ForEachKeptVariable(const std::function<void(TDSVariable*)>& visit) const;
  void SetLocalSize(int32_t size) { LocalSize = size; }
  void SetArgumentEnd(int32_t end) { ArgumentEnd = end; }

  TObject* State = nullptr;                 // the state running the program; not owned
  TDSProgramBlock* RootBlock = nullptr;     // owned
  TDSProgramBlock* CurrentBlock = nullptr;  // receives declarations while compiling
  TDSProgram* ParentProgram = nullptr;      // enclosing program of a nested function
  int32_t ProgramLevel = 0;
  TDSVariable* ResultVariable = nullptr;  // "result" when there is a result type
  int32_t LocalSize = 0;
  int32_t ArgumentEnd = 0;
  // Zero-filled storage of the variables that outlive the run (a compile
  // with KeepMainVariables, compiler.h); laid out by the linker, its
  // Strings released when the program goes.
  std::unique_ptr<uint64_t[]> KeptStorage;

 private:
  friend class TDSProgramBlock;
  // The program's own lists, parameters and owner chain (no blocks).
  TDSBaseObject* FindOutside(std::string_view name, uint8_t kind) {
    return TDSTypeCompileBase::Find(name, kind, false);
  }
};

}  // namespace engine
