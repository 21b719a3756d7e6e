// Sections:
//   HDR type names
//   construction of the children, slots, destruction
//   settings, ResetForMap
//   progress
//   HDR steps
//   drawing (the road of every frame)
//   view quads
//   TXRender
#include "environment/rendertree.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "environment/hdr.h"
#include "environment/perfview.h"
#include "environment/rendertreeslots.h"
#include "objects/actors/baseactor.h"
#include "objects/actors/dummycollection.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/renderstats.h"
#include "scene/sceneclasses.h"
#include "scene/shapes/selectionbrush.h"
#include "scene/tree/camera.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/scene.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/viewfrustum.h"
#include "terrain/space/worldviews.h"

namespace engine {

// ---------------------------------------------------------------------------
// HDR type names

std::string HDRTypeToText(TXHDRType value) { return std::string(EnumToName(value)); }

TXHDRType TextToHDRType(std::string_view text) { return EnumFromName(text, TXHDRType::htNone); }

namespace {

// The interface of a role, when the object has it.
template <class I>
I* As(TKRTBaseSceneObject* object) {
  // A null object gives null, so callers may pass an empty slot unchecked. A null result therefore
  // means either that the slot is empty or that its object lacks the interface, and the callers
  // treat both alike by skipping the step.
  return dynamic_cast<I*>(object);
}

void ProgressIf(TKRTBaseSceneObject* object, const TKRTProgressTimes& times) {
  if (object) object->ProgressFrame(times);
}

// The class names of the nine effect renderers, in child order.
constexpr std::string_view kEffectRenderers[9] = {
    "TXTracerFXRenderer",     "TKRTThorFXRenderer",   "TKRTFountainFXRenderer",
    "TKRTFireFXRenderer",     "TKRTTrailFXRenderer",  "TKRTAtmosphereFXRenderer",
    "TKRTParticleFXRenderer", "TKRTSpriteFXRenderer", "TKRTAnimatedSpriteFXRenderer"};

}  // namespace

// ---------------------------------------------------------------------------
// Construction of the children, slots, destruction

TXRenderTree::TXRenderTree(TComponent* owner, TXRender* render)
    : TKRTBaseSceneObject(owner), render_(render), viewFrustum_(std::make_unique<TXViewFrustum>()) {
  // The tree is every frame's road: never culled, nothing to compile.
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  // The children are built before the HDR chain and before the caller puts the tree under a scene
  // root. Several of them receive this tree during the call, and phdr_ is still null then, so
  // their setters must not ask for PHDR().
  CreateChildren();
  phdr_ = std::make_unique<TXPHDR>();
}

TXRenderTree::~TXRenderTree() {
  phdr_.reset();
  // Null when the tree stands in no scene; then there are no redraws to suspend. The pointer is
  // read once, so the suspend and the resume reach the same scene.
  TKRTScene* scene = Scene();
  if (scene) scene->SuspendRedraw();
  // Must happen in this destructor's body. Notification still dispatches to this class here, so
  // the slots are cleared as their objects go; once the base destructor runs, only the base
  // version would be called.
  ReleaseTree();
  viewFrustum_.reset();
  if (scene) scene->ResumeRedraw();
}

void TXRenderTree::ReleaseTree() {
  delete cameraList_;  // its scene-tree parent forgets it; the slot clears itself
  // The minimap holds a plain pointer to miniMapCamera_, another child of this tree. Dropping it
  // first makes the order in which FreeChildren takes the two irrelevant to that pointer.
  if (auto* miniMap = As<IXMiniMapView>(miniMap_)) miniMap->SetCamera(nullptr);
  FreeChildren();
}

// Asks for the opRemove call in which Notification empties the object's slot. A slot filled
// without it would keep pointing at a freed object. Null is accepted because objects created by
// name may be missing.
void TXRenderTree::Watch(TKRTBaseSceneObject* object) {
  if (object) FreeNotification(object);
}

void TXRenderTree::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) {
    // The component is being destroyed, so it is only compared by address and never called. A slot
    // added to the class must be added here as well, or the null checks made before each use stop
    // protecting it.
    for (TKRTBaseSceneObject** slot :
         {&environment_, &horizonRender_, &terrainBorders_, &terrain_, &groupDataViewer_, &spacePartition_,
          &cameraList_, &guiBaseControl_, &progressBar_, &soundVolumes_, &worldViewer_, &patternMask_, &armiesViewer_,
          &aiRegionViewer_, &arrowBrush_, &stretchBrush_, &miniMap_, &cursorLayer_})
      if (*slot == component) *slot = nullptr;
    for (TXPerfView** view : {&perfView_, &perfViewRender_, &perfViewProgress_})
      if (*view == component) *view = nullptr;
    for (TKRTBaseSceneObject*& fx : fx_)
      if (fx == component) fx = nullptr;
    // These slots have types of their own, and a pointer to a derived pointer does not convert to
    // TKRTBaseSceneObject**, so they cannot join the loops above.
    if (component == shadowMap_) shadowMap_ = nullptr;
    if (component == outShaderRender_) outShaderRender_ = nullptr;
    if (component == sceneCamerasCollection_) sceneCamerasCollection_ = nullptr;
    if (component == listener_) listener_ = nullptr;
    if (component == selectionBrush_) selectionBrush_ = nullptr;
    if (component == sceneCliffCollection_) sceneCliffCollection_ = nullptr;
    if (component == sceneObjectCollection_) sceneObjectCollection_ = nullptr;
    if (component == miniMapCamera_) miniMapCamera_ = nullptr;
  }
  TKRTBaseSceneObject::Notification(component, operation);
}

// Gives null for an unregistered class and also for a null parent, so a missing container quietly
// leaves out what would stand in it. With first set, the object goes before the existing children,
// which also puts it first in drawing order.
TKRTBaseSceneObject* TXRenderTree::CreateByName(TKRTBaseSceneObject* parent, std::string_view className, bool first) {
  TKRTSceneObjectClass objectClass = FindSceneObjectClass(className);
  if (!objectClass || !parent) return nullptr;
  TKRTBaseSceneObject* object = first ? parent->CreateChildFirst(objectClass) : parent->CreateChild(objectClass);
  Watch(object);
  return object;
}

// Creation order matters twice: the world is drawn in child order, and later steps hand earlier
// objects on. Objects made by name may be null and are checked, while those made by type are used
// at once. The order of kEffectRenderers also fixes the indices of fx_, which the getters read by
// number; entry 6, for instance, is what PerlinFXRenderer() returns.
void TXRenderTree::CreateChildren() {
  // 1-2: the environment first, then the shadow map.
  environment_ = CreateByName(this, "TXEnvironment", true);
  shadowMap_ = CreateChild<TXShadowMap>();
  Watch(shadowMap_);
  shadowMap_->SetBlendingShadow(true);

  // 3-4: the horizon and the terrain under the shadow map.
  horizonRender_ = CreateByName(shadowMap_, "TXHorizonRender");
  if (auto* environment = As<IXEnvironmentView>(environment_)) environment->SetHorizonRender(horizonRender_);
  // The borders are made by the horizon, not here, so this slot stays null without a horizon. They
  // must be fetched before the terrain is bound to them below.
  if (auto* horizon = As<IXHorizonView>(horizonRender_)) terrainBorders_ = horizon->TerrainBorders();
  Watch(terrainBorders_);
  terrain_ = CreateByName(shadowMap_, "TXTerrain");

  // 5: the container of everything drawn after the world.
  outShaderRender_ = CreateChild<TKRTDummyCube>();
  Watch(outShaderRender_);
  outShaderRender_->SetVisible(false);
  outShaderRender_->SetVisibilityCulling(TKRTVisibilityCulling::vcNone);

  // 6-7: the group viewer and the space partition; the shadow map's slots.
  groupDataViewer_ = CreateByName(shadowMap_, "TXGroupDataViewer");
  if (groupDataViewer_) groupDataViewer_->SetVisible(true);
  spacePartition_ = CreateByName(shadowMap_, "TXSpacePartition");
  // The terrain is created before the partition for its place among the children, but can only be
  // bound now that the partition exists. Either of the last two arguments may be null.
  if (auto* terrain = As<IXTerrainView>(terrain_)) terrain->BindWorld(shadowMap_, spacePartition_, terrainBorders_);
  shadowMap_->SetHorizonRender(horizonRender_);
  shadowMap_->SetTerrain(terrain_);
  shadowMap_->SetGroupDataViewer(groupDataViewer_);
  shadowMap_->SetSpacePartition(spacePartition_);

  // 8: the cameras; the sound listener follows the main camera.
  sceneCamerasCollection_ = CreateChild<TKRTDummyCube>();
  Watch(sceneCamerasCollection_);
  cameraList_ = CreateByName(sceneCamerasCollection_, "TXCameraList");
  if (auto* cameras = As<IXCameraListView>(cameraList_))
    if (TKRTCamera* main = cameras->MainCamera()) {
      listener_ = main->CreateChild<TKRTDummyCube>();
      Watch(listener_);
    }

  // 9: selection brush, GUI root and progress bar after the HDR passes.
  selectionBrush_ = outShaderRender_->CreateChild<TXSelectionBrush>();
  Watch(selectionBrush_);
  for (TKRTBaseSceneObject** slot : {&guiBaseControl_, &progressBar_}) {
    *slot = CreateByName(outShaderRender_, slot == &guiBaseControl_ ? "TXBaseControl" : "TXProgressBar");
    if (!*slot) continue;
    (*slot)->SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
    (*slot)->SetObjectsSorting(TKRTObjectsSorting::osNone);
    (*slot)->SetVisible(false);
  }

  // 10: the two containers that are never drawn through the tree.
  sceneCliffCollection_ = CreateChild<TXDummyCollection>();
  sceneObjectCollection_ = CreateChild<TXDummyCollection>();
  Watch(sceneCliffCollection_);
  Watch(sceneObjectCollection_);

  // 11: sound emitters, the viewers of the terrain and the brushes.
  soundVolumes_ = CreateByName(outShaderRender_, "TXSoundVolumes");
  const std::pair<TKRTBaseSceneObject**, std::string_view> overlays[] = {
      {&worldViewer_, "TXWorldViewer"},       {&patternMask_, "TXPatternMask"}, {&armiesViewer_, "TXArmiesViewer"},
      {&aiRegionViewer_, "TXAIRegionViewer"}, {&arrowBrush_, "TXArrowBrush"},   {&stretchBrush_, "TXStretchBrush"}};
  // Each slot is written through its address in the table. The terrain exists by now, and only
  // viewers that implement IXTerrainOverlay receive it. They all start hidden, so making
  // outShaderRender_ visible does not show them.
  for (const auto& [slot, name] : overlays) {
    *slot = CreateByName(outShaderRender_, name);
    if (!*slot) continue;
    (*slot)->SetVisible(false);
    if (auto* overlay = As<IXTerrainOverlay>(*slot)) overlay->SetTerrain(terrain_);
  }

  // 12: the horizon binds itself to the tree's parts.
  if (auto* horizon = As<IXHorizonView>(horizonRender_)) horizon->SetRenderTree(this);

  // 13: the effect renderers, then the minimap.
  for (size_t i = 0; i < 9; ++i) fx_[i] = CreateByName(this, kEffectRenderers[i]);
  miniMap_ = CreateByName(this, "TXMiniMap");

  // 14: the performance views, hidden, one under the other.
  struct View {
    TXPerfView** slot;
    const char* text;
    bool measure;
    TVector4f line;
  };
  const View views[] = {{&perfView_, "Engine ", false, {}},
                        {&perfViewRender_, "Renderer ", true, {1, 0, 0, 0.6f}},
                        {&perfViewProgress_, "Progress ", true, {0, 1, 0, 0.6f}}};
  // Each view starts 10 below the end of the one before. If every view were 40 high, they would
  // stand at 10, 60 and 110.
  int32_t top = 10;
  for (const View& v : views) {
    TXPerfView* view = outShaderRender_->CreateChild<TXPerfView>();
    Watch(view);
    *v.slot = view;
    view->SetLogicWidth(400);
    view->SetVisible(false);
    view->PositionX = 10;
    view->PositionY = top;
    view->SetText(v.text);
    view->SetMeasureMode(v.measure);
    if (v.measure) view->LineObject().LineColor().SetColor(v.line);
    top += view->LogicHeight() + 10;
  }
  perfViewProgress_->GraphScale = 50;

  // 15: the minimap's camera and the cursor layer; the GUI root takes the
  // minimap.
  miniMapCamera_ = CreateChild<TKRTCamera>();
  Watch(miniMapCamera_);
  cursorLayer_ = CreateByName(this, "TXCursorLayer");
  if (auto* miniMap = As<IXMiniMapView>(miniMap_)) {
    miniMap->SetCamera(miniMapCamera_);
    miniMap->SetTargetObject(shadowMap_);
    miniMap->SetRenderTree(this);
  }
  if (auto* gui = As<IXGuiRootView>(guiBaseControl_))
    if (miniMap_) gui->AdoptMiniMap(miniMap_);
}

void TXRenderTree::SetEnvironment(TKRTBaseSceneObject* environment) {
  if (environment_ || !environment) return;
  InsertChild(0, environment);
  environment_ = environment;
  Watch(environment_);
  // CreateChildren makes this link only when the environment exists at that time. An object that
  // arrives later needs it made here, and horizonRender_ is already set by then.
  if (auto* view = As<IXEnvironmentView>(environment_)) view->SetHorizonRender(horizonRender_);
}

TKRTCamera* TXRenderTree::MainCamera() const {
  // The list's answer is final, even when it is null; the scene's current camera is used only when
  // there is no camera list.
  if (auto* cameras = As<IXCameraListView>(cameraList_)) return cameras->MainCamera();
  return Scene() ? Scene()->CurrentCamera : nullptr;
}

// ---------------------------------------------------------------------------
// Settings, ResetForMap

void TXRenderTree::SetShadowEnable(bool value) {
  shadowEnable_ = value;
  // Switching off takes effect at once. Switching on only sets the flag, and SetUpShadows decides
  // in the next frame whether there is a light to cast shadows.
  if (!value && shadowMap_) shadowMap_->SetShadowed(false);
}

void TXRenderTree::SetHDRType(TXHDRType value) {
  // The early return also protects hdrWasOn_. Going from htPseudoHDR to htNone sets it so that the
  // next BeginHDR releases the buffers; a second htNone before that frame would otherwise clear
  // it, and the buffers would stay allocated.
  if (value == hdrType_) return;
  hdrWasOn_ = hdrType_ != TXHDRType::htNone;
  hdrType_ = value;
}

void TXRenderTree::ResetForMap() {
  if (auto* terrain = As<IXTerrainView>(terrain_)) terrain->ResetForMap();
  if (auto* space = As<IXSpaceView>(spacePartition_)) space->ResetForMap();
  if (auto* cameras = As<IXCameraListView>(cameraList_)) cameras->ResetForMap();
  if (selectionBrush_) selectionBrush_->SetVisible(false);
  // Only the contents go. The three holders stay in the tree, so their slots remain valid for the
  // next map.
  for (TKRTBaseSceneObject* holder : {guiBaseControl_, progressBar_, soundVolumes_})
    if (holder) holder->FreeChildren();
}

// ---------------------------------------------------------------------------
// Progress

void TXRenderTree::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTScene* scene = Scene();
  if (scene) scene->HoldChanges();
  // The measurement encloses the ProgressEnable test, so a frame without progress still gets a
  // complete begin and end pair.
  if (perfViewProgress_) perfViewProgress_->BeginMeasure();
  if (ProgressEnable) {
    if (ProgressPauseMode) {
      // The world, the environment and the effects stand still.
      for (TKRTBaseSceneObject* object :
           {static_cast<TKRTBaseSceneObject*>(sceneCamerasCollection_),
            static_cast<TKRTBaseSceneObject*>(selectionBrush_), guiBaseControl_, progressBar_, arrowBrush_,
            stretchBrush_, static_cast<TKRTBaseSceneObject*>(perfView_),
            static_cast<TKRTBaseSceneObject*>(perfViewRender_), static_cast<TKRTBaseSceneObject*>(perfViewProgress_),
            static_cast<TKRTBaseSceneObject*>(miniMapCamera_), cursorLayer_})
        ProgressIf(object, times);
    } else {
      TKRTBaseSceneObject::ProgressFrame(times);
      // The particle cubes are advanced by a call of their own after the tree, just as RenderFrame
      // draws them separately. Pause mode never gets here, so they stand still too.
      if (auto* environment = As<IXEnvironmentView>(environment_))
        if (environment->HasParticleCubes()) environment->ProgressParticleCubes(times);
    }
  }
  if (perfViewProgress_) perfViewProgress_->EndMeasure();
  if (scene) scene->ReleaseChanges();
}

// ---------------------------------------------------------------------------
// HDR steps

void TXRenderTree::BeginHDR(TRenderContextInfo& ctx) {
  TXPHDR& phdr = *phdr_;
  if (hdrType_ == TXHDRType::htPseudoHDR) {
    if (phdr.DOFEnabled() != DOFEnable) phdr.SetDOFEnabled(DOFEnable);
    float length = 0, dnear = 0, dfar = 0;
    auto* cameras = As<IXCameraListView>(cameraList_);
    if (DOFEnable && cameras && cameras->MainCameraDynamicDOF(length, dnear, dfar))
      if (TXPHDRCollection* collection = phdr.PHDRCollection()) collection->SetDOFFocus(length, dnear, dfar);
    // HDR is in use again, so a release still pending from an earlier switch is dropped and the
    // buffers are kept.
    hdrWasOn_ = false;
    // EndHDR closes this capture later in the same frame and tests hdrType_ again, so the type
    // must not change while the world is being drawn.
    phdr.BeginCapture(ctx);
  } else if (hdrWasOn_) {
    // Happens once, in the first drawn frame after HDR was switched off; the flag is then cleared
    // and later frames do nothing here.
    phdr.ReleaseBuffers();
    hdrWasOn_ = false;
  }
}

void TXRenderTree::EndHDR(TRenderContextInfo& ctx) {
  if (hdrType_ != TXHDRType::htPseudoHDR) return;
  TXPHDR& phdr = *phdr_;
  if (TXPHDRCollection* collection = phdr.PHDRCollection()) {
    float length = 0, dnear = 0, dfar = 0;
    auto* cameras = As<IXCameraListView>(cameraList_);
    const bool dynamicDOF = cameras && cameras->MainCameraDynamicDOF(length, dnear, dfar);
    float backLight = 0;
    if (auto* environment = As<IXEnvironmentView>(environment_)) backLight = environment->BackLightLerpFactor();
    // The first argument is true only when the main camera supplies no dynamic focus. BeginHDR has
    // already given the collection the dynamic values when there are some and depth of field is
    // wanted.
    collection->ApplyFrameSettings(!dynamicDOF, backLight);
  }
  // The capture has to end before the blur and the tone mapping work on its picture. Overlays and
  // GUI are drawn after these passes and so are not tone mapped.
  phdr.EndCapture(ctx);
  phdr.RenderBlur(ctx);
  phdr.RenderToneMap(ctx);
}

// ---------------------------------------------------------------------------
// Drawing

void TXRenderTree::SetUpShadows() {
  if (!shadowMap_) return;
  TXShadowLight light;
  auto* environment = As<IXEnvironmentView>(environment_);
  // The light is filled in by the last test, so it may be read only below this block. Without the
  // setting, an environment or a light, Shadowed is cleared for the frame.
  if (!shadowEnable_ || !environment || !environment->GetShadowLight(light)) {
    shadowMap_->SetShadowed(false);
    return;
  }
  shadowMap_->BlendingDiffuse().SetColor(light.BlendingDiffuse);
  // The sun stands at its offset from what the main camera looks at.
  TVector4f target{0, 0, 0, 1};
  if (TKRTCamera* camera = MainCamera())
    if (TKRTBaseSceneObject* object = camera->TargetObject()) target = object->AbsolutePosition();
  // The light's position is an offset. With an offset of (100, 200, 50) and a target at (10, 0,
  // 20) the light stands at (110, 200, 70); without a camera target the offset counts from the
  // origin.
  shadowMap_->LightPosition().SetPoint(light.Position.x + target.x, light.Position.y + target.y,
                                       light.Position.z + target.z);
  shadowMap_->LightTarget().SetPoint(target.x, target.y, target.z);
  shadowMap_->LightUp().SetVector(light.Up.x, light.Up.y, light.Up.z);
  if (auto* cameras = As<IXCameraListView>(cameraList_)) {
    shadowMap_->SetFrustumMaxWidth(cameras->MapW());
    shadowMap_->SetFrustumMaxHeight(cameras->MapH());
  }
  shadowMap_->SetFrustumZOffset(0);
  shadowMap_->SetShadowed(light.Shining);
  shadowMap_->SpaceHeightScale = light.SpaceHeightScale;
}

void TXRenderTree::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  // 1 and 17. The drawing is measured; the per-frame drawing counters start
  // again.
  if (perfViewRender_) perfViewRender_->BeginMeasure();
  KRTTextureBindCount = 0;
  ActorFrameStatistics().Reset();
  RenderStatistics().Reset();
  SpaceFrameStatistics().StartFrame();
  // RenderFrame can return early for a loading screen. Keeping the measurement and the counter
  // resets out here means they are complete in that case and also when drawing is disabled.
  if (RenderEnable) RenderFrame(ctx, renderSelf, renderChildren);
  if (perfViewRender_) perfViewRender_->EndMeasure();
}

void TXRenderTree::RenderFrame(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  // 3-5. Ground quads; a full-screen loading screen is drawn alone.
  UpdateViewQuads(ctx);
  auto* progressBar = As<IXProgressBarView>(progressBar_);
  if (progressBar &&
      (progressBar->ScreenWidth() != ctx.ViewportWidth || progressBar->ScreenHeight() != ctx.ViewportHeight))
    progressBar->SetScreenSize(ctx.ViewportWidth, ctx.ViewportHeight);
  // The bar is drawn directly, so it does not matter that its container may be hidden. Returning
  // here leaves hdrPrimed_ untouched, so loading frames do not count as the first frame without
  // HDR.
  if (progressBar && progressBar_->Visible() && progressBar->FullScreen()) {
    progressBar_->RenderContent(ctx, renderSelf, renderChildren);
    return;
  }

  // 6-9. Overlays wait for after the HDR passes; shadow set-up; the GUI
  // root draws nothing among the overlays.
  if (outShaderRender_) outShaderRender_->SetVisible(false);
  SetUpShadows();
  auto* gui = As<IXGuiRootView>(guiBaseControl_);
  // The GUI root is a child of outShaderRender_ and would be drawn with the other overlays.
  // Suppressing it until they are done lets it be drawn on top of them.
  if (gui) gui->SetSuppressDrawing(true);
  if (hdrPrimed_) BeginHDR(ctx);

  // 10-12. The world in child order, then particle cubes and flares.
  TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
  // Still between BeginHDR and EndHDR, so cubes and flares go through the HDR passes together with
  // the world.
  if (auto* environment = As<IXEnvironmentView>(environment_)) {
    if (environment->HasParticleCubes()) environment->RenderParticleCubes(ctx);
    environment->RenderFlares(ctx);
  }

  // 13. The first frame is drawn without HDR.
  if (!hdrPrimed_)
    hdrPrimed_ = true;
  else
    EndHDR(ctx);

  // 14-16. Overlays, then the GUI root and the selection brush last.
  if (outShaderRender_) {
    // The container is left visible when the frame ends; the next frame hides it again before
    // drawing the world, so that the overlays do not enter the HDR capture.
    outShaderRender_->SetVisible(true);
    outShaderRender_->RenderContent(ctx, false, true);
  }
  if (gui) gui->SetSuppressDrawing(false);
  if (RenderGUI && guiBaseControl_ && guiBaseControl_->Visible()) {
    guiBaseControl_->RenderContent(ctx, true, true);
    if (selectionBrush_ && selectionBrush_->Visible()) selectionBrush_->RenderContent(ctx, true, true);
  }
}

// ---------------------------------------------------------------------------
// View quads

void TXRenderTree::ComputeViewQuad(TQuadCorners& quad, float& minHeight, float& maxHeight) {
  TMat4f projection, modelView;
  // Works on whatever matrices are current, so the caller must have loaded the wanted projection
  // and the camera's model view beforehand.
  glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
  TXViewFrustum& frustum = *viewFrustum_;
  frustum.SetMatrices(projection, modelView);

  // The left corners' heights in the order near bottom, near top, far
  // bottom, far top.
  const auto& c = frustum.Corners();
  const float h[4] = {c[4].y, c[0].y, c[5].y, c[1].y};
  const float lo = std::min({h[0], h[1], h[2], h[3]}), hi = std::max({h[0], h[1], h[2], h[3]});
  const float r = frustum.MiddleCornerHeight();
  // Looks for the second of the two middle corner heights. With heights 49, 51, -300 and -80 and r
  // = -80, lo is -300 and hi is 51, which leaves m = 49.
  float m = r;  // when every height is r, lo or hi
  for (float v : h)
    if (v != r && v != lo && v != hi) m = v;

  // A provisional quad that serves only to ask the terrain for its height range; one of the calls
  // at the end overwrites it. The 0.01 keeps the cutting planes just off the corners.
  frustum.GroundQuad2(quad, m - 0.01f, r - 0.01f);
  // Without a terrain (or over none of its cells) the ground is flat at 0.
  float minH = 0, maxH = 0;
  if (auto* terrain = As<IXTerrainView>(terrain_)) {
    terrain->GroundHeightRange(quad, minH, maxH);
    if (minH > maxH) minH = maxH = 0;
  }
  // Leaves room for objects standing on the highest ground: ground from 0 to 12 with a tallest
  // child of 8 gives a range up to 20.
  if (auto* space = As<IXSpaceView>(spacePartition_)) maxH += space->MaxSpaceChildHeight();
  // A plane below the lowest corner does not cut the frustum. With lo = -5 a ground minimum of -30
  // becomes -4.99. When the whole frustum is above the ground, this can lift minH above maxH.
  if (minH < lo) minH = lo + 0.01f;

  const bool inR = minH <= r && r <= maxH;
  // The second half accepts the reversed range that the line above can produce.
  const bool inM = (minH <= m && m <= maxH) || (maxH <= m && m <= minH);
  // The outline of the cut changes at a corner's height, so each middle height within the range
  // becomes a further cutting plane. For a range of 0 to 20, r = 5 and m = 12 give planes at 0,
  // 4.99, 12.01 and 20; with m = 40 they are 0, 4.99 and 20; with neither inside, only 0 and 20.
  if (inR && inM)
    frustum.GroundQuad4(quad, minH, r - 0.01f, m + 0.01f, maxH);
  else if (inR)
    frustum.GroundQuad3(quad, minH, r - 0.01f, maxH);
  else if (inM)
    frustum.GroundQuad3(quad, minH, m - 0.01f, maxH);
  else
    frustum.GroundQuad2(quad, minH, maxH);
  minHeight = minH;
  maxHeight = maxH;
}

void TXRenderTree::UpdateViewQuads(TRenderContextInfo& ctx) {
  auto* horizon = As<IXHorizonView>(horizonRender_);
  float minH = 0, maxH = 0;
  // 1. The far quad under the horizon's far projection (the camera's own
  // without a horizon).
  if (horizon) {
    // The far projection is in place only while the far quad is computed. The pop must come before
    // the second computation, which needs the camera's projection back, and the matrix mode is
    // left at model view for the drawing that follows.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    horizon->ApplyFarProjection(ctx);
    ComputeViewQuad(farQuad_, minH, maxH);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  // 2. The view quad under the camera's projection.
  ComputeViewQuad(viewQuad_, minH, maxH);
  if (!horizon) farQuad_ = viewQuad_;
  // Both computations share viewFrustum_, minH and maxH. The camera's came last, so the shadow map
  // gets the heights of the camera's view, and ViewFrustum() describes that view rather than the
  // far one.
  if (shadowMap_) {
    shadowMap_->SpaceMinHeight = minH;
    shadowMap_->SpaceMaxHeight = maxH;
  }
  // 3. A partition that does not cull by the quads gets the whole map.
  auto* space = As<IXSpaceView>(spacePartition_);
  if (space && !space->CullsByViewQuads()) {
    // The map is centred on the origin, so half sizes are enough: a width of 200 and a depth of
    // 100 give corners from (-100, 0, -50) to (100, 0, 50).
    const float w = horizon ? horizon->FullWidth() / 2 : 0, d = horizon ? horizon->FullDepth() / 2 : 0;
    viewQuad_ = {TVec3f{-w, 0, -d}, TVec3f{w, 0, -d}, TVec3f{w, 0, d}, TVec3f{-w, 0, d}};
    farQuad_ = viewQuad_;
  }
  for (TKRTBaseSceneObject* consumer : {terrain_, spacePartition_, horizonRender_, miniMap_})
    if (auto* target = As<IXViewQuadTarget>(consumer)) target->SetViewQuads(viewQuad_, farQuad_);
}

// ---------------------------------------------------------------------------
// TXRender

TXRender::TXRender(TComponent* owner) : TComponent(owner), scene_(std::make_unique<TKRTScene>()) {
  scene_->SetObjectsSorting(TKRTObjectsSorting::osRenderBlendedLast);
  scene_->SetVisibilityCulling(TKRTVisibilityCulling::vcObjectBased);
  // The tree gets no component owner, because the scene's object root takes ownership in the next
  // step.
  renderTree_ = new TXRenderTree(nullptr, this);
  scene_->ObjectRoot().AppendChild(renderTree_);
  FreeNotification(renderTree_);
}

TXRender::~TXRender() {
  // The tree goes while the scene still exists, since its destructor suspends and resumes the
  // scene's redraws. If the object root has already freed it, Notification has set the pointer to
  // null and the delete does nothing.
  delete renderTree_;
  scene_.reset();
}

void TXRender::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == renderTree_) renderTree_ = nullptr;
  TComponent::Notification(component, operation);
}

}  // namespace engine
