#include "DistortionEngine.h"
#include "LiteralChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
std::uint64_t bitsOf (double x)
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

std::unique_ptr<DistortionEngine> makeEngine (double sampleRate)
{
    auto engine = std::make_unique<DistortionEngine>();
    engine->resetFilters (sampleRate);
    return engine;
}

// Slots 0 to 3 pass their input unchanged, so that the shaper and the limiter see chosen values.
void makeFiltersTransparent (DistortionEngine& engine)
{
    for (int slot = 0; slot < 4; ++slot)
    {
        engine.a0[slot] = 1.0;
        engine.b0[slot] = 1.0;
        engine.a1[slot] = engine.a2[slot] = engine.b1[slot] = engine.b2[slot] = 0.0;
    }
}

// Magnitude in dB of a slot's filter at a frequency.
double responseDb (const DistortionEngine& engine, int slot, double frequency, double sampleRate)
{
    const auto z1 = std::polar (1.0, -2.0 * M_PI * frequency / sampleRate);
    const auto z2 = z1 * z1;
    const auto num = engine.b0[slot] + engine.b1[slot] * z1 + engine.b2[slot] * z2;
    const auto den = engine.a0[slot] + engine.a1[slot] * z1 + engine.a2[slot] * z2;
    return 20.0 * std::log10 (std::abs (num / den));
}

bool memoriesAreZero (const DistortionEngine& engine)
{
    for (int i = 0; i < DistortionEngine::numMemories; ++i)
        if (engine.x1[i] != 0.0 || engine.x2[i] != 0.0 || engine.y1[i] != 0.0 || engine.y2[i] != 0.0)
            return false;

    return true;
}

struct Params
{
    double positive = 0.0, negative = 0.0, input = 0.0, output = 1.0;
    bool metal = false;
};

// Runs one pair through the engine; returns {left, right}.
std::pair<double, double> run (DistortionEngine& engine, double sampleRate, double inL, double inR,
                               const Params& p = {})
{
    double outL = 0.0, outR = 0.0;
    engine.processStereoSample (inL, inR, &outL, &outR, sampleRate, p.positive, p.negative, p.input, p.output,
                                p.metal, false);
    return {outL, outR};
}
} // namespace

TEST (EngineFilters, CoefficientsAt48k)
{
    const auto engine = makeEngine (48000.0);

    EXPECT_DOUBLE_EQ (engine->a0[0], 1.3536067892503536);
    EXPECT_DOUBLE_EQ (engine->a1[0], 1.7320508075688774);
    EXPECT_DOUBLE_EQ (engine->a2[0], 0.6463932107496464);
    EXPECT_DOUBLE_EQ (engine->b0[0], 0.9330127018922194);
    EXPECT_DOUBLE_EQ (engine->b1[0], 1.8660254037844388);
    EXPECT_EQ (bitsOf (engine->b2[0]), bitsOf (engine->b0[0]));

    EXPECT_NEAR (engine->a0[2], 1.0014277020, 1e-10);
    EXPECT_NEAR (engine->a2[2], 0.9985722980, 1e-10);
    EXPECT_NEAR (engine->b0[2], 1.0013020797, 1e-10);
    EXPECT_NEAR (engine->b2[2], 0.9986979203, 1e-10);
    EXPECT_NEAR (engine->a1[2], -1.9998286551, 1e-10);
    EXPECT_EQ (bitsOf (engine->b1[2]), bitsOf (engine->a1[2]));

    // Everything beyond slots 0 to 3 stays 0.
    for (int slot = 4; slot < DistortionEngine::numSlots; ++slot)
        EXPECT_TRUE (engine->a0[slot] == 0.0 && engine->b0[slot] == 0.0 && engine->a1[slot] == 0.0) << slot;
}

TEST (EngineFilters, ResponsesAtValidRates)
{
    for (const double rate : {40001.0, 44100.0, 48000.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        const auto engine = makeEngine (rate);

        // Q 0.707 (not the square root of one half): the low-pass has 20 log10(0.707) dB at 20 kHz.
        EXPECT_NEAR (responseDb (*engine, 0, 20000.0, rate), 20.0 * std::log10 (0.707), 1e-6);
        EXPECT_NEAR (responseDb (*engine, 0, 1000.0, rate), 0.0, 0.01);
        EXPECT_NEAR (responseDb (*engine, 1, 1000.0, rate), 0.0, 0.01);
        EXPECT_LT (responseDb (*engine, 1, 5.0, rate), -20.0);

        for (const auto& [slot, centre] : {std::pair{2, 100.0}, std::pair{3, 500.0}})
        {
            EXPECT_NEAR (responseDb (*engine, slot, centre, rate), -0.8, 1e-7) << slot;
            EXPECT_NEAR (responseDb (*engine, slot, 0.0, rate), 0.0, 1e-7) << slot;
            EXPECT_NEAR (responseDb (*engine, slot, rate / 2.0, rate), 0.0, 1e-7) << slot;
        }
    }
}

TEST (EngineFilters, BiquadFlushesTinyOutputsButStoresTheInput)
{
    struct Case
    {
        double x, expected;
    };
    const Case cases[] = {
        {9.99e-9, 0.0}, {-9.99e-9, 0.0}, {1e-8, 1e-8}, {-1e-8, -1e-8}, {0.5, 0.5}, {-1e-300, 0.0},
    };

    auto engine = makeEngine (48000.0);
    makeFiltersTransparent (*engine);
    double previous = 0.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        const double y = engine->processBiquad (c.x, 2, 1);
        const int i = 2 * DistortionEngine::numChannels + 1;

        EXPECT_EQ (bitsOf (y), bitsOf (c.expected)); // a flushed output is +0, never -0
        EXPECT_EQ (bitsOf (engine->x1[i]), bitsOf (c.x));
        EXPECT_EQ (bitsOf (engine->x2[i]), bitsOf (previous));
        EXPECT_EQ (bitsOf (engine->y1[i]), bitsOf (y));
        previous = c.x;
    }
}

TEST (EngineFilters, SilenceEndsInExactZeros)
{
    {
        // Zeros after a reset leave every memory at 0.
        auto engine = makeEngine (48000.0);
        for (int slot = 0; slot < 4; ++slot)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (bitsOf (engine->processBiquad (0.0, slot, channel)), bitsOf (0.0));
        EXPECT_TRUE (memoriesAreZero (*engine));
    }

    // After loud noise, the filters' tails must reach exact zeros (the flush can keep a faint
    // tone going for seconds first), never crawl through subnormals.
    for (const double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        auto engine = makeEngine (rate);
        std::mt19937_64 random (7);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        const Params loud{0.7, 0.2, 0.6, 0.8, true};

        for (int i = 0; i < (int) rate; ++i)
            run (*engine, rate, noise (random), noise (random), loud);

        std::pair<double, double> out;
        for (int i = 0; i < (int) rate * 10; ++i)
            out = run (*engine, rate, 0.0, 0.0, loud);

        EXPECT_EQ (bitsOf (out.first), bitsOf (0.0));
        EXPECT_EQ (bitsOf (out.second), bitsOf (0.0));
        EXPECT_TRUE (memoriesAreZero (*engine));
        EXPECT_EQ (engine->envelopeL, 0.0);
        EXPECT_EQ (engine->envelopeR, 0.0);
    }
}

TEST (EngineFilters, FlushLeavesAFaintIdleToneInTheLowPeakAt48k)
{
    // Flushing a tail that is just under 1e-8 kicks the 100 Hz peaking filter at 48 kHz into a
    // limit cycle of about 2e-6 that never ends. It stays faint and never goes subnormal.
    auto engine = makeEngine (48000.0);
    for (int i = 0; i < 100; ++i)
        engine->processBiquad (i % 2 == 0 ? 0.5 : -0.3, 2, 0);

    double peak = 0.0;
    for (int i = 0; i < 48000 * 20; ++i)
    {
        const double y = engine->processBiquad (0.0, 2, 0);
        ASSERT_TRUE (y == 0.0 || std::abs (y) >= 1e-8) << i;
        if (i > 48000 * 19)
            peak = std::max (peak, std::abs (y));
    }

    EXPECT_GT (peak, 1e-7);
    EXPECT_LT (peak, 1e-5);
}

TEST (EngineFilters, ResetClearsEverythingAndTwiceIsOnce)
{
    const auto once = makeEngine (48000.0);

    auto twice = makeEngine (48000.0);
    twice->resetFilters (48000.0);
    EXPECT_EQ (std::memcmp (once.get(), twice.get(), sizeof (DistortionEngine)), 0);

    // A used engine, prepared at another rate first, forgets its memories, envelopes and cache.
    auto used = makeEngine (96000.0);
    for (int i = 0; i < 1000; ++i)
        run (*used, 96000.0, 3.0 * std::sin (i * 0.1), -2.0, Params{0.0, 0.0, 1.0, 1.0, false});
    ASSERT_LT (used->envelopeL, -1.0);
    ASSERT_FALSE (memoriesAreZero (*used));

    used->resetFilters (48000.0);
    EXPECT_EQ (std::memcmp (once.get(), used.get(), sizeof (DistortionEngine)), 0);

    // The first pair after the reset is limited from 0 dB, like on a fresh engine.
    const auto fromUsed = run (*used, 48000.0, 0.9, -0.4);
    auto fresh = makeEngine (48000.0);
    const auto fromFresh = run (*fresh, 48000.0, 0.9, -0.4);
    EXPECT_EQ (bitsOf (fromUsed.first), bitsOf (fromFresh.first));
    EXPECT_EQ (bitsOf (fromUsed.second), bitsOf (fromFresh.second));
}

TEST (EngineShaper, Values)
{
    struct Case
    {
        double x, k, z;
        bool metal;
        double expected, tolerance;
    };
    const Case cases[] = {
        {0.0, 0.001, 0.001, false, 0.0, 0.0},
        {0.0, 5.001, 5.001, true, 0.0, 0.0},
        {1.0, 0.001, 5.001, false, 1.0, 0.0},
        {1.0, 5.001, 0.001, false, 1.0, 0.0},
        {1.0, 2.501, 2.501, false, 1.0, 0.0},
        {-1.0, 0.001, 0.001, false, -1.0, 0.0},
        {-1.0, 5.001, 0.001, false, -1.0, 0.0},
        {-1.0, 0.001, 5.001, false, -1.0, 0.0},
        {1.0, 0.001, 0.001, true, 0.571428, 1e-12},   // 1 folds to 0.4, times 1.42857
        {-1.0, 5.001, 5.001, true, -0.571428, 1e-12}, //
        {0.5, 0.001, 0.001, false, 0.500000125, 1e-12},
        {2.0, 0.001, 0.001, true, -0.857139, 1e-6}, // a positive input can come out negative
        {0.5, 0.001, 0.001, true, 0.500000125 * 1.42857, 1e-12},
        {1e6, 0.001, 0.001, false, 1.0 / std::tanh (0.001), 1e-9},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.x << " k " << c.k << " z " << c.z << " metal " << c.metal);
        EXPECT_NEAR (DistortionEngine::shapeSample (c.x, c.k, c.z, c.metal), c.expected, c.tolerance);
    }

    // The negative drive applies to zero and below, the positive one strictly above zero.
    EXPECT_EQ (DistortionEngine::shapeSample (0.5, 5.001, 0.001, false),
               std::tanh (0.5 * 5.001) / std::tanh (5.001));
    EXPECT_DOUBLE_EQ (DistortionEngine::shapeSample (-0.5, 5.001, 0.001, false),
                      std::tanh (-0.5 * 0.001) / std::tanh (0.001));
}

TEST (EngineShaper, ExactlyPointSevenIsNotFolded)
{
    // Search, by bisection over a few drives, for an input that shapes to exactly 0.7.
    const auto findInput = [] (double k)
    {
        double low = 0.5, high = 0.9;
        while (std::nextafter (low, 1.0) < high)
        {
            const double mid = low + (high - low) * 0.5;
            (DistortionEngine::shapeSample (mid, k, k, false) < 0.7 ? low : high) = mid;
        }
        return high;
    };

    bool found = false;
    for (int i = 1; i <= 200 && !found; ++i)
    {
        const double k = i * 0.001;
        const double x = findInput (k);
        if (DistortionEngine::shapeSample (x, k, k, false) != 0.7)
            continue;

        found = true;
        EXPECT_EQ (DistortionEngine::shapeSample (x, k, k, true), 0.9999989999999999) << k;
        EXPECT_EQ (DistortionEngine::shapeSample (-x, k, k, true), -0.9999989999999999) << k;
        EXPECT_LT (DistortionEngine::shapeSample (std::nextafter (x, 1.0), k, k, true), 0.9999989999999999)
            << k;
    }
    EXPECT_TRUE (found);
}

TEST (EngineLimiter, GainComputer)
{
    struct Case
    {
        double y, expected, tolerance;
    };
    const Case cases[] = {
        {1.0, -0.24975, 1e-15}, {-1.0, -0.24975, 1e-15}, {2.0, -6.01458, 1e-5}, {-10.0, -19.98, 1e-12},
        {10.0, -19.98, 1e-12},  {0.5, 0.0, 0.0},         {1e-8, 0.0, 0.0},      {9.99e-9, 0.0, 0.0},
        {0.0, 0.0, 0.0},        {1e300, -5994.0, 1e-9},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (DistortionEngine::gainReductionDb (c.y), c.expected, c.tolerance) << c.y;

    // The knee's ends: the last sample whose level is at most -1 (or 1) dB and the next one.
    const auto levelOf = [] (double y) { return std::log10 (y) * 20.0; };
    const auto lastAtOrBelow = [&] (double level)
    {
        double y = std::pow (10.0, level / 20.0);
        while (levelOf (y) > level)
            y = std::nextafter (y, 0.0);
        while (levelOf (std::nextafter (y, 2.0)) <= level)
            y = std::nextafter (y, 2.0);
        return y;
    };

    const double belowMinusOne = lastAtOrBelow (-1.0);
    EXPECT_EQ (DistortionEngine::gainReductionDb (belowMinusOne), 0.0);
    const double aboveMinusOne = DistortionEngine::gainReductionDb (std::nextafter (belowMinusOne, 2.0));
    EXPECT_LE (aboveMinusOne, 0.0);
    EXPECT_GT (aboveMinusOne, -1e-12);

    const double belowPlusOne = lastAtOrBelow (1.0);
    EXPECT_NEAR (DistortionEngine::gainReductionDb (belowPlusOne), -0.999, 1e-12);
    EXPECT_NEAR (DistortionEngine::gainReductionDb (std::nextafter (belowPlusOne, 2.0)), -0.999, 1e-12);
}

TEST (EngineLimiter, GainComputerGivesTheLiteralBitsOnEitherSideOfTheKnee)
{
    // Below the knee the engine does not take log10 at all; from silence to far above the knee,
    // and densely around where it stops skipping and where the knee starts, nothing changes.
    std::vector<double> magnitudes;
    for (double m = 1e-9; m < 100.0; m *= 1.0001)
        magnitudes.push_back (m);

    for (const double edge : {0.891, std::pow (10.0, -1.0 / 20.0), 1e-8})
    {
        double m = edge;
        for (int i = 0; i < 2000; ++i)
            m = std::nextafter (m, 0.0);
        for (int i = 0; i < 4000; ++i, m = std::nextafter (m, 2.0))
            magnitudes.push_back (m);
    }

    for (const double m : magnitudes)
        for (const double y : {m, -m})
            ASSERT_EQ (bitsOf (DistortionEngine::gainReductionDb (y)),
                       bitsOf (LiteralChain::gainReduction (y)))
                << y;
}

TEST (EngineLimiter, LinkTargetsAttackAndRelease)
{
    struct Case
    {
        double inL, inR, envelopeL, envelopeR;
    };
    const Case cases[] = {
        {1.0, 0.0, -0.24975, -0.174825},
        {0.0, -1.0, -0.174825, -0.24975},
        {1.0, 1.0, -0.24975, -0.24975},
        {-1.0, 1.0, -0.24975, -0.24975},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inL << ", " << c.inR);
        auto engine = makeEngine (48000.0);
        makeFiltersTransparent (*engine);

        // The attack is so fast that the first pair is already reduced in full.
        const auto [outL, outR] = run (*engine, 48000.0, c.inL, c.inR);
        EXPECT_NEAR (engine->envelopeL, c.envelopeL, 1e-12);
        EXPECT_NEAR (engine->envelopeR, c.envelopeR, 1e-12);
        EXPECT_NEAR (outL,
                     DistortionEngine::shapeSample (c.inL, 0.001, 0.001, false) *
                         std::pow (10.0, c.envelopeL / 20.0),
                     1e-12);
        EXPECT_NEAR (outR,
                     DistortionEngine::shapeSample (c.inR, 0.001, 0.001, false) *
                         std::pow (10.0, c.envelopeR / 20.0),
                     1e-12);

        // An envelope at its target stays there exactly.
        const double heldL = engine->envelopeL, heldR = engine->envelopeR;
        run (*engine, 48000.0, c.inL, c.inR);
        EXPECT_EQ (engine->envelopeL, heldL);
        EXPECT_EQ (engine->envelopeR, heldR);

        // Silence releases by about 0.9685256 per sample at 48 kHz: 1 % is left after 3 ms.
        run (*engine, 48000.0, 0.0, 0.0);
        EXPECT_NEAR (engine->envelopeL / heldL, 0.9685256, 1e-7);
        for (int i = 1; i < 144; ++i)
            run (*engine, 48000.0, 0.0, 0.0);
        EXPECT_NEAR (engine->envelopeL / heldL, 0.01, 1e-9);
        EXPECT_NEAR (engine->envelopeR / heldR, 0.01, 1e-9);
    }
}

TEST (EngineChain, DefaultsAreNearlyTransparentBelowTheKnee)
{
    auto engine = makeEngine (48000.0);
    makeFiltersTransparent (*engine);

    for (const double x : {0.5, -0.8, 0.89})
    {
        const auto [outL, outR] = run (*engine, 48000.0, x, -x);
        EXPECT_EQ (outL, DistortionEngine::shapeSample (x, 0.001, 0.001, false)) << x;
        EXPECT_EQ (outR, DistortionEngine::shapeSample (-x, 0.001, 0.001, false)) << x;
        EXPECT_EQ (engine->envelopeL, 0.0);
    }
}

TEST (EngineChain, MonoLeavesTheRightOutputAlone)
{
    auto engine = makeEngine (48000.0);
    const double sentinel = -123.25;

    for (int i = 0; i < 1000; ++i)
    {
        double outL = 0.0, outR = sentinel;
        const double in = std::sin (i * 0.05);
        const double result = engine->processStereoSample (in, in, &outL, &outR, 48000.0, 0.3, 0.6, 0.5, 0.5,
                                                           (i & 64) != 0, true);
        ASSERT_EQ (outR, sentinel) << i;
        ASSERT_EQ (bitsOf (result), bitsOf (outL)) << i;
    }

    // The right channel still ran through its own memories on the same input.
    EXPECT_EQ (bitsOf (engine->y1[3 * DistortionEngine::numChannels + 1]), bitsOf (engine->y1[3 * 8]));
}

TEST (EngineChain, EnvelopesNeverRiseAboveZero)
{
    auto engine = makeEngine (44100.0);
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (int i = 0; i < 200000; ++i)
    {
        const double level = (i / 1000) % 3 == 0 ? 1e-6 : 4.0;
        run (*engine, 44100.0, level * (unit (random) * 2.0 - 1.0), level * (unit (random) * 2.0 - 1.0),
             Params{unit (random), unit (random), unit (random), unit (random), unit (random) < 0.5});
        ASSERT_LE (engine->envelopeL, 0.0) << i;
        ASSERT_LE (engine->envelopeR, 0.0) << i;
    }
}

// The engine's cached values must never change a bit of the result: it is run side by side with
// the literal chain over long random signals whose parameters change every pair or in runs.
namespace
{
enum class MetalMode
{
    off,
    on,
    toggling
};

enum class ParamMode
{
    everyPair, // a new random value of each parameter for every pair
    runs,      // held for random stretches, on the parameters' 0.001 grid
    mixed,     // each parameter on its own schedule
};

struct ChainCase
{
    double sampleRate;
    bool mono;
    MetalMode metal;
    ParamMode params;
};

class SignalSource final
{
public:
    explicit SignalSource (std::uint64_t seed)
        : random (seed)
    {
    }

    // Stretches of noise at very different levels, silence, sub-threshold noise and sines.
    std::pair<double, double> next()
    {
        if (remaining-- <= 0)
        {
            remaining = (int) (unit (random) * 4000.0);
            const double levels[] = {0.0, 1e-9, 1e-6, 0.01, 0.3, 1.0, 4.0, 100.0};
            level = levels[random() % 8];
            sine = unit (random) < 0.25;
            phaseStep = unit (random) * 0.2;
        }

        if (sine)
        {
            phase += phaseStep;
            return {level * std::sin (phase), level * std::cos (phase * 1.01)};
        }

        return {level * (unit (random) * 2.0 - 1.0), level * (unit (random) * 2.0 - 1.0)};
    }

    std::mt19937_64 random;
    std::uniform_real_distribution<double> unit{0.0, 1.0};

private:
    int remaining = 0;
    double level = 0.0, phase = 0.0, phaseStep = 0.0;
    bool sine = false;
};

// Parameter values as the processor hands them over: single-precision values widened to double.
class ParamSource final
{
public:
    ParamSource (ParamMode modeToUse, MetalMode metalToUse, std::uint64_t seed)
        : mode (modeToUse)
        , metalMode (metalToUse)
        , random (seed)
    {
    }

    const Params& next()
    {
        double* fields[] = {&current.positive, &current.negative, &current.input, &current.output};

        for (int i = 0; i < 4; ++i)
        {
            const bool change = mode == ParamMode::everyPair ||
                                (mode == ParamMode::runs && counters[0] <= 0) ||
                                (mode == ParamMode::mixed && counters[i] <= 0);
            if (change)
                *fields[i] = randomValue (mode != ParamMode::everyPair);
        }

        for (auto& counter : counters)
            if (--counter < 0)
                counter = (int) (random() % 3000);

        if (metalMode == MetalMode::toggling && random() % 500 == 0)
            current.metal = !current.metal;
        else if (metalMode != MetalMode::toggling)
            current.metal = metalMode == MetalMode::on;

        return current;
    }

private:
    double randomValue (bool onGrid)
    {
        const double value = onGrid ? (double) (random() % 1001) * 0.001 : unit (random);
        const double extremes[] = {0.0, 1.0};
        return (double) (float) (random() % 16 == 0 ? extremes[random() % 2] : value);
    }

    ParamMode mode;
    MetalMode metalMode;
    std::mt19937_64 random;
    std::uniform_real_distribution<double> unit{0.0, 1.0};
    Params current;
    int counters[4]{};
};

// A limiting passage (noise at 4, far over the knee), then a long tail that stays below the knee
// at any parameter values: faint noise, exact silence and subnormal samples by turns.
class ReleaseIntoQuiet final
{
public:
    ReleaseIntoQuiet (double sampleRate, std::uint64_t seed)
        : loudPairs ((int) (sampleRate * 0.1))
        , random (seed)
    {
    }

    std::pair<double, double> next()
    {
        const int i = position++;
        const double level = i < loudPairs         ? 4.0
                             : (i / 5000) % 3 == 0 ? 1e-4
                             : (i / 5000) % 3 == 1 ? 0.0
                                                   : 1e-310;
        return {level * (unit (random) * 2.0 - 1.0), level * (unit (random) * 2.0 - 1.0)};
    }

private:
    int loudPairs, position = 0;
    std::mt19937_64 random;
    std::uniform_real_distribution<double> unit{0.0, 1.0};
};

// The engine keeps no subnormal in its state: where the literal chain holds one, the engine holds 0.
bool sameOrFlushed (double engineValue, double literalValue)
{
    return bitsOf (engineValue) == bitsOf (literalValue) ||
           (std::fpclassify (literalValue) == FP_SUBNORMAL && bitsOf (engineValue) == bitsOf (0.0));
}

// Runs both side by side; fails at the first pair whose output bits differ.
template <typename Source>
void expectSameAsLiteral (DistortionEngine& engine, LiteralChain& literal, double sampleRate, bool mono,
                          Source& signal, ParamSource& params, int numPairs, double* peak = nullptr)
{
    for (int i = 0; i < numPairs; ++i)
    {
        const auto [inL, inR] = signal.next();
        const double right = mono ? inL : inR;
        const auto& p = params.next();

        double engineL = 0.0, engineR = 0.5, literalL = 0.0, literalR = 0.5;
        const double engineResult =
            engine.processStereoSample (inL, right, &engineL, &engineR, sampleRate, p.positive, p.negative,
                                        p.input, p.output, p.metal, mono);
        const double literalResult =
            literal.process (inL, right, &literalL, &literalR, sampleRate, p.positive, p.negative, p.input,
                             p.output, p.metal, mono);

        ASSERT_EQ (bitsOf (engineL), bitsOf (literalL)) << "pair " << i;
        ASSERT_EQ (bitsOf (engineR), bitsOf (literalR)) << "pair " << i;
        ASSERT_EQ (bitsOf (engineResult), bitsOf (literalResult)) << "pair " << i;
        ASSERT_TRUE (sameOrFlushed (engine.envelopeL, literal.envelopeL)) << "pair " << i;
        ASSERT_TRUE (sameOrFlushed (engine.envelopeR, literal.envelopeR)) << "pair " << i;

        if (peak != nullptr)
            *peak = std::max (*peak, std::abs (engineL));
    }

    // The filter memories and coefficients agree too.
    EXPECT_EQ (std::memcmp (engine.a0, literal.a0, sizeof (literal.a0) * 6), 0);

    for (int i = 0; i < DistortionEngine::numMemories; ++i)
        ASSERT_TRUE (
            sameOrFlushed (engine.x1[i], literal.x1[i]) && sameOrFlushed (engine.x2[i], literal.x2[i]) &&
            sameOrFlushed (engine.y1[i], literal.y1[i]) && sameOrFlushed (engine.y2[i], literal.y2[i]))
            << "memory " << i;
}

// The state that processing changes: the envelopes and the filter memories.
bool holdsSubnormal (const DistortionEngine& engine)
{
    const auto subnormal = [] (double x) { return std::fpclassify (x) == FP_SUBNORMAL; };

    for (const auto* memory : {engine.x1, engine.x2, engine.y1, engine.y2})
        if (std::any_of (memory, memory + DistortionEngine::numMemories, subnormal))
            return true;

    return subnormal (engine.envelopeL) || subnormal (engine.envelopeR);
}
} // namespace

TEST (EngineChain, BitExactAgainstTheLiteralChain)
{
    const ChainCase cases[] = {
        {40001.0, false, MetalMode::toggling, ParamMode::everyPair},
        {44100.0, false, MetalMode::off, ParamMode::everyPair},
        {44100.0, true, MetalMode::on, ParamMode::runs},
        {48000.0, false, MetalMode::off, ParamMode::runs},
        {48000.0, false, MetalMode::on, ParamMode::everyPair},
        {48000.0, true, MetalMode::toggling, ParamMode::mixed},
        {88200.0, false, MetalMode::toggling, ParamMode::runs},
        {96000.0, true, MetalMode::off, ParamMode::everyPair},
        {96000.0, false, MetalMode::on, ParamMode::mixed},
        {176400.0, false, MetalMode::off, ParamMode::mixed},
        {192000.0, false, MetalMode::toggling, ParamMode::everyPair},
        {192000.0, true, MetalMode::on, ParamMode::runs},
        {768000.0, false, MetalMode::toggling, ParamMode::mixed},
    };

    std::uint64_t seed = 1;
    int released = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, mono " << c.mono << ", metal "
                                         << (int) c.metal << ", params " << (int) c.params);
        auto engine = makeEngine (c.sampleRate);
        auto literal = std::make_unique<LiteralChain>();
        literal->resetFilters (c.sampleRate);

        SignalSource signal (seed++);
        ParamSource params (c.params, c.metal, seed++);
        expectSameAsLiteral (*engine, *literal, c.sampleRate, c.mono, signal, params, 100000);

        // Prepared again for 48 kHz in the middle of the stream: nothing of the old rate survives.
        engine->resetFilters (48000.0);
        literal->resetFilters (48000.0);
        expectSameAsLiteral (*engine, *literal, 48000.0, c.mono, signal, params, 20000);

        // Released into a long quiet passage: the literal chain's envelopes end up subnormal (the
        // release factor rounds them back to themselves for ever), the engine's at exactly 0, with
        // the same output bits all the way.
        engine->resetFilters (c.sampleRate);
        literal->resetFilters (c.sampleRate);
        ReleaseIntoQuiet quiet (c.sampleRate, seed++);
        expectSameAsLiteral (*engine, *literal, c.sampleRate, c.mono, quiet, params,
                             (int) (c.sampleRate * 1.5));
        EXPECT_FALSE (holdsSubnormal (*engine));

        // Counted where it happened: with a low Output and a high drive nothing reaches the knee,
        // and at 40,001 Hz the low-pass rings on at Nyquist for seconds.
        if (std::fpclassify (literal->envelopeL) == FP_SUBNORMAL)
        {
            ++released;
            EXPECT_EQ (bitsOf (engine->envelopeL), bitsOf (0.0));
        }
    }

    EXPECT_GE (released, 6);
}

TEST (EngineChain, LowSampleRatesStayFinite)
{
    struct Drive
    {
        double positive, negative;
        bool metal;
    };
    const Drive drives[] = {{0.0, 0.0, false}, {1.0, 1.0, true}, {0.0, 1.0, false}, {1.0, 0.0, true}};

    for (const double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 40000.0, 40000.5})
    {
        // Below 40,001 Hz the low-pass moves to 0.45 times the rate; it is the literal chain otherwise.
        auto literal = std::make_unique<LiteralChain>();
        literal->resetFilters (rate, rate * 0.45);

        for (const auto& drive : drives)
        {
            SCOPED_TRACE (testing::Message()
                          << rate << " Hz, drive " << drive.positive << "/" << drive.negative);
            auto engine = makeEngine (rate);
            const Params p{drive.positive, drive.negative, 1.0, 1.0, drive.metal};
            std::mt19937_64 random ((std::uint64_t) rate);
            std::uniform_real_distribution<double> noise (-1.0, 1.0);
            double peak = 0.0;

            // Ten seconds of full-scale noise at +50 dB input gain.
            for (int i = 0; i < (int) (rate * 10.0); ++i)
            {
                const auto [outL, outR] = run (*engine, rate, noise (random), noise (random), p);
                ASSERT_TRUE (std::isfinite (outL) && std::isfinite (outR)) << "pair " << i;
                peak = std::max (peak, std::abs (outL));
            }

            EXPECT_GT (peak, 0.5);
            EXPECT_LT (peak, 4.0);
        }

        // One second side by side with the literal chain built on the moved low-pass.
        auto engine = makeEngine (rate);
        literal->resetFilters (rate, rate * 0.45);
        SignalSource signal (3);
        ParamSource params (ParamMode::everyPair, MetalMode::toggling, 4);
        expectSameAsLiteral (*engine, *literal, rate, false, signal, params, (int) rate);
    }
}

TEST (EngineChain, TheLowpassMovesOnlyBelow40001Hz)
{
    const auto at40001 = makeEngine (40001.0);
    LiteralChain literal{};
    literal.resetFilters (40001.0);
    EXPECT_EQ (std::memcmp (at40001->a0, literal.a0, sizeof (literal.a0) * 6), 0);

    const auto at40000 = makeEngine (40000.0);
    literal.resetFilters (40000.0, 18000.0);
    EXPECT_EQ (std::memcmp (at40000->a0, literal.a0, sizeof (literal.a0) * 6), 0);

    // Unguarded, the 20 kHz design would put a pole of the low-pass outside the unit circle.
    for (const double rate : {11025.0, 22050.0, 32000.0, 40000.0})
    {
        literal.resetFilters (rate);
        const std::complex<double> a0 = literal.a0[0], a1 = literal.a1[0], a2 = literal.a2[0];
        const auto root = std::sqrt (a1 * a1 - 4.0 * a0 * a2);
        const double largestPole =
            std::max (std::abs ((-a1 + root) / (2.0 * a0)), std::abs ((-a1 - root) / (2.0 * a0)));
        EXPECT_GT (largestPole, 1.0) << rate;
    }
}

TEST (EngineChain, EveryRateBelow40001HzGivesStableOrFlatFilters)
{
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // Which of the slots (low-pass, 20 Hz high-pass, 100 Hz and 500 Hz peaks) are designed; a slot
    // whose frequency lies above 0.45 times the rate stays flat, and the low-pass sits there.
    struct Case
    {
        double rate;
        bool designed[4];
    };

    const Case cases[] = {
        {1.0, {true, false, false, false}},         {10.0, {true, false, false, false}},
        {44.4, {true, false, false, false}},        {44.5, {true, true, false, false}},
        {100.0, {true, true, false, false}},        {200.0, {true, true, false, false}},
        {200.03, {true, true, false, false}},       {500.0, {true, true, true, false}},
        {999.0, {true, true, true, false}},         {1000.0, {true, true, true, false}},
        {1001.0, {true, true, true, false}},        {1111.2, {true, true, true, true}},
        {8000.0, {true, true, true, true}},         {40000.0, {true, true, true, true}},
        {40000.5, {true, true, true, true}},        {1e-300, {true, false, false, false}},
        {4.0 * tiny, {false, false, false, false}}, {tiny, {false, false, false, false}},
        {0.0, {false, false, false, false}},        {-48000.0, {false, false, false, false}},
        {-0.0, {false, false, false, false}},       {nan, {false, false, false, false}},
        {inf, {false, false, false, false}},        {-inf, {false, false, false, false}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        const auto engine = makeEngine (c.rate);
        LiteralChain literal{};
        literal.resetFilters (c.rate, c.rate * 0.45);

        for (int slot = 0; slot < 4; ++slot)
        {
            SCOPED_TRACE (slot);
            const double* fields[] = {engine->a0, engine->a1, engine->a2, engine->b0, engine->b1, engine->b2};
            const double* literalFields[] = {literal.a0, literal.a1, literal.a2,
                                             literal.b0, literal.b1, literal.b2};

            if (!c.designed[slot])
            {
                for (int f = 0; f < 6; ++f)
                    EXPECT_EQ (fields[f][slot], f == 0 || f == 3 ? 1.0 : 0.0) << "coefficient " << f;
                continue;
            }

            // The cookbook design, with its poles inside the unit circle.
            for (int f = 0; f < 6; ++f)
            {
                EXPECT_EQ (bitsOf (fields[f][slot]), bitsOf (literalFields[f][slot])) << "coefficient " << f;
                EXPECT_TRUE (std::isfinite (fields[f][slot])) << "coefficient " << f;
            }

            const std::complex<double> a0 = engine->a0[slot], a1 = engine->a1[slot], a2 = engine->a2[slot];
            const auto root = std::sqrt (a1 * a1 - 4.0 * a0 * a2);
            EXPECT_LT (std::max (std::abs ((-a1 + root) / (2.0 * a0)), std::abs ((-a1 - root) / (2.0 * a0))),
                       1.0);
        }

        if (!(c.rate > 0.0 && c.rate < inf))
            continue;

        // Full-scale noise at +50 dB stays finite and limited.
        std::mt19937_64 random (7);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        double peak = 0.0;

        for (int i = 0; i < 20000; ++i)
        {
            const auto [outL, outR] = run (*engine, c.rate, noise (random), noise (random),
                                           Params{(i / 5000) * 0.3, 1.0, 1.0, 1.0, i % 2 == 0});
            ASSERT_TRUE (std::isfinite (outL) && std::isfinite (outR)) << "pair " << i;
            peak = std::max (peak, std::abs (outL));
        }

        EXPECT_LT (peak, 4.0);
    }
}

TEST (EngineChain, CachedValuesFollowEveryArgument)
{
    // Arguments that compare equal but differ in their bits, and a sample rate that changes without
    // a reset: the cache must still give what the per-pair formulas give.
    auto engine = makeEngine (48000.0);
    LiteralChain literal{};
    literal.resetFilters (48000.0);
    const double zeros[] = {0.0, -0.0};
    const double rates[] = {48000.0, 44100.0, 96000.0};

    for (int i = 0; i < 20000; ++i)
    {
        const double in = 2.0 * std::sin (i * 0.01);
        const double rate = rates[(i / 7) % 3];
        const double zero = zeros[(i / 3) % 2];
        const double positive = i % 5 == 0 ? 0.25 : zero, input = i % 11 == 0 ? 0.5 : zero;
        double engineL, engineR, literalL, literalR;

        engine->processStereoSample (in, -in, &engineL, &engineR, rate, positive, zero, input, -zero,
                                     i % 2 == 0, false);
        literal.process (in, -in, &literalL, &literalR, rate, positive, zero, input, -zero, i % 2 == 0,
                         false);
        ASSERT_EQ (bitsOf (engineL), bitsOf (literalL)) << i;
        ASSERT_EQ (bitsOf (engineR), bitsOf (literalR)) << i;
    }
}
