#include "BenchCommon.h"
#include "DistortionEngine.h"
#include "LiteralChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
using bench::blockSize;
using bench::Signal;

// Only the work that no exact implementation can skip per pair: eight biquad steps as written
// (with the division by a0 and the flush), the two tanh of the driven samples, the two log10 of
// the limiter's levels and the two exp of its gains.
struct FloorChain
{
    LiteralChain filters;

    double process (double inL, double inR, double* outL, double* outR, double inGain, double k) noexcept
    {
        double vL = inGain * inL;
        double vR = inGain * inR;

        for (int slot = 0; slot < 4; ++slot)
            vL = filters.biquad (vL, slot, 0);

        for (int slot = 0; slot < 4; ++slot)
            vR = filters.biquad (vR, slot, 1);

        const double yL = std::tanh (vL * k);
        const double yR = std::tanh (vR * k);
        const double gainL = std::exp (std::log10 (std::abs (yL)) * -0.001);
        const double gainR = std::exp (std::log10 (std::abs (yR)) * -0.001);
        *outL = gainL * yL;
        *outR = gainR * yR;
        return *outL;
    }
};

// The parameter values live in memory that the optimiser may not look into, so that it cannot fold
// the per-pair work of the literal chain into constants; the processor reads them per pair too.
struct Parameters
{
    volatile double sampleRate = bench::sampleRate;
    volatile double positive = bench::positive;
    volatile double negative = bench::negative;
    volatile double input = bench::input;
    volatile double output = bench::output;
};

// Runs one block of pairs per iteration, cycling through the test signal.
template <typename ProcessPair>
void runBlocks (benchmark::State& state, ProcessPair&& processPair)
{
    const auto& signal = Signal::get();
    double outL[blockSize], outR[blockSize];
    int offset = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            processPair (offset + i, signal.left[(size_t) (offset + i)], signal.right[(size_t) (offset + i)],
                         outL + i, outR + i);

        benchmark::DoNotOptimize (outL);
        benchmark::DoNotOptimize (outR);
        benchmark::ClobberMemory();
        offset = (offset + blockSize) % (signal.size() - blockSize);
    }

    state.counters["pair"] = benchmark::Counter (
        (double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void floorChain (benchmark::State& state)
{
    auto chain = std::make_unique<FloorChain>();
    chain->filters.resetFilters (bench::sampleRate);
    const double inGain = std::exp ((((double) bench::input * 50.0) / 20.0) * std::log (10.0));
    const double k = (double) bench::positive * 5.0 + 0.001;

    runBlocks (state, [&] (int, double inL, double inR, double* outL, double* outR)
               { chain->process (inL, inR, outL, outR, inGain, k); });
}

void literalChain (benchmark::State& state)
{
    auto chain = std::make_unique<LiteralChain>();
    chain->resetFilters (bench::sampleRate);
    Parameters p;

    runBlocks (state,
               [&] (int, double inL, double inR, double* outL, double* outR)
               {
                   chain->process (inL, inR, outL, outR, p.sampleRate, p.positive, p.negative, p.input,
                                   p.output, false, false);
               });
}

void engineStatic (benchmark::State& state, bool metal)
{
    auto engine = std::make_unique<DistortionEngine>();
    engine->resetFilters (bench::sampleRate);
    Parameters p;

    runBlocks (state,
               [&] (int, double inL, double inR, double* outL, double* outR)
               {
                   engine->processStereoSample (inL, inR, outL, outR, p.sampleRate, p.positive, p.negative,
                                                p.input, p.output, metal, false);
               });
}

// A new value of every continuous parameter for every pair, on the parameters' 0.001 grid.
struct ChangingParameters
{
    std::vector<double> positive, negative, input, output;

    ChangingParameters()
    {
        std::mt19937_64 random (5);
        for (auto* values : {&positive, &negative, &input, &output})
            for (int i = 0; i < Signal::get().size(); ++i)
                values->push_back ((double) (float) ((double) (random() % 1001) * 0.001));
    }
};

void engineChanging (benchmark::State& state)
{
    const ChangingParameters p;
    auto engine = std::make_unique<DistortionEngine>();
    engine->resetFilters (bench::sampleRate);

    runBlocks (state,
               [&] (int index, double inL, double inR, double* outL, double* outR)
               {
                   const auto i = (size_t) index;
                   engine->processStereoSample (inL, inR, outL, outR, bench::sampleRate, p.positive[i],
                                                p.negative[i], p.input[i], p.output[i], false, false);
               });
}

void literalChanging (benchmark::State& state)
{
    const ChangingParameters p;
    auto chain = std::make_unique<LiteralChain>();
    chain->resetFilters (bench::sampleRate);
    Parameters fixed;

    runBlocks (state,
               [&] (int index, double inL, double inR, double* outL, double* outR)
               {
                   const auto i = (size_t) index;
                   chain->process (inL, inR, outL, outR, fixed.sampleRate, p.positive[i], p.negative[i],
                                   p.input[i], p.output[i], false, false);
               });
}
} // namespace

void bench::registerEngineBenchmarks()
{
    benchmark::RegisterBenchmark ("floor", floorChain)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", bench::minimum);
    benchmark::RegisterBenchmark ("literal", literalChain)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", bench::minimum);
    benchmark::RegisterBenchmark ("engine/static", engineStatic, false)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", bench::minimum);
    benchmark::RegisterBenchmark ("engine/static_metal", engineStatic, true)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", bench::minimum);
    benchmark::RegisterBenchmark ("literal/changing", literalChanging)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", bench::minimum);
    benchmark::RegisterBenchmark ("engine/changing", engineChanging)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", bench::minimum);
}
