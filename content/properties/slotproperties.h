// The properties of slots 10 to 21 of an object-class definition: how an
// object of the class moves, turns and is placed, its sound, effects and
// default animation, the child objects made with it, and what is drawn on
// the ground for it. Slot 22, the commands, lives in content/properties/cmds.h.
//
// Sections:
//   movement and placement   TXMoveProperty (10), TXRotateProperty (11),
//                            TXScaleProperty (15), TXDirectionUpProperty (16),
//                            TXDispersitionProperty (17), TXOffsetProperty (18)
//   sound, effects, animation TXSoundProperty (12), TXPFXProperty (13),
//                            TXFrameAnimationProperty (14)
//   child objects            TXChildProperty, TXMeshChildrenProperty,
//                            TXAutoChildrenProperty (19)
//   ground markers           TXSelectionProperty (20), TXDecalProperty (21)
//
// Every key a property reads is either "present only" (an absent key keeps
// the field's value) or read with a default (an absent key resets the
// field); each class says which. A vector key is a node with the children
// "X", "Y", "Z"; each child that is present is read on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "content/properties/properties.h"

namespace engine {

class TDSProgram;
class TKRTColor;
class TKRTMaterial;

// ---------------------------------------------------------------------------
// Movement and placement. Every key is present only, except where a class
// says otherwise; Assign and UpdateFrom copy every field.

// Slot 10: movement steps and the object's virtual forward direction.
class TXMoveProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXMoveProperty)
  using TXBaseProperty::TXBaseProperty;

  float MoveStep = 0;
  int32_t MoveStepInterval = 0;
  float EpsilonDistance = 0;  // arrival tolerance
  TVec3f VirtualDirection{1, 0, 0};

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "MoveProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXMoveProperty& source);
};

// Slot 11: turning steps and the virtual up vector.
class TXRotateProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXRotateProperty)
  using TXBaseProperty::TXBaseProperty;

  int32_t TurnStepInterval = 0;
  float TurnStep = 0;
  float EpsilonAngle = 0;
  TVec3f VirtualUp{0, 1, 0};

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "RotateProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXRotateProperty& source);
};

// Slot 15: a default scale or a random one between two factors.
class TXScaleProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXScaleProperty)
  using TXBaseProperty::TXBaseProperty;

  TVec3f DefaultScale{1, 1, 1};
  bool RandomScale = false;
  float MinScaleFactor = 0;
  float MaxScaleFactor = 0;
  float DefaultScaleFactor = 0;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "ScaleProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXScaleProperty& source);
};

// Slot 16: the default direction and up vectors and random angles (in
// degrees). Files hold X, Y and Z of the two vectors; W stays as it is (0
// for a fresh property) and only the binary form carries it.
class TXDirectionUpProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXDirectionUpProperty)
  using TXBaseProperty::TXBaseProperty;

  TVec4f DefaultDirection{0, 0, 1, 0};
  TVec4f DefaultUp{0, 1, 0, 0};
  bool RandomPitchAngle = false;
  float DefaultPitchAngle = 0;
  float DeltaPitchAngle = 0;
  bool RandomRollAngle = false;
  float DefaultRollAngle = 0;
  float DeltaRollAngle = 0;
  bool RandomTurnAngle = false;
  float DefaultTurnAngle = 0;
  float DeltaTurnAngle = 0;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "DirectionUpProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXDirectionUpProperty& source);
};

// Slot 17: a default or random dispersion.
class TXDispersitionProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXDispersitionProperty)
  using TXBaseProperty::TXBaseProperty;

  bool RandomDispersition = false;
  float DefaultDispersition = 0;
  float MaxDispersition = 0;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "DispersitionProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXDispersitionProperty& source);
};

// Slot 18: a placement offset and the rules that fit the object to terrain
// and water. Every load starts OffsetCollideOption at ocoTerrain (an
// unknown name keeps that); an absent "AutoExt" is True exactly when one of
// the three terrain rules is on after the load.
class TXOffsetProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXOffsetProperty)
  using TXBaseProperty::TXBaseProperty;

  TVec3f Offset{0, 0, 0};
  bool AutoOffset = false;
  TXOffsetCollideOption OffsetCollideOption = TXOffsetCollideOption::ocoNone;
  bool AutoExt = false;  // one of the terrain rules below applies
  bool AutoPlateauTerrain = false;
  float AutoPlateauTerrainRadius = 1.0f;
  bool AutoNormalizeTerrain = false;
  bool AutoDirectToCenter = false;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "OffsetProperty"; }
  // AutoExt comes last in the binary form.
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXOffsetProperty& source);
};

// ---------------------------------------------------------------------------
// Sound, effects and frame animation. Assign and UpdateFrom copy every
// field.

// Slot 12: a sound source of a sound library. Keys present only.
class TXSoundProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXSoundProperty)
  using TXBaseProperty::TXBaseProperty;

  std::string SoundLibraryName;
  std::string SoundSourceName;
  float SoundRadius = 1.0f;
  float SoundVolume = 1.0f;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "SoundProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXSoundProperty& source);
};

// Slot 13: effect sources of the effect library, behaviours and effects
// made by class name with their settings, and a piece of script run each
// time the property is applied to an object. The texts and flags are
// present only; "BehaviourStruct" and "EffectStruct" are emptied and then
// take a copy of the key's children; "Effects" and "Behaviours" exist only
// while their key does; "RunCode" (one ";"-protected line per child)
// absent gives an empty text. Loading, copying and reading drop the
// compiled RunCode.
class TXPFXProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXPFXProperty)
  explicit TXPFXProperty(TXProperties* ownerProperties);
  ~TXPFXProperty() override;

  int32_t LibSourceID = 0;
  std::string LibSourceName;  // comma-separated effect-source names
  std::string LibManagerName;
  std::string BehaviourClass;  // a class of the collection-item registry
  std::string EffectClass;
  bool BehavioursStored = false;  // the object's record carries its behaviours
  bool EffectsStored = false;     // and its effects

  // The settings of BehaviourClass and EffectClass; never nullptr.
  const TKRTParserStruct& BehaviourStruct() const { return *behaviourStruct_; }
  const TKRTParserStruct& EffectStruct() const { return *effectStruct_; }
  // One child per effect or behaviour (its "ClassName" and settings), or
  // nullptr.
  const TKRTParserStruct* Effects() const { return effects_.get(); }
  const TKRTParserStruct* Behaviours() const { return behaviours_.get(); }
  // The nodes to change (Effects and Behaviours made when missing): a
  // tree still shared with a copy of this property is copied first, so
  // that a change reaches no other property.
  TKRTParserStruct& EditBehaviourStruct();
  TKRTParserStruct& EditEffectStruct();
  TKRTParserStruct& ForceEffects();
  TKRTParserStruct& ForceBehaviours();
  void ClearEffects();
  void ClearBehaviours();

  // Multi-line script text (CR LF after each line). Setting it drops the
  // compiled program.
  const std::string& RunCode() const { return runCode_; }
  void SetRunCode(std::string code);
  // The compiled RunCode, nullptr until the first successful run.
  TDSProgram* RunProg() const { return compiled_->program.get(); }

  // Runs RunCode for owner: nothing for an empty text. The first run
  // compiles it (and so does the first run after the script host's global
  // declarations changed); the program runs with the host's program
  // machine acting for owner, and the host's current machine comes back
  // afterwards. A text that does not compile is logged ("Compile script
  // error: %s") and leaves no program, so the next run tries again.
  // Copies of a property (every game object of a class holds one of the
  // class's) share the program of their text: the first copy's run
  // compiles it for all of them, until one of them is given another text.
  void RunPFXCode(TObject* owner);

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "PFXProperty"; }
  // The struct nodes in the tree's binary node form; Effects and
  // Behaviours each behind a byte 1 (present) or 0.
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXPFXProperty& source);

  // The trees, shared by the copies of a property (every game object of a
  // class holds one of the class's) and never changed while shared: a copy
  // made per object was most of the cost of making and freeing objects.
  std::shared_ptr<const TKRTParserStruct> behaviourStruct_;  // never nullptr
  std::shared_ptr<const TKRTParserStruct> effectStruct_;     // never nullptr
  std::shared_ptr<const TKRTParserStruct> effects_;          // or nullptr
  std::shared_ptr<const TKRTParserStruct> behaviours_;       // or nullptr
  // The program of runCode_ as one text's copies share it; a property
  // given another text gets a slot of its own, never changing the shared one.
  struct TCompiledRunCode {
    // Shared with a run in progress, so that dropping it while its code
    // runs (a load or copy from inside the script) does not free running
    // code.
    std::shared_ptr<TDSProgram> program;
    uint32_t generation = 0;  // the host's code generation it was compiled in
  };
  void SetRunCodeText(std::string code);

  std::string runCode_;
  std::shared_ptr<TCompiledRunCode> compiled_;  // never nullptr
};

// Slot 14: the default frame animation and its play mode, animation cycles
// of the animations library and synchronisation with the parent. Every key
// is present only (an unknown name keeps the value), except the two random
// offsets, which an absent key or unknown name sets to acsaDefault.
class TXFrameAnimationProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXFrameAnimationProperty)
  using TXBaseProperty::TXBaseProperty;

  std::string DefaultFrameAnimationName;
  TActorAnimationMode DefaultFrameAnimationMode = TActorAnimationMode::aamNone;
  TXFrameAnimationSynchronizeOption FrameAnimationSynchronizeOption = TXFrameAnimationSynchronizeOption::fasoInherited;
  bool FrameAnimationSwitchChildren = false;
  std::string DefaultFrameAnimationCycles;  // a cycles name
  std::string FrameAnimationCyclesLibName;  // the cycles list in the animations library
  TXAnimationControllerSwitchAnimation RandomOffsetFrameAnimationCycles =
      TXAnimationControllerSwitchAnimation::acsaDefault;
  TXAnimationControllerSwitchAnimation RandomOffsetFrameAnimation = TXAnimationControllerSwitchAnimation::acsaDefault;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "FrameAnimationProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXFrameAnimationProperty& source);
};

// ---------------------------------------------------------------------------
// Child objects

// One child object (an element, not a slot): which class of which race,
// its mesh and material, whether it is made, and the state it starts in.
// "BaseName", "RaceName", "Option" (an unknown name keeps it),
// "StartStateName" and "Useable" are present only; the other names and
// Booleans reset when absent; the two lists are emptied first.
class TXChildProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXChildProperty)
  using TXBaseProperty::TXBaseProperty;

  std::string BaseName;  // the child's class in its race
  std::string RaceName;
  std::string DefaultMeshName;
  bool RandomMeshName = false;  // a random entry of Mesh instead of DefaultMeshName
  TStringList Mesh;
  std::string DefaultMaterialName;
  bool RandomMaterialName = false;  // a random entry of Materials
  TStringList Materials;
  TXChildPropertyMode Option = TXChildPropertyMode::achildRequered;
  std::string StartStateName;  // run on the child once it is made
  bool Useable = false;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "ChildProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXChildProperty& source);
};

// The children of one mesh index (an element, not a slot). "Children"
// holds one child node per element; loading replaces every element (none
// without the key).
class TXMeshChildrenProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXMeshChildrenProperty)
  using TXBaseProperty::TXBaseProperty;
  ~TXMeshChildrenProperty() override;

  int32_t ChildCount() const { return int32_t(children_.size()); }
  // A new default element, appended.
  TXChildProperty* AddChildProperty();
  // nullptr outside 0..count-1.
  TXChildProperty* GetChildProperty(int32_t index) const;
  void ClearChildren() { children_.clear(); }

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  // New elements assigned from the source's, in order.
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "MeshChildrenProperty"; }
  // The element count, then each element; the elements are replaced only
  // once every one of them has been read.
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyChildren(const TXMeshChildrenProperty& source);

  // owned; created with this element's OwnerProperties
  std::vector<std::unique_ptr<TXChildProperty>> children_;
};

// Slot 19: per mesh index of the parent's actor, the children made with
// it. "Mesh" holds one child node per entry, in order (the nodes' names are
// not used); loading replaces every entry. "Custom" is present only.
class TXAutoChildrenProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXAutoChildrenProperty)
  using TXBaseProperty::TXBaseProperty;
  ~TXAutoChildrenProperty() override;

  bool Custom = false;

  int32_t MeshChildrenCount() const { return int32_t(meshList_.size()); }
  TXMeshChildrenProperty* AddMeshChildren();
  // nullptr outside 0..count-1.
  TXMeshChildrenProperty* GetMeshChildren(int32_t index) const;
  void ClearMeshChildren() { meshList_.clear(); }

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "AutoChildrenProperty"; }
  // The entry count, each entry, then Custom; the entries are replaced
  // only once every one of them has been read.
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyEntries(const TXAutoChildrenProperty& source);

  // owned; entry i for mesh index i, created with this property's OwnerProperties
  std::vector<std::unique_ptr<TXMeshChildrenProperty>> meshList_;
};

// ---------------------------------------------------------------------------
// Ground markers

// Slot 20: the marker drawn under a selected object. "SelectionOption" is
// read by its file names "stoCircle", "stoRectangle" (stoTexture) and
// "stoBox" only (an unknown text keeps it); the numbers and flags are
// present only; an absent "SelectionColor" is (0, 0, 0, 0) and a present
// one reads a missing component as 0; the two names reset when absent. The
// material is not stored in files.
class TXSelectionProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXSelectionProperty)
  explicit TXSelectionProperty(TXProperties* ownerProperties);
  ~TXSelectionProperty() override;

  TXSelectionOption SelectionOption = TXSelectionOption::stoCircle;
  float SelectionSize = 0;
  float SelectionOffsetY = 0;
  bool SelectionAutoScale = false;
  bool SelectionTerrainCollide = false;
  float SelectionWidth = 0;  // line width of the circle
  std::string MaterialName;
  std::string MaterialLibraryName;

  // Owned; (0, 0, 0, 1) for a fresh property.
  TKRTColor& SelectionColor() const { return *selectionColor_; }
  // Copies color into the owned colour.
  void SetSelectionColor(const TKRTColor& color);
  // Owned; what stoTexture draws with.
  TKRTMaterial& Material() const { return *material_; }

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "SelectionProperty"; }
  // The colour is stored as alpha, blue, green, red.
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXSelectionProperty& source);

  std::unique_ptr<TKRTColor> selectionColor_;  // owned
  std::unique_ptr<TKRTMaterial> material_;     // owned
};

// Slot 21: the decal drawn on the terrain under the object. Keys present
// only; the library list is emptied first.
class TXDecalProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXDecalProperty)
  using TXBaseProperty::TXBaseProperty;

  bool RandomDecal = false;  // a random decal of the libraries, not the default
  std::string DefaultDecalName;
  bool AutoDestroyDecal = false;  // the decal goes with the object
  TStringList DecalLibraryNames;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "DecalProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXDecalProperty& source);
};

}  // namespace engine
