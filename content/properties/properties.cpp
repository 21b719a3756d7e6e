// Object-class definitions: the base property, the slot table, the template
// rule and the class-definition file.
//
// Sections:
//   slot table          the class of each slot
//   TXBaseProperty
//   TXProperties        slots and template rule, typed access, file load
#include "content/properties/properties.h"

#include <memory>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/properties/cmds.h"
#include "content/properties/objectproperties.h"
#include "content/properties/propertyio.h"
#include "content/properties/slotproperties.h"

namespace engine {

using namespace propertyio;

// ---------------------------------------------------------------------------
// Slot table

namespace {

using TSlotFactory = std::unique_ptr<TXBaseProperty> (*)(TXProperties* owner);

template <class T>
std::unique_ptr<TXBaseProperty> MakeProperty(TXProperties* owner) {
  return std::make_unique<T>(owner);
}

// The class of a slot: its name in files and its constructor.
struct TSlotClass {
  std::string_view name;
  TSlotFactory create;
};

constexpr TSlotClass kSlotClasses[] = {
    {"MainProperty", &MakeProperty<TXMainProperty>},
    {"DebugProperty", &MakeProperty<TXDebugProperty>},
    {"DesignProperty", &MakeProperty<TXDesignProperty>},
    {"StringProperty", &MakeProperty<TXStringProperty>},
    {"CollisionMaskProperty", &MakeProperty<TXCollisionMaskProperty>},
    {"CollisionMeshProperty", &MakeProperty<TXCollisionMeshProperty>},
    {"ActorProperty", &MakeProperty<TXActorProperty>},
    {"MaterialProperty", &MakeProperty<TXMaterialProperty>},
    {"StateMachineProperty", &MakeProperty<TXStateMachineProperty>},
    {"MoveProperty", &MakeProperty<TXMoveProperty>},
    {"RotateProperty", &MakeProperty<TXRotateProperty>},
    {"SoundProperty", &MakeProperty<TXSoundProperty>},
    {"PFXProperty", &MakeProperty<TXPFXProperty>},
    {"FrameAnimationProperty", &MakeProperty<TXFrameAnimationProperty>},
    {"ScaleProperty", &MakeProperty<TXScaleProperty>},
    {"DirectionUpProperty", &MakeProperty<TXDirectionUpProperty>},
    {"DispersitionProperty", &MakeProperty<TXDispersitionProperty>},
    {"OffsetProperty", &MakeProperty<TXOffsetProperty>},
    {"AutoChildrenProperty", &MakeProperty<TXAutoChildrenProperty>},
    {"SelectionProperty", &MakeProperty<TXSelectionProperty>},
    {"DecalProperty", &MakeProperty<TXDecalProperty>},
    {"CmdsProperty", &MakeProperty<TXCmdsProperty>},
};
static_assert(std::size(kSlotClasses) == PropertySlotCount, "slot table out of step with TXPropertySlot");

std::unique_ptr<TXBaseProperty> CreateSlotProperty(TXPropertySlot slot, TXProperties* owner) {
  return kSlotClasses[size_t(slot)].create(owner);
}

}  // namespace

std::string_view PropertySlotClassName(TXPropertySlot slot) {
  return size_t(slot) < std::size(kSlotClasses) ? kSlotClasses[size_t(slot)].name : std::string_view();
}

// ---------------------------------------------------------------------------
// TXBaseProperty

bool TXBaseProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return false;
  ReadPresent(*node, "Enabled", Enabled);
  ReadPresent(*node, "Static", Static);
  return true;
}

bool TXBaseProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return false;
  WriteKey(*node, "Enabled", Enabled);
  WriteKey(*node, "Static", Static);
  node->WriteString("ClassName", GetPropertyClassName());
  return true;
}

void TXBaseProperty::Assign(const TXBaseProperty* source) {
  if (!source) return;
  Enabled = source->Enabled;
  Static = source->Static;
}

bool TXBaseProperty::UpdateFrom(const TXBaseProperty* source) { return !Static && source && source != this; }

void TXBaseProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  WriteField(*stream, Enabled);
  WriteField(*stream, Static);
}

void TXBaseProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  ReadField(*stream, Enabled);
  ReadField(*stream, Static);
}

bool TXBaseProperty::IsSameClass(const TXBaseProperty* other) const {
  return other && typeid(*other) == typeid(*this) && other->GetPropertyClassName() == GetPropertyClassName();
}

// ---------------------------------------------------------------------------
// TXProperties

TXProperties::TXProperties(TXProperties* owner) { SetOwner(owner); }

TXProperties::~TXProperties() = default;

void TXProperties::SetOwner(TXProperties* owner) {
  // A definition must not be its own template, directly or through its
  // owner's owners: its slots would be built from properties it frees.
  for (const TXProperties* p = owner; p; p = p->owner_)
    if (p == this) return;
  // The new slots are made before the old owned ones go: a template may
  // be a property of a definition that shares it with this one.
  std::array<std::unique_ptr<TXBaseProperty>, PropertySlotCount> owned;
  std::array<TXBaseProperty*, PropertySlotCount> slots{};
  for (int i = 0; i < PropertySlotCount; ++i) {
    auto slot = TXPropertySlot(i);
    slots[size_t(i)] = MakeSlotProperty(slot, owner ? owner->GetProperty(slot) : nullptr, owned[size_t(i)]);
  }
  owned_.swap(owned);
  slots_ = slots;
  owner_ = owner;
}

TXBaseProperty* TXProperties::MakeSlotProperty(TXPropertySlot slot, TXBaseProperty* templ,
                                               std::unique_ptr<TXBaseProperty>& owned) {
  if (templ && (!templ->Enabled || templ->Static)) {
    owned.reset();
    return templ;
  }
  owned = CreateSlotProperty(slot, this);
  owned->Assign(templ);
  return owned.get();
}

void TXProperties::Assign(const TXProperties* source) {
  if (source) SetOwner(source->owner_);
}

void TXProperties::SetProperty(TXPropertySlot slot, TXBaseProperty* value) {
  size_t i = size_t(slot);
  if (i >= slots_.size()) return;
  TXBaseProperty* current = slots_[i];
  // Every slot keeps a property of its own class: nothing happens for no
  // value, the value the slot holds, or a value of another class.
  if (!value || value == current || !current->IsSameClass(value)) return;
  if (owned_[i]) {
    owned_[i]->Assign(value);
    return;
  }
  slots_[i] = MakeSlotProperty(slot, value, owned_[i]);
}

TXMainProperty* TXProperties::MainProperty() const { return static_cast<TXMainProperty*>(slots_[0]); }
TXDebugProperty* TXProperties::DebugProperty() const { return static_cast<TXDebugProperty*>(slots_[1]); }
TXDesignProperty* TXProperties::DesignProperty() const { return static_cast<TXDesignProperty*>(slots_[2]); }
TXStringProperty* TXProperties::StringProperty() const { return static_cast<TXStringProperty*>(slots_[3]); }
TXCollisionMaskProperty* TXProperties::CollisionMaskProperty() const {
  return static_cast<TXCollisionMaskProperty*>(slots_[4]);
}
TXCollisionMeshProperty* TXProperties::CollisionMeshProperty() const {
  return static_cast<TXCollisionMeshProperty*>(slots_[5]);
}
TXActorProperty* TXProperties::ActorProperty() const { return static_cast<TXActorProperty*>(slots_[6]); }
TXMaterialProperty* TXProperties::MaterialProperty() const { return static_cast<TXMaterialProperty*>(slots_[7]); }
TXStateMachineProperty* TXProperties::StateMachineProperty() const {
  return static_cast<TXStateMachineProperty*>(slots_[8]);
}
TXMoveProperty* TXProperties::MoveProperty() const { return static_cast<TXMoveProperty*>(slots_[9]); }
TXRotateProperty* TXProperties::RotateProperty() const { return static_cast<TXRotateProperty*>(slots_[10]); }
TXSoundProperty* TXProperties::SoundProperty() const { return static_cast<TXSoundProperty*>(slots_[11]); }
TXPFXProperty* TXProperties::PFXProperty() const { return static_cast<TXPFXProperty*>(slots_[12]); }
TXFrameAnimationProperty* TXProperties::FrameAnimationProperty() const {
  return static_cast<TXFrameAnimationProperty*>(slots_[13]);
}
TXScaleProperty* TXProperties::ScaleProperty() const { return static_cast<TXScaleProperty*>(slots_[14]); }
TXDirectionUpProperty* TXProperties::DirectionUpProperty() const {
  return static_cast<TXDirectionUpProperty*>(slots_[15]);
}
TXDispersitionProperty* TXProperties::DispersitionProperty() const {
  return static_cast<TXDispersitionProperty*>(slots_[16]);
}
TXOffsetProperty* TXProperties::OffsetProperty() const { return static_cast<TXOffsetProperty*>(slots_[17]); }
TXAutoChildrenProperty* TXProperties::AutoChildrenProperty() const {
  return static_cast<TXAutoChildrenProperty*>(slots_[18]);
}
TXSelectionProperty* TXProperties::SelectionProperty() const { return static_cast<TXSelectionProperty*>(slots_[19]); }
TXDecalProperty* TXProperties::DecalProperty() const { return static_cast<TXDecalProperty*>(slots_[20]); }
TXCmdsProperty* TXProperties::CmdsProperty() const { return static_cast<TXCmdsProperty*>(slots_[21]); }

void TXProperties::SetMainProperty(TXMainProperty* value) { SetProperty(TXPropertySlot::psMain, value); }
void TXProperties::SetDebugProperty(TXDebugProperty* value) { SetProperty(TXPropertySlot::psDebug, value); }
void TXProperties::SetDesignProperty(TXDesignProperty* value) { SetProperty(TXPropertySlot::psDesign, value); }
void TXProperties::SetStringProperty(TXStringProperty* value) { SetProperty(TXPropertySlot::psString, value); }
void TXProperties::SetCollisionMaskProperty(TXCollisionMaskProperty* value) {
  SetProperty(TXPropertySlot::psCollisionMask, value);
}
void TXProperties::SetCollisionMeshProperty(TXCollisionMeshProperty* value) {
  SetProperty(TXPropertySlot::psCollisionMesh, value);
}
void TXProperties::SetActorProperty(TXActorProperty* value) { SetProperty(TXPropertySlot::psActor, value); }
void TXProperties::SetMaterialProperty(TXMaterialProperty* value) { SetProperty(TXPropertySlot::psMaterial, value); }
void TXProperties::SetStateMachineProperty(TXStateMachineProperty* value) {
  SetProperty(TXPropertySlot::psStateMachine, value);
}
void TXProperties::SetMoveProperty(TXMoveProperty* value) { SetProperty(TXPropertySlot::psMove, value); }
void TXProperties::SetRotateProperty(TXRotateProperty* value) { SetProperty(TXPropertySlot::psRotate, value); }
void TXProperties::SetSoundProperty(TXSoundProperty* value) { SetProperty(TXPropertySlot::psSound, value); }
void TXProperties::SetPFXProperty(TXPFXProperty* value) { SetProperty(TXPropertySlot::psPFX, value); }
void TXProperties::SetFrameAnimationProperty(TXFrameAnimationProperty* value) {
  SetProperty(TXPropertySlot::psFrameAnimation, value);
}
void TXProperties::SetScaleProperty(TXScaleProperty* value) { SetProperty(TXPropertySlot::psScale, value); }
void TXProperties::SetDirectionUpProperty(TXDirectionUpProperty* value) {
  SetProperty(TXPropertySlot::psDirectionUp, value);
}
void TXProperties::SetDispersitionProperty(TXDispersitionProperty* value) {
  SetProperty(TXPropertySlot::psDispersition, value);
}
void TXProperties::SetOffsetProperty(TXOffsetProperty* value) { SetProperty(TXPropertySlot::psOffset, value); }
void TXProperties::SetAutoChildrenProperty(TXAutoChildrenProperty* value) {
  SetProperty(TXPropertySlot::psAutoChildren, value);
}
void TXProperties::SetSelectionProperty(TXSelectionProperty* value) { SetProperty(TXPropertySlot::psSelection, value); }
void TXProperties::SetDecalProperty(TXDecalProperty* value) { SetProperty(TXPropertySlot::psDecal, value); }
void TXProperties::SetCmdsProperty(TXCmdsProperty* value) { SetProperty(TXPropertySlot::psCmds, value); }

TXStateMachineLibrary* TXProperties::GetStateMachineLibrary() const {
  return owner_ ? owner_->stateMachineLibrary_ : stateMachineLibrary_;
}

void TXProperties::SetStateMachineLibrary(TXStateMachineLibrary* library) {
  if (!owner_) stateMachineLibrary_ = library;
}

void TXProperties::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite, true);
  LoadFromStream(stream.get());
}

void TXProperties::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx document;
  document.LoadFromStream(stream);
  for (const TKRTParserStruct* section : document.Sections()) {
    const TKRTParserStruct* nameNode = section->FindPath("ClassName");
    if (!nameNode) continue;
    for (TXBaseProperty* property : slots_)
      if (SameText(property->GetPropertyClassName(), nameNode->Value)) {
        property->LoadFromParser(section);
        break;
      }
  }
}

TXProperties& DefaultProperties() {
  static TXProperties defaults;
  return defaults;
}

}  // namespace engine
