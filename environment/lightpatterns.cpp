// Sections:
//   TXLightSourceDataList: capture, apply, blend, file node
//   TXLensFlareData, TXLensFlareDataList
//   TXLightPattern: file node
//   TXLightPatterns: items, files, the look (capture, apply, blend),
//                    applying, blending, what the environment reads
#include "environment/lightpatterns.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/gametypes.h"
#include "base/files/tree.h"
#include "environment/environment.h"
#include "environment/hdr.h"
#include "environment/sky/air.h"
#include "environment/sky/blend.h"
#include "environment/sky/clouds.h"
#include "environment/sky/lensflares.h"
#include "environment/sky/lightsources.h"
#include "environment/sky/skydome.h"
#include "render/images/color.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"

namespace engine {

using blend::Lerp;
using blend::LerpBool;
using blend::LerpInt;

namespace {

// The scene's occupied light slots, in slot order.
std::vector<TKRTLightSource*> SceneLights(const TXLightSourceManager& manager) {
  std::vector<TKRTLightSource*> lights;
  // Empty slots are skipped, so an entry's position can be lower than its slot number: with slots
  // 0 and 2 occupied the result holds two lights, at positions 0 and 1.
  for (int32_t i = 0; i < TKRTScene::LightSlotCount; ++i)
    if (TKRTLightSource* light = manager.LightAt(i)) lights.push_back(light);
  return lights;
}

// Reads a light into plain data that keeps no tie to it. Capture, Apply, LerpLight and the node
// reader of the list each name every field by hand, so a new field of the light data has to be
// added to all four, or it is lost on one of the paths.
TXLightSourceData Capture(const TKRTLightSource& light) {
  TXLightSourceData d;
  d.Position = light.Position().AsVector();
  d.SpotDirection = light.SpotDirection().AsVector();
  d.SpotExponent = light.SpotExponent();
  d.SpotCutOff = light.SpotCutOff();
  d.ConstAttenuation = light.ConstAttenuation();
  d.LinearAttenuation = light.LinearAttenuation();
  d.QuadraticAttenuation = light.QuadraticAttenuation();
  d.Shining = light.Shining();
  d.Ambient = light.Ambient().Color();
  d.Diffuse = light.Diffuse().Color();
  d.Specular = light.Specular().Color();
  d.LightStyle = light.LightStyle();
  return d;
}

// The counterpart of Capture: it overwrites each captured property, so nothing of what the light
// had in those properties before survives.
void Apply(TKRTLightSource& light, const TXLightSourceData& d) {
  light.Position().SetXYZW(d.Position.x, d.Position.y, d.Position.z, d.Position.w);
  light.SpotDirection().SetXYZW(d.SpotDirection.x, d.SpotDirection.y, d.SpotDirection.z, d.SpotDirection.w);
  light.SetSpotExponent(d.SpotExponent);
  light.SetSpotCutOff(d.SpotCutOff);
  light.SetConstAttenuation(d.ConstAttenuation);
  light.SetLinearAttenuation(d.LinearAttenuation);
  light.SetQuadraticAttenuation(d.QuadraticAttenuation);
  light.SetShining(d.Shining);
  light.Ambient().SetColor(d.Ambient);
  light.Diffuse().SetColor(d.Diffuse);
  light.Specular().SetColor(d.Specular);
  light.SetLightStyle(d.LightStyle);
}

// Numbers, vectors and colours are mixed by t; the light style has no value between two styles and
// switches instead. It changes past one half: t = 0.5 still gives a's style, t = 0.51 gives b's.
TXLightSourceData LerpLight(const TXLightSourceData& a, const TXLightSourceData& b, float t) {
  TXLightSourceData d;
  d.Position = Lerp(a.Position, b.Position, t);
  d.SpotDirection = Lerp(a.SpotDirection, b.SpotDirection, t);
  d.SpotExponent = Lerp(a.SpotExponent, b.SpotExponent, t);
  d.SpotCutOff = Lerp(a.SpotCutOff, b.SpotCutOff, t);
  d.ConstAttenuation = Lerp(a.ConstAttenuation, b.ConstAttenuation, t);
  d.LinearAttenuation = Lerp(a.LinearAttenuation, b.LinearAttenuation, t);
  d.QuadraticAttenuation = Lerp(a.QuadraticAttenuation, b.QuadraticAttenuation, t);
  d.Shining = LerpBool(a.Shining, b.Shining, t);
  d.Ambient = Lerp(a.Ambient, b.Ambient, t);
  d.Diffuse = Lerp(a.Diffuse, b.Diffuse, t);
  d.Specular = Lerp(a.Specular, b.Specular, t);
  d.LightStyle = t > 0.5f ? b.LightStyle : a.LightStyle;
  return d;
}

// The four roles, as indices of a list or of the manager.
constexpr std::array<int32_t TXLightSourceDataList::*, 4> kListRoles = {
    &TXLightSourceDataList::MainIndex, &TXLightSourceDataList::ShadowIndex, &TXLightSourceDataList::LensFlareIndex,
    &TXLightSourceDataList::MoonIndex};
// The order must match kListRoles entry by entry, because TakeRoles and BlendToward pair the two
// arrays by position. Swapping two entries in one of them would, for example, hand the shadow
// index to the moon.
constexpr std::array<int32_t TXLightSourceManager::*, 4> kManagerRoles = {
    &TXLightSourceManager::MainIndex, &TXLightSourceManager::ShadowIndex, &TXLightSourceManager::LensFlareIndex,
    &TXLightSourceManager::MoonIndex};

// Indices are copied as they are, without a range check. Readers in this file go through Items and
// LightAt and test the pointer they get, so a role may hold an index that names no light.
void TakeRoles(TXLightSourceManager& manager, const TXLightSourceDataList& list) {
  for (size_t r = 0; r < kListRoles.size(); ++r) manager.*kManagerRoles[r] = list.*kListRoles[r];
  manager.Attached = list.Attached;
}

// A weather, interval or bound of the air: a word, never wrapped.
uint16_t Word(int32_t value) { return uint16_t(std::clamp(value, 0, 65535)); }

}  // namespace

// ---------------------------------------------------------------------------
// TXLightSourceDataList

TXLightSourceData* TXLightSourceDataList::Items(int32_t index) {
  // An index out of range, such as -1 for an unused role, gives nullptr. BlendToward relies on
  // this to find out which roles a list fills.
  return index >= 0 && index < Count() ? &items_[size_t(index)] : nullptr;
}

const TXLightSourceData* TXLightSourceDataList::Items(int32_t index) const {
  return index >= 0 && index < Count() ? &items_[size_t(index)] : nullptr;
}

// The items are stored by value, so take the reference as short-lived: adding another item or
// clearing the list may invalidate it.
TXLightSourceData& TXLightSourceDataList::Add() { return items_.emplace_back(); }

// Takes a snapshot of the lights and the roles, replacing what the list held. StartBlendTo uses it
// to fix the state that a blend starts from.
void TXLightSourceDataList::CaptureFromScene(const TXLightSourceManager& manager) {
  Clear();
  for (const TKRTLightSource* light : SceneLights(manager)) items_.push_back(Capture(*light));
  MainIndex = manager.MainIndex;
  ShadowIndex = manager.ShadowIndex;
  LensFlareIndex = manager.LensFlareIndex;
  MoonIndex = manager.MoonIndex;
  Attached = manager.Attached;
}

void TXLightSourceDataList::ApplyToScene(TXLightSourceManager& manager) const {
  // The scene has eight slots: the items beyond them are dropped.
  const int32_t wanted = std::min<int32_t>(Count(), TKRTScene::LightSlotCount);
  // With the right number of lights in place they are reused and just overwritten. Otherwise all
  // are freed and made anew, so pointers to the manager's lights must not be kept across this
  // call.
  if (manager.Count() != wanted) {
    manager.FreeLights();
    for (int32_t i = 0; i < wanted; ++i) manager.AddLightSource();
  }
  const std::vector<TKRTLightSource*> lights = SceneLights(manager);
  // Both bounds are needed: the list can be longer than the slots (ten items, eight lights), and
  // the scene may hold fewer lights than were asked for.
  for (size_t i = 0; i < lights.size() && i < items_.size(); ++i) Apply(*lights[i], items_[i]);
  TakeRoles(manager, *this);
}

// Called on the list captured at the start of the blend, with the pattern's list as the target.
// Lights are matched by role and not by position: with the main light at index 0 here and at index
// 2 in the target, items 0 and 2 are mixed. A light without a role is not touched here unless the
// lead list is applied whole.
void TXLightSourceDataList::BlendToward(TXLightSourceManager& manager, const TXLightSourceDataList& target,
                                        float t) const {
  // A pattern without lights leaves the scene's lights alone during the blend, as ApplyPattern
  // does when it applies one.
  if (target.Count() == 0) return;
  // The lead decides how many lights exist and which slot plays which role. It is this list up to
  // and including t = 0.5 and the target after that, or the target from the start when nothing was
  // captured.
  const TXLightSourceDataList& lead = t > 0.5f || Count() == 0 ? target : *this;
  // The count is capped as in ApplyToScene. Without the cap a lead of ten items would never equal
  // the eight lights in the scene, and the lights would be rebuilt on every step. With two lights
  // captured and three in the target, the rebuild comes once, on the first step past one half.
  if (manager.Count() != std::min<int32_t>(lead.Count(), TKRTScene::LightSlotCount)) lead.ApplyToScene(manager);
  // Has to come before the loop, which finds the light to write through the manager's role
  // indices.
  TakeRoles(manager, lead);
  for (size_t r = 0; r < kListRoles.size(); ++r) {
    const TXLightSourceData* source = Items(this->*kListRoles[r]);
    const TXLightSourceData* goal = target.Items(target.*kListRoles[r]);
    // A role filled on one side alone uses that side for both ends, so its light takes those
    // values unblended. With neither side filled, from is null and the role is skipped.
    const TXLightSourceData* from = source ? source : goal;
    const TXLightSourceData* to = goal ? goal : source;
    TKRTLightSource* light = manager.LightAt(manager.*kManagerRoles[r]);
    if (!light || !from) continue;
    // Equal pointers mean that one side stood in for the other, and there is nothing to mix. When
    // two roles name the same light it is written twice, and the later role in kListRoles wins.
    Apply(*light, from != to ? LerpLight(*from, *to, t) : *from);
  }
}

void TXLightSourceDataList::LoadFromNode(const TKRTParserStruct& node) {
  // A node without "lights" keeps the present items and can still change the roles below. A
  // "lights" node without children empties the list.
  if (const TKRTParserStruct* lights = node.FindPath("lights")) {
    Clear();
    for (const TKRTParserStruct* n : lights->Children()) {
      TXLightSourceData d;
      // The fresh item's own value serves as the default, so a key missing from the file leaves
      // that property as a new TXLightSourceData has it.
      n->ReadVector("Position", d.Position, d.Position);
      n->ReadVector("SpotDirection", d.SpotDirection, d.SpotDirection);
      d.SpotExponent = n->ReadSingle("SpotExponent", d.SpotExponent);
      d.SpotCutOff = n->ReadSingle("SpotCutOff", d.SpotCutOff);
      d.ConstAttenuation = n->ReadSingle("ConstAttenuation", d.ConstAttenuation);
      d.LinearAttenuation = n->ReadSingle("LinearAttenuation", d.LinearAttenuation);
      d.QuadraticAttenuation = n->ReadSingle("QuadraticAttenuation", d.QuadraticAttenuation);
      d.Shining = n->ReadBoolean("Shining", d.Shining);
      n->ReadVector("Ambient", d.Ambient, d.Ambient);
      n->ReadVector("Diffuse", d.Diffuse, d.Diffuse);
      n->ReadVector("Specular", d.Specular, d.Specular);
      d.LightStyle = EnumFromName(n->ReadString("LightStyle", ""), d.LightStyle);
      items_.push_back(d);
    }
  }
  // The present value is the default here, so a missing role key changes nothing.
  MainIndex = node.ReadInteger("MainIndex", MainIndex);
  ShadowIndex = node.ReadInteger("ShadowIndex", ShadowIndex);
  LensFlareIndex = node.ReadInteger("LensFlareIndex", LensFlareIndex);
  MoonIndex = node.ReadInteger("MoonIndex", MoonIndex);
  Attached = node.ReadBoolean("Attached", Attached);
}

// ---------------------------------------------------------------------------
// TXLensFlareData, TXLensFlareDataList

TXLensFlareData::TXLensFlareData() = default;
TXLensFlareData::~TXLensFlareData() = default;

// Has two paths. The first load reads into new objects and takes them over on success; a later
// load reads into the objects already held, so pointers to them stay valid. FileName changes on
// success alone and thus names the last definition that was read.
void TXLensFlareData::LoadFromFile(const std::string& name) {
  if (name.empty()) return;
  const std::string file = DataTreeFileName(name, "A light pattern's lens-flare file name");
  if (file.empty()) return;
  bool textured = false;
  if (Loaded()) {
    if (LoadLensFlareDefinitionFile(file, *Flare, *TexturedFlare, textured)) FileName = name;
    return;
  }
  // Read into locals first: when the file can't be loaded they are dropped on return, and the
  // members stay unset, so that Flare and TexturedFlare are filled together or not at all.
  auto flare = std::make_unique<TKRTLensFlare>();
  auto texturedFlare = std::make_unique<TKRTTextureLensFlare>();
  if (!LoadLensFlareDefinitionFile(file, *flare, *texturedFlare, textured)) return;
  Flare = std::move(flare);
  TexturedFlare = std::move(texturedFlare);
  FileName = name;
}

TXLensFlareData* TXLensFlareDataList::Items(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

// Each item is allocated on its own, so a reference to it stays valid while further items are
// added, unlike one into the light source list.
TXLensFlareData& TXLensFlareDataList::Add() { return *items_.emplace_back(std::make_unique<TXLensFlareData>()); }

// Gives the first match in list order, or -1, which Items turns into nullptr for FindByFile.
int32_t TXLensFlareDataList::IndexOfFile(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(items_[size_t(i)]->FileName, name)) return i;
  return -1;
}

TXLensFlareData* TXLensFlareDataList::FindByFile(std::string_view name) const { return Items(IndexOfFile(name)); }

// A new item gets its name before anything is loaded. If the load then fails, the item stays in
// the list under that name without flares, so finding an item is not enough: callers have to ask
// Loaded() as well.
TXLensFlareData& TXLensFlareDataList::FindOrAdd(std::string_view name) {
  if (TXLensFlareData* found = FindByFile(name)) return *found;
  TXLensFlareData& item = Add();
  item.FileName = std::string(name);
  return item;
}

// ---------------------------------------------------------------------------
// TXLightPattern

void TXLightPattern::LoadFromNode(const TKRTParserStruct& node, const TXLightPatternLook& current) {
  // Defaults come from two places. A missing sky key takes the value in current, the look of the
  // running environment; a missing date, cloud or air key takes that of a newly built look,
  // whatever the environment is doing. A new key must be put in the right group.
  const TXLightPatternLook none;  // the date, cloud and air defaults: 0 and False
  ID = node.ReadString("ID", "");
  HDRIndex = node.ReadInteger("HDRIndex", 0);
  ColorTableIndex = node.ReadInteger("ColorTableIndex", 0);
  SkyDome = node.ReadString("SkyDome", "");
  LensFlareFile = node.ReadString("LensFlareFile", "");
  // Without this node the light list stays empty in a newly added pattern, and ApplyPattern then
  // leaves the scene's lights as they are.
  if (const TKRTParserStruct* lights = node.FindPath("LightSourceManager")) LightSources.LoadFromNode(*lights);

  const TXLightPatternLook& c = current;
  auto boolean = [&](const char* key, bool def) { return node.ReadBoolean(key, def); };
  auto integer = [&](const char* key, int32_t def) { return node.ReadInteger(key, def); };
  auto real = [&](const char* key, float def) { return node.ReadSingle(key, def); };
  auto vector = [&](const char* key, const TVector4f& def) {
    TVector4f v;
    node.ReadVector(key, def, v);
    return v;
  };
  // From here to SkySceneScaleY the running look is the default. With a dome of 24 slices in use,
  // a pattern that doesn't mention SkyUpSlices loads 24 and so doesn't change it when applied
  // later.
  SkyVisible = boolean("SkyVisible", c.SkyVisible);
  SkyActive = boolean("SkyActive", c.SkyActive);
  SkyUpStartAngle = real("SkyUpStartAngle", c.SkyUpStartAngle);
  SkyUpStopAngle = real("SkyUpStopAngle", c.SkyUpStopAngle);
  SkyUpStartColor = vector("SkyUpStartColor", c.SkyUpStartColor);
  SkyUpStopColor = vector("SkyUpStopColor", c.SkyUpStopColor);
  SkyUpSlices = integer("SkyUpSlices", c.SkyUpSlices);
  SkyUpStacks = integer("SkyUpStacks", c.SkyUpStacks);
  SkyUpStartAngleUV = real("SkyUpStartAngleUV", c.SkyUpStartAngleUV);
  SkyUpStopAngleUV = real("SkyUpStopAngleUV", c.SkyUpStopAngleUV);
  SkyDownStartAngle = real("SkyDownStartAngle", c.SkyDownStartAngle);
  SkyDownStopAngle = real("SkyDownStopAngle", c.SkyDownStopAngle);
  SkyDownStartColor = vector("SkyDownStartColor", c.SkyDownStartColor);
  SkyDownStopColor = vector("SkyDownStopColor", c.SkyDownStopColor);
  SkyDownSlices = integer("SkyDownSlices", c.SkyDownSlices);
  SkyDownStacks = integer("SkyDownStacks", c.SkyDownStacks);
  SkyDownStartAngleUV = real("SkyDownStartAngleUV", c.SkyDownStartAngleUV);
  SkyDownStopAngleUV = real("SkyDownStopAngleUV", c.SkyDownStopAngleUV);
  SkyStarsVisible = boolean("SkyStarsVisible", c.SkyStarsVisible);
  SkyStarsActive = boolean("SkyStarsActive", c.SkyStarsActive);
  SkyStarsTwinkle = boolean("SkyStarsTwinkle", c.SkyStarsTwinkle);
  SkyStarsRadius = real("SkyStarsRadius", c.SkyStarsRadius);
  SkyStarsMaxStarsCount = integer("SkyStarsMaxStarsCount", c.SkyStarsMaxStarsCount);
  SkyStarsStartHour = integer("SkyStarsStartHour", c.SkyStarsStartHour);
  SkyStarsEndHour = integer("SkyStarsEndHour", c.SkyStarsEndHour);
  node.ReadAffineVector("SkyScaleFactor", c.SkyScaleFactor, SkyScaleFactor);
  SkyFocalLength = real("SkyFocalLength", c.SkyFocalLength);
  SkySceneScaleX = real("SkySceneScaleX", c.SkySceneScaleX);
  SkySceneScaleY = real("SkySceneScaleY", c.SkySceneScaleY);

  // From here on the default is the fixed one. A pattern that names none of the air keys still
  // resets the air when it is applied, because ApplyLook writes every field and can't tell a
  // default from a value in the file.
  DateTimeYear = integer("DateTimeYear", none.DateTimeYear);
  DateTimeMonth = integer("DateTimeMonth", none.DateTimeMonth);
  DateTimeDay = integer("DateTimeDay", none.DateTimeDay);
  DateTimeHour = integer("DateTimeHour", none.DateTimeHour);
  DateTimeMinute = integer("DateTimeMinute", none.DateTimeMinute);
  DateTimeSecond = integer("DateTimeSecond", none.DateTimeSecond);
  DateTimeEnable = boolean("DateTimeEnable", none.DateTimeEnable);
  CloudsBlockHorizon = real("CloudsBlockHorizon", none.CloudsBlockHorizon);
  CloudsBlockHeight = real("CloudsBlockHeight", none.CloudsBlockHeight);
  CloudsBlockSpeedFactor = real("CloudsBlockSpeedFactor", none.CloudsBlockSpeedFactor);
  CloudsBlockFogDensity = real("CloudsBlockFogDensity", none.CloudsBlockFogDensity);
  CloudsBlockVisible = boolean("CloudsBlockVisible", none.CloudsBlockVisible);
  CloudsBlockActive = boolean("CloudsBlockActive", none.CloudsBlockActive);
  AirActive = boolean("AirActive", none.AirActive);
  AirWeather = integer("AirWeather", none.AirWeather);
  AirWeatherTarget = integer("AirWeatherTarget", none.AirWeatherTarget);
  AirWeatherIntervalTarget = integer("AirWeatherIntervalTarget", none.AirWeatherIntervalTarget);
  AirWeatherRandom = boolean("AirWeatherRandom", none.AirWeatherRandom);
  AirWeatherRandomStart = integer("AirWeatherRandomStart", none.AirWeatherRandomStart);
  AirWeatherRandomEnd = integer("AirWeatherRandomEnd", none.AirWeatherRandomEnd);
  AirWindRandom = boolean("AirWindRandom", none.AirWindRandom);
  AirWindVector = vector("AirWindVector", none.AirWindVector);
  AirWindVectorTarget = vector("AirWindVectorTarget", none.AirWindVectorTarget);
  AirWindIntervalTarget = integer("AirWindIntervalTarget", none.AirWindIntervalTarget);
}

// ---------------------------------------------------------------------------
// TXLightPatterns: items and files

TXLightPatterns::TXLightPatterns() = default;

// Both sides that may hold a pointer to this object are told before it goes: the environment
// through SetEnvironment, then the HDR collection.
TXLightPatterns::~TXLightPatterns() {
  SetEnvironment(nullptr);
  if (phdrCollection_) phdrCollection_->LightPatternsFreed(this);
}

// Keeps the link the same on both sides. The member is changed before either environment is
// called, so a call back into SetEnvironment with the new value ends at the first test instead of
// recursing.
void TXLightPatterns::SetEnvironment(TXEnvironment* environment) {
  if (environment == environment_) return;
  TXEnvironment* old = std::exchange(environment_, environment);
  // The old environment is cleared if it still points here; one that has been given other patterns
  // meanwhile keeps them.
  if (old && old->LightPatterns() == this) old->SetLightPatterns(nullptr);
  if (environment_) environment_->SetLightPatterns(this);
}

// Drops the pointer without calling the environment, which is being destroyed. A notice from an
// environment that is no longer the linked one is ignored.
void TXLightPatterns::EnvironmentFreed(const TXEnvironment* environment) {
  if (environment == environment_) environment_ = nullptr;
}

TXLightPattern* TXLightPatterns::Items(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXLightPattern& TXLightPatterns::Add() { return *items_.emplace_back(std::make_unique<TXLightPattern>()); }

// With duplicate IDs the first pattern in the list is found and the later ones can be reached by
// index alone.
int32_t TXLightPatterns::IndexOfID(std::string_view id) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(items_[size_t(i)]->ID, id)) return i;
  return -1;
}

TXLightPattern* TXLightPatterns::FindByID(std::string_view id) const { return Items(IndexOfID(id)); }

void TXLightPatterns::Assign(const TXLightPatterns& source) {
  // Needed for more than speed: Clear below would empty the source as well and leave nothing to
  // copy.
  if (&source == this) return;
  FileName = source.FileName;
  // Set directly and not through SetBlendToPatternIndex, which would check the index against the
  // patterns held before the copy and could refuse it.
  blendToPatternIndex_ = source.blendToPatternIndex_;
  BlendToPatternInterval = source.BlendToPatternInterval;
  blendToPatternLerp_ = source.blendToPatternLerp_;
  Clear();
  // Each pattern is assigned into an item of this object's own, so the two collections share no
  // items. The links to the environment and to the HDR collection are not part of the copy.
  for (const auto& item : source.items_) Add() = *item;
}

void TXLightPatterns::LoadFromFile(const std::string& name) {
  if (name.empty() || !FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  LoadFromStream(*stream);
  FileName = name;
}

void TXLightPatterns::LoadFromStream(TStream& stream) {
  TKRTParserEx document;
  // Each early return comes before Clear, so a stream that can't be parsed, has no section or
  // lacks the LightPatterns node leaves the present patterns in place.
  if (!document.LoadFromStream(&stream) || document.SectionCount() == 0) return;
  document.Saving = false;
  const TKRTParserStruct* node = document.GetSection(0)->FindPath("LightPatterns");
  if (!node) return;
  // Missing sky keys take the running environment's values.
  TXLightPatternLook current;
  // One capture serves all the patterns of the file, so they share the same sky defaults, and the
  // same file can load differently under another sky. With no environment linked, current keeps
  // its built-in values.
  CaptureLook(current);
  Clear();
  // Every child becomes a pattern, whatever its node is called, and the file order becomes the
  // index order.
  for (const TKRTParserStruct* child : node->Children()) Add().LoadFromNode(*child, current);
}

// ---------------------------------------------------------------------------
// TXLightPatterns: the look

void TXLightPatterns::CaptureLook(TXLightPatternLook& look) const {
  // Without an environment look is left as the caller had it. The same holds for the sky and cloud
  // fields when the environment has no dome or no clouds.
  if (!environment_) return;
  TXEnvironment& env = *environment_;
  if (const TXSkyDome* dome = env.SkyDome()) {
    look.SkyVisible = dome->DomeVisible;
    look.SkyActive = dome->Active;
    const TXSkyDomeBand &up = dome->UpSkyDomeBand, &down = dome->DownSkyDomeBand;
    look.SkyUpStartAngle = up.StartAngle();
    look.SkyUpStopAngle = up.StopAngle();
    look.SkyUpStartColor = up.StartColor;
    look.SkyUpStopColor = up.StopColor;
    look.SkyUpSlices = up.Slices();
    look.SkyUpStacks = up.Stacks();
    look.SkyUpStartAngleUV = up.StartAngleUV;
    look.SkyUpStopAngleUV = up.StopAngleUV;
    look.SkyDownStartAngle = down.StartAngle();
    look.SkyDownStopAngle = down.StopAngle();
    look.SkyDownStartColor = down.StartColor;
    look.SkyDownStopColor = down.StopColor;
    look.SkyDownSlices = down.Slices();
    look.SkyDownStacks = down.Stacks();
    look.SkyDownStartAngleUV = down.StartAngleUV;
    look.SkyDownStopAngleUV = down.StopAngleUV;
    const TXStars& stars = dome->Stars();
    look.SkyStarsVisible = stars.Visible;
    look.SkyStarsActive = stars.Active;
    look.SkyStarsTwinkle = stars.Twinkle;
    look.SkyStarsRadius = stars.Radius;
    look.SkyStarsMaxStarsCount = stars.MaxStarsCount;
    look.SkyStarsStartHour = stars.StartHour;
    look.SkyStarsEndHour = stars.EndHour;
    look.SkyScaleFactor = dome->ScaleFactor;
    look.SkyFocalLength = dome->FocalLength;
    look.SkySceneScaleX = dome->SceneScaleX;
    look.SkySceneScaleY = dome->SceneScaleY;
  }
  // The clock and the air are returned by reference and so need no null test, unlike the dome and
  // the clouds. CaptureLook, ApplyLook, BlendLook and the pattern's LoadFromNode list the same
  // look by hand: a new field belongs in all four.
  const TXDateTimeManager& clock = env.DateTimeManager();
  look.DateTimeYear = clock.GetYear();
  look.DateTimeMonth = clock.GetMonth();
  look.DateTimeDay = clock.GetDay();
  look.DateTimeHour = clock.GetHour();
  look.DateTimeMinute = clock.GetMinute();
  look.DateTimeSecond = clock.GetSecond();
  look.DateTimeEnable = clock.Enabled;
  if (const TXCloudsBlock* clouds = env.CloudsBlock()) {
    look.CloudsBlockHorizon = clouds->Horizont;
    look.CloudsBlockHeight = clouds->Height;
    look.CloudsBlockSpeedFactor = clouds->SpeedFactor;
    look.CloudsBlockFogDensity = clouds->FogDensity;
    look.CloudsBlockVisible = clouds->Visible();
    look.CloudsBlockActive = clouds->Active;
  }
  const TXAir& air = env.Air();
  look.AirActive = air.Active;
  look.AirWeather = air.Weather();
  look.AirWeatherTarget = air.WeatherTarget();
  look.AirWeatherIntervalTarget = air.WeatherIntervalTarget();
  look.AirWeatherRandom = air.WeatherRandom;
  look.AirWeatherRandomStart = air.WeatherRandomStart;
  look.AirWeatherRandomEnd = air.WeatherRandomEnd;
  look.AirWindRandom = air.WindRandom;
  look.AirWindVector = air.WindVector;
  look.AirWindVectorTarget = air.WindVectorTarget();
  look.AirWindIntervalTarget = air.WindIntervalTarget();
}

namespace {

// Shared by ApplyLook and BlendLook, so that both write the eight values of a band in the same
// order. Start and stop alternate among arguments of the same type, and a swapped pair would still
// compile.
void SetBand(TXSkyDomeBand& band, float start, float stop, const TVector4f& startColor, const TVector4f& stopColor,
             int32_t slices, int32_t stacks, float startUV, float stopUV) {
  band.SetStartAngle(start);
  band.SetStopAngle(stop);
  band.StartColor = startColor;
  band.StopColor = stopColor;
  band.SetSlices(slices);
  band.SetStacks(stacks);
  band.StartAngleUV = startUV;
  band.StopAngleUV = stopUV;
}

}  // namespace

// Needs a linked environment, as it dereferences the pointer without a test; ApplyPattern returns
// earlier when there is none. Dome and clouds are optional and skipped when absent.
void TXLightPatterns::ApplyLook(const TXLightPatternLook& p) {
  TXEnvironment& env = *environment_;
  if (TXSkyDome* dome = env.SkyDome()) {
    dome->DomeVisible = p.SkyVisible;
    dome->Active = p.SkyActive;
    SetBand(dome->UpSkyDomeBand, p.SkyUpStartAngle, p.SkyUpStopAngle, p.SkyUpStartColor, p.SkyUpStopColor,
            p.SkyUpSlices, p.SkyUpStacks, p.SkyUpStartAngleUV, p.SkyUpStopAngleUV);
    SetBand(dome->DownSkyDomeBand, p.SkyDownStartAngle, p.SkyDownStopAngle, p.SkyDownStartColor, p.SkyDownStopColor,
            p.SkyDownSlices, p.SkyDownStacks, p.SkyDownStartAngleUV, p.SkyDownStopAngleUV);
    TXStars& stars = dome->Stars();
    stars.Visible = p.SkyStarsVisible;
    stars.Active = p.SkyStarsActive;
    stars.Twinkle = p.SkyStarsTwinkle;
    stars.Radius = p.SkyStarsRadius;
    stars.MaxStarsCount = p.SkyStarsMaxStarsCount;
    stars.StartHour = p.SkyStarsStartHour;
    stars.EndHour = p.SkyStarsEndHour;
    dome->ScaleFactor = p.SkyScaleFactor;
    dome->FocalLength = p.SkyFocalLength;
    dome->SceneScaleX = p.SkySceneScaleX;
    dome->SceneScaleY = p.SkySceneScaleY;
  }
  // Always, as 16-bit values; the clock ignores a part that makes no valid
  // date and time.
  TXDateTimeManager& clock = env.DateTimeManager();
  // The cast keeps the low 16 bits, so 70000 becomes 4464 and -1 becomes 65535. This differs from
  // Word, used for the air below, which stops at the nearest bound.
  clock.SetYear(uint16_t(p.DateTimeYear));
  clock.SetMonth(uint16_t(p.DateTimeMonth));
  clock.SetDay(uint16_t(p.DateTimeDay));
  clock.SetHour(uint16_t(p.DateTimeHour));
  clock.SetMinute(uint16_t(p.DateTimeMinute));
  clock.SetSecond(uint16_t(p.DateTimeSecond));
  clock.Enabled = p.DateTimeEnable;
  if (TXCloudsBlock* clouds = env.CloudsBlock()) {
    clouds->Horizont = p.CloudsBlockHorizon;
    clouds->Height = p.CloudsBlockHeight;
    clouds->SpeedFactor = p.CloudsBlockSpeedFactor;
    clouds->FogDensity = p.CloudsBlockFogDensity;
    clouds->SetVisible(p.CloudsBlockVisible);
    clouds->Active = p.CloudsBlockActive;
  }
  TXAir& air = env.Air();
  air.Active = p.AirActive;
  // The look holds 32-bit integers and the air takes words. Word clamps them: -5 becomes 0 and
  // 70000 becomes 65535.
  air.SetWeather(Word(p.AirWeather));
  air.SetWeatherTarget(Word(p.AirWeatherTarget));
  air.SetWeatherIntervalTarget(Word(p.AirWeatherIntervalTarget));
  air.WeatherRandom = p.AirWeatherRandom;
  air.WeatherRandomStart = Word(p.AirWeatherRandomStart);
  air.WeatherRandomEnd = Word(p.AirWeatherRandomEnd);
  air.WindRandom = p.AirWindRandom;
  air.WindVector = p.AirWindVector;
  air.SetWindVectorTarget(p.AirWindVectorTarget);
  air.SetWindIntervalTarget(Word(p.AirWindIntervalTarget));
}

// Mixes a, the look captured at the start, with b, the target pattern, and writes the result
// straight to the environment. It needs a linked environment, like ApplyLook. BlendStep doesn't
// limit t, so the last step can pass a value above 1, and the target is set right after it.
void TXLightPatterns::BlendLook(const TXLightPatternLook& a, const TXLightPatternLook& b, float t) {
  TXEnvironment& env = *environment_;
  if (TXSkyDome* dome = env.SkyDome()) {
    dome->DomeVisible = LerpBool(a.SkyVisible, b.SkyVisible, t);
    dome->Active = LerpBool(a.SkyActive, b.SkyActive, t);
    SetBand(dome->UpSkyDomeBand, Lerp(a.SkyUpStartAngle, b.SkyUpStartAngle, t),
            Lerp(a.SkyUpStopAngle, b.SkyUpStopAngle, t), Lerp(a.SkyUpStartColor, b.SkyUpStartColor, t),
            Lerp(a.SkyUpStopColor, b.SkyUpStopColor, t), LerpInt(a.SkyUpSlices, b.SkyUpSlices, t),
            LerpInt(a.SkyUpStacks, b.SkyUpStacks, t), Lerp(a.SkyUpStartAngleUV, b.SkyUpStartAngleUV, t),
            Lerp(a.SkyUpStopAngleUV, b.SkyUpStopAngleUV, t));
    SetBand(dome->DownSkyDomeBand, Lerp(a.SkyDownStartAngle, b.SkyDownStartAngle, t),
            Lerp(a.SkyDownStopAngle, b.SkyDownStopAngle, t), Lerp(a.SkyDownStartColor, b.SkyDownStartColor, t),
            Lerp(a.SkyDownStopColor, b.SkyDownStopColor, t), LerpInt(a.SkyDownSlices, b.SkyDownSlices, t),
            LerpInt(a.SkyDownStacks, b.SkyDownStacks, t), Lerp(a.SkyDownStartAngleUV, b.SkyDownStartAngleUV, t),
            Lerp(a.SkyDownStopAngleUV, b.SkyDownStopAngleUV, t));
    TXStars& stars = dome->Stars();
    stars.Visible = LerpBool(a.SkyStarsVisible, b.SkyStarsVisible, t);
    stars.Active = LerpBool(a.SkyStarsActive, b.SkyStarsActive, t);
    stars.Twinkle = LerpBool(a.SkyStarsTwinkle, b.SkyStarsTwinkle, t);
    stars.Radius = Lerp(a.SkyStarsRadius, b.SkyStarsRadius, t);
    stars.MaxStarsCount = LerpInt(a.SkyStarsMaxStarsCount, b.SkyStarsMaxStarsCount, t);
    stars.StartHour = LerpInt(a.SkyStarsStartHour, b.SkyStarsStartHour, t);
    stars.EndHour = LerpInt(a.SkyStarsEndHour, b.SkyStarsEndHour, t);
    dome->ScaleFactor = Lerp(a.SkyScaleFactor, b.SkyScaleFactor, t);
    dome->FocalLength = Lerp(a.SkyFocalLength, b.SkyFocalLength, t);
    dome->SceneScaleX = Lerp(a.SkySceneScaleX, b.SkySceneScaleX, t);
    dome->SceneScaleY = Lerp(a.SkySceneScaleY, b.SkySceneScaleY, t);
  }
  // The date and time are not blended; the effective hour and the orbits
  // read the target's time themselves.
  env.DateTimeManager().Enabled = LerpBool(a.DateTimeEnable, b.DateTimeEnable, t);
  if (TXCloudsBlock* clouds = env.CloudsBlock()) {
    clouds->Horizont = Lerp(a.CloudsBlockHorizon, b.CloudsBlockHorizon, t);
    clouds->Height = Lerp(a.CloudsBlockHeight, b.CloudsBlockHeight, t);
    clouds->SpeedFactor = Lerp(a.CloudsBlockSpeedFactor, b.CloudsBlockSpeedFactor, t);
    clouds->FogDensity = Lerp(a.CloudsBlockFogDensity, b.CloudsBlockFogDensity, t);
    clouds->SetVisible(LerpBool(a.CloudsBlockVisible, b.CloudsBlockVisible, t));
    clouds->Active = LerpBool(a.CloudsBlockActive, b.CloudsBlockActive, t);
  }
  TXAir& air = env.Air();
  air.Active = LerpBool(a.AirActive, b.AirActive, t);
  air.WeatherRandom = LerpBool(a.AirWeatherRandom, b.AirWeatherRandom, t);
  air.WindRandom = LerpBool(a.AirWindRandom, b.AirWindRandom, t);
  // The clamp comes after the mixing, so an interpolated value outside the range of a word can't
  // wrap on its way to the air.
  air.SetWeather(Word(LerpInt(a.AirWeather, b.AirWeather, t)));
  air.SetWeatherTarget(Word(LerpInt(a.AirWeatherTarget, b.AirWeatherTarget, t)));
  air.SetWeatherIntervalTarget(Word(LerpInt(a.AirWeatherIntervalTarget, b.AirWeatherIntervalTarget, t)));
  air.WeatherRandomStart = Word(LerpInt(a.AirWeatherRandomStart, b.AirWeatherRandomStart, t));
  air.WeatherRandomEnd = Word(LerpInt(a.AirWeatherRandomEnd, b.AirWeatherRandomEnd, t));
  air.SetWindIntervalTarget(Word(LerpInt(a.AirWindIntervalTarget, b.AirWindIntervalTarget, t)));
  air.WindVector = Lerp(a.AirWindVector, b.AirWindVector, t);
  air.SetWindVectorTarget(Lerp(a.AirWindVectorTarget, b.AirWindVectorTarget, t));
}

// ---------------------------------------------------------------------------
// TXLightPatterns: applying

void TXLightPatterns::ApplyPattern(const TXLightPattern* pattern) {
  // A null pattern, as from a lookup that found nothing, changes nothing, not even HDR.
  if (!pattern) return;
  // An HDR index that names no item switches HDR off.
  if (phdrCollection_) phdrCollection_->SetCurrentHDRIndex(pattern->HDRIndex);
  // HDR is switched before this test because the collection is linked separately, so it follows
  // the pattern even when no environment is linked.
  if (!environment_) return;
  TXEnvironment& env = *environment_;
  env.ColorTableInterface().SetCurrTableInd(pattern->ColorTableIndex);
  if (TXSkyDome* dome = env.SkyDome()) {
    // The pattern's material becomes the dome's own one, and the second material that StartBlendTo
    // set for the cross-fade is taken away. If the blend mode stayed on, the dome would remain in
    // the fading state after the blend had ended.
    dome->Material().SetLibMaterialName(pattern->SkyDome);
    dome->BlendLibMaterial = nullptr;
    dome->BlendMode = false;
  }
  // The flares already in use are not loaded again. For another file the data in the list is
  // preferred, if it was really loaded; otherwise the environment reads the file itself.
  if (!SameText(env.LensFlareFileName(), pattern->LensFlareFile)) {
    const TXLensFlareData* data = lensFlareDataList_.FindByFile(pattern->LensFlareFile);
    if (data && data->Loaded())
      env.ApplyLensFlareData(*data);
    else
      env.LoadLensFlareFromFile(pattern->LensFlareFile);
  }
  // An empty list means that the pattern says nothing about lights; applying it would free all the
  // lights of the scene.
  if (pattern->LightSources.Count() > 0) pattern->LightSources.ApplyToScene(env.LightSourceManager());
  // A pattern is passed as the look it carries, so the values read by LoadFromNode go to the
  // environment without a copy.
  ApplyLook(*pattern);
}

// ---------------------------------------------------------------------------
// TXLightPatterns: blending

bool TXLightPatterns::IsBlending() const {
  // The index is checked against the present count again, since the list can shrink after the
  // index was set. The test for a positive interval also protects the division in BlendStep.
  return BlendToPatternInterval > 0 && blendToPatternIndex_ >= 0 && blendToPatternIndex_ < Count();
}

void TXLightPatterns::SetBlendToPatternIndex(int32_t index) {
  // An index out of range is ignored and the former target stays, so this can't be used to end a
  // blend; BlendStep and FinishBlend write -1 to the member themselves.
  if (index >= 0 && index < Count()) blendToPatternIndex_ = index;
}

std::string TXLightPatterns::BlendToPatternID() const {
  const TXLightPattern* target = BlendToPattern();
  return target ? target->ID : std::string();
}

// Chooses the target, then fixes the starting state; BlendStep does the rest frame by frame. The
// interval isn't set here: unless BlendToPatternInterval is above 0, IsBlending stays false and no
// step is made.
void TXLightPatterns::StartBlendTo(std::string_view id) {
  // A running blend is not redirected: the request is dropped, and the caller has to wait or call
  // FinishBlend first.
  if (IsBlending()) return;
  SetBlendToPatternID(id);
  blendToPatternLerp_ = 0;
  const TXLightPattern* target = BlendToPattern();
  // Without an environment there is nothing to capture, but the target is set already, so
  // BlendStep still counts up and switches to the pattern at the end.
  if (!target || !environment_) return;
  TXEnvironment& env = *environment_;
  // Lights and look are captured once. Each step mixes from this fixed start; reading the
  // environment anew would start from the result of the last step, and the change would no longer
  // be linear in t.
  lightSourceDataList_.CaptureFromScene(env.LightSourceManager());
  CaptureLook(blendSource_);
  if (TXSkyDome* dome = env.SkyDome()) {
    // The dome keeps its material and gets the target's as a second one at alpha 0, so nothing
    // changes in the picture until BlendStep raises the alpha.
    dome->BlendLibMaterial = dome->MaterialLibrary().FindLibMaterial(target->SkyDome);
    dome->BlendAlpha = 0;
    dome->BlendMode = true;
  }
  // Both definitions, the one in use and the target's, are put in the list before the first step.
  // ApplyPattern can then take the target's flares from memory at the end of the blend.
  for (const std::string& file : {env.LensFlareFileName(), target->LensFlareFile}) {
    if (file.empty()) continue;
    TXLensFlareData& data = lensFlareDataList_.FindOrAdd(file);
    // Data from an earlier blend is reused. An item whose load failed before is tried again here.
    if (!data.Loaded()) data.LoadFromFile(file);
  }
}

void TXLightPatterns::BlendStep(const TKRTProgressTimes& times) {
  if (!IsBlending()) return;
  const float old = blendToPatternLerp_;
  // The environment's own clock goes first, then the current one. With neither, the factor is 1
  // and the blend runs on the unscaled frame time.
  const TXDateTimeManager* clock = environment_ ? &environment_->DateTimeManager() : CurrentDateTimeManager();
  const double factor = clock ? clock->GetCurrentIntervalFactor() : 1.0;
  // The time step, times 1000, is measured against the interval and scaled by the clock's factor.
  // With an interval of 2000, a DeltaTime of 0.05 and a factor of 1, a step adds 50 / 2000 =
  // 0.025, so the blend takes about 40 steps; a factor of 4 adds 0.1 and takes about ten.
  blendToPatternLerp_ += float(factor * (times.DeltaTime * 1000) / BlendToPatternInterval);
  const int32_t index = blendToPatternIndex_;
  const float t = blendToPatternLerp_;
  if (environment_) {
    // The index needs no check here, as IsBlending has just tested it against the count.
    const TXLightPattern& target = *items_[size_t(index)];
    TXEnvironment& env = *environment_;
    lightSourceDataList_.BlendToward(env.LightSourceManager(), target.LightSources, t);
    BlendLook(blendSource_, target, t);
    // The flares switch their pictures when the blend passes one half.
    auto half = [](float v) { return std::clamp(std::nearbyint(v), 0.0f, 1.0f); };
    // True on the one step that crosses one half: from 0.48 to 0.52 the halves are 0 and 1, from
    // 0.52 to 0.55 both are 1. Exactly 0.5 rounds to 0 in the default rounding mode and so still
    // counts as the first half, as it does for the lights. The clamp keeps an overshoot such as
    // 1.6, which rounds to 2, in the second half.
    env.BlendLensFlares(half(old) != half(t));
    if (TXSkyDome* dome = env.SkyDome()) dome->BlendAlpha = t;
  }
  // The sum rarely hits 1 exactly, so the target is set by its index instead of leaving the values
  // of an overshooting step such as 1.02. The index is cleared last, which makes IsBlending false
  // and stops further steps.
  if (blendToPatternLerp_ >= 1) {
    SetPatternByIndex(index);
    blendToPatternLerp_ = 0;
    blendToPatternIndex_ = -1;
  }
}

void TXLightPatterns::FinishBlend() {
  if (!IsBlending()) return;
  // Set to 1 before the pattern is applied, so that code reading the progress during the switch
  // sees a completed blend, as it does at the end of BlendStep. The steps in between are skipped,
  // and the call does nothing when no blend is running.
  blendToPatternLerp_ = 1;
  SetPatternByIndex(blendToPatternIndex_);
  blendToPatternLerp_ = 0;
  blendToPatternIndex_ = -1;
}

// ---------------------------------------------------------------------------
// TXLightPatterns: what the environment reads

bool TXLightPatterns::GetBlendTarget(TXBlendTarget& target) const {
  const TXLightPattern* pattern = BlendToPattern();
  // Without a target the result is false and the caller's struct stays untouched, so its fields
  // must not be read then.
  if (!pattern) return false;
  target.ColorTableIndex = pattern->ColorTableIndex;
  target.DateTimeMonth = pattern->DateTimeMonth;
  target.DateTimeHour = pattern->DateTimeHour;
  target.DateTimeMinute = pattern->DateTimeMinute;
  target.DateTimeSecond = pattern->DateTimeSecond;
  target.LensFlareFile = pattern->LensFlareFile;
  return true;
}

// May return an item whose file failed to load, or nullptr for a name not in the list; the caller
// has to check for both. The list keeps ownership.
const TXLensFlareData* TXLightPatterns::FindLensFlareData(std::string_view fileName) const {
  return lensFlareDataList_.FindByFile(fileName);
}

}  // namespace engine
