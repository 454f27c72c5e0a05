#include "ui/clipboard.hpp"

#include <gtk/gtk.h>

namespace ui {

void TClipboard::SetAsText(const std::string& text) {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(cb, text.data(), static_cast<gint>(text.size()));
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
