// GLSL programs of the engine and their uniforms.
//
// Sections:
//   enumerations        uniform types, shader registers, shader levels
//   ShaderRegisterValues the engine-supplied values a program may ask for
//   TXShaderUniform     one declared uniform with a constant or per-object value
//   TXCustomShader      one program: sources, registers, uniforms, flags
//   TXCustomShaderLibrary an indexed list of programs (index = custom id)
//   TXDynamicUniforms   per-object uniform values, with node and binary forms
//
// A custom shader is loaded with its sources and built lazily at its first
// Apply under a current context; it is built again when a source changes or
// its program lost its GL name (the context went).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "base/files/typedlists.h"
#include "base/maths/vectortypes.h"
#include "render/context/handles.h"

namespace engine {

class TKRTParserStruct;
class TKRTStateCache;
class TStream;
class TXCustomShader;

// ---------------------------------------------------------------------------
// Enumerations

enum class TXShaderUniformType : uint8_t { sut1i, sut1f, sut2f, sut3f, sut4f, sutMat4f };
ENGINE_ENUM_NAMES(TXShaderUniformType, 6, "sut1i", "sut1f", "sut2f", "sut3f", "sut4f", "sutMat4f")

// Each register is a uniform of the same name without the "sr" prefix.
enum class TXShaderRegister : uint8_t {
  srShadowColor,
  srEyePos,
  srCameraMVM,
  srFogMode,
  srShadowed,
  srVertexColorEnabled,
  srTexUnitShadow,
  srNewTime
};
ENGINE_ENUM_NAMES(TXShaderRegister, 8, "srShadowColor", "srEyePos", "srCameraMVM", "srFogMode", "srShadowed",
                  "srVertexColorEnabled", "srTexUnitShadow", "srNewTime")
// Bit n stands for register n.
using TXShaderRegisters = uint8_t;
inline bool HasRegister(TXShaderRegisters set, TXShaderRegister r) { return (set >> int(r)) & 1; }
inline void IncludeRegister(TXShaderRegisters& set, TXShaderRegister r) { set |= uint8_t(1u << int(r)); }
// The uniform name of a register ("ShadowColor" ...).
const char* ShaderRegisterUniformName(TXShaderRegister r);

// The shader model the light shader runs at.
enum class TXShaderType : uint8_t { stNone, stSM20, stSM30 };
ENGINE_ENUM_NAMES(TXShaderType, 3, "stNone", "stSM20", "stSM30")
std::string ShaderTypeName(TXShaderType level);
// ASCII case ignored; unknown text gives stNone.
TXShaderType ShaderTypeFromName(std::string_view text);

struct ShaderRegisterValues {
  TVector4f ShadowColor{};
  TVector4f EyePos{};
  TMat4f CameraMVM{};
  bool FogEnabled = false;
  uint8_t FogMode = 0;  // the scene's fog mode, 0-based
  bool Shadowed = false;
  int32_t VertexColorEnabled = 0;
  int32_t TexUnitShadow = 0;
  float NewTime = 0;
};

// ---------------------------------------------------------------------------
// TXShaderUniform

class TXShaderUniform : public TObject {
 public:
  ENGINE_CLASS(TXShaderUniform)
  explicit TXShaderUniform(TXCustomShader* shader = nullptr) : Shader(shader) {}

  TXCustomShader* Shader;  // the owner; only pointed to from here
  TXShaderUniformType Type = TXShaderUniformType::sut4f;
  const std::string& Name() const { return name_; }
  // A different name is stored and the location looked up again.
  void SetName(const std::string& name);
  // Scalars use the first element, vectors the first row.
  TMat4f Value{};
  bool Static = true;         // the same value for every object
  bool BindOnStart = true;    // sent from Value each time the program is applied
  bool BoneMatrices = false;  // the bone-matrix array of GPU skinning
  bool AbsMatrix = false;     // the per-object value is the object's absolute matrix
  int32_t Location = -1;      // -1: not looked up

  // The location in the owner's program, looked up once. A name the
  // program does not know is cleared, so the uniform is skipped for good.
  int32_t GetLocation();
  void LoadFromNode(const TKRTParserStruct* node);
  // While the owner is applied: Value when BindOnStart, then the bone-matrix
  // location and the per-object feature bit in the cache (may be null).
  void ApplyOnStart(TKRTStateCache* cache);
  // Sends value with this uniform's type and location.
  void ApplyValue(const TMat4f& value);
  // Sends Value (whatever BindOnStart says) and does the cache steps.
  void ApplyOwnValue(TKRTStateCache* cache);

 private:
  void Send(const TMat4f& value);
  void AnnounceInCache(TKRTStateCache* cache);
  std::string name_;
};

// ---------------------------------------------------------------------------
// TXCustomShader

class TXDynamicUniforms;

class TXCustomShader : public TObject {
 public:
  ENGINE_CLASS(TXCustomShader)
  TXCustomShader();
  ~TXCustomShader() override;

  TKRTProgramHandle& ProgramHandle() { return *program_; }
  const std::string& VertexProgram() const { return vertex_; }
  const std::string& FragmentProgram() const { return fragment_; }
  // Either marks the program for rebuild.
  void SetVertexProgram(const std::string& text);
  void SetFragmentProgram(const std::string& text);

  TXShaderRegisters ShaderRegisters = 0;
  int32_t UniformsCount() const { return int32_t(uniforms_.size()); }
  TXShaderUniform* Uniform(int32_t index) const { return uniforms_[size_t(index)].get(); }
  TIntegerList UsedTexLevels;
  bool NeedsRebuild = true;
  bool Built = false;
  std::string VertexProgramFileName, FragmentProgramFileName;
  bool TangentSpace = false;
  bool Skinning = false;
  int32_t SkinningBoneMatricesCount = 0;
  bool Decal = false;
  bool Applied = false;
  // Register uniform locations, -1 until looked up.
  int32_t ULShadowColor = -1, ULEyePos = -1, ULCameraMVM = -1, ULFogMode = -1, ULShadowed = -1, ULTexUnitShadow = -1,
          ULVertexColorEnabled = -1, ULNewTime = -1;

  // Compiles and links under the current context (vendor blocks resolved
  // first). A compile error raises EKRTShader with the driver's log; a link
  // error raises Exception with the program's log and leaves Built false.
  void Build();
  void ReleaseProgram();
  void RebuildIfNeeded();
  // Sources, registers, uniforms and flags back to empty.
  void Clear();
  TXShaderUniform* AddUniform();
  void AddUsedTexLevel(int32_t unit);
  // Reads the keys of a shader node; source files are read through the file
  // layer, a missing one leaves its source empty. Nothing for no node.
  void LoadFromNode(const TKRTParserStruct* node);

  // Builds when needed, uses the program, sets the registers it asks for
  // and the uniforms bound on start, and announces its features in cache
  // (may be null). Nothing when the program does not build.
  void Apply(TKRTStateCache* cache, const ShaderRegisterValues& values);
  void UnApply(TKRTStateCache* cache);
  // Per drawn object: the items' values go to their non-static targets.
  void ApplyDynamicUniforms(const TXDynamicUniforms& list);
  // Per decal: every non-static uniform sends its own value (the decal's
  // absolute matrix for AbsMatrix ones).
  void ApplyDecalUniforms(const TMat4f& decalAbsoluteMatrix, TKRTStateCache* cache);

 private:
  void SetRegisters(TKRTStateCache* cache, const ShaderRegisterValues& values);
  std::unique_ptr<TKRTProgramHandle> program_;
  std::string vertex_, fragment_;
  std::vector<std::unique_ptr<TXShaderUniform>> uniforms_;
};

// ---------------------------------------------------------------------------
// TXCustomShaderLibrary

class TXCustomShaderLibrary : public TObject {
 public:
  ENGINE_CLASS(TXCustomShaderLibrary)
  // Cleared, then one shader per child in child order. Nothing for no node.
  void LoadFromNode(const TKRTParserStruct* node);
  // nullptr outside 0 .. Count - 1.
  TXCustomShader* GetShader(int32_t id) const;
  int32_t Count() const { return int32_t(shaders_.size()); }
  void Clear() { shaders_.clear(); }
  TXCustomShader* Add();
  void RebuildAll();

 private:
  std::vector<std::unique_ptr<TXCustomShader>> shaders_;
};

// ---------------------------------------------------------------------------
// TXDynamicUniforms

class TXDynamicUniform : public TObject {
 public:
  ENGINE_CLASS(TXDynamicUniform)
  int32_t UIndex = 0;  // index of the target in the applied program's uniforms
  TMat4f UValue{};
};

class TXDynamicUniforms : public TObject {
 public:
  ENGINE_CLASS(TXDynamicUniforms)
  // Bytes per item in the binary form: UIndex and 16 singles.
  static constexpr int32_t ItemBytes = 68;
  // Counts above this are refused when read: real objects carry a few.
  static constexpr int32_t MaxItems = 1024;

  // The absolute matrix of the owning object, for AbsMatrix targets; set
  // by the owner. Unset gives the identity.
  std::function<TMat4f()> OwnerAbsoluteMatrix;

  void Clear() { items_.clear(); }
  TXDynamicUniform* Add();
  TXDynamicUniform* GetItem(int32_t index) const { return items_[size_t(index)].get(); }
  int32_t Count() const { return int32_t(items_.size()); }
  // Copies of other's items; nothing for nullptr.
  void AssignFrom(const TXDynamicUniforms* other);
  // For each common index whose UIndex agrees, other's value is copied.
  void CopyValuesFrom(const TXDynamicUniforms& other);
  void WriteToStream(TStream& stream) const;
  // A count that is negative, above MaxItems or beyond the bytes left
  // raises EReadError and leaves the list empty.
  void ReadFromStream(TStream& stream);
  void LoadFromNode(const TKRTParserStruct* node);
  void SaveToNode(TKRTParserStruct* node) const;

 private:
  std::vector<std::unique_ptr<TXDynamicUniform>> items_;
};

}  // namespace engine
