#pragma once
// The system clipboard: on X11 the CLIPBOARD selection, the one other programs paste from.
#include <string>

namespace ui {

class TClipboard {
public:
    // Offers the text as plain UTF-8 (UTF8_STRING, text/plain;charset=utf-8 and the older
    // forms GTK adds), replacing whatever the clipboard held.
    void SetAsText(const std::string& text);
    // Hands the text to a clipboard manager, if one runs, so it stays pasteable after exit.
    void Store();

private:
    bool owned_ = false;
};

TClipboard& Clipboard();

} // namespace ui
