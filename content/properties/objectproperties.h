// The properties of the first nine slots of an object-class definition:
// identity and descriptive texts, the collision footprint and the collision
// volume, the actor and the materials an object may show, and its state
// machine.
//
// Sections:
//   TXMainProperty, TXDebugProperty, TXDesignProperty, TXStringProperty   slots 1-4
//   TXCollisionMaskProperty                                              slot 5
//   TXCollisionMeshProperty                                              slot 6
//   TXActorProperty, TXMeshMaterialProperty, TXMaterialProperty          slots 7-8
//   TXStateMachineProperty                                               slot 9
//
// Every key a property reads is either "present only" (an absent key keeps
// the field's value) or read with a default (an absent key resets the
// field); each class says which.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "content/properties/collisionmask.h"
#include "content/properties/properties.h"

namespace engine {

class TXStateMachine;

// ---------------------------------------------------------------------------
// TXSharedStrings

// A list of names that the copies of a property share until one of them
// changes it: reads go through Get (or * and ->); Edit gives the list to
// change, copied first while another holder shares it, so that the change
// reaches no other. A list whose options are not the defaults is copied
// as TStringList::Assign copies it instead of shared.
class TXSharedStrings {
 public:
  const TStringList& Get() const;
  const TStringList& operator*() const { return Get(); }
  const TStringList* operator->() const { return &Get(); }
  TStringList& Edit();
  // This holder's list becomes source's (shared).
  void Assign(const TXSharedStrings& source);

 private:
  std::shared_ptr<TStringList> list_;  // nullptr reads empty
};

// ---------------------------------------------------------------------------
// Identity and texts

// Slot 1: names, owner player, priority, kind flags. Every key present only.
class TXMainProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXMainProperty)
  using TXBaseProperty::TXBaseProperty;

  std::string CustomName;  // the individual name of an object
  std::string RaceName;    // the race whose collection holds the class
  std::string BaseName;    // the class's name within its race
  int32_t PlayerID = 0;
  std::string PlayerName;
  int32_t Priority = 0;
  bool PlayableObject = false;  // commands that need a playable target accept it
  bool StaticObject = false;    // not written with its parent's record
  bool TargetObject = false;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  // BaseName, Priority, PlayableObject, TargetObject, CustomName; the race,
  // the owner player and StaticObject stay.
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "MainProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;
};

// Slot 2: debug drawing switches. Keys present only.
class TXDebugProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXDebugProperty)
  using TXBaseProperty::TXBaseProperty;

  bool DebugShowAxes = false;
  bool DebugShowBoundingBox = false;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "DebugProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;
};

// Slot 3: editor visibility and priority. Keys present only.
class TXDesignProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXDesignProperty)
  using TXBaseProperty::TXBaseProperty;

  bool VisibleAtDesignTime = false;
  int32_t DesignPriority = 0;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "DesignProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;
};

// Slot 4: category, description, classification and a tag. "CategorieName"
// is present only; "StringTag" absent (or no number) gives 0; "Description"
// and "Classification" absent give empty.
class TXStringProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXStringProperty)
  using TXBaseProperty::TXBaseProperty;

  std::string CategorieName;
  int32_t StringTag = 0;

  // Multi-line: each line followed by CR LF.
  const std::string& Description() const;
  void SetDescription(std::string text);
  // name=value lines; lookups ignore ASCII case.
  const TStringList& Classification() const;
  // The list to change: one still shared with a copy of this property is
  // copied first, so that the change reaches no other property.
  TStringList& EditClassification();

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  // CategorieName, Description, Classification; StringTag stays.
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "StringProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyTexts(const TXStringProperty& source);

  // The texts, shared by the copies of a property (every game object of a
  // class holds one of the class's) and never changed while shared: a
  // change replaces the description (nullptr reads empty) or copies the
  // list first.
  std::shared_ptr<const std::string> description_;
  TXSharedStrings classification_;
};

// ---------------------------------------------------------------------------
// TXCollisionMaskProperty

// Slot 5: the footprint and the rules by which the object tests and claims
// cells. Loading empties the mask, the five sets and the two lists first;
// the numbers and the enumerations are present only (an unknown name keeps
// the value).
class TXCollisionMaskProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXCollisionMaskProperty)
  using TXBaseProperty::TXBaseProperty;

  int32_t Priority = 0;
  int32_t NullPriority = 0;
  int32_t Rotate = 0;
  float ScaleFactor = 0;
  TXCollisionMask Mask;  // owned; assign another mask with Mask.Assign
  TXCollisionTransformMaskOptions TransformMaskOptions;
  TXCollisionTransformMaskOptions TransformChildrenMaskOptions;
  TXCollisionLayerOptions LayerOptions;
  TXCollisionOptions Options;
  TXCollisionOptions ChildrenOptions;
  TXCollisionTestTypeOption TestTypeOption = TXCollisionTestTypeOption::cttoNone;
  TXCollisionTestPriorityOption TestPriorityOption = TXCollisionTestPriorityOption::ctpoNever;
  TXCollisionTestUnitOption TestClassificationUnitOption = TXCollisionTestUnitOption::ctuoAlways;
  TStringList TestClassificationUnitList;  // classifications for the classification test
  TXCollisionTestUnitOption TestBaseNameUnitOption = TXCollisionTestUnitOption::ctuoAlways;
  TStringList TestBaseNameUnitList;  // base names for the base-name test

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "CollisionMaskProperty"; }
  // The binary form keeps tmoScale and tmoRotate of the transform sets
  // only: a read leaves tmoIntervalRotate out of both.
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXCollisionMaskProperty& source);
};

// ---------------------------------------------------------------------------
// TXCollisionMeshProperty

// The fields of the collision-volume slot with their defaults, which are
// also what loading gives an absent key.
struct TXCollisionMeshFields {
  bool Detection = false;
  bool RayCastIntersect = false;
  int32_t Priority = 0;
  TXCollisionBoundingMode BoundingMode = TXCollisionBoundingMode::cbmAABB;
  TXCollisionBoundingData BoundingData = TXCollisionBoundingData::cbdGeometry;
  TXCollisionBoundingSpace BoundingSpace = TXCollisionBoundingSpace::cbsProj;
  TVec3f CustomBoundingAABBMin{-0.5f, -0.5f, -0.5f};
  TVec3f CustomBoundingAABBMax{0.5f, 0.5f, 0.5f};
  float CustomBoundingSphere = 0.5f;  // radius
  std::string CollidedStateName;      // states of the object's state machine
  std::string UncollidedStateName;
  bool UseCustAABBinSP = false;
  bool UseCameraCollision = false;
  bool UseNoSPCull = false;
  float UncollideDelta = 0.05f;
  bool RayCastUsingTLF = false;
  std::string RayCastNotifyState;
  // The object's collision interface.
  bool CIEnabled = false;
  bool CIMovable = true;
  float CIMass = 1.0f;
  float CIIntersectRadius = 0.08f;
  float CIMaxDistKoef = 1.5f;
  float CIDeltaStep = 0.01f;
  float CIRotationSpeed = 5.0f;
  float CIStuckAngle = 0.5f;
  float CIEpsilonAngle = 4.0f;
  float CIEpsilonShift = 0.01f;
  float CIEpsilonMove = 0.02f;
  float CIDistExtPointEpsilon = 0.003f;
  float CIAvoidPointMaxAngle = 45.0f;
  int32_t CIMaxCollideCounter = 4;
  // The bounding-volume test.
  bool BVRayCastIntersect = false;
  bool BVUseTrackNode = false;
  bool BVTestEnabled = false;
  float BVTestShpereRadius = 0;
};

// Slot 6: the collision volume, its states, its place in the space
// partition and the collision interface's parameters. Every key is read
// with its default: an absent key resets the field.
class TXCollisionMeshProperty : public TXBaseProperty, public TXCollisionMeshFields {
 public:
  ENGINE_CLASS(TXCollisionMeshProperty)
  using TXBaseProperty::TXBaseProperty;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "CollisionMeshProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;
};

// ---------------------------------------------------------------------------
// Actor and materials

// Slot 7: the LOD actor of the class and which of its meshes may be shown.
// "LODActorName", "RandomMeshName", "DefaultMeshName" present only;
// "UseParentTLFToPosition" absent gives False; "UseableMeshes" is emptied
// first, then child i sets entry i.
class TXActorProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXActorProperty)
  using TXBaseProperty::TXBaseProperty;

  std::string LODActorName;     // the entry in the LOD actor library
  bool RandomMeshName = false;  // pick a useable mesh at random, not DefaultMeshName
  std::string DefaultMeshName;
  bool UseParentTLFToPosition = false;

  // Per mesh index: the mesh may be chosen.
  int32_t CountUseableMeshes() const { return useableMeshCount_; }
  // New entries are False; a negative count empties the array.
  void SetCountUseableMeshes(int32_t count);
  // False outside 0..count-1.
  bool GetUseableMesh(int32_t index) const;
  // Ignored for a negative index; an index at or past the end grows the
  // array to index + 1 first.
  void SetUseableMesh(int32_t index, bool value);

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  // Assign and UpdateFrom copy the names, RandomMeshName and the array;
  // UseParentTLFToPosition is not copied.
  void Assign(const TXBaseProperty* source) override;
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "ActorProperty"; }
  // One flags byte carries RandomMeshName (bit 0) and
  // UseParentTLFToPosition (bit 1).
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  void CopyFields(const TXActorProperty& source);

  // The useable-mesh flags: entry i is bit i of the word for the first 64
  // (a class has a few meshes, and a copy allocates nothing), later ones
  // in the vector.
  static constexpr int32_t kMeshBits = 64;
  uint64_t firstUseableMeshes_ = 0;
  std::vector<bool> laterUseableMeshes_;
  int32_t useableMeshCount_ = 0;
};

// One mesh's materials (an element of TXMaterialProperty, not a slot). The
// names and Booleans are present only; each list is emptied first.
class TXMeshMaterialProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXMeshMaterialProperty)
  using TXBaseProperty::TXBaseProperty;

  std::string DefaultMaterialName;
  bool RandomMaterialName = false;
  TXSharedStrings UseableMaterials;
  bool UseSeasonMaterial = false;  // take the current season's list
  TXSharedStrings UseableSummerMaterials;
  TXSharedStrings UseableAutumnMaterials;
  TXSharedStrings UseableWinterMaterials;
  TXSharedStrings UseableSpringMaterials;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "MeshMaterialProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;
  // Every field but Enabled and Static.
  void CopyFields(const TXMeshMaterialProperty& source);
};

// Slot 8: per mesh index, the materials that may be put on it. "Mesh" holds
// one child per element; loading replaces every element (none without
// "Mesh").
class TXMaterialProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXMaterialProperty)
  using TXBaseProperty::TXBaseProperty;

  int32_t MeshMaterialsCount() const { return firstMeshMaterial_ ? 1 + int32_t(laterMeshMaterials_.size()) : 0; }
  // Appends default elements up to count; a smaller count changes nothing.
  void SetMeshMaterialsCount(int32_t count);
  // nullptr outside 0..count-1.
  TXMeshMaterialProperty* GetMeshMaterial(int32_t index) const;

  bool LoadFromParser(const TKRTParserStruct* node) override;
  bool SaveToParser(TKRTParserStruct* node) const override;
  // New elements assigned from the source's, flags included.
  void Assign(const TXBaseProperty* source) override;
  // New elements with the source elements' fields; their flags stay at
  // their defaults.
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "MaterialProperty"; }
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  TXMeshMaterialProperty* AddMeshMaterial();
  void ClearMeshMaterials();
  // Room for count elements in all (the first needs none).
  void ReserveMeshMaterials(size_t count);
  template <class F>
  void ForEachMeshMaterial(F&& visit) const;

  // The elements in order, created with this property's OwnerProperties:
  // the first in the property itself (most classes have one mesh), the
  // others each allocated. laterMeshMaterials_ is empty without a first.
  std::vector<std::unique_ptr<TXMeshMaterialProperty>> laterMeshMaterials_;
  std::optional<TXMeshMaterialProperty> firstMeshMaterial_;
};

// ---------------------------------------------------------------------------
// TXStateMachineProperty

// Slot 9: the behaviour script of a class. Its machine is a copy of the
// state-machine library's master for the file the class names: the states
// (and their compiled code) are shared by every class and object that names
// the file, the variables are this property's own. It also names the states
// the game object runs at fixed moments and how often the machine runs.
// Every key is present only, except "TagStatesChangedStateName", whose
// cached index is reset whether the key is present or not.
class TXStateMachineProperty : public TXBaseProperty {
 public:
  ENGINE_CLASS(TXStateMachineProperty)
  explicit TXStateMachineProperty(TXProperties* ownerProperties);
  ~TXStateMachineProperty() override;

  bool Active = false;  // the machine is progressed every frame
  std::string DefaultInitStateName;
  std::string DestroyStateName;
  std::string DefaultRunStateName;
  std::string DesignTimeInitStateName;
  std::string DesignTimeRunStateName;
  TXStateMachineProgressOption StateMachineProgressOption = TXStateMachineProgressOption::smpoNever;
  TXStateMachineProgressChildrenOption StateMachineProgressChildrenOption =
      TXStateMachineProgressChildrenOption::smpcoNever;
  int32_t StateMachinePriority = 0;
  int32_t StateMachineInterval = 0;  // milliseconds between runs
  // Event states. Their indexes are cached and checked against the name on
  // each read, so setting these names needs no setter.
  std::string BeforeSaveStateName;
  std::string AfterLoadStateName;
  std::string InLoadStateName;

  // Never nullptr.
  TXStateMachine* GetStateMachine() const { return stateMachine_.get(); }
  // Gives the machine away for a fresh, empty one: for a property about to
  // go whose machine must outlive it (a state of it is running).
  std::unique_ptr<TXStateMachine> ExchangeStateMachine();
  // The machine becomes a copy of source (shared states, copied variables,
  // current state and file name). Nothing for nullptr.
  void SetStateMachine(const TXStateMachine* source);

  const std::string& TagStatesChangedStateName() const { return tagStatesChangedStateName_; }
  // Also forgets the cached index.
  void SetTagStatesChangedStateName(std::string name);

  // The state of that name in this property's machine (ASCII case ignored),
  // -1 when absent. The cached index is answered while the machine's state
  // there still has the name; otherwise the name is looked up again.
  int32_t BeforeSaveStateIndex();
  int32_t AfterLoadStateIndex();
  int32_t InLoadStateIndex();
  // Looked up once after each change of the name; later reads answer the
  // cached index (-1 too) until the name is set again.
  int32_t TagStatesChangedStateIndex();

  // "StateMachine.LoadFromFile" takes the machine from the definition's
  // state-machine library; without a library the machine stays.
  bool LoadFromParser(const TKRTParserStruct* node) override;
  // "StateMachine.LoadFromFile" is the file name the machine remembers.
  bool SaveToParser(TKRTParserStruct* node) const override;
  // Everything, the cached indexes included.
  void Assign(const TXBaseProperty* source) override;
  // Everything but InLoadStateName and the cached indexes; the tag-states
  // name through its setter.
  bool UpdateFrom(const TXBaseProperty* source) override;
  std::string_view GetPropertyClassName() const override { return "StateMachineProperty"; }
  // The machine's own record sits between Active and the state names.
  void WriteToStream(TStream* stream) const override;
  void ReadFromStream(TStream* stream) override;

 private:
  int32_t CheckedStateIndex(int32_t& cache, const std::string& name);
  // Active, the machine, the five state names, the options, priority and
  // interval: what Assign and UpdateFrom both copy.
  void CopyRunFields(const TXStateMachineProperty& source);

  std::unique_ptr<TXStateMachine> stateMachine_;  // owned; its states belong to the library's master
  std::string tagStatesChangedStateName_;
  int32_t beforeSaveStateIndex_ = -1;
  int32_t afterLoadStateIndex_ = -1;
  int32_t inLoadStateIndex_ = -1;
  int32_t tagStatesChangedStateIndex_ = -2;  // -2: not looked up yet
};

}  // namespace engine
