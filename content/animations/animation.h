// Animation cycles and the animation controller.
//
// A game object plays animation cycles: named sequences of steps such as
// "play Walk three times, then Idle once", in which a step may also set up
// the object's track point, apply a movement preset or run a state. The
// cycles of one kind of object come from a cycles file; the animations
// library file lists the cycles files of the game. Besides named cycles a
// file may define transitions, played when an object switches from one
// named cycles to another (its "From" and "Name"), and cycles lists, which
// stand for a random choice among other cycles. Each game object owns one
// TXAnimationController that plays the cycles on the object.
//
// Sections:
//   random draws           AnimationRandom and its key
//   IXAnimatedObject       the game object as the controller sees it
//   TXAnimationCycleItem   one step
//   TXAnimationCycles      named cycles, transitions and cycles lists
//   TXAnimationCyclesList  the cycles of one cycles file
//   TXAnimationsLibrary    the cycles lists of the animations library file
//   TXAnimationController  the player of one game object
//
// Ownership: the library owns its lists, a list owns its cycles (named and
// transitions), a cycles owns its steps. Controllers and game objects only
// refer to them, so the library is reloaded only while no object refers
// to its lists. Step indexes cached in shared steps and presets hold for
// the actor that first answered them.
//
// Cycles file: a tree document of which the first section is read; every
// child of it is one cycles with the keys "From", "Name", "CyclesList"
// (Boolean), "Options" (Boolean children named by TXAnimationCyclesOption;
// each present one sets or clears its bit), "global" (the cycles' own step,
// run when they start) and "items" (one child per step). Step keys:
// "Action" (a TXAnimationCycleItemAction name; unknown: actAnimation),
// "AnimationName", "NumberCycle" (absent: 0), "TrackPointMoveStep",
// "TrackPointTurnStep", "TrackPointIdleName", "TrackPointPreset" (a preset
// name), "TrackPointMode" (a TXMovementMode name; unknown: mmNone),
// "ExecuteStateName"; an absent key gives 0, empty or the first value.
// A cycles list ignores "Options" and "global", and its steps name other
// cycles of the same file. A later node with the same names replaces the
// earlier one.
//
// Animations library file: one section per cycles list with the keys
// "Name" and "FileName".
//
// Controller record (little-endian; a text is an int32 byte count and the
// bytes): main cycles name, ItemIndex, ItemCounter, the main cycles name
// again, States (byte), Mode (byte), OnStateEndCyclesReached,
// OnStateStartCyclesReached, FB cycles name, FBItemIndex, FBItemCounter,
// OnStateFBEndCyclesReached, 8 zero bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "content/properties/collisionmask.h"

namespace engine {

class TKRTParserStruct;
class TXAnimationCycles;
class TXAnimationCyclesList;
class TXAnimationsLibrary;
class TXTrackPointLibrary;
class TXTrackPointPreset;

// ---------------------------------------------------------------------------
// Random draws

// The generator of the animation choices (weighted starts, cycles lists,
// random frame offsets). The record manager sets its key before it steps
// each recorded object, so that the choices repeat in replays and on LAN
// peers; nothing else may draw from it.
class TXAnimationRandom {
 public:
  // key := (key x 9301 + 49297) mod 233280; gives key / 233280, in [0, 1).
  float Next();
  // Next() x 0.5.
  float NextHalf() { return Next() * 0.5f; }
  // Next() x n rounded to the nearest integer, halves to even.
  int32_t NextInt(int32_t n);
  int32_t GetKey() const { return key_; }
  // Keeps value mod 233280 in 0..233279 (a negative remainder counts up by
  // 233280, so draws never turn negative); gives value div 233280.
  int32_t SetKey(int32_t value);

 private:
  int32_t key_ = 0;
};

// The program's one generator, owned here.
TXAnimationRandom& AnimationRandomGenerator();
inline float AnimationRandom() { return AnimationRandomGenerator().Next(); }
inline float AnimationRandomHalf() { return AnimationRandomGenerator().NextHalf(); }
inline int32_t AnimationRandomInt(int32_t n) { return AnimationRandomGenerator().NextInt(n); }
inline int32_t SetAnimationRandomKey(int32_t value) { return AnimationRandomGenerator().SetKey(value); }
inline int32_t GetAnimationRandomKey() { return AnimationRandomGenerator().GetKey(); }

// ---------------------------------------------------------------------------
// IXAnimatedObject

// What the controller and the movement presets use of a game object: the
// frame animations of its actor, its states and its track point. The game
// object implements it and outlives its controller's use of it.
class IXAnimatedObject {
 public:
  // The index of name among the frame animations of the object's shared
  // actor (ASCII case ignored); -1 without actor or for an unknown name.
  virtual int32_t IndexOfAnimation(std::string_view name) const = 0;
  // Starts frame animation index on the object's actor proxy. With blend
  // the proxy first deals with its blend; with randomFrame the start moves
  // by AnimationRandomHalf of the animation's range. Indexes cached in
  // shared steps may come from another actor: an index outside the actor's
  // animations counts as none.
  virtual void SwitchToAnimationIndex(int32_t index, bool randomFrame, bool blend) = 0;
  // The frame animation the actor proxy plays; -1 for none.
  virtual int32_t GetPlayingAnimationIndex() const = 0;
  virtual void SetAnimationMode(TActorAnimationMode mode) = 0;
  // The proxy's current frame becomes its end frame, and the proxy's frames
  // and mode pass to its shared actor.
  virtual void RestOnEndFrame() = 0;
  // When the proxy is its shared actor's current proxy, the actor takes the
  // proxy's start, end and current frames and their blend frames.
  virtual void PushProxyFramesToActor() = 0;
  // The handler the object calls each time its frame animation reaches the
  // end frame (after its own end-frame state), with itself as sender; an
  // empty function removes it.
  virtual void SetOnEndFrameReachedHandler(std::function<void(TObject* sender)> handler) = 0;
  // Makes the named state current; it runs when the object's state machine
  // is active and progressing.
  virtual void ExecuteState(const std::string& name) = 0;

  // The object's track point.
  // Clears the names of the cycles it plays while moving and while idle.
  virtual void ClearTrackPointCycles() = 0;
  virtual void SetTrackPointSteps(float moveStep, float turnStep) = 0;
  virtual void SetTrackPointIdleCycles(const std::string& name) = 0;
  virtual void SetTrackPointMovementMode(TXMovementMode mode) = 0;
  // Makes preset current at once; nullptr drops the current one.
  virtual void ApplyTrackPointPreset(TXTrackPointPreset* preset) = 0;
  // Asks for preset: applied at once, or after the movement the track point
  // is making with a preset.
  virtual void RequestTrackPointPreset(TXTrackPointPreset* preset) = 0;

 protected:
  ~IXAnimatedObject() = default;
};

// ---------------------------------------------------------------------------
// TXAnimationCycleItem

// What a step does: play a frame animation, set up the track point, apply a
// movement preset, or run a state.
enum class TXAnimationCycleItemAction : uint8_t { actAnimation, actTrackPoint, actTrackPointPreset, actExecuteState };
ENGINE_ENUM_NAMES(TXAnimationCycleItemAction, 4, "actAnimation", "actTrackPoint", "actTrackPointPreset",
                  "actExecuteState")

// acoSkipActions: cycles stopped before their end skip the action steps
// still ahead. acoRandomCycle, acoRandomFrame: a switch with the default
// choice starts at a random step, at a random frame. acoSmoothAnimation is
// stored and decides nothing.
enum class TXAnimationCyclesOption : uint8_t { acoSkipActions, acoRandomCycle, acoRandomFrame, acoSmoothAnimation };
ENGINE_ENUM_NAMES(TXAnimationCyclesOption, 4, "acoSkipActions", "acoRandomCycle", "acoRandomFrame",
                  "acoSmoothAnimation")
using TXAnimationCyclesOptions = TXOptionSet<TXAnimationCyclesOption>;

class TXAnimationCycleItem {
 public:
  // NumberCycle 1; with an owner the name "AnimationCycle<n>", n the
  // owner's step count.
  explicit TXAnimationCycleItem(TXAnimationCycles* ownerCycles = nullptr);
  virtual ~TXAnimationCycleItem();
  TXAnimationCycleItem(const TXAnimationCycleItem&) = delete;
  TXAnimationCycleItem& operator=(const TXAnimationCycleItem&) = delete;

  // The cycles holding this step; nullptr for a cycles itself.
  TXAnimationCycles* GetOwnerCycles() const { return ownerCycles_; }

  // A frame animation; inside a cycles list another cycles' name; for a
  // cycles its display name. Setting it makes AnimationIndex -1.
  const std::string& GetAnimationName() const { return animationName_; }
  void SetAnimationName(const std::string& name);
  // Plays of the step before the next one (0 and 1 both play once).
  // Setting it makes the owner's total stale.
  int32_t GetNumberCycle() const { return numberCycle_; }
  void SetNumberCycle(int32_t value);
  // Setting it makes AnimationIndex and the owner's total stale; a step of
  // a cycles list keeps actAnimation whatever is given.
  TXAnimationCycleItemAction GetAction() const { return action_; }
  void SetAction(TXAnimationCycleItemAction value);
  // Setting it drops the cached preset.
  const std::string& GetTrackPointPresetName() const { return trackPointPresetName_; }
  void SetTrackPointPresetName(const std::string& name);

  // Index of AnimationName among the first asking actor's animations; -1:
  // not looked up yet. Shared by every object playing the step.
  int32_t AnimationIndex = -1;
  float TrackPointMoveStep = 0;
  float TrackPointTurnStep = 0;
  std::string TrackPointIdleName;  // the cycles the track point plays when idle
  TXMovementMode TrackPointMode = TXMovementMode::mmNone;
  std::string ExecuteStateName;  // the state actExecuteState runs

  // The preset named by TrackPointPresetName in the track-point library of
  // the step's animations library; found on first use and kept. nullptr
  // when there is none (looked up again next time).
  TXTrackPointPreset* GetTrackPointPreset();

  // Copies name, NumberCycle, AnimationIndex, action, steps, idle name,
  // mode and state name (not the preset); the owner's total becomes stale.
  // Nothing for nullptr.
  virtual void Assign(const TXAnimationCycleItem* source);
  // Reads the step keys; an absent key gives its default. Nothing for
  // nullptr.
  void LoadFromNode(const TKRTParserStruct* node);

 protected:
  // The list through which the step reaches its library.
  virtual TXAnimationCyclesList* GetCyclesList() const;

 private:
  void InvalidateOwnerTotal();

  TXAnimationCycles* ownerCycles_;  // not owned: the cycles that owns this step
  std::string animationName_;
  int32_t numberCycle_ = 1;
  TXAnimationCycleItemAction action_ = TXAnimationCycleItemAction::actAnimation;
  std::string trackPointPresetName_;
  TXTrackPointPreset* trackPointPreset_ = nullptr;  // not owned: a preset of the track-point library
};

// ---------------------------------------------------------------------------
// TXAnimationCycles

// The inherited step fields are the cycles' global action, run when they
// start.
class TXAnimationCycles : public TXAnimationCycleItem {
 public:
  // Options {acoSkipActions, acoSmoothAnimation}.
  explicit TXAnimationCycles(TXAnimationCyclesList* list = nullptr);
  ~TXAnimationCycles() override;

  // The cycles name; for a transition the cycles switched to.
  const std::string& GetName() const { return name_; }
  // For a transition the cycles switched from; for named cycles the Name.
  const std::string& GetFrom() const { return from_; }
  // Stores both; the display name (AnimationName) is Name when they are
  // equal ignoring case, else From + "<->" + Name.
  void SetNames(const std::string& from, const std::string& name);
  // Renames through the list (the column of this cycles); without a list
  // SetNames (name, name).
  void SetName(const std::string& name);

  // The column in the list (for named cycles also the row).
  int32_t GetIndex() const { return index_; }
  TXAnimationCyclesList* GetList() const { return list_; }
  TXAnimationCyclesOptions Options;
  bool IsCyclesList() const { return cyclesList_; }
  void SetCyclesList(bool value) { cyclesList_ = value; }

  // Options {acoSkipActions}, action actAnimation, no steps.
  void Clear();
  int Count() const { return int(items_.size()); }
  // nullptr outside 0..Count-1.
  TXAnimationCycleItem* GetItem(int index) const;
  // A new step inserted at index when 0 <= index <= Count, else appended.
  TXAnimationCycleItem* AddItem(int index);
  // The sum of NumberCycle over the actAnimation steps, kept until a step
  // changes.
  int32_t TotalCycles();
  // A weighted random start: the step at which a draw of 1..TotalCycles+1
  // falls when each animation step weighs its NumberCycle, and in counter
  // the repetition (1-based) the draw falls on. A draw past the total, or
  // cycles without animation steps, give step 0 and counter 1.
  int32_t PickRandomItem(int32_t& counter);
  // What these cycles stand for: themselves, or for a cycles list one of
  // its steps chosen uniformly and looked up by name in the list, resolved
  // again when it is a list too. nullptr for an unknown name or a list
  // without steps; lists that lead back to themselves give nullptr after
  // as many choices as the list has cycles.
  TXAnimationCycles* Resolve();

  // Clear, then the cycles keys of node; nothing more for nullptr.
  void LoadFromNode(const TKRTParserStruct* node);

 protected:
  TXAnimationCyclesList* GetCyclesList() const override { return list_; }

 private:
  friend class TXAnimationCycleItem;
  friend class TXAnimationCyclesList;

  std::string name_;
  std::string from_;
  int32_t totalCycles_ = -1;  // -1: to be summed again
  int32_t index_ = 0;
  TXAnimationCyclesList* list_;                               // not owned: the list that owns these cycles
  std::vector<std::unique_ptr<TXAnimationCycleItem>> items_;  // owned
  bool cyclesList_ = false;
};

// ---------------------------------------------------------------------------
// TXAnimationCyclesList

// The named cycles of a file, each at an index, and the transitions between
// them, each at (from index, to index). Transitions are held only where
// one is defined.
class TXAnimationCyclesList {
 public:
  explicit TXAnimationCyclesList(TXAnimationsLibrary* library = nullptr);
  ~TXAnimationCyclesList();
  TXAnimationCyclesList(const TXAnimationCyclesList&) = delete;
  TXAnimationCyclesList& operator=(const TXAnimationCyclesList&) = delete;

  std::string FileName;  // the file given to LoadFromFile last
  std::string ListName;  // its name in the library
  TXAnimationsLibrary* GetLibrary() const { return library_; }

  // Frees every cycles.
  void Clear();
  // The number of named cycles.
  int Count() const { return int(cycles_.size()); }
  // The named cycles at index; nullptr out of range.
  TXAnimationCycles* GetCycles(int index) const;
  // The transition from one named cycles to another; for equal indexes the
  // named cycles. nullptr when an index is out of range or none is defined.
  TXAnimationCycles* GetTransition(int fromIndex, int toIndex) const;
  // The lowest index among named cycles of that name (ASCII case ignored);
  // -1 for an empty name or no match.
  int IndexOfCycles(std::string_view name) const;
  TXAnimationCycles* FindCycles(std::string_view name) const { return GetCycles(IndexOfCycles(name)); }
  // A new named cycles at index Count, named "Name<index>".
  TXAnimationCycles* AddCycles();
  // For an empty From or one equal to Name (case ignored) the named cycles
  // of that name; else the transition From -> Name. What is missing is
  // created: named cycles without steps, an empty transition.
  TXAnimationCycles* GetOrAddCycles(const std::string& from, const std::string& name);
  // Renames the named cycles at index (nothing out of range): it and the
  // transitions leaving it take From := name, the transitions reaching it
  // take Name := name.
  void RenameCycles(int index, const std::string& name);

  // Clear, then one cycles per child of node: GetOrAddCycles for its
  // "From" and "Name", loaded from the child. Nothing for nullptr (the
  // list is kept).
  void LoadFromNode(const TKRTParserStruct* node);
  // Stores the name and loads the file's first section; a missing file or
  // one without sections leaves the list as it is.
  void LoadFromFile(const std::string& fileName);

 private:
  static uint64_t TransitionKey(int fromIndex, int toIndex) {
    return uint64_t(uint32_t(fromIndex)) << 32 | uint32_t(toIndex);
  }
  void IndexInsert(const std::string& name, int index);
  void IndexErase(const std::string& name, int index);

  TXAnimationsLibrary* library_;                            // not owned: the library that owns this list
  std::vector<std::unique_ptr<TXAnimationCycles>> cycles_;  // owned: the named cycles by index
  std::unordered_map<uint64_t, std::unique_ptr<TXAnimationCycles>> transitions_;  // owned
  std::vector<int32_t> transitionLinks_;  // per index: the transitions leaving or reaching it
  // Folded name and index of every named cycles, sorted by name, then index.
  std::set<std::pair<std::string, int32_t>> nameIndex_;
};

// ---------------------------------------------------------------------------
// TXAnimationsLibrary

class TXAnimationsLibrary {
 public:
  TXAnimationsLibrary();
  virtual ~TXAnimationsLibrary();
  TXAnimationsLibrary(const TXAnimationsLibrary&) = delete;
  TXAnimationsLibrary& operator=(const TXAnimationsLibrary&) = delete;

  std::string FileName;  // the library file, relative to the program folder
  // Never loaded, so empty: the list of objects that name none or an
  // unknown one. Owned.
  TXAnimationCyclesList* GetDefaultList() const { return defaultList_.get(); }
  // Set by the resource configuration; not owned.
  TXTrackPointLibrary* TrackPointLibrary = nullptr;

  // Frees the named lists and clears the default list.
  void Clear();
  int Count() const { return int(lists_.size()); }
  // nullptr out of range.
  TXAnimationCyclesList* GetList(int index) const;
  // The last list of that name (ASCII case ignored); -1 when none.
  int IndexOfList(std::string_view name) const;
  TXAnimationCyclesList* FindList(std::string_view name) const { return GetList(IndexOfList(name)); }
  TXAnimationCyclesList* AddList(const std::string& name);
  // Clear, then one list per section of the file, each loaded from the
  // cycles file the section names (relative to the current folder).
  void LoadFromFile(const std::string& fileName);

 private:
  std::vector<std::unique_ptr<TXAnimationCyclesList>> lists_;  // owned
  std::unique_ptr<TXAnimationCyclesList> defaultList_;         // owned
};

// ---------------------------------------------------------------------------
// TXAnimationController

// Plays the main cycles of one game object and, before them, FB cycles
// (the transition of a tree switch). Each end of a frame animation counts a
// repetition of the current step, moves on to the next animation step,
// runs the action steps passed on the way, and at the end of the cycles
// stops (acmPlayOnce) or starts them again (acmLoop). Three state names
// run at the start and end of the main cycles and at the end of the FB
// cycles.
class TXAnimationController : public TObject {
 public:
  ENGINE_CLASS(TXAnimationController)
  // Bits of States.
  static constexpr uint8_t StateEnabled = 1;      // animation ends step the cycles
  static constexpr uint8_t StateRandomFrame = 2;  // main animations after an FB run start at a random frame

  TXAnimationController();
  // Takes its handler off the game object.
  ~TXAnimationController() override;
  TXAnimationController(const TXAnimationController&) = delete;
  TXAnimationController& operator=(const TXAnimationController&) = delete;

  // Any bit may be set by scripts; only the two above mean something.
  uint8_t States = 0;
  // Where cycles names are looked up; not owned.
  TXAnimationCyclesList* AnimationCyclesList = nullptr;
  int32_t ItemIndex = 0;    // the main step; Count when past the end
  int32_t ItemCounter = 0;  // its repetition, 1-based
  std::string OnStateEndCyclesReached;
  std::string OnStateStartCyclesReached;
  int32_t FBItemIndex = 0;
  int32_t FBItemCounter = 0;
  std::string OnStateFBEndCyclesReached;

  bool GetEnabled() const { return States & StateEnabled; }
  void SetEnabled(bool value);

  IXAnimatedObject* GetGameObject() const { return gameObject_; }
  // Takes the handler off the previous object and installs it on object.
  void SetGameObject(IXAnimatedObject* object);
  // The event asked at each animation end before the controller steps; a
  // handler that sets handled keeps it from stepping. An empty function
  // lets the controller step directly.
  using TAnimationEndEvent = std::function<void(TObject* sender, bool& handled)>;
  void SetOnAnimationEnd(TAnimationEndEvent handler);

  TXAnimationCyclesMode GetMode() const { return mode_; }
  // Stores mode; the object's animation mode becomes aamNone for acmNone,
  // else aamLoop: each animation loops and the controller moves on.
  void SetMode(TXAnimationCyclesMode mode);

  TXAnimationCycles* GetAnimationCycles() const { return animationCycles_; }
  TXAnimationCycles* GetFBAnimationCycles() const { return fbAnimationCycles_; }
  // The Name of the main or FB cycles; empty when none.
  std::string GetAnimationCyclesName() const;
  std::string GetFBAnimationCyclesName() const;
  // The FB cycles and their place while they are set, else the main ones.
  TXAnimationCycles* GetActiveCycles() const;
  int32_t GetActiveItemIndex() const;
  int32_t GetActiveItemCounter() const;
  // The current main or FB step's animation index, looked up in the
  // object's actor and stored in the step while it is -1; -1 without step.
  int32_t GetCurrentAnimationIndex();
  int32_t GetCurrentFBAnimationIndex();
  // The FB animation set by SetFBFrameAnimation; -1 when none. Every switch
  // stops the FB cycles first, which drops it.
  int32_t GetPendingFBAnimationIndex() const { return pendingFBAnimationIndex_; }

  // The switches. Each choice says where the cycles start (randomCycles:
  // the first step, a weighted random one, or as the cycles' acoRandomCycle
  // says) and whether the animation starts at a random frame (likewise with
  // acoRandomFrame). Names are looked up in AnimationCyclesList; an unknown
  // name stops the cycles concerned.
  //
  // The main cycles: the FB and main cycles stop, then the new ones start.
  // Nothing at all when they already play.
  void SwitchToAnimationCycles(TXAnimationCycles* cycles, TXAnimationControllerSwitchAnimation randomCycles,
                               TXAnimationControllerSwitchAnimation randomFrame);
  void SwitchToAnimationCycles(std::string_view name, TXAnimationControllerSwitchAnimation randomCycles,
                               TXAnimationControllerSwitchAnimation randomFrame);
  // FB cycles before the main ones, which stay.
  void SwitchToFBAnimationCycles(TXAnimationCycles* cycles, TXAnimationControllerSwitchAnimation randomCycles,
                                 TXAnimationControllerSwitchAnimation randomFrame);
  void SwitchToFBAnimationCycles(std::string_view name, TXAnimationControllerSwitchAnimation randomCycles,
                                 TXAnimationControllerSwitchAnimation randomFrame);
  // New main cycles, with the transition from the old ones (when the list
  // defines one) played first as FB cycles.
  void SwitchToTreeAnimationCycles(TXAnimationCycles* cycles, TXAnimationControllerSwitchAnimation randomCycles,
                                   TXAnimationControllerSwitchAnimation randomFrame,
                                   TXAnimationControllerSwitchAnimation randomFBCycles,
                                   TXAnimationControllerSwitchAnimation randomFBFrame);
  void SwitchToTreeAnimationCycles(std::string_view name, TXAnimationControllerSwitchAnimation randomCycles,
                                   TXAnimationControllerSwitchAnimation randomFrame,
                                   TXAnimationControllerSwitchAnimation randomFBCycles,
                                   TXAnimationControllerSwitchAnimation randomFBFrame);
  // Stops the FB and main cycles and starts the frame animation (by name:
  // its index in the object's actor, -1 when unknown).
  void SwitchToFrameAnimation(int32_t index, bool randomFrame, bool blend);
  void SwitchToFrameAnimation(std::string_view name, bool randomFrame, bool blend);
  // Starts the frame animation and leaves the cycles as they are.
  void SetFrameAnimation(int32_t index, bool randomFrame, bool blend);
  void SetFrameAnimation(std::string_view name, bool randomFrame, bool blend);
  void SetFBFrameAnimation(int32_t index) { pendingFBAnimationIndex_ = index; }
  void SetFBFrameAnimation(std::string_view name);

  // Clears the main cycles; unless they have acoSkipActions, the action
  // steps from the current one to the last run. The counter stays.
  void StopAnimationCycles();
  // The same for the FB cycles; the pending FB animation is dropped first.
  void StopFBAnimationCycles();

  // Asks OnAnimationEnd, then steps unless it was handled.
  void DoAnimationEnd(TObject* sender);
  // The step at each end of a frame animation; nothing unless enabled and
  // the mode is not acmNone.
  void AnimationEnd();

  // Copies the playing state (not the object, the event or the pending FB
  // animation). Nothing for nullptr.
  void Assign(const TXAnimationController* source);
  void WriteToStream(TStream* stream) const;
  // Reads a whole record, then restarts the cycles it names through the
  // switches and takes its places, states, mode and names. A truncated
  // record or a Mode byte above acmLoop raises EReadError and changes
  // nothing. Nothing for nullptr.
  void ReadFromStream(TStream* stream);

 private:
  void ExecuteItemAction(TXAnimationCycleItem& step);
  void SeekItem(int32_t index);
  void SeekFBItem(int32_t index);
  void StartMainCycles(TXAnimationCycles& cycles, TXAnimationControllerSwitchAnimation randomCycles, bool randomFrame);
  // The step the walk ends on (an animation step) or past the end, running
  // the action steps passed on the way.
  int32_t SeekAnimationStep(TXAnimationCycles& cycles, int32_t index);
  void RunState(const std::string& name);
  TXAnimationCycles* FindCycles(std::string_view name) const;
  int32_t IndexOfAnimation(std::string_view name) const;
  void InstallHandler();

  IXAnimatedObject* gameObject_ = nullptr;  // not owned: the game object that owns this controller
  TXAnimationCyclesMode mode_ = TXAnimationCyclesMode::acmLoop;
  TXAnimationCycles* animationCycles_ = nullptr;    // not owned: cycles of a list
  TXAnimationCycles* fbAnimationCycles_ = nullptr;  // not owned: cycles of a list
  TAnimationEndEvent onAnimationEnd_;
  int32_t pendingFBAnimationIndex_ = -1;
};

}  // namespace engine
