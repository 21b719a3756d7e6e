/*
 * Keeps what the GUI controls of one scene share and finds it again from the scene. Controls reach
 * the state through GuiStateOf, which makes it as a component of the scene on first use, or
 * through FindGuiState, which only looks. Class lookups fall from the state's own map to one
 * program-wide map, both keyed in lower case. Masks are read once and handed out as pointers into
 * the cache. Controls are held by bare pointer, so one that goes away has to pass through
 * ControlFreed.
 */
#include "scene/gui/guistate.h"

#include <algorithm>
#include <typeinfo>

#include "base/classes/classes.h"
#include "base/files/bytes.h"
#include "base/files/fileio.h"
#include "render/materials/graphicformats.h"
#include "scene/gui/guicontrols.h"
#include "scene/gui/guiimage.h"
#include "scene/tree/scene.h"

namespace engine {

TRect IntersectGuiRect(const TRect& a, const TRect& b) {
  const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom)};
  // Folds every inverted or zero-width result into one value: {0, 0, 10, 10} and {20, 0, 30, 10}
  // give Left 20 and Right 10, which becomes {0, 0, -1, -1}. Rectangles that only touch count as
  // not overlapping.
  return r.IsEmpty() ? EmptyGuiRect : r;
}

// ---------------------------------------------------------------------------
// TKRTGuiHitMask

void TKRTGuiHitMask::LoadFromFile(const std::string& fileName) {
  // The old mask is dropped first, so after a failed load Test answers false everywhere instead of
  // using stale flags.
  Width = Height = 0;
  hits_.clear();
  FileName = fileName;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName);
  if (!stream) throw EInvalidGraphic("Hit mask file not found: " + fileName);
  // The sides are checked against the cap before the reader sizes anything
  // (the reader checks them against the file's length itself).
  uint8_t header[26] = {};
  const int64_t start = stream->Position();
  if (stream->Read(header, sizeof header) != int32_t(sizeof header) || header[0] != 'B' || header[1] != 'M')
    throw EInvalidGraphic("Bitmap image is not valid");
  // A Windows bitmap holds its width at byte 18 and its height at byte 22, little-endian. A
  // negative height marks rows stored top-down, so it is limited by magnitude and not refused.
  const int32_t width = int32_t(LoadLE32(header + 18)), height = int32_t(LoadLE32(header + 22));
  if (width < 0 || width > MaxGuiHitMaskSide || height < -MaxGuiHitMaskSide || height > MaxGuiHitMaskSide)
    throw EInvalidGraphic("Hit mask too large: " + fileName);
  // The reader parses the header itself, so the stream goes back to where the bitmap began.
  stream->SetPosition(start);
  TKRTBitmapGraphic bitmap;
  bitmap.LoadFromStream(*stream);
  const TBitmapPixels& px = bitmap.Pixels;
  const int32_t bytes = px.BitsPerPixel / 8;
  // Filled locally and moved into the member at the end, so a throw on the way leaves the mask
  // empty.
  std::vector<uint8_t> hits(size_t(px.Width) * size_t(px.Height));
  for (int32_t y = 0; y < px.Height; ++y) {
    const uint8_t* row = px.Pixels.data() + size_t(px.RowBytes()) * size_t(y);
    for (int32_t x = 0; x < px.Width; ++x) {
      const uint8_t* p = row + size_t(x) * size_t(bytes);
      // One non-zero colour byte is enough: (0, 0, 1) is a hit, (0, 0, 0) is not. A fourth byte is
      // not looked at.
      hits[size_t(y) * size_t(px.Width) + size_t(x)] = (p[0] | p[1] | p[2]) != 0;
    }
  }
  hits_ = std::move(hits);
  Width = px.Width;
  Height = px.Height;
}

bool TKRTGuiHitMask::Test(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return false;
  return hits_[size_t(y) * size_t(Width) + size_t(x)] != 0;
}

// ---------------------------------------------------------------------------
// TKRTInstancePoolCollection

void TKRTInstancePoolCollection::BeginCollect() {
  // An item whose material is not added again stays with an empty list, so readers of Items must
  // expect empty lists.
  for (TKRTInstancePoolItem& item : items_) item.Controls.clear();
  Collecting = true;
}

void TKRTInstancePoolCollection::Add(TKRTLibMaterial* material, TKRTBaseGui* control) {
  // Searched from the newest item, so a run of controls sharing a just-added material matches at
  // the first step.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (it->Material == material) {
      it->Controls.push_back(control);
      return;
    }
  items_.push_back({material, {control}});
}

void TKRTInstancePoolCollection::Remove(TKRTBaseGui* control) {
  // Takes out every occurrence, so a control added twice or under two materials leaves no pointer
  // behind.
  for (TKRTInstancePoolItem& item : items_) std::erase(item.Controls, control);
}

// ---------------------------------------------------------------------------
// TKRTGuiState

TKRTGuiState::TKRTGuiState(TComponent* owner) : TComponent(owner) {
  RegisterGuiClass<TKRTDummyGuiControl>();
  RegisterGuiClass<TKRTBaseGuiControl>();
  RegisterGuiClass<TKRTBaseGuiTextControl>();
  RegisterGuiClass<TKRTImageGuiControl>();
}

TKRTGuiState::~TKRTGuiState() = default;

void TKRTGuiState::RegisterGuiClass(std::string_view name, TKRTSceneObjectClass objectClass) {
  classes_[LowerCase(name)] = objectClass;
}

namespace {
std::map<std::string, TKRTSceneObjectClass>& ProgramGuiClasses() {
  // Built on the first call, so registrations made during static initialisation work in whatever
  // order they run.
  static std::map<std::string, TKRTSceneObjectClass> classes;  // by lower-case name
  return classes;
}
}  // namespace

void RegisterProgramGuiClass(std::string_view name, TKRTSceneObjectClass objectClass) {
  ProgramGuiClasses()[LowerCase(name)] = objectClass;
}

TKRTSceneObjectClass TKRTGuiState::FindGuiClass(std::string_view name) const {
  const std::string key = LowerCase(name);
  // The state's own entry wins over the program's; nullptr when neither knows the name.
  if (const auto it = classes_.find(key); it != classes_.end()) return it->second;
  const auto& program = ProgramGuiClasses();
  const auto it = program.find(key);
  return it == program.end() ? nullptr : it->second;
}

TKRTGuiHitMask* TKRTGuiState::GetHitMask(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  const std::string key = LowerCase(fileName);
  if (const auto it = hitMasks_.find(key); it != hitMasks_.end()) return it->second.get();
  if (!FileStreamExists(fileName)) return nullptr;
  auto mask = std::make_unique<TKRTGuiHitMask>();
  // Cached only once read: a file that fails is tried again by the next
  // control that names it.
  mask->LoadFromFile(fileName);
  return hitMasks_.emplace(key, std::move(mask)).first->second.get();
}

void TKRTGuiState::ControlFreed(TKRTBaseGui* control) {
  // Cleared before the call below, so a root that is itself going away is not called back.
  if (static_cast<TKRTBaseGui*>(Root) == control) Root = nullptr;
  // The root keeps references of its own (hint, capture, last press).
  if (Root) Root->GuiControlFreed(control);
  if (static_cast<TKRTBaseGui*>(HoverControl) == control) {
    HoverControl = nullptr;
    Dragging = false;
  }
  if (static_cast<TKRTBaseGui*>(FocusedControl) == control) FocusedControl = nullptr;
  InstancePool.Remove(control);
}

TKRTGuiState* FindGuiState(const TKRTScene& scene) {
  // Every control asks on every event: the exact type is compared, which
  // is cheaper than a cast.
  for (int i = 0; i < scene.ComponentCount(); ++i) {
    TComponent* component = scene.Components(i);
    // The class is final, so comparing the exact type misses no subclass.
    if (typeid(*component) == typeid(TKRTGuiState)) return static_cast<TKRTGuiState*>(component);
  }
  return nullptr;
}

TKRTGuiState& GuiStateOf(TKRTScene& scene) {
  if (TKRTGuiState* state = FindGuiState(scene)) return *state;
  return *new TKRTGuiState(&scene);  // owned by the scene
}

}  // namespace engine
