// The animation controller: switches, the step at each animation end, the
// record.
#include <climits>

#include "base/classes/format.h"
#include "base/exception.h"
#include "base/files/fileio.h"
#include "base/generalhelpers.h"
#include "content/animations/animation.h"

namespace engine {

namespace {

using TSwitch = TXAnimationControllerSwitchAnimation;

// Whether a switch with choice starts cycles at a random step.
bool RandomStart(TSwitch choice, const TXAnimationCycles& cycles) {
  // A switch asking for random wins over the cycles' options, and the default choice leaves the
  // decision to acoRandomCycle. With neither, the cycles start at step 0.
  return choice == TSwitch::acsaRandom ||
         (choice == TSwitch::acsaDefault && cycles.Options.Contains(TXAnimationCyclesOption::acoRandomCycle));
}

// Whether a switch with choice starts the animation at a random frame.
bool RandomFrame(TSwitch choice, const TXAnimationCycles& cycles) {
  // The frame is decided apart from the step, so cycles can start at their first step and still
  // enter its animation at a random frame.
  return choice == TSwitch::acsaRandom ||
         (choice == TSwitch::acsaDefault && cycles.Options.Contains(TXAnimationCyclesOption::acoRandomFrame));
}

// One more repetition; a counter read from a stream may already be at the
// top.
void CountRepetition(int32_t& counter) {
  // Holding at INT32_MAX avoids signed overflow, which is undefined in C++.
  if (counter < INT32_MAX) ++counter;
}

std::string CyclesName(const TXAnimationCycles* cycles) { return cycles ? cycles->GetName() : std::string(); }

// The record's texts: a truncated record is an error, not an empty text.
std::string ReadRecordText(TStream& stream) {
  // The test comes before the read, so a record cut off here throws while ReadFromStream has not
  // yet changed any member.
  if (stream.Remaining() < 4) throw EReadError("Animation controller record ends before a text");
  return StreamReadString(&stream);
}

}  // namespace

TXAnimationController::TXAnimationController() = default;

// The installed handler captures this. Clearing it through SetGameObject keeps the object from
// calling into a destroyed controller, so an attached object must still exist at this point.
TXAnimationController::~TXAnimationController() { SetGameObject(nullptr); }

void TXAnimationController::SetEnabled(bool value) {
  // Only the enable bit changes. States also holds StateRandomFrame, which AnimationEnd still
  // needs when a transition ends.
  States = value ? uint8_t(States | StateEnabled) : uint8_t(States & ~StateEnabled);
}

// ---------------------------------------------------------------------------
// The game object and its handler

void TXAnimationController::SetGameObject(IXAnimatedObject* object) {
  // The old object loses its handler before the pointer changes, as it would otherwise go on
  // stepping this controller. Passing the same object again just clears and reinstalls the
  // handler.
  if (gameObject_) gameObject_->SetOnEndFrameReachedHandler({});
  gameObject_ = object;
  InstallHandler();
}

void TXAnimationController::SetOnAnimationEnd(TAnimationEndEvent handler) {
  onAnimationEnd_ = std::move(handler);
  InstallHandler();
}

void TXAnimationController::InstallHandler() {
  if (!gameObject_) return;
  // The choice between the two handlers is made at installation, not at each animation end. That
  // is why SetOnAnimationEnd has to install again after it changes the event.
  if (onAnimationEnd_)
    gameObject_->SetOnEndFrameReachedHandler([this](TObject* sender) { DoAnimationEnd(sender); });
  else
    gameObject_->SetOnEndFrameReachedHandler([this](TObject*) { AnimationEnd(); });
}

void TXAnimationController::SetMode(TXAnimationCyclesMode mode) {
  mode_ = mode;
  // The object knows only none and loop. Playing once is also a loop to it, and AnimationEnd does
  // the stopping when the last step is over.
  if (gameObject_)
    gameObject_->SetAnimationMode(mode == TXAnimationCyclesMode::acmNone ? TActorAnimationMode::aamNone
                                                                         : TActorAnimationMode::aamLoop);
}

// ---------------------------------------------------------------------------
// Queries

std::string TXAnimationController::GetAnimationCyclesName() const { return CyclesName(animationCycles_); }

std::string TXAnimationController::GetFBAnimationCyclesName() const { return CyclesName(fbAnimationCycles_); }

TXAnimationCycles* TXAnimationController::GetActiveCycles() const {
  // While FB cycles are set they hide the main ones, which keep their own index and counter. The
  // two getters below follow the same precedence, so their values belong to the cycles returned
  // here.
  return fbAnimationCycles_ ? fbAnimationCycles_ : animationCycles_;
}

int32_t TXAnimationController::GetActiveItemIndex() const { return fbAnimationCycles_ ? FBItemIndex : ItemIndex; }

int32_t TXAnimationController::GetActiveItemCounter() const { return fbAnimationCycles_ ? FBItemCounter : ItemCounter; }

namespace {
int32_t StepAnimationIndex(TXAnimationCycles* cycles, int32_t index, const IXAnimatedObject* object) {
  // GetItem gives null outside 0..Count-1, so an index standing past the last step yields -1 here.
  TXAnimationCycleItem* step = cycles ? cycles->GetItem(index) : nullptr;
  if (!step) return -1;
  // The index is looked up by name on first use and kept in the step, where -1 means not looked up
  // yet. SetAnimationName puts it back to -1, so a renamed step is searched again.
  if (step->AnimationIndex == -1 && object) step->AnimationIndex = object->IndexOfAnimation(step->GetAnimationName());
  return step->AnimationIndex;
}
}  // namespace

int32_t TXAnimationController::GetCurrentAnimationIndex() {
  return StepAnimationIndex(animationCycles_, ItemIndex, gameObject_);
}

int32_t TXAnimationController::GetCurrentFBAnimationIndex() {
  return StepAnimationIndex(fbAnimationCycles_, FBItemIndex, gameObject_);
}

TXAnimationCycles* TXAnimationController::FindCycles(std::string_view name) const {
  // Without a list the result is null, which the switch methods take as a request to stop the
  // running cycles.
  return AnimationCyclesList ? AnimationCyclesList->FindCycles(name) : nullptr;
}

int32_t TXAnimationController::IndexOfAnimation(std::string_view name) const {
  return gameObject_ ? gameObject_->IndexOfAnimation(name) : -1;
}

// ---------------------------------------------------------------------------
// Steps and actions

void TXAnimationController::RunState(const std::string& name) {
  // An empty name means that no state is wanted for this moment, so callers pass their OnState
  // texts without testing them.
  if (gameObject_ && !name.empty()) gameObject_->ExecuteState(name);
}

// Cycles are steps themselves, so their own action runs through here too. An action may lead back
// into this controller and stop or replace the cycles, which is why callers test their pointer
// again afterwards.
void TXAnimationController::ExecuteItemAction(TXAnimationCycleItem& step) {
  IXAnimatedObject* object = gameObject_;
  if (!object) return;
  switch (step.GetAction()) {
    case TXAnimationCycleItemAction::actAnimation:
      break;
    case TXAnimationCycleItemAction::actTrackPoint:
      object->ClearTrackPointCycles();
      object->SetTrackPointSteps(step.TrackPointMoveStep, step.TrackPointTurnStep);
      object->SetTrackPointMovementMode(step.TrackPointMode);
      object->SetTrackPointIdleCycles(step.TrackPointIdleName);
      // This action describes the movement with the step's own values and passes no preset. The
      // next case hands one over instead.
      object->ApplyTrackPointPreset(nullptr);
      break;
    case TXAnimationCycleItemAction::actTrackPointPreset:
      object->ClearTrackPointCycles();
      object->SetTrackPointSteps(step.TrackPointMoveStep, step.TrackPointTurnStep);
      object->SetTrackPointIdleCycles(step.TrackPointIdleName);
      object->RequestTrackPointPreset(step.GetTrackPointPreset());
      // The mode is fixed for a preset, and the step's TrackPointMode is not used.
      object->SetTrackPointMovementMode(TXMovementMode::mmDoTrackOnce);
      break;
    case TXAnimationCycleItemAction::actExecuteState:
      object->ExecuteState(step.ExecuteStateName);
      break;
  }
}

int32_t TXAnimationController::SeekAnimationStep(TXAnimationCycles& cycles, int32_t index) {
  // Steps exist only at 0..Count-1; an index from a stream may lie anywhere.
  for (int32_t i = index < 0 ? 0 : index; i < cycles.Count(); ++i) {
    // The count and the step are fetched anew on each pass, because the action just run may have
    // changed the list. With actions at 0 and 1 and an animation at 2, a seek from 0 runs both
    // actions and returns 2.
    TXAnimationCycleItem* step = cycles.GetItem(i);
    if (!step) break;  // an action removed steps
    if (step->GetAction() == TXAnimationCycleItemAction::actAnimation) return i;
    ExecuteItemAction(*step);
  }
  // Count is the mark for "past the end": GetItem gives null for it, and callers use that to see
  // that no animation step was left.
  return cycles.Count();
}

void TXAnimationController::SeekItem(int32_t index) {
  // Without cycles there is nothing to walk, so the index is stored as given and no action runs.
  if (!animationCycles_) {
    ItemIndex = index;
    return;
  }
  // The reference keeps the walk on the same cycles even if an action changes animationCycles_
  // meanwhile.
  TXAnimationCycles& cycles = *animationCycles_;
  ItemIndex = SeekAnimationStep(cycles, index);
}

void TXAnimationController::SeekFBItem(int32_t index) {
  if (!fbAnimationCycles_) {
    FBItemIndex = index;
    return;
  }
  TXAnimationCycles& cycles = *fbAnimationCycles_;
  FBItemIndex = SeekAnimationStep(cycles, index);
}

void TXAnimationController::StopAnimationCycles() {
  TXAnimationCycles* cycles = animationCycles_;
  // The pointer is cleared before any action runs, so an action that stops the cycles again finds
  // none and returns at once instead of recursing.
  animationCycles_ = nullptr;
  if (!cycles) return;
  const int32_t old = ItemIndex;
  ItemIndex = 0;
  if (cycles->Options.Contains(TXAnimationCyclesOption::acoSkipActions)) return;
  // Steps not yet reached still get their actions, unless acoSkipActions is set. Stopping at step
  // 1 of 4 with actions at 2 and 3 runs both, while animation steps do nothing here.
  for (int32_t i = old < 0 ? 0 : old; i < cycles->Count(); ++i)
    if (TXAnimationCycleItem* step = cycles->GetItem(i)) ExecuteItemAction(*step);
}

void TXAnimationController::StopFBAnimationCycles() {
  // The index kept by SetFBFrameAnimation is dropped even when no FB cycles are set.
  pendingFBAnimationIndex_ = -1;
  TXAnimationCycles* cycles = fbAnimationCycles_;
  // As in StopAnimationCycles, the pointer goes first so that actions cannot stop the same cycles
  // twice.
  fbAnimationCycles_ = nullptr;
  if (!cycles) return;
  const int32_t old = FBItemIndex;
  FBItemIndex = 0;
  if (cycles->Options.Contains(TXAnimationCyclesOption::acoSkipActions)) return;
  for (int32_t i = old < 0 ? 0 : old; i < cycles->Count(); ++i)
    if (TXAnimationCycleItem* step = cycles->GetItem(i)) ExecuteItemAction(*step);
}

// ---------------------------------------------------------------------------
// Switches

// The main cycles just set: their action, their first step (at random
// where asked) and its animation, or their end when they have none.
void TXAnimationController::StartMainCycles(TXAnimationCycles& cycles, TSwitch randomCycles, bool randomFrame) {
  ExecuteItemAction(cycles);
  // The cycles' own action may have stopped them, and seeking would then run steps of cycles no
  // longer wanted.
  if (!animationCycles_) return;
  if (RandomStart(randomCycles, cycles)) {
    // The draw sets the counter too, so a start can fall in the middle of a step's repetitions.
    int32_t start = cycles.PickRandomItem(ItemCounter);
    SeekItem(start);
  } else {
    // The counter names the repetition now playing, so it starts at 1 and not at 0.
    ItemCounter = 1;
    SeekItem(0);
  }
  // Seeking may have run actions, so both the pointer and the step are tested again before
  // anything plays.
  if (animationCycles_ && animationCycles_->GetItem(ItemIndex)) {
    if (gameObject_) gameObject_->SwitchToAnimationIndex(GetCurrentAnimationIndex(), randomFrame, true);
    RunState(OnStateStartCyclesReached);
  } else {
    // With action steps alone, SeekItem has already run them and left ItemIndex at Count. The stop
    // therefore finds no step after it and runs none of them twice.
    StopAnimationCycles();
  }
}

void TXAnimationController::SwitchToAnimationCycles(TXAnimationCycles* cycles, TSwitch randomCycles,
                                                    TSwitch randomFrame) {
  // Resolving comes before the comparison: a cycles list that happens to draw the cycles already
  // running leaves them undisturbed.
  if (cycles) cycles = cycles->Resolve();
  if (cycles == animationCycles_) return;
  // FB cycles end before the main ones, and both run their remaining actions before the new cycles
  // are set and run theirs.
  StopFBAnimationCycles();
  StopAnimationCycles();
  animationCycles_ = cycles;
  if (!cycles) return;
  const bool frame = RandomFrame(randomFrame, *cycles);
  // The answer is also kept in States, because main cycles that wait for a transition start later,
  // from AnimationEnd.
  States = frame ? uint8_t(States | StateRandomFrame) : uint8_t(States & ~StateRandomFrame);
  StartMainCycles(*cycles, randomCycles, frame);
}

void TXAnimationController::SwitchToAnimationCycles(std::string_view name, TSwitch randomCycles, TSwitch randomFrame) {
  SwitchToAnimationCycles(FindCycles(name), randomCycles, randomFrame);
}

void TXAnimationController::SwitchToFBAnimationCycles(TXAnimationCycles* cycles, TSwitch randomCycles,
                                                      TSwitch randomFrame) {
  if (cycles) cycles = cycles->Resolve();
  if (cycles == fbAnimationCycles_) return;
  // Only the FB cycles are replaced. The main cycles stay set at their step, and AnimationEnd
  // takes them up again when the FB cycles are over.
  StopFBAnimationCycles();
  fbAnimationCycles_ = cycles;
  if (!cycles) return;
  ExecuteItemAction(*cycles);
  if (!fbAnimationCycles_) return;
  if (RandomStart(randomCycles, *cycles)) {
    // The FB cycles draw into their own counter, so the repetition of the waiting main step is not
    // lost.
    int32_t start = cycles->PickRandomItem(FBItemCounter);
    SeekFBItem(start);
  } else {
    FBItemCounter = 1;
    SeekFBItem(0);
  }
  if (fbAnimationCycles_ && fbAnimationCycles_->GetItem(FBItemIndex)) {
    if (gameObject_)
      gameObject_->SwitchToAnimationIndex(GetCurrentFBAnimationIndex(), RandomFrame(randomFrame, *cycles), true);
    RunState(OnStateStartCyclesReached);
  } else {
    // Here too FBItemIndex is already at Count when only actions were found, so they do not run
    // again.
    StopFBAnimationCycles();
  }
}

void TXAnimationController::SwitchToFBAnimationCycles(std::string_view name, TSwitch randomCycles,
                                                      TSwitch randomFrame) {
  SwitchToFBAnimationCycles(FindCycles(name), randomCycles, randomFrame);
}

void TXAnimationController::SwitchToTreeAnimationCycles(TXAnimationCycles* cycles, TSwitch randomCycles,
                                                        TSwitch randomFrame, TSwitch randomFBCycles,
                                                        TSwitch randomFBFrame) {
  if (cycles) cycles = cycles->Resolve();
  if (cycles == animationCycles_) return;
  // The old cycles are remembered before the stop clears the pointer, since the transition is
  // looked up by their index.
  TXAnimationCycles* old = animationCycles_;
  StopFBAnimationCycles();
  StopAnimationCycles();
  animationCycles_ = cycles;
  if (!cycles) return;

  // The transition from the old cycles, when their list defines one (an
  // index of another list would name unrelated cycles).
  TXAnimationCycles* transition = nullptr;
  // Equal indexes are excluded because GetTransition would return the cycles themselves, which
  // would then play as their own transition.
  if (old && old->GetIndex() != cycles->GetIndex() && cycles->GetList() && old->GetList() == cycles->GetList())
    transition = cycles->GetList()->GetTransition(old->GetIndex(), cycles->GetIndex());
  // A transition may itself be a cycles list, so one of its entries is drawn here. A failed draw
  // counts as no transition.
  fbAnimationCycles_ = transition ? transition->Resolve() : nullptr;

  const bool frame = RandomFrame(randomFrame, *cycles);
  // AnimationEnd reads this bit when the transition is over and the main cycles begin.
  States = frame ? uint8_t(States | StateRandomFrame) : uint8_t(States & ~StateRandomFrame);

  if (TXAnimationCycles* fb = fbAnimationCycles_) {
    ExecuteItemAction(*fb);
    if (fbAnimationCycles_) {
      if (RandomStart(randomFBCycles, *fb)) {
        int32_t start = fb->PickRandomItem(FBItemCounter);
        SeekFBItem(start);
      } else {
        FBItemCounter = 1;
        SeekFBItem(0);
      }
      if (fbAnimationCycles_ && fbAnimationCycles_->GetItem(FBItemIndex)) {
        // The main cycles wait for the transition: place them, run nothing.
        if (RandomStart(randomCycles, *cycles)) {
          // The index is stored without SeekItem, so no action step runs yet. AnimationEnd seeks
          // from this place once the transition has ended.
          ItemIndex = cycles->PickRandomItem(ItemCounter);
        } else {
          ItemIndex = 0;
          ItemCounter = 1;
        }
        if (gameObject_)
          gameObject_->SwitchToAnimationIndex(GetCurrentFBAnimationIndex(), RandomFrame(randomFBFrame, *fb), true);
        RunState(OnStateStartCyclesReached);
        return;
      }
      // Transitions without an animation step stay set, past their end,
      // and the main cycles start at once.
    }
  }

  // Reached without a transition, or with one that has no animation step to wait for.
  StartMainCycles(*cycles, randomCycles, frame);
}

void TXAnimationController::SwitchToTreeAnimationCycles(std::string_view name, TSwitch randomCycles,
                                                        TSwitch randomFrame, TSwitch randomFBCycles,
                                                        TSwitch randomFBFrame) {
  SwitchToTreeAnimationCycles(FindCycles(name), randomCycles, randomFrame, randomFBCycles, randomFBFrame);
}

void TXAnimationController::SwitchToFrameAnimation(int32_t index, bool randomFrame, bool blend) {
  // Both kinds of cycles end first, as the next animation end would otherwise replace this single
  // animation with their step.
  StopFBAnimationCycles();
  StopAnimationCycles();
  if (gameObject_) gameObject_->SwitchToAnimationIndex(index, randomFrame, blend);
}

void TXAnimationController::SwitchToFrameAnimation(std::string_view name, bool randomFrame, bool blend) {
  SwitchToFrameAnimation(IndexOfAnimation(name), randomFrame, blend);
}

void TXAnimationController::SetFrameAnimation(int32_t index, bool randomFrame, bool blend) {
  // The cycles stay set, unlike in SwitchToFrameAnimation, so the next step of an enabled
  // controller can bring their animation back.
  if (gameObject_) gameObject_->SwitchToAnimationIndex(index, randomFrame, blend);
}

void TXAnimationController::SetFrameAnimation(std::string_view name, bool randomFrame, bool blend) {
  SetFrameAnimation(IndexOfAnimation(name), randomFrame, blend);
}

void TXAnimationController::SetFBFrameAnimation(std::string_view name) {
  // Only the index is kept and no animation starts here. It is -1 without a game object, and
  // stopping the FB cycles resets it.
  pendingFBAnimationIndex_ = IndexOfAnimation(name);
}

// ---------------------------------------------------------------------------
// The step at each animation end

void TXAnimationController::DoAnimationEnd(TObject* sender) {
  // The event can replace the normal step by setting handled. Left at false, the controller steps
  // as if there were no event.
  bool handled = false;
  if (onAnimationEnd_) onAnimationEnd_(sender, handled);
  if (!handled) AnimationEnd();
}

void TXAnimationController::AnimationEnd() {
  // A disabled controller keeps its place: no counter moves and no action runs until it is enabled
  // again with a mode other than none.
  if (!GetEnabled() || mode_ == TXAnimationCyclesMode::acmNone) return;

  if (fbAnimationCycles_) {
    if (TXAnimationCycleItem* step = fbAnimationCycles_->GetItem(FBItemIndex)) {
      CountRepetition(FBItemCounter);
      // With NumberCycle 2 the counter goes from 1 to 2 at the first end and the step repeats. At
      // the second end it is 3, 2 < 3 holds, and the next step follows. A value of 0 or 1 plays
      // once.
      if (step->GetNumberCycle() < FBItemCounter) {
        FBItemCounter = 1;
        SeekFBItem(FBItemIndex + 1);
      }
    }
    if (!fbAnimationCycles_) return;  // an action stopped them
    // An index still inside the steps means that the transition goes on, and the main cycles are
    // left alone.
    if (FBItemIndex <= fbAnimationCycles_->Count() - 1) {
      if (gameObject_) gameObject_->SwitchToAnimationIndex(GetCurrentFBAnimationIndex(), false, false);
      return;
    }
    // The transition is over: the main cycles go on from where they wait.
    StopFBAnimationCycles();
    // The state runs after the FB cycles are cleared and before animationCycles_ is read, so main
    // cycles changed by the state are the ones that continue.
    RunState(OnStateFBEndCyclesReached);
    if (TXAnimationCycles* cycles = animationCycles_) {
      // A tree switch that waits for its transition does not run this action, so it is due now,
      // before the main cycles' first step.
      ExecuteItemAction(*cycles);
      if (animationCycles_) {
        // Seeking from the stored index runs action steps standing there and moves on to an
        // animation step. The counter is untouched, so a randomly drawn repetition still holds.
        SeekItem(ItemIndex);
        if (animationCycles_ && animationCycles_->GetItem(ItemIndex)) {
          if (gameObject_)
            gameObject_->SwitchToAnimationIndex(GetCurrentAnimationIndex(), States & StateRandomFrame, false);
        } else {
          StopAnimationCycles();
        }
      }
    }
    if (gameObject_) gameObject_->PushProxyFramesToActor();
    return;
  }

  if (!animationCycles_) return;
  // The step that just ended is remembered, because seeking may move ItemIndex to Count.
  const int32_t saved = ItemIndex;
  // An index past the end gives no step. Nothing is counted then, and the end handling below takes
  // over.
  if (TXAnimationCycleItem* step = animationCycles_->GetItem(ItemIndex)) {
    CountRepetition(ItemCounter);
    if (step->GetNumberCycle() < ItemCounter) {
      ItemCounter = 1;
      SeekItem(ItemIndex + 1);
    }
  }
  if (!animationCycles_) return;  // an action stopped them
  if (ItemIndex > animationCycles_->Count() - 1) {
    RunState(OnStateEndCyclesReached);
    if (mode_ == TXAnimationCyclesMode::acmPlayOnce) {
      // Mode none makes further calls of AnimationEnd return at once, so the end state does not
      // run again.
      SetMode(TXAnimationCyclesMode::acmNone);
      // ItemIndex goes back from the end mark to the last step played. With three steps it has
      // become 3 and returns to 2, so the queries still name an animation.
      ItemIndex = saved;
      if (gameObject_) gameObject_->RestOnEndFrame();
      return;
    }
    // Looping begins again at the front, and action steps before the first animation run once more
    // in each round.
    SeekItem(0);
    // No animation step left to start again (an action removed them):
    // stop, as a switch to such cycles does.
    if (!animationCycles_ || !animationCycles_->GetItem(ItemIndex)) {
      StopAnimationCycles();
      return;
    }
  }
  const int32_t index = GetCurrentAnimationIndex();
  // The object loops its animation by itself, so a mere repetition needs no switch. A different
  // index also occurs after SetFrameAnimation, and the switch then restores the step's animation.
  if (gameObject_ && index != gameObject_->GetPlayingAnimationIndex())
    gameObject_->SwitchToAnimationIndex(index, false, false);
  // A step change leaves the counter at 1, while a repetition counted from 1 gives 2. This tells a
  // new round from step 0 being repeated.
  if (ItemCounter == 1 && ItemIndex == 0) RunState(OnStateStartCyclesReached);
}

// ---------------------------------------------------------------------------
// Copies and the record

void TXAnimationController::Assign(const TXAnimationController* source) {
  // Cycles and their list are shared by pointer, not copied. The game object and the event stay
  // this controller's own; no action runs and no animation is switched, so the object notices
  // nothing until the next step.
  if (!source || source == this) return;
  States = source->States;
  AnimationCyclesList = source->AnimationCyclesList;
  animationCycles_ = source->animationCycles_;
  ItemIndex = source->ItemIndex;
  ItemCounter = source->ItemCounter;
  mode_ = source->mode_;
  OnStateEndCyclesReached = source->OnStateEndCyclesReached;
  OnStateStartCyclesReached = source->OnStateStartCyclesReached;
  fbAnimationCycles_ = source->fbAnimationCycles_;
  FBItemIndex = source->FBItemIndex;
  FBItemCounter = source->FBItemCounter;
  OnStateFBEndCyclesReached = source->OnStateFBEndCyclesReached;
}

void TXAnimationController::WriteToStream(TStream* stream) const {
  if (!stream) return;
  // Cycles are stored by name, since a pointer means nothing to a later reader. The reader needs a
  // list that holds the same names.
  const std::string name = GetAnimationCyclesName();
  StreamWriteString(stream, name);
  stream->WriteValue<int32_t>(ItemIndex);
  stream->WriteValue<int32_t>(ItemCounter);
  // The name is stored twice, and ReadFromStream takes the same order. A field added or moved must
  // change in both methods.
  StreamWriteString(stream, name);
  stream->WriteValue<uint8_t>(States);
  stream->WriteValue<uint8_t>(uint8_t(mode_));
  StreamWriteString(stream, OnStateEndCyclesReached);
  StreamWriteString(stream, OnStateStartCyclesReached);
  StreamWriteString(stream, GetFBAnimationCyclesName());
  stream->WriteValue<int32_t>(FBItemIndex);
  stream->WriteValue<int32_t>(FBItemCounter);
  StreamWriteString(stream, OnStateFBEndCyclesReached);
  // These eight bytes close the record and match the reserved buffer in the reader.
  StreamWriteZeros(*stream, 8);
}

void TXAnimationController::ReadFromStream(TStream* stream) {
  if (!stream) return;
  // The whole record first: a bad one changes nothing.
  TStream& s = *stream;
  const std::string name = ReadRecordText(s);
  const auto itemIndex = s.ReadValue<int32_t>();
  const auto itemCounter = s.ReadValue<int32_t>();
  // Read only to move past it; the first copy is the one used.
  ReadRecordText(s);  // the name again
  const auto states = s.ReadValue<uint8_t>();
  const auto mode = s.ReadValue<uint8_t>();
  // The byte is checked before it becomes an enum value, so values above acmLoop never reach
  // mode_.
  if (mode > uint8_t(TXAnimationCyclesMode::acmLoop))
    throw EReadError(Format("Animation controller record with mode byte %d", int(mode)));
  std::string onEnd = ReadRecordText(s);
  std::string onStart = ReadRecordText(s);
  const std::string fbName = ReadRecordText(s);
  const auto fbItemIndex = s.ReadValue<int32_t>();
  const auto fbItemCounter = s.ReadValue<int32_t>();
  std::string onFBEnd = ReadRecordText(s);
  uint8_t reserved[8];
  // The reserved bytes are not used, but reading them leaves the stream at the end of the record
  // and shows that it is complete.
  s.ReadBuffer(reserved, sizeof reserved);

  // The main cycles restart with the states and names held until now; the
  // FB cycles with those of the record.
  if (AnimationCyclesList) SwitchToAnimationCycles(name, TSwitch::acsaDefault, TSwitch::acsaDefault);
  // The switch has just set its own start position, so the stored one must be written after it.
  // The index is taken unchecked, as seeking and GetItem bound it later.
  ItemIndex = itemIndex;
  ItemCounter = itemCounter;
  States = states;
  mode_ = TXAnimationCyclesMode(mode);
  OnStateEndCyclesReached = std::move(onEnd);
  OnStateStartCyclesReached = std::move(onStart);
  // This has to follow the main switch, which stops FB cycles whenever it changes the main ones.
  if (AnimationCyclesList) SwitchToFBAnimationCycles(fbName, TSwitch::acsaDefault, TSwitch::acsaDefault);
  // Again the stored position replaces the one chosen by the switch.
  FBItemIndex = fbItemIndex;
  FBItemCounter = fbItemCounter;
  OnStateFBEndCyclesReached = std::move(onFBEnd);
}

}  // namespace engine
