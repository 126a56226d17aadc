#pragma once

#include "HostRecorder.h"
#include "SkarvelAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace testHelpers
{
// What a host does before the first block: tell the base the rate, then prepare.
inline void prepare (SkarvelAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

inline bool setMono (SkarvelAudioProcessor& processor)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    return processor.setBusesLayout (layout);
}

// Noise with a given peak, one vector per channel.
inline std::vector<std::vector<double>> noise (int channels, int samples, double peak, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> distribution (-peak, peak);
    std::vector<std::vector<double>> result ((size_t) channels, std::vector<double> ((size_t) samples));

    for (auto& channel : result)
        for (auto& sample : channel)
            sample = distribution (random);

    return result;
}

// Noise that is exactly representable in single precision, so float and double runs see the same input.
inline std::vector<std::vector<double>> floatNoise (int channels, int samples, double peak,
                                                    std::uint32_t seed)
{
    auto result = noise (channels, samples, peak, seed);

    for (auto& channel : result)
        for (auto& sample : channel)
            sample = (double) (float) sample;

    return result;
}

template <typename Sample>
juce::AudioBuffer<Sample> toBuffer (const std::vector<std::vector<double>>& data)
{
    const int channels = (int) data.size();
    const int samples = channels > 0 ? (int) data[0].size() : 0;
    juce::AudioBuffer<Sample> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, (Sample) data[(size_t) ch][(size_t) i]);

    return buffer;
}

template <typename Sample>
std::vector<std::vector<double>> fromBuffer (const juce::AudioBuffer<Sample>& buffer)
{
    std::vector<std::vector<double>> result ((size_t) buffer.getNumChannels(),
                                             std::vector<double> ((size_t) buffer.getNumSamples()));

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            result[(size_t) ch][(size_t) i] = (double) buffer.getSample (ch, i);

    return result;
}

// Runs the data through processBlock in one block of the given precision and returns the result.
template <typename Sample>
std::vector<std::vector<double>> process (SkarvelAudioProcessor& processor,
                                          const std::vector<std::vector<double>>& data)
{
    auto buffer = toBuffer<Sample> (data);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return fromBuffer (buffer);
}

// Parameter values as plain numbers, for driving the engine directly.
struct Settings
{
    double positive = 0.0, negative = 0.0, input = 0.0, output = 1.0;
    bool metal = false;
};

inline Settings settingsOf (const SkarvelAudioProcessor& processor)
{
    return {(double) processor.positiveParam->get(), (double) processor.negativeParam->get(),
            (double) processor.inputParam->get(), (double) processor.outputParam->get(),
            static_cast<const juce::AudioProcessorParameter*> (processor.metalParam)->getValue() >= 0.5f};
}

// Sets the processor's parameters with both links off, so that every value stands as given, and
// returns them as the processor holds them (on the 0.001 grid, in single precision).
inline Settings apply (SkarvelAudioProcessor& processor, const Settings& settings)
{
    processor.link1Param->setValueNotifyingHost (0.0f);
    processor.link2Param->setValueNotifyingHost (0.0f);
    processor.metalParam->setValueNotifyingHost (settings.metal ? 1.0f : 0.0f);
    processor.positiveParam->setValueNotifyingHost ((float) settings.positive);
    processor.negativeParam->setValueNotifyingHost ((float) settings.negative);
    processor.inputParam->setValueNotifyingHost ((float) settings.input);
    processor.outputParam->setValueNotifyingHost ((float) settings.output);
    return settingsOf (processor);
}

// The chain driven directly, as the processor should drive it: tiny and non-finite inputs become 0.
class DirectEngine final
{
public:
    explicit DirectEngine (double rate)
        : sampleRate (rate)
    {
        engine->resetFilters (rate);
    }

    std::vector<std::vector<double>> run (const std::vector<std::vector<double>>& data,
                                          const Settings& settings)
    {
        const bool mono = data.size() == 1;
        auto result = data;

        for (size_t i = 0; i < data[0].size(); ++i)
        {
            const double inL = clean (data[0][i]);
            const double inR = clean (data[mono ? 0 : 1][i]);
            double outL = 0.0, outR = 0.0;
            engine->processStereoSample (inL, inR, &outL, &outR, sampleRate, settings.positive,
                                         settings.negative, settings.input, settings.output, settings.metal,
                                         mono);
            result[0][i] = outL;

            if (!mono)
                result[1][i] = outR;
        }

        return result;
    }

private:
    static double clean (double x) { return (!std::isfinite (x) || std::abs (x) < 1e-8) ? 0.0 : x; }

    std::unique_ptr<DistortionEngine> engine = std::make_unique<DistortionEngine>();
    double sampleRate;
};

// Narrows every sample as the single-precision path does on the way out.
inline std::vector<std::vector<double>> narrowed (std::vector<std::vector<double>> data)
{
    for (auto& channel : data)
        for (auto& sample : channel)
            sample = (double) (float) sample;

    return data;
}

// Bit-for-bit equality, so that NaN patterns and signed zeros count too.
inline bool sameBits (const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t ch = 0; ch < a.size(); ++ch)
        if (a[ch].size() != b[ch].size() ||
            (!a[ch].empty() && std::memcmp (a[ch].data(), b[ch].data(), a[ch].size() * sizeof (double)) != 0))
            return false;

    return true;
}

// Every value of the eight parameters as the host sees it (0..1), in host order.
inline std::array<float, 8> valuesOf (const SkarvelAudioProcessor& processor)
{
    std::array<float, 8> values{};

    for (int i = 0; i < 8; ++i)
        values[(size_t) i] =
            static_cast<const juce::AudioProcessorParameter*> (processor.getParameters()[i])->getValue();

    return values;
}
} // namespace testHelpers
