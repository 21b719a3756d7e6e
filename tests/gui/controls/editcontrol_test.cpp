// The edit control without drawing: the editing keys, the records (binary
// and structured text) and the hover materials. (Typing through key events,
// pasting and the caret's drawing: tests/gui/gl/editcontrol_gl_test.cpp.)
#include "gui/controls/editcontrol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "gui/guiclasses.h"
#include "platform/keycodes.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/scene.h"

using namespace engine;
using namespace engine::platform;

namespace {

class EditControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    edit = scene.ObjectRoot().CreateChild<TXEditControl>();
    edit->SetGuiRoot(edit);
  }
  TKRTScene scene;
  TXEditControl* edit = nullptr;
};

}  // namespace

// One key on a text with the caret at a position: where the caret and the
// text end up. Keys at the text's ends change nothing; Up and Down jump
// over carriage returns (never past the text's last character).
TEST_F(EditControlTest, EditingKeysMoveTheCaretAndDelete) {
  struct Case {
    const char* text;
    int32_t selStart;
    uint16_t key;
    int32_t sel;
    const char* result;
  };
  const Case cases[] = {
      {"abc", 1, VK_BACK, 1, "abc"},       // nothing before the caret
      {"abc", 3, VK_BACK, 2, "ac"},        //
      {"abc", 4, VK_DELETE, 4, "abc"},     // nothing after it
      {"abc", 2, VK_DELETE, 2, "ac"},      //
      {"abc", 0, VK_HOME, 0, "abc"},       // 0 stays 0
      {"abc", 0, VK_LEFT, 0, "abc"},       //
      {"abc", 3, VK_HOME, 1, "abc"},       //
      {"abc", 2, VK_END, 4, "abc"},        //
      {"abc", 4, VK_RIGHT, 4, "abc"},      // at the end
      {"abc", 2, VK_RIGHT, 3, "abc"},      //
      {"ab\rcd", 1, VK_DOWN, 4, nullptr},  // past the carriage return
      {"ab\rcd", 6, VK_UP, 2, nullptr},    // before it, from the end
      {"ab\rcd", 4, VK_DOWN, 6, nullptr},  // no return after: the end
      {"ab\rcd", 2, VK_UP, 1, nullptr},    // none before: the start
      {"ab\r", 1, VK_DOWN, 3, nullptr},    // a closing return: not past the last character
      {"", 1, VK_UP, 1, ""},               //
      {"abc", 2, 'V', 2, "abc"},           // V without Ctrl
      {"abc", 2, VK_F1, 2, "abc"},         // any other key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at " << c.selStart << " key " << c.key);
    edit->SetText(c.text);
    edit->SelStart = c.selStart;
    uint16_t key = c.key;
    edit->DoKeyRepeat(key, 0);
    EXPECT_EQ(edit->SelStart, c.sel);
    EXPECT_EQ(edit->Caption(), c.result ? c.result : c.text);
  }
  // The scroll goes back to the text's start with the caret.
  edit->SetText("abcdef");
  edit->TextScrollX = -30;
  uint16_t home = VK_HOME;
  edit->DoKeyRepeat(home, 0);
  EXPECT_EQ(edit->TextScrollX, 0);
}

// The setters clamp and cut as the scripts expect.
TEST_F(EditControlTest, SettersClampTheCaretAndCutTheText) {
  edit->MaxLength = 5;
  edit->SetText("abcdefg");
  EXPECT_EQ(edit->Caption(), "abcde");
  EXPECT_EQ(edit->SelStart, 6);
  edit->SetSelStart(3);
  edit->SetMaxLength(3);
  EXPECT_EQ(edit->Caption(), "abc");
  EXPECT_EQ(edit->SelStart, 3);  // left as it was
  edit->SetMaxLength(0);
  edit->SetText("abcdefg");
  EXPECT_EQ(edit->Caption(), "abcdefg");
  const std::pair<int32_t, int32_t> sels[] = {{20, 8}, {-4, 0}, {5, 5}};
  for (const auto& [value, expected] : sels) {
    edit->TextScrollX = -10;
    edit->SetSelStart(value);
    EXPECT_EQ(edit->SelStart, expected) << value;
    EXPECT_EQ(edit->TextScrollX, expected <= 1 ? 0 : -10) << value;
  }
  edit->SetEditChar("");
  EXPECT_EQ(edit->EditChar, '|');
  edit->SetEditChar("_x");
  EXPECT_EQ(edit->EditChar, '_');
}

// EditChar, SelStart and MaxLength lead the stream before the image
// control's block; a text read back is not cut to MaxLength, and SelStart
// is taken as stored.
TEST_F(EditControlTest, StreamRecordsLeadWithTheEditFields) {
  edit->SetText("hello world");
  edit->EditChar = '_';
  edit->SelStart = 4;
  edit->MaxLength = 3;
  TMemoryStream full, image;
  edit->SaveToStream(&full);
  edit->TKRTImageGuiControl::SaveToStream(&image);
  ASSERT_EQ(full.Size(), image.Size() + 9);
  const uint8_t* b = full.Memory();
  EXPECT_EQ(b[0], '_');
  int32_t sel = 0, max = 0;
  std::memcpy(&sel, b + 1, 4);
  std::memcpy(&max, b + 5, 4);
  EXPECT_EQ(sel, 4);
  EXPECT_EQ(max, 3);
  EXPECT_EQ(0, std::memcmp(b + 9, image.Memory(), size_t(image.Size())));

  auto* loaded = scene.ObjectRoot().CreateChild<TXEditControl>();
  full.SetPosition(0);
  loaded->LoadFromStream(&full);
  EXPECT_EQ(loaded->Caption(), "hello world");
  EXPECT_EQ(loaded->SelStart, 4);
  EXPECT_EQ(loaded->MaxLength, 3);
  EXPECT_EQ(loaded->EditChar, '_');
}

// A reset gives the bar caret, no limit, no filter and SelStart 0 and
// keeps both materials; the keys are read with the current values as
// defaults and written back.
TEST_F(EditControlTest, StructuredTextKeysAndTheirReset) {
  edit->SelStart = 3;
  edit->EditChar = '_';
  edit->MaxLength = 9;
  edit->EditFilter = "0123456789";
  edit->NormalMat = "plain";
  edit->HoverMat = "lit";
  TKRTParserStruct empty;
  edit->LoadFromParser(&empty, true);
  EXPECT_EQ(edit->SelStart, 0);
  EXPECT_EQ(edit->EditChar, '|');
  EXPECT_EQ(edit->MaxLength, 0);
  EXPECT_EQ(edit->EditFilter, "");
  EXPECT_EQ(edit->NormalMat, "plain");
  EXPECT_EQ(edit->HoverMat, "lit");
  edit->LoadFromParser(nullptr, true);  // nothing

  TKRTParserStruct node;
  node.WriteInteger("SelStart", 40);  // stored as is
  node.WriteString("EditChar", "#!");
  node.WriteInteger("MaxLength", 2);
  node.WriteString("EditFilter", "ab");
  node.WriteString("Caption", "abcdef");  // not cut on loading
  edit->LoadFromParser(&node, false);
  EXPECT_EQ(edit->SelStart, 40);
  EXPECT_EQ(edit->EditChar, '#');
  EXPECT_EQ(edit->MaxLength, 2);
  EXPECT_EQ(edit->EditFilter, "ab");
  EXPECT_EQ(edit->Caption(), "abcdef");
  EXPECT_EQ(edit->NormalMat, "plain");

  TKRTParserStruct saved;
  edit->SaveToParser(&saved);
  auto* copy = scene.ObjectRoot().CreateChild<TXEditControl>();
  copy->LoadFromParser(&saved, true);
  EXPECT_EQ(copy->SelStart, 40);
  EXPECT_EQ(copy->EditChar, '#');
  EXPECT_EQ(copy->MaxLength, 2);
  EXPECT_EQ(copy->EditFilter, "ab");
  EXPECT_EQ(copy->NormalMat, "plain");
  EXPECT_EQ(copy->HoverMat, "lit");
  EXPECT_EQ(copy->Caption(), "abcdef");

  // Assign copies the edit settings, not the multi-line mode.
  auto* other = scene.ObjectRoot().CreateChild<TXEditControl>();
  edit->MultiLineMode = true;
  other->Assign(edit);
  EXPECT_EQ(other->EditFilter, "ab");
  EXPECT_EQ(other->HoverMat, "lit");
  EXPECT_EQ(other->SelStart, 40);
  EXPECT_FALSE(other->MultiLineMode);
}

// The pointer entering and leaving switches the image between the hover
// and the normal material; the setters apply at once only the one that
// matches where the pointer is.
TEST_F(EditControlTest, HoverAndNormalMaterialsFollowThePointer) {
  TKRTMaterialLibrary library;
  for (const char* name : {"plain", "lit", "plain2", "lit2"}) library.Materials().AddItem()->SetName(name);
  edit->SetMaterialLibrary(&library);
  edit->Events = ControlEventBit(TKRTControlEvent::ceMouse);
  edit->SetLogicWidth(50);
  edit->SetLogicHeight(20);
  edit->UpdateLayout();
  edit->SetNormalMat("plain");
  EXPECT_EQ(edit->GetMaterialName(), "plain");
  edit->SetHoverMat("lit");
  EXPECT_EQ(edit->GetMaterialName(), "plain");
  edit->MouseMove(edit, 0, 10, 10);
  EXPECT_EQ(edit->GetMaterialName(), "lit");
  edit->SetNormalMat("plain2");
  EXPECT_EQ(edit->GetMaterialName(), "lit");
  edit->SetHoverMat("lit2");
  EXPECT_EQ(edit->GetMaterialName(), "lit2");
  edit->MouseMove(edit, 0, 100, 100);
  EXPECT_EQ(edit->GetMaterialName(), "plain2");
}

// Layer files and scripts make edit controls by class name.
TEST_F(EditControlTest, MadeByClassName) {
  RegisterGuiClasses();
  TKRTSceneObjectClass made = GuiStateOf(scene).FindGuiClass("TXEditControl");
  ASSERT_NE(made, nullptr);
  TKRTBaseSceneObject* object = scene.ObjectRoot().CreateChild(made);
  auto* created = dynamic_cast<TXEditControl*>(object);
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->HasEvent(TKRTControlEvent::ceKeyPress));
  EXPECT_TRUE(created->HasEvent(TKRTControlEvent::ceFocuseAble));
  EXPECT_EQ(created->EditChar, '|');
}
