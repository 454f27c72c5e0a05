// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system clipboard: on X11 the CLIPBOARD selection, the one other programs paste from.
#include <string>

namespace ui {

class TClipboard {
  public:
    // Offers the text as plain UTF-8 (UTF8_STRING, text/plain;charset=utf-8 and the older
    // forms), replacing whatever the clipboard held; pastes are answered from a copy kept here.
    void SetAsText(const std::string& text);
    // Hands the text to a clipboard manager, if one runs, so it stays pasteable after exit.
    void Store();

    const std::string& Text() const { return text_; }

  private:
    std::string text_;
    bool owned_ = false;
};

TClipboard& Clipboard();

} // namespace ui
