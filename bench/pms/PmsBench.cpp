// Records per second through the PMS key interface's frame reader and parser: a stream of typical
// KR records (a different room, guest and reservation each), framed, read in pieces of the size a
// socket read gives, every frame parsed. Figures only; nothing is asserted.
//
//   pardova-bench-pms [--benchmark_filter=...]   (the options of Google Benchmark)
#include <benchmark/benchmark.h>

#include <string>

#include "app/pms/PmsRecord.h"

using namespace pardova::pms;

namespace {

constexpr int kRecords = 10000;

std::string stream() {
    std::string bytes;
    for (int i = 0; i < kRecords; ++i) {
        Record r{"KR", {}};
        r.set("WS", "3").set("KC", "1").set("RN", std::to_string(1000 + i % 2000)).set("KT", i % 5 ? "N" : "D");
        r.set("KO", "1 0 1").set("GA", "240501").set("GD", "240504").set("DT", "11:00");
        r.set("G#", std::to_string(100000 + i)).set("GN", "Guest " + std::to_string(i) + " Müller");
        r.set("ID", "CLERK7").set("DA", "240501").set("TI", "142305");
        bytes += writeRecord(r);
    }
    return bytes;
}

void readRecords(benchmark::State &state) {
    const std::string bytes = stream();
    const std::size_t piece = static_cast<std::size_t>(state.range(0));
    std::size_t fields = 0;
    for (auto _ : state) {
        FrameReader reader;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            for (const Frame &frame : reader.feed(std::string_view(bytes).substr(at, piece)))
                fields += frame.record.fields.size();
    }
    benchmark::DoNotOptimize(fields);
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

// Piece sizes: one record's worth and less, a typical socket read, a large one.
BENCHMARK(readRecords)->Arg(64)->Arg(1500)->Arg(65536)->Unit(benchmark::kMillisecond);
