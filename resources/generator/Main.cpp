// ardeno-resgen: writes the resource bundle from the definitions folder.
//   ardeno-resgen --definitions DIR --out DIR [--only REGEX] [--threads N]
//   ardeno-resgen --definitions DIR --report [--sample PHOTO] [--preview DIR]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "resources/generator/Bundle.h"

using namespace ardeno;
using namespace ardeno::resgen;

namespace {

// Exit status 2 means a bad command line or pattern, 1 means the work itself failed.
int usage() {
    std::fprintf(stderr,
                 "usage: ardeno-resgen --definitions DIR (--out DIR [--only REGEX] | --report [--sample PHOTO]"
                 " [--preview DIR])"
                 " [--threads N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path definitions, out, sample, preview;
    std::string only;
    bool report = false;
    // hardware_concurrency may return 0 when the count is unknown, which the outer max turns into
    // 1. The default is capped at 4; --threads can exceed it.
    int threads = static_cast<int>(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps i past the value it returns. It runs only after an option name has matched, and a
        // trailing option without a value gets null, which leads to usage().
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--report") report = true;
        else if ((a == "--definitions" || a == "--out" || a == "--only" || a == "--sample" || a == "--threads" ||
                  a == "--preview") &&
                 (v = next())) {
            if (a == "--definitions") definitions = v;
            else if (a == "--out") out = v;
            else if (a == "--only") only = v;
            else if (a == "--sample") sample = v;
            else if (a == "--preview") preview = v;
            else threads = std::max(1, std::atoi(v));
        } else return usage();
    }
    // A report needs no output folder. If both --report and --out are given, the report wins and
    // no bundle is written.
    if (definitions.empty() || (out.empty() && !report)) return usage();

    auto defs = loadDefinitions(definitions);
    if (!defs) {
        std::fprintf(stderr, "ardeno-resgen: %s\n", defs.error().c_str());
        return 1;
    }
    if (report) {
        if (sample.empty()) sample = definitions / ".." / "static" / "sample.jpg";
        return printReport(*defs, sample, threads, preview);
    }

    std::vector<Job> jobs = bundleJobs(*defs);
    std::regex filter;
    try {
        // Built inside the try because a malformed pattern throws. The "." is only a placeholder:
        // wanted() returns before using the filter when no pattern was given.
        filter = std::regex(only.empty() ? std::string(".") : only);
    } catch (const std::regex_error&) {
        std::fprintf(stderr, "ardeno-resgen: bad --only pattern\n");
        return 2;
    }
    auto wanted = [&](const std::string& name) { return only.empty() || std::regex_search(name, filter); };
    // A job survives if at least one of its names matches. It may still make outputs that were not
    // asked for, so the worker tests each name again before writing.
    std::erase_if(jobs, [&](const Job& j) { return std::none_of(j.names.begin(), j.names.end(), wanted); });

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "ardeno-resgen: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }

    // Jobs are independent and each writes only its own files, so the order they finish in
    // cannot change a byte. Errors are printed in job order afterwards.
    std::vector<std::string> errors(jobs.size());
    std::atomic<std::size_t> nextJob{0};
    auto worker = [&]() {
        // The atomic increment hands each index to exactly one worker, which stops at the first
        // index past the end.
        for (std::size_t j; (j = nextJob++) < jobs.size();) {
            auto outputs = jobs[j].make();
            if (!outputs) {
                errors[j] = outputs.error();
                continue;
            }
            for (const auto& [name, bytes] : *outputs) {
                if (!wanted(name)) continue;
                // A failed write is added to the job's message and the loop goes on, so one
                // message can list several files.
                auto w = writeFileAtomically(out / name, bytes);
                if (!w) errors[j] += name + ": " + w.error() + "; ";
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the main thread also works: 4 threads means 3 in the pool.
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    // The errors may be read only after every worker has been joined.
    for (auto& t : pool) t.join();

    int failed = 0;
    for (const auto& e : errors)
        if (!e.empty()) {
            std::fprintf(stderr, "ardeno-resgen: %s\n", e.c_str());
            ++failed;
        }
    return failed ? 1 : 0;
}
