// The LOD actor file: one tree section with the actor's scene-object and
// animation settings, its pool and shader ranges, and one node per variant
// with its levels and imposter settings. The actor writes the same keys
// back, in the order it reads them.
//
// Sections:
//   key helpers (enumerations by name, sets as one Boolean child per name)
//   variant levels and the imposter builder (TXLODActorCollection)
//   the actor's section (TXLODActor)
//
// File names inside the file (the animation ranges, the TLF frames, the
// level meshes and tangent files) are taken only inside the game's data
// tree: an absolute name or one that climbs out with ".." is refused with
// an error line and the file is treated as missing.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/texthelpers.h"
#include "base/files/tree.h"
#include "mesh/skeleton.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/imposters/imposter.h"
#include "render/images/color.h"
#include "render/shaders/customshader.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// Key helpers

// The value name at path (case ignored); def when the key is missing or the
// name unknown.
template <class E>
E ReadEnum(const TKRTParserStruct& node, std::string_view path, E def) {
  // A key that exists without a value counts as missing. Callers that pass the current setting as
  // def therefore keep it in both cases.
  const TKRTParserStruct* n = node.FindPath(path);
  return n && n->HasValue() ? EnumFromName<E>(n->Value, def) : def;
}

// A set stored as one Boolean child per value name (bit i = value i);
// empty when the node is missing.
template <class E>
uint8_t ReadSet(const TKRTParserStruct& node, std::string_view path) {
  // One byte holds the values 0 to 7, so an enumeration read through this helper can have at most
  // eight names.
  uint8_t bits = 0;
  node.ReadFlagSet(path, EnumNameTable<E>, &bits, 1);
  return bits;
}

// Uses the same name table and the same single byte as ReadSet, so the bits written here come back
// unchanged.
template <class E>
void WriteSet(TKRTParserStruct& node, std::string_view path, uint8_t bits) {
  node.WriteFlagSet(path, EnumNameTable<E>, &bits, 1);
}

// A file named inside the file: "" when missing or refused.
std::string NamedFile(const TKRTParserStruct& node, std::string_view path, const std::string& referrer) {
  // A missing key returns here before DataTreeFileName is called, so an actor that simply names no
  // file causes no refusal line in the log.
  const std::string name = node.ReadString(path, "");
  return name.empty() ? name : DataTreeFileName(name, referrer);
}

// The fourth component decides whether a translation applies: 1 for a position, 0 for a direction,
// which must only be rotated and scaled.
TVector4f Point4(const TVec3f& v) { return {v.x, v.y, v.z, 1}; }
TVector4f Vector4(const TVec3f& v) { return {v.x, v.y, v.z, 0}; }

}  // namespace

// ---------------------------------------------------------------------------
// Variant levels and the imposter builder

void TXLODActorCollection::LoadLevels(const TKRTParserStruct& variantNode) {
  // Label for the error lines and for refused file names. The actor may be null or still unnamed,
  // and then the general text is used.
  const std::string referrer =
      actor_ && !actor_->LibActorName.empty() ? "LOD actor " + actor_->LibActorName : std::string("A LOD actor file");
  if (const TKRTParserStruct* levels = variantNode.FindPath("LODList.items"))
    for (const TKRTParserStruct* node : levels->Children()) {
      // A level is known by its exact range; a node without one is skipped.
      if (!node->FindPath("DistanceMin") || !node->FindPath("DistanceMax")) continue;
      const float distanceMin = node->ReadSingle("DistanceMin", 0), distanceMax = node->ReadSingle("DistanceMax", 0);
      // FindLevel takes the maximum first and the minimum second. Two nodes with the range 0 to 50
      // end up in one level, the later node overwriting the settings of the earlier one, while 0
      // to 50 and 50 to 120 give two levels.
      TXLODActorItem* level = FindLevel(distanceMax, distanceMin);
      if (!level) {
        level = AddLevel();
        level->SetDistanceMin(distanceMin);
        level->SetDistanceMax(distanceMax);
      }
      // Every frame number is divided by ScaleFrames: it must be at least 1.
      level->ScaleFrames = node->ReadInteger("ScaleFrames", 1);
      if (level->ScaleFrames < 1) {
        LogError(referrer + ": ScaleFrames " + std::to_string(level->ScaleFrames) + " is read as 1");
        level->ScaleFrames = 1;
      }
      // The default is the level's own value, so a missing key or an unknown name leaves it alone.
      // The settings below fall back to fixed defaults instead, even on a level that was found
      // rather than added.
      level->FrameInterpolation = ReadEnum(*node, "FrameInterpolation", level->FrameInterpolation);
      level->TangentSpace = node->ReadBoolean("TangentSpace", false);
      level->TangentSpaceFake = node->ReadBoolean("TangentSpaceFake", false);
      // The defaults 1, 2, 4, 5 and 6 are all different, so a level without these keys does not
      // put two of its streams on the same texture coordinate set.
      level->BinormalsTexCoordIndex = node->ReadInteger("BinormalsTexCoordIndex", 1);
      level->TangentsTexCoordIndex = node->ReadInteger("TangentsTexCoordIndex", 2);
      level->WeightsTexCoordIndex = node->ReadInteger("WeightsTexCoordIndex", 4);
      level->MatIndicesTexCoordIndex = node->ReadInteger("MatIndicesTexCoordIndex", 5);
      level->NumBonesTexCoordIndex = node->ReadInteger("NumBonesTexCoordIndex", 6);
      level->TangentSpaceFileName = NamedFile(*node, "TangentSpaceFileName", referrer);
      // The mesh is loaded last, when the range and the other settings of the level are in place.
      // With a missing or refused name the level still exists with its settings, but nothing is
      // loaded for it here.
      const std::string mesh = NamedFile(*node, "MeshObjects.LoadFromFile", referrer);
      if (!mesh.empty()) level->LoadMeshObjects(mesh);
    }
  // Runs for a variant without an LODList too. The node may be null here, which
  // LoadImposterBuilder accepts.
  LoadImposterBuilder(variantNode.FindPath("ImposterBuilder"));
}

// Makes the variant impostored and fills its builder. When several nodes of the file feed the same
// variant, the first one with Impostored set supplies the builder settings, and later ones return
// at the check below without changing anything.
void TXLODActorCollection::LoadImposterBuilder(const TKRTParserStruct* node) {
  // Only a variant without a builder takes the settings.
  if (!node || imposterBuilder_ || !node->ReadBoolean("Impostored", false)) return;
  // Has to come before the next line: imposterBuilder_ is still null here, and this call creates
  // the builder that is dereferenced there.
  SetImpostored(true);
  TKRTStaticImposterBuilder& builder = *imposterBuilder_;
  ImposterFrame = node->ReadInteger("ImposterFrame", 0);
  builder.SetSampleSize(node->ReadInteger("SampleSize", 64));
  builder.SetSamplingRatioBias(node->ReadSingle("SamplingRatioBias", 1.5f));
  TKRTStaticImposterBuilderCoronas& coronas = builder.Coronas();
  // Relies on a new builder already having one corona. A file with Samples 12 and no Coronas list
  // ends with that single corona at 12 samples. If the list exists, its first child sets the count
  // again.
  coronas.Items(0)->SetSamples(node->ReadInteger("Samples", 8));
  if (const TKRTParserStruct* list = node->FindPath("Coronas"))
    for (int i = 0; i < list->ChildCount(); ++i) {
      const TKRTParserStruct& c = *list->GetChild(i);
      // The first child fills the corona that is already there and only the following ones add to
      // it, so a list of three children adds two.
      TKRTStaticImposterBuilderCorona* corona = i == 0 ? coronas.Items(0) : coronas.Add();
      corona->SetSamples(c.ReadInteger("Samples", i == 0 ? 8 : 0));
      corona->SetElevation(c.ReadSingle("Elevation", 0));
    }
  // Read, but every impostored actor lights its samples locally.
  (void)node->ReadInteger("Lighting", 2);
  builder.SetLighting(TSIBLigthing::siblLocalLighting);
  builder.SetSamplesAlphaScale(node->ReadSingle("SamplesAlphaScale", 1));
  // The default background has zero in all four components, so it is fully transparent.
  TVector4f back;
  node->ReadColor("BackColor", {0, 0, 0, 0}, back);
  builder.SetBackColor(TKRTColor(nullptr, back));
  TVec3f offset;
  node->ReadAffineVector("BuildOffset", {0, 0, 0}, offset);
  builder.BuildOffset().SetPoint(offset.x, offset.y, offset.z);
  // The quads always turn with their objects.
  builder.ImposterOptions = ReadSet<TImposterOption>(*node, "ImposterOptions") | ImposterOptionBit(impoRotated);
  // This enumeration is stored as a number, not by name. The range is checked before the cast
  // because the file can hold any integer: -1, or anything above irBottom, becomes irCenter.
  const int32_t reference = node->ReadInteger("ImposterReference", 0);
  builder.SetImposterReference(reference >= 0 && reference <= int32_t(TImposterReference::irBottom)
                                   ? TImposterReference(reference)
                                   : TImposterReference::irCenter);
  builder.AlphaTreshold = node->ReadSingle("AlphaTreshold", 0.3f);
  builder.Compression = ReadEnum(*node, "Compression", tcNone);
  builder.MagFilter = ReadEnum(*node, "MagFilter", maLinear);
  builder.MinFilter = ReadEnum(*node, "MinFilter", miLinear);
  // Without the key the builder keeps the distance it was created with.
  builder.SetMinDistance(node->ReadSingle("MinDistance", builder.MinDistance()));
}

// Writes one node per level, named by its position ("0", "1" and so on). LoadLevels ignores these
// names and tells levels apart by DistanceMin and DistanceMax, so both must be written for each
// level or the loader skips the node.
void TXLODActorCollection::SaveLevels(TKRTParserStruct& variantNode) const {
  TKRTParserStruct* items = variantNode.ForcePath("LODList.Items");
  for (int32_t j = 0; j < LevelCount(); ++j) {
    const TXLODActorItem& level = *levels_[size_t(j)];
    TKRTParserStruct& node = *items->ForcePath(std::to_string(j));
    node.WriteSingle("DistanceMin", level.DistanceMin());
    node.WriteSingle("DistanceMax", level.DistanceMax());
    node.WriteInteger("ScaleFrames", level.ScaleFrames);
    node.WriteString("FrameInterpolation", EnumToName(level.FrameInterpolation));
    node.WriteBoolean("TangentSpace", level.TangentSpace);
    node.WriteBoolean("TangentSpaceFake", level.TangentSpaceFake);
    node.WriteInteger("BinormalsTexCoordIndex", level.BinormalsTexCoordIndex);
    node.WriteInteger("TangentsTexCoordIndex", level.TangentsTexCoordIndex);
    node.WriteInteger("WeightsTexCoordIndex", level.WeightsTexCoordIndex);
    node.WriteInteger("MatIndicesTexCoordIndex", level.MatIndicesTexCoordIndex);
    node.WriteInteger("NumBonesTexCoordIndex", level.NumBonesTexCoordIndex);
    node.WriteString("TangentSpaceFileName", level.TangentSpaceFileName);
    // A level without a mesh file writes an empty name, which NamedFile reads back the same way as
    // a missing key.
    node.WriteString("MeshObjects.LoadFromFile", level.FileName());
  }
  // The node is written for a variant without imposters as well. It then carries Impostored as
  // false, and the loader stops at that key.
  SaveImposterBuilder(*variantNode.ForcePath("ImposterBuilder"));
}

void TXLODActorCollection::SaveImposterBuilder(TKRTParserStruct& node) const {
  node.WriteBoolean("Impostored", impostored_);
  node.WriteInteger("ImposterFrame", ImposterFrame);
  // The two keys above are members of the variant and are written in any case. Everything below
  // belongs to the builder and needs one.
  if (!imposterBuilder_) return;
  const TKRTStaticImposterBuilder& builder = *imposterBuilder_;
  node.WriteInteger("SampleSize", builder.SampleSize());
  node.WriteSingle("SamplingRatioBias", builder.SamplingRatioBias());
  TKRTStaticImposterBuilderCoronas& coronas = builder.Coronas();
  // Repeats the sample count of the first corona. The loader applies this key first and then the
  // list, whose first child holds the same number, so the two agree.
  if (coronas.Count() > 0) node.WriteInteger("Samples", coronas.Items(0)->Samples());
  TKRTParserStruct* list = node.ForcePath("Coronas");
  for (int i = 0; i < coronas.Count(); ++i) {
    // Coronas are read back by their position in the list, not by a child name, so they must be
    // written in index order.
    TKRTParserStruct* c = list->ForcePath("*");
    c->WriteSingle("Elevation", coronas.Items(i)->Elevation());
    c->WriteInteger("Samples", coronas.Items(i)->Samples());
  }
  // Written for completeness: on loading, siblLocalLighting is set whatever number stands here.
  node.WriteInteger("Lighting", int32_t(builder.Lighting()));
  node.WriteSingle("SamplesAlphaScale", builder.SamplesAlphaScale());
  node.WriteColor("BackColor", builder.BackColor().Color());
  const TVector4f& offset = builder.BuildOffset().AsVector();
  node.WriteAffineVector("BuildOffset", {offset.x, offset.y, offset.z});
  WriteSet<TImposterOption>(node, "ImposterOptions", builder.ImposterOptions);
  // Must stay a number, since the loader reads this key as an integer and not as a name.
  node.WriteInteger("ImposterReference", int32_t(builder.ImposterReference()));
  node.WriteSingle("AlphaTreshold", builder.AlphaTreshold);
  node.WriteString("Compression", EnumToName(builder.Compression));
  node.WriteString("MagFilter", EnumToName(builder.MagFilter));
  node.WriteString("MinFilter", EnumToName(builder.MinFilter));
  node.WriteSingle("MinDistance", builder.MinDistance());
}

// ---------------------------------------------------------------------------
// The actor's section

bool TXLODActor::LoadFromFile(const std::string& fileName) {
  // Both early exits leave the actor untouched. True means that the file was opened and handed on:
  // a file that cannot be parsed is logged by LoadFromStream, leaves the actor without variants
  // and still returns true.
  if (!FileStreamExists(fileName)) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (!stream) return false;
  LoadFromStream(fileName, *stream);
  return true;
}

// False means an empty name or a stream that could not be created. An EStreamError while writing
// is caught and logged in SaveToStream, so it does not show in the result.
bool TXLODActor::SaveToFile(const std::string& fileName) {
  if (fileName.empty()) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
  if (!stream) return false;
  SaveToStream(fileName, *stream);
  return true;
}

void TXLODActor::LoadTransformationFrames(const std::string& fileName) {
  ForgetIdentityTLFFrame();
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (!stream) return;
  TStringList lines;
  lines.LoadFromStream(*stream);
  TransformationFrameList().LoadFromStrings(lines);
  // Set only after the frames were read. SaveToStream writes this name, so a file that could not
  // be opened is not recorded as the actor's frame file.
  FileNameTransformationFrameList = fileName;
}

// Works in three phases: it drops the state of the previous load, reads the first section into
// members and a few locals, and then applies the values that depend on the loaded variants. An
// empty file name returns before anything is dropped.
void TXLODActor::LoadFromStream(const std::string& fileName, TStream& stream) {
  if (fileName.empty()) return;
  // The old variants must go before the new ones are read. FindVariant below would otherwise match
  // a variant left from the previous load and mix its levels with the new ones.
  ClearVariants();
  MeshDataLoaded();
  ResetLODState();
  FileNameTransformationFrameList.clear();
  // A reload rebuilds the ranges too: a file without them leaves none.
  Animations()->Clear();
  Animations()->FileName.clear();

  TKRTParserEx document;
  try {
    document.LoadFromStream(&stream);
  } catch (const Exception& e) {
    LogError("LOD actor file " + fileName + ": " + e.what());
    // Discards whatever was parsed before the error, so that half a file is not applied. With no
    // section left, the block below is skipped and the closing steps run with zero indices and
    // frames.
    document.Clear();
  }
  document.Saving = false;
  // These values are only collected while reading. Their setters run at the end, because an actor
  // or LOD index refers to variants and levels that do not exist yet.
  int32_t actorIndex = 0, lodIndex = 0, startFrame = 0, endFrame = 0, currentFrame = 0;
  float currentFrameDelta = 0;
  std::string tlfFile;
  if (document.SectionCount() > 0) {
    const TKRTParserStruct& root = *document.GetSection(0);
    AutoCentering = ReadSet<TMeshAutoCentering>(root, "AutoCentering");
    TVec3f v;
    root.ReadAffineVector("Direction", {0, 1, 0}, v);
    SetDirection(Vector4(v));
    root.ReadAffineVector("Up", {0, 0, -1}, v);
    SetUp(Vector4(v));
    root.ReadAffineVector("Position", {0, 0, 0}, v);
    SetPosition(Point4(v));
    root.ReadAffineVector("Scale", {1, 1, 1}, v);
    // The file stores three components, so the fourth is carried over from the current scale.
    SetScale({v.x, v.y, v.z, Scale().AsVector().w});
    HorizonRadiusFactor = root.ReadSingle("HorizonRadiusFactor", 1);
    SortID = root.ReadInteger("SortID", 0);
    CustomExtents = root.ReadBoolean("CustomExtents", false);
    // The two corners are read only when the flag is set; otherwise the members keep their values.
    // A corner missing from the file falls back to that of a unit cube around the origin.
    if (CustomExtents) {
      root.ReadAffineVector("CustomExtentsMin", {-0.5f, -0.5f, -0.5f}, CustomExtentsMin);
      root.ReadAffineVector("CustomExtentsMax", {0.5f, 0.5f, 0.5f}, CustomExtentsMax);
    }
    MeshPooled = root.ReadBoolean("MeshPooled", false);
    MeshChildPooled = ReadEnum(root, "MeshChildPooled", TXPoolOption::poNone);
    SetMeshPoolMinDist(root.ReadSingle("MeshPoolMinDist", 0));
    SetMeshPoolMaxDist(root.ReadSingle("MeshPoolMaxDist", 0));
    SetMeshChildPoolMaxDist(root.ReadSingle("MeshChildPoolMaxDist", 0));
    if (const TKRTParserStruct* node = root.FindPath("ShaderLODList")) shaderLODList_->LoadFromNode(node);
    if (const TKRTParserStruct* node = root.FindPath("DynamicUniforms")) dynamicUniforms_->LoadFromNode(node);
    SetDistanceMax(root.ReadSingle("DistanceMax", 100));
    SetRollAngle(root.ReadSingle("RollAngle", 0));
    SetPitchAngle(root.ReadSingle("PitchAngle", 0));
    SetTurnAngle(root.ReadSingle("TurnAngle", 0));
    SetShowAxes(root.ReadBoolean("ShowAxes", false));
    Tag = root.ReadInteger("Tag", 0);
    TagFloat = root.ReadSingle("TagFloat", 0);
    // This setting and the orientation and sorting below default to the actor's current value, so
    // a missing key or unknown name changes nothing. AnimationMode, FrameInterpolation and
    // Reference go back to fixed defaults instead.
    SetVisibilityCulling(ReadEnum(root, "VisibilityCulling", VisibilityCulling()));
    // An actor whose file lacks this key is hidden, since the default is false.
    SetVisible(root.ReadBoolean("Visible", false));
    SetNormalsOrientation(ReadEnum(root, "NormalsOrientation", NormalsOrientation()));
    SetObjectsSorting(ReadEnum(root, "ObjectsSorting", ObjectsSorting()));
    SetOptions(ReadSet<TXActorOption>(root, "Options"));
    SetRenderOptimizeOptions(ReadSet<TXBaseActorRenderOptimizeOption>(root, "RenderOptimizeOptions"));
    // The style bits are replaced as a whole: a file without them sets none.
    ObjectStyle = ReadSet<TKRTObjectStyle>(root, "ObjectStyle");
    AnimationMode = ReadEnum(root, "AnimationMode", TActorAnimationMode::aamNone);
    currentFrame = root.ReadInteger("CurrentFrame", 0);
    currentFrameDelta = root.ReadSingle("CurrentFrameDelta", 0);
    startFrame = root.ReadInteger("StartFrame", 0);
    endFrame = root.ReadInteger("EndFrame", 0);
    FrameInterpolation = ReadEnum(root, "FrameInterpolation", TActorFrameInterpolation::afpNone);
    // Both start with the same number. SaveToStream writes OrignInterval, so a later change to
    // Interval alone does not reach the file.
    Interval = OrignInterval = root.ReadInteger("Interval", 100);
    Reference = ReadEnum(root, "Reference", TActorAnimationReference::aarNone);
    const std::string ranges = NamedFile(root, "Animations.LoadFromFile", fileName);
    if (!ranges.empty() && FileStreamExists(ranges)) {
      // A range file that fails to parse costs the actor its animation ranges only: the error is
      // logged and the rest of the section is still read. A range file that does not exist is
      // passed over without a log line.
      try {
        Animations()->LoadFromFile(ranges);
      } catch (const Exception& e) {
        LogError("LOD actor file " + fileName + ": " + e.what());
      }
    }
    // Only the name is taken here; the frames are loaded after the whole section has been read.
    tlfFile = NamedFile(root, "TransformationFrameList.LoadFromFile", fileName);
    // These two flags are set before the variant loop starts to load meshes, so anything that
    // consults them during those loads sees the values from this file.
    SetUseMeshMaterials(root.ReadBoolean("UseMeshMaterials", false));
    IgnoreMissingTextures = root.ReadBoolean("IgnoreMissingTextures", true);
    lodIndex = root.ReadInteger("LODIndex", 0);
    actorIndex = root.ReadInteger("ActorIndex", 0);

    // Variants: a child with a name opens the variant of that name (made
    // when new); a child without one adds to the variant before it.
    TXLODActorCollection* variant = nullptr;
    // For the names "A", none, "B", "A" the loop makes two variants: the second child adds its
    // levels to A, the third opens B, and the fourth finds A again and continues it.
    if (const TKRTParserStruct* items = root.FindPath("ActorList.Items"))
      for (const TKRTParserStruct* node : items->Children()) {
        if (const TKRTParserStruct* name = node->FindPath("name")) {
          // A name key without a value stands for the empty name. It is not treated like a child
          // without the key, which would continue the previous variant.
          const std::string text = name->HasValue() ? name->Value : std::string();
          variant = FindVariant(text);
          if (!variant) {
            variant = AddVariant();
            variant->ActorName = text;
          }
        } else if (!variant) {
          // Only a nameless child at the start of the list gets here. Nameless children after it
          // continue this same variant.
          variant = AddVariant();
        }
        variant->CollisionLevelIndex = node->ReadInteger("collisionmeshindex", 0);
        variant->LoadLevels(*node);
      }
  }

  // From here on the steps also run for a file that had no section, so that the derived state
  // matches an actor without variants.
  if (!tlfFile.empty() && FileStreamExists(tlfFile)) LoadTransformationFrames(tlfFile);
  MarkTransformationChanged();
  // Called for its effect, as the returned reference is dropped: the local matrix is brought up to
  // date with the new position, direction and scale before the scaling and centering steps.
  LocalMatrixRef();
  PerformAutoScaling();
  PerformAutoCentering();
  DetectVertexColors();
  // The variant is chosen before the level, because a level index only has meaning within a
  // variant. In the same way the start and end frames are set before the current frame.
  SetActorIndex(actorIndex);
  SetLODIndex(lodIndex);
  SetStartFrame(startFrame);
  SetEndFrame(endFrame);
  SetCurrentFrame(currentFrame);
  CurrentFrameBlend = -1;
  // Assigned after SetCurrentFrame, so the stored fraction stands whatever that setter does to it.
  CurrentFrameDelta = currentFrameDelta;
  // The pool ranges and the largest distance are computed last, when all variants, levels and
  // imposter settings are known.
  ComputeImposterPoolRanges();
  ComputeDistanceMax();
}

// Builds the whole tree in memory and writes it with a single call at the end. The file name is
// not used.
void TXLODActor::SaveToStream(const std::string&, TStream& stream) {
  TKRTParserEx document;
  TKRTParserStruct& root = *document.AddSection();
  WriteSet<TMeshAutoCentering>(root, "AutoCentering", AutoCentering);
  // Drops the fourth component. The loader supplies it again: 0 for Direction and Up, 1 for
  // Position, and the current value for Scale.
  auto affine = [](const TKRTCoordinates& c) { return TVec3f{c.X(), c.Y(), c.Z()}; };
  root.WriteAffineVector("Direction", affine(Direction()));
  root.WriteAffineVector("Up", affine(Up()));
  root.WriteAffineVector("Position", affine(Position()));
  root.WriteAffineVector("Scale", affine(Scale()));
  root.WriteSingle("HorizonRadiusFactor", HorizonRadiusFactor);
  root.WriteInteger("SortID", SortID);
  root.WriteBoolean("CustomExtents", CustomExtents);
  root.WriteAffineVector("CustomExtentsMin", CustomExtentsMin);
  root.WriteAffineVector("CustomExtentsMax", CustomExtentsMax);
  root.WriteBoolean("MeshPooled", MeshPooled);
  root.WriteString("MeshChildPooled", EnumToName(MeshChildPooled));
  root.WriteSingle("MeshPoolMinDist", meshPoolMinDist_);
  root.WriteSingle("MeshPoolMaxDist", meshPoolMaxDist_);
  root.WriteSingle("MeshChildPoolMaxDist", meshChildPoolMaxDist_);
  shaderLODList_->SaveToNode(root.ForcePath("ShaderLODList"));
  dynamicUniforms_->SaveToNode(root.ForcePath("DynamicUniforms"));
  root.WriteSingle("DistanceMax", distanceMax_);
  root.WriteSingle("RollAngle", RollAngle());
  root.WriteSingle("PitchAngle", PitchAngle());
  root.WriteSingle("TurnAngle", TurnAngle());
  root.WriteBoolean("ShowAxes", ShowAxes());
  root.WriteInteger("Tag", Tag);
  root.WriteSingle("TagFloat", TagFloat);
  root.WriteString("VisibilityCulling", EnumToName(VisibilityCulling()));
  root.WriteBoolean("Visible", Visible());
  root.WriteString("NormalsOrientation", EnumToName(NormalsOrientation()));
  root.WriteString("ObjectsSorting", EnumToName(ObjectsSorting()));
  WriteSet<TXActorOption>(root, "Options", Options());
  WriteSet<TXBaseActorRenderOptimizeOption>(root, "RenderOptimizeOptions", RenderOptimizeOptions());
  WriteSet<TKRTObjectStyle>(root, "ObjectStyle", ObjectStyle);
  root.WriteString("AnimationMode", EnumToName(AnimationMode));
  root.WriteInteger("CurrentFrame", CurrentFrame());
  root.WriteSingle("CurrentFrameDelta", CurrentFrameDelta);
  root.WriteInteger("StartFrame", StartFrame());
  root.WriteInteger("EndFrame", EndFrame());
  root.WriteString("FrameInterpolation", EnumToName(FrameInterpolation));
  root.WriteInteger("Interval", OrignInterval);
  root.WriteString("Reference", EnumToName(Reference));
  // Only the name of the range file is stored, not the ranges, so ranges changed in memory are not
  // saved by this call. The same holds for the transformation frames below.
  root.WriteString("Animations.LoadFromFile", Animations() ? Animations()->FileName : std::string());
  root.WriteString("TransformationFrameList.LoadFromFile", FileNameTransformationFrameList);
  root.WriteBoolean("UseMeshMaterials", UseMeshMaterials());
  root.WriteBoolean("IgnoreMissingTextures", IgnoreMissingTextures);
  root.WriteInteger("LODIndex", lodIndex_);
  root.WriteInteger("ActorIndex", actorIndex_);
  TKRTParserStruct* items = root.ForcePath("ActorList.Items");
  for (int32_t i = 0; i < ActorCount(); ++i) {
    const TXLODActorCollection& variant = *variants_[size_t(i)];
    // Each variant is written once with all its levels. A variant that was spread over several
    // children when it was read therefore comes back as a single child.
    TKRTParserStruct& node = *items->ForcePath(std::to_string(i));
    node.WriteString("Name", variant.ActorName);
    variant.SaveLevels(node);
  }
  try {
    document.SaveToStream(&stream);
  } catch (const EStreamError& e) {
    LogError("LOD actor file not written : " + e.Message());
  }
}

}  // namespace engine
