// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli.hpp"

#include "core/date.hpp"
#include "core/export_texts.hpp"
#include "core/field_number.hpp"
#include "core/guid.hpp"
#include "core/icalendar.hpp"
#include "core/save.hpp"
#include "core/series.hpp"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

namespace {

// What the parser found. Texts are the bytes as given: GLib's file-name kind converts nothing
// from the locale's character set, so a UTF-8 title stays UTF-8 also under the C locale.
struct Found {
    gchar* start = nullptr;
    gchar* every = nullptr;
    gchar* count = nullptr;
    gchar* ics = nullptr;
    gchar* title = nullptr;
    gchar* description = nullptr;
    gchar* category = nullptr;
    gboolean days = FALSE, weeks = FALSE, list = FALSE, numbered = FALSE, mark_last = FALSE;
    gboolean version = FALSE, help = FALSE, help_all = FALSE, help_gtk = FALSE;

    Found() = default;
    Found(const Found&) = delete;
    Found& operator=(const Found&) = delete;
    ~Found() {
        for (gchar* text : {start, every, count, ics, title, description, category})
            g_free(text);
    }

    bool series_options() const { return start || every || count || days || weeks; }
    bool event_options() const { return title || description || category || numbered || mark_last; }
    bool any() const {
        return series_options() || event_options() || list || ics || version || help || help_all ||
               help_gtk;
    }
};

// The options of the program, as the help lists them.
std::vector<GOptionEntry> own_entries(Found& f) {
    constexpr auto text = G_OPTION_ARG_FILENAME;
    constexpr auto flag = G_OPTION_ARG_NONE;
    return {
        {"start", 0, 0, text, &f.start,
         "Erster Termin am DATUM, TT.MM.JJJJ oder JJJJ-MM-TT (Standard: heute)", "DATUM"},
        {"every", 0, 0, text, &f.every, "Abstand: alle N Tage oder Wochen (Standard: 1)", "N"},
        {"days", 0, 0, flag, &f.days, "N zählt Tage (Standard)", nullptr},
        {"weeks", 0, 0, flag, &f.weeks, "N zählt Wochen", nullptr},
        {"count", 0, 0, text, &f.count, "Anzahl der Termine, 1 bis 100 (Standard: 10)", "N"},
        {"list", 0, 0, flag, &f.list, "Die Daten ausgeben, eines je Zeile (TT.MM.JJJJ)", nullptr},
        {"ics", 0, 0, text, &f.ics,
         "Die Termine als iCalendar-Datei schreiben, - für die Standardausgabe", "DATEI"},
        {"title", 0, 0, text, &f.title,
         "Bezeichnung der Termine (Standard: „keine Terminbezeichnung“)", "TEXT"},
        {"description", 0, 0, text, &f.description, "Ausführlichere Beschreibung, auch mehrzeilig",
         "TEXT"},
        {"category", 0, 0, text, &f.category, "Kategorie/Unterkalender", "TEXT"},
        {"numbered", 0, 0, flag, &f.numbered, "Laufende Nummer anhängen: „… 1 (von N)“", nullptr},
        {"mark-last", 0, 0, flag, &f.mark_last,
         "Den letzten Eintrag benennen: „… (letzter Eintrag)“", nullptr},
        {"version", 0, 0, flag, &f.version, "Die Version ausgeben", nullptr},
    };
}

gboolean skip_toolkit_option(const gchar*, const gchar*, gpointer, GError**) {
    return TRUE;
}

// The toolkit's own options (its help group, and --display), known here only so that their
// values are skipped as the toolkit skips them: "--class --list" names a class and lists nothing.
// The window's toolkit takes them from the untouched argv.
constexpr const char* toolkit_options_with_value[] = {"display",      "screen",     "class",
                                                      "name",         "gtk-module", "gtk-debug",
                                                      "gtk-no-debug", "gdk-debug",  "gdk-no-debug"};
constexpr const char* toolkit_flags[] = {"sync", "g-fatal-warnings"};

bool is_toolkit_option_with_value(std::string_view arg) {
    for (const char* name : toolkit_options_with_value) {
        if (arg.starts_with("--") && arg.substr(2) == name)
            return true;
    }
    return false;
}

// Everything the parser has to know: our options, the help options (GLib's own help would parse
// through the toolkit's group and so set the toolkit up) and the toolkit's options.
std::vector<GOptionEntry> parse_entries(Found& f) {
    std::vector<GOptionEntry> entries = own_entries(f);
    constexpr int hidden = G_OPTION_FLAG_HIDDEN;
    entries.push_back({"help", 'h', hidden, G_OPTION_ARG_NONE, &f.help, nullptr, nullptr});
    entries.push_back({"help-all", 0, hidden, G_OPTION_ARG_NONE, &f.help_all, nullptr, nullptr});
    entries.push_back({"help-gtk", 0, hidden, G_OPTION_ARG_NONE, &f.help_gtk, nullptr, nullptr});
    const auto skip = reinterpret_cast<gpointer>(&skip_toolkit_option);
    for (const char* name : toolkit_options_with_value)
        entries.push_back({name, 0, hidden, G_OPTION_ARG_CALLBACK, skip, nullptr, nullptr});
    for (const char* name : toolkit_flags)
        entries.push_back({name, 0, hidden | G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK, skip,
                           nullptr, nullptr});
    entries.push_back({});
    return entries;
}

const char* program_name() {
    const char* name = g_get_prgname();
    return name ? name : "turnolia";
}

// One line on standard error; the status of a wrong command line.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program_name(), message.c_str());
    return 2;
}

// How many characters of a value (a file name too) a message shows: enough to recognise it, and
// a value of any length still gives one short line.
constexpr std::size_t shown_characters = 60;

// Characters that change how the text around them is shown without being seen (Unicode's
// format characters: the marks and overrides of the writing direction, which could make a
// message read as another, zero-width spaces and joiners, the soft hyphen, tag characters), and
// the line and paragraph separators, which end a line in some terminals.
bool is_format_character(gunichar c) {
    const GUnicodeType type = g_unichar_type(c);
    return type == G_UNICODE_FORMAT || type == G_UNICODE_LINE_SEPARATOR ||
           type == G_UNICODE_PARAGRAPH_SEPARATOR;
}

// A value as it appears in a message: quoted, and cut after `limit` characters with "…". Control
// and format characters are written as escapes, so that the message stays one line and reads as
// it is, and so are bytes that are not UTF-8, so that it stays text; the rest stays as given.
// (Not named quoted: for a std::string argument, lookup finds std::quoted as well.)
std::string shown(std::string_view value, std::size_t limit = shown_characters) {
    std::string out = "\"";
    std::size_t characters = 0;
    while (!value.empty()) {
        if (characters == limit) {
            out += "…";
            break;
        }
        ++characters;
        const gunichar c =
            g_utf8_get_char_validated(value.data(), static_cast<gssize>(value.size()));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(value[0]));
            out += escape;
            value.remove_prefix(1);
            continue;
        }
        const auto length = static_cast<std::size_t>(g_utf8_next_char(value.data()) - value.data());
        if (g_unichar_iscntrl(c) || is_format_character(c)) {
            char escape[12];
            std::snprintf(escape, sizeof escape,
                          c < 0x80      ? "\\x%02X"
                          : c < 0x10000 ? "\\u%04X"
                                        : "\\U%08X",
                          c);
            out += escape;
        } else {
            out += value.substr(0, length);
        }
        value.remove_prefix(length);
    }
    return out + '"';
}

// Reads a number option as the window's fields read their numbers; prints the error.
bool read_number(const char* option, const gchar* text, std::int32_t low, std::int32_t high,
                 std::int32_t& value) {
    if (!text)
        return true; // the default stays
    const auto number = core::read_field_number(text);
    if (!number || *number < low || *number > high) {
        usage_error(std::string{option} + ": ungültiger Wert " + shown(text) +
                    " (erlaubt: " + std::to_string(low) + "–" + std::to_string(high) + ")");
        return false;
    }
    value = *number;
    return true;
}

bool read_text(const char* option, const gchar* given, std::string& text) {
    if (!given)
        return true;
    if (!g_utf8_validate(given, -1, nullptr)) {
        usage_error(std::string{option} + ": der Text ist kein gültiges UTF-8");
        return false;
    }
    text = given;
    return true;
}

core::Date today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return core::make_date(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                           static_cast<unsigned>(tm.tm_mday));
}

// Why the first write to standard output failed; 0 while none did.
int output_error = 0;

void write_out(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && !output_error)
        output_error = errno;
}

// The end of what goes to standard output: status 1 with a line on standard error naming the
// first failure's cause when it could not all be written (a full disk, a closed pipe), else 0.
int finish_output() {
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed && !output_error)
        output_error = errno;
    if (flushed && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "%s: Standardausgabe: %s\n", program_name(),
                 std::strerror(output_error ? output_error : EIO));
    return 1;
}

int print_help(Found& found, const std::function<GOptionGroup*()>& toolkit_options) {
    std::vector<GOptionEntry> entries = own_entries(found);
    entries.push_back({});
    GOptionContext* context = g_option_context_new(nullptr);
    g_option_context_set_summary(
        context, "Ohne Optionen öffnet Turnolia sein Fenster. Mit --list oder --ics macht es die\n"
                 "Terminserie ohne Fenster: als Liste der Daten oder als iCalendar-Datei.");
    g_option_context_set_description(
        context, "Beispiele:\n"
                 "  turnolia --start=01.09.2026 --every=2 --weeks --count=5 --list\n"
                 "  turnolia --every=7 --count=20 --title=Yoga --numbered --ics=yoga.ics\n");
    g_option_context_add_main_entries(context, entries.data(), nullptr);
    GOptionGroup* toolkit = toolkit_options();
    g_option_context_add_group(context, toolkit);
    gchar* text = found.help_gtk   ? g_option_context_get_help(context, FALSE, toolkit)
                  : found.help_all ? g_option_context_get_help(context, FALSE, nullptr)
                                   : g_option_context_get_help(context, TRUE, nullptr);
    write_out(text);
    g_free(text);
    g_option_context_free(context);
    return finish_output();
}

// What to make, read from the options; false when an option is wrong (the error is printed).
struct Request {
    core::ExportInput in;
    bool list = false;
    std::string ics; // empty: no file
};

bool read_request(const Found& found, Request& r) {
    r.in.start = today();
    if (found.start) {
        const auto date = core::read_date(found.start);
        if (!date) {
            usage_error("--start: ungültiges Datum " + shown(found.start) +
                        " (erlaubt: TT.MM.JJJJ oder JJJJ-MM-TT, Jahre 0001–9999)");
            return false;
        }
        r.in.start = *date;
    }
    // Every day unless told otherwise: the window's empty interval field would give no series.
    r.in.intervall = 1;
    r.in.wochen = found.weeks;
    r.in.anzahl = 10;
    if (!read_number("--every", found.every, 1, INT32_MAX, r.in.intervall) ||
        !read_number("--count", found.count, 1, 100, r.in.anzahl) ||
        !read_text("--title", found.title, r.in.bezeichnung) ||
        // CR LF and a lone CR are line breaks in the file as LF is, as they are in the window.
        !read_text("--description", found.description, r.in.beschreibung) ||
        !read_text("--category", found.category, r.in.kategorie))
        return false;
    if (r.in.bezeichnung.empty())
        r.in.bezeichnung = core::untitled;
    r.in.mit_nummer = found.numbered;
    r.in.letzter_benannt = found.mark_last;
    r.list = found.list;
    if (found.ics)
        r.ics = found.ics;
    return true;
}

// A help or the version is asked for alone: with anything else of ours the command line means
// something else than it says. The error line, or empty.
std::string not_alone(const Found& f) {
    const char* asked = f.help       ? "--help"
                        : f.help_all ? "--help-all"
                        : f.help_gtk ? "--help-gtk"
                        : f.version  ? "--version"
                                     : nullptr;
    const int helps = (f.help ? 1 : 0) + (f.help_all ? 1 : 0) + (f.help_gtk ? 1 : 0);
    if (asked && (helps + (f.version ? 1 : 0) > 1 || f.series_options() || f.event_options() ||
                  f.list || f.ics))
        return std::string{asked} + " steht allein: keine weiteren Optionen des Programms angeben";
    return {};
}

// The options that cannot go together, or do nothing; the error line, or empty.
std::string conflict(const Found& f) {
    if (f.days && f.weeks)
        return "--days und --weeks schließen einander aus";
    if (!f.list && !f.ics)
        return "nichts zu tun: --list oder --ics=DATEI angeben";
    if (f.event_options() && !f.ics)
        return "--title, --description, --category, --numbered und --mark-last gelten nur mit "
               "--ics";
    if (f.ics && !*f.ics)
        return "--ics: ungültiger Wert \"\" (erlaubt: ein Dateiname oder -)";
    if (f.list && f.ics && std::strcmp(f.ics, "-") == 0)
        return "--list und --ics=- schreiben beide auf die Standardausgabe: nur eines angeben";
    return {};
}

// Writes the file first: when it fails, nothing else is written either.
int make(const Request& r) {
    if (!r.ics.empty()) {
        core::UidSource uids;
        const auto lines = core::export_lines(r.in, uids, std::chrono::system_clock::now());
        if (r.ics == "-") {
            write_out(core::file_bytes(lines));
        } else {
            try {
                core::save_lines(r.ics, lines);
            } catch (const core::SaveError& e) {
                // The name as the command line gave it, shown as values are.
                std::string message = e.what();
                const std::string given = "Unable to create file \"" + r.ics + '"';
                if (message.starts_with(given))
                    message.replace(0, given.size(), "Unable to create file " + shown(r.ics));
                std::fprintf(stderr, "%s: %s\n", program_name(), message.c_str());
                return 1;
            }
        }
    }
    if (r.list)
        write_out(core::series_list(core::date_text(r.in.start), r.in.start, r.in.intervall,
                                    r.in.wochen, r.in.anzahl));
    return finish_output();
}

// An on/off option given a value ("--weeks=no") means something else than it says: it is a
// wrong value, not the option. The arguments are read as the parser reads them: up to "--",
// and the value of an option that takes one may be the next argument. The error line, or empty.
std::string flag_with_value(const std::vector<char*>& args, Found& f) {
    std::vector<GOptionEntry> entries = parse_entries(f);
    const auto entry = [&](std::string_view name) -> const GOptionEntry* {
        for (const GOptionEntry& e : entries)
            if (e.long_name && name == e.long_name)
                return &e;
        return nullptr;
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--")
            break;
        if (!arg.starts_with("--"))
            continue;
        const std::size_t equals = arg.find('=');
        const GOptionEntry* e = entry(arg.substr(2, equals - 2));
        if (!e)
            continue;
        const bool flag = e->arg == G_OPTION_ARG_NONE || (e->flags & G_OPTION_FLAG_NO_ARG) != 0;
        if (flag && equals != std::string_view::npos)
            return std::string{arg.substr(0, equals)} + ": ungültiger Wert " +
                   shown(arg.substr(equals + 1)) + " (erlaubt: kein Wert)";
        if (!flag && equals == std::string_view::npos)
            ++i; // its value
    }
    return {};
}

} // namespace

namespace {

// Parses the options into found; false with the parser's message when one of ours is wrong.
bool parse(std::vector<char*> args, Found& found, int& n, std::vector<char*>& rest,
           std::string& message) {
    std::vector<GOptionEntry> entries = parse_entries(found);
    // A toolkit option without its value at the very end is the toolkit's to report.
    if (args.size() > 1 && is_toolkit_option_with_value(args.back()))
        args.pop_back();
    n = static_cast<int>(args.size());
    args.push_back(nullptr);
    char** v = args.data();
    GOptionContext* context = g_option_context_new(nullptr);
    g_option_context_set_help_enabled(context, FALSE);
    g_option_context_set_ignore_unknown_options(context, TRUE);
    g_option_context_add_main_entries(context, entries.data(), nullptr);
    GError* error = nullptr;
    const bool parsed = g_option_context_parse(context, &n, &v, &error);
    g_option_context_free(context);
    if (!parsed) {
        message = error->message;
        g_error_free(error);
    }
    rest.assign(v, v + n);
    return parsed;
}

} // namespace

std::optional<int> run(int argc, char** argv,
                       const std::function<GOptionGroup*()>& toolkit_options) {
    // GLib takes what it knows out of the array it parses: a copy, as the toolkit needs argv whole.
    const std::vector<char*> args(argv, argv + argc);
    Found found;
    int n = 0;
    std::vector<char*> rest;
    std::string message;
    bool parsed = parse(args, found, n, rest, message);
    if (parsed && !found.any())
        return std::nullopt; // the window: its toolkit sets the locale up itself
    // The messages and the system's error texts in the user's language, as in the window.
    std::setlocale(LC_ALL, "");
    if (!parsed) {
        // Only options of ours can fail to parse (a missing value): this is the command line.
        Found again;
        parse(args, again, n, rest, message);
        return usage_error(message);
    }
    // From here on the program writes to its standard output: a reader that has gone makes the
    // write fail (EPIPE), which is reported, rather than ending the program by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (const std::string wrong = flag_with_value(args, found); !wrong.empty())
        return usage_error(wrong);
    char** v = rest.data();

    for (int i = 1; i < n; ++i) {
        const std::string_view arg = v[i];
        if (arg == "--")
            continue;
        return usage_error((arg.size() > 1 && arg.front() == '-' ? "unbekannte Option "
                                                                 : "überzähliges Argument ") +
                           shown(arg));
    }
    if (const std::string wrong = not_alone(found); !wrong.empty())
        return usage_error(wrong);
    if (found.help || found.help_all || found.help_gtk)
        return print_help(found, toolkit_options);
    if (found.version) {
        // As GNU programs give it, in the program's language.
        std::printf("turnolia %s\nCopyright (C) %s\n", TURNOLIA_VERSION, TURNOLIA_COPYRIGHT);
        std::fputs(
            "Lizenz GPLv3+: GNU GPL Version 3 oder neuer <https://gnu.org/licenses/gpl.html>.\n"
            "Dies ist freie Software: Sie können sie verändern und weitergeben.\n"
            "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n",
            stdout);
        return finish_output();
    }
    if (const std::string wrong = conflict(found); !wrong.empty())
        return usage_error(wrong);
    Request request;
    if (!read_request(found, request))
        return 2;
    return make(request);
}

} // namespace cli
