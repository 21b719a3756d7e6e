// The ring of eight border patches that continues the landscape around the
// map to the horizon. Each patch is a light terrain patch; each has a
// height-field child that samples it at the coarser Step. The object keeps
// the patches sized and placed around the terrain, stitches their seams to
// one another and to the map's edge, flattens them onto the sampling step
// on request, repeats the terrain's brushes on them and stores them with
// the map. The horizon pass draws the ring: each patch wears a texture
// rendered from its tiles (borderpatchtexture.cpp) and is drawn through
// display lists, the side patches joined to the map's edge by transition
// strips (borderdrawing.cpp).
//
// Patches, by index (L: the -X side, R: +X, T: -Z, B: +Z, M: middle), with
// W = round(Width) and TW, TH the terrain's width and height in cells:
//   0 LT, 2 RT, 5 LB, 7 RB   corners, W x W cells
//   1 MT, 6 MB               along the -Z and +Z sides, W x TW
//   3 LM, 4 RM               along the -X and +X sides, TH x W
// In every patch vertex rows grow with world Z and vertex columns with
// world X; tile rows grow with -Z (the texture mapping follows that).
//
// Sections: patch indices and states, IXBorderTerrain, TXTerrainBorders (layout, seams and
// step normalisation, brushes, stream form, drawing, patch textures).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/context/gltypes.h"
#include "scene/tree/scenekinds.h"
#include "terrain/grid/terraindatalite.h"

namespace engine {

class TKRTFBOHandle;
class TKRTHeightField;
class TKRTListHandle;
class TKRTMaterial;
class TKRTTexture;
class TXHeightField;
class TXTerrainData;
class TXTerrainSet;
struct TXTerrainBrushParams;

enum TXBorderPatch : int32_t { bpLT, bpMT, bpRT, bpLM, bpRM, bpLB, bpMB, bpRB };
inline constexpr int32_t BorderPatchCount = 8;

// What of a patch must be made again before it is drawn: its geometry
// (display lists) or its texture.
inline constexpr uint8_t psGeometry = 1;
inline constexpr uint8_t psTexture = 2;

// The display lists of the ring, by slot: the corner patches have one, the
// side patches one for the patch and one for its transition strip.
enum TXBorderListSlot : int32_t {
  blLT,
  blMTPatch,
  blMTStrip,
  blRT,
  blLMPatch,
  blLMStrip,
  blRMPatch,
  blRMStrip,
  blLB,
  blMBPatch,
  blMBStrip,
  blRB
};
inline constexpr int32_t BorderListCount = 12;

// One corner of a transition strip's triangles, in the border object's
// space.
struct TXStripVertex {
  TVec3f Position, Normal;
  TTexPoint TexCoord;
};

// What the ring and the horizon read of the terrain they surround (the
// terrain object implements it).
class IXBorderTerrain {
 public:
  virtual ~IXBorderTerrain() = default;
  // The map's size in cells.
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual TXTerrainData* TerrainData() const = 0;
  virtual TXHeightField* HeightField() const = 0;
  virtual TXTerrainSet* TerrainSet() const = 0;
};

class TXTerrainBorders : public TKRTSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXTerrainBorders)
  // Limits on the ring, for values set in code, by scripts and read from
  // map streams: Width 0..MaxWidth, Step 1..MaxStep (finite; Step divides
  // in the step normalisation and the transition strips).
  static constexpr float MaxWidth = 4096;
  static constexpr float MaxStep = 1024;
  // Empty when the pair lies within the limits, else why not.
  static std::string CheckGeometry(float width, float step);

  // Never culled, drawn directly; the eight patches and their height
  // fields with their materials and frame buffers, every patch state set;
  // SetGeometry(128, 16).
  explicit TXTerrainBorders(TComponent* owner = nullptr);
  // The patches go first, then the display lists, the height-field
  // children, the materials and the frame buffers.
  ~TXTerrainBorders() override;

  // The terrain the ring surrounds (not owned); every operation that needs
  // it does nothing without it.
  IXBorderTerrain* Terrain = nullptr;
  bool DLEnabled = true;  // draw through display lists
  float PolygonOffsetX = 0.5f, PolygonOffsetY = 0.5f;
  std::array<uint8_t, BorderPatchCount> PatchState{};  // psGeometry | psTexture per patch
  bool SeamsValid = false;

  TXTerrainDataLite& Patch(int32_t index) const { return *patches_[size_t(index)]; }
  TKRTHeightField& PatchHF(int32_t index) const { return *heightFields_[size_t(index)]; }
  TXTerrainDataLite& LTData() const { return Patch(bpLT); }
  TXTerrainDataLite& MTData() const { return Patch(bpMT); }
  TXTerrainDataLite& RTData() const { return Patch(bpRT); }
  TXTerrainDataLite& LMData() const { return Patch(bpLM); }
  TXTerrainDataLite& RMData() const { return Patch(bpRM); }
  TXTerrainDataLite& LBData() const { return Patch(bpLB); }
  TXTerrainDataLite& MBData() const { return Patch(bpMB); }
  TXTerrainDataLite& RBData() const { return Patch(bpRB); }

  // --- Layout
  float Width() const { return width_; }
  float Step() const { return step_; }
  bool Enabled() const { return enabled_; }
  // Width and Step, ResizePatches, UpdateLayout. Values outside the limits
  // are refused with an error line (false) and change nothing.
  bool SetGeometry(float width, float step);
  // When it differs: Width, UpdateLayout, ResizePatches; refused as above.
  bool SetWidth(float width);
  // When it differs: Step, UpdateLayout; refused as above.
  bool SetStep(float step);
  // Nothing when unchanged. On: the ring as wide as the larger side of the
  // terrain (which it needs), visible. Off: SetGeometry(2 Step, Step),
  // invisible.
  void SetEnabled(bool value);
  // The state of a map without borders: Enabled off, SetGeometry(2 Step,
  // Step), invisible, whatever it was before.
  void Disable();
  // UpdateLayout, then ResizePatches.
  void Rebuild();
  // Each patch to its size (every tile type 0, every height 0), in the
  // order LT, RT, RB, LB, MT, MB, LM, RM.
  void ResizePatches();
  // Places each height field beside the map and sets its sampling ranges
  // and step; every patch's geometry is stale, the seams too.
  void UpdateLayout();

  // --- Heights
  // The height field's sample of patch p at local (x, y): the vertex at
  // row round(y - ymin), column round(Cols - (x - xmin)) (0 outside) and the
  // texture point (1 - row / Rows, col / Cols); height 0 and (0, 0) for a
  // patch without rows or columns.
  void PatchHeight(int32_t p, float x, float y, float& z, TTexPoint& texPoint) const;
  // Neighbouring patches share the vertices of their seams (each pair the
  // mean of the heights around it), and the vertices along the map's edge
  // take the terrain's edge heights.
  void StitchSeams();
  // NormalizePatch on every patch in index order.
  void NormalizeToStep();
  // Every vertex except the last row and column moves onto the coarse
  // triangle of round(Step) that the height field draws over it: the
  // vertices of the coarse grid stay, the others take the plane of their
  // coarse triangle (corners beyond the grid read 0).
  void NormalizePatch(TXTerrainDataLite& patch);

  // --- Brushes, at brush coordinates (x = world X, y = -world Z, in cells
  // from the map's centre), repeated on every patch in index order.
  void FillAllTiles(uint8_t type);
  // With reproduce, a tile brush (TileBrush >= 0) and no ramp: the brush's
  // Size, Round and tile type painted on every patch.
  void PaintBorders(const TXTerrainBrushParams& brush, bool reproduce, float x, float y);
  void RaiseBorders(int32_t x, int32_t y, bool round, uint8_t radius, float delta);
  void LowerBorders(int32_t x, int32_t y, bool round, uint8_t radius, float delta);
  void PlateauBorders(int32_t x, int32_t y, bool round, uint8_t radius, bool apply);
  void SmoothBorders(int32_t x, int32_t y, bool round, uint8_t radius);
  void RandomHeightBorders(int32_t x, int32_t y, bool round, uint8_t radius, float delta);

  // --- Stream form: float32 Width, float32 Step, the eight patches.
  void SaveToStream(TStream& stream) const;
  // Checks the whole block first (CheckStream); then Width and Step with
  // the layout, the eight patches, Enabled and Visible on. A bad block
  // raises EReadError and changes nothing.
  void LoadFromStream(TStream& stream);
  // Reads a border block and moves past it, raising EReadError where
  // LoadFromStream would refuse it.
  static void CheckStream(TStream& stream);

  // --- Drawing (borderdrawing.cpp), only inside the horizon pass: stale
  // textures and seams are brought up to date, the patches inside the
  // horizon's frustum are drawn through display lists (directly with
  // DLEnabled off), the side patches with their transition strips.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The same for every patch, without culling and without the light
  // shader: afterwards every texture, list and seam is current.
  void PrepareAll(TRenderContextInfo& ctx);
  // The material (and texture) patch p is drawn with.
  TKRTMaterial& PatchMaterial(int32_t p) const { return *materials_[size_t(p)]; }
  // nullptr before the list is first used.
  TKRTListHandle* ListHandle(int32_t slot) const { return lists_[size_t(slot)].get(); }
  // The triangles of the strip between side patch p (MT, LM, RM, MB) and
  // the map's edge, three corners each, every one facing up; empty for
  // other patches or without a terrain.
  void BuildTransitionStrip(int32_t p, std::vector<TXStripVertex>& triangles) const;
  // What the last RenderContent or PrepareAll drew: patches, and strips
  // whose triangles it emitted (into a list or directly).
  int32_t PatchesDrawn = 0, StripsEmitted = 0;

  // --- Patch textures (borderpatchtexture.cpp)
  // Renders patch p's tiles into its texture through its frame buffer and
  // mipmaps it; first gives the texture its GL name (and so its storage).
  void RenderPatchTexture(TRenderContextInfo& ctx, int32_t p);
  // The upload event of patch p's texture: empty 512 x 512 RGB storage,
  // attached to the patch's frame buffer with a depth buffer.
  void UploadPatchTexture(int32_t p, TKRTTexture* texture, GLenum target);

 private:
  void Draw(TRenderContextInfo& ctx, bool cull);
  // The list of a corner patch; of a side patch (true when compiled now).
  void DrawSingleList(TRenderContextInfo& ctx, int32_t p);
  bool DrawPatchList(TRenderContextInfo& ctx, int32_t p);
  void EmitStrip(int32_t p);

  // The centred brush position of patch p for brush point (x, y).
  void BrushCentre(int32_t p, int32_t x, int32_t y, int32_t& r, int32_t& c) const;
  template <class Fn>
  void ForEachPatchAt(int32_t x, int32_t y, Fn&& fn);
  void PatchChanged(int32_t p, uint8_t kind);
  void SeamColumns(TXTerrainDataLite& a, TXTerrainDataLite& b);
  void SeamRows(TXTerrainDataLite& a, TXTerrainDataLite& b);

  float width_ = 128, step_ = 16;
  bool enabled_ = true;
  std::array<std::unique_ptr<TXTerrainDataLite>, BorderPatchCount> patches_;   // owned
  std::array<TKRTHeightField*, BorderPatchCount> heightFields_{};              // children, owned as such
  std::array<std::unique_ptr<TKRTMaterial>, BorderPatchCount> materials_;      // owned
  std::array<std::unique_ptr<TKRTFBOHandle>, BorderPatchCount> framebuffers_;  // owned
  std::array<std::unique_ptr<TKRTListHandle>, BorderListCount> lists_;         // owned, made on first use
};

void RegisterTerrainBordersClass();

}  // namespace engine
