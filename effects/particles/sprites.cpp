/*
 * Draws particles as textured quads that face the viewer. PrepareFrame derives four corner offsets
 * from the modelview matrix, BeginBatch sets the GL state and binds the texture, PaintParticle
 * turns, scales and moves a copy of the corners for each particle, and EndBatch and FinishFrame
 * undo the setup, so the calls must come in that order. The texture is painted on first use, or
 * borrowed from a library material or another manager; managers that share keep links in both
 * directions.
 */
#include "effects/particles/sprites.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/files/log.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/images/bitmap32.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"

namespace engine {

namespace {

// Texture coordinates of the four corners: one sprite, or quarter q of four.
constexpr float kOneSprite[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
// Corners run from upper right counterclockwise, the order in which PrepareFrame builds them.
// Quarter 0 covers u and v from 0.5 to 1, quarter 3 both from 0 to 0.5.
constexpr float kQuarters[4][4][2] = {{{1, 1}, {0.5f, 1}, {0.5f, 0.5f}, {1, 0.5f}},
                                      {{0.5f, 1}, {0, 1}, {0, 0.5f}, {0.5f, 0.5f}},
                                      {{1, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}, {1, 0}},
                                      {{0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {0.5f, 0}}};

void BindTexture2D(TRenderContextInfo& ctx, GLuint name) {
  if (ctx.StateCache)
    ctx.StateCache->BindTexture(0, GL_TEXTURE_2D, name);
  else
    glBindTexture(GL_TEXTURE_2D, name);
}

}  // namespace

// The handle object exists from the start, so texture_ is used without a null check; the texture
// behind it is allocated in BindSpriteTexture.
TKRTBaseSpritePFXManager::TKRTBaseSpritePFXManager(TComponent* owner)
    : TKRTLifeColoredPFXManager(owner), texture_(std::make_unique<TKRTTextureHandle>()) {
  ZTest = true;
}

TKRTBaseSpritePFXManager::~TKRTBaseSpritePFXManager() {
  SetShareSprites(nullptr);
  // Loops over a copy because each call removes the sharer from sharers_, which would invalidate
  // iterators into the original. Afterwards no manager points to this one.
  for (TKRTBaseSpritePFXManager* sharer : std::vector<TKRTBaseSpritePFXManager*>(sharers_))
    sharer->SetShareSprites(nullptr);
}

uint32_t TKRTBaseSpritePFXManager::TextureCapability() const { return GL_TEXTURE_2D; }

uint32_t TKRTBaseSpritePFXManager::SpriteTextureName() const { return texture_->Name(); }

void TKRTBaseSpritePFXManager::SetAspectRatio(float value) {
  // The lower bound keeps the ratio above 0, as PrepareFrame takes its square root and divides by
  // the result.
  value = std::clamp(value, 0.001f, 1000.0f);
  if (value == aspectRatio_) return;
  aspectRatio_ = value;
  NotifyChange(this);
}

void TKRTBaseSpritePFXManager::SetRotation(float value) {
  if (value == rotation_) return;
  rotation_ = value;
  NotifyChange(this);
}

void TKRTBaseSpritePFXManager::SetColorMode(TSpriteColorMode value) {
  if (value == colorMode_) return;
  colorMode_ = value;
  NotifyChange(this);
}

void TKRTBaseSpritePFXManager::SetSpritesPerTexture(TSpritesPerTexture value) {
  if (value == spritesPerTexture_) return;
  spritesPerTexture_ = value;
  // The layout of the painted image depends on this setting, so the texture is dropped and painted
  // again at the next bind.
  texture_->Release();
  NotifyChange(this);
}

// Follows the sharing chain to its end, because the layout belongs to whoever paints. The
// recursion ends since SetShareSprites refuses cycles.
TSpritesPerTexture TKRTBaseSpritePFXManager::EffectiveSpritesPerTexture() const {
  return shareSprites_ ? shareSprites_->EffectiveSpritesPerTexture() : spritesPerTexture_;
}

bool TKRTBaseSpritePFXManager::SetShareSprites(TKRTBaseSpritePFXManager* value) {
  if (value == shareSprites_) return true;
  // Walks the chain from the new target. If A already shares B's sprites, B asking for A's meets B
  // again and is refused with the old link intact; a manager naming itself is refused too.
  for (TKRTBaseSpritePFXManager* m = value; m; m = m->shareSprites_)
    if (m == this) {
      LogError("Sprite manager \"" + ManagerName + "\": sharing the sprites of \"" + value->ManagerName +
               "\" would lead back to itself; refused");
      return false;
    }
  if (shareSprites_) {
    auto& list = shareSprites_->sharers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  shareSprites_ = value;
  if (shareSprites_) shareSprites_->sharers_.push_back(this);
  return true;
}

void TKRTBaseSpritePFXManager::SetShareMaterialLibrary(TKRTMaterialLibrary* value) {
  if (value == shareLibrary_) return;
  shareLibrary_ = value;
  SetShareLibMaterialName(shareMaterialName_);
}

// The name is kept even if nothing is found, so setting the library later can still resolve it.
void TKRTBaseSpritePFXManager::SetShareLibMaterialName(const std::string& name) {
  shareMaterial_ = shareLibrary_ ? shareLibrary_->FindLibMaterial(name) : nullptr;
  shareMaterialName_ = name;
}

void TKRTBaseSpritePFXManager::SetShareLibMaterial(TKRTLibMaterial* material) {
  if (!shareLibrary_ || material == shareMaterial_) return;
  shareMaterial_ = material;
  shareMaterialName_ = material ? material->Name() : std::string();
}

void TKRTBaseSpritePFXManager::BindSpriteTexture(TRenderContextInfo& ctx) {
  // A shared material wins over a shared manager, and that over the manager's own texture.
  if (shareMaterial_) {
    BindTexture2D(ctx, shareMaterial_->Material().Texture().AcquireHandle());
    return;
  }
  if (shareSprites_) {
    shareSprites_->BindSpriteTexture(ctx);
    return;
  }
  if (texture_->Name()) {
    BindTexture2D(ctx, texture_->Name());
    return;
  }
  texture_->Allocate();
  BindTexture2D(ctx, texture_->Name());
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  // Resets the unpack state, since values left by other uploads would skew how the bitmap's rows
  // are read.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  TKRTBitmap32 bitmap;
  uint32_t format = GL_RGBA;
  PaintSpriteImage(bitmap, format);
  bitmap.RegisterAsOpenGLTexture(GL_TEXTURE_2D, miLinearMipmapLinear, GLint(format));
}

void TKRTBaseSpritePFXManager::PrepareFrame(TRenderContextInfo& ctx) {
  TKRTLifeColoredPFXManager::PrepareFrame(ctx);
  TMat4f m;
  glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
  // The ratio changes the shape but not the area, as w times h equals ParticleSize squared: ratio
  // 4 and size 3 give w = 6 and h = 1.5.
  const float w = std::sqrt(aspectRatio_) * ParticleSize, h = ParticleSize * ParticleSize / w;
  // The rows of the matrix's rotation part are the viewer's right, up and depth axes in world
  // space.
  const TVec3f right{m[0].x * w, m[1].x * w, m[2].x * w};
  const TVec3f up{m[0].y * h, m[1].y * h, m[2].y * h};
  axis_ = {m[0].z, m[1].z, m[2].z};
  corners_.resize(4);
  for (int i = 0; i < 4; ++i) {
    // Corners sit at 45, 135, 225 and 315 degrees, so with w = 6 they lie about 4.24 to either
    // side of the centre.
    const float theta = float(i) * std::numbers::pi_v<float> / 2 + std::numbers::pi_v<float> / 4;
    corners_[size_t(i)] = Vec3fAdd(Vec3fScale(right, std::cos(theta)), Vec3fScale(up, std::sin(theta)));
  }
  if (rotation_ != 0) {
    const TMat4f turn = Mat4fMakeRotation(axis_, -rotation_);
    for (TVec3f& c : corners_) c = Vec3fTransformDirection(c, turn);
  }
  work_.resize(4);
}

void TKRTBaseSpritePFXManager::FinishFrame(TRenderContextInfo& ctx) {
  corners_.clear();
  work_.clear();
  TKRTLifeColoredPFXManager::FinishFrame(ctx);
}

void TKRTBaseSpritePFXManager::BeginBatch(TRenderContextInfo& ctx) {
  if (NoFog) {
    if (ctx.StateCache) {
      fogWasOn_ = ctx.StateCache->StateEnabled(TKRTGLState::Fog);
      ctx.StateCache->DisableState(TKRTGLState::Fog);
    } else {
      fogWasOn_ = glIsEnabled(GL_FOG);
      glDisable(GL_FOG);
    }
    ++ctx.FogDisableCount;
  }
  if (!ZTest) {
    depthTestWasOn_ = glIsEnabled(GL_DEPTH_TEST);
    if (depthTestWasOn_) glDisable(GL_DEPTH_TEST);
  }
  BindSpriteTexture(ctx);
  // GL_REPLACE ignores the vertex colour, which scmNone never sets; the other modes tint the
  // texture with it.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, colorMode_ == TSpriteColorMode::scmNone ? GL_REPLACE : GL_MODULATE);
  ApplyBlending();
  // One glBegin spans the whole batch of quads, so state changes must be finished before it. The
  // fade mode opens a fan per particle instead.
  if (colorMode_ != TSpriteColorMode::scmFade) glBegin(GL_QUADS);
}

void TKRTBaseSpritePFXManager::PaintParticle(TRenderContextInfo& ctx, TKRTParticle& particle) {
  if (corners_.size() != 4) return;  // outside a frame
  const double age = LastProgressTime - particle.SpawnTime;
  // The low two bits of the ID pick the quarter, so a particle keeps its image for life: ID 6
  // gives quarter 2.
  const float(*uv)[2] =
      EffectiveSpritesPerTexture() == TSpritesPerTexture::sptFour ? kQuarters[particle.ID & 3] : kOneSprite;
  work_ = corners_;
  // Turning and scaling happen while the corners are still offsets from the centre; the position
  // is added last.
  if (AnyRotation() || particle.Rotation != 0) RotateCorners(work_, ctx.CameraDirection.xyz(), particle.Rotation, age);
  if (AnyScale() || particle.EffectScale != 1) {
    float scale = 1;
    const float s = AnyScale() && SizeScaleAt(age, scale) ? scale * particle.EffectScale : particle.EffectScale;
    for (TVec3f& c : work_) c = Vec3fAdd(particle.Position, Vec3fScale(c, s));
  } else {
    for (TVec3f& c : work_) c = Vec3fAdd(c, particle.Position);
  }
  auto corner = [&](int i) {
    glTexCoord2f(uv[i][0], uv[i][1]);
    glVertex3f(work_[size_t(i)].x, work_[size_t(i)].y, work_[size_t(i)].z);
  };
  switch (colorMode_) {
    case TSpriteColorMode::scmFade: {
      TVector4f inner, outer;
      ColorsAt(age, inner, outer);
      glBegin(GL_TRIANGLE_FAN);
      glColor4f(inner.x, inner.y, inner.z, inner.w);
      // The fan's centre takes the midpoint of two opposite corners, 0.75 and 0.75 in quarter 0.
      // Repeating the first corner closes the fourth triangle.
      glTexCoord2f((uv[0][0] + uv[2][0]) / 2, (uv[0][1] + uv[2][1]) / 2);
      glVertex3f(particle.Position.x, particle.Position.y, particle.Position.z);
      glColor4f(outer.x, outer.y, outer.z, outer.w);
      for (int i = 0; i < 4; ++i) corner(i);
      corner(0);
      glEnd();
      break;
    }
    case TSpriteColorMode::scmInner:
    case TSpriteColorMode::scmOuter: {
      const TVector4f c = colorMode_ == TSpriteColorMode::scmInner ? InnerColorAt(age) : OuterColorAt(age);
      glColor4f(c.x, c.y, c.z, c.w);
      for (int i = 0; i < 4; ++i) corner(i);
      break;
    }
    case TSpriteColorMode::scmNone:
      for (int i = 0; i < 4; ++i) corner(i);
      break;
  }
}

void TKRTBaseSpritePFXManager::EndBatch(TRenderContextInfo& ctx) {
  // The quads must be closed before any state is restored. colorMode_, ZTest and NoFog must not
  // change between BeginBatch and here, or the pairs no longer match.
  if (colorMode_ != TSpriteColorMode::scmFade) glEnd();
  RestoreBlending();
  if (!ZTest && depthTestWasOn_) glEnable(GL_DEPTH_TEST);
  if (NoFog) {
    if (ctx.StateCache)
      ctx.StateCache->SetStateEnabled(TKRTGLState::Fog, fogWasOn_);
    else if (fogWasOn_)
      glEnable(GL_FOG);
    --ctx.FogDisableCount;
  }
}

}  // namespace engine
