/*
 * Builds the sample scene's effects from parsed scene nodes: effect managers, their textures,
 * sprites, globes, fixed emitters, bolts and effects that ride on game objects. Load comes first,
 * since the later steps work on the managers and carriers it makes; ConnectToWorld and
 * PlaceObjectEffects then need the list of game objects that the file's indices count into, and
 * LightGlobes the sun. Managers and material libraries are owned here, while scene objects are
 * made as children in the scene and held by bare pointers. A loading step stops at its first
 * error, fills error and returns false, leaving in place what it had already made.
 */
#include "app/sampleeffects.h"

#include <algorithm>
#include <cmath>

#include "base/fileio.h"
#include "base/tree.h"
#include "effects/animated/animatedsprite.h"
#include "effects/atmosphere/atmospherefx.h"
#include "effects/fire/fire.h"
#include "effects/fountain/fountain.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/perlin.h"
#include "effects/shapes/sphere.h"
#include "effects/spritefx/animatedspritefx.h"
#include "effects/spritefx/spritefx.h"
#include "effects/tracer/tracer.h"
#include "effects/trail/trailfx.h"
#include "environment/rendertree.h"
#include "objects/gameobject.h"
#include "platform/paths.h"
#include "render/materiallibrary.h"
#include "scene/dummycube.h"
#include "scene/scene.h"

namespace engine::app {

namespace {

// More managers or effects than this in the sample is a damaged file.
constexpr int kMaxSampleManagers = 32;
// Checked against each list on its own (textures, sprites, globes, effects, bolts, object effects
// and the objects of one such effect), so a scene may hold more than this in total.
constexpr int kMaxSampleEffects = 32;

// A new manager of the family, or nullptr for a family the sample does not
// make yet.
std::unique_ptr<TXPFXManager> NewManager(TXPFXType type) {
  // A family added here needs its case in RendererOf as well, or its manager is given a null
  // renderer. If it draws with library materials, it also needs a branch at the end of
  // LoadTextures.
  switch (type) {
    case TXPFXType::pfxFire:
      return std::make_unique<TKRTFireFXManager>();
    case TXPFXType::pfxAtmosphere:
      return std::make_unique<TKRTAtmosphereFXManager>();
    case TXPFXType::pfxFountain:
      return std::make_unique<TKRTFountainFXManager>();
    case TXPFXType::pfxThor:
      return std::make_unique<TKRTThorFXManager>();
    case TXPFXType::pfxSprite:
      return std::make_unique<TKRTSpriteFXManager>();
    case TXPFXType::pfxAnimatedSprite:
      return std::make_unique<TKRTAnimatedSpriteFXManager>();
    case TXPFXType::pfxTracer:
      return std::make_unique<TXTracerFXManager>();
    case TXPFXType::pfxTrail:
      return std::make_unique<TKRTTrailFXManager>();
    case TXPFXType::pfxPerlin: {
      // As the game's effect collection makes it: the file gives every stage.
      auto manager = std::make_unique<TKRTPerlinPFXManager>();
      manager->LifeColors().Clear();
      return manager;
    }
    default:
      return nullptr;
  }
}

// The effect of a class on owner, read from node. Tracers are made by
// their own type: their class is not among those made by name.
TKRTObjectEffect* NewObjectEffect(TKRTBaseSceneObject& owner, const std::string& className,
                                  const TKRTParserStruct* node) {
  // The result may be null or of a class that is no particle effect; the caller casts and checks
  // it.
  if (!SameText(className, TXTracerFX::StaticClassName())) return CreateEffectByName(owner, className, node);
  // The tracer is looked up on the owner before one is made, and then filled from the node either
  // way.
  TXTracerFX* tracer = GetOrCreateFXOn<TXTracerFX>(owner, node->ReadString("LibSourceName", ""));
  tracer->LoadFromParserStruct(node);
  return tracer;
}

// Null both for a family without a case and for a tree object that is not a TXPFXRenderer, as the
// cast of a null pointer is null too.
TXPFXRenderer* RendererOf(TXPFXType type, const TXRenderTree& tree) {
  TKRTBaseSceneObject* renderer = nullptr;
  switch (type) {
    case TXPFXType::pfxFire:
      renderer = tree.FireFXRenderer();
      break;
    case TXPFXType::pfxPerlin:
      renderer = tree.PerlinFXRenderer();
      break;
    case TXPFXType::pfxAtmosphere:
      renderer = tree.AtmosphereFXRenderer();
      break;
    case TXPFXType::pfxFountain:
      renderer = tree.FountainFXRenderer();
      break;
    case TXPFXType::pfxThor:
      renderer = tree.ThorFXRenderer();
      break;
    case TXPFXType::pfxSprite:
      renderer = tree.SpriteFXRenderer();
      break;
    case TXPFXType::pfxAnimatedSprite:
      renderer = tree.AnimatedSpriteFXRenderer();
      break;
    case TXPFXType::pfxTracer:
      renderer = tree.TracerFXRenderer();
      break;
    case TXPFXType::pfxTrail:
      renderer = tree.TrailFXRenderer();
      break;
    default:
      break;
  }
  return dynamic_cast<TXPFXRenderer*>(renderer);
}

// A globe whose picture scrolls eastward: its library material's texture
// offset moves by ScrollSpeed texture widths a second.
class TSampleGlobe : public TKRTSphere {
 public:
  ENGINE_SCENE_OBJECT(TSampleGlobe)
  explicit TSampleGlobe(TComponent* owner = nullptr) : TKRTSphere(owner) {}
  // The step is speed times frame time, so the globe scrolls equally fast at any frame rate.
  void ProgressFrame(const TKRTProgressTimes& times) override {
    TKRTSphere::ProgressFrame(times);
    if (!Picture || ScrollSpeed == 0) return;
    const float x = Picture->TextureOffset.X() - float(ScrollSpeed * times.DeltaTime);
    // Wraps the offset by whole texture widths, which look the same on a repeating picture, so it
    // does not grow until a float loses its fine steps. From 0.05 with speed 0.1 and one second, x
    // is -0.05, its floor is -1 and the new offset is 0.95.
    Picture->TextureOffset.SetX(x - std::floor(x));
    NotifyChange(this);
  }
  TKRTLibMaterial* Picture = nullptr;  // the globe library's; not owned
  double ScrollSpeed = 0;
};

}  // namespace

// The order matters: managers first, then the textures handed to them, then sprites, globes and
// placed effects. Globes and effects come after the managers because each effect made for them is
// refused unless it has found its manager.
bool TSampleEffects::Load(const TKRTParserStruct& node, TXRender& render, std::string& error) {
  // Made the current directory before any manager or effect is read. It is passed by address, so
  // this object has to stay where it is while the directory is in use.
  SetCurrentPFXManagerDirectory(&directory_);
  const std::string file = DataTreeFileName(node.ReadString("Managers", ""), "The scene file");
  TKRTParserEx managers;
  if (file.empty() || !FileStreamExists(file) || !managers.LoadFromFile(file)) {
    error = "Cannot read the effect managers " + platform::SlashPath(node.ReadString("Managers", ""));
    return false;
  }
  if (managers.SectionCount() > kMaxSampleManagers) {
    error = "The effect managers file holds more than " + std::to_string(kMaxSampleManagers) + " managers";
    return false;
  }
  for (const TKRTParserStruct* section : managers.Sections()) {
    const std::string typeName = section->ReadString("PFXType", "");
    const TXPFXType type = TextToPFXType(typeName);
    std::unique_ptr<TXPFXManager> manager = NewManager(type);
    // An unknown family fails the whole load, as effects naming the manager could not be bound
    // later.
    if (!manager) {
      error = "The effect managers file names a family the sample cannot make: " + typeName;
      return false;
    }
    manager->LoadFromParserStruct(section);
    // Set after the section is read, so the name the directory gets is the section's Name whatever
    // the loading left there.
    manager->ManagerName = section->ReadString("Name", "");
    manager->SetRenderer(RendererOf(type, render.RenderTree()));
    manager->SetCadencer(render.Scene().Cadencer());
    // The directory gets a bare pointer. Moving the unique_ptr on the next line hands over
    // ownership and leaves the manager at the same address.
    directory_.Add(manager.get());
    managers_.push_back(std::move(manager));
  }

  if (!LoadTextures(node, error)) return false;
  if (!LoadSprites(node, render, error)) return false;
  if (!LoadGlobes(node, render, error)) return false;
  const TKRTParserStruct* effects = node.FindPath("Effects");
  // A scene without placed effects is a valid one; the other lists are optional in the same way.
  if (!effects) return true;
  if (effects->ChildCount() > kMaxSampleEffects) {
    error = "The scene file places more than " + std::to_string(kMaxSampleEffects) + " effects";
    return false;
  }
  for (const TKRTParserStruct* item : effects->Children()) {
    // Each effect gets a plain scene object of its own to sit on. carriers_ remembers it so that
    // ConnectToWorld can find the fountains once the ground is known.
    auto* carrier = render.Scene().ObjectRoot().CreateChild<TKRTBaseSceneObject>();
    carrier->SetName(item->ReadString("Carrier", "Effect carrier"));
    TVector4f position;
    item->ReadVector("Position", {0, 0, 0, 1}, position, 3);
    carrier->SetPosition(position);
    carriers_.push_back(carrier);
    const std::string className = item->ReadString("ClassName", "");
    auto* effect = dynamic_cast<TXPFXEffect*>(CreateEffectByName(*carrier, className, item));
    // A null effect covers both a class that could not be made and one that is not a particle
    // effect. One without a manager is refused as well.
    if (!effect || !effect->Manager()) {
      error = "The scene file places an effect that cannot be made or bound: " + className;
      return false;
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
  // Made before the loop because each sprite is handed the library's bare pointer, while sheets_
  // keeps it alive.
  sheets_ = std::make_unique<TKRTMaterialLibrary>();
  for (const TKRTParserStruct* item : sprites->Children()) {
    const std::string sheet = DataTreeFileName(item->ReadString("Sheet", ""), "The scene file");
    if (sheet.empty() || !FileStreamExists(sheet)) {
      error = "Cannot read the sprite sheet " + platform::SlashPath(item->ReadString("Sheet", ""));
      return false;
    }
    // The count so far makes the name unique: Sheet0, Sheet1 and so on. Two sprites using one
    // picture file still get a material each, and the name also serves when the item gives none.
    const std::string name = "Sheet" + std::to_string(sprites_.size());
    sheets_->AddTextureMaterial(name, sheet, false);
    auto* sprite = render.Scene().ObjectRoot().CreateChild<TKRTAnimatedSprite>();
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
    // Frames is a count and EndFrame the last index: 12 frames play 0 to 11. A count of 0 or less
    // is taken as 1, giving frame 0 alone, and the highest index is 4095.
    animation->EndFrame = std::clamp(item->ReadInteger("Frames", 1), 1, 4096) - 1;
    sprite->SetFrameRate(item->ReadSingle("FrameRate", 10));
    sprite->SetPixelRatio(item->ReadInteger("PixelRatio", 100));
    sprite->SetAnimationMode(EnumFromName(item->ReadString("Mode", ""), TSpriteAnimationMode::samLoop));
    sprite->SetAnimationIndex(0);
    // Each colour is its own default, so one the file leaves out keeps the value the sprite was
    // made with.
    item->ReadColor("StartColor", sprite->StartColor, sprite->StartColor);
    item->ReadColor("LifeColor", sprite->LifeColor, sprite->LifeColor);
    item->ReadColor("EndColor", sprite->EndColor, sprite->EndColor);
    sprite->StartTime = item->ReadSingle("StartTime", 0);
    sprite->LifeTime = item->ReadSingle("LifeTime", 0);
    sprite->EndTime = item->ReadSingle("EndTime", 0);
    sprite->TimeLoop = item->ReadBoolean("TimeLoop", false);
    sprite->TimeLoopBackward = item->ReadBoolean("TimeLoopBackward", false);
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
  globeTextures_ = std::make_unique<TKRTMaterialLibrary>();
  for (const TKRTParserStruct* item : globes->Children()) {
    const std::string picture = DataTreeFileName(item->ReadString("Texture", ""), "The scene file");
    if (picture.empty() || !FileStreamExists(picture)) {
      error = "Cannot read the globe picture " + platform::SlashPath(item->ReadString("Texture", ""));
      return false;
    }
    const std::string name = "Globe" + std::to_string(globes_.size());
    auto* globe = render.Scene().ObjectRoot().CreateChild<TSampleGlobe>();
    globe->SetName(item->ReadString("Name", name));
    // The same material is drawn on the sphere, through the library and name set below, and
    // scrolled by ProgressFrame through this pointer. Each globe has its own material, so one
    // globe's scrolling does not move another's picture.
    globe->Picture = globeTextures_->AddTextureMaterial(name, picture, false);
    // A white diffuse colour lets the lit picture keep its own tint.
    globe->Picture->Material().FrontProperties().Diffuse.SetColor({1, 1, 1, 1});
    globe->ScrollSpeed = item->ReadSingle("ScrollSpeed", 0);
    globe->Material().SetMaterialLibrary(globeTextures_.get());
    globe->Material().SetLibMaterialName(name);
    TVector4f position;
    item->ReadVector("Position", {0, 0, 0, 1}, position, 3);
    globe->SetPosition(position);
    globe->SetRadius(item->ReadSingle("Radius", 0.5f));
    // Three slices and two stacks are the fewest that still enclose a volume; the upper bound
    // keeps a bad number in the file from asking for a huge mesh.
    globe->SetSlices(std::clamp(item->ReadInteger("Slices", 24), 3, 256));
    globe->SetStacks(std::clamp(item->ReadInteger("Stacks", 16), 2, 256));
    globes_.push_back(globe);
    // The shell is an effect on the globe itself and needs an atmosphere manager from the managers
    // file. The globe is already in globes_ by now, so LightGlobes finds the shell through it.
    if (const TKRTParserStruct* shell = item->FindPath("Atmosphere")) {
      auto* effect = dynamic_cast<TKRTBAtmosphereFX*>(CreateEffectByName(*globe, "TKRTBAtmosphereFX", shell));
      if (!effect || !effect->Manager()) {
        error = "The scene file gives a globe an atmosphere that cannot be made or bound";
        return false;
      }
    }
  }
  return true;
}

bool TSampleEffects::LoadTextures(const TKRTParserStruct& node, std::string& error) {
  // Made even when the scene names no textures, since the managers below are given this library in
  // either case.
  textures_ = std::make_unique<TKRTMaterialLibrary>();
  if (const TKRTParserStruct* textures = node.FindPath("Textures")) {
    if (textures->ChildCount() > kMaxSampleEffects) {
      error = "The scene file names more than " + std::to_string(kMaxSampleEffects) + " effect textures";
      return false;
    }
    for (const TKRTParserStruct* item : textures->Children()) {
      const std::string file = DataTreeFileName(item->ReadString("File", ""), "The scene file");
      if (file.empty() || !FileStreamExists(file)) {
        error = "Cannot read the effect texture " + platform::SlashPath(item->ReadString("File", ""));
        return false;
      }
      TKRTLibMaterial* material = textures_->AddTextureMaterial(item->ReadString("Name", ""), file, false);
      // Without a BlendingMode entry the material keeps the mode it was made with; that mode is
      // also the fallback handed to EnumFromName.
      if (material && item->HasPath("BlendingMode"))
        material->Material().SetBlendingMode(
            EnumFromName(item->ReadString("BlendingMode", ""), material->Material().BlendingMode()));
    }
  }
  // Runs over managers_, so the managers must be loaded by now. Five families take the library;
  // fire, Perlin, atmosphere and Thor managers match no branch and are passed by.
  for (const auto& manager : managers_) {
    if (auto* fountains = dynamic_cast<TKRTFountainFXManager*>(manager.get()))
      fountains->SetMaterialLibrary(textures_.get());
    else if (auto* sprites = dynamic_cast<TKRTSpriteFXManager*>(manager.get()))
      sprites->SetMaterialLibrary(textures_.get());
    else if (auto* animated = dynamic_cast<TKRTAnimatedSpriteFXManager*>(manager.get()))
      animated->SetMaterialLibrary(textures_.get());
    else if (auto* tracers = dynamic_cast<TXTracerFXManager*>(manager.get()))
      tracers->SetMaterialLibrary(textures_.get());
    else if (auto* trails = dynamic_cast<TKRTTrailFXManager*>(manager.get()))
      trails->SetMaterialLibrary(textures_.get());
  }
  return true;
}

// Needs a finished Load, as it walks carriers_ and managers_. An empty ground is allowed: the
// floor callbacks are then left as they are, and the bolts are still made.
bool TSampleEffects::ConnectToWorld(const TKRTParserStruct& node, const std::vector<TXGameObject*>& objects,
                                    TGroundHeight ground, std::string& error) {
  for (TKRTBaseSceneObject* carrier : carriers_) {
    if (auto* fountain = FindFXOn<TKRTBFountainFX>(*carrier, "")) {
      if (!ground) continue;
      // ground is captured by value because the callback is run after this call has returned. It
      // replaces y with the ground's height below the particle, so the floor follows the terrain.
      fountain->OnCalcFloor = [ground](TKRTBFountainFX&, const TXFountainParticle& p, float& y) {
        y = ground(p.Position.x, p.Position.z);
      };
    }
  }
  // Tracers lay their trails on the ground where a manager asks for it.
  if (ground)
    for (const auto& manager : managers_)
      if (auto* tracers = dynamic_cast<TXTracerFXManager*>(manager.get()))
        tracers->RayCastFunction = [ground](float x, float z, float& y) { y = ground(x, z); };
  const TKRTParserStruct* bolts = node.FindPath("Bolts");
  if (!bolts) return true;
  if (bolts->ChildCount() > kMaxSampleEffects) {
    error = "The scene file places more than " + std::to_string(kMaxSampleEffects) + " bolts";
    return false;
  }
  for (const TKRTParserStruct* item : bolts->Children()) {
    // A missing index reads as -1 and fails the check below. With three objects, 0 to 2 are
    // accepted.
    const int32_t from = item->ReadInteger("From", -1), to = item->ReadInteger("To", -1);
    if (from < 0 || to < 0 || size_t(from) >= objects.size() || size_t(to) >= objects.size()) {
      error = "The scene file joins game objects it does not place by a bolt";
      return false;
    }
    // The bolt is an effect on the From object, so it starts there, and the To object becomes its
    // target.
    auto* bolt = dynamic_cast<TKRTBThorFX*>(CreateEffectByName(*objects[size_t(from)], "TKRTBThorFX", item));
    if (!bolt || !bolt->Manager()) {
      error = "The scene file places a bolt that cannot be made or bound";
      return false;
    }
    bolt->SetTargetObject(objects[size_t(to)]);
    bolts_.push_back(bolt);
  }
  return true;
}

// Works in two steps for each item: first gathers the owners, from the object list, the solid or
// both, then makes one effect of the class on each. An item that ends up with no owner places
// nothing and is no error.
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
        // The entry's value is an index into objects. It is tested for a negative number before
        // the cast to size_t, which would turn -1 into a huge one.
        const int32_t index = entry->GetValueAsInteger();
        if (index < 0 || size_t(index) >= objects.size()) {
          error = "The scene file places an effect on a game object it does not place";
          return false;
        }
        owners.push_back(objects[size_t(index)]);
      }
    }
    // Without a solid the request is passed over quietly and the item's listed objects still get
    // their effects.
    if (item->ReadBoolean("OnSolid", false) && solid) {
      // With a "Corner" the effect rides on a hidden dummy cube at that
      // place in the solid's frame, so it turns with the solid.
      if (item->HasPath("Corner")) {
        TVector4f corner;
        item->ReadVector("Corner", {0, 0, 0, 1}, corner, 3);
        auto* carrier = solid->CreateChild<TKRTDummyCube>();
        carrier->SetName(item->ReadString("Carrier", "Corner carrier"));
        // Hides the cube while the game runs; it is there to give the effect a place.
        carrier->SetVisibleAtRunTime(false);
        carrier->SetPosition(corner);
        owners.push_back(carrier);
      } else {
        owners.push_back(solid);
      }
    }
    const std::string className = item->ReadString("ClassName", "");
    for (TKRTBaseSceneObject* owner : owners) {
      // Goes through NewObjectEffect, so tracers can be placed here too. Every owner's effect is
      // read from the same item and so starts with the same settings.
      auto* effect = dynamic_cast<TXPFXEffect*>(NewObjectEffect(*owner, className, item));
      if (!effect || !effect->Manager()) {
        error = "The scene file places an effect on an object that cannot be made or bound: " + className;
        return false;
      }
      objectEffects_.push_back(effect);
    }
  }
  return true;
}

void TSampleEffects::LightGlobes(TKRTBaseSceneObject* sun) {
  // Globes without an atmosphere have no shell to find and are skipped. Load must have made the
  // globes before this is called.
  for (TKRTSphere* globe : globes_)
    if (auto* shell = FindFXOn<TKRTBAtmosphereFX>(*globe, "")) shell->Atmosphere().SetSun(sun);
}

TXPFXManager* TSampleEffects::FindManager(std::string_view name) const {
  TXPFXManager* manager = nullptr;
  // The lookup reports the family as well, which is not needed here; an unknown name gives
  // nullptr.
  TXPFXType type;
  return directory_.FindPFXManager(name, manager, type) ? manager : nullptr;
}

}  // namespace engine::app
