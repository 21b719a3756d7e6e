/*
 * Keeps sounds at places in the scene, each as a wireframe sphere whose sound settings live in the
 * sound emitter among its behaviours, and groups them under a container object that saves and
 * loads them. A volume's sound getters and setters go through that emitter, so the sphere itself
 * keeps no copy of these values. The container hands its library and its playing, mute and pause
 * switches down to its volumes. On loading, the container reads its own header, then creates one
 * child per record, gives it the library and lets it read the rest. Write and read methods must
 * keep the same field order, since the records carry no field tags.
 */
#include "sound/map/soundvolumes.h"

#include <string>

#include "base/files/fileio.h"
#include "base/generalhelpers.h"
#include "render/materials/material.h"
#include "sound/core/soundemitter.h"
#include "sound/core/soundlibrary.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXSoundVolume

TXSoundVolume::TXSoundVolume(TComponent* owner) : TKRTSphere(owner) {
  // The radius is a starting size; SetVolumeRadius and SetMaxVolumeRadius replace it. Front and
  // back faces carry separate polygon modes, so both are set to lines.
  SetRadius(1);
  Material().FrontProperties().SetPolygonMode(pmLines);
  Material().BackProperties().SetPolygonMode(pmLines);
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
}

// Gets the emitter or makes it on first use, so even a plain getter such as Volume() can add a
// behaviour to this object. That is why the getters are not const.
TKRTBSoundEmitter* TXSoundVolume::SoundEmitter() { return GetOrCreateSoundEmitter(GetBehaviours()); }
TKRTSoundSource& TXSoundVolume::SoundSource() { return SoundEmitter()->Source(); }

// Gives nullptr when the source has no library, and also when its library is not a TXSoundLibrary.
TXSoundLibrary* TXSoundVolume::SoundLibrary() { return dynamic_cast<TXSoundLibrary*>(SoundSource().GetSoundLibrary()); }
void TXSoundVolume::SetSoundLibrary(TXSoundLibrary* library) { SoundSource().SetSoundLibrary(library); }

const std::string& TXSoundVolume::SoundName() { return SoundSource().SoundName(); }
// Marks the sample found for the new name as requested. With no sample found, the name is still
// set and nothing is marked, so callers that also set a library do that first.
void TXSoundVolume::SetSoundName(const std::string& name) {
  SoundSource().SetSoundName(name);
  if (TKRTSoundSample* sample = SoundSource().GetSample()) sample->Requested = true;
}

bool TXSoundVolume::Playing() { return SoundEmitter()->Playing(); }
void TXSoundVolume::SetPlaying(bool value) { SoundEmitter()->SetPlaying(value, false, 0); }

int32_t TXSoundVolume::Priority() { return SoundSource().Priority(); }
void TXSoundVolume::SetPriority(int32_t value) { SoundSource().SetPriority(value); }
float TXSoundVolume::Volume() { return SoundSource().Volume(); }
void TXSoundVolume::SetVolume(float value) { SoundSource().SetVolume(value); }
float TXSoundVolume::MinDistance() { return SoundSource().MinDistance(); }
void TXSoundVolume::SetMinDistance(float value) { SoundSource().SetMinDistance(value); }
float TXSoundVolume::MaxDistance() { return SoundSource().MaxDistance(); }
void TXSoundVolume::SetMaxDistance(float value) { SoundSource().SetMaxDistance(value); }

float TXSoundVolume::VolumeRadius() { return SoundSource().VolumeRadius(); }
// Also resizes the drawn sphere. SetMaxVolumeRadius does the same, so the sphere shows whichever
// radius was set last: 5 here and then 20 there leaves a sphere of 20.
void TXSoundVolume::SetVolumeRadius(float value) {
  SoundSource().SetVolumeRadius(value);
  SetRadius(value);
}
float TXSoundVolume::MaxVolumeRadius() { return SoundSource().MaxVolumeRadius(); }
void TXSoundVolume::SetMaxVolumeRadius(float value) {
  SoundSource().SetMaxVolumeRadius(value);
  SetRadius(value);
}

float TXSoundVolume::InsideConeAngle() { return SoundSource().InsideConeAngle(); }
void TXSoundVolume::SetInsideConeAngle(float value) { SoundSource().SetInsideConeAngle(value); }
float TXSoundVolume::OutsideConeAngle() { return SoundSource().OutsideConeAngle(); }
void TXSoundVolume::SetOutsideConeAngle(float value) { SoundSource().SetOutsideConeAngle(value); }
float TXSoundVolume::ConeOutsideVolume() { return SoundSource().ConeOutsideVolume(); }
void TXSoundVolume::SetConeOutsideVolume(float value) { SoundSource().SetConeOutsideVolume(value); }
int32_t TXSoundVolume::NbLoops() { return SoundSource().NbLoops(); }
void TXSoundVolume::SetNbLoops(int32_t value) { SoundSource().SetNbLoops(value); }
int32_t TXSoundVolume::Frequency() { return SoundSource().Frequency(); }
void TXSoundVolume::SetFrequency(int32_t value) { SoundSource().SetFrequency(value); }
bool TXSoundVolume::Mute() { return SoundEmitter()->Mute(); }
void TXSoundVolume::SetMute(bool value) { SoundEmitter()->SetMute(value); }
bool TXSoundVolume::Pause() { return SoundEmitter()->Pause(); }
void TXSoundVolume::SetPause(bool value) { SoundEmitter()->SetPause(value); }
int32_t TXSoundVolume::RandomOffset() { return SoundSource().RandomOffset(); }
void TXSoundVolume::SetRandomOffset(int32_t value) { SoundSource().SetRandomOffset(value); }
bool TXSoundVolume::KillSndOutOfRad() { return SoundSource().KillSndOutOfRad; }
void TXSoundVolume::SetKillSndOutOfRad(bool value) { SoundSource().KillSndOutOfRad = value; }

// The base part is copied for whatever source is given; the sound settings follow only from
// another TXSoundVolume. They pass through the setters, so they land in this volume's own emitter
// and the two volumes share none.
void TXSoundVolume::Assign(const TPersistent* source) {
  TKRTSphere::Assign(source);
  auto* from = dynamic_cast<const TXSoundVolume*>(source);
  if (!from || from == this) return;
  // The getters make the other's emitter when it has none yet: read them
  // from a volume that is only looked at.
  auto& other = const_cast<TXSoundVolume&>(*from);
  Name = other.Name;
  // The library goes in before the name, so that the sample lookup in SetSoundName runs with it in
  // place.
  SetSoundLibrary(other.SoundLibrary());
  SetSoundName(other.SoundName());
  SetPlaying(other.Playing());
  SetPriority(other.Priority());
  SetVolume(other.Volume());
  SetMinDistance(other.MinDistance());
  SetMaxDistance(other.MaxDistance());
  SetInsideConeAngle(other.InsideConeAngle());
  SetOutsideConeAngle(other.OutsideConeAngle());
  SetConeOutsideVolume(other.ConeOutsideVolume());
  SetNbLoops(other.NbLoops());
  SetFrequency(other.Frequency());
  SetMute(other.Mute());
  SetPause(other.Pause());
  // The maximum radius comes second here, as in ReadFromStream, so the sphere ends up with that
  // size.
  SetVolumeRadius(other.VolumeRadius());
  SetMaxVolumeRadius(other.MaxVolumeRadius());
  SetKillSndOutOfRad(other.KillSndOutOfRad());
  SetRandomOffset(other.RandomOffset());
}

namespace {

// The two library strings of a record; '' for none.
void WriteLibraryNames(TStream& stream, const TXSoundLibrary* library) {
  // Without a library two empty strings are still written, because the reader takes two strings in
  // any case.
  StreamWriteString(&stream, library ? library->NameLibrary : std::string());
  StreamWriteString(&stream, library ? library->FileNameLibrary : std::string());
}

// Any byte other than zero counts as true.
bool ReadFlag(TStream& stream) { return stream.ReadValue<uint8_t>() != 0; }

// The smallest volume record: four empty strings (4 bytes each), then
// 1 + 4 + 6 x 4 + 4 + 4 + 1 + 1 + 3 x 4 + 4 + 4 + 1 + 4 bytes of values.
constexpr int64_t kMinVolumeRecordBytes = 16 + 64;

}  // namespace

// The field order is the file format. A change here must be repeated in ReadFromStream and in
// kMinVolumeRecordBytes; if that constant grew beyond the smallest real record, the container
// would refuse valid data.
void TXSoundVolume::WriteToStream(TStream* stream) {
  if (!stream) return;
  TStream& s = *stream;
  StreamWriteString(stream, Name);
  WriteLibraryNames(s, SoundLibrary());
  StreamWriteString(stream, SoundName());
  s.WriteValue<uint8_t>(Playing());
  s.WriteValue<int32_t>(Priority());
  for (float v : {Volume(), MinDistance(), MaxDistance(), InsideConeAngle(), OutsideConeAngle(), ConeOutsideVolume()})
    s.WriteValue<float>(v);
  s.WriteValue<int32_t>(NbLoops());
  s.WriteValue<int32_t>(Frequency());
  s.WriteValue<uint8_t>(Mute());
  s.WriteValue<uint8_t>(Pause());
  // Three coordinates are stored; the reader adds the fourth component as 1.
  for (float v : {Position().X(), Position().Y(), Position().Z()}) s.WriteValue<float>(v);
  s.WriteValue<float>(VolumeRadius());
  s.WriteValue<int32_t>(RandomOffset());
  s.WriteValue<uint8_t>(KillSndOutOfRad());
  s.WriteValue<float>(MaxVolumeRadius());
}

// Both library strings are read and dropped, which keeps the stream aligned with the fields after
// them. The container has set the library beforehand through AddVolume, so the sound name read
// next meets it.
void TXSoundVolume::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TStream& s = *stream;
  Name = StreamReadString(stream);
  // The library comes from the container, not from the record.
  StreamReadString(stream);
  StreamReadString(stream);
  SetSoundName(StreamReadString(stream));
  SetPlaying(ReadFlag(s));
  SetPriority(s.ReadValue<int32_t>());
  SetVolume(s.ReadValue<float>());
  SetMinDistance(s.ReadValue<float>());
  SetMaxDistance(s.ReadValue<float>());
  SetInsideConeAngle(s.ReadValue<float>());
  SetOutsideConeAngle(s.ReadValue<float>());
  SetConeOutsideVolume(s.ReadValue<float>());
  SetNbLoops(s.ReadValue<int32_t>());
  SetFrequency(s.ReadValue<int32_t>());
  SetMute(ReadFlag(s));
  SetPause(ReadFlag(s));
  // Three separate declarators are initialised from left to right, so x, y and z match the written
  // order. Reads placed directly as function arguments would have no such guarantee.
  const float x = s.ReadValue<float>(), y = s.ReadValue<float>(), z = s.ReadValue<float>();
  SetPosition({x, y, z, 1});
  SetVolumeRadius(s.ReadValue<float>());
  SetRandomOffset(s.ReadValue<int32_t>());
  SetKillSndOutOfRad(ReadFlag(s));
  SetMaxVolumeRadius(s.ReadValue<float>());
}

// ---------------------------------------------------------------------------
// TXSoundVolumes

TXSoundLibrary* TXSoundVolumes::SoundLibrary() const {
  // The game's libraries may have been loaded anew since the library was
  // given: a freed one is none.
  return SoundLibraryExists(library_) ? library_ : nullptr;
}

// Keeps a plain pointer without ownership and passes it to the present volumes; later ones get it
// in AddVolume.
void TXSoundVolumes::SetSoundLibrary(TXSoundLibrary* library) {
  library_ = library;
  for (int32_t i = 0; i < VolumeCount(); ++i) GetVolume(i)->SetSoundLibrary(library);
}

// The field holds the last value given to the container. A volume can still be switched on its own
// afterwards, so the field does not tell what each volume is doing. Mute and pause work the same
// way.
void TXSoundVolumes::SetPlaying(bool value) {
  playing_ = value;
  for (int32_t i = 0; i < VolumeCount(); ++i) GetVolume(i)->SetPlaying(value);
}

void TXSoundVolumes::SetMute(bool value) {
  mute_ = value;
  for (int32_t i = 0; i < VolumeCount(); ++i) GetVolume(i)->SetMute(value);
}

void TXSoundVolumes::SetPause(bool value) {
  pause_ = value;
  for (int32_t i = 0; i < VolumeCount(); ++i) GetVolume(i)->SetPause(value);
}

// The new child is already counted when the name is built: with two children present, the third
// becomes "SoundVolume2". Children of other types count too, and numbers can recur after a
// removal, so the name is no unique key. The container's playing, mute and pause values are not
// applied here; Assign and ReadFromStream bring each volume its own.
TXSoundVolume* TXSoundVolumes::AddVolume() {
  auto* volume = CreateChild<TXSoundVolume>();
  volume->Name = "SoundVolume" + std::to_string(GetChildCount() - 1);
  volume->SetSoundLibrary(SoundLibrary());
  return volume;
}

// The index counts volumes, not children. The decrement runs only for a volume: with children
// volume, other, volume and index 1, the first volume lowers it to 0, the other child is skipped
// and the second volume is returned. A negative or too large index gives nullptr.
TXSoundVolume* TXSoundVolumes::GetVolume(int32_t index) const {
  for (int i = 0; i < GetChildCount(); ++i)
    if (auto* volume = dynamic_cast<TXSoundVolume*>(GetChild(i)); volume && index-- == 0) return volume;
  return nullptr;
}

int32_t TXSoundVolumes::VolumeCount() const {
  int32_t count = 0;
  for (int i = 0; i < GetChildCount(); ++i)
    if (dynamic_cast<TXSoundVolume*>(GetChild(i))) ++count;
  return count;
}

void TXSoundVolumes::Clear() { FreeChildren(); }

// The test for the same object must come before Clear, or the volumes would be freed before they
// are copied.
void TXSoundVolumes::Assign(const TPersistent* source) {
  TKRTBaseSceneObject::Assign(source);
  auto* other = dynamic_cast<const TXSoundVolumes*>(source);
  if (!other || other == this) return;
  Clear();
  SetSoundLibrary(other->SoundLibrary());
  for (int32_t i = 0; i < other->VolumeCount(); ++i) AddVolume()->Assign(other->GetVolume(i));
  // Each copied volume brought along the library of its model, which may differ from the
  // container's, so the container's library is set again on them.
  SetSoundLibrary(other->SoundLibrary());
  // The fields are copied directly, because the setters would overwrite the states just copied
  // into each volume.
  playing_ = other->playing_;
  mute_ = other->mute_;
  pause_ = other->pause_;
}

void TXSoundVolumes::WriteToStream(TStream* stream) {
  if (!stream) return;
  WriteLibraryNames(*stream, SoundLibrary());
  stream->WriteValue<uint8_t>(playing_);
  stream->WriteValue<uint8_t>(mute_);
  stream->WriteValue<uint8_t>(pause_);
  const int32_t count = VolumeCount();
  stream->WriteValue<int32_t>(count);
  for (int32_t i = 0; i < count; ++i) GetVolume(i)->WriteToStream(stream);
}

// The present volumes are freed before the first read, and the three flags go straight into the
// fields, since each record holds its own states. When the count is refused, the old volumes are
// therefore already gone.
void TXSoundVolumes::ReadFromStream(TStream* stream) {
  if (!stream) return;
  Clear();
  StreamReadString(stream);
  StreamReadString(stream);
  playing_ = ReadFlag(*stream);
  mute_ = ReadFlag(*stream);
  pause_ = ReadFlag(*stream);
  // At 80 bytes a record, a count of 10 needs at least 800 remaining bytes. The product is formed
  // in 64 bits, as a large count times 80 would overflow 32.
  const int32_t count = stream->ReadValue<int32_t>();
  // Map files come from other players: a count the rest of the stream
  // cannot hold is refused before any volume is made.
  if (count < 0 || int64_t(count) * kMinVolumeRecordBytes > stream->Remaining())
    throw EReadError("The sound volumes announce " + std::to_string(count) + " volumes that their record cannot hold");
  for (int32_t i = 0; i < count; ++i) AddVolume()->ReadFromStream(stream);
}

// An empty resolved name, a missing file or a stream that could not be made leaves the present
// volumes untouched; they are cleared once reading starts.
void TXSoundVolumes::LoadFromFile(const std::string& fileName) {
  const std::string name = DataTreeFileName(fileName, "The sound volumes");
  if (name.empty() || !FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name, fmOpenRead | fmShareDenyWrite);
  if (stream) ReadFromStream(stream.get());
}

// A component of another type becomes nullptr in the cast, which takes the library away from the
// container and its volumes.
void TXSoundVolumes::SetVolumesLibrary(TComponent* library) { SetSoundLibrary(dynamic_cast<TXSoundLibrary*>(library)); }

}  // namespace engine
