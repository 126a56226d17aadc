/*
 * Encodes straight RGBA pixels as a PNG, in memory or to a file. fromImage copies a rendered image
 * into Pixels. encode writes the signature and an IHDR chunk, filters every row, compresses all
 * filtered rows into one IDAT chunk, and ends with IEND. write only stores what encode returns.
 * Every chunk passes through writeChunk, which frames it with a big-endian length and a CRC.
 */
#include "PngWriter.h"

#include <array>
#include <cstdlib>

namespace
{
std::uint32_t crc32 (const std::uint8_t* data, size_t size, std::uint32_t crc = 0)
{
    // The 256-entry lookup table is built once, on the first call, and reused after that; each
    // entry is the result of eight shift-and-xor steps on one byte value.
    static const auto table = []
    {
        std::array<std::uint32_t, 256> t{};

        for (std::uint32_t n = 0; n < 256; ++n)
        {
            auto c = n;

            for (int k = 0; k < 8; ++k)
                c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

            t[n] = c;
        }

        return t;
    }();

    // Inverting on entry and on exit lets a returned value be passed back in as crc to continue
    // over more data, while the default of 0 starts a fresh checksum.
    crc = ~crc;

    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xffu] ^ (crc >> 8);

    return ~crc;
}

void writeBigEndian (juce::MemoryOutputStream& out, std::uint32_t value)
{
    const std::uint8_t bytes[] = {static_cast<std::uint8_t> (value >> 24),
                                  static_cast<std::uint8_t> (value >> 16),
                                  static_cast<std::uint8_t> (value >> 8), static_cast<std::uint8_t> (value)};
    out.write (bytes, 4);
}

void writeChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
{
    writeBigEndian (out, static_cast<std::uint32_t> (size));

    // The CRC covers the four type bytes plus the body but not the length, so both are gathered
    // into one block first. An empty chunk such as IEND gets a CRC over its type alone.
    juce::MemoryBlock body (type, 4);
    body.append (data, size);
    out.write (body.getData(), body.getSize());

    writeBigEndian (out, crc32 (static_cast<const std::uint8_t*> (body.getData()), body.getSize()));
}

int paeth (int a, int b, int c) noexcept
{
    const auto p = a + b - c;
    const auto pa = std::abs (p - a);
    const auto pb = std::abs (p - b);
    const auto pc = std::abs (p - c);

    // Ties go to a, then to b. For example, a=10, b=20, c=15 gives p=15 and distances 5, 5, 0, so
    // c is returned.
    if (pa <= pb && pa <= pc)
        return a;

    return pb <= pc ? b : c;
}

// Filters one row with each of the five PNG filters and keeps the one with the smallest sum of
// absolute residuals, the usual heuristic for good compression.
void filterRow (const std::uint8_t* row, const std::uint8_t* previous, size_t length,
                std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> best;
    long bestCost = -1;
    std::vector<std::uint8_t> candidate (length + 1);

    for (std::uint8_t filter = 0; filter < 5; ++filter)
    {
        candidate[0] = filter;
        long cost = 0;

        for (size_t i = 0; i < length; ++i)
        {
            // Neighbours sit four bytes back, which is one RGBA pixel. Outside the image they
            // count as zero, so on the first row filter 2 gives the same residuals as filter 0.
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = previous != nullptr ? previous[i] : 0;
            const int c = (i >= 4 && previous != nullptr) ? previous[i - 4] : 0;
            int predictor = 0;

            switch (filter)
            {
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    predictor = (a + b) / 2;
                    break;
                case 4:
                    predictor = paeth (a, b, c);
                    break;
                default:
                    break;
            }

            const auto residual = static_cast<std::uint8_t> (row[i] - predictor);
            candidate[i + 1] = residual;
            // Residuals are weighed as signed bytes, so 255 costs 1, the same as 1 does, since
            // both are one step from zero.
            cost += residual < 128 ? residual : 256 - residual;
        }

        // The comparison is strict, so on equal cost the lower filter number is kept.
        if (bestCost < 0 || cost < bestCost)
        {
            bestCost = cost;
            best = candidate;
        }
    }

    out.insert (out.end(), best.begin(), best.end());
}
} // namespace

PngWriter::Pixels PngWriter::fromImage (const juce::Image& image)
{
    Pixels pixels;
    pixels.width = image.getWidth();
    pixels.height = image.getHeight();
    // Four bytes per pixel, laid out in the row order that at() and offset() compute.
    pixels.rgba.resize (static_cast<size_t> (pixels.width * pixels.height * 4));

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto colour = data.getPixelColour (x, y); // unpremultiplied
            auto* p = pixels.at (x, y);
            p[0] = colour.getRed();
            p[1] = colour.getGreen();
            p[2] = colour.getBlue();
            p[3] = colour.getAlpha();
        }
    }

    return pixels;
}

juce::MemoryBlock PngWriter::encode (const Pixels& pixels)
{
    juce::MemoryOutputStream out;
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    writeBigEndian (header, static_cast<std::uint32_t> (pixels.width));
    writeBigEndian (header, static_cast<std::uint32_t> (pixels.height));
    const std::uint8_t format[] = {8, 6, 0, 0, 0}; // 8 bits, RGBA, deflate, adaptive filter, no interlace
    header.write (format, sizeof (format));
    writeChunk (out, "IHDR", header.getData(), header.getDataSize());

    // Each filtered row carries one filter-type byte in front of its data, hence rowLength + 1
    // bytes per row in the reservation.
    const auto rowLength = static_cast<size_t> (pixels.width) * 4;
    std::vector<std::uint8_t> filtered;
    filtered.reserve ((rowLength + 1) * static_cast<size_t> (pixels.height));

    for (int y = 0; y < pixels.height; ++y)
        filterRow (pixels.at (0, y), y > 0 ? pixels.at (0, y - 1) : nullptr, rowLength, filtered);

    // The compressor lives in its own block so that its destructor flushes the stream before
    // compressed is read for the IDAT chunk.
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zlib (compressed, 9); // zlib stream, as PNG wants
        zlib.write (filtered.data(), filtered.size());
    }
    writeChunk (out, "IDAT", compressed.getData(), compressed.getDataSize());
    writeChunk (out, "IEND", nullptr, 0);

    return out.getMemoryBlock();
}

bool PngWriter::write (const Pixels& pixels, const juce::File& file)
{
    const auto data = encode (pixels);
    // The result of replaceWithData is passed straight back, so false means the file was not
    // replaced.
    return file.replaceWithData (data.getData(), data.getSize());
}
