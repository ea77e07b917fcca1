// Drawing objects are given back: the form deletes the font it made when it goes, and a selection
// undone puts back what it displaced before the object it selected is deleted.
#include <windows.h>

#include <gtest/gtest.h>

#include "toolkit/window/Forms.h"
#include "toolkit/window/Gdi.h"

namespace {

TEST(GdiTest, AFormDeletesItsFontWhenItGoes) {
  HFONT font = nullptr;
  {
    toolkit::TForm form({"Font", 300, 200, {"Comic Sans MS", -11}});
    toolkit::TListBoxStyle style;
    style.horizontalScroll = true;
    style.name = "Lines";
    toolkit::TListBox list(form, {0, 0, 200, 100}, toolkit::TAlign::None, style);
    list.Add("A line measured with the form's font");
    font = form.Font();
    ASSERT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
  }
  EXPECT_EQ(GetObjectType(font), 0u);
}

TEST(GdiTest, ASelectionPutsBackWhatItDisplacedAndItsFontIsDeletedAfter) {
  const toolkit::UniqueMemoryDC memory(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(memory);
  const HGDIOBJ original = GetCurrentObject(memory.get(), OBJ_FONT);
  HFONT made = nullptr;
  {
    const toolkit::UniqueFont font(CreateFontA(-20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                               "Comic Sans MS"));
    made = font.get();
    const toolkit::SelectedObject selected(memory.get(), font.get());
    EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_FONT), made);
  }
  EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_FONT), original);
  EXPECT_EQ(GetObjectType(made), 0u);
}

}  // namespace
