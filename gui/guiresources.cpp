#include "gui/guiresources.h"

#include "content/materialinterface.h"
#include "gui/controls/button.h"
#include "project/resource.h"

namespace engine {

TXGuiResources::TXGuiResources() : buttons_(std::make_unique<TXButtonCollection>()) {}
TXGuiResources::~TXGuiResources() = default;

void TXGuiResources::LoadButtonCollection(const std::string& fileName) { buttons_->LoadFromFile(fileName); }

void TXGuiResources::LoadButtonMaterials(const std::string& fileName) {
  buttons_->MaterialLibraryInterface().SetFileNameMaterialLibrary(fileName);
}

// The definitions go before the materials their looks point to.
void TXGuiResources::Clear() {
  buttons_->Clear();
  buttons_->MaterialLibraryInterface().ClearMaterials();
}

void TXGuiResources::UnloadTextures() { buttons_->MaterialLibraryInterface().UnloadTextures(); }

TXButtonCollection* ResourceButtonCollection(const TXResource& resource) {
  auto* gui = dynamic_cast<TXGuiResources*>(&resource.GuiResources());
  return gui ? &gui->ButtonCollection() : nullptr;
}

}  // namespace engine
