#include "ui/controls.hpp"

#include "ui/application.hpp"
#include "ui/form.hpp"
#include "ui/images.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace ui {
namespace {

const char* const kNoEvents[] = {nullptr};
const char* const kClickEvents[] = {"OnClick", "OnExit", nullptr};
const char* const kEditEvents[] = {"OnChange", "OnExit", nullptr};

GtkRequisition natural_size(GtkWidget* w) {
    // The class's own request, without the fixed size the layout gives the widget.
    GtkRequisition r{0, 0};
    GTK_WIDGET_GET_CLASS(w)->size_request(w, &r);
    return r;
}

} // namespace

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
static gboolean on_calendar_release(GtkWidget* w, GdkEventButton* ev, gpointer data) {
    // A click is press and release of the left button inside the calendar; by the release the
    // calendar has settled its selection, also after a month or year arrow.
    if (ev->button != 1 || !w->window)
        return FALSE;
    gint ox = 0, oy = 0;
    gdk_window_get_origin(w->window, &ox, &oy);
    const double x = ev->x_root - ox, y = ev->y_root - oy;
    if (x >= 0 && y >= 0 && x < w->allocation.width && y < w->allocation.height)
        static_cast<TControl*>(data)->Fire("OnClick");
    return FALSE;
}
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

int TControl::Scaled(int v) const { return owner_.Scaled(v); }

bool TControl::Contains(GtkWidget* w) const {
    for (; w; w = gtk_widget_get_parent(w))
        if (w == widget_)
            return true;
    return false;
}

bool TControl::Enabled() const { return gtk_widget_is_sensitive(widget_); }
void TControl::SetEnabled(bool on) { gtk_widget_set_sensitive(widget_, on); }
bool TControl::Visible() const { return gtk_widget_get_visible(widget_); }
void TControl::SetVisible(bool on) { on ? gtk_widget_show(widget_) : gtk_widget_hide(widget_); }
void TControl::SetFocus() {
    if (focus_)
        gtk_widget_grab_focus(focus_);
}

const char* const* TControl::Events() const { return kNoEvents; }

void TControl::Bind(const std::string& event, Handler h) {
    for (auto e = Events(); *e; ++e)
        if (event == *e) {
            handlers_[event] = std::move(h);
            return;
        }
    throw std::runtime_error(row_.kind + " " + row_.name + " has no event " + event);
}

bool TControl::Has(const std::string& event) const { return handlers_.count(event) != 0; }

void TControl::Fire(const std::string& event) {
    auto it = handlers_.find(event);
    if (it == handlers_.end())
        return;
    Handler& h = it->second;
    owner_.Application().Guard([&] { h(this); });
}

bool TControl::UseFont(int px) {
    TApplication& app = owner_.Application();
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, app.FontFamily().c_str());
    pango_font_description_set_weight(fd, row_.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(fd, px * PANGO_SCALE);
    gtk_widget_modify_font(font_target_, fd);
    pango_font_description_free(fd);
    // Styles take effect once resolved: the text's, and the control's own (a scaled check
    // mark, say), which its size depends on too.
    gtk_widget_ensure_style(font_target_);
    gtk_widget_ensure_style(widget_);
    font_px_in_use_ = px;
    return Fits();
}

int TControl::DesignedFontPx() const {
    return row_.font.window_default ? owner_.Application().DefaultFontPx()
                                    : Scaled(row_.font.height_px);
}

void TControl::ApplyFont() {
    if (!font_target_)
        return;
    const int designed = DesignedFontPx();
    // Largest height, at most the designed one, at which the text fits its box. The text grows
    // with its height and the frame around it does not, so the designed height shrunk by the
    // overflow measured there is at or above that height, give or take the rounding of each
    // glyph's hinted width (the margin): the search downwards starts there instead of trying
    // every height from the top, each a new font size and a new layout.
    if (!UseFont(designed) && designed > 1) {
        constexpr double kRoundingMargin = 1.04;
        const double at_designed = overflow_;
        const int start =
            std::clamp(static_cast<int>(designed * kRoundingMargin / at_designed), 1, designed - 1);
        int px = start;
        while (!UseFont(px) && px > 1)
            --px;
        // Only when the first guess fitted at once can a larger height fit as well. The size is
        // close to linear in the height: try the next height only where the line through the
        // two measurements does not put it clearly over the room.
        const auto next_over = [&] {
            return overflow_ + (at_designed - overflow_) / (designed - px) > 1.02;
        };
        if (px == start) {
            while (px + 1 < designed && !next_over() && UseFont(px + 1))
                ++px;
            if (font_px_in_use_ != px)
                UseFont(px);
        }
    }
}

bool TControl::Fits() const {
    const int room = room_ > 0 ? room_ : Scaled(row_.width);
    const int width = natural_size(widget_).width;
    overflow_ = static_cast<double>(width) / std::max(room, 1);
    return width <= room;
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
    gtk_calendar_set_display_options(GTK_CALENDAR(cal), static_cast<GtkCalendarDisplayOptions>(
                                                            GTK_CALENDAR_SHOW_HEADING |
                                                            GTK_CALENDAR_SHOW_DAY_NAMES));
    Init(cal, cal, cal);
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::sscanf(row.get("Date").c_str(), "%d-%u-%u", &y, &m, &d) == 3)
        SetDate({y, m, d});
    g_signal_connect(cal, "button-release-event", G_CALLBACK(on_calendar_release), this);
}

const char* const* TCalendar::Events() const { return kClickEvents; }

bool TCalendar::Fits() const {
    GtkRequisition r = natural_size(widget_);
    overflow_ = std::max(static_cast<double>(r.width) / std::max(Scaled(row_.width), 1),
                         static_cast<double>(r.height) / std::max(Scaled(row_.height), 1));
    return r.width <= Scaled(row_.width) && r.height <= Scaled(row_.height);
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

const char* const* TEdit::Events() const { return kEditEvents; }

std::string TEdit::Text() const { return gtk_entry_get_text(GTK_ENTRY(widget_)); }
void TEdit::SetText(const std::string& text) { gtk_entry_set_text(GTK_ENTRY(widget_), text.c_str()); }

// ---- TMemo

TMemo::TMemo(TForm& owner, const ControlRow& row) : TControl(owner, row) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    const std::string bars = row.get("ScrollBars", "none");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_NEVER,
                                   bars == "vertical" ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    GtkWidget* tv = gtk_text_view_new();
    GtkTextView* view = GTK_TEXT_VIEW(tv);
    gtk_text_view_set_editable(view, !row.flag("ReadOnly"));
    gtk_text_view_set_accepts_tab(view, row.flag("WantTabs"));
    // Long lines wrap on screen only: the text keeps its own line breaks.
    gtk_text_view_set_wrap_mode(view, row.flag("WordWrap", true) ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
    gtk_text_view_set_left_margin(view, 2);
    gtk_container_add(GTK_CONTAINER(sw), tv);
    gtk_widget_show(tv);
    Init(sw, tv, tv);
    SetText(row.caption);
    g_signal_connect(gtk_text_view_get_buffer(view), "changed", G_CALLBACK(on_buffer_changed), this);
}

const char* const* TMemo::Events() const { return kEditEvents; }

std::string TMemo::Text() const {
    GtkTextBuffer* b = gtk_text_view_get_buffer(View());
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    gchar* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
    std::string raw = t;
    g_free(t);
    // The lines joined by single line feeds, also where a pasted text brought CR LF or CR.
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            out += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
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
    if (owner_.TextsFitted())
        ApplyFont();
}

TLabel::TLabel(TForm& owner, const ControlRow& row) : TCaptioned(owner, row) {
    label_ = gtk_label_new(nullptr);
    const bool centred = row.get("Alignment") == "center";
    gtk_misc_set_alignment(GTK_MISC(label_), centred ? 0.5f : 0.0f, 0.0f);
    Init(label_, nullptr, label_);
    caption_ = row.caption;
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label_), mnemonic_text(caption_).c_str());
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

const char* const* TButton::Events() const { return kClickEvents; }

int TButton::ModalResult() const { return std::atoi(row_.get("ModalResult", "0").c_str()); }

void TButton::Click() {
    if (Enabled())
        gtk_button_clicked(GTK_BUTTON(widget_));
}

TBitBtn::TBitBtn(TForm& owner, const ControlRow& row)
    : TButton(owner, row, make_glyph(owner, row)) {}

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

bool TCheckBox::Checked() const { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget_)); }
void TCheckBox::SetChecked(bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), on); }

TRadioButton::TRadioButton(TForm& owner, const ControlRow& row, GSList* group)
    : TCheckBox(owner, row, gtk_radio_button_new(group)) {
    g_signal_connect(widget_, "toggled", G_CALLBACK(on_radio_toggled), this);
}

GSList* TRadioButton::Group() const { return gtk_radio_button_get_group(GTK_RADIO_BUTTON(widget_)); }

const char* const* TCheckBox::Events() const { return kClickEvents; }

// ---- TImage

TImage::TImage(TForm& owner, const ControlRow& row) : TControl(owner, row) {
    GtkWidget* img = gtk_image_new_from_pixbuf(
        load_picture(row.get("Picture"), Scaled(row.width), Scaled(row.height)).get());
    gtk_misc_set_alignment(GTK_MISC(img), 0.0f, 0.0f);
    Init(img, nullptr, nullptr);
}

} // namespace ui
