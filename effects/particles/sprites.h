// Particles drawn as camera-facing textured quads (or fans with a centre
// and a rim colour), sized by the particle size, the aspect ratio, the life
// stage's size and the particle's own scale, turned by the manager's
// rotation, the stage's angle and the particle's own, coloured from the
// life stages. The texture is painted by the subclass, borrowed from
// another sprite manager, or a material of a material library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/particles/lifestages.h"

namespace engine {

class TKRTBitmap32;
class TKRTLibMaterial;
class TKRTMaterialLibrary;
class TKRTTextureHandle;

enum class TSpriteColorMode : uint8_t { scmFade, scmInner, scmOuter, scmNone };
ENGINE_ENUM_NAMES(TSpriteColorMode, 4, "scmFade", "scmInner", "scmOuter", "scmNone")
enum class TSpritesPerTexture : uint8_t { sptOne, sptFour };
ENGINE_ENUM_NAMES(TSpritesPerTexture, 2, "sptOne", "sptFour")

class TKRTBaseSpritePFXManager : public TKRTLifeColoredPFXManager {
 public:
  ENGINE_CLASS(TKRTBaseSpritePFXManager)
  explicit TKRTBaseSpritePFXManager(TComponent* owner = nullptr);
  // Frees the texture; managers sharing this one's sprites let go.
  ~TKRTBaseSpritePFXManager() override;

  // Fills the bitmap with the sprite image; may change format (GL_RGBA
  // when called).
  virtual void PaintSpriteImage(TKRTBitmap32& bitmap, uint32_t& format) = 0;

  uint32_t TextureCapability() const override;
  // The view vectors and the four base corners for this frame.
  void PrepareFrame(TRenderContextInfo& ctx) override;
  void FinishFrame(TRenderContextInfo& ctx) override;
  void BeginBatch(TRenderContextInfo& ctx) override;
  void PaintParticle(TRenderContextInfo& ctx, TKRTParticle& particle) override;
  void EndBatch(TRenderContextInfo& ctx) override;
  // The library material's texture, the shared manager's, or this one's own
  // (painted on first use).
  void BindSpriteTexture(TRenderContextInfo& ctx);

  float AspectRatio() const { return aspectRatio_; }
  // Kept within [0.001, 1000].
  void SetAspectRatio(float value);
  float Rotation() const { return rotation_; }  // radians about the view axis
  void SetRotation(float value);
  TSpriteColorMode ColorMode() const { return colorMode_; }
  void SetColorMode(TSpriteColorMode value);
  TSpritesPerTexture SpritesPerTexture() const { return spritesPerTexture_; }
  // Releases the texture (painted again at the next bind).
  virtual void SetSpritesPerTexture(TSpritesPerTexture value);
  // The layout in force: the shared manager's when sharing.
  TSpritesPerTexture EffectiveSpritesPerTexture() const;

  TKRTBaseSpritePFXManager* ShareSprites() const { return shareSprites_; }
  // False (and nothing changes) when the chain from value leads back to
  // this manager: binding would never end.
  bool SetShareSprites(TKRTBaseSpritePFXManager* value);
  TKRTMaterialLibrary* ShareMaterialLibrary() const { return shareLibrary_; }
  void SetShareMaterialLibrary(TKRTMaterialLibrary* value);
  const std::string& ShareLibMaterialName() const { return shareMaterialName_; }
  void SetShareLibMaterialName(const std::string& name);
  TKRTLibMaterial* ShareLibMaterial() const { return shareMaterial_; }
  void SetShareLibMaterial(TKRTLibMaterial* material);

  // The texture's GL name (0 until painted).
  uint32_t SpriteTextureName() const;
  // Corners of the last PrepareFrame (for tests).
  const std::vector<TVec3f>& BaseCorners() const { return corners_; }

 private:
  std::unique_ptr<TKRTTextureHandle> texture_;  // owned
  float aspectRatio_ = 1, rotation_ = 0;
  TSpriteColorMode colorMode_ = TSpriteColorMode::scmFade;
  TSpritesPerTexture spritesPerTexture_ = TSpritesPerTexture::sptOne;
  TKRTBaseSpritePFXManager* shareSprites_ = nullptr;  // not owned
  std::vector<TKRTBaseSpritePFXManager*> sharers_;    // managers sharing this one's sprites; not owned
  TKRTMaterialLibrary* shareLibrary_ = nullptr;       // not owned
  std::string shareMaterialName_;
  TKRTLibMaterial* shareMaterial_ = nullptr;  // owned by the library
  // Per frame.
  std::vector<TVec3f> corners_, work_;
  TVec3f axis_{};
  bool fogWasOn_ = false, depthTestWasOn_ = false;
};

}  // namespace engine
