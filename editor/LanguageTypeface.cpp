/*
 * Chooses the default sans-serif typeface for a Chinese or Japanese display language.
 * applyLanguageTypeface maps the tag to a family with getLanguageTypefaceName and sets that family
 * when JUCE lists it. Otherwise the platform's applyCoveringTypeface looks for another installed
 * face that covers the script. On Linux and BSD fontconfig is asked for the named family and then
 * for sans-serif, and a face JUCE does not list is read from its file with readFontFace. On
 * Windows GDI lists the families of the script's character set, which are tried in ranked order;
 * other platforms change nothing.
 */
#include "LanguageTypeface.h"

#include "FontFile.h"

#if JUCE_LINUX || JUCE_BSD
#include <fontconfig/fontconfig.h>
#elif JUCE_WINDOWS
#include <windows.h>
#endif

#include <optional>

namespace util
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
// Where fontconfig found a face: the family name it reports, the file, and the face's index within
// that file, which is passed on to readFontFace.
struct FaceLocation
{
    juce::String family;
    juce::File file;
    int index = 0;
};

// Gives the object's first value, or an empty string when the pattern lacks it.
juce::String getString (FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    return FcPatternGetString (pattern, object, 0, &value) == FcResultMatch
               ? juce::String::fromUTF8 (reinterpret_cast<const char*> (value))
               : juce::String();
}

// The best outline face that fontconfig offers for the family (a generic name such as "sans-serif"
// too) which covers the language. Its own configuration is loaded for each question, so that
// FONTCONFIG_FILE and fonts installed since are honoured.
std::optional<FaceLocation> findFace (const juce::String& family, const char* language, bool exactFamily)
{
    auto* config = FcInitLoadConfigAndFonts();

    if (config == nullptr)
        return {};

    auto* pattern = FcPatternCreate();
    auto* languages = FcLangSetCreate();
    FcLangSetAdd (languages, reinterpret_cast<const FcChar8*> (language));
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
    FcPatternAddLangSet (pattern, FC_LANG, languages);
    FcPatternAddBool (pattern, FC_OUTLINE, FcTrue);
    // The configuration's rules and then the defaults fill in the pattern, as fontconfig expects
    // before a sort.
    FcConfigSubstitute (config, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    std::optional<FaceLocation> found;
    FcResult result = FcResultNoMatch;

    // The untrimmed sorted list holds fonts in order of closeness, including ones that miss the
    // pattern. Each is therefore checked below, and the first that passes wins.
    if (auto* fonts = FcFontSort (config, pattern, FcFalse, nullptr, &result))
    {
        for (int i = 0; i < fonts->nfont && !found; ++i)
        {
            auto* font = fonts->fonts[i];
            FcLangSet* covered = nullptr;
            FcBool outline = FcFalse;
            int index = 0;
            const auto name = getString (font, FC_FAMILY);
            const auto file = getString (font, FC_FILE);

            // Skips a face whose language set does not fully cover the language, that is not an
            // outline font, that lacks an index or file, or, with exactFamily, whose family
            // differs from the one asked for.
            if (FcPatternGetLangSet (font, FC_LANG, 0, &covered) != FcResultMatch ||
                FcLangSetHasLang (covered, reinterpret_cast<const FcChar8*> (language)) != FcLangEqual ||
                FcPatternGetBool (font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline ||
                FcPatternGetInteger (font, FC_INDEX, 0, &index) != FcResultMatch || file.isEmpty() ||
                (exactFamily && name != family))
                continue;

            found = FaceLocation{name, juce::File (file), index};
        }

        FcFontSetDestroy (fonts);
    }

    FcLangSetDestroy (languages);
    FcPatternDestroy (pattern);
    FcConfigDestroy (config);
    return found;
}

void applyCoveringTypeface (juce::LookAndFeel& lookAndFeel, const juce::String& name, bool japanese)
{
    const auto* script = japanese ? "ja" : "zh-cn";
    auto face = findFace (name, script, true);

    // Falls back to the best sans-serif face of any family that covers the script.
    if (!face)
        face = findFace ("sans-serif", script, false);

    if (!face)
        return;

    // JUCE lists only .ttf, .otf, .pfb and .pcf files by name; a face in a collection, or outside
    // the folders of fonts.conf, is loaded from its data.
    if (juce::Font::findAllTypefaceNames().contains (face->family))
    {
        lookAndFeel.setDefaultSansSerifTypefaceName (face->family);
        return;
    }

    // Stops when the look-and-feel already resolves the default font to this family.
    if (lookAndFeel.getTypefaceForFont (juce::Font())->getName() == face->family)
        return;

    juce::FileInputStream in (face->file);

    if (!in.openedOk())
        return;

    const auto data = readFontFace (in, face->index);

    if (data.isEmpty())
        return;

    // Set only when the loaded data names itself as the expected family, so a misread face is not
    // installed.
    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

    if (typeface != nullptr && typeface->getName() == face->family)
        lookAndFeel.setDefaultSansSerifTypeface (typeface);
}
#elif JUCE_WINDOWS
// Enumeration callback: adds each non-raster family, once, to the StringArray passed through
// LPARAM. Returning 1 keeps the enumeration going.
int CALLBACK addFamily (const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM families)
{
    // Vertical-writing variants start with '@'.
    if ((type & RASTER_FONTTYPE) == 0 && font->lfFaceName[0] != L'@')
        reinterpret_cast<juce::StringArray*> (families)->addIfNotAlreadyThere (
            juce::String (font->lfFaceName));

    return 1;
}

// The families that hold the characters of a character set.
juce::StringArray findFamilies (BYTE charset)
{
    juce::StringArray families;
    // With an empty face name, GDI enumerates every family that has the given character set.
    LOGFONTW font{};
    font.lfCharSet = charset;

    if (auto dc = ::CreateCompatibleDC (nullptr))
    {
        ::EnumFontFamiliesExW (dc, &font, addFamily, reinterpret_cast<LPARAM> (&families), 0);
        ::DeleteDC (dc);
    }

    return families;
}

void applyCoveringTypeface (juce::LookAndFeel& lookAndFeel, const juce::String&, bool japanese)
{
    const auto covering = findFamilies (japanese ? SHIFTJIS_CHARSET : GB2312_CHARSET);
    const auto installed = juce::Font::findAllTypefaceNames();
    const juce::StringArray preferred =
        japanese ? juce::StringArray ("Yu Gothic UI", "Meiryo", "Yu Gothic", "MS UI Gothic", "MS PGothic")
                 : juce::StringArray ("Microsoft YaHei", "DengXian", "SimHei");
    // The ranking starts with the preferred families that cover the script, in the listed order.
    juce::StringArray candidates;

    for (const auto& family : preferred)
        if (covering.contains (family))
            candidates.add (family);

    // Then any sans-serif face, then any other.
    for (const auto& family : covering)
        if (family.containsIgnoreCase ("Sans") || family.containsIgnoreCase ("Gothic") ||
            family.containsIgnoreCase ("Hei"))
            candidates.addIfNotAlreadyThere (family);

    // Adds the remaining covering families, skipping those already listed.
    candidates.mergeArray (covering);

    // The first candidate that JUCE also lists wins; when none does, the typeface is left as it
    // is.
    for (const auto& family : candidates)
    {
        if (installed.contains (family))
        {
            lookAndFeel.setDefaultSansSerifTypefaceName (family);
            return;
        }
    }
}
#else
void applyCoveringTypeface (juce::LookAndFeel&, const juce::String&, bool) {}
#endif
} // namespace

juce::String getLanguageTypefaceName (const juce::String& language)
{
    if (language.startsWith ("zh"))
        return "Microsoft YaHei UI";

    if (language.startsWith ("ja"))
        return "Meiryo UI";

    return {};
}

void applyLanguageTypeface (const juce::String& language)
{
    const auto name = getLanguageTypefaceName (language);

    if (name.isEmpty())
        return;

    // The desktop's default look-and-feel, used by every component that has none of its own.
    auto& lookAndFeel = juce::Desktop::getInstance().getDefaultLookAndFeel();

    // The name is non-empty only for "zh" or "ja" tags, so !startsWith ("zh") here means Japanese.
    if (juce::Font::findAllTypefaceNames().contains (name))
        lookAndFeel.setDefaultSansSerifTypefaceName (name);
    else
        applyCoveringTypeface (lookAndFeel, name, !language.startsWith ("zh"));
}
} // namespace util
