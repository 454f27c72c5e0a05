// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: set-up at the first activation, the inputs, the keyboard and the series.
#include "harness.hpp"

#include "core/date.hpp"
#include "ui/layout.hpp"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

using namespace harness;

namespace {

core::Date date_of_shown(const ui::TCalendar& c) {
    const ui::CalendarDate d = c.Date();
    return core::make_date(d.year, d.month, d.day);
}

class MainWindow : public ProgramTest {
  protected:
    void SetUp() override {
        LocalClock = [] { return local_noon(2026, 3, 15); };
        ProgramTest::SetUp();
        f = Form1;
    }
    void activate() { show_and_activate(*f); }
    // Picks a start date as a click on a day would.
    void pick(int y, unsigned m, unsigned d) {
        f->Calendar1.SetDate({y, m, d});
        f->Calendar1.Fire("OnClick");
    }
    void start(const std::string& interval, bool weeks, const std::string& count) {
        retype(*f, f->Edit_Intervall, interval);
        (weeks ? f->RadioButton_Wochen : f->RadioButton_Tage).SetChecked(true);
        retype(*f, f->Edit_Anzahl, count);
        f->BitBtn_Start.Click();
        pump();
    }
    TForm1* f = nullptr;
};

TEST_F(MainWindow, FirstActivationSetsUpStateOnce) {
    f->Show();
    pump(50);
    // Shown but not yet activated: the designed texts and zero state.
    EXPECT_EQ(f->Label_Start.Caption(), "wählen...");
    EXPECT_EQ(f->Calendar1.Date().year, 2026);
    EXPECT_EQ(f->Calendar1.Date().month, 8u);
    EXPECT_EQ(f->Calendar1.Date().day, 16u);
    EXPECT_EQ(Anzahl, 0);

    activate();
    EXPECT_EQ(f->Label_Start.Caption(), "15.03.2026");
    EXPECT_EQ(StartdatumText, "15.03.2026");
    EXPECT_EQ(Startdatum, core::make_date(2026, 3, 15));
    EXPECT_EQ(f->Calendar1.Date().month, 3u);
    EXPECT_EQ(f->Calendar1.Date().day, 15u);
    EXPECT_TRUE(f->RadioButton_Tage.Checked());
    EXPECT_FALSE(Wochen);
    EXPECT_EQ(Anzahl, 10);
    EXPECT_EQ(Intervall, 0);
    EXPECT_EQ(f->Edit_Anzahl.Text(), "10");
    EXPECT_FALSE(f->BitBtn_Start.Enabled());
    EXPECT_FALSE(f->Button_ZW.Enabled());
    EXPECT_FALSE(f->Button_Export.Enabled());
    EXPECT_FALSE(f->Image_ZW.Visible());
    EXPECT_FALSE(f->Image_EXP.Visible());
    EXPECT_EQ(focused(*f), "Edit_Intervall");

    // Leaving for another window and coming back changes nothing.
    pick(2027, 1, 2);
    f->RadioButton_Wochen.SetChecked(true);
    Exportliste->push_back("BEGIN:VCALENDAR");
    LocalClock = [] { return local_noon(2030, 1, 5); };
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(other);
    pump_until([&] { return gtk_widget_get_mapped(other); });
    give_input_focus(other);
    ASSERT_TRUE(pump_until([&] { return !f->Active(); }));
    activate();
    EXPECT_EQ(StartdatumText, "02.01.2027");
    EXPECT_EQ(f->Label_Start.Caption(), "02.01.2027");
    EXPECT_TRUE(Wochen);
    EXPECT_EQ(Exportliste->size(), 1u);
    gtk_widget_destroy(other);
}

TEST_F(MainWindow, IntervalFieldReadsNumberAndEnablesStart) {
    activate();
    struct Case {
        const char* text;
        std::int32_t interval;
    };
    static constexpr std::array cases{
        Case{"", 0},     Case{"0", 0},    Case{"-3", -3}, Case{"abc", 0},
        Case{"7 ", 0},   Case{" 7", 7},   Case{"+7", 7},  Case{"007", 7},
        Case{"$7", 7},   Case{"0x7", 7},  Case{"$A", 10}, Case{"0x0a", 10},
        Case{"%101", 5}, Case{"&17", 15}, Case{"1", 1},   Case{"4294967297", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("interval text \"") + c.text + "\"");
        f->Edit_Intervall.SetText(c.text);
        pump();
        EXPECT_EQ(Intervall, c.interval);
        EXPECT_EQ(f->BitBtn_Start.Enabled(), c.interval >= 1);
    }
    // Typed keys reach the state just the same.
    retype(*f, f->Edit_Intervall, "12");
    EXPECT_EQ(Intervall, 12);
    EXPECT_TRUE(f->BitBtn_Start.Enabled());
}

TEST_F(MainWindow, CountFieldFallsBackToTenAndShowsItOnLeaving) {
    activate();
    struct Case {
        const char* typed;
        std::int32_t count;
        const char* after_exit;
    };
    static constexpr std::array cases{
        Case{"0", 10, "10"},  Case{"101", 10, "10"},   Case{"abc", 10, "10"}, Case{"", 10, "10"},
        Case{"1", 1, "1"},    Case{"100", 100, "100"}, Case{"010", 10, "10"}, Case{"50", 50, "50"},
        Case{"$A", 10, "10"}, Case{"-5", 10, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("count text \"") + c.typed + "\"");
        retype(*f, f->Edit_Anzahl, c.typed);
        EXPECT_EQ(Anzahl, c.count);
        EXPECT_EQ(f->Edit_Anzahl.Text(), c.typed); // kept as typed while the focus stays
        send_key(*f, GDK_Tab);
        EXPECT_EQ(focused(*f), "Edit_Intervall");
        EXPECT_EQ(f->Edit_Anzahl.Text(), c.after_exit);
        EXPECT_EQ(Anzahl, c.count);
    }
}

TEST_F(MainWindow, UnitFollowsRadioButtonsAlsoByKeyboard) {
    activate();
    send_key(*f, GDK_Tab);
    ASSERT_EQ(focused(*f), "RadioButton_Tage");
    send_key(*f, GDK_Down);
    EXPECT_TRUE(f->RadioButton_Wochen.Checked());
    EXPECT_FALSE(f->RadioButton_Tage.Checked());
    EXPECT_TRUE(Wochen);
    send_key(*f, GDK_Up);
    EXPECT_TRUE(f->RadioButton_Tage.Checked());
    EXPECT_FALSE(Wochen);
}

TEST_F(MainWindow, TabFollowsTheLayoutOrder) {
    activate();
    auto walk = [&](guint key, GdkModifierType mods, int steps) {
        std::vector<std::string> seen;
        for (int i = 0; i < steps; ++i) {
            send_key(*f, key, mods);
            seen.push_back(focused(*f));
        }
        return seen;
    };
    // Disabled buttons are skipped; the calendar is no tab stop.
    retype(*f, f->Edit_Intervall, "2");
    EXPECT_EQ(walk(GDK_Tab, GdkModifierType(0), 7),
              (std::vector<std::string>{"RadioButton_Tage", "BitBtn_Start", "Memo_Ergebnis",
                                        "BitBtn_Ende", "Edit_Anzahl", "Edit_Intervall",
                                        "RadioButton_Tage"}));
    // With the outputs enabled and "Wochen" selected, the tab stop moves to it.
    f->BitBtn_Start.Click();
    f->RadioButton_Wochen.SetChecked(true);
    f->Edit_Intervall.SetFocus();
    EXPECT_EQ(walk(GDK_Tab, GdkModifierType(0), 9),
              (std::vector<std::string>{"RadioButton_Wochen", "BitBtn_Start", "Memo_Ergebnis",
                                        "Button_ZW", "BitBtn_Ende", "Button_Export", "Edit_Anzahl",
                                        "Edit_Intervall", "RadioButton_Wochen"}));
    EXPECT_EQ(walk(GDK_ISO_Left_Tab, GDK_SHIFT_MASK, 3),
              (std::vector<std::string>{"Edit_Intervall", "Edit_Anzahl", "Button_Export"}));
    // A click puts the focus into the calendar all the same, and so does Alt+D; Tab leads out
    // of it and never back.
    gtk_widget_grab_focus(f->Calendar1.Widget());
    EXPECT_EQ(focused(*f), "Calendar1");
    f->Edit_Intervall.SetFocus();
    send_key(*f, GDK_d, GDK_MOD1_MASK);
    EXPECT_EQ(focused(*f), "Calendar1");
    for (GdkModifierType mods : {GdkModifierType(0), GDK_SHIFT_MASK}) {
        const guint key = mods ? GDK_ISO_Left_Tab : GDK_Tab;
        f->Calendar1.SetFocus();
        const std::vector<std::string> seen = walk(key, mods, 10);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "Calendar1"), 0) << mods;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), ""), 0) << mods;
    }
}

TEST_F(MainWindow, EnterAndEscapePressNoButton) {
    activate();
    retype(*f, f->Edit_Intervall, "1");
    for (ui::TControl* c :
         {static_cast<ui::TControl*>(&f->BitBtn_Ende), static_cast<ui::TControl*>(&f->BitBtn_Start),
          static_cast<ui::TControl*>(&f->Edit_Intervall),
          static_cast<ui::TControl*>(&f->RadioButton_Tage)}) {
        SCOPED_TRACE(c->Name());
        c->SetFocus();
        for (guint key : {GDK_Return, GDK_KP_Enter, GDK_ISO_Enter, GDK_Escape})
            send_key(*f, key);
        EXPECT_FALSE(app->Terminated());
        EXPECT_EQ(f->Memo_Ergebnis.Text(), "noch nicht gestartet");
        EXPECT_TRUE(f->RadioButton_Tage.Checked());
    }
    // Space still presses the focused button, and the access key works.
    send_key(*f, GDK_s, GDK_MOD1_MASK);
    EXPECT_EQ(f->Memo_Ergebnis.Text().size(), 110u);
}

TEST_F(MainWindow, StartWritesTheSeriesAndOpensTheOutputs) {
    activate();
    pick(2026, 8, 16);
    EXPECT_EQ(f->Label_Start.Caption(), "16.08.2026");
    f->Image_ZW.SetVisible(true);
    f->Image_EXP.SetVisible(true);
    start("2", true, "3");
    EXPECT_EQ(f->Memo_Ergebnis.Text(), "16.08.2026\n30.08.2026\n13.09.2026\n");
    EXPECT_TRUE(f->Button_ZW.Enabled());
    EXPECT_TRUE(f->Button_Export.Enabled());
    EXPECT_FALSE(f->Image_ZW.Visible());
    EXPECT_FALSE(f->Image_EXP.Visible());

    // The caret stands before the first character with nothing selected.
    GtkTextBuffer* b = gtk_text_view_get_buffer(f->Memo_Ergebnis.View());
    GtkTextIter ins, bound;
    gtk_text_buffer_get_iter_at_mark(b, &ins, gtk_text_buffer_get_insert(b));
    gtk_text_buffer_get_iter_at_mark(b, &bound, gtk_text_buffer_get_selection_bound(b));
    EXPECT_EQ(gtk_text_iter_get_offset(&ins), 0);
    EXPECT_EQ(gtk_text_iter_get_offset(&bound), 0);

    // A second press replaces the list; a later input change leaves it until the next press.
    f->BitBtn_Start.Click();
    EXPECT_EQ(f->Memo_Ergebnis.Text(), "16.08.2026\n30.08.2026\n13.09.2026\n");
    retype(*f, f->Edit_Intervall, "");
    EXPECT_FALSE(f->BitBtn_Start.Enabled());
    EXPECT_TRUE(f->Button_ZW.Enabled());
    EXPECT_EQ(f->Memo_Ergebnis.Text(), "16.08.2026\n30.08.2026\n13.09.2026\n");
}

TEST_F(MainWindow, LongSeriesShowsFromItsFirstLine) {
    activate();
    pick(2028, 2, 28);
    start("1", false, "100");
    const std::string text = f->Memo_Ergebnis.Text();
    EXPECT_EQ(text.size(), 1100u);
    EXPECT_EQ(text.substr(0, 33), "28.02.2028\n29.02.2028\n01.03.2028\n");
    GtkAdjustment* v =
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(f->Memo_Ergebnis.Widget()));
    // Scrolled to the end first, so that the press has to bring the top back.
    ASSERT_TRUE(pump_until([&] {
        gtk_adjustment_set_value(v, gtk_adjustment_get_upper(v));
        return gtk_adjustment_get_value(v) > 0.0;
    }));
    f->BitBtn_Start.Click();
    EXPECT_TRUE(pump_until([&] { return gtk_adjustment_get_value(v) == 0.0; }, 2000));
    EXPECT_GT(gtk_adjustment_get_upper(v), gtk_adjustment_get_page_size(v)); // it scrolls
}

TEST_F(MainWindow, CalendarArrowClickTakesTheShownDay) {
    activate();
    pick(2026, 12, 15);
    // The month arrow on the right of the heading; real pointer events through the X server.
    GtkWidget* cal = f->Calendar1.Widget();
    GdkWindow* arrow = nullptr;
    int best = -1;
    GList* heads = gdk_window_get_children(cal->window);
    for (GList* l = heads; l; l = l->next) {
        GList* kids = gdk_window_get_children(GDK_WINDOW(l->data));
        for (GList* k = kids; k; k = k->next) {
            int x = 0, y = 0;
            gdk_window_get_position(GDK_WINDOW(k->data), &x, &y);
            // Arrows left to right: month back, month on, year back, year on.
            if (x < cal->allocation.width / 2 && x > best) {
                best = x;
                arrow = GDK_WINDOW(k->data);
            }
        }
        g_list_free(kids);
    }
    g_list_free(heads);
    ASSERT_NE(arrow, nullptr);
    int w = 0, h = 0;
    gdk_drawable_get_size(arrow, &w, &h);
    gdk_test_simulate_button(arrow, w / 2, h / 2, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(arrow, w / 2, h / 2, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
    ASSERT_TRUE(pump_until([] { return StartdatumText == "15.01.2027"; })) << StartdatumText;
    EXPECT_EQ(f->Label_Start.Caption(), "15.01.2027");

    // The keyboard moves the calendar's focus cell only: no click.
    gtk_widget_grab_focus(cal);
    send_key(*f, GDK_Right);
    send_key(*f, GDK_space);
    EXPECT_EQ(StartdatumText, "15.01.2027");
}

// A click counts wherever it lands in the calendar: on a day, the heading's texts and border, the
// day names, the strips around the days.
TEST_F(MainWindow, CalendarClickAnywhereInsideTakesTheSelectedDay) {
    activate();
    GtkWidget* cal = f->Calendar1.Widget();
    const int w = cal->allocation.width, h = cal->allocation.height;
    // The calendar's own windows: heading, day names, days (top to bottom).
    std::vector<std::pair<GdkWindow*, GdkRectangle>> parts;
    GList* children = gdk_window_get_children(cal->window);
    for (GList* l = children; l; l = l->next) {
        GdkRectangle r{};
        gdk_window_get_position(GDK_WINDOW(l->data), &r.x, &r.y);
        gdk_drawable_get_size(GDK_WINDOW(l->data), &r.width, &r.height);
        parts.push_back({GDK_WINDOW(l->data), r});
    }
    g_list_free(children);
    std::sort(parts.begin(), parts.end(), [](auto& a, auto& b) { return a.second.y < b.second.y; });
    ASSERT_EQ(parts.size(), 3u);
    const GdkRectangle heading = parts[0].second, names = parts[1].second, days = parts[2].second;
    ASSERT_LT(days.y + days.height, h - 1) << "no strip below the last row";
    const auto click = [&](int x, int y) {
        pointer_to(cal, x, y);
        pointer_button(true);
        pointer_button(false);
    };
    // A day, then the keyboard moves the calendar's selection on (no click), then a click on
    // the day names takes the day the calendar shows.
    click(days.x + days.width / 2, days.y + days.height / 2);
    const std::string clicked = core::date_text(date_of_shown(f->Calendar1));
    ASSERT_TRUE(pump_until([&] { return StartdatumText == clicked; })) << StartdatumText;
    send_key(*f, GDK_Right);
    send_key(*f, GDK_space);
    const std::string next = core::date_text(date_of_shown(f->Calendar1));
    ASSERT_NE(next, clicked);
    EXPECT_EQ(StartdatumText, clicked);
    click(names.x + names.width / 2, names.y + names.height / 2);
    EXPECT_TRUE(pump_until([&] { return StartdatumText == next; })) << StartdatumText;

    // The heading's arrows are windows of their own inside it, left to right the month's pair
    // and the year's; each text is drawn centred between its pair, however wide the font.
    std::vector<GdkRectangle> arrows;
    GList* in_heading = gdk_window_get_children(parts[0].first);
    for (GList* l = in_heading; l; l = l->next) {
        if (!gdk_window_is_visible(GDK_WINDOW(l->data)))
            continue;
        GdkRectangle r{};
        gdk_window_get_position(GDK_WINDOW(l->data), &r.x, &r.y);
        gdk_drawable_get_size(GDK_WINDOW(l->data), &r.width, &r.height);
        arrows.push_back({heading.x + r.x, heading.y + r.y, r.width, r.height});
    }
    g_list_free(in_heading);
    std::sort(arrows.begin(), arrows.end(), [](auto& a, auto& b) { return a.x < b.x; });
    ASSERT_EQ(arrows.size(), 4u);
    const auto between = [&](const GdkRectangle& left, const GdkRectangle& right) {
        return (left.x + left.width + right.x) / 2;
    };
    struct Place {
        const char* what;
        int x, y;
    };
    const Place places[] = {
        {"the month's name", between(arrows[0], arrows[1]), heading.y + heading.height / 2},
        {"the year", between(arrows[2], arrows[3]), heading.y + heading.height / 2},
        {"the heading's border", w / 2, 0},
        {"the strip below the last row", w / 2, h - 1},
        {"the left border", 0, h / 2},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        pick(2026, 12, 16);
        f->Calendar1.SetDate({2026, 12, 17}); // shown selected, not clicked
        ASSERT_EQ(StartdatumText, "16.12.2026");
        click(p.x, p.y);
        EXPECT_TRUE(pump_until([] { return StartdatumText == "17.12.2026"; })) << StartdatumText;
        EXPECT_EQ(f->Label_Start.Caption(), StartdatumText);
    }

    // Pressed inside and released outside is no click; nor is a release without a press.
    pick(2026, 12, 16);
    f->Calendar1.SetDate({2026, 12, 17});
    pointer_to(cal, w / 2, h - 1);
    pointer_button(true);
    pointer_to(cal, w + 20, h / 2);
    pointer_button(false);
    pump(100);
    EXPECT_EQ(StartdatumText, "16.12.2026");
    f->Calendar1.Released(true);
    EXPECT_EQ(StartdatumText, "16.12.2026");
}

// The keyboard route to the calendar: Alt+D, the arrows and Space move its focus cell and
// selection only, Enter takes the focused day as a click on it does.
TEST_F(MainWindow, CalendarByKeyboardTakesTheDayOnlyAtEnter) {
    activate();
    ASSERT_EQ(focused(*f), "Edit_Intervall");
    send_key(*f, GDK_d, GDK_MOD1_MASK);
    ASSERT_EQ(focused(*f), "Calendar1");
    EXPECT_EQ(StartdatumText, "15.03.2026");

    struct Move {
        guint key;
        const char* shown; // the calendar's selected day after the key
    };
    // From the 15th: a day on, a week on, a day back, a week back; Space selects the focus cell.
    const Move moves[] = {{GDK_Right, "15.03.2026"}, {GDK_Down, "15.03.2026"},
                          {GDK_Left, "15.03.2026"},  {GDK_Up, "15.03.2026"},
                          {GDK_Right, "15.03.2026"}, {GDK_space, "16.03.2026"},
                          {GDK_Down, "16.03.2026"},  {GDK_space, "23.03.2026"}};
    for (const Move& m : moves) {
        SCOPED_TRACE(gdk_keyval_name(m.key));
        send_key(*f, m.key);
        EXPECT_EQ(core::date_text(date_of_shown(f->Calendar1)), m.shown);
        EXPECT_EQ(StartdatumText, "15.03.2026");
        EXPECT_EQ(f->Label_Start.Caption(), "15.03.2026");
        EXPECT_EQ(focused(*f), "Calendar1");
    }
    // Enter takes the focused day: the one after the arrows, not only the selected one.
    send_key(*f, GDK_Right);
    for (guint enter : {GDK_Return, GDK_KP_Enter, GDK_ISO_Enter}) {
        SCOPED_TRACE(gdk_keyval_name(enter));
        send_key(*f, enter);
        EXPECT_EQ(StartdatumText, "24.03.2026");
        EXPECT_EQ(f->Label_Start.Caption(), "24.03.2026");
    }
    send_key(*f, GDK_Down);
    send_key(*f, GDK_Return);
    EXPECT_EQ(StartdatumText, "31.03.2026");
    EXPECT_EQ(date_of_shown(f->Calendar1), core::make_date(2026, 3, 31));
    // Enter with a modifier is no click; nor does any Enter press a button or end the program.
    send_key(*f, GDK_Left);
    send_key(*f, GDK_Return, GDK_CONTROL_MASK);
    EXPECT_EQ(StartdatumText, "31.03.2026");
    EXPECT_FALSE(app->Terminated());
    EXPECT_EQ(f->Memo_Ergebnis.Text(), "noch nicht gestartet");
}

// The calendar's marked day (its focus cell): the day the calendar would take at Enter.
core::Date marked_day(const ui::TCalendar& c) {
    const GtkCalendar* cal = GTK_CALENDAR(c.Widget());
    if (cal->focus_row < 0 || cal->focus_col < 0 ||
        cal->day_month[cal->focus_row][cal->focus_col] != 1)
        return core::Date{};
    return core::make_date(cal->year, static_cast<unsigned>(cal->month + 1),
                           static_cast<unsigned>(cal->day[cal->focus_row][cal->focus_col]));
}

// The keys go on past the month shown, and the month and year keys keep the marked day's date;
// none of them, nor the month they turn, is a click. Enter then takes the marked day.
TEST_F(MainWindow, CalendarKeysMoveTheMarkAcrossMonthsWithoutAClick) {
    activate();
    struct Key {
        guint keyval;
        GdkModifierType mods;
    };
    constexpr auto none = GdkModifierType(0);
    constexpr auto ctrl = GDK_CONTROL_MASK;
    const Key right{GDK_Right, none}, left{GDK_Left, none}, down{GDK_Down, none}, up{GDK_Up, none};
    struct Case {
        core::Date from;
        std::vector<Key> keys;
        core::Date to;
    };
    const Case cases[] = {
        // a week at a time into the next month, and back into the one before
        {core::make_date(2026, 12, 17),
         {down, down, down, down, down, down},
         core::make_date(2027, 1, 28)},
        {core::make_date(2027, 2, 11), {up, up, up, up, up, up, up}, core::make_date(2026, 12, 24)},
        {core::make_date(2026, 12, 31), {right}, core::make_date(2027, 1, 1)},
        {core::make_date(2027, 1, 1), {left}, core::make_date(2026, 12, 31)},
        {core::make_date(2028, 3, 1), {{GDK_KP_Left, none}}, core::make_date(2028, 2, 29)},
        {core::make_date(2026, 12, 29), {{GDK_KP_Down, none}}, core::make_date(2027, 1, 5)},
        // the month and year keys: the same day of the month, or the month's last
        {core::make_date(2027, 1, 28), {{GDK_Right, ctrl}}, core::make_date(2027, 2, 28)},
        {core::make_date(2027, 1, 31), {{GDK_Right, ctrl}}, core::make_date(2027, 2, 28)},
        {core::make_date(2027, 3, 31), {{GDK_Left, ctrl}}, core::make_date(2027, 2, 28)},
        {core::make_date(2026, 12, 17),
         {{GDK_Right, ctrl}, {GDK_Left, ctrl}},
         core::make_date(2026, 12, 17)},
        {core::make_date(2028, 2, 29), {{GDK_Down, ctrl}}, core::make_date(2029, 2, 28)},
        {core::make_date(2028, 2, 29), {{GDK_Up, ctrl}}, core::make_date(2027, 2, 28)},
        {core::make_date(2026, 12, 17), {{GDK_Up, ctrl}, right}, core::make_date(2025, 12, 18)},
        // Space marks on screen and takes nothing
        {core::make_date(2026, 12, 31),
         {right, {GDK_space, none}, right},
         core::make_date(2027, 1, 2)},
    };
    for (const Case& c : cases) {
        const std::string from = core::date_text(c.from);
        SCOPED_TRACE(from + " to " + core::date_text(c.to));
        const std::chrono::year_month_day ymd{c.from};
        pick(int{ymd.year()}, unsigned{ymd.month()}, unsigned{ymd.day()});
        ASSERT_EQ(StartdatumText, from);
        f->Edit_Intervall.SetFocus();
        send_key(*f, GDK_d, GDK_MOD1_MASK);
        ASSERT_EQ(focused(*f), "Calendar1");
        for (const Key& k : c.keys) {
            send_key(*f, k.keyval, k.mods);
            EXPECT_EQ(StartdatumText, from) << gdk_keyval_name(k.keyval);
            EXPECT_EQ(f->Label_Start.Caption(), from);
            EXPECT_EQ(focused(*f), "Calendar1");
        }
        EXPECT_EQ(marked_day(f->Calendar1), c.to);
        const std::chrono::year_month_day to{c.to};
        EXPECT_EQ(f->Calendar1.Date().month, unsigned{to.month()}) << "the month shown";
        EXPECT_EQ(f->Calendar1.Date().year, int{to.year()});
        pump(50);
        EXPECT_EQ(StartdatumText, from);
        send_key(*f, GDK_Return);
        EXPECT_EQ(StartdatumText, core::date_text(c.to));
        EXPECT_EQ(f->Label_Start.Caption(), core::date_text(c.to));
        EXPECT_EQ(date_of_shown(f->Calendar1), c.to);
    }
    // The selection keeps its day through the months the keys turn, within each month's length.
    pick(2027, 1, 31);
    f->Edit_Intervall.SetFocus();
    f->Calendar1.SetFocus();
    send_key(*f, GDK_Left);
    send_key(*f, GDK_Down, GDK_CONTROL_MASK); // 30.01.2028
    send_key(*f, GDK_Right, GDK_CONTROL_MASK);
    EXPECT_EQ(marked_day(f->Calendar1), core::make_date(2028, 2, 29));
    EXPECT_EQ(date_of_shown(f->Calendar1), core::make_date(2028, 2, 29));
    EXPECT_EQ(StartdatumText, "31.01.2027");
    EXPECT_FALSE(app->Terminated());
}

TEST_F(MainWindow, OkAndWindowCloseRequestTermination) {
    activate();
    Exportliste->push_back("x");
    f->BitBtn_Ende.Click();
    EXPECT_TRUE(app->Terminated());
    EXPECT_TRUE(Exportliste->empty());
}

TEST_F(MainWindow, WindowManagerCloseRequestsTermination) {
    activate();
    Exportliste->push_back("x");
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    ev->any.window = GDK_WINDOW(g_object_ref(GTK_WIDGET(f->Window())->window));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    EXPECT_TRUE(app->Terminated());
    EXPECT_EQ(Exportliste->size(), 1u); // closing does not empty the list first
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(f->Window())));
}

TEST_F(MainWindow, ExportDialogExistsHidden) {
    activate();
    ASSERT_NE(Form_Export, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(Form_Export->Window())));
    EXPECT_EQ(app->MainForm(), Form1);
}

// As the program starts: the dialog is built once the main window is up.
class LaterWindows : public MainWindow {
  protected:
    void SetUp() override {
        build_later_forms = false;
        Form_Export = nullptr;
        MainWindow::SetUp();
    }
};

TEST_F(LaterWindows, ExportDialogIsBuiltOnceTheMainWindowIsUp) {
    EXPECT_EQ(Form_Export, nullptr);
    activate();
    ASSERT_TRUE(pump_until([] { return Form_Export != nullptr; }));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(Form_Export->Window())));
    EXPECT_EQ(app->MainForm(), Form1);
}

TEST_F(LaterWindows, AControlsEventThatUsesTheDialogBuildsItFirst) {
    WorkingDir cwd;
    f->Show(); // never activated: nothing else would build it
    pump(100);
    EXPECT_EQ(Form_Export, nullptr);
    f->Edit_Intervall.SetText("7"); // an event that does not use the dialog leaves it waiting
    EXPECT_EQ(Form_Export, nullptr);
    EXPECT_TRUE(f->BitBtn_Start.Enabled());
    f->BitBtn_Start.Click();
    ASSERT_TRUE(export_with([] { Form_Export->BitBtn_Ende.Click(); }));
    ASSERT_NE(Form_Export, nullptr);
    EXPECT_TRUE(Form_Export->TextsFitted());
    EXPECT_TRUE(std::filesystem::exists(cwd.path() / "export.ics"));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LaterWindows, AnActivationThatUsesTheDialogBuildsItFirst) {
    // A window's first activation comes before the main window is up, and so before the
    // dialog is built; an OnActivate that uses it gets it all the same.
    std::string caption;
    ui::TForm probe(*app,
                    ui::parse_layout("[Probe]\nClass=TProbe\nCaption=P\nClientWidth=100\n"
                                     "ClientHeight=50\nOnActivate=ProbeActivate\n",
                                     "probe"),
                    {{"ProbeActivate", [&](ui::TObject*) {
                          caption = ExportDialog(*app).RadioButton_ohne.Caption();
                      }}});
    EXPECT_EQ(Form_Export, nullptr);
    show_and_activate(probe);
    ASSERT_NE(Form_Export, nullptr);
    EXPECT_EQ(caption, "export.ics");
    EXPECT_TRUE(Form_Export->TextsFitted());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
