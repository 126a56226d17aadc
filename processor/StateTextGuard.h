#pragma once

namespace util
{
// The longest state text that is read, in bytes. The plug-in writes about 250; the bound keeps
// the time of a restore short whatever a host hands over.
constexpr int maxStateTextLength = 64 * 1024;

// The most elements open at once in a state text that is read, the state element included. The
// plug-in writes one; JUCE's XML reader takes a stack frame for each level.
constexpr int maxStateElementDepth = 32;

// Whether the text of a state block (what getXmlFromBinary reads: from offset 8, at most the
// stored length, up to a zero byte) can be handed to JUCE's XML reader. Refused are texts that are
// longer than maxStateTextLength or not UTF-8, and texts in which the reader would meet a DTD, an
// entity or character reference, or elements nested deeper than maxStateElementDepth. The plug-in
// writes none of these; the reader would crash on some of them and take minutes on others.
bool isStateTextSafeToParse (const void* data, int sizeInBytes) noexcept;
} // namespace util
