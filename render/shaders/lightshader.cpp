/*
 * Chooses one GLSL program by shader level, target and id, and applies it with the scene's current
 * values. Both shader models have their own fixed programs and an indexed library; ids from 0 up
 * mean the library, negative ones a fixed target. Loading only marks the programs unprepared; the
 * next DoApply builds them, fills Registers, applies the selected program and remembers it. State
 * changes and location queries then go to that remembered program until DoUnApply forgets it or
 * SetShaderLevel drops it.
 */
#include "render/shaders/lightshader.h"

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"

namespace engine {

namespace {
// Ids of the fixed targets, in target order.
constexpr int32_t kTargetIds[6] = {-3, -1, -7, -4, -5, -6};
// Node names of the fixed shaders, in target order.
constexpr const char* kFixedNodes[6] = {"HeightField", "Default", "None", "Grass", "Decal", "DecalCubeMap"};

// Writes target only when the id is found. -4 sits at index 3, the target loaded from the Grass
// node; -2 is not in the table and names no fixed program.
bool TargetOfId(int32_t id, TXShaderTarget& target) {
  for (int i = 0; i < 6; ++i)
    if (kTargetIds[i] == id) return target = TXShaderTarget(i), true;
  return false;
}
}  // namespace

TXLightShader::TXLightShader(TComponent* owner) : TKRTShader(owner) {
  // The fixed programs exist from here on, so loading and PrepareAll use FixedShader's result
  // without a null check.
  for (auto* p : {&HFCustomShader20, &DefCustomShader20, &NoneCustomShader20, &GrassCustomShader20,
                  &DecalCustomShader20, &DecalCubeMapCustomShader20, &HFCustomShader30, &DefCustomShader30,
                  &NoneCustomShader30, &GrassCustomShader30, &DecalCustomShader30, &DecalCubeMapCustomShader30})
    *p = std::make_unique<TXCustomShader>();
  CustomShaderLib20 = std::make_unique<TXCustomShaderLibrary>();
  CustomShaderLib30 = std::make_unique<TXCustomShaderLibrary>();
  level_ = TXShaderType::stSM20;  // so that the setter below takes effect
  SetShaderLevel(TXShaderType::stNone);
}

TXLightShader::~TXLightShader() { FinalizeShader(); }

TXCustomShader* TXLightShader::FixedShader(TXShaderTarget target, TXShaderType level) const {
  // Every level but stSM30 lands on the SM20 programs, so callers rule out stNone first.
  bool sm30 = level == TXShaderType::stSM30;
  switch (target) {
    case TXShaderTarget::stHF:
      return (sm30 ? HFCustomShader30 : HFCustomShader20).get();
    case TXShaderTarget::stDef:
      return (sm30 ? DefCustomShader30 : DefCustomShader20).get();
    case TXShaderTarget::stNon:
      return (sm30 ? NoneCustomShader30 : NoneCustomShader20).get();
    case TXShaderTarget::stGrass:
      return (sm30 ? GrassCustomShader30 : GrassCustomShader20).get();
    case TXShaderTarget::stDecal:
      return (sm30 ? DecalCustomShader30 : DecalCustomShader20).get();
    case TXShaderTarget::stDecalCubeMap:
      return (sm30 ? DecalCubeMapCustomShader30 : DecalCubeMapCustomShader20).get();
    default:
      return nullptr;
  }
}

TXCustomShaderLibrary* TXLightShader::Library(TXShaderType level) const {
  if (level == TXShaderType::stSM20) return CustomShaderLib20.get();
  if (level == TXShaderType::stSM30) return CustomShaderLib30.get();
  return nullptr;
}

void TXLightShader::SetShaderLevel(TXShaderType level) {
  // Asked before the enabled flag changes, since AppliedShader gives nullptr for a disabled
  // shader. Clearing Applied makes it give nullptr from then on, although DirectShaderApplied
  // keeps its pointer.
  if (TXCustomShader* applied = AppliedShader()) {
    if (applied->Built) glUseProgramObjectARB(0);
    applied->Applied = false;
  }
  level_ = level;
  bool enable = level != TXShaderType::stNone;
  if (Enabled() != enable) SetEnabled(enable);
}

void TXLightShader::SetShaderTarget(TXShaderTarget target) {
  target_ = target;
  if (target != TXShaderTarget::stCustom && unsigned(target) < 6) ShaderID = kTargetIds[int(target)];
}

TXCustomShader* TXLightShader::CurrentShader() const {
  if (level_ == TXShaderType::stNone) return nullptr;
  if (target_ == TXShaderTarget::stCustom) return Library(level_)->GetShader(ShaderID);
  return FixedShader(target_, level_);
}

TXCustomShader* TXLightShader::AppliedShader() const {
  if (GLSLSupport() && Enabled() && DirectShaderApplied && DirectShaderApplied->Applied) return DirectShaderApplied;
  return nullptr;
}

bool TXLightShader::GLSLSupport() const {
  return GLCaps.ARB_shader_objects && GLCaps.ARB_fragment_shader && GLCaps.ARB_vertex_shader;
}

// Looks at the given level and leaves the selection alone. stNone has no library, so it ends at
// the null check even for negative ids.
TXCustomShader* TXLightShader::ShaderByIDForLevel(int32_t id, TXShaderType level) const {
  TXCustomShaderLibrary* lib = Library(level);
  if (!lib) return nullptr;
  if (id >= 0) return lib->GetShader(id);
  TXShaderTarget target;
  return TargetOfId(id, target) ? FixedShader(target, level) : nullptr;
}

bool TXLightShader::IsValidShaderID(int32_t id) const {
  // Accepts -2 too, the id that selects no program. Ids from 0 up depend on the current level; at
  // stNone the count is 0 and they are refused.
  if (id >= -7 && id < 0) return true;
  TXCustomShaderLibrary* lib = Library(level_);
  return id >= 0 && id < (lib ? lib->Count() : 0);
}

// Changes the selection only; the program in use stays until the next apply. An unknown id leaves
// the selection as it was.
void TXLightShader::SelectShaderByID(int32_t id) {
  if (level_ == TXShaderType::stNone) return;
  TXShaderTarget target;
  if (id >= 0 && id < Library(level_)->Count()) {
    target_ = TXShaderTarget::stCustom;
    ShaderID = id;
  } else if (TargetOfId(id, target)) {
    target_ = target;
    ShaderID = id;
  } else if (id == -2) {
    // The stored level only: the shader stays enabled but selects nothing.
    level_ = TXShaderType::stNone;
    ShaderID = -2;
  }
}

void TXLightShader::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName);
  if (!stream) return;
  FileName = fileName;
  LoadFromStream(*stream);
}

void TXLightShader::LoadFromStream(TStream& stream) {
  TKRTParserEx doc;
  doc.LoadFromStream(&stream);
  if (doc.SectionCount() > 0) {
    const TKRTParserStruct* section = doc.GetSection(0);
    for (TXShaderType level : {TXShaderType::stSM20, TXShaderType::stSM30}) {
      const TKRTParserStruct* node = section->FindPath(level == TXShaderType::stSM20 ? "ShadersSM20" : "ShadersSM30");
      if (!node) continue;
      for (int i = 0; i < 6; ++i) FixedShader(TXShaderTarget(i), level)->LoadFromNode(node->FindPath(kFixedNodes[i]));
      Library(level)->LoadFromNode(node->FindPath("Custom"));
    }
  }
  // Building needs a current context, so it waits for the next DoApply, which sees this flag.
  Prepared = false;
}

void TXLightShader::PrepareAll() {
  for (TXShaderType level : {TXShaderType::stSM20, TXShaderType::stSM30}) {
    for (int i = 0; i < 6; ++i) FixedShader(TXShaderTarget(i), level)->RebuildIfNeeded();
    Library(level)->RebuildAll();
  }
  // Set last, so an exception from a build leaves it false and the next DoApply tries again.
  Prepared = true;
}

void TXLightShader::DoApply(TRenderContextInfo& rc, TObject*) {
  if (!Prepared) PrepareAll();
  // Registers outlives this call because SetStateUniform reads its fog values while the program is
  // applied.
  Registers.ShadowColor = ShadowColor;
  Registers.Shadowed = Shadowed;
  Registers.EyePos = {rc.CameraPosition.x, rc.CameraPosition.y, rc.CameraPosition.z, 1};
  if (rc.ModelViewMatrix) {
    // The classical adjoint: the inverse of the camera's rigid view matrix.
    Registers.CameraMVM = *rc.ModelViewMatrix;
    // The adjoint is the inverse times the determinant, so it serves only while the determinant is
    // 1; a scale of 2 on each axis would give 8 times the inverse.
    Mat4fAdjointInPlace(Registers.CameraMVM);
  }
  Registers.FogEnabled = rc.StateCache && rc.StateCache->StateEnabled(TKRTGLState::Fog);
  if (rc.Buffer) Registers.FogMode = rc.FogMode;
  Registers.VertexColorEnabled = 0;
  Registers.TexUnitShadow = 3;
  Registers.NewTime = NewTime;
  if (TXCustomShader* p = CurrentShader()) {
    p->Apply(rc.StateCache, Registers);
    DirectShaderApplied = p;
    // Noted apart from the selection, which may change before the next apply.
    AppliedTarget = target_;
    AppliedID = ShaderID;
  }
}

bool TXLightShader::DoUnApply(TRenderContextInfo& rc) {
  if (DirectShaderApplied) DirectShaderApplied->UnApply(rc.StateCache);
  DirectShaderApplied = nullptr;
  return false;
}

bool TXLightShader::IsSameShader(const TKRTShader* other) const {
  // One object serves many programs, so being the same object is not enough: a new target, id or
  // level that picks another program counts as a different shader.
  return other == this && CurrentShader() == DirectShaderApplied;
}

void TXLightShader::SaveSelection() {
  // Stores the id last applied, not ShaderID, which may already name another program. When the
  // stack is full nothing is stored.
  if (SelectionCount < SelectionStackDepth) SelectionStack[size_t(SelectionCount++)] = AppliedID;
}

void TXLightShader::RestoreSelection() {
  // The id saved last comes back first; an empty stack changes nothing.
  if (SelectionCount > 0) SelectShaderByID(SelectionStack[size_t(--SelectionCount)]);
}

// Passes on state changes that happen while a program is applied, and only to programs that ask
// for the register. Fog changes count only if fog was on at DoApply, where FogEnabled is read.
void TXLightShader::SetStateUniform(TKRTGLState state, bool enabled) {
  TXCustomShader* p = AppliedShader();
  if (!p) return;
  if (state == TKRTGLState::ColorMaterial && HasRegister(p->ShaderRegisters, TXShaderRegister::srVertexColorEnabled)) {
    if (p->ULVertexColorEnabled == -1)
      p->ULVertexColorEnabled = p->ProgramHandle().GetUniformLocation("VertexColorEnabled");
    int32_t value = enabled ? 1 : 0;
    // That vendor's newer drivers take the colour from the material path.
    if (enabled && GLGetVendorID() == 1 && GLGetVersionNumber() > 217168) value = 0;
    p->ProgramHandle().SetUniform1iAt(p->ULVertexColorEnabled, value);
  } else if (state == TKRTGLState::Fog && HasRegister(p->ShaderRegisters, TXShaderRegister::srFogMode) &&
             Registers.FogEnabled) {
    if (p->ULFogMode == -1) p->ULFogMode = p->ProgramHandle().GetUniformLocation("FogMode");
    // 0 is kept for disabled fog, so the 0-based mode goes out one higher: mode 2 is sent as 3.
    p->ProgramHandle().SetUniform1iAt(p->ULFogMode, enabled ? Registers.FogMode + 1 : 0);
  }
}

void TXLightShader::StateEnabled(TKRTGLState state) { SetStateUniform(state, true); }
void TXLightShader::StateDisabled(TKRTGLState state) { SetStateUniform(state, false); }

int32_t TXLightShader::GetAttribLocation(const std::string& name) {
  TXCustomShader* p = AppliedShader();
  // GL also gives -1 for an unknown name, so callers need to test for one value only.
  return p ? p->ProgramHandle().GetAttribLocation(name) : -1;
}

int32_t TXLightShader::GetUniformLocation(const std::string& name) {
  TXCustomShader* p = AppliedShader();
  return p ? p->ProgramHandle().GetUniformLocation(name) : -1;
}

}  // namespace engine
