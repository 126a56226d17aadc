#pragma once

#include <juce_core/juce_core.h>

namespace util
{
// The About box: the plug-in's name, version and credits.
struct AboutTexts
{
    juce::String title, body;
};

// The update prompt: its title, its question and its two buttons' labels.
struct UpdatePromptTexts
{
    juce::String title, message, yesButton, noButton;
};

// The texts in Japanese, or in English when japanese is false.
AboutTexts makeAboutTexts (bool japanese);
UpdatePromptTexts makeUpdatePromptTexts (bool japanese);

// The About box's only button, the same in both languages.
inline constexpr const char* aboutButtonText = "  OK  ";
} // namespace util
