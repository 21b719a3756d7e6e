// The GUI's collections that the resource configuration owns for the whole
// run, registered as the project's "TXGuiResources" (RegisterGuiClasses):
// the button definitions with the material library they draw with, the
// bitmap fonts, the wide fonts, the cursor list, which it hands to the
// project's cursor layer, and the list of loading screens.
//
// Ownership: the button collection (and through it its material library
// interface), both font lists, the cursor list and the loading screens'
// list belong to this object,
// which belongs to the resource configuration.
#pragma once

#include <memory>
#include <string>

#include "project/roles/projectobjects.h"

namespace engine {

class TXButtonCollection;
class TXCursorsCollection;
class TXFontCollection;
class TXProgressBarCollection;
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
  TXCursorsCollection& CursorsCollection() const { return *cursors_; }
  TXProgressBarCollection& ProgressBarCollection() const { return *progressBars_; }

  // The project's cursor layer takes the cursor list; its loading screen
  // takes the button definitions (with their material library) and the
  // fonts.
  void SetProject(TXProject* project) override;

  void LoadButtonCollection(const std::string& fileName) override;
  void LoadButtonMaterials(const std::string& fileName) override;
  void LoadFontCollection(const std::string& fileName) override;
  void LoadWideFontCollection(const std::string& fileName) override;
  void LoadCursors(const std::string& fileName) override;
  void LoadProgressBars(const std::string& fileName) override;
  std::string ProgressBarFileName(int32_t index) const override;
  int32_t ProgressBarIndexOfName(const std::string& name) const override;
  void SetWideFontRange(int32_t first, int32_t last) override;
  TKRTCustomBitmapFont* FirstBitmapFont() const override;
  void Clear() override;
  void UnloadTextures() override;

 private:
  std::unique_ptr<TXButtonCollection> buttons_;
  std::unique_ptr<TXFontCollection> fonts_;
  std::unique_ptr<TXWideFontCollection> wideFonts_;
  std::unique_ptr<TXCursorsCollection> cursors_;
  std::unique_ptr<TXProgressBarCollection> progressBars_;
};

// The button collection of the resource configuration; nullptr when the
// GUI's classes were not registered before the resource was made.
TXButtonCollection* ResourceButtonCollection(const TXResource& resource);
// The whole set, the same way.
TXGuiResources* ResourceGuiResources(const TXResource& resource);

}  // namespace engine
