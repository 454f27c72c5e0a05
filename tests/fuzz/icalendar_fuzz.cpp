// SPDX-License-Identifier: GPL-3.0-or-later
// The iCalendar lines for any title, description and category bytes, and any series: the file
// keeps its structure (known properties in their order, one line each, one event per date),
// every text comes back when the escapes are undone, and libical reads the same texts.
// Bytes that are no UTF-8 are held to the same rules: the writer passes them on as it does
// every other byte, and libical gives them back unchanged.
#include "core/icalendar.hpp"
#include "fuzz_support.hpp"

#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t first_day = -719162; // 01.01.0001, counted from 01.01.1970
constexpr std::int64_t last_day = 2932896;  // 31.12.9999

// The text as the file must carry it: each line break (CR LF, LF, lone CR) one LF, control
// characters other than the tab left out.
std::string cleaned(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += '\n';
        } else if ((c >= 0x20 && c != 0x7f) || c == '\t') {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A TEXT value with its escapes undone; nullopt when it holds a character that must be
// escaped, or a backslash that starts no escape. Commas separate the values of CATEGORIES.
std::optional<std::string> unescaped(std::string_view value, bool commas_separate) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ';' || (c == ',' && !commas_separate)) {
            return std::nullopt;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == value.size()) {
            return std::nullopt;
        }
        switch (value[i]) {
        case '\\':
        case ';':
        case ',':
            out += value[i];
            break;
        case 'n':
        case 'N':
            out += '\n';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// libical drops blanks and tabs at either end of a value (of each category, too).
std::string trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(begin, text.find_last_not_of(" \t") - begin + 1));
}

std::vector<std::string> split_categories(std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t comma = text.find(',', at);
        parts.push_back(trimmed(text.substr(at, comma - at)));
        if (comma == std::string_view::npos) {
            return parts;
        }
        at = comma + 1;
    }
}

std::string list_of(const std::vector<std::string>& categories) {
    std::string text;
    for (const std::string& c : categories) {
        text += (&c == &categories.front() ? "" : ",") + c;
    }
    return text;
}

std::string digits_of(std::int64_t day) {
    const auto ymd = std::chrono::year_month_day{
        std::chrono::sys_days{std::chrono::days{std::clamp(day, first_day, last_day)}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", int{ymd.year()}, unsigned{ymd.month()},
                  unsigned{ymd.day()});
    return text;
}

std::string uid_of(int n) {
    char text[48];
    std::snprintf(text, sizeof text, "{00000000-0000-4000-8000-%012d}", n);
    return text;
}

struct Event {
    std::int64_t day;
    std::string title;
};

// Walks the lines as a reader would and checks each against what it must be.
class Lines {
  public:
    Lines(const std::vector<std::string>& lines, std::string context)
        : lines_(lines), context_(std::move(context)) {
        for (const std::string& line : lines) {
            for (const char ch : line) {
                const auto c = static_cast<unsigned char>(ch);
                FUZZ_REQUIRE((c >= 0x20 && c != 0x7f) || c == '\t',
                             "a control character or line break inside a line",
                             context_ + "\n" + fuzz::shown(line));
            }
        }
    }
    void exactly(const std::string& line) {
        FUZZ_REQUIRE(at_ < lines_.size() && lines_[at_] == line, "line differs",
                     context_ + "\nline " + std::to_string(at_) + ": " + current() +
                         "\nexpected: " + fuzz::shown(line));
        ++at_;
    }
    bool next_is(std::string_view prefix) const {
        return at_ < lines_.size() && lines_[at_].starts_with(prefix);
    }
    // The value of a text property, which must come back as text once unescaped.
    void text(const std::string& name, const std::string& text, bool commas_separate) {
        const std::string prefix = name + ":";
        FUZZ_REQUIRE(next_is(prefix), "property missing",
                     context_ + "\nexpected " + name + ", line " + std::to_string(at_) + ": " +
                         current());
        const auto value =
            unescaped(std::string_view(lines_[at_]).substr(prefix.size()), commas_separate);
        FUZZ_REQUIRE(value == text, "text value differs",
                     context_ + "\n" + current() + "\nexpected " + fuzz::shown(text));
        ++at_;
    }
    void end() {
        FUZZ_REQUIRE(at_ == lines_.size(), "lines after the end", context_ + "\n" + current());
    }

  private:
    std::string current() const {
        return at_ < lines_.size() ? fuzz::shown(lines_[at_]) : "(no more lines)";
    }
    const std::vector<std::string>& lines_;
    std::string context_;
    std::size_t at_ = 0;
};

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

const char* or_empty(const char* text) {
    return text == nullptr ? "" : text;
}

void check_with_libical(const std::vector<std::string>& lines, const std::vector<Event>& events,
                        const core::ExportInput& ex, const std::string& context) {
    const std::string description = cleaned(ex.beschreibung), category = cleaned(ex.kategorie);
    std::string file;
    for (const std::string& line : lines) {
        file += line + '\n';
    }
    const std::unique_ptr<icalcomponent, ComponentFree> calendar{
        icalparser_parse_string(file.c_str())};
    FUZZ_REQUIRE(calendar && icalcomponent_isa(calendar.get()) == ICAL_VCALENDAR_COMPONENT,
                 "libical reads no calendar", context);
    // Values that are empty once trimmed are errors to libical; everything else must be read
    // without one.
    bool all_filled = (ex.beschreibung.empty() || !trimmed(description).empty()) &&
                      (ex.kategorie.empty() || !trimmed(category).empty());
    // libical splits some lists wrongly: no comma after an escaped character (a backslash, a
    // semicolon, a line break) separates, a double quote seems to quote, a comma between two
    // empty categories is taken for part of one. So the categories are compared as one list, blanks
    // around the commas dropped; only a last empty category, which libical drops, is not compared.
    const std::string categories = list_of(split_categories(category));
    const bool comparable_categories = !categories.ends_with(',');
    std::size_t n = 0;
    for (icalcomponent* e =
             icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
         e != nullptr;
         e = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT), ++n) {
        FUZZ_REQUIRE(n < events.size(), "libical reads more events", context);
        const std::string where = context + ", event " + std::to_string(n + 1);
        const std::string title = trimmed(events[n].title);
        all_filled = all_filled && !title.empty();
        FUZZ_REQUIRE(or_empty(icalcomponent_get_summary(e)) == title, "libical's SUMMARY",
                     where + ": " + fuzz::shown(or_empty(icalcomponent_get_summary(e))) +
                         "\nexpected " + fuzz::shown(title));
        FUZZ_REQUIRE(or_empty(icalcomponent_get_description(e)) == trimmed(description),
                     "libical's DESCRIPTION",
                     where + ": " + fuzz::shown(or_empty(icalcomponent_get_description(e))) +
                         "\nexpected " + fuzz::shown(trimmed(description)));
        if (comparable_categories && !ex.kategorie.empty()) {
            std::vector<std::string> read;
            for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_CATEGORIES_PROPERTY);
                 p != nullptr; p = icalcomponent_get_next_property(e, ICAL_CATEGORIES_PROPERTY)) {
                read.emplace_back(or_empty(icalproperty_get_categories(p)));
            }
            const std::string list = list_of(split_categories(list_of(read)));
            FUZZ_REQUIRE(list == categories, "libical's CATEGORIES",
                         where + ": " + fuzz::shown(list) + "\nexpected " +
                             fuzz::shown(categories));
        }
        const icaltimetype start = icalcomponent_get_dtstart(e);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d%02d%02d", start.year, start.month, start.day);
        FUZZ_REQUIRE(start.is_date && digits == digits_of(events[n].day), "libical's DTSTART",
                     where + ": " + digits);
    }
    FUZZ_REQUIRE(n == events.size(), "libical reads fewer events", context);
    if (all_filled) {
        FUZZ_REQUIRE(icalcomponent_count_errors(calendar.get()) == 0, "libical reports errors",
                     context);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    core::ExportInput ex;
    // A start anywhere in the writable range, most often near its ends.
    const auto where = in.take<std::uint8_t>();
    const auto offset = in.take<std::int32_t>();
    const std::int64_t span = last_day - first_day + 1;
    const std::int64_t start = where % 3 == 0   ? first_day + std::abs(offset % 1000)
                               : where % 3 == 1 ? last_day - std::abs(offset % 1000)
                                                : first_day + (offset % span + span) % span;
    ex.start = core::Date{std::chrono::days{start}};
    ex.intervall = in.take<std::int32_t>();
    const auto flags = in.take<std::uint8_t>();
    ex.wochen = (flags & 1) != 0;
    ex.mit_nummer = (flags & 2) != 0;
    ex.letzter_benannt = (flags & 4) != 0;
    // Mostly a few events, so that many texts are tried; now and then up to 100, and none.
    const auto count = in.take<std::uint8_t>();
    ex.anzahl = count < 192 ? count % 6 - 1 : count % 103 - 2;
    const std::size_t title_length = in.take<std::uint8_t>();
    const std::size_t description_length = in.take<std::uint16_t>() % 1024;
    ex.bezeichnung = in.take_text(title_length);
    ex.beschreibung = in.take_text(description_length);
    ex.kategorie = in.take_rest();

    int uids = 0;
    const std::vector<std::string> lines = core::export_lines(
        ex, [&] { return uid_of(++uids); }, "20260315T101500Z");
    const std::string context = "start " + std::to_string(start) + ", intervall " +
                                std::to_string(ex.intervall) + (ex.wochen ? " weeks" : " days") +
                                ", anzahl " + std::to_string(ex.anzahl) + ", title " +
                                fuzz::shown(ex.bezeichnung);

    std::vector<Event> events;
    const std::int64_t step = std::int64_t{ex.intervall} * (ex.wochen ? 7 : 1);
    for (std::int32_t n = 1; n <= ex.anzahl; ++n) {
        // Exact (at most 99 steps of 2^31 weeks), then held just outside the writable range.
        const std::int64_t day = std::clamp(start + step * (n - 1), first_day - 1, last_day + 1);
        std::string title = ex.bezeichnung;
        if (ex.mit_nummer) {
            title += " " + std::to_string(n) + " (von " + std::to_string(ex.anzahl) + ")";
        }
        if (ex.letzter_benannt && n == ex.anzahl && n >= 2) {
            title += " (letzter Eintrag)";
        }
        events.push_back({day, cleaned(title)});
    }

    Lines walk(lines, context);
    walk.exactly("BEGIN:VCALENDAR");
    walk.exactly("VERSION:2.0");
    walk.exactly("PRODID:Quendt");
    walk.exactly("METHOD:PUBLISH");
    for (std::size_t n = 0; n < events.size(); ++n) {
        walk.exactly("BEGIN:VEVENT");
        walk.exactly("UID:" + uid_of(static_cast<int>(n + 1)));
        walk.exactly("DTSTAMP:20260315T101500Z");
        walk.exactly("DTSTART;VALUE=DATE:" + digits_of(events[n].day));
        walk.exactly("TRANSP:OPAQUE");
        // A date held at an end of the range has no next day to end on: no DTEND.
        if (events[n].day >= first_day && events[n].day < last_day) {
            walk.exactly("DTEND;VALUE=DATE:" + digits_of(events[n].day + 1));
        }
        walk.text("SUMMARY", events[n].title, false);
        if (!ex.beschreibung.empty()) {
            walk.text("DESCRIPTION", cleaned(ex.beschreibung), false);
        }
        walk.exactly("CLASS:PUBLIC");
        if (!ex.kategorie.empty()) {
            walk.text("CATEGORIES", cleaned(ex.kategorie), true);
        }
        walk.exactly("END:VEVENT");
    }
    walk.exactly("END:VCALENDAR");
    walk.end();

    check_with_libical(lines, events, ex, context);
    return 0;
}
