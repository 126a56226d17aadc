#include "SkarvelAudioProcessor.h"

#include "SkarvelAudioProcessorEditor.h"

#include "ParameterAccess.h"
#include "ParameterIds.h"
#include "StateFormat.h"

#include <cmath>
#include <limits>

#ifndef SKARVEL_UPDATE_HOST
#error "SKARVEL_UPDATE_HOST must name the update server, e.g. https://www.example.com"
#endif

namespace
{
// The scheme and host (and port) that the update check asks; empty for no request.
juce::String getUpdateHost()
{
#ifdef SKARVEL_UPDATE_HOST_VARIABLE
    // Test builds only: each test binary names its own loopback server here, or "off", so that
    // the modules it loads follow it too. Builds without tests compile none of this.
    const auto host =
        juce::SystemStats::getEnvironmentVariable (SKARVEL_UPDATE_HOST_VARIABLE, SKARVEL_UPDATE_HOST);
    return host == "off" ? juce::String() : host;
#else
    return SKARVEL_UPDATE_HOST;
#endif
}

juce::AudioParameterFloat* makeContinuous (const char* id, const char* name, float defaultValue)
{
    // Built with the 0.01 interval so the value text keeps two decimals, then moved to the
    // 0.001 grid that host values snap to.
    auto* parameter =
        new juce::AudioParameterFloat (juce::ParameterID{id, 0}, name, 0.0f, 1.0f, defaultValue);
    parameter->range = juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f, false);
    return parameter;
}

// Inputs below 1e-8 are flushed so that no subnormal enters the filters; a non-finite sample would
// poison every filter memory and envelope until the next prepareToPlay, so it is silenced too.
// Magnitudes are limited to the largest float, which no single-precision block exceeds: the chain
// stays finite with it at +50 dB, where a larger double could overflow the filters.
inline double sanitiseInput (double x) noexcept
{
    constexpr double largest = std::numeric_limits<float>::max();

    if (std::abs (x) < 1e-8 || !std::isfinite (x))
        return 0.0;

    return juce::jlimit (-largest, largest, x);
}

inline bool isUsableSampleRate (double sampleRate) noexcept
{
    return sampleRate > 0.0 && sampleRate <= std::numeric_limits<double>::max();
}

// The widening buffer never holds more than this many samples per channel, whatever block size a
// host announces (some announce 2^31 - 1): longer single-precision blocks go through it in pieces.
constexpr int maxPreparedBlockSize = 65536;

} // namespace

SkarvelAudioProcessor::SkarvelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , engine (std::make_unique<DistortionEngine>())
{
    powerParam =
        new juce::AudioParameterBool (juce::ParameterID{parameterIds::power, 0}, parameterNames::power, true);
    addParameter (powerParam);
    metalParam = new juce::AudioParameterBool (juce::ParameterID{parameterIds::metal, 0},
                                               parameterNames::metal, false);
    addParameter (metalParam);
    link1Param =
        new juce::AudioParameterBool (juce::ParameterID{parameterIds::link1, 0}, parameterNames::link1, true);
    addParameter (link1Param);
    link2Param =
        new juce::AudioParameterBool (juce::ParameterID{parameterIds::link2, 0}, parameterNames::link2, true);
    addParameter (link2Param);

    positiveParam = makeContinuous (parameterIds::positive, parameterNames::positive, 0.0f);
    addParameter (positiveParam);
    negativeParam = makeContinuous (parameterIds::negative, parameterNames::negative, 0.0f);
    addParameter (negativeParam);
    inputParam = makeContinuous (parameterIds::input, parameterNames::input, 0.0f);
    addParameter (inputParam);
    outputParam = makeContinuous (parameterIds::output, parameterNames::output, 1.0f);
    addParameter (outputParam);

    positiveToNegativeLink =
        std::make_unique<util::OneWayParamLink> (positiveParam, negativeParam, link1Param, false);
    inputToOutputLink = std::make_unique<util::OneWayParamLink> (inputParam, outputParam, link2Param, true);

    usableValues = {std::make_unique<util::LastGoodValue> (*positiveParam),
                    std::make_unique<util::LastGoodValue> (*negativeParam),
                    std::make_unique<util::LastGoodValue> (*inputParam),
                    std::make_unique<util::LastGoodValue> (*outputParam)};

    startUpdateCheck();
}

SkarvelAudioProcessor::~SkarvelAudioProcessor()
{
    // A host closes instances on its message thread: a pending update request is cancelled, and
    // only its thread's end is waited for.
    updateCheck.cancel();

    if (updateThread.joinable())
        updateThread.join();

    inputToOutputLink.reset();
    positiveToNegativeLink.reset();
    engine.reset();
}

const juce::String SkarvelAudioProcessor::getName() const
{
    return JucePlugin_Name;
}

void SkarvelAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine->resetFilters (sampleRate);
    preparedSampleRate = isUsableSampleRate (sampleRate) ? sampleRate : 0.0;

    const int channels = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    doubleBuffer.setSize (channels, juce::jlimit (1, maxPreparedBlockSize, maximumExpectedSamplesPerBlock));
}

void SkarvelAudioProcessor::releaseResources() {}

void SkarvelAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processDoublePrecision (buffer, util::isOn (*powerParam));
}

void SkarvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Power is read once for the whole block, however many pieces it is processed in.
    const bool powerOn = util::isOn (*powerParam);
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int capacity = doubleBuffer.getNumSamples();

    // Only a host that ignores the announced layout sends more channels than prepared for.
    if (numChannels > doubleBuffer.getNumChannels() || capacity == 0)
        return;

    for (int start = 0; start < numSamples; start += capacity)
    {
        const int length = juce::jmin (capacity, numSamples - start);

        // A view on the prepared memory; up to 32 channels it needs no allocation.
        juce::AudioBuffer<double> piece (doubleBuffer.getArrayOfWritePointers(), numChannels, length);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* source = buffer.getReadPointer (ch, start);
            double* dest = piece.getWritePointer (ch);

            for (int i = 0; i < length; ++i)
                dest[i] = (double) source[i];
        }

        processDoublePrecision (piece, powerOn);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double* source = piece.getReadPointer (ch);
            float* dest = buffer.getWritePointer (ch, start);

            for (int i = 0; i < length; ++i)
                dest[i] = (float) source[i];
        }
    }
}

void SkarvelAudioProcessor::processDoublePrecision (juce::AudioBuffer<double>& buffer, bool powerOn) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    const int available = buffer.getNumChannels();
    const double blockSampleRate = getSampleRate();

    // A host that prepares without telling the base its rate leaves that at 0.
    const double sampleRate = isUsableSampleRate (blockSampleRate) ? blockSampleRate : preparedSampleRate;

    for (int ch = totalIn; ch < juce::jmin (totalOut, available); ++ch)
        buffer.clear (ch, 0, numSamples);

    // The channels that the engine reads and writes must all exist in this block; with a layout
    // that is not accepted they may not, and the block then passes unchanged.
    const bool needsRight = totalIn > 1 || totalOut > 1;
    const int needed = needsRight ? 2 : 1;

    // Without a design for a usable rate (no prepareToPlay yet, or a rate of 0, below 0 or NaN, which
    // a raw VST 2.4 host can set) the engine would only give NaN.
    if (!powerOn || preparedSampleRate == 0.0 || totalIn < 1 || available < needed || totalIn < needed)
        return;

    auto mainBus = getBusBuffer (buffer, true, 0);

    if (mainBus.getNumChannels() < needed)
        return;

    double* left = mainBus.getWritePointer (0);
    double* right = totalIn > 1 ? mainBus.getWritePointer (1) : left;
    double* leftOut = left;
    double* rightOut = totalOut > 1 ? mainBus.getWritePointer (1) : leftOut;
    const bool mono = totalIn <= 1;
    const auto& positive = *usableValues[0];
    const auto& negative = *usableValues[1];
    const auto& input = *usableValues[2];
    const auto& output = *usableValues[3];

    for (int i = 0; i < numSamples; ++i)
    {
        const double inL = sanitiseInput (left[i]);
        const double inR = sanitiseInput (right[i]);

        engine->processStereoSample (inL, inR, leftOut + i, rightOut + i, sampleRate, (double) positive.get(),
                                     (double) negative.get(), (double) input.get(), (double) output.get(),
                                     metalParam->get(), mono);
    }
}

float SkarvelAudioProcessor::getUsableValue (const juce::AudioParameterFloat& parameter) const noexcept
{
    for (const auto& value : usableValues)
        if (&value->parameter == &parameter)
            return value->get();

    return parameter.get();
}

bool SkarvelAudioProcessor::supportsDoublePrecisionProcessing() const
{
    return true;
}

double SkarvelAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool SkarvelAudioProcessor::acceptsMidi() const
{
    return false;
}

bool SkarvelAudioProcessor::producesMidi() const
{
    return false;
}

bool SkarvelAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* SkarvelAudioProcessor::createEditor()
{
    return new SkarvelAudioProcessorEditor (*this);
}

bool SkarvelAudioProcessor::hasEditor() const
{
    return true;
}

int SkarvelAudioProcessor::getNumPrograms()
{
    return 1;
}

int SkarvelAudioProcessor::getCurrentProgram()
{
    return 0;
}

void SkarvelAudioProcessor::setCurrentProgram (int) {}

const juce::String SkarvelAudioProcessor::getProgramName (int)
{
    return {};
}

void SkarvelAudioProcessor::changeProgramName (int, const juce::String&) {}

void SkarvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    util::writeState ({powerParam, metalParam, link1Param, link2Param}, usableValues, destData);
}

void SkarvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    util::readState (data, sizeInBytes, {powerParam, metalParam, link1Param, link2Param},
                     {positiveParam, negativeParam, inputParam, outputParam});
}

bool SkarvelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void SkarvelAudioProcessor::startUpdateCheck()
{
    bool expected = false;

    if (!updateCheckStarted.compare_exchange_strong (expected, true))
        return;

    util::holdCurlForTheModulesLifetime();

    updateThread = std::thread ([this] { checkForUpdate(); });
}

void SkarvelAudioProcessor::checkForUpdate()
{
    const auto host = getUpdateHost();

    updateAvailable.store (host.isNotEmpty() &&
                           updateCheck.isNewerVersionAvailable (host, JucePlugin_VersionString));

#ifdef SKARVEL_UPDATE_HOST_VARIABLE
    util::updateCheckEnds::noteEnd();
#endif
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SkarvelAudioProcessor();
}
