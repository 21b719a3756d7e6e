// Object-class definitions: the property bag that describes one kind of game
// object (unit, building, prop) as 22 slots, each holding one property that
// groups the settings of one concern.
//
// A class definition is loaded from its class-definition file, one tree
// section per property, dispatched by the section's "ClassName". A game
// object holds a definition of its own whose Owner is the class definition
// (the template rule): slots the class has enabled and not static are
// copied into the object's definition and may change per object; static and
// disabled slots stay the class's own objects, shared.
//
// Sections:
//   TXPropertySlot     the slots, in slot order
//   TXBaseProperty     base of every property: flags, tree and stream forms
//   TXProperties       the definition: slots, owner, template rule, file load
//
// The property classes of the slots live in content/properties/objectproperties.h
// (slots 1-9), content/properties/slotproperties.h (slots 10-21) and content/properties/cmds.h
// (slot 22).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "base/classes/classes.h"

namespace engine {

class TKRTParserStruct;
class TXProperties;
class TXStateMachineLibrary;
class TXMainProperty;
class TXDebugProperty;
class TXDesignProperty;
class TXStringProperty;
class TXCollisionMaskProperty;
class TXCollisionMeshProperty;
class TXActorProperty;
class TXMaterialProperty;
class TXStateMachineProperty;
class TXMoveProperty;
class TXRotateProperty;
class TXSoundProperty;
class TXPFXProperty;
class TXFrameAnimationProperty;
class TXScaleProperty;
class TXDirectionUpProperty;
class TXDispersitionProperty;
class TXOffsetProperty;
class TXAutoChildrenProperty;
class TXSelectionProperty;
class TXDecalProperty;
class TXCmdsProperty;

// ---------------------------------------------------------------------------
// TXPropertySlot

// The slots in slot order (slot number = value + 1). Files name each slot's
// class by PropertySlotClassName.
enum class TXPropertySlot : uint8_t {
  psMain,
  psDebug,
  psDesign,
  psString,
  psCollisionMask,
  psCollisionMesh,
  psActor,
  psMaterial,
  psStateMachine,
  psMove,
  psRotate,
  psSound,
  psPFX,
  psFrameAnimation,
  psScale,
  psDirectionUp,
  psDispersition,
  psOffset,
  psAutoChildren,
  psSelection,
  psDecal,
  psCmds
};
inline constexpr int PropertySlotCount = 22;

// "MainProperty" ... "CmdsProperty": the name of the slot's class in files.
std::string_view PropertySlotClassName(TXPropertySlot slot);

// ---------------------------------------------------------------------------
// TXBaseProperty

// Base of every property. Subclasses override the tree and stream forms,
// Assign, GetPropertyClassName and (where they copy per-object fields)
// UpdateFrom, calling the base first.
class TXBaseProperty : public TObject {
 public:
  ENGINE_CLASS(TXBaseProperty)
  // ownerProperties: the definition that owns (and frees) this property, or
  // nullptr for a free-standing one.
  explicit TXBaseProperty(TXProperties* ownerProperties) : ownerProperties_(ownerProperties) {}
  TXBaseProperty(const TXBaseProperty&) = delete;
  TXBaseProperty& operator=(const TXBaseProperty&) = delete;

  TXProperties* OwnerProperties() const { return ownerProperties_; }

  // A disabled slot is ignored by the game object.
  bool Enabled = false;
  // A static slot is never copied into a game object's own definition and
  // refuses UpdateFrom.
  bool Static = false;

  // Reads "Enabled" and "Static", each only when present. False for nullptr.
  virtual bool LoadFromParser(const TKRTParserStruct* node);
  // Writes "Enabled", "Static" and "ClassName", then (subclasses) their own
  // keys in table order. False for nullptr.
  virtual bool SaveToParser(TKRTParserStruct* node) const;
  // Copies Enabled and Static from source (nothing for nullptr); subclasses
  // then copy their fields from a source of their own class.
  virtual void Assign(const TXBaseProperty* source);
  // Takes over the per-object fields of another property of the same class.
  // False, changing nothing, when this property is Static, or source is
  // nullptr or this property; subclasses also refuse another class. Never
  // copies Enabled or Static. The base copies nothing and answers True.
  virtual bool UpdateFrom(const TXBaseProperty* source);
  // The class's name in files ("MainProperty"); empty for the base.
  virtual std::string_view GetPropertyClassName() const { return {}; }
  // Binary form: Enabled and Static bytes, then the subclass's fields.
  // Nothing without a stream. Reading raises EReadError for a truncated
  // stream, a count that the bytes left cannot hold, or an enumeration byte
  // outside its type.
  virtual void WriteToStream(TStream* stream) const;
  virtual void ReadFromStream(TStream* stream);

  // Same C++ class and the same name in files.
  bool IsSameClass(const TXBaseProperty* other) const;

 protected:
  // source as T when it is exactly of class T, else nullptr.
  template <class T>
  static const T* SourceOfClass(const TXBaseProperty* source) {
    return source && typeid(*source) == typeid(T) ? static_cast<const T*>(source) : nullptr;
  }
  // The base refusals of UpdateFrom and the class test: source as T, or
  // nullptr when the update is refused.
  template <class T>
  const T* UpdateSource(const TXBaseProperty* source) {
    return TXBaseProperty::UpdateFrom(source) ? SourceOfClass<T>(source) : nullptr;
  }

 private:
  TXProperties* ownerProperties_;  // only pointed to from here
};

// ---------------------------------------------------------------------------
// TXProperties

class TXProperties : public TObject {
 public:
  ENGINE_CLASS(TXProperties)
  // No state-machine library; the slots are filled from owner (SetOwner).
  explicit TXProperties(TXProperties* owner = nullptr);
  // As the constructor, in one allocation with the properties it owns
  // (a game object's own definition, made for each object).
  static std::unique_ptr<TXProperties> Make(TXProperties* owner);
  // Frees the properties this definition owns; shared ones stay.
  ~TXProperties() override;
  TXProperties(const TXProperties&) = delete;
  TXProperties& operator=(const TXProperties&) = delete;
  // One made by Make carries the room for its properties in its own
  // allocation: every definition is freed as the block it starts.
  static void operator delete(void* p) { ::operator delete(p); }

  // The template definition (a class definition), or nullptr.
  TXProperties* Owner() const { return owner_; }
  // Frees the owned properties, then fills every slot in slot order from
  // the owner's property in the same slot: none, a fresh default property
  // owned here; an enabled, non-static one, an owned copy (Assign); a
  // disabled or static one, that very object, shared. An owner whose chain
  // of owners leads back to this definition is refused (nothing changes).
  void SetOwner(TXProperties* owner);
  // Rebuilds the slots from source's owner, not from source's slots (a
  // source without owner gives fresh default slots). Nothing for nullptr.
  void Assign(const TXProperties* source);

  // Every slot always holds a property of its slot's class.
  TXBaseProperty* GetProperty(TXPropertySlot slot) const { return slots_[size_t(slot)]; }
  // True when the slot's property belongs to this definition.
  bool OwnsProperty(TXPropertySlot slot) const { return owned_[size_t(slot)] != nullptr; }
  // A slot owned here is assigned from value; a shared slot takes value by
  // the template rule (an owned copy of an enabled, non-static value, else
  // value itself, shared: the caller keeps it alive). Nothing for nullptr,
  // for the property the slot holds, or for a value of another class.
  void SetProperty(TXPropertySlot slot, TXBaseProperty* value);

  TXMainProperty* MainProperty() const;
  TXDebugProperty* DebugProperty() const;
  TXDesignProperty* DesignProperty() const;
  TXStringProperty* StringProperty() const;
  TXCollisionMaskProperty* CollisionMaskProperty() const;
  TXCollisionMeshProperty* CollisionMeshProperty() const;
  TXActorProperty* ActorProperty() const;
  TXMaterialProperty* MaterialProperty() const;
  TXStateMachineProperty* StateMachineProperty() const;
  TXMoveProperty* MoveProperty() const;
  TXRotateProperty* RotateProperty() const;
  TXSoundProperty* SoundProperty() const;
  TXPFXProperty* PFXProperty() const;
  TXFrameAnimationProperty* FrameAnimationProperty() const;
  TXScaleProperty* ScaleProperty() const;
  TXDirectionUpProperty* DirectionUpProperty() const;
  TXDispersitionProperty* DispersitionProperty() const;
  TXOffsetProperty* OffsetProperty() const;
  TXAutoChildrenProperty* AutoChildrenProperty() const;
  TXSelectionProperty* SelectionProperty() const;
  TXDecalProperty* DecalProperty() const;
  TXCmdsProperty* CmdsProperty() const;
  void SetMainProperty(TXMainProperty* value);
  void SetDebugProperty(TXDebugProperty* value);
  void SetDesignProperty(TXDesignProperty* value);
  void SetStringProperty(TXStringProperty* value);
  void SetCollisionMaskProperty(TXCollisionMaskProperty* value);
  void SetCollisionMeshProperty(TXCollisionMeshProperty* value);
  void SetActorProperty(TXActorProperty* value);
  void SetMaterialProperty(TXMaterialProperty* value);
  void SetStateMachineProperty(TXStateMachineProperty* value);
  void SetMoveProperty(TXMoveProperty* value);
  void SetRotateProperty(TXRotateProperty* value);
  void SetSoundProperty(TXSoundProperty* value);
  void SetPFXProperty(TXPFXProperty* value);
  void SetFrameAnimationProperty(TXFrameAnimationProperty* value);
  void SetScaleProperty(TXScaleProperty* value);
  void SetDirectionUpProperty(TXDirectionUpProperty* value);
  void SetDispersitionProperty(TXDispersitionProperty* value);
  void SetOffsetProperty(TXOffsetProperty* value);
  void SetAutoChildrenProperty(TXAutoChildrenProperty* value);
  void SetSelectionProperty(TXSelectionProperty* value);
  void SetDecalProperty(TXDecalProperty* value);
  void SetCmdsProperty(TXCmdsProperty* value);

  // The owner's library when an owner is set (one level up), else this
  // definition's own. The setter stores only on a definition without owner.
  TXStateMachineLibrary* GetStateMachineLibrary() const;
  void SetStateMachineLibrary(TXStateMachineLibrary* library);

  // Loads the class-definition file when FileStreamExists finds it; a
  // missing file changes nothing.
  void LoadFromFile(const std::string& fileName);
  // The tree document (binary or text form) in stream: each section goes to
  // the first slot whose class name equals its "ClassName" (ASCII case
  // ignored), in document order; sections without a known "ClassName" are
  // skipped. A document that does not parse changes nothing. Nothing for
  // nullptr.
  void LoadFromStream(TStream* stream);

  // The property's Enabled; False for nullptr.
  static bool IsPropertyEnabled(const TXBaseProperty* property) { return property && property->Enabled; }
  // The property's Static; True for nullptr.
  static bool IsPropertyStatic(const TXBaseProperty* property) { return !property || property->Static; }

 private:
  // Makes, places and frees the owned properties (properties.cpp).
  struct TSlotMaker;
  // Make's: the room after the definition in its allocation.
  TXProperties(TXProperties* owner, void* room, size_t roomSize);

  TXProperties* owner_ = nullptr;                         // not owned: the template outlives this definition
  TXStateMachineLibrary* stateMachineLibrary_ = nullptr;  // not owned
  // Each slot points at owned_[i] when this definition owns it, else at a
  // property of the owner (or one a caller handed to SetProperty).
  std::array<TXBaseProperty*, PropertySlotCount> slots_{};
  // The owned properties, nullptr for a shared slot. Those SetOwner makes
  // live side by side in block_, one allocation for the definition; one
  // that SetProperty makes later for a shared slot is allocated on its own
  // (its bit set in ownedApart_). All are freed with the definition.
  std::array<TXBaseProperty*, PropertySlotCount> owned_{};
  void* block_ = nullptr;
  uint32_t ownedApart_ = 0;
  // Room allocated with the definition (Make): the block when it fits and
  // the room is free, never freed on its own.
  void* room_ = nullptr;
  size_t roomSize_ = 0;
};

// The process-wide default definition (no owner, every slot a fresh default
// property), made on first use; the shared default game object uses it.
TXProperties& DefaultProperties();

}  // namespace engine
