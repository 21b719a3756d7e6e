// The scene the engine shows until the project loads maps: a scene file of
// the game folder ("data\scenes\sample.scene") gives the background, the
// camera, the environment file (game clock, colours by time of day, the
// lights: the sun, the sky dome with its stars, the weather, the clouds,
// falling rain or snow, the sun's lens flare and the Moon), the light
// patterns with the one applied at the start (each selecting its setting of
// the HDR settings file, when the scene file names one; the scene file can
// also show the render tree's performance views), the ground, one solid that
// turns about its vertical axis (by its TurnSpeed or the behaviours its node
// names) and, when the file names them, a model file standing beside it,
// props (further model files, each with the behaviours its node names), an
// animated actor (a model played through one of
// its named animation ranges, looping and interpolated), a row of flags (one
// LOD actor of the sample's actor library drawn through a proxy per flag,
// each flag in its own phase and banner material), a pond of water cells,
// ground decals placed from the decal templates, a road laid along
// waypoints as a strip of them, and game objects of a class of the sample
// races standing on the ground (the races loaded with the flags' actor
// library; their state machines switch their animation). The ground is a
// plane, or the terrain section of a map (the render tree's terrain),
// drawn as plain lit triangles through the terrain's height queries,
// continued to the horizon by the horizon renderer's ring of border
// patches, which wear the tiles of the file's terrain set. The scene is
// the render's (TXRender): its render tree
// draws the ground through the shadow map's terrain slot and the solid,
// model, actor, flags, pond and decals through the space partition's render
// pools, so the solid casts its shadow on the ground, and its environment
// lights the scene by the game time. The engine program builds it in the
// project's render, which the main window shows through the project's
// viewer, frame by frame under the project's frame clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class IXSoundLibraryCollection;
class TXPFXCollection;
class TXPFXSourceLibrary;
class TKRTScene;
class TKRTCamera;
class TKRTLightSource;
class TKRTParserStruct;
class TKRTBaseMesh;
class TKRTMaterialLibrary;
class TXAnimations;
class TXButton;
class TXButtonCollection;
class TKRTDummyGuiControl;
struct TSampleTiles;
class TXBaseActor;
class TXDecalCollection;
class TXDecalManager;
class TXDecalSetManager;
class TXProjectDecalSetManager;
class TXHeightField;
class TXDummyCollection;
class TXLightPatterns;
class TXGameObject;
class TXRaces;
class TXLODActorLibrary;
class TXLODProxyActor;
class TXPHDRCollection;
class TXMaterialLibraryInterfaceCollection;
class TXRender;
class TXSpacePartition;
class TXTerrain;
class TXWaterManager;
class IXWaterMap;
}  // namespace engine

namespace engine::samplegame {

class TSampleRoads;
class TSampleEffects;
class TSamplePrimitives;

// The sample scene file inside the game folder.
inline constexpr const char* kSampleSceneFile = "data\\scenes\\sample.scene";
// The light-shader library the shadow map's programs come from.
inline constexpr const char* kSampleShaderFile = "data\\shaders\\lightshaders.txt";

// The script functions the sample's state machines call: the script API
// (the game objects' scripts use its game-object family) and, until the
// API registers its state-machine family, "GetIntValueByName",
// "SetIntValueByName" and "SwitchTo" of the running machine, installed as
// the host's state-machine family. Every script host made afterwards has
// them before a map's machines compile; a host that exists already gets
// those it lacks.
void RegisterSampleScriptNatives();
// What the sample's "Timing" state shows: the program's frame timing report
// (the program sets it; without one the state does nothing).
void SetFrameTimingReport(void (*report)());

// A solid made of flat-shaded triangles in one colour; turns by TurnSpeed
// degrees per second of frame time.
class TSampleSolid : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TSampleSolid)
  explicit TSampleSolid(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {}

  // Corners, three per triangle, counter-clockwise seen from outside.
  std::vector<TVec3f> Corners;
  TVector4f Color{0.8f, 0.8f, 0.8f, 1};
  float TurnSpeed = 0;

  void DrawGeometry(TRenderContextInfo& ctx) override;
  void GetHalfExtentsUnscaled(TVector4f& out) const override;
  void ProgressFrame(const TKRTProgressTimes& times) override;
};

class TSampleScene {
 public:
  // In a render of its own.
  TSampleScene();
  // In render (the project's), which must go before this object: the
  // model and actor in its scene use the materials and ranges kept here.
  explicit TSampleScene(TXRender& render);
  ~TSampleScene();
  TSampleScene(const TSampleScene&) = delete;
  TSampleScene& operator=(const TSampleScene&) = delete;

  // Reads the scene file (through the file layer: backslashes and any case).
  // False, with the reason in error, when the file is missing or malformed;
  // the scene is then empty.
  bool Load(const std::string& fileName, std::string& error);
  // The sound libraries the game objects' class sounds come from (not
  // owned; nullptr: the objects make no sound). Set before Load.
  void SetSoundLibraries(IXSoundLibraryCollection* libraries) { soundLibraries_ = libraries; }
  // The project's decal-set manager (not owned; nullptr: the scene's own
  // strip builder). Given, the road is laid through it: from the project's
  // road sets onto the project's map, drawing from the project's global
  // key, which the road's Key seeds. Set before Load.
  void SetProjectDecalSets(TXProjectDecalSetManager* sets) { projectDecalSets_ = sets; }
  // The button definitions the file's "Buttons" are made from (the
  // resource configuration's; not owned; nullptr: no buttons). Set before
  // Load.
  void SetButtonCollection(TXButtonCollection* buttons) { buttonCollection_ = buttons; }
  // The project's effect collection and templates (not owned; nullptr: the
  // scene loads its own from the files its "Effects" node names). Set
  // before Load.
  void SetEffectLibraries(TXPFXCollection* collection, TXPFXSourceLibrary* library) {
    pfxCollection_ = collection;
    pfxLibrary_ = library;
  }

  TKRTScene& Scene() const;
  TXRender& Render() const { return *render_; }
  TKRTCamera* Camera() const { return camera_; }
  // The environment's main light (the sun by day, the Moon by night), or
  // nullptr.
  TKRTLightSource* Light() const;
  TSampleSolid* Solid() const { return solid_; }
  // What the camera looks at: the point the solid starts from (the solid
  // itself travels round the tower).
  TKRTBaseSceneObject* CameraTarget() const { return cameraTarget_; }
  // The ground of the file's "Ground" node, or nullptr.
  TSampleSolid* Ground() const { return ground_; }
  // The render tree's terrain when the ground is a terrain section, else
  // nullptr.
  TXTerrain* Terrain() const { return terrain_; }
  // The model of the file's "Model" node, or nullptr.
  TKRTBaseMesh* Model() const { return model_; }
  // The actor of the file's "Actor" node, or nullptr; its parent in the
  // scene draws it and places it.
  TXBaseActor* Actor() const { return actor_; }
  // The proxies of the file's "Flags" row, in order (each stands under its
  // flag's stand in the space partition); empty without the row.
  const std::vector<TXLODProxyActor*>& Flags() const { return flags_; }
  // The LOD actor library the flags' actor comes from, or nullptr.
  TXLODActorLibrary* ActorLibrary() const { return actorLibrary_.get(); }
  // The render tree's space partition, which holds the solid, the model,
  // the actor's stand, the flags' stands and the pond's cells.
  TXSpacePartition* Space() const { return space_; }
  // The water of the file's "Pond" node (types, current type), or nullptr.
  TXWaterManager* Water() const { return water_.get(); }
  // The decals of the file's "Decals" node (the templates file, its
  // materials and the places), or nullptr.
  TXDecalManager* Decals() const { return decals_.get(); }
  // The light patterns of the file's "LightPatterns" file, acting on the
  // environment, or nullptr.
  TXLightPatterns* LightPatterns() const { return lightPatterns_.get(); }
  // The HDR settings of the file's "HDR" node (settings, the chain's
  // material library and shader names), taken by the render tree's chain
  // and selected by the light patterns; nullptr without the node.
  TXPHDRCollection* HDRSettings() const { return hdr_.get(); }
  // Starts a blend (over the patterns' interval, 10 s) from the look now
  // toward the pattern after the one last applied or blended to; false
  // without patterns or while a blend runs.
  bool BlendToNextLightPattern();
  // The same toward the pattern of that ID; false for an ID the patterns
  // lack.
  bool BlendToLightPattern(const std::string& id);
  // Shows or hides the timing graphs ("PerfViews") or the debug overlays
  // ("DebugOverlays": the world grid's cells, the AI regions, the armies);
  // gives whether they show now. Both start hidden unless the file's
  // "PerfViewsShown" or "DebugOverlays" asks for them.
  bool ToggleTimingGraphs();
  bool ToggleDebugOverlays();
  // The strip builder that laid the file's road (its decals are the decal
  // manager's, after the placed ones; the project map's when the project's
  // decal-set manager laid it), or nullptr without a road.
  TXDecalSetManager* Roads() const;
  // The game objects of the file's "GameObjects" node, in order (each a
  // world object of the space partition, of the sample's one player), and
  // the races their classes come from; empty and nullptr without the node.
  const std::vector<TXGameObject*>& GameObjects() const { return gameObjects_; }
  TXRaces* Races() const { return races_.get(); }
  // The effect managers and placed effects of the file's "Effects" node, or
  // nullptr without the node.
  TSampleEffects* Effects() const { return effects_.get(); }
  // The fences, sprites and the solid's wire frame of the file's
  // "Primitives" node, or nullptr without the node.
  TSamplePrimitives* Primitives() const { return primitives_.get(); }
  // The buttons of the file's "Buttons" node, in order, each made from its
  // definition on a panel drawn over the scene; empty without the node or
  // without a button collection.
  const std::vector<TXButton*>& Buttons() const { return buttons_; }
  // Background colour (a colour value: red in the low byte).
  int32_t BackgroundColor = 0;

 private:
  bool LoadSolid(const TKRTParserStruct& node, std::string& error);
  bool LoadModel(const TKRTParserStruct& node, std::string& error);
  // A model file standing in the partition, with the behaviours its node
  // names; nullptr (and the reason in error) when it cannot be read.
  TKRTBaseMesh* LoadMesh(const TKRTParserStruct& node, std::string& error);
  bool LoadProps(const TKRTParserStruct& node, std::string& error);
  // Each child of the node's "Behaviours" and "ObjectEffects" made on
  // object by its "ClassName" and read from the child.
  bool LoadBehaviours(TKRTBaseSceneObject& object, const TKRTParserStruct& node, std::string& error);
  bool LoadEnvironment(const std::string& fileName, std::string& error);
  bool LoadActor(const TKRTParserStruct& node, std::string& error);
  bool LoadFlags(const TKRTParserStruct& node, std::string& error);
  bool LoadGround(const TKRTParserStruct& node, std::string& error);
  // The terrain section of the ground node into the render tree's terrain
  // (with its terrain set, when the node names one), the ground's
  // triangles from it, and the horizon drawing its ring.
  bool LoadTerrain(const TKRTParserStruct& node, std::string& error);
  bool LoadPond(const TKRTParserStruct& node, std::string& error);
  bool LoadDecals(const TKRTParserStruct& node, std::string& error);
  bool LoadLightPatterns(const TKRTParserStruct& root, std::string& error);
  bool LoadRoad(const TKRTParserStruct& node, std::string& error);
  bool LoadGameObjects(const TKRTParserStruct& node, std::string& error);
  // The objects of the node's Race and Class at its places; listed ones
  // join GameObjects().
  bool PlaceGameObjects(const TKRTParserStruct& node, bool listed, std::string& error);
  bool LoadHDR(const TKRTParserStruct& root, std::string& error);
  void LoadButtons(const TKRTParserStruct& node);
  // Files an object of the partition into the sample's mesh pool.
  void Pool(TKRTBaseSceneObject* object);

  std::unique_ptr<TKRTMaterialLibrary> materials_;  // the model's materials
  std::unique_ptr<TXAnimations> animations_;        // the actor's named ranges
  // The flags' materials and actors; their proxies only point to them.
  std::unique_ptr<TXMaterialLibraryInterfaceCollection> interfaces_;
  std::unique_ptr<TXLODActorLibrary> actorLibrary_;
  // The races of the game objects, their player and the site their setup
  // reads; all go after the scene that holds the objects.
  std::unique_ptr<TXRaces> races_;
  struct TGameObjectWorld;
  std::unique_ptr<TGameObjectWorld> gameObjectWorld_;
  IXSoundLibraryCollection* soundLibraries_ = nullptr;    // not owned
  TXProjectDecalSetManager* projectDecalSets_ = nullptr;  // not owned
  TXButtonCollection* buttonCollection_ = nullptr;        // not owned
  std::unique_ptr<TXRender> ownRender_;                   // the scene and its render tree, when its own
  TXRender* render_ = nullptr;                            // ownRender_ or the project's; not owned
  std::unique_ptr<TXWaterManager> water_;                 // the pond's water; goes after the render
  std::unique_ptr<IXWaterMap> waterMap_;                  // the render tree's parts for the water
  // The decals' ground, templates and manager; the decals themselves are
  // children of the space partition, which frees them with the render.
  std::unique_ptr<TXHeightField> decalGround_;
  std::unique_ptr<TXDecalCollection> decalTemplates_;  // goes after the manager, which frees its templates
  std::unique_ptr<TXDecalManager> decals_;
  std::unique_ptr<TSampleRoads> roads_;             // the road's sets; its decals are the manager's
  TXDecalSetManager* roadsLaid_ = nullptr;          // roads_'s builder or the project's; not owned
  std::unique_ptr<TXLightPatterns> lightPatterns_;  // acting on the render's environment
  std::unique_ptr<TXPHDRCollection> hdr_;           // the HDR settings of the render tree's chain
  std::unique_ptr<TSamplePrimitives> primitives_;   // the plain lines, sprites and frame; the objects are the scene's
  TXPFXCollection* pfxCollection_ = nullptr;        // the project's; not owned
  TXPFXSourceLibrary* pfxLibrary_ = nullptr;        // the project's; not owned
  std::unique_ptr<TSampleEffects> effects_;         // the effect managers; their effects ride on the scene's objects
  std::unique_ptr<TSampleTiles> tiles_;             // the terrain's tile blocks and sets; goes after the render
  int32_t lightPattern_ = -1;                       // the pattern last applied or blended to
  TKRTCamera* camera_ = nullptr;                    // owned by the scene's camera root
  TSampleSolid* ground_ = nullptr;                  // owned by the shadow map, or by the terrain
  TXTerrain* terrain_ = nullptr;                    // owned by the shadow map
  TXSpacePartition* space_ = nullptr;               // owned by the shadow map
  TSampleSolid* solid_ = nullptr;                   // owned by the space partition
  TKRTBaseSceneObject* cameraTarget_ = nullptr;     // owned by the scene's object root
  TKRTBaseMesh* model_ = nullptr;                   // owned by the space partition
  TXBaseActor* actor_ = nullptr;                    // owned by its stand in the space partition
  std::vector<TXLODProxyActor*> flags_;             // each owned by its stand in the space partition
  std::vector<TXGameObject*> gameObjects_;          // owned by the space partition
  TKRTDummyGuiControl* buttonPanel_ = nullptr;      // owned by the render tree's overlays
  std::vector<TXButton*> buttons_;                  // owned by the panel
};

}  // namespace engine::samplegame
