/*
 * Fills, empties and serialises the scene's fixed light slots. Nothing is cached here: lookups go
 * to the scene by slot index. Both load paths end in FreeLights followed by AddLightSource per
 * light; the tree form exchanges values straight with the new light, while the stream form
 * collects LightRecords first, so that a failed read cannot leave a half-replaced set. The stream
 * carries no field tags, so the reads in ReadFromStream have to mirror the writes in WriteToStream
 * in order and width.
 */
#include "environment/sky/lightsources.h"

#include <vector>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"

namespace engine {

int32_t TXLightSourceManager::Count() const {
  if (!scene_) return 0;
  int32_t n = 0;
  for (int i = 0; i < TKRTScene::LightSlotCount; ++i)
    if (scene_->Light(i)) ++n;
  return n;
}

TKRTLightSource* TXLightSourceManager::AddLightSource() {
  // CreateChild puts the light into the tree at once, so a full scene has to be refused
  // beforehand. The loaders rely on the nullptr to skip or stop.
  if (!scene_ || Count() >= TKRTScene::LightSlotCount) return nullptr;
  return scene_->ObjectRoot().CreateChild<TKRTLightSource>();
}

TKRTLightSource* TXLightSourceManager::LightAt(int32_t index) const {
  if (!scene_ || index < 0 || index >= TKRTScene::LightSlotCount) return nullptr;
  return scene_->Light(index);
}

TKRTLightSource* TXLightSourceManager::ShadowLight() const {
  // Only an index outside the slot range falls back to the main light; one in range whose slot is
  // empty gives nullptr.
  return ShadowIndex >= 0 && ShadowIndex < TKRTScene::LightSlotCount ? LightAt(ShadowIndex) : MainLight();
}

void TXLightSourceManager::FreeLights() {
  if (!scene_) return;
  for (int i = 0; i < TKRTScene::LightSlotCount; ++i) delete scene_->Light(i);  // leaves its parent and slot
}

void TXLightSourceManager::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  LoadFromStream(*stream);
  FileName = name;
}

void TXLightSourceManager::LoadFromStream(TStream& stream) {
  TKRTParserEx document;
  if (!document.LoadFromStream(&stream)) return;
  // Has to be off before ExchangeWithParser runs, so that the lights take their values from the
  // sections.
  document.Saving = false;
  FreeLights();
  for (TKRTParserStruct* section : document.Sections())
    if (TKRTLightSource* light = AddLightSource()) light->ExchangeWithParser(section);
}

namespace {

void WriteVector(TStream& s, const TVector4f& v) {
  for (float f : {v.x, v.y, v.z, v.w}) s.WriteValue<float>(f);
}

TVector4f ReadVector(TStream& s) {
  TVector4f v;
  v.x = s.ReadValue<float>();
  v.y = s.ReadValue<float>();
  v.z = s.ReadValue<float>();
  v.w = s.ReadValue<float>();
  return v;
}

// One light of the stream form, read before any light changes.
struct LightRecord {
  TKRTLightRecord light;
  std::string name;
};

}  // namespace

void TXLightSourceManager::WriteToStream(TStream* stream) const {
  if (!scene_ || !stream) return;
  TStream& s = *stream;
  // Count() tests the same slots as the loop below, so the number matches the records that follow.
  // A filter added to one must go into the other.
  s.WriteValue<int32_t>(Count());
  for (int i = 0; i < TKRTScene::LightSlotCount; ++i) {
    const TKRTLightSource* light = scene_->Light(i);
    if (!light) continue;
    WriteVector(s, light->Ambient().Color());
    s.WriteValue<float>(light->ConstAttenuation());
    WriteVector(s, light->Diffuse().Color());
    s.WriteValue<float>(light->LinearAttenuation());
    s.WriteValue<float>(light->QuadraticAttenuation());
    s.WriteValue<uint8_t>(uint8_t(light->LightStyle()));
    s.WriteValue<uint8_t>(light->Shining() ? 1 : 0);
    WriteVector(s, light->Specular().Color());
    s.WriteValue<float>(light->SpotCutOff());
    WriteVector(s, light->Position().AsVector());
    WriteVector(s, light->SpotDirection().AsVector());
    s.WriteValue<float>(light->SpotExponent());
    StreamWriteString(stream, light->Name);
  }
}

void TXLightSourceManager::ReadFromStream(TStream* stream) {
  if (!scene_ || !stream) return;
  TStream& s = *stream;
  const int32_t count = s.ReadValue<int32_t>();
  const int64_t left = s.Remaining();
  // The minimum is five vectors, five floats, two single bytes and the name's length: 80 + 20 + 2
  // + 4 = 106. With 1060 bytes left a count of 10 passes and 11 throws, before a record is read.
  if (count < 0 || count > left / LightRecordMinBytes)
    throw EReadError(Format("The map's light list holds %d lights, more than the %d bytes left can hold", count,
                            int32_t(std::min<int64_t>(left, INT32_MAX))));
  std::vector<LightRecord> records;
  for (int32_t i = 0; i < count; ++i) {
    LightRecord r;
    TKRTLightRecord& l = r.light;
    l.Ambient = ReadVector(s);
    l.ConstAttenuation = s.ReadValue<float>();
    l.Diffuse = ReadVector(s);
    l.LinearAttenuation = s.ReadValue<float>();
    l.QuadraticAttenuation = s.ReadValue<float>();
    const uint8_t style = s.ReadValue<uint8_t>();
    if (style > uint8_t(TLightStyle::lsParallel))
      throw EReadError(Format("Light %d of the map has the light style %d (0 to 2 are known)", i, int32_t(style)));
    l.LightStyle = TLightStyle(style);
    l.Shining = s.ReadValue<uint8_t>() != 0;
    l.Specular = ReadVector(s);
    l.SpotCutOff = s.ReadValue<float>();
    l.Position = ReadVector(s);
    l.SpotDirection = ReadVector(s);
    l.SpotExponent = s.ReadValue<float>();
    r.name = StreamReadString(stream);
    // Only the scene's slots can take lights: the rest is read and dropped.
    if (records.size() < size_t(TKRTScene::LightSlotCount)) records.push_back(std::move(r));
  }

  // The stream reads and their checks are finished here, so an EReadError from them has already
  // left with the old lights untouched.
  FreeLights();
  for (const LightRecord& r : records) {
    TKRTLightSource* light = AddLightSource();
    if (!light) break;
    const TKRTLightRecord& l = r.light;
    // Indexing from x relies on x, y, z and w being four adjacent floats in that order.
    for (int c = 0; c < 4; ++c) light->Ambient().SetComponent(c, (&l.Ambient.x)[c]);
    light->SetConstAttenuation(l.ConstAttenuation);
    for (int c = 0; c < 4; ++c) light->Diffuse().SetComponent(c, (&l.Diffuse.x)[c]);
    light->SetLinearAttenuation(l.LinearAttenuation);
    light->SetQuadraticAttenuation(l.QuadraticAttenuation);
    light->SetLightStyle(l.LightStyle);
    light->SetShining(l.Shining);
    for (int c = 0; c < 4; ++c) light->Specular().SetComponent(c, (&l.Specular.x)[c]);
    light->SetSpotCutOff(l.SpotCutOff);
    for (int c = 0; c < 4; ++c) light->Position().SetComponent(c, (&l.Position.x)[c]);
    for (int c = 0; c < 4; ++c) light->SpotDirection().SetComponent(c, (&l.SpotDirection.x)[c]);
    light->SetSpotExponent(l.SpotExponent);
    light->Name = r.name;
  }
}

}  // namespace engine
