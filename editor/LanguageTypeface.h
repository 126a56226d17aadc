#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace util
{
// The typeface family that a display language asks for: "Microsoft YaHei UI" for a tag that starts
// with "zh", "Meiryo UI" for one that starts with "ja" (case-sensitive), otherwise none.
juce::String getLanguageTypefaceName (const juce::String& language);

// Sets the default sans-serif typeface of JUCE's default look-and-feel, and so of every text of the
// module, for the display language: the family named above where it is installed; where it is not,
// an installed typeface that covers the language (Japanese, or Simplified Chinese for "zh"); where
// none does, or for any other language, it leaves the typeface as it is. A name that JUCE cannot
// resolve would leave every text without glyphs, so none is ever set.
void applyLanguageTypeface (const juce::String& language);
} // namespace util
