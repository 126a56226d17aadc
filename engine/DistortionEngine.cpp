#include "DistortionEngine.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
const double ln10 = std::log (10.0);
const double ln001 = std::log (0.01);

// Cache keys compare by bit pattern: the same bits in give the same bits out, even for -0 and NaN.
inline bool sameBits (double a, double b) noexcept
{
    std::uint64_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

// Levels below this are treated as silence, both in the filters and in the limiter.
constexpr double silence = 1e-8;

// Metal: reflect values beyond +-0.7 at +-0.7, then scale every value by 1.42857 (as written,
// not 1 / 0.7), folded or not.
inline double foldBack (double y, bool metal) noexcept
{
    if (!metal)
        return y;

    if (y > 0.7)
        y = 0.7 - (y - 0.7);
    else if (y < -0.7)
        y = -0.7 - (y + 0.7);

    return y * 1.42857;
}

// The gain computer: threshold 0 dB, knee from -1 to +1 dB, ratio 1000:1. Returns the reduction in
// dB, 0 or negative.
inline double gainReduction (double y) noexcept
{
    if (std::abs (y) < silence)
        return 0.0;

    const double level = std::log10 (std::abs (y)) * 20.0;
    double out;

    if (level <= -1.0)
        out = level;
    else if (level > 1.0)
        out = level / 1000.0;
    else
        out = level - (((level + 1.0) * 0.999) * (level + 1.0)) * 0.25;

    return out - level;
}

// One Direct Form I step, forced inline: the chain runs eight of them per pair.
[[gnu::always_inline]] inline double biquadStep (DistortionEngine& e, double x, int slot,
                                                 int channel) noexcept
{
    const int i = slot * DistortionEngine::numChannels + channel;

    double y = ((((x * e.b0[slot] + e.x1[i] * e.b1[slot]) + e.x2[i] * e.b2[slot]) - e.y1[i] * e.a1[slot]) -
                e.y2[i] * e.a2[slot]) /
               e.a0[slot];

    e.x2[i] = e.x1[i];
    e.x1[i] = x;

    // Keeps decaying tails out of the subnormal range.
    if (std::abs (y) < silence)
        y = 0.0;

    e.y2[i] = e.y1[i];
    e.y1[i] = y;
    return y;
}
} // namespace

void DistortionEngine::resetFilters (double sampleRate) noexcept
{
    std::memset (this, 0, sizeof (*this));

    if (sampleRate >= 40001.0 && sampleRate <= std::numeric_limits<double>::max())
    {
        setLowpassCoefficients (sampleRate, 20000.0, 0.707);
        setHighpassCoefficients (sampleRate, 20.0, 0.707);
        setPeakingCoefficients (sampleRate, 100.0, 0.3, -0.8, 2);
        setPeakingCoefficients (sampleRate, 500.0, 0.3, -0.8, 3);
        return;
    }

    // Lower, a design at or near half the rate has poles on or outside the unit circle (a peaking
    // one even infinite coefficients). No filter is placed above 0.45 times the rate (w0 of 0.9 pi,
    // with room for the rounding of the low-pass placed there): the low-pass moves down to it, and a
    // slot that does not fit stays flat. A rate that is no positive finite number leaves all flat.
    const auto fits = [sampleRate] (double frequency) noexcept
    {
        const double w0 = (frequency * 6.283185307179586) / sampleRate;
        return w0 > 0.0 && w0 <= 2.8274333883;
    };

    for (int slot = 0; slot < 4; ++slot)
    {
        a0[slot] = 1.0;
        b0[slot] = 1.0;
    }

    if (!(sampleRate > 0.0))
        return;

    const double lowpassHz = sampleRate * 0.45;

    if (fits (lowpassHz))
        setLowpassCoefficients (sampleRate, lowpassHz, 0.707);

    if (fits (20.0))
        setHighpassCoefficients (sampleRate, 20.0, 0.707);

    if (fits (100.0))
        setPeakingCoefficients (sampleRate, 100.0, 0.3, -0.8, 2);

    if (fits (500.0))
        setPeakingCoefficients (sampleRate, 500.0, 0.3, -0.8, 3);
}

void DistortionEngine::setLowpassCoefficients (double sampleRate, double frequency, double q) noexcept
{
    const double w0 = (frequency * 6.283185307179586) / sampleRate;
    const double alpha = std::sin (w0) / (q + q);
    const double c = std::cos (w0);

    a0[0] = alpha + 1.0;
    a1[0] = c * -2.0;
    a2[0] = 1.0 - alpha;
    b1[0] = 1.0 - c;
    b0[0] = (1.0 - c) * 0.5;
    b2[0] = b0[0];
}

void DistortionEngine::setHighpassCoefficients (double sampleRate, double frequency, double q) noexcept
{
    const double w0 = (frequency * 6.283185307179586) / sampleRate;
    const double alpha = std::sin (w0) / (q + q);
    const double c = std::cos (w0);

    a0[1] = alpha + 1.0;
    a1[1] = c * -2.0;
    a2[1] = 1.0 - alpha;
    b1[1] = -(c + 1.0);
    b0[1] = (c + 1.0) * 0.5;
    b2[1] = b0[1];
}

void DistortionEngine::setPeakingCoefficients (double sampleRate, double frequency, double bandwidthOctaves,
                                               double gainDb, int slot) noexcept
{
    const double w0 = (frequency * 6.283185307179586) / sampleRate;
    const double s = std::sin (w0);
    const double alpha = std::sinh ((((std::log (2.0) * 0.5) * bandwidthOctaves) * w0) / s) * s;
    const double a = std::pow (10.0, gainDb / 40.0);

    a0[slot] = alpha / a + 1.0;
    a2[slot] = 1.0 - alpha / a;
    b0[slot] = alpha * a + 1.0;
    b2[slot] = 1.0 - alpha * a;
    a1[slot] = std::cos (w0) * -2.0;
    b1[slot] = a1[slot];
}

double DistortionEngine::processBiquad (double x, int slot, int channel) noexcept
{
    return biquadStep (*this, x, slot, channel);
}

double DistortionEngine::gainReductionDb (double y) noexcept
{
    return gainReduction (y);
}

double DistortionEngine::shapeSample (double x, double k, double z, bool metal) noexcept
{
    return foldBack (x > 0.0 ? std::tanh (x * k) / std::tanh (k) : std::tanh (x * z) / std::tanh (z), metal);
}

void DistortionEngine::updateDerivedValues (double sampleRate, double positive, double negative, double input,
                                            double output) noexcept
{
    auto& d = derived;

    if (!d.valid || !sameBits (d.sampleRate, sampleRate))
    {
        d.attack = std::exp (ln001 / ((sampleRate * 0.001) * 0.001));
        d.release = std::exp (ln001 / ((sampleRate * 3.0) * 0.001));
        d.sampleRate = sampleRate;
    }

    if (!d.valid || !sameBits (d.input, input))
    {
        d.inGain = std::exp (((input * 50.0) / 20.0) * ln10);
        d.input = input;
    }

    if (!d.valid || !sameBits (d.output, output))
    {
        d.outGain = std::exp ((((1.0 - output) * -12.0) / 20.0) * ln10);
        d.output = output;
    }

    if (!d.valid || !sameBits (d.positive, positive))
    {
        d.k = positive * 5.0 + 0.001;
        d.tanhK = std::tanh (d.k);
        d.positive = positive;
    }

    if (!d.valid || !sameBits (d.negative, negative))
    {
        d.z = negative * 5.0 + 0.001;
        d.tanhZ = std::tanh (d.z);
        d.negative = negative;
    }

    d.valid = true;
}

double DistortionEngine::processStereoSample (double inL, double inR, double* outL, double* outR,
                                              double sampleRate, double positive, double negative,
                                              double input, double output, bool metal,
                                              bool monoInput) noexcept
{
    const auto& d = derived;

    if (!(d.valid && sameBits (d.sampleRate, sampleRate) && sameBits (d.input, input) &&
          sameBits (d.output, output) && sameBits (d.positive, positive) && sameBits (d.negative, negative)))
        updateDerivedValues (sampleRate, positive, negative, input, output);

    double vL = d.inGain * inL;
    double vR = d.inGain * inR;

    for (int slot = 0; slot < 4; ++slot)
        vL = biquadStep (*this, vL, slot, 0);

    for (int slot = 0; slot < 4; ++slot)
        vR = biquadStep (*this, vR, slot, 1);

    // shapeSample with tanh(k) and tanh(z) from the cache.
    const auto shape = [&d, metal] (double x) noexcept
    {
        const bool above = x > 0.0;
        const double drive = above ? d.k : d.z;
        const double norm = above ? d.tanhK : d.tanhZ;
        return foldBack (std::tanh (x * drive) / norm, metal);
    };

    const double yR = shape (vR) * d.outGain;
    const double yL = shape (vL) * d.outGain;

    const double grL = gainReduction (yL);
    const double grR = gainReduction (yR);

    // Stereo link of 0.7; 0.30000000000000004 is 1 - 0.7 in double precision.
    const double m = (grL < grR ? grL : grR) * 0.7;
    const double targetL = grL * 0.30000000000000004 + m;
    const double targetR = grR * 0.30000000000000004 + m;

    const double factorL = envelopeL > targetL ? d.attack : d.release;
    const double factorR = envelopeR > targetR ? d.attack : d.release;
    envelopeL = (envelopeL - targetL) * factorL + targetL;
    envelopeR = (envelopeR - targetR) * factorR + targetR;

    const double gainR = std::exp ((envelopeR / 20.0) * ln10);
    const double gainL = std::exp ((envelopeL / 20.0) * ln10);

    *outL = gainL * yL;

    if (!monoInput)
        *outR = gainR * yR;

    return gainL * yL;
}
