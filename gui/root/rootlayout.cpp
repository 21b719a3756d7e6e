// The GUI root's layout: the viewport size it and its three layers take,
// the minimap's place among its children, the resize states and the
// drawing.
#include <initializer_list>

#include "gui/controls/listbox.h"
#include "gui/root/basecontrol.h"
#include "gui/root/basecontrol_internal.h"
#include "project/project.h"
#include "scene/tree/scene.h"

namespace engine {

using guiroot::SceneOf;

void TXBaseControl::AdoptMiniMap(TKRTBaseSceneObject* miniMap) {
  miniMap_ = miniMap;
  if (!miniMap) return;
  // The minimap is drawn first and hit last.
  if (miniMap->Parent() != this) miniMap->Reparent(this);
  miniMap->MoveToIndex(0);
}

void TXBaseControl::SizeToViewport(int32_t width, int32_t height) {
  for (TKRTBaseGui* c : std::initializer_list<TKRTBaseGui*>{this, topLayer_, middleLayer_, bottomLayer_}) {
    c->SetLogicWidth(width);
    c->SetLogicHeight(height);
  }
}

void TXBaseControl::Resize() {
  if (TKRTScene* scene = SceneOf(this); scene && scene->CurrentBuffer)
    SizeToViewport(scene->CurrentBuffer->GetViewportWidth(), scene->CurrentBuffer->GetViewportHeight());
  RunState(StateResizeGUI);
}

void TXBaseControl::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (suppressDrawing_) return;
  SizeToViewport(ctx.ViewportWidth, ctx.ViewportHeight);
  TXGuiLayer::RenderContent(ctx, renderSelf, renderChildren);
  // The dropped-down list lies above everything.
  if (TXGuiComboBox* combo = DroppedComboBoxHere()) combo->DrawDropDown(ctx);
}

// ---------------------------------------------------------------------------
// IXGuiRootLink

void TXBaseControl::ResizeLayers(int32_t width, int32_t height) { SizeToViewport(width, height); }

void TXBaseControl::LayoutAfterResize() {
  UpdateLayout();
  if (project_ && project_->Mode() == TXProjectMode::pmRun) RunState(StateResizeGUI);
}

}  // namespace engine
