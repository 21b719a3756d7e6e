/*
 * Builds a scene's effects, animated sprites and textured globes from a parsed settings node. Load
 * comes first: it settles which collection and template library to use, then makes sprites, globes
 * and carrier effects as children of the render tree. ConnectToWorld and PlaceObjectEffects then
 * need those libraries and the list of placed game objects. Effects on carriers, globes, game
 * objects and the solid all go through MakeEffect, which treats a disabled collection as success
 * without an effect. The scene objects are held here as plain pointers, while the texture
 * libraries they draw from belong to this class.
 */
#include "samplegame/sampleeffects.h"

#include <algorithm>
#include <cmath>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/materialinterface.h"
#include "effects/animated/animatedsprite.h"
#include "effects/atmosphere/atmospherefx.h"
#include "effects/collection/pfxcollection.h"
#include "effects/collection/pfxlibrary.h"
#include "effects/fire/fire.h"
#include "effects/fountain/fountain.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/perlin.h"
#include "effects/particles/source.h"
#include "effects/shapes/sphere.h"
#include "effects/spritefx/animatedspritefx.h"
#include "effects/spritefx/spritefx.h"
#include "effects/tracer/tracer.h"
#include "effects/trail/trailfx.h"
#include "environment/rendertree.h"
#include "objects/gameobject.h"
#include "platform/paths.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/scene.h"

namespace engine::samplegame {

namespace {

// More effects than this in the sample is a damaged file.
constexpr int kMaxSampleEffects = 32;

// A globe whose picture scrolls eastward: its library material's texture
// offset moves by ScrollSpeed texture widths a second.
class TSampleGlobe : public TKRTSphere {
 public:
  ENGINE_SCENE_OBJECT(TSampleGlobe)
  explicit TSampleGlobe(TComponent* owner = nullptr) : TKRTSphere(owner) {}
  // The offset is wrapped after each step so that it does not grow without end and lose float
  // precision. With an offset of 0.02 and a step of 0.05 the difference is -0.03, whose floor is
  // -1, so the new offset is 0.97. A negative speed scrolls the other way through the same
  // arithmetic.
  void ProgressFrame(const TKRTProgressTimes& times) override {
    TKRTSphere::ProgressFrame(times);
    if (!Picture || ScrollSpeed == 0) return;
    const float x = Picture->TextureOffset.X() - float(ScrollSpeed * times.DeltaTime);
    Picture->TextureOffset.SetX(x - std::floor(x));
    NotifyChange(this);
  }
  TKRTLibMaterial* Picture = nullptr;  // the globe library's; not owned
  double ScrollSpeed = 0;
};

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the classes
// its unique_ptr members hold, and deleting those needs the complete types.
TSampleEffects::TSampleEffects() = default;
TSampleEffects::~TSampleEffects() = default;

// Both pointers are needed together. If either is null, Load builds its own pair and replaces
// both.
void TSampleEffects::UseLibraries(TXPFXCollection* collection, TXPFXSourceLibrary* library) {
  collection_ = collection;
  library_ = library;
}

// Builds the chain from the bottom up: materials, then the collection that uses them, then the
// library that uses the collection. The working pointers collection_ and library_ are set only at
// the end, so after a failure they still hold what they held before.
bool TSampleEffects::LoadOwnLibraries(const TKRTParserStruct& node, TXRender& render, std::string& error) {
  ownMaterials_ = std::make_unique<TXMaterialLibraryInterface>();
  const std::string materials = DataTreeFileName(node.ReadString("Materials", ""), "The scene file");
  if (materials.empty() || !FileStreamExists(materials)) {
    error = "Cannot read the effect materials " + platform::SlashPath(node.ReadString("Materials", ""));
    return false;
  }
  ownMaterials_->SetFileNameMaterialLibrary(materials);
  ownCollection_ = std::make_unique<TXPFXCollection>();
  ownCollection_->SetMaterialInterface(ownMaterials_.get());
  const TXRenderTree& tree = render.RenderTree();
  // Renderers, cadencer and the enabled state are set before the managers are loaded, so the
  // collection already has them when its managers come in.
  ownCollection_->SetRenderers({tree.PerlinFXRenderer(), tree.FireFXRenderer(), tree.TracerFXRenderer(),
                                tree.ThorFXRenderer(), tree.FountainFXRenderer(), tree.TrailFXRenderer(),
                                tree.AtmosphereFXRenderer(), tree.SpriteFXRenderer(), tree.AnimatedSpriteFXRenderer()});
  ownCollection_->SetCadencer(render.Scene().Cadencer());
  ownCollection_->SetEnabled(true);
  const std::string managers = DataTreeFileName(node.ReadString("Collection", ""), "The scene file");
  if (!managers.empty()) ownCollection_->LoadFromFile(managers);
  // The count is the test for failure. An empty path, a file that yields nothing and a file
  // without managers all end here with the same message.
  if (ownCollection_->Count() == 0) {
    error = "Cannot read the effect managers " + platform::SlashPath(node.ReadString("Collection", ""));
    return false;
  }
  ownLibrary_ = std::make_unique<TXPFXSourceLibrary>();
  ownLibrary_->SetPFXCollection(ownCollection_.get());
  const std::string templates = DataTreeFileName(node.ReadString("Templates", ""), "The scene file");
  if (!templates.empty()) ownLibrary_->LoadFromFile(templates);
  // As with the managers, an empty library stands for every way the templates can fail to load.
  if (ownLibrary_->Count() == 0) {
    error = "Cannot read the effect templates " + platform::SlashPath(node.ReadString("Templates", ""));
    return false;
  }
  collection_ = ownCollection_.get();
  library_ = ownLibrary_.get();
  return true;
}

// Needs collection_ and library_ to be set, as both are used without a test. A true result does
// not promise an effect: callers must expect nullptr in effect while the collection is disabled.
// An unknown template name is an error even then, since it is looked up before the enabled state
// matters.
bool TSampleEffects::MakeEffect(const TKRTParserStruct& item, TKRTBaseSceneObject& owner, TXPFXEffect*& effect,
                                std::string& error) {
  effect = nullptr;
  const std::string name = item.ReadString("Template", "");
  TXPFXLibSource* source = library_->FindBySourceName(name);
  if (!source) {
    error = "The scene file names an effect template the library lacks: " + name;
    return false;
  }
  const std::string key = item.ReadString("Key", name);
  // A tracer template only reaches a tracer that is there: its manager
  // makes it first.
  if (const TXPFXItem* pfx = source->PFXItem(); pfx && pfx->PFXType() == TXPFXType::pfxTracer)
    collection_->GetOrCreateEffect(&owner, pfx->Name(), key);
  // A null effect is an error only while the collection is enabled; a disabled one is expected to
  // make none.
  effect = library_->CreateEffect(&owner, name, key);
  if (effect || !collection_->Enabled()) return true;
  error = "The scene file places an effect that cannot be made: " + name;
  return false;
}

// The libraries must be settled before the globes are loaded, because a globe's atmosphere is made
// from a template. Loading stops at the first error, and what was made up to then stays in the
// render tree and in the lists. A node without "Effects" is still a success.
bool TSampleEffects::Load(const TKRTParserStruct& node, TXRender& render, std::string& error) {
  if (!collection_ || !library_) {
    if (!LoadOwnLibraries(node, render, error)) return false;
  }
  if (!LoadSprites(node, render, error)) return false;
  if (!LoadGlobes(node, render, error)) return false;
  const TKRTParserStruct* effects = node.FindPath("Effects");
  if (!effects) return true;
  // The count is checked before the first carrier is made: 32 children pass, 33 are refused with
  // nothing placed from this list.
  if (effects->ChildCount() > kMaxSampleEffects) {
    error = "The scene file places more than " + std::to_string(kMaxSampleEffects) + " effects";
    return false;
  }
  for (const TKRTParserStruct* item : effects->Children()) {
    // Carriers, sprites and globes are children of the render tree, drawn
    // with the world: the tree draws the GUI at its end, so an object after
    // it in the scene would draw over the GUI.
    auto* carrier = render.RenderTree().CreateChild<TKRTBaseSceneObject>();
    carrier->SetName(item->ReadString("Carrier", "Effect carrier"));
    TVector4f position;
    item->ReadVector("Position", {0, 0, 0, 1}, position, 3);
    carrier->SetPosition(position);
    carriers_.push_back(carrier);
    TXPFXEffect* effect = nullptr;
    if (!MakeEffect(*item, *carrier, effect, error)) return false;
    // A particle source may puff a burst as it starts.
    const int32_t burst = std::clamp(item->ReadInteger("Burst", 0), 0, 1000);
    if (auto* source = dynamic_cast<TKRTSourcePFXEffect*>(effect); source && burst > 0) {
      TKRTCadencer* clock = render.Scene().Cadencer();
      source->Burst(burst, clock ? clock->CurrentTime : 0);
    }
  }
  return true;
}

bool TSampleEffects::LoadSprites(const TKRTParserStruct& node, TXRender& render, std::string& error) {
  const TKRTParserStruct* sprites = node.FindPath("Sprites");
  if (!sprites) return true;
  if (sprites->ChildCount() > kMaxSampleEffects) {
    error = "The scene file places more than " + std::to_string(kMaxSampleEffects) + " sprites";
    return false;
  }
  // One material library serves all the sprites. They get a bare pointer to it, and it belongs to
  // this object, not to the scene.
  sheets_ = std::make_unique<TKRTMaterialLibrary>();
  for (const TKRTParserStruct* item : sprites->Children()) {
    const std::string sheet = DataTreeFileName(item->ReadString("Sheet", ""), "The scene file");
    if (sheet.empty() || !FileStreamExists(sheet)) {
      error = "Cannot read the sprite sheet " + platform::SlashPath(item->ReadString("Sheet", ""));
      return false;
    }
    // The name comes from the number of sprites finished so far, so each sheet gets its own:
    // Sheet0, Sheet1 and so on. It is also the sprite's name when the node gives none.
    const std::string name = "Sheet" + std::to_string(sprites_.size());
    sheets_->AddTextureMaterial(name, sheet, false);
    auto* sprite = render.RenderTree().CreateChild<TKRTAnimatedSprite>();
    sprite->SetName(item->ReadString("Name", name));
    TVector4f position;
    item->ReadVector("Position", {0, 0, 0, 1}, position, 3);
    sprite->SetPosition(position);
    sprite->SetMaterialLibrary(sheets_.get());
    TSpriteAnimation* animation = sprite->Animations().Add();
    animation->SetLibMaterialName(name);
    animation->SetFrameWidth(item->ReadInteger("FrameWidth", 64));
    animation->SetFrameHeight(item->ReadInteger("FrameHeight", 64));
    animation->StartFrame = 0;
    // EndFrame is the last frame shown, not a count: 8 frames run from 0 to 7. A count of 0 or
    // less is raised to 1 and gives the single frame 0.
    animation->EndFrame = std::clamp(item->ReadInteger("Frames", 1), 1, 4096) - 1;
    sprite->SetFrameRate(item->ReadSingle("FrameRate", 10));
    sprite->SetPixelRatio(item->ReadInteger("PixelRatio", 100));
    sprite->SetAnimationMode(EnumFromName(item->ReadString("Mode", ""), TSpriteAnimationMode::samLoop));
    sprite->SetAnimationIndex(0);
    // Each colour is its own default, so a colour the node leaves out keeps the value the sprite
    // was created with.
    item->ReadColor("StartColor", sprite->StartColor, sprite->StartColor);
    item->ReadColor("LifeColor", sprite->LifeColor, sprite->LifeColor);
    item->ReadColor("EndColor", sprite->EndColor, sprite->EndColor);
    sprite->StartTime = item->ReadSingle("StartTime", 0);
    sprite->LifeTime = item->ReadSingle("LifeTime", 0);
    sprite->EndTime = item->ReadSingle("EndTime", 0);
    sprite->TimeLoop = item->ReadBoolean("TimeLoop", false);
    sprite->TimeLoopBackward = item->ReadBoolean("TimeLoopBackward", false);
    // Unlike the two loop flags above, this one is on unless the node turns it off.
    sprite->NoZWrite = item->ReadBoolean("NoZWrite", true);
    sprites_.push_back(sprite);
  }
  return true;
}

bool TSampleEffects::LoadGlobes(const TKRTParserStruct& node, TXRender& render, std::string& error) {
  const TKRTParserStruct* globes = node.FindPath("Globes");
  if (!globes) return true;
  if (globes->ChildCount() > kMaxSampleEffects) {
    error = "The scene file places more than " + std::to_string(kMaxSampleEffects) + " globes";
    return false;
  }
  // Every globe gets a material of its own in this library. That matters because scrolling changes
  // the material's texture offset, so a shared one would be moved by every globe using it.
  globeTextures_ = std::make_unique<TKRTMaterialLibrary>();
  for (const TKRTParserStruct* item : globes->Children()) {
    const std::string picture = DataTreeFileName(item->ReadString("Texture", ""), "The scene file");
    if (picture.empty() || !FileStreamExists(picture)) {
      error = "Cannot read the globe picture " + platform::SlashPath(item->ReadString("Texture", ""));
      return false;
    }
    const std::string name = "Globe" + std::to_string(globes_.size());
    auto* globe = render.RenderTree().CreateChild<TSampleGlobe>();
    globe->SetName(item->ReadString("Name", name));
    globe->Picture = globeTextures_->AddTextureMaterial(name, picture, false);
    globe->Picture->Material().FrontProperties().Diffuse.SetColor({1, 1, 1, 1});
    globe->ScrollSpeed = item->ReadSingle("ScrollSpeed", 0);
    globe->Material().SetMaterialLibrary(globeTextures_.get());
    globe->Material().SetLibMaterialName(name);
    TVector4f position;
    item->ReadVector("Position", {0, 0, 0, 1}, position, 3);
    globe->SetPosition(position);
    globe->SetRadius(item->ReadSingle("Radius", 0.5f));
    // Three slices and two stacks are the least that still enclose a volume, and the upper bound
    // keeps a wrong number from producing a huge mesh.
    globe->SetSlices(std::clamp(item->ReadInteger("Slices", 24), 3, 256));
    globe->SetStacks(std::clamp(item->ReadInteger("Stacks", 16), 2, 256));
    globes_.push_back(globe);
    // The shell is made on the globe itself, not on a carrier, and its pointer is not kept:
    // LightGlobes finds it again through the globe.
    if (const TKRTParserStruct* shell = item->FindPath("Atmosphere")) {
      TXPFXEffect* effect = nullptr;
      if (!MakeEffect(*shell, *globe, effect, error)) return false;
    }
  }
  return true;
}

// Call it after Load, since it uses the carriers and the collection that Load settled. An empty
// ground function is allowed: fountains and tracers are then left as they are, and the bolts are
// still made. The entries of objects must not be null where a bolt starts.
bool TSampleEffects::ConnectToWorld(const TKRTParserStruct& node, const std::vector<TXGameObject*>& objects,
                                    TGroundHeight ground, std::string& error) {
  for (TKRTBaseSceneObject* carrier : carriers_) {
    if (auto* fountain = FindFXOn<TKRTBFountainFX>(*carrier, "")) {
      if (!ground) continue;
      // The function is captured by copy because the callback runs long after this call's
      // parameter is gone. Whatever it refers to must live as long as the fountain uses it.
      fountain->OnCalcFloor = [ground](TKRTBFountainFX&, const TXFountainParticle& p, float& y) {
        y = ground(p.Position.x, p.Position.z);
      };
    }
  }
  // Tracers lay their trails on the ground where a manager asks for it.
  if (ground)
    for (int32_t i = 0; i < collection_->Count(); ++i)
      if (auto* tracers = dynamic_cast<TXTracerFXManager*>(collection_->GetItem(i)->Manager()))
        tracers->RayCastFunction = [ground](float x, float z, float& y) { y = ground(x, z); };
  const TKRTParserStruct* bolts = node.FindPath("Bolts");
  if (!bolts) return true;
  if (bolts->ChildCount() > kMaxSampleEffects) {
    error = "The scene file places more than " + std::to_string(kMaxSampleEffects) + " bolts";
    return false;
  }
  for (const TKRTParserStruct* item : bolts->Children()) {
    const int32_t from = item->ReadInteger("From", -1), to = item->ReadInteger("To", -1);
    // A missing "From" or "To" reads as -1 and fails here, as does an index past the end: with
    // three objects, 0 to 2 pass and 3 is refused.
    if (from < 0 || to < 0 || size_t(from) >= objects.size() || size_t(to) >= objects.size()) {
      error = "The scene file joins game objects it does not place by a bolt";
      return false;
    }
    TXPFXEffect* effect = nullptr;
    if (!MakeEffect(*item, *objects[size_t(from)], effect, error)) return false;
    auto* bolt = dynamic_cast<TKRTBThorFX*>(effect);
    // No bolt comes out while effects are off or when the template makes another kind of effect.
    // Neither counts as an error, and the item is not listed in bolts_.
    if (!bolt) continue;
    bolt->SetTargetObject(objects[size_t(to)]);
    bolts_.push_back(bolt);
  }
  return true;
}

// For each item the owners are gathered first and the effects made afterwards, so a bad index
// stops the item before any of its own effects exists. Items handled earlier keep theirs. Like
// ConnectToWorld, it relies on the libraries Load settled.
bool TSampleEffects::PlaceObjectEffects(const TKRTParserStruct& node, const std::vector<TXGameObject*>& objects,
                                        TKRTBaseSceneObject* solid, std::string& error) {
  const TKRTParserStruct* placed = node.FindPath("ObjectEffects");
  if (!placed) return true;
  if (placed->ChildCount() > kMaxSampleEffects) {
    error = "The scene file places more than " + std::to_string(kMaxSampleEffects) + " effects on objects";
    return false;
  }
  for (const TKRTParserStruct* item : placed->Children()) {
    std::vector<TKRTBaseSceneObject*> owners;
    if (const TKRTParserStruct* list = item->FindPath("Objects")) {
      if (list->ChildCount() > kMaxSampleEffects) {
        error = "The scene file places an effect on more than " + std::to_string(kMaxSampleEffects) + " objects";
        return false;
      }
      for (const TKRTParserStruct* entry : list->Children()) {
        const int32_t index = entry->GetValueAsInteger();
        if (index < 0 || size_t(index) >= objects.size()) {
          error = "The scene file places an effect on a game object it does not place";
          return false;
        }
        owners.push_back(objects[size_t(index)]);
      }
    }
    // Without a solid this part is skipped silently, and the item still reaches the objects it
    // lists.
    if (item->ReadBoolean("OnSolid", false) && solid) {
      // With a "Corner" the effect rides on a hidden dummy cube at that
      // place in the solid's frame, so it turns with the solid.
      if (item->HasPath("Corner")) {
        TVector4f corner;
        item->ReadVector("Corner", {0, 0, 0, 1}, corner, 3);
        auto* carrier = solid->CreateChild<TKRTDummyCube>();
        carrier->SetName(item->ReadString("Carrier", "Corner carrier"));
        carrier->SetVisibleAtRunTime(false);
        carrier->SetPosition(corner);
        owners.push_back(carrier);
      } else {
        owners.push_back(solid);
      }
    }
    for (TKRTBaseSceneObject* owner : owners) {
      TXPFXEffect* effect = nullptr;
      if (!MakeEffect(*item, *owner, effect, error)) return false;
      // Only real effects are listed, so while the collection is disabled the list does not grow
      // and holds no null entries.
      if (effect) objectEffects_.push_back(effect);
    }
  }
  return true;
}

// Reaches only globes that are already loaded, so it must follow Load. Globes without an
// atmosphere are passed over.
void TSampleEffects::LightGlobes(TKRTBaseSceneObject* sun) {
  for (TKRTSphere* globe : globes_)
    if (auto* shell = FindFXOn<TKRTBAtmosphereFX>(*globe, "")) shell->Atmosphere().SetSun(sun);
}

// Gives nullptr as well when no collection has been set yet, so it may be called before Load.
TXPFXManager* TSampleEffects::FindManager(std::string_view name) const {
  const TXPFXItem* item = collection_ ? collection_->FindByName(name) : nullptr;
  return item ? item->Manager() : nullptr;
}

}  // namespace engine::samplegame
