// Slots 12-14: TXSoundProperty, TXPFXProperty (with the run of its script
// code), TXFrameAnimationProperty.
#include <utility>

#include "base/files/log.h"
#include "base/files/tree.h"
#include "content/properties/objectproperties.h"
#include "content/properties/propertyio.h"
#include "content/properties/slotproperties.h"
#include "script/codegen/dsprogram.h"
#include "script/scripthost.h"

namespace engine {

using namespace propertyio;

// ---------------------------------------------------------------------------
// TXSoundProperty

bool TXSoundProperty::LoadFromParser(const TKRTParserStruct* node) {
  // A refusal by the base ends the load before any sound field is touched, so a failed load leaves
  // these four as they were. The other LoadFromParser methods here open with the same guard.
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "SoundLibraryName", SoundLibraryName);
  ReadPresent(*node, "SoundSourceName", SoundSourceName);
  ReadPresent(*node, "SoundRadius", SoundRadius);
  ReadPresent(*node, "SoundVolume", SoundVolume);
  return true;
}

// The tree is addressed by key name, so each name here has to match the one LoadFromParser asks
// for; a name changed on one side alone loses the value on the next load.
bool TXSoundProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "SoundLibraryName", SoundLibraryName);
  WriteKey(*node, "SoundSourceName", SoundSourceName);
  WriteKey(*node, "SoundRadius", SoundRadius);
  WriteKey(*node, "SoundVolume", SoundVolume);
  return true;
}

// Assign and UpdateFrom both copy through here, so a new field added here reaches both. It still
// needs its own entries in the parser pair and the stream pair.
void TXSoundProperty::CopyFields(const TXSoundProperty& s) {
  SoundLibraryName = s.SoundLibraryName;
  SoundSourceName = s.SoundSourceName;
  SoundRadius = s.SoundRadius;
  SoundVolume = s.SoundVolume;
}

// The base part is handed over first, whatever class the source has; the sound fields follow only
// when SourceOfClass yields a TXSoundProperty.
void TXSoundProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXSoundProperty>(source)) CopyFields(*s);
}

// Unlike Assign, this does not pass the source on to the base class's Assign. When UpdateSource
// yields nothing the result is false and no field has changed.
bool TXSoundProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXSoundProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

// The binary form carries no key names for these fields, so the order and types here are the
// format. ReadFromStream has to mirror both, with the base part first.
void TXSoundProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, SoundLibraryName);
  WriteField(*stream, SoundSourceName);
  WriteField(*stream, SoundRadius);
  WriteField(*stream, SoundVolume);
}

// A null stream leaves the property unchanged. Otherwise each read must meet the field
// WriteToStream put at that position; swapping two lines would shift values without any key to
// reveal it.
void TXSoundProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, SoundLibraryName);
  ReadField(*stream, SoundSourceName);
  ReadField(*stream, SoundRadius);
  ReadField(*stream, SoundVolume);
}

// ---------------------------------------------------------------------------
// TXPFXProperty

namespace {

using TSharedNode = std::shared_ptr<const TKRTParserStruct>;

// node's name and value over an exact copy of source's children (none for
// nullptr): a new node, since node may be shared.
TSharedNode WithChildrenOf(const TKRTParserStruct& node, const TKRTParserStruct* source) {
  // Name and value come from node, not from source. When a file's key is loaded, only what lies
  // beneath it is taken, and the property's own node keeps its identity.
  auto copy = std::make_shared<TKRTParserStruct>();
  copy->Name = node.Name;
  copy->Value = node.Value;
  if (source) CopyChildren(*source, *copy);
  return copy;
}

// The same from another property's tree: that very tree when node's name
// and value are its own (nothing would tell the two apart).
TSharedNode WithChildrenOf(const TKRTParserStruct& node, const TSharedNode& source) {
  // Two properties that both still hold a node with an empty name and value pass this test, so a
  // copy shares the tree without allocating. If either string differs, the children are copied
  // under node's name. The source pointer is dereferenced unchecked, so callers must pass a tree
  // that exists.
  if (node.Name == source->Name && node.Value == source->Value) return source;
  return WithChildrenOf(node, source.get());
}

// The empty node every new property starts from (and most keep: a copy
// takes the source's). Never freed: trees freed at exit must not reach the
// script handles, which may be gone by then.
const TSharedNode& EmptyNode() {
  // The static pointer keeps one reference of its own. A property holding this node therefore sees
  // a use count of at least 2, which makes OwnNode copy it before an edit, so the common empty
  // node stays empty.
  static const auto* empty = new TSharedNode(std::make_shared<TKRTParserStruct>());
  return *empty;
}

// A copy of source (nullptr for none).
std::unique_ptr<TKRTParserStruct> CopyOfNode(const TKRTParserStruct* source) {
  // Lets OwnNode detach a shared tree: name, value and children are all repeated, so the property
  // sees the same content before its edit as after the split.
  if (!source) return nullptr;
  auto copy = std::make_unique<TKRTParserStruct>();
  copy->Name = source->Name;
  copy->Value = source->Value;
  CopyChildren(*source, *copy);
  return copy;
}

// The node of tree to change: a new empty one for none, a copy while
// another property shares it.
TKRTParserStruct& OwnNode(TSharedNode& tree) {
  // Copy on write. If two properties share a tree the count is 2: the first to edit gets a copy,
  // the other is left with a count of 1 and later edits in place. The returned reference is
  // private only until the property is next copied, since CopyFields may share the tree again;
  // fetch it anew for each round of edits.
  if (!tree)
    tree = std::make_shared<TKRTParserStruct>();
  else if (tree.use_count() > 1)
    tree = CopyOfNode(tree.get());
  // Only this property holds it now, and it made it writable.
  return const_cast<TKRTParserStruct&>(*tree);
}

// A fresh node with a copy of the key's children, or nullptr for an absent
// key.
std::unique_ptr<TKRTParserStruct> NodeOfKey(const TKRTParserStruct& node, std::string_view key) {
  // Absent and empty are kept apart: a missing key gives nullptr, while a key without children
  // gives a childless node. The found node's own name and value are not taken over.
  const TKRTParserStruct* from = node.FindPath(key);
  if (!from) return nullptr;
  auto copy = std::make_unique<TKRTParserStruct>();
  CopyChildren(*from, *copy);
  return copy;
}

// The tree's binary node form, read aside: node changes only once the
// whole node has been read.
std::unique_ptr<TKRTParserStruct> ReadNode(TStream& stream) {
  // The caller receives a fresh node, so storing it drops only this property's hold on the old
  // tree; other properties sharing that tree keep it unchanged.
  auto node = std::make_unique<TKRTParserStruct>();
  node->ReadBinary(stream);
  return node;
}

}  // namespace

// The two struct nodes and the program slot are set from the start because other methods
// dereference them without a check. effects_ and behaviours_ have no such guarantee: null means
// the property has none, and their users test for it.
TXPFXProperty::TXPFXProperty(TXProperties* ownerProperties)
    : TXBaseProperty(ownerProperties),
      behaviourStruct_(EmptyNode()),
      effectStruct_(EmptyNode()),
      compiled_(std::make_shared<TCompiledRunCode>()) {}

TXPFXProperty::~TXPFXProperty() = default;

// Each call may replace the stored tree with a private copy, so a reference to the tree taken
// before the call may still show the old, shared one.
TKRTParserStruct& TXPFXProperty::EditBehaviourStruct() { return OwnNode(behaviourStruct_); }
TKRTParserStruct& TXPFXProperty::EditEffectStruct() { return OwnNode(effectStruct_); }
// Creates the node when there is none. Even if it stays childless, the binary form then records it
// as present, while SaveToParser leaves it out.
TKRTParserStruct& TXPFXProperty::ForceEffects() { return OwnNode(effects_); }

TKRTParserStruct& TXPFXProperty::ForceBehaviours() { return OwnNode(behaviours_); }

// Only this property's hold is dropped; copies that share the tree keep it.
void TXPFXProperty::ClearEffects() { effects_.reset(); }
void TXPFXProperty::ClearBehaviours() { behaviours_.reset(); }

// Starts a new slot even when the text is the same, so the next run compiles again. Text and slot
// must change together: a slot kept from another text would run the wrong program. Properties
// sharing the old slot are not affected.
void TXPFXProperty::SetRunCode(std::string code) {
  runCode_ = std::move(code);
  compiled_ = std::make_shared<TCompiledRunCode>();
}

// The same text keeps the program it shares; another text starts a slot of
// its own.
void TXPFXProperty::SetRunCodeText(std::string code) {
  // Loading goes through here, so reading the same text again does not cost the compiled program.
  if (code == runCode_) return;
  runCode_ = std::move(code);
  compiled_ = std::make_shared<TCompiledRunCode>();
}

// Compiles on first use and keeps the program in the slot shared with copies of this property, so
// one compile serves all of them. Empty code is a normal case and does nothing.
void TXPFXProperty::RunPFXCode(TObject* owner) {
  if (runCode_.empty()) return;
  TXDMScript& host = DMScriptInstance();
  // A program compiled before the host's global declarations changed may
  // reach declarations that are gone: it is compiled again.
  // Held for the compile and the run: the script may give this property
  // another text or free it.
  const std::shared_ptr<TCompiledRunCode> compiled = compiled_;
  // For example, a program compiled at generation 4 is dropped once the host reports 5, and reused
  // as long as it still reports 4. The reset clears only the slot's hold; a run in progress has
  // its own.
  if (compiled->program && compiled->generation != host.CodeGeneration()) compiled->program.reset();
  if (!compiled->program) {
    // The result is kept aside until it is known to be good. On failure the slot stays empty, so
    // the next run compiles and logs again. A program returned with ErrorFlag set is refused as
    // well.
    std::unique_ptr<TDSProgram> program = host.CompileProgram(runCode_);
    if (!program || host.ErrorFlag) {
      // The message list may be empty, so a fixed text stands in before the first entry is read.
      LogErrorFmt("Compile script error: %s", host.Messages.empty() ? std::string("PFXProperty") : host.Messages[0]);
      return;
    }
    compiled->program = std::move(program);
    // Stored beside the program for the comparison at the next run; without it the program would
    // be judged against a stale number.
    compiled->generation = host.CodeGeneration();
  }
  // Held for the run: a run of a copy may compile the shared text again
  // (after new declarations), which drops the program this run is in.
  std::shared_ptr<TDSProgram> running = compiled->program;
  // A label that tells the host whose code is running. With RaceName "Orc" and BaseName "Grunt" it
  // becomes "run code of class Orc\Grunt"; without an owner or a main property it stays "run
  // code".
  std::string where = "run code";
  if (const TXProperties* properties = OwnerProperties())
    if (const TXMainProperty* main = properties->MainProperty())
      where += " of class " + main->RaceName + "\\" + main->BaseName;
  // Runs the held program rather than the slot's, because the script may cause the slot to be
  // refilled while it is still executing.
  host.RunProgramFor(running.get(), owner, where);
}

bool TXPFXProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "LibSourceID", LibSourceID);
  ReadPresent(*node, "LibSourceName", LibSourceName);
  ReadPresent(*node, "LibManagerName", LibManagerName);
  ReadPresent(*node, "BehaviourClass", BehaviourClass);
  // This is replaced on every load: without the key the node keeps its name and value but loses
  // its children. The children are copied, so the property does not depend on the parser tree
  // afterwards.
  behaviourStruct_ = WithChildrenOf(*behaviourStruct_, node->FindPath("BehaviourStruct"));
  ReadPresent(*node, "EffectClass", EffectClass);
  effectStruct_ = WithChildrenOf(*effectStruct_, node->FindPath("EffectStruct"));
  ReadPresent(*node, "BehavioursStored", BehavioursStored);
  ReadPresent(*node, "EffectsStored", EffectsStored);
  // A missing key stores null, so effects and behaviours from before the load do not survive it.
  effects_ = NodeOfKey(*node, "Effects");
  behaviours_ = NodeOfKey(*node, "Behaviours");
  // A missing key reads as empty text and so clears the code. The final true has to agree with the
  // WriteText call in SaveToParser.
  SetRunCodeText(node->ReadText("RunCode", "", true));
  return true;
}

bool TXPFXProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "LibSourceID", LibSourceID);
  WriteKey(*node, "LibSourceName", LibSourceName);
  WriteKey(*node, "LibManagerName", LibManagerName);
  WriteKey(*node, "BehaviourClass", BehaviourClass);
  // The key is created even for a childless struct, unlike Effects and Behaviours below.
  CopyChildren(*behaviourStruct_, *node->ForcePath("BehaviourStruct"));
  WriteKey(*node, "EffectClass", EffectClass);
  CopyChildren(*effectStruct_, *node->ForcePath("EffectStruct"));
  WriteKey(*node, "BehavioursStored", BehavioursStored);
  WriteKey(*node, "EffectsStored", EffectsStored);
  // Null and childless nodes are both left out, so a childless node comes back as null after a
  // round trip through the text form. The binary form keeps the difference.
  if (effects_ && effects_->ChildCount() > 0) CopyChildren(*effects_, *node->ForcePath("Effects"));
  if (behaviours_ && behaviours_->ChildCount() > 0) CopyChildren(*behaviours_, *node->ForcePath("Behaviours"));
  if (!runCode_.empty()) node->WriteText("RunCode", runCode_, true);
  return true;
}

// Copies the plain fields and shares the heavy parts: trees and compiled program are held jointly
// until one side changes. This keeps copying cheap for objects made from the same class.
void TXPFXProperty::CopyFields(const TXPFXProperty& s) {
  if (&s == this) return;
  LibSourceID = s.LibSourceID;
  LibSourceName = s.LibSourceName;
  LibManagerName = s.LibManagerName;
  BehaviourClass = s.BehaviourClass;
  // The name and value of this property's node are kept. The source's tree is shared only if they
  // match its own; otherwise just its children are copied.
  behaviourStruct_ = WithChildrenOf(*behaviourStruct_, s.behaviourStruct_);
  EffectClass = s.EffectClass;
  effectStruct_ = WithChildrenOf(*effectStruct_, s.effectStruct_);
  BehavioursStored = s.BehavioursStored;
  EffectsStored = s.EffectsStored;
  // Sharing is harmless to the source because edits go through OwnNode, which copies a tree that
  // has more than one holder.
  effects_ = s.effects_;
  behaviours_ = s.behaviours_;
  // Text and slot travel together, so a program compiled by either property serves both.
  runCode_ = s.runCode_;
  compiled_ = s.compiled_;
}

void TXPFXProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXPFXProperty>(source)) CopyFields(*s);
}

bool TXPFXProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXPFXProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

void TXPFXProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, LibSourceID);
  WriteField(*stream, LibSourceName);
  WriteField(*stream, LibManagerName);
  WriteField(*stream, BehaviourClass);
  // Written without a presence byte, because this node is never null; the optional trees below
  // need one.
  behaviourStruct_->WriteBinary(*stream);
  WriteField(*stream, EffectClass);
  effectStruct_->WriteBinary(*stream);
  WriteField(*stream, BehavioursStored);
  WriteField(*stream, EffectsStored);
  // Effects come first, then behaviours. With no effects but some behaviours the stream holds 0,
  // then 1, then the behaviours tree.
  for (const auto* node : {effects_.get(), behaviours_.get()}) {
    WriteField(*stream, uint8_t(node ? 1 : 0));
    if (node) node->WriteBinary(*stream);
  }
  WriteField(*stream, runCode_);
}

// Mirrors WriteToStream step by step. The trees have no key to find them by, so one read out of
// place would misread everything after it.
void TXPFXProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, LibSourceID);
  ReadField(*stream, LibSourceName);
  ReadField(*stream, LibManagerName);
  ReadField(*stream, BehaviourClass);
  behaviourStruct_ = ReadNode(*stream);
  ReadField(*stream, EffectClass);
  effectStruct_ = ReadNode(*stream);
  ReadField(*stream, BehavioursStored);
  ReadField(*stream, EffectsStored);
  for (auto* node : {&effects_, &behaviours_}) {
    // Only the value 1 means that a tree follows; for another value the pointer becomes null and
    // no tree is read.
    uint8_t present = 0;
    ReadField(*stream, present);
    *node = present == 1 ? ReadNode(*stream) : nullptr;
  }
  // Read into a local so that SetRunCodeText can compare it with the current text and keep the
  // compiled program when they are equal.
  std::string code;
  ReadField(*stream, code);
  SetRunCodeText(std::move(code));
}

// ---------------------------------------------------------------------------
// TXFrameAnimationProperty

bool TXFrameAnimationProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "DefaultFrameAnimationName", DefaultFrameAnimationName);
  ReadPresent(*node, "DefaultFrameAnimationMode", DefaultFrameAnimationMode);
  ReadPresent(*node, "FrameAnimationSynchronizeOption", FrameAnimationSynchronizeOption);
  ReadPresent(*node, "FrameAnimationSwitchChildren", FrameAnimationSwitchChildren);
  ReadPresent(*node, "DefaultFrameAnimationCycles", DefaultFrameAnimationCycles);
  ReadPresent(*node, "FrameAnimationCyclesLibName", FrameAnimationCyclesLibName);
  // The two random offset options fall back to acsaDefault when their key is missing, so a value
  // from before the load does not linger.
  ReadOrDefault(*node, "RandomOffsetFrameAnimationCycles", RandomOffsetFrameAnimationCycles,
                TXAnimationControllerSwitchAnimation::acsaDefault);
  ReadOrDefault(*node, "RandomOffsetFrameAnimation", RandomOffsetFrameAnimation,
                TXAnimationControllerSwitchAnimation::acsaDefault);
  return true;
}

// Both random offset options are written even when they hold acsaDefault, so the saved tree states
// them outright.
bool TXFrameAnimationProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "DefaultFrameAnimationName", DefaultFrameAnimationName);
  WriteKey(*node, "DefaultFrameAnimationMode", DefaultFrameAnimationMode);
  WriteKey(*node, "FrameAnimationSynchronizeOption", FrameAnimationSynchronizeOption);
  WriteKey(*node, "FrameAnimationSwitchChildren", FrameAnimationSwitchChildren);
  WriteKey(*node, "DefaultFrameAnimationCycles", DefaultFrameAnimationCycles);
  WriteKey(*node, "FrameAnimationCyclesLibName", FrameAnimationCyclesLibName);
  WriteKey(*node, "RandomOffsetFrameAnimationCycles", RandomOffsetFrameAnimationCycles);
  WriteKey(*node, "RandomOffsetFrameAnimation", RandomOffsetFrameAnimation);
  return true;
}

// The one list of fields behind Assign and UpdateFrom, which therefore differ only in how they
// treat the base part and which source they accept.
void TXFrameAnimationProperty::CopyFields(const TXFrameAnimationProperty& s) {
  DefaultFrameAnimationName = s.DefaultFrameAnimationName;
  DefaultFrameAnimationMode = s.DefaultFrameAnimationMode;
  FrameAnimationSynchronizeOption = s.FrameAnimationSynchronizeOption;
  FrameAnimationSwitchChildren = s.FrameAnimationSwitchChildren;
  DefaultFrameAnimationCycles = s.DefaultFrameAnimationCycles;
  FrameAnimationCyclesLibName = s.FrameAnimationCyclesLibName;
  RandomOffsetFrameAnimationCycles = s.RandomOffsetFrameAnimationCycles;
  RandomOffsetFrameAnimation = s.RandomOffsetFrameAnimation;
}

void TXFrameAnimationProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXFrameAnimationProperty>(source)) CopyFields(*s);
}

// The result tells the caller whether the source was usable; on false no field has been touched.
bool TXFrameAnimationProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXFrameAnimationProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

// The cycles library name lies between the default cycles and the random offset options;
// ReadFromStream repeats this order exactly.
void TXFrameAnimationProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, DefaultFrameAnimationName);
  WriteField(*stream, DefaultFrameAnimationMode);
  WriteField(*stream, FrameAnimationSynchronizeOption);
  WriteField(*stream, FrameAnimationSwitchChildren);
  WriteField(*stream, DefaultFrameAnimationCycles);
  WriteField(*stream, FrameAnimationCyclesLibName);
  WriteField(*stream, RandomOffsetFrameAnimationCycles);
  WriteField(*stream, RandomOffsetFrameAnimation);
}

void TXFrameAnimationProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, DefaultFrameAnimationName);
  ReadField(*stream, DefaultFrameAnimationMode);
  ReadField(*stream, FrameAnimationSynchronizeOption);
  ReadField(*stream, FrameAnimationSwitchChildren);
  ReadField(*stream, DefaultFrameAnimationCycles);
  ReadField(*stream, FrameAnimationCyclesLibName);
  ReadField(*stream, RandomOffsetFrameAnimationCycles);
  ReadField(*stream, RandomOffsetFrameAnimation);
}

}  // namespace engine
