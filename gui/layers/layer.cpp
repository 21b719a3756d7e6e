/*
 * Reads a tree of GUI controls from structured text, writes it back, and draws it, clipped and
 * scrolled where the content outgrows the viewport. LoadFromFile hands a file's first section to
 * LoadFromParser, which reads the layer's keys, then an inherited file, then the children through
 * LoadChildren; a nested layer enters LoadFromParser again from there. Because of this recursion,
 * the list of open files and the nesting depth are shared by the layers instead of stored in one.
 * RenderContent settles the layer's position before its children, as the anchors they ask for are
 * computed from that position and from the scroll bars.
 */
#include "gui/layers/layer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "gui/controls/background.h"
#include "gui/controls/button.h"
#include "gui/controls/scroll.h"
#include "gui/fonts/fonts.h"
#include "render/context/opengl.h"
#include "scene/gui/guistate.h"
#include "scene/text/bitmapfont.h"

namespace engine {

namespace {

// The layer files being read, outermost first: a file that names one of
// them through "Inherited" would be read without end.
std::vector<std::string>& InheritanceChain() {
  // An entry stays for as long as its section is read, nested layers included, so a layer inside
  // file A that inherits A is caught too. It is a plain static without a lock: layers are to be
  // loaded on one thread.
  static std::vector<std::string> chain;
  return chain;
}

// The GUI classes of a layer in no scene: the scene layer's and the
// program's.
const TKRTGuiState& ClassesOf(const TKRTGuiState* state) {
  // Static because a reference to it is returned; built on the first call.
  static const TKRTGuiState fallback;
  return state ? *state : fallback;
}

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

// Levels of controls being read by LoadChildren, across the layers that
// read their own children on the way.
int32_t& SetupDepth() {
  static int32_t depth = 0;
  return depth;
}
// Counts one LoadChildren call for its lifetime, so every way out of that function takes the level
// back. A copy would count down without having counted up, hence no copying.
class TSetupLevel {
 public:
  TSetupLevel() { ++SetupDepth(); }
  ~TSetupLevel() { --SetupDepth(); }
  TSetupLevel(const TSetupLevel&) = delete;
  TSetupLevel& operator=(const TSetupLevel&) = delete;
};

}  // namespace

TXGuiLayer::TXGuiLayer(TComponent* owner) : TKRTImageGuiControl(owner) {}

// ---------------------------------------------------------------------------
// Files

bool TXGuiLayer::LoadFromFile(const std::string& fileName) {
  // Done before the file is checked: a load that returns False leaves the layer without children.
  FreeChildren();
  TKRTParserEx document;
  if (!FileStreamExists(fileName) || !document.LoadFromFile(fileName) || document.SectionCount() == 0) return false;
  // The outermost file joins the chain as well, so an Inherited key that leads back to it is
  // refused.
  InheritanceChain().push_back(fileName);
  LoadFromParser(document.GetSection(0), true);
  InheritanceChain().pop_back();
  return true;
}

bool TXGuiLayer::SaveToFile(const std::string& fileName) {
  TKRTParserEx document;
  SaveToParser(document.AddSection());
  return document.SaveToFile(fileName);
}

void TXGuiLayer::LoadFromParser(const TKRTParserStruct* node, bool reset) {
  // Comes before the null check: a null node with reset still empties the layer.
  if (reset) {
    DefaultCursorIndex = 0;
    FreeChildren();
  }
  if (!node) return;
  TKRTImageGuiControl::LoadFromParser(node, reset);
  // The file another file names: inside the game folder or the user's save
  // folder only (a refused name is logged and read as none).
  const std::string named = node->ReadString("Inherited", "");
  const std::string inherited = named.empty() ? named : GameOrSaveFileName(named, "The layer file's Inherited");
  if (!inherited.empty()) {
    std::vector<std::string>& chain = InheritanceChain();
    const bool looping =
        std::any_of(chain.begin(), chain.end(), [&](const std::string& name) { return SameText(name, inherited); });
    TKRTParserEx document;
    // The chain includes the file now being read. Starting from LoadFromFile it holds 1 entry, so
    // with a limit of 16 at most 15 inherited files can be open below it; the log line is the same
    // for a loop and for the limit.
    if (looping || int32_t(chain.size()) >= MaxLayerInheritanceDepth) {
      LogError("Layer file " + inherited + " is already being read through Inherited: skipped");
    } else if (FileStreamExists(inherited) && document.LoadFromFile(inherited) && document.SectionCount() > 0) {
      chain.push_back(inherited);
      // Without reset, or the inherited file would free children that are already there. Its keys
      // land on top of the ones just read from this node.
      LoadFromParser(document.GetSection(0), false);
      chain.pop_back();
    }
  }
  // Last on purpose: the inherited controls exist by now, so an item with the name of one of them
  // adjusts that control instead of making a second.
  LoadChildren(node->FindPath("setup"), this);
}

void TXGuiLayer::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  TKRTImageGuiControl::SaveToParser(node);
  SaveChildren(node->ForcePath("setup"), this);
}

void TXGuiLayer::LoadChildren(const TKRTParserStruct* setup, TKRTBaseSceneObject* parent) {
  if (!setup || !parent) return;
  // Checked before the level is counted, so a refused call leaves the depth unchanged.
  if (SetupDepth() >= MaxGuiSetupDepth) {
    LogError("GUI setup nested deeper than " + std::to_string(MaxGuiSetupDepth) + " levels: the rest is skipped");
    return;
  }
  const TSetupLevel level;
  auto* parentControl = dynamic_cast<TKRTBaseGuiControl*>(parent);
  for (const TKRTParserStruct* item : setup->Children()) {
    if (item->Name != "*") continue;
    const std::string name = item->ReadString("name", "");
    TKRTBaseGuiControl* control = nullptr;
    // An unnamed item is never matched to an existing control; it makes a new one on each load.
    if (!name.empty() && parentControl) control = parentControl->FindByPath(name);
    if (!control) {
      TKRTSceneObjectClass made = ClassesOf(GuiState()).FindGuiClass(item->ReadString("class", ""));
      if (!made) continue;
      TKRTBaseSceneObject* object = parent->CreateChild(made);
      control = dynamic_cast<TKRTBaseGuiControl*>(object);
      if (!control) {
        delete object;  // a scene class that is no GUI control
        continue;
      }
      control->ElementName = name;
    }
    const TKRTParserStruct* keys = item->FindPath("setup");
    // A control made just above stays in the tree even so; it merely gets no keys, fonts or
    // children from this item.
    if (!keys) continue;
    const std::string definition = keys->ReadString("inherited", "");
    if (auto* layer = dynamic_cast<TXGuiLayer*>(control)) {
      // The collections must be in place before the LoadFromParser call below, because the nested
      // layer reads its own children there and passes these on to them.
      layer->SetButtonCollection(buttonCollection_);
      layer->FontCollection = FontCollection;
      layer->WideFontCollection = WideFontCollection;
      // A layer is an image control too: its background's material is named
      // in the library (its scroll bars, made when it scrolls, take it then).
      if (buttonCollection_) layer->TKRTImageGuiControl::SetMaterialLibrary(buttonCollection_->MaterialLibrary());
    } else if (auto* image = dynamic_cast<TKRTImageGuiControl*>(control); image && buttonCollection_) {
      image->SetMaterialLibrary(buttonCollection_->MaterialLibrary());
    } else if (auto* frame = dynamic_cast<TXGuiBackground*>(control); frame && buttonCollection_) {
      frame->SetMaterialLibrary(buttonCollection_->MaterialLibrary());
    }
    // Applied before the item's keys, so that a key written in the item is read after the
    // definition's value.
    if (!definition.empty() && buttonCollection_ && !dynamic_cast<TXGuiLayer*>(control))
      buttonCollection_->ApplyDefinition(control, definition);
    // No reset: a layer that already existed keeps its children and has them adjusted by name.
    control->LoadFromParser(keys, false);
    // Has to follow the keys, which may have just set FontName.
    ApplyFonts(*control);
    // A layer has read its own children (reading them again would make
    // unnamed ones twice).
    if (!dynamic_cast<TXGuiLayer*>(control)) LoadChildren(keys->FindPath("setup"), control);
  }
}

// The wide font of the control's FontName as its outline text; without
// one, the bitmap font of that name.
void TXGuiLayer::ApplyFonts(TKRTBaseGuiControl& control) const {
  auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(&control);
  if (!text || text->FontName.empty()) return;
  if (WideFontCollection)
    if (TXWideFontItem* wide = WideFontCollection->FindByID(text->FontName)) text->SetSpaceText(&wide->GetFont());
  // An outline text set earlier also rules out the bitmap font, even when the wide font lookup
  // above found nothing.
  if (!text->SpaceText() && FontCollection)
    if (TXFontItem* font = FontCollection->FindByName(text->FontName)) text->SetBitmapFont(font->Font());
}

void TXGuiLayer::SaveChildren(TKRTParserStruct* node, const TKRTBaseSceneObject* parent) const {
  if (!node || !parent) return;
  for (int i = 0; i < parent->GetChildCount(); ++i) {
    const auto* control = dynamic_cast<const TKRTBaseGuiControl*>(parent->GetChild(i));
    // Leaves out the control with its whole subtree. The scroll bars "_hs" and "_vs" fall under
    // this and are made again when needed. Children that came from an Inherited file are written
    // like the others.
    if (!control || (!control->ElementName.empty() && control->ElementName[0] == '_')) continue;
    TKRTParserStruct* item = node->ForcePath("*");
    item->WriteString("name", control->ElementName);
    item->WriteString("class", control->ClassName());
    TKRTParserStruct* keys = item->ForcePath("setup");
    control->SaveToParser(keys);
    // A layer wrote its children already.
    if (!dynamic_cast<const TXGuiLayer*>(control)) SaveChildren(keys->ForcePath("setup"), control);
  }
}

// ---------------------------------------------------------------------------
// Scrolling

TXGuiHScroll* TXGuiLayer::GetHScrollBar() {
  // Looked up by name on each call and not kept in a field, so freeing the children leaves no
  // stale pointer behind; the next call makes a new bar.
  if (auto* bar = dynamic_cast<TXGuiHScroll*>(FindChildByName("_hs"))) return bar;
  auto* bar = CreateChild<TXGuiHScroll>();
  bar->ElementName = "_hs";
  bar->HAlign = TKRTHAlign::halParentLeft;
  bar->VAlign = TKRTVAlign::valParentBottomHeight;
  // Makes the bar take the ordinary anchors in AnchorX and AnchorY; otherwise it would move away
  // with the content it scrolls.
  bar->AllowScroll = false;
  bar->SetMaterialLibrary(GetMaterialLibrary());
  return bar;
}

TXGuiVScroll* TXGuiLayer::GetVScrollBar() {
  if (auto* bar = dynamic_cast<TXGuiVScroll*>(FindChildByName("_vs"))) return bar;
  auto* bar = CreateChild<TXGuiVScroll>();
  bar->ElementName = "_vs";
  bar->HAlign = TKRTHAlign::halParentRightWidth;
  bar->VAlign = TKRTVAlign::valParentTop;
  bar->AllowScroll = false;
  bar->SetMaterialLibrary(GetMaterialLibrary());
  return bar;
}

// Screen coordinate of the start, middle or end of the content along one axis, moved back by the
// scrolled part. With origin 20, scale 1, Width 1000, LogicWidth 400 and bar position 0.5, the
// shift is 0.5 * 600 = 300: code 4 gives -280, code 6 gives 220, codes 5 and 7 give 720.
int32_t TXGuiLayer::ScrolledAnchor(int32_t code, bool vertical) const {
  // Asked while the children are laid out: the bar is looked up, never
  // made here (a bar not made yet stands at 0).
  const auto* bar = dynamic_cast<const TXGuiScroll*>(FindChildByName(vertical ? "_vs" : "_hs"));
  const float p = bar ? bar->GetScrollPosition() : 0.0f;
  const double s = vertical ? EffectiveScaleY() : EffectiveScaleX();
  const double origin = vertical ? Position().Y() : Position().X();
  const int32_t content = vertical ? Height : Width;
  const double shift = double(p) * double(content - (vertical ? LogicHeight() : LogicWidth())) * s;
  // Only the low seven bits choose the case: 132 is handled like 4.
  switch (code & 127) {
    case 4:
      return RoundEven(origin - shift);
    case 6:
      // The halving is an integer division, so a content of 401 has its middle at 200.
      return RoundEven(origin + s * double(content / 2) - shift);
    case 5:
    case 7:
      return RoundEven(origin + s * double(content) - shift);
    default:
      return 0;
  }
}

int32_t TXGuiLayer::AnchorX(int32_t code, bool childAllowsScroll) const {
  // Each axis decides for itself: a layer that scrolls only vertically keeps the base anchors for
  // X.
  if (childAllowsScroll && HScrollVisible()) return ScrolledAnchor(code, false);
  return TKRTImageGuiControl::AnchorX(code, childAllowsScroll);
}

int32_t TXGuiLayer::AnchorY(int32_t code, bool childAllowsScroll) const {
  if (childAllowsScroll && VScrollVisible()) return ScrolledAnchor(code, true);
  return TKRTImageGuiControl::AnchorY(code, childAllowsScroll);
}

// Makes both bars if they are missing, even for a layer that does not scroll. LoadChildren calls
// the base version directly to avoid that.
void TXGuiLayer::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  TKRTImageGuiControl::SetMaterialLibrary(library);
  GetHScrollBar()->SetMaterialLibrary(library);
  GetVScrollBar()->SetMaterialLibrary(library);
}

void TXGuiLayer::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  const bool horizontal = HScrollVisible(), vertical = VScrollVisible();
  // This branch only looks the bars up, so drawing a layer that never scrolls does not make them.
  if (SuppressRender || (!horizontal && !vertical)) {
    // Bars that are not needed stay hidden.
    if (auto* bar = FindChildByName("_hs")) bar->SetVisible(false);
    if (auto* bar = FindChildByName("_vs")) bar->SetVisible(false);
    TKRTImageGuiControl::RenderContent(ctx, renderSelf, renderChildren);
    return;
  }
  TXGuiHScroll* hs = GetHScrollBar();
  TXGuiVScroll* vs = GetVScrollBar();
  hs->SetVisible(horizontal);
  vs->SetVisible(vertical);
  TKRTGuiState* state = GuiState();
  if (!state && ctx.Scene) state = &GuiStateOf(*ctx.Scene);
  // Only the outermost GUI drawing records the viewport; nested ones leave the values alone.
  if (state && ctx.GUINesting == 0) {
    state->ViewportWidth = ctx.ViewportWidth;
    state->ViewportHeight = ctx.ViewportHeight;
  }
  UpdateBlendAndScale();
  Position().SetPoint(float(AlignedX()), float(AlignedY()), 0);
  // The bars follow the viewport's size, not the content's, and are refreshed each time since it
  // may have changed.
  hs->SetLogicWidth(LogicWidth());
  vs->SetLogicHeight(LogicHeight());
  if (ctx.NoColor) {
    ScreenRect = EmptyGuiRect;
    return;
  }
  // Position and size are rounded separately: x 10.5 with LogicWidth 333 at scale 0.5 gives left
  // 10 and right 10 + 166 = 176.
  const int32_t left = RoundEven(Position().X()), top = RoundEven(Position().Y());
  TRect view{left, top, left + RoundEven(double(LogicWidth()) * EffectiveScaleX()),
             top + RoundEven(double(LogicHeight()) * EffectiveScaleY())};
  // A layer inside another clipped area shows only the part common to both.
  if (state && state->ClipDepth > 0) view = IntersectGuiRect(view, state->ClipRect);
  if (view.IsEmpty()) {
    ScreenRect = EmptyGuiRect;
    return;
  }
  TRect previous;
  // From here to PopGuiClipRect there must be no early return, or the narrowed clip would stay in
  // force for whatever is drawn next.
  PushGuiClipRect(ctx, view, previous);
  // The bars are children too; this keeps them out of the child pass below, as they are drawn
  // separately at the end.
  hs->SuppressRender = vs->SuppressRender = true;
  ScreenRect = view;
  if (renderSelf) {
    // Render2D sets both matrices: the caller's are kept.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    Render2D(ctx);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  if (renderChildren && GetChildCount() > 0) RenderChildRange(0, GetChildCount() - 1, ctx);
  // The caller's clip is back before the bars are drawn, and the flags are cleared, since the
  // bars' own RenderContent comes next.
  PopGuiClipRect(ctx, previous);
  hs->SuppressRender = vs->SuppressRender = false;
  if (horizontal) hs->RenderContent(ctx, true, true);
  if (vertical) vs->RenderContent(ctx, true, true);
}

}  // namespace engine
