// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the layer hands GTK: access keys in captions, line breaks in text views, and the
// default error dialog's words.
#include "ui/application.hpp"
#include "ui/controls.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Texts, AmpersandMarksTheAccessKey) {
    struct Case {
        const char* caption;
        const char* gtk;
    };
    static constexpr Case cases[] = {
        {"&Starten", "_Starten"},
        {"&OK", "_OK"},
        {"Zwischenablage", "Zwischenablage"},
        {"Sport && Spiel", "Sport & Spiel"}, // "&&" is a literal ampersand
        {"&&&x", "&_x"},
        {"export_neu.ics", "export__neu.ics"}, // an underscore of the text stays one
        {"_&a_", "___a__"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::mnemonic_text(c.caption), c.gtk) << '"' << c.caption << '"';
    }
}

TEST(Texts, LineBreaksBecomeSingleLineFeeds) {
    struct Case {
        const char* text;
        const char* joined;
    };
    static constexpr Case cases[] = {
        {"a\nb", "a\nb"},
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\nb"},
        {"a\r\r\nb", "a\n\nb"},
        {"a\n\rb", "a\n\nb"},
        {"\r\n", "\n"},
        {"ende\r", "ende\n"},
        {"", ""},
        {"tab\tstays", "tab\tstays"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::single_line_feeds(c.text), c.joined) << '"' << c.text << '"';
    }
}

TEST(Texts, ErrorDialogAddsTheFullStopAndTheTwoChoices) {
    const std::string choices = "\n\nPress OK to ignore and risk data corruption.\n"
                                "Press Abort to kill the program.";
    EXPECT_EQ(ui::error_dialog_text("Stream write error"), "Stream write error." + choices);
    EXPECT_EQ(ui::error_dialog_text("Schon mit Punkt."), "Schon mit Punkt." + choices);
    EXPECT_EQ(ui::error_dialog_text(""), "." + choices);
}

} // namespace
