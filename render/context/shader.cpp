/*
 * Runs the life of a shader: resources are made at the first enabled Apply, kept across passes,
 * and freed when the shader changes or dies. The virtual handle marks which context holds them, so
 * FinalizeShader can switch there and back.
 */
#include "render/context/shader.h"
#include "render/context/opengl.h"

#include <algorithm>

namespace engine {

namespace {
const char* const kStyleNames[] = {"ssBeforeMaterial", "ssAfterMaterial", "ssReplaceMaterial"};
}

const char* EnumName(TKRTShaderStyle value) { return unsigned(value) < 3 ? kStyleNames[int(value)] : ""; }

bool EnumFromName(std::string_view name, TKRTShaderStyle& value) {
  // On an unknown name, value is left untouched.
  for (int i = 0; i < 3; ++i)
    if (name == kStyleNames[i]) return value = TKRTShaderStyle(i), true;
  return false;
}

TKRTShader::TKRTShader(TComponent* owner)
    : TKRTUpdateAbleComponent(owner), handle_(std::make_unique<TKRTVirtualHandle>()) {}

TKRTShader::~TKRTShader() {
  handle_->Release();
  FinalizeShader();
  destroying_ = true;
  // The list is moved out and destroying_ set first, so a user calling RemoveUser from ShaderGone
  // cannot disturb this loop.
  std::vector<IKRTShaderUser*> users = std::move(users_);
  for (auto it = users.rbegin(); it != users.rend(); ++it) (*it)->ShaderGone(this);
}

void TKRTShader::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  NotifyChange(this);
}

void TKRTShader::Apply(TRenderContextInfo& rc, TObject* sender) {
  if (enabled_) {
    if (handle_->Name() == 0) {
      // There is no real GL object; the name 1 merely marks the handle as allocated.
      handle_->OnCreateObject = [](TKRTVirtualHandle*, GLuint& name) { name = 1; };
      handle_->OnDeleteObject = [this](TKRTVirtualHandle*, GLuint& name) {
        FinalizeShader();
        name = 0;
      };
      handle_->Allocate();
      DoInitialize();
      initialized_ = true;
    }
    DoApply(rc, sender);
  }
  applied_ = true;
}

bool TKRTShader::UnApply(TRenderContextInfo& rc) {
  if (!enabled_) {
    applied_ = false;
    return false;
  }
  // While DoUnApply asks for another pass, the shader stays marked as applied.
  bool again = DoUnApply(rc);
  if (!again) applied_ = false;
  return again;
}

void TKRTShader::FinalizeShader() {
  if (handle_->Name() == 0 || !initialized_) return;
  TKRTContext* owner = handle_->Owner();
  TKRTContext* previous = GLGetCurrentContext();
  bool switched = owner && owner != previous;
  if (switched) {
    if (previous) previous->ReleaseCurrent();
    owner->MakeCurrent();
  }
  // Cleared before the work so that the Release below, whose delete callback calls FinalizeShader
  // again, returns at once instead of finalizing twice.
  initialized_ = false;
  try {
    DoFinalize();
  } catch (...) {
    if (switched) {
      owner->ReleaseCurrent();
      if (previous) previous->MakeCurrent();
    }
    handle_->Release();
    throw;
  }
  if (switched) {
    owner->ReleaseCurrent();
    if (previous) previous->MakeCurrent();
  }
  handle_->Release();
}

void TKRTShader::NotifyChange(TObject*) {
  if (suppress_ > 0) return;
  // Users hear of the change before the resources are freed.
  for (auto it = users_.rbegin(); it != users_.rend(); ++it) (*it)->NotifyUsers();
  FinalizeShader();
}

void TKRTShader::AddUser(IKRTShaderUser* user) {
  if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void TKRTShader::RemoveUser(IKRTShaderUser* user) {
  if (destroying_) return;
  users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
}

}  // namespace engine
