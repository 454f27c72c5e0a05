// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls.hpp"

#include "ui/accessible.hpp"
#include "ui/application.hpp"
#include "ui/calendar_arrows.hpp"
#include "ui/fit.hpp"
#include "ui/form.hpp"
#include "ui/glib_ptr.hpp"
#include "ui/images.hpp"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {
namespace {

GtkRequisition natural_size(GtkWidget* w) {
    // The class's own request, without the fixed size the layout gives the widget.
    GtkRequisition r{0, 0};
    GTK_WIDGET_GET_CLASS(w)->size_request(w, &r);
    return r;
}

// The part of a control's width around its text that stays the same at every scale: a push
// button's frame, the padding GTK keeps inside it, and its inner and default borders.
int unscaled_frame(GtkWidget* w) {
    if (!GTK_IS_BUTTON(w) || GTK_IS_CHECK_BUTTON(w))
        return 0;
    constexpr int kChildSpacing = 1; // GTK's, on each side of a button's child
    GtkBorder* inner = nullptr;
    GtkBorder* outer = nullptr;
    gtk_widget_style_get(w, "inner-border", &inner, "default-border", &outer, nullptr);
    int fixed = 2 * (w->style->xthickness + kChildSpacing);
    if (inner)
        fixed += inner->left + inner->right;
    else
        fixed += 2; // GTK's default inner border
    if (outer && gtk_widget_get_can_default(w))
        fixed += outer->left + outer->right;
    gtk_border_free(inner);
    gtk_border_free(outer);
    return fixed;
}

} // namespace

struct CalendarSignals {
    static void realize(gpointer c) { static_cast<TCalendar*>(c)->OnRealize(); }
    static gboolean expose(gpointer c, GdkEventExpose* ev) {
        return static_cast<TCalendar*>(c)->OnExpose(ev);
    }
};

extern "C" {
static void on_clicked(GtkButton*, gpointer data) {
    auto* b = static_cast<TButton*>(data);
    b->Fire("OnClick");
    if (b->ModalResult() != mrNone)
        b->Owner().SetModalResult(b->ModalResult());
}
static void on_toggled(GtkToggleButton*, gpointer data) {
    static_cast<TControl*>(data)->Fire("OnClick");
}
static void on_radio_toggled(GtkToggleButton* b, gpointer data) {
    // A radio button's click is its becoming selected; deselection raises none.
    if (gtk_toggle_button_get_active(b))
        static_cast<TControl*>(data)->Fire("OnClick");
}
static void on_changed(GtkEditable*, gpointer data) {
    static_cast<TControl*>(data)->Fire("OnChange");
}
static void on_buffer_changed(GtkTextBuffer*, gpointer data) {
    static_cast<TControl*>(data)->Fire("OnChange");
}
static gboolean on_calendar_press(GtkWidget*, GdkEventButton* ev, gpointer data) {
    if (ev->button == 1 && ev->type == GDK_BUTTON_PRESS)
        static_cast<TCalendar*>(data)->Pressed();
    return FALSE;
}
static gboolean on_calendar_release(GtkWidget* w, GdkEventButton* ev, gpointer data) {
    if (ev->button != 1 || !w->window)
        return FALSE;
    gint ox = 0, oy = 0;
    gdk_window_get_origin(w->window, &ox, &oy);
    const double x = ev->x_root - ox, y = ev->y_root - oy;
    static_cast<TCalendar*>(data)->Released(x >= 0 && y >= 0 && x < w->allocation.width &&
                                            y < w->allocation.height);
    return FALSE;
}
static gboolean on_calendar_key(GtkWidget* w, GdkEventKey* ev, gpointer data) {
    // Enter takes the day the keyboard went to as a click on it does: the calendar selects its
    // focus cell first, as it does at Space, then the click event follows. Other keys stay its own.
    const bool enter =
        ev->keyval == GDK_Return || ev->keyval == GDK_KP_Enter || ev->keyval == GDK_ISO_Enter;
    if (!enter || (ev->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)))
        return FALSE;
    GdkEventKey space = *ev;
    space.keyval = GDK_space;
    GTK_WIDGET_CLASS(G_OBJECT_GET_CLASS(w))->key_press_event(w, &space);
    static_cast<TCalendar*>(data)->Fire("OnClick");
    return TRUE;
}
static gboolean on_calendar_focus_in(GtkWidget* w, GdkEventFocus*, gpointer) {
    // The keyboard starts from the selected day. GtkCalendar's own focus cell starts nowhere,
    // and its first arrow key goes to the grid's first cell, whatever the date.
    constexpr int this_month = 1; // GtkCalendar's mark of a cell of the month shown
    GtkCalendar* cal = GTK_CALENDAR(w);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 7; ++col)
            if (cal->day_month[row][col] == this_month && cal->day[row][col] == cal->selected_day) {
                cal->focus_row = row;
                cal->focus_col = col;
            }
    return FALSE;
}
static void on_calendar_realize(GtkWidget*, gpointer data) {
    CalendarSignals::realize(data);
}
static gboolean on_calendar_expose(GtkWidget*, GdkEventExpose* ev, gpointer data) {
    return CalendarSignals::expose(data, ev);
}
}

void TCalendar::OnRealize() {
    // GtkCalendar draws into windows of its own (heading, day names, days, arrows), and not
    // all of them take button events: a click on them would pass the calendar by.
    std::vector<GdkWindow*> todo{widget_->window};
    while (!todo.empty()) {
        GdkWindow* win = todo.back();
        todo.pop_back();
        gdk_window_set_events(win, static_cast<GdkEventMask>(gdk_window_get_events(win) |
                                                             GDK_BUTTON_PRESS_MASK |
                                                             GDK_BUTTON_RELEASE_MASK));
        GList* children = gdk_window_get_children(win);
        for (GList* l = children; l; l = l->next)
            todo.push_back(GDK_WINDOW(l->data));
        g_list_free(children);
    }
    if (arrows_scaled_)
        arrows_scaled_ = calendar_arrows::check_realized(GTK_CALENDAR(widget_));
}

bool TCalendar::OnExpose(GdkEventExpose* ev) {
    if (arrows_scaled_)
        calendar_arrows::draw(GTK_CALENDAR(widget_), ev, Scaled(calendar_arrows::kBox));
    return false;
}

std::string mnemonic_text(std::string_view caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        char c = caption[i];
        if (c == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += '_';
            }
        } else if (c == '_') {
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

// ---- TControl

TControl::TControl(TForm& owner, const ControlRow& row) : owner_(owner), row_(row) {}

void TControl::Init(GtkWidget* outer, GtkWidget* focus, GtkWidget* font_target) {
    widget_ = outer;
    focus_ = focus;
    font_target_ = font_target;
    gtk_widget_set_name(widget_, row_.name.c_str());
    if (focus_ && focus_ != widget_)
        gtk_widget_set_name(focus_, row_.name.c_str());
    if (focus_ && !row_.tab_order)
        gtk_widget_set_can_focus(focus_, FALSE);
}

int TControl::Scaled(int v) const {
    return owner_.Scaled(v);
}

bool TControl::Contains(GtkWidget* w) const {
    for (; w; w = gtk_widget_get_parent(w))
        if (w == widget_)
            return true;
    return false;
}

bool TControl::Enabled() const {
    return gtk_widget_is_sensitive(widget_);
}
void TControl::SetEnabled(bool on) {
    gtk_widget_set_sensitive(widget_, on);
}
bool TControl::Visible() const {
    return gtk_widget_get_visible(widget_);
}
void TControl::SetVisible(bool on) {
    on ? gtk_widget_show(widget_) : gtk_widget_hide(widget_);
}
void TControl::SetFocus() {
    if (focus_)
        gtk_widget_grab_focus(focus_);
}

void TControl::Fire(const std::string& event) {
    auto it = handlers_.find(event);
    if (it == handlers_.end())
        return;
    TApplication& app = owner_.Application();
    // A handler may use any window: one still waiting to be built is built first.
    app.CreatePendingForms();
    Handler& h = it->second;
    app.Guard([&] { h(this); });
}

void TControl::UseFont(int px) {
    TApplication& app = owner_.Application();
    GOwned<PangoFontDescription, pango_font_description_free> fd(pango_font_description_new());
    pango_font_description_set_family(fd.get(), app.Font().Family().c_str());
    pango_font_description_set_weight(fd.get(),
                                      row_.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(fd.get(), px * PANGO_SCALE);
    gtk_widget_modify_font(font_target_, fd.get());
    font_px_in_use_ = px;
}

double TControl::OverflowAt(int px) {
    UseFont(px);
    // Styles take effect once resolved: the text's, and the control's own (a scaled check
    // mark, say), which its size depends on too.
    gtk_widget_ensure_style(font_target_);
    gtk_widget_ensure_style(widget_);
    return Overflow();
}

int TControl::DesignedFontPx() const {
    return row_.font.window_default ? owner_.Application().Font().Px()
                                    : Scaled(row_.font.height_px);
}

int TControl::DesignedFontPx96() const {
    return row_.font.window_default ? owner_.Application().Font().Px96() : row_.font.height_px;
}

int TControl::Room() const {
    return std::max(Scaled(room96_ > 0 ? room96_ : row_.width), 1);
}

fit::Member TControl::FitMember() {
    fit::Member m;
    m.room = std::max(room96_ > 0 ? room96_ : row_.width, 1);
    if (!font_target_ || !GTK_IS_LABEL(font_target_))
        return m;
    gtk_widget_ensure_style(font_target_);
    gtk_widget_ensure_style(widget_);
    // The frame does not change with the text's height: whatever font the text has now. Most
    // of it is GTK's metrics, scaled with the screen; a button's border and padding are not.
    const int frame = natural_size(widget_).width - natural_size(font_target_).width;
    const int fixed = unscaled_frame(widget_);
    m.frame = fixed + std::max(frame - fixed, 0) / owner_.Scale();
    m.text = owner_.Application().Font().MeasureText(GTK_LABEL(font_target_), row_.font.bold);
    text_ = m.text;
    return m;
}

bool TControl::FitsAt(int px) {
    if (OverflowAt(px) > 1)
        return false;
    // At whole scales only: at the others the rounded height already makes a text up to half
    // a pixel per pixel of height wider or narrower than in proportion.
    const double scale = owner_.Scale();
    if (scale == 1.0 || scale != std::floor(scale) || !before_control_ || !fitted_px96_ ||
        font_target_ != widget_)
        return true;
    constexpr int kSlack = 2; // pixels
    return natural_size(font_target_).width <=
           fit::text_width(text_, fitted_px96_) * px / fitted_px96_ + kSlack;
}

int TControl::OwnFit() {
    if (!Shrinks())
        return DesignedFontPx();
    fitted_px96_ = fit::largest_fitting(DesignedFontPx96(), std::vector<fit::Member>{FitMember()});
    return fit::at_scale(fitted_px96_, owner_.Scale(), [this](int px) { return FitsAt(px); });
}

void TControl::SetFontPx(int px) {
    if (!font_target_)
        return;
    if (font_px_in_use_ != px)
        UseFont(px);
    FontChanged(); // the height shown, not one measured on the way
}

void TControl::ApplyFont() {
    if (!font_target_)
        return;
    if (!row_.fit_group.empty())
        owner_.FitGroup(row_.fit_group);
    else
        SetFontPx(OwnFit());
}

double TControl::Overflow() const {
    return static_cast<double>(natural_size(widget_).width) / Room();
}

// ---- TCalendar

TCalendar::TCalendar(TForm& owner, const ControlRow& row) : TControl(owner, row) {
    // The heading sets the calendar's width; without the inner border a larger font fits.
    static const bool compact = [] {
        gtk_rc_parse_string("style \"turnolia-calendar\" { GtkCalendar::inner-border = 0 }\n"
                            "class \"GtkCalendar\" style \"turnolia-calendar\"\n");
        return true;
    }();
    (void)compact;
    GtkWidget* cal = gtk_calendar_new();
    gtk_calendar_set_display_options(GTK_CALENDAR(cal),
                                     static_cast<GtkCalendarDisplayOptions>(
                                         GTK_CALENDAR_SHOW_HEADING | GTK_CALENDAR_SHOW_DAY_NAMES));
    Init(cal, cal, cal);
    if (row.date)
        SetDate(*row.date);
    gtk_widget_add_events(cal, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    if (owner.Scale() != 1.0) {
        arrows_scaled_ = calendar_arrows::widen(GTK_CALENDAR(cal), Scaled(calendar_arrows::kWidth));
        g_signal_connect_after(cal, "expose-event", G_CALLBACK(on_calendar_expose), this);
    }
    g_signal_connect_after(cal, "realize", G_CALLBACK(on_calendar_realize), this);
    g_signal_connect(cal, "button-press-event", G_CALLBACK(on_calendar_press), this);
    g_signal_connect(cal, "button-release-event", G_CALLBACK(on_calendar_release), this);
    g_signal_connect(cal, "key-press-event", G_CALLBACK(on_calendar_key), this);
    g_signal_connect(cal, "focus-in-event", G_CALLBACK(on_calendar_focus_in), nullptr);
}

void TCalendar::Released(bool inside) {
    // A click is the left button pressed and released inside the calendar, wherever in it; by
    // the release the calendar has settled its selection, also after a month or year arrow.
    const bool click = pressed_ && inside;
    pressed_ = false;
    if (click)
        Fire("OnClick");
}

double TCalendar::Overflow() const {
    // Both ways: the heading sets the width, the six week rows the height. The month shown
    // does not matter: GtkCalendar sizes its heading for the longest month name and any year.
    const GtkRequisition r = natural_size(widget_);
    return std::max(static_cast<double>(r.width) / std::max(Scaled(row_.width), 1),
                    static_cast<double>(r.height) / std::max(Scaled(row_.height), 1));
}

int TCalendar::DesignedSpacing() const {
    // The theme's separations at the screen's scale, as long as none of the program's is set.
    if (designed_spacing_ < 0) {
        gint h = 0, v = 0;
        gtk_widget_ensure_style(widget_);
        gtk_widget_style_get(widget_, "horizontal-separation", &h, "vertical-separation", &v,
                             nullptr);
        designed_spacing_ = Scaled(std::max(h, v));
    }
    return designed_spacing_;
}

GtkRequisition TCalendar::NaturalSize() const {
    gtk_widget_ensure_style(widget_);
    return natural_size(widget_);
}

void TCalendar::SetSpacing(int horizontal, int vertical) {
    if (horizontal == spacing_h_ && vertical == spacing_v_)
        return;
    DesignedSpacing(); // the theme's, read before the first change
    spacing_h_ = horizontal;
    spacing_v_ = vertical;
    // Style properties come only from rc styles: one bound to this calendar's path.
    gchar* raw_path = nullptr;
    gtk_widget_path(widget_, nullptr, &raw_path, nullptr);
    const GCharPtr path(raw_path);
    const std::string h = std::to_string(horizontal), v = std::to_string(vertical);
    const std::string style = "turnolia-calendar-" + h + "-" + v;
    const std::string rc = "style \"" + style + "\" { GtkCalendar::horizontal-separation = " + h +
                           " GtkCalendar::vertical-separation = " + v +
                           " GtkCalendar::inner-border = 0 }\nwidget \"" + path.get() +
                           "\" style \"" + style + "\"\n";
    gtk_rc_parse_string(rc.c_str());
    gtk_widget_reset_rc_styles(widget_);
}

int TCalendar::LargestFittingText() {
    // Each height measured is a font loaded: the first measurement is at the desktop's default
    // font, which the windows load anyway, and the overflow grows almost linearly with the
    // height, so a line through two measurements tells whether one pixel more could fit; only
    // then is it measured.
    const int designed = DesignedFontPx();
    gtk_widget_ensure_style(widget_);
    const PangoFontDescription* fd = widget_->style->font_desc;
    double at = pango_font_description_get_size(fd) / static_cast<double>(PANGO_SCALE);
    if (!pango_font_description_get_size_is_absolute(fd))
        at *= owner_.Application().Dpi() / 72.0;
    const double first = Overflow();
    if (first <= 1 && at >= designed)
        return designed;
    constexpr double kMargin = 1.03; // how far a measurement strays from the line
    int px = std::clamp(static_cast<int>(at / first), 1, designed);
    double here = OverflowAt(px);
    while (here > 1 && px > 1)
        here = OverflowAt(--px);
    const double slope = (first - here) / std::max(at - px, 1e-6);
    while (px < designed && here + slope <= kMargin) {
        const double above = OverflowAt(px + 1);
        if (above > 1)
            break;
        ++px;
        here = above;
    }
    return px;
}

int TCalendar::OwnFit() {
    // The text first: the largest that fits with the columns and rows at their tightest. Then
    // each spacing on its own, as loose as the box allows that text: the columns up to the
    // theme's, the rows until no band is left below the last one (GTK leaves a taller box's
    // height there, unused).
    SetSpacing(0, 0);
    // Its size has parts of GTK's own that do not scale: measured on this screen, and what it
    // shows taken as that many 96-dpi pixels times the scale.
    const int px = LargestFittingText();
    fitted_px96_ = std::max(1, static_cast<int>(std::lround(px / owner_.Scale())));
    UseFont(px);
    const GtkRequisition tight = NaturalSize();
    SetSpacing(1, 1);
    const GtkRequisition one = NaturalSize();
    const int room_w = Scaled(row_.width), room_h = Scaled(row_.height);
    // Each step of a spacing widens (or heightens) the calendar by a whole number of pixels.
    const auto loosest = [](int at0, int at1, int room, int free) {
        return at1 > at0 ? std::max(0, (room - at0) / (at1 - at0)) : free;
    };
    int h = std::min(loosest(tight.width, one.width, room_w, DesignedSpacing()), DesignedSpacing());
    int v = loosest(tight.height, one.height, room_h, DesignedSpacing());
    SetSpacing(h, v);
    for (GtkRequisition r = NaturalSize();
         (r.width > room_w && h > 0) || (r.height > room_h && v > 0); r = NaturalSize())
        SetSpacing(r.width > room_w && h > 0 ? h - 1 : h, r.height > room_h && v > 0 ? v - 1 : v),
            h = spacing_h_, v = spacing_v_;
    return px;
}

CalendarDate TCalendar::Date() const {
    guint y = 0, m = 0, d = 0;
    gtk_calendar_get_date(GTK_CALENDAR(widget_), &y, &m, &d);
    return {static_cast<int>(y), m + 1, d};
}

void TCalendar::SetDate(CalendarDate d) {
    GtkCalendar* cal = GTK_CALENDAR(widget_);
    gtk_calendar_select_day(cal, 1); // a day that every month has, while the month changes
    gtk_calendar_select_month(cal, d.month - 1, static_cast<guint>(d.year));
    gtk_calendar_select_day(cal, d.day);
}

// ---- TEdit

TEdit::TEdit(TForm& owner, const ControlRow& row) : TControl(owner, row) {
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(e), row.caption.c_str());
    // The layout's fixed height is less than GTK asks for; keep the text inside the frame.
    GtkBorder inner{2, 2, 0, 0};
    gtk_entry_set_inner_border(GTK_ENTRY(e), &inner);
    Init(e, e, e);
    g_signal_connect(e, "changed", G_CALLBACK(on_changed), this);
}

std::string TEdit::Text() const {
    return gtk_entry_get_text(GTK_ENTRY(widget_));
}
void TEdit::SetText(const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(widget_), text.c_str());
}

// ---- TMemo

TMemo::TMemo(TForm& owner, const ControlRow& row) : TControl(owner, row) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_NEVER,
                                   row.scroll_bars == ScrollBars::Vertical ? GTK_POLICY_AUTOMATIC
                                                                           : GTK_POLICY_NEVER);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    GtkWidget* tv = gtk_text_view_new();
    GtkTextView* view = GTK_TEXT_VIEW(tv);
    gtk_text_view_set_editable(view, !row.read_only);
    gtk_text_view_set_accepts_tab(view, row.want_tabs);
    // Long lines wrap on screen only: the text keeps its own line breaks.
    gtk_text_view_set_wrap_mode(view, row.word_wrap ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
    gtk_text_view_set_left_margin(view, 2);
    gtk_container_add(GTK_CONTAINER(sw), tv);
    gtk_widget_show(tv);
    Init(sw, tv, tv);
    SetText(row.caption);
    CaretToStart(); // a screen reader reads a placeholder from where the caret stands
    g_signal_connect(gtk_text_view_get_buffer(view), "changed", G_CALLBACK(on_buffer_changed),
                     this);
}

std::string single_line_feeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string TMemo::Text() const {
    GtkTextBuffer* b = gtk_text_view_get_buffer(View());
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    const GCharPtr text(gtk_text_buffer_get_text(b, &s, &e, FALSE));
    return single_line_feeds(text.get());
}

void TMemo::SetText(const std::string& text) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(View()), text.data(),
                             static_cast<gint>(text.size()));
}

void TMemo::CaretToStart() {
    GtkTextBuffer* b = gtk_text_view_get_buffer(View());
    GtkTextIter s;
    gtk_text_buffer_get_start_iter(b, &s);
    gtk_text_buffer_place_cursor(b, &s);
    gtk_text_view_scroll_to_mark(View(), gtk_text_buffer_get_insert(b), 0.0, TRUE, 0.0, 0.0);
}

void TMemo::SelectAll() {
    GtkTextBuffer* b = gtk_text_view_get_buffer(View());
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    gtk_text_buffer_select_range(b, &s, &e); // insert at the start, selection bound at the end
    gtk_text_view_scroll_to_mark(View(), gtk_text_buffer_get_insert(b), 0.0, TRUE, 0.0, 0.0);
}

// ---- captions

void TCaptioned::SetCaption(const std::string& caption) {
    caption_ = caption;
    // The label is kept (not replaced), so its font stays; the fit is measured anew.
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label_), mnemonic_text(caption).c_str());
    if (owner_.TextsFitted()) {
        ApplyFont();
        owner_.AlignBaselinesLater();
    }
    if (describes_)
        set_accessible_description(describes_->AccessibleWidget(), caption);
}

void TLabel::LabelFor(TControl& control) {
    // "Label for" and "labelled by", without changing the label's text or its drawing.
    relate(label_, ATK_RELATION_LABEL_FOR, control.AccessibleWidget(), ATK_RELATION_LABELLED_BY);
    if (dynamic_cast<TCaptioned*>(&control))
        return; // a button keeps its caption as its name, and its caption as its mnemonic label
    // Focus and accessibility as GTK ties a label to its control.
    gtk_label_set_mnemonic_widget(GTK_LABEL(label_), control.FocusWidget());
    // Named by the label's text, without the colon that ends it on screen.
    if (control.Row().accessible_name.empty()) {
        std::string name = caption_;
        if (!name.empty() && name.back() == ':')
            name.pop_back();
        set_accessible_name(control.AccessibleWidget(), name);
    }
}

void TLabel::DescriptionFor(TControl& control) {
    describes_ = &control;
    relate(label_, ATK_RELATION_DESCRIPTION_FOR, control.AccessibleWidget(),
           ATK_RELATION_DESCRIBED_BY);
    set_accessible_description(control.AccessibleWidget(), caption_);
}

TLabel::TLabel(TForm& owner, const ControlRow& row) : TCaptioned(owner, row) {
    label_ = gtk_label_new(nullptr);
    const float x = row.alignment == Alignment::Center  ? 0.5f
                    : row.alignment == Alignment::Right ? 1.0f
                                                        : 0.0f;
    gtk_misc_set_alignment(GTK_MISC(label_), x, 0.0f);
    Init(label_, nullptr, label_);
    caption_ = row.caption;
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label_), mnemonic_text(caption_).c_str());
}

namespace {

// A label's baseline in its window: where GTK draws its text (at its alignment in the room it
// was given beyond what it asked for) and the line's baseline below that.
int label_baseline(GtkWidget* label) {
    const GtkRequisition r = natural_size(label);
    gfloat yalign = 0;
    gtk_misc_get_alignment(GTK_MISC(label), nullptr, &yalign);
    const int room = std::max(label->allocation.height - r.height, 0);
    return label->allocation.y + static_cast<int>(std::floor(room * yalign)) +
           pango_layout_get_baseline(gtk_label_get_layout(GTK_LABEL(label))) / PANGO_SCALE;
}

} // namespace

int TLabel::TextBaseline() const {
    return label_baseline(label_);
}

void TLabel::FontChanged() {
    // Drawn lower by what the smaller text's baseline lacks: a label that sizes itself asks
    // for that much more height and puts its text at the bottom, one of a fixed size moves its
    // text down in its box.
    TApplication& app = owner_.Application();
    const int designed = app.Font().BaselineAt(DesignedFontPx(), row_.font.bold);
    const int shown =
        pango_layout_get_baseline(gtk_label_get_layout(GTK_LABEL(label_))) / PANGO_SCALE;
    const int lower = std::max(designed - shown, 0);
    gfloat xalign = 0;
    gtk_misc_get_alignment(GTK_MISC(label_), &xalign, nullptr);
    if (row_.auto_size) {
        gtk_widget_set_size_request(label_, -1, lower ? natural_size(label_).height + lower : -1);
        gtk_misc_set_alignment(GTK_MISC(label_), xalign, lower ? 1.0f : 0.0f);
    } else {
        const int room = Scaled(row_.height) - natural_size(label_).height;
        gtk_misc_set_alignment(GTK_MISC(label_), xalign,
                               room > 0 ? std::min(1.0f, (std::min(lower, room) + 0.5f) / room)
                                        : 0.0f);
    }
}

int TCheckBox::TextBaseline() const {
    return label_baseline(label_);
}

void TCheckBox::MoveTextBaseline(int delta) {
    // GTK centres the caption at the height it asks for, within the room inside the focus
    // frame: asking for all that room and standing at an alignment in it moves the caption.
    text_moved_ += delta;
    gint focus_width = 0, focus_pad = 0;
    gtk_widget_style_get(widget_, "focus-line-width", &focus_width, "focus-padding", &focus_pad,
                         nullptr);
    const int height = widget_->allocation.height, text = natural_size(label_).height;
    const int room =
        height - 2 * (static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(widget_))) +
                      focus_width + focus_pad);
    if (room <= text)
        return;
    const int wanted = (height - text) / 2 + text_moved_, top = (height - room) / 2;
    const float align = std::clamp((wanted - top + 0.5f) / (room - text), 0.0f, 1.0f);
    gtk_widget_set_size_request(label_, -1, room);
    gtk_misc_set_alignment(GTK_MISC(label_), 0.0f, align);
}

int TEdit::TextBaseline() const {
    gint x = 0, y = 0;
    gtk_entry_get_layout_offsets(GTK_ENTRY(widget_), &x, &y);
    return widget_->allocation.y + y +
           pango_layout_get_baseline(gtk_entry_get_layout(GTK_ENTRY(widget_))) / PANGO_SCALE;
}

void TEdit::MoveTextBaseline(int delta) {
    // GTK centres the text between the inner border's top and bottom: the difference of the
    // two moves it by half.
    const GtkBorder* now = gtk_entry_get_inner_border(GTK_ENTRY(widget_));
    const int diff = (now ? now->top - now->bottom : 0) + 2 * delta;
    GtkBorder inner{2, 2, static_cast<gint16>(std::max(diff, 0)),
                    static_cast<gint16>(std::max(-diff, 0))};
    gtk_entry_set_inner_border(GTK_ENTRY(widget_), &inner);
}

// ---- buttons

TButton::TButton(TForm& owner, const ControlRow& row) : TButton(owner, row, nullptr) {}

TButton::TButton(TForm& owner, const ControlRow& row, GtkWidget* image) : TCaptioned(owner, row) {
    GtkWidget* b = gtk_button_new();
    caption_ = row.caption;
    label_ = gtk_label_new_with_mnemonic(mnemonic_text(caption_).c_str());
    gtk_label_set_mnemonic_widget(GTK_LABEL(label_), b);
    if (image) {
        // Glyph left of the caption, the pair centred in the button.
        GtkWidget* align = gtk_alignment_new(0.5f, 0.5f, 0.0f, 0.0f);
        GtkWidget* box = gtk_hbox_new(FALSE, Scaled(4));
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), label_, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(align), box);
        gtk_container_add(GTK_CONTAINER(b), align);
        gtk_widget_show_all(align);
    } else {
        gtk_container_add(GTK_CONTAINER(b), label_);
        gtk_widget_show(label_);
    }
    Init(b, b, label_);
    g_signal_connect(b, "clicked", G_CALLBACK(on_clicked), this);
}

void TButton::Click() {
    if (Enabled())
        gtk_button_clicked(GTK_BUTTON(widget_));
}

TBitBtn::TBitBtn(TForm& owner, const ControlRow& row)
    : TButton(owner, row, make_glyph(row, owner.Scale())) {}

// ---- check boxes and radio buttons

TCheckBox::TCheckBox(TForm& owner, const ControlRow& row)
    : TCheckBox(owner, row, gtk_check_button_new()) {
    g_signal_connect(widget_, "toggled", G_CALLBACK(on_toggled), this);
}

TCheckBox::TCheckBox(TForm& owner, const ControlRow& row, GtkWidget* b) : TCaptioned(owner, row) {
    caption_ = row.caption;
    label_ = gtk_label_new_with_mnemonic(mnemonic_text(caption_).c_str());
    gtk_misc_set_alignment(GTK_MISC(label_), 0.0f, 0.5f);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label_), b);
    gtk_container_add(GTK_CONTAINER(b), label_);
    gtk_widget_show(label_);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), row.checked);
    Init(b, b, label_);
}

bool TCheckBox::Checked() const {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget_));
}
void TCheckBox::SetChecked(bool on) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), on);
}

TRadioButton::TRadioButton(TForm& owner, const ControlRow& row, GSList* group)
    : TCheckBox(owner, row, gtk_radio_button_new(group)) {
    g_signal_connect(widget_, "toggled", G_CALLBACK(on_radio_toggled), this);
}

GSList* TRadioButton::Group() const {
    return gtk_radio_button_get_group(GTK_RADIO_BUTTON(widget_));
}

// ---- TImage

TImage::TImage(TForm& owner, const ControlRow& row) : TControl(owner, row) {
    GtkWidget* img = gtk_image_new();
    gtk_misc_set_alignment(GTK_MISC(img), 0.0f, 0.0f);
    Init(img, nullptr, nullptr);
    if (row.visible)
        SetVisible(true);
}

void TImage::SetVisible(bool on) {
    if (on && !loaded_) {
        loaded_ = true;
        gtk_image_set_from_pixbuf(GTK_IMAGE(widget_), load_picture(row_.picture, Scaled(row_.width),
                                                                   Scaled(row_.height)));
    }
    TControl::SetVisible(on);
}

void TImage::SetHint(const std::string& text) {
    // The description first: without one, GTK's accessibility module answers the tooltip's
    // change with the tooltip's text as the description, and never frees that copy.
    set_accessible_description(AccessibleWidget(), text);
    gtk_widget_set_tooltip_text(widget_, text.c_str());
}

} // namespace ui
