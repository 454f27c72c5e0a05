// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader reads of both windows, with GTK's accessibility module loaded in-process
// (GTK_MODULES=gail): every control's role, name, description and relations.
#include "harness.hpp"

#include "ui/accessible.hpp"
#include "ui/calendar.hpp"
#include "ui/layout.hpp"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <filesystem>

#include <map>
#include <set>
#include <vector>

using namespace harness;

namespace {

std::string name_of(AtkObject* o) {
    const char* n = atk_object_get_name(o);
    return n ? n : "";
}

// "LABELLED_BY alle" for each target of each relation of the object, sorted.
std::set<std::string> relations_of(AtkObject* o) {
    std::set<std::string> out;
    AtkRelationSet* set = atk_object_ref_relation_set(o);
    for (gint i = 0; i < atk_relation_set_get_n_relations(set); ++i) {
        AtkRelation* r = atk_relation_set_get_relation(set, i);
        GPtrArray* targets = atk_relation_get_target(r);
        for (guint t = 0; t < targets->len; ++t)
            out.insert(std::string(atk_relation_type_get_name(atk_relation_get_relation_type(r))) +
                       " " + name_of(ATK_OBJECT(g_ptr_array_index(targets, t))));
    }
    g_object_unref(set);
    return out;
}

struct Expected {
    const char* control;
    AtkRole role;
    const char* name;
    const char* description;
    std::set<std::string> relations;
};

class Accessible : public ProgramTest {
  protected:
    // Each control's accessible against the table; every relation also holds the other way.
    void check(ui::TForm& form, const std::vector<Expected>& table) {
        std::set<std::string> seen;
        for (const Expected& e : table) {
            SCOPED_TRACE(form.Name() + "." + e.control);
            ui::TControl& c = form.Find<ui::TControl>(e.control);
            AtkObject* o = gtk_widget_get_accessible(c.AccessibleWidget());
            seen.insert(e.control);
            EXPECT_EQ(atk_object_get_role(o), e.role) << atk_role_get_name(atk_object_get_role(o));
            EXPECT_EQ(name_of(o), e.name);
            const char* d = atk_object_get_description(o);
            EXPECT_EQ(d ? d : "", std::string(e.description));
            const std::set<std::string> relations = relations_of(o);
            for (const std::string& r : e.relations)
                EXPECT_TRUE(relations.count(r)) << "missing " << r;
            AtkRelationSet* set = atk_object_ref_relation_set(o);
            for (gint i = 0; i < atk_relation_set_get_n_relations(set); ++i) {
                AtkRelation* r = atk_relation_set_get_relation(set, i);
                const AtkRelationType type = atk_relation_get_relation_type(r);
                const std::map<AtkRelationType, AtkRelationType> reverse{
                    {ATK_RELATION_LABEL_FOR, ATK_RELATION_LABELLED_BY},
                    {ATK_RELATION_LABELLED_BY, ATK_RELATION_LABEL_FOR},
                    {ATK_RELATION_DESCRIPTION_FOR, ATK_RELATION_DESCRIBED_BY},
                    {ATK_RELATION_DESCRIBED_BY, ATK_RELATION_DESCRIPTION_FOR},
                    {ATK_RELATION_MEMBER_OF, ATK_RELATION_MEMBER_OF}};
                GPtrArray* targets = atk_relation_get_target(r);
                for (guint t = 0; t < targets->len; ++t) {
                    AtkObject* other = ATK_OBJECT(g_ptr_array_index(targets, t));
                    AtkRelationSet* back = atk_object_ref_relation_set(other);
                    EXPECT_TRUE(atk_relation_set_contains_target(back, reverse.at(type), o))
                        << atk_relation_type_get_name(type) << " " << name_of(other)
                        << " is not returned";
                    g_object_unref(back);
                }
            }
            g_object_unref(set);
        }
        for (auto& c : form.Controls())
            EXPECT_TRUE(seen.count(c->Name())) << c->Name() << " is not in the table";
    }
};

TEST_F(Accessible, MainWindowReadsByName) {
    ASSERT_TRUE(ui::accessibility_active()) << "run with GTK_MODULES=gail";
    LocalClock = [] { return local_noon(2026, 3, 15); };
    show_and_activate(*Form1);
    check(*Form1,
          {
              {"Calendar1",
               ATK_ROLE_CALENDAR,
               "Startdatum",
               "15.03.2026",
               {"labelled-by Startdatum:", "described-by 15.03.2026"}},
              {"Edit_Intervall",
               ATK_ROLE_TEXT,
               "Intervall",
               "Startdatum 15.03.2026. alle N Tage oder Wochen. Startdatum: Alt+D, dann "
               "Pfeiltasten und Eingabetaste",
               {"labelled-by alle"}},
              {"RadioButton_Wochen", ATK_ROLE_RADIO_BUTTON, "Wochen", "", {"member-of Tage"}},
              {"RadioButton_Tage", ATK_ROLE_RADIO_BUTTON, "Tage", "", {"member-of Wochen"}},
              {"BitBtn_Start", ATK_ROLE_PUSH_BUTTON, "Starten", "", {}},
              {"Memo_Ergebnis", ATK_ROLE_TEXT, "Termine", "", {}},
              {"Button_ZW", ATK_ROLE_PUSH_BUTTON, "Zwischenablage", "", {}},
              {"BitBtn_Ende", ATK_ROLE_PUSH_BUTTON, "OK", "", {}},
              {"Button_Export", ATK_ROLE_PUSH_BUTTON, "Export iCalendar", "", {}},
              {"Edit_Anzahl", ATK_ROLE_TEXT, "Anzahl (1-100)", "", {"labelled-by Anzahl (1-100):"}},
              {"Label1", ATK_ROLE_LABEL, "Startdatum:", "", {"label-for Startdatum"}},
              {"Label_Start", ATK_ROLE_LABEL, "15.03.2026", "", {"description-for Startdatum"}},
              {"Label2", ATK_ROLE_LABEL, "Intervall:", "", {}},
              {"Label_Start1", ATK_ROLE_LABEL, "alle", "", {"label-for Intervall"}},
              {"Label_Start2", ATK_ROLE_LABEL, "Anzahl (1-100):", "", {"label-for Anzahl (1-100)"}},
              {"Image_ZW", ATK_ROLE_ICON, "In die Zwischenablage kopiert", "", {}},
              {"Image_EXP", ATK_ROLE_ICON, "Exportiert", "", {}},
              {"Label3", ATK_ROLE_LABEL, "Version 0.1", "", {}},
          });
    // The description follows the chosen day.
    Form1->Calendar1.SetDate({2027, 1, 2});
    Form1->Calendar1.Fire("OnClick");
    AtkObject* cal = gtk_widget_get_accessible(Form1->Calendar1.Widget());
    EXPECT_STREQ(atk_object_get_description(cal), "02.01.2027");
    const char* interval =
        atk_object_get_description(gtk_widget_get_accessible(Form1->Edit_Intervall.Widget()));
    EXPECT_EQ(std::string(interval).rfind("Startdatum 02.01.2027. alle N Tage", 0), 0u) << interval;
    // The list reads as its text: the placeholder from its start (screen readers read the line
    // at the caret), then the series.
    AtkObject* list = gtk_widget_get_accessible(Form1->Memo_Ergebnis.AccessibleWidget());
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(list)), 0);
    // The placeholder wraps on screen, and is read whole: its line is the text's own. (The
    // accessibility module has lines by these calls only.)
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkTextView* view = Form1->Memo_Ergebnis.View();
    GtkTextIter first;
    gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &first);
    ASSERT_TRUE(gtk_text_view_forward_display_line(view, &first)) << "it does not wrap";
    for (gint at : {0, 12, 19}) {
        SCOPED_TRACE(at);
        gint start = -1, end = -1;
        gchar* line = atk_text_get_text_at_offset(ATK_TEXT(list), at, ATK_TEXT_BOUNDARY_LINE_START,
                                                  &start, &end);
        EXPECT_STREQ(line, "noch nicht gestartet");
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 20);
        g_free(line);
    }
    gint ws = -1, we = -1;
    gchar* word =
        atk_text_get_text_at_offset(ATK_TEXT(list), 12, ATK_TEXT_BOUNDARY_WORD_START, &ws, &we);
    EXPECT_STREQ(word, "gestartet") << "words as before";
    g_free(word);
    G_GNUC_END_IGNORE_DEPRECATIONS
    Form1->Edit_Intervall.SetText("7");
    Form1->BitBtn_Start.Click();
    gchar* text = atk_text_get_text(ATK_TEXT(list), 0, 11);
    EXPECT_STREQ(text, "02.01.2027\n");
    g_free(text);
    // Line by line, before, at and after an offset, ending at the line feed or after it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const struct {
        gint offset;
        AtkTextBoundary boundary;
        gchar* (*read)(AtkText*, gint, AtkTextBoundary, gint*, gint*);
        const char* line;
    } lines[] = {
        {13, ATK_TEXT_BOUNDARY_LINE_START, atk_text_get_text_at_offset, "09.01.2027\n"},
        {13, ATK_TEXT_BOUNDARY_LINE_START, atk_text_get_text_before_offset, "02.01.2027\n"},
        {13, ATK_TEXT_BOUNDARY_LINE_START, atk_text_get_text_after_offset, "16.01.2027\n"},
        {0, ATK_TEXT_BOUNDARY_LINE_START, atk_text_get_text_before_offset, ""},
        {13, ATK_TEXT_BOUNDARY_LINE_END, atk_text_get_text_at_offset, "\n09.01.2027"},
        {3, ATK_TEXT_BOUNDARY_LINE_END, atk_text_get_text_at_offset, "02.01.2027"},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        gint start = -1, end = -1;
        gchar* line = l.read(ATK_TEXT(list), l.offset, l.boundary, &start, &end);
        EXPECT_STREQ(line, l.line);
        gchar* same = atk_text_get_text(ATK_TEXT(list), start, end);
        EXPECT_STREQ(same, l.line) << "its offsets";
        g_free(same);
        g_free(line);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    // A tick reads as showing only while it is.
    AtkObject* tick = gtk_widget_get_accessible(Form1->Image_ZW.Widget());
    const auto showing = [&] {
        AtkStateSet* s = atk_object_ref_state_set(tick);
        const bool on = atk_state_set_contains_state(s, ATK_STATE_SHOWING);
        g_object_unref(s);
        return on;
    };
    EXPECT_FALSE(showing());
    Form1->Button_ZW.Click();
    EXPECT_TRUE(pump_until(showing));
}

// The interval field, read as the window is first activated, names the start date from its
// creation on: the activation, which sets the start date, leaves its description unchanged (a
// change would be read out again at once).
TEST_F(Accessible, IntervalNamesTheStartDateBeforeTheWindowIsRead) {
    LocalClock = [] { return local_noon(2026, 3, 15); };
    RestartProgram(); // created at this clock
    AtkObject* interval = gtk_widget_get_accessible(Form1->Edit_Intervall.Widget());
    const std::string described = "Startdatum 15.03.2026. alle N Tage oder Wochen. Startdatum: "
                                  "Alt+D, dann Pfeiltasten und Eingabetaste";
    EXPECT_STREQ(atk_object_get_description(interval), described.c_str());
    int changes = 0;
    const gulong id = g_signal_connect(
        interval, "notify::accessible-description",
        G_CALLBACK(+[](AtkObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
        &changes);
    show_and_activate(*Form1);
    EXPECT_EQ(StartdatumText, "15.03.2026");
    EXPECT_EQ(changes, 0);
    EXPECT_STREQ(atk_object_get_description(interval), described.c_str());
    g_signal_handler_disconnect(interval, id);
}

// Each result is told to screen readers by a notification of the main window that becomes
// showing anew at every result, even the same one twice, and draws nothing.
TEST_F(Accessible, EachResultIsANotificationShownAnew) {
    LocalClock = [] { return local_noon(2026, 3, 15); };
    show_and_activate(*Form1);
    WorkingDir dir;
    struct Heard {
        std::vector<std::string> texts;
    } heard;
    AtkObject* note = nullptr;
    const auto find_note = [&] {
        std::vector<AtkObject*> todo{gtk_widget_get_accessible(GTK_WIDGET(Form1->Window()))};
        while (!todo.empty() && !note) {
            AtkObject* a = todo.back();
            todo.pop_back();
            if (atk_object_get_role(a) == ATK_ROLE_NOTIFICATION)
                note = a;
            for (gint i = 0; i < atk_object_get_n_accessible_children(a); ++i) {
                AtkObject* child = atk_object_ref_accessible_child(a, i);
                todo.push_back(child);
                g_object_unref(child);
            }
        }
        if (note)
            g_signal_connect(note, "state-change",
                             G_CALLBACK(+[](AtkObject* o, gchar* state, gboolean on, gpointer h) {
                                 if (on && std::string(state) == "showing")
                                     static_cast<Heard*>(h)->texts.push_back(name_of(o));
                             }),
                             &heard);
    };
    find_note();
    EXPECT_EQ(note, nullptr) << "a notification before any result";

    retype(*Form1, Form1->Edit_Intervall, "7");
    send_key(*Form1, GDK_s, GDK_MOD1_MASK);
    find_note();
    ASSERT_NE(note, nullptr);
    heard.texts = {name_of(note)}; // the first showing came before the signal was connected
    send_key(*Form1, GDK_s, GDK_MOD1_MASK); // the same result again
    Form1->Button_ZW.Click();
    Form1->Button_ZW.Click();
    ASSERT_TRUE(export_with([] { Form_Export->BitBtn_Ende.Click(); }));
    const std::string saved =
        "Gespeichert: " + std::filesystem::current_path().string() + "/export.ics";
    EXPECT_EQ(heard.texts, (std::vector<std::string>{"10 Termine, erster Sonntag, 15. März 2026",
                                                     "10 Termine, erster Sonntag, 15. März 2026",
                                                     "In die Zwischenablage kopiert",
                                                     "In die Zwischenablage kopiert", saved}));
    // Nothing to see: an image without a picture, in one pixel.
    GtkWidget* w = GTK_ACCESSIBLE(note)->widget;
    ASSERT_TRUE(GTK_IS_IMAGE(w));
    EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(w)), GTK_IMAGE_EMPTY);
    EXPECT_LE(w->allocation.width * w->allocation.height, 1);
    EXPECT_FALSE(gtk_widget_get_can_focus(w));
}

// "Starten" becoming available, or no longer, is told once at each change (the window's
// notification), not at every key typed into the interval.
TEST_F(Accessible, StartenAvailableIsToldAtEachChangeOnly) {
    show_and_activate(*Form1);
    Form1->Edit_Intervall.SetFocus();
    const auto notification = [] {
        std::vector<AtkObject*> todo{gtk_widget_get_accessible(GTK_WIDGET(Form1->Window()))};
        AtkObject* found = nullptr;
        while (!todo.empty() && !found) {
            AtkObject* a = todo.back();
            todo.pop_back();
            if (atk_object_get_role(a) == ATK_ROLE_NOTIFICATION)
                found = a;
            for (gint i = 0; i < atk_object_get_n_accessible_children(a); ++i) {
                AtkObject* child = atk_object_ref_accessible_child(a, i);
                todo.push_back(child);
                g_object_unref(child);
            }
        }
        return found;
    };
    type_text(*Form1, "x");
    EXPECT_EQ(notification(), nullptr) << "told while nothing changed";
    send_key(*Form1, GDK_BackSpace);
    type_text(*Form1, "1");
    AtkObject* note = notification();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(name_of(note), "Starten verfügbar: Alt+S");
    std::vector<std::string> heard;
    const gulong id = g_signal_connect(
        note, "state-change", G_CALLBACK(+[](AtkObject* o, gchar* state, gboolean on, gpointer h) {
            if (on && std::string(state) == "showing")
                static_cast<std::vector<std::string>*>(h)->push_back(name_of(o));
        }),
        &heard);
    type_text(*Form1, "42");
    send_key(*Form1, GDK_BackSpace);
    EXPECT_EQ(heard, std::vector<std::string>{});
    send_key(*Form1, GDK_BackSpace);
    send_key(*Form1, GDK_BackSpace);
    EXPECT_FALSE(Form1->BitBtn_Start.Enabled());
    type_text(*Form1, "0");
    send_key(*Form1, GDK_BackSpace);
    type_text(*Form1, "7");
    EXPECT_TRUE(Form1->BitBtn_Start.Enabled());
    EXPECT_EQ(heard,
              (std::vector<std::string>{"Starten nicht verfügbar", "Starten verfügbar: Alt+S"}));
    g_signal_handler_disconnect(note, id);
}

// Every change of the calendar's description, and (as "focus NAME") each control told as
// focused, in the order they come.
struct Heard {
    std::vector<std::string> said;
    std::vector<std::pair<gpointer, gulong>> ids;
    explicit Heard(AtkObject* calendar, const std::vector<AtkObject*>& focusable = {}) {
        ids.push_back({calendar, g_signal_connect(calendar, "notify::accessible-description",
                                                  G_CALLBACK(described), this)});
        for (AtkObject* o : focusable)
            ids.push_back({o, g_signal_connect(o, "state-change", G_CALLBACK(focus), this)});
    }
    ~Heard() {
        for (auto [o, id] : ids)
            g_signal_handler_disconnect(o, id);
    }
    static void described(AtkObject* o, GParamSpec*, gpointer h) {
        const char* d = atk_object_get_description(o);
        static_cast<Heard*>(h)->said.push_back(d ? d : "");
    }
    static void focus(AtkObject* o, gchar* state, gboolean on, gpointer h) {
        if (on && std::string(state) == "focused")
            static_cast<Heard*>(h)->said.push_back("focus " + name_of(o));
    }
};

// Each key in the calendar is heard at once: the calendar's description changes to the marked
// day, with a notice of the change from the first key on. Entered, it says the start date in
// words; Enter says the day taken, once. Left, it is the start date again, changed only after the
// new focus is told (a screen reader reads changes of the focused control only).
TEST_F(Accessible, CalendarKeysAreSpokenAsItsDescription) {
    LocalClock = [] { return local_noon(2026, 12, 17); };
    show_and_activate(*Form1);
    AtkObject* cal = gtk_widget_get_accessible(Form1->Calendar1.Widget());
    AtkObject* interval = gtk_widget_get_accessible(Form1->Edit_Intervall.Widget());
    Heard h(cal, {interval});
    std::vector<std::string>& heard = h.said;
    send_key(*Form1, GDK_d, GDK_MOD1_MASK);
    ASSERT_EQ(focused(*Form1), "Calendar1");
    EXPECT_EQ(heard, std::vector<std::string>{"Donnerstag, 17. Dezember 2026"});
    heard.clear();
    struct Key {
        guint keyval;
        GdkModifierType mods;
        const char* said;
    };
    constexpr auto none = GdkModifierType(0);
    const Key keys[] = {
        {GDK_Right, none, "Freitag, 18. Dezember 2026"},
        {GDK_Down, none, "Freitag, 25. Dezember 2026"},
        {GDK_Down, none, "Freitag, 1. Januar 2027"},
        {GDK_Left, none, "Donnerstag, 31. Dezember 2026"},
        {GDK_Up, none, "Donnerstag, 24. Dezember 2026"},
        {GDK_Right, GDK_CONTROL_MASK, "Sonntag, 24. Januar 2027"},
        {GDK_Down, GDK_CONTROL_MASK, "Montag, 24. Januar 2028"},
        {GDK_Up, GDK_CONTROL_MASK, "Sonntag, 24. Januar 2027"},
        {GDK_Left, GDK_CONTROL_MASK, "Donnerstag, 24. Dezember 2026"},
        {GDK_space, none, "Donnerstag, 24. Dezember 2026 markiert; Eingabetaste übernimmt"},
        // the same again is heard again
        {GDK_space, none, "Donnerstag, 24. Dezember 2026 markiert; Eingabetaste übernimmt"},
    };
    std::vector<std::string> expected;
    for (const Key& k : keys) {
        SCOPED_TRACE(k.said);
        send_key(*Form1, k.keyval, k.mods);
        expected.push_back(k.said);
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(StartdatumText, "17.12.2026");
    }
    // Enter takes the day, and says so once, in words (the start date's label changes with it).
    heard.clear();
    send_key(*Form1, GDK_Return);
    EXPECT_EQ(StartdatumText, "24.12.2026");
    EXPECT_EQ(heard,
              std::vector<std::string>{"Startdatum: Donnerstag, 24. Dezember 2026 übernommen"});
    send_key(*Form1, GDK_Right);
    EXPECT_EQ(heard.back(), "Freitag, 25. Dezember 2026");
    heard.clear();
    send_key(*Form1, GDK_Tab);
    ASSERT_EQ(focused(*Form1), "Edit_Intervall");
    EXPECT_EQ(heard, (std::vector<std::string>{"focus Intervall", "24.12.2026"}));
    EXPECT_STREQ(atk_object_get_description(cal), "24.12.2026");
    // Entered again, it says the start date, and leaving it says it only after the focus.
    heard.clear();
    send_key(*Form1, GDK_d, GDK_MOD1_MASK);
    send_key(*Form1, GDK_Tab);
    EXPECT_EQ(heard, (std::vector<std::string>{"Donnerstag, 24. Dezember 2026", "focus Intervall",
                                               "24.12.2026"}));
}

// Browsed away from the start date without taking a day, left and entered again: the calendar
// shows the start date's month, marks it and says it, and the next key goes on from it. A click
// into the calendar takes the day clicked, whatever the start date.
TEST_F(Accessible, CalendarEnteredAgainMarksTheStartDate) {
    LocalClock = [] { return local_noon(2026, 12, 17); };
    show_and_activate(*Form1);
    AtkObject* cal = gtk_widget_get_accessible(Form1->Calendar1.Widget());
    Heard h(cal);
    struct Key {
        guint keyval;
        GdkModifierType mods;
    };
    constexpr auto none = GdkModifierType(0);
    const std::vector<Key> browsing[] = {
        {{GDK_Right, GDK_CONTROL_MASK}},                         // the next month
        {{GDK_Down, none}, {GDK_Down, none}, {GDK_space, none}}, // two weeks on, marked on screen
        {{GDK_Up, GDK_CONTROL_MASK}, {GDK_Left, none}},          // a year and a day back
        {},                                                      // nothing
    };
    for (const std::vector<Key>& keys : browsing) {
        SCOPED_TRACE(keys.size());
        send_key(*Form1, GDK_d, GDK_MOD1_MASK);
        for (const Key& k : keys)
            send_key(*Form1, k.keyval, k.mods);
        send_key(*Form1, GDK_Tab);
        ASSERT_NE(focused(*Form1), "Calendar1");
        h.said.clear();
        send_key(*Form1, GDK_d, GDK_MOD1_MASK);
        ASSERT_EQ(focused(*Form1), "Calendar1");
        EXPECT_STREQ(atk_object_get_description(cal), "Donnerstag, 17. Dezember 2026");
        const ui::CalendarDate shown = Form1->Calendar1.Date();
        EXPECT_EQ(core::date_text(core::make_date(shown.year, shown.month, shown.day)),
                  "17.12.2026");
        send_key(*Form1, GDK_Right);
        EXPECT_EQ(h.said, (std::vector<std::string>{"Donnerstag, 17. Dezember 2026",
                                                    "Freitag, 18. Dezember 2026"}));
        send_key(*Form1, GDK_Tab);
        EXPECT_EQ(StartdatumText, "17.12.2026");
    }
    // Enter after the re-entry takes the day after the start date.
    send_key(*Form1, GDK_d, GDK_MOD1_MASK);
    send_key(*Form1, GDK_Right, GDK_CONTROL_MASK);
    send_key(*Form1, GDK_Tab);
    send_key(*Form1, GDK_d, GDK_MOD1_MASK);
    send_key(*Form1, GDK_Right);
    send_key(*Form1, GDK_Return);
    EXPECT_EQ(StartdatumText, "18.12.2026");
    // Browsed to the next month and left, a click lands on the month shown.
    send_key(*Form1, GDK_Right, GDK_CONTROL_MASK);
    send_key(*Form1, GDK_Tab);
    ASSERT_NE(focused(*Form1), "Calendar1");
    GtkWidget* w = Form1->Calendar1.Widget();
    GdkWindow* days = nullptr; // the lowest of the calendar's own windows
    int lowest = -1;
    GList* children = gdk_window_get_children(w->window);
    for (GList* l = children; l; l = l->next) {
        int x = 0, y = 0;
        gdk_window_get_position(GDK_WINDOW(l->data), &x, &y);
        if (y > lowest) {
            lowest = y;
            days = GDK_WINDOW(l->data);
        }
    }
    g_list_free(children);
    ASSERT_NE(days, nullptr);
    int x = 0, y = 0, dw = 0, dh = 0;
    gdk_window_get_position(days, &x, &y);
    gdk_drawable_get_size(days, &dw, &dh);
    pointer_to(w, x + dw / 2, y + dh / 2); // a day in the middle of the month
    pointer_button(true);
    pointer_button(false);
    ASSERT_TRUE(pump_until([] { return StartdatumText != "18.12.2026"; })) << StartdatumText;
    EXPECT_EQ(StartdatumText.substr(2), ".01.2027");
}

// The layer's part alone: a calendar that nothing describes is heard from its first move on,
// says what the program gives for each move, and leaves the date to the program.
TEST_F(Accessible, CalendarKeysOfABareCalendar) {
    ui::TForm form(
        *app,
        ui::parse_layout("[F]\nClass=TTest\nCaption=T\nClientWidth=200\n"
                         "ClientHeight=200\n[C]\nKind=TCalendar\nBounds=0,0,180,180\nTabOrder=0\n"
                         "Date=2026-01-31\n",
                         "test"),
        {});
    auto& cal = form.Find<ui::TCalendar>("C");
    std::vector<ui::CalendarMove> moves;
    ui::handle_calendar_keys(
        cal, {[&](ui::CalendarDate d, ui::CalendarMove m) {
                  moves.push_back(m);
                  return ui::CalendarDate{d.year, d.month + 1, 3};
              },
              [](ui::CalendarDate d) {
                  return "moved to " + std::to_string(d.day) + "." + std::to_string(d.month);
              },
              [](ui::CalendarDate d) { return "marked " + std::to_string(d.day); },
              {},   // no start date: the keys start from the day selected
              {}}); // nothing said of a day taken
    AtkObject* a = gtk_widget_get_accessible(cal.Widget());
    int notices = 0;
    g_signal_connect(
        a, "notify::accessible-description",
        G_CALLBACK(+[](AtkObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
        &notices);
    show_and_activate(form);
    gtk_widget_grab_focus(cal.Widget());
    // Entered, it says the day marked: the selected one, as no start date is given.
    EXPECT_STREQ(atk_object_get_description(a), "moved to 31.1");
    notices = 0;
    using M = ui::CalendarMove;
    const struct {
        guint keyval;
        GdkModifierType mods;
        M move;
    } keys[] = {
        {GDK_Right, GdkModifierType(0), M::DayOn}, {GDK_KP_Left, GdkModifierType(0), M::DayBack},
        {GDK_Down, GdkModifierType(0), M::WeekOn}, {GDK_Up, GdkModifierType(0), M::WeekBack},
        {GDK_Right, GDK_CONTROL_MASK, M::MonthOn}, {GDK_Left, GDK_CONTROL_MASK, M::MonthBack},
        {GDK_Down, GDK_CONTROL_MASK, M::YearOn},   {GDK_Up, GDK_CONTROL_MASK, M::YearBack}};
    std::vector<M> expected;
    for (const auto& k : keys) {
        send_key(form, k.keyval, k.mods);
        expected.push_back(k.move);
    }
    EXPECT_EQ(moves, expected);
    EXPECT_EQ(notices, 8); // the first move too
    EXPECT_STREQ(atk_object_get_description(a), "moved to 3.9");
    const ui::CalendarDate shown = cal.Date();
    EXPECT_EQ(shown.month, 9u) << "the month the program's move led to";
    send_key(form, GDK_space);
    EXPECT_STREQ(atk_object_get_description(a), "marked 3");
    EXPECT_EQ(cal.Date().day, 3u) << "Space selects the marked day on screen";
}

TEST_F(Accessible, ExportDialogReadsByName) {
    show_and_activate(*Form1);
    show_and_activate(*Form_Export);
    const std::string bez = "Bezeichnung des Termins (erforderlich)";
    const std::string besch = "ausführlichere Beschreibung (fakultativ)";
    const std::string kat = "Kategorie/Unterkalender (fakultativ)";
    check(*Form_Export,
          {
              {"Label1",
               ATK_ROLE_LABEL,
               "Bezeichnung des Termins (erforderlich):",
               "",
               {"label-for " + bez}},
              {"Edit_Bezeichnung",
               ATK_ROLE_TEXT,
               bez.c_str(),
               "",
               {"labelled-by Bezeichnung des Termins (erforderlich):"}},
              {"CheckBox_Nummer", ATK_ROLE_CHECK_BOX, "lfd. Nr. anhängen", "", {}},
              {"CheckBox_Letzer", ATK_ROLE_CHECK_BOX, "letzten Eintrag bennenen", "", {}},
              {"Label2",
               ATK_ROLE_LABEL,
               "ausführlichere Beschreibung (fakultativ):",
               "",
               {"label-for " + besch}},
              {"Memo_Beschreibung",
               ATK_ROLE_TEXT,
               besch.c_str(),
               "",
               {"labelled-by ausführlichere Beschreibung (fakultativ):"}},
              {"Label3",
               ATK_ROLE_LABEL,
               "Kategorie/Unterkalender (fakultativ):",
               "",
               {"label-for " + kat}},
              {"Edit_Kategorie",
               ATK_ROLE_TEXT,
               kat.c_str(),
               "",
               {"labelled-by Kategorie/Unterkalender (fakultativ):"}},
              {"Label4", ATK_ROLE_LABEL, "Name der ics-Exportdatei:", "", {"label-for export.ics"}},
              {"RadioButton_ohne",
               ATK_ROLE_RADIO_BUTTON,
               "export.ics",
               "",
               {"labelled-by Name der ics-Exportdatei:", "member-of exportDatum.ics"}},
              {"RadioButton_mit",
               ATK_ROLE_RADIO_BUTTON,
               "exportDatum.ics",
               "",
               {"member-of export.ics"}},
              {"BitBtn_Ende", ATK_ROLE_PUSH_BUTTON, "OK", "", {}},
          });
}

TEST_F(Accessible, ErrorDialogIsAnAlertNamedByItsTitle) {
    app->SetExceptionHook(nullptr);
    show_and_activate(*Form1);
    struct Seen {
        AtkRole role = ATK_ROLE_INVALID;
        std::string name;
        std::vector<std::string> texts;
    } seen;
    when_error_dialog([&](GtkWidget* w) {
        AtkObject* o = gtk_widget_get_accessible(w);
        seen.role = atk_object_get_role(o);
        seen.name = name_of(o);
        // The labels inside read the message.
        std::vector<AtkObject*> todo{o};
        while (!todo.empty()) {
            AtkObject* a = todo.back();
            todo.pop_back();
            if (atk_object_get_role(a) == ATK_ROLE_LABEL)
                seen.texts.push_back(name_of(a));
            for (gint i = 0; i < atk_object_get_n_accessible_children(a); ++i) {
                AtkObject* child = atk_object_ref_accessible_child(a, i);
                todo.push_back(child);
                g_object_unref(child);
            }
        }
    });
    app->Guard([] { throw std::runtime_error("Stream write error"); });
    EXPECT_EQ(seen.role, ATK_ROLE_ALERT) << atk_role_get_name(seen.role);
    EXPECT_EQ(seen.name, "turnolia");
    EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(),
                        ui::error_dialog_text("Stream write error")),
              seen.texts.end());
}

} // namespace
