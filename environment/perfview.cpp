/*
 * Keeps recent timings in a ring of float samples and draws them as a bar graph with a caption.
 * Samples arrive through Record, either from ProgressFrame or from a BeginMeasure and EndMeasure
 * pair, with measureMode_ deciding which source counts. RenderContent2D and CaptionText each walk
 * the ring and scale by the same factor, so their maximum and mean agree as long as both formulas
 * stay alike.
 */
#include "environment/perfview.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "base/classes/format.h"
#include "base/files/platformhelpers.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "scene/shapes/lines.h"

namespace engine {

namespace {

// The counter's ticks per second, read once (1 when there is none).
double CounterFrequency() {
  // The fallback of 1 keeps CounterSeconds from dividing by zero.
  static const double frequency = [] {
    int64_t f = 0;
    return PerfCounterFrequency(f) && f > 0 ? double(f) : 1.0;
  }();
  return frequency;
}

double CounterSeconds() { return double(PerfCounterNow()) / CounterFrequency(); }

}  // namespace

// SetLogicWidth resolves to this class's own override here, which gives samples_ its first size.
TXPerfView::TXPerfView(TComponent* owner) : TKRTBaseGuiTextControl(owner), line_(std::make_unique<TKRTLineBase>()) {
  TVector4f colour = line_->LineColor().Color();
  colour.w = 0.5f;
  line_->LineColor().SetColor(colour);
  PositionX = 0;
  PositionY = 0;
  SetLogicWidth(300);
  SetLogicHeight(100);
  TextColor = {0, 0, 0, 1};
}

// Defined here because unique_ptr needs the complete TKRTLineBase, which the header only
// forward-declares.
TXPerfView::~TXPerfView() = default;

void TXPerfView::ClearSamples() {
  std::fill(samples_.begin(), samples_.end(), 0.0f);
  samplePos_ = 0;
}

// samplePos_ is the slot written next, so once the ring has wrapped it also marks the oldest
// sample.
void TXPerfView::Record(float seconds) {
  if (samples_.empty()) return;
  samples_[size_t(samplePos_)] = seconds;
  if (++samplePos_ >= int32_t(samples_.size())) samplePos_ = 0;
}

void TXPerfView::ProgressFrame(const TKRTProgressTimes& times) {
  if (Visible() && !measureMode_) Record(float(times.DeltaTime));
  TKRTBaseGuiTextControl::ProgressFrame(times);
}

void TXPerfView::SetLogicWidth(int32_t value) {
  TKRTBaseGuiTextControl::SetLogicWidth(std::max(value, 10));
  // One sample per column of the width the base now reports; the position restarts so it can't
  // point past a shortened ring.
  samples_.assign(size_t(LogicWidth()), 0.0f);
  samplePos_ = 0;
}

void TXPerfView::SetMeasureMode(bool value) {
  if (value == measureMode_) return;
  measureMode_ = value;
  ClearSamples();
}

void TXPerfView::BeginMeasure() {
  if (measureMode_) startTime_ = CounterSeconds();
}

double TXPerfView::EndMeasure() {
  if (!measureMode_) return 0;
  const double elapsed = CounterSeconds() - startTime_;
  Record(float(elapsed));
  return elapsed;
}

namespace {

// value with five decimals ("%0.5f"), appended without regard to the locale.
void AppendFixed5(std::string& text, double value) {
  char digits[64];
  // A number too long for the buffer makes to_chars fail, and then nothing is appended.
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 5);
  text.append(digits, ec == std::errc() ? end : digits);
}

}  // namespace

// Undoes the graph's scaling to get seconds back. With height 100 and scale 15, c is 750: steady
// samples of 0.016 s give e = 13, so (13 - 1) / 750 = 0.016 s and 62.5 FPS.
const std::string& TXPerfView::CaptionText() const {
  const float c = float(LogicHeight()) / 2 * GraphScale;
  float emax = 0, sum = 0;
  for (float sample : samples_) {
    const float e = sample * c + 1;
    emax = std::max(emax, e);
    sum += e;
  }
  const float mean = samples_.empty() ? 1 : sum / float(samples_.size());
  // A graph of zeros has no frame time to invert.
  const float frameTime = (mean - 1) / c;
  const double fps = frameTime > 0 ? 1.0 / double(frameTime) : 0.0;
  captionText_.clear();
  captionText_ += "   ";
  captionText_ += Caption();
  captionText_ += "   [Max = ";
  AppendFixed5(captionText_, double((emax - 1) / c));
  captionText_ += ",  FPS = ";
  AppendFixed5(captionText_, fps);
  captionText_ += ']';
  return captionText_;
}

void TXPerfView::RenderContent2D(TRenderContextInfo& ctx) {
  const int32_t w = LogicWidth(), h = LogicHeight(), m = h / 2;
  const float c = float(h) / 2 * GraphScale;
  line_->SetupLineState(ctx);
  // The graph fills the control's rectangle below its top-left corner.
  glPushMatrix();
  glTranslatef(0, float(-h), 0);
  glBegin(GL_LINES);
  float emax = 0, sum = 0;
  const int32_t count = int32_t(samples_.size());
  for (int32_t i = 0; i < count; ++i) {
    // Starting at samplePos_ puts the oldest sample at the left and the newest at the right. The
    // added 1 keeps a zero sample visible as a short bar.
    const float e = samples_[size_t((samplePos_ + i) % count)] * c + 1;
    glVertex2f(float(i), float(m) - e);
    glVertex2f(float(i), float(m) + e);
    emax = std::max(emax, e);
    sum += e;
  }
  const float half = float(h) / 2, x1 = float(w - 1);
  glColor4f(0, 0, 0, 1);
  // For 300 x 100 the frame runs from 0 to 299 across and 0 to 99 down the other axis, staying
  // inside the rectangle.
  const float frame[4][4] = {{0, m - half, 0, half - 1 + m},
                             {x1, m - half, x1, half - 1 + m},
                             {0, m - half, x1, m - half},
                             {0, half - 1 + m, x1, half - 1 + m}};
  for (const auto& f : frame) {
    glVertex2f(f[0], f[1]);
    glVertex2f(f[2], f[3]);
  }
  // The maximum is drawn at m + emax and the mean at m - mean, so the two lines lie on opposite
  // sides of the middle.
  const float mean = count ? sum / float(count) : 0;
  glColor4f(0, 0, 0, 0.5f);
  glVertex2f(0, float(m) + emax);
  glVertex2f(x1, float(m) + emax);
  glVertex2f(0, float(m) - mean);
  glVertex2f(x1, float(m) - mean);
  glEnd();
  glPopMatrix();
  line_->RestoreLineState();

  DrawText(ctx, TextColor, 0, 0, CaptionText(), w, h);
  if (ctx.StateCache) {
    ctx.StateCache->DisableState(TKRTGLState::Texture2D);
    ctx.StateCache->DisableState(TKRTGLState::Blend);
  }
}

}  // namespace engine
