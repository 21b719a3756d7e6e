// A map's water fields: flat rectangles of water that the map places on
// its own, apart from the terrain's water cells (a pond, a moat or a lake
// at a chosen height). Each field is a scene object under the space
// partition, drawn in the partition's water pass with the map's current
// water type; the list keeps them in order, finds them by name and stores
// them in the map section.
//
// Sections: TXWaterField | TXWaterFields
//
// Ownership: a field is a scene child of the space partition, which frees
// it with its children; the list only points at its fields (a field that
// goes takes itself out of the list) and frees them in Delete, Clear and
// its destructor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/tree/sceneobject.h"
#include "terrain/space/spacepartition.h"

namespace engine {

class TStream;
class TXWaterFields;
class TXWaterManager;

// ---------------------------------------------------------------------------
// TXWaterField

// Its box follows the water manager's current offset, which changes for
// every field at once without telling them.
class TXWaterField : public TKRTBaseSceneObject, public IXUnannouncedExtents {
 public:
  ENGINE_SCENE_OBJECT(TXWaterField)
  // 1 x 1 at the origin, OffsetY 0, named "WaterField-1" until its list
  // numbers it.
  explicit TXWaterField(TComponent* owner = nullptr);
  // Out of its list first.
  ~TXWaterField() override;

  std::string Name;
  float Height = 1;   // extent along z
  float Width = 1;    // extent along x
  float OffsetY = 0;  // the water's height above the field's position

  TXWaterFields* WaterFields = nullptr;  // the owning list; not owned
  // The list's water manager; nullptr without a list.
  TXWaterManager* WaterManager() const;

  // Width := |x1 - x2|, Height := |z1 - z2|, the centre between the
  // corners; y and OffsetY stay.
  void SetRect(float x1, float z1, float x2, float z2);
  // The water surface: the current water type's level offset (0.5 without
  // a type or a manager) + position y + OffsetY.
  float Level() const;

  // Symmetric about the origin: half extents |Width / 2|, |level offset +
  // OffsetY| (|OffsetY| without a manager), |Height / 2|.
  void GetBoundingBox(TAxisBox& box) override;
  // The two triangles of the field inside the triangle batch the water
  // pass has opened; nothing in passes without colour or without a
  // manager.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
};

// ---------------------------------------------------------------------------
// TXWaterFields

class TXWaterFields : public TObject {
 public:
  ENGINE_CLASS(TXWaterFields)
  TXWaterFields() = default;
  // Clear.
  ~TXWaterFields() override;
  TXWaterFields(const TXWaterFields&) = delete;
  TXWaterFields& operator=(const TXWaterFields&) = delete;

  // Where fields are placed: the space partition (not owned); and the
  // water manager that draws them (not owned).
  TKRTBaseSceneObject* ParentSceneObject = nullptr;
  TXWaterManager* WaterManager = nullptr;

  int32_t Count() const { return int32_t(fields_.size()); }
  int32_t GetFieldCount() const { return Count(); }
  // nullptr out of range.
  TXWaterField* GetFieldAt(int32_t index) const;
  int32_t IndexOf(const TXWaterField* field) const;
  // A new field under the parent, filed into the water pool of the water
  // manager and appended; named "WaterField" + its index in the list.
  // nullptr without a parent.
  TXWaterField* Add();
  // Nothing out of range.
  void Delete(int32_t index);
  // Every field freed, the last first.
  void Clear();
  // The first field of that name, ASCII case ignored; -1 when none.
  int32_t IndexOfName(std::string_view name) const;

  // The map-section part: int32 count, then per field its name (string),
  // Height, Width, OffsetY, position x and position z (float32 each).
  void WriteToStream(TStream& stream) const;
  // Clears, then reads the fields (named as stored, y 0). A count larger
  // than the bytes left can hold raises EReadError before anything is
  // cleared; without a parent nothing is read after the count.
  void ReadFromStream(TStream& stream);
  // The smallest field record in bytes.
  static constexpr int32_t MinRecordSize = 24;

 private:
  friend class TXWaterField;
  // The field goes: out of the list.
  void Forget(TXWaterField* field);
  std::vector<TXWaterField*> fields_;  // scene children of the parent
};

// Registers "TXWaterField" with the scene-object classes.
void RegisterWaterFieldClass();

}  // namespace engine
