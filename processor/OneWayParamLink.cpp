#include "OneWayParamLink.h"

#include "ParameterAccess.h"

#include <cmath>

namespace util
{
OneWayParamLink::OneWayParamLink (juce::RangedAudioParameter* sourceToUse,
                                  juce::RangedAudioParameter* destinationToUse,
                                  juce::AudioParameterBool* enableParamToUse, bool shouldInvert)
    : source (sourceToUse)
    , destination (destinationToUse)
    , enableParam (enableParamToUse)
    , invert (shouldInvert)
{
    if (source != nullptr)
        source->addListener (this);
}

OneWayParamLink::~OneWayParamLink()
{
    // Once removed, no callback is under way: the source calls its listeners under the same lock.
    if (source != nullptr)
        source->removeListener (this);

    if (destination != nullptr && destinationGestureBegun.exchange (false))
        destination->endChangeGesture();
}

bool OneWayParamLink::isEnabled() const noexcept
{
    return enableParam == nullptr || isOn (*enableParam);
}

void OneWayParamLink::parameterValueChanged (int, float)
{
    if (destination == nullptr || !isEnabled())
        return;

    // A copy already under way (on this thread, through the destination's own listeners, or on
    // another thread) wins; this change is dropped.
    if (isUpdating.exchange (1) == 1)
        return;

    const float s = source->convertFrom0to1 (source->getValue());
    const float target = invert ? 1.0f - s : s;
    const float current = destination->convertFrom0to1 (destination->getValue());

    // A NaN that a host set is never passed on, and a destination holding one takes the next value.
    if (std::isfinite (target) && !(std::abs (current - target) <= tolerance))
        destination->setValueNotifyingHost (destination->convertTo0to1 (target));

    isUpdating.exchange (0);
}

void OneWayParamLink::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (destination == nullptr)
        return;

    // The switch decides only whether a gesture begins; the end follows the begin even when the
    // switch was turned off meanwhile, and a gesture begun while it was off is not ended.
    if (gestureIsStarting)
    {
        if (isEnabled() && !destinationGestureBegun.exchange (true))
            destination->beginChangeGesture();
    }
    else if (destinationGestureBegun.exchange (false))
    {
        destination->endChangeGesture();
    }
}
} // namespace util
