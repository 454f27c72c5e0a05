// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls.hpp"

#include "ui/accessible.hpp"
#include "ui/glib_ptr.hpp"
#include "ui/images.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ui {

GtkRequisition natural_size(GtkWidget* w) {
    GtkRequisition r{0, 0};
    GTK_WIDGET_GET_CLASS(w)->size_request(w, &r);
    return r;
}

namespace {

// The part of a control's width around its text that stays the same at every scale: a push
// button's frame, the padding GTK keeps inside it, and its inner and default borders.
constexpr int kMemoMargin = 2;   // left of a text view's text, at 96 dpi
constexpr int kChildSpacing = 1; // GTK's, on each side of a button's child (in its request only)

// Across (or down, with `down`).
int unscaled_frame(GtkWidget* w, bool down = false) {
    if (!GTK_IS_BUTTON(w) || GTK_IS_CHECK_BUTTON(w))
        return 0;
    GtkBorder* inner = nullptr;
    GtkBorder* outer = nullptr;
    gtk_widget_style_get(w, "inner-border", &inner, "default-border", &outer, nullptr);
    // (The child spacing that the fit reckons with is GTK's inner border, counted below: GTK
    // asks for nothing more, and counted twice it would make the frame at a scale one pixel
    // larger than at 96 dpi.)
    int fixed = 2 * (down ? w->style->ythickness : w->style->xthickness);
    if (inner)
        fixed += down ? inner->top + inner->bottom : inner->left + inner->right;
    else
        fixed += 2; // GTK's default inner border
    if (outer && gtk_widget_get_can_default(w))
        fixed += down ? outer->top + outer->bottom : outer->left + outer->right;
    gtk_border_free(inner);
    gtk_border_free(outer);
    return fixed;
}

} // namespace

extern "C" {
static void on_clicked(GtkButton*, gpointer data) {
    auto* b = static_cast<TButton*>(data);
    b->Fire("OnClick");
    if (b->ModalResult() != mrNone)
        b->EndModal();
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

TControl::TControl(const ControlContext& context, const ControlRow& row)
    : context_(context), row_(row) {}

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
    Handler& h = it->second;
    context_.guard([&] { h(this); });
}

void TControl::UseFont(int px) {
    GOwned<PangoFontDescription, pango_font_description_free> fd(pango_font_description_new());
    pango_font_description_set_family(fd.get(), context_.font->Family().c_str());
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
    // The desktop's font as this screen shows it, or at the window's own scale where that is less.
    if (row_.font.window_default)
        return context_.scale == context_.screen_scale ? context_.font->Px()
                                                       : context_.scale.Px(context_.font->Px96());
    return context_.scale.Px(row_.font.height_px);
}

int TControl::DesignedFontPx96() const {
    return row_.font.window_default ? context_.font->Px96() : row_.font.height_px;
}

int TControl::Room() const {
    return std::max(context_.scale.Px(room96_ > 0 ? room96_ : row_.width), 1);
}

fit::Member TControl::FitMember() {
    fit::Member m;
    m.room = std::max(room96_ > 0 ? room96_ : row_.width, 1);
    if (!font_target_ || !GTK_IS_LABEL(font_target_))
        return m;
    gtk_widget_ensure_style(font_target_);
    gtk_widget_ensure_style(widget_);
    // The frame does not change with the text's height: whatever font the text has now. Most
    // of it is GTK's metrics, scaled with the screen; a button's border and padding are not. A
    // label is its own text: nothing to lay out for that.
    const int frame = font_target_ == widget_
                          ? 0
                          : natural_size(widget_).width - natural_size(font_target_).width;
    const int fixed = unscaled_frame(widget_);
    m.frame = fixed + std::max(frame - fixed, 0) / context_.scale.Factor();
    m.text = context_.font->MeasureText(GTK_LABEL(font_target_), row_.font.bold && !shape_.normal,
                                        shape_.px);
    text_ = m.text;
    return m;
}

bool TControl::FitsAt(int px) {
    if (OverflowAt(px) > 1)
        return false;
    // A label that sizes itself is measured as shown, not only in proportion: hinting makes a
    // text relatively wider at one height than at another, and it would reach past what lies
    // beside or below it as it does not at 96 dpi.
    if (context_.scale.IsDesign() || !row_.auto_size || !fitted_px96_ || font_target_ != widget_)
        return true;
    constexpr int kSlack = 2; // pixels
    return natural_size(font_target_).width <=
           context_.scale.Px(fit::text_width(text_, fitted_px96_)) + kSlack;
}

int TControl::OwnFit() {
    if (!Shrinks())
        return DesignedFontPx();
    fitted_px96_ = fit::largest_fitting(DesignedFontPx96(), std::vector<fit::Member>{FitMember()});
    return fit::at_scale(fitted_px96_, context_.scale, [this](int px) { return FitsAt(px); });
}

void TControl::SetFontPx(int px) {
    if (!font_target_)
        return;
    if (font_px_in_use_ != px)
        UseFont(px);
    FontChanged(); // the height shown, not one measured on the way
}

double TControl::Overflow() const {
    return static_cast<double>(natural_size(widget_).width) / Room();
}

// ---- TEdit

TEdit::TEdit(const ControlContext& context, const ControlRow& row) : TControl(context, row) {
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

TMemo::TMemo(const ControlContext& context, const ControlRow& row) : TControl(context, row) {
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
    gtk_text_view_set_left_margin(view, kMemoMargin);
    gtk_container_add(GTK_CONTAINER(sw), tv);
    gtk_widget_show(tv);
    Init(sw, tv, tv);
    SetText(row.caption);
    CaretToStart(); // a screen reader reads a placeholder from where the caret stands
    g_signal_connect(gtk_text_view_get_buffer(view), "changed", G_CALLBACK(on_buffer_changed),
                     this);
}

void TMemo::FontChanged() {
    if (context_.scale.IsDesign())
        return;
    GtkTextView* view = View();
    // The frame's lines keep the theme's width: the text comes in by what they lack.
    GtkStyle* frame = widget_->style;
    gtk_text_view_set_left_margin(view, context_.scale.Px(kMemoMargin + frame->xthickness) -
                                            frame->xthickness);
    const int lack = std::max(context_.scale.Px(frame->ythickness) - frame->ythickness, 0);
    // A line's height in this font at a pixel height.
    const auto line_at = [this](int px) {
        GOwned<PangoFontDescription, pango_font_description_free> fd(
            pango_font_description_copy(focus_->style->font_desc));
        pango_font_description_set_absolute_size(fd.get(), px * PANGO_SCALE);
        GOwned<PangoLayout, g_object_unref> layout(gtk_widget_create_pango_layout(focus_, "X"));
        pango_layout_set_font_description(layout.get(), fd.get());
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout.get(), &w, &h);
        return h;
    };
    gtk_widget_ensure_style(focus_);
    const int shown = line_at(font_px_in_use_), at96 = line_at(DesignedFontPx96());
    // The pitch first (as many lines whole as at 96 dpi), then the inset above the first line.
    const int extra = std::max(context_.scale.Px(at96) - shown, 0), above = std::min(lack, extra);
    gtk_text_view_set_pixels_above_lines(view, above);
    gtk_text_view_set_pixels_below_lines(view, extra - above);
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
    if (context_.caption_changed)
        context_.caption_changed(*this);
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

TLabel::TLabel(const ControlContext& context, const ControlRow& row) : TCaptioned(context, row) {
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
// was given beyond what it asked for, or above its top where it was given less) and the line's
// baseline below that.
int label_baseline(GtkWidget* label) {
    gint y = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), nullptr, &y);
    return y + pango_layout_get_baseline(gtk_label_get_layout(GTK_LABEL(label))) / PANGO_SCALE;
}

} // namespace

int TLabel::TextBaseline() const {
    return label_baseline(label_);
}

void TLabel::FontChanged() {
    // Drawn lower by what the smaller text's baseline lacks: a label that sizes itself asks
    // for that much more height and puts its text at the bottom, one of a fixed size moves its
    // text down in its box.
    const int designed = context_.font->BaselineAt(DesignedFontPx());
    const int shown =
        pango_layout_get_baseline(gtk_label_get_layout(GTK_LABEL(label_))) / PANGO_SCALE;
    int lower = std::max(designed - shown, 0);
    if (row_.auto_size && bottom96_ > 0) // not past the window's edge (a large default font)
        lower =
            std::min(lower, std::max(context_.scale.Px(bottom96_) - context_.scale.Px(row_.top) -
                                         natural_size(label_).height,
                                     0));
    gfloat xalign = 0;
    gtk_misc_get_alignment(GTK_MISC(label_), &xalign, nullptr);
    if (row_.auto_size) {
        gtk_widget_set_size_request(label_, -1, lower ? natural_size(label_).height + lower : -1);
        gtk_misc_set_alignment(GTK_MISC(label_), xalign, lower ? 1.0f : 0.0f);
    } else {
        const int room = context_.scale.Px(row_.height) - natural_size(label_).height;
        gtk_misc_set_alignment(GTK_MISC(label_), xalign,
                               room > 0 ? std::min(1.0f, (std::min(lower, room) + 0.5f) / room)
                                        : 0.0f);
    }
}

double TLabel::Overflow() const {
    const double across = TControl::Overflow();
    if (!row_.auto_size || bottom96_ <= 0)
        return across;
    const int down = std::max(context_.scale.Px(bottom96_) - context_.scale.Px(row_.top), 1);
    return std::max(across, static_cast<double>(natural_size(label_).height) / down);
}

fit::Member TLabel::FitMember() {
    fit::Member m = TControl::FitMember();
    if (row_.auto_size && bottom96_ > 0 && m.text.px > 0) {
        // The line as the text was shaped for its width: no font is loaded only for its height.
        gint ypad = 0;
        gtk_misc_get_padding(GTK_MISC(label_), nullptr, &ypad);
        m.height_room = bottom96_ - row_.top;
        m.ink_height_per_px = (std::ceil(m.text.line) + 2 * ypad) / m.text.px;
    }
    return m;
}

int TLabel::MoveTextBaseline(int delta) {
    // Within the room its box has beyond its text.
    const int room = std::max(label_->allocation.height - natural_size(label_).height, 0);
    gfloat xalign = 0, yalign = 0;
    gtk_misc_get_alignment(GTK_MISC(label_), &xalign, &yalign);
    const int now = static_cast<int>(std::floor(room * yalign)),
              off = std::clamp(now + delta, 0, room);
    gtk_misc_set_alignment(GTK_MISC(label_), xalign,
                           off ? std::min(1.0f, (off + 0.5f) / room) : 0.0f);
    return off - now;
}

int TCheckBox::TextBaseline() const {
    return label_baseline(label_);
}

int TCheckBox::MoveTextBaseline(int delta) {
    // GTK centres the caption at the height it asks for, within the room inside the focus
    // frame: asking for all that room and standing at an alignment in it moves the caption.
    gint focus_width = 0, focus_pad = 0;
    gtk_widget_style_get(widget_, "focus-line-width", &focus_width, "focus-padding", &focus_pad,
                         nullptr);
    const int height = widget_->allocation.height, text = natural_size(label_).height;
    const int room =
        height - 2 * (static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(widget_))) +
                      focus_width + focus_pad);
    const int wanted = (height - text) / 2 + text_moved_ + delta, top = (height - room) / 2;
    // Beyond that room (a line nearly as tall as it) the caption moves as a tall one does.
    if (tall_pad_ >= 0 || room <= text || wanted < top || wanted > top + room - text)
        return MoveTallCaption(delta);
    text_moved_ += delta;
    const float align = std::clamp((wanted - top + 0.5f) / (room - text), 0.0f, 1.0f);
    gtk_widget_set_size_request(label_, -1, room);
    gtk_misc_set_alignment(GTK_MISC(label_), 0.0f, align);
    return delta;
}

int TCheckBox::MoveTallCaption(int delta) {
    // A font whose line is taller than that room (its ascent high above the capitals): GTK
    // cuts the caption at the room and centres the line there, above the row's baseline.
    // Without the padding inside the focus frame the caption gains it above and below; as the
    // caption's own horizontal pad the text and the frame stay where they were. In that room
    // the line moves as far as its ink stays whole.
    gint focus_width = 0, focus_pad = 0;
    gtk_widget_style_get(widget_, "focus-line-width", &focus_width, "focus-padding", &focus_pad,
                         nullptr);
    if (tall_pad_ < 0)
        tall_pad_ = focus_pad; // the theme's, before it was taken away
    const int edge =
        static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(widget_))) + focus_width;
    const int inner_top = widget_->allocation.y + edge,
              inner = widget_->allocation.height - 2 * edge;
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label_)), &ink, &logical);
    gint now = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label_), nullptr, &now);
    // Up to where its ink meets the top (a line taller than the room stands above the room's
    // top at most by what it is taller), down to where its ink meets the bottom (Pango's pixel
    // ink extents round outward: their last row may hold no ink).
    const int highest = inner_top + std::max(-ink.y, std::min(inner - logical.height, 0));
    const int lowest = std::max(inner_top + inner - (ink.y + ink.height) + 1, highest);
    const int top = std::clamp(now + delta, highest, lowest), off = top - inner_top;

    gchar* raw_path = nullptr;
    gtk_widget_path(widget_, nullptr, &raw_path, nullptr);
    const GCharPtr path(raw_path);
    const std::string type = G_OBJECT_TYPE_NAME(widget_);
    const std::string rc = "style \"turnolia-tall-caption\" { " + type +
                           "::focus-padding = 0 }\nwidget \"" + path.get() +
                           "\" style \"turnolia-tall-caption\"\n";
    // GTK keeps every string parsed for good: each is parsed once per process, or every row
    // fitted again (each date taken) would add a style.
    static std::set<std::string> parsed;
    if (parsed.insert(rc).second) {
        gtk_rc_parse_string(rc.c_str());
        gtk_widget_reset_rc_styles(widget_);
    }
    gtk_widget_set_size_request(label_, -1, inner);
    if (off >= 0) {
        gtk_misc_set_padding(GTK_MISC(label_), tall_pad_, off);
        gtk_misc_set_alignment(GTK_MISC(label_), 0.0f, 0.0f);
    } else {
        // A line taller than its room stands above its top at an alignment.
        gtk_misc_set_padding(GTK_MISC(label_), tall_pad_, 0);
        gtk_misc_set_alignment(GTK_MISC(label_), 0.0f,
                               std::clamp((off + 0.5f) / (inner - logical.height), 0.0f, 1.0f));
    }
    return inner_top + off - now;
}

int TEdit::TextBaseline() const {
    gint x = 0, y = 0;
    gtk_entry_get_layout_offsets(GTK_ENTRY(widget_), &x, &y);
    return widget_->allocation.y + y +
           pango_layout_get_baseline(gtk_entry_get_layout(GTK_ENTRY(widget_))) / PANGO_SCALE;
}

int TEdit::MoveTextBaseline(int delta) {
    // GTK centres the text between the inner border's top and bottom: the difference of the
    // two moves it by half.
    const GtkBorder* now = gtk_entry_get_inner_border(GTK_ENTRY(widget_));
    const int diff = (now ? now->top - now->bottom : 0) + 2 * delta;
    GtkBorder inner{2, 2, static_cast<gint16>(std::max(diff, 0)),
                    static_cast<gint16>(std::max(-diff, 0))};
    gtk_entry_set_inner_border(GTK_ENTRY(widget_), &inner);
    return delta;
}

// ---- buttons

TButton::TButton(const ControlContext& context, const ControlRow& row)
    : TButton(context, row, nullptr) {}

TButton::TButton(const ControlContext& context, const ControlRow& row, GtkWidget* image)
    : TCaptioned(context, row) {
    GtkWidget* b = gtk_button_new();
    caption_ = row.caption;
    label_ = gtk_label_new_with_mnemonic(mnemonic_text(caption_).c_str());
    gtk_label_set_mnemonic_widget(GTK_LABEL(label_), b);
    if (image) {
        // Glyph left of the caption, the pair centred in the button.
        GtkWidget* align = gtk_alignment_new(0.5f, 0.5f, 0.0f, 0.0f);
        GtkWidget* box = gtk_hbox_new(FALSE, context_.scale.Px(4));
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

namespace {

// The vertical padding a theme puts inside push buttons is given back to the caption: the
// layouts' buttons are lower than GTK asks for, and a theme with a wide inner border (Adwaita's
// 4 px) would leave the caption less than its ink. GTK centres the caption all the same, so
// where the room suffices this moves nothing. Read from the first button, once per process.
void reclaim_inner_border(GtkWidget* button) {
    static bool done = false;
    if (done)
        return;
    done = true;
    gtk_widget_ensure_style(button);
    GtkBorder* inner = nullptr;
    gtk_widget_style_get(button, "inner-border", &inner, nullptr);
    const int left = inner ? inner->left : 1, right = inner ? inner->right : 1;
    gtk_border_free(inner);
    const std::string rc = "style \"turnolia-button\" { GtkButton::inner-border = {" +
                           std::to_string(left) + ", " + std::to_string(right) +
                           ", 0, 0} }\nwidget_class \"*.GtkFixed.GtkButton\" style "
                           "\"turnolia-button\"\n";
    gtk_rc_parse_string(rc.c_str());
    gtk_widget_reset_rc_styles(button);
}

// A label's ink, top and bottom below its line's top, in pixels.
std::pair<double, double> ink_span(GtkWidget* label) {
    PangoRectangle ink;
    pango_layout_get_extents(gtk_label_get_layout(GTK_LABEL(label)), &ink, nullptr);
    return {ink.y / static_cast<double>(PANGO_SCALE),
            (ink.y + ink.height) / static_cast<double>(PANGO_SCALE)};
}

} // namespace

int TButton::CaptionHeightRoom() const {
    // GTK gives the child the button's height less its borders and focus line: what the
    // button asks for around its child, less the child spacing it asks for only.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget_));
    const int frame = natural_size(widget_).height - natural_size(child).height - 2 * kChildSpacing;
    return context_.scale.Px(row_.height) - frame;
}

double TButton::Overflow() const {
    const auto [top, bottom] = ink_span(label_);
    return std::max(TControl::Overflow(), (bottom - top) / std::max(CaptionHeightRoom(), 1));
}

void TButton::FontChanged() {
    // GTK puts the line at (room - line) * yalign, rounded down, also where that is above the
    // room's top.
    const int room = CaptionHeightRoom(), line = natural_size(label_).height;
    const auto [top, bottom] = ink_span(label_);
    gfloat xalign = 0.5f, yalign = 0.5f;
    gtk_misc_get_alignment(GTK_MISC(label_), &xalign, nullptr);
    const int centred = static_cast<int>(std::floor((room - line) * 0.5));
    int off = centred;
    if (off + bottom > room)
        off = static_cast<int>(std::floor(room - bottom));
    if (off + top < 0)
        off = static_cast<int>(std::ceil(-top));
    if (off != centred && room != line)
        yalign = std::clamp((off + 0.5f) / (room - line), 0.0f, 1.0f);
    gtk_misc_set_alignment(GTK_MISC(label_), xalign, yalign);
}

fit::Member TButton::FitMember() {
    reclaim_inner_border(widget_);
    fit::Member m = TControl::FitMember();
    // At 96 dpi: the theme's borders as they are, GTK's focus line as at the design's scale.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget_));
    const int frame = natural_size(widget_).height - natural_size(child).height;
    const int fixed = unscaled_frame(widget_, true);
    m.height_room = row_.height - (fixed + std::max(frame - fixed, 0) / context_.scale.Factor()) +
                    2 * kChildSpacing;
    // The ink as the caption was shaped for its width: no font is loaded only for its height.
    if (m.text.px > 0)
        m.ink_height_per_px = m.text.ink / m.text.px;
    return m;
}

void TButton::Click() {
    if (Enabled())
        gtk_button_clicked(GTK_BUTTON(widget_));
}

TBitBtn::TBitBtn(const ControlContext& context, const ControlRow& row)
    : TButton(context, row, make_glyph(row, context.scale)) {}

// ---- check boxes and radio buttons

TCheckBox::TCheckBox(const ControlContext& context, const ControlRow& row)
    : TCheckBox(context, row, gtk_check_button_new()) {
    g_signal_connect(widget_, "toggled", G_CALLBACK(on_toggled), this);
}

TCheckBox::TCheckBox(const ControlContext& context, const ControlRow& row, GtkWidget* b)
    : TCaptioned(context, row) {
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

TRadioButton::TRadioButton(const ControlContext& context, const ControlRow& row, GSList* group)
    : TCheckBox(context, row, gtk_radio_button_new(group)) {
    g_signal_connect(widget_, "toggled", G_CALLBACK(on_radio_toggled), this);
}

GSList* TRadioButton::Group() const {
    return gtk_radio_button_get_group(GTK_RADIO_BUTTON(widget_));
}

// ---- TImage

TImage::TImage(const ControlContext& context, const ControlRow& row) : TControl(context, row) {
    GtkWidget* img = gtk_image_new();
    gtk_misc_set_alignment(GTK_MISC(img), 0.0f, 0.0f);
    Init(img, nullptr, nullptr);
    if (row.visible)
        SetVisible(true);
}

void TImage::SetVisible(bool on) {
    if (on && !loaded_) {
        loaded_ = true;
        gtk_image_set_from_pixbuf(GTK_IMAGE(widget_),
                                  load_picture(row_.picture, context_.scale.Px(row_.width),
                                               context_.scale.Px(row_.height)));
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
