// The game's top render object and the render tree every frame passes
// through.
//
// TXRender owns the scene and, under the scene's object root, the render
// tree. The tree creates the scene objects of the world and the overlays
// (environment, shadow map with horizon, terrain, group viewer and space
// partition, cameras, GUI root, progress bar, viewers, brushes, effect
// renderers, minimap) and runs, in a fixed order, the per-frame progress
// and the per-frame drawing: ground quads of the view, shadow set-up, the
// world, particle cubes, flares, HDR passes, overlays, GUI.
//
// Objects of later subsystems are created by class name through the
// scene-object class registry and held as base scene objects; the tree asks
// them through the interfaces of environment/rendertreeslots.h and
// terrain/space/worldviews.h. An unregistered class leaves its slot empty and
// the steps that need it are skipped.
//
// Sections: TXRenderTree (slots, settings, progress, drawing, view quads),
// TXRender.
//
// Ownership: every slot points at a child in the scene tree (owned there,
// free-notified here); the tree owns its view frustum and its HDR chain.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/files/gametypes.h"
#include "base/ground/groundgeometry.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTCamera;
class TKRTDummyCube;
class TKRTScene;
class TXDummyCollection;
class TXPerfView;
class TXPHDR;
class TXRender;
class TXSelectionBrush;
class TXShadowMap;
class TXViewFrustum;

// The value name of an HDR type, and the value of a name (ASCII case
// ignored; a text that names none gives htNone).
std::string HDRTypeToText(TXHDRType value);
TXHDRType TextToHDRType(std::string_view text);

class TXRenderTree : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXRenderTree)
  explicit TXRenderTree(TComponent* owner = nullptr, TXRender* render = nullptr);
  // The camera list and every child go with the scene's redraws suspended.
  ~TXRenderTree() override;

  // --- Slots
  // Progress: inside one hold of the scene's change notification; the whole
  // tree, or in pause mode only the cameras, brushes, GUI, progress bar,
  // performance views, minimap camera and cursor layer.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The road of every frame (see the .cpp).
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  void Notification(TComponent* component, TOperation operation) override;

  // --- Settings
  bool RenderEnable = true;    // False: nothing is drawn
  bool ProgressEnable = true;  // False: nothing progresses, pause mode included
  bool ProgressPauseMode = false;
  bool RenderGUI = true;  // False skips the final GUI pass
  bool DOFEnable = true;  // the wanted depth-of-field state
  bool ShadowEnable() const { return shadowEnable_; }
  // False also clears the shadow map's Shadowed.
  void SetShadowEnable(bool value);
  TXHDRType HDRType() const { return hdrType_; }
  // A change remembers whether HDR was on.
  void SetHDRType(TXHDRType value);
  bool HDRPrimed() const { return hdrPrimed_; }
  bool HDRWasOn() const { return hdrWasOn_; }

  // When a map is cleared: terrain, space partition and camera list reset,
  // selection brush hidden, the GUI root's, progress bar's and sound
  // emitters' children freed.
  void ResetForMap();

  // --- The scene objects (children in the scene tree; nullptr when their
  // class is not registered)
  TXRender* Render() const { return render_; }
  TKRTBaseSceneObject* Environment() const { return environment_; }
  TXShadowMap* ShadowMap() const { return shadowMap_; }
  TKRTBaseSceneObject* HorizonRender() const { return horizonRender_; }
  TKRTBaseSceneObject* TerrainBorders() const { return terrainBorders_; }
  TKRTBaseSceneObject* Terrain() const { return terrain_; }
  TKRTBaseSceneObject* GroupDataViewer() const { return groupDataViewer_; }
  TKRTBaseSceneObject* SpacePartition() const { return spacePartition_; }
  TKRTDummyCube* OutShaderRender() const { return outShaderRender_; }
  TKRTDummyCube* SceneCamerasCollection() const { return sceneCamerasCollection_; }
  TKRTBaseSceneObject* CameraList() const { return cameraList_; }
  TKRTDummyCube* Listener() const { return listener_; }
  TXSelectionBrush* SelectionBrush() const { return selectionBrush_; }
  TKRTBaseSceneObject* GuiBaseControl() const { return guiBaseControl_; }
  TKRTBaseSceneObject* ProgressBar() const { return progressBar_; }
  TXDummyCollection* SceneCliffCollection() const { return sceneCliffCollection_; }
  TXDummyCollection* SceneObjectCollection() const { return sceneObjectCollection_; }
  TKRTBaseSceneObject* SoundVolumes() const { return soundVolumes_; }
  TKRTBaseSceneObject* WorldViewer() const { return worldViewer_; }
  TKRTBaseSceneObject* PatternMask() const { return patternMask_; }
  TKRTBaseSceneObject* ArmiesViewer() const { return armiesViewer_; }
  TKRTBaseSceneObject* AIRegionViewer() const { return aiRegionViewer_; }
  TKRTBaseSceneObject* ArrowBrush() const { return arrowBrush_; }
  TKRTBaseSceneObject* StretchBrush() const { return stretchBrush_; }
  TKRTBaseSceneObject* TracerFXRenderer() const { return fx_[0]; }
  TKRTBaseSceneObject* ThorFXRenderer() const { return fx_[1]; }
  TKRTBaseSceneObject* FountainFXRenderer() const { return fx_[2]; }
  TKRTBaseSceneObject* FireFXRenderer() const { return fx_[3]; }
  TKRTBaseSceneObject* TrailFXRenderer() const { return fx_[4]; }
  TKRTBaseSceneObject* AtmosphereFXRenderer() const { return fx_[5]; }
  TKRTBaseSceneObject* PerlinFXRenderer() const { return fx_[6]; }
  TKRTBaseSceneObject* SpriteFXRenderer() const { return fx_[7]; }
  TKRTBaseSceneObject* AnimatedSpriteFXRenderer() const { return fx_[8]; }
  TKRTBaseSceneObject* MiniMap() const { return miniMap_; }
  TKRTCamera* MiniMapCamera() const { return miniMapCamera_; }
  TKRTBaseSceneObject* CursorLayer() const { return cursorLayer_; }
  // The performance views: frame, drawing and progress times.
  TXPerfView* PerfView() const { return perfView_; }
  TXPerfView* PerfViewRender() const { return perfViewRender_; }
  TXPerfView* PerfViewProgress() const { return perfViewProgress_; }
  // The HDR chain (owned by the tree).
  TXPHDR& PHDR() const { return *phdr_; }

  // Fills an empty environment slot with an object of the caller's (a
  // stand-in while the environment's class is not registered): it becomes
  // the tree's first child, owned by the scene tree. Nothing when the slot
  // is taken.
  void SetEnvironment(TKRTBaseSceneObject* environment);
  // The camera the frame is seen through: the camera list's main camera,
  // else the scene's current camera.
  TKRTCamera* MainCamera() const;

  // The quads of the last frame.
  const TQuadCorners& ViewQuad() const { return viewQuad_; }
  const TQuadCorners& FarQuad() const { return farQuad_; }
  TXViewFrustum& ViewFrustum() const { return *viewFrustum_; }

 private:
  void CreateChildren();
  TKRTBaseSceneObject* CreateByName(TKRTBaseSceneObject* parent, std::string_view className, bool first = false);
  void Watch(TKRTBaseSceneObject* object);
  void ReleaseTree();
  void UpdateViewQuads(TRenderContextInfo& ctx);
  // The ground quad of the frustum of the current matrices, and the ground
  // heights it covers.
  void ComputeViewQuad(TQuadCorners& quad, float& minHeight, float& maxHeight);
  void SetUpShadows();
  // Steps 2 to 16 of a frame's drawing.
  void RenderFrame(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren);

  // The HDR steps of a frame around the world's drawing.
  void BeginHDR(TRenderContextInfo& ctx);
  void EndHDR(TRenderContextInfo& ctx);

  TXRender* render_ = nullptr;  // the owner render; not owned
  std::unique_ptr<TXViewFrustum> viewFrustum_;
  std::unique_ptr<TXPHDR> phdr_;
  TQuadCorners viewQuad_{}, farQuad_{};
  bool shadowEnable_ = true;
  TXHDRType hdrType_ = TXHDRType::htPseudoHDR;
  bool hdrPrimed_ = false, hdrWasOn_ = false;

  // Slots: children in the scene tree, free-notified.
  TKRTBaseSceneObject *environment_ = nullptr, *horizonRender_ = nullptr, *terrainBorders_ = nullptr,
                      *terrain_ = nullptr, *groupDataViewer_ = nullptr, *spacePartition_ = nullptr,
                      *cameraList_ = nullptr, *guiBaseControl_ = nullptr, *progressBar_ = nullptr,
                      *soundVolumes_ = nullptr, *worldViewer_ = nullptr, *patternMask_ = nullptr,
                      *armiesViewer_ = nullptr, *aiRegionViewer_ = nullptr, *arrowBrush_ = nullptr,
                      *stretchBrush_ = nullptr, *miniMap_ = nullptr, *cursorLayer_ = nullptr;
  TXPerfView *perfView_ = nullptr, *perfViewRender_ = nullptr, *perfViewProgress_ = nullptr;
  TKRTBaseSceneObject* fx_[9] = {};
  TXShadowMap* shadowMap_ = nullptr;
  TKRTDummyCube *outShaderRender_ = nullptr, *sceneCamerasCollection_ = nullptr, *listener_ = nullptr;
  TXSelectionBrush* selectionBrush_ = nullptr;
  TXDummyCollection *sceneCliffCollection_ = nullptr, *sceneObjectCollection_ = nullptr;
  TKRTCamera* miniMapCamera_ = nullptr;
};

// The game's top render object: the scene and its render tree.
class TXRender : public TComponent {
 public:
  ENGINE_CLASS(TXRender)
  // The scene sorts blended objects last and culls by object; the tree is
  // appended to its object root.
  explicit TXRender(TComponent* owner = nullptr);
  // The render tree, then the scene.
  ~TXRender() override;
  // A tree freed by its scene root is forgotten.
  void Notification(TComponent* component, TOperation operation) override;

  TKRTScene& Scene() const { return *scene_; }
  TXRenderTree& RenderTree() const { return *renderTree_; }

 private:
  std::unique_ptr<TKRTScene> scene_;
  TXRenderTree* renderTree_ = nullptr;  // owned by the scene's object root; free-notified
};

}  // namespace engine
