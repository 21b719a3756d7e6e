// The GUI layer: an image control that holds other controls, scrolls its
// content inside a smaller viewport with two scroll bars of its own, and
// reads and writes its whole subtree as a layer file.
//
// A layer file is one structured-text section: the layer's own keys and a
// "setup" node with one "*" item per child control ("name", "class", and a
// "setup" node with the control's keys and, again in a "setup" node, its
// own children). Controls are made by class name through the scene's GUI
// classes. A layer's "Inherited" key names a layer file read over it (inside
// the game folder or the save folder only); a control's "inherited" key
// names a button definition applied to it.
//
// For a scrolling layer Width x Height is the content's size and
// LogicWidth x LogicHeight the viewport's; the bars are the children "_hs"
// and "_vs", made on first use.
//
// Ownership: the collections are only pointed to (the resource
// configuration owns them); children made from files belong to the layer
// in the scene tree.
#pragma once

#include <cstdint>
#include <string>

#include "scene/gui/guiimage.h"

namespace engine {

class TXButtonCollection;
class TXFontCollection;
class TXWideFontCollection;
class TXGuiHScroll;
class TXGuiVScroll;

// How deep a chain of layer files naming each other through "Inherited" is
// read.
inline constexpr int32_t MaxLayerInheritanceDepth = 16;
// How many levels of controls inside controls a setup or layer file may
// nest; deeper items are skipped (one log line).
inline constexpr int32_t MaxGuiSetupDepth = 64;

class TXGuiLayer : public TKRTImageGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TXGuiLayer)
  explicit TXGuiLayer(TComponent* owner = nullptr);

  TXButtonCollection* ButtonCollection() const { return buttonCollection_; }
  void SetButtonCollection(TXButtonCollection* collection) { buttonCollection_ = collection; }
  TXFontCollection* FontCollection = nullptr;          // not owned
  TXWideFontCollection* WideFontCollection = nullptr;  // not owned
  int32_t DefaultCursorIndex = 0;
  bool ScrollEnabled = false;

  // The children go first; then the file's first section with reset. False
  // when the file does not load as a document.
  virtual bool LoadFromFile(const std::string& fileName);
  // One section of SaveToParser; folders are made. False when the file
  // cannot be written.
  virtual bool SaveToFile(const std::string& fileName);

  // With reset: DefaultCursorIndex 0 and every child freed. Then the image
  // control's keys, the "Inherited" layer file over them (a file already
  // being read in this chain, or a chain deeper than
  // MaxLayerInheritanceDepth, is skipped with a log line), then the
  // children of the "setup" node.
  void LoadFromParser(const TKRTParserStruct* node, bool reset) override;
  // The image control's keys and a "setup" node of the children.
  void SaveToParser(TKRTParserStruct* node) const override;
  // One "*" item per child of setup: an existing control of that name, or
  // a new one of the item's class (unknown classes skipped) named so; items
  // without "setup" are skipped. Layers take this layer's collections,
  // image controls and framed backgrounds its button material library; the
  // "inherited" button definition, the keys, the fonts named by FontName
  // (the wide font first), then the item's own "setup" children (a
  // layer's read its own). Controls nested deeper than MaxGuiSetupDepth are
  // not made.
  void LoadChildren(const TKRTParserStruct* setup, TKRTBaseSceneObject* parent);
  // Every GUI child whose ElementName does not begin with "_".
  void SaveChildren(TKRTParserStruct* node, const TKRTBaseSceneObject* parent) const;

  // The children "_hs" and "_vs", made when missing: fixed to the
  // viewport's bottom and right edges, with the layer's material library.
  TXGuiHScroll* GetHScrollBar();
  TXGuiVScroll* GetVScrollBar();
  bool HScrollVisible() const { return ScrollEnabled && LogicWidth() < Width; }
  bool VScrollVisible() const { return ScrollEnabled && LogicHeight() < Height; }

  // Children that scroll are placed by the scroll bars' positions.
  int32_t AnchorX(int32_t code, bool childAllowsScroll) const override;
  int32_t AnchorY(int32_t code, bool childAllowsScroll) const override;
  void SetMaterialLibrary(TKRTMaterialLibrary* library) override;
  // A scrolling layer clips its children to its viewport and draws its
  // visible bars over them.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;

 protected:
  // A text control takes the wide font of its FontName, else the bitmap
  // font of that name, from this layer's collections.
  void ApplyFonts(TKRTBaseGuiControl& control) const;

 private:
  int32_t ScrolledAnchor(int32_t code, bool vertical) const;

  TXButtonCollection* buttonCollection_ = nullptr;  // not owned
};

}  // namespace engine
