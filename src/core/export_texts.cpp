// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export_texts.hpp"

#include "core/digits.hpp"

namespace core {

std::string number_caption(std::int32_t anzahl) {
    return "lfd. Nr. (1-" + std::to_string(anzahl) + ") anh\u00e4ngen";
}

std::string dated_file_name(std::chrono::year_month_day today) {
    const int year_in_century = (int{today.year()} % 100 + 100) % 100;
    std::string name = "export";
    append_digits(name, static_cast<unsigned>(year_in_century), 2);
    append_digits(name, unsigned{today.month()}, 2);
    append_digits(name, unsigned{today.day()}, 2);
    name += ".ics";
    return name;
}

std::string saved_text(std::string_view directory, std::string_view file_name) {
    std::string text = "Gespeichert: ";
    text += directory;
    text += '/';
    text += file_name;
    return text;
}

} // namespace core
