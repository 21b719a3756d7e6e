// The ribbon: a mesh that follows a scene object (its TrailObject) and
// leaves a strip behind it. Every step puts two edge points beside the
// object, MarkWidth to either side, into a ring of 2000 slots when the
// object has moved far enough; the oldest points drop out past VertLimit
// or TimeLimit. The live part of the ring is drawn as one triangle strip
// whose alpha rises from the tail to the head.
//
// Sections: TMarkStyle | TKRTTrail (settings, ring, stepping, drawing)
//
// The ring is a fixed array inside the object, so taking points allocates
// nothing; the vertex list is rebuilt only on steps where the ring changed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "mesh/vertexmesh.h"
#include "render/materials/material.h"

namespace engine {

// How the side direction of the ribbon is found: the object's up axis, its
// direction axis, or across the line from the object to the camera.
enum class TMarkStyle : uint8_t { msUp, msDirection, msFaceCamera };
ENGINE_ENUM_NAMES(TMarkStyle, 3, "msUp", "msDirection", "msFaceCamera")

class TKRTTrail : public TKRTMesh {
 public:
  ENGINE_SCENE_OBJECT(TKRTTrail)
  // Slots in the ring; VertLimit never exceeds it.
  static constexpr int32_t kRingSlots = 2000;

  // Triangle strip of full vertices; an additive, unlit, fog-free, two-sided
  // material; drawn directly every frame.
  explicit TKRTTrail(TComponent* owner = nullptr);
  ~TKRTTrail() override;

  // The material the ribbon binds (owned); its library material names the
  // texture and colour.
  TKRTMaterial& Material() const { return *material_; }

  int32_t VertLimit() const { return vertLimit_; }
  // Stores the value within 0 .. kRingSlots.
  void SetVertLimit(int32_t value);
  // The object followed (not owned); cleared when it is freed.
  TKRTBaseSceneObject* TrailObject() const { return trailObject_; }
  void SetTrailObject(TKRTBaseSceneObject* value);

  float TimeLimit = 0.5f;     // points older than this drop out; 0 or less: no limit
  float MinDistance = 0.05f;  // least mean movement of the edge points for a new pair
  float Alpha = 1.5f;         // alpha of the head (with AlphaFade) or of every point
  bool AlphaFade = true;      // alpha rises linearly from tail to head
  float UVScale = 1.0f;       // world length per texture repeat
  TMarkStyle MarkStyle = TMarkStyle::msFaceCamera;
  float MarkWidth = 0.5f;  // half-width of the ribbon
  bool Enabled = true;     // new points are taken
  bool ZWrite = false;
  bool ZTest = true;
  bool UVRepeat = true;  // texture repeats by length; False: stretched once over the ribbon
  bool Finish = false;   // no new points; once empty, Enabled and Finish go False
  bool UseDiff = false;  // colour from Diffuse instead of the material's front diffuse
  bool UseTLF = false;   // a game object's frame from its TLF-animated matrix
  bool UseAnim = false;  // follow only while the object's animation passes the filters below
  bool AnimIgnoreBlend = true;
  std::string AnimNameOnly;
  int32_t AnimIndOnly = -1;
  int32_t AnimStartFrame = -1;
  int32_t AnimEndFrame = -1;
  TVector4f Diffuse{1, 1, 1, 1};
  // Scales every vertex alpha while drawing (the trail effect's owner alpha).
  float AlphaMultiplier = 1.0f;

  // The scene object's own step, then, with a trail object, the animation
  // filter and the new edge pair.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The live strip, when it has at least 4 vertices.
  void DrawGeometry(TRenderContextInfo& ctx) override;

  // Every setting, the material's library material name, the local matrix
  // and Visible; not the ring.
  void CopySettings(const TKRTTrail& source);
  // CopySettings, the trail object, then the mesh's Assign.
  void Assign(const TPersistent* source) override;
  void Notification(TComponent* component, TOperation operation) override;

  // Whether the object's animation passes the Anim filters (game objects
  // only).
  bool AnimationGate() const;
  // Takes the edge pair beside object at time.
  void UpdateFromObject(TKRTBaseSceneObject& object, double time, float width);
  // Writes the pair into the ring; True (and the vertex list rebuilt) when
  // the live part changed.
  bool AddEdgePair(TVec3f left, TVec3f right, double time);

  // Ring state, for the curious and the tests.
  int32_t LiveCount() const { return liveCount_; }
  int32_t FirstSlot() const { return firstSlot_; }
  int32_t WriteIndex() const { return writeIndex_; }
  const TVec3f& LastCentre() const { return lastCentre_; }

 private:
  int32_t WrappedSlot(int32_t i) const;
  void RebuildVertices();

  std::unique_ptr<TKRTMaterial> material_;      // owned
  TKRTBaseSceneObject* trailObject_ = nullptr;  // not owned
  int32_t vertLimit_ = 150;
  struct TSlot {
    TVec3f position;
    TTexPoint tex;
    double time = 0;
  };
  std::array<TSlot, kRingSlots> ring_{};
  int32_t firstSlot_ = 1;   // 1 .. kRingSlots
  int32_t writeIndex_ = 0;  // 0 .. kRingSlots - 1
  int32_t liveCount_ = 0;
  TVec3f lastCentre_{0, 0, 0}, lastLeft_{0, 0, 0}, lastRight_{0, 0, 0};
  float texLength_ = 0;
  std::vector<TVertexData> scaled_;  // drawing's copy under an alpha multiplier
};

}  // namespace engine
