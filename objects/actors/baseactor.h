// The animated mesh actor: a base mesh that plays frame animations.
//
// The actor's frames are the mesh objects' frames (morph targets, or the
// bone-track frames of a skinned mesh object) when Reference is aarMorph,
// or the whole-actor transforms of TransformationFrameList ("TLF frames")
// when it is aarTransform. ScaleFrames animation frames share one stored
// frame. The actor keeps the animation state: the range being played, the
// current frame and the fraction towards the next one, the play mode, the
// interval per frame, a blend range (the previous animation played out
// while a new one fades in), frame events, named ranges, the material
// chosen by index and the options of compiled frames.
//
// The actor is never drawn by the scene tree (Visible is False and its
// RenderContent draws nothing): its owner draws it with RenderActor or
// RenderWithMaterialRules after setting the animation state, and steps it
// with ProgressFrame.
//
// Sections:
//   option sets, frame statistics
//   TXBaseActor
//     state and lifecycle, range and frame setters, stepping   (baseactor.cpp)
//     drawing, compiled frames, TLF placement                   (actordrawing.cpp)
//
// Ownership: the actor owns its own handle list (SetHandleList may point
// it at a list owned elsewhere, such as a shared mesh-data block) and the
// display-list handles in whichever list it uses; TransformationFrameList
// is shared between the actors that Assign links, and freed with the last
// of them; Animations is only pointed to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "base/files/persistent.h"
#include "base/maths/vectortypes.h"
#include "mesh/basemesh.h"

namespace engine {

class TKRTListHandle;
class TSkeletonFrame;
class TXAnimations;

// ---------------------------------------------------------------------------
// Option sets (bit = value)

enum TXActorOption : uint8_t { aoNone, aoRenderOptimize };
ENGINE_ENUM_NAMES(TXActorOption, 2, "aoNone", "aoRenderOptimize")
using TXActorOptions = uint8_t;

enum TXBaseActorRenderOptimizeOption : uint8_t { baroCompileFrameOnRequest };
ENGINE_ENUM_NAMES(TXBaseActorRenderOptimizeOption, 1, "baroCompileFrameOnRequest")
using TXBaseActorRenderOptimizeOptions = uint8_t;

// ---------------------------------------------------------------------------
// Frame statistics: what the actors drew since the render tree last reset
// the counters (at the start of each frame's rendering).

struct TXActorFrameStatistics {
  int32_t DrawnActors = 0;
  int64_t DrawnTriangles = 0;
  int32_t TLFBlends = 0;  // whole-actor transforms blended between two animations
  void Reset() { *this = {}; }
};
TXActorFrameStatistics& ActorFrameStatistics();

// ---------------------------------------------------------------------------
// Actor batches: many actors' triangles drawn in one call.
//
// While a batch is open (TXBaseActor::OpenBatch), RenderActor does not draw
// the actor's current pose: it appends its triangles, placed by the
// batch's Matrix (the object's matrix, which the one-by-one draw would
// multiply onto the GL model-view matrix), and the batch draws all it
// holds at Flush under the model-view matrix of that moment. Positions go
// through Matrix, normals through its inverse transpose, so that lighting
// sees the normals the one-by-one draw gives GL. An actor whose geometry
// cannot be appended (compiled frames, TLF placement, skinned meshes,
// vertex colours, tangents, face-group materials) is drawn at once under
// Matrix instead. Only where the drawing order is free (depth-tested,
// unblended materials) may a caller open a batch.

class TXActorBatch {
 public:
  TXActorBatch();
  ~TXActorBatch();
  TXActorBatch(const TXActorBatch&) = delete;
  TXActorBatch& operator=(const TXActorBatch&) = delete;

  // Where the next appended actor stands.
  TMat4f Matrix{};
  // Appends the visible mesh objects of list in their current pose; False
  // (and nothing appended) when some object cannot be appended.
  bool Append(TMeshObjectList& list, TRenderContextInfo& ctx);
  // Draws what was appended; the current normal and texture coordinate are
  // left as the last appended corner's, as drawing it vertex by vertex
  // leaves them.
  void Flush();

 private:
  struct TStore;
  std::unique_ptr<TStore> store_;  // owned
};

// ---------------------------------------------------------------------------
// TXBaseActor

class TXBaseActor : public TKRTBaseMesh {
 public:
  ENGINE_SCENE_OBJECT(TXBaseActor)
  // Drawn directly (no display list of the whole object) and invisible to
  // the scene tree; the initial animation state.
  explicit TXBaseActor(TComponent* owner = nullptr);
  // Frees the display lists of the handle list in use, then the own list.
  ~TXBaseActor() override;

  // --- Handle list: one display-list handle per stored frame.
  virtual TPersistentObjectList* GetHandleList() const { return handleList_; }
  // Points the actor at another list (nullptr: back to its own); the list
  // given stays its owner's.
  virtual void SetHandleList(TPersistentObjectList* list);
  // StartFrame, EndFrame, CurrentFrame 0; aarNone; delta 0; afpNone;
  // Interval 100; aamNone; no events; no blend; no options; no material;
  // no mesh materials; ScaleFrames 1; no identity TLF frame.
  virtual void ResetAnimationState();

  // --- The range and the current frame
  int32_t StartFrame() const { return startFrame_; }
  int32_t EndFrame() const { return endFrame_; }
  int32_t CurrentFrame() const { return currentFrame_; }
  // Taken only when 0 <= value < FrameCount; the end frame, then the
  // current frame, are raised to the new start when below it.
  void SetStartFrame(int32_t value);
  // Taken only when 0 <= value < FrameCount; the current frame is lowered
  // to the new end when above it.
  void SetEndFrame(int32_t value);
  // Clamped to the frames (when there are any); the delta restarts; the
  // mode turns at the ends (play-once stops on the end frame, bouncing
  // reverses); then OnFrameChanged. Nothing when value is the current frame.
  void SetCurrentFrame(int32_t value);
  // The fields themselves, without any rule.
  void SetDirectStartFrame(int32_t value) { startFrame_ = value; }
  void SetDirectEndFrame(int32_t value) { endFrame_ = value; }
  void SetDirectCurrentFrame(int32_t value) { currentFrame_ = value; }
  // aarMorph: the mesh frame count times ScaleFrames; aarTransform: the
  // TLF frames; otherwise 0.
  int32_t FrameCount();

  // --- Animation state without setter rules
  TActorAnimationReference Reference = TActorAnimationReference::aarNone;
  float CurrentFrameDelta = 0;  // towards the next frame, in [0, 1] after a step
  TActorFrameInterpolation FrameInterpolation = TActorFrameInterpolation::afpNone;
  int32_t Interval = 100;       // ms per frame at normal game speed
  int32_t OrignInterval = 100;  // the interval as loaded
  TActorAnimationMode AnimationMode = TActorAnimationMode::aamNone;
  // The blend range (-1 in CurrentFrameBlend: no blending).
  int32_t CurrentFrameBlend = -1, StartFrameBlend = -1, EndFrameBlend = -1;
  bool GotColors = false;   // the mesh objects carry vertex colours
  int32_t ScaleFrames = 1;  // animation frames per stored frame
  // 100: casts no shadow; 200 and 300: GPU-skinned shadows ignore the
  // texture (RenderWithMaterialRules).
  int32_t Tag = 0;
  // Tag 300: the squared camera distance up to which a shadow is cast.
  float TagFloat = 0;

  TNotifyEvent OnFrameChanged;
  TNotifyEvent OnEndFrameReached;
  TNotifyEvent OnStartFrameReached;
  TNotifyEvent OnMaterialChanged;

  // --- Named ranges (not owned)
  TXAnimations* Animations() const { return animations_; }
  // Ends any blending.
  void SetAnimations(TXAnimations* value);

  // --- Options
  TXActorOptions Options() const { return options_; }
  bool HasOption(TXActorOption o) const { return (options_ >> o) & 1; }
  // A change marks the structure changed.
  void SetOptions(TXActorOptions value);
  TXBaseActorRenderOptimizeOptions RenderOptimizeOptions() const { return renderOptimizeOptions_; }
  bool CompilesFramesOnRequest() const { return (renderOptimizeOptions_ >> baroCompileFrameOnRequest) & 1; }
  // A change frees the compiled frames and marks the structure changed.
  void SetRenderOptimizeOptions(TXBaseActorRenderOptimizeOptions value);

  // --- The material, chosen from its material library by index
  int32_t MaterialIndex() const { return materialIndex_; }
  // Clamped to the library's materials; nothing without a library, with
  // an empty one, or for the current index. Then OnMaterialChanged.
  void SetMaterialIndex(int32_t index);
  std::string GetMaterialName() const;
  // By name in the material's library (a missing name gives material 0).
  void SetMaterialName(const std::string& name);
  int32_t MaterialCount() const;
  // Forgets the chosen index, then OnMaterialChanged.
  void MaterialChanged();

  // --- TLF frames (quaternion mode); shared by the actors Assign links.
  TSkeletonFrame& TransformationFrameList() const { return *transformationFrameList_; }
  int32_t IdentityTLFFrame() const { return identityFrame_; }
  // New TLF frames were read: the identity frame is appended again when asked.
  void ForgetIdentityTLFFrame() { identityFrame_ = -1; }

  // --- Stepping
  // Advances the current frame by the time elapsed, at the game clock's
  // speed (see the .cpp).
  void ProgressAnimation(const TKRTProgressTimes& times);
  // n steps of NextFrame, the blend frame moved along; frame events.
  void AdvanceFrames(int32_t n);
  // The frame after the current one in the current mode.
  int32_t NextFrame() const;
  int32_t NextBlendFrame() const;
  // The state a proxy keeps: the frames (when inside this actor's frames),
  // the reference, delta, mode, interpolation and blend range.
  void CopyAnimationState(const TXBaseActor& source);

  // --- Drawing (actordrawing.cpp)
  // The stored frame that animation frame f shows (the range clamps it
  // when ScaleFrames is above 1); ScaledBlendFrame the same in the blend
  // range.
  int32_t ScaledFrame(int32_t f) const;
  int32_t ScaledBlendFrame(int32_t f) const;
  // The previous animation's share of the pose while blending: 1 at the
  // start of the blend range, 0 at its end (and for an empty range).
  float BlendWeight() const;
  // One stored frame of mesh object 0 from vertex arrays.
  void DrawFrameArrays(TRenderContextInfo& ctx);
  // Vertex arrays in mesh-list draw mode 1, else the compiled frame.
  void DrawFrame(TRenderContextInfo& ctx);
  // Chooses between direct drawing, compiled frames and TLF placement
  // (appended to the open batch where it can be).
  void RenderActor(TRenderContextInfo& ctx);
  // The batch RenderActor appends to; nullptr draws at once. Set by the
  // render pools' draws on the main thread only.
  static TXActorBatch* OpenBatch;
  // The render pools open batches where they may; False draws every
  // object one by one (comparisons in tests).
  static bool BatchPoolDraws;
  // The shadow and colour rules of the current library material, then
  // RenderActor; nothing without a current library material.
  void RenderWithMaterialRules(TRenderContextInfo& ctx);

  // --- TLF placement (identity matrices for frames that do not exist)
  TMat4f GetTransformationFrameMatrix(int32_t index) const;
  TVector4f GetTransformationFramePosition(int32_t index) const;
  TMat4f GetTransformationFrameRotation(int32_t index) const;
  // Appends an identity transform on the first call (when there are TLF
  // frames at all) and answers its index; -1 without TLF frames.
  int32_t GetIdentityTLFFrame();
  // Between TLF frames a and b by t: positions lerped, rotations slerped.
  TMat4f InterpolateTLF(int32_t a, int32_t b, float t) const;
  // The placement of the current frame (blended into the blend frame's),
  // and the same interpolated towards the next frames.
  TMat4f TLFFrameMatrix() const;
  TMat4f TLFInterpolatedMatrix() const;
  // Multiply the GL model-view matrix by those (a blended placement counts
  // in the frame statistics).
  void ApplyTLFFrame();
  void ApplyTLFInterpolated();

  // --- Scene-object and mesh slots
  void Assign(const TPersistent* source) override;
  void ProgressFrame(const TKRTProgressTimes& times) override { ProgressAnimation(times); }
  void ReleaseGLResources() override;
  GLuint ObtainDisplayList(TRenderContextInfo& ctx) override;
  void DrawGeometry(TRenderContextInfo& ctx) override;
  void RenderContent(TRenderContextInfo&, bool, bool) override {}
  void MeshDataLoaded() override;
  void PrepareForDrawing(TRenderContextInfo&) override {}
  // Nothing unless the file exists; the named ranges are emptied first.
  void LoadFromStream(const std::string& fileName, TStream& stream) override;

 private:
  int32_t Scaled(int32_t f, int32_t lo, int32_t hi) const;
  void CompileFrameList(TKRTListHandle& handle, int32_t frame, bool plainMorph, TRenderContextInfo& ctx);
  void DropCompiledFrameData(int32_t frame);
  void CompileAnimationFrames(TRenderContextInfo& ctx, int32_t frames);
  // DrawGeometry's pose, appended to the open batch; False when it cannot be.
  bool AppendGeometryToBatch(TRenderContextInfo& ctx);
  // RenderActor's drawing, placed by the open batch's matrix when one is open.
  void DrawActor(TRenderContextInfo& ctx);
  TKRTListHandle* HandleAt(int32_t index);

  std::unique_ptr<TPersistentObjectList> ownHandleList_;  // owned
  TPersistentObjectList* handleList_ = nullptr;           // ownHandleList_ or a list owned elsewhere
  int32_t startFrame_ = 0, endFrame_ = 0, currentFrame_ = 0;
  TXAnimations* animations_ = nullptr;  // not owned
  TXActorOptions options_ = 0;
  int32_t materialIndex_ = -1;
  TXBaseActorRenderOptimizeOptions renderOptimizeOptions_ = 0;
  std::shared_ptr<TSkeletonFrame> transformationFrameList_;  // shared with assigned actors
  int32_t identityFrame_ = -1;
};

}  // namespace engine
