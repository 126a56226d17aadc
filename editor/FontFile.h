#pragma once

#include <juce_core/juce_core.h>

namespace util
{
// Reads one face of an OpenType or TrueType font file, or of a collection of them (.ttc, .otc), as
// a stand-alone font that juce::Typeface::createSystemTypefaceFor can load: JUCE loads only the
// first face of font data, and on Linux it lists no collection file by name.
// Returns an empty block when the stream holds no such face.
juce::MemoryBlock readFontFace (juce::InputStream& file, int faceIndex);
} // namespace util
