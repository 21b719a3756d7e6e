/*
 * Loads GLSL programs from description nodes, builds them when needed and feeds their uniforms.
 * Setting a source text only marks the shader; the GL work happens in Apply or RebuildIfNeeded,
 * which need a current context. Apply makes the program current, sends the registers and then the
 * listed uniforms, and tells the state cache which features the shader uses; UnApply takes that
 * back. Between the two, dynamic or decal uniforms can be sent for single objects. Uniform
 * locations are cached and hold only for the current link of the program.
 */
#include "render/shaders/customshader.h"

#include <cmath>

#include "base/files/fileio.h"
#include "base/files/texthelpers.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/shaders/glslvendor_internal.h"

namespace engine {

namespace {
// The order must match the values of TXShaderRegister, which index this table. The same strings
// serve as the uniform names in the GLSL source and as the boolean keys in the node.
const char* const kRegisterUniforms[8] = {"ShadowColor",        "EyePos",        "CameraMVM", "FogMode", "Shadowed",
                                          "VertexColorEnabled", "TexUnitShadow", "NewTime"};
const char* const kRowPaths[4] = {".0", ".1", ".2", ".3"};
}  // namespace

// The unsigned cast turns a negative value into a large one, so a single comparison rejects both
// ends of the range.
const char* ShaderRegisterUniformName(TXShaderRegister r) { return unsigned(r) < 8 ? kRegisterUniforms[int(r)] : ""; }

std::string ShaderTypeName(TXShaderType level) { return std::string(EnumToName(level)); }

TXShaderType ShaderTypeFromName(std::string_view text) { return EnumFromName(text, TXShaderType::stNone); }

// ---------------------------------------------------------------------------
// TXShaderUniform

void TXShaderUniform::SetName(const std::string& name) {
  if (name == name_) return;
  name_ = name;
  // The cached location belongs to the old name; -1 makes GetLocation ask again.
  Location = -1;
}

// The first successful query is cached. A name the program does not have is cleared, so later
// sends stop at the empty name instead of asking GL each time.
int32_t TXShaderUniform::GetLocation() {
  if (name_.empty() || Location >= 0) return Location;
  Location = Shader ? Shader->ProgramHandle().GetUniformLocation(name_) : -1;
  if (Location == -1) name_.clear();
  return Location;
}

void TXShaderUniform::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  SetName(node->ReadString("Name", ""));
  Type = EnumFromName(node->ReadString("Type", ""), TXShaderUniformType::sut1i);
  Static = node->ReadBoolean("Static", true);
  BindOnStart = node->ReadBoolean("BindOnStart", true);
  BoneMatrices = node->ReadBoolean("BoneMatrices", false);
  AbsMatrix = node->ReadBoolean("AbsMatrix", false);
  // Resets components that the chosen type does not read, so nothing of an earlier value remains.
  Value = TMat4f{};
  const TVector4f zero{0, 0, 0, 0};
  switch (Type) {
    case TXShaderUniformType::sut1i:
      // Integers share the float matrix storage, which represents them exactly up to 16777216;
      // Send rounds them back.
      Value[0].x = float(node->ReadInteger("Value", 0));
      break;
    case TXShaderUniformType::sut1f:
      Value[0].x = node->ReadSingle("Value", 0);
      break;
    case TXShaderUniformType::sutMat4f:
      // A matrix is read row by row from the keys Value.0 to Value.3.
      for (int r = 0; r < 4; ++r) node->ReadVector(std::string("Value") + kRowPaths[r], zero, Value[r]);
      break;
    default:
      node->ReadVector("Value", zero, Value[0]);
      break;
  }
}

// glUniform calls write to the program in use, so the owning shader must be current.
void TXShaderUniform::Send(const TMat4f& v) {
  if (!Shader) return;
  GLint loc = GetLocation();
  if (loc == -1) return;
  switch (Type) {
    case TXShaderUniformType::sut1i:
      // Rounds rather than truncates, so a stored 2.9999 is sent as 3 and not 2.
      glUniform1iARB(loc, GLint(std::lround(v[0].x)));
      break;
    case TXShaderUniformType::sut1f:
      glUniform1fARB(loc, v[0].x);
      break;
    case TXShaderUniformType::sut2f:
      glUniform2fARB(loc, v[0].x, v[0].y);
      break;
    case TXShaderUniformType::sut3f:
      glUniform3fARB(loc, v[0].x, v[0].y, v[0].z);
      break;
    case TXShaderUniformType::sut4f:
      glUniform4fARB(loc, v[0].x, v[0].y, v[0].z, v[0].w);
      break;
    case TXShaderUniformType::sutMat4f:
      glUniformMatrix4fvARB(loc, 1, GL_FALSE, v.data());
      break;
  }
}

// Location is passed on as it stands, without a query, so it is known here only after a Send or
// GetLocation. Feature 3 tells the cache that the shader has uniforms that change per object.
void TXShaderUniform::AnnounceInCache(TKRTStateCache* cache) {
  if (!cache) return;
  if (BoneMatrices) cache->ShaderUniformLocation = Location;
  if (!Static) cache->IncludeShaderFeature(3);
}

void TXShaderUniform::ApplyOnStart(TKRTStateCache* cache) {
  if (!Shader) return;
  if (BindOnStart) Send(Value);
  AnnounceInCache(cache);
}

// Sends a value for one object without changing the uniform's own Value or the cache.
void TXShaderUniform::ApplyValue(const TMat4f& value) { Send(value); }

// Unlike ApplyOnStart, sends the stored value even when BindOnStart is off.
void TXShaderUniform::ApplyOwnValue(TKRTStateCache* cache) {
  if (!Shader) return;
  Send(Value);
  AnnounceInCache(cache);
}

// ---------------------------------------------------------------------------
// TXCustomShader

TXCustomShader::TXCustomShader() : program_(std::make_unique<TKRTProgramHandle>()) {}
TXCustomShader::~TXCustomShader() = default;

// Makes no GL call, so it can run without a context; the program is replaced at the next Apply or
// RebuildIfNeeded.
void TXCustomShader::SetVertexProgram(const std::string& text) {
  vertex_ = text;
  NeedsRebuild = true;
}

void TXCustomShader::SetFragmentProgram(const std::string& text) {
  fragment_ = text;
  NeedsRebuild = true;
}

void TXCustomShader::Build() {
  // A built program is never replaced here, so callers that want new text compiled run
  // ReleaseProgram first, which clears Built.
  if (Built) return;
  // Cleared before anything can throw, so after a link error RebuildIfNeeded does not try the same
  // text again until a source is set anew.
  NeedsRebuild = false;
  program_->Allocate();
  if (program_->Name() == 0) throw EKRTContext("Auto-allocation failed");
  GLSLVendorPreprocess(vertex_);
  GLSLVendorPreprocess(fragment_);
  program_->AddShader<TKRTVertexShaderHandle>(vertex_);
  program_->AddShader<TKRTFragmentShaderHandle>(fragment_);
  if (!program_->LinkProgram()) {
    Built = false;
    throw Exception(program_->GetInfoLog());
  }
  Built = true;
  GLint components = 0;
  glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB, &components);
  // A 4x4 matrix takes 16 components, so a limit of 1024 gives 64 matrices.
  int32_t matrices = components / 16;
  // The count is lowered only when it exceeds the limit by more than 8. With 64 matrices, a count
  // of 72 stays and 73 becomes 64.
  if (matrices + 8 < SkinningBoneMatricesCount) SkinningBoneMatricesCount = matrices;
}

void TXCustomShader::ReleaseProgram() {
  Built = false;
  Applied = false;
  program_->Release();
  // A new link may place uniforms elsewhere, so each cached location, here and in the UL fields,
  // has to be dropped with the program.
  for (auto& u : uniforms_) u->Location = -1;
  ULShadowColor = ULEyePos = ULCameraMVM = ULFogMode = ULShadowed = ULTexUnitShadow = ULVertexColorEnabled = ULNewTime =
      -1;
}

void TXCustomShader::RebuildIfNeeded() {
  if (!NeedsRebuild) return;
  // Needed first, because Build returns at once while Built is still true.
  ReleaseProgram();
  Build();
}

// Destroys the uniforms, so pointers from AddUniform become invalid. The GL program itself stays
// until the next rebuild releases it.
void TXCustomShader::Clear() {
  vertex_.clear();
  fragment_.clear();
  ShaderRegisters = 0;
  uniforms_.clear();
  NeedsRebuild = true;
  Applied = TangentSpace = Skinning = Decal = false;
  SkinningBoneMatricesCount = 0;
}

TXShaderUniform* TXCustomShader::AddUniform() {
  uniforms_.push_back(std::make_unique<TXShaderUniform>(this));
  return uniforms_.back().get();
}

void TXCustomShader::AddUsedTexLevel(int32_t unit) {
  if (UsedTexLevels.IndexOf(unit) < 0) UsedTexLevels.AppendValue(unit);
}

namespace {
// An empty name or a missing file gives an empty text and no exception at this point.
std::string ReadSource(const std::string& fileName) {
  std::string text;
  if (!fileName.empty() && FileStreamExists(fileName)) ReadTextFile(fileName, text);
  return text;
}
}  // namespace

void TXCustomShader::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  Clear();
  VertexProgramFileName = node->ReadString("Vertex", "");
  FragmentProgramFileName = node->ReadString("Fragment", "");
  TangentSpace = node->ReadBoolean("TangentSpace", false);
  Skinning = node->ReadBoolean("Skinning", false);
  SkinningBoneMatricesCount = node->ReadInteger("SkinningBoneMatricesCount", 0);
  for (int r = 0; r < 8; ++r)
    if (node->ReadBoolean(kRegisterUniforms[r], false)) IncludeRegister(ShaderRegisters, TXShaderRegister(r));
  Decal = node->ReadBoolean("Decal", false);
  if (const TKRTParserStruct* levels = node->FindPath("UsedTexLevels"))
    for (const TKRTParserStruct* child : levels->Children()) AddUsedTexLevel(child->GetValueAsInteger());
  if (const TKRTParserStruct* list = node->FindPath("Uniforms"))
    for (const TKRTParserStruct* child : list->Children()) AddUniform()->LoadFromNode(child);
  // The sources come last and leave NeedsRebuild set, so loading compiles nothing.
  SetVertexProgram(ReadSource(VertexProgramFileName));
  SetFragmentProgram(ReadSource(FragmentProgramFileName));
}

// Sends only the registers the shader declares. The program must already be in use.
void TXCustomShader::SetRegisters(TKRTStateCache* cache, const ShaderRegisterValues& v) {
  // Takes the field by reference, so the location found is kept for later calls until
  // ReleaseProgram resets it.
  auto locate = [this](int32_t& ul, TXShaderRegister r) {
    if (ul < 0) ul = program_->GetUniformLocation(ShaderRegisterUniformName(r));
    return ul;
  };
  using R = TXShaderRegister;
  if (HasRegister(ShaderRegisters, R::srShadowColor))
    program_->SetUniform4fAt(locate(ULShadowColor, R::srShadowColor), v.ShadowColor);
  if (HasRegister(ShaderRegisters, R::srEyePos)) program_->SetUniform4fAt(locate(ULEyePos, R::srEyePos), v.EyePos);
  if (HasRegister(ShaderRegisters, R::srCameraMVM))
    program_->SetUniformMatrix4At(locate(ULCameraMVM, R::srCameraMVM), v.CameraMVM);
  if (HasRegister(ShaderRegisters, R::srFogMode)) {
    // The shader receives 0 for no fog and otherwise the mode plus 1: linear 0 becomes 1,
    // exponential 1 becomes 2, squared exponential 2 becomes 3. Without a cache the fog state is
    // unknown and counts as off.
    bool fog = v.FogEnabled && cache && cache->StateEnabled(TKRTGLState::Fog);
    program_->SetUniform1iAt(locate(ULFogMode, R::srFogMode), fog ? v.FogMode + 1 : 0);
  }
  if (HasRegister(ShaderRegisters, R::srShadowed))
    program_->SetUniform1iAt(locate(ULShadowed, R::srShadowed), v.Shadowed ? 1 : 0);
  if (HasRegister(ShaderRegisters, R::srTexUnitShadow))
    program_->SetUniform1iAt(locate(ULTexUnitShadow, R::srTexUnitShadow), v.TexUnitShadow);
  if (HasRegister(ShaderRegisters, R::srVertexColorEnabled))
    program_->SetUniform1iAt(locate(ULVertexColorEnabled, R::srVertexColorEnabled), v.VertexColorEnabled);
  if (HasRegister(ShaderRegisters, R::srNewTime)) program_->SetUniform1fAt(locate(ULNewTime, R::srNewTime), v.NewTime);
}

void TXCustomShader::Apply(TKRTStateCache* cache, const ShaderRegisterValues& values) {
  // A name of 0 covers a program that was never built or has been released. Build can throw, and
  // then Applied stays false.
  if (NeedsRebuild || program_->Name() == 0) {
    ReleaseProgram();
    Build();
  }
  if (!Built) return;
  // Must precede SetRegisters and the uniforms, which write to the program in use.
  program_->UseProgram();
  SetRegisters(cache, values);
  for (auto& u : uniforms_) u->ApplyOnStart(cache);
  if (cache) {
    if (TangentSpace) cache->IncludeShaderFeature(0);
    if (Skinning) cache->IncludeShaderFeature(1);
    if (UsedTexLevels.Count() > 0) {
      cache->IncludeShaderFeature(2);
      // Starts from an empty set so that units of a shader applied earlier do not remain. The
      // limit of 8 below counts list entries, not unit numbers.
      cache->ShaderTexUnits = 0;
      for (int32_t i = 0; i < UsedTexLevels.Count() && i < 8; ++i)
        cache->IncludeShaderTexUnit(UsedTexLevels.ValueAt(i));
    }
  }
  Applied = true;
}

// Undoes the cache changes by reading the same fields as Apply, so TangentSpace, Skinning and
// UsedTexLevels must not change in between or a feature would stay set.
void TXCustomShader::UnApply(TKRTStateCache* cache) {
  if (Built) program_->EndUseProgram();
  if (cache) {
    if (TangentSpace) cache->ExcludeShaderFeature(0);
    if (Skinning) cache->ExcludeShaderFeature(1);
    if (UsedTexLevels.Count() > 0) {
      cache->ExcludeShaderFeature(2);
      cache->ShaderTexUnits = 0;
    }
    // Excluded without a test, because single uniforms set it and not a field of the shader.
    cache->ExcludeShaderFeature(3);
    cache->ShaderUniformLocation = -1;
  }
  Applied = false;
}

// Call between Apply and UnApply. Each item names its target by position in the shader's uniform
// list; positions out of range and static uniforms are skipped.
void TXCustomShader::ApplyDynamicUniforms(const TXDynamicUniforms& list) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    TXDynamicUniform* item = list.GetItem(i);
    if (item->UIndex < 0 || item->UIndex >= UniformsCount()) continue;
    TXShaderUniform* target = Uniform(item->UIndex);
    if (target->Static) continue;
    // The matrix is written into the item itself, replacing its stored value even though the list
    // is const. Without an owner callback the identity is used.
    if (target->AbsMatrix) item->UValue = list.OwnerAbsoluteMatrix ? list.OwnerAbsoluteMatrix() : IdentityMat4f;
    target->ApplyValue(item->UValue);
  }
}

void TXCustomShader::ApplyDecalUniforms(const TMat4f& decalAbsoluteMatrix, TKRTStateCache* cache) {
  for (auto& u : uniforms_) {
    if (u->Static) continue;
    // The decal's matrix stays in Value after the call, so each decal has to pass its own before
    // it is drawn.
    if (u->AbsMatrix) u->Value = decalAbsoluteMatrix;
    u->ApplyOwnValue(cache);
  }
}

// ---------------------------------------------------------------------------
// TXCustomShaderLibrary

void TXCustomShaderLibrary::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  Clear();
  // A shader's id is its position among the node's children, so reordering them changes what
  // stored ids refer to.
  for (const TKRTParserStruct* child : node->Children()) Add()->LoadFromNode(child);
}

// Ids outside the list, such as -1, give nullptr.
TXCustomShader* TXCustomShaderLibrary::GetShader(int32_t id) const {
  return id >= 0 && id < Count() ? shaders_[size_t(id)].get() : nullptr;
}

TXCustomShader* TXCustomShaderLibrary::Add() {
  shaders_.push_back(std::make_unique<TXCustomShader>());
  return shaders_.back().get();
}

void TXCustomShaderLibrary::RebuildAll() {
  // An exception from Build ends the loop; the shaders after it keep NeedsRebuild and are built at
  // their next Apply.
  for (auto& s : shaders_) s->RebuildIfNeeded();
}

// ---------------------------------------------------------------------------
// TXDynamicUniforms

TXDynamicUniform* TXDynamicUniforms::Add() {
  items_.push_back(std::make_unique<TXDynamicUniform>());
  return items_.back().get();
}

void TXDynamicUniforms::AssignFrom(const TXDynamicUniforms* other) {
  // Copying from itself would clear the items first and lose them.
  if (!other || other == this) return;
  Clear();
  for (const auto& item : other->items_) {
    TXDynamicUniform* copy = Add();
    copy->UIndex = item->UIndex;
    copy->UValue = item->UValue;
  }
}

// Pairs items by position and copies only where both have the same UIndex. Lists with indices 0, 2
// and 0, 3 exchange just the first value; surplus items are left alone.
void TXDynamicUniforms::CopyValuesFrom(const TXDynamicUniforms& other) {
  size_t n = std::min(items_.size(), other.items_.size());
  for (size_t i = 0; i < n; ++i)
    if (items_[i]->UIndex == other.items_[i]->UIndex) items_[i]->UValue = other.items_[i]->UValue;
}

// Writes the count and then 68 bytes per item, an index and 16 floats, so two items take 140
// bytes. ReadFromStream must keep the same order.
void TXDynamicUniforms::WriteToStream(TStream& stream) const {
  stream.WriteValue<int32_t>(Count());
  for (const auto& item : items_) {
    stream.WriteValue<int32_t>(item->UIndex);
    for (int i = 0; i < 16; ++i) stream.WriteValue<float>(item->UValue.data()[i]);
  }
}

void TXDynamicUniforms::ReadFromStream(TStream& stream) {
  Clear();
  int32_t count = stream.ReadValue<int32_t>();
  // Checked before reserving, so a damaged count cannot cause a huge allocation. The product is
  // formed in 64 bits to keep it from overflowing.
  if (count < 0 || count > MaxItems || int64_t(count) * ItemBytes > stream.Remaining())
    throw EReadError("Dynamic uniforms: bad item count " + std::to_string(count));
  items_.reserve(size_t(count));
  for (int32_t k = 0; k < count; ++k) {
    TXDynamicUniform* item = Add();
    item->UIndex = stream.ReadValue<int32_t>();
    for (int i = 0; i < 16; ++i) item->UValue.data()[i] = stream.ReadValue<float>();
  }
}

void TXDynamicUniforms::LoadFromNode(const TKRTParserStruct* node) {
  // Runs before the null test, so a null node gives an empty list.
  Clear();
  if (!node) return;
  const TVector4f zero{0, 0, 0, 0};
  for (const TKRTParserStruct* child : node->Children()) {
    TXDynamicUniform* item = Add();
    item->UIndex = child->ReadInteger("UIndex", 0);
    for (int r = 0; r < 4; ++r) child->ReadVector(std::string("UValue") + kRowPaths[r], zero, item->UValue[r]);
  }
}

void TXDynamicUniforms::SaveToNode(TKRTParserStruct* node) const {
  if (!node) return;
  for (const auto& item : items_) {
    TKRTParserStruct* child = node->ForcePath("*");
    child->WriteInteger("UIndex", item->UIndex);
    // Uses the row keys UValue.0 to UValue.3 that LoadFromNode reads.
    for (int r = 0; r < 4; ++r) child->WriteVector(std::string("UValue") + kRowPaths[r], item->UValue[r]);
  }
}

}  // namespace engine
