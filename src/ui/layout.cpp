#include "ui/layout.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <memory>
#include <set>
#include <stdexcept>

namespace ui {
namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
struct StrvDeleter {
    void operator()(gchar** v) const { g_strfreev(v); }
};

[[noreturn]] void fail(std::string_view source, const std::string& what) {
    throw std::runtime_error("layout " + std::string(source) + ": " + what);
}

int to_int(std::string_view source, const std::string& where, const std::string& text) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0')
        fail(source, where + ": not a number: \"" + text + "\"");
    return static_cast<int>(v);
}

bool to_bool(std::string_view source, const std::string& where, const std::string& text) {
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    fail(source, where + ": expected true or false, got \"" + text + "\"");
}

FontSpec to_font(std::string_view source, const std::string& where, const std::string& text) {
    FontSpec f;
    if (text == "default")
        return f;
    f.window_default = false;
    std::string px = text;
    if (auto sp = text.find(' '); sp != std::string::npos) {
        if (text.substr(sp + 1) != "bold")
            fail(source, where + ": font \"" + text + "\"");
        f.bold = true;
        px = text.substr(0, sp);
    }
    f.height_px = to_int(source, where, px);
    return f;
}

} // namespace

std::string ControlRow::get(std::string_view key, std::string_view fallback) const {
    auto it = extra.find(std::string(key));
    return it == extra.end() ? std::string(fallback) : it->second;
}

bool ControlRow::flag(std::string_view key, bool fallback) const {
    auto it = extra.find(std::string(key));
    return it == extra.end() ? fallback : it->second == "true";
}

Layout parse_layout(std::string_view text, std::string_view source) {
    std::unique_ptr<GKeyFile, KeyFileDeleter> kf(g_key_file_new());
    GError* err = nullptr;
    if (!g_key_file_load_from_data(kf.get(), text.data(), text.size(), G_KEY_FILE_NONE, &err)) {
        std::string msg = err->message;
        g_error_free(err);
        fail(source, msg);
    }
    gsize ngroups = 0;
    std::unique_ptr<gchar*, StrvDeleter> groups(g_key_file_get_groups(kf.get(), &ngroups));
    if (ngroups == 0)
        fail(source, "no window");

    Layout layout;
    std::set<std::string> names;
    for (gsize g = 0; g < ngroups; ++g) {
        const std::string group = groups.get()[g];
        if (!names.insert(group).second)
            fail(source, "control \"" + group + "\" twice");
        gsize nkeys = 0;
        std::unique_ptr<gchar*, StrvDeleter> keys(
            g_key_file_get_keys(kf.get(), group.c_str(), &nkeys, nullptr));
        std::map<std::string, std::string> values;
        for (gsize k = 0; k < nkeys; ++k) {
            gchar* v = g_key_file_get_string(kf.get(), group.c_str(), keys.get()[k], nullptr);
            values[keys.get()[k]] = v ? v : "";
            g_free(v);
        }
        auto take = [&](const std::string& key) -> std::optional<std::string> {
            auto it = values.find(key);
            if (it == values.end())
                return std::nullopt;
            std::string v = it->second;
            values.erase(it);
            return v;
        };
        auto events = [&] {
            std::map<std::string, std::string> ev;
            for (auto it = values.begin(); it != values.end();) {
                if (it->first.rfind("On", 0) == 0) {
                    ev[it->first] = it->second;
                    it = values.erase(it);
                } else {
                    ++it;
                }
            }
            return ev;
        };
        auto where = [&](const std::string& key) { return group + "." + key; };

        if (g == 0) {
            FormRow& f = layout.form;
            f.name = group;
            f.class_name = take("Class").value_or("");
            if (f.class_name.empty())
                fail(source, where("Class") + " missing");
            f.caption = take("Caption").value_or("");
            f.left = to_int(source, where("Left"), take("Left").value_or("0"));
            f.top = to_int(source, where("Top"), take("Top").value_or("0"));
            f.client_width = to_int(source, where("ClientWidth"), take("ClientWidth").value_or(""));
            f.client_height =
                to_int(source, where("ClientHeight"), take("ClientHeight").value_or(""));
            f.skip_taskbar =
                to_bool(source, where("SkipTaskbar"), take("SkipTaskbar").value_or("false"));
            f.events = events();
            if (!values.empty())
                fail(source, where(values.begin()->first) + ": unknown setting");
            continue;
        }

        ControlRow c;
        c.name = group;
        c.kind = take("Kind").value_or("");
        if (c.kind.empty())
            fail(source, where("Kind") + " missing");
        auto bounds = take("Bounds");
        if (!bounds)
            fail(source, where("Bounds") + " missing");
        std::unique_ptr<gchar*, StrvDeleter> parts(g_strsplit(bounds->c_str(), ",", -1));
        if (g_strv_length(parts.get()) != 4)
            fail(source, where("Bounds") + ": expected left,top,width,height");
        c.left = to_int(source, where("Bounds"), g_strstrip(parts.get()[0]));
        c.top = to_int(source, where("Bounds"), g_strstrip(parts.get()[1]));
        c.width = to_int(source, where("Bounds"), g_strstrip(parts.get()[2]));
        c.height = to_int(source, where("Bounds"), g_strstrip(parts.get()[3]));
        c.auto_size = to_bool(source, where("AutoSize"),
                              take("AutoSize").value_or(c.kind == "TLabel" ? "true" : "false"));
        c.font = to_font(source, where("Font"), take("Font").value_or("default"));
        c.caption = take("Caption").value_or("");
        if (auto t = take("TabOrder"))
            c.tab_order = to_int(source, where("TabOrder"), *t);
        c.tab_stop = to_bool(source, where("TabStop"), take("TabStop").value_or("true"));
        c.enabled = to_bool(source, where("Enabled"), take("Enabled").value_or("true"));
        c.visible = to_bool(source, where("Visible"), take("Visible").value_or("true"));
        c.checked = to_bool(source, where("Checked"), take("Checked").value_or("false"));
        c.events = events();
        c.extra = std::move(values);
        layout.controls.push_back(std::move(c));
    }
    return layout;
}

Layout load_layout(std::string_view class_name) {
    const std::string path = "/turnolia/layouts/" + std::string(class_name) + ".layout";
    GError* err = nullptr;
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &err);
    if (!bytes) {
        g_error_free(err);
        throw std::runtime_error("no layout resource for window class " + std::string(class_name));
    }
    gsize size = 0;
    auto data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data, size);
    g_bytes_unref(bytes);
    Layout layout = parse_layout(text, path);
    if (layout.form.class_name != class_name)
        throw std::runtime_error("layout " + path + " is for class " + layout.form.class_name);
    return layout;
}

} // namespace ui
