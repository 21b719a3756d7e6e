/*
 * Sets up and places the minimap sprite, converts between window pixels, map points and image
 * points, keeps its markers, reads its set-up files and writes its image as a bitmap. Changed ties
 * the parts together: a camera or map size sets it False, and ProgressFrame then has the image
 * rendered. The conversions read the zoom and the window centre, so UpdateWindowCentre has to run
 * after a change of camera, zoom or map size before their results match. Every change of texture
 * size goes through ApplyTextureSize, which keeps the blank image and the off-screen viewer at the
 * same size.
 */
#include "gui/minimap/minimap.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "base/maths/scalar.h"
#include "environment/rendertree.h"
#include "render/context/context.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/images/bitmap32.h"
#include "render/materials/graphicformats.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/sceneclasses.h"
#include "scene/shapes/lines.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

// The look both the minimap's own material and its custom one start with:
// unlit, unfogged, both faces, linear filters, the texture on.
void SetupImageMaterial(TKRTMaterial& material) {
  material.SetMaterialOptions(TMaterialOptions((1 << moIgnoreFog) | (1 << moNoLighting)));
  material.SetFaceCulling(fcNoCull);
  TKRTTexture& texture = material.Texture();
  texture.SetMinFilter(miLinear);
  texture.SetMagFilter(maLinear);
  texture.SetDisabled(false);
}

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t RoundToInt(float v) { return int32_t(std::lround(v)); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TXMiniMap::TXMiniMap(TComponent* owner) : TKRTSprite(owner) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  SetWidth(256);
  SetHeight(256);
  pbuffer_ = std::make_unique<TKRTMemoryViewer>();
  TKRTSceneBuffer& buffer = pbuffer_->Buffer();
  buffer.AmbientColor().SetInitialColor({1, 1, 1, 1});
  buffer.SetFogEnable(false);
  buffer.SetShadeModel(TKRTShadeModel::smSmooth);
  TKRTTexture& texture = Material().Texture();
  texture.SetTextureFormat(tfRGB);
  // The blank image has to be in place before ApplyTextureSize below, which resizes no other image
  // class.
  texture.SetImageClassName("TKRTBlankImage");
  SetupImageMaterial(Material());
  customMaterial_ = std::make_unique<TKRTMaterial>();
  SetupImageMaterial(*customMaterial_);
  SetVisible(false);
  frustumLineStyle_ = std::make_unique<TKRTLineBase>(nullptr);
  primitives_ = std::make_unique<TXMMPrimitiveCollection>();
  fboHandle_ = std::make_unique<TKRTFBOHandle>();
  ApplyTextureSize();
  // ApplyTextureSize has just set this True; False makes the first progress step render the image.
  Changed = false;
  texture.SetCompression(tcNone);
  // Matches the initial True of fboMode_. SetFBOEnable(true) would return early on the equal value
  // and never hook the upload.
  HookUpload(true);
}

TXMiniMap::~TXMiniMap() {
  // The texture's upload hook points here: it goes with the name.
  Material().Texture().OnUploadImage = nullptr;
  // The GL objects are released while the off-screen viewer, whose context shares the texture,
  // still exists.
  Material().Texture().FreeHandle();
  fboHandle_.reset();
  if (camera_) RemoveFreeNotification(camera_);
  if (targetObject_) RemoveFreeNotification(targetObject_);
  pbuffer_.reset();
}

// ---------------------------------------------------------------------------
// Links

void TXMiniMap::SetCamera(TKRTCamera* camera) {
  // The same camera still asks for a new image, but its free notification is not registered a
  // second time.
  if (camera_ == camera) {
    Changed = false;
    return;
  }
  if (camera_) RemoveFreeNotification(camera_);
  camera_ = camera;
  if (camera_) FreeNotification(camera_);
  Changed = false;
}

void TXMiniMap::AttachCamera(TKRTCamera* camera) {
  SetCamera(camera);
  // The viewer holds a camera pointer of its own, which SetCamera leaves alone; Notification
  // clears both when the camera is freed.
  pbuffer_->SetCamera(camera);
}

void TXMiniMap::SetTargetObject(TKRTBaseSceneObject* target) {
  // A new target does not touch Changed, so by itself it asks for no new image.
  if (targetObject_ == target) return;
  if (targetObject_) RemoveFreeNotification(targetObject_);
  targetObject_ = target;
  if (targetObject_) FreeNotification(targetObject_);
}

void TXMiniMap::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove) {
    if (component == camera_) {
      camera_ = nullptr;
      // The viewer is missing until the constructor makes it and again once the destructor resets
      // it, hence the test before its use.
      if (pbuffer_ && pbuffer_->Camera() == component) pbuffer_->SetCamera(nullptr);
    }
    if (component == targetObject_) targetObject_ = nullptr;
  }
  TKRTSprite::Notification(component, operation);
}

void TXMiniMap::SetMapSize(int32_t width, int32_t height) {
  MapWidth = width;
  MapHeight = height;
  Changed = false;
}

// The far quad is ignored. The outline is drawn over the image rather than into it, so Changed
// stays as it is.
void TXMiniMap::SetViewQuads(const TQuadCorners& viewQuad, const TQuadCorners&) { FrustumQuad = viewQuad; }

TKRTTextureImage* TXMiniMap::ShownTextureImage() {
  // Chosen afresh at each call, so the answer follows UseCustomMaterial.
  return (UseCustomMaterial ? *customMaterial_ : Material()).Texture().Image();
}

// ---------------------------------------------------------------------------
// Settings

void TXMiniMap::SetTextureWidth(int32_t value) {
  textureWidth_ = value;
  ApplyTextureSize();
}

void TXMiniMap::SetTextureHeight(int32_t value) {
  textureHeight_ = value;
  ApplyTextureSize();
}

void TXMiniMap::ApplyTextureSize() {
  TKRTTexture& texture = Material().Texture();
  // An image of another class keeps its own size; the viewer is resized either way.
  if (auto* blank = dynamic_cast<TKRTBlankImage*>(texture.Image())) {
    blank->SetWidth(textureWidth_);
    blank->SetHeight(textureHeight_);
  }
  pbuffer_->SetWidth(textureWidth_);
  pbuffer_->SetHeight(textureHeight_);
  // A resize alone asks for no render: a caller that wants one sets Changed to False afterwards,
  // as the constructor does.
  Changed = true;
}

void TXMiniMap::SetFrustumLineStyle(const TKRTLineBase& style) {
  TKRTLineBase& own = *frustumLineStyle_;
  own.SetLineColor(style.LineColor());
  own.SetLinePattern(style.LinePattern());
  own.SetLineWidth(style.LineWidth());
  own.SetAntiAliased(style.AntiAliased());
  own.SetVisible(style.Visible());
}

// Can be False after SetFBOEnable(true), when the driver lacks the extension.
bool TXMiniMap::FBOEnable() const { return fboMode_ && GLCaps.EXT_framebuffer_object; }

void TXMiniMap::SetFBOEnable(bool value) {
  // Compared with the mode asked for, not with FBOEnable(), so the upload hook follows the request
  // whatever the driver offers.
  if (value == fboMode_) return;
  fboMode_ = value;
  HookUpload(value);
  Changed = true;
}

// ---------------------------------------------------------------------------
// Placement and conversion

int32_t TXMiniMap::AlignX(int32_t viewportWidth) const {
  // The size is rounded first and halved as an integer, so a width of 255 counts as 127; the
  // position is cut towards zero.
  const int32_t w = RoundToInt(Width());
  const int32_t x = int32_t(Position().X());
  switch (HAlign) {
    case TKRTHAlign::halMiddle:
      return viewportWidth / 2 + x;
    case TKRTHAlign::halRight:
      // A viewport 1024 wide, a width of 256 and a position of -10 give 1024 - 128 - 10 = 886.
      return viewportWidth - w / 2 + x;
    default:
      // The left rule also stands for the anchors that measure from a
      // parent control or by the width: the minimap has neither.
      return w / 2 + x;
  }
}

int32_t TXMiniMap::AlignY(int32_t viewportHeight) const {
  const int32_t h = RoundToInt(Height());
  const int32_t y = int32_t(Position().Y());
  switch (VAlign) {
    case TKRTVAlign::valMiddle:
      return viewportHeight / 2 + y;
    case TKRTVAlign::valBottom:
      return viewportHeight - h / 2 + y;
    default:
      return h / 2 + y;
  }
}

namespace {

const TKRTSceneBuffer* CurrentBufferOf(const TKRTBaseSceneObject& object) {
  return object.Scene() ? object.Scene()->CurrentBuffer : nullptr;
}

}  // namespace

int32_t TXMiniMap::AlignX() const {
  const TKRTSceneBuffer* buffer = CurrentBufferOf(*this);
  // With no buffer being drawn the viewport counts as 0 wide: the left anchor still gives its
  // usual place, while the middle and right ones measure from 0.
  return AlignX(buffer ? buffer->Viewport().width : 0);
}

int32_t TXMiniMap::AlignY() const {
  const TKRTSceneBuffer* buffer = CurrentBufferOf(*this);
  return AlignY(buffer ? buffer->Viewport().height : 0);
}

bool TXMiniMap::ContainsPixel(int32_t x, int32_t y) const {
  const float w = Width(), h = Height();
  const int32_t left = AlignX() - FloatRound(w / 2), top = AlignY() - FloatRound(h / 2);
  // The far borders are compared as floats, so a fractional size is not rounded: left 0 and width
  // 100.5 take in pixel 100 but not 101.
  return x >= left && float(x) <= float(left) + w && y >= top && float(y) <= float(top) + h;
}

// Without a map size there is no map point: 0, rather than a division by
// nothing.
float TXMiniMap::ScreenToMapX(int32_t mouseX) const {
  if (MapWidth <= 0 || MapHeight <= 0 || Zoom == 0) return 0;
  // Pixels per world unit at zoom 1. The smaller ratio lets the whole map fit: a 512 by 256 map in
  // a 256 by 256 sprite gives min(1, 0.5) = 0.5.
  const float k = std::min(Height() / float(MapHeight), Width() / float(MapWidth));
  const float offset = float(mouseX - AlignX()) / (k * Zoom);
  // Map points count from the map's middle, so a CentralX of 0.5 adds nothing. With k 0.5, zoom 2,
  // extent 512 and CentralX 0.75, a pixel 64 right of the centre gives 64 + 128 = 192.
  return offset + float(MapExtent()) * (CentralX - 0.5f);
}

float TXMiniMap::ScreenToMapY(int32_t mouseY) const {
  if (MapWidth <= 0 || MapHeight <= 0 || Zoom == 0) return 0;
  const float k = std::min(Height() / float(MapHeight), Width() / float(MapWidth));
  const float offset = float(mouseY - AlignY()) / (k * Zoom);
  // The sign is turned against the x axis because CentralY is stored flipped: a CentralY of 0.25
  // at extent 512 adds 128.
  return offset + float(MapExtent()) * (0.5f - CentralY);
}

namespace {

// One axis of the shown window's centre: the camera's place on the map,
// kept half a window inside the map while the window is the smaller.
float WindowCentre(float camera, int32_t side, int32_t extent, float zoom, bool flip) {
  if (side <= 0 || extent <= 0) return 0.5f;
  // The camera's place counts from the map's middle, so -side/2 to side/2 becomes 0 to 1 along
  // this side.
  float c = (camera + float(side / 2)) / float(side);
  if (flip) c = 1 - c;
  // The image spans the longer side, so a shorter one fills only this share of it, centred: 256 of
  // 512 lies between 0.25 and 0.75.
  const float part = float(side) / float(extent);
  // The window shows this whole side, so it is centred. A zoom of 0 or less also ends here, which
  // keeps it out of the divisions below.
  if (part * zoom <= 1) return 0.5f;
  // Half a window is 0.5 / zoom. For a full side at zoom 2 the centre stays within 0.25 and 0.75,
  // so a camera at the far edge (c = 1) gives 0.75. As part * zoom is above 1 here, the lower
  // limit is below the upper and the two clamps cannot clash.
  c = std::min(c, part / 2 + 0.5f - 0.5f / zoom);
  c = std::max(c, 0.5f - part / 2 + 0.5f / zoom);
  return c;
}

}  // namespace

void TXMiniMap::UpdateWindowCentre(float cameraX, float cameraZ) {
  CentralX = WindowCentre(cameraX, MapWidth, MapExtent(), Zoom, false);
  // World z runs against the texture's y, hence the flip on this axis alone.
  CentralY = WindowCentre(cameraZ, MapHeight, MapExtent(), Zoom, true);
}

TTexPoint TXMiniMap::MapToImage(float x, float y) const {
  const float k = MapWidth > 0 && MapHeight > 0 ? std::min(Height() / float(MapHeight), Width() / float(MapWidth)) : 0;
  // Undoes ScreenToMapX and ScreenToMapY, but with y up: map x 192 with k 0.5, zoom 2, CentralX
  // 0.75 and Width 256 gives 2 * (96 - 64) = 64 pixels right of the centre.
  return {Zoom * (k * x - (CentralX - 0.5f) * Width()), Zoom * ((0.5f - CentralY) * Height() - k * y)};
}

// ---------------------------------------------------------------------------
// Markers

TXPrimitive* TXMiniMap::AddPrimitive(const std::string& templateName) {
  const int32_t index = primitives_->IndexOfName(templateName);
  if (index < 0) return nullptr;
  // Each marker has its own allocation, so the pointer returned stays valid while the list grows,
  // until the marker is removed or the list cleared.
  TXPrimitive& marker = *markers_.emplace_back(std::make_unique<TXPrimitive>());
  marker.TemplateIndex = index;
  return &marker;
}

TXPrimitive* TXMiniMap::GetPrimitive(int32_t index) const {
  return index >= 0 && index < GetPrimitiveCount() ? markers_[size_t(index)].get() : nullptr;
}

void TXMiniMap::RemovePrimitive(TXPrimitive* marker) {
  if (!marker) return;
  // From the back: objects are mostly freed last first.
  for (size_t i = markers_.size(); i-- > 0;)
    if (markers_[i].get() == marker) {
      // Frees the marker and moves later ones down by one index, so an index kept for GetPrimitive
      // may then name another marker. A pointer not in the list changes nothing.
      markers_.erase(markers_.begin() + std::ptrdiff_t(i));
      return;
    }
}

// ---------------------------------------------------------------------------
// Files

void TXMiniMap::LoadSetupFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  if (stream) LoadSetupFromStream(*stream);
}

void TXMiniMap::LoadSetupFromStream(TStream& stream) {
  TKRTParserEx document;
  if (!document.LoadFromStream(&stream)) return;
  for (const TKRTParserStruct* section : document.Sections()) {
    // A missing key sets the default given here, not the present value; the anchors, the line
    // style and the templates are the exceptions below.
    textureWidth_ = section->ReadInteger("ImageWidth", 256);
    textureHeight_ = section->ReadInteger("ImageHeight", 256);
    ApplyTextureSize();
    FrustumVisible = section->ReadBoolean("FrustumVisible", false);
    SetWidth(section->ReadSingle("Width", 256));
    SetHeight(section->ReadSingle("Height", 256));
    // The present anchor is passed as the fallback for a name that matches none.
    VAlign = EnumFromName(section->ReadString("VAlign", ""), VAlign);
    HAlign = EnumFromName(section->ReadString("HAlign", ""), HAlign);
    TVector4f position{};
    section->ReadVector("Position", TVector4f{0, 0, 0, 0}, position);
    Position().SetPoint(position.x, position.y, position.z);
    SetVisible(section->ReadBoolean("Visible", false));
    if (const TKRTParserStruct* style = section->FindPath("FrustumLineStyle")) frustumLineStyle_->LoadFromParser(style);
    // Templates are replaced only when the section brings its own; existing markers keep their
    // indices into the new list.
    if (const TKRTParserStruct* templates = section->FindPath("PrimitiveCollection"))
      primitives_->LoadFromParser(templates);
  }
}

void TXMiniMap::LoadCustomMaterial(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  TKRTParserEx document;
  // Unlike the set-up, only the first section counts here.
  if (!document.LoadFromFile(fileName) || document.Sections().empty()) return;
  customMaterial_->LoadFromParser(document.Sections().front()->FindPath("Material"));
}

void TXMiniMap::LoadCustomTexture(const std::string& fileName) {
  TKRTTexture& texture = customMaterial_->Texture();
  if (!FileStreamExists(fileName)) {
    // A missing file switches the custom texture off, and the next file found switches it on
    // again.
    texture.SetDisabled(true);
    return;
  }
  const char* imageClass = SameText(ExtractFileExt(fileName), ".dds") ? "TKRTDDSImage" : "TKRTPicFileImage";
  // Files of the same kind in a row load into the image already there.
  if (texture.ImageClassName() != imageClass) texture.SetImageClassName(imageClass);
  if (TKRTTextureImage* image = texture.Image()) image->LoadFromFile(fileName);
  texture.SetDisabled(false);
}

namespace {

// Where a script's bitmap may go: a relative name that stays inside the
// save folder, or an absolute one strictly below it; "" otherwise.
std::string BitmapFileBelowSaveFolder(const std::string& fileName) {
  std::string path = fileName;
  for (char& c : path)
    if (c == '\\') c = '/';
  const std::string saveFolder = GetSaveDirectory();
  // The name is joined without adding a separator, so the folder has to end in one.
  if (IsRelativeInsideName(fileName)) return saveFolder + path;
  namespace fs = std::filesystem;
  std::error_code error;
  // Links and dots are resolved before the comparison, and the path need not exist yet, as a new
  // bitmap does not.
  const fs::path root = fs::weakly_canonical(saveFolder, error);
  if (error || path.empty() || path[0] != '/') return {};
  const fs::path target = fs::weakly_canonical(path, error);
  if (error) return {};
  // Compares whole path elements, not characters: /data/save2 is not taken as below /data/save. A
  // root ending in a slash has an empty last element, which the next test lets pass.
  const auto [rootEnd, targetAt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  // Strictly below: the whole save folder is the target's start, and more follows.
  if (rootEnd != root.end() && !rootEnd->empty()) return {};
  // The target is the save folder itself, which cannot be a file name.
  if (targetAt == target.end()) return {};
  return target.string();
}

}  // namespace

bool TXMiniMap::SaveToBitmap(const std::string& fileName) {
  const std::string target = BitmapFileBelowSaveFolder(fileName);
  if (target.empty()) {
    LogError("Minimap bitmap refused: " + fileName);
    return false;
  }
  return WriteBitmapFile(target);
}

bool TXMiniMap::WriteBitmapFile(const std::string& target) {
  TBitmapPixels pixels;
  TKRTTexture& texture = Material().Texture();
  const int32_t w = textureWidth_, h = textureHeight_;
  pixels.Width = w;
  pixels.Height = h;
  // Starts as zeros and stays so where nothing is read back: without a texture handle or a created
  // context a blank bitmap is still written.
  pixels.Pixels.assign(size_t(w) * size_t(h) * 4, 0);
  TKRTContext* context = pbuffer_->Buffer().RenderingContext();
  if (texture.HasHandle() && context && context->IsCreated()) {
    // The rendered image lives only in the GL texture (shared with the
    // off-screen viewer's context): read it back, rows from the top.
    // The GL texture may be larger than the image (a copied image goes up
    // at powers of two): the read takes its own size, and the image's part
    // of it is kept.
    const bool made = !context->IsCurrent();
    // Made current only when it was not, and released only then, so a caller already drawing in
    // this context keeps it.
    if (made) context->MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, texture.Handle().Name());
    GLint texW = 0, texH = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texW);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texH);
    std::vector<uint8_t> rows(size_t(std::max(texW, 0)) * size_t(std::max(texH, 0)) * 4);
    if (!rows.empty()) {
      // Four-byte pixels leave no padding at this alignment, so the rows lie tightly packed as the
      // copy below expects.
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (made) context->ReleaseCurrent();
    const int32_t keepW = std::min<int32_t>(w, texW);
    for (int32_t y = 0; y < h; ++y) {
      const int32_t from = h - 1 - y;  // GL rows run from the bottom
      // Rows the texture does not have stay zero, and with no width nothing is indexed in the
      // empty buffer. For h 256, row 0 of the bitmap comes from GL row 255.
      if (from >= texH || keepW <= 0) continue;
      std::copy_n(&rows[size_t(from) * size_t(texW) * 4], size_t(keepW) * 4, &pixels.Pixels[size_t(y) * size_t(w) * 4]);
    }
  }
  std::error_code error;
  // The error is not looked at: the result depends on whether the file stream can be made.
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
  std::unique_ptr<TStream> stream = CreateFileStream(target, fmCreate);
  if (!stream) return false;
  SaveBitmapFile(pixels, *stream);
  return true;
}

// ---------------------------------------------------------------------------
// Frame

void TXMiniMap::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTSprite::ProgressFrame(times);
  // Markers that are not Visible step too, so their blinking runs on while they are hidden.
  for (auto it = markers_.rbegin(); it != markers_.rend(); ++it) (*it)->StepBlink(float(times.DeltaTime));
  // The off-screen viewer is always there: the horizon and the image are
  // served whatever the frame-buffer mode.
  if (renderTree_)
    if (auto* horizon = dynamic_cast<IXHorizonView*>(renderTree_->HorizonRender()))
      horizon->RefreshHorizonTexture(*this, Scene() ? Scene()->CurrentBuffer : nullptr);
  // Tested after the horizon's turn: if that used the top view and called TopViewUsed, the
  // minimap's own image is rendered again in this same step.
  if (!Changed) UpdateImage();
}

void RegisterMiniMapClass() { RegisterSceneObjectClass<TXMiniMap>(); }

}  // namespace engine
