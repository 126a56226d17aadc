#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// What every benchmark shares: 48 kHz, blocks of 512 stereo pairs, one second of each test signal
// and the parameter values of the cases.
namespace bench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Plain parameter values as the processor reads them from its single-precision parameters. With
// Output 1 (the default) the limiter works on both signals; with 0.7 it never does.
constexpr float positive = 0.4f;
constexpr float negative = 0.6f;
constexpr float input = 0.3f;
constexpr float quietOutput = 0.7f;
constexpr float fullOutput = 1.0f;

struct Signal
{
    std::vector<double> left, right;

    int size() const noexcept { return (int) left.size(); }

    // Two tones per channel and a little noise, peaking at -12 dBFS: the input gain drives it into
    // the shaper and, at Output 1, into the limiter's knee.
    static const Signal& music()
    {
        static const Signal signal = makeMusic (std::pow (10.0, -12.0 / 20.0));
        return signal;
    }

    // The same 20 dB lower: below the limiter's knee with the cases' parameters.
    static const Signal& quietMusic()
    {
        static const Signal signal = makeMusic (std::pow (10.0, -32.0 / 20.0));
        return signal;
    }

    // Uniform white noise at full scale.
    static const Signal& noise()
    {
        static const Signal signal = makeNoise();
        return signal;
    }

private:
    static Signal makeMusic (double peak)
    {
        Signal s;
        const int length = (int) sampleRate;
        std::mt19937_64 random (42);
        std::uniform_real_distribution<double> noise (-0.02, 0.02);
        s.left.resize ((size_t) length);
        s.right.resize ((size_t) length);
        double largest = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            s.left[(size_t) i] = 0.3 * std::sin (2.0 * M_PI * 110.0 * t) +
                                 0.1 * std::sin (2.0 * M_PI * 1234.5 * t) + noise (random);
            s.right[(size_t) i] = 0.3 * std::sin (2.0 * M_PI * 164.8 * t + 1.0) +
                                  0.1 * std::sin (2.0 * M_PI * 987.6 * t) + noise (random);
            largest = std::max ({largest, std::abs (s.left[(size_t) i]), std::abs (s.right[(size_t) i])});
        }

        for (auto* channel : {&s.left, &s.right})
            for (auto& x : *channel)
                x = (double) (float) (x * (peak / largest));

        return s;
    }

    static Signal makeNoise()
    {
        Signal s;
        const int length = (int) sampleRate;
        std::mt19937_64 random (43);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);

        for (int i = 0; i < length; ++i)
        {
            s.left.push_back ((double) (float) noise (random));
            s.right.push_back ((double) (float) noise (random));
        }

        return s;
    }
};

// The "min" statistic of repeated runs.
inline double minimum (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element (values.begin(), values.end());
}

void registerEngineBenchmarks();
void registerProcessorBenchmarks();
} // namespace bench
