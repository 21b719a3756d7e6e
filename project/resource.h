// The resource configuration of a project: the file that names every
// content library the game uses, and the libraries themselves. So far it
// holds what the project hands on at its creation: the particle effects,
// the brushes' material library, the display mode, the global script
// declarations file and the render tree's minimap and GUI root; reading
// and writing the configuration comes later.
#pragma once

#include <memory>
#include <string>

#include "base/classes.h"
#include "base/gametypes.h"

namespace engine {

class IXPFXCollection;
class TKRTBaseSceneObject;
class TXMaterialLibraryInterface;
class TXProject;

class TXResource : public TComponent {
 public:
  ENGINE_CLASS(TXResource)
  // The particle collection is created by class name ("TXPFXCollection").
  explicit TXResource(TXProject* project);
  ~TXResource() override;

  TXProject* Project() const { return project_; }
  IXPFXCollection& PFXCollection() const { return *pfxCollection_; }
  TXMaterialLibraryInterface& BrushMaterialLibrary() const { return *brushMaterialLibrary_; }

  TXDisplayMode DisplayMode = TXDisplayMode::dmUndef;
  std::string DMScriptGlobalFileName;  // the global script declarations ('' none)
  // The render tree's minimap and GUI root, given by the project (not
  // owned; nullptr when their classes are not registered).
  TKRTBaseSceneObject* MiniMap = nullptr;
  TKRTBaseSceneObject* BaseControl = nullptr;

 private:
  TXProject* project_;  // the owner; not owned
  std::unique_ptr<IXPFXCollection> pfxCollection_;
  std::unique_ptr<TXMaterialLibraryInterface> brushMaterialLibrary_;
};

}  // namespace engine
