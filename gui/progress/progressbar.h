// The loading screen shown while a map is generated, loaded or saved: a GUI
// layer read from a progress-bar definition, driven by the project through
// weighted stages, whose element behaviours move its controls as the total
// grows.
//
// Sections:
//   TXProgressBarTypeBase and its kinds  what one behaviour does to its
//                                        target control at a fraction
//   TXProgressBar                        the screen, its stages and its
//                                        show count
//
// The project declares the stages with their weights, reports each stage's
// percentage and shows and hides the screen; the weighted total (whole
// percent) goes to the behaviours as a fraction only when it changed. A
// definition is a layer file with "FullScreen" and a "progress" node: one
// "*" item per behaviour with the target's "name" ("self": the screen),
// its "class", "min", "max" and, for some kinds, a "setup" node.
//
// Ownership: the screen owns its behaviours; a behaviour owns its setup
// node; targets are controls of the screen's own subtree, only pointed to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "environment/rendertreeslots.h"
#include "gui/layers/layer.h"
#include "project/roles/projectlinks.h"

namespace engine {

class TKRTParserStruct;
class TXProgressBar;

// ---------------------------------------------------------------------------
// Element behaviours

class TXProgressBarTypeBase {
 public:
  explicit TXProgressBarTypeBase(TXProgressBar* owner) : Owner(owner) {}
  virtual ~TXProgressBarTypeBase() = default;
  virtual const char* ClassName() const = 0;

  TKRTBaseGuiControl* Target = nullptr;  // not owned
  // Value behaviours: the value at 0 % and at 100 %. Window behaviours:
  // the first and the last percentage of their window.
  int32_t Min = 0, Max = 1;
  TXProgressBar* Owner;  // the screen that made it

  // "min" and "max", 0 when absent.
  virtual void LoadFromParser(const TKRTParserStruct* node);
  virtual void SaveToParser(TKRTParserStruct* node) const;
  virtual void Reset() {}
  virtual void Apply(float fraction) = 0;

 protected:
  // Trunc(Min + (Max - Min) x fraction).
  int32_t ValueAt(float fraction) const;
  // Min <= Trunc(fraction x 100) <= Max.
  bool InWindow(float fraction) const;
};

// Width := the value (logic width too); the same for the height.
class TXProgressBarTypeStretchWidth : public TXProgressBarTypeBase {
 public:
  using TXProgressBarTypeBase::TXProgressBarTypeBase;
  const char* ClassName() const override { return "TXProgressBarTypeStretchWidth"; }
  void Apply(float fraction) override;
};
class TXProgressBarTypeStretchHeight : public TXProgressBarTypeBase {
 public:
  using TXProgressBarTypeBase::TXProgressBarTypeBase;
  const char* ClassName() const override { return "TXProgressBarTypeStretchHeight"; }
  void Apply(float fraction) override;
};
// PositionX (PositionY) := the value.
class TXProgressBarTypeOffsetWidth : public TXProgressBarTypeBase {
 public:
  using TXProgressBarTypeBase::TXProgressBarTypeBase;
  const char* ClassName() const override { return "TXProgressBarTypeOffsetWidth"; }
  void Apply(float fraction) override;
};
class TXProgressBarTypeOffsetHeight : public TXProgressBarTypeBase {
 public:
  using TXProgressBarTypeBase::TXProgressBarTypeBase;
  const char* ClassName() const override { return "TXProgressBarTypeOffsetHeight"; }
  void Apply(float fraction) override;
};
// Rotation := Min + (Max - Min) x fraction, not truncated.
class TXProgressBarTypeRotate : public TXProgressBarTypeBase {
 public:
  using TXProgressBarTypeBase::TXProgressBarTypeBase;
  const char* ClassName() const override { return "TXProgressBarTypeRotate"; }
  void Apply(float fraction) override;
};

// The kinds with a "setup" node of their own.
class TXProgressBarTypeWithSetup : public TXProgressBarTypeBase {
 public:
  using TXProgressBarTypeBase::TXProgressBarTypeBase;
  ~TXProgressBarTypeWithSetup() override;
  // nil when the definition had none.
  const TKRTParserStruct* Setup() const { return setup_.get(); }
  // A "setup" child is taken over (replacing an earlier one).
  void LoadFromParser(const TKRTParserStruct* node) override;
  // A copy of the setup node goes under node.
  void SaveToParser(TKRTParserStruct* node) const override;

 protected:
  std::unique_ptr<TKRTParserStruct> setup_;
};

// Inside the window, at every call: the target reads the setup node.
class TXProgressBarTypeSetup : public TXProgressBarTypeWithSetup {
 public:
  using TXProgressBarTypeWithSetup::TXProgressBarTypeWithSetup;
  const char* ClassName() const override { return "TXProgressBarTypeSetup"; }
  void Apply(float fraction) override;
};

// One random choice among the setup node's children each time the total
// enters the window (and again after the stages were cleared).
class TXProgressBarTypeRandom : public TXProgressBarTypeWithSetup {
 public:
  using TXProgressBarTypeWithSetup::TXProgressBarTypeWithSetup;
  bool Active = false;  // a choice was made in the current stay in the window
  void Reset() override { Active = false; }
  void Apply(float fraction) override;

 protected:
  virtual void Choose() = 0;
  // Round(r x (count - 0.9)) for a uniform r in [0, 1): every child of a
  // text list has a fair share.
  int32_t TextIndex() const;
};

// A library material for an image control.
class TXProgressBarTypeRandomMat : public TXProgressBarTypeRandom {
 public:
  using TXProgressBarTypeRandom::TXProgressBarTypeRandom;
  const char* ClassName() const override { return "TXProgressBarTypeRandomMat"; }

 protected:
  void Choose() override;
};
// A localised text for a text control and its direct text children.
class TXProgressBarTypeRandomText : public TXProgressBarTypeRandom {
 public:
  using TXProgressBarTypeRandom::TXProgressBarTypeRandom;
  const char* ClassName() const override { return "TXProgressBarTypeRandomText"; }

 protected:
  void Choose() override;
};
// The same with wide texts (the wide table asked first).
class TXProgressBarTypeRandomTextW : public TXProgressBarTypeRandom {
 public:
  using TXProgressBarTypeRandom::TXProgressBarTypeRandom;
  const char* ClassName() const override { return "TXProgressBarTypeRandomTextW"; }

 protected:
  void Choose() override;
};

// A new behaviour of that registered class (case ignored); nil when the
// class is unknown.
std::unique_ptr<TXProgressBarTypeBase> CreateProgressBarType(std::string_view className, TXProgressBar* owner);

// ---------------------------------------------------------------------------
// TXProgressBar

class TXProgressBar : public TXGuiLayer, public IXProgressBarLink, public IXProgressBarView {
 public:
  ENGINE_SCENE_OBJECT(TXProgressBar)
  explicit TXProgressBar(TComponent* owner = nullptr);
  ~TXProgressBar() override;

  struct TStage {
    int32_t Weight = 0;
    int32_t Value = 0;  // the stage's progress in percent
  };

  const std::vector<std::unique_ptr<TXProgressBarTypeBase>>& Behaviours() const { return behaviours_; }
  int32_t LastPercent = -1;  // the total last handed to the behaviours
  int32_t ShowCount = 0;     // the depth of Show calls
  bool FullScreenMode = false;
  // A definition was read (the scene object's Loaded is another thing).
  bool IsLoaded() const { return loaded_; }
  const std::vector<TStage>& Stages() const { return stages_; }
  TXProject* Project = nullptr;  // not owned; texts are localised through its resource

  // The stages go; every behaviour starts afresh.
  void ClearStages();
  // A stage of that weight at 0 %; the number of stages.
  int32_t AddStage(int32_t weight);
  // The stage's value, then the weighted total (whole percent, each
  // stage's share rounded, at most 100; 0 while the weights add up to 0).
  // True when the total changed and the behaviours were applied; false
  // before a definition, for an index past the stages, or an unchanged
  // total.
  bool SetStageProgress(int32_t index, int32_t percent);
  // The weighted total of the stages as they are.
  int32_t TotalPercent() const;
  // Nested: the first Show (after a definition) shows the screen at 0 %,
  // the last Hide hides it.
  void Show();
  void Hide();
  // Hidden and the count at 0, with or without a definition.
  void ForceHide();

  // The layer's file after the screen took the scene buffer's size.
  bool LoadFromFile(const std::string& fileName) override;
  // With reset the behaviours go; the layer's keys and controls,
  // "FullScreen", then the behaviours of the "progress" node, each applied
  // at 0; then the texts of the whole screen are localised.
  void LoadFromParser(const TKRTParserStruct* node, bool reset) override;
  void SaveToParser(TKRTParserStruct* node) const override;
  void FreeChildren() override;
  // Invisible: nothing. Visible: the scene buffer's size, then the step.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  void RenderContent2D(TRenderContextInfo&) override {}

  // The text through the project's locale table (when it has one for it),
  // then its include macros expanded.
  std::string LocaliseText(const std::string& text) const;
  std::u16string LocaliseWideText(const std::u16string& text) const;

  // --- The project's link
  void SetProject(TXProject* project) override { Project = project; }
  void ShowSteps(const std::vector<int32_t>& weights, const std::string& lookFile) override;
  int32_t StepPercent(int32_t step) const override;
  bool SetStepPercent(int32_t step, int32_t percent) override { return SetStageProgress(step, percent); }
  void HideSteps() override { Hide(); }

  // --- The render tree's view
  int32_t ScreenWidth() const override { return Width; }
  int32_t ScreenHeight() const override { return Height; }
  void SetScreenSize(int32_t width, int32_t height) override;
  bool FullScreen() const override { return FullScreenMode; }

 private:
  void TakeBufferSize();
  void LocaliseTree(TKRTBaseSceneObject& object);

  std::vector<std::unique_ptr<TXProgressBarTypeBase>> behaviours_;
  std::vector<TStage> stages_;
  bool loaded_ = false;
};

}  // namespace engine
