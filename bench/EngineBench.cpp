#include "BenchCommon.h"
#include "DistortionEngine.h"
#include "LiteralChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>

namespace
{
using bench::blockSize;
using bench::Signal;

const double ln10 = std::log (10.0);

// How Input moves: held, or ramped along its 0.001 grid between 0.2 and 0.5 and back, one step
// per 32-pair block (what hosts send through JUCE's wrappers) or one step per pair.
enum class Ramp
{
    none,
    perBlock,
    perPair
};

struct Case
{
    std::string name;
    const Signal* signal;
    double output;
    bool metal;
    Ramp ramp;
};

double inputAt (Ramp ramp, int position)
{
    if (ramp == Ramp::none)
        return (double) bench::input;

    const int step = (ramp == Ramp::perPair ? position : position / 32) % 600;
    return (double) (float) ((200 + (step < 300 ? step : 600 - step)) * 0.001);
}

// Per position of the case's signal, from the literal chain on its second pass through it: the
// Input value and the arguments of the limiter's two gain exp calls.
struct Trace
{
    struct Pair
    {
        double input, argL, argR;
    };

    std::vector<Pair> pairs;

    explicit Trace (const Case& c)
    {
        const auto& s = *c.signal;
        auto chain = std::make_unique<LiteralChain>();
        chain->resetFilters (bench::sampleRate);

        for (int pass = 0; pass < 2; ++pass)
        {
            pairs.clear();

            for (int i = 0; i < s.size(); ++i)
            {
                Pair p{};
                double outL, outR;
                p.input = inputAt (c.ramp, i);
                chain->process (s.left[(size_t) i], s.right[(size_t) i], &outL, &outR, bench::sampleRate,
                                (double) bench::positive, (double) bench::negative, p.input, c.output,
                                c.metal, false);
                p.argL = (chain->envelopeL / 20.0) * ln10;
                p.argR = (chain->envelopeR / 20.0) * ln10;
                pairs.push_back (p);
            }
        }
    }
};

// Only the maths that no exact implementation of a case can avoid per pair: eight biquad steps as
// written (with the division by a0 and the flush), the two tanh of the driven samples and their
// divisions by tanh(k) or tanh(z), the output gain, log10 of each level that reaches the limiter's
// knee (decided from the sample itself, as any implementation must), exp of each gain whose
// envelope is not 0 (with the case's own argument, after the level it depends on), and the input
// gain again whenever Input moves. With Metal the samples are folded, so that the levels are the
// case's own.
struct FloorChain final
{
    bool metal = false;
    LiteralChain filters;
    double drive[2] = {(double) bench::negative * 5.0 + 0.001, (double) bench::positive * 5.0 + 0.001};
    double tanhDrive[2] = {std::tanh (drive[0]), std::tanh (drive[1])};
    double input = -1.0, inGain = 0.0, outGain = 0.0;

    void process (double inL, double inR, double* outL, double* outR, const Trace::Pair& p) noexcept
    {
        if (p.input != input)
        {
            input = p.input;
            inGain = std::exp (((input * 50.0) / 20.0) * ln10);
        }

        double vL = inGain * inL;
        double vR = inGain * inR;

        for (int slot = 0; slot < 4; ++slot)
            vL = filters.biquad (vL, slot, 0);

        for (int slot = 0; slot < 4; ++slot)
            vR = filters.biquad (vR, slot, 1);

        const auto shape = [this] (double v) noexcept
        {
            const int above = v > 0.0;
            double y = std::tanh (v * drive[above]) / tanhDrive[above];

            if (metal)
            {
                if (y > 0.7)
                    y = 0.7 - (y - 0.7);
                else if (y < -0.7)
                    y = -0.7 - (y + 0.7);

                y = y * 1.42857;
            }

            return y * outGain;
        };

        // The level times 0 keeps the exp waiting for the log10, as the envelope does in the chain.
        const auto limit = [] (double y, double arg) noexcept
        {
            const double magnitude = std::abs (y);
            const double level = magnitude >= 0.891 ? std::log10 (magnitude) : 0.0;
            return arg == 0.0 ? y : std::exp (arg + level * 0.0) * y;
        };

        const double yR = shape (vR);
        const double yL = shape (vL);
        *outL = limit (yL, p.argL);
        *outR = limit (yR, p.argR);
    }
};

// The parameter values live in memory that the optimiser may not look into, so that it cannot fold
// the per-pair work of the literal chain into constants; the processor reads them per pair too.
struct Parameters
{
    volatile double sampleRate = bench::sampleRate;
    volatile double positive = bench::positive;
    volatile double negative = bench::negative;
    volatile double output;

    explicit Parameters (double outputToUse) noexcept { output = outputToUse; }
};

// Runs one block of pairs per iteration, cycling through the signal.
template <typename ProcessPair>
void runBlocks (benchmark::State& state, const Signal& signal, ProcessPair&& processPair)
{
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

void floorChain (benchmark::State& state, const Case& c)
{
    const Trace trace (c);
    auto chain = std::make_unique<FloorChain>();
    chain->filters.resetFilters (bench::sampleRate);
    chain->outGain = std::exp ((((1.0 - c.output) * -12.0) / 20.0) * ln10);
    chain->metal = c.metal;

    runBlocks (state, *c.signal,
               [&] (int index, double inL, double inR, double* outL, double* outR)
               { chain->process (inL, inR, outL, outR, trace.pairs[(size_t) index]); });
}

void engineCase (benchmark::State& state, const Case& c)
{
    std::vector<double> inputs;
    for (int i = 0; i < c.signal->size(); ++i)
        inputs.push_back (inputAt (c.ramp, i));

    auto engine = std::make_unique<DistortionEngine>();
    engine->resetFilters (bench::sampleRate);
    Parameters p (c.output);

    runBlocks (state, *c.signal,
               [&] (int index, double inL, double inR, double* outL, double* outR)
               {
                   engine->processStereoSample (inL, inR, outL, outR, p.sampleRate, p.positive, p.negative,
                                                inputs[(size_t) index], p.output, c.metal, false);
               });
}

// The quiet passage after limiting: a tenth of a second of music into the limiter, then a second
// below the knee before the timing starts; or the same passage from a fresh engine.
void quietPassage (benchmark::State& state, bool afterLimiting)
{
    auto engine = std::make_unique<DistortionEngine>();
    engine->resetFilters (bench::sampleRate);
    Parameters p (bench::fullOutput);
    const auto& loud = Signal::music();
    const auto& quiet = Signal::quietMusic();

    const auto processPair = [&] (int, double inL, double inR, double* outL, double* outR)
    {
        engine->processStereoSample (inL, inR, outL, outR, p.sampleRate, p.positive, p.negative,
                                     (double) bench::input, p.output, false, false);
    };

    if (afterLimiting)
    {
        double outL, outR;
        for (int i = 0; i < loud.size() / 10; ++i)
            processPair (i, loud.left[(size_t) i], loud.right[(size_t) i], &outL, &outR);
        for (int i = 0; i < quiet.size(); ++i)
            processPair (i, quiet.left[(size_t) i], quiet.right[(size_t) i], &outL, &outR);
    }

    runBlocks (state, quiet, processPair);
}

void literalCase (benchmark::State& state, const Case& c)
{
    auto chain = std::make_unique<LiteralChain>();
    chain->resetFilters (bench::sampleRate);
    Parameters p (c.output);
    volatile double input = bench::input;

    runBlocks (state, *c.signal,
               [&] (int, double inL, double inR, double* outL, double* outR)
               {
                   chain->process (inL, inR, outL, outR, p.sampleRate, p.positive, p.negative, input,
                                   p.output, c.metal, false);
               });
}

// A new value of every continuous parameter for every pair, on the parameters' 0.001 grid.
struct ChangingParameters final
{
    std::vector<double> positive, negative, input, output;

    ChangingParameters()
    {
        std::mt19937_64 random (5);
        for (auto* values : {&positive, &negative, &input, &output})
            for (int i = 0; i < Signal::music().size(); ++i)
                values->push_back ((double) (float) ((double) (random() % 1001) * 0.001));
    }
};

template <typename Chain>
void changing (benchmark::State& state)
{
    const ChangingParameters p;
    auto chain = std::make_unique<Chain>();
    chain->resetFilters (bench::sampleRate);

    runBlocks (state, Signal::music(),
               [&] (int index, double inL, double inR, double* outL, double* outR)
               {
                   const auto i = (size_t) index;
                   if constexpr (std::is_same_v<Chain, DistortionEngine>)
                       chain->processStereoSample (inL, inR, outL, outR, bench::sampleRate, p.positive[i],
                                                   p.negative[i], p.input[i], p.output[i], false, false);
                   else
                       chain->process (inL, inR, outL, outR, bench::sampleRate, p.positive[i], p.negative[i],
                                       p.input[i], p.output[i], false, false);
               });
}

template <typename... Args>
void add (const std::string& name, Args&&... args)
{
    benchmark::RegisterBenchmark (name.c_str(), std::forward<Args> (args)...)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", bench::minimum);
}
} // namespace

void bench::registerEngineBenchmarks()
{
    static const std::vector<Case> cases = {
        {"music_out0.7", &Signal::music(), bench::quietOutput, false, Ramp::none},
        {"music_out0.7_metal", &Signal::music(), bench::quietOutput, true, Ramp::none},
        {"music_out1", &Signal::music(), bench::fullOutput, false, Ramp::none},
        {"music_out1_metal", &Signal::music(), bench::fullOutput, true, Ramp::none},
        {"noise_out0.7", &Signal::noise(), bench::quietOutput, false, Ramp::none},
        {"noise_out0.7_metal", &Signal::noise(), bench::quietOutput, true, Ramp::none},
        {"noise_out1", &Signal::noise(), bench::fullOutput, false, Ramp::none},
        {"noise_out1_metal", &Signal::noise(), bench::fullOutput, true, Ramp::none},
        {"ramp_per_block", &Signal::music(), bench::fullOutput, false, Ramp::perBlock},
        {"ramp_per_pair", &Signal::music(), bench::fullOutput, false, Ramp::perPair},
    };

    for (const auto& c : cases)
    {
        add ("floor/" + c.name, floorChain, c);
        add ("engine/" + c.name, engineCase, c);
    }

    add ("engine/quiet_fresh", quietPassage, false);
    add ("engine/quiet_after_limiting", quietPassage, true);
    add ("literal/music_out1", literalCase, cases[2]);
    add ("literal/changing", changing<LiteralChain>);
    add ("engine/changing", changing<DistortionEngine>);
}
