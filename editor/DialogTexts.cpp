/*
 * Builds the About dialog's title and body and the update prompt's texts, in Japanese or English
 * as the flag picks. The product name, version and credit fields are file-local constants that
 * both languages share, so changing one changes both dialogs. Each function returns a fresh
 * aggregate and keeps no state.
 */
#include "DialogTexts.h"

namespace
{
// The dialogs hold the plug-in's name and version as texts of their own.
const char* const productName = "Skarvel";
// Appended straight after the "Version:" label, with no space between them.
const char* const versionText = "1.0.2";

// Credits: the same people in both languages, and one copyright line for both.
const char* const soundDesigner = "Ivo Zemka";
const char* const uiDesigner = "Lena Varga";
const char* const distributors = "Nordlys Music Trading, Halden Audio";
const char* const copyrightLine = "Copyright (c) 2026 ZEMKA-AUDIO. All rights reserved.";
} // namespace

namespace util
{
AboutTexts makeAboutTexts (bool japanese)
{
    juce::StringArray lines;
    lines.add (juce::String ("Version:") + versionText);
    lines.add ({});

    if (japanese)
    {
        lines.add (juce::String (L"\u30b5\u30a6\u30f3\u30c9\u30c7\u30b6\u30a4\u30f3 : ") + soundDesigner);
        lines.add (juce::String (L"UI\u30c7\u30b6\u30a4\u30f3 : ") + uiDesigner);
        lines.add (juce::String (L"\u958b\u767a : ZEMKA-AUDIO") +
                   juce::String (L"\uff08\u30bc\u30e0\u30ab\u30fb\u30aa\u30fc\u30c7\u30a3\u30aa\uff09"));
        lines.add (juce::String (L"\u8ca9\u58f2 : ") + distributors);
    }
    else
    {
        lines.add (juce::String ("Sound design : ") + soundDesigner);
        lines.add (juce::String ("UI Design :  ") + uiDesigner);
        lines.add ("Development : ZEMKA-AUDIO");
        lines.add (juce::String ("Distribute : ") + distributors);
    }

    lines.add ({});
    lines.add (copyrightLine);

    // The Japanese title appends its suffix to the product name, while the English one prefixes
    // it.
    const auto title = japanese ? juce::String (productName) + juce::String (L"\u306b\u3064\u3044\u3066")
                                : juce::String ("About ") + productName;
    return {title, lines.joinIntoString ("\n")};
}

// Returned in the aggregate's field order: title, question, then the accept and decline labels;
// both question texts end in a space.
UpdatePromptTexts makeUpdatePromptTexts (bool japanese)
{
    if (japanese)
        return {
            juce::String (L"\u65b0\u3057\u3044\u30d0\u30fc\u30b8\u30e7\u30f3\u306e") + productName +
                juce::String (L"\u304c\u30ea\u30ea\u30fc\u30b9\u3055\u308c\u3066\u3044\u307e\u3059"),
            juce::String (L"Web\u30b5\u30a4\u30c8\u304b\u3089\u65b0\u3057\u3044\u30d0\u30fc\u30b8\u30e7\u30f3"
                          L"\u3092\u5165\u624b\u3057\u307e\u3059\u304b\uff1f "),
            juce::String (L"\u306f\u3044"), juce::String (L"\u3044\u3044\u3048")};

    return {juce::String ("New ") + productName + " is released", "Do you want to get the new version ? ",
            "Yes, open the webpage", "No, check later"};
}
} // namespace util
