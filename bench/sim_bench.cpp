// Battles per second of the headless simulator with the shipped rules and the greedy boss, on
// one thread and on several.
#include <benchmark/benchmark.h>

#include <fstream>
#include <json/json.h>

#include "simulation.h"

namespace {

Rules shippedRules()
{
    Rules rules(zeph::Logger("rules", nullptr, zeph::Fatal));
    std::ifstream in(VORN_BENCH_RULES);
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (Json::parseFromStream(builder, in, &document, &errors)) rules.load(document);
    return rules;
}

void BM_Simulate(benchmark::State& state)
{
    const Rules rules = shippedRules();
    SimulationOptions options;
    options.greedy = true;
    options.jobs = unsigned(state.range(0));
    options.games = 500 * options.jobs;
    uint64_t battles = 0;
    for (auto _ : state) {
        const SimulationResult result = simulate(rules, options);
        battles += result.battles;
        ++options.seed; // other games each time, as a longer run would play
    }
    state.counters["battles_per_s"] = benchmark::Counter(double(battles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Simulate)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
