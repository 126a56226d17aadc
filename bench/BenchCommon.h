#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// What every benchmark shares: 48 kHz, blocks of 512 stereo pairs, one second of a music-like test
// signal and the parameter values of the static cases.
namespace bench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Plain parameter values as the processor reads them from its single-precision parameters.
constexpr float positive = 0.4f;
constexpr float negative = 0.6f;
constexpr float input = 0.3f;
constexpr float output = 0.7f;

struct Signal
{
    std::vector<double> left, right;

    static const Signal& get()
    {
        static const Signal signal;
        return signal;
    }

    int size() const noexcept { return (int) left.size(); }

private:
    // Two tones and a little noise, driven into the shaper and the limiter by the input gain.
    Signal()
    {
        const int length = (int) sampleRate;
        std::mt19937_64 random (42);
        std::uniform_real_distribution<double> noise (-0.02, 0.02);
        left.resize ((size_t) length);
        right.resize ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            left[(size_t) i] = 0.3 * std::sin (2.0 * M_PI * 110.0 * t) +
                               0.1 * std::sin (2.0 * M_PI * 1234.5 * t) + noise (random);
            right[(size_t) i] = 0.3 * std::sin (2.0 * M_PI * 164.8 * t + 1.0) +
                                0.1 * std::sin (2.0 * M_PI * 987.6 * t) + noise (random);
        }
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
