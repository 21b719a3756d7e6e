// The GUI root's set-up: the project it serves (and the collections the
// project's resources lend it), the setup file with the state of each
// event, and the map files' GUI section.
#include <algorithm>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "gui/root/basecontrol.h"
#include "project/project.h"
#include "script/statemachine.h"

namespace engine {

namespace {

TXGuiRootCollectionsSource& RootCollectionsSource() {
  static TXGuiRootCollectionsSource source;
  return source;
}

}  // namespace

void SetGuiRootCollectionsSource(TXGuiRootCollectionsSource source) { RootCollectionsSource() = std::move(source); }

// ---------------------------------------------------------------------------
// The project

void TXBaseControl::SetProject(TXProject* project) {
  project_ = project;
  // The resource configuration's button definitions and fonts serve the
  // root, its layers and the elements it makes.
  if (project && RootCollectionsSource()) {
    const TXGuiRootCollections collections = RootCollectionsSource()(project->Resource());
    for (TXGuiLayer* layer : {static_cast<TXGuiLayer*>(this), topLayer_, middleLayer_, bottomLayer_}) {
      layer->SetButtonCollection(collections.Buttons);
      layer->FontCollection = collections.Fonts;
      layer->WideFontCollection = collections.WideFonts;
    }
  }
  AttachToScene();
}

// ---------------------------------------------------------------------------
// Set-up

void TXBaseControl::SetStateMachineFileName(const std::string& fileName) {
  StateMachineFileName = fileName;
  stateMachine_->LoadFromFile(fileName);
  stateMachine_->OwnerObject = this;
}

void TXBaseControl::LoadSetup(const std::string& fileName) {
  if (fileName.empty() || !FileStreamExists(fileName)) return;
  TKRTParserEx document;
  if (!document.LoadFromFile(fileName) || document.SectionCount() == 0) return;
  LoadSetupFromParser(*document.GetSection(0));
  SetupFileName = ProgramRelativePath(fileName);
}

void TXBaseControl::LoadSetupFromParser(const TKRTParserStruct& s) {
  // The state machine's file must lie inside the game folder's data tree.
  // A refused name keeps the machine there is.
  const std::string machine = s.ReadString("StateMachineFileName", StateMachineFileName);
  const std::string inside = machine.empty() ? machine : DataTreeFileName(machine, "The GUI setup file");
  if (machine.empty() || !inside.empty()) SetStateMachineFileName(inside);
  for (int32_t i = 0; i < GuiRootStateCount; ++i) {
    const auto event = TXGuiRootState(i);
    std::string& name = EventStateName(event);
    name = s.ReadString(EnumToName(event), name);
  }
  ProgressInterval = s.ReadInteger("ProgressInterval", 1000);
  ProgressAccumulator = s.ReadInteger("ProgressDeltaTime", 0);
  ProgressEnabled = s.ReadBoolean("ProgressEnabled", ProgressEnabled);
  DefaultCursorIndex = s.ReadInteger("DefaultCursorIndex", 0);
  Cursor = 0;
  KeyRepeatDelay = s.ReadSingle("KeyRepeatDelay", KeyRepeatDelay);
  KeyDoubleDelay = s.ReadSingle("KeyDoubleDelay", KeyDoubleDelay);
  HintWaitDelay = s.ReadSingle("HintWaitDelay", HintWaitDelay);
}

namespace {

#define ENGINE_GUI_ROOT_STATE_FIELD(field, key) &TXBaseControl::field,
// The field of each event, indexed by TXGuiRootState.
std::string TXBaseControl::*const kEventStateFields[] = {ENGINE_GUI_ROOT_STATES(ENGINE_GUI_ROOT_STATE_FIELD)};
#undef ENGINE_GUI_ROOT_STATE_FIELD
static_assert(std::size(kEventStateFields) == size_t(GuiRootStateCount));

}  // namespace

std::string& TXBaseControl::EventStateName(TXGuiRootState event) { return this->*kEventStateFields[size_t(event)]; }

const std::string& TXBaseControl::EventStateName(TXGuiRootState event) const {
  return this->*kEventStateFields[size_t(event)];
}

// ---------------------------------------------------------------------------
// The map files' GUI section

void TXBaseControl::SaveToMapStream(TStream& stream) {
  RunState(StateOnBeforeSaveMap);
  stream.WriteValue<int32_t>(int32_t(SetupFileName.size()));
  if (!SetupFileName.empty()) stream.WriteBuffer(SetupFileName.data(), int64_t(SetupFileName.size()));
  const uint8_t reserved[8] = {};
  stream.WriteBuffer(reserved, 8);
  RunState(StateOnAfterSaveMap);
}

void TXBaseControl::LoadFromMapStream(TStream& stream) {
  RunState(StateOnBeforeLoadMap);
  const int32_t length = stream.ReadValue<int32_t>();
  // Maps come from other players: the name is bounded by the stream and
  // by MaxGuiSetupNameLength, and must name a file of the data tree.
  if (length < 0 || length > MaxGuiSetupNameLength || length > stream.Remaining()) {
    LogError("The map's GUI section names a setup file of " + std::to_string(length) + " bytes: ignored");
    RunState(StateOnAfterLoadMap);
    return;
  }
  std::string name(size_t(length), '\0');
  if (length > 0) stream.ReadBuffer(name.data(), length);
  const std::string inside = name.empty() ? name : DataTreeFileName(name, "The map's GUI section");
  if (!inside.empty()) LoadSetup(inside);
  stream.Seek(std::min<int64_t>(8, stream.Remaining()), TSeekOrigin::soCurrent);
  RunState(StateOnAfterLoadMap);
}

}  // namespace engine
