// The engine's GLSL selector for lit geometry: for shader models 2.0 and
// 3.0, six fixed programs (height field, default, none, grass, decal, decal
// with cube map) and a library of custom programs addressed by id, loaded
// from one shader library file. Drawing code selects a program by target or
// id and pushes the light shader on the state cache's shader stack.
//
// Ids: 0 and up index the custom library of the current level; -1 Default,
// -2 no shader (selecting it sets the level to stNone), -3 HeightField,
// -4 Grass, -5 Decal, -6 DecalCubeMap, -7 None.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "render/context/shader.h"
#include "render/shaders/customshader.h"

namespace engine {

class TStream;

enum class TXShaderTarget : uint8_t { stHF, stDef, stNon, stGrass, stDecal, stDecalCubeMap, stCustom };
ENGINE_ENUM_NAMES(TXShaderTarget, 7, "stHF", "stDef", "stNon", "stGrass", "stDecal", "stDecalCubeMap", "stCustom")

class TXLightShader : public TKRTShader {
 public:
  ENGINE_CLASS(TXLightShader)
  static constexpr int SelectionStackDepth = 8;
  explicit TXLightShader(TComponent* owner = nullptr);
  ~TXLightShader() override;

  // The fixed shaders of each level, in target order HF, Def, Non, Grass,
  // Decal, DecalCubeMap; owned.
  std::unique_ptr<TXCustomShader> HFCustomShader20, DefCustomShader20, NoneCustomShader20, GrassCustomShader20,
      DecalCustomShader20, DecalCubeMapCustomShader20;
  std::unique_ptr<TXCustomShaderLibrary> CustomShaderLib20;
  std::unique_ptr<TXCustomShader> HFCustomShader30, DefCustomShader30, NoneCustomShader30, GrassCustomShader30,
      DecalCustomShader30, DecalCubeMapCustomShader30;
  std::unique_ptr<TXCustomShaderLibrary> CustomShaderLib30;

  TXShaderType ShaderLevel() const { return level_; }
  // Ends an applied program; stNone disables the shader, the others enable it.
  void SetShaderLevel(TXShaderType level);
  TXShaderTarget ShaderTarget() const { return target_; }
  // The target's id becomes ShaderID (stCustom keeps it).
  void SetShaderTarget(TXShaderTarget target);
  int32_t ShaderID = 0;
  TVector4f ShadowColor{1, 1, 1, 1};
  bool Shadowed = true;
  float NewTime = 0;
  std::string FileName;
  bool Prepared = false;
  TXCustomShader* DirectShaderApplied = nullptr;  // not owned
  TXShaderTarget AppliedTarget = TXShaderTarget::stDef;
  int32_t AppliedID = 0;
  int32_t SelectionCount = 0;
  std::array<int32_t, SelectionStackDepth> SelectionStack{};
  ShaderRegisterValues Registers;

  // The program of the current level and target; nullptr at stNone.
  TXCustomShader* CurrentShader() const;
  TXCustomShader* AppliedShader() const;
  bool GLSLSupport() const;
  TXCustomShader* ShaderByID(int32_t id) const { return ShaderByIDForLevel(id, level_); }
  TXCustomShader* ShaderByIDForLevel(int32_t id, TXShaderType level) const;
  bool IsValidShaderID(int32_t id) const;
  void SelectShaderByID(int32_t id);

  // A missing or unreadable file logs (through the file layer) and loads
  // nothing.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream& stream);
  // Builds every program that needs it; needs a current context.
  void PrepareAll();

  void DoApply(TRenderContextInfo& rc, TObject* sender) override;
  bool DoUnApply(TRenderContextInfo& rc) override;
  bool IsSameShader(const TKRTShader* other) const override;
  void SaveSelection() override;
  void RestoreSelection() override;
  void StateEnabled(TKRTGLState state) override;
  void StateDisabled(TKRTGLState state) override;
  int32_t GetAttribLocation(const std::string& name) override;
  int32_t GetUniformLocation(const std::string& name) override;

 private:
  TXCustomShader* FixedShader(TXShaderTarget target, TXShaderType level) const;
  TXCustomShaderLibrary* Library(TXShaderType level) const;
  void SetStateUniform(TKRTGLState state, bool enabled);
  TXShaderType level_ = TXShaderType::stNone;
  TXShaderTarget target_ = TXShaderTarget::stDef;
};

}  // namespace engine
