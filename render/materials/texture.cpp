/*
 * Turns a picture and its sampling settings into an OpenGL texture, puts it on a texture unit for
 * drawing and takes it off again. Edits and the tree reader change fields and send notices; no GL
 * upload happens then. The next bind asks AcquireHandle for the GL name, which allocates it if
 * needed and uploads parameters and pixels while a changed flag is set. Binding goes through the
 * render context's state cache and must be paired with the matching unbind, since texture matrix
 * and coordinate generation are left set in between. Binding and uploading need a current GL
 * context.
 */
#include "render/materials/texture.h"
#include <concepts>

#include <cmath>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

namespace engine {

TKRTTextureFormat DefaultTextureFormat = tfRGBA;
TKRTTextureCompression DefaultTextureCompression = tcNone;
TKRTTextureFilteringQuality TextureFilteringQualityOverride = tfNone;

// An explicit override wins. Otherwise a software renderer forces tfIsotropic, and tfNone tells
// UploadParameters that the texture's own quality counts.
TKRTTextureFilteringQuality TextureFilteringQualityInForce() {
  if (TextureFilteringQualityOverride != tfNone) return TextureFilteringQualityOverride;
  return GLRendererIsSoftware() ? tfIsotropic : tfNone;
}

namespace {

// Indexed directly by minFilter_, so the order must follow TGLMinFilter. The two tables below
// depend on their enumerations in the same way.
const GLenum MinFilters[] = {GL_NEAREST,
                             GL_LINEAR,
                             GL_NEAREST_MIPMAP_NEAREST,
                             GL_LINEAR_MIPMAP_NEAREST,
                             GL_NEAREST_MIPMAP_LINEAR,
                             GL_LINEAR_MIPMAP_LINEAR};
const GLenum TextureModes[] = {GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE};
const int Anisotropy[] = {0, 1, 2, 4, 8, 16};

struct FormatRow {
  GLint plain, compressed;
};
// Indexed by TKRTTextureFormat, so rows must keep the enumeration's order. Depth and float rows
// repeat one constant in both columns, because ChooseInternalFormatFor turns compression off for
// them.
const FormatRow kTextureFormats[] = {{GL_RGBA8, GL_COMPRESSED_RGBA_ARB},  // tfDefault (resolved before use)
                                     {GL_RGB8, GL_COMPRESSED_RGB_ARB},
                                     {GL_RGBA8, GL_COMPRESSED_RGBA_ARB},
                                     {GL_RGB5, GL_COMPRESSED_RGB_ARB},
                                     {GL_RGBA4, GL_COMPRESSED_RGBA_ARB},
                                     {GL_ALPHA8, GL_COMPRESSED_ALPHA_ARB},
                                     {GL_LUMINANCE8, GL_COMPRESSED_LUMINANCE_ARB},
                                     {GL_LUMINANCE8_ALPHA8, GL_COMPRESSED_LUMINANCE_ALPHA_ARB},
                                     {GL_INTENSITY8, GL_COMPRESSED_INTENSITY_ARB},
                                     {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT},
                                     {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT16},
                                     {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT24},
                                     {GL_RGB8, GL_COMPRESSED_RGB_ARB},
                                     {GL_RGBA16F_ARB, GL_RGBA16F_ARB},
                                     {GL_RGBA32F_ARB, GL_RGBA32F_ARB}};
// Catches a format added without a row, but compares counts alone: two swapped rows would still
// compile.
static_assert(std::size(kTextureFormats) == std::size(TKRTTextureFormatNames));

bool IsFloat(TKRTTextureFormat f) { return f == tfRGBAFloat16 || f == tfRGBAFloat32; }
bool IsDepth(TKRTTextureFormat f) { return f == tfDepth || f == tfDepth16 || f == tfDepth24; }

// Enumeration read by value name; the current value stays when absent or unknown.
template <typename E>
void ReadEnum(const TKRTParserStruct* node, std::string_view key, E& value) {
  const TKRTParserStruct* n = node->FindPath(key);
  if (!n || !n->HasValue()) return;
  // Two shapes of name reader exist. One writes through a reference and returns bool; the other
  // returns the value and takes the current one as its fallback. The requires test picks the one
  // that the enumeration offers.
  if constexpr (requires(E & v) {
                  { EnumFromName(std::string_view{}, v) } -> std::same_as<bool>;
                })
    EnumFromName(n->Value, value);  // enumerations with their own name reader
  else
    value = EnumFromName<E>(n->Value, value);
}

// Enumerated property read by value name and passed through its setter, so the
// setter's side effects run exactly as for a change made in code.
template <typename E, typename Setter>
void ReadEnumProperty(const TKRTParserStruct* node, std::string_view key, E current, Setter set) {
  // With the key absent, current keeps its old value and the setter still runs; the setters used
  // here return early on an equal value, so no notice goes out.
  ReadEnum(node, key, current);
  set(current);
}

}  // namespace

// Resolves defaults first, then picks a column of the table. While the globals keep their initial
// values, tfDefault with tcDefault becomes tfRGBA with tcNone and gives GL_RGBA8; tcHighQuality on
// a driver with texture compression gives GL_COMPRESSED_RGBA_ARB instead.
GLint ChooseInternalFormatFor(TKRTTextureFormat format, TKRTTextureCompression compression) {
  if (format == tfDefault) format = DefaultTextureFormat;
  // The global default may itself be set to tfDefault, so a fixed format ends the chain.
  // Compression gets the same second step below.
  if (format == tfDefault) format = tfRGBA;
  if (!GLCaps.ARB_texture_compression) {
    compression = tcNone;
  } else {
    if (compression == tcDefault) compression = DefaultTextureCompression;
    if (compression == tcDefault) compression = tcNone;
  }
  if (IsFloat(format) || IsDepth(format)) compression = tcNone;
  GLint result;
  if (compression == tcNone) {
    result = kTextureFormats[format].plain;
  } else {
    GLenum hint = compression == tcHighQuality ? GL_NICEST : compression == tcHighSpeed ? GL_FASTEST : GL_DONT_CARE;
    // The hint is global GL state that the driver reads when it compresses, so this function must
    // run before the upload it is meant for.
    glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, hint);
    result = kTextureFormats[format].compressed;
  }
  // Without the ATI extension the float formats fall back to the NV constants. UploadParameters
  // makes the matching choice and then samples with GL_NEAREST.
  if (IsFloat(format) && !GLCaps.ATI_texture_float)
    result = format == tfRGBAFloat16 ? GL_FLOAT_RGBA16_NV : GL_FLOAT_RGBA32_NV;
  return result;
}

TKRTTexture::TKRTTexture(TPersistent* owner)
    : TKRTUpdateAbleObject(owner),
      handle_(std::make_unique<TKRTTextureHandle>()),
      envColor_(std::make_unique<TKRTColor>(this, TVector4f{0, 0, 0, 0})) {
  image_ = std::make_unique<TKRTPersistentImage>(this);
  WireImage();
}

TKRTTexture::~TKRTTexture() { handle_->Release(); }

// Routes the image's request for a file name to this texture's handler, looked up at the time of
// the call, so a handler assigned later still works. The link lives in the image object, so it
// must be made again whenever image_ is replaced.
void TKRTTexture::WireImage() {
  image_->OnTextureNeeded = [this](TObject* sender, std::string& name) {
    if (OnTextureNeeded) OnTextureNeeded(sender, name);
  };
}

// Null gives a fresh empty persistent image. Otherwise the image object is first replaced by one
// of the source's class, so that Assign works between equal classes; if no factory is registered
// for that class, the present object stays and receives the Assign.
void TKRTTexture::SetImage(const TKRTTextureImage* value) {
  if (!value) {
    image_ = std::make_unique<TKRTPersistentImage>(this);
  } else {
    if (value->ClassName() != image_->ClassName()) {
      auto factory = FindTextureImageClass(value->ClassName());
      if (factory) image_ = factory(this);
    }
    image_->Assign(value);
  }
  WireImage();
  ImageChange();
}

// Replacing the class drops the current picture, so it has to come before loading. The same name
// or an unknown one leaves the picture untouched.
void TKRTTexture::SetImageClassName(const std::string& name) {
  if (name == image_->ClassName()) return;
  auto factory = FindTextureImageClass(name);
  if (!factory) return;
  image_ = factory(this);
  WireImage();
  ImageChange();
}

// Both macros return on an equal value, which keeps repeated sets from causing notices. They
// differ in the notice: this one is for settings that alter the pixels, the next for sampling,
// format and environment settings.
#define KRT_IMAGE_SETTER(NAME, FIELD, TYPE) \
  void TKRTTexture::Set##NAME(TYPE v) {     \
    if (FIELD == v) return;                 \
    FIELD = v;                              \
    ImageChange();                          \
  }
#define KRT_PARAM_SETTER(NAME, FIELD, TYPE) \
  void TKRTTexture::Set##NAME(TYPE v) {     \
    if (FIELD == v) return;                 \
    FIELD = v;                              \
    ParamChange();                          \
  }
KRT_IMAGE_SETTER(ImageAlpha, imageAlpha_, TKRTTextureImageAlpha)
KRT_IMAGE_SETTER(ImageBrightness, brightness_, float)
KRT_IMAGE_SETTER(ImageGamma, gamma_, float)
KRT_PARAM_SETTER(MagFilter, magFilter_, TGLMagFilter)
KRT_PARAM_SETTER(MinFilter, minFilter_, TGLMinFilter)
KRT_PARAM_SETTER(TextureMode, textureMode_, TKRTTextureMode)
KRT_PARAM_SETTER(TextureWrap, textureWrap_, TKRTTextureWrap)
KRT_PARAM_SETTER(TextureFormat, textureFormat_, TKRTTextureFormat)
KRT_PARAM_SETTER(Compression, compression_, TKRTTextureCompression)
KRT_PARAM_SETTER(FilteringQuality, filteringQuality_, TKRTTextureFilteringQuality)
#undef KRT_IMAGE_SETTER
#undef KRT_PARAM_SETTER

void TKRTTexture::SetNormalMapScale(float v) {
  if (v == normalMapScale_) return;
  normalMapScale_ = v;
  // The scale enters the pixels solely through the normal map conversion in UploadImage, so other
  // formats need no new upload.
  if (textureFormat_ == tfNormalMap) ImageChange();
}

void TKRTTexture::SetEnvColor(const TKRTColor& v) {
  envColor_->SetInitialColor(v.Color());
  ParamChange();
}

// Creates the plane on first use as the unit vector of its axis: index 0 gives (1,0,0,0), index 3
// gives (0,0,0,1). The index must be 0 to 3, for S, T, R and Q. Callers may keep the reference, as
// the object is not replaced here once made.
TKRTCoordinates4& TKRTTexture::MappingCoordinates(int index) {
  auto& c = mapping_[size_t(index)];
  if (!c) {
    TVector4f v{0, 0, 0, 0};
    (&v.x)[index] = 1;
    c = std::make_unique<TKRTCoordinates4>(this, v, TKRTCoordinatesKind::ckDirection);
  }
  return *c;
}

// The result tells whether the owner is of a kind that handles mapping changes, not whether a
// material was reached: an extra texture item without a material still returns true. On false,
// SetDisabled falls back to a plain change notice.
bool TKRTTexture::NotifyOwnerTexMapping() {
  if (auto* m = dynamic_cast<TKRTMaterial*>(Owner())) {
    m->NotifyTexMappingChange();
    return true;
  }
  if (auto* item = dynamic_cast<TKRTTextureExItem*>(Owner())) {
    if (item->Material()) item->Material()->NotifyTexMappingChange();
    return true;
  }
  return false;
}

void TKRTTexture::SetDisabled(bool v) {
  if (v == disabled_) return;
  disabled_ = v;
  if (!NotifyOwnerTexMapping()) NotifyChange(this);
}

void TKRTTexture::SetMappingMode(TKRTTextureMappingMode v) {
  if (v == mappingMode_) return;
  // True when exactly one of the old and new modes is tmmUser. Going from tmmSphere to tmmUser
  // counts; going from tmmSphere to tmmObjectLinear does not, and then a plain change notice is
  // enough.
  bool userSwitch = (v == tmmUser) != (mappingMode_ == tmmUser);
  mappingMode_ = v;
  if (userSwitch && dynamic_cast<TKRTMaterial*>(Owner()))
    NotifyOwnerTexMapping();
  else
    NotifyChange(this);
}

// An extra texture item is not a material itself, so its material is told here before the
// inherited notice goes out.
void TKRTTexture::NotifyChange(TObject* sender) {
  if (auto* item = dynamic_cast<TKRTTextureExItem*>(Owner()))
    if (item->Material()) item->Material()->NotifyChange(this);
  TKRTUpdateAbleObject::NotifyChange(sender);
}

void TKRTTexture::Assign(const TPersistent* source) {
  if (!source) {
    // Assigning null means no texture: disabled, with an empty image and both flags raised.
    disabled_ = true;
    SetImage(nullptr);
    ImageChanged = ParametersChanged = true;
    return;
  }
  if (auto* t = dynamic_cast<const TKRTTexture*>(source)) {
    // Fields are written directly rather than through their setters, so copying does not send a
    // notice for each one; SetImage below sends the image notice.
    imageAlpha_ = t->imageAlpha_;
    textureMode_ = t->textureMode_;
    textureWrap_ = t->textureWrap_;
    textureFormat_ = t->textureFormat_;
    compression_ = t->compression_;
    minFilter_ = t->minFilter_;
    magFilter_ = t->magFilter_;
    mappingMode_ = t->mappingMode_;
    // The source is const and may not have created its planes yet, so the unit axis that
    // MappingCoordinates would give is used in their place: (1,0,0) for S and (0,1,0) for T.
    MappingCoordinates(0).SetXYZWSilently(t->mapping_[0] ? t->mapping_[0]->X() : 1,
                                          t->mapping_[0] ? t->mapping_[0]->Y() : 0,
                                          t->mapping_[0] ? t->mapping_[0]->Z() : 0, 0);
    MappingCoordinates(1).SetXYZWSilently(t->mapping_[1] ? t->mapping_[1]->X() : 0,
                                          t->mapping_[1] ? t->mapping_[1]->Y() : 1,
                                          t->mapping_[1] ? t->mapping_[1]->Z() : 0, 0);
    disabled_ = t->disabled_;
    SetImage(t->image_.get());
    envColor_->SetInitialColor(t->envColor_->Color());
    normalMapScale_ = t->normalMapScale_;
    OnTextureNeeded = t->OnTextureNeeded;
    OnUploadImage = t->OnUploadImage;
    ImageChanged = ParametersChanged = true;
    return;
  }
  // A bare bitmap replaces the picture alone; filters, wrapping and mapping stay as they are.
  if (auto* b = dynamic_cast<const TKRTBitmap32*>(source)) {
    image_->Assign(b);
    return;
  }
  TKRTUpdateAbleObject::Assign(source);
}

// Has an effect just for picture images; with another image class the call is ignored.
void TKRTTexture::AssignPixels(const TBitmapPixels& pixels) {
  if (auto* p = dynamic_cast<TKRTPictureImage*>(image_.get())) p->AssignPixels(pixels);
}

void TKRTTexture::FreeHandle() {
  handle_->Release();
  // The new GL name will have no content, so both flags are raised to make the next AcquireHandle
  // upload everything again.
  ImageChanged = ParametersChanged = true;
}

GLint TKRTTexture::ChooseInternalFormat() const { return ChooseInternalFormatFor(textureFormat_, compression_); }

GLuint TKRTTexture::AcquireHandle() {
  // An image standing for another texture's (a render target's) draws
  // that texture's GL texture while it has one.
  if (const TKRTTexture* source = image_->ReferencedTexture(); source && source != this && source->HasHandle())
    return source->handle_->Name();
  // Either flag leads to a new upload of both parameters and pixels. That is why a change of
  // format or compression, raised as a parameter change, still reaches the pixel data.
  if (handle_->Name() != 0 && !ImageChanged && !ParametersChanged) return handle_->Name();
  if (handle_->Name() == 0) handle_->Allocate();
  // Allocation can fail, for example without a current context; 0 is then returned and the flags
  // stay set, so a later call tries again.
  if (handle_->Name() == 0) return 0;
  GLenum target = image_->NativeTextureTarget();
  bool cube = target == GL_TEXTURE_CUBE_MAP;
  if (cube && !GLCaps.ARB_texture_cube_map) return handle_->Name();
  glBindTexture(target, handle_->Name());
  UploadParameters(target);
  // Cleared before the pixels go up, so a change flagged during the upload, such as by an
  // OnUploadImage handler, stays pending for the next call.
  ImageChanged = ParametersChanged = false;
  if (cube) {
    auto* cm = dynamic_cast<TKRTCubeMapImage*>(image_.get());
    int32_t w = cm ? cm->Face(0).Width() : 0;
    bool ok = w > 0;
    // OpenGL needs six square faces of one size. Face 0 sets the measure: if it is 64 wide, a
    // single face of 64 by 32 keeps the whole cube from being uploaded.
    for (int i = 0; ok && i < 6; ++i) ok = cm->Face(i).Width() == w && cm->Face(i).Height() == w;
    if (ok)
      for (GLenum t = GL_TEXTURE_CUBE_MAP_POSITIVE_X; t <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++t) UploadImage(t);
  } else {
    UploadImage(target);
  }
  return handle_->Name();
}

// Works on the texture currently bound to target, so the caller binds first.
void TKRTTexture::UploadParameters(GLenum target) {
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  // Resets the unpack state that other code may have changed. Rows start on 4-byte boundaries, so
  // a row of 3 RGB pixels takes 12 bytes, not 9; a row length of 0 means the image's own width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  if (IsFloatFormat()) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Filtering is requested just for 16-bit floats with the ATI extension; 32-bit floats and the
    // NV formats get GL_NEAREST. Wrapping is clamped whatever textureWrap_ says.
    bool filtered = textureFormat_ == tfRGBAFloat16 && GLCaps.ATI_texture_float;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(filtered ? MinFilters[minFilter_] : GL_NEAREST));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER,
                    GLint(filtered ? (magFilter_ == maLinear ? GL_LINEAR : GL_NEAREST) : GL_NEAREST));
    return;
  }
  // Plain GL_CLAMP is the fallback for drivers without edge clamping; with linear filtering it can
  // blend the border colour into the edges.
  GLint clamp = (GLCaps.GL_1_2 || GLCaps.EXT_texture_edge_clamp) ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  bool repeatS = textureWrap_ == twBoth || textureWrap_ == twHorizontal;
  bool repeatT = textureWrap_ == twBoth || textureWrap_ == twVertical;
  glTexParameteri(target, GL_TEXTURE_WRAP_S, repeatS ? GL_REPEAT : clamp);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, repeatT ? GL_REPEAT : clamp);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(MinFilters[minFilter_]));
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter_ == maLinear ? GL_LINEAR : GL_NEAREST);
  if (GLCaps.EXT_texture_filter_anisotropic && GLMaxAnisotropy > 0) {
    // A value of -1 means that neither the override nor the texture asks for a quality, and the GL
    // setting is then left alone.
    float value = -1;
    const TKRTTextureFilteringQuality override = TextureFilteringQualityInForce();
    if (override == tfNone) {
      if (filteringQuality_ != tfNone) value = float(Anisotropy[filteringQuality_]);
    } else {
      value = float(Anisotropy[override]);
      // Alpha textures keep their own quality in spite of the override, provided that the driver
      // can reach it.
      if (textureFormat_ == tfAlpha && filteringQuality_ != tfNone &&
          float(Anisotropy[filteringQuality_]) <= GLMaxAnisotropy)
        value = float(Anisotropy[filteringQuality_]);
    }
    if (value >= 0) {
      // Limits the request to the driver's maximum: 16 asked for with a maximum of 4 gives 4.
      if (value > GLMaxAnisotropy) value = std::round(GLMaxAnisotropy);
      glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, value);
    }
  }
}

// The sources are tried in a fixed order: the handler, which then does the whole upload itself,
// DDS data, a copy from the frame buffer for depth formats, and last the 32-bit bitmap. The
// picture adjustments below apply to that last path alone.
void TKRTTexture::UploadImage(GLenum target) {
  if (OnUploadImage) {
    OnUploadImage(this, target);
    return;
  }
  if (TDDSImage32* dds = image_->GetDDSImage(target)) {
    dds->UploadTexture(target);
    TexWidth = image_->GetWidth(), TexHeight = image_->GetHeight();
    return;
  }
  GLint format = ChooseInternalFormat();
  if (IsDepthFormat()) {
    // Depth formats take no pixels from the image, which supplies just the size; the data is
    // copied from the lower left corner of the current read buffer.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GLenum(format), 0, 0, image_->GetWidth(), image_->GetHeight(), 0);
    TexWidth = image_->GetWidth(), TexHeight = image_->GetHeight();
    return;
  }
  TKRTBitmap32* bitmap = image_->GetBitmap32(target);
  if (!bitmap || bitmap->IsEmpty()) return;
  // Runs before the alpha step, so an alpha derived from intensity is computed from the converted
  // normals. The two flags pass on whether the texture repeats across and down.
  if (textureFormat_ == tfNormalMap)
    bitmap->GrayScaleToNormalMap(normalMapScale_, textureWrap_ == twBoth || textureWrap_ == twHorizontal,
                                 textureWrap_ == twBoth || textureWrap_ == twVertical);
  switch (imageAlpha_) {
    case tiaAlphaFromIntensity:
    case tiaLuminance:
      bitmap->SetAlphaFromIntensity();
      break;
    case tiaSuperBlackTransparent:
      bitmap->SetAlphaTransparentColor(0);
      break;
    case tiaLuminanceSqrt:
      bitmap->SetAlphaFromIntensitySqrt();
      break;
    case tiaOpaque:
      bitmap->SetAlphaToValue(255);
      break;
    case tiaTopLeftPointColorTransparent: {
      const uint8_t* p = bitmap->Data();
      // Packs the first pixel with its first byte lowest: bytes 0x10, 0x20, 0x30 become 0x302010.
      // The bitmap is known not to be empty here.
      bitmap->SetAlphaTransparentRGB(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
      break;
    }
    case tiaInverseLuminance:
      bitmap->SetAlphaFromIntensity(), bitmap->InvertAlpha();
      break;
    case tiaInverseLuminanceSqrt:
      bitmap->SetAlphaFromIntensitySqrt(), bitmap->InvertAlpha();
      break;
    default:
      break;
  }
  if (brightness_ != 1) bitmap->Brightness(brightness_);
  if (gamma_ != 1) bitmap->Gamma(gamma_);
  // Errors left by earlier calls are dropped so that they are not blamed on this upload, and those
  // of the upload are dropped after it. An exception is swallowed too, so the bitmap is still
  // released below.
  GLClearErrors();
  try {
    bitmap->RegisterAsOpenGLTexture(target, minFilter_, format, TexWidth, TexHeight);
  } catch (const std::exception&) {
  }
  GLClearErrors();
  image_->ReleaseBitmap32();
}

// ---------------------------------------------------------------------------
// Binding

namespace {

// Loads the transpose of what glLoadMatrixf would read from the same data. Without the extension a
// copy is transposed by hand, leaving the caller's matrix as it was.
void LoadMatrix(const TMat4f& m) {
  if (GLCaps.ARB_transpose_matrix && glLoadTransposeMatrixfARB) {
    glLoadTransposeMatrixfARB(m.data());
  } else {
    TMat4f t = m;
    Mat4fTransposeInPlace(t);
    glLoadMatrixf(t.data());
  }
}

}  // namespace

// Expects GL_TEXTURE as the matrix mode; the callers set it and switch back to GL_MODELVIEW. The
// model-view matrix is orthonormalized first because a transpose equals the inverse just for a
// rotation without scale. A missing matrix counts as identity.
void TKRTTexture::LoadCubeMapMatrix(TRenderContextInfo& rc) {
  TMat4f n = rc.ModelViewMatrix ? *rc.ModelViewMatrix : IdentityMat4f;
  Mat4fOrthonormalizeInPlace(n);
  switch (mappingMode_) {
    case tmmCubeMapReflection:
    case tmmCubeMapNormal:
      LoadMatrix(n);
      break;
    case tmmCubeMapCamera: {
      TMat4f m;
      // The rows are the camera's side axis, its reversed direction and its up vector. With up
      // (0,1,0) and direction (0,0,-1) they are (-1,0,0), (0,0,1) and (0,1,0).
      m[0] = Vec4fCross(rc.CameraUp, rc.CameraDirection);
      m[1] = Vec4fNegate(rc.CameraDirection), m[2] = rc.CameraUp;
      m[3] = {0, 0, 0, 1};
      LoadMatrix(m);
      TMat4f t = n;
      Mat4fTransposeInPlace(t);
      // Multiplied on the right, so generated coordinates pass through the transposed model-view
      // rotation first and the camera axes second.
      glMultMatrixf(t.data());
      break;
    }
    default:
      break;
  }
}

// Acts on the active texture unit. With tmmUser nothing is switched on, and the coordinates
// supplied with the vertices are used.
void TKRTTexture::SetupTexGen(TRenderContextInfo&) {
  auto plane = [&](int i) { return MappingCoordinates(i).AsAddress(); };
  switch (mappingMode_) {
    case tmmObjectLinear:
    case tmmEyeLinear: {
      GLenum mode = mappingMode_ == tmmObjectLinear ? GL_OBJECT_LINEAR : GL_EYE_LINEAR;
      GLenum planeName = mappingMode_ == tmmObjectLinear ? GL_OBJECT_PLANE : GL_EYE_PLANE;
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GLint(mode));
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GLint(mode));
      // OpenGL transforms eye planes by the inverse of the model-view matrix current at this call,
      // so for the eye modes the matrix in force at binding decides how the texture lies. Object
      // planes are taken as given.
      glTexGenfv(GL_S, planeName, plane(0));
      glTexGenfv(GL_T, planeName, plane(1));
      glEnable(GL_TEXTURE_GEN_S), glEnable(GL_TEXTURE_GEN_T);
      break;
    }
    case tmmSphere:
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glEnable(GL_TEXTURE_GEN_S), glEnable(GL_TEXTURE_GEN_T);
      break;
    case tmmCubeMapReflection:
    case tmmCubeMapCamera:
    case tmmCubeMapNormal:
    case tmmCubeMapLight0:
      if (GLCaps.ARB_texture_cube_map) {
        GLint mode = (mappingMode_ == tmmCubeMapReflection || mappingMode_ == tmmCubeMapCamera) ? GL_REFLECTION_MAP_ARB
                                                                                                : GL_NORMAL_MAP_ARB;
        for (GLenum c : {GL_S, GL_T, GL_R}) glTexGeni(c, GL_TEXTURE_GEN_MODE, mode);
        glEnable(GL_TEXTURE_GEN_S), glEnable(GL_TEXTURE_GEN_T), glEnable(GL_TEXTURE_GEN_R);
      }
      break;
    // All four coordinates are generated, Q included, so the planes can describe a projection with
    // its division by Q.
    case tmmEyePlane: {
      const GLenum coords[] = {GL_S, GL_T, GL_R, GL_Q};
      for (int i = 0; i < 4; ++i) {
        glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glTexGenfv(coords[i], GL_EYE_PLANE, plane(i));
      }
      glEnable(GL_TEXTURE_GEN_S), glEnable(GL_TEXTURE_GEN_T), glEnable(GL_TEXTURE_GEN_R), glEnable(GL_TEXTURE_GEN_Q);
      break;
    }
    default:
      break;
  }
}

void TKRTTexture::BindForRender(TRenderContextInfo& rc) {
  TKRTStateCache& sc = *rc.StateCache;
  if (disabled_) {
    sc.DisableState(TKRTGLState::Texture2D);
    sc.DisableState(TKRTGLState::TextureRect);
  } else {
    GLenum target = image_->NativeTextureTarget();
    // Turns false for a target that the driver or this code does not handle; environment and
    // coordinate generation are then left alone.
    bool bound = true;
    if (target == GL_TEXTURE_2D) {
      sc.EnableState(TKRTGLState::Texture2D);
      sc.BindTexture(0, target, AcquireHandle());
    } else if (target == GL_TEXTURE_RECTANGLE_NV) {
      sc.EnableState(TKRTGLState::TextureRect);
      sc.BindTexture(0, target, AcquireHandle());
    } else if (target == GL_TEXTURE_CUBE_MAP && GLCaps.ARB_texture_cube_map) {
      sc.EnableState(TKRTGLState::TextureCubeMap);
      sc.BindTexture(0, target, AcquireHandle());
      glMatrixMode(GL_TEXTURE);
      LoadCubeMapMatrix(rc);
      glMatrixMode(GL_MODELVIEW);
    } else {
      bound = false;
    }
    if (bound) {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(TextureModes[textureMode_]));
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor_->GetColorPointer());
      SetupTexGen(rc);
    }
  }
  SetTexCoordModeMain();
}

// Relies on disabled_ and mappingMode_ being as they were at BindForRender. If the mode became
// tmmUser in between, coordinate generation would stay on for later objects.
void TKRTTexture::UnbindAfterRender(TRenderContextInfo& rc) {
  if (disabled_) return;
  TKRTStateCache& sc = *rc.StateCache;
  // The target to switch off is found from the cached state instead of the image. A cube map also
  // loaded a texture matrix, which must go back to identity.
  if (sc.StateEnabled(TKRTGLState::TextureCubeMap)) {
    sc.DisableState(TKRTGLState::TextureCubeMap);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  } else if (sc.StateEnabled(TKRTGLState::Texture2D)) {
    sc.DisableState(TKRTGLState::Texture2D);
  } else {
    sc.DisableState(TKRTGLState::TextureRect);
  }
  if (mappingMode_ != tmmUser) {
    glDisable(GL_TEXTURE_GEN_S), glDisable(GL_TEXTURE_GEN_T), glDisable(GL_TEXTURE_GEN_R), glDisable(GL_TEXTURE_GEN_Q);
  }
}

// Units are counted from 1 here: n = 2 selects GL_TEXTURE1_ARB and slot 1 of the state cache. The
// unit must be active before AcquireHandle, which may bind the texture for an upload.
void TKRTTexture::ApplyAsTextureN(int n, TRenderContextInfo& rc, TKRTLibMaterial* libMaterial) {
  if (disabled_ || !glActiveTextureARB) return;
  glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + n - 1));
  GLenum target = image_->NativeTextureTarget();
  glEnable(target);
  rc.StateCache->BindTexture(n - 1, target, AcquireHandle());
  if (target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE_NV) {
    // An identity matrix is not loaded, which relies on UnApplyAsTextureN having left the unit's
    // matrix at identity.
    if (libMaterial && !libMaterial->TextureMatrixIsIdentity()) {
      glMatrixMode(GL_TEXTURE);
      glLoadMatrixf(libMaterial->TextureMatrix().data());
      glMatrixMode(GL_MODELVIEW);
    }
  } else if (target == GL_TEXTURE_CUBE_MAP && GLCaps.ARB_texture_cube_map) {
    glMatrixMode(GL_TEXTURE);
    LoadCubeMapMatrix(rc);
    glMatrixMode(GL_MODELVIEW);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(TextureModes[textureMode_]));
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor_->GetColorPointer());
  SetupTexGen(rc);
  // Other code, BindForRender included, assumes unit 0 is active, so it is selected again before
  // returning.
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

void TKRTTexture::UnApplyAsTextureN(int n, TRenderContextInfo&, TKRTLibMaterial*) {
  if (disabled_ || !glActiveTextureARB) return;
  glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + n - 1));
  glDisable(GL_TEXTURE_GEN_S), glDisable(GL_TEXTURE_GEN_T), glDisable(GL_TEXTURE_GEN_R), glDisable(GL_TEXTURE_GEN_Q);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(image_->NativeTextureTarget());
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

// ---------------------------------------------------------------------------
// Tree reader

bool TKRTTexture::LoadFromParser(const TKRTParserStruct* node) {
  // A missing node turns the texture off, and false tells the caller that nothing was read.
  if (!node) {
    SetDisabled(true);
    return false;
  }
  // Absent brightness and gamma go back to 1, whereas the enumerations below keep their current
  // value.
  SetImageBrightness(node->ReadSingle("imagebrightness", 1.0f));
  SetImageGamma(node->ReadSingle("ImageGamma", 1.0f));
  if (node->FindPath("disabled")) SetDisabled(node->ReadBoolean("disabled", disabled_));
  ReadEnumProperty(node, "Compression", compression_, [this](auto v) { SetCompression(v); });
  ReadEnumProperty(node, "filteringquality", filteringQuality_, [this](auto v) { SetFilteringQuality(v); });
  TKRTTextureMappingMode mm = mappingMode_;
  ReadEnum(node, "mappingmode", mm);
  SetMappingMode(mm);
  // The mapping mode is read before the picture because it decides whether six face files or a
  // single image are looked for.
  bool cubeMode =
      mm == tmmCubeMapReflection || mm == tmmCubeMapNormal || mm == tmmCubeMapLight0 || mm == tmmCubeMapCamera;
  if (cubeMode) {
    static const char* faceKeys[] = {"PicturePX", "PictureNX", "PicturePY", "PictureNY", "PicturePZ", "PictureNZ"};
    bool any = false;
    for (auto* k : faceKeys) any = any || node->FindPath(k);
    if (any) {
      // The class is switched once at least one face key is present, and before loading, because
      // the switch discards the old image.
      SetImageClassName("TKRTCubeMapImage");
      auto* cube = dynamic_cast<TKRTCubeMapImage*>(image_.get());
      for (int i = 0; i < 6 && cube; ++i) {
        std::string name = node->ReadString(faceKeys[i], "");
        if (name.empty()) continue;
        if (FileStreamExists(name)) TKRTGraphicFormats::LoadPicture(name, &cube->Face(i));
        // The name is kept even when the file is not found; the face then stays unloaded.
        cube->FaceFileNames[size_t(i)] = name;
      }
    }
  } else if (node->FindPath("image")) {
    std::string name = node->ReadString("image", "");
    if (IsDDSFileName(name)) SetImageClassName("TKRTDDSImage");
    std::string found = name;
    // The handler may rewrite the name, and the existence test below uses its result.
    if (OnTextureNeeded) OnTextureNeeded(this, found);
    if (FileStreamExists(found)) {
      if (ImageClassName() == "TKRTPersistentImage") SetImageClassName("TKRTPicFileImage");
      image_->LoadFromFile(name);
    } else {
      // Without the file the texture is disabled, but the remaining settings are still read and
      // true is returned.
      SetDisabled(true);
    }
  }
  ReadEnumProperty(node, "imagealpha", imageAlpha_, [this](auto v) { SetImageAlpha(v); });
  ReadEnumProperty(node, "magfilter", magFilter_, [this](auto v) { SetMagFilter(v); });
  ReadEnumProperty(node, "minfilter", minFilter_, [this](auto v) { SetMinFilter(v); });
  ReadEnumProperty(node, "textureformat", textureFormat_, [this](auto v) { SetTextureFormat(v); });
  ReadEnumProperty(node, "texturemode", textureMode_, [this](auto v) { SetTextureMode(v); });
  ReadEnumProperty(node, "texturewrap", textureWrap_, [this](auto v) { SetTextureWrap(v); });
  static const char* planeKeys[] = {"mappingscoordinates", "mappingtcoordinates"};
  for (int i = 0; i < 2; ++i)
    if (node->FindPath(planeKeys[i])) {
      TVector4f v{1, 1, 1, 0};
      node->ReadVector(planeKeys[i], TVector4f{1, 1, 1, 0}, v);
      MappingCoordinates(i).SetAsVector4(v);
    }
  return true;
}

}  // namespace engine
