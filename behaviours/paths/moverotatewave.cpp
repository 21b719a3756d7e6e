/*
 * Drives a behaviour's owner from two sources at once: the active path of the underlying movement,
 * and formulas of the clock that turn the owner and wave its drawn place. ProgressFrame steps the
 * path first and applies the resulting state to the owner's settings, then sets the angles, and
 * last writes the waved position into the local matrix alone. The rest reaches the same settings
 * by stream record, tree node or key name, with the key arrays below fixing the order for reading
 * and writing alike. Path events run states of the owner, and such a state may free this
 * behaviour, so code after a path step has to check before it goes on.
 */
#include "behaviours/paths/moverotatewave.h"

#include <cmath>

#include "base/classes/indexednames.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/maths/detmath.h"
#include "objects/gameobject.h"
#include "scene/tree/propertynodes.h"
#include "scene/tree/sceneobject.h"

namespace engine {

namespace {

// The twelve Float settings in record and tree order.
constexpr std::string_view kFloatKeys[] = {"PitchAngle",  "RollAngle",  "TurnAngle",   "WavingAmpX",
                                           "WavingAmpY",  "WavingAmpZ", "WavingFreqX", "WavingFreqY",
                                           "WavingFreqZ", "WaveTimeX",  "WaveTimeY",   "WaveTimeZ"};
// The settings of a tree node before its paths, in their order there.
constexpr std::string_view kWaveSettingKeys[] = {"PitchAngle",
                                                 "RollAngle",
                                                 "TurnAngle",
                                                 "WavingAmpX",
                                                 "WavingAmpY",
                                                 "WavingAmpZ",
                                                 "WavingFreqX",
                                                 "WavingFreqY",
                                                 "WavingFreqZ",
                                                 "WaveTimeX",
                                                 "WaveTimeY",
                                                 "WaveTimeZ",
                                                 "WaveSinCosX",
                                                 "WaveSinCosY",
                                                 "WaveSinCosZ",
                                                 "Enabled",
                                                 "ForceMatrixOnDestroy",
                                                 "OnStatePathTravelStart",
                                                 "OnStatePathTravelStop",
                                                 "OnStateAllPathTravelledOver",
                                                 "MovementPathPosition",
                                                 "MovementPathScale",
                                                 "MovementPathRotate"};
// The values of a path node by key, in the order of Value(index); the
// speed follows them.
constexpr std::string_view kWaveNodeKeys[] = {"X",         "Y",      "Z",      "PitchAngle", "TurnAngle",
                                              "RollAngle", "ScaleX", "ScaleY", "ScaleZ"};
// One past the last index of kWaveNodeKeys, so a loop from 0 through kSpeedKey covers the nine
// listed values and then the speed.
constexpr int kSpeedKey = 9;

// The node value a key "PathsNodes<key>" names: 0 .. 8, kSpeedKey, or -1.
int NodeValueOfKey(std::string_view field) {
  constexpr std::string_view prefix = "PathsNodes";
  // "PathsNodesX" leaves the key "X" and gives 0, "PathsNodesSpeed" gives 9. "PathsNodes" with
  // nothing behind it gives -1, as does "PathsNodeCount", which differs from the prefix at its
  // tenth letter.
  if (field.size() <= prefix.size() || !SameText(field.substr(0, prefix.size()), prefix)) return -1;
  const std::string_view key = field.substr(prefix.size());
  for (size_t i = 0; i < std::size(kWaveNodeKeys); ++i)
    if (SameText(key, kWaveNodeKeys[i])) return int(i);
  return SameText(key, "Speed") ? kSpeedKey : -1;
}

float NodeValue(const TKRTPathNode& node, int value) { return value == kSpeedKey ? node.Speed : node.Value(value); }

void SetNodeValue(TKRTPathNode& node, int value, float v) {
  if (value == kSpeedKey)
    node.Speed = v;
  else
    node.SetValue(value, v);
}

// A key split into its name and up to two indices (0 where absent).
struct TIndexedKey {
  std::string field;
  int32_t path = 0, node = 0;
  bool indexed = false;  // written with brackets
  // The name is parsed twice: the first pass takes the field and the first index, the second takes
  // the other index from what is left. "PathsNodesX[0,2]" gives the field "PathsNodesX", path 0
  // and node 2.
  explicit TIndexedKey(std::string_view name) {
    std::string rest, ignored;
    path = ParseIndexedName(name, field, rest);
    node = ParseIndexedName(rest, ignored);
    // Taken from the text itself, because an absent index and a written 0 both arrive as 0.
    // "DeletePath" and "DeletePath[0]" differ by this flag alone.
    indexed = name.find('[') != std::string_view::npos;
  }
  bool Is(std::string_view key) const { return SameText(field, key); }
};

// Stores the ordinal as a single raw byte without a name, so inserting or reordering enumerators
// changes what existing records mean.
template <class E>
void WriteRawEnum(TVirtualWriter& writer, E value) {
  const uint8_t ordinal = uint8_t(value);
  writer.WriteRaw(&ordinal, 1);
}

// An ordinal beyond the enumeration keeps the current value.
template <class E>
void ReadRawEnum(TVirtualReader& reader, E& value) {
  uint8_t ordinal = 0;
  reader.ReadRaw(&ordinal, 1);
  // The byte is consumed whether or not it is accepted, which keeps the fields behind it aligned.
  // For the three names of TXWaveSinCos a 2 gives wscCos and a 3 is dropped.
  if (ordinal < EnumNameTable<E>.size()) value = E(ordinal);
}

// The current value serves as the default twice: its name stands in for a missing key, and the
// value itself for a name that the enumeration doesn't have.
template <class E>
void ReadEnumKey(const TKRTParserStruct& node, std::string_view key, E& value) {
  value = EnumFromName(node.ReadString(key, std::string(EnumToName(value))), value);
}

template <class E>
void WriteEnumKey(TKRTParserStruct& node, std::string_view key, E value) {
  node.WriteString(key, EnumToName(value));
}

}  // namespace

// The collection is remembered because the destructor compares it with the owner's own collection
// before it writes to the owner.
TXMoveRotateWaveBehaviour::TXMoveRotateWaveBehaviour(TKRTCollection* collection)
    : TKRTMovement(collection), creationCollection_(collection) {
  // The three hooks read the state name when the event fires, so a name set after construction
  // still counts. They capture this and are therefore good for this object alone.
  OnPathTravelStart = [this](TKRTMovement*, TKRTMovementPath*) { RunState(OnStatePathTravelStart); };
  OnPathTravelStop = [this](TKRTMovement*, TKRTMovementPath*, bool&) { RunState(OnStatePathTravelStop); };
  OnAllPathTravelledOver = [this](TKRTMovement*) { RunState(OnStateAllPathTravelledOver); };
}

TXMoveRotateWaveBehaviour::~TXMoveRotateWaveBehaviour() {
  // The owner is still whole when the behaviour alone goes (deleted from
  // its collection, or the collection cleared); when the owner is being
  // freed it has let go of the collection already.
  TKRTBaseSceneObject* owner = CreationOwner();
  // Writing back is limited to a behaviour whose owner still holds the very collection it was
  // created in; the addresses are compared, not the contents.
  if (!ForceMatrixOnDestroy || !owner || !owner->HasBehaviours() || &owner->GetBehaviours() != creationCollection_)
    return;
  // Row 3 of the local matrix is where ProgressFrame puts the waved position. With Position.y at 5
  // and a wave of +2 in the matrix, Position.y becomes 7, and the owner doesn't jump back when the
  // wave ends.
  owner->Position().SetAsVector4(owner->LocalMatrixRef()[3]);
}

void TXMoveRotateWaveBehaviour::RunState(const std::string& state) {
  if (state.empty()) return;
  // The state gets its own copy of the name, since it may free this behaviour or change the
  // setting while it runs, and the reference would then point at a dead or altered string. An
  // owner that is not a game object, or no owner, runs nothing.
  if (auto* object = dynamic_cast<TXGameObject*>(Owner())) object->ExecuteState(std::string(state));
}

void TXMoveRotateWaveBehaviour::Assign(const TPersistent* source) {
  // Another kind of source, or this object itself, skips the block of settings and goes straight
  // to the base class.
  if (auto* other = dynamic_cast<const TXMoveRotateWaveBehaviour*>(source); other && other != this) {
    // Only settings are copied here. creationCollection_ is left out on purpose of its use: it
    // must go on naming the collection that this object was built in, not the source's.
    PitchAngle = other->PitchAngle, RollAngle = other->RollAngle, TurnAngle = other->TurnAngle;
    for (int axis = 0; axis < 3; ++axis) {
      WavingAmp[axis] = other->WavingAmp[axis];
      WavingFreq[axis] = other->WavingFreq[axis];
      WaveTime[axis] = other->WaveTime[axis];
      WaveSinCos[axis] = other->WaveSinCos[axis];
    }
    Enabled = other->Enabled;
    ForceMatrixOnDestroy = other->ForceMatrixOnDestroy;
    OnStatePathTravelStart = other->OnStatePathTravelStart;
    OnStatePathTravelStop = other->OnStatePathTravelStop;
    OnStateAllPathTravelledOver = other->OnStateAllPathTravelledOver;
    MovementPathPosition = other->MovementPathPosition;
    MovementPathScale = other->MovementPathScale;
    MovementPathRotate = other->MovementPathRotate;
    OffsetTime = other->OffsetTime;
  }
  // Runs for whatever source was given, so a plain movement can still hand over what the base
  // class takes from it.
  TKRTMovement::Assign(source);
}

// ---------------------------------------------------------------------------
// Records and tree nodes

void TXMoveRotateWaveBehaviour::SaveItemData(TVirtualWriter& writer) const {
  // The record has no keys, so LoadItemData must read the same fields in this same order, the base
  // part first. A new field has to be added to both methods.
  TKRTMovement::SaveItemData(writer);
  writer.WriteIntValue(0);
  // The order of kFloatKeys is part of the record format: pitch, roll and turn come first, then
  // amplitudes, frequencies and times, x before y before z in each group.
  for (std::string_view key : kFloatKeys) writer.WriteFloatValue(GetFloatProperty(key));
  for (TXWaveSinCos form : WaveSinCos) WriteRawEnum(writer, form);
  writer.WriteBoolValue(Enabled);
  writer.WriteBoolValue(ForceMatrixOnDestroy);
  writer.WriteStrValue(OnStatePathTravelStart);
  writer.WriteStrValue(OnStatePathTravelStop);
  writer.WriteStrValue(OnStateAllPathTravelledOver);
  WriteRawEnum(writer, MovementPathPosition);
  WriteRawEnum(writer, MovementPathScale);
  WriteRawEnum(writer, MovementPathRotate);
  writer.WriteFloatValue(OffsetTime);
}

void TXMoveRotateWaveBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTMovement::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  // Going through the property table puts "WavingAmpY" into WavingAmp[1] by the same row that
  // scripts use, so the record needs no mapping of its own.
  for (std::string_view key : kFloatKeys) Properties().Set(*this, key, float(reader.ReadFloatValue()));
  for (TXWaveSinCos& form : WaveSinCos) ReadRawEnum(reader, form);
  Enabled = reader.ReadBoolValue();
  ForceMatrixOnDestroy = reader.ReadBoolValue();
  OnStatePathTravelStart = reader.ReadStrValue();
  OnStatePathTravelStop = reader.ReadStrValue();
  OnStateAllPathTravelledOver = reader.ReadStrValue();
  ReadRawEnum(reader, MovementPathPosition);
  ReadRawEnum(reader, MovementPathScale);
  ReadRawEnum(reader, MovementPathRotate);
  OffsetTime = float(reader.ReadFloatValue());
}

bool TXMoveRotateWaveBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTMovement::SaveToParserStruct(node)) return false;
  SavePropertiesToNode(Properties(), *this, *node, kWaveSettingKeys);
  TKRTParserStruct* paths = node->ForcePath("Paths");
  for (int i = 0; i < PathCount(); ++i) {
    const TKRTMovementPath& path = *Path(i);
    // The place among the children of "Paths" is what counts: the loader adds one path per child
    // as it meets them, so the path index follows from the order written here.
    TKRTParserStruct* p = paths->ForcePath("*");
    p->WriteString("Name", path.Name);
    WriteEnumKey(*p, "PathSplineMode", path.PathSplineMode());
    p->WriteSingle("StartTime", float(path.StartTime));
    p->WriteBoolean("Looped", path.Looped);
    p->WriteBoolean("ShowPath", path.ShowPath());
    TKRTParserStruct* nodes = p->ForcePath("Nodes");
    for (int j = 0; j < path.NodeCount(); ++j) {
      TKRTParserStruct* n = nodes->ForcePath("*");
      // Ten values per node. The last pass has k equal to kSpeedKey, which lies outside
      // kWaveNodeKeys, so its key is chosen before the array is indexed.
      for (int k = 0; k <= kSpeedKey; ++k)
        n->WriteSingle(k == kSpeedKey ? "Speed" : kWaveNodeKeys[k], NodeValue(*path.Node(j), k));
    }
    p->WriteInteger("CurrentNodeIndex", path.CurrentNodeIndex());
  }
  node->WriteBoolean("AutoStartNextPath", AutoStartNextPath);
  node->WriteInteger("ActivePathIndex", ActivePathIndex());
  node->WriteSingle("OffsetTime", OffsetTime);
  return true;
}

bool TXMoveRotateWaveBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTMovement::LoadFromParserStruct(node)) return false;
  LoadPropertiesFromNode(Properties(), *this, *node, kWaveSettingKeys);
  // The node describes the whole list: without "Paths" none are left.
  ClearPaths();
  if (const TKRTParserStruct* paths = node->FindPath("Paths"))
    for (const TKRTParserStruct* p : paths->Children()) {
      // The new path's own values are the defaults of the reads that follow, so a key absent from
      // the tree leaves what AddPath set up.
      TKRTMovementPath* path = AddPath();
      path->Name = p->ReadString("Name", path->Name);
      TLineSplineMode mode = path->PathSplineMode();
      ReadEnumKey(*p, "PathSplineMode", mode);
      path->SetPathSplineMode(mode);
      path->StartTime = p->ReadSingle("StartTime", float(path->StartTime));
      path->Looped = p->ReadBoolean("Looped", path->Looped);
      path->SetShowPath(p->ReadBoolean("ShowPath", path->ShowPath()));
      if (const TKRTParserStruct* nodes = p->FindPath("Nodes"))
        for (const TKRTParserStruct* n : nodes->Children()) {
          // A key missing from a node keeps what the node copied from the
          // one before it.
          TKRTPathNode* pathNode = path->AddNode();
          for (int k = 0; k <= kSpeedKey; ++k)
            SetNodeValue(*pathNode, k,
                         n->ReadSingle(k == kSpeedKey ? "Speed" : kWaveNodeKeys[k], NodeValue(*pathNode, k)));
        }
      // Comes after the nodes because the index refers to them; ActivePathIndex waits for the end
      // of the path list for the same reason.
      path->SetCurrentNodeIndex(p->ReadInteger("CurrentNodeIndex", path->CurrentNodeIndex()));
    }
  AutoStartNextPath = node->ReadBoolean("AutoStartNextPath", AutoStartNextPath);
  SetActivePathIndex(node->ReadInteger("ActivePathIndex", ActivePathIndex()));
  OffsetTime = node->ReadSingle("OffsetTime", OffsetTime);
  // These two keys are commands, not settings: SaveToParserStruct doesn't write them. They come
  // last so that travel begins with the paths, active index and offset already loaded. If both are
  // true, the travel is started and then stopped.
  if (node->ReadBoolean("StartPathTravel", false)) StartPathTravel();
  if (node->ReadBoolean("StopPathTravel", false)) StopPathTravel();
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

const TPropertyTable& TXMoveRotateWaveBehaviour::Properties() {
  using B = TXMoveRotateWaveBehaviour;
  using P = TPropertyRows<B>;
#define FIELD(N) ENGINE_PROPERTY_FIELD(B, N)
// Gives one slot of a three-element array its own key, so x, y and z can be set one by one.
#define AXIS_FLOAT(NAME, ARRAY, AXIS) \
  P::Float(                           \
      NAME, [](const B& b) { return b.ARRAY[AXIS]; }, [](B& b, float v) { b.ARRAY[AXIS] = v; })
// A name outside the table keeps the value.
#define AXIS_WAVE(NAME, AXIS)                                                       \
  P::String(                                                                        \
      NAME, [](const B& b) { return std::string(EnumToName(b.WaveSinCos[AXIS])); }, \
      [](B& b, std::string v) { b.WaveSinCos[AXIS] = EnumFromName(v, b.WaveSinCos[AXIS]); })
// Steps that answer where they went.
#define STEP(NAME, DO) \
  P::Int(              \
      NAME, [](const B& b) { return int32_t(const_cast<B&>(b).DO()); }, nullptr)
// A command is a row without a getter. Writing any string to it makes the call, and the text is
// ignored.
#define COMMAND(NAME, DO) P::String(NAME, nullptr, [](B& b, std::string) { b.DO(); })
  // Built once, on the first call, on top of the movement's table, and shared by the instances;
  // its accessors get the object as an argument. "StartPathTravel" has two rows: a Float value
  // goes to StartPathTravelAt, a String value calls StartPathTravel without a time.
  static const TPropertyTableOf<B> table(
      TKRTMovement::Properties(),
      {
          FIELD(Enabled),
          FIELD(ForceMatrixOnDestroy),
          FIELD(AutoStartNextPath),
          P::Int(
              "ActivePathIndex", [](const B& b) { return b.ActivePathIndex(); },
              [](B& b, int32_t v) { b.SetActivePathIndex(v); }),
          STEP("NextPath", NextPath),
          STEP("PrevPath", PrevPath),
          STEP("FirstPath", FirstPath),
          STEP("LastPath", LastPath),
          P::Int(
              "PathCount", [](const B& b) { return int32_t(b.PathCount()); }, nullptr),
          FIELD(PitchAngle),
          FIELD(RollAngle),
          FIELD(TurnAngle),
          AXIS_FLOAT("WavingAmpX", WavingAmp, 0),
          AXIS_FLOAT("WavingAmpY", WavingAmp, 1),
          AXIS_FLOAT("WavingAmpZ", WavingAmp, 2),
          AXIS_FLOAT("WavingFreqX", WavingFreq, 0),
          AXIS_FLOAT("WavingFreqY", WavingFreq, 1),
          AXIS_FLOAT("WavingFreqZ", WavingFreq, 2),
          AXIS_FLOAT("WaveTimeX", WaveTime, 0),
          AXIS_FLOAT("WaveTimeY", WaveTime, 1),
          AXIS_FLOAT("WaveTimeZ", WaveTime, 2),
          FIELD(OffsetTime),
          P::Float("StartPathTravel", nullptr, [](B& b, float v) { b.StartPathTravelAt(v); }),
          AXIS_WAVE("WaveSinCosX", 0),
          AXIS_WAVE("WaveSinCosY", 1),
          AXIS_WAVE("WaveSinCosZ", 2),
          ENGINE_PROPERTY_ENUM(B, MovementPathPosition),
          ENGINE_PROPERTY_ENUM(B, MovementPathScale),
          ENGINE_PROPERTY_ENUM(B, MovementPathRotate),
          FIELD(OnStatePathTravelStart),
          FIELD(OnStatePathTravelStop),
          FIELD(OnStateAllPathTravelledOver),
          COMMAND("StartPathTravel", StartPathTravel),
          COMMAND("StopPathTravel", StopPathTravel),
          COMMAND("AddPath", AddPath),
          COMMAND("ClearPaths", ClearPaths),
      });
#undef FIELD
#undef AXIS_FLOAT
#undef AXIS_WAVE
#undef STEP
#undef COMMAND
  return table;
}

bool TXMoveRotateWaveBehaviour::SetComputedProperty(std::string_view name, const TPropertyValue& value) {
  const TIndexedKey key(name);
  // Null when the index is outside the list, which the branches below test. A key without brackets
  // means path 0, so "PathsLooped" addresses the first path.
  TKRTMovementPath* path = Path(key.path);
  if (const bool* b = std::get_if<bool>(&value)) {
    if (key.Is("PathsLooped")) {
      // A known key answers true even when its path is missing: the write is dropped here and
      // isn't offered to the base class.
      if (path) path->Looped = *b;
      return true;
    }
    if (key.Is("PathsShowPath")) {
      if (path) path->SetShowPath(*b);
      return true;
    }
  } else if (const int32_t* i = std::get_if<int32_t>(&value)) {
    if (key.Is("PathsCurrentNodeIndex")) {
      if (path) path->SetCurrentNodeIndex(*i);
      return true;
    }
  } else if (const float* f = std::get_if<float>(&value)) {
    if (key.Is("StartTime")) {
      if (path) path->StartTime = *f;
      return true;
    }
    // "PathsNodesSpeed[1,2]" gives v = 9 and sets the speed of node 2 in path 1. A field that
    // names no node value gives -1 and falls through to the base class.
    if (const int v = NodeValueOfKey(key.field); v >= 0) {
      if (TKRTPathNode* node = path ? path->Node(key.node) : nullptr) SetNodeValue(*node, v, *f);
      return true;
    }
  } else if (const std::string* s = std::get_if<std::string>(&value)) {
    if (key.Is("DeletePath")) {
      // Bare, the key deletes the active path; with an index that path.
      DeletePath(key.indexed ? key.path : ActivePathIndex());
    } else if (key.Is("PathsName")) {
      if (path) path->Name = *s;
    } else if (key.Is("PathsPathSplineMode")) {
      if (path) path->SetPathSplineMode(EnumFromName(*s, path->PathSplineMode()));
    } else if (key.Is("PathsAddNode")) {
      if (path) path->AddNode();
    } else if (key.Is("PathsClearNodes")) {
      if (path) path->ClearNodes();
    } else if (key.Is("PathsDeleteNode")) {
      if (path) path->DeleteNode(key.node);
    } else {
      return TKRTMovement::SetComputedProperty(name, value);
    }
    // Reached after any of the string keys above matched. Those that add, clear or delete take
    // their target from the brackets and ignore the string.
    return true;
  }
  return TKRTMovement::SetComputedProperty(name, value);
}

bool TXMoveRotateWaveBehaviour::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  const TIndexedKey key(name);
  TKRTMovementPath* path = Path(key.path);
  // The type that value holds on entry says which type the caller wants, and the answer is stored
  // in that same type. Keys are looked up within that type alone.
  if (std::holds_alternative<bool>(value)) {
    // The comma stores the result first and then returns true. For a missing path the answer is
    // false, and the other types give 0 or an empty string in the same way.
    if (key.Is("PathsLooped")) return value = path && path->Looped, true;
    if (key.Is("PathsShowPath")) return value = path && path->ShowPath(), true;
    if (key.Is("PathsInTravel")) return value = path && path->InTravel(), true;
  } else if (std::holds_alternative<int32_t>(value)) {
    if (key.Is("PathsCurrentNodeIndex")) return value = int32_t(path ? path->CurrentNodeIndex() : 0), true;
    if (key.Is("PathsNodeCount")) return value = int32_t(path ? path->NodeCount() : 0), true;
    // Reading this key moves the path's current node even though the method is const, so two reads
    // in a row can give two different answers.
    if (key.Is("PathsPrevNode")) return value = int32_t(path ? path->PrevNode() : 0), true;
    if (key.Is("PathsNextNode")) return value = int32_t(path ? path->NextNode() : 0), true;
  } else if (std::holds_alternative<float>(value)) {
    if (key.Is("StartTime")) return value = path ? float(path->StartTime) : 0.0f, true;
    if (key.Is("EstimateTime")) return value = path ? float(path->EstimateTime()) : 0.0f, true;
    if (const int v = NodeValueOfKey(key.field); v >= 0) {
      const TKRTPathNode* node = path ? path->Node(key.node) : nullptr;
      return value = node ? NodeValue(*node, v) : 0.0f, true;
    }
  } else if (std::holds_alternative<std::string>(value)) {
    if (key.Is("PathsName")) return value = path ? path->Name : std::string(), true;
    if (key.Is("PathsPathSplineMode"))
      return value = path ? std::string(EnumToName(path->PathSplineMode())) : std::string(), true;
  }
  return TKRTMovement::GetComputedProperty(name, value);
}

// ---------------------------------------------------------------------------
// Frame

namespace {

// Degrees of speed x seconds, reduced in double precision before the
// owner's angle takes them: a float product loses the angle's fraction
// once the clock has run for hours.
float AngleAtTime(float speed, double seconds) { return float(std::fmod(double(speed) * seconds, 360.0)); }

}  // namespace

void TXMoveRotateWaveBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  if (!Enabled || !Owner()) return;
  const double t = times.NewTime;
  if (TKRTMovementPath* path = ActivePath(); path && path->InTravel()) {
    // The end of a travel runs the owner's states, which may free this
    // behaviour, its owner or the path.
    const TStepResult stepped = StepPath(path, t);
    // The freed result must be tested first: Owner() is a call on this object and may be made only
    // while the object exists.
    if (stepped == TStepResult::srMovementFreed || !Owner()) return;
    // The path pointer is used again only after a plain step, because with other results the path
    // may be gone. The wave and the turning below still run in that case.
    if (const TKRTPathNode* state = stepped == TStepResult::srStepped ? path->CurrentState() : nullptr) {
      TKRTBaseSceneObject& owner = *Owner();
      switch (MovementPathPosition) {
        case mppUse:
          owner.Position().SetAsVector4(state->Position());
          break;
        case mppTranslate: {
          // mppTranslate adds the state's position to the owner's every frame, so it works as a
          // shift per frame: a state X of 0.1 moves the owner by 1 in ten frames. mppUse sets the
          // position outright.
          const TVector4f& p = owner.Position().AsVector();
          owner.Position().SetXYZW(p.x + state->X(), p.y + state->Y(), p.z + state->Z(), p.w);
          break;
        }
        case mppNone:
          break;
      }
      switch (MovementPathScale) {
        case mpsUse:
          owner.Scale().SetAsVector4(state->ScaleVector());
          break;
        case mpsScale: {
          // The factor is applied afresh every frame, so a state scale of 1 keeps the size while
          // 1.01 gives 1.0201 after two frames.
          const TVector4f& s = owner.Scale().AsVector();
          const TVector4f& k = state->ScaleVector();
          owner.Scale().SetXYZW(s.x * k.x, s.y * k.y, s.z * k.z, s.w * k.w);
          break;
        }
        case mpsNone:
          break;
      }
      switch (MovementPathRotate) {
        case mprUse:
          owner.SetPitchAngle(state->PitchAngle());
          owner.SetTurnAngle(state->TurnAngle());
          owner.SetRollAngle(state->RollAngle());
          break;
        case mprAdd:
          // Adds up from frame to frame like mppTranslate, while mprUse gives the same angles for
          // the same state however often it runs.
          owner.SetPitchAngle(owner.PitchAngle() + state->PitchAngle());
          owner.SetTurnAngle(owner.TurnAngle() + state->TurnAngle());
          owner.SetRollAngle(owner.RollAngle() + state->RollAngle());
          break;
        case mprNone:
          break;
      }
    }
  }
  TKRTBaseSceneObject& owner = *Owner();
  // OffsetTime shifts the wave and the turning; the path above was stepped with the plain clock.
  const double clock = t + double(OffsetTime);
  // A copy taken from the unwaved Position. Since each frame starts from there, the wave doesn't
  // pile up.
  TVector4f p = owner.Position().AsVector();
  for (int axis = 0; axis < 3; ++axis) {
    if (WavingAmp[axis] == 0 || WaveSinCos[axis] == wscNone) continue;
    // With WavingFreq 2, WaveTime 0.5 and clock 3 the argument is 3. At clock 0 it is 0, so a
    // wscSin axis sits at its rest place and a wscCos axis is off by the full WavingAmp.
    const double a = double(WavingFreq[axis]) * double(WaveTime[axis]) * clock;
    const double f = WaveSinCos[axis] == wscSin ? DetSin(a) : DetCos(a);
    p[axis] = float(double(p[axis]) + f * double(WavingAmp[axis]));
  }
  // Sets an absolute angle and so replaces what the path gave this angle above. A TurnAngle of 90
  // at clock 5 makes 450, reduced to 90; with -90 the result is -90, as fmod keeps the sign. A
  // speed of 0 leaves the owner's angle as it is.
  if (TurnAngle != 0) owner.SetTurnAngle(AngleAtTime(TurnAngle, clock));
  if (RollAngle != 0) owner.SetRollAngle(AngleAtTime(RollAngle, clock));
  if (PitchAngle != 0) owner.SetPitchAngle(AngleAtTime(PitchAngle, clock));
  // Only the drawing takes the wave: the local matrix (built from the
  // owner's settings as they now are) moves to p, and Position stays.
  TMat4f m = owner.LocalMatrixRef();
  m[3] = p;
  owner.SetLocalMatrixRaw(m);
}

}  // namespace engine
