/*
 * Owns the GUI's shared collections for buttons, fonts, cursors and loading screens, and passes
 * file loads on to them. The constructor makes them all empty, the load calls fill them in place,
 * and SetProject lends them to the cursor layer and the loading screen as raw pointers. Clear
 * empties the same objects instead of replacing them, so those pointers stay valid as long as this
 * object lives.
 */
#include "gui/guiresources.h"

#include "content/materialinterface.h"
#include "environment/rendertree.h"
#include "gui/controls/button.h"
#include "gui/cursors/cursors.h"
#include "gui/fonts/fonts.h"
#include "gui/progress/progressbar.h"
#include "gui/progress/progressbarcollection.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/text/bitmapfont.h"

namespace engine {

TXGuiResources::TXGuiResources()
    : buttons_(std::make_unique<TXButtonCollection>()),
      fonts_(std::make_unique<TXFontCollection>()),
      wideFonts_(std::make_unique<TXWideFontCollection>()),
      cursors_(std::make_unique<TXCursorsCollection>()),
      progressBars_(std::make_unique<TXProgressBarCollection>()) {}
TXGuiResources::~TXGuiResources() = default;

// Either target may be absent or of another class; the cast then gives nullptr and that hand-over
// is skipped. A null project reaches only the base class.
void TXGuiResources::SetProject(TXProject* project) {
  IXGuiResources::SetProject(project);
  if (auto* layer = project ? dynamic_cast<TXCursorLayer*>(project->CursorLayer()) : nullptr)
    layer->SetCursors(cursors_.get());
  if (auto* screen = project ? dynamic_cast<TXProgressBar*>(project->RenderTree().ProgressBar()) : nullptr) {
    screen->SetButtonCollection(buttons_.get());
    screen->SetMaterialLibrary(buttons_->MaterialLibrary());
    screen->FontCollection = fonts_.get();
    screen->WideFontCollection = wideFonts_.get();
  }
}

void TXGuiResources::LoadButtonCollection(const std::string& fileName) { buttons_->LoadFromFile(fileName); }

void TXGuiResources::LoadButtonMaterials(const std::string& fileName) {
  buttons_->MaterialLibraryInterface().SetFileNameMaterialLibrary(fileName);
}

void TXGuiResources::LoadFontCollection(const std::string& fileName) { fonts_->LoadFromFile(fileName); }
void TXGuiResources::LoadWideFontCollection(const std::string& fileName) { wideFonts_->LoadFromFile(fileName); }

void TXGuiResources::LoadCursors(const std::string& fileName) { cursors_->LoadFromFile(fileName); }

void TXGuiResources::LoadProgressBars(const std::string& fileName) { progressBars_->LoadFromFile(fileName); }
std::string TXGuiResources::ProgressBarFileName(int32_t index) const { return progressBars_->GetFileName(index); }
int32_t TXGuiResources::ProgressBarIndexOfName(const std::string& name) const {
  return progressBars_->IndexOfName(name);
}

// Wide font items with negative range ends take these values when their font is configured, so a
// font made earlier keeps its old range.
void TXGuiResources::SetWideFontRange(int32_t first, int32_t last) {
  wideFonts_->DefaultRangeFirst = first;
  wideFonts_->DefaultRangeLast = last;
}

// The result is nullptr when there is no first item, and also when that item holds no font.
TKRTCustomBitmapFont* TXGuiResources::FirstBitmapFont() const {
  const TXFontItem* first = fonts_->GetItem(0);
  return first ? first->Font() : nullptr;
}

// The definitions go before the materials their looks point to.
void TXGuiResources::Clear() {
  buttons_->Clear();
  buttons_->MaterialLibraryInterface().ClearMaterials();
  fonts_->Clear();
  wideFonts_->Clear();
  cursors_->Clear();
  progressBars_->Clear();
}

// Reaches only the materials of the buttons; the definitions and the other collections stay
// loaded.
void TXGuiResources::UnloadTextures() { buttons_->MaterialLibraryInterface().UnloadTextures(); }

TXGuiResources* ResourceGuiResources(const TXResource& resource) {
  return dynamic_cast<TXGuiResources*>(&resource.GuiResources());
}

TXButtonCollection* ResourceButtonCollection(const TXResource& resource) {
  TXGuiResources* gui = ResourceGuiResources(resource);
  return gui ? &gui->ButtonCollection() : nullptr;
}

}  // namespace engine
