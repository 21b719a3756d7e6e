// The scene's light sources as the environment manages them.
//
// TXLightSourceManager creates and frees TKRTLightSource objects under the
// scene's object root (each takes a free one of the scene's eight light
// slots) and names four of them by role, through slot indices: the main
// light (the sun's light; its Shining switches the shadows), the shadow
// light (where the shadow map is cast from), the lens-flare light and the
// moon light. It loads the lights from a structured-tree file (one section
// per light, read with the light's own keys) and writes and reads them in
// the environment's section of map files.
//
// Stream form (little-endian): int32 count of the records that follow (one
// per occupied slot, in slot order); per light: Ambient (4 x f32),
// ConstAttenuation, Diffuse (4 x f32), LinearAttenuation,
// QuadraticAttenuation, LightStyle (u8: 0 spot, 1 omni, 2 parallel),
// Shining (u8), Specular (4 x f32), SpotCutOff, Position (4 x f32),
// SpotDirection (4 x f32), SpotExponent, then the name (int32 length and
// bytes). The role indices and Attached are not part of it.
//
// Ownership: the lights belong to the scene tree; the manager holds no
// reference of its own, only slot indices.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class TKRTLightSource;
class TKRTScene;
class TStream;

// The fewest bytes one light record of the stream form takes (an empty
// name).
inline constexpr int64_t LightRecordMinBytes = 106;

class TXLightSourceManager {
 public:
  explicit TXLightSourceManager(TKRTScene* scene = nullptr) : scene_(scene) {}

  TKRTScene* Scene() const { return scene_; }
  void SetScene(TKRTScene* scene) { scene_ = scene; }
  // The occupied light slots of the scene (0 without one).
  int32_t Count() const;

  int32_t MainIndex = 0;
  int32_t ShadowIndex = 0;
  int32_t LensFlareIndex = -1;  // -1: none
  int32_t MoonIndex = -1;       // -1: none
  bool Attached = true;         // the main light moves with the sun and the Moon
  std::string FileName;         // the light-source file last loaded

  // A new light under the scene's object root, in the first free slot;
  // nullptr without a scene or when every slot is taken.
  TKRTLightSource* AddLightSource();
  // The light in a slot; nullptr without a scene, out of range or empty.
  TKRTLightSource* LightAt(int32_t index) const;
  TKRTLightSource* MainLight() const { return LightAt(MainIndex); }
  // The main light when ShadowIndex names no slot.
  TKRTLightSource* ShadowLight() const;
  TKRTLightSource* LensFlareLight() const { return LightAt(LensFlareIndex); }
  TKRTLightSource* MoonLight() const { return LightAt(MoonIndex); }
  // Frees the light of every occupied slot.
  void FreeLights();

  // Only when the file exists: LoadFromStream, then FileName := name.
  void LoadFromFile(const std::string& name);
  // One light per section of the structured-tree document, in order,
  // replacing the lights there were. A document that does not parse
  // leaves the lights as they are; sections beyond the free slots are
  // skipped.
  void LoadFromStream(TStream& stream);

  // The stream form. Nothing without a scene or a stream. Reading checks
  // everything before the lights change: a count that is negative or needs
  // more bytes than remain, a light style above 2 or a damaged name raise
  // EReadError and leave the lights as they were; records beyond the
  // scene's slots are read and dropped.
  void WriteToStream(TStream* stream) const;
  void ReadFromStream(TStream* stream);

 private:
  TKRTScene* scene_ = nullptr;  // not owned
};

}  // namespace engine
