// The GUI's collections that the resource configuration owns for the whole
// run, registered as the project's "TXGuiResources" (RegisterGuiClasses):
// the button definitions with the material library they draw with.
//
// Ownership: the button collection (and through it its material library
// interface) belongs to this object, which belongs to the resource
// configuration.
#pragma once

#include <memory>
#include <string>

#include "project/roles/projectobjects.h"

namespace engine {

class TXButtonCollection;
class TXResource;

class TXGuiResources : public IXGuiResources {
 public:
  ENGINE_CLASS(TXGuiResources)
  TXGuiResources();
  ~TXGuiResources() override;

  TXButtonCollection& ButtonCollection() const { return *buttons_; }

  void LoadButtonCollection(const std::string& fileName) override;
  void LoadButtonMaterials(const std::string& fileName) override;
  void Clear() override;
  void UnloadTextures() override;

 private:
  std::unique_ptr<TXButtonCollection> buttons_;
};

// The button collection of the resource configuration; nullptr when the
// GUI's classes were not registered before the resource was made.
TXButtonCollection* ResourceButtonCollection(const TXResource& resource);

}  // namespace engine
