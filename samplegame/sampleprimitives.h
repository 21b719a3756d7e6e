// The plain scene primitives of the sample scene, from its "Primitives"
// node:
//   "Fences"  lines through coloured nodes (the keys of a line object:
//             "SplineMode", "Division", "NodesAspect", "NodeSize",
//             "UseNodeColors", a "Line" node with the line look and the
//             "Nodes" with "Position" and "Color" each);
//   "Sprites" camera-facing quads wearing a picture ("Texture", blended by
//             "BlendingMode"), with a life-time pulse (start, life and end
//             phases with their colours and scales, looping, backward),
//             a texture scroll and a turn;
//   "Frame"   a dotted wire cube ("CubeSize", "EdgeColor") that the scene
//             hangs on its solid, so that it travels and turns with it.
// Counts are bounded: a damaged file cannot make thousands of objects.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {
class TKRTBaseSceneObject;
class TKRTDummyCube;
class TKRTLines;
class TKRTMaterialLibrary;
class TKRTParserStruct;
class TKRTSprite;
}  // namespace engine

namespace engine::samplegame {

class TSamplePrimitives {
 public:
  TSamplePrimitives();
  ~TSamplePrimitives();
  // Fences and sprites under parent, the frame on the solid. False, with the
  // reason in error, for a picture that cannot be read or too many items.
  bool Load(const TKRTParserStruct& node, TKRTBaseSceneObject& parent, TKRTBaseSceneObject* solid, std::string& error);

  const std::vector<TKRTLines*>& Fences() const { return fences_; }
  const std::vector<TKRTSprite*>& Sprites() const { return sprites_; }
  TKRTDummyCube* Frame() const { return frame_; }

 private:
  bool LoadFences(const TKRTParserStruct& node, TKRTBaseSceneObject& parent, std::string& error);
  bool LoadSprites(const TKRTParserStruct& node, TKRTBaseSceneObject& parent, std::string& error);

  std::unique_ptr<TKRTMaterialLibrary> pictures_;  // the sprites' pictures
  std::vector<TKRTLines*> fences_;                 // owned by the scene
  std::vector<TKRTSprite*> sprites_;               // owned by the scene
  TKRTDummyCube* frame_ = nullptr;                 // owned by the solid
};

}  // namespace engine::samplegame
