// Random draws, steps, cycles, cycles lists and the animations library.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "base/classes/format.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"
#include "content/properties/propertyio.h"

namespace engine {

namespace {

// The key stays in 0..kRandomModulus-1, and dividing by this value maps it to draws from 0 to just
// under 1.
constexpr int32_t kRandomModulus = 233280;

// The text of key; empty when absent or without value.
std::string KeyText(const TKRTParserStruct& node, std::string_view key) {
  std::string value;
  propertyio::ReadPresent(node, key, value);
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Random draws

float TXAnimationRandom::Next() {
  // The product needs 64 bits: the largest key, 233279, gives 2169727979 before the addition, more
  // than an int32_t holds. From key 0 the next key is 49297 and the draw about 0.211.
  key_ = int32_t((int64_t(key_) * 9301 + 49297) % kRandomModulus);
  return float(double(key_) / kRandomModulus);
}

// Rounding to nearest makes both 0 and n possible, each about half as likely as a value between
// them. For n = 3, a draw above 5/6 gives 3, so a caller must not use the result as an index below
// n.
int32_t TXAnimationRandom::NextInt(int32_t n) { return int32_t(std::nearbyint(double(Next()) * double(n))); }

int32_t TXAnimationRandom::SetKey(int32_t value) {
  int32_t rest = value % kRandomModulus;
  // The remainder of a negative value is negative in C++, so it is moved into the key range: -1
  // becomes key 233279. The quotient is returned, so 500000 sets key 33440 and returns 2.
  key_ = rest < 0 ? rest + kRandomModulus : rest;
  return value / kRandomModulus;
}

TXAnimationRandom& AnimationRandomGenerator() {
  // One generator, made on first use, serves all callers, so a draw in one place changes what the
  // next caller gets.
  static TXAnimationRandom generator;
  return generator;
}

// ---------------------------------------------------------------------------
// TXAnimationCycleItem

TXAnimationCycleItem::TXAnimationCycleItem(TXAnimationCycles* ownerCycles) : ownerCycles_(ownerCycles) {
  // The owner counts the steps it already has, and AddItem creates a step before inserting it, so
  // the first is named "AnimationCycle0".
  if (ownerCycles_) animationName_ = "AnimationCycle" + std::to_string(ownerCycles_->Count());
}

TXAnimationCycleItem::~TXAnimationCycleItem() = default;

void TXAnimationCycleItem::InvalidateOwnerTotal() {
  // -1 marks the owner's sum as outdated, and TotalCycles counts again when next asked.
  if (ownerCycles_) ownerCycles_->totalCycles_ = -1;
}

void TXAnimationCycleItem::SetAnimationName(const std::string& name) {
  animationName_ = name;
  // The index found earlier belongs to the old name. With -1 the controller looks the new one up
  // at its next use.
  AnimationIndex = -1;
}

void TXAnimationCycleItem::SetNumberCycle(int32_t value) {
  numberCycle_ = value;
  InvalidateOwnerTotal();
}

void TXAnimationCycleItem::SetAction(TXAnimationCycleItemAction value) {
  // The steps of a cycles list name cycles: they never act.
  action_ = ownerCycles_ && ownerCycles_->IsCyclesList() ? TXAnimationCycleItemAction::actAnimation : value;
  AnimationIndex = -1;
  // Only animation steps count towards the total, so a change of action can change the sum.
  InvalidateOwnerTotal();
}

void TXAnimationCycleItem::SetTrackPointPresetName(const std::string& name) {
  trackPointPresetName_ = name;
  // The preset found for the old name is dropped, and GetTrackPointPreset searches again.
  trackPointPreset_ = nullptr;
}

TXAnimationCyclesList* TXAnimationCycleItem::GetCyclesList() const {
  return ownerCycles_ ? ownerCycles_->GetList() : nullptr;
}

TXTrackPointPreset* TXAnimationCycleItem::GetTrackPointPreset() {
  if (trackPointPreset_) return trackPointPreset_;
  TXAnimationCyclesList* list = GetCyclesList();
  TXAnimationsLibrary* library = list ? list->GetLibrary() : nullptr;
  // The preset is reached through step, cycles, list and library, and a missing link gives null.
  // Only a found preset is kept, so a failed search is repeated at the next call.
  if (library && library->TrackPointLibrary)
    trackPointPreset_ = library->TrackPointLibrary->FindPreset(trackPointPresetName_);
  return trackPointPreset_;
}

void TXAnimationCycleItem::Assign(const TXAnimationCycleItem* source) {
  if (!source || source == this) return;
  animationName_ = source->animationName_;
  numberCycle_ = source->numberCycle_;
  // The index goes along with the name it was found for. The owner is not copied: the step stays
  // in its own cycles.
  AnimationIndex = source->AnimationIndex;
  action_ = ownerCycles_ && ownerCycles_->IsCyclesList() ? TXAnimationCycleItemAction::actAnimation : source->action_;
  TrackPointMoveStep = source->TrackPointMoveStep;
  TrackPointTurnStep = source->TrackPointTurnStep;
  TrackPointIdleName = source->TrackPointIdleName;
  TrackPointMode = source->TrackPointMode;
  ExecuteStateName = source->ExecuteStateName;
  InvalidateOwnerTotal();
}

void TXAnimationCycleItem::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  using propertyio::ReadOrDefault;
  auto action = TXAnimationCycleItemAction::actAnimation;
  ReadOrDefault(*node, "Action", action, TXAnimationCycleItemAction::actAnimation);
  // Setters are used here so that the rule for cycles lists holds and the owner's total is marked
  // outdated.
  SetAction(action);
  SetAnimationName(KeyText(*node, "AnimationName"));
  int32_t numberCycle = 0;
  ReadOrDefault(*node, "NumberCycle", numberCycle, 0);
  // A missing NumberCycle gives 0. Such a step still plays once when reached in order, but adds no
  // weight to a random pick.
  SetNumberCycle(numberCycle);
  ReadOrDefault(*node, "TrackPointMoveStep", TrackPointMoveStep, 0.0f);
  ReadOrDefault(*node, "TrackPointTurnStep", TrackPointTurnStep, 0.0f);
  TrackPointIdleName = KeyText(*node, "TrackPointIdleName");
  SetTrackPointPresetName(KeyText(*node, "TrackPointPreset"));
  ReadOrDefault(*node, "TrackPointMode", TrackPointMode, TXMovementMode::mmNone);
  ExecuteStateName = KeyText(*node, "ExecuteStateName");
}

// ---------------------------------------------------------------------------
// TXAnimationCycles

TXAnimationCycles::TXAnimationCycles(TXAnimationCyclesList* list) : list_(list) {
  // New cycles do not run their remaining actions when they are stopped, until their options say
  // otherwise.
  Options.Include(TXAnimationCyclesOption::acoSkipActions);
  Options.Include(TXAnimationCyclesOption::acoSmoothAnimation);
}

TXAnimationCycles::~TXAnimationCycles() = default;

void TXAnimationCycles::SetNames(const std::string& from, const std::string& name) {
  from_ = from;
  name_ = name;
  // A transition shows both names, such as "Walk<->Run". Names equal apart from case denote
  // ordinary cycles and stay single.
  SetAnimationName(SameText(from_, name_) ? name_ : from_ + "<->" + name_);
}

void TXAnimationCycles::SetName(const std::string& name) {
  // The list finds cycles through an index of names, so a rename has to go through it, or the old
  // name would stay in the index.
  if (list_)
    list_->RenameCycles(index_, name);
  else
    SetNames(name, name);
}

void TXAnimationCycles::Clear() {
  // Names, index and list stay, so the same object can be filled again while others hold pointers
  // to it.
  Options = {};
  Options.Include(TXAnimationCyclesOption::acoSkipActions);
  SetAction(TXAnimationCycleItemAction::actAnimation);
  items_.clear();
  totalCycles_ = -1;
}

TXAnimationCycleItem* TXAnimationCycles::GetItem(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXAnimationCycleItem* TXAnimationCycles::AddItem(int index) {
  auto item = std::make_unique<TXAnimationCycleItem>(this);
  TXAnimationCycleItem* added = item.get();
  // An index outside 0..Count appends, which is what the loader asks for with -1.
  if (index >= 0 && index <= Count())
    items_.insert(items_.begin() + index, std::move(item));
  else
    items_.push_back(std::move(item));
  totalCycles_ = -1;
  // The steps are held by pointer, so this one stays valid when the vector grows.
  return added;
}

int32_t TXAnimationCycles::TotalCycles() {
  // The sum is kept until a step changes. A sum that is really -1 looks outdated and is merely
  // counted again.
  if (totalCycles_ == -1) {
    // Counts from files may be anything: the sum wraps instead of
    // overflowing.
    uint32_t total = 0;
    for (size_t i = items_.size(); i-- > 0;)
      if (items_[i]->GetAction() == TXAnimationCycleItemAction::actAnimation)
        total += uint32_t(items_[i]->GetNumberCycle());
    totalCycles_ = int32_t(total);
  }
  return totalCycles_;
}

int32_t TXAnimationCycles::PickRandomItem(int32_t& counter) {
  // Each animation step is weighted by its count. With counts 2 and 3 around an action the total
  // is 5. r = 4 leaves 2 after the first step and -1 after the last, so the last is returned with
  // counter 2.
  int64_t r = int64_t(AnimationRandomInt(TotalCycles())) + 1;
  for (int i = 0; i < Count(); ++i) {
    const TXAnimationCycleItem& step = *items_[size_t(i)];
    if (step.GetAction() != TXAnimationCycleItemAction::actAnimation) continue;
    // r has 64 bits, so subtracting odd counts from a file, even negative ones, does not overflow
    // it.
    r -= step.GetNumberCycle();
    if (r <= 0) {
      counter = int32_t(r + step.GetNumberCycle());
      return i;
    }
  }
  // Reached when no step takes up the draw: with no animation steps, with counts of 0, or when the
  // rounded draw equals the total, as r = 6 does for a total of 5.
  counter = 1;
  return 0;
}

TXAnimationCycles* TXAnimationCycles::Resolve() {
  TXAnimationCycles* cycles = this;
  // A list leading back to itself would choose for ever; a chain of
  // distinct lists cannot be longer than the named cycles.
  const int limit = list_ ? list_->Count() : 0;
  for (int choices = 0; cycles && cycles->cyclesList_; ++choices) {
    // Ordinary cycles never get here, as the loop ends before the first pass and Resolve returns
    // them unchanged.
    if (choices >= limit) return nullptr;
    const float draw = AnimationRandom();
    // Taking 0.1 off the count keeps the index below it. Three steps scale the draw by 2.9, so the
    // result is 0, 1 or 2, the last slightly less often. With no steps it is 0, and GetItem gives
    // null.
    const auto index = int32_t(std::trunc((double(cycles->Count()) - 0.1) * double(draw)));
    TXAnimationCycleItem* step = cycles->GetItem(index);
    if (!step || !cycles->list_) return nullptr;
    // The drawn step names other cycles, which may be a list again. An unknown name gives null and
    // ends the loop.
    cycles = cycles->list_->FindCycles(step->GetAnimationName());
  }
  return cycles;
}

void TXAnimationCycles::LoadFromNode(const TKRTParserStruct* node) {
  // Clearing comes before the null test, so a missing node leaves empty cycles rather than the old
  // steps.
  Clear();
  if (!node) return;
  // The flag must be known before any step is loaded, because SetAction consults it to hold the
  // steps of a cycles list to actAnimation.
  cyclesList_ = node->ReadBoolean("CyclesList", false);
  if (cyclesList_) {
    Options = {};
    SetAction(TXAnimationCycleItemAction::actAnimation);
  } else {
    node->ReadFlagSet("Options", TXAnimationCyclesOptionNames, &Options.Bits, 1);
    // The "global" node fills the step that the cycles themselves are, including the action run
    // when they start.
    if (const TKRTParserStruct* global = node->FindPath("global")) TXAnimationCycleItem::LoadFromNode(global);
  }
  if (const TKRTParserStruct* items = node->FindPath("items"))
    for (const TKRTParserStruct* child : items->Children()) AddItem(-1)->LoadFromNode(child);
}

// ---------------------------------------------------------------------------
// TXAnimationCyclesList

TXAnimationCyclesList::TXAnimationCyclesList(TXAnimationsLibrary* library) : library_(library) {}

TXAnimationCyclesList::~TXAnimationCyclesList() = default;

void TXAnimationCyclesList::Clear() {
  transitions_.clear();
  cycles_.clear();
  // The link counts and the name index refer to positions in cycles_, so they are emptied together
  // with it.
  transitionLinks_.clear();
  nameIndex_.clear();
}

TXAnimationCycles* TXAnimationCyclesList::GetCycles(int index) const {
  return index >= 0 && index < Count() ? cycles_[size_t(index)].get() : nullptr;
}

TXAnimationCycles* TXAnimationCyclesList::GetTransition(int fromIndex, int toIndex) const {
  if (fromIndex < 0 || fromIndex >= Count() || toIndex < 0 || toIndex >= Count()) return nullptr;
  // No transition is needed from cycles to themselves, so they are returned as they are.
  if (fromIndex == toIndex) return cycles_[size_t(fromIndex)].get();
  // A search with find leaves the map unchanged, so asking for an undefined transition does not
  // create an empty entry.
  auto found = transitions_.find(TransitionKey(fromIndex, toIndex));
  return found == transitions_.end() ? nullptr : found->second.get();
}

void TXAnimationCyclesList::IndexInsert(const std::string& name, int index) {
  // The lower case name makes the search ignore case, and the index beside it lets several cycles
  // share a name.
  nameIndex_.emplace(LowerCase(name), index);
}

void TXAnimationCyclesList::IndexErase(const std::string& name, int index) {
  // Both parts are needed to remove this entry alone and leave other cycles of the same name.
  nameIndex_.erase({LowerCase(name), index});
}

int TXAnimationCyclesList::IndexOfCycles(std::string_view name) const {
  if (name.empty()) return -1;
  // The first of equal names is the one with the lowest index.
  auto at = nameIndex_.lower_bound({LowerCase(name), INT32_MIN});
  // lower_bound gives the next greater name when this one is absent, so the name found has to be
  // compared.
  return at != nameIndex_.end() && SameText(at->first, name) ? at->second : -1;
}

TXAnimationCycles* TXAnimationCyclesList::AddCycles() {
  const int index = Count();
  auto cycles = std::make_unique<TXAnimationCycles>(this);
  cycles->index_ = index;
  TXAnimationCycles* added = cycles.get();
  cycles_.push_back(std::move(cycles));
  // One count per cycles, at the same position: how many transitions begin or end there.
  transitionLinks_.push_back(0);
  // The initial name is entered first, because RenameCycles removes the old entry before adding
  // the new one.
  IndexInsert(added->GetName(), index);
  RenameCycles(index, Format("Name%d", index));
  return added;
}

void TXAnimationCyclesList::RenameCycles(int index, const std::string& name) {
  TXAnimationCycles* cycles = GetCycles(index);
  if (!cycles) return;
  // The entry is removed while the old name can still be read; after SetNames it could no longer
  // be found.
  IndexErase(cycles->GetName(), index);
  cycles->SetNames(name, name);
  IndexInsert(name, index);
  // Without transitions at this index, the walk over the whole map is spared.
  if (transitionLinks_[size_t(index)] == 0) return;
  for (auto& [key, transition] : transitions_) {
    // The key holds the start index in its upper 32 bits and the target in the lower. Renaming
    // cycles 5 changes only the second name of a transition from 2 to 5.
    if (int(key >> 32) == index) transition->SetNames(name, transition->GetName());
    if (int(key & 0xFFFFFFFFu) == index) transition->SetNames(transition->GetFrom(), name);
  }
}

TXAnimationCycles* TXAnimationCyclesList::GetOrAddCycles(const std::string& from, const std::string& name) {
  auto namedIndex = [this](const std::string& n) {
    int index = IndexOfCycles(n);
    if (index < 0) {
      index = AddCycles()->GetIndex();
      RenameCycles(index, n);
    }
    return index;
  };
  // Without a separate start name these are ordinary cycles, which are found by name or added.
  if (from.empty() || SameText(from, name)) return GetCycles(namedIndex(name));
  // Missing ends are added as empty cycles, so a transition may come before the cycles it joins.
  const int fromIndex = namedIndex(from);
  const int toIndex = namedIndex(name);
  if (fromIndex == toIndex) return GetCycles(toIndex);
  // The subscript creates an empty cell for a new pair, which is filled below; an existing
  // transition is returned as it is.
  std::unique_ptr<TXAnimationCycles>& cell = transitions_[TransitionKey(fromIndex, toIndex)];
  if (!cell) {
    cell = std::make_unique<TXAnimationCycles>(this);
    // Transitions live outside cycles_ and the name index, and carry the index of their target.
    cell->index_ = toIndex;
    cell->SetNames(from, name);
    // Both ends are counted, so renaming either one updates the transition's names.
    ++transitionLinks_[size_t(fromIndex)];
    ++transitionLinks_[size_t(toIndex)];
  }
  return cell.get();
}

void TXAnimationCyclesList::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  Clear();
  // Nodes with the same names fill the same cycles, and since loading clears them first, the last
  // node wins.
  for (const TKRTParserStruct* child : node->Children())
    GetOrAddCycles(KeyText(*child, "From"), KeyText(*child, "Name"))->LoadFromNode(child);
}

void TXAnimationCyclesList::LoadFromFile(const std::string& fileName) {
  FileName = fileName;
  TKRTParserEx document;
  document.LoadFromFile(fileName);
  // Only the document's first section is used, and its children are the cycles.
  LoadFromNode(document.GetSection(0));
}

// ---------------------------------------------------------------------------
// TXAnimationsLibrary

TXAnimationsLibrary::TXAnimationsLibrary() : defaultList_(std::make_unique<TXAnimationCyclesList>(this)) {}

TXAnimationsLibrary::~TXAnimationsLibrary() = default;

void TXAnimationsLibrary::Clear() {
  lists_.clear();
  // The default list is emptied but not replaced, so pointers to it stay valid, while the named
  // lists are destroyed.
  defaultList_->Clear();
}

TXAnimationCyclesList* TXAnimationsLibrary::GetList(int index) const {
  return index >= 0 && index < Count() ? lists_[size_t(index)].get() : nullptr;
}

int TXAnimationsLibrary::IndexOfList(std::string_view name) const {
  // The search runs backwards, so the list added last wins among equal names, whereas
  // IndexOfCycles gives the first.
  for (size_t i = lists_.size(); i-- > 0;)
    if (SameText(lists_[i]->ListName, name)) return int(i);
  return -1;
}

TXAnimationCyclesList* TXAnimationsLibrary::AddList(const std::string& name) {
  // The list gets this library as its owner, which is how its steps reach TrackPointLibrary. Equal
  // names are not refused.
  TXAnimationCyclesList* list = lists_.emplace_back(std::make_unique<TXAnimationCyclesList>(this)).get();
  list->ListName = name;
  return list;
}

void TXAnimationsLibrary::LoadFromFile(const std::string& fileName) {
  Clear();
  // The relative path is only what is remembered; the document is loaded from the name as given.
  FileName = ProgramRelativePath(fileName);
  TKRTParserEx document;
  document.LoadFromFile(fileName);
  // Each section names one list and the file that holds its cycles, so loading the library loads
  // all of these files too.
  for (const TKRTParserStruct* section : document.Sections())
    AddList(KeyText(*section, "Name"))->LoadFromFile(KeyText(*section, "FileName"));
}

}  // namespace engine
