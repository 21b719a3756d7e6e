// A container scene object that is never progressed or drawn: its children
// (library actors, cliffs, placed objects) take part in the scene tree
// (materials, notifications) while others progress and draw them.
//
// Ownership: the collection owns its children, except the LOD actors of a
// library (objects/actors/lodactorlibrary.h), which their library entries own:
// when the collection goes first it hands them back out of the tree.
#pragma once

#include "scene/tree/sceneobject.h"

namespace engine {

class TXDummyCollection : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXDummyCollection)
  explicit TXDummyCollection(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {}
  ~TXDummyCollection() override;
  void ProgressFrame(const TKRTProgressTimes&) override {}
  void DrawGeometry(TRenderContextInfo&) override {}
  void RenderContent(TRenderContextInfo&, bool, bool) override {}
  void RenderChildRange(int, int, TRenderContextInfo&) override {}
};

}  // namespace engine
