#pragma once

// The per-sample stereo distortion chain: input gain, four fixed biquads, an asymmetric tanh
// shaper with optional fold-back ("Metal"), output gain and a stereo-linked limiter.
//
// A plain record: value-initialise it (every field 0), call resetFilters() with the sample rate,
// then call processStereoSample() once per sample pair. Everything is IEEE double precision, one
// rounded operation at a time in the written order; build without contracted multiply-adds.
struct DistortionEngine final
{
    static constexpr int numSlots = 32;
    static constexpr int numChannels = 8;
    static constexpr int numMemories = numSlots * numChannels;

    // Limiter envelopes in dB, 0 or negative; each output is scaled by 10^(envelope / 20).
    double envelopeL;
    double envelopeR;

    // Filter coefficients per slot, stored as designed: a0 is not normalised to 1.
    double a0[numSlots];
    double a1[numSlots];
    double a2[numSlots];
    double b0[numSlots];
    double b1[numSlots];
    double b2[numSlots];

    // Direct Form I memories at index slot * numChannels + channel.
    double x1[numMemories];
    double x2[numMemories];
    double y1[numMemories];
    double y2[numMemories];

    // Values that depend only on the sample rate or on one parameter, kept so that they are not
    // recomputed for every pair. Each one is exactly what the per-pair formula gives for the key it
    // was computed from (keys compare by bit pattern); nothing is cached until valid is set.
    // The pairs are indexed by a comparison so that choosing costs no branch: the shaper's drive
    // and tanh(drive) by (x > 0), the envelope factor by (envelope > target).
    struct DerivedValues
    {
        double sampleRate, input, output, positive, negative;
        double inGain, outGain;
        double drive[2], tanhDrive[2]; // {z, k}, {tanh(z), tanh(k)}
        double envelopeFactor[2];      // {release, attack}
        bool valid;
    };
    DerivedValues derived;

    // Clears the whole record, then designs slots 0 to 3 for the sample rate (Hz).
    void resetFilters (double sampleRate) noexcept;

    void setLowpassCoefficients (double sampleRate, double frequency, double q) noexcept;
    void setHighpassCoefficients (double sampleRate, double frequency, double q) noexcept;
    void setPeakingCoefficients (double sampleRate, double frequency, double bandwidthOctaves, double gainDb,
                                 int slot) noexcept;

    // One Direct Form I step of a slot's filter on one channel's memories.
    double processBiquad (double x, int slot, int channel) noexcept;

    // One sample pair through the chain. Parameter values are 0..1. Writes the left result always
    // and the right one only when monoInput is false; returns the left result. The inputs are taken
    // by value, so the outputs may point at the samples they came from.
    double processStereoSample (double inL, double inR, double* outL, double* outR, double sampleRate,
                                double positive, double negative, double input, double output, bool metal,
                                bool monoInput) noexcept;

    // Brings the cached values up to date with the arguments of a pair; only what changed is
    // computed again.
    void updateDerivedValues (double sampleRate, double positive, double negative, double input,
                              double output) noexcept;

    // The asymmetric shaper: drive k above zero, z at and below zero, then the optional fold.
    static double shapeSample (double x, double k, double z, bool metal) noexcept;

    // The limiter's gain computer (threshold 0 dBFS, 2 dB soft knee, 1000:1): the reduction in dB
    // (0 or negative) for a sample y; magnitudes below 1e-8 count as silence and give 0.
    static double gainReductionDb (double y) noexcept;
};
