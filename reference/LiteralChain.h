/*
 * resetFilters() must run before process(): it zeroes every field and then designs four biquads,
 * slot 0 low-pass, slot 1 high-pass, slots 2 and 3 peaking cuts. process() passes each channel
 * through slots 0 to 3, shapes it with tanh curves, and turns the shaped level into a gain
 * reduction. That reduction is linked across the channels and smoothed by the envelopes. The
 * filter histories and the envelopes are the only state carried from one pair to the next.
 */
#pragma once

#include <cmath>
#include <cstring>

// The distortion chain evaluated exactly as written, one rounded operation at a time, with nothing
// cached: every value derived from the sample rate or the parameters is computed again for every
// pair. The tests hold DistortionEngine bit-for-bit against it and the benchmark measures it.
// Compile with -ffp-contract=off, like the engine.
struct LiteralChain final
{
    // Smoothed gain reduction in dB, zero after a reset and never positive.
    double envelopeL;
    double envelopeR;
    double a0[32], a1[32], a2[32], b0[32], b1[32], b2[32];
    // Indexed slot * 8 + channel; process uses slots 0 to 3 and channels 0 and 1.
    double x1[256], x2[256], y1[256], y2[256];

    // The low-pass frequency is a parameter only so that the guarded design of low sample rates
    // can be compared too; the chain as written uses 20 kHz.
    void resetFilters (double sampleRate, double lowpassHz = 20000.0) noexcept
    {
        // Clearing the whole struct also clears the filter histories and the envelopes.
        std::memset (this, 0, sizeof (*this));
        setLowpass (sampleRate, lowpassHz, 0.707);
        setHighpass (sampleRate, 20.0, 0.707);
        setPeaking (sampleRate, 100.0, 0.3, -0.8, 2);
        setPeaking (sampleRate, 500.0, 0.3, -0.8, 3);
    }

    void setLowpass (double sampleRate, double frequency, double q) noexcept
    {
        // At 48 kHz a 20 kHz corner gives 150 degrees, so sin is 0.5 and alpha with Q 0.707 is
        // about 0.3536.
        const double w0 = (frequency * 6.283185307179586) / sampleRate;
        const double alpha = std::sin (w0) / (q + q);
        const double c = std::cos (w0);
        a0[0] = alpha + 1.0;
        a1[0] = c * -2.0;
        a2[0] = 1.0 - alpha;
        // These coefficients are left unnormalised: biquad() divides by a0 on every sample.
        b1[0] = 1.0 - c;
        b0[0] = (1.0 - c) * 0.5;
        b2[0] = (1.0 - c) * 0.5;
    }

    void setHighpass (double sampleRate, double frequency, double q) noexcept
    {
        const double w0 = (frequency * 6.283185307179586) / sampleRate;
        const double alpha = std::sin (w0) / (q + q);
        const double c = std::cos (w0);
        a0[1] = alpha + 1.0;
        a1[1] = c * -2.0;
        a2[1] = 1.0 - alpha;
        b1[1] = -(c + 1.0);
        b0[1] = (c + 1.0) * 0.5;
        b2[1] = (c + 1.0) * 0.5;
    }

    void setPeaking (double sampleRate, double frequency, double bandwidth, double gainDb, int slot) noexcept
    {
        const double w0 = (frequency * 6.283185307179586) / sampleRate;
        const double s = std::sin (w0);
        // Bandwidth in octaves; -0.8 dB makes a below 1, so b0 is less than a0 and the band is
        // cut.
        const double alpha = std::sinh ((((std::log (2.0) * 0.5) * bandwidth) * w0) / s) * s;
        const double a = std::pow (10.0, gainDb / 40.0);
        a0[slot] = alpha / a + 1.0;
        a2[slot] = 1.0 - alpha / a;
        b0[slot] = alpha * a + 1.0;
        b2[slot] = 1.0 - alpha * a;
        a1[slot] = std::cos (w0) * -2.0;
        b1[slot] = std::cos (w0) * -2.0;
    }

    double biquad (double x, int slot, int channel) noexcept
    {
        const int i = slot * 8 + channel;
        // Direct form I, with the division by a0 done after the sum.
        double y =
            ((((x * b0[slot] + x1[i] * b1[slot]) + x2[i] * b2[slot]) - y1[i] * a1[slot]) - y2[i] * a2[slot]) /
            a0[slot];
        x2[i] = x1[i];
        x1[i] = x;
        // Only the output history is flushed to zero; the input history keeps tiny values.
        if (std::abs (y) < 1e-8)
            y = 0.0;
        y2[i] = y1[i];
        y1[i] = y;
        return y;
    }

    static double shape (double x, double k, double z, bool metal) noexcept
    {
        double y;
        // Dividing by tanh(k) maps 1 to 1; k stays at least 0.001, so the divisor is never 0.
        if (x > 0.0)
            y = std::tanh (x * k) / std::tanh (k);
        else
            y = std::tanh (x * z) / std::tanh (z);

        if (!metal)
            return y;

        // Metal folds any peak beyond 0.7 back: 0.9 becomes 0.5, and the 1.42857 scale brings 0.7
        // back to about 1.
        if (y > 0.0)
        {
            if (y > 0.7)
                y = 0.7 - (y - 0.7);
        }
        else
        {
            if (y < -0.7)
                y = -0.7 - (y + 0.7);
        }
        return y * 1.42857;
    }

    static double gainReduction (double y) noexcept
    {
        if (std::abs (y) < 1e-8)
            return 0.0;

        // No reduction at or below -1 dB, a 1000:1 ratio above +1 dB, and a quadratic knee
        // between: level 0 gives out -0.24975.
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

    double process (double inL, double inR, double* outL, double* outR, double sampleRate, double positive,
                    double negative, double input, double output, bool metal, bool monoInput) noexcept
    {
        const double ln10 = std::log (10.0);
        // Input 0..1 maps to 0..+50 dB of gain; output 0..1 maps to -12..0 dB.
        const double inGain = std::exp (((input * 50.0) / 20.0) * ln10);
        const double outGain = std::exp ((((1.0 - output) * -12.0) / 20.0) * ln10);
        const double k = positive * 5.0 + 0.001;
        const double z = negative * 5.0 + 0.001;

        double vL = inGain * inL;
        for (int slot = 0; slot < 4; ++slot)
            vL = biquad (vL, slot, 0);

        double vR = inGain * inR;
        for (int slot = 0; slot < 4; ++slot)
            vR = biquad (vR, slot, 1);

        const double yR = shape (vR, k, z, metal) * outGain;
        const double yL = shape (vL, k, z, metal) * outGain;

        const double c = std::log (0.01);
        // At 48 kHz attack is exp(-4.605/0.048), about e^-96. Release is exp(-4.605/144), about
        // 0.968.
        const double attack = std::exp (c / ((sampleRate * 0.001) * 0.001));
        const double release = std::exp (c / ((sampleRate * 3.0) * 0.001));

        const double grL = gainReduction (yL);
        const double grR = gainReduction (yR);

        // m is 70 % of the deeper reduction; 0.30000000000000004 is 1.0 - 0.7 as a double.
        const double m = (grL < grR ? grL : grR) * 0.7;
        const double targetL = grL * 0.30000000000000004 + m;
        const double targetR = grR * 0.30000000000000004 + m;

        // A target below the envelope means more reduction, so the attack coefficient applies.
        envelopeL = (envelopeL - targetL) * (envelopeL > targetL ? attack : release) + targetL;
        envelopeR = (envelopeR - targetR) * (envelopeR > targetR ? attack : release) + targetR;

        const double gainR = std::exp ((envelopeR / 20.0) * ln10);
        const double gainL = std::exp ((envelopeL / 20.0) * ln10);

        *outL = gainL * yL;
        // With mono input *outR is left untouched; the return value is always the left sample.
        if (!monoInput)
            *outR = gainR * yR;
        return gainL * yL;
    }
};
