// The GUI's collections that the resource configuration owns for the whole
// run, registered as the project's "TXGuiResources" (RegisterGuiClasses):
// the button definitions with the material library they draw with, the
// bitmap fonts and the wide fonts.
//
// Ownership: the button collection (and through it its material library
// interface) and both font lists belong to this object, which belongs to
// the resource configuration.
#pragma once

#include <memory>
#include <string>

#include "project/roles/projectobjects.h"

namespace engine {

class TXButtonCollection;
class TXFontCollection;
class TXResource;
class TXWideFontCollection;

class TXGuiResources : public IXGuiResources {
 public:
  ENGINE_CLASS(TXGuiResources)
  TXGuiResources();
  ~TXGuiResources() override;

  TXButtonCollection& ButtonCollection() const { return *buttons_; }
  TXFontCollection& FontCollection() const { return *fonts_; }
  TXWideFontCollection& WideFontCollection() const { return *wideFonts_; }

  void LoadButtonCollection(const std::string& fileName) override;
  void LoadButtonMaterials(const std::string& fileName) override;
  void LoadFontCollection(const std::string& fileName) override;
  void LoadWideFontCollection(const std::string& fileName) override;
  void SetWideFontRange(int32_t first, int32_t last) override;
  TKRTCustomBitmapFont* FirstBitmapFont() const override;
  void Clear() override;
  void UnloadTextures() override;

 private:
  std::unique_ptr<TXButtonCollection> buttons_;
  std::unique_ptr<TXFontCollection> fonts_;
  std::unique_ptr<TXWideFontCollection> wideFonts_;
};

// The button collection of the resource configuration; nullptr when the
// GUI's classes were not registered before the resource was made.
TXButtonCollection* ResourceButtonCollection(const TXResource& resource);
// The whole set, the same way.
TXGuiResources* ResourceGuiResources(const TXResource& resource);

}  // namespace engine
