// SPDX-License-Identifier: GPL-3.0-or-later
// The window layer's own rules: a window comes from a layout or not at all, names bind or fail
// loudly, and the default error dialog says what it must.
#include "harness.hpp"

#include "ui/layout.hpp"

#include <algorithm>

using namespace harness;

namespace {

// Builds throwaway windows from layout text given inline instead of from the program's own layout
// resources.
class Layer : public ProgramTest {
  protected:
    // Puts a fixed window section [F] of class TTest with a 100 x 50 client area before the given
    // control sections; the expected messages below begin with "layout test:", naming the second
    // argument.
    ui::Layout layout(const std::string& controls) {
        return ui::parse_layout(
            "[F]\nClass=TTest\nCaption=T\nClientWidth=100\nClientHeight=50\n" + controls, "test");
    }
    // Each handler does nothing: only its name matters, for binding each control's event to it or
    // finding it unused.
    static ui::HandlerTable handlers(std::vector<std::string> names) {
        ui::HandlerTable t;
        for (auto& n : names)
            t.emplace_back(n, [](ui::TObject*) {});
        return t;
    }
    // The message of what `make` throws, or "" when it throws nothing.
    template <class F> static std::string thrown(F make) {
        // Only std::exception is caught here; anything else thrown escapes and fails the test.
        try {
            make();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Layer, AWindowComesFromItsLayoutOrNotAtAll) {
    // A window class with no layout resource throws while the window is being constructed.
    EXPECT_EQ(thrown([&] { ui::TForm f(*app, "TNoSuchForm", {}); }),
              "no layout resource for window class TNoSuchForm");

    const std::string button = "[B]\nKind=TButton\nBounds=1,1,20,10\nOnClick=BClick\n";
    struct Case {
        std::string controls;
        std::vector<std::string> handlers;
        std::string message;
    };
    // Each case gives the control sections, the handler names offered, and the expected message,
    // where "" means construction succeeds.
    const std::vector<Case> cases{
        {button, {}, "TTest: B.OnClick names the unknown handler BClick"},
        {button, {"BClick", "Spare"}, "TTest: handler Spare is bound to no control"},
        {"[F2]\nKind=TEdit\nBounds=1,1,20,10\nOnChange=F2Change\nOnExit=F2Exit\n",
         {"F2Change", "F2Exit"},
         ""},
        // A label says what a control is that exists and takes the focus.
        {"[L]\nKind=TLabel\nBounds=1,1,20,10\nFocusControl=Nope\n",
         {},
         "layout test: L.FocusControl: no control Nope"},
        {"[I]\nKind=TImage\nBounds=1,1,20,10\nPicture=/turnolia/images/tick.xpm\n"
         "[L]\nKind=TLabel\nBounds=1,1,20,10\nFocusControl=I\n",
         {},
         "layout test: L.FocusControl: I takes no keyboard focus"},
        {"[E]\nKind=TEdit\nBounds=1,1,20,10\n[L]\nKind=TLabel\nBounds=1,1,20,10\nFocusControl=E\n",
         {},
         "layout test: L.FocusControl: E takes no keyboard focus"}, // no tab order
        {"[E]\nKind=TEdit\nBounds=1,1,20,10\nTabOrder=0\n"
         "[L]\nKind=TLabel\nBounds=1,1,20,10\nFocusControl=E\nDescriptionFor=X\n",
         {},
         "layout test: L.DescriptionFor: no control X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controls);
        // The window lives only inside the lambda, so each case's window is destroyed before the
        // next one is built.
        EXPECT_EQ(thrown([&] { ui::TForm f(*app, layout(c.controls), handlers(c.handlers)); }),
                  c.message);
    }
    ui::TForm ok(*app, layout(button), handlers({"BClick"}));
    // A name that exists but has another kind also throws; only the missing name's message is
    // fixed.
    EXPECT_NE(thrown([&] { ok.Find<ui::TEdit>("B"); }), ""); // there, but of another kind
    EXPECT_EQ(thrown([&] { ok.Find<ui::TButton>("C"); }), "window F has no control C");
}

TEST_F(Layer, DefaultErrorDialogShowsTheMessageWithOkAndAbort) {
    // With no exception hook set, Guard shows the default error dialog instead of passing the
    // message on.
    app->SetExceptionHook(nullptr);
    show_and_activate(*Form1);
    struct Seen {
        std::string title, text;
        std::vector<std::string> buttons;
    } seen;
    // The look callback is registered before Guard runs; the dialog is then answered with OK, so
    // Guard returns.
    when_error_dialog([&](GtkWidget* w) {
        seen.title = gtk_window_get_title(GTK_WINDOW(w));
        gchar* t = nullptr;
        g_object_get(w, "text", &t, nullptr);
        seen.text = t ? t : "";
        g_free(t);
        GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(w));
        GList* kids = gtk_container_get_children(GTK_CONTAINER(area));
        for (GList* k = kids; k; k = k->next)
            seen.buttons.push_back(gtk_button_get_label(GTK_BUTTON(k->data)));
        g_list_free(kids);
    });
    // Thrown from a handler, caught where GTK called in.
    app->Guard(
        [] { throw std::runtime_error("Unable to create file \"export.ics\": Is a directory"); });
    EXPECT_EQ(seen.title, "turnolia");
    EXPECT_EQ(seen.text,
              "Unable to create file \"export.ics\": Is a directory.\n\n"
              "Press OK to ignore and risk data corruption.\nPress Abort to kill the program.");
    // Sorted because only which buttons exist is checked, not their order.
    std::sort(seen.buttons.begin(), seen.buttons.end());
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Abort", "OK"}));
    // Answering OK leaves the application running.
    EXPECT_FALSE(app->Terminated());
}

} // namespace
