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
// the scene gives them its sun (LightGlobes). Its "Textures" children fill
// the library the fountain managers draw from; its "Bolts" children join
// two of the scene's game objects by a lightning bolt, and fountains bounce
// on the scene's ground, once the scene connects them (ConnectToWorld); its
// "ObjectEffects" children ride on the scene's game objects and its solid
// (PlaceObjectEffects).
#pragma once

#include <functional>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "effects/core/fxfamily.h"

namespace engine {
class TKRTAnimatedSprite;
class TKRTSphere;
class TKRTBThorFX;
class TXGameObject;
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
  // The ground height at world x, z.
  using TGroundHeight = std::function<float(float x, float z)>;
  // The node's bolts (the node Load read) between the objects of the given
  // indices, and the fountains' floor at the ground height under each
  // particle. False, with the reason in error, for an index outside
  // objects or a bolt that cannot be made or bound.
  bool ConnectToWorld(const TKRTParserStruct& node, const std::vector<TXGameObject*>& objects, TGroundHeight ground,
                      std::string& error);
  // The bolts made by ConnectToWorld (owned by their objects' effects).
  const std::vector<TKRTBThorFX*>& Bolts() const { return bolts_; }
  // The node's "ObjectEffects": each child an effect of its "ClassName",
  // read from the child (so bound to its manager by "LibManagerName"), on
  // every game object its "Objects" list names by index and, with
  // "OnSolid", on the solid. False, with the reason in error, for an index
  // outside objects or an effect that cannot be made or bound.
  bool PlaceObjectEffects(const TKRTParserStruct& node, const std::vector<TXGameObject*>& objects,
                          TKRTBaseSceneObject* solid, std::string& error);
  // The effects PlaceObjectEffects made, in order (owned by their objects).
  const std::vector<TXPFXEffect*>& ObjectEffects() const { return objectEffects_; }

 private:
  bool LoadSprites(const TKRTParserStruct& node, TXRender& render, std::string& error);
  bool LoadGlobes(const TKRTParserStruct& node, TXRender& render, std::string& error);
  bool LoadTextures(const TKRTParserStruct& node, std::string& error);
  TXPFXManagerList directory_;                           // the effects bind through it
  std::vector<std::unique_ptr<TXPFXManager>> managers_;  // owned
  std::vector<TKRTBaseSceneObject*> carriers_;           // owned by the scene
  std::unique_ptr<TKRTMaterialLibrary> sheets_;          // the sprites' sheets
  std::vector<TKRTAnimatedSprite*> sprites_;             // owned by the scene
  std::unique_ptr<TKRTMaterialLibrary> globeTextures_;   // the globes' pictures
  std::vector<TKRTSphere*> globes_;                      // owned by the scene
  std::unique_ptr<TKRTMaterialLibrary> textures_;        // the fountains' pictures
  std::vector<TKRTBThorFX*> bolts_;                      // owned by their objects' effects
  std::vector<TXPFXEffect*> objectEffects_;              // owned by their objects' effects
};

}  // namespace engine::app
