// The base of GUI elements drawn in the scene, as far as on-screen text
// and graphs need it: a control with a logic size placed at a pixel offset
// from the viewport's top-left corner, drawn in a 2-D pass (screen pixels,
// depth writes, depth test and fog off for the whole GUI subtree), and a
// text control that draws one text with a bitmap font.
//
// Sections:
//   TKRTBaseGui             logic size, position, the 2-D pass
//   TKRTBaseGuiControl      (the input-taking controls build on it)
//   TKRTBaseGuiTextControl  one text in a bitmap font
//
// The local 2-D space of a control has its origin at the control's
// top-left corner with Y pointing up: content extends to negative Y.
//
// Ownership: the bitmap font is only pointed to (its owner outlives the
// controls that use it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/vectortypes.h"
#include "scene/sceneobject.h"

namespace engine {

class TKRTCustomBitmapFont;

// ---------------------------------------------------------------------------
// TKRTBaseGui

class TKRTBaseGui : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTBaseGui)
  // Never culled, drawn directly.
  explicit TKRTBaseGui(TComponent* owner = nullptr);

  int32_t Width = 0, Height = 0;  // the drawn quad, in control pixels
  int32_t LogicWidth() const { return logicWidth_; }
  int32_t LogicHeight() const { return logicHeight_; }
  virtual void SetLogicWidth(int32_t value) { logicWidth_ = value; }
  virtual void SetLogicHeight(int32_t value) { logicHeight_ = value; }
  int32_t PositionX = 0, PositionY = 0;  // offset from the viewport's top-left corner
  bool SuppressRender = false;           // draws nothing

  // The 2-D pass: the control's Position becomes its screen place; the
  // outermost GUI control switches depth test, depth writes and fog off
  // and saves both matrices for the subtree; then Render2D and the
  // children. Nothing without colour writes or with SuppressRender.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // Orthographic viewport pixels, the origin moved to the control's corner,
  // then RenderContent2D.
  virtual void Render2D(TRenderContextInfo& ctx);
  // The control's own content in its local 2-D space; nothing here.
  virtual void RenderContent2D(TRenderContextInfo&) {}

 private:
  int32_t logicWidth_ = 0, logicHeight_ = 0;
};

// ---------------------------------------------------------------------------
// TKRTBaseGuiControl

class TKRTBaseGuiControl : public TKRTBaseGui {
 public:
  ENGINE_SCENE_OBJECT(TKRTBaseGuiControl)
  using TKRTBaseGui::TKRTBaseGui;
};

// ---------------------------------------------------------------------------
// TKRTBaseGuiTextControl

class TKRTBaseGuiTextControl : public TKRTBaseGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TKRTBaseGuiTextControl)
  using TKRTBaseGuiControl::TKRTBaseGuiControl;

  int32_t TextOffsetX = 0, TextOffsetY = 0;
  TVector4f TextColor{1, 1, 1, 1};
  const std::string& Caption() const { return caption_; }
  virtual void SetText(std::string_view text) { caption_ = text; }
  TKRTCustomBitmapFont* BitmapFont() const { return bitmapFont_; }
  virtual void SetBitmapFont(TKRTCustomBitmapFont* font) { bitmapFont_ = font; }

  // Draws text at (x, y) of the local 2-D space in the given colour, from
  // the top-left corner of a width x height box (a negative size means
  // the logic size); nothing without a font.
  virtual void DrawText(TRenderContextInfo& ctx, const TVector4f& colour, float x, float y, std::string_view text,
                        int32_t width = -1, int32_t height = -1);
  // The caption in TextColor.
  void RenderContent2D(TRenderContextInfo& ctx) override;

 private:
  std::string caption_;
  TKRTCustomBitmapFont* bitmapFont_ = nullptr;  // not owned
};

}  // namespace engine
