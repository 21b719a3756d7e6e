// The GUI's scroll bars: an image control with a decrease button, a
// draggable thumb and an increase button, keeping a position between 0 and
// its logic length along its axis.
//
// Sections: TXGuiScroll | TXGuiHScroll, TXGuiVScroll
//
// The position moves by ScrollStep per button click, by dragging the thumb
// (each move recomputed from the values at the press, so no error adds up)
// or continuously at AutoScrollSpeed. The three buttons are children of the
// bar kept out of the normal drawing pass (SuppressRender): only the bar's
// own drawing lays the thumb out on the track and draws them, which also
// gives them the screen rectangles they are hit in. A bar shorter than one
// unit draws no buttons.
//
// Ownership: the buttons are the bar's children in the scene tree.
#pragma once

#include <cstdint>

#include "scene/gui/guiimage.h"

namespace engine {

class TXButton;

// ---------------------------------------------------------------------------
// TXGuiScroll

class TXGuiScroll : public TKRTImageGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TXGuiScroll)
  // ScrollStep 10; the thumb, the increase and the decrease button made in
  // that order, each taking the bar's step and drag handlers.
  explicit TXGuiScroll(TComponent* owner = nullptr, bool horizontal = false);

  // The buttons by id: 0 decrease, 1 thumb, 2 increase; nil for another id.
  TXButton* Button(int32_t id) const;
  TXButton& Thumb() const { return *thumb_; }
  TXButton& IncButton() const { return *inc_; }
  TXButton& DecButton() const { return *dec_; }

  bool Horizontal() const { return horizontal_; }
  // The logic width of a horizontal bar, the logic height of a vertical one.
  int32_t AxisLength() const;
  // In logic units, clamped to 0 .. AxisLength whenever it is set.
  float ScrollPosition() const { return scrollPosition_; }
  void SetScrollPositionUnits(float value);
  int32_t ScrollStep = 10;
  float AutoScrollSpeed = 0;  // logic units a second, added every frame
  // The pointer's coordinate along the axis and the position at the
  // thumb's press.
  int32_t DragStartCursor = 0;
  float DragStartScroll = 0;
  // After a click or a drag step was applied (before the root hears
  // geScroll).
  TNotifyEvent OnChange;

  // The position as a fraction of the axis length; 0 for a length of 0 or
  // less.
  float GetScrollPosition() const;
  // fraction x axis length, clamped; raises no event.
  void SetScrollPosition(float fraction);
  // The button copies template (nil: nothing changes), takes the bar's
  // handlers again and stops scrolling with a scrolling parent; with
  // autoAlign it is anchored to the bar's edge with zero offsets.
  void SetDecButtonSource(TXButton* source, bool autoAlign);
  void SetThumbSource(TXButton* source, bool autoAlign);
  void SetIncButtonSource(TXButton* source, bool autoAlign);

  // The auto-scroll step, then the base step.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The bar's own drawing, then the thumb laid out on the track and the
  // decrease button, the increase button and the thumb drawn.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The bar's library also for its three buttons.
  void SetMaterialLibrary(TKRTMaterialLibrary* library) override;

  // The track's length in logic units: the axis less the three buttons'
  // lengths, plus the increase button's offset less the decrease button's.
  int32_t TrackLength() const;

 private:
  void SetSource(TXButton& button, TXButton* source, bool autoAlign);
  void TakeHandlers(TXButton& button);
  void Step(TObject* sender);
  void DragStart(TObject* sender, int32_t x, int32_t y);
  void Drag(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y);
  void Changed();
  int32_t Length(const TXButton& button) const;
  int32_t Offset(const TXButton& button) const;

  bool horizontal_;
  float scrollPosition_ = 0;
  TXButton* thumb_;  // children of the bar
  TXButton* inc_;
  TXButton* dec_;
};

// ---------------------------------------------------------------------------
// TXGuiHScroll, TXGuiVScroll

class TXGuiHScroll : public TXGuiScroll {
 public:
  ENGINE_SCENE_OBJECT(TXGuiHScroll)
  explicit TXGuiHScroll(TComponent* owner = nullptr) : TXGuiScroll(owner, true) {}
};

class TXGuiVScroll : public TXGuiScroll {
 public:
  ENGINE_SCENE_OBJECT(TXGuiVScroll)
  explicit TXGuiVScroll(TComponent* owner = nullptr) : TXGuiScroll(owner, false) {}
};

}  // namespace engine
