// The lightning family: a flickering bolt from a scene object to a point in
// its frame or to another object. Every drawing generates the bolt anew by
// random midpoint displacement, so it jitters from frame to frame; each
// point is drawn as two camera-facing star-shaped discs, a small core and
// a larger soft glow. A script can reshape every point through the
// effect's OnCalcPoint event.
//
// Sections: TKRTThorFXRenderer | TKRTThorFXManager | TKRTBThorFX
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/core/fxfamily.h"
#include "render/materials/material.h"

namespace engine {

class TKRTBThorFX;

// ---------------------------------------------------------------------------
// TKRTThorFXRenderer

class TKRTThorFXRenderer : public TXPFXRenderer {
 public:
  ENGINE_SCENE_OBJECT(TKRTThorFXRenderer)
  using TXPFXRenderer::TXPFXRenderer;
  TXPFXType FamilyType() const override { return TXPFXType::pfxThor; }
};

// More points than this in a bolt come from a damaged file or a wrong
// script.
inline constexpr int32_t kMaxThorPoints = 4096;

// ---------------------------------------------------------------------------
// TKRTThorFXManager

class TKRTThorFXManager : public TXPFXManager {
 public:
  ENGINE_CLASS(TKRTThorFXManager)
  // A buffer of 64 points.
  explicit TKRTThorFXManager(TComponent* owner = nullptr);
  TXPFXType PFXType() const override { return TXPFXType::pfxThor; }

  int32_t MaxPoints() const { return maxPoints_; }
  // Reallocates the point buffer on a change; negative values store 0,
  // values above kMaxThorPoints are refused with a log line.
  void SetMaxPoints(int32_t value);
  // The points of the last generated bolt, shared by every effect of the
  // manager (each fills it just before it draws).
  const std::vector<TVector4f>& Points() const { return points_; }
  int32_t PointCount() const { return pointCount_; }
  // Fills the buffer with the effect's bolt, in the owner's frame.
  void GenerateBolt(TKRTBThorFX& effect);

  // From a lightning manager: cadencer, MaxPoints, renderer and name.
  void Assign(const TPersistent* source) override;
  // "MaxPoints" (64 when missing).
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

 private:
  void Subdivide(TKRTBThorFX& effect, int32_t low, int32_t high, float valueLow, float valueHigh, int component);
  std::vector<TVector4f> points_;
  int32_t maxPoints_ = 64;
  int32_t pointCount_ = 0;
};

// ---------------------------------------------------------------------------
// TKRTBThorFX

class TKRTBThorFX : public TXPFXEffect {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBThorFX, TXPFXEffect)
  explicit TKRTBThorFX(TKRTCollection* collection);
  ~TKRTBThorFX() override;
  static std::string ItemTypeCaption() { return "ThorFX"; }
  static std::string ItemTypeHint() { return "ThorFX"; }
  TXPFXType FamilyType() const override { return TXPFXType::pfxThor; }
  TKRTThorFXManager* Manager() const { return static_cast<TKRTThorFXManager*>(TXPFXEffect::Manager()); }

  // The object the bolt ends at; not owned, forgotten when it is freed (the
  // bolt then goes to Target again).
  TKRTBaseSceneObject* TargetObject() const { return targetObject_; }
  void SetTargetObject(TKRTBaseSceneObject* value);
  // The target object of a loaded effect: a child of the owner by custom
  // name, else the object of that unique id in the owner's partition, else
  // the one of that player and custom name; none otherwise.
  void ResolveTargetObject(bool child, int32_t uniqueId, const std::string& customName, const std::string& playerName);

  // Called for every point before it is turned toward the target; may move
  // it. The effect collection connects it to a script state.
  using TCalcPointEvent = std::function<void(TKRTBThorFX& sender, int32_t pointNo, float& x, float& y, float& z)>;
  TCalcPointEvent OnCalcPoint;

  // The target object, every setting, the colours, the event and both
  // blending modes.
  void CopySettings(const TKRTBThorFX& source);
  void Assign(const TPersistent* source) override;

  // With a manager and a visible owner: a new bolt, drawn as core and glow
  // discs far to near; the GL state is put back after.
  void RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;

  // The settings by name (ASCII case ignored); "TargetObject" takes and
  // answers a script handle.
  ENGINE_PROPERTY_TABLE

  // The target object is stored by what identifies a game object (child,
  // unique id, custom and player name) and found again on reading.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  TVector4f Target{0, 1, 0, 0};  // end point in the owner's frame without a target object
  TVector4f Offset{0, 0, 0, 0};  // stored only
  float GlowSize = 0.2f;
  float CoreSize = 0.05f;
  float Vibrate = 0;
  float Wildness = 1;
  TVector4f InnerColor{1, 1, 1, 1};
  TVector4f OuterColor{0, 0, 1, 0};
  TVector4f CoreColor{1, 1, 1, 1};
  bool Core = true;
  bool Glow = true;
  bool ZWrite = false;
  bool ZTest = true;
  std::string OnCalcPointState;
  TBlendingMode CoreBlendingMode = bmOpaque;
  TBlendingMode GlowBlendingMode = bmAdditive;

 private:
  class TTargetLink;
  TKRTBaseSceneObject* targetObject_ = nullptr;  // not owned
  std::unique_ptr<TTargetLink> targetLink_;      // hears of the target's freeing
  // The draw order's scratch lists, kept so that a frame allocates nothing.
  std::vector<int32_t> drawOrder_;
  std::vector<float> drawKeys_;
};

}  // namespace engine
