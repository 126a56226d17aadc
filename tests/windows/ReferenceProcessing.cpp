/*
 * Builds a processor with one input bus and one output bus, each as wide as the block, and sets
 * its parameters by name. It prepares the processor for the block's length at the matching
 * precision, runs the block once, and copies the channels back out. It is instantiated for float
 * and double only.
 */
#include "ReferenceProcessing.h"

#include "FindByName.h"
#include "SkarvelAudioProcessor.h"

template <typename Sample>
ChannelBlocks<Sample> processWithReference (const ChannelBlocks<Sample>& input, double sampleRate,
                                            const ParameterSettings& settings)
{
    // The input must hold at least one channel, because the block length is taken from the first
    // one.
    const auto numChannels = static_cast<int> (input.size());
    const auto numSamples = static_cast<int> (input.front().size());
    // Gives the standard set for that count: 1 gives mono, 2 gives stereo.
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (numChannels);

    SkarvelAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    processor.setBusesLayout (layout);

    // A name that matches no parameter is skipped without notice. Each value is passed to JUCE as
    // a normalised value in 0..1.
    for (const auto& [name, value] : settings)
        if (auto* parameter = testHelpers::findByName (processor.getParameters(), name))
            parameter->setValueNotifyingHost (static_cast<float> (value));

    // This comes before prepareToPlay, as JUCE requires for a change of precision.
    processor.setProcessingPrecision (std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                     : juce::AudioProcessor::singlePrecision);
    // The maximum block size is the whole block, so the single processBlock call below covers it.
    processor.prepareToPlay (sampleRate, numSamples);

    juce::AudioBuffer<Sample> buffer (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        buffer.copyFrom (channel, 0, input[(size_t) channel].data(), numSamples);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.releaseResources();

    ChannelBlocks<Sample> output;
    for (int channel = 0; channel < numChannels; ++channel)
        output.emplace_back (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + numSamples);

    return output;
}

// The template is defined here only, so these two instantiations are the only types callers can
// link against.
template ChannelBlocks<float> processWithReference (const ChannelBlocks<float>&, double,
                                                    const ParameterSettings&);
template ChannelBlocks<double> processWithReference (const ChannelBlocks<double>&, double,
                                                     const ParameterSettings&);
