/*
 * Builds line fences, textured sprites and a wire cube from a parsed scene node. Load takes the
 * fences, then the sprites, then the frame, and stops at the first failure; a section that is
 * absent is skipped without error. The objects are created as children of the scene objects passed
 * in, and the class keeps plain pointers to them. It owns only the material library, to which the
 * sprites are linked by pointer and material name.
 */
#include "samplegame/sampleprimitives.h"

#include <algorithm>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "platform/paths.h"
#include "render/materials/materiallibrary.h"
#include "scene/shapes/lines.h"
#include "scene/shapes/sprite.h"
#include "scene/tree/dummycube.h"

namespace engine::samplegame {

namespace {

// More than these in the sample is a damaged file, not a scene.
constexpr int kMaxItems = 64;
// The limit is per fence and inclusive: 256 nodes pass, 257 are refused. With 64 fences that
// allows at most 64 x 256 = 16384 nodes.
constexpr int kMaxFenceNodes = 256;

// Turns the parser's out-parameter into a return value, so that a colour can be read right inside
// another call's arguments.
TVector4f ReadColorKey(const TKRTParserStruct& node, const char* key, const TVector4f& def) {
  TVector4f c;
  node.ReadColor(key, def, c);
  return c;
}

TVec3f ReadVec3(const TKRTParserStruct& node, const char* key, const TVec3f& def) {
  TVec3f v;
  node.ReadAffineVector(key, def, v);
  return v;
}

}  // namespace

// Constructor and destructor are defined here, not in the header, because destroying the
// unique_ptr needs the complete TKRTMaterialLibrary type, which the header only declares.
TSamplePrimitives::TSamplePrimitives() = default;
TSamplePrimitives::~TSamplePrimitives() = default;

bool TSamplePrimitives::Load(const TKRTParserStruct& node, TKRTBaseSceneObject& parent, TKRTBaseSceneObject* solid,
                             std::string& error) {
  // The || stops at the first failure, so after a bad fence no sprite is read and error keeps the
  // first reason. Objects made before the failure stay with their parent.
  if (!LoadFences(node, parent, error) || !LoadSprites(node, parent, error)) return false;
  // Without a solid the frame is left out and the load still succeeds; Frame() then returns null
  // unless an earlier load made one.
  if (const TKRTParserStruct* frame = node.FindPath("Frame"); frame && solid) {
    frame_ = solid->CreateChild<TKRTDummyCube>();
    frame_->SetName(frame->ReadString("Name", "Frame"));
    frame_->SetCubeSize(frame->ReadSingle("CubeSize", 1));
    frame_->EdgeColor().SetColor(ReadColorKey(*frame, "EdgeColor", {1, 1, 1, 1}));
    frame_->SetVisibleAtRunTime(frame->ReadBoolean("VisibleAtRunTime", true));
  }
  return true;
}

bool TSamplePrimitives::LoadFences(const TKRTParserStruct& node, TKRTBaseSceneObject& parent, std::string& error) {
  const TKRTParserStruct* fences = node.FindPath("Fences");
  if (!fences) return true;
  // The count is checked before the loop, so an oversized section creates no fence at all.
  if (fences->ChildCount() > kMaxItems) {
    error = "The scene file places more than " + std::to_string(kMaxItems) + " fences";
    return false;
  }
  for (const TKRTParserStruct* item : fences->Children()) {
    const TKRTParserStruct* nodes = item->FindPath("Nodes");
    // This check precedes CreateChild, so the refused fence itself is never made, though the
    // fences before it already exist.
    if (nodes && nodes->ChildCount() > kMaxFenceNodes) {
      error = "The scene file gives a fence more than " + std::to_string(kMaxFenceNodes) + " nodes";
      return false;
    }
    auto* fence = parent.CreateChild<TKRTLines>();
    // The fence joins the vector only at the end of the loop body, so the default names count from
    // zero: "Fence0", then "Fence1".
    fence->SetName(item->ReadString("Name", "Fence" + std::to_string(fences_.size())));
    fence->LoadFromParser(item->FindPath("Line"));
    fence->SetSplineMode(EnumFromName(item->ReadString("SplineMode", ""), lsmLines));
    fence->SetDivision(item->ReadInteger("Division", 10));
    fence->SetNodesAspect(EnumFromName(item->ReadString("NodesAspect", ""), lnaAxes));
    fence->SetNodeSize(item->ReadSingle("NodeSize", 1));
    // Sets the whole option set, either the single node-colour bit or nothing.
    fence->SetOptions(item->ReadBoolean("UseNodeColors", false) ? LinesOptionBit(loUseNodeColorForLines) : 0);
    if (nodes)
      for (const TKRTParserStruct* n : nodes->Children()) {
        const TVec3f p = ReadVec3(*n, "Position", {0, 0, 0});
        fence->AddNode({p.x, p.y, p.z, 0});
        // The node just added is the last one, hence Count() - 1. Without a "Color" key the node
        // keeps the colour it was created with.
        if (n->HasPath("Color"))
          fence->Nodes().Items(fence->Nodes().Count() - 1)->SetColor(ReadColorKey(*n, "Color", {1, 1, 1, 1}));
      }
    fences_.push_back(fence);
  }
  return true;
}

bool TSamplePrimitives::LoadSprites(const TKRTParserStruct& node, TKRTBaseSceneObject& parent, std::string& error) {
  const TKRTParserStruct* sprites = node.FindPath("Sprites");
  if (!sprites) return true;
  if (sprites->ChildCount() > kMaxItems) {
    error = "The scene file places more than " + std::to_string(kMaxItems) + " sprites";
    return false;
  }
  // Must exist before the loop, since each sprite's material is added to it and each sprite gets a
  // pointer to it.
  pictures_ = std::make_unique<TKRTMaterialLibrary>();
  for (const TKRTParserStruct* item : sprites->Children()) {
    const std::string picture = DataTreeFileName(item->ReadString("Texture", ""), "The scene file");
    if (picture.empty() || !FileStreamExists(picture)) {
      // The message shows the path as the scene file writes it, because the resolved name may be
      // empty here.
      error = "Cannot read the sprite picture " + platform::SlashPath(item->ReadString("Texture", ""));
      return false;
    }
    // The material name comes from the index, not from the item's "Name", so two sprites with the
    // same name still get separate materials: "Sprite0", "Sprite1".
    const std::string name = "Sprite" + std::to_string(sprites_.size());
    TKRTLibMaterial* material = pictures_->AddTextureMaterial(name, picture, false);
    if (material && item->HasPath("BlendingMode"))
      material->Material().SetBlendingMode(
          EnumFromName(item->ReadString("BlendingMode", ""), material->Material().BlendingMode()));
    auto* sprite = parent.CreateChild<TKRTSprite>();
    sprite->SetName(item->ReadString("Name", name));
    sprite->Material().SetMaterialLibrary(pictures_.get());
    // Has to be the very name the material was added under above, as the sprite finds its picture
    // by it.
    sprite->Material().SetLibMaterialName(name);
    const TVec3f p = ReadVec3(*item, "Position", {0, 0, 0});
    sprite->SetPosition({p.x, p.y, p.z, 1});
    sprite->SetWidth(item->ReadSingle("Width", 1));
    sprite->SetHeight(item->ReadSingle("Height", 1));
    // By default the quad leaves the depth buffer alone, so its transparent parts do not hide
    // things drawn later behind it.
    sprite->SetNoZWrite(item->ReadBoolean("NoZWrite", true));
    // The sprite's own colours serve as defaults, so a missing key leaves the class's value in
    // place.
    sprite->StartColor = ReadColorKey(*item, "StartColor", sprite->StartColor);
    sprite->LifeColor = ReadColorKey(*item, "LifeColor", sprite->LifeColor);
    sprite->EndColor = ReadColorKey(*item, "EndColor", sprite->EndColor);
    // Negative phase times are raised to zero: -2 becomes 0, while 1.5 stays.
    sprite->StartTime = std::max(item->ReadSingle("StartTime", 0), 0.0f);
    sprite->LifeTime = std::max(item->ReadSingle("LifeTime", 0), 0.0f);
    sprite->EndTime = std::max(item->ReadSingle("EndTime", 0), 0.0f);
    sprite->StartPower = item->ReadSingle("StartPower", 1);
    sprite->EndPower = item->ReadSingle("EndPower", 1);
    sprite->LerpScale = item->ReadBoolean("LerpScale", false);
    sprite->StartScale = item->ReadSingle("StartScale", 1);
    sprite->EndScale = item->ReadSingle("EndScale", 1);
    sprite->TimeLoop = item->ReadBoolean("TimeLoop", false);
    sprite->TimeLoopBackward = item->ReadBoolean("TimeLoopBackward", false);
    sprite->TexScroll = ReadVec3(*item, "TexScroll", {0, 0, 0});
    sprite->ScrollTime = item->ReadSingle("ScrollTime", 0);
    sprite->Turn = item->ReadSingle("Turn", 0);
    sprite->TurnTime = item->ReadSingle("TurnTime", 0);
    sprites_.push_back(sprite);
  }
  return true;
}

}  // namespace engine::samplegame
