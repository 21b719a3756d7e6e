// The environment's section of map, save and replay files (the layout is in
// environment.h).
//
// Sections:
//   the sun-flare record
//   the Moon record
//   the section
#include <array>

#include "base/classes/classes.h"
#include "base/generalhelpers.h"
#include "environment/environment.h"
#include "environment/sky/air.h"
#include "environment/sky/clouds.h"
#include "environment/sky/lensflares.h"
#include "environment/sky/lightsources.h"
#include "environment/sky/skydome.h"
#include "render/images/color.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"

namespace engine {

namespace {

// Every flag of the section is stored as one byte, 1 or 0. The readers below take any non-zero
// byte as true.
uint8_t Byte(bool value) { return value ? 1 : 0; }

// The textured flare's values in the record: the block without the two
// offsets.
constexpr bool StoredScale(size_t index) { return index != fsOffsetX && index != fsOffsetY; }

// The sun-flare record, read whole before anything changes.
struct TSunFlareRecord {
  // The fields are grouped by meaning, not laid out as the stream is: InterpTime, for one, is
  // declared before the Booleans and Scales but comes last in the record. The record is therefore
  // filled value by value and cannot be read as one block of memory.
  int32_t Size, Seed, NumStreaks, NumSecs, Resolution;
  float Squeeze, StreakWidth;
  bool AutoZTest, FlareIsNotOccluded, Dynamic, Visible;
  std::array<bool, 5> Elements;
  std::array<TVector4f, 10> Gradients;  // from and to of glow, ring, streaks, rays, secondaries
  int32_t TexturedSize, TexturedSeed, TexturedNumSecs, InterpTime;
  bool TexturedAutoZTest, TexturedVisible, LensFlareTextured;
  std::array<float, fsCount> Scales;
};

// Fixes the order of the gradients for both the writer and the reader. Gradient g owns colours 2 *
// g (from) and 2 * g + 1 (to) of the record, so the streaks, at g = 2, use colours 4 and 5.
// Reordering this list would change the stored format.
std::array<TKRTFlareGradient*, 5> Gradients(const TKRTLensFlare& flare) {
  return {&flare.GlowGradient(), &flare.RingGradient(), &flare.StreaksGradient(), &flare.RaysGradient(),
          &flare.SecondariesGradient()};
}

// A colour is four floats in the order x, y, z, w, and ReadColor has to take them back in that
// order.
void WriteColor(TStream& s, const TKRTColor& color) {
  const TVector4f& c = color.Color();
  for (float f : {c.x, c.y, c.z, c.w}) s.WriteValue<float>(f);
}

TVector4f ReadColor(TStream& s) {
  TVector4f c;
  // One statement for each component keeps the reads in stream order. As arguments of a single
  // function call they could be evaluated in any order.
  c.x = s.ReadValue<float>();
  c.y = s.ReadValue<float>();
  c.z = s.ReadValue<float>();
  c.w = s.ReadValue<float>();
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// The sun-flare record

void TXEnvironment::WriteLensFlareRecord(TStream& s) const {
  // Writes the plain flare first, then the textured one. The plain part has a fixed size of 197
  // bytes: 28 for the seven numbers, 9 for the flags and 160 for the ten colours.
  // ReadLensFlareRecord must mirror each value's width and place, as the stream holds no tags to
  // find them by.
  const TKRTLensFlare& f = *lensFlare_;
  s.WriteValue<int32_t>(f.Size());
  s.WriteValue<int32_t>(f.Seed());
  s.WriteValue<float>(f.Squeeze());
  s.WriteValue<int32_t>(f.NumStreaks());
  s.WriteValue<float>(f.StreakWidth());
  s.WriteValue<int32_t>(f.NumSecs());
  s.WriteValue<int32_t>(f.Resolution());
  s.WriteValue<uint8_t>(Byte(f.AutoZTest()));
  s.WriteValue<uint8_t>(Byte(f.FlareIsNotOccluded));
  // The byte's position stands for the element: the reader turns position e back into the bit 1u
  // << e, so position 3 becomes 8.
  for (int e = 0; e < 5; ++e) s.WriteValue<uint8_t>(Byte(f.HasElement(TFlareElement(e))));
  s.WriteValue<uint8_t>(Byte(f.Dynamic));
  s.WriteValue<uint8_t>(Byte(f.Visible()));
  for (const TKRTFlareGradient* g : Gradients(f)) {
    WriteColor(s, g->FromColor());
    WriteColor(s, g->ToColor());
  }
  const TKRTTextureLensFlare& t = *texturedLensFlare_;
  s.WriteValue<int32_t>(t.Size());
  s.WriteValue<int32_t>(t.Seed());
  s.WriteValue<int32_t>(t.NumSecs());
  s.WriteValue<uint8_t>(Byte(t.AutoZTest()));
  s.WriteValue<uint8_t>(Byte(t.Visible()));
  for (size_t i = 0; i < t.Scales.size(); ++i)
    if (StoredScale(i)) s.WriteValue<float>(t.Scales[i]);
  s.WriteValue<uint8_t>(Byte(GetLensFlareTextured()));
  s.WriteValue<int32_t>(t.InterpTime);
}

void TXEnvironment::ReadLensFlareRecord(TStream& s) {
  TSunFlareRecord r{};
  r.Size = s.ReadValue<int32_t>();
  r.Seed = s.ReadValue<int32_t>();
  r.Squeeze = s.ReadValue<float>();
  r.NumStreaks = s.ReadValue<int32_t>();
  r.StreakWidth = s.ReadValue<float>();
  r.NumSecs = s.ReadValue<int32_t>();
  r.Resolution = s.ReadValue<int32_t>();
  r.AutoZTest = s.ReadValue<uint8_t>() != 0;
  r.FlareIsNotOccluded = s.ReadValue<uint8_t>() != 0;
  for (bool& e : r.Elements) e = s.ReadValue<uint8_t>() != 0;
  r.Dynamic = s.ReadValue<uint8_t>() != 0;
  r.Visible = s.ReadValue<uint8_t>() != 0;
  for (TVector4f& c : r.Gradients) c = ReadColor(s);
  r.TexturedSize = s.ReadValue<int32_t>();
  r.TexturedSeed = s.ReadValue<int32_t>();
  r.TexturedNumSecs = s.ReadValue<int32_t>();
  r.TexturedAutoZTest = s.ReadValue<uint8_t>() != 0;
  r.TexturedVisible = s.ReadValue<uint8_t>() != 0;
  // The two offsets are not in the stream. Starting from the live block keeps their present values
  // when the whole array is assigned back further down.
  r.Scales = texturedLensFlare_->Scales;
  for (size_t i = 0; i < r.Scales.size(); ++i)
    if (StoredScale(i)) r.Scales[i] = s.ReadValue<float>();
  r.LensFlareTextured = s.ReadValue<uint8_t>() != 0;
  r.InterpTime = s.ReadValue<int32_t>();

  // From here on nothing is read from the stream, so an exception thrown by one of the reads above
  // leaves both flares as they were.
  TKRTLensFlare& f = *lensFlare_;
  f.SetSize(r.Size);
  f.SetSeed(r.Seed);
  f.SetSqueeze(r.Squeeze);
  f.SetNumStreaks(r.NumStreaks);
  f.SetStreakWidth(r.StreakWidth);
  f.SetNumSecs(r.NumSecs);
  f.SetResolution(r.Resolution);
  f.SetAutoZTest(r.AutoZTest);
  f.FlareIsNotOccluded = r.FlareIsNotOccluded;
  // A set byte adds its element; a clear one leaves the element as it is.
  TFlareElements elements = f.Elements();
  for (size_t e = 0; e < r.Elements.size(); ++e)
    if (r.Elements[e]) elements |= TFlareElements(1u << e);
  // With only bit 1 set before and only the third byte set in the record, 1u << 2 = 4 is added and
  // the flare ends up with 1 | 4 = 5.
  f.SetElements(elements);
  f.Dynamic = r.Dynamic;
  f.SetVisible(r.Visible);
  const auto gradients = Gradients(f);
  for (size_t g = 0; g < gradients.size(); ++g)
    for (int c = 0; c < 4; ++c) {
      gradients[g]->FromColor().SetComponent(c, (&r.Gradients[2 * g].x)[c]);
      gradients[g]->ToColor().SetComponent(c, (&r.Gradients[2 * g + 1].x)[c]);
    }
  TKRTTextureLensFlare& t = *texturedLensFlare_;
  t.SetSize(r.TexturedSize);
  t.SetSeed(r.TexturedSeed);
  t.SetNumSecs(r.TexturedNumSecs);
  t.SetAutoZTest(r.TexturedAutoZTest);
  t.SetVisible(r.TexturedVisible);
  t.Scales = r.Scales;
  SetLensFlareTextured(r.LensFlareTextured);
  t.InterpTime = r.InterpTime;
}

// ---------------------------------------------------------------------------
// The Moon record

void TXEnvironment::WriteMoonRecord(TStream& s) const {
  // The record takes 14 bytes, three four-byte integers and two flags, and ReadMoonRecord takes
  // them back in the same order.
  s.WriteValue<int32_t>(moon_->Size());
  s.WriteValue<int32_t>(moon_->Seed());
  s.WriteValue<int32_t>(moon_->NumSecs());
  s.WriteValue<uint8_t>(Byte(moon_->AutoZTest()));
  s.WriteValue<uint8_t>(Byte(moon_->Visible()));
}

void TXEnvironment::ReadMoonRecord(TStream& s) {
  // All five values are read before the first setter runs, so a read that throws leaves the Moon
  // unchanged.
  const int32_t size = s.ReadValue<int32_t>();
  const int32_t seed = s.ReadValue<int32_t>();
  const int32_t numSecs = s.ReadValue<int32_t>();
  const bool autoZTest = s.ReadValue<uint8_t>() != 0;
  const bool visible = s.ReadValue<uint8_t>() != 0;
  moon_->SetSize(size);
  moon_->SetSeed(seed);
  moon_->SetNumSecs(numSecs);
  moon_->SetAutoZTest(autoZTest);
  moon_->SetVisible(visible);
}

// ---------------------------------------------------------------------------
// The section

void TXEnvironment::WriteToStream(TStream* stream) const {
  // Without a stream nothing is written. Otherwise the order of the calls below is the file
  // format, and ReadFromStream repeats it step by step.
  if (!stream) return;
  TStream& s = *stream;
  // The environment's own fields take 34 bytes: two flags, then 16 bytes each for the flare's and
  // the Moon's path, made of two 16-bit hours and three floats.
  s.WriteValue<uint8_t>(Byte(EnvironmentVisible));
  s.WriteValue<uint8_t>(Byte(Active));
  s.WriteValue<uint16_t>(LensFlareSunriseHour);
  s.WriteValue<uint16_t>(LensFlareDawnHour);
  s.WriteValue<float>(LensFlareOrbitRadius);
  s.WriteValue<float>(LensFlareZOffset);
  s.WriteValue<float>(LensFlareAngle);
  s.WriteValue<uint16_t>(MoonSunriseHour);
  s.WriteValue<uint16_t>(MoonDawnHour);
  s.WriteValue<float>(MoonOrbitRadius);
  s.WriteValue<float>(MoonZOffset);
  s.WriteValue<float>(MoonAngle);
  dateTimeManager_->WriteToStream(stream);
  // An absent sky dome, cloud block, flare pair or Moon is left out without a mark in the stream.
  // The environment that reads must have the same parts as the one that wrote, or the values after
  // the gap are taken from the wrong bytes.
  if (skyDome_) skyDome_->WriteToStream(stream);
  air_->WriteToStream(stream);
  if (cloudsBlock_) cloudsBlock_->WriteToStream(stream);
  if (lensFlare_ && texturedLensFlare_) WriteLensFlareRecord(s);
  if (moon_) WriteMoonRecord(s);
  SyncScene();
  lightSourceManager_->WriteToStream(stream);
  StreamWriteString(stream, lensFlareFileName_);
}

void TXEnvironment::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTScene* scene = Scene();
  // The scene's changes are held for the whole read and released on both ways out. The pointer is
  // fetched once, so that the hold and the release reach the same scene, and it may be null.
  if (scene) scene->HoldChanges();
  try {
    TStream& s = *stream;
    // The environment's own fields, stored as they come.
    EnvironmentVisible = s.ReadValue<uint8_t>() != 0;
    Active = s.ReadValue<uint8_t>() != 0;
    LensFlareSunriseHour = s.ReadValue<uint16_t>();
    LensFlareDawnHour = s.ReadValue<uint16_t>();
    LensFlareOrbitRadius = s.ReadValue<float>();
    LensFlareZOffset = s.ReadValue<float>();
    LensFlareAngle = s.ReadValue<float>();
    MoonSunriseHour = s.ReadValue<uint16_t>();
    MoonDawnHour = s.ReadValue<uint16_t>();
    MoonOrbitRadius = s.ReadValue<float>();
    MoonZOffset = s.ReadValue<float>();
    MoonAngle = s.ReadValue<float>();
    // Each part reads its own data straight from the shared stream and has to consume just what
    // its WriteToStream wrote, because the next part starts where it stops.
    dateTimeManager_->ReadFromStream(stream);
    if (skyDome_) skyDome_->ReadFromStream(stream);
    air_->ReadFromStream(stream);
    if (cloudsBlock_) cloudsBlock_->ReadFromStream(stream);
    if (lensFlare_ && texturedLensFlare_) ReadLensFlareRecord(s);
    if (moon_) ReadMoonRecord(s);
    SyncScene();
    lightSourceManager_->ReadFromStream(stream);
    // The named file, when it exists, replaces the record's flare settings.
    LoadLensFlareFromFile(StreamReadString(stream));
  } catch (...) {
    // The hold must not outlive a failed read. Only the hold is undone: fields and parts read
    // before the failure keep their new values, and the caller gets the exception.
    if (scene) scene->ReleaseChanges();
    throw;
  }
  if (scene) scene->ReleaseChanges();
}

}  // namespace engine
