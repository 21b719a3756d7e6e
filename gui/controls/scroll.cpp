/*
 * A scroll bar that draws and drives three buttons of its own: decrease, thumb and increase. The
 * position is held in logic units from 0 to the axis length, and the thumb is placed from it at
 * each draw. The buttons' events come back here through TakeHandlers: clicks go to Step, while a
 * press and the moves after it go to DragStart and Drag. Step and Drag report through Changed,
 * whereas the position setters and automatic scrolling move the position silently.
 */
#include "gui/controls/scroll.h"

#include <algorithm>
#include <cmath>

#include "gui/controls/button.h"

namespace engine {

using platform::TMouseButton;
using platform::TShiftState;

// ---------------------------------------------------------------------------
// TXGuiScroll

TXGuiScroll::TXGuiScroll(TComponent* owner, bool horizontal) : TKRTImageGuiControl(owner), horizontal_(horizontal) {
  thumb_ = CreateChild<TXButton>();
  inc_ = CreateChild<TXButton>();
  dec_ = CreateChild<TXButton>();
  for (TXButton* button : {thumb_, inc_, dec_}) {
    // Suppressed so that the ordinary child drawing passes the buttons by; RenderContent lifts
    // this briefly, once the thumb has been placed.
    button->SuppressRender = true;
    TakeHandlers(*button);
  }
}

// Ids run from the near end to the far end; any other id gives nullptr, so callers must check the
// result.
TXButton* TXGuiScroll::Button(int32_t id) const {
  switch (id) {
    case 0:
      return dec_;
    case 1:
      return thumb_;
    case 2:
      return inc_;
    default:
      return nullptr;
  }
}

int32_t TXGuiScroll::AxisLength() const { return horizontal_ ? LogicWidth() : LogicHeight(); }

void TXGuiScroll::SetScrollPositionUnits(float value) {
  if (std::isnan(value)) value = 0;  // never a position the clamp lets through
  // The inner max keeps the upper bound from falling below 0, since std::clamp needs ordered
  // bounds. An axis without length pins the position to 0.
  scrollPosition_ = std::clamp(value, 0.0f, float(std::max(AxisLength(), 0)));
}

float TXGuiScroll::GetScrollPosition() const {
  const int32_t length = AxisLength();
  return length > 0 ? scrollPosition_ / float(length) : 0.0f;
}

void TXGuiScroll::SetScrollPosition(float fraction) { SetScrollPositionUnits(fraction * float(AxisLength())); }

void TXGuiScroll::SetDecButtonSource(TXButton* source, bool autoAlign) { SetSource(*dec_, source, autoAlign); }
void TXGuiScroll::SetThumbSource(TXButton* source, bool autoAlign) { SetSource(*thumb_, source, autoAlign); }
void TXGuiScroll::SetIncButtonSource(TXButton* source, bool autoAlign) { SetSource(*inc_, source, autoAlign); }

void TXGuiScroll::SetSource(TXButton& button, TXButton* source, bool autoAlign) {
  if (!source) return;
  button.Assign(source);
  // Must follow Assign, so that whatever handlers the copy brings are replaced by this control's
  // own.
  TakeHandlers(button);
  button.AllowScroll = false;
  if (!autoAlign) return;
  // The increase button sits at the far end; the thumb and the decrease
  // button start at the near end (left, or top).
  if (&button == inc_) {
    button.HAlign = TKRTHAlign::halParentRightWidth;
    button.VAlign = TKRTVAlign::valParentBottomHeight;
  } else if (horizontal_) {
    button.HAlign = TKRTHAlign::halParentLeft;
    button.VAlign = TKRTVAlign::valParentBottomHeight;
  } else {
    button.HAlign = TKRTHAlign::halParentRightWidth;
    button.VAlign = TKRTVAlign::valParentTop;
  }
  // These offsets also count in the track length, where a shifted decrease or increase button
  // changes the thumb's travel.
  button.PositionX = button.PositionY = 0;
}

void TXGuiScroll::TakeHandlers(TXButton& button) {
  button.OnClick = [this](TObject* sender) { Step(sender); };
  button.OnMouseDown = [this](TObject* sender, TMouseButton, TShiftState, int32_t x, int32_t y) {
    DragStart(sender, x, y);
  };
  button.OnMouseMove = [this](TObject* sender, TShiftState shift, int32_t x, int32_t y) { Drag(sender, shift, x, y); };
}

void TXGuiScroll::Changed() {
  if (OnChange) OnChange(this);
  NotifyGuiEvent(this, TKRTGuiEventKind::geScroll);
}

// A click on any button, the thumb included, tells of a change, even when
// the position stays at its end.
void TXGuiScroll::Step(TObject* sender) {
  if (sender == dec_)
    scrollPosition_ = std::max(scrollPosition_ - float(ScrollStep), 0.0f);
  else if (sender == inc_)
    scrollPosition_ = std::min(scrollPosition_ + float(ScrollStep), float(AxisLength()));
  Changed();
}

void TXGuiScroll::DragStart(TObject* sender, int32_t x, int32_t y) {
  // A press on either end button leaves the drag's starting values alone.
  if (sender != thumb_) return;
  DragStartCursor = horizontal_ ? x : y;
  DragStartScroll = scrollPosition_;
}

// The pointer's travel over the track's screen length moves the position
// over the whole axis, always from the values at the press.
void TXGuiScroll::Drag(TObject* sender, TShiftState shift, int32_t x, int32_t y) {
  if (sender != thumb_ || !(shift & platform::ssLeft)) return;
  const int32_t length = AxisLength();
  if (length < 1) {
    scrollPosition_ = 0;
  } else {
    const float scale = horizontal_ ? EffectiveScaleX() : EffectiveScaleY();
    // The thumb's free travel. At scale 1, with an axis of 200, end buttons of 16, a thumb of 40
    // and no offsets, it is 200 - 72 = 128, so moving the pointer by 64 adds 64 * 200 / 128 = 100
    // units.
    const float track = float(length) * scale - float(Length(*inc_) + Length(*dec_) + Length(*thumb_)) +
                        float(Offset(*inc_) - Offset(*dec_));
    // A track with no screen length cannot be dragged along: the position
    // stays.
    if (track <= 0) return;
    const int32_t cursor = horizontal_ ? x : y;
    // The setter clamps, so pulling beyond an end holds the thumb there. The start values stay
    // untouched, and bringing the pointer back to the press point restores the starting position.
    SetScrollPositionUnits(float(cursor - DragStartCursor) * float(length) / track + DragStartScroll);
  }
  Changed();
}

int32_t TXGuiScroll::Length(const TXButton& button) const {
  return horizontal_ ? button.LogicWidth() : button.LogicHeight();
}

int32_t TXGuiScroll::Offset(const TXButton& button) const { return horizontal_ ? button.PositionX : button.PositionY; }

int32_t TXGuiScroll::TrackLength() const {
  return AxisLength() - Length(*inc_) - Length(*dec_) - Length(*thumb_) + Offset(*inc_) - Offset(*dec_);
}

void TXGuiScroll::ProgressFrame(const TKRTProgressTimes& times) {
  const int32_t length = AxisLength();
  // The length cancels out, leaving a speed in logic units per unit of DeltaTime: with an axis of
  // 200, position 50, speed 20 and a delta of 0.5, the fraction goes from 0.25 to 0.30, which is
  // position 60.
  if (length > 0 && AutoScrollSpeed != 0)
    SetScrollPosition(GetScrollPosition() + AutoScrollSpeed * float(times.DeltaTime) / float(length));
  TKRTImageGuiControl::ProgressFrame(times);
}

void TXGuiScroll::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  TKRTImageGuiControl::RenderContent(ctx, renderSelf, renderChildren);
  // The thumb's place is its share of the track, counted from the end of the decrease button. With
  // a track of 128, an axis of 200, position 100 and an unshifted decrease button of 16, it lands
  // at 64 + 16 = 80.
  const int32_t length = AxisLength();
  if (SuppressRender || length < 1) return;
  // Halves round to even (the rounding mode's default).
  const int32_t along =
      int32_t(std::nearbyint(float(TrackLength()) * scrollPosition_ / float(length))) + Offset(*dec_) + Length(*dec_);
  (horizontal_ ? thumb_->PositionX : thumb_->PositionY) = along;
  // The thumb comes last, so it is drawn over the end buttons where they overlap.
  for (TXButton* button : {dec_, inc_, thumb_}) {
    button->SuppressRender = false;
    button->RenderContent(ctx, true, renderChildren);
    button->SuppressRender = true;
  }
}

void TXGuiScroll::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  TKRTImageGuiControl::SetMaterialLibrary(library);
  for (TXButton* button : {thumb_, inc_, dec_}) button->SetMaterialLibrary(library);
}

}  // namespace engine
