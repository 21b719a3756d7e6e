// The camera list: the game camera's named presets, and the owner of the
// main camera.
//
// The render tree creates one list by class name ("TXCameraList") under its
// camera container. The list is a scene object at the origin and the main
// camera's parent and target object: moving the list moves what the camera
// looks at. It holds what the camera needs from outside (the map size, the
// project, the smoothing of preset changes) and the presets scripts and
// scenarios apply, with their binary record in map files, their text form
// and the presets file.
//
// Sources: cameralist.cpp (the list, applying presets), camerafiles.cpp
// (records, text form, files).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "environment/rendertreeslots.h"
#include "project/camera/camera.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTParserStruct;
class TStream;
class TXProject;

class TXCameraList : public TKRTBaseSceneObject, public IXCameraListView {
 public:
  ENGINE_SCENE_OBJECT(TXCameraList)
  // Empty, at the origin, with its main camera as a child looking at it;
  // smoothing on over 3000 ms; both held presets at their defaults.
  explicit TXCameraList(TComponent* owner = nullptr);
  // The presets go; the camera goes with the list's children.
  ~TXCameraList() override;
  void Notification(TComponent* component, TOperation operation) override;

  // --- What the camera needs from outside
  TXCamera* Camera() const { return mainCamera_; }
  TKRTCamera* MainCamera() const override;
  int32_t MapW() const override { return mapW_; }
  int32_t MapH() const override { return mapH_; }
  // The map's size in cells (the map container sets it with the map's).
  void SetMapSize(int32_t width, int32_t height);
  TXProject* Project() const { return project_; }
  IXCameraHost* Host() const { return host_.get(); }
  // The project and the host that reads it for the camera (owned from then
  // on).
  void SetProject(TXProject* project, std::unique_ptr<IXCameraHost> host);
  // When a map is cleared: no presets, the camera's view reset, map 1 x 1,
  // the list at the origin, both held presets at their defaults.
  void Reset();
  void ResetForMap() override { Reset(); }

  bool SmoothingChange = true;  // applied presets glide rather than jump
  float SmoothingTime = 3000;   // milliseconds of a glide
  float DistToGroups = 30.0f;   // kept for the scripts that read and write it

  // --- Presets
  int32_t Count() const { return int32_t(items_.size()); }
  // The defaults into the record; False for nullptr.
  static bool InitCameraInfo(TXCameraInfo* info);
  void Clear();
  // The first preset of that name (ASCII case ignored); -1 when none.
  int32_t IndexOfName(const std::string& name) const;
  // -1 when the name exists; else a preset with the defaults and the name
  // (cut to 20 characters) is appended and its index answered.
  int32_t AddCameraInfo(const std::string& name);
  bool DeleteCameraInfo(int32_t index);
  bool DeleteCameraInfoByName(const std::string& name);
  // The preset, or the current one when none matches (so writes to an
  // unknown preset land in the current one).
  TXCameraInfo* FindCameraInfo(const std::string& name);
  TXCameraInfo* CameraInfoAt(int32_t index);
  // Every field but the destination's Name; 0 when either is nullptr, else 1.
  static int32_t CopyCameraInfo(const TXCameraInfo* source, TXCameraInfo* destination);
  // The values last applied, and those before them.
  const TXCameraInfo& CurrentInfo() const { return current_; }
  const TXCameraInfo& PreviousInfo() const { return previous_; }
  bool ApplyCameraInfoByName(const std::string& name);
  // The preset becomes the camera's view: a glide over SmoothingTime with
  // SmoothingChange (unless a mark mode is on), else a jump. False for
  // nullptr.
  bool ApplyCameraInfo(const TXCameraInfo* info);

  // --- Records and files (camerafiles.cpp)
  // The binary list record: count, presets (114 bytes each with empty mark
  // names), SmoothingChange, SmoothingTime. Reading checks the whole record
  // before anything changes; then the first preset is applied as a jump
  // (the defaults, smoothed as set, when the record held none).
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream, bool clear);
  // The text form: a "Cameras" node with one "*" per preset, then
  // "SmoothingChange" and "SmoothingTime".
  void SaveToNode(TKRTParserStruct* node) const;
  void LoadFromNode(const TKRTParserStruct* node, bool clear);
  // The text form as a structured-tree file. The export name comes from
  // scripts: a name that leaves the data tree or the save folder is refused
  // (False, nothing written). A missing import file does nothing.
  bool ExportTextCameras(const std::string& fileName) const;
  void ImportTextCameras(const std::string& fileName, bool clear);

 private:
  // After a load: the first preset as a jump, or the defaults.
  void ApplyAfterLoad(bool anyPreset);

  std::vector<std::unique_ptr<TXCameraInfo>> items_;  // owned
  TXCameraInfo current_, previous_;
  int32_t mapW_ = 1, mapH_ = 1;
  TXProject* project_ = nullptr;        // not owned
  std::unique_ptr<IXCameraHost> host_;  // owned: reads project_
  TXCamera* mainCamera_ = nullptr;      // a scene child of this list; free-notified
};

// Registers "TXCameraList" with the scene-object classes the render tree
// creates by name.
void RegisterCameraListClass();

}  // namespace engine
