/*
 * Forces the depth write mask and the depth test to two configured values while the owner draws,
 * then puts back what was there. The pre hook decides whether the pass counts, records the current
 * state and changes just what differs; the post hook undoes exactly those changes, so the two must
 * run as a pair. The four flags travel through copying, the binary stream, the parser tree and the
 * property table. A second effect does nothing here but mark itself deferred on construction.
 */
#include "behaviours/objecteffects/depthbuffer.h"

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "behaviours/objecteffects/effectshared.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXZBufferEffect

void TXZBufferEffect::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXZBufferEffect*>(source)) {
    ZWrite = other->ZWrite;
    ZTest = other->ZTest;
    ColorBuffer = other->ColorBuffer;
    NoColorBuffer = other->NoColorBuffer;
  }
  TKRTObjectPrePostEffect::Assign(source);
}

void TXZBufferEffect::SaveItemData(TVirtualWriter& writer) const {
  TKRTObjectPrePostEffect::SaveItemData(writer);
  writer.WriteIntValue(0);
  // The stream holds the flags by position alone, so LoadItemData must read them in this same
  // order.
  for (bool flag : {ZWrite, ZTest, ColorBuffer, NoColorBuffer}) writer.WriteBoolValue(flag);
}

void TXZBufferEffect::LoadItemData(TVirtualReader& reader) {
  TKRTObjectPrePostEffect::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  for (bool* flag : {&ZWrite, &ZTest, &ColorBuffer, &NoColorBuffer}) *flag = reader.ReadBoolValue();
}

bool TXZBufferEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBaseBehaviour::LoadFromParserStruct(node)) return false;
  ZWrite = node->ReadBoolean("ZWrite", ZWrite);
  ZTest = node->ReadBoolean("ZTest", ZTest);
  ColorBuffer = node->ReadBoolean("ColorBuffer", ColorBuffer);
  NoColorBuffer = node->ReadBoolean("NoColorBuffer", NoColorBuffer);
  // SaveToParserStruct writes just the Deferred key, but a node that holds RenderDeferred is read
  // through that one first.
  ReadDeferredKeys(*this, *node);
  return true;
}

bool TXZBufferEffect::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBaseBehaviour::SaveToParserStruct(node)) return false;
  node->WriteBoolean("ZWrite", ZWrite);
  node->WriteBoolean("ZTest", ZTest);
  node->WriteBoolean("ColorBuffer", ColorBuffer);
  node->WriteBoolean("NoColorBuffer", NoColorBuffer);
  node->WriteBoolean("Deferred", Deferred());
  return true;
}

const TPropertyTable& TXZBufferEffect::Properties() {
  using E = TXZBufferEffect;
  static const TPropertyTableOf<E> table(TKRTObjectPrePostEffect::Properties(),
                                         JoinRows(
                                             std::vector<TPropertyRow<E>>{
                                                 ENGINE_PROPERTY_FIELD(E, ZWrite),
                                                 ENGINE_PROPERTY_FIELD(E, ZTest),
                                                 ENGINE_PROPERTY_FIELD(E, ColorBuffer),
                                                 ENGINE_PROPERTY_FIELD(E, NoColorBuffer),
                                             },
                                             DeferredKeyRows<E>()));
  return table;
}

bool TXZBufferEffect::ActsIn(const TRenderContextInfo& ctx) const {
  // A context without a state cache makes the effect inert in both passes. With the default flags
  // a NoColor context gives false and any other gives true.
  return ctx.StateCache && (ctx.NoColor ? NoColorBuffer : ColorBuffer);
}

void TXZBufferEffect::RenderPre(TKRTSceneBuffer*, TRenderContextInfo& ctx) {
  // Cleared before the early return, so that a pass the effect skips leaves RenderPost nothing to
  // undo.
  changedMask_ = changedTest_ = false;
  if (!ActsIn(ctx)) return;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &savedMask_);
  savedTest_ = ctx.StateCache->StateEnabled(TKRTGLState::DepthTest);
  // Only a real difference is written. With the mask on and ZWrite false, the mask is switched off
  // and changedMask_ set; with ZWrite true nothing is touched and RenderPost leaves the mask
  // alone.
  if ((savedMask_ != GL_FALSE) != ZWrite) {
    glDepthMask(ZWrite ? GL_TRUE : GL_FALSE);
    changedMask_ = true;
  }
  if (savedTest_ != ZTest) {
    ctx.StateCache->SetStateEnabled(TKRTGLState::DepthTest, ZTest);
    changedTest_ = true;
  }
}

void TXZBufferEffect::RenderPost(TKRTSceneBuffer*, TRenderContextInfo& ctx) {
  // What the matching RenderPre changed, whatever the settings say now.
  if (changedTest_ && ctx.StateCache) ctx.StateCache->SetStateEnabled(TKRTGLState::DepthTest, savedTest_);
  if (changedMask_) glDepthMask(savedMask_);
  // A second RenderPost without a new RenderPre then restores nothing.
  changedMask_ = changedTest_ = false;
}

// ---------------------------------------------------------------------------
// TXRenderDeferredEffect

TXRenderDeferredEffect::TXRenderDeferredEffect(TKRTCollection* collection) : TKRTObjectPrePostEffect(collection) {
  SetDeferred(true);  // counted by the collection (nothing without one)
}

}  // namespace engine
