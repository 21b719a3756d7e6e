// Sections:
//   TXSkyDomeBand and its geometry
//   TXStars: settings, the hourly rule, drawing, files and records
//   TXSkyDome: construction, Reset, frame steps, drawing, files, records
#include "environment/sky/skydome.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "environment/sky/colortables.h"
#include "environment/sky/envrandom_internal.h"
#include "environment/sky/skyangles_internal.h"
#include "environment/sky/skydome_internal.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"

namespace engine {

namespace {

// Blends each component, alpha included, in a straight line from a at t = 0 to b at t = 1. t is
// not clamped; the callers here pass shares of a band's height in 0 .. 1.
TVector4f Lerp(const TVector4f& a, const TVector4f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

}  // namespace

// ---------------------------------------------------------------------------
// TXSkyDomeBand

void TXSkyDomeBand::SetStartAngle(float degrees) {
  // The limits are the poles, straight down and straight up. The angle just set wins: with a band
  // of 0 .. 30, a start of 50 moves the stop to 50 as well, which leaves an empty band until the
  // stop is set. Start <= stop therefore holds after each call.
  startAngle_ = degrees < -90 ? -90 : degrees > 90 ? 90 : degrees;
  if (stopAngle_ < startAngle_) stopAngle_ = startAngle_;
}

// The mirror of SetStartAngle: a stop below the start pulls the start down with it. A caller that
// sets both angles should set the start first and the stop second; any pair with start <= stop
// within the limits then arrives unchanged, whatever the band held before.
void TXSkyDomeBand::SetStopAngle(float degrees) {
  stopAngle_ = degrees < -90 ? -90 : degrees > 90 ? 90 : degrees;
  if (startAngle_ > stopAngle_) startAngle_ = stopAngle_;
}

// Clamped because BuildSkyBand divides by this number and sizes its loops with it, and the value
// can come from a file or a record.
void TXSkyDomeBand::SetSlices(int32_t value) { slices_ = std::clamp(value, MinSlices, MaxSlices); }

void TXSkyDomeBand::SetStacks(int32_t value) { stacks_ = std::clamp(value, MinStacks, MaxStacks); }

// Cuts the band into one primitive per stack, from the start angle up, on a unit sphere with y up.
// Textured stacks are strips throughout; coloured ones become fans where they touch a pole. Every
// vertex also carries its share of the band's height, from which TXSkyBandMesh later recolours it
// without building again.
std::vector<TXSkyPrimitive> BuildSkyBand(const TXSkyDomeBand& band, TXSkyBandForm form, float alpha) {
  std::vector<TXSkyPrimitive> result;
  const float start = band.StartAngle(), stop = band.StopAngle();
  // An empty band gives no primitives, and TXSkyBandMesh::Draw then returns at once.
  if (start == stop) return result;
  const int32_t slices = band.Slices(), stacks = band.Stacks();
  // A point of the unit sphere at the given elevation in degrees, k slices around the y axis.
  // Elevation 0 gives the horizon circle; with 16 slices, k = 4 is a quarter turn and lands on +z.
  auto ring = [&](float elevation, int32_t k) {
    const float e = elevation * kDegToRad, az = float(k) * 2 * kPi / float(slices);
    return TVec3f{std::cos(e) * std::cos(az), std::sin(e), std::cos(e) * std::sin(az)};
  };
  result.reserve(size_t(stacks));
  for (int32_t i = 0; i < stacks; ++i) {
    // Shares of the band's height at the lower and upper edge of this stack. For 0 .. 90 in 4
    // stacks, i = 1 gives 0.25 and 0.5, so elevations 22.5 and 45.
    const float t0 = float(i) / float(stacks), t1 = float(i + 1) / float(stacks);
    const float e0 = start + (stop - start) * t0, e1 = start + (stop - start) * t1;
    TXSkyPrimitive& p = result.emplace_back();
    if (form == TXSkyBandForm::sbfTextured) {
      // The texture angles run beside the real ones and may leave -90 .. 90, since they only pass
      // through the sine. With the upper band's defaults of 256 to 90, v goes from about 0.015 at
      // the horizon to 1 at the zenith; the lower band's 270 to 256 goes from 0 to the same 0.015,
      // so the two meet without a step.
      const float uv0 = band.StartAngleUV + (band.StopAngleUV - band.StartAngleUV) * t0;
      const float uv1 = band.StartAngleUV + (band.StopAngleUV - band.StartAngleUV) * t1;
      const float v0 = 0.5f + 0.5f * std::sin(uv0 * kDegToRad), v1 = 0.5f + 0.5f * std::sin(uv1 * kDegToRad);
      // Runs to k = slices inclusive: the last pair lies where the first does but has s = 1
      // instead of 0, so the texture closes around the dome rather than running backwards in the
      // last slice.
      for (int32_t k = 0; k <= slices; ++k) {
        const float s = float(k) / float(slices);
        p.Vertices.push_back({ring(e0, k), {1, 1, 1, 1}, {s, v0}, t0});
        p.Vertices.push_back({ring(e1, k), {1, 1, 1, 1}, {s, v1}, t1});
      }
      continue;
    }
    TVector4f c0 = Lerp(band.StartColor, band.StopColor, t0), c1 = Lerp(band.StartColor, band.StopColor, t1);
    // The fade sets one alpha for the whole band in place of the alphas of its colours.
    if (form == TXSkyBandForm::sbfFaded) c0.w = c1.w = alpha;
    // The exact comparison works because t0 is 0 in the first stack, which makes e0 the start
    // angle itself, and that angle is clamped to exactly -90.
    if (e0 == -90) {
      p.Fan = true;
      p.Vertices.push_back({{0, -1, 0}, c0, {0, 0}, t0});
      for (int32_t k = 0; k <= slices; ++k) p.Vertices.push_back({ring(e1, k), c1, {0, 0}, t1});
    } else if (e1 != 90) {
      for (int32_t k = 0; k <= slices; ++k) {
        p.Vertices.push_back({ring(e0, k), c0, {0, 0}, t0});
        p.Vertices.push_back({ring(e1, k), c1, {0, 0}, t1});
      }
    } else {
      // A stack that reaches the zenith: the pole comes first as the fan's centre with the upper
      // colour, then the lower ring around it.
      p.Fan = true;
      p.Vertices.push_back({{0, 1, 0}, c1, {0, 0}, t1});
      for (int32_t k = 0; k <= slices; ++k) p.Vertices.push_back({ring(e0, k), c0, {0, 0}, t0});
    }
  }
  return result;
}

// Brings the arrays up to date at the least cost. A change of angles, texture angles, slices or
// stacks, or between textured and coloured, builds the geometry anew; a change of colour or fade
// alone refills Colors. Returns true only when the geometry was built.
bool TXSkyBandMesh::Update(const TXSkyDomeBand& band, TXSkyBandForm form, float alpha) {
  const bool textured = form == TXSkyBandForm::sbfTextured;
  const TLayoutKey layout{
      true,          textured,     band.StartAngle(), band.StopAngle(), band.StartAngleUV, band.StopAngleUV,
      band.Slices(), band.Stacks()};
  const bool rebuild = !(layout == layout_);
  if (rebuild) {
    layout_ = layout;
    // New vertices have no colours yet, so the colour key must not match below even when the
    // band's colours are the same as before.
    colored_ = false;
    Positions.clear();
    TexCoords.clear();
    Weights.clear();
    Ranges.clear();
    for (const TXSkyPrimitive& p : BuildSkyBand(band, form, alpha)) {
      // First is taken before this primitive's vertices are appended, so it is the index of its
      // first vertex in the shared arrays.
      Ranges.push_back({int32_t(Positions.size()), int32_t(p.Vertices.size()), p.Fan});
      for (const TXSkyVertex& v : p.Vertices) {
        Positions.push_back(v.Position);
        // A mesh fills either texture coordinates or weights. The colours BuildSkyBand put in the
        // vertices are not kept; they are worked out again below from the weights.
        if (textured)
          TexCoords.push_back(v.TexCoord);
        else
          Weights.push_back(v.Weight);
      }
    }
    Colors.resize(Weights.size());
  }
  if (textured) return rebuild;
  const TVector4f &a = band.StartColor, &b = band.StopColor;
  const bool faded = form == TXSkyBandForm::sbfFaded;
  // Alpha enters the key as 0 unless the band is faded, so a changing alpha does not refill
  // colours that do not use it.
  const TColorKey colors{faded, faded ? alpha : 0, {a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w}};
  if (colored_ && colors == colors_) return rebuild;
  colors_ = colors;
  colored_ = true;
  for (size_t i = 0; i < Weights.size(); ++i) {
    // The same blend BuildSkyBand makes, as a weight is the vertex's t0 or t1: 0.25 gives three
    // quarters of the start colour and one quarter of the stop colour.
    Colors[i] = Lerp(a, b, Weights[i]);
    if (faded) Colors[i].w = alpha;
  }
  return rebuild;
}

// Draws from client memory, so Update must have run first and the arrays must stay unchanged
// during the call. The pushed client state puts the array pointers and enables back for whatever
// draws next.
void TXSkyBandMesh::Draw() const {
  if (Ranges.empty()) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(TVec3f), Positions.data());
  if (layout_.textured) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TTexPoint), TexCoords.data());
  } else {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, sizeof(TVector4f), Colors.data());
  }
  for (const TRange& r : Ranges) glDrawArrays(r.Fan ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP, r.First, r.Count);
  glPopClientAttrib();
  // Drawing from a colour array leaves the current colour undefined.
  if (!layout_.textured) glColor4f(1, 1, 1, 1);
}

namespace {

// A state switched through the cache for the span of a pass and put back
// as it was.
class TCachedSwitch {
 public:
  // Reads the state before changing it, so the destructor can put back what the caller had.
  // Switches that share a scope are undone in reverse order, also on an early return.
  TCachedSwitch(TKRTStateCache& cache, TKRTGLState state, bool on)
      : cache_(cache), state_(state), was_(cache.StateEnabled(state)) {
    cache_.SetStateEnabled(state_, on);
  }
  ~TCachedSwitch() { cache_.SetStateEnabled(state_, was_); }
  TCachedSwitch(const TCachedSwitch&) = delete;
  TCachedSwitch& operator=(const TCachedSwitch&) = delete;

 private:
  TKRTStateCache& cache_;
  TKRTGLState state_;
  bool was_;
};

// The enable bits pushed with lighting, depth test, fog, culling, the
// first clip plane and texturing off: the passes that draw colours.
void BeginColouredPass() {
  // The caller must end the pass with glPopAttrib. These calls go to OpenGL directly, past the
  // state cache; the pop restores the enables, so what the cache believes holds again afterwards.
  // The depth mask is not among the enable bits, so the passes set it themselves.
  glPushAttrib(GL_ENABLE_BIT);
  for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_CLIP_PLANE0, GL_TEXTURE_2D}) glDisable(cap);
}

// ---------------------------------------------------------------------------
// Stars record

// A stars record read whole before any of it is applied.
struct TStarsRecord {
  bool Visible = false, Active = false, Twinkle = false;
  float Radius = 0;
  int32_t MaxStarsCount = 0, StartHour = 0, EndHour = 0;
  std::vector<TXStar> Stars;  // those the field can take

  // Reads the fields in the order TXStars::WriteToStream writes them. It touches no TXStars, so an
  // exception on the way leaves the live field as it was.
  void Read(TStream& s) {
    Visible = s.ReadValue<uint8_t>() != 0;
    Active = s.ReadValue<uint8_t>() != 0;
    Twinkle = s.ReadValue<uint8_t>() != 0;
    Radius = s.ReadValue<float>();
    MaxStarsCount = s.ReadValue<int32_t>();
    StartHour = s.ReadValue<int32_t>();
    EndHour = s.ReadValue<int32_t>();
    const int32_t count = s.ReadValue<int32_t>();
    // The count is checked against the bytes left before anything is reserved, so a damaged record
    // cannot ask for a huge allocation. Dividing the bytes, rather than multiplying the count,
    // also keeps the check from overflowing.
    const int64_t left = s.Remaining();
    if (count < 0 || count > left / TXStars::StarBytes)
      throw EReadError(Format("The stars record holds %d stars, more than the %d bytes left can hold", count,
                              int32_t(std::min<int64_t>(left, INT32_MAX))));
    // Stars beyond the record's own limit have no place: read and dropped.
    const int32_t kept = std::clamp(MaxStarsCount, 0, count);
    Stars.reserve(size_t(kept));
    // Runs over count, not kept: with a limit of 1000 and 1200 stars stored, the last 200 are
    // still read, so that the stream stands behind the record, where a dome's record goes on with
    // its material name.
    for (int32_t i = 0; i < count; ++i) {
      TXStar star;
      star.Color.x = s.ReadValue<float>();
      star.Color.y = s.ReadValue<float>();
      star.Color.z = s.ReadValue<float>();
      star.Color.w = s.ReadValue<float>();
      star.Phi = s.ReadValue<float>();
      star.Theta = s.ReadValue<float>();
      star.Magnitude = s.ReadValue<float>();
      if (i < kept) Stars.push_back(star);
    }
  }

  // The limit is set before the stars are added because Add refuses any beyond it. The clock and
  // the file name are not part of a record and stay as they are.
  void ApplyTo(TXStars& stars) const {
    stars.Clear();
    stars.Visible = Visible;
    stars.Active = Active;
    stars.Twinkle = Twinkle;
    stars.Radius = Radius;
    stars.MaxStarsCount = MaxStarsCount;
    stars.StartHour = StartHour;
    stars.EndHour = EndHour;
    for (const TXStar& star : Stars)
      if (TXStar* added = stars.Add()) *added = star;
  }
};

// A band's 28 bytes.
struct TBandRecord {
  float StartAngle = 0, StopAngle = 0;
  float Red = 0, Green = 0, Blue = 0;
  int32_t Slices = 0, Stacks = 0;

  void Read(TStream& s) {
    StartAngle = s.ReadValue<float>();
    StopAngle = s.ReadValue<float>();
    Red = s.ReadValue<float>();
    Green = s.ReadValue<float>();
    Blue = s.ReadValue<float>();
    Slices = s.ReadValue<int32_t>();
    Stacks = s.ReadValue<int32_t>();
  }
  // Only red, green and blue of the start colour are written. The stop colour, the alphas and the
  // texture angles are not in the record, so a band keeps its own values for them when one is
  // applied.
  static void Write(TStream& s, const TXSkyDomeBand& band) {
    s.WriteValue<float>(band.StartAngle());
    s.WriteValue<float>(band.StopAngle());
    s.WriteValue<float>(band.StartColor.x);
    s.WriteValue<float>(band.StartColor.y);
    s.WriteValue<float>(band.StartColor.z);
    s.WriteValue<int32_t>(band.Slices());
    s.WriteValue<int32_t>(band.Stacks());
  }
  // Goes through the setters, so values from the stream are clamped. Should the record hold a
  // start above its stop, say 50 and 20, the stop wins and both end at 20.
  void ApplyTo(TXSkyDomeBand& band) const {
    band.SetStartAngle(StartAngle);
    band.SetStopAngle(StopAngle);
    band.StartColor.x = Red;
    band.StartColor.y = Green;
    band.StartColor.z = Blue;
    band.SetSlices(Slices);
    band.SetStacks(Stacks);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TXStars

TXStar* TXStars::Items(int32_t index) {
  // Index 0 is the oldest live star; the places before first_ belong to stars already removed. The
  // pointer holds only until the vector grows, is compacted or is cleared.
  return index >= 0 && index < Count() ? &stars_[first_ + size_t(index)] : nullptr;
}

// Called before each append. Reserving up to the limit at once and reusing the places of removed
// stars keeps a field that gains and loses stars from allocating again and again.
void TXStars::MakeRoom() {
  // A field larger than any sky shows (the count comes from files) grows as
  // it fills instead.
  constexpr int32_t kMostReserved = 65536;
  const size_t wanted = size_t(std::clamp(MaxStarsCount, 0, kMostReserved));
  if (stars_.capacity() < wanted) stars_.reserve(wanted);
  // The dead stars' places go before the vector would grow.
  if (stars_.size() == stars_.capacity() && first_ > 0) {
    // With room for 1000 and 200 removed at the front, the 800 live stars move down and 200 places
    // come free at the end. Indices seen through Items stay the same, since first_ goes back to 0
    // in the same step.
    stars_.erase(stars_.begin(), stars_.begin() + std::ptrdiff_t(first_));
    first_ = 0;
  }
}

// The new star has its default values; the caller fills it in. nullptr means that the field is
// full.
TXStar* TXStars::Add() {
  if (Count() >= MaxStarsCount) return nullptr;
  MakeRoom();
  return &stars_.emplace_back();
}

// The clock is left in place, so a dome that resets its stars keeps them tied to its
// DateTimeManager.
void TXStars::Reset() {
  Visible = Active = Twinkle = true;
  Radius = 1;
  MaxStarsCount = 1000;
  StartHour = 21;
  EndHour = 7;
  FileName.clear();
  Clear();
}

void TXStars::Assign(const TXStars& source) {
  // Needed for more than speed: assigning a vector from a range of its own elements is not
  // allowed.
  if (&source == this) return;
  Visible = source.Visible;
  Active = source.Active;
  Twinkle = source.Twinkle;
  Radius = source.Radius;
  MaxStarsCount = source.MaxStarsCount;
  StartHour = source.StartHour;
  EndHour = source.EndHour;
  FileName = source.FileName;
  const std::span<const TXStar> stars = source.Stars();
  // Copies the live stars alone, so the copy starts without removed places. The clock is not
  // copied.
  stars_.assign(stars.begin(), stars.end());
  first_ = 0;
}

void TXStars::AddStars(int32_t n) {
  // Cut to the room left, in 64 bits so that an extreme limit from a file cannot overflow the
  // subtraction. If the limit was lowered below the present count, n turns negative and the loop
  // does not run.
  n = std::min<int64_t>(n, int64_t(MaxStarsCount) - Count());
  for (int32_t i = 0; i < n; ++i) {
    MakeRoom();
    TXStar& star = stars_.emplace_back();
    star.Magnitude = envrandom::Random();
    // Phi is the turn around the y axis and Theta the elevation in radians. A draw of 0.25 gives a
    // Phi of a quarter turn and a Theta of -pi / 4, so stars are placed below the horizon as well.
    star.Phi = envrandom::Random() * 2 * kPi;
    star.Theta = (envrandom::Random() - 0.5f) * kPi;
    // Each channel, alpha included, gets its own draw: 0 gives full strength and 54 gives 201 /
    // 255, about 0.79. That keeps the stars near white with a slight tint.
    for (float* c : {&star.Color.x, &star.Color.y, &star.Color.z, &star.Color.w})
      *c = float(255 - envrandom::RandomInt(55)) / 255;
  }
}

void TXStars::RemoveStars(int32_t n) {
  if (n <= 0) return;
  // Clear also covers an empty field, so first_ never passes the end of the vector.
  if (Count() <= n) {
    Clear();
    return;
  }
  // The oldest stars go first, by moving the start of the live range. No memory is moved here;
  // MakeRoom takes the places back when it needs them.
  first_ += size_t(n);
}

// One step per active frame, so the sky fills and thins star by star. With the default hours 21
// and 7, hours 22, 23 and 0 to 6 add a star, hours 7 and 8 remove one, and 9 to 21 clear what is
// left at once. Without a clock the field stays as it is.
void TXStars::Step() {
  if (!Active || !DateTimeManager) return;
  const int32_t hour = DateTimeManager->GetHour();
  if (hour > StartHour || hour < EndHour)
    AddStars(1);
  else if (hour > EndHour + 1 && Count() > 0)
    Clear();
  else
    RemoveStars(1);
}

// Draws the stars as points on a sphere of Radius in the current matrix, so inside a dome they
// take its scale. The depth mask is left off on return, as glPopAttrib restores the enable bits
// alone; the dome's passes turn it on again after this call.
void TXStars::Render() {
  if (!Visible) return;
  glPushAttrib(GL_ENABLE_BIT);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_FALSE);
  glBegin(GL_POINTS);
  for (const TXStar& star : Stars()) {
    // Each star draws its own chance anew in each pass, so different stars drop out from frame to
    // frame.
    if (Twinkle && envrandom::RandomInt(10) == 0) continue;
    glColor4f(star.Color.x, star.Color.y, star.Color.z, star.Color.w);
    const float c = std::cos(star.Theta);
    glVertex3f(c * std::cos(star.Phi) * Radius, std::sin(star.Theta) * Radius, c * std::sin(star.Phi) * Radius);
  }
  glEnd();
  glPopAttrib();
}

// Does nothing when the file is not there. FileName is set once the stream was opened, even if its
// contents did not parse and no setting changed.
void TXStars::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  LoadFromStream(*stream);
  FileName = name;
}

// Takes the settings from the first section; the stars themselves are not touched. Saving is
// turned off so that the Exchange calls read into the members instead of writing them out.
void TXStars::LoadFromStream(TStream& stream) {
  TKRTParserEx document;
  if (!document.LoadFromStream(&stream) || document.SectionCount() == 0) return;
  document.Saving = false;
  TKRTParserStruct& root = *document.GetSection(0);
  root.ExchangeBoolean(Visible, "visible");
  root.ExchangeBoolean(Active, "active");
  root.ExchangeBoolean(Twinkle, "twinkle");
  root.ExchangeSingle(Radius, "radius");
  root.ExchangeInteger(MaxStarsCount, "maxstarscount");
  root.ExchangeInteger(StartHour, "starthour");
  root.ExchangeInteger(EndHour, "endhour");
}

// TStarsRecord::Read must follow any change of order or width here. The fixed part takes 23 bytes
// and each star seven floats, so two stars make 79 bytes. Removed stars are not written.
void TXStars::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TStream& s = *stream;
  s.WriteValue<uint8_t>(Visible ? 1 : 0);
  s.WriteValue<uint8_t>(Active ? 1 : 0);
  s.WriteValue<uint8_t>(Twinkle ? 1 : 0);
  s.WriteValue<float>(Radius);
  s.WriteValue<int32_t>(MaxStarsCount);
  s.WriteValue<int32_t>(StartHour);
  s.WriteValue<int32_t>(EndHour);
  s.WriteValue<int32_t>(Count());
  for (const TXStar& star : Stars()) {
    for (float c : {star.Color.x, star.Color.y, star.Color.z, star.Color.w, star.Phi, star.Theta, star.Magnitude})
      s.WriteValue<float>(c);
  }
}

// The whole record is read before the first member changes, so a record refused for its star count
// leaves these stars as they were.
void TXStars::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TStarsRecord record;
  record.Read(*stream);
  record.ApplyTo(*this);
}

// ---------------------------------------------------------------------------
// TXSkyDome: construction, Reset

TXSkyDome::TXSkyDome(TComponent* owner)
    : TKRTCameraInvariantObject(owner),
      stars_(std::make_unique<TXStars>()),
      materialLibrary_(std::make_unique<TKRTMaterialLibrary>()) {
  // The camera's position is taken out of the transform, so the dome stays centred on the viewer
  // and cannot be approached. It is also kept out of visibility culling, as its drawn size comes
  // from the camera in DrawGeometry and not from the object.
  SetCamInvarianceMode(TKRTCameraInvarianceMode::cimPosition);
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  // Told when a library material goes, so that a cleared library leaves no
  // dangling link.
  Material().RegUserEnabled = true;
  Material().SetMaterialLibrary(materialLibrary_.get());
}

TXSkyDome::~TXSkyDome() {
  BlendLibMaterial = nullptr;
  // The material lets go of the library's material before the library goes.
  Material().SetMaterialLibrary(nullptr);
}

TKRTLibMaterial* TXSkyDome::LibMaterial() const { return Material().LibMaterial(); }

// The dome and its stars must share one clock, as TXStars::Step reads its own pointer; set it
// through here rather than on the stars.
void TXSkyDome::SetDateTimeManager(TXDateTimeManager* clock) {
  clock_ = clock;
  stars_->DateTimeManager = clock;
}

// Used after the library's contents were replaced. The blend material may have been one of those
// that went, so its pointer is dropped and must be set again by whoever uses it. The library is
// set before the name, so that the name refers to this dome's own materials.
void TXSkyDome::RelinkMaterial(const std::string& libMaterialName) {
  BlendLibMaterial = nullptr;
  Material().SetMaterialLibrary(materialLibrary_.get());
  Material().SetLibMaterialName(libMaterialName);
}

void TXSkyDome::ResetGeometry() {
  // Start before stop, so the former angles of the band cannot disturb the new ones. The two bands
  // share the horizon at 0 and the texture angle 256 there.
  auto band = [](TXSkyDomeBand& b, float start, float stop, float startUV, float stopUV) {
    b.SetStartAngle(start);
    b.SetStopAngle(stop);
    b.SetSlices(16);
    b.SetStacks(4);
    b.StartAngleUV = startUV;
    b.StopAngleUV = stopUV;
  };
  band(UpSkyDomeBand, 0, 90, 256, 90);
  band(DownSkyDomeBand, -35, 0, 270, 256);
  ScaleFactor = {1, 0.8f, 1};
  // Zero means that the dome has no lens of its own and uses the camera's, see OwnLens.
  FocalLength = SceneScaleX = SceneScaleY = 0;
  SetCamInvarianceMode(TKRTCameraInvarianceMode::cimPosition);
}

// The library is emptied before RelinkMaterial, which then drops the blend material and leaves the
// dome without a library material. The colours meet in white at the horizon, where the upper band
// starts and the lower one stops.
void TXSkyDome::Reset() {
  DomeVisible = Active = true;
  ResetGeometry();
  const TVector4f white{1, 1, 1, 1}, blue{0, 0, 1, 1};
  UpSkyDomeBand.StartColor = white;
  UpSkyDomeBand.StopColor = blue;
  DownSkyDomeBand.StartColor = blue;
  DownSkyDomeBand.StopColor = white;
  stars_->Reset();
  FileName.clear();
  MaterialLibraryFileName.clear();
  materialLibrary_->Materials().Clear();
  RelinkMaterial("");
  BlendAlpha = 0;
  BlendMode = false;
}

// Takes over the settings of another dome, but neither its stars, which go back to their defaults,
// nor the contents of its library. Other sources go to the base class.
void TXSkyDome::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TXSkyDome*>(source);
  if (!other) {
    TKRTCameraInvariantObject::Assign(source);
    return;
  }
  if (other == this) return;
  DomeVisible = other->DomeVisible;
  Active = other->Active;
  SetDateTimeManager(other->clock_);
  ColorTableInterface = other->ColorTableInterface;
  UpSkyDomeBand = other->UpSkyDomeBand;
  DownSkyDomeBand = other->DownSkyDomeBand;
  stars_->Reset();
  FileName = other->FileName;
  MaterialLibraryFileName = other->MaterialLibraryFileName;
  ScaleFactor = other->ScaleFactor;
  // Another dome's blend material lives in that dome's library.
  BlendLibMaterial = other->BlendLibMaterial && other->BlendLibMaterial->Collection() == &materialLibrary_->Materials()
                         ? other->BlendLibMaterial
                         : nullptr;
  BlendAlpha = other->BlendAlpha;
  BlendMode = other->BlendMode;
  FocalLength = other->FocalLength;
  SceneScaleX = other->SceneScaleX;
  SceneScaleY = other->SceneScaleY;
  SetCamInvarianceMode(other->CamInvarianceMode());
}

// ---------------------------------------------------------------------------
// Frame steps

void TXSkyDome::ProgressFrame(const TKRTProgressTimes& times) {
  // An inactive dome stands still altogether: colours, stars and the base class's step are
  // skipped.
  if (!Active) return;
  if (ColorTableInterface) {
    // The upper band starts at the horizon with the table's SkyDomeTop and
    // reaches SkyDomeHorizon at the zenith (the names are the tables').
    const TVector4f top = ColorTableInterface->Color(TXTableColor::tcSkyDomeTop);
    UpSkyDomeBand.StartColor = top;
    UpSkyDomeBand.StopColor = ColorTableInterface->Color(TXTableColor::tcSkyDomeHorizon);
    // One colour over the whole lower band, the same as the upper band has at the horizon, so no
    // edge shows between them.
    DownSkyDomeBand.StartColor = DownSkyDomeBand.StopColor = top;
  }
  stars_->Step();
  TKRTCameraInvariantObject::ProgressFrame(times);
}

// Returns false when no lens value is set, and the outputs are then untouched. Otherwise each gap
// is filled from the camera. The scales count only as a pair: with SceneScaleX = 2 and SceneScaleY
// = 0, both come from the camera.
bool TXSkyDome::OwnLens(const TKRTCamera& camera, float& focalLength, float& scaleX, float& scaleY) const {
  if (FocalLength == 0 && SceneScaleX == 0 && SceneScaleY == 0) return false;
  focalLength = FocalLength != 0 ? FocalLength : camera.FocalLength();
  if (SceneScaleX == 0 || SceneScaleY == 0) {
    scaleX = camera.SceneScaleX();
    scaleY = camera.SceneScaleY();
  } else {
    scaleX = SceneScaleX;
    scaleY = SceneScaleY;
  }
  return true;
}

// The dome around the camera (whose position the camera invariance has
// put at the origin):
// 1. its own projection when it has a lens of its own;
// 2. scaled to just inside the camera's far plane, 0.9 x (near plane +
//    depth of view), times ScaleFactor;
// 3. the main pass, textured with the library material or coloured, with
//    the stars; no depth test or depth writes, so the world draws over it;
// 4. while BlendMode is set, the blend pass over it.
void TXSkyDome::DrawGeometry(TRenderContextInfo& ctx) {
  if (!DomeVisible) return;
  TKRTScene* scene = Scene();
  TKRTCamera* camera = nullptr;
  // The camera being rendered with comes first, then that of the current buffer. Without either,
  // the dome is drawn in the current projection at scale 1.
  if (scene)
    camera = scene->CurrentCamera   ? scene->CurrentCamera
             : scene->CurrentBuffer ? scene->CurrentBuffer->Camera()
                                    : nullptr;

  float focal = 0, scaleX = 1, scaleY = 1;
  const bool ownProjection = camera && OwnLens(*camera, focal, scaleX, scaleY);
  if (ownProjection) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    camera->ApplyPerspectiveWithScales({0, 0, ctx.ViewportWidth, ctx.ViewportHeight}, ctx.ViewportWidth,
                                       ctx.ViewportHeight, 96, scaleX, scaleY, focal);
    // Back to the modelview stack at once, as the scaling below must not land on the projection.
    glMatrixMode(GL_MODELVIEW);
  }
  // With a near plane of 1 and a depth of view of 1000 this is 900.9; the default ScaleFactor then
  // makes the dome 720.72 high. The margin keeps it from being cut by the far plane.
  const float s = camera ? 0.9f * (camera->NearPlane() + camera->DepthOfView()) : 1;
  glPushMatrix();
  glScalef(s * ScaleFactor.x, s * ScaleFactor.y, s * ScaleFactor.z);
  MainPass(ctx);
  if (BlendMode) BlendPass(ctx);
  glPopMatrix();
  if (ownProjection) {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
}

void TXSkyDome::MainPass(TRenderContextInfo& ctx) {
  if (LibMaterial() && ctx.StateCache) {
    // Both switches last until the return, so they also cover the stars.
    TCachedSwitch depth(*ctx.StateCache, TKRTGLState::DepthTest, false);
    TCachedSwitch clip(*ctx.StateCache, TKRTGLState::ClipPlane0, false);
    glDepthMask(GL_FALSE);
    Material().BindForRender(ctx);
    DrawBands(TXSkyBandForm::sbfTextured);
    Material().UnbindAfterRender(ctx);
    // After the unbind, since the stars are plain coloured points and should not be drawn with the
    // dome's material.
    stars_->Render();
    glDepthMask(GL_TRUE);
    return;
  }
  BeginColouredPass();
  glDepthMask(GL_FALSE);
  DrawBands(TXSkyBandForm::sbfColored);
  stars_->Render();
  glDepthMask(GL_TRUE);
  glPopAttrib();
}

// Updates and draws both bands. Each has two meshes, one textured and one coloured: the upper band
// uses 0 and 1, the lower 2 and 3. A textured main pass and a faded blend pass in one frame thus
// do not force each other to rebuild. Alpha matters to the faded form alone.
void TXSkyDome::DrawBands(TXSkyBandForm form, float alpha) {
  const size_t textured = form == TXSkyBandForm::sbfTextured ? 1 : 0;
  const TXSkyDomeBand* bands[2] = {&UpSkyDomeBand, &DownSkyDomeBand};
  for (size_t i = 0; i < 2; ++i) {
    std::unique_ptr<TXSkyBandMesh>& mesh = meshes_[i * 2 + textured];
    if (!mesh) mesh = std::make_unique<TXSkyBandMesh>();
    // Cheap on most frames, as Update compares keys and returns when nothing changed.
    mesh->Update(*bands[i], form, alpha);
    mesh->Draw();
  }
}

// Lays a second sky over the main pass with strength BlendAlpha: the blend material if there is
// one, otherwise the dome's own band colours over its texture. A dome without any library material
// has nothing to fade from and is left alone.
void TXSkyDome::BlendPass(TRenderContextInfo& ctx) {
  if (BlendLibMaterial && ctx.StateCache) {
    TKRTStateCache& cache = *ctx.StateCache;
    TCachedSwitch depth(cache, TKRTGLState::DepthTest, false);
    TCachedSwitch clip(cache, TKRTGLState::ClipPlane0, false);
    glDepthMask(GL_FALSE);
    BlendLibMaterial->BindForRender(ctx);
    {
      // Switched after the bind, so that blending holds for this draw whatever the material has
      // set, and put back at the end of the block before the material is unbound.
      TCachedSwitch blend(cache, TKRTGLState::Blend, true);
      TCachedSwitch colorMaterial(cache, TKRTGLState::ColorMaterial, true);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      const TVector4f diffuse = BlendLibMaterial->Material().FrontProperties().Diffuse.Color();
      // Textured meshes have no colour array, so this one colour applies to every vertex. Through
      // the colour material it becomes the ambient and diffuse colour, which is how BlendAlpha
      // reaches the lit material.
      glColor4f(diffuse.x, diffuse.y, diffuse.z, BlendAlpha);
      DrawBands(TXSkyBandForm::sbfTextured);
    }
    BlendLibMaterial->UnbindAfterRender(ctx);
    // Drawn again because the blended layer has just covered the stars of the main pass.
    stars_->Render();
    glDepthMask(GL_TRUE);
    return;
  }
  if (!LibMaterial()) return;
  // A textured dome fades toward its plain colours.
  BeginColouredPass();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glDepthMask(GL_FALSE);
  DrawBands(TXSkyBandForm::sbfFaded, BlendAlpha);
  stars_->Render();
  glDepthMask(GL_TRUE);
  glPopAttrib();
}

// ---------------------------------------------------------------------------
// Files

void TXSkyDome::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  Load(*stream, name);
  FileName = name;
}

void TXSkyDome::LoadFromStream(TStream& stream) { Load(stream, "The sky-dome file"); }

// The material name is saved before the load and linked again after it, so the dome takes the
// material of the same name from the new library.
void TXSkyDome::LoadMaterialLibrary(const std::string& name) {
  const std::string libMaterialName = Material().LibMaterialName();
  materialLibrary_->LoadFromFile(name);
  MaterialLibraryFileName = name;
  RelinkMaterial(libMaterialName);
}

void TXSkyDome::Load(TStream& stream, const std::string& referrer) {
  TKRTParserEx document;
  if (!document.LoadFromStream(&stream) || document.SectionCount() == 0) return;
  document.Saving = false;
  TKRTParserStruct& root = *document.GetSection(0);
  // A file the sky-dome file names, when it names one inside the data tree
  // that exists.
  auto partFile = [&](const char* key) {
    const std::string name = root.ReadString(key, "");
    if (name.empty()) return name;
    const std::string file = DataTreeFileName(name, referrer);
    return !file.empty() && FileStreamExists(file) ? file : std::string();
  };
  // The library comes before the material name: loading it links the former name again, and a name
  // given in the file must have the last word.
  if (std::string file = partFile("materiallibrary.loadfromfile"); !file.empty()) LoadMaterialLibrary(file);
  // The key is looked up first because ReadString gives an empty name for a missing one, which
  // would take away the material the dome has.
  if (root.FindPath("libmaterialname")) Material().SetLibMaterialName(root.ReadString("libmaterialname", ""));
  root.ExchangeBoolean(DomeVisible, "visible");
  root.ExchangeBoolean(Active, "active");
  if (std::string file = partFile("stars.loadfromfile"); !file.empty()) stars_->LoadFromFile(file);

  auto band = [&](const char* path, TXSkyDomeBand& b) {
    TKRTParserStruct* node = root.FindPath(path);
    if (!node) return;
    float angle = 0;
    // The assignment puts the present angle in the variable and passes that variable on, so the
    // exchange starts from the band's own value. The result goes through the setter for its
    // clamping, which a direct exchange into the band would miss.
    if (node->ExchangeSingle(angle = b.StartAngle(), "startangle")) b.SetStartAngle(angle);
    if (node->ExchangeSingle(angle = b.StopAngle(), "stopangle")) b.SetStopAngle(angle);
    node->ExchangeColor(b.StartColor, "startcolor");
    node->ExchangeColor(b.StopColor, "stopcolor");
    int32_t count = 0;
    if (node->ExchangeInteger(count = b.Slices(), "slices")) b.SetSlices(count);
    if (node->ExchangeInteger(count = b.Stacks(), "stacks")) b.SetStacks(count);
    node->ExchangeSingle(b.StartAngleUV, "startangleuv");
    node->ExchangeSingle(b.StopAngleUV, "stopangleuv");
  };
  band("upskydomeband", UpSkyDomeBand);
  band("downskydomeband", DownSkyDomeBand);
  root.ExchangeAffineVector(ScaleFactor, "ScaleFactor");
  root.ExchangeSingle(FocalLength, "FocalLength");
  root.ExchangeSingle(SceneScaleX, "SceneScaleX");
  root.ExchangeSingle(SceneScaleY, "SceneScaleY");
  // Unlike the material name, a missing or unknown mode does not keep the present one but falls
  // back to cimPosition.
  const int mode = NameTableIndexOf(TKRTCameraInvarianceModeNames, 2, root.ReadString("CamInvarianceMode", ""),
                                    int(TKRTCameraInvarianceMode::cimPosition));
  SetCamInvarianceMode(TKRTCameraInvarianceMode(mode));
}

// ---------------------------------------------------------------------------
// Records

void TXSkyDome::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TStream& s = *stream;
  s.WriteValue<uint8_t>(DomeVisible ? 1 : 0);
  s.WriteValue<uint8_t>(Active ? 1 : 0);
  TBandRecord::Write(s, UpSkyDomeBand);
  TBandRecord::Write(s, DownSkyDomeBand);
  stars_->WriteToStream(stream);
  StreamWriteString(stream, Material().LibMaterialName());
}

void TXSkyDome::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TStream& s = *stream;
  // Everything is read into locals first and applied only after the last read, so an exception on
  // the way leaves the dome unchanged and never half loaded.
  const bool visible = s.ReadValue<uint8_t>() != 0;
  const bool active = s.ReadValue<uint8_t>() != 0;
  TBandRecord up, down;
  up.Read(s);
  down.Read(s);
  TStarsRecord stars;
  stars.Read(s);
  const std::string libMaterialName = StreamReadString(stream);

  DomeVisible = visible;
  Active = active;
  up.ApplyTo(UpSkyDomeBand);
  down.ApplyTo(DownSkyDomeBand);
  stars.ApplyTo(*stars_);
  Material().SetMaterialLibrary(materialLibrary_.get());
  Material().SetLibMaterialName(libMaterialName);
}

}  // namespace engine
