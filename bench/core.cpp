// SPDX-License-Identifier: GPL-3.0-or-later
// The core's work behind the buttons: the series of 100 dates, the lines of an export of 100
// events, and saving them next to a plain write of the same bytes into the same directory.
// Both writes flush the file to disk, as the save does before its rename (it does not flush the
// directory afterwards: a crash may then bring back the old file, never a cut-off one).
//   bench/core [--dir=PATH] [Google Benchmark options]
// PATH is where the files go (default: a new directory in the current one, removed at the end):
// the program saves into the current directory, so that is the file system that counts.
#include "core/date.hpp"
#include "core/guid.hpp"
#include "core/icalendar.hpp"
#include "core/save.hpp"
#include "core/series.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_dir;

core::ExportInput hundred_events() {
    core::ExportInput in;
    in.start = core::make_date(2026, 8, 16);
    in.intervall = 7;
    in.wochen = false;
    in.anzahl = 100;
    in.bezeichnung = "Gießen der Pflanzen, Büro";
    in.beschreibung = "Alle Töpfe im zweiten Stock;\nauch die auf dem Flur";
    in.kategorie = "Haushalt,Büro";
    in.mit_nummer = true;
    in.letzter_benannt = true;
    return in;
}

const std::string kStamp = "20261216T012345Z";

std::vector<std::string> hundred_event_lines() {
    core::UidSource uids;
    return core::export_lines(
        hundred_events(), [&] { return uids.next(); }, kStamp);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) {
        bytes += l;
        bytes += '\n';
    }
    return bytes;
}

void BM_SeriesList100(benchmark::State& state) {
    const core::Date start = core::make_date(2026, 8, 16);
    const std::string first = core::date_text(start);
    for (auto _ : state) {
        std::string list = core::series_list(first, start, 7, false, 100);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_SeriesList100);

// With the real UID source, one kernel random read per event, as an export does.
void BM_ExportLines100(benchmark::State& state) {
    const core::ExportInput in = hundred_events();
    core::UidSource uids;
    for (auto _ : state) {
        auto lines = core::export_lines(
            in, [&] { return uids.next(); }, kStamp);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ExportLines100);

// The lines alone, with the UIDs out of the picture.
void BM_ExportLines100_FixedUid(benchmark::State& state) {
    const core::ExportInput in = hundred_events();
    const std::string uid = "{0E8F2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B}";
    for (auto _ : state) {
        auto lines = core::export_lines(
            in, [&] { return uid; }, kStamp);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ExportLines100_FixedUid);

// Replaces an existing file each time, as a repeated export does.
void BM_SaveLines100(benchmark::State& state) {
    const auto lines = hundred_event_lines();
    const std::string path = g_dir + "/export.ics";
    core::save_lines(path, lines);
    for (auto _ : state)
        core::save_lines(path, lines);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(joined(lines).size()));
}
BENCHMARK(BM_SaveLines100)->UseRealTime();

bool plain_write(const std::string& path, const std::string& bytes, bool sync) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    (!sync || fsync(fd) == 0);
    return close(fd) == 0 && ok;
}

// The same bytes over an existing file in the same directory, flushed like the save.
void BM_PlainWrite100(benchmark::State& state) {
    const std::string bytes = joined(hundred_event_lines());
    const std::string path = g_dir + "/plain.ics";
    for (auto _ : state)
        if (!plain_write(path, bytes, true))
            state.SkipWithError("plain write failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainWrite100)->UseRealTime();

// For orientation only: what the flush costs.
void BM_PlainWrite100_NoSync(benchmark::State& state) {
    const std::string bytes = joined(hundred_event_lines());
    const std::string path = g_dir + "/plain-nosync.ics";
    for (auto _ : state)
        if (!plain_write(path, bytes, false))
            state.SkipWithError("plain write failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainWrite100_NoSync)->UseRealTime();

// Whether a run ended in SkipWithError: the library's 1.8 replaced error_occurred by skipped.
template <class R> bool run_failed(const R& r) {
    if constexpr (requires { r.skipped; })
        return static_cast<bool>(r.skipped);
    else
        return r.error_occurred;
}

// The console table, and below it the save's time over the plain write's.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, as the library's own console output does.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // One repetition's time, or with repetitions their median.
        for (const Run& r : runs)
            if (!run_failed(r) && (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
                real_ns_[r.run_name.function_name] =
                    r.GetAdjustedRealTime() * scale_to_ns(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto save = real_ns_.find("BM_SaveLines100"), plain = real_ns_.find("BM_PlainWrite100");
        if (save != real_ns_.end() && plain != real_ns_.end() && plain->second > 0)
            std::printf("save_lines / plain write (both fsync): %.2fx  (%.1f us / %.1f us)\n",
                        save->second / plain->second, save->second / 1e3, plain->second / 1e3);
    }

  private:
    static double scale_to_ns(benchmark::TimeUnit u) {
        switch (u) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
    std::map<std::string, double> real_ns_;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    bool own_format = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dir=", 6) == 0) {
            g_dir = argv[i] + 6;
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_format", 18) == 0)
            own_format = true;
        args.push_back(argv[i]);
    }
    bool made_dir = false;
    if (g_dir.empty()) {
        char tmpl[] = "./bench-core.XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::perror("bench/core: mkdtemp");
            return 1;
        }
        g_dir = tmpl;
        made_dir = true;
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 2;
    if (own_format) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    if (made_dir) {
        for (const char* f : {"/export.ics", "/plain.ics", "/plain-nosync.ics"})
            unlink((g_dir + f).c_str());
        rmdir(g_dir.c_str());
    }
    return 0;
}
