// The base of every shader applied around a library material: the list of
// materials using it, lazy creation of its GL resources in the current
// context, the applied state and the multi-pass protocol. Subclasses do
// the GL work in DoInitialize, DoApply, DoUnApply and DoFinalize.
//
// A subclass that frees GL resources in DoFinalize calls FinalizeShader()
// in its own destructor (the base destructor cannot reach it any more).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/updateable.h"
#include "render/context/handles.h"

namespace engine {

struct TRenderContextInfo;
class TKRTShader;
enum class TKRTGLState : uint8_t;

// Where the shader stands relative to the material it wraps.
enum class TKRTShaderStyle : uint8_t { ssBeforeMaterial, ssAfterMaterial, ssReplaceMaterial };
const char* EnumName(TKRTShaderStyle value);
bool EnumFromName(std::string_view name, TKRTShaderStyle& value);

// What a shader needs of the library materials that use it.
class IKRTShaderUser {
 public:
  virtual ~IKRTShaderUser() = default;
  // The shader is going: the material drops its reference.
  virtual void ShaderGone(TKRTShader* shader) = 0;
  // The shader changed: the material tells its own users.
  virtual void NotifyUsers() = 0;
};

class TKRTShader : public TKRTUpdateAbleComponent {
 public:
  ENGINE_CLASS(TKRTShader)
  explicit TKRTShader(TComponent* owner = nullptr);
  ~TKRTShader() override;

  bool Enabled() const { return enabled_; }
  // A change finalizes the GL resources (through NotifyChange).
  void SetEnabled(bool value);
  TKRTShaderStyle ShaderStyle = TKRTShaderStyle::ssAfterMaterial;
  bool Applied() const { return applied_; }
  bool Initialized() const { return initialized_; }
  // The handle that stands for the shader's GL resources in one context.
  TKRTVirtualHandle& Handle() { return *handle_; }

  // Initializes in the current context on first use, then DoApply. Marks
  // the shader applied even when it is disabled.
  void Apply(TRenderContextInfo& rc, TObject* sender);
  // True asks the caller for another pass over the same geometry.
  bool UnApply(TRenderContextInfo& rc);
  // Frees the GL resources in the context that made them.
  void FinalizeShader();
  // Unless changes are suppressed: every user hears of it (last first), and
  // the GL resources are rebuilt at the next Apply.
  void NotifyChange(TObject* sender) override;
  void BeginSuppressChanges() { ++suppress_; }
  void EndSuppressChanges() { --suppress_; }

  void AddUser(IKRTShaderUser* user);
  void RemoveUser(IKRTShaderUser* user);
  const std::vector<IKRTShaderUser*>& Users() const { return users_; }

  virtual void DoInitialize() {}
  virtual void DoApply(TRenderContextInfo& rc, TObject* sender) = 0;
  virtual bool DoUnApply(TRenderContextInfo& rc) = 0;
  virtual void DoFinalize() {}
  virtual bool IsSameShader(const TKRTShader* other) const { return other == this; }
  virtual void SaveSelection() = 0;
  virtual void RestoreSelection() = 0;
  virtual void StateEnabled(TKRTGLState) {}
  virtual void StateDisabled(TKRTGLState) {}
  virtual int32_t GetAttribLocation(const std::string& name) = 0;
  virtual int32_t GetUniformLocation(const std::string& name) = 0;

 private:
  bool enabled_ = true;
  bool applied_ = false;
  bool initialized_ = false;
  bool destroying_ = false;
  int32_t suppress_ = 0;
  std::vector<IKRTShaderUser*> users_;  // not owned
  std::unique_ptr<TKRTVirtualHandle> handle_;
};

}  // namespace engine
