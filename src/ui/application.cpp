// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/application.hpp"

#include "ui/accessible.hpp"
#include "ui/clipboard.hpp"
#include "ui/glib_ptr.hpp"
#include "ui/images.hpp"

#include <glib.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unistd.h>
#include <vector>

namespace ui {
namespace {

// GTK's own check and radio marks where a theme's images stay 96-dpi small, drawn around the
// indicator's box as large as the theme's image times the scale: a theme's image may be larger
// than its box (Adwaita's 16 px in 13), and GTK's mark in the scaled box alone would be
// smaller than that. The box, and with it every caption's place, stays as it is.
using PaintMark = decltype(GtkStyleClass::draw_check);
PaintMark gtk_draw_check = nullptr, gtk_draw_option = nullptr;
int mark_grow = 0; // pixels on each side of the box

void paint_grown(PaintMark paint, GtkStyle* style, GdkWindow* window, GtkStateType state,
                 GtkShadowType shadow, GdkRectangle* area, GtkWidget* widget, const gchar* detail,
                 gint x, gint y, gint width, gint height) {
    const int g = widget && GTK_IS_CHECK_BUTTON(widget) ? mark_grow : 0;
    paint(style, window, state, shadow, area, widget, detail, x - g, y - g, width + 2 * g,
          height + 2 * g);
}

extern "C" {
static void draw_check_grown(GtkStyle* style, GdkWindow* window, GtkStateType state,
                             GtkShadowType shadow, GdkRectangle* area, GtkWidget* widget,
                             const gchar* detail, gint x, gint y, gint width, gint height) {
    paint_grown(gtk_draw_check, style, window, state, shadow, area, widget, detail, x, y, width,
                height);
}
static void draw_option_grown(GtkStyle* style, GdkWindow* window, GtkStateType state,
                              GtkShadowType shadow, GdkRectangle* area, GtkWidget* widget,
                              const gchar* detail, gint x, gint y, gint width, gint height) {
    paint_grown(gtk_draw_option, style, window, state, shadow, area, widget, detail, x, y, width,
                height);
}
}

// From now on GTK's own marks (the default style's) are drawn grown by grow px on each side.
void grow_gtk_marks(int grow) {
    if (grow <= mark_grow)
        return;
    auto* gtk = static_cast<GtkStyleClass*>(g_type_class_ref(GTK_TYPE_STYLE));
    if (!gtk_draw_check) {
        gtk_draw_check = gtk->draw_check;
        gtk_draw_option = gtk->draw_option;
        gtk->draw_check = draw_check_grown;
        gtk->draw_option = draw_option_grown;
    }
    mark_grow = grow;
}

} // namespace

TApplication::TApplication(int& argc, char**& argv) {
    gtk_init(&argc, &argv);
    // The windows are laid out left to right at fixed places for German texts: a locale that
    // writes right to left (he_IL, ar_EG) would mirror only the parts GTK places itself (marks
    // right of their captions, list lines aligned right), so everything stays left to right.
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
}

TApplication::~TApplication() {
    DestroyForms();
}

void TApplication::Initialize(const std::string& icon_resource) {
    GtkSettings* settings = gtk_settings_get_default(); // the resolution is unknown before this
    const double res = gdk_screen_get_resolution(gdk_screen_get_default());
    // An X screen's resolution comes from its size in millimetres, e.g. 95.98 for 96.
    dpi_ = res > 0 ? static_cast<int>(std::lround(res)) : 96;
    scale_ = Scaling(scaled_ ? dpi_ / 96.0 : 1.0);
    if (!scale_.IsDesign())
        ScaleMetrics(settings);

    font_.Read(settings, res, scale_.Px(13));

    if (!icon_resource.empty()) {
        Pixbuf icon = load_pixbuf(icon_resource);
        gtk_window_set_default_icon(icon.get());
    }
}

void TApplication::ScaleMetrics(GtkSettings*) {
    // GTK's pixel metrics do not follow the resolution: scroll bars, check and radio marks and
    // focus lines would stay at their 96-dpi size. A theme may set one on a subclass
    // (GtkRadioButton::indicator-size, GtkScrollbar::slider-width), and GTK takes the most
    // derived class's value: so each is read from the effective style of a widget of every
    // kind the windows use, placed as the windows place theirs, and set for that class, scaled.
    static constexpr const char* kMetrics[] = {
        "focus-line-width", "focus-padding",     "slider-width",      "trough-border",
        "stepper-size",     "stepper-spacing",   "min-slider-length", "scrollbar-spacing",
        "indicator-size",   "indicator-spacing",
    };
    // Once per process: the rc styles stay parsed, and read again they would scale themselves.
    static bool parsed = false;
    if (parsed)
        return;
    parsed = true;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), gtk_text_view_new());
    for (GtkWidget* w : {gtk_button_new(), gtk_check_button_new(), gtk_radio_button_new(nullptr),
                         gtk_entry_new(), gtk_calendar_new(), scrolled})
        gtk_fixed_put(GTK_FIXED(fixed), w, 0, 0);
    std::vector<GtkWidget*> probes{window, fixed};
    GList* kids = gtk_container_get_children(GTK_CONTAINER(fixed));
    for (GList* l = kids; l; l = l->next)
        probes.push_back(GTK_WIDGET(l->data));
    g_list_free(kids);
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(scrolled);
    for (GtkWidget* w : {gtk_scrolled_window_get_vscrollbar(sw),
                         gtk_scrolled_window_get_hscrollbar(sw), gtk_bin_get_child(GTK_BIN(sw))})
        probes.push_back(w);
    std::string rc;
    std::set<GType> done;
    for (GtkWidget* w : probes) {
        const GType type = G_OBJECT_TYPE(w);
        if (!done.insert(type).second)
            continue;
        gtk_widget_ensure_style(w);
        const char* name = g_type_name(type);
        std::string props;
        if (const int image = GTK_IS_CHECK_BUTTON(w) ? MarksStaySmall(w) : 0) {
            // GTK's own marks, drawn in the theme's box times the scale (or around it, as large
            // as the theme's image times the scale) and in its colours; above the theme's
            // bindings, which may name the class's widgets more closely.
            gint size = 0;
            gtk_widget_style_get(w, "indicator-size", &size, nullptr);
            grow_gtk_marks(std::max(scale_.Px(image) - scale_.Px(size) + 1, 0) / 2);
            const std::string own = std::string("turnolia-marks-") + name;
            rc += "style \"" + own + "\" { engine \"\" { } }\nclass \"" + name +
                  "\" style : highest \"" + own + "\"\n";
        }
        for (const char* property : kMetrics) {
            GParamSpec* p = gtk_widget_class_find_style_property(GTK_WIDGET_GET_CLASS(w), property);
            if (!p || p->value_type != G_TYPE_INT)
                continue;
            gint value = 0;
            gtk_widget_style_get(w, property, &value, nullptr);
            props += std::string(" ") + name + "::" + property + " = " +
                     std::to_string(scale_.Px(value));
        }
        if (props.empty())
            continue;
        const std::string style = std::string("turnolia-scaled-") + name;
        rc += "style \"" + style + "\" {" + props + " }\nclass \"" + name + "\" style \"" + style +
              "\"\n";
    }
    gtk_widget_destroy(window);
    gtk_rc_parse_string(rc.c_str());
}

int TApplication::MarksStaySmall(GtkWidget* check) const {
    // Drawn by the theme at its own box and at the scaled one: an engine that draws a fixed
    // image (a pixbuf theme's 16 x 16 px marks) draws it the same size in both, and then GTK's
    // own drawing (in the theme's colours) shows these marks at the scale.
    gint size = 0;
    gtk_widget_style_get(check, "indicator-size", &size, nullptr);
    const bool radio = GTK_IS_RADIO_BUTTON(check);
    const auto mark = [&](int box) {
        return painted_ink(box + 4, box + 4, check->style->bg[GTK_STATE_NORMAL],
                           [&](GdkDrawable* d) {
                               // The widget's style, attached to the picture's screen and depth.
                               GtkStyle* style =
                                   gtk_style_attach(GTK_STYLE(g_object_ref(check->style)), d);
                               (radio ? gtk_paint_option : gtk_paint_check)(
                                   style, d, GTK_STATE_ACTIVE, GTK_SHADOW_IN, nullptr, check,
                                   radio ? "radiobutton" : "checkbutton", 2, 2, box, box);
                               gtk_style_detach(style);
                               g_object_unref(style);
                           })
            .width;
    };
    constexpr double kScaledEnough = 0.85; // of the scale: rounding and a line's width
    const int at96 = mark(size), scaled = mark(scale_.Px(size));
    return size > 0 && at96 > 0 && scaled < at96 * scale_.Factor() * kScaledEnough ? at96 : 0;
}

void TApplication::CreatePendingForms() {
    if (pending_source_) {
        g_source_remove(pending_source_);
        pending_source_ = 0;
    }
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& build : pending)
        build();
}

void TApplication::MainFormIsUp() {
    if (pending_.empty() || pending_source_)
        return;
    pending_source_ = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer self) -> gboolean {
            auto* app = static_cast<TApplication*>(self);
            app->pending_source_ = 0;
            app->Guard([app] { app->CreatePendingForms(); });
            return FALSE;
        },
        this, nullptr);
}

void TApplication::Run() {
    if (TForm* main = MainForm())
        main->Show();
    // Termination is looked at between two events: a handler that asks for it runs to its end.
    while (!terminated_)
        gtk_main_iteration();
}

void TApplication::Guard(const std::function<void()>& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown error");
    }
}

std::string error_dialog_text(const std::string& message) {
    std::string text = message;
    if (text.empty() || text.back() != '.')
        text += '.';
    return text +
           "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.";
}

void TApplication::ShowException(const std::string& message) {
    if (hook_) {
        hook_(message);
        return;
    }
    enum { kAbort = 1 };
    GtkWindow* parent = nullptr;
    for (auto& f : forms_)
        if (gtk_widget_get_visible(GTK_WIDGET(f->Window())))
            parent = f->Window();
    GtkWidget* dlg =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                               error_dialog_text(message).c_str());
    gtk_widget_set_name(dlg, "ErrorDialog");
    const std::string title = g_get_prgname() ? g_get_prgname() : "turnolia";
    gtk_window_set_title(GTK_WINDOW(dlg), title.c_str());
    // Read by its title, as it is seen, rather than by the kind of message.
    set_accessible_name(dlg, title);
    gtk_dialog_add_button(GTK_DIALOG(dlg), "OK", GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dlg), "Abort", kAbort);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
    const gint r = gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
    if (r == kAbort) {
        std::fflush(nullptr);
        _exit(0);
    }
}

void TApplication::DestroyForms() {
    if (pending_source_) {
        g_source_remove(pending_source_);
        pending_source_ = 0;
    }
    pending_.clear();
    if (!forms_.empty())
        Clipboard().Store();
    // Later windows first: the main window goes last.
    while (!forms_.empty())
        forms_.pop_back();
}

} // namespace ui
