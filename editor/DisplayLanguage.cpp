/*
 * Finds the display language tag. On Linux and BSD the first of LC_ALL, LC_MESSAGES and LANG that
 * is set and non-empty decides alone: its codeset and modifier are cut off and its underscores
 * become hyphens. Other platforms ask JUCE.
 */
#include "DisplayLanguage.h"

#include <cstdlib>

namespace util
{
juce::String getDisplayLanguage()
{
#if JUCE_LINUX || JUCE_BSD
    // The variables that decide the language of messages, by POSIX precedence.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const auto* value = std::getenv (name);

        if (value == nullptr || *value == 0)
            continue;

        // "ja_JP.UTF-8@variant" -> "ja-JP"
        const auto locale = juce::String::fromUTF8 (value)
                                .upToFirstOccurrenceOf (".", false, false)
                                .upToFirstOccurrenceOf ("@", false, false);

        // C and POSIX name no language, so they give an empty tag and end the search; a later
        // variable is not consulted.
        if (locale == "C" || locale == "POSIX")
            return {};

        return locale.replaceCharacter ('_', '-');
    }

    return {};
#else
    return juce::SystemStats::getDisplayLanguage();
#endif
}
} // namespace util
