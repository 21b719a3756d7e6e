// The effects of the sample scene, made through the game's effect
// collection and template library: the project's (the resource
// configuration loads them from the files sample.res names) when the scene
// is given them, else a collection and library of its own loaded from the
// scene file's "Effects" node ("Collection", "Templates" and the effect
// pictures' "Materials"), whose managers get the render tree's renderers
// and the scene's frame clock. Every effect is placed by its "Template" and
// "Key" (the key defaults to the template's name): on a carrier object of
// its own at its "Position" ("Effects"), on the scene's game objects and
// its solid ("ObjectEffects", PlaceObjectEffects), between two game
// objects ("Bolts") or as a globe's shell ("Globes"). While the collection
// is disabled (the profile's "PFX" option) no effect is made and the
// scene goes on without them. The node's "Sprites" children place animated
// sprites: a sheet picture, its cell size and frame count, the play mode
// and frame rate, and a looping colour pulse. Its "Globes" children place
// textured spheres whose texture scrolls eastward; the scene gives their
// shells its sun (LightGlobes). Fountains bounce on the scene's ground and
// tracers lay their trails on it once the scene connects them
// (ConnectToWorld).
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
class TXMaterialLibraryInterface;
class TXPFXCollection;
class TXPFXSourceLibrary;
class TXGameObject;
class TKRTMaterialLibrary;
class TKRTParserStruct;
class TXRender;
}  // namespace engine

namespace engine::samplegame {

class TSampleEffects {
 public:
  TSampleEffects();
  ~TSampleEffects();
  TSampleEffects(const TSampleEffects&) = delete;
  TSampleEffects& operator=(const TSampleEffects&) = delete;

  // The project's collection and templates (not owned), before Load;
  // without them Load makes its own.
  void UseLibraries(TXPFXCollection* collection, TXPFXSourceLibrary* library);
  // False, with the reason in error, for missing files, a template the
  // library lacks or an effect that cannot be made while effects are on.
  bool Load(const TKRTParserStruct& node, TXRender& render, std::string& error);
  // The collection and library the effects come from (valid after Load).
  TXPFXCollection* Collection() const { return collection_; }
  TXPFXSourceLibrary* Library() const { return library_; }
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
  // The node's "ObjectEffects": each child an effect of its template on
  // every game object its "Objects" list names by index and, with
  // "OnSolid", on the solid (with a "Corner", on a hidden dummy cube there
  // that turns with it). False, with the reason in error, for an index
  // outside objects or an effect that cannot be made.
  bool PlaceObjectEffects(const TKRTParserStruct& node, const std::vector<TXGameObject*>& objects,
                          TKRTBaseSceneObject* solid, std::string& error);
  // The effects PlaceObjectEffects made, in order (owned by their objects).
  const std::vector<TXPFXEffect*>& ObjectEffects() const { return objectEffects_; }

 private:
  bool LoadSprites(const TKRTParserStruct& node, TXRender& render, std::string& error);
  bool LoadGlobes(const TKRTParserStruct& node, TXRender& render, std::string& error);
  bool LoadOwnLibraries(const TKRTParserStruct& node, TXRender& render, std::string& error);
  // The effect of the placement's "Template" under its "Key" on owner;
  // nullptr while effects are off. False, with the reason in error, when it
  // cannot be made.
  bool MakeEffect(const TKRTParserStruct& item, TKRTBaseSceneObject& owner, TXPFXEffect*& effect, std::string& error);
  // Without the project's (the material holder before the collection,
  // which points at it, and the collection before the library).
  std::unique_ptr<TXMaterialLibraryInterface> ownMaterials_;
  std::unique_ptr<TXPFXCollection> ownCollection_;
  std::unique_ptr<TXPFXSourceLibrary> ownLibrary_;
  TXPFXCollection* collection_ = nullptr;               // the project's or ownCollection_
  TXPFXSourceLibrary* library_ = nullptr;               // the project's or ownLibrary_
  std::vector<TKRTBaseSceneObject*> carriers_;          // owned by the scene
  std::unique_ptr<TKRTMaterialLibrary> sheets_;         // the sprites' sheets
  std::vector<TKRTAnimatedSprite*> sprites_;            // owned by the scene
  std::unique_ptr<TKRTMaterialLibrary> globeTextures_;  // the globes' pictures
  std::vector<TKRTSphere*> globes_;                     // owned by the scene
  std::vector<TKRTBThorFX*> bolts_;                     // owned by their objects' effects
  std::vector<TXPFXEffect*> objectEffects_;             // owned by their objects' effects
};

}  // namespace engine::samplegame
