// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/layout.hpp"

#include "ui/glib_ptr.hpp"
#include "ui/kinds.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <stdexcept>

namespace ui {
namespace {

// ---- the key file: groups of KEY=VALUE lines

struct Entry {
    // A view into the text given to read_groups, so it stays valid only while that text lives.
    // Every use here falls within parse_layout, and event names are copied into strings before
    // they leave it.
    std::string_view key; // into the layout's text
    // Already trimmed and unescaped.
    std::string value;
};

struct Group {
    std::string name;
    std::vector<Entry> entries;
};

// Builds a message such as "layout SOURCE: Form1.Caption: unknown escape in ..." and throws it.
// Every reader in this file reports its failures through here.
[[noreturn]] void fail_at(std::string_view source, const std::string& where,
                          const std::string& what) {
    throw std::runtime_error("layout " + std::string(source) + ": " + where + ": " + what);
}

// Trailing '\r' is dropped as well, so lines ending in CRLF read like LF lines. A leading '\r' is
// kept.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A value without a backslash is copied as it stands. Otherwise each escape becomes one character,
// for example "a\sb" becomes "a b".
std::string unescape(std::string_view value, std::string_view source, std::string_view group,
                     std::string_view key) {
    if (value.find('\\') == std::string_view::npos)
        return std::string(value);
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // Moves i past the escape letter. A backslash at the very end reads as '\0', which falls
        // to the default case and fails.
        const char next = i + 1 < value.size() ? value[++i] : '\0';
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            fail_at(source, std::string(group) + "." + std::string(key),
                    "unknown escape in \"" + std::string(value) + "\"");
        }
    }
    return out;
}

// Lines are numbered from 1, blank and comment lines included, so "line N" in a message matches
// the file. A final line without '\n' is still read.
std::vector<Group> read_groups(std::string_view text, std::string_view source) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        fail_at(source, "text", "not UTF-8");
    std::vector<Group> groups;
    int number = 0;
    while (!text.empty()) {
        // Where no '\n' is left, find gives npos and min turns it into the text's size. The next
        // line then takes the rest, and remove_prefix empties the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trim_blanks(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        const auto where = [number] { return "line " + std::to_string(number); };
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // "[]" is too short and "[A" lacks its bracket, so both fail. "[A]" is the shortest
            // group line accepted.
            if (line.back() != ']' || line.size() < 3)
                fail_at(source, where(), "expected [NAME]");
            // The name inside the brackets is not trimmed, so "[ A ]" names the group " A ".
            const std::string name(line.substr(1, line.size() - 2));
            for (const Group& g : groups)
                if (g.name == name)
                    fail_at(source, name, "group given twice");
            groups.push_back({name, {}});
            continue;
        }
        // The line is already trimmed, so "  =x" reaches here as "=x" with eq 0 and is refused as
        // a key with no name.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0)
            fail_at(source, where(), "expected KEY=VALUE");
        // Keys must follow a group header, since each one is added to the last group.
        if (groups.empty())
            fail_at(source, where(), "a key before the first [group]");
        Group& g = groups.back();
        const std::string_view key = trim_blanks(line.substr(0, eq));
        // Duplicates are checked only within the current group; the same key in two groups is
        // fine.
        for (const Entry& e : g.entries)
            if (e.key == key)
                fail_at(source, g.name + "." + std::string(key), "given twice");
        // The value is trimmed before it is unescaped, so a space wanted at either end of a value
        // must be written as \s.
        g.entries.push_back({key, unescape(trim_blanks(line.substr(eq + 1)), source, g.name, key)});
    }
    return groups;
}

// ---- typed values

// Where a value stands, for messages.
struct Where {
    // group views the Group's name and key views the layout's text, so a Where must not outlive
    // either.
    std::string_view source, group, key;
    [[noreturn]] void fail(const std::string& what) const {
        fail_at(source, std::string(group) + "." + std::string(key), what);
    }
};

// from_chars takes no leading '+' or blank, and p != end refuses trailing text such as "12px". An
// int overflow comes back as result_out_of_range and is reported as not a number. lo and hi are
// both allowed.
int read_int(std::string_view v, const Where& w, int lo, int hi) {
    int n = 0;
    const char* end = v.data() + v.size();
    const auto [p, ec] = std::from_chars(v.data(), end, n);
    if (v.empty() || ec != std::errc{} || p != end)
        w.fail("not a number: \"" + std::string(v) + "\"");
    if (n < lo || n > hi)
        w.fail(std::string(v) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return n;
}

// Only the exact lowercase words count: "True" and "1" fail.
bool read_bool(std::string_view v, const Where& w) {
    if (v == "true")
        return true;
    if (v == "false")
        return false;
    w.fail("expected true or false, got \"" + std::string(v) + "\"");
}

// One of the words of an enumeration, each with its value.
template <class E>
E read_word(std::string_view v, const Where& w,
            std::initializer_list<std::pair<std::string_view, E>> words) {
    // The list of words for the message is built during the search. It is complete only when no
    // word matched, which is the only case that uses it.
    std::string list;
    for (const auto& [word, value] : words) {
        if (v == word)
            return value;
        list += (list.empty() ? "" : ", ") + std::string(word);
    }
    w.fail("expected one of " + list + ", got \"" + std::string(v) + "\"");
}

// A compiled-in picture or other resource; it must exist.
std::string read_resource(std::string_view v, const Where& w) {
    const std::string path(v);
    GError* raw = nullptr;
    // The path must be registered among the compiled-in resources; the lookup fails for anything
    // else.
    if (!g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, &raw)) {
        GErrorPtr err(raw);
        w.fail("no resource \"" + path + "\"");
    }
    return path;
}

// "default" leaves window_default set. "12" gives a height of 12 px, and "12 bold" also sets bold.
// "12  bold" fails, because the text after the first space must be exactly "bold".
FontSpec read_font(std::string_view v, const Where& w) {
    FontSpec f;
    if (v == "default")
        return f;
    f.window_default = false;
    std::string_view px = v;
    if (const std::size_t sp = v.find(' '); sp != std::string_view::npos) {
        if (v.substr(sp + 1) != "bold")
            w.fail("expected default, PX or PX bold, got \"" + std::string(v) + "\"");
        f.bold = true;
        px = v.substr(0, sp);
    }
    f.height_px = read_int(px, w, 1, 200);
    return f;
}

CalendarDate read_date(std::string_view v, const Where& w) {
    // YYYY-MM-DD, a day that exists.
    const auto part = [&](std::size_t at, std::size_t n) {
        // When the length is wrong, part gives 0 without reading, so substr never runs past the
        // end. The size check below then reports the bad date.
        return v.size() == 10 ? read_int(v.substr(at, n), w, 0, 9999) : 0;
    };
    // Each part is read as a number before the dashes are checked. A non-digit in a part therefore
    // fails with "not a number" rather than the date message.
    const int y = part(0, 4), m = part(5, 2), d = part(8, 2);
    // g_date_valid_dmy refuses days that do not exist, for example "2023-02-29" or month 13.
    if (v.size() != 10 || v[4] != '-' || v[7] != '-' ||
        !g_date_valid_dmy(static_cast<GDateDay>(d), static_cast<GDateMonth>(m),
                          static_cast<GDateYear>(y)))
        w.fail("expected a date YYYY-MM-DD, got \"" + std::string(v) + "\"");
    return {y, static_cast<unsigned>(m), static_cast<unsigned>(d)};
}

// A handler's or a control's name: letters, digits and underscores.
std::string read_handler(std::string_view v, const Where& w) {
    // g_ascii_isalnum is ASCII only, so any UTF-8 letter outside ASCII fails. The empty string
    // fails too.
    const bool ok = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '_';
    });
    if (!ok)
        w.fail("not a name: \"" + std::string(v) + "\"");
    return std::string(v);
}

// ---- the window's row

FormRow read_form(const Group& g, std::string_view source) {
    // Left, Top and SkipTaskbar keep their defaults when absent. Class, ClientWidth and
    // ClientHeight are checked after the loop, so keys may come in any order.
    FormRow f;
    f.name = g.name;
    bool have_class = false, have_width = false, have_height = false;
    for (const Entry& e : g.entries) {
        const Where w{source, g.name, e.key};
        const std::string_view v = e.value;
        if (e.key == "Class") {
            f.class_name = read_handler(v, w);
            have_class = true;
        } else if (e.key == "Caption") {
            f.caption = v;
        } else if (e.key == "Left") {
            f.left = read_int(v, w, -10000, 10000);
        } else if (e.key == "Top") {
            f.top = read_int(v, w, -10000, 10000);
        } else if (e.key == "ClientWidth") {
            f.client_width = read_int(v, w, 1, 10000);
            have_width = true;
        } else if (e.key == "ClientHeight") {
            f.client_height = read_int(v, w, 1, 10000);
            have_height = true;
        } else if (e.key == "SkipTaskbar") {
            f.skip_taskbar = read_bool(v, w);
        } else if (e.key == "OnActivate") {
            // Stored under its key name, "OnActivate", as control events are.
            f.events[std::string(e.key)] = read_handler(v, w);
        } else {
            w.fail("unknown key");
        }
    }
    const auto require = [&](bool have, std::string_view key) {
        if (!have)
            Where{source, g.name, key}.fail("missing");
    };
    require(have_class, "Class");
    require(have_width, "ClientWidth");
    require(have_height, "ClientHeight");
    return f;
}

// ---- a control's row: each key with its reader; the table of kinds says who takes which

using Reader = void (*)(ControlRow& r, std::string_view v, const Where& w);

struct KeyReader {
    std::string_view key;
    Reader read;
};

// The value must have exactly four comma-separated parts, with blanks around each allowed. For
// example, "10, 20,100,30" gives left 10, top 20, width 100 and height 30. "1,2,3" fails on the
// third comma search, and "1,2,3,4,5" fails the extra-comma test on the last part. Left and top
// may be negative; width and height may not.
void read_bounds(ControlRow& r, std::string_view v, const Where& w) {
    int* const fields[] = {&r.left, &r.top, &r.width, &r.height};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? v.find(',', at) : v.size();
        if (comma == std::string_view::npos ||
            (i == 3 && v.find(',', at) != std::string_view::npos))
            w.fail("expected left,top,width,height");
        *fields[i] = read_int(trim_blanks(v.substr(at, comma - at)), w, i < 2 ? -10000 : 0, 10000);
        // After the fourth part, at lands one past the end, but the loop ends before it is used.
        at = comma + 1;
    }
}

// The key itself (OnClick, OnChange, OnExit) names the event, so one reader serves every event
// key.
void read_event(ControlRow& r, std::string_view v, const Where& w) {
    r.events[std::string(w.key)] = read_handler(v, w);
}

// Readers that put a value of one type into one field of the row.
template <auto Field> void text(ControlRow& r, std::string_view v, const Where&) {
    r.*Field = v;
}
template <auto Field> void flag(ControlRow& r, std::string_view v, const Where& w) {
    r.*Field = read_bool(v, w);
}
// The range is fixed per key at compile time, for example TabOrder 0..999 and ModalResult 0..2.
template <auto Field, int Lo, int Hi>
void number(ControlRow& r, std::string_view v, const Where& w) {
    r.*Field = read_int(v, w, Lo, Hi);
}
template <auto Field> void resource(ControlRow& r, std::string_view v, const Where& w) {
    r.*Field = read_resource(v, w);
}
template <auto Field> void name(ControlRow& r, std::string_view v, const Where& w) {
    r.*Field = read_handler(v, w);
}

void read_alignment(ControlRow& r, std::string_view v, const Where& w) {
    r.alignment = read_word<Alignment>(
        v, w,
        {{"left", Alignment::Left}, {"center", Alignment::Center}, {"right", Alignment::Right}});
}
void read_scroll_bars(ControlRow& r, std::string_view v, const Where& w) {
    r.scroll_bars = read_word<ScrollBars>(
        v, w, {{"none", ScrollBars::None}, {"vertical", ScrollBars::Vertical}});
}
void read_button_kind(ControlRow& r, std::string_view v, const Where& w) {
    // OK is the only word accepted. Custom is the row's default and cannot be named in a layout.
    r.button_kind = read_word<ButtonKind>(v, w, {{"OK", ButtonKind::OK}});
}
void read_font_key(ControlRow& r, std::string_view v, const Where& w) {
    r.font = read_font(v, w);
}
void read_date_key(ControlRow& r, std::string_view v, const Where& w) {
    r.date = read_date(v, w);
}

using R = ControlRow;

// Every key any kind takes needs its row here; one missing here is refused as unknown even where
// the kind table lists it. Kind is not here because read_control handles it first.
constexpr KeyReader kKeyReaders[] = {
    {"Bounds", read_bounds},
    {"Font", read_font_key},
    {"Caption", text<&R::caption>},
    {"TabOrder", number<&R::tab_order, 0, 999>},
    {"TabStop", flag<&R::tab_stop>},
    {"Enabled", flag<&R::enabled>},
    {"Visible", flag<&R::visible>},
    {"AccessibleName", text<&R::accessible_name>},
    {"AccessibleDescription", text<&R::accessible_description>},
    {"AutoSize", flag<&R::auto_size>},
    {"Checked", flag<&R::checked>},
    {"Alignment", read_alignment},
    {"FocusControl", name<&R::focus_control>},
    {"DescriptionFor", name<&R::description_for>},
    {"FitGroup", name<&R::fit_group>},
    {"Date", read_date_key},
    {"ReadOnly", flag<&R::read_only>},
    {"ScrollBars", read_scroll_bars},
    {"WantReturns", flag<&R::want_returns>},
    {"WantTabs", flag<&R::want_tabs>},
    {"WordWrap", flag<&R::word_wrap>},
    {"Default", flag<&R::is_default>},
    {"ModalResult", number<&R::modal_result, 0, 2>},
    {"ButtonKind", read_button_kind},
    {"Glyph", resource<&R::glyph>},
    {"NumGlyphs", number<&R::num_glyphs, 1, 4>},
    {"Picture", resource<&R::picture>},
    {"OnClick", read_event},
    {"OnChange", read_event},
    {"OnExit", read_event},
};

bool takes(std::span<const std::string_view> keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Kind is looked up before the other entries are read, so it may stand anywhere in the group. The
// kind check still applies to keys written before it.
ControlRow read_control(const Group& g, std::string_view source) {
    const auto kind_entry = std::find_if(g.entries.begin(), g.entries.end(),
                                         [](const Entry& e) { return e.key == "Kind"; });
    if (kind_entry == g.entries.end())
        Where{source, g.name, "Kind"}.fail("missing");
    const KindInfo* kind = find_kind(kind_entry->value);
    if (!kind)
        Where{source, g.name, "Kind"}.fail("unknown kind \"" + kind_entry->value + "\"");

    ControlRow r;
    r.name = g.name;
    r.kind = kind->kind;
    // Set before the loop, so an AutoSize key in the group overrides the kind's default.
    r.auto_size = kind->auto_size;
    bool have_bounds = false;
    for (const Entry& e : g.entries) {
        if (e.key == "Kind")
            continue;
        const Where w{source, g.name, e.key};
        const auto reader = std::find_if(std::begin(kKeyReaders), std::end(kKeyReaders),
                                         [&](const KeyReader& k) { return k.key == e.key; });
        // Checked before the kind test, so a misspelt key and a key the kind does not take give
        // different messages.
        if (reader == std::end(kKeyReaders))
            w.fail("unknown key");
        if (!takes(common_keys(), e.key) && !takes(kind->keys, e.key))
            w.fail(std::string(kind->name) + " takes no key " + std::string(e.key));
        reader->read(r, e.value, w);
        have_bounds = have_bounds || e.key == "Bounds";
    }
    // Every control needs Bounds; the other keys keep the defaults of ControlRow.
    if (!have_bounds)
        Where{source, g.name, "Bounds"}.fail("missing");
    return r;
}

} // namespace

// The first group is the window whatever its name; the others become controls in file order. Text
// holding only blanks and comments has no groups and fails with "no window".
Layout parse_layout(std::string_view text, std::string_view source) {
    const std::vector<Group> groups = read_groups(text, source);
    if (groups.empty())
        fail_at(source, "text", "no window");
    Layout layout;
    layout.source = source;
    layout.form = read_form(groups.front(), source);
    for (auto g = groups.begin() + 1; g != groups.end(); ++g)
        layout.controls.push_back(read_control(*g, source));
    return layout;
}

namespace {

std::string layout_path(std::string_view class_name) {
    // For example, "TForm1" gives "/turnolia/layouts/TForm1.layout".
    return "/turnolia/layouts/" + std::string(class_name) + ".layout";
}

[[noreturn]] void no_layout(std::string_view class_name) {
    throw std::runtime_error("no layout resource for window class " + std::string(class_name));
}

} // namespace

void require_layout(std::string_view class_name) {
    // Only checks that the resource exists; no error is asked for, so none needs releasing.
    if (!g_resources_get_info(layout_path(class_name).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                              nullptr, nullptr, nullptr))
        no_layout(class_name);
}

Layout load_layout(std::string_view class_name) {
    const std::string path = layout_path(class_name);
    GError* raw = nullptr;
    GBytesPtr bytes(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &raw));
    GErrorPtr err(raw);
    // Any lookup failure, whatever its GError, is reported as a missing layout for the class.
    if (!bytes)
        no_layout(class_name);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // The view over the resource's bytes is valid only while bytes lives. parse_layout copies
    // every string it keeps, so the Layout outlives it. The path becomes the source named in
    // messages.
    Layout layout = parse_layout(std::string_view(data, size), path);
    // A layout whose Class names another class is refused, even though it was found under this
    // class's path.
    if (layout.form.class_name != class_name)
        throw std::runtime_error("layout " + path + " is for class " + layout.form.class_name);
    return layout;
}

} // namespace ui
