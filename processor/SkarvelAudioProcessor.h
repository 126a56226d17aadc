#pragma once

#include "DistortionEngine.h"
#include "LastGoodValue.h"
#include "OneWayParamLink.h"
#include "UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

// The plug-in's processor: two buses, eight parameters, two parameter links, the engine run per
// sample in double precision, the saved state and a one-shot update check.
class SkarvelAudioProcessor final : public juce::AudioProcessor
{
public:
    SkarvelAudioProcessor();
    ~SkarvelAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    bool supportsDoublePrecisionProcessing() const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The parameters, owned by the base; a switch is on at 0.5 or more.
    juce::AudioParameterBool* powerParam = nullptr;
    juce::AudioParameterBool* metalParam = nullptr;
    juce::AudioParameterBool* link1Param = nullptr;
    juce::AudioParameterBool* link2Param = nullptr;
    juce::AudioParameterFloat* positiveParam = nullptr;
    juce::AudioParameterFloat* negativeParam = nullptr;
    juce::AudioParameterFloat* inputParam = nullptr;
    juce::AudioParameterFloat* outputParam = nullptr;

    // The value of a continuous parameter as the engine, the editor and the saved state use it: a
    // value that is not finite (hosts can set NaN) counts as the last finite one.
    float getUsableValue (const juce::AudioParameterFloat& parameter) const noexcept;

private:
    void processDoublePrecision (juce::AudioBuffer<double>& buffer, bool powerOn) noexcept;

    void startUpdateCheck();
    void checkForUpdate();

    std::unique_ptr<DistortionEngine> engine;
    std::unique_ptr<util::OneWayParamLink> positiveToNegativeLink;
    std::unique_ptr<util::OneWayParamLink> inputToOutputLink;

    // Readers of positiveParam, negativeParam, inputParam and outputParam, in that order.
    std::array<std::unique_ptr<util::LastGoodValue>, 4> usableValues;

    // The rate that prepareToPlay designed the engine for when it is a positive finite number, else
    // 0: until then blocks pass unchanged. It also stands in for a block rate that is unusable.
    double preparedSampleRate = 0.0;

    // Single-precision blocks are widened into this buffer, sized by prepareToPlay, so that the
    // audio thread never allocates; longer blocks go through it in pieces.
    juce::AudioBuffer<double> doubleBuffer;

    std::atomic<bool> updateCheckStarted{false};
    std::thread updateThread;

    // The destructor cancels a pending update request through this rather than wait for it.
    util::UpdateCheck updateCheck;

public:
    // Set by the update check when the maker's endpoint reports a newer version; read by the editor.
    std::atomic<bool> updateAvailable{false};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkarvelAudioProcessor)
};
