// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form.hpp"

#include "ui/accessible.hpp"
#include "ui/calendar.hpp"
#include "ui/fit.hpp"
#include "ui/glib_ptr.hpp"
#include "ui/kinds.hpp"
#include "ui/placement.hpp"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace ui {

struct FormSignals {
    static void realize(GtkWidget*, gpointer f) { static_cast<TForm*>(f)->OnRealize(); }
    static void active(GObject*, GParamSpec*, gpointer f) {
        static_cast<TForm*>(f)->OnActiveChanged();
    }
    static void set_focus(GtkWindow*, GtkWidget* next, gpointer f) {
        static_cast<TForm*>(f)->OnSetFocus(next);
    }
    static gboolean key_press(GtkWidget*, GdkEventKey* ev, gpointer f) {
        return static_cast<TForm*>(f)->OnKeyPress(ev);
    }
    static gboolean del(GtkWidget*, GdkEvent*, gpointer f) {
        return static_cast<TForm*>(f)->OnDelete();
    }
    static gboolean unmap(GtkWidget*, GdkEvent*, gpointer f) {
        static_cast<TForm*>(f)->unmap_pending_ = false;
        return FALSE;
    }
    static void allocated(gpointer f) { static_cast<TForm*>(f)->OnAllocated(); }
    static gboolean expose(GtkWidget*, GdkEventExpose*, gpointer f) {
        static_cast<TForm*>(f)->OnExpose();
        return FALSE;
    }
};

extern "C" {
static void form_realize(GtkWidget* w, gpointer f) {
    FormSignals::realize(w, f);
}
static void form_active(GObject* o, GParamSpec* p, gpointer f) {
    FormSignals::active(o, p, f);
}
static void form_set_focus(GtkWindow* w, GtkWidget* n, gpointer f) {
    FormSignals::set_focus(w, n, f);
}
static gboolean form_key_press(GtkWidget* w, GdkEventKey* e, gpointer f) {
    return FormSignals::key_press(w, e, f);
}
static gboolean form_delete(GtkWidget* w, GdkEvent* e, gpointer f) {
    return FormSignals::del(w, e, f);
}
static gboolean form_unmap(GtkWidget* w, GdkEvent* e, gpointer f) {
    return FormSignals::unmap(w, e, f);
}
static void form_allocated(GtkWidget*, GtkAllocation*, gpointer f) {
    FormSignals::allocated(f);
}
static gboolean form_expose(GtkWidget* w, GdkEventExpose* e, gpointer f) {
    return FormSignals::expose(w, e, f);
}
}

TForm::TForm(WindowHost& host, std::string_view class_name, HandlerTable handlers)
    : TForm(host, load_layout(class_name), std::move(handlers)) {}

TForm::TForm(WindowHost& host, Layout layout, HandlerTable handlers)
    : host_(host), layout_(std::move(layout)) {
    // Too large for the work area at the screen's scale, the window takes the largest at which
    // it fits.
    const FormRow& design = layout_.form;
    context_.screen_scale = host_.ScreenScale();
    context_.scale =
        Scaling(scale_into(host_.ScreenScale().Factor(), design.client_width, design.client_height,
                           work_area(gdk_screen_get_default(), design.left, design.top)));
    context_.dpi = host_.Dpi();
    context_.font = &host_.Font();
    context_.guard = [this](const std::function<void()>& f) { host_.Guard(f); };
    context_.caption_changed = [this](TControl& c) { CaptionChanged(c); };
    context_.modal_result = [this](int r) { SetModalResult(r); };
    Build();
    BindAll(std::move(handlers));
}

TForm::~TForm() {
    // The window class is gone by now: no event may reach its handlers while GTK tears down.
    form_events_.clear();
    for (auto& c : controls_)
        c->Unbind();
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
}

void TForm::Build() {
    CreateWindow();
    CreateControls();
    TieLabels();
    SetFocusChain();
    SetRooms();
    MakeFitGroups();
    ConnectSignals();
}

void TForm::CreateWindow() {
    const FormRow& f = layout_.form;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window_, f.name.c_str());
    gtk_window_set_title(GTK_WINDOW(window_), f.caption.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), context_.scale.Px(f.client_width),
                                context_.scale.Px(f.client_height));
    const GdkPoint at = placed_on(
        gtk_window_get_screen(GTK_WINDOW(window_)),
        {f.left, f.top, context_.scale.Px(f.client_width), context_.scale.Px(f.client_height)});
    gtk_window_move(GTK_WINDOW(window_), at.x, at.y);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), f.skip_taskbar);
    // Sizeable below the designed size too: a smaller window shows less of its controls, which
    // keep their places and sizes.
    g_object_set(window_, "allow-shrink", TRUE, nullptr);
    fixed_ = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window_), fixed_);
    gtk_widget_show(fixed_);
}

void TForm::CreateControls() {
    for (const ControlRow& row : layout_.controls) {
        controls_.push_back(MakeControl(row));
        Place(*controls_.back());
    }
}

std::unique_ptr<TControl> TForm::MakeControl(const ControlRow& row) const {
    switch (row.kind) {
    case Kind::Calendar:
        return std::make_unique<TCalendar>(context_, row);
    case Kind::Edit:
        return std::make_unique<TEdit>(context_, row);
    case Kind::Memo:
        return std::make_unique<TMemo>(context_, row);
    case Kind::Label:
        return std::make_unique<TLabel>(context_, row);
    case Kind::Button:
        return std::make_unique<TButton>(context_, row);
    case Kind::BitBtn:
        return std::make_unique<TBitBtn>(context_, row);
    case Kind::CheckBox:
        return std::make_unique<TCheckBox>(context_, row);
    case Kind::RadioButton: {
        // The radio buttons of a window share one parent and so form one group.
        GSList* group = nullptr;
        for (auto& c : controls_)
            if (auto* r = dynamic_cast<TRadioButton*>(c.get()))
                group = r->Group();
        return std::make_unique<TRadioButton>(context_, row, group);
    }
    case Kind::Image:
        return std::make_unique<TImage>(context_, row);
    }
    throw std::logic_error("layout " + layout_.source + ": " + row.name +
                           ": a kind without a class");
}

void TForm::Place(TControl& c) {
    const ControlRow& row = c.Row();
    GtkWidget* w = c.Widget();
    // A self-sizing text takes the size it asks for; a label its height as well.
    gtk_widget_set_size_request(
        w, row.auto_size ? -1 : context_.scale.Px(row.width),
        row.auto_size && row.kind == Kind::Label ? -1 : context_.scale.Px(row.height));
    gtk_fixed_put(GTK_FIXED(fixed_), w, context_.scale.Px(row.left), context_.scale.Px(row.top));
    gtk_widget_set_sensitive(w, row.enabled);
    if (row.visible)
        gtk_widget_show(w);
    if (row.is_default) {
        gtk_widget_set_can_default(w, TRUE);
        gtk_window_set_default(GTK_WINDOW(window_), w);
        default_button_ = &c;
    }
}

TControl& TForm::Named(const ControlRow& row, std::string_view key, const std::string& name,
                       bool needs_focus) const {
    const auto fail = [&](const std::string& what) -> TControl& {
        throw std::runtime_error("layout " + layout_.source + ": " + row.name + "." +
                                 std::string(key) + ": " + what);
    };
    for (auto& c : controls_)
        if (c->Name() == name) {
            if (needs_focus && (!c->FocusWidget() || !gtk_widget_get_can_focus(c->FocusWidget())))
                return fail(name + " takes no keyboard focus");
            return *c;
        }
    return fail("no control " + name);
}

void TForm::TieLabels() {
    for (auto& c : controls_) {
        const ControlRow& r = c->Row();
        if (!r.accessible_name.empty())
            set_accessible_name(c->AccessibleWidget(), r.accessible_name);
        if (!r.accessible_description.empty())
            set_accessible_description(c->AccessibleWidget(), r.accessible_description);
        auto* label = dynamic_cast<TLabel*>(c.get());
        if (label && !r.focus_control.empty())
            label->LabelFor(Named(r, "FocusControl", r.focus_control, true));
        if (label && !r.description_for.empty())
            label->DescriptionFor(Named(r, "DescriptionFor", r.description_for, false));
    }
}

void TForm::SetFocusChain() {
    // Tab follows the layout's order, not the screen position.
    GList* chain = nullptr;
    for (TControl* c : TabOrder())
        chain = g_list_append(chain, c->Widget());
    const GOwned<GList, g_list_free> owned(chain);
    gtk_container_set_focus_chain(GTK_CONTAINER(fixed_), chain);
}

void TForm::ConnectSignals() {
    g_signal_connect_after(window_, "realize", G_CALLBACK(form_realize), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(form_active), this);
    g_signal_connect(window_, "set-focus", G_CALLBACK(form_set_focus), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(form_key_press), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(form_delete), this);
    g_signal_connect(window_, "unmap-event", G_CALLBACK(form_unmap), this);
    g_signal_connect_after(window_, "expose-event", G_CALLBACK(form_expose), this);
    g_signal_connect_after(fixed_, "size-allocate", G_CALLBACK(form_allocated), this);
}

void TForm::OnAllocated() {
    // Once the fonts are set and GTK has placed the texts; moving them makes GTK place them
    // again, which needs no second look.
    if (!align_pending_)
        return;
    align_pending_ = false;
    host_.Guard([this] { AlignBaselines(); });
}

void TForm::AlignBaselines() {
    for (const auto& row : rows_) {
        const int target = row.front()->TextBaseline();
        // Where each stands now, and whether it could not come down that far.
        std::vector<int> at(row.size(), target);
        std::vector<bool> short_of(row.size(), false);
        int lowest = target;
        for (size_t i = 1; i < row.size(); ++i) {
            at[i] = row[i]->TextBaseline();
            if (at[i] < 0 || at[i] == target)
                continue;
            at[i] += row[i]->MoveTextBaseline(target - at[i]);
            short_of[i] = at[i] < target;
            if (short_of[i])
                lowest = std::min(lowest, at[i]);
        }
        // Where one cannot come down that far (a font with a tall line in a low box), the
        // others go up toward it as far as their boxes let them.
        for (size_t i = 0; i < row.size(); ++i)
            if (lowest < target && !short_of[i] && at[i] >= 0)
                row[i]->MoveTextBaseline(lowest - at[i]);
    }
}

std::vector<TControl*> TForm::TabOrder() const {
    std::vector<TControl*> order;
    for (auto& c : controls_)
        if (c->Row().tab_order && c->Row().tab_stop && c->FocusWidget())
            order.push_back(c.get());
    std::stable_sort(order.begin(), order.end(), [](TControl* a, TControl* b) {
        return *a->Row().tab_order < *b->Row().tab_order;
    });
    return order;
}

void TForm::SetRooms() {
    // A self-sizing text may reach up to the next control on its right or the window's edge.
    for (auto& c : controls_) {
        const ControlRow& r = c->Row();
        if (!r.auto_size)
            continue;
        int right = layout_.form.client_width;
        for (auto& o : controls_) {
            const ControlRow& q = o->Row();
            const bool overlaps = q.top < r.top + r.height && r.top < q.top + q.height;
            if (o != c && overlaps && q.left > r.left)
                right = std::min(right, q.left);
        }
        c->SetRoom(right - r.left, right < layout_.form.client_width);
        c->SetBottom(layout_.form.client_height);
    }
}

void TForm::MakeFitGroups() {
    for (auto& c : controls_) {
        const ControlRow& r = c->Row();
        if (r.fit_group.empty())
            continue;
        auto& members = fit_groups_[r.fit_group];
        // One height for all only makes sense where all were designed at one font.
        if (!members.empty()) {
            const FontSpec& f = members.front()->Row().font;
            if (f.window_default != r.font.window_default || f.height_px != r.font.height_px ||
                f.bold != r.font.bold)
                throw std::runtime_error("layout " + layout_.source + ": " + r.name +
                                         ".FitGroup: " + r.fit_group + " has another font in " +
                                         members.front()->Name());
        }
        members.push_back(c.get());
    }
    // Rows: members whose boxes share some height, led by a label of theirs.
    for (auto& [name, members] : fit_groups_)
        for (TControl* lead : members) {
            if (!dynamic_cast<TLabel*>(lead))
                continue;
            const ControlRow& a = lead->Row();
            std::vector<TControl*> row{lead};
            for (TControl* c : members) {
                const ControlRow& b = c->Row();
                if (c != lead && b.top < a.top + a.height && a.top < b.top + b.height &&
                    !dynamic_cast<TLabel*>(c))
                    row.push_back(c);
            }
            if (row.size() > 1)
                rows_.push_back(std::move(row));
        }
}

const std::vector<TControl*>& TForm::GroupMembers(const std::string& group) const {
    return fit_groups_.at(group);
}

void TForm::FitGroup(const std::string& group) {
    // Decided at 96 dpi from each text shaped once; only the height shown is measured on the
    // screen. Members whose text never shrinks (entry fields) take the group's height too.
    const auto& members = GroupMembers(group);
    const int designed = members.front()->DesignedFontPx96();
    std::vector<fit::Member> texts;
    const auto measure = [&] {
        texts.clear();
        for (TControl* c : members)
            if (c->Shrinks())
                texts.push_back(c->FitMember());
    };
    if (members.front()->Row().font.bold) {
        // A bold font at the desktop's height is one the windows never show. The height is
        // guessed from the texts in the normal weight, and the texts are shaped in bold at that
        // height on this screen, which is then mostly the one shown. Glyph advances grow in
        // proportion to the height, so the height decided from them is the same whatever
        // height they were shaped at. The lines' heights are the normal weight's, which a
        // family's weights share. Bold runs wider than normal by 14 % in DejaVu Sans, 8 % in
        // Noto Sans and Liberation Sans, 4 % in Cantarell: this guess is the answer with the
        // first two; where it is not, the texts cost the one font more they always did.
        constexpr double kBoldWider = 1.11;
        for (TControl* c : members)
            c->ShapeAt(0, true);
        measure();
        std::vector<fit::Member> lines = texts;
        for (fit::Member& m : texts)
            for (int& a : m.text.advances)
                a = static_cast<int>(std::lround(a * kBoldWider));
        const int guess = fit::largest_fitting(designed, texts);
        for (TControl* c : members)
            c->ShapeAt(context_.scale.Px(guess), false);
        measure();
        for (TControl* c : members)
            c->ShapeAt(0, false);
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i].ink_height_per_px = lines[i].ink_height_per_px;
    } else {
        measure();
    }
    const int px96 = texts.empty() ? designed : fit::largest_fitting(designed, texts);
    for (TControl* c : members)
        c->SetFittedPx96(px96);
    const int px = fit::at_scale(px96, context_.scale, [&](int h) {
        return std::all_of(members.begin(), members.end(),
                           [h](TControl* c) { return !c->Shrinks() || c->FitsAt(h); });
    });
    for (TControl* c : members)
        c->SetFontPx(px);
}

void TForm::ApplyFont(TControl& c) {
    if (!c.HasFont())
        return;
    if (!c.Row().fit_group.empty())
        FitGroup(c.Row().fit_group);
    else
        c.SetFontPx(c.OwnFit());
}

void TForm::CaptionChanged(TControl& c) {
    // Before the first fit the text is fitted with all the others.
    if (!texts_fitted_)
        return;
    ApplyFont(c);
    align_pending_ = true;
}

void TForm::FitTexts() {
    if (texts_fitted_)
        return;
    texts_fitted_ = true;
    align_pending_ = true;
    std::set<std::string> groups_done;
    for (auto& c : controls_) {
        const std::string& group = c->Row().fit_group;
        if (group.empty() || groups_done.insert(group).second)
            ApplyFont(*c);
    }
}

void TForm::BindAll(HandlerTable handlers) {
    std::map<std::string, Handler> table;
    for (auto& [name, h] : handlers)
        if (!table.emplace(name, std::move(h)).second)
            throw std::runtime_error(layout_.form.class_name + ": handler " + name + " twice");
    std::set<std::string> used;
    auto lookup = [&](const std::string& where, const std::string& name) -> Handler {
        auto it = table.find(name);
        if (it == table.end())
            throw std::runtime_error(layout_.form.class_name + ": " + where +
                                     " names the unknown handler " + name);
        used.insert(name);
        return it->second;
    };
    for (auto& [event, name] : layout_.form.events)
        form_events_[event] = lookup(Name() + "." + event, name);
    for (auto& c : controls_)
        for (auto& [event, name] : c->Row().events)
            c->Bind(event, lookup(c->Name() + "." + event, name));
    for (auto& [name, h] : table)
        if (!used.count(name))
            throw std::runtime_error(layout_.form.class_name + ": handler " + name +
                                     " is bound to no control");
}

TControl* TForm::ControlOf(GtkWidget* w) const {
    for (auto& c : controls_)
        if (c->Contains(w))
            return c.get();
    return nullptr;
}

TControl* TForm::FocusedControl() const {
    return ControlOf(gtk_window_get_focus(Window()));
}

bool TForm::Active() const {
    return gtk_window_is_active(Window());
}

void TForm::OnRealize() {
    // Border, title and resize handles; no window menu, minimise or maximise; closing allowed.
    gdk_window_set_decorations(
        window_->window,
        static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_RESIZEH | GDK_DECOR_TITLE));
    gdk_window_set_functions(
        window_->window,
        static_cast<GdkWMFunction>(GDK_FUNC_RESIZE | GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
}

void TForm::Show() {
    if (!shown_once_) {
        // Texts are fitted by the first showing at the latest: a window that is built hidden
        // while the user waits for another one costs no measuring then.
        FitTexts();
        // A hidden window keeps its last focus: the first showing starts at the first tab stop.
        shown_once_ = true;
        auto order = TabOrder();
        if (!order.empty())
            gtk_window_set_focus(Window(), order.front()->FocusWidget());
    }
    gtk_widget_show(window_);
}

void TForm::Hide() {
    unmap_pending_ = unmap_pending_ || gtk_widget_get_mapped(window_);
    gtk_widget_hide(window_);
}

void TForm::WaitUntilGone(const TForm* next) {
    // Bounded: the unmap comes back within a round trip to the X server, the focus as soon as
    // the window manager hands it on (one may never do so).
    gdk_flush();
    const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC;
    while ((unmap_pending_ || (next && !next->Active())) && g_get_monotonic_time() < end)
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
}

int TForm::ShowModal() {
    modal_ = true;
    modal_result_ = mrNone;
    TForm* main = host_.MainForm();
    if (main && main != this)
        gtk_window_set_transient_for(Window(), main->Window());
    gtk_window_set_modal(Window(), TRUE);
    Show();
    gtk_window_present(Window());
    while (modal_result_ == mrNone && !host_.Terminated())
        gtk_main_iteration();
    gtk_window_set_modal(Window(), FALSE);
    Hide();
    modal_ = false;
    if (main && main != this)
        gtk_window_present(main->Window());
    // Gone, and the main window active again, before the caller goes on: a window it shows next
    // (the error dialog) is a new one to the window manager and to screen readers, and what it
    // reports comes after the screen reader has read where the focus went back to.
    WaitUntilGone(main && main != this ? main : nullptr);
    return modal_result_;
}

void TForm::OnExpose() {
    exposed_once_ = true;
    AnnounceUp();
}

void TForm::AnnounceUp() {
    // Drawn and ready for typing: what waited for the main window may follow.
    if (exposed_once_ && activated_once_ && host_.MainForm() == this)
        host_.MainFormIsUp();
}

void TForm::OnActiveChanged() {
    const bool active = gtk_window_is_active(Window());
    if (active && !was_active_) {
        if (!activated_once_) {
            activated_once_ = true;
            auto order = TabOrder();
            if (!order.empty())
                order.front()->SetFocus();
        }
        if (auto it = form_events_.find("OnActivate"); it != form_events_.end()) {
            Handler& h = it->second;
            host_.Guard([&] { h(this); });
        }
        AnnounceUp();
    }
    was_active_ = active;
}

void TForm::OnSetFocus(GtkWidget* next) {
    // Runs before GTK moves the focus: the control losing it gets its exit event.
    TControl* from = ControlOf(gtk_window_get_focus(Window()));
    TControl* to = ControlOf(next);
    if (from && from != to)
        from->Fire("OnExit");
}

bool TForm::OnKeyPress(GdkEventKey* ev) {
    const bool enter =
        ev->keyval == GDK_Return || ev->keyval == GDK_KP_Enter || ev->keyval == GDK_ISO_Enter;
    if (!enter)
        return false;
    GtkWidget* focus = gtk_window_get_focus(Window());
    const bool plain = (ev->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) == 0;
    if (default_button_) {
        auto* memo = dynamic_cast<TMemo*>(ControlOf(focus));
        if (memo && memo->WantReturns())
            return false; // a new line in the text
        if (plain) {
            if (auto* b = dynamic_cast<TButton*>(default_button_))
                b->Click();
            return true;
        }
    }
    // Without a default button Enter presses nothing, not even the focused button.
    return focus && GTK_IS_BUTTON(focus);
}

bool TForm::OnDelete() {
    if (modal_)
        modal_result_ = mrCancel;
    else if (host_.MainForm() == this)
        host_.Terminate();
    else
        Hide();
    return true; // the window lives until the program ends
}

} // namespace ui
