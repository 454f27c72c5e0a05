// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/clipboard.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace ui {
namespace {

enum Target : guint { kUtf8, kLegacyText, kPlainAscii };

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

extern "C" {
static void clipboard_get(GtkClipboard*, GtkSelectionData* sel, guint info, gpointer data) {
    const std::string& text = static_cast<TClipboard*>(data)->Text();
    const auto bytes = reinterpret_cast<const guchar*>(text.data());
    const auto size = static_cast<gint>(text.size());
    if (info == kLegacyText) {
        // STRING, TEXT and COMPOUND_TEXT need GTK's conversion from UTF-8.
        gtk_selection_data_set_text(sel, text.data(), size);
        return;
    }
    // The bytes as they are: GTK's own text handling would turn every LF into CR LF here.
    gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8, bytes, size);
}
static void clipboard_clear(GtkClipboard*, gpointer) {}
}

void TClipboard::SetAsText(const std::string& text) {
    text_ = text;
    GtkTargetEntry targets[] = {
        {const_cast<gchar*>("UTF8_STRING"), 0, kUtf8},
        {const_cast<gchar*>("text/plain;charset=utf-8"), 0, kUtf8},
        {const_cast<gchar*>("STRING"), 0, kLegacyText},
        {const_cast<gchar*>("TEXT"), 0, kLegacyText},
        {const_cast<gchar*>("COMPOUND_TEXT"), 0, kLegacyText},
        {const_cast<gchar*>("text/plain"), 0, kPlainAscii},
    };
    // Plain text/plain has no charset: offered only for text that is ASCII anyway.
    const guint n = ascii(text) ? G_N_ELEMENTS(targets) : G_N_ELEMENTS(targets) - 1;
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_with_data(cb, targets, n, clipboard_get, clipboard_clear, this);
    gtk_clipboard_set_can_store(cb, nullptr, 0);
    owned_ = true;
}

void TClipboard::Store() {
    // Without a clipboard manager GTK returns at once; with one it waits for the hand-over.
    if (owned_)
        gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    owned_ = false;
}

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}

} // namespace ui
