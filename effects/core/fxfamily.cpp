/*
 * Keeps the weak links between managers, effects and renderers in step, and draws the effects.
 * SetManager and SetRenderer are the ways to change a link: they test the new partner, leave the
 * old one, then join the new one. A loaded effect goes from its record through BindManagerByName
 * and the current directory to SetManager. At frame time DrawGeometry draws the effects of
 * registered managers, while RenderPost serves managers without a renderer.
 */
#include "effects/core/fxfamily.h"

#include <algorithm>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "render/context/opengl.h"
#include "scene/tree/cadencer.h"

namespace engine {

namespace {

// Every manager list alive, so that a freed manager leaves them all.
std::vector<TXPFXManagerList*>& LiveManagerLists() {
  // A function-local static is built on first use, so a list constructed during static
  // initialisation can already register here.
  static std::vector<TXPFXManagerList*> lists;
  return lists;
}

IXPFXManagerDirectory*& CurrentDirectory() {
  static IXPFXManagerDirectory* directory = nullptr;
  return directory;
}

// An item that is not in the list is no error: remove then returns the end and nothing is erased.
// The manager's destructor relies on this when it calls lists that never held it.
template <class T>
void Erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// TXPFXManager

TXPFXManager::~TXPFXManager() {
  // Both links go through their setters, so the cadencer and the renderer drop their pointers to
  // this manager too.
  SetCadencer(nullptr);
  SetRenderer(nullptr);
  // The pointers are cleared directly because RemoveEffect would erase from effects_ while this
  // loop walks it. EffectRemoving is therefore not called on this path.
  for (TXPFXEffect* effect : effects_) effect->manager_ = nullptr;
  effects_.clear();
  for (TXPFXManagerList* list : LiveManagerLists()) list->Remove(this);
}

void TXPFXManager::SetCadencer(TKRTCadencer* value) {
  if (value == cadencer_) return;
  if (cadencer_) {
    cadencer_->RemoveSubscriber(this);
    RemoveFreeNotification(cadencer_);
  }
  cadencer_ = value;
  if (cadencer_) {
    // The free notification is what lets Notification clear cadencer_ when the cadencer goes
    // first.
    cadencer_->AddSubscriber(this);
    FreeNotification(cadencer_);
  }
}

void TXPFXManager::SetRenderer(TXPFXRenderer* value) {
  if (value == renderer_) return;
  // Tested before the old renderer is left, so a refused renderer changes nothing. nullptr skips
  // the test and simply detaches.
  if (value && !value->AcceptsManager(*this)) return;
  if (renderer_) renderer_->UnregisterManager(this);
  renderer_ = value;
  if (renderer_) renderer_->RegisterManager(this);
}

void TXPFXManager::Notification(TComponent* component, TOperation operation) {
  // The cadencer is half gone when it tells us: only the pointer goes.
  if (operation == TOperation::opRemove && component && component == cadencer_) cadencer_ = nullptr;
  TKRTUpdateAbleComponent::Notification(component, operation);
}

void TXPFXManager::AddEffect(TXPFXEffect* effect) {
  // An effect is listed exactly while its manager is this one, and
  // SetManager comes here only from another manager: no search needed.
  if (effect->manager_ != this) effects_.push_back(effect);
  effect->manager_ = this;
  // The hook runs last, so an override finds the effect already listed and bound.
  EffectAdded(effect);
}

void TXPFXManager::RemoveEffect(TXPFXEffect* effect) {
  // Must come before the unlinking, since overrides may still use the effect's link to this
  // manager.
  EffectRemoving(effect);
  effect->manager_ = nullptr;
  // From the back: effects mostly go in the reverse order of their coming.
  const auto it = std::find(effects_.rbegin(), effects_.rend(), effect);
  // A reverse iterator's base() lies one element further on, hence the next(). With effects A, B,
  // C and B found, it.base() points at C and next(it).base() at B.
  if (it != effects_.rend()) effects_.erase(std::next(it).base());
}

// ---------------------------------------------------------------------------
// TXPFXEffect

TXPFXEffect::~TXPFXEffect() { SetManager(nullptr); }

void TXPFXEffect::SetManager(TXPFXManager* manager) {
  if (manager == manager_) return;
  // A refused manager leaves the present binding as it is.
  if (manager && !AcceptsManager(*manager)) return;
  if (manager_) manager_->RemoveEffect(this);
  if (manager) manager->AddEffect(this);
}

void TXPFXEffect::BindManagerByName(const std::string& name) {
  IXPFXManagerDirectory* directory = CurrentPFXManagerDirectory();
  if (name.empty() || !GetOrigin() || !directory) return;
  TXPFXManager* manager = nullptr;
  TXPFXType type = TXPFXType::pfxNone;
  if (!directory->FindPFXManager(name, manager, type)) return;
  // The type comes from the directory, and SetManager then asks AcceptsManager as well.
  if (manager && manager != manager_ && type == FamilyType()) SetManager(manager);
}

void TXPFXEffect::GetRenderMatrix(TMat4f& out) {
  TKRTBaseSceneObject* owner = GetOrigin();
  out = owner ? owner->GetAbsoluteMatrix() : IdentityMat4f;
}

void TXPFXEffect::GetOwnerMatrixWithout(bool unscale, bool unrotate, bool unposition, TMat4f& out) {
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!owner) {
    out = IdentityMat4f;
  } else if (unrotate || unposition) {
    // This branch takes unscale along, so the next one is reached only when unscale is the sole
    // flag set.
    owner->BuildAbsoluteMatrixEx(unscale, unrotate, unposition, out);
  } else if (unscale) {
    owner->GetAbsoluteMatrixUnscaled(out);
  } else {
    out = owner->GetAbsoluteMatrix();
  }
}

void TXPFXEffect::RenderPost(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  // An effect whose manager has a renderer is left to DrawGeometry; drawing it here too would show
  // it twice.
  if (DrawsAfterOwner() && manager_ && !manager_->Renderer()) RenderEffect(buffer, ctx);
}

void TXPFXEffect::SaveFamilyHead(TVirtualWriter& writer) const {
  writer.WriteIntValue(FamilyVersion());
  writer.WriteStrValue(manager_ ? manager_->ManagerName : std::string());
}

void TXPFXEffect::LoadFamilyHead(TVirtualReader& reader) {
  // The value must still be read, or the name after it would be read from the wrong place.
  reader.ReadIntValue();  // the family's version; every version reads alike
  // An effect saved unbound has an empty name here, which leaves its manager unchanged.
  BindManagerByName(reader.ReadStrValue());
}

void TXPFXEffect::SaveItemData(TVirtualWriter& writer) const {
  TKRTObjectPostEffect::SaveItemData(writer);
  SaveFamilyHead(writer);
}

void TXPFXEffect::LoadItemData(TVirtualReader& reader) {
  TKRTObjectPostEffect::LoadItemData(reader);
  LoadFamilyHead(reader);
}

bool TXPFXEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!node) return false;
  // The current name is the default, so a section without this key does not rename the effect.
  SetName(node->ReadString("LibSourceName", Name()));
  BindManagerByName(node->ReadString("LibManagerName", ""));
  return true;
}

bool TXPFXEffect::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBaseBehaviour::SaveToParserStruct(node)) return false;
  node->WriteString("LibSourceName", Name());
  if (manager_) node->WriteString("LibManagerName", manager_->ManagerName);
  return true;
}

// ---------------------------------------------------------------------------
// TXPFXRenderer

TXPFXRenderer::TXPFXRenderer(TComponent* owner) : TKRTBaseSceneObject(owner) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
}

// The loop ends because SetRenderer(nullptr) comes back through UnregisterManager, which takes the
// last manager off the list.
TXPFXRenderer::~TXPFXRenderer() {
  while (!managers_.empty()) managers_.back()->SetRenderer(nullptr);
}

void TXPFXRenderer::RegisterManager(TXPFXManager* manager) {
  if (std::find(managers_.begin(), managers_.end(), manager) == managers_.end()) managers_.push_back(manager);
}

void TXPFXRenderer::UnregisterManager(TXPFXManager* manager) { Erase(managers_, manager); }

void TXPFXRenderer::DrawGeometry(TRenderContextInfo& ctx) {
  // Copied once, so the effects all start from the same view even if the context's matrix changes
  // during drawing.
  const TMat4f view = ctx.ModelViewMatrix ? *ctx.ModelViewMatrix : IdentityMat4f;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // An effect may free itself or its manager while it draws (a script
  // event): work from copies and skip what has gone.
  drawnManagers_.assign(managers_.begin(), managers_.end());
  for (auto m = drawnManagers_.rbegin(); m != drawnManagers_.rend(); ++m) {
    // Compares the pointer alone, before anything is read through it.
    if (std::find(managers_.begin(), managers_.end(), *m) == managers_.end()) continue;
    TXPFXManager* manager = *m;
    std::vector<TXPFXEffect*>& effects = drawnEffects_;
    effects.assign(manager->Effects().begin(), manager->Effects().end());
    // With effects A, B, C the drawing order is C, B, A, or A, B, C when the manager draws
    // forward.
    if (!manager->DrawsForward()) std::reverse(effects.begin(), effects.end());
    for (TXPFXEffect* effect : effects) {
      const auto& live = manager->Effects();
      if (std::find(live.begin(), live.end(), effect) == live.end()) continue;
      TMat4f own;
      effect->GetRenderMatrix(own);
      // Loading replaces the matrix, so nothing is carried over from the effect drawn before.
      glLoadMatrixf(view.data());
      glMultMatrixf(own.data());
      effect->RenderEffect(ctx.Buffer, ctx);
    }
  }
  // RenderEffect may leave another matrix mode set; the pop must act on the stack that was pushed.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// ---------------------------------------------------------------------------
// Manager directory

IXPFXManagerDirectory* CurrentPFXManagerDirectory() { return CurrentDirectory(); }

void SetCurrentPFXManagerDirectory(IXPFXManagerDirectory* directory) { CurrentDirectory() = directory; }

TXPFXManagerList::TXPFXManagerList() {
  LiveManagerLists().push_back(this);
  SetCurrentPFXManagerDirectory(this);
}

TXPFXManagerList::~TXPFXManagerList() {
  Erase(LiveManagerLists(), this);
  // Only the current directory is cleared. With list A made before list B, freeing A leaves B in
  // place, and freeing B leaves none.
  if (CurrentPFXManagerDirectory() == this) SetCurrentPFXManagerDirectory(nullptr);
}

void TXPFXManagerList::Add(TXPFXManager* manager) {
  if (manager && std::find(managers_.begin(), managers_.end(), manager) == managers_.end())
    managers_.push_back(manager);
}

void TXPFXManagerList::Remove(TXPFXManager* manager) { Erase(managers_, manager); }

// The first match in order of adding wins. On a miss both outputs keep the caller's values.
bool TXPFXManagerList::FindPFXManager(std::string_view name, TXPFXManager*& manager, TXPFXType& type) const {
  for (TXPFXManager* m : managers_)
    if (SameText(m->ManagerName, name)) {
      manager = m;
      type = m->PFXType();
      return true;
    }
  return false;
}

}  // namespace engine
