// The preview of a stretch before it is applied: for every group of a
// stretch collection a textured rectangle draped over the ground where the
// group's formation will stand, its outline, and an arrow in front of it
// that tells a move from an attack (an enemy near the target). In target
// mode only one arrow per group, from its centre to its target; with
// AddMode also each group's current formation and queued targets. Groups
// standing on a wall show one quad per game object on its wall cell. The
// brush fades out when hidden.
//
// The render tree makes one (hidden); the resource loads its setup file
// ("StretchBrushFileName") and the project gives it the brush materials;
// the game manager shows it at the start of a drag, hands it the drag's
// collection every frame (IXStretchBrushLink) and hides it at the end.
// The brush only draws: it never changes a group.
//
// Sections: TXStretchBrush | geometry | drawing | setup
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "movement/stretch/stretchgroups.h"
#include "project/roles/gamelinks.h"
#include "project/roles/projectlinks.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTLibMaterial;
class TKRTLineBase;
class TKRTParserStruct;
class TXArrowBrush;
class TXFormationGroup;
class TXMaterialLibraryInterface;

// (var height; x, negated z): the ground height under a point.
using TXStretchHeightEvent = std::function<void(float& height, float x, float negZ)>;

class TXStretchBrush : public TKRTBaseSceneObject,
                       public IXStretchBrushLink,
                       public IXBrushMaterialLink,
                       public IXFileLoadLink {
 public:
  ENGINE_SCENE_OBJECT(TXStretchBrush)
  explicit TXStretchBrush(TComponent* owner = nullptr);
  ~TXStretchBrush() override;
  // The library going away leaves the brush without one.
  void Notification(TComponent* component, TOperation operation) override;

  // --- What is shown: a copy of the last shown collection's records (the
  // game manager hands the collection again after every change, so a copy
  // shows the same; a collection freed under the brush leaves it nothing
  // dangling).
  TXStretchGroupInfoArray Items;
  bool HasItems = false;
  bool UserDrag = false;  // the shown collection's: which wall cell of an object is drawn

  // --- Settings
  std::string MatDefName;            // for groups without a usable StretchMatIndex
  TXStretchHeightEvent OnGetHeight;  // none: the ground lies at 0
  TKRTLineBase& BorderLine() const { return *borderLine_; }
  bool DrawBorder() const { return drawBorder_; }
  void SetDrawBorder(bool value) { drawBorder_ = value; }
  bool DrawArrow() const;
  void SetDrawArrow(bool value);
  TXArrowBrush& Arrow() const { return *arrow_; }
  TXArrowBrush& TargetArrow() const { return *targetArrow_; }
  float ArrowLength = 1.0f, ArrowOffset = 0.05f;
  float TargetArrowLength = 1.0f, TargetArrowOffset = 0.05f;
  float FadeTime = 1.0f;  // seconds; 0 or less hides at once
  float FadeTimer = 0;
  bool Fading = false;
  bool TargetMode = false;
  std::string StretchArrMoveName, StretchArrAttackName;
  // The area searched around a target for enemies (both above 0 to search).
  float ArrowTestWidth = 0, ArrowTestHeight = 0;
  float MinTargetAngle = 0;  // degrees
  bool AddMode = false;

  TXMaterialLibraryInterface* MaterialLibrary() const { return library_; }
  // Also the arrows'; the unit-position material is looked up again.
  void SetMaterialLibrary(TXMaterialLibraryInterface* library) override;
  const std::string& MatUnitPosName() const { return matUnitPosName_; }
  // A name equal to the current one (ASCII case ignored) changes nothing.
  void SetMatUnitPosName(const std::string& name);
  // The library's material of that name, looked up at each call so that a
  // library reloaded under the brush never leaves it a freed material.
  TKRTLibMaterial* UnitPosMaterial() const;

  // --- Verbs
  // A Completed collection: its records read again from the groups and
  // shown; anything else (nullptr too) empties the brush.
  void ShowCollection(TXStretchGroupCollection* collection);
  void Show();
  // Fades out over FadeTime unless immediately, hidden or already fading.
  void Hide(bool immediately);
  // The fade's own factor: FadeTimer / FadeTime while fading, else 1.
  float FadeFactor() const;
  void ProgressFrame(const TKRTProgressTimes& times) override;

  // --- Geometry (world points with their heights)
  // The ground height under (x, z) from OnGetHeight, 0 without it.
  float HeightAt(float x, float z) const;
  // The ten triangle strips of a ground rectangle (front centre pos, half
  // front f, depth g), 22 vertices each, (right, left) per step back;
  // every vertex at the fixed height when fixed, else on the ground.
  struct TStripVertex {
    TVec3f Point;
    float S, T;
  };
  using TStrip = std::array<TStripVertex, 22>;
  std::array<TStrip, 10> GroundRect(const TVec3f& pos, const TVec3f& f, const TVec3f& g, bool fixed,
                                    float height) const;
  // The outline: front edge, side, rear edge, other side, 41 points.
  std::array<TVec3f, 41> Outline(const TVec3f& pos, const TVec3f& f, const TVec3f& g, bool fixed, float height) const;
  // Whether an enemy game object of the group's player stands in the test
  // area around (x, z).
  bool EnemyNear(TXFormationGroup* group, float x, float z) const;
  // The arrows of target mode, as (from, to) pairs in record order.
  std::vector<std::pair<TVec3f, TVec3f>> TargetArrows() const;

  // --- Setup
  // The keys of a structured-tree node; a missing child node leaves its
  // part's settings; nullptr does nothing.
  void LoadSetup(const TKRTParserStruct* node);
  // The first section of a structured-tree file; a file that cannot be
  // read changes nothing.
  void LoadSetupFromFile(const std::string& fileName);

  bool HasBlending() const override { return true; }
  void DrawGeometry(TRenderContextInfo& rci) override;
  // One rectangle that is not a record's: the group's current formation
  // or a queued target (arrow angle a, degrees) at alpha.
  void DrawGroupRect(TRenderContextInfo& rci, TXFormationGroup* group, const TVec3f& pos, float a, float width,
                     float depth, float alpha);

  // IXStretchBrushLink
  void SetShown(bool shown) override;
  void SetGroundHeight(TXBrushHeightEvent height) override;
  void SetTargetMode(bool value) override { TargetMode = value; }
  void UpdateFromGroups(IXStretchGroups& groups) override;
  // IXFileLoadLink
  void LoadFromFile(const std::string& fileName) override { LoadSetupFromFile(fileName); }

 private:
  TKRTLibMaterial* MaterialOf(const TXStretchGroupInfo& info) const;
  // The material's passes around draw; alpha below 1 (or forced) blends
  // in the material's colour with that alpha.
  void WithMaterial(TRenderContextInfo& rci, TKRTLibMaterial& material, float alpha, bool forceBlend,
                    const std::function<void()>& draw);
  void DrawStrips(const std::array<TStrip, 10>& strips, float scaleS, float scaleT);
  void DrawBorderLine(TRenderContextInfo& rci, const std::array<TVec3f, 41>& points, float alpha, bool forceBlend);
  void DrawMoveArrow(TRenderContextInfo& rci, TXArrowBrush& arrow, const TVec3f& from, const TVec3f& to, bool fixed,
                     float height, float alpha, bool forceBlend);
  void DrawWallCells(TRenderContextInfo& rci, const TXStretchGroupInfo& info, TKRTLibMaterial* material, float alpha);
  void DrawRecord(TRenderContextInfo& rci, const TXStretchGroupInfo& info);
  void DrawAddMode(TRenderContextInfo& rci, const TXStretchGroupInfo& info);

  std::unique_ptr<TKRTLineBase> borderLine_;
  std::unique_ptr<TXArrowBrush> arrow_, targetArrow_;  // owned, drawn by the brush itself
  bool drawBorder_ = true;
  TXMaterialLibraryInterface* library_ = nullptr;  // the resource's; not owned
  std::string matUnitPosName_;
};

// Makes the render tree's "TXStretchBrush" this class.
void RegisterStretchBrush();

}  // namespace engine
