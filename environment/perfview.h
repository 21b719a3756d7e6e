// The on-screen timing graph: a ring of samples in seconds, one per pixel
// column of the control's logic width, drawn as vertical bars around the
// middle of the control with its frame, a line at the largest bar and one
// at the mean, and a caption with the largest time and the frames per
// second.
//
// In per-frame mode a visible view records the elapsed time of every
// progress step; in measure mode BeginMeasure and EndMeasure record the
// time between them with the performance counter. The render tree owns
// three: "Engine " (frame time), "Renderer " (its drawing) and "Progress "
// (its progress).
//
// Ownership: the view owns its line object (the look of the graph).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/gui/guicontrols.h"

namespace engine {

class TKRTLineBase;

class TXPerfView : public TKRTBaseGuiTextControl {
 public:
  ENGINE_SCENE_OBJECT(TXPerfView)
  // At (0, 0), 300 x 100, per-frame mode, graph scale 15, black text, the
  // line half transparent.
  explicit TXPerfView(TComponent* owner = nullptr);
  ~TXPerfView() override;

  // Visible and in per-frame mode: the elapsed time becomes the next
  // sample; then the base progress.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // At least 10; the samples are cleared to that many.
  void SetLogicWidth(int32_t value) override;
  void RenderContent2D(TRenderContextInfo& ctx) override;

  bool MeasureMode() const { return measureMode_; }
  // A change clears the graph.
  void SetMeasureMode(bool value);
  // In measure mode: the start of a measurement.
  void BeginMeasure();
  // In measure mode: the seconds since BeginMeasure, recorded as the next
  // sample and returned; else 0 and nothing recorded.
  double EndMeasure();

  float GraphScale = 15;  // graph height per second, relative to half the height
  TKRTLineBase& LineObject() const { return *line_; }
  const std::vector<float>& Samples() const { return samples_; }
  int32_t SamplePos() const { return samplePos_; }
  // The caption of the present samples ("   Engine    [Max = ..., FPS = ...]");
  // with every sample 0 the FPS reads 0. Written in place, so that a frame
  // allocates nothing once a caption of that length was written.
  const std::string& CaptionText() const;

 private:
  void Record(float seconds);
  void ClearSamples();

  std::unique_ptr<TKRTLineBase> line_;
  std::vector<float> samples_;
  int32_t samplePos_ = 0;
  bool measureMode_ = false;
  double startTime_ = 0;
  mutable std::string captionText_;  // CaptionText's last answer
};

}  // namespace engine
