// The base of the in-game GUI: controls that are scene objects drawn in
// screen pixels over the 3D view, anchored to the viewport or to their
// parent control, and the controls that take the mouse and keys.
//
// Sections:
//   TKRTBaseGui             sizes, anchors, effective blend and scale, the
//                           blink timer, the 2-D pass with its GL state
//                           block, the scissor stack, binary and text records
//   TKRTBaseGuiControl      input dispatch: hover, focus, capture, drag, hit
//                           tests by rectangle or hit mask; lookup by name
//   TKRTDummyGuiControl     a container that draws nothing itself
//   TKRTBaseGuiTextControl  one text in a bitmap or outline font
//
// Screen coordinates are viewport pixels with the origin at the top-left
// corner and Y growing downwards. A control's Position (x, y) holds its
// screen top-left corner, rewritten by every layout run; its Scale is the
// scene object's. The local 2-D space of a control has its origin at the
// control's top-left corner with Y pointing up: content extends to negative
// Y.
//
// What the controls of a scene share (hover, focus, drag, the scissor stack,
// the class registry, the instance pool, the hit masks) is the scene's
// TKRTGuiState (scene/gui/guistate.h). A control outside any scene has none: it
// lays out in a viewport of 0 x 0 and takes no input.
//
// Ownership: the bitmap font and the hit mask are only pointed to (their
// owners outlive the controls that use them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "platform/window.h"
#include "scene/gui/guistate.h"
#include "scene/text/bitmapfont.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTCustomBitmapFont;
class TKRTParserStruct;
class TKRTSpaceText;
class TStream;

// ---------------------------------------------------------------------------
// TKRTBaseGui

class TKRTBaseGui : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTBaseGui)
  // Never culled, drawn directly.
  explicit TKRTBaseGui(TComponent* owner = nullptr);
  // Clears the scene's references to the control.
  ~TKRTBaseGui() override;

  // The scene's shared GUI state; nil outside a scene.
  TKRTGuiState* GuiState() const;
  // The state going away clears the control's link to it.
  void Notification(TComponent* component, TOperation operation) override;

  int32_t Width = 0, Height = 0;  // the drawn quad, in unscaled control pixels
  int32_t LogicWidth() const { return logicWidth_; }
  int32_t LogicHeight() const { return logicHeight_; }
  virtual void SetLogicWidth(int32_t value) { logicWidth_ = value; }
  virtual void SetLogicHeight(int32_t value) { logicHeight_ = value; }
  int32_t Cursor = 0;  // the mouse cursor shown over the control
  TKRTVAlign VAlign = TKRTVAlign::valTop;
  TKRTHAlign HAlign = TKRTHAlign::halLeft;
  int32_t PositionX = 0, PositionY = 0;  // offset from the anchor
  float Rotation = 0;                    // kept and stored; not drawn
  bool NoZWrite = true;                  // kept and stored; the pass never writes depth
  bool AllowScroll = true;               // moves with a scrolling parent
  bool SuppressRender = false;           // draws nothing, empty ScreenRect
  std::string StringTag;
  bool Instanced = false;  // the pass batches the subtree's image quads per material
  bool AbsScaled = false;  // the own Scale is not multiplied by the parent's
  bool UseUserColor = false;
  TVector4f UserColor{1, 1, 1, 1};
  // The last computed screen rectangle.
  TRect ScreenRect = EmptyGuiRect;

  // --- Blend and scale
  float UserBlend() const { return userBlend_; }
  // Clamped to 0..1; not a number gives 0.
  void SetUserBlend(float value);
  float EffectiveBlend() const { return effectiveBlend_; }
  float EffectiveScaleX() const { return effectiveScaleX_; }
  float EffectiveScaleY() const { return effectiveScaleY_; }
  // UserBlend times the GUI parent's EffectiveBlend (at most 1); own
  // Scale times the GUI parent's effective scale unless AbsScaled.
  void UpdateBlendAndScale();

  // --- Blinking: every BlinkInterval seconds the phase flips; a positive
  // count of flips runs down, a negative one never ends.
  float BlinkTimeLeft = 0;
  bool BlinkOff = false;  // the current phase is the off phase
  int32_t BlinkCount() const { return blinkCount_; }
  float BlinkInterval() const { return blinkInterval_; }
  uint8_t BlinkMode() const { return blinkMode_; }
  // 0 hides the control with its children in the off phase; 1 draws its
  // text in the blink colour. Other values are ignored.
  void SetBlinkMode(uint8_t mode);
  bool IsTextBlinkMode() const { return blinkMode_ == 1; }
  // Not positive stores 0. Neither setter restarts the phase timer; both
  // clear BlinkOff when the control no longer blinks.
  void SetBlinkInterval(float seconds);
  void SetBlinkCount(int32_t count);
  bool IsBlinking() const { return blinkCount_ != 0 && blinkInterval_ > 0; }
  // The inherited step, then the blink timer.
  void ProgressFrame(const TKRTProgressTimes& times) override;

  // --- Layout
  // The screen position of the control's left (top) edge by its anchor
  // code in the GUI state's viewport.
  int32_t AlignedX() const;
  int32_t AlignedY() const;
  // The x (y) a child anchored with code is measured from; only
  // code and 127 counts. childAllowsScroll is the child's AllowScroll (for
  // layers that scroll).
  virtual int32_t AnchorX(int32_t code, bool childAllowsScroll) const;
  virtual int32_t AnchorY(int32_t code, bool childAllowsScroll) const;
  // Blend, scale, Position and ScreenRect of the control and every GUI
  // child below it (children from the last to the first), outside drawing.
  void UpdateLayout();
  // The GUI parents first (outermost first), then this control alone.
  void UpdateLayoutFromRoot();
  // The aligned rectangle of Width x Height (LogicWidth x LogicHeight)
  // united with those of the visible GUI children, unscaled. Each aligned
  // corner on the way is stored as that control's position.
  void GetBoundsRect(TRect& out);
  void GetLogicBoundsRect(TRect& out);
  // object is the parent or an ancestor through GUI parents.
  bool IsDescendantOf(const TKRTBaseSceneObject* object) const;

  // --- Drawing
  // The 2-D pass: layout, the GUI state block around the outermost
  // control of a subtree, Render2D and the children, the flush of an
  // Instanced subtree's batches.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // Orthographic viewport pixels, the origin moved to the control's corner
  // and scaled by the effective scale, then RenderContent2D.
  virtual void Render2D(TRenderContextInfo& ctx);
  // A batch of quads sharing one library material: opened by the first
  // control of a pool item, one quad per control, closed by the last.
  virtual void BeginBatch(TRenderContextInfo&) {}
  virtual void EmitBatchQuad(TRenderContextInfo&) {}
  virtual void EndBatch(TRenderContextInfo&) {}
  // The control's own content in its local 2-D space; nothing here.
  virtual void RenderContent2D(TRenderContextInfo&) {}
  // Every GUI child's (image controls make their textures resident).
  virtual void PrecacheTextures();

  // --- The scissor stack of the scene's controls (screen rectangles).
  // previous receives the rectangle to hand back to Pop. A pushed
  // rectangle is not intersected with the current one.
  void PushGuiClipRect(TRenderContextInfo& ctx, const TRect& rect, TRect& previous);
  void PopGuiClipRect(TRenderContextInfo& ctx, const TRect& previous);
  TRect GetGuiClipRect() const;
  int32_t GetGuiClipDepth() const;
  // With a logic size (both sides at least 1): pushes the control's logic
  // rectangle at its rounded screen corner, cut by an active clip, and sets
  // pushed. False when that leaves nothing to draw (nothing pushed).
  bool PushLogicClipRect(TRenderContextInfo& ctx, TRect& previous, bool& pushed);

  // --- Events: the root's GuiEventHook hears of control's event.
  void SetGuiRoot(TKRTBaseGuiControl* root);
  void NotifyGuiEvent(TKRTBaseGuiControl* control, TKRTGuiEventKind kind);

  // --- Records. The binary block is 41 bytes; descendants append theirs.
  // Nil streams and nodes are ignored.
  virtual void LoadFromStream(TStream* stream);
  virtual void SaveToStream(TStream* stream) const;
  // Keys read with the current values as defaults; with reset the fields
  // first return to their defaults (the anchors stay).
  virtual void LoadFromParser(const TKRTParserStruct* node, bool reset);
  virtual void SaveToParser(TKRTParserStruct* node) const;
  // From another GUI control the layout settings (see the .cpp); from any
  // other object the scene object's Assign.
  void Assign(const TPersistent* source) override;

 protected:
  // AlignedX / AlignedY with the viewport's side given.
  int32_t AlignedCoordinate(bool vertical, int32_t viewportSide) const;
  // ScreenRect from Position, the logic size and the effective scale.
  void ComputeScreenRect();
  // The viewport from the scene's first buffer when it has one.
  void RefreshViewport() const;
  // A fading image passes its fade on to the children drawn after it.
  void SetEffectiveBlend(float value) { effectiveBlend_ = value; }

 private:
  void LayoutSelf();
  void UnionBounds(TRect& out, bool logic);

  // The state of the scene last asked for, linked both ways so that
  // neither outlives the other's knowledge of it.
  mutable TKRTGuiState* guiState_ = nullptr;
  mutable const TKRTScene* guiStateScene_ = nullptr;
  int32_t logicWidth_ = 0, logicHeight_ = 0;
  int32_t blinkCount_ = 0;
  float blinkInterval_ = 0;
  uint8_t blinkMode_ = 0;
  float effectiveBlend_ = 1, userBlend_ = 1;
  float effectiveScaleX_ = 1, effectiveScaleY_ = 1;
};

// ---------------------------------------------------------------------------
// TKRTBaseGuiControl

// The control event flags (bit = value).
enum class TKRTControlEvent : uint8_t { ceMouse, ceKeyPress, ceFocuseAble, ceDrag };
ENGINE_ENUM_NAMES(TKRTControlEvent, 4, "ceMouse", "ceKeyPress", "ceFocuseAble", "ceDrag")
using TKRTControlEvents = uint8_t;
constexpr TKRTControlEvents ControlEventBit(TKRTControlEvent e) { return TKRTControlEvents(1u << unsigned(e)); }

// A set of mouse buttons: bit = platform::TMouseButton value.
using TKRTMouseButtons = uint8_t;
constexpr TKRTMouseButtons MouseButtonBit(platform::TMouseButton b) { return TKRTMouseButtons(1u << unsigned(b)); }
inline constexpr TKRTMouseButtons AllMouseButtons = 7;

class TKRTBaseGuiControl : public TKRTBaseGui {
 public:
  ENGINE_SCENE_OBJECT(TKRTBaseGuiControl)
  using TKRTBaseGui::TKRTBaseGui;

  using TMouseEvent = std::function<void(TObject* sender, platform::TMouseButton button, platform::TShiftState shift,
                                         int32_t x, int32_t y)>;
  using TMouseMoveEvent = std::function<void(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y)>;
  using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, platform::TShiftState shift)>;
  using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;

  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter, OnMouseLeave;
  TKeyEvent OnKeyDown, OnKeyUp, OnKeyRepeat;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnExit, OnEnter;

  TKRTControlEvents Events = 0;
  bool HasEvent(TKRTControlEvent e) const { return Events & ControlEventBit(e); }
  TKRTMouseButtons AcceptedButtons = AllMouseButtons;  // not stored
  std::string ElementName;
  std::string Inherited;  // the template the control was set up from
  std::string Hint;
  int32_t PressStateIndex = -1;       // the control's own state in the root's machine
  int32_t Tag = 0;                    // the scripts' own number (the "Tag" register)
  TKRTGuiHitMask* HitMask = nullptr;  // shared through the scene's cache; nil: the rectangle

  // --- Event firing (overridable steps)
  virtual void DoMouseDown(platform::TShiftState shift, platform::TMouseButton button, int32_t x, int32_t y);
  virtual void DoMouseUp(platform::TShiftState shift, platform::TMouseButton button, int32_t x, int32_t y);
  virtual void DoMouseMove(platform::TShiftState shift, int32_t x, int32_t y);
  // Another hover control leaves first; then this one is the hover control.
  virtual void DoMouseEnter(platform::TShiftState shift, int32_t x, int32_t y);
  virtual void DoMouseLeave(platform::TShiftState shift, int32_t x, int32_t y);
  virtual void DoKeyPress(char& key);
  virtual void DoKeyDown(uint16_t& key, platform::TShiftState shift);
  // On the first press and on every auto-repeat.
  virtual void DoKeyRepeat(uint16_t& key, platform::TShiftState shift);
  virtual void DoKeyUp(uint16_t& key, platform::TShiftState shift);
  // Hidden: the focused control in this subtree loses the focus.
  virtual void CheckFocus(bool visible);
  virtual void DoEnter();
  virtual void DoExit();
  // A GUI event happened on control; the GUI root answers it.
  virtual void GuiEventHook(TKRTBaseGuiControl*, TKRTGuiEventKind) {}
  // A control of the scene is being freed; the GUI root drops its
  // references to it.
  virtual void GuiControlFreed(const TKRTBaseGui*) {}

  // --- Dispatch through the subtree: true when this control or one below
  // it handled the event. The pressed control captures the mouse until
  // the release; children are asked from the last to the first.
  virtual bool MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                         int32_t y);
  virtual bool MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                       int32_t y);
  virtual bool MouseMove(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y);
  // With ceKeyPress: to the focused control.
  virtual void ForwardKeyPress(TObject* sender, char& key);
  virtual void ForwardKeyRepeat(TObject* sender, uint16_t& key, platform::TShiftState shift);
  virtual void ForwardKeyDown(TObject* sender, uint16_t& key, platform::TShiftState shift);
  virtual void ForwardKeyUp(TObject* sender, uint16_t& key, platform::TShiftState shift);

  // A change runs CheckFocus first.
  void SetVisible(bool value) override;

  // --- Focus
  bool IsFocused() const;
  void SetFocused(bool value);

  // --- Hit tests and lookup
  // The child at index as a GUI control, nil for other scene objects. The
  // answer is kept per index and asked again when the object or its class
  // there changed, so that the dispatch casts each child once.
  TKRTBaseGuiControl* GuiControlChild(int index) const;
  // The hit mask at the point relative to ScreenRect's corner (unscaled),
  // else the point inside ScreenRect.
  bool HitTest(int32_t x, int32_t y) const;
  // The topmost visible control of the subtree taking the mouse at the point.
  TKRTBaseGuiControl* ControlAt(int32_t x, int32_t y);
  // The first direct GUI child of that ElementName (case ignored).
  TKRTBaseGuiControl* FindChildByName(std::string_view name) const;
  // Names separated by "."; each looked up in the previous one's children.
  TKRTBaseGuiControl* FindByPath(std::string_view path) const;
  // Drawn last and tested first / drawn first.
  void BringToFront();
  void SendToBack();
  // The mask's file name, kept also by a control in no scene (a template
  // of definitions), whose copies take the mask of their own scene.
  const std::string& GetHitMaskName() const { return hitMaskName_; }
  // A different name (case ignored), or one whose mask is not taken yet,
  // takes the scene's cached mask of that file: nil when it does not exist
  // or the control is in no scene. A file that cannot be read raises and
  // keeps the earlier name.
  void SetHitMaskName(const std::string& name);

  // --- Records: one byte of Events after the base block.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) const override;
  void LoadFromParser(const TKRTParserStruct* node, bool reset) override;
  void SaveToParser(TKRTParserStruct* node) const override;
  // The base's fields, Events, Hint and the hit mask; Inherited := the
  // source's ElementName.
  void Assign(const TPersistent* source) override;

 private:
  struct ChildEntry {
    const TKRTBaseSceneObject* object = nullptr;
    TKRTSceneObjectClass objectClass = nullptr;
    TKRTBaseGuiControl* control = nullptr;
  };
  mutable std::vector<ChildEntry> childEntries_;
  std::string hitMaskName_;
  // The focused control (if any) loses the focus.
  void DropFocus();
  // Leaves hover when this control is the hover control.
  void LeaveIfHover(platform::TShiftState shift, int32_t x, int32_t y);
};

// ---------------------------------------------------------------------------
// TKRTDummyGuiControl

// A container that takes input and draws nothing of its own; its children
// are drawn as ever.
class TKRTDummyGuiControl : public TKRTBaseGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TKRTDummyGuiControl)
  using TKRTBaseGuiControl::TKRTBaseGuiControl;
  void Render2D(TRenderContextInfo&) override {}
};

// ---------------------------------------------------------------------------
// TKRTBaseGuiTextControl

class TKRTBaseGuiTextControl : public TKRTBaseGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TKRTBaseGuiTextControl)
  using TKRTBaseGuiControl::TKRTBaseGuiControl;

  // Placement of the text in the box it is drawn in: 0 top (left), 1
  // bottom (right), any other code the middle.
  TKRTVAlign TextVAlign = TKRTVAlign::valTop;
  TKRTHAlign TextHAlign = TKRTHAlign::halLeft;
  int32_t TextOffsetX = 0, TextOffsetY = 0;
  TVector4f TextColor{1, 1, 1, 1};
  // The colour of the off phase when the control blinks in text mode.
  TVector4f TextBlinkColor{0, 0, 0, 1};
  std::string FontName;    // the font's name in the layer's font lists
  bool Formatted = false;  // the bitmap font's colour markup is read
  TVector4f FormatColAtt{1, 1, 1, 1}, FormatColInf{1, 1, 1, 1}, FormatColExt{1, 1, 1, 1}, FormatColWar{1, 1, 1, 1};

  const std::string& Caption() const { return caption_; }
  const std::u16string& WideText() const { return wideText_; }
  // The wide text is drawn instead of the caption.
  bool WideSelected() const { return wideSelected_; }
  TKRTCustomBitmapFont* BitmapFont() const { return bitmapFont_; }
  TKRTSpaceText* SpaceText() const { return spaceText_; }

  virtual void SetBitmapFont(TKRTCustomBitmapFont* font) { bitmapFont_ = font; }
  // An outline font; wins over the bitmap font.
  virtual void SetSpaceText(TKRTSpaceText* spaceText) { spaceText_ = spaceText; }
  // Sets and selects the caption (the wide text).
  virtual void SetText(std::string_view text);
  virtual void SetWideText(std::u16string_view text);
  // Draws text at (x, y) of the local 2-D space, placed by the text
  // alignment inside a width x height box (a negative size means the logic
  // size); the colour's alpha is scaled by EffectiveBlend. onGlyph goes to
  // the bitmap font. Nothing without a font.
  virtual void DrawText(TRenderContextInfo& ctx, const TVector4f& colour, float x, float y, std::string_view text,
                        int32_t width = -1, int32_t height = -1, const TKRTFontCharEvent& onGlyph = nullptr);
  // The same for a wide text (a bitmap font draws it converted).
  virtual void DrawWideText(TRenderContextInfo& ctx, const TVector4f& colour, float x, float y,
                            std::u16string_view text, int32_t width = -1, int32_t height = -1,
                            const TKRTFontCharEvent& onGlyph = nullptr);
  // The space text's size rounded, else the bitmap font's; 0 x 0 without a
  // font.
  virtual void MeasureText(std::string_view text, int32_t& width, int32_t& height);
  // Where DrawText puts the bitmap font's pen for a text drawn at (x, y) in
  // a width x height box (a negative size means the logic size): the point
  // its lines align about (fhaLeft, fhaRight or fhaCenter, BitmapTextHAlign)
  // and start down from. (x, y) itself without a bitmap font.
  TTexPoint BitmapTextOrigin(std::string_view text, float x, float y, int32_t width = -1, int32_t height = -1);
  int32_t BitmapTextHAlign() const;

  // The selected text, cut at the unscaled logic rectangle when the control
  // has a logic size.
  void RenderContent2D(TRenderContextInfo& ctx) override;

  // The blink colour in the off phase of text blinking, else TextColor.
  TVector4f CurrentTextColor() const;

  // Records: the caption (length-prefixed) and the text settings after the
  // control's block; the font name and the wide text are not in the stream.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) const override;
  void LoadFromParser(const TKRTParserStruct* node, bool reset) override;
  void SaveToParser(TKRTParserStruct* node) const override;
  // Alignments, offsets, fonts, colours, FontName, Caption, Formatted and
  // the format colours (not the wide text), then the control's fields.
  void Assign(const TPersistent* source) override;

 protected:
  // The selected text in the given colour at the corner, unclipped.
  void DrawSelectedText(TRenderContextInfo& ctx, const TVector4f& colour);

 private:
  TKRTTextColors FormatColors(const TVector4f& base) const;
  // Sets the space text's adjustment and colour; the point to draw at.
  TTexPoint SpaceTextPlace(const TVector4f& colour, float x, float y, int32_t width, int32_t height);

  std::string caption_;
  std::u16string wideText_;
  bool wideSelected_ = false;
  TKRTCustomBitmapFont* bitmapFont_ = nullptr;  // not owned
  TKRTSpaceText* spaceText_ = nullptr;          // not owned
};

}  // namespace engine
