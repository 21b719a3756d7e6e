// The scene object: a node of the scene tree that carries a transformation,
// draws itself and its children, and advances each frame with its
// behaviours and effects.
//
// Sections:
//   TKRTObjectChange, TKRTObjectStyle, style helpers
//   TKRTBaseSceneObject
//     construction, tree structure
//     matrices (local, absolute, inverse; dirty flags)
//     absolute vectors, distances, bounds
//     relative motion and rotations
//     rendering (CullAndRender, RenderContent, RenderChildRange, display list)
//     progress, behaviours and effects, storage
//   TKRTSceneRootObject   the two roots of a scene
//
// Matrices are row-vector TMat4f: a point p transforms as p * M, the
// translation is row 3. The local matrix is rebuilt from Position,
// Direction, Up and Scale on demand; the absolute matrix is local * parent's
// absolute (a child of a transform root uses its local matrix alone).
//
// Ownership: an object owns its children (freed with it, cameras first), its
// five coordinate holders (members of the object), its behaviours and
// effects and its display list. Parent and Scene are only pointed to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/updateable.h"
#include "base/ground/coordinates.h"
#include "base/maths/vectortypes.h"
#include "render/context/gltypes.h"
#include "render/context/rendercontext.h"
#include "scene/tree/cadencer.h"

namespace engine {

class TKRTBaseSceneObject;
class TKRTBehaviours;
class TKRTObjectEffects;
class TKRTListHandle;
class TVirtualReader;
class TVirtualWriter;

// Dirty flags of a scene object (bit = value).
enum class TKRTObjectChange : uint8_t {
  ocTransformation,  // the local matrix must be rebuilt from the holders
  ocAbsoluteMatrix,  // the cached absolute matrix is stale
  ocInverseMatrix,   // the cached inverse absolute matrix is stale
  ocStructure        // the compiled display list is stale
};

// The style switches of a scene object (bit = value).
enum class TKRTObjectStyle : uint8_t {
  osDirectDraw,                         // DrawGeometry every frame, no display list
  osDoesTemperWithColorsOrFaceWinding,  // the state cache forgets colours, textures, front face after
  osIgnoreDepthBuffer,                  // depth test off around RenderContent
  osNoVisibilityCulling,                // passes every visibility test
  osParentMatrix,                       // absolute and inverse matrices are the parent's
  osIdentityChild                       // a transformation change does not mark the children
};
ENGINE_ENUM_NAMES(TKRTObjectStyle, 6, "osDirectDraw", "osDoesTemperWithColorsOrFaceWinding", "osIgnoreDepthBuffer",
                  "osNoVisibilityCulling", "osParentMatrix", "osIdentityChild")

// The virtual constructor of a scene-object class: ENGINE_SCENE_OBJECT(T)
// in a class with a constructor taking the component owner.
using TKRTSceneObjectClass = TKRTBaseSceneObject* (*)();

#define ENGINE_SCENE_OBJECT(T)                                                 \
  ENGINE_CLASS(T)                                                              \
  static ::engine::TKRTBaseSceneObject* NewObject() { return new T(nullptr); } \
  ::engine::TKRTSceneObjectClass ObjectClass() const override { return &T::NewObject; }

class TKRTBaseSceneObject : public TKRTUpdateAbleComponent, public TKRTCoordinatesOwner {
 public:
  ENGINE_CLASS(TKRTBaseSceneObject)
  static TKRTBaseSceneObject* NewObject() { return new TKRTBaseSceneObject(nullptr); }
  virtual TKRTSceneObjectClass ObjectClass() const { return &NewObject; }

  explicit TKRTBaseSceneObject(TComponent* owner = nullptr);
  // Cameras of the subtree go first, then the own parts, then the object
  // leaves its parent and frees its children.
  ~TKRTBaseSceneObject() override;

  // From another scene object: a deep copy (Assign's rules in the .cpp).
  void Assign(const TPersistent* source) override;
  // Position's w forced to 1, behaviours and effects told they were loaded.
  virtual void Loaded();

  // --- Change notification
  // Passes the change to the scene unless changes are held or there is none.
  void NotifyChange(TObject* sender) override;
  void HoldChanges() { ++updateCount_; }
  void ReleaseChanges();
  int32_t UpdateCount() const { return updateCount_; }
  void AdjustToCoordinateChange(TKRTCoordinates* sender) override;
  virtual void MarkTransformationChanged();
  virtual void MarkStructureChanged();
  void ClearStructureChanged() { changes_ &= uint8_t(~Bit(TKRTObjectChange::ocStructure)); }
  bool HasChange(TKRTObjectChange c) const { return changes_ & Bit(c); }
  uint8_t Changes() const { return changes_; }

  // --- Virtual slots with their base behaviour
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // A change tells the parent (ChildVisibilityChanged) before the scene.
  virtual void SetVisible(bool value);
  virtual bool GetEffectiveVisibility() const { return visible_; }
  // A child's Visible changed (SetVisible, Assign); parents that index their
  // children by visibility keep their index here.
  virtual void ChildVisibilityChanged(TKRTBaseSceneObject& child) { (void)child; }
  virtual void ReleaseGLResources();
  virtual void GetDescription(std::string& text) const { text.clear(); }
  virtual bool HasBlending() const { return false; }
  virtual GLuint ObtainDisplayList(TRenderContextInfo& ctx);
  virtual void GetCenterAbsolutePosition(TVector4f& out) { GetAbsolutePosition(out); }
  virtual void GetHalfExtentsUnscaled(TVector4f& out) const { out = {0.5f, 0.5f, 0.5f, 0}; }
  virtual void GetBoundingBox(TAxisBox& box);
  virtual void GetBoundingBoxUnscaled(TAxisBox& box);
  virtual bool ContainsPoint(const TVector4f& point);
  // Ray against the bounding sphere; point and normal may be nullptr.
  virtual bool IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point, TVector4f* normal);
  virtual void DrawGeometry(TRenderContextInfo& ctx) { (void)ctx; }
  virtual void RenderObject(TRenderContextInfo& ctx) { CullAndRender(ctx); }
  virtual void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren);
  virtual void RenderChildRange(int first, int last, TRenderContextInfo& ctx);
  // True for the scene roots: their children use their local matrices as
  // absolute matrices.
  virtual bool IsTransformRoot() const { return false; }
  // Cameras are removed before the rest of a freed subtree; lights are
  // registered with the scene of the tree they join.
  virtual bool IsCamera() const { return false; }
  virtual bool IsLightSource() const { return false; }
  // The depth of view when this is a camera; 0 otherwise.
  virtual float CameraDepthOfView() const { return 0; }

  // --- Tree structure
  TKRTBaseSceneObject* Parent() const { return parent_; }
  TKRTScene* Scene() const { return scene_; }
  int GetChildCount() const { return int(children_.size()); }
  TKRTBaseSceneObject* GetChild(int index) const { return children_.at(size_t(index)).get(); }
  int GetIndexInParent() const;
  TKRTBaseSceneObject* FindChild(std::string_view name, bool ownChildrenOnly) const;
  void MoveToIndex(int index);
  // A new object of the class, owned by this object's child list.
  virtual TKRTBaseSceneObject* CreateChild(TKRTSceneObjectClass objectClass);
  virtual TKRTBaseSceneObject* CreateChildFirst(TKRTSceneObjectClass objectClass);
  template <class T>
  T* CreateChild() {
    return static_cast<T*>(CreateChild(&T::NewObject));
  }
  // Takes ownership of child, which must have no parent.
  virtual void AppendChild(TKRTBaseSceneObject* child);
  virtual void InsertChild(int index, TKRTBaseSceneObject* child);
  // Gives the child up without freeing it: the caller owns it afterwards.
  virtual void DetachChild(TKRTBaseSceneObject* child, bool keepGrandChildren);
  // Under newParent (which takes ownership), or out of any tree with
  // nullptr (the caller then owns the object).
  virtual void Reparent(TKRTBaseSceneObject* newParent);
  virtual void FreeChildren();
  // The scene of a root; every structure change keeps the subtree's equal.
  void SetScene(TKRTScene* scene);

  // --- Matrices
  const TMat4f& LocalMatrixRef();
  // The local matrix as last built: a coordinate change since then is not
  // in it yet.
  const TMat4f& BuiltLocalMatrix() const { return localMatrix_; }
  void CopyLocalMatrix(TMat4f& out) { out = LocalMatrixRef(); }
  void SetLocalMatrix(const TMat4f& m);
  void SetLocalMatrixRaw(const TMat4f& m);
  const TMat4f& GetAbsoluteMatrix();
  void CopyAbsoluteMatrix(TMat4f& out) { out = GetAbsoluteMatrix(); }
  const TMat4f& GetInverseAbsoluteMatrix();
  void CopyInverseAbsoluteMatrix(TMat4f& out) { out = GetInverseAbsoluteMatrix(); }
  void BuildLocalMatrixEx(bool unitScale, bool defaultAxes, bool atOrigin, TMat4f& m) const;
  void BuildAbsoluteMatrixEx(bool unitScale, bool defaultAxes, bool atOrigin, TMat4f& m) const;
  void GetAbsoluteMatrixUnscaled(TMat4f& m);

  // --- Absolute vectors
  void GetAbsolutePosition(TVector4f& out) { out = GetAbsoluteMatrix()[3]; }
  TVector4f AbsolutePosition() { return GetAbsoluteMatrix()[3]; }
  void GetAbsoluteDirection(TVector4f& out);
  void GetAbsoluteUp(TVector4f& out);
  void GetAbsoluteRight(TVector4f& out);
  void CopyAbsoluteUpRow(TVector4f& out);
  void CopyAbsoluteDirectionRow(TVector4f& out);
  void SetAbsolutePosition(const TVector4f& p);
  void SetAbsoluteDirection(const TVector4f& v);
  void SetAbsoluteUp(const TVector4f& v);
  void AbsoluteToLocal(const TVector4f& v, TVector4f& out);
  TVec3f AbsoluteToLocalAffine(const TVec3f& v);
  void LocalToAbsolute(const TVector4f& v, TVector4f& out);
  TVec3f LocalToAbsoluteAffine(const TVec3f& v);
  void GetAbsoluteScale(TVector4f& out) const;
  void GetRightVector(TVector4f& out) const;

  // --- Distances (x, y, z only)
  float DistanceTo(TKRTBaseSceneObject* other);
  float SqrDistanceTo(TKRTBaseSceneObject* other);
  float SqrDistanceToPoint(const TVector4f& p);
  float SqrDistanceFromCenter(const TVector4f& p);

  // --- Bounds
  float GetBoundingRadius() const;
  float GetBoundingRadiusUnscaled() const;
  float GetBoundingRadiusSum() const;
  void GetHalfExtentsScaled(TVector4f& out) const;
  // For x, y and z in turn: the unscaled box's maximum, then its minimum.
  void GetAxisAlignedDimensionsUnscaled(float out[6]);

  // --- Relative motion and rotations
  void Lift(float distance);
  void Move(float distance);
  void Slide(float distance);
  void Translate(float tx, float ty, float tz);
  void PitchBy(float angle);
  void TurnBy(float angle);
  void RollBy(float angle);
  float PitchAngle() const { return angles_.X(); }
  float TurnAngle() const { return angles_.Y(); }
  float RollAngle() const { return angles_.Z(); }
  void SetPitchAngle(float value);
  void SetTurnAngle(float value);
  void SetRollAngle(float value);
  void ResetRotations();
  void ResetAndPitchTurnRoll(float degX, float degY, float degZ);
  void RotateAbsolute(float rx, float ry, float rz);
  void PointTo(const TVector4f& target, const TVector4f& worldUp);
  void PointTo(TKRTBaseSceneObject* target, const TVector4f& worldUp) { PointTo(target->AbsolutePosition(), worldUp); }

  // --- Published values
  TKRTCoordinates& Position() const { return position_; }
  TKRTCoordinates& Direction() const { return direction_; }
  TKRTCoordinates& Up() const { return up_; }
  TKRTCoordinates& Scale() const { return scale_; }
  TKRTCoordinates& Angles() const { return angles_; }
  // Position: x, y, z copied, w := 1. Direction, Up: x, y, z (w := 0) unless
  // all three are 0. Scale: assigned, then MarkTransformationChanged.
  void SetPosition(const TVector4f& v);
  void SetDirection(const TVector4f& v);
  void SetUp(const TVector4f& v);
  void SetScale(const TVector4f& v);
  bool Visible() const { return visible_; }
  bool ShowAxes() const { return showAxes_; }
  void SetShowAxes(bool value);
  TKRTObjectsSorting ObjectsSorting() const { return objectsSorting_; }
  void SetObjectsSorting(TKRTObjectsSorting value);
  TKRTVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
  void SetVisibilityCulling(TKRTVisibilityCulling value);
  void SetName(const std::string& name) { Name = name; }

  // --- Style
  uint8_t ObjectStyle = 0;  // bit i = TKRTObjectStyle value i
  bool HasStyle(TKRTObjectStyle s) const { return ObjectStyle & (1u << unsigned(s)); }
  // Values 0 to 7; others are ignored.
  void IncludeStyle(int value);
  void ExcludeStyle(int value);
  bool GetUseIdentityMatrix() const { return HasStyle(TKRTObjectStyle::osParentMatrix); }
  void SetUseIdentityMatrix(bool value);
  bool GetUseNoChildrenRecTransformationChanged() const { return HasStyle(TKRTObjectStyle::osIdentityChild); }
  void SetUseNoChildrenRecTransformationChanged(bool value);

  // --- Rendering
  void CullAndRender(TRenderContextInfo& ctx);
  // Three axes through the origin, each from -halfLength in the dark shade
  // to +halfLength in the bright one (x red, y green, z blue): stippled,
  // width 1, lighting off, alpha blended unless ctx.NoBlending. GL state
  // is pushed and popped.
  static void DrawAxesMarker(TRenderContextInfo& ctx, uint16_t pattern, float halfLength);
  bool HasCompiledList() const;

  // --- Behaviours and effects (created on first access, owned)
  TKRTBehaviours& GetBehaviours();
  TKRTObjectEffects& GetEffects();
  bool HasBehaviours() const { return behaviours_ != nullptr; }
  bool HasEffects() const;
  // The collections themselves, taken out of the object (nullptr when it
  // has none); the next access makes empty ones.
  std::unique_ptr<TKRTBehaviours> TakeBehaviours();
  std::unique_ptr<TKRTObjectEffects> TakeEffects();
  // Behaviours, then effects, each from the last to the first.
  void ProgressBehavioursAndEffects(const TKRTProgressTimes& times);
  // The binary properties "BehavioursData" and "EffectsData": the
  // collection in the collection format. Written only when the collection
  // exists and holds an item (the Has...Data answers).
  bool HasBehavioursData() const;
  bool HasEffectsData() const;
  void WriteBehavioursData(TStream& stream) const;
  void ReadBehavioursData(TStream& stream);
  void WriteEffectsData(TStream& stream) const;
  void ReadEffectsData(TStream& stream);

  // --- Events and slots for other subsystems
  TKRTProgressEvent OnProgress;
  TNotifyEvent OnTransformationChanged;
  TNotifyEvent OnStructureChanged;
  void* SpaceLink = nullptr;  // the world's space partition entry; not owned
  int32_t UserValue = 0;

 protected:
  static constexpr uint8_t Bit(TKRTObjectChange c) { return uint8_t(1u << unsigned(c)); }
  // Every absolute and inverse flag of the subtree.
  void MarkSubtreeMatricesDirty();
  // GL resources of the subtree, children first.
  void ReleaseSubtreeGLResources();
  void DrawAxes(TRenderContextInfo& ctx);

 private:
  void RebuildLocalMatrix();
  void MarkAbsoluteDirty();
  void RegisterLights(TKRTScene* scene, bool doRegister);
  void RemoveCameras();
  TKRTBaseSceneObject* TakeChild(TKRTBaseSceneObject* child);
  void PlaceChild(size_t index, TKRTBaseSceneObject* child);
  // The list of children whose absolute or inverse matrix is built: a
  // change of this object's matrices marks those dirty and no other.
  void ListClean();
  void UnlistClean(TKRTBaseSceneObject* child);
  void OrthogonaliseFrom(bool fromDirection);
  float AngleFromVector(const TVector4f& v, bool decideOnY) const;
  void SetAngleByMatrix(int axisIndex, float value);
  void RenderContentWithStyle(TRenderContextInfo& ctx, bool renderChildren);

  // The children in order. The storage's first head_ slots are vacated, so
  // that taking the first child costs O(1) as taking the last does (freeing
  // children in the order they came); every child keeps its storage slot,
  // so finding its index costs O(1) too. Vacated slots are given back once
  // they are as many as the children. Until a second child comes the list
  // holds its child in first_ and the vector has no storage: most parents
  // have one child (a game object its proxy), and the vector's first growth
  // was an allocation for each.
  class ChildList {
   public:
    using Ptr = std::unique_ptr<TKRTBaseSceneObject>;
    const Ptr* begin() const { return Data() + head_; }
    const Ptr* end() const { return Data() + Count(); }
    size_t size() const { return Count() - head_; }
    bool empty() const { return Count() == head_; }
    const Ptr& operator[](size_t index) const { return Data()[head_ + index]; }
    const Ptr& at(size_t index) const {
      if (index >= size()) throw std::out_of_range("child index");
      return Data()[head_ + index];
    }
    // -1 when child is not in the list.
    int IndexOf(const TKRTBaseSceneObject* child) const;
    // Takes ownership of child at index (0..size()).
    void Insert(size_t index, TKRTBaseSceneObject* child);
    // Gives up the child at index without freeing it.
    TKRTBaseSceneObject* Release(size_t index);

   private:
    void Renumber(size_t from, size_t to);
    bool InVector() const { return items_.capacity() != 0; }
    const Ptr* Data() const { return InVector() ? items_.data() : &first_; }
    size_t Count() const { return InVector() ? items_.size() : size_t(first_ != nullptr); }
    std::vector<Ptr> items_;  // once it has storage it holds the children for good
    Ptr first_;               // the only child while items_ has no storage
    size_t head_ = 0;         // always 0 while items_ has no storage
  };

  // What a new local matrix writes lies together: the matrix, the dirty
  // flags and the children to mark.
  TMat4f localMatrix_ = IdentityMat4f;
  uint8_t changes_ = 15;
  std::vector<TKRTBaseSceneObject*> cleanChildren_;  // not owned
  std::unique_ptr<TMat4f[]> ownAbsolute_;            // absolute, then inverse; nil until needed
  TMat4f* absolute_ = nullptr;                       // the own buffer's, or the parent's under osParentMatrix
  TMat4f* inverse_ = nullptr;
  std::unique_ptr<TKRTListHandle> displayList_;
  // The five coordinate holders live in the object (they are made and freed
  // with it and never replaced); mutable because a const object hands them
  // out for change, as it always has.
  mutable TKRTCoordinates position_{this, TVector4f{0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint};
  mutable TKRTCoordinates direction_{this, TVector4f{0, 0, 1, 0}, TKRTCoordinatesKind::ckDirection};
  mutable TKRTCoordinates up_{this, TVector4f{0, 1, 0, 0}, TKRTCoordinatesKind::ckDirection};
  mutable TKRTCoordinates scale_{this, TVector4f{1, 1, 1, 0}, TKRTCoordinatesKind::ckDirection};
  mutable TKRTCoordinates angles_{this, TVector4f{0, 0, 0, 0}, TKRTCoordinatesKind::ckDirection};
  TKRTBaseSceneObject* parent_ = nullptr;  // not owned
  TKRTScene* scene_ = nullptr;             // not owned
  ChildList children_;
  size_t slot_ = 0;          // in the parent's ChildList storage
  int32_t cleanIndex_ = -1;  // in the parent's cleanChildren_, or -1
  bool visible_ = true;
  int32_t updateCount_ = 0;
  bool showAxes_ = false;
  bool inRotation_ = false;
  TKRTObjectsSorting objectsSorting_ = TKRTObjectsSorting::osInherited;
  TKRTVisibilityCulling visibilityCulling_ = TKRTVisibilityCulling::vcInherited;
  std::unique_ptr<TKRTBehaviours> behaviours_;
  std::unique_ptr<TKRTObjectEffects> effects_;
};

// One of the two roots of a scene: drawn directly, a transform root, and a
// member of the scene it is created for.
class TKRTSceneRootObject : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTSceneRootObject)
  explicit TKRTSceneRootObject(TComponent* owner = nullptr);
  bool IsTransformRoot() const override { return true; }
};

}  // namespace engine
