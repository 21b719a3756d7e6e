// The minimap: a screen-space sprite showing the map from above, rendered
// into its texture by a camera of its own high over the map, with the
// markers and the outline of the main camera's view drawn over it. It
// turns a window pixel over it into a map point (the GUI root makes a
// click on it a script state), and lends its top view to the horizon
// renderer, which dresses its far ring with it.
//
// Sections:
//   TXMiniMap  set-up and links          the render tree's, the map's and
//                                        the resource's calls (minimap.cpp)
//              placement and conversion  anchors, shown window, map points
//              markers                   made from templates by name
//              top view                  rendered only when asked
//                                        (minimaptopview.cpp)
//              drawing                   the quad, markers and view outline
//                                        (minimapdraw.cpp)
//
// Ownership: the minimap owns its off-screen viewer, its frame buffer
// object, its view-outline style, its templates, its markers and its
// custom material. The top-view camera, the target object and the render
// tree are only pointed to (the tree detaches the camera when it tears its
// cameras down; the camera and the target are free-notified).
//
// The image is current while Changed is True: a map size, a new camera, a
// script's update request or the horizon having used the top view set it
// False, and the next progress step renders it again. The off-screen
// viewer here is frame-buffer based and so is always available.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "environment/rendertreeslots.h"
#include "gui/minimap/markers.h"
#include "project/map/map.h"
#include "project/roles/projectlinks.h"
#include "scene/shapes/sprite.h"
#include "terrain/space/worldviews.h"

namespace engine {

class TKRTCamera;
class TKRTFBOHandle;
class TKRTLineBase;
class TKRTMaterial;
class TKRTMemoryViewer;
class TKRTSceneBuffer;
class TKRTTexture;
class TKRTTextureImage;
class TStream;
struct TXSpaceVisibility;

// The minimap lends the button materials the image of the texture it
// shows (its custom material's when it uses one); nullptr when none.
class IXMiniMapImageSource {
 public:
  virtual ~IXMiniMapImageSource() = default;
  virtual TKRTTextureImage* ShownTextureImage() = 0;
};

class TXMiniMap : public TKRTSprite,
                  public IXMiniMapView,
                  public IXViewQuadTarget,
                  public IXTopViewSource,
                  public IXMapOverlayLink,
                  public IXFileLoadLink,
                  public IXMiniMapImageSource {
 public:
  ENGINE_SCENE_OBJECT(TXMiniMap)
  explicit TXMiniMap(TComponent* owner = nullptr);
  ~TXMiniMap() override;

  // --- Links
  TXRenderTree* RenderTree() const { return renderTree_; }
  void SetRenderTree(TXRenderTree* tree) override { renderTree_ = tree; }
  TKRTCamera* Camera() const { return camera_; }
  // Also asks for a new image.
  void SetCamera(TKRTCamera* camera) override;
  // Sets Camera and makes it the off-screen viewer's camera.
  void AttachCamera(TKRTCamera* camera);
  TKRTBaseSceneObject* TargetObject() const { return targetObject_; }
  void SetTargetObject(TKRTBaseSceneObject* target) override;
  void Notification(TComponent* component, TOperation operation) override;
  // The map's size in world units; asks for a new image.
  void SetMapSize(int32_t width, int32_t height) override;
  void SetViewQuads(const TQuadCorners& viewQuad, const TQuadCorners& farQuad) override;
  void LoadFromFile(const std::string& fileName) override { LoadSetupFromFile(fileName); }
  TKRTTextureImage* ShownTextureImage() override;

  // --- Settings
  TKRTMemoryViewer& PBuffer() const { return *pbuffer_; }
  TKRTFBOHandle& FBOHandle() const { return *fboHandle_; }
  bool Changed = false;
  int32_t TextureWidth() const { return textureWidth_; }
  int32_t TextureHeight() const { return textureHeight_; }
  // Both resize the sprite's image and the off-screen viewer.
  void SetTextureWidth(int32_t value);
  void SetTextureHeight(int32_t value);
  void ApplyTextureSize();
  std::array<TVec3f, 4> FrustumQuad{};  // world points of the main camera's view on the ground
  bool FrustumVisible = true;
  TKRTLineBase& FrustumLineStyle() const { return *frustumLineStyle_; }
  // Copies the style given.
  void SetFrustumLineStyle(const TKRTLineBase& style);
  int32_t MapWidth = 0, MapHeight = 0;
  TKRTVAlign VAlign = TKRTVAlign::valBottom;
  TKRTHAlign HAlign = TKRTHAlign::halLeft;
  float Zoom = 1;
  float CentralX = 0.5f, CentralY = 0.5f;  // the shown window's centre (texture units); set at every draw
  TXMMPrimitiveCollection& PrimitivesCollection() const { return *primitives_; }
  // The frame-buffer path is on and the driver has frame buffer objects.
  bool FBOEnable() const;
  // A new value hooks or unhooks the texture upload; the image counts as
  // current.
  void SetFBOEnable(bool value);
  TKRTMaterial& CustomMaterial() const { return *customMaterial_; }
  bool UseCustomMaterial = false;

  // --- Placement and conversion (window pixels, y from the top)
  // The minimap's centre for the current scene buffer's viewport.
  int32_t AlignX() const;
  int32_t AlignY() const;
  int32_t AlignX(int32_t viewportWidth) const;
  int32_t AlignY(int32_t viewportHeight) const;
  // The pixel is over the minimap's rectangle: from the centre less half
  // the size (rounded) to that plus the size, borders included.
  bool ContainsPixel(int32_t x, int32_t y) const;
  // The map point under a window pixel (0 without a map size).
  float ScreenToMapX(int32_t mouseX) const;
  float ScreenToMapY(int32_t mouseY) const;
  // CentralX and CentralY for a camera at world (x, z): the window follows
  // the camera while it is smaller than the map and stops half a window
  // from the map's edge; 0.5 without a map size.
  void UpdateWindowCentre(float cameraX, float cameraZ);

  // --- Markers
  // A new marker of the named template (case ignored); nullptr, and none
  // added, when no template has the name.
  TXPrimitive* AddPrimitive(const std::string& templateName);
  TXPrimitive* GetPrimitive(int32_t index) const;
  int32_t GetPrimitiveCount() const { return int32_t(markers_.size()); }
  // nullptr does nothing; the marker is freed.
  void RemovePrimitive(TXPrimitive* marker);
  void ClearPrimitives() { markers_.clear(); }

  // --- Files
  // Every section applies in turn (a later one overrides); a missing file
  // changes nothing.
  void LoadSetupFromFile(const std::string& fileName);
  void LoadSetupFromStream(TStream& stream);
  void LoadCustomMaterial(const std::string& fileName);
  void LoadCustomTexture(const std::string& fileName);
  // The minimap's image as a 32-bit BMP, written only below the save
  // folder: a relative name without "..", or an absolute one strictly
  // below it. Anything else is refused with a log line; false then.
  bool SaveToBitmap(const std::string& fileName);
  // The same to a name the caller has already checked (its folders are
  // made); false when the file cannot be made.
  bool WriteBitmapFile(const std::string& path);

  // --- Top view
  // Renders the image now.
  void UpdateImage();
  // The top view into a texture the caller owns (see IXTopViewSource).
  void RenderTopViewCopy(TKRTTexture* texture, TKRTSceneBuffer* buffer, bool fog, bool lighting,
                         TKRTBaseSceneObject* baseObject) override;
  void RenderTopViewFBO(TKRTTexture* texture, TKRTFBOHandle* fbo, bool fog, bool lighting,
                        TKRTBaseSceneObject* baseObject, TKRTSceneBuffer* buffer) override;
  // Through the given scene buffer itself (without an off-screen viewer).
  void RenderTopViewDirect(TKRTTexture* texture, TKRTFBOHandle* fbo, bool fog, bool lighting,
                           TKRTBaseSceneObject* baseObject, TKRTSceneBuffer* buffer);
  void TopViewUsed() override { Changed = false; }
  // Renders of the top view since creation, through any path.
  int32_t TopViewRenders = 0;

  // --- Frame and drawing
  void ProgressFrame(const TKRTProgressTimes& times) override;
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  void RenderOverlay(TRenderContextInfo& ctx);

 private:
  // The larger of the map's sides.
  int32_t MapExtent() const { return MapWidth > MapHeight ? MapWidth : MapHeight; }
  // The map point (x, y) in pixels from the image's centre (y up).
  TTexPoint MapToImage(float x, float y) const;
  void HookUpload(bool on);
  void UploadTexture(TKRTTexture* texture, uint32_t target);
  // The camera set up for a top view of a texture of that size at height.
  void SetupTopCamera(int32_t width, int32_t height, float height3D, bool custom);
  void DoTopViewProjection(int32_t width, int32_t height, int32_t dpi, float& viewportRadius);
  struct TWorldSwitches;
  class TTopViewCamera;
  void SwitchWorldOff(TWorldSwitches& saved, bool background);
  void RestoreWorld(const TWorldSwitches& saved);

  TXRenderTree* renderTree_ = nullptr;              // not owned
  TKRTCamera* camera_ = nullptr;                    // not owned; free-notified
  TKRTBaseSceneObject* targetObject_ = nullptr;     // not owned; free-notified
  std::unique_ptr<TKRTMemoryViewer> pbuffer_;       // owned
  std::unique_ptr<TKRTFBOHandle> fboHandle_;        // owned
  std::unique_ptr<TKRTLineBase> frustumLineStyle_;  // owned
  std::unique_ptr<TXMMPrimitiveCollection> primitives_;
  std::vector<std::unique_ptr<TXPrimitive>> markers_;  // owned, in creation order
  std::unique_ptr<TKRTMaterial> customMaterial_;
  // The space partition's visibility kept over a top view; made at the
  // first one and reused.
  std::unique_ptr<TXSpaceVisibility> spaceSeen_;
  int32_t textureWidth_ = 256, textureHeight_ = 256;
  bool fboMode_ = true;
};

void RegisterMiniMapClass();

}  // namespace engine
