/*
 * Ties a behaviour to one marker in the minimap's list and copies the owner's position and
 * direction into it at an interval. The link is only an index, so FindMarker compares the marker's
 * Owner before it is used and searches the list when the index no longer fits. Loading and copying
 * choose a template by name and then get or create the marker through GetOrCreateMarker.
 * markedOwner_ is noted whenever a marker is taken, so that ReleaseMarker can still recognise it
 * once the origin no longer answers.
 */
#include "behaviours/timed/minimapmarker.h"

#include "base/classes/typecast.h"
#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "gui/minimap/markers.h"
#include "gui/minimap/minimap.h"
#include "gui/root/basecontrol.h"
#include "objects/gameobject.h"
#include "project/project.h"

namespace engine {

TXMiniMapPrimitiveBehaviour::~TXMiniMapPrimitiveBehaviour() { ReleaseMarker(); }

// Looked up anew at each call and never kept, so a replaced GUI root is followed. Each link of the
// chain may be missing, and callers must handle nullptr.
TXMiniMap* TXMiniMapPrimitiveBehaviour::MiniMap() {
  // Asked twice for each marker freed with its object: the class tests
  // keep their answer per class.
  TXProject* project = CurrentProject();
  auto* root = project ? CachedCast<TXBaseControl>(project->GuiBaseControl()) : nullptr;
  return root ? CachedCast<TXMiniMap>(root->MiniMap()) : nullptr;
}

// An index of -1 ends the call before any search, so a behaviour that has taken no marker does not
// pick up one made by another behaviour for the same owner.
TXPrimitive* TXMiniMapPrimitiveBehaviour::FindMarker() {
  if (primitiveIndex_ == -1) return nullptr;
  TXMiniMap* map = MiniMap();
  const TKRTBaseSceneObject* owner = MarkedOwner();
  // Without a minimap the index is left as it is, so the marker can still be found when the
  // minimap answers again.
  if (!map) return nullptr;
  // With index 5, removing the marker at 2 moves ours to 4. Slot 5 then holds another owner's
  // marker or none, and the search below sets the index to 4.
  if (TXPrimitive* marker = map->GetPrimitive(primitiveIndex_); marker && marker->Owner == owner) return marker;
  // Cleared before the search: when no marker matches, the index stays -1 and later calls return
  // at once instead of scanning the list each time.
  primitiveIndex_ = -1;
  for (int32_t i = 0; i < map->GetPrimitiveCount(); ++i)
    if (TXPrimitive* marker = map->GetPrimitive(i); marker && marker->Owner == owner) {
      primitiveIndex_ = i;
      return marker;
    }
  return nullptr;
}

const TKRTBaseSceneObject* TXMiniMapPrimitiveBehaviour::MarkedOwner() const {
  const TKRTBaseSceneObject* origin = GetOrigin();
  return origin ? origin : markedOwner_;
}

// Going through FindMarker means that only a marker standing for this owner is removed, not
// whatever has moved to a stale index. The index is reset even without a minimap, and a second
// call does nothing.
void TXMiniMapPrimitiveBehaviour::ReleaseMarker() {
  if (TXPrimitive* marker = FindMarker())
    if (TXMiniMap* map = MiniMap()) map->RemovePrimitive(marker);
  primitiveIndex_ = -1;
}

void TXMiniMapPrimitiveBehaviour::SetTemplate(int32_t index) {
  TXMiniMap* map = MiniMap();
  // An index outside the templates changes nothing, so a name that SetTemplateName cannot find
  // leaves the current template in place.
  if (!map || index < 0 || index >= map->PrimitivesCollection().Count()) return;
  templateIndex_ = index;
  if (TXPrimitive* marker = FindMarker()) marker->TemplateIndex = index;
}

void TXMiniMapPrimitiveBehaviour::SetTemplateName(std::string_view name) {
  if (TXMiniMap* map = MiniMap()) SetTemplate(map->PrimitivesCollection().IndexOfName(name));
}

// Also empty without a minimap, since the name is kept only in the minimap's templates and not in
// the behaviour.
std::string TXMiniMapPrimitiveBehaviour::TemplateName() const {
  TXMiniMap* map = MiniMap();
  const TXMMPrimitiveItem* item = map ? map->PrimitivesCollection().GetItem(templateIndex_) : nullptr;
  return item ? item->Name : std::string();
}

TXPrimitive* TXMiniMapPrimitiveBehaviour::GetOrCreateMarker(const std::string& templateName) {
  TXMiniMap* map = MiniMap();
  if (!map) return nullptr;
  if (TXPrimitive* marker = FindMarker()) {
    const int32_t index = map->PrimitivesCollection().IndexOfName(templateName);
    // An unknown name keeps the marker and its present template. Enabled is not touched on this
    // path, only when a marker is made below.
    if (index >= 0) templateIndex_ = marker->TemplateIndex = index;
    return marker;
  }
  TXPrimitive* marker = map->AddPrimitive(templateName);
  if (!marker) return nullptr;
  templateIndex_ = marker->TemplateIndex;
  // The new marker is taken to be the last of the list: with 7 markers after the addition its
  // index is 6.
  primitiveIndex_ = map->GetPrimitiveCount() - 1;
  marker->Owner = GetOrigin();
  markedOwner_ = marker->Owner;
  Enabled = true;
  return marker;
}

void TXMiniMapPrimitiveBehaviour::SetPrimitiveIndex(int32_t index) {
  // The release comes first and may shift the list, so index counts in the list without the old
  // marker. If ours was at 2, index 5 takes the marker that stood at 6 before.
  ReleaseMarker();
  TXMiniMap* map = MiniMap();
  TXPrimitive* marker = map ? map->GetPrimitive(index) : nullptr;
  if (!marker) {
    primitiveIndex_ = -1;
    return;
  }
  primitiveIndex_ = index;
  marker->Owner = GetOrigin();
  markedOwner_ = marker->Owner;
  // A valid template already chosen for the behaviour is put on the marker; otherwise the
  // behaviour adopts the marker's own.
  if (templateIndex_ < 0 || templateIndex_ >= map->PrimitivesCollection().Count())
    templateIndex_ = marker->TemplateIndex;
  else
    marker->TemplateIndex = templateIndex_;
  Enabled = true;
}

void TXMiniMapPrimitiveBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXMiniMapPrimitiveBehaviour*>(source); other && other != this) {
    // The copy gets a marker for its own origin, with the source's template; the source's marker
    // is not shared.
    GetOrCreateMarker(other->TemplateName());
    Interval = other->Interval;
    AutoDestroy = other->AutoDestroy;
    // Must follow GetOrCreateMarker, which sets Enabled when it makes a marker and would otherwise
    // overwrite a source value of false.
    Enabled = other->Enabled;
    UpdateDirection = other->UpdateDirection;
    UseCustomDir = other->UseCustomDir;
    CustomDir = other->CustomDir;
  }
  TKRTBehaviour::Assign(source);
}

void TXMiniMapPrimitiveBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  // The data version, which LoadItemData reads and drops. The fields after it have no names, so
  // both methods must keep the same order.
  writer.WriteIntValue(0);
  // Stored by name, so that a record does not depend on the order of the templates.
  writer.WriteStrValue(TemplateName());
  writer.WriteIntValue(Interval);
  writer.WriteBoolValue(Enabled);
  writer.WriteBoolValue(AutoDestroy);
  writer.WriteBoolValue(UpdateDirection);
  writer.WriteBoolValue(UseCustomDir);
  WriteRawVector(writer, CustomDir);
}

void TXMiniMapPrimitiveBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  SetTemplateName(reader.ReadStrValue());
  Interval = reader.ReadIntValue();
  Enabled = reader.ReadBoolValue();
  AutoDestroy = reader.ReadBoolValue();
  UpdateDirection = reader.ReadBoolValue();
  UseCustomDir = reader.ReadBoolValue();
  CustomDir = ReadRawVector(reader);
  // Comes after SetTemplateName, because the marker is made from the template that templateIndex_
  // names by then.
  GetOrCreateMarkerForTemplate();
}

bool TXMiniMapPrimitiveBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  // The stored template name is looked up where it stands (no copy).
  if (const TKRTParserStruct* item = node->FindPath("MMPrimitiveItemName"))
    SetTemplateName(item->Value);
  else
    SetTemplateName(TemplateName());
  // Each value missing from the node keeps what the behaviour has now.
  Interval = node->ReadInteger("Interval", Interval);
  Enabled = node->ReadBoolean("Enabled", Enabled);
  AutoDestroy = node->ReadBoolean("AutoDestroy", AutoDestroy);
  UpdateDirection = node->ReadBoolean("UpdateDirection", UpdateDirection);
  UseCustomDir = node->ReadBoolean("UseCustomDir", UseCustomDir);
  node->ReadAffineVector("CustomDir", CustomDir, CustomDir);
  GetOrCreateMarkerForTemplate();
  return true;
}

bool TXMiniMapPrimitiveBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteString("MMPrimitiveItemName", TemplateName());
  node->WriteInteger("Interval", Interval);
  node->WriteBoolean("Enabled", Enabled);
  node->WriteBoolean("AutoDestroy", AutoDestroy);
  node->WriteBoolean("UpdateDirection", UpdateDirection);
  node->WriteBoolean("UseCustomDir", UseCustomDir);
  node->WriteAffineVector("CustomDir", CustomDir);
  return true;
}

const TPropertyTable& TXMiniMapPrimitiveBehaviour::Properties() {
  using B = TXMiniMapPrimitiveBehaviour;
  using P = TPropertyRows<B>;
  const auto templateName = [](const B& b) { return std::string(b.TemplateName()); };
  const auto setTemplateName = [](B& b, std::string v) { b.SetTemplateName(v); };
  // The release and get-or-create rows are commands run by a write. Release ignores the string
  // written; get-or-create takes an empty one as the current template.
  const auto release = [](B& b, std::string) { b.ReleaseMarker(); };
  const auto getOrCreate = [](B& b, std::string v) {
    if (v.empty())
      b.GetOrCreateMarkerForTemplate();
    else
      b.GetOrCreateMarker(v);
  };
  static const TPropertyTableOf<B> table(TKRTBehaviour::Properties(),
                                         {
                                             ENGINE_PROPERTY_FIELD(B, Enabled),
                                             ENGINE_PROPERTY_FIELD(B, AutoDestroy),
                                             ENGINE_PROPERTY_FIELD(B, UpdateDirection),
                                             ENGINE_PROPERTY_FIELD(B, UseCustomDir),
                                             ENGINE_PROPERTY_FIELD(B, Interval),
                                             P::Int(
                                                 "PrimitiveIndex", [](const B& b) { return b.primitiveIndex_; },
                                                 [](B& b, int32_t v) { b.SetPrimitiveIndex(v); }),
                                             // Two names each.
                                             P::String("MMPrimitiveItemName", templateName, setTemplateName),
                                             P::String("Name", templateName, setTemplateName),
                                             P::String("ReleasePrimitive", nullptr, release),
                                             P::String("Release", nullptr, release),
                                             P::String("GetOrCreatePrimitive", nullptr, getOrCreate),
                                             P::String("GetOrCreate", nullptr, getOrCreate),
                                             ENGINE_PROPERTY_FIELD(B, CustomDir),
                                         });
  return table;
}

void TXMiniMapPrimitiveBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  Timer.Progress(times, float(Interval), Interval >= 1 && Enabled, [this] {
    TXPrimitive* marker = FindMarker();
    TKRTBaseSceneObject* owner = GetOrigin();
    if (!marker || !owner) return;
    // The map is flat and uses the scene's X and Z, dropping the height: an owner at (10, 3, -4)
    // puts the marker at (10, -4).
    marker->SetPosition(owner->Position().X(), owner->Position().Z());
    // UpdateDirection wins when both flags are set. With neither, the marker keeps the direction
    // it last had.
    if (UpdateDirection) {
      const TVec3f d = dynamic_cast<TXGameObject*>(owner)
                           ? static_cast<TXGameObject*>(owner)->GetTransformedVirtualDirection()
                           : owner->Direction().GetAsAffine();
      marker->SetDirection(d.x, d.z);
    } else if (UseCustomDir) {
      marker->SetDirection(CustomDir.x, CustomDir.z);
    }
  });
}

}  // namespace engine
