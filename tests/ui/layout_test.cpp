// SPDX-License-Identifier: GPL-3.0-or-later
// Layouts are read once into typed rows; every fault in one names its file, group and key.
#include "ui/layout.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// A window group that reads without fault; each test appends control groups after it, so a fault
// can only come from what it adds.
const std::string kWindow = "[F]\nClass=TTest\nCaption=T\nClientWidth=100\nClientHeight=50\n";

// The message parse_layout throws for the text, or "" when it throws nothing.
std::string fault(const std::string& text) {
    // The parsed layout is dropped: only whether parse_layout throws, and with what message,
    // matters here.
    try {
        ui::parse_layout(text, "test");
    } catch (const std::exception& e) {
        // Only std::exception and its subclasses are caught; anything else thrown escapes and
        // fails the test.
        return e.what();
    }
    return "";
}

TEST(Layout, EveryFaultNamesFileGroupAndKey) {
    struct Case {
        const char* text; // after the window's group
        const char* message;
    };
    static constexpr Case cases[] = {
        {"[X]\nKind=TLabel\nBounds=1,1,20,10\nColour=red\n", "layout test: X.Colour: unknown key"},
        {"[X]\nKind=TLabel\nBounds=1,1,20,10\nChecked=true\n",
         "layout test: X.Checked: TLabel takes no key Checked"},
        {"[X]\nKind=TLabel\nBounds=1,1,20,10\nOnClick=XClick\n",
         "layout test: X.OnClick: TLabel takes no key OnClick"},
        {"[X]\nKind=TLabel\nBounds=1,1,2x,10\n", "layout test: X.Bounds: not a number: \"2x\""},
        {"[X]\nKind=TLabel\nBounds=1,1,20\n",
         "layout test: X.Bounds: expected left,top,width,height"},
        {"[X]\nKind=TLabel\nBounds=1,1,20,10,5\n",
         "layout test: X.Bounds: expected left,top,width,height"},
        {"[X]\nKind=TEdit\nBounds=1,1,20,10\nTabOrder=-1\n",
         "layout test: X.TabOrder: -1 is outside 0..999"},
        {"[X]\nKind=TLabel\nBounds=1,1,20,10\nVisible=yes\n",
         "layout test: X.Visible: expected true or false, got \"yes\""},
        {"[X]\nKind=TImage\nBounds=1,1,20,10\nPicture=/turnolia/images/none.xpm\n",
         "layout test: X.Picture: no resource \"/turnolia/images/none.xpm\""},
        {"[X]\nKind=TCalendar\nBounds=1,1,20,10\nDate=2026-02-30\n",
         "layout test: X.Date: expected a date YYYY-MM-DD, got \"2026-02-30\""},
        {"[X]\nKind=TMemo\nBounds=1,1,20,10\nScrollBars=both\n",
         "layout test: X.ScrollBars: expected one of none, vertical, got \"both\""},
        {"[X]\nKind=TLabel\nBounds=1,1,20,10\nFont=16 italic\n",
         "layout test: X.Font: expected default, PX or PX bold, got \"16 italic\""},
        {"[X]\nKind=TButton\nBounds=1,1,20,10\nOnClick=X Click\n",
         "layout test: X.OnClick: not a name: \"X Click\""},
        {"[X]\nKind=TGauge\nBounds=1,1,20,10\n", "layout test: X.Kind: unknown kind \"TGauge\""},
        {"[X]\nBounds=1,1,20,10\n", "layout test: X.Kind: missing"},
        {"[X]\nKind=TLabel\n", "layout test: X.Bounds: missing"},
        {"[X]\nKind=TLabel\nBounds=1,1,20,10\nBounds=1,1,20,10\n",
         "layout test: X.Bounds: given twice"},
        {"[X]\nKind=TLabel\nBounds=1,1,20,10\n[X]\nKind=TLabel\nBounds=1,1,20,10\n",
         "layout test: X: group given twice"},
        {"[X]\nKind=TLabel\nBounds=1,1,20,10\nCaption=a\\qb\n",
         "layout test: X.Caption: unknown escape in \"a\\qb\""},
        {"[X]\nKind=TLabel\nBounds=1,1,20,10\njust text\n",
         "layout test: line 9: expected KEY=VALUE"},
    };
    for (const Case& c : cases) {
        // Many cases share the group X, so the message alone may not show which case failed; the
        // trace adds its text to any failure.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fault(kWindow + c.text), c.message);
    }
    // The window's own group is checked the same way: without kWindow, a missing ClientWidth is
    // named under F.
    EXPECT_EQ(fault("[F]\nClass=TTest\nClientHeight=50\n"), "layout test: F.ClientWidth: missing");
    EXPECT_EQ(fault(kWindow + "Icon=x\n"), "layout test: F.Icon: unknown key");
    // A text holding only a comment has no group at all; the message then names "text" where a
    // group would stand.
    EXPECT_EQ(fault("# nothing\n"), "layout test: text: no window");
}

TEST(Layout, RowsCarryTypedValues) {
    // Lbl's Bounds have spaces after the commas and still read as numbers. Caption escapes are
    // turned into characters: "\s" becomes a trailing space and "\n" a newline, as checked below.
    const ui::Layout l = ui::parse_layout(
        kWindow +
            "OnActivate=FActivate\n"
            "# a comment\n"
            "[Cal]\nKind=TCalendar\nBounds=200,8,176,160\nTabOrder=0\nTabStop=false\n"
            "Date=2026-08-16\nOnClick=CalClick\n"
            "[Lbl]\nKind=TLabel\nBounds=104, 28, 88, 21\nAutoSize=false\nAlignment=center\n"
            "Font=16 bold\nCaption=w\xc3\xa4hlen...\\s\n"
            "[Memo]\nKind=TMemo\nBounds=1,2,3,4\nFont=15\nCaption=zwei\\nZeilen\n"
            "ReadOnly=true\nScrollBars=vertical\n"
            "[Ok]\nKind=TBitBtn\nBounds=1,2,3,4\nButtonKind=OK\nDefault=true\nModalResult=1\n",
        "test");
    EXPECT_EQ(l.source, "test");
    EXPECT_EQ(l.form.class_name, "TTest");
    EXPECT_EQ(l.form.events.at("OnActivate"), "FActivate");
    // ASSERT rather than EXPECT, since the checks below index controls 0 to 3; rows keep the order
    // of their groups in the text.
    ASSERT_EQ(l.controls.size(), 4u);

    const ui::ControlRow& cal = l.controls[0];
    EXPECT_EQ(cal.kind, ui::Kind::Calendar);
    EXPECT_EQ((std::array{cal.left, cal.top, cal.width, cal.height}),
              (std::array{200, 8, 176, 160}));
    EXPECT_EQ(cal.tab_order, 0);
    EXPECT_FALSE(cal.tab_stop);
    // ASSERT so that the dereferences below are never reached when the calendar has no date.
    ASSERT_TRUE(cal.date);
    EXPECT_EQ((std::array{cal.date->year, int(cal.date->month), int(cal.date->day)}),
              (std::array{2026, 8, 16}));
    EXPECT_EQ(cal.events.at("OnClick"), "CalClick");
    // Cal gives no Font key, so it takes the window's default font.
    EXPECT_TRUE(cal.font.window_default);

    const ui::ControlRow& lbl = l.controls[1];
    EXPECT_EQ(lbl.kind, ui::Kind::Label);
    EXPECT_EQ(lbl.left, 104);
    EXPECT_FALSE(lbl.auto_size);
    EXPECT_EQ(lbl.alignment, ui::Alignment::Center);
    EXPECT_FALSE(lbl.tab_order);
    EXPECT_EQ(lbl.font.height_px, 16);
    EXPECT_TRUE(lbl.font.bold);
    EXPECT_EQ(lbl.caption, "w\xc3\xa4hlen... ");

    const ui::ControlRow& memo = l.controls[2];
    EXPECT_EQ(memo.caption, "zwei\nZeilen");
    EXPECT_TRUE(memo.read_only);
    EXPECT_EQ(memo.scroll_bars, ui::ScrollBars::Vertical);
    // Memo gives no WantReturns key, yet want_returns holds true.
    EXPECT_TRUE(memo.want_returns); // the default

    const ui::ControlRow& ok = l.controls[3];
    EXPECT_EQ(ok.button_kind, ui::ButtonKind::OK);
    EXPECT_TRUE(ok.is_default);
    EXPECT_EQ(ok.modal_result, 1);
}

// The AutoSize default depends on the kind: a label sizes itself unless AutoSize=false says
// otherwise, while a check box does so only when AutoSize=true says so.
TEST(Layout, LabelsSizeThemselvesUnlessTheLayoutSays) {
    const ui::Layout l =
        ui::parse_layout(kWindow + "[A]\nKind=TLabel\nBounds=1,1,1,1\n"
                                   "[B]\nKind=TCheckBox\nBounds=1,1,1,1\n"
                                   "[C]\nKind=TCheckBox\nBounds=1,1,1,1\nAutoSize=true\n",
                         "test");
    EXPECT_TRUE(l.controls[0].auto_size);
    EXPECT_FALSE(l.controls[1].auto_size);
    EXPECT_TRUE(l.controls[2].auto_size);
}

TEST(Layout, TheCompiledInLayoutsRead) {
    for (const char* name : {"TForm1", "TForm_Export"}) {
        SCOPED_TRACE(name);
        // Each name is looked up among the layouts built into the program and parsed; its window's
        // class must equal the name asked for.
        EXPECT_EQ(ui::load_layout(name).form.class_name, name);
    }
    // An unknown name throws std::runtime_error.
    EXPECT_THROW(ui::load_layout("TNoSuchForm"), std::runtime_error);
}

} // namespace
