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

// Magnitudes below this lie below the knee (10^(-1/20) = 0.891250938...) with a wide margin for the
// last bit of log10: there the computer gives level - level, which is +0 for every finite level,
// so log10 is not needed. Silence (below 1e-8) is covered too; a NaN goes on to log10 as written.
constexpr double belowKnee = 0.891;

// 0.999 * 0.25 is exact (a power of two), and so is scaling any product by 0.25: the knee's
// ((x * 0.999) * x) * 0.25 is therefore (x * kneeFactor) * x to the bit, one multiplication shorter.
constexpr double kneeFactor = 0.999 * 0.25;

// The gain computer: threshold 0 dB, knee from -1 to +1 dB, ratio 1000:1. Returns the reduction in
// dB, 0 or negative.
inline double gainReduction (double y) noexcept
{
    const double magnitude = std::abs (y);

    if (magnitude < belowKnee)
        return 0.0;

    const double level = std::log10 (magnitude) * 20.0;
    double out;

    if (level <= -1.0)
        out = level;
    else if (level > 1.0)
        out = level / 1000.0;
    else
        out = level - ((level + 1.0) * kneeFactor) * (level + 1.0);

    return out - level;
}

// Subnormal state makes every later operation on it slow, and nothing else removes it: an envelope
// released into silence settles at about -7.4e-323, which the release factor rounds back to itself
// for ever. A subnormal becomes +0 (zeros keep their sign): exp of either is exactly 1, and neither
// can move a filter sum that is large enough to survive the filters' own flush.
inline double flushSubnormal (double x) noexcept
{
    return (std::abs (x) < std::numeric_limits<double>::min() && x != 0.0) ? 0.0 : x;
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
        d.envelopeFactor[1] = std::exp (ln001 / ((sampleRate * 0.001) * 0.001));
        d.envelopeFactor[0] = std::exp (ln001 / ((sampleRate * 3.0) * 0.001));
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
        d.drive[1] = positive * 5.0 + 0.001;
        d.tanhDrive[1] = std::tanh (d.drive[1]);
        d.positive = positive;
    }

    if (!d.valid || !sameBits (d.negative, negative))
    {
        d.drive[0] = negative * 5.0 + 0.001;
        d.tanhDrive[0] = std::tanh (d.drive[0]);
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

    // Silence and subnormal samples come this way; the processor flushes its inputs below 1e-8, so
    // only a direct caller can send a subnormal.
    if (std::abs (vL) < std::numeric_limits<double>::min() ||
        std::abs (vR) < std::numeric_limits<double>::min())
    {
        vL = flushSubnormal (vL);
        vR = flushSubnormal (vR);
    }

    // Slots 0 to 3, written out so that every memory index is a constant.
    vL = biquadStep (*this, vL, 0, 0);
    vL = biquadStep (*this, vL, 1, 0);
    vL = biquadStep (*this, vL, 2, 0);
    vL = biquadStep (*this, vL, 3, 0);
    vR = biquadStep (*this, vR, 0, 1);
    vR = biquadStep (*this, vR, 1, 1);
    vR = biquadStep (*this, vR, 2, 1);
    vR = biquadStep (*this, vR, 3, 1);

    // shapeSample with tanh(k) and tanh(z) from the cache.
    const auto shape = [&d, metal] (double x) noexcept
    {
        const int above = x > 0.0;
        return foldBack (std::tanh (x * d.drive[above]) / d.tanhDrive[above], metal);
    };

    const double yR = shape (vR) * d.outGain;
    const double yL = shape (vL) * d.outGain;

    const double grL = gainReduction (yL);
    const double grR = gainReduction (yR);

    // Stereo link of 0.7; 0.30000000000000004 is 1 - 0.7 in double precision.
    const double m = (grL < grR ? grL : grR) * 0.7;
    const double targetL = grL * 0.30000000000000004 + m;
    const double targetR = grR * 0.30000000000000004 + m;

    const double newL = (envelopeL - targetL) * d.envelopeFactor[envelopeL > targetL] + targetL;
    const double newR = (envelopeR - targetR) * d.envelopeFactor[envelopeR > targetR] + targetR;

    // Only the kept state is flushed; the gains, which come out the same from a subnormal, do not
    // wait for it.
    envelopeL = flushSubnormal (newL);
    envelopeR = flushSubnormal (newR);

    // exp(0) is exactly 1: an idle limiter costs no exp.
    const double gainR = newR == 0.0 ? 1.0 : std::exp ((newR / 20.0) * ln10);
    const double gainL = newL == 0.0 ? 1.0 : std::exp ((newL / 20.0) * ln10);

    *outL = gainL * yL;

    if (!monoInput)
        *outR = gainR * yR;

    return gainL * yL;
}
