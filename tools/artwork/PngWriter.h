#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** Writes 8-bit RGBA pixels as a non-interlaced PNG of colour type 6 with no ancillary chunks.
    Pixels are straight (not premultiplied), so that the alpha profile and the colours of
    semi-transparent pixels are stored exactly as computed. */
class PngWriter final
{
public:
    struct Pixels
    {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba; // width * height * 4, rows top to bottom

        std::uint8_t* at (int x, int y) noexcept { return rgba.data() + offset (x, y); }
        const std::uint8_t* at (int x, int y) const noexcept { return rgba.data() + offset (x, y); }

        size_t offset (int x, int y) const noexcept { return 4 * static_cast<size_t> (y * width + x); }
    };

    /** Converts a rendered image into straight RGBA. */
    static Pixels fromImage (const juce::Image& image);

    /** Encodes the pixels and replaces the file. Returns false when the file cannot be written. */
    static bool write (const Pixels& pixels, const juce::File& file);

    /** The encoded PNG in memory. */
    static juce::MemoryBlock encode (const Pixels& pixels);
};
