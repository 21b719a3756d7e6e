// The minimap marker: shows its owner as a marker on the project's
// minimap (the GUI root's) and keeps the marker's position and direction
// in step with the owner every Interval ms of game time. The marker's look
// is a named template of the minimap's marker templates. The marker lives
// in the minimap's list; the behaviour remembers its index there and finds
// it again by searching when markers of others have shifted the list.
#pragma once

#include <cstdint>
#include <string>

#include "base/maths/vectortypes.h"
#include "behaviours/core/behaviourlinks.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"

namespace engine {

class TXMiniMap;
class TXPrimitive;

class TXMiniMapPrimitiveBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXMiniMapPrimitiveBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXMiniMapPrimitiveBehaviour)
  explicit TXMiniMapPrimitiveBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}
  // The marker goes with the behaviour.
  ~TXMiniMapPrimitiveBehaviour() override;

  bool Enabled = false;     // set by getting or creating a marker
  bool AutoDestroy = true;  // kept, stored and copied; nothing acts on it
  int32_t Interval = 250;   // ms of game time between updates
  bool UpdateDirection = true;
  bool UseCustomDir = false;
  TVec3f CustomDir{1, 0, 0};  // x and z used
  TXIntervalTimer Timer;

  int32_t TemplateIndex() const { return templateIndex_; }
  int32_t PrimitiveIndex() const { return primitiveIndex_; }
  // The running project's minimap; nullptr.
  static TXMiniMap* MiniMap();

  // nullptr while PrimitiveIndex is -1; else the marker there when it
  // stands for the owner, or the first that does (the index follows).
  TXPrimitive* FindMarker();
  // Removes and frees the owner's marker; PrimitiveIndex := -1.
  void ReleaseMarker();
  // The template of that index (inside the templates) for the behaviour
  // and its marker; SetTemplateName by name, letter case ignored.
  void SetTemplate(int32_t index);
  void SetTemplateName(std::string_view name);
  // The template's name, empty while the template index names none.
  std::string TemplateName() const;
  // The marker found takes the named template; without one, a new marker
  // of that template is made for the owner (none for an unknown name),
  // which enables the behaviour.
  TXPrimitive* GetOrCreateMarker(const std::string& templateName);
  TXPrimitive* GetOrCreateMarkerForTemplate() { return GetOrCreateMarker(TemplateName()); }
  // Releases the marker, then takes marker index (when it exists) for the
  // owner; enables the behaviour.
  void SetPrimitiveIndex(int32_t index);

  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  ENGINE_PROPERTY_TABLE
  // "Name" sets the template, as "MMPrimitiveItemName" does: the item's
  // own name is not changed through it.

  // At its interval while Enabled: the marker takes the owner's position
  // and, with UpdateDirection, its direction (else CustomDir with
  // UseCustomDir).
  void ProgressFrame(const TKRTProgressTimes& times) override;

 private:
  // The object the marker was taken for: an object being freed no longer
  // answers as the behaviour's origin, yet its marker goes with it. Only
  // compared, never reached.
  const TKRTBaseSceneObject* MarkedOwner() const;
  const TKRTBaseSceneObject* markedOwner_ = nullptr;
  int32_t templateIndex_ = -1;
  int32_t primitiveIndex_ = -1;
};

}  // namespace engine
