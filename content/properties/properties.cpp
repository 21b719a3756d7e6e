// Object-class definitions: the base property, the slot table, the template
// rule and the class-definition file.
//
// Sections:
//   slot table          the class of each slot
//   TXBaseProperty
//   TXProperties        slots and template rule, typed access, file load
#include "content/properties/properties.h"

#include <memory>
#include <new>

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

// The class of a slot: its name in files, its size and alignment, and its
// constructors, in a place given (a definition's block) or on its own.
struct TSlotClass {
  std::string_view name;
  size_t size;
  size_t align;
  TXBaseProperty* (*construct)(void* place, TXProperties* owner);
  TXBaseProperty* (*create)(TXProperties* owner);
};

template <class T>
constexpr TSlotClass SlotClass(std::string_view name) {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "a block is only aligned as operator new aligns");
  return {name, sizeof(T), alignof(T),
          [](void* place, TXProperties* owner) -> TXBaseProperty* { return ::new (place) T(owner); },
          [](TXProperties* owner) -> TXBaseProperty* { return new T(owner); }};
}

constexpr TSlotClass kSlotClasses[] = {
    SlotClass<TXMainProperty>("MainProperty"),
    SlotClass<TXDebugProperty>("DebugProperty"),
    SlotClass<TXDesignProperty>("DesignProperty"),
    SlotClass<TXStringProperty>("StringProperty"),
    SlotClass<TXCollisionMaskProperty>("CollisionMaskProperty"),
    SlotClass<TXCollisionMeshProperty>("CollisionMeshProperty"),
    SlotClass<TXActorProperty>("ActorProperty"),
    SlotClass<TXMaterialProperty>("MaterialProperty"),
    SlotClass<TXStateMachineProperty>("StateMachineProperty"),
    SlotClass<TXMoveProperty>("MoveProperty"),
    SlotClass<TXRotateProperty>("RotateProperty"),
    SlotClass<TXSoundProperty>("SoundProperty"),
    SlotClass<TXPFXProperty>("PFXProperty"),
    SlotClass<TXFrameAnimationProperty>("FrameAnimationProperty"),
    SlotClass<TXScaleProperty>("ScaleProperty"),
    SlotClass<TXDirectionUpProperty>("DirectionUpProperty"),
    SlotClass<TXDispersitionProperty>("DispersitionProperty"),
    SlotClass<TXOffsetProperty>("OffsetProperty"),
    SlotClass<TXAutoChildrenProperty>("AutoChildrenProperty"),
    SlotClass<TXSelectionProperty>("SelectionProperty"),
    SlotClass<TXDecalProperty>("DecalProperty"),
    SlotClass<TXCmdsProperty>("CmdsProperty"),
};
static_assert(std::size(kSlotClasses) == PropertySlotCount, "slot table out of step with TXPropertySlot");
static_assert(PropertySlotCount <= 32, "ownedApart_ has a bit per slot");

// A slot whose template is none, or enabled and not static, gets a property
// of its own; any other template is shared.
bool OwnsCopyOf(const TXBaseProperty* templ) { return !templ || (templ->Enabled && !templ->Static); }

}  // namespace

// The owned properties of one SetOwner share one block: the first pass sizes
// it from the slots that will be owned, the second constructs each in its
// place in slot order. Properties in the block are destroyed in place and
// the block freed once (unless it is the room allocated with the
// definition); one made apart (SetProperty) is deleted.
struct TXProperties::TSlotMaker {
  using TOwned = std::array<TXBaseProperty*, PropertySlotCount>;

  // The slots' templates from owner and where each owned one goes in the
  // block; gives the block's size.
  struct TLayout {
    TOwned templates{};
    std::array<size_t, PropertySlotCount> offsets{};
    size_t size = 0;
  };
  static TLayout Plan(const TXProperties* owner) {
    TLayout layout;
    for (int i = 0; i < PropertySlotCount; ++i) {
      TXBaseProperty* templ = owner ? owner->GetProperty(TXPropertySlot(i)) : nullptr;
      layout.templates[size_t(i)] = templ;
      if (!OwnsCopyOf(templ)) continue;
      const TSlotClass& c = kSlotClasses[i];
      layout.size = (layout.size + c.align - 1) / c.align * c.align;
      layout.offsets[size_t(i)] = layout.size;
      layout.size += c.size;
    }
    return layout;
  }

  // Destroys the owned properties in reverse slot order (the order in which
  // an array of owning pointers went), then frees the block unless it is
  // the definition's room.
  static void Free(TOwned& owned, void* block, uint32_t apart, const void* room) {
    for (int i = PropertySlotCount - 1; i >= 0; --i) {
      TXBaseProperty* p = owned[size_t(i)];
      if (!p) continue;
      owned[size_t(i)] = nullptr;
      if (apart & (1u << i))
        delete p;
      else
        p->~TXBaseProperty();
    }
    if (block != room) ::operator delete(block);
  }

  static void Build(TXProperties& self, TXProperties* owner) {
    const TLayout layout = Plan(owner);
    // The room serves while the old properties do not stand in it.
    const bool inRoom = layout.size && self.room_ && self.block_ != self.room_ && layout.size <= self.roomSize_;
    void* block = inRoom ? self.room_ : layout.size ? ::operator new(layout.size) : nullptr;
    TOwned owned{};
    TOwned slots{};
    try {
      for (int i = 0; i < PropertySlotCount; ++i) {
        TXBaseProperty* templ = layout.templates[size_t(i)];
        if (!OwnsCopyOf(templ)) {
          slots[size_t(i)] = templ;
          continue;
        }
        TXBaseProperty* p = kSlotClasses[i].construct(static_cast<char*>(block) + layout.offsets[size_t(i)], &self);
        owned[size_t(i)] = p;
        slots[size_t(i)] = p;
        p->Assign(templ);
      }
    } catch (...) {
      Free(owned, block, 0, self.room_);
      throw;
    }
    // The old owned properties go last, after the slots point at the new.
    TOwned oldOwned = self.owned_;
    void* oldBlock = self.block_;
    const uint32_t oldApart = self.ownedApart_;
    self.owned_ = owned;
    self.block_ = block;
    self.ownedApart_ = 0;
    self.slots_ = slots;
    self.owner_ = owner;
    Free(oldOwned, oldBlock, oldApart, self.room_);
  }

  // SetProperty on a shared slot: an owned copy of an enabled, non-static
  // value, made on its own, else value itself.
  static void Share(TXProperties& self, size_t i, TXBaseProperty* value) {
    if (!OwnsCopyOf(value)) {
      self.slots_[i] = value;
      return;
    }
    std::unique_ptr<TXBaseProperty> p(kSlotClasses[i].create(&self));
    p->Assign(value);
    self.owned_[i] = p.release();
    self.ownedApart_ |= 1u << i;
    self.slots_[i] = self.owned_[i];
  }
};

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

TXProperties::TXProperties(TXProperties* owner, void* room, size_t roomSize) : room_(room), roomSize_(roomSize) {
  SetOwner(owner);
}

namespace {
// Where Make's room starts after the definition.
constexpr size_t kRoomOffset = (sizeof(TXProperties) + __STDCPP_DEFAULT_NEW_ALIGNMENT__ - 1) /
                               __STDCPP_DEFAULT_NEW_ALIGNMENT__ * __STDCPP_DEFAULT_NEW_ALIGNMENT__;
}  // namespace

std::unique_ptr<TXProperties> TXProperties::Make(TXProperties* owner) {
  // The room takes the properties SetOwner makes for owner.
  const size_t roomSize = TSlotMaker::Plan(owner).size;
  void* memory = ::operator new(kRoomOffset + roomSize);
  try {
    return std::unique_ptr<TXProperties>(
        ::new (memory) TXProperties(owner, roomSize ? static_cast<char*>(memory) + kRoomOffset : nullptr, roomSize));
  } catch (...) {
    ::operator delete(memory);
    throw;
  }
}

TXProperties::~TXProperties() { TSlotMaker::Free(owned_, block_, ownedApart_, room_); }

void TXProperties::SetOwner(TXProperties* owner) {
  // A definition must not be its own template, directly or through its
  // owner's owners: its slots would be built from properties it frees.
  for (const TXProperties* p = owner; p; p = p->owner_)
    if (p == this) return;
  // The new slots are made before the old owned ones go: a template may
  // be a property of a definition that shares it with this one.
  TSlotMaker::Build(*this, owner);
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
  TSlotMaker::Share(*this, i, value);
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
