#pragma once

#include <juce_core/juce_core.h>

namespace util
{
// The user's display language as a language tag such as "ja-JP", or empty when none is set.
// On Linux JUCE reports the locale's English language name ("Japanese-Japan"), so the tag is
// taken from the POSIX locale variables there instead.
juce::String getDisplayLanguage();
} // namespace util
