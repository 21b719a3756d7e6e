// The ground decal: a textured rectangle laid onto the terrain (a road, a
// river strip, a scorch mark, a selection ring, a building's footprint).
// It is not a flat quad but a small grid draped over the height field at
// whole-unit spacing and lifted a little above the ground, its texture
// placed by an offset, a roll and a scale. A decal names a library material
// for each of the four seasons and takes the one of the current season.
//
// Decals live as children of the space partition, which draws them through
// its shader-LOD pools in the decal manager's distance bands; the manager
// (terrain/decals/decalmanager.h) makes, names and counts them and stores them in
// the map file; game objects own the decal under them.
//
// Sections:
//   TXDecalGrid   the draped grid of one build
//   TXDecal       settings, season material, geometry, drawing, record
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "objects/gameobjectsite.h"
#include "scene/tree/scenekinds.h"
#include "script/symbols/handles.h"
#include "terrain/space/spacepartition.h"

namespace engine {

class TStream;
class TXDecalManager;
class TXHeightField;

// ---------------------------------------------------------------------------
// TXDecalGrid

// The points of a draped grid, row by row (rows run along z, columns along
// x), each with its normal and texture coordinate.
struct TXDecalGrid {
  int32_t FirstColumn = 0, FirstRow = 0;  // world x and z of point 0
  int32_t Columns = 0, Rows = 0;
  std::vector<TVec3f> Points;
  std::vector<TVec3f> Normals;
  std::vector<TTexPoint> TexCoords;
  const TVec3f& Point(int32_t row, int32_t column) const { return Points[size_t(row * Columns + column)]; }
};

// ---------------------------------------------------------------------------
// TXDecal

class TXDecal : public TKRTCustomSceneObject, public IXDecalObject, public IXGameObjectDecal {
 public:
  ENGINE_SCENE_OBJECT(TXDecal)
  // The draped grid's largest side in points: larger than any map. A decal
  // that would need more, or whose size or place is not a finite number,
  // draws nothing (and says so once in the log).
  static constexpr int32_t MaxGridSide = 1024;
  // The bytes of the smallest record (every text empty).
  static constexpr int32_t MinRecordSize = 93;

  explicit TXDecal(TComponent* owner = nullptr);
  // Leaves its decal manager's list first, and its game object's link.
  ~TXDecal() override;

  // From another decal: sizes, scales, texture placement and switches,
  // ground centre, lift, material library and library material, season
  // names, height field, selection, name, position and decal manager.
  // Other sources go to the custom scene object's Assign.
  void Assign(const TPersistent* source) override;

  // --- Shape. Each setter rebuilds the draped grid at the next draw.
  float Width() const { return width_; }  // along x, before scaling
  void SetWidth(float value);
  float Height() const { return height_; }  // along z, before scaling
  void SetHeight(float value);
  float Epsilon() const { return epsilon_; }  // lift above the ground
  void SetEpsilon(float value);
  // X multiplies Width, Y multiplies Height (a 0 leaves it unscaled); Z is
  // not read.
  const TVec3f& DecalScale() const { return decalScale_; }
  void SetDecalScale(const TVec3f& value);
  // The height field to drape over (not owned); without it nothing is
  // drawn.
  TXHeightField* HeightField = nullptr;

  // --- Texture placement
  float TexRollAngle() const { return texRollAngle_; }  // degrees
  void SetTexRollAngle(float degrees);
  bool TexRotateEnable = false;
  bool TexScaleEnable = false;
  bool TexOffsetEnable = false;
  // False: the offset, then the roll about the texture's centre; True: the
  // roll, then the offset.
  bool TexOffsetByRotate = false;
  TVec3f TexOffset{0, 0, 0};  // x and y used
  TVec3f TexScale{1, 1, 0};   // x and y used; the third coordinate becomes 0
  // The texture matrix the geometry is drawn with (OpenGL's layout).
  TMat4f TextureMatrix() const;

  // --- Selection outline
  bool Selected = false;
  float SelectionOffset = 0.1f;  // margin around the rectangle
  TVector4f SelectionColor{1, 0, 0, 1};

  // --- Season materials
  std::string SummerLibMaterialName, AutumnLibMaterialName, WinterLibMaterialName, SpringLibMaterialName;
  // The current season's name when it is not empty, else the library
  // material in use; the season is the manager's (summer without one).
  std::string SeasonLibMaterialName() const;
  std::string SeasonMaterialName() const override { return SeasonLibMaterialName(); }
  // Takes the season's material and, inside a space partition, files the
  // decal into the render list of its manager's distance bands for it.
  void ApplySeasonMaterial();

  // --- Ownership
  // The id scripts and behaviours name the decal by (checked references
  // to it go through it).
  TScriptObjectId ScriptId{this};
  // The manager whose list holds the decal (not owned); nullptr when the
  // decal stands alone. The manager must outlive the decal or free it.
  TXDecalManager* DecalManager = nullptr;
  // The game object the decal belongs to (not owned): such decals are
  // stored with the object, not in the map's decal section. nullptr for
  // the map's own decals.
  TObject* Tag = nullptr;
  // Becomes the decal of the game object: it leaves the object it belonged
  // to first (so that it has one owner), the object's own decal (another
  // one) is freed, and the decal is placed under the object. Attaching an
  // object's own decal again changes nothing.
  void AttachTo(TXGameObject& object);
  // The object's link and Tag are cleared; the decal stays in the world.
  void Detach();
  // Becomes the decal of an object that has none yet (the one its class or
  // its record asks for): linked and tagged, leaving any object it was
  // under; where it lies is the caller's (FollowObject).
  void BindTo(TXGameObject& object);
  // The game object whose own decal this is; nullptr when none.
  TXGameObject* AttachedObject() const { return object_; }

  // --- As a game object's decal
  std::string GetName() const override { return Name; }
  void SetName(const std::string& name) override { Name = name; }
  void WriteToStream(TStream& stream) const override { WriteToStream(&stream); }
  void ReadFromStream(TStream& stream) override { ReadFromStream(&stream); }
  // Under the game object's place (x and z; the grid drapes itself).
  void FollowObject() override;
  // Through the manager when one lists it, else at once.
  void FreeDecal() override;

  // --- Geometry
  // Samples the grid over the height field: columns from floor(X - W/2) to
  // floor(X + W/2 + 1) and rows likewise along z, each point Epsilon above
  // the ground, and the ground centre. False, with an empty grid, without
  // a height field or for a size that cannot be draped.
  bool DrapeGrid(TXDecalGrid& grid);
  // Set by each geometry build: the middle grid point's ground under the
  // decal's position.
  const TVec3f& GroundCenter() const { return groundCenter_; }
  // Triangles of the last geometry build.
  int32_t TriangleCount() const { return triangleCount_; }

  // --- Scene-object slots
  bool HasBlending() const override { return false; }
  void GetHalfExtentsUnscaled(TVector4f& out) const override;
  // The draped grid as one triangle strip, in world coordinates under the
  // decal's own matrix. Nothing without a height field or in a shadow pass.
  void DrawGeometry(TRenderContextInfo& ctx) override;
  // The compiled grid (the render pool binds the material), then the
  // selection outline when Selected; nothing in a shadow pass.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // Moving a decal drapes it again.
  void MarkTransformationChanged() override;

  // --- Record: 93 bytes and the texts, little-endian. Position Y is not
  // stored. Reading takes the whole record before it changes anything,
  // then applies the season material. A nil stream does nothing.
  void WriteToStream(TStream* stream) const;
  void ReadFromStream(TStream* stream);

 private:
  void DrawSelection();

  float width_ = 4, height_ = 4;
  float texRollAngle_ = 0;
  float epsilon_ = 0.1f;
  TVec3f decalScale_{1, 1, 0};
  TVec3f groundCenter_{0, 0, 0};
  int32_t triangleCount_ = 0;
  bool refusalLogged_ = false;  // an undrapeable size was logged
  // The game object that has this decal as its own (AttachTo); not owned:
  // the object frees its decal before it goes.
  TXGameObject* object_ = nullptr;
};

}  // namespace engine
