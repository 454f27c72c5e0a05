// SPDX-License-Identifier: GPL-3.0-or-later
// "Zwischenablage": the whole list selected and put on the CLIPBOARD selection, the tick shown.
#include "harness.hpp"

using namespace harness;

namespace {

class Copy : public ProgramTest {
  protected:
    void SetUp() override {
        LocalClock = [] { return local_noon(2026, 8, 16); };
        ProgramTest::SetUp();
        f = Form1;
        show_and_activate(*f);
        retype(*f, f->Edit_Intervall, "1");
        retype(*f, f->Edit_Anzahl, "3");
        f->BitBtn_Start.Click();
    }
    static std::string clipboard_text() {
        gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::string s = t ? t : "<none>";
        g_free(t);
        return s;
    }
    TForm1* f = nullptr;
};

TEST_F(Copy, PutsTheListOnTheClipboardSelectedAndShowsTheTick) {
    f->Button_ZW.Click();
    pump(50);
    EXPECT_EQ(clipboard_text(), "16.08.2026\n17.08.2026\n18.08.2026\n");
    EXPECT_TRUE(f->Image_ZW.Visible());
    EXPECT_FALSE(f->Image_EXP.Visible());
    GtkTextBuffer* b = gtk_text_view_get_buffer(f->Memo_Ergebnis.View());
    GtkTextIter ins, bound;
    gtk_text_buffer_get_iter_at_mark(b, &ins, gtk_text_buffer_get_insert(b));
    gtk_text_buffer_get_iter_at_mark(b, &bound, gtk_text_buffer_get_selection_bound(b));
    EXPECT_EQ(gtk_text_iter_get_offset(&ins), 0); // caret before the first character
    EXPECT_TRUE(gtk_text_iter_is_end(&bound));    // selection to the end

    // Changing the interval without "Starten" still copies the list on screen; the next
    // "Starten" hides the tick and the next copy brings the new series.
    retype(*f, f->Edit_Intervall, "7");
    f->Button_ZW.Click();
    EXPECT_EQ(clipboard_text(), "16.08.2026\n17.08.2026\n18.08.2026\n");
    f->BitBtn_Start.Click();
    EXPECT_FALSE(f->Image_ZW.Visible());
    f->Button_ZW.Click();
    EXPECT_EQ(clipboard_text(), "16.08.2026\n23.08.2026\n30.08.2026\n");
    EXPECT_TRUE(f->Image_ZW.Visible());
}

} // namespace
