/*
 * Builds a loading screen's behaviours from its parsed definition and drives them from weighted
 * stage progress. A load fills the layer's controls first, then turns each usable item of the
 * "progress" node into a behaviour bound to one of those controls or to the screen itself.
 * SetStageProgress folds the stage values into one whole percentage and, when it differs from
 * LastPercent, hands it to the behaviours as a fraction. Behaviours hold raw pointers to their
 * controls, so they have to go before the controls do. Reports and Show have no effect until a
 * definition has been read.
 */
#include "gui/progress/progressbar.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/classes/classes.h"
#include "base/files/texthelpers.h"
#include "base/files/tree.h"
#include "base/maths/seededrandom.h"
#include "content/tables/texttables.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/tree/scene.h"

namespace engine {

namespace {

// Copies of source's children appended to target's, with their subtrees.
// Children of equal names stay apart (a list of hints is many "*" items).
void CopyChildren(const TKRTParserStruct& source, TKRTParserStruct* target) {
  // Depth first with a stack of (node, parent copy): a node's copy is
  // appended after those of its earlier siblings, so the order stays.
  std::vector<std::pair<const TKRTParserStruct*, TKRTParserStruct*>> stack;
  for (const TKRTParserStruct* child : source.Children()) stack.push_back({child, target});
  // The stack is popped from its back, so the first level is reversed to bring the first child out
  // first.
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    auto [node, parent] = stack.back();
    stack.pop_back();
    auto* copy = new TKRTParserStruct(parent);
    copy->Name = node->Name;
    copy->Value = node->Value;
    // Pushed last to first for the same reason: for A with children B and C, followed by D, the
    // copies are made in the order A, B, C, D.
    for (size_t i = node->Children().size(); i-- > 0;) stack.push_back({node->Children()[i], copy});
  }
}

// A copy of node's subtree that belongs to nobody but the caller.
std::unique_ptr<TKRTParserStruct> CopyTree(const TKRTParserStruct& node) {
  auto root = std::make_unique<TKRTParserStruct>();
  root->Name = node.Name;
  root->Value = node.Value;
  CopyChildren(node, root.get());
  return root;
}

// Sets text on control (when it is a text control) and on its direct text
// children.
template <typename Set>
void SetOnTextControls(TKRTBaseGuiControl* control, const Set& set) {
  if (auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(control)) set(*text);
  for (int i = 0; i < control->GetChildCount(); ++i)
    if (auto* child = dynamic_cast<TKRTBaseGuiTextControl*>(control->GetChild(i))) set(*child);
}

using TFactory = std::unique_ptr<TXProgressBarTypeBase> (*)(TXProgressBar*);
// Gives every behaviour class a creation function of one common type, so that the table below can
// hold plain function pointers.
template <class T>
std::unique_ptr<TXProgressBarTypeBase> Make(TXProgressBar* owner) {
  return std::make_unique<T>(owner);
}

// The registered behaviour classes.
constexpr std::pair<std::string_view, TFactory> kBehaviourClasses[] = {
    {"TXProgressBarTypeStretchWidth", &Make<TXProgressBarTypeStretchWidth>},
    {"TXProgressBarTypeStretchHeight", &Make<TXProgressBarTypeStretchHeight>},
    {"TXProgressBarTypeOffsetWidth", &Make<TXProgressBarTypeOffsetWidth>},
    {"TXProgressBarTypeOffsetHeight", &Make<TXProgressBarTypeOffsetHeight>},
    {"TXProgressBarTypeRotate", &Make<TXProgressBarTypeRotate>},
    {"TXProgressBarTypeSetup", &Make<TXProgressBarTypeSetup>},
    {"TXProgressBarTypeRandomMat", &Make<TXProgressBarTypeRandomMat>},
    {"TXProgressBarTypeRandomText", &Make<TXProgressBarTypeRandomText>},
    {"TXProgressBarTypeRandomTextW", &Make<TXProgressBarTypeRandomTextW>}};

}  // namespace

// A new kind needs an entry in kBehaviourClasses whose name matches its ClassName(): SaveToParser
// writes ClassName() and a later load looks that text up here.
std::unique_ptr<TXProgressBarTypeBase> CreateProgressBarType(std::string_view className, TXProgressBar* owner) {
  for (const auto& [name, make] : kBehaviourClasses)
    if (SameText(name, className)) return make(owner);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Element behaviours

void TXProgressBarTypeBase::LoadFromParser(const TKRTParserStruct* node) {
  Min = node->ReadInteger("min", 0);
  // A missing "max" becomes 0, not the 1 the field starts with, so a value behaviour with neither
  // key gives 0 at every fraction.
  Max = node->ReadInteger("max", 0);
}

void TXProgressBarTypeBase::SaveToParser(TKRTParserStruct* node) const {
  node->WriteInteger("min", Min);
  node->WriteInteger("max", Max);
}

int32_t TXProgressBarTypeBase::ValueAt(float fraction) const {
  // Min 10 and Max 20 at 0.55 give 15.5 and so 15. Max may lie below Min: 200 and 0 at 0.25 give
  // 150. Truncation goes towards zero, so -7.5 becomes -7.
  return int32_t(std::trunc(float(Min) + float(Max - Min) * fraction));
}

bool TXProgressBarTypeBase::InWindow(float fraction) const {
  const auto percent = int32_t(std::trunc(fraction * 100));
  // Both ends belong to the window: with Min 25 and Max 50 a fraction of 0.5 is still inside.
  return Min <= percent && percent <= Max;
}

void TXProgressBarTypeStretchWidth::Apply(float fraction) {
  const int32_t v = ValueAt(fraction);
  Target->Width = v;
  Target->SetLogicWidth(v);
}

void TXProgressBarTypeStretchHeight::Apply(float fraction) {
  const int32_t v = ValueAt(fraction);
  Target->Height = v;
  Target->SetLogicHeight(v);
}

void TXProgressBarTypeOffsetWidth::Apply(float fraction) { Target->PositionX = ValueAt(fraction); }
void TXProgressBarTypeOffsetHeight::Apply(float fraction) { Target->PositionY = ValueAt(fraction); }
// Keeps the fractional part that ValueAt would drop: Min 0 and Max 90 at 0.25 turn the target to
// 22.5.
void TXProgressBarTypeRotate::Apply(float fraction) { Target->Rotation = float(Min) + float(Max - Min) * fraction; }

// Defined here because the header only forward-declares TKRTParserStruct, and deleting setup_
// needs the full type.
TXProgressBarTypeWithSetup::~TXProgressBarTypeWithSetup() = default;

void TXProgressBarTypeWithSetup::LoadFromParser(const TKRTParserStruct* node) {
  TXProgressBarTypeBase::LoadFromParser(node);
  const TKRTParserStruct* setup = node->FindPath("setup");
  // Copied, since the behaviour uses the node long after the load and must not depend on the life
  // of the parsed document.
  setup_ = setup ? CopyTree(*setup) : nullptr;
}

void TXProgressBarTypeWithSetup::SaveToParser(TKRTParserStruct* node) const {
  TXProgressBarTypeBase::SaveToParser(node);
  if (setup_) CopyChildren(*setup_, node->ForcePath("setup"));
}

void TXProgressBarTypeSetup::Apply(float fraction) {
  // With reset false a target of "self" keeps its behaviours; a reset would clear the list, and
  // this object with it, in the middle of SetStageProgress's loop.
  if (setup_ && InWindow(fraction)) Target->LoadFromParser(setup_.get(), false);
}

void TXProgressBarTypeRandom::Apply(float fraction) {
  if (!setup_) return;
  if (!InWindow(fraction)) {
    // Leaving the window arms the next choice. For a window of 0 to 50, totals of 10, 30, 60 and
    // 20 choose at 10, keep that at 30, rearm at 60 and choose again at 20.
    Active = false;
    return;
  }
  if (Active) return;
  Choose();
  // Set even when Choose found no fitting target or no children, so it is not tried again during
  // this stay.
  Active = true;
}

int32_t TXProgressBarTypeRandom::TextIndex() const {
  // With 3 children r is scaled by 2.1: 0.1 gives 0, 0.5 gives 1 and 0.9 gives 2. The product
  // stays below count - 0.9, so rounding cannot reach count. Callers make sure there is at least
  // one child.
  return int32_t(std::nearbyint(CosmeticRandom() * (double(setup_->ChildCount()) - 0.9)));
}

void TXProgressBarTypeRandomMat::Choose() {
  auto* image = dynamic_cast<TKRTImageGuiControl*>(Target);
  if (!image || setup_->ChildCount() == 0) return;
  // Scaled by count - 1, unlike TextIndex: with 3 children r up to 0.25 gives 0, up to 0.75 gives
  // 1, and above that 2.
  const auto index = int32_t(std::nearbyint(double(setup_->ChildCount() - 1) * CosmeticRandom()));
  image->SetLibMaterialName(setup_->GetChild(index)->Value);
}

void TXProgressBarTypeRandomText::Choose() {
  if (!dynamic_cast<TKRTBaseGuiTextControl*>(Target) || setup_->ChildCount() == 0) return;
  // Chosen and localised once, outside the setter, so the target and its text children all show
  // the same text.
  const std::string text = Owner->LocaliseText(setup_->GetChild(TextIndex())->Value);
  SetOnTextControls(Target, [&](TKRTBaseGuiTextControl& control) { control.SetText(text); });
}

void TXProgressBarTypeRandomTextW::Choose() {
  if (!dynamic_cast<TKRTBaseGuiTextControl*>(Target) || setup_->ChildCount() == 0) return;
  const std::u16string text = Owner->LocaliseWideText(setup_->GetChild(TextIndex())->GetValueAsWideString());
  SetOnTextControls(Target, [&](TKRTBaseGuiTextControl& control) { control.SetWideText(text); });
}

// ---------------------------------------------------------------------------
// TXProgressBar

TXProgressBar::TXProgressBar(TComponent* owner) : TXGuiLayer(owner) {}
TXProgressBar::~TXProgressBar() = default;

void TXProgressBar::ClearStages() {
  stages_.clear();
  // LastPercent is left alone here; Show and LoadFromFile are what force the next total to be
  // applied.
  for (auto& behaviour : behaviours_) behaviour->Reset();
}

int32_t TXProgressBar::AddStage(int32_t weight) {
  // The result is the new count, so the stage just added has the index one below it.
  stages_.push_back({weight, 0});
  return int32_t(stages_.size());
}

int32_t TXProgressBar::TotalPercent() const {
  // Summed in 64 bits, so that large 32-bit weights do not overflow.
  int64_t total = 0;
  for (const TStage& stage : stages_) total += stage.Weight;
  // Weights adding up to nothing give no progress rather than a division by
  // zero.
  if (total == 0) return 0;
  int64_t percent = 0;
  // Weights 1 and 3 with values 100 and 20 give shares of 25 and 15, a total of 40.
  for (const TStage& stage : stages_)
    percent += int64_t(std::nearbyint(double(stage.Value) * double(stage.Weight) / double(total)));
  // Rounding each share can overshoot: six equal stages at 100 give 17 each, 102 together, hence
  // the cap.
  return int32_t(std::min<int64_t>(percent, 100));
}

bool TXProgressBar::SetStageProgress(int32_t index, int32_t percent) {
  if (!loaded_ || index < 0 || size_t(index) >= stages_.size()) return false;
  stages_[size_t(index)].Value = percent;
  const int32_t p = TotalPercent();
  // The stage's value is stored by now, so a step too small to move the total still counts in the
  // next report.
  if (p == LastPercent) return false;
  LastPercent = p;
  // Runs backwards, so of two behaviours setting the same property of one control, the one listed
  // first has the last word.
  for (size_t i = behaviours_.size(); i-- > 0;) behaviours_[i]->Apply(float(p) / 100.0f);
  return true;
}

int32_t TXProgressBar::StepPercent(int32_t step) const {
  return step >= 0 && size_t(step) < stages_.size() ? stages_[size_t(step)].Value : 0;
}

void TXProgressBar::Show() {
  if (!loaded_) return;
  if (ShowCount++ != 0) return;
  // No capped total from ordinary percentages equals -1, so the behaviours are applied even if the
  // screen last stood at the same total.
  LastPercent = -1;
  SetStageProgress(0, 0);
  SetVisible(true);
}

void TXProgressBar::Hide() {
  if (!loaded_) return;
  // A Hide without its Show takes the count to -1 and falls through; setting it to 0 below makes
  // the next Show count as the first again.
  if (--ShowCount > 0) return;
  SetVisible(false);
  ShowCount = 0;
}

void TXProgressBar::ForceHide() {
  SetVisible(false);
  ShowCount = 0;
}

void TXProgressBar::ShowSteps(const std::vector<int32_t>& weights, const std::string& lookFile) {
  // The stages must exist before Show, which reports 0 for stage 0, and the look must be read
  // before it too, because Show does nothing without a definition. An empty lookFile keeps the
  // present one.
  ClearStages();
  for (int32_t weight : weights) AddStage(weight);
  if (!lookFile.empty()) LoadFromFile(lookFile);
  Show();
}

void TXProgressBar::TakeBufferSize() {
  TKRTScene* scene = Scene();
  // Without a scene or a buffer the present size stays.
  if (!scene || scene->Buffers().empty()) return;
  const TKRTSceneBuffer* buffer = scene->Buffers().front();
  SetScreenSize(buffer->GetViewportWidth(), buffer->GetViewportHeight());
}

void TXProgressBar::SetScreenSize(int32_t width, int32_t height) {
  Width = width;
  Height = height;
  SetLogicWidth(width);
  SetLogicHeight(height);
}

void TXProgressBar::ProgressFrame(const TKRTProgressTimes& times) {
  if (!Visible()) return;
  // Taken again in each visible frame, so the screen follows a viewport that changes size.
  TakeBufferSize();
  TKRTImageGuiControl::ProgressFrame(times);
}

bool TXProgressBar::LoadFromFile(const std::string& fileName) {
  LastPercent = -1;
  // LoadFromParser uses the present value as the default for "FullScreen", so without this a file
  // lacking the key would inherit the previous look's mode.
  FullScreenMode = false;
  TakeBufferSize();
  return TXGuiLayer::LoadFromFile(fileName);
}

void TXProgressBar::FreeChildren() {
  // Cleared before the layer frees the controls that the behaviours' Target pointers refer to.
  behaviours_.clear();
  loaded_ = false;
  TXGuiLayer::FreeChildren();
}

void TXProgressBar::LoadFromParser(const TKRTParserStruct* node, bool reset) {
  if (reset) behaviours_.clear();
  // Creates the controls, so it has to come before the FindByPath calls below.
  TXGuiLayer::LoadFromParser(node, reset);
  if (!node) return;
  loaded_ = true;
  FullScreenMode = node->ReadBoolean("FullScreen", FullScreenMode);
  if (const TKRTParserStruct* progress = node->FindPath("progress"))
    for (const TKRTParserStruct* item : progress->Children()) {
      const std::string name = item->ReadString("name", "");
      TKRTBaseGuiControl* target = SameText(name, "self") ? this : FindByPath(name);
      // An item with an unknown target, or an unknown class below, is skipped without stopping the
      // load.
      if (!target) continue;
      std::unique_ptr<TXProgressBarTypeBase> behaviour = CreateProgressBarType(item->ReadString("class", ""), this);
      if (!behaviour) continue;
      behaviour->Target = target;
      behaviour->LoadFromParser(item);
      // Puts the control in its 0 % state at once, before any stage reports; Target must be set by
      // then.
      behaviour->Apply(0);
      behaviours_.push_back(std::move(behaviour));
    }
  if (Project) LocaliseTree(*this);
}

void TXProgressBar::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  TXGuiLayer::SaveToParser(node);
  node->WriteBoolean("FullScreen", FullScreenMode);
  TKRTParserStruct* progress = node->ForcePath("progress");
  for (const auto& behaviour : behaviours_) {
    auto* item = new TKRTParserStruct(progress);
    item->Name.assign(1, '*');
    item->WriteString("name", behaviour->Target == this ? std::string("self") : behaviour->Target->ElementName);
    item->WriteString("class", behaviour->ClassName());
    behaviour->SaveToParser(item);
  }
}

std::string TXProgressBar::LocaliseText(const std::string& text) const {
  if (!Project) return text;
  const TXResource& resource = Project->Resource();
  std::string localised = resource.LocaleTable().GetText(text);
  // An empty answer means no entry: the text itself is used, and its includes are still expanded.
  if (localised.empty()) localised = text;
  return resource.LocaleTableList().ExpandIncludes(localised);
}

std::u16string TXProgressBar::LocaliseWideText(const std::u16string& text) const {
  if (!Project) return text;
  const TXResource& resource = Project->Resource();
  const std::string key = WideToAnsi(text);
  std::u16string localised = resource.WideTable().GetText(key);
  // The order is wide table, narrow table, then the text itself; both tables are asked with the
  // narrow key.
  if (localised.empty()) {
    const std::string ansi = resource.LocaleTable().GetText(key);
    localised = ansi.empty() ? text : AnsiToWide(ansi);
  }
  return AnsiToWide(resource.LocaleTableList().ExpandIncludes(WideToAnsi(localised)));
}

void TXProgressBar::LocaliseTree(TKRTBaseSceneObject& object) {
  if (auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(&object)) text->SetText(LocaliseText(text->Caption()));
  for (int i = 0; i < object.GetChildCount(); ++i) LocaliseTree(*object.GetChild(i));
}

}  // namespace engine
