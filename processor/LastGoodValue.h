#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace util
{
// Reads a continuous parameter for the engine, the editor and the saved state. JUCE stores whatever
// a host sets, NaN included; a value that is not finite reads as the last finite value that the
// parameter was set to (its default until then). Lock-free: safe on the audio thread.
class LastGoodValue final : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers with the parameter, which must outlive this object.
    explicit LastGoodValue (juce::AudioParameterFloat& parameterToRead);
    ~LastGoodValue() override;

    float get() const noexcept;

    juce::AudioParameterFloat& parameter;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    std::atomic<float> lastGood;

    JUCE_DECLARE_NON_COPYABLE (LastGoodValue)
};
} // namespace util
