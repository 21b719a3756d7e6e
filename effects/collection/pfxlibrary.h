// Named effect templates: each names a manager of the effect collection and
// carries one preset effect of every family. Making an effect from a
// template gets or makes, on a scene object under a key, the effect of the
// family its manager belongs to, binds the manager and copies the preset's
// settings in, so scripts and object classes make ready-set effects in one
// call.
//
// Sections:
//   TXPFXLibSource      one template with its nine presets (owned)
//   TXPFXSourceLibrary  the templates, found by name
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "effects/core/fxfamily.h"
#include "project/roles/projectobjects.h"

namespace engine {

class TKRTBAnimatedSpriteFX;
class TKRTBAtmosphereFX;
class TKRTBFireFX;
class TKRTBFountainFX;
class TKRTBSpriteFX;
class TKRTBThorFX;
class TKRTBTrailFX;
class TKRTParserStruct;
class TKRTSourcePFXEffect;
class TStream;
class TXPFXCollection;
class TXPFXItem;
class TXPFXSourceLibrary;
class TXTracerFX;

// ---------------------------------------------------------------------------
// TXPFXLibSource

class TXPFXLibSource : public TPersistent {
 public:
  ENGINE_CLASS(TXPFXLibSource)
  // Made by the library's Add with the count after adding: ID count, name
  // "LibSourceName%d". The lightning and fountain presets take the hooks
  // of the library's collection of this moment.
  TXPFXLibSource(TXPFXSourceLibrary& library, int32_t count);
  ~TXPFXLibSource() override;
  TXPFXLibSource(const TXPFXLibSource&) = delete;
  TXPFXLibSource& operator=(const TXPFXLibSource&) = delete;

  TXPFXSourceLibrary& Library() const { return library_; }
  int32_t LibSourceID = 0;
  const std::string& LibSourceName() const { return libSourceName_; }
  // Names the nine presets too.
  void SetLibSourceName(const std::string& value);
  // The name of the collection's item (manager) the template uses.
  std::string LibManagerName;
  // That item's index in the collection, -1 when there is none; setting
  // takes the name of the item at the index (empty outside the range).
  int32_t LibManagerIndex() const;
  void SetLibManagerIndex(int32_t index);
  // The item itself; nullptr when there is none. Setting takes its name.
  TXPFXItem* PFXItem() const;
  void SetPFXItem(const TXPFXItem* item);

  // The presets (owned, without owner: they never bind by name).
  TKRTSourcePFXEffect& SourceData() const { return *source_; }
  TKRTBFireFX& FireData() const { return *fire_; }
  TXTracerFX& TracerData() const { return *tracer_; }
  TKRTBThorFX& ThorData() const { return *thor_; }
  TKRTBFountainFX& FountainData() const { return *fountain_; }
  TKRTBTrailFX& TrailData() const { return *trail_; }
  TKRTBAtmosphereFX& AtmosphereData() const { return *atmosphere_; }
  TKRTBSpriteFX& SpriteData() const { return *sprite_; }
  TKRTBAnimatedSpriteFX& AnimatedSpriteData() const { return *animated_; }

  // From another template: the particle, lightning, fountain, trail,
  // atmosphere, sprite and animated-sprite presets' settings, then the
  // manager name, the ID and the name.
  void Assign(const TPersistent* source) override;
  // One section of the library file: the particle preset from the child
  // "source" (else from the section itself), the other presets from their
  // children ("fire", "tracer", "thor", "fountain", "trail", "atmosphere",
  // "sprite", "animatedsprite"), then "LibManagerName", "LibSourceID" (0)
  // and "LibSourceName" (empty). Answers False.
  bool LoadFromParserStruct(const TKRTParserStruct* node);

  // The family's effect under key on the object (a tracer template only
  // finds one; the others make it when missing) with the template applied;
  // nullptr without a manager of a family.
  TXPFXEffect* CreateEffectOn(TKRTBaseSceneObject& object, std::string_view key);
  // Binds the effect to the template's manager and copies the preset in,
  // when the effect is of the manager's family (fire: binding only;
  // tracer: the manager attaches it, also away from another one).
  void ApplyTemplate(TXPFXEffect* effect);

 private:
  TXPFXCollection* Collection() const;

  TXPFXSourceLibrary& library_;
  std::string libSourceName_;
  std::unique_ptr<TKRTSourcePFXEffect> source_;      // owned
  std::unique_ptr<TKRTBFireFX> fire_;                // owned
  std::unique_ptr<TXTracerFX> tracer_;               // owned
  std::unique_ptr<TKRTBThorFX> thor_;                // owned
  std::unique_ptr<TKRTBFountainFX> fountain_;        // owned
  std::unique_ptr<TKRTBTrailFX> trail_;              // owned
  std::unique_ptr<TKRTBAtmosphereFX> atmosphere_;    // owned
  std::unique_ptr<TKRTBSpriteFX> sprite_;            // owned
  std::unique_ptr<TKRTBAnimatedSpriteFX> animated_;  // owned
};

// ---------------------------------------------------------------------------
// TXPFXSourceLibrary

class TXPFXSourceLibrary : public IXPFXSourceLibrary {
 public:
  ENGINE_CLASS(TXPFXSourceLibrary)
  TXPFXSourceLibrary();
  ~TXPFXSourceLibrary() override;

  // The effect collection whose managers the templates name (not owned;
  // forgotten when it is freed).
  TXPFXCollection* PFXCollection() const { return collection_; }
  // A collection of another class counts as none.
  void SetPFXCollection(IXPFXCollection* collection) override;

  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr outside the range.
  TXPFXLibSource* GetItem(int32_t index) const;
  TXPFXLibSource* Add();
  void Clear() override;
  // The first template of that name, ASCII case ignored; nullptr when none.
  TXPFXLibSource* FindBySourceName(std::string_view name) const;
  // nullptr without object, without an enabled collection or for an
  // unknown template; else the template's CreateEffectOn.
  TXPFXEffect* CreateEffect(TKRTBaseSceneObject* object, std::string_view sourceName, std::string_view key);

  // Nothing when the file is missing.
  void LoadFromFile(const std::string& fileName) override;
  // Clears, then one template per section of the tree document.
  void LoadFromStream(TStream* stream);
  // The templates; from another library also its collection.
  void Assign(const TPersistent* source) override;

  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::vector<std::unique_ptr<TXPFXLibSource>> items_;  // owned
  TXPFXCollection* collection_ = nullptr;               // not owned; free-notified
};

}  // namespace engine
