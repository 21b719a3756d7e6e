// What the project asks of the render tree's placed sound volumes
// ("TXSoundVolumes"), which the sound subsystem fills in. Their map section
// part is IXMapSectionPart (project/map/map.h) and a generation's volume
// file IXFileLoadLink (project/roles/projectlinks.h).
#pragma once

namespace engine {

class TComponent;

class IXSoundVolumesLink {
 public:
  virtual ~IXSoundVolumesLink() = default;
  // The resource's library named by SoundLibraryVolumesName (nullptr when
  // there is none); every volume takes it.
  virtual void SetVolumesLibrary(TComponent* library) = 0;
  // Every volume goes.
  virtual void ClearVolumes() = 0;
};

}  // namespace engine
