// The effects of the sample scene until the game's effect collection loads
// them: the scene file's "Effects" node names a file of effect managers (one
// section per manager, with its "Name", its "PFXType" and its family's
// keys, as the game's effect collection file writes them) and places
// effects, each on a carrier object of its own at its "Position". Every
// manager gets the render tree's renderer of its family and the scene's
// frame clock; the effects bind to their managers by name. Its "Sprites"
// children place animated sprites: a sheet picture, its cell size and
// frame count, the play mode and frame rate, and a looping colour pulse.
// Its "Globes" children place textured spheres whose texture scrolls
// eastward, each carrying the atmosphere effect of its "Atmosphere" node;
// the scene gives them its sun (LightGlobes).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "effects/core/fxfamily.h"

namespace engine {
class TKRTAnimatedSprite;
class TKRTSphere;
class TKRTMaterialLibrary;
class TKRTParserStruct;
class TXRender;
}  // namespace engine

namespace engine::app {

class TSampleEffects {
 public:
  // False, with the reason in error, for a missing or damaged file, an
  // unknown family or an effect that cannot be made.
  bool Load(const TKRTParserStruct& node, TXRender& render, std::string& error);
  // The manager of that name (ASCII case ignored), or nullptr.
  TXPFXManager* FindManager(std::string_view name) const;
  // The carriers in the node's order (owned by the scene).
  const std::vector<TKRTBaseSceneObject*>& Carriers() const { return carriers_; }
  // The node's animated sprites in order (owned by the scene).
  const std::vector<TKRTAnimatedSprite*>& Sprites() const { return sprites_; }
  // The node's globes in order (owned by the scene).
  const std::vector<TKRTSphere*>& Globes() const { return globes_; }
  // Every globe's atmosphere is lit by sun from now on.
  void LightGlobes(TKRTBaseSceneObject* sun);

 private:
  bool LoadSprites(const TKRTParserStruct& node, TXRender& render, std::string& error);
  bool LoadGlobes(const TKRTParserStruct& node, TXRender& render, std::string& error);
  TXPFXManagerList directory_;                           // the effects bind through it
  std::vector<std::unique_ptr<TXPFXManager>> managers_;  // owned
  std::vector<TKRTBaseSceneObject*> carriers_;           // owned by the scene
  std::unique_ptr<TKRTMaterialLibrary> sheets_;          // the sprites' sheets
  std::vector<TKRTAnimatedSprite*> sprites_;             // owned by the scene
  std::unique_ptr<TKRTMaterialLibrary> globeTextures_;   // the globes' pictures
  std::vector<TKRTSphere*> globes_;                      // owned by the scene
};

}  // namespace engine::app
