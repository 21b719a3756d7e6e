/*
 * Runs script states at set times or on request, for a manager that owns triggers, which own timed
 * events and one state machine apiece. A frame goes from the manager through its triggers to their
 * events; an event that is due selects its named state in the trigger's machine and executes it.
 * Because a state may add or remove triggers while it runs, steps walk a copied order, and removed
 * triggers stay allocated until the outermost step ends. The whole set can be saved and loaded as
 * a binary stream or as a parser tree, and the two forms do not hold quite the same data.
 */
#include "script/triggers.h"

#include "base/classes/format.h"
#include "base/exception.h"
#include "base/files/fileio.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "platform/paths.h"
#include "scene/tree/cadencer.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine {

namespace {

// The fewest bytes a stored event and a stored trigger take: counts read
// from a stream are checked against these before anything is made.
constexpr int64_t kMinEventBytes = 4 + 3 * 8 + 1 + 1 + 4 + 1;  // name .. Enabled
// Must follow the field order in TXTrigger::WriteToStream: two text lengths, two flags and two
// counts make 18 bytes. A new stored field changes this sum.
constexpr int64_t kMinTriggerBytes = 4 + 4 + 1 + 1 + 4 + 4;    // .. event count, state count

// Reads an item count and refuses one the rest of the stream cannot hold. With 100 bytes left
// after the count, events of at least 35 bytes allow 100 / 35 = 2, so a count of 3 raises.
// Dividing instead of multiplying keeps a huge count from overflowing.
int32_t ReadCount(TStream& stream, int64_t minItemBytes, const char* what) {
  const int32_t count = StreamReadInt32(&stream);
  if (count < 0 || count > stream.Remaining() / minItemBytes)
    throw EReadError(
        Format("Trigger stream: %s count %d does not fit the %d bytes left", what, count, int64_t(stream.Remaining())));
  return count;
}

// A string whose length field must be there (a truncated stream raises).
std::string ReadText(TStream& stream) {
  if (stream.Remaining() < 4) throw EReadError("Trigger stream: truncated text");
  return StreamReadString(&stream);
}

}  // namespace

// ---------------------------------------------------------------------------
// TXTriggerEvent

TXTriggerEvent::TXTriggerEvent(TXTriggerEvents* collection, int index)
    : collection_(collection), name_(Format("Event%d", index)) {}

// Refuses an empty name and one already in the collection, compared exactly; the old name then
// stays. The event itself is among those compared, so setting its present name also returns false.
bool TXTriggerEvent::SetName(const std::string& name) {
  if (name.empty()) return false;
  if (collection_) {
    for (int i = 0; i < collection_->Count(); ++i)
      if (collection_->GetEvent(i)->Name() == name) return false;
  }
  name_ = name;
  return true;
}

// Gives text such as "Event0 (Periodic ST=0 ET=10 P=2)", and an empty string for other modes or
// for a type outside the three cases.
std::string TXTriggerEvent::GetDisplayName() const {
  if (EventMode != TXTriggerEventMode::temCadencer) return {};
  switch (EventType) {
    case TXTriggerEventType::tetOneShot:
      return name_ + Format(" (OneShot ST=%g)", StartTime);
    case TXTriggerEventType::tetContinuous:
      return name_ + Format(" (Continuous ST=%g ET=%g)", StartTime, EndTime);
    case TXTriggerEventType::tetPeriodic:
      return name_ + Format(" (Periodic ST=%g ET=%g P=%g)", StartTime, EndTime, Period);
  }
  return {};
}

TXTrigger* TXTriggerEvent::Trigger() const { return collection_ ? collection_->Trigger() : nullptr; }

// Both ends belong to the window, and 0 for both means no limit. With only EndTime left at 0, a
// start of 5 asks for 5 <= t <= 0, which no time meets.
bool TXTriggerEvent::InWindow(double t) const {
  return (StartTime <= t && t <= EndTime) || (StartTime == 0 && EndTime == 0);
}

void TXTriggerEvent::Progress(const TKRTProgressTimes& times) {
  if (EventMode != TXTriggerEventMode::temCadencer) return;
  const double t = times.NewTime;
  switch (EventType) {
    case TXTriggerEventType::tetOneShot:
      // A frame seldom lands exactly on StartTime, so the first one at or past it fires. FireCount
      // then blocks later frames; EndTime plays no part.
      if (t >= StartTime && FireCount == 0) Fire();
      return;
    case TXTriggerEventType::tetContinuous:
      if (InWindow(t)) Fire();
      return;
    case TXTriggerEventType::tetPeriodic: {
      // Written as a negated test so that a NaN period is turned away along with zero and negative
      // ones.
      if (!InWindow(t) || !(Period > 0)) return;
      const TXTrigger* trigger = Trigger();
      const TXDateTimeManager* clock = trigger ? trigger->GetDateTimeManager() : nullptr;
      // With steps of 0.5 the sum goes 0.5, 1.0, 1.5 and fires on the third frame, since 1.0 is
      // not above 1. The clock is null when the trigger has no manager.
      Accumulator += ClockIntervalStep(clock, times.DeltaTime, Period);
      // Strictly above 1; the excess is dropped, so one firing per frame
      // at most.
      if (Accumulator > 1) {
        // Reset before firing, so the state already sees the new interval begun if it causes
        // another step.
        Accumulator = 0;
        Fire();
      }
      return;
    }
  }
}

void TXTriggerEvent::RunState() {
  TXTrigger* trigger = Trigger();
  if (OnEventState.empty() || !trigger || !trigger->StateMachine) return;
  // An unknown name is logged by the machine and leaves no state current,
  // so nothing runs.
  trigger->StateMachine->SelectStateByName(OnEventState);
  trigger->StateMachine->ExecuteCurrentState();
}

// Counts the firing even when RunState found nothing to execute, so a one-shot event whose state
// name is unknown is still used up.
void TXTriggerEvent::Fire() {
  RunState();
  ++FireCount;
}

// Leaves FireCount and Accumulator alone: a one-shot event run this way still fires later at its
// own time.
void TXTriggerEvent::RunNow() { RunState(); }

// ---------------------------------------------------------------------------
// TXTriggerEvents

TXTriggerEvent* TXTriggerEvents::AddEvent() {
  // Count() is taken before the item is added, so the first event is Event0. The returned pointer
  // survives later growth of the list, because the vector holds pointers and not the events
  // themselves.
  items_.push_back(std::make_unique<TXTriggerEvent>(this, Count()));
  return items_.back().get();
}

TXTriggerEvent* TXTriggerEvents::GetEvent(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXTriggerEvent* TXTriggerEvents::FindEvent(const std::string& name) const {
  for (const auto& e : items_)
    if (SameText(e->Name(), name)) return e.get();
  return nullptr;
}

int TXTriggerEvents::IndexOf(const TXTriggerEvent* event) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].get() == event) return i;
  return -1;
}

// ReadFromStream takes the fields in this same order and kMinEventBytes sums their least sizes, so
// the three must change together. FireCount and Accumulator are not stored.
void TXTriggerEvents::WriteToStream(TStream& stream) const {
  StreamWriteInt32(&stream, Count());
  for (const auto& e : items_) {
    StreamWriteString(&stream, e->Name());
    stream.WriteValue<double>(e->StartTime);
    stream.WriteValue<double>(e->EndTime);
    stream.WriteValue<double>(e->Period);
    stream.WriteValue<uint8_t>(uint8_t(e->EventType));
    stream.WriteValue<uint8_t>(uint8_t(e->EventMode));
    StreamWriteString(&stream, e->OnEventState);
    stream.WriteValue<uint8_t>(e->Enabled ? 1 : 0);
  }
}

// Appends to the events already there, so a full load needs an empty collection; the manager gets
// that by reading into new triggers.
void TXTriggerEvents::ReadFromStream(TStream& stream) {
  const int32_t count = ReadCount(stream, kMinEventBytes, "event");
  for (int32_t i = 0; i < count; ++i) {
    TXTriggerEvent* e = AddEvent();
    // The text is consumed even when SetName refuses it, which keeps the stream position right. A
    // stored "Event0" read into the first event is refused as its own name, with the same result.
    e->SetName(ReadText(stream));
    e->StartTime = stream.ReadValue<double>();
    e->EndTime = stream.ReadValue<double>();
    e->Period = stream.ReadValue<double>();
    // Stored raw: values outside the tables never fire.
    e->EventType = TXTriggerEventType(stream.ReadValue<uint8_t>());
    e->EventMode = TXTriggerEventMode(stream.ReadValue<uint8_t>());
    e->OnEventState = ReadText(stream);
    e->Enabled = stream.ReadValue<uint8_t>() != 0;
  }
}

void TXTriggerEvents::ToParser(TKRTParserStruct* node) const {
  for (const auto& e : items_) {
    TKRTParserStruct* n = node->ForcePath("*");
    n->WriteString("Name", e->Name());
    // The parser form narrows times to single precision, so 0.1 loses digits here, while the
    // stream form keeps the full double.
    n->WriteSingle("StartTime", float(e->StartTime));
    n->WriteSingle("EndTime", float(e->EndTime));
    n->WriteSingle("Period", float(e->Period));
    n->WriteString("EventType", EnumToName(e->EventType));
    n->WriteString("EventMode", EnumToName(e->EventMode));
    n->WriteString("OnEventState", e->OnEventState);
    n->WriteBoolean("Enabled", e->Enabled);
  }
}

void TXTriggerEvents::FromParser(const TKRTParserStruct* node) {
  for (const TKRTParserStruct* n : node->Children()) {
    TXTriggerEvent* e = AddEvent();
    e->SetName(n->ReadString("Name", ""));  // missing or clashing: the default stays
    e->StartTime = n->ReadDouble("StartTime", 0);
    e->EndTime = n->ReadDouble("EndTime", 0);
    e->Period = n->ReadDouble("Period", 0);
    // The second argument is the fallback: an entry without type or mode becomes a one-shot
    // cadencer event. Enabled falls back to false, so such an entry must be enabled before it can
    // fire.
    e->EventType = EnumFromName(n->ReadString("EventType", ""), TXTriggerEventType::tetOneShot);
    e->EventMode = EnumFromName(n->ReadString("EventMode", ""), TXTriggerEventMode::temCadencer);
    e->OnEventState = n->ReadString("OnEventState", "");
    e->Enabled = n->ReadBoolean("Enabled", false);
  }
}

// ---------------------------------------------------------------------------
// TXTrigger

TXTrigger::TXTrigger(TXTriggerManager* manager)
    : Manager(manager),
      StateMachine(std::make_unique<TXStateMachine>()),
      Events(std::make_unique<TXTriggerEvents>(this)) {
  // The machine is built without an owner, so it is linked here and again after each load.
  StateMachine->OwnerObject = this;
}

TXTrigger::~TXTrigger() = default;

// Walks from the last event to the first. Events a state appends get higher indexes than those
// still to come, so they wait for the next frame.
void TXTrigger::Progress(const TKRTProgressTimes& times) {
  if (!Enabled) return;
  // By index, checked on every step: a state may add events meanwhile.
  for (int i = Events->Count(); i-- > 0;) {
    TXTriggerEvent* e = Events->GetEvent(i);
    // An event without a state name is passed over before its timing runs, so its one-shot is not
    // used up and its interval does not advance.
    if (e && e->Enabled && !e->OnEventState.empty()) e->Progress(times);
  }
}

// Has the signature ForEachTrigger expects of a step; the times are not used.
void TXTrigger::RunEvents(const TKRTProgressTimes&) { RunEvents(); }

// Runs the state of each enabled cadencer event once, whatever its type, time window or earlier
// firings.
void TXTrigger::RunEvents() {
  if (!Enabled) return;
  for (int i = Events->Count(); i-- > 0;) {
    TXTriggerEvent* e = Events->GetEvent(i);
    if (e && e->Enabled && !e->OnEventState.empty() && e->EventMode == TXTriggerEventMode::temCadencer) e->RunNow();
  }
}

TXDateTimeManager* TXTrigger::GetDateTimeManager() const { return Manager ? Manager->DateTimeManager() : nullptr; }

void TXTrigger::WriteToStream(TStream& stream) const {
  StreamWriteString(&stream, TriggerName);
  StreamWriteString(&stream, TriggerDescription);
  stream.WriteValue<uint8_t>(Enabled ? 1 : 0);
  stream.WriteValue<uint8_t>(FreeEventOnEnd ? 1 : 0);
  Events->WriteToStream(stream);
  StateMachine->WriteToStream(stream);
}

// Expects a newly made trigger, since the events read are added to those present. An error midway
// leaves it half filled, so the manager discards it then.
void TXTrigger::ReadFromStream(TStream& stream) {
  TriggerName = ReadText(stream);
  TriggerDescription = ReadText(stream);
  Enabled = stream.ReadValue<uint8_t>() != 0;
  FreeEventOnEnd = stream.ReadValue<uint8_t>() != 0;
  Events->ReadFromStream(stream);
  StateMachine->ReadFromStream(stream);
  StateMachine->OwnerObject = this;
}

void TXTrigger::ToParser(TKRTParserStruct* node) const {
  node->WriteString("TriggerName", TriggerName);
  node->WriteString("TriggerDescription", TriggerDescription);
  node->WriteBoolean("Enabled", Enabled);
  node->WriteBoolean("FreeEventOnEnd", FreeEventOnEnd);
  Events->ToParser(node->ForcePath("TriggerEvents"));
  StateMachine->SaveToParser(node->ForcePath("StateMachine"));
}

void TXTrigger::FromParser(const TKRTParserStruct* node) {
  TriggerName = node->ReadString("TriggerName", "");
  TriggerDescription = node->ReadString("TriggerDescription", "");
  Enabled = node->ReadBoolean("Enabled", false);
  FreeEventOnEnd = node->ReadBoolean("FreeEventOnEnd", false);
  // A missing section leaves the events, or below it the machine, as they were.
  if (const TKRTParserStruct* events = node->FindPath("TriggerEvents")) Events->FromParser(events);
  if (const TKRTParserStruct* machine = node->FindPath("StateMachine")) {
    StateMachine->LoadFromParser(machine, false);
    StateMachine->OwnerObject = this;  // loading drops the owner
  }
}

// ---------------------------------------------------------------------------
// TXTriggerManager

// Marks a step (a frame or DoRun) on the stack; the outermost one frees the
// triggers retired while states ran. A step's order takes the end of the
// shared order list and gives it back when the step ends.
struct TXTriggerManager::StepScope {
  // With three triggers the outermost step uses entries 0 to 2; a step started by one of their
  // states gets base 3 and leaves those entries untouched.
  explicit StepScope(TXTriggerManager& m) : manager(m), base(m.order_.size()) { ++manager.stepDepth_; }
  ~StepScope() {
    manager.order_.resize(base);
    // Only at depth 0 is no trigger's method still on the call stack from a step, so retired
    // triggers can be freed. Being a destructor, this also runs when a state raises an exception.
    if (--manager.stepDepth_ == 0) manager.retired_.clear();
  }
  TXTriggerManager& manager;
  size_t base;
};

TXTriggerManager::TXTriggerManager(TComponent* owner) : TKRTUpdateAbleComponent(owner) {}

// Unsubscribes before the triggers go, so the cadencer keeps no pointer to a manager being
// destroyed.
TXTriggerManager::~TXTriggerManager() {
  SetCadencer(nullptr);
  Clear();
}

void TXTriggerManager::Notification(TComponent* component, TOperation operation) {
  // Only forgets the pointer: a component being removed is not asked to unsubscribe anything.
  if (operation == TOperation::opRemove && component && component == cadencer_) cadencer_ = nullptr;
  TKRTUpdateAbleComponent::Notification(component, operation);
}

// Without a ProjectMode callback nothing runs.
bool TXTriggerManager::Running() const { return Enabled && ProjectMode && ProjectMode() == TXProjectMode::pmRun; }

void TXTriggerManager::ForEachTrigger(void (TXTrigger::*step)(const TKRTProgressTimes&),
                                      const TKRTProgressTimes& times) {
  // Checked once at the start: a state that disables the manager does not stop the remaining
  // triggers of this step.
  if (!Running()) return;
  StepScope scope(*this);
  // The triggers of the step's start, last first; one that a state took
  // out meanwhile is skipped (it stays allocated until the step ends), so
  // no trigger runs twice when the list shifts. The order list keeps its
  // room from frame to frame, so a frame allocates nothing for it; a step
  // nested in a state reads it by index, as the inner step may move it.
  for (const auto& t : triggers_) order_.push_back(t.get());
  for (size_t i = order_.size(); i-- > scope.base;) {
    TXTrigger* trigger = order_[i];
    // If A, B, C are listed and C's state removes A, then B still runs and A is skipped. The test
    // compares addresses, which is sound because a retired trigger keeps its memory, so a new one
    // cannot take the same address during the step.
    if (IndexOfTrigger(trigger) >= 0) (trigger->*step)(times);
  }
}

void TXTriggerManager::ProgressFrame(const TKRTProgressTimes& times) { ForEachTrigger(&TXTrigger::Progress, times); }

void TXTriggerManager::DoRun() { ForEachTrigger(&TXTrigger::RunEvents, {}); }

TXTrigger* TXTriggerManager::AddTrigger() {
  auto trigger = std::make_unique<TXTrigger>(this);
  // Names may repeat: after Trigger0 and Trigger1, removing the first and adding another gives a
  // second Trigger1. FindTrigger searches from the end and returns the newer one.
  trigger->TriggerName = Format("Trigger%d", GetTriggerCount());
  triggers_.push_back(std::move(trigger));
  return triggers_.back().get();
}

// Takes ownership. Outside a step the trigger is freed when this returns, and pointers to it
// become invalid at once; inside one it waits in retired_.
void TXTriggerManager::Retire(std::unique_ptr<TXTrigger> trigger) {
  if (stepDepth_ > 0) retired_.push_back(std::move(trigger));
}

void TXTriggerManager::RemoveTrigger(int index) {
  if (index < 0 || index >= GetTriggerCount()) return;
  // Moved out before the erase, so the list is already consistent when the trigger is destroyed.
  std::unique_ptr<TXTrigger> trigger = std::move(triggers_[size_t(index)]);
  triggers_.erase(triggers_.begin() + index);
  Retire(std::move(trigger));
}

TXTrigger* TXTriggerManager::FindTrigger(const std::string& name) const {
  for (size_t i = triggers_.size(); i-- > 0;)
    if (SameText(triggers_[i]->TriggerName, name)) return triggers_[i].get();
  return nullptr;
}

TXTrigger* TXTriggerManager::GetTrigger(int index) const {
  return index >= 0 && index < GetTriggerCount() ? triggers_[size_t(index)].get() : nullptr;
}

int TXTriggerManager::IndexOfTrigger(const TXTrigger* trigger) const {
  for (int i = 0; i < GetTriggerCount(); ++i)
    if (triggers_[size_t(i)].get() == trigger) return i;
  return -1;
}

void TXTriggerManager::Clear() {
  while (!triggers_.empty()) RemoveTrigger(GetTriggerCount() - 1);
}

void TXTriggerManager::SetCadencer(TKRTCadencer* cadencer) {
  // Returning early for the same cadencer avoids a needless unsubscribe and subscribe; otherwise
  // the old one is left before the new one is joined.
  if (cadencer == cadencer_) return;
  if (cadencer_) cadencer_->RemoveSubscriber(this);
  cadencer_ = cadencer;
  if (cadencer_) cadencer_->AddSubscriber(this);
}

// The manager's own Enabled flag is not part of the stream; only the parser form carries it.
void TXTriggerManager::WriteToStream(TStream& stream) const {
  StreamWriteInt32(&stream, GetTriggerCount());
  for (const auto& t : triggers_) t->WriteToStream(stream);
}

void TXTriggerManager::ReadFromStream(TStream& stream) {
  // Read aside first: a damaged stream leaves the current triggers alone.
  std::vector<std::unique_ptr<TXTrigger>> fresh;
  const int32_t count = ReadCount(stream, kMinTriggerBytes, "trigger");
  for (int32_t i = 0; i < count; ++i) {
    fresh.push_back(std::make_unique<TXTrigger>(this));
    fresh.back()->ReadFromStream(stream);
  }
  // Goes through Retire, so a state may load a new set while its own trigger is running. The new
  // triggers are not in the current step's order and first run in a later step.
  Clear();
  triggers_ = std::move(fresh);
}

void TXTriggerManager::SaveToBinFile(const std::string& fileName) const {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
  if (stream) WriteToStream(*stream);
}

void TXTriggerManager::LoadFromBinFile(const std::string& fileName) {
  // A missing file leaves the present triggers untouched.
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName);
  if (stream) ReadFromStream(*stream);
}

void TXTriggerManager::SaveToTextFile(const std::string& fileName) const {
  if (fileName.empty()) return;
  TKRTParserEx document;
  ToParser(document.AddSection());
  document.SaveToFile(fileName);
}

void TXTriggerManager::LoadFromTextFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  TKRTParserEx document;
  document.LoadFromFile(fileName);
  // A document without sections changes nothing, but a section lacking "TriggerManager" empties
  // and disables the manager in FromParser.
  if (document.SectionCount() > 0) FromParser(document.GetSection(0));
}

void TXTriggerManager::ToParser(TKRTParserStruct* node) const {
  // Drops what an earlier save left under this node, so old triggers do not mix with the new ones.
  // Deleting null is harmless when there was none.
  delete node->FindPath("TriggerManager");
  TKRTParserStruct* root = node->ForcePath("TriggerManager");
  for (const auto& t : triggers_) t->ToParser(root->ForcePath("*"));
  root->WriteBoolean("Enabled", Enabled);
}

void TXTriggerManager::FromParser(const TKRTParserStruct* node) {
  // Clears before looking for the section, so a null node or a missing section ends with no
  // triggers.
  Clear();
  const TKRTParserStruct* root = node ? node->FindPath("TriggerManager") : nullptr;
  if (!root) {
    Enabled = false;
    return;
  }
  for (const TKRTParserStruct* child : root->Children()) {
    // The manager's flag sits among the trigger nodes: two saved triggers and Enabled are three
    // children, and without this test the flag would become a third trigger.
    if (SameText(child->Name, "Enabled")) continue;
    AddTrigger()->FromParser(child);
  }
  Enabled = root->ReadBoolean("Enabled", false);
}

// ---------------------------------------------------------------------------
// Script file names

std::string ScriptTriggerSaveName(const std::string& name) {
  std::string safe = ScriptSafeFileName(name);
  if (safe.empty()) return {};
  if (safe[0] == '/') return safe;  // already inside the save folder
  return platform::SlashPath(GetSaveDirectory()) + platform::SlashPath(safe);
}

// A file in the save folder wins over one of the same name elsewhere. The fallback name is
// returned without checking that it exists; an empty result means the name was not accepted.
std::string ScriptTriggerLoadName(const std::string& name) {
  std::string inSave = ScriptTriggerSaveName(name);
  if (inSave.empty()) return {};
  if (DiskFileExists(inSave)) return inSave;
  return ScriptSafeFileName(name);
}

}  // namespace engine
