// The minimap's top view: its camera high over the map looking down, the
// world's extras (shadows, HDR, horizon, brushes, group overlay) off while
// it renders, and the image drawn through the frame buffer object or
// copied from the off-screen viewer's frame.
#include <algorithm>

#include "environment/environment.h"
#include "environment/rendertree.h"
#include "environment/sky/colortables.h"
#include "gui/minimap/minimap.h"
#include "render/context/context.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "terrain/borders/horizon.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

namespace engine {

namespace {

constexpr int32_t kTopViewBackground = 38 | (38 << 8) | (38 << 16);

}  // namespace

// What a top view switches off in the world, to put back afterwards.
struct TXMiniMap::TWorldSwitches {
  bool active = false;
  TXHeightField* field = nullptr;
  TXSpacePartition* space = nullptr;
  TQuadCorners fieldQuad{}, spaceQuad{}, spaceHorizonQuad{};
  bool shadowed = false, lightShader = false, horizon = false, stretchBrush = false, groupOverlay = false;
  TXHDRType hdr = TXHDRType::htNone;
  bool background = false;
  int32_t backgroundColor = 0;
};

void TXMiniMap::SwitchWorldOff(TWorldSwitches& s, bool background) {
  auto* terrain = renderTree_ ? dynamic_cast<TXTerrain*>(renderTree_->Terrain()) : nullptr;
  if (!terrain) return;
  s.active = true;
  // The culling quads cover the whole terrain, so that every sector is kept.
  const TXTerrainData* data = terrain->TerrainData();
  const float w = data ? float(data->Rows() / 2) : 0, d = data ? float(data->Cols() / 2) : 0;
  const TQuadCorners whole{TVec3f{-w, 0, -d}, TVec3f{-w, 0, d}, TVec3f{w, 0, d}, TVec3f{w, 0, -d}};
  if ((s.field = terrain->HeightField())) {
    s.fieldQuad = s.field->ViewQuad;
    s.field->ViewQuad = whole;
  }
  if ((s.space = dynamic_cast<TXSpacePartition*>(renderTree_->SpacePartition()))) {
    s.spaceQuad = s.space->ViewQuad();
    s.spaceHorizonQuad = s.space->HorizonQuad();
    s.space->SetViewQuads(whole, whole);
    if (!spaceSeen_) spaceSeen_ = std::make_unique<TXSpaceVisibility>();
    s.space->SaveVisibility(*spaceSeen_);
  }
  if (TXShadowMap* shadow = renderTree_->ShadowMap()) {
    s.shadowed = shadow->ShadowedFlag();
    shadow->SetShadowed(false);
    s.lightShader = shadow->LightShader().Enabled();
    shadow->LightShader().SetEnabled(false);
  }
  s.hdr = renderTree_->HDRType();
  if (s.hdr != TXHDRType::htNone) renderTree_->SetHDRType(TXHDRType::htNone);
  if (auto* horizon = dynamic_cast<TXHorizonRender*>(renderTree_->HorizonRender())) {
    s.horizon = horizon->Enabled;
    horizon->Enabled = false;
  }
  if (TKRTBaseSceneObject* brush = renderTree_->StretchBrush()) {
    s.stretchBrush = brush->Visible();
    brush->SetVisible(false);
  }
  if (TKRTBaseSceneObject* overlay = renderTree_->GroupDataViewer()) {
    s.groupOverlay = overlay->Visible();
    overlay->SetVisible(false);
  }
  if (background) {
    s.background = true;
    s.backgroundColor = pbuffer_->Buffer().BackgroundColor();
    pbuffer_->Buffer().SetBackgroundColor(kTopViewBackground);
  }
}

void TXMiniMap::RestoreWorld(const TWorldSwitches& s) {
  if (!s.active || !renderTree_) return;
  if (s.field) s.field->ViewQuad = s.fieldQuad;
  if (s.space) {
    s.space->SetViewQuads(s.spaceQuad, s.spaceHorizonQuad);
    s.space->RestoreVisibility(*spaceSeen_);
  }
  if (TXShadowMap* shadow = renderTree_->ShadowMap()) {
    shadow->SetShadowed(s.shadowed);
    shadow->LightShader().SetEnabled(s.lightShader);
  }
  if (renderTree_->HDRType() != s.hdr) renderTree_->SetHDRType(s.hdr);
  if (auto* horizon = dynamic_cast<TXHorizonRender*>(renderTree_->HorizonRender())) horizon->Enabled = s.horizon;
  if (TKRTBaseSceneObject* brush = renderTree_->StretchBrush()) brush->SetVisible(s.stretchBrush);
  if (TKRTBaseSceneObject* overlay = renderTree_->GroupDataViewer()) overlay->SetVisible(s.groupOverlay);
  if (s.background) pbuffer_->Buffer().SetBackgroundColor(s.backgroundColor);
}

// ---------------------------------------------------------------------------
// Camera

// High over the map's centre, looking straight down, the image's right the
// world's +x and its top the world's -z: the way the quad, the markers and
// the view outline read the image.
void TXMiniMap::SetupTopCamera(int32_t width, int32_t height, float height3D, bool custom) {
  const float extent = float(MapExtent());
  camera_->SetNearPlaneBias(0.1f);
  camera_->SetFocalLength(float(std::max(width, height)) / 128 * 50);
  camera_->SetDepthOfView(4 * extent);
  camera_->Position().SetPoint(0, height3D, 0);
  camera_->Up().SetVector(0, 0, -1);
  camera_->Direction().SetVector(0, -1, 0);
  if (custom) {
    camera_->OnCustomPerspective = [this](const TRectangle&, int32_t w, int32_t h, int32_t dpi, float& radius) {
      DoTopViewProjection(w, h, dpi, radius);
    };
    camera_->SetCameraStyle(TKRTCameraStyle::csCustom);
  }
}

// An orthographic view of the whole map, a fifth of a unit inside each
// edge; the near plane where the lens puts it.
void TXMiniMap::DoTopViewProjection(int32_t width, int32_t height, int32_t dpi, float& viewportRadius) {
  const float half = float(MapExtent()) / 2;
  const float nearPlane =
      camera_->FocalLength() * 2 * float(dpi) / (float(std::max(width, height)) * 25.4f) * camera_->NearPlaneBias();
  glOrtho(-half + 0.2f, half - 0.2f, -half + 0.2f, half - 0.2f, nearPlane, nearPlane + camera_->DepthOfView());
  viewportRadius = 0;
}

// ---------------------------------------------------------------------------
// Texture upload

void TXMiniMap::HookUpload(bool on) {
  TKRTTexture& texture = Material().Texture();
  if (on == bool(texture.OnUploadImage)) return;
  if (on) {
    texture.SetCompression(tcNone);
    texture.OnUploadImage = [this](TKRTTexture* t, GLenum target) { UploadTexture(t, target); };
  } else {
    texture.SetCompression(tcHighSpeed);
    texture.OnUploadImage = nullptr;
  }
}

void TXMiniMap::UploadTexture(TKRTTexture* texture, uint32_t target) {
  if (!GLCaps.EXT_framebuffer_object) {
    // No frame buffer to draw into: from now on the image is copied in.
    fboMode_ = false;
    texture->OnUploadImage = nullptr;
    texture->SetCompression(tcHighSpeed);
    Changed = true;
    texture->UploadImage(target);
    return;
  }
  const int32_t w = texture->Image()->GetWidth(), h = texture->Image()->GetHeight();
  glTexImage2D(target, 0, texture->ChooseInternalFormat(), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  texture->TexWidth = w, texture->TexHeight = h;
  if (texture->UsesMipmaps() && glGenerateMipmapEXT) glGenerateMipmapEXT(target);
  fboHandle_->Release();
  fboHandle_->AttachTexture(target, texture->Handle().Name(), w, h, nullptr, false);
}

namespace {

// A frame buffer object lives in one context: a texture attached to one of
// another context (or to none) is made again, so that its upload attaches
// it in the context about to draw.
void MatchFramebufferContext(TKRTTexture& texture, TKRTFBOHandle& fbo, TKRTContext* context) {
  if (texture.HasHandle() && (fbo.Name() == 0 || fbo.Owner() != context)) texture.FreeHandle();
}

// The frame copied into the texture is its image: the texture's
// parameters go up now, so that its next bind uploads nothing over it.
void SettleCopiedTexture(TKRTTexture& texture, TKRTContext* context) {
  if (!context || !context->IsCreated() || !texture.HasHandle()) return;
  const bool made = !context->IsCurrent();
  if (made) context->MakeCurrent();
  glBindTexture(GL_TEXTURE_2D, texture.Handle().Name());
  texture.UploadParameters(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (made) context->ReleaseCurrent();
  texture.ImageChanged = texture.ParametersChanged = false;
}

bool OldNVidiaDriver() { return GLGetVendorID() == 2 && GLGetVersionNumber() <= 212; }

}  // namespace

// ---------------------------------------------------------------------------
// The image

void TXMiniMap::UpdateImage() {
  if (!camera_) return;
  TKRTMemoryViewer& viewer = *pbuffer_;
  TKRTSceneBuffer& buffer = viewer.Buffer();
  viewer.SetCamera(camera_);
  camera_->HoldChanges();
  SetupTopCamera(textureWidth_, textureHeight_, 3 * float(MapExtent()), false);
  if (renderTree_)
    if (auto* environment = dynamic_cast<TXEnvironment*>(renderTree_->Environment())) {
      buffer.AmbientColor().SetInitialColor(environment->ColorTableInterface().Color(TXTableColor::tcAmbient));
    }
  TWorldSwitches saved;
  SwitchWorldOff(saved, true);
  const TDrawState drawState = buffer.DrawState;
  buffer.DrawState = TDrawState::dsPrinting;
  TKRTTexture& texture = Material().Texture();
  if (!FBOEnable() || OldNVidiaDriver()) {
    HookUpload(false);
    viewer.Render(targetObject_);
    viewer.CopyToTexture(&texture);
    SettleCopiedTexture(texture, buffer.RenderingContext());
  } else {
    HookUpload(true);
    viewer.EnsureContext();
    MatchFramebufferContext(texture, *fboHandle_, buffer.RenderingContext());
    viewer.RenderToTexture(&texture, fboHandle_.get(), targetObject_);
  }
  ++TopViewRenders;
  buffer.DrawState = drawState;
  camera_->ReleaseChanges();
  RestoreWorld(saved);
  Changed = true;
}

// The steps every top view for a caller's texture shares: the camera set
// up with the orthographic projection, the world's extras off, the world
// objects hidden, draw; then all put back.
namespace {

template <typename Draw>
void WithSpaceHidden(TKRTBaseSceneObject* space, Draw draw) {
  const bool shown = space && space->Visible();
  if (shown) space->SetVisible(false);
  draw();
  if (shown) space->SetVisible(true);
}

}  // namespace

namespace {

// The off-screen buffer takes the caller's look (background, ambient
// colour, face culling, shading; not its context options, which would make
// the off-screen context again) and the fog and lighting asked for, and
// gives its own back when the scope ends.
class TBorrowedLook {
 public:
  TBorrowedLook(TKRTSceneBuffer& own, const TKRTSceneBuffer* caller, bool fog, bool lighting)
      : own_(own),
        background_(own.BackgroundColor()),
        ambient_(own.AmbientColor().Color()),
        culling_(own.FaceCulling()),
        lighting_(own.Lighting()),
        fog_(own.FogEnable()),
        shade_(own.ShadeModel()),
        drawState_(own.DrawState) {
    if (caller) {
      own.SetBackgroundColor(caller->BackgroundColor());
      own.SetAmbientColor(caller->AmbientColor());
      own.SetFaceCulling(caller->FaceCulling());
      own.SetShadeModel(caller->ShadeModel());
    }
    own.SetLighting(lighting);
    own.SetFogEnable(fog);
    own.DrawState = TDrawState::dsPrinting;
  }
  ~TBorrowedLook() {
    own_.DrawState = drawState_;
    own_.SetBackgroundColor(background_);
    own_.AmbientColor().SetInitialColor(ambient_);
    own_.SetFaceCulling(culling_);
    own_.SetShadeModel(shade_);
    own_.SetLighting(lighting_);
    own_.SetFogEnable(fog_);
  }
  TBorrowedLook(const TBorrowedLook&) = delete;
  TBorrowedLook& operator=(const TBorrowedLook&) = delete;

 private:
  TKRTSceneBuffer& own_;
  int32_t background_;
  TVector4f ambient_;
  bool culling_, lighting_, fog_;
  TKRTShadeModel shade_;
  TDrawState drawState_;
};

}  // namespace

// The camera's lens as the top view found it comes back when the scope
// ends, with its change notifications released.
class TXMiniMap::TTopViewCamera {
 public:
  TTopViewCamera(TXMiniMap& owner, int32_t width, int32_t height)
      : camera_(*owner.camera_),
        style_(camera_.CameraStyle()),
        nearPlaneBias_(camera_.NearPlaneBias()),
        projection_(camera_.OnCustomPerspective) {
    camera_.HoldChanges();
    owner.SetupTopCamera(width, height, 3 * float(owner.MapExtent()) - 10, true);
  }
  ~TTopViewCamera() {
    camera_.OnCustomPerspective = projection_;
    camera_.SetCameraStyle(style_);
    camera_.SetNearPlaneBias(nearPlaneBias_);
    camera_.ReleaseChanges();
  }
  TTopViewCamera(const TTopViewCamera&) = delete;
  TTopViewCamera& operator=(const TTopViewCamera&) = delete;

 private:
  TKRTCamera& camera_;
  TKRTCameraStyle style_;
  float nearPlaneBias_;
  TOnCustomPerspective projection_;
};

void TXMiniMap::RenderTopViewCopy(TKRTTexture* texture, TKRTSceneBuffer* buffer, bool fog, bool lighting,
                                  TKRTBaseSceneObject* baseObject) {
  if (!camera_ || !texture || !texture->Image()) return;
  TKRTMemoryViewer& viewer = *pbuffer_;
  const int32_t width = viewer.Width(), height = viewer.Height();
  const int32_t tw = texture->Image()->GetWidth(), th = texture->Image()->GetHeight();
  viewer.SetWidth(tw);
  viewer.SetHeight(th);
  viewer.SetCamera(camera_);
  {
    TBorrowedLook look(viewer.Buffer(), buffer, fog, lighting);
    TTopViewCamera top(*this, tw, th);
    TWorldSwitches saved;
    SwitchWorldOff(saved, false);
    WithSpaceHidden(renderTree_ ? renderTree_->SpacePartition() : nullptr,
                    [&] { viewer.Render(baseObject ? baseObject : targetObject_); });
    viewer.CopyToTexture(texture);
    SettleCopiedTexture(*texture, viewer.Buffer().RenderingContext());
    ++TopViewRenders;
    RestoreWorld(saved);
  }
  viewer.SetWidth(width);
  viewer.SetHeight(height);
}

void TXMiniMap::RenderTopViewFBO(TKRTTexture* texture, TKRTFBOHandle* fbo, bool fog, bool lighting,
                                 TKRTBaseSceneObject* baseObject, TKRTSceneBuffer* buffer) {
  if (!camera_ || !texture || !texture->Image() || !fbo) return;
  TKRTMemoryViewer& viewer = *pbuffer_;
  viewer.SetCamera(camera_);
  TBorrowedLook look(viewer.Buffer(), buffer, fog, lighting);
  TTopViewCamera top(*this, texture->Image()->GetWidth(), texture->Image()->GetHeight());
  TWorldSwitches saved;
  SwitchWorldOff(saved, false);
  viewer.EnsureContext();
  MatchFramebufferContext(*texture, *fbo, viewer.Buffer().RenderingContext());
  WithSpaceHidden(renderTree_ ? renderTree_->SpacePartition() : nullptr,
                  [&] { viewer.RenderToTexture(texture, fbo, baseObject ? baseObject : targetObject_); });
  ++TopViewRenders;
  RestoreWorld(saved);
}

// Through the caller's own buffer, for drivers without off-screen
// contexts; here the off-screen viewer always exists, so only callers that
// ask for it come this way.
void TXMiniMap::RenderTopViewDirect(TKRTTexture* texture, TKRTFBOHandle* fbo, bool fog, bool lighting,
                                    TKRTBaseSceneObject* baseObject, TKRTSceneBuffer* buffer) {
  if (!camera_ || !texture || !texture->Image() || !fbo || !buffer) return;
  const bool wasLit = buffer->Lighting(), wasFogged = buffer->FogEnable();
  const TDrawState drawState = buffer->DrawState;
  TKRTCamera* former = buffer->Camera();
  buffer->SetLighting(lighting);
  buffer->SetFogEnable(fog);
  {
    TTopViewCamera top(*this, texture->Image()->GetWidth(), texture->Image()->GetHeight());
    buffer->AttachCamera(camera_);
    buffer->DrawState = TDrawState::dsPrinting;
    TWorldSwitches saved;
    SwitchWorldOff(saved, false);
    MatchFramebufferContext(*texture, *fbo, buffer->RenderingContext());
    WithSpaceHidden(renderTree_ ? renderTree_->SpacePartition() : nullptr,
                    [&] { buffer->RenderToTexture(texture, fbo, baseObject ? baseObject : targetObject_); });
    ++TopViewRenders;
    RestoreWorld(saved);
  }
  buffer->DrawState = drawState;
  buffer->AttachCamera(former);
  buffer->SetLighting(wasLit);
  buffer->SetFogEnable(wasFogged);
}

}  // namespace engine
