#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace util
{
// Makes a destination parameter follow a source parameter (or 1 minus it) while an enable switch
// is on, and repeats the source's change gestures on the destination. One way only: moving the
// destination never moves the source. A gesture the link begins on the destination is ended exactly
// once, wherever the switch stands by then, and the link never ends one that it did not begin.
struct OneWayParamLink final : juce::AudioProcessorParameter::Listener
{
    // Registers with the source. A null destination makes the link inert; a null switch means
    // always on.
    OneWayParamLink (juce::RangedAudioParameter* source, juce::RangedAudioParameter* destination,
                     juce::AudioParameterBool* enableParam, bool invert);
    // Unregisters, and ends a destination gesture that the link began and the source never ended.
    ~OneWayParamLink() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::RangedAudioParameter* const source;
    juce::RangedAudioParameter* const destination;
    juce::AudioParameterBool* const enableParam;
    const bool invert;

    // Differences up to this size are not copied.
    const float tolerance = 1.0e-6f;

    // 1 while a copy is under way on any thread; changes arriving meanwhile are dropped.
    std::atomic<int> isUpdating{0};

private:
    bool isEnabled() const noexcept;

    // Set from the begin the link passes on to the destination until the end it passes on. The
    // source calls its listeners under its own lock, so a begin and an end never overlap.
    std::atomic<bool> destinationGestureBegun{false};

    JUCE_DECLARE_NON_COPYABLE (OneWayParamLink)
};
} // namespace util
