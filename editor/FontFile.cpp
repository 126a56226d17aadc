/*
 * Extracts one face of an OpenType or TrueType file or collection into a stand-alone font in
 * memory. readFontFace first finds the face's table directory, either at the start of the stream
 * or at the offset the collection header lists for the index. It reads the table records, then
 * builds the font from the directory's 12-byte header, the records with new offsets, and each
 * table's bytes copied after them. The helpers read and write big-endian 32-bit values and build
 * four-character tags.
 */
#include "FontFile.h"

#include <vector>

namespace util
{
namespace
{
// Packs four characters into one big-endian value, with the first character in the top byte.
constexpr juce::uint32 tag (const char (&name)[5]) noexcept
{
    return ((juce::uint32) (juce::uint8) name[0] << 24) | ((juce::uint32) (juce::uint8) name[1] << 16) |
           ((juce::uint32) (juce::uint8) name[2] << 8) | (juce::uint32) (juce::uint8) name[3];
}

bool readBigEndian (juce::InputStream& in, juce::uint32& value)
{
    juce::uint8 bytes[4];

    if (in.read (bytes, 4) != 4)
        return false;

    value = ((juce::uint32) bytes[0] << 24) | ((juce::uint32) bytes[1] << 16) |
            ((juce::uint32) bytes[2] << 8) | bytes[3];
    return true;
}

void writeBigEndian (juce::uint8* destination, juce::uint32 value) noexcept
{
    destination[0] = (juce::uint8) (value >> 24);
    destination[1] = (juce::uint8) (value >> 16);
    destination[2] = (juce::uint8) (value >> 8);
    destination[3] = (juce::uint8) value;
}

// Only these three values are accepted at the start of a table directory.
bool isFontVersion (juce::uint32 version) noexcept
{
    return version == 0x00010000 || version == tag ("OTTO") || version == tag ("true");
}

struct TableRecord
{
    juce::uint32 tag, checksum, offset, length;
};
} // namespace

juce::MemoryBlock readFontFace (juce::InputStream& file, int faceIndex)
{
    const auto fileSize = file.getTotalLength();
    juce::uint32 first = 0;

    if (faceIndex < 0 || !file.setPosition (0) || !readBigEndian (file, first))
        return {};

    // The face's table directory: at the start of a single font, or where the collection says.
    juce::int64 directory = 0;

    if (first == tag ("ttcf"))
    {
        // A collection header holds its tag, a version and the face count, then one 32-bit
        // directory offset per face from byte 12; the offset of face 2 is read at byte 20.
        juce::uint32 version = 0, numFonts = 0, offset = 0;

        if (!readBigEndian (file, version) || !readBigEndian (file, numFonts) ||
            (juce::uint32) faceIndex >= numFonts || !file.setPosition (12 + 4 * (juce::int64) faceIndex) ||
            !readBigEndian (file, offset))
            return {};

        directory = offset;
    }
    else if (faceIndex != 0)
    {
        return {};
    }

    juce::uint32 version = 0, counts = 0;

    if (!file.setPosition (directory) || !readBigEndian (file, version) || !isFontVersion (version) ||
        !readBigEndian (file, counts))
        return {};

    // The four bytes after the version hold the 16-bit table count followed by the search range,
    // so the count is their top half.
    const auto numTables = (int) (counts >> 16);
    std::vector<TableRecord> tables ((size_t) numTables);

    if (!file.setPosition (directory + 12))
        return {};

    // Table offsets are positions in the whole file, so shared tables in a collection are found
    // the same way. A table that reaches past the end of the stream rejects the face.
    for (auto& table : tables)
        if (!readBigEndian (file, table.tag) || !readBigEndian (file, table.checksum) ||
            !readBigEndian (file, table.offset) || !readBigEndian (file, table.length) ||
            (juce::int64) table.offset + table.length > fileSize)
            return {};

    // The same header and directory, then each table at a four-byte boundary, with new offsets.
    const auto headerSize = (size_t) (12 + 16 * numTables);
    size_t size = headerSize;

    for (const auto& table : tables)
        size += (table.length + 3u) & ~(size_t) 3;

    // Zero-filled, so the padding after each table is made of zero bytes.
    juce::MemoryBlock face (size, true);
    auto* bytes = static_cast<juce::uint8*> (face.getData());

    if (!file.setPosition (directory) || file.read (bytes, 12) != 12)
        return {};

    auto position = headerSize;

    for (size_t i = 0; i < tables.size(); ++i)
    {
        const auto& table = tables[i];
        auto* record = bytes + 12 + 16 * i;
        writeBigEndian (record, table.tag);
        writeBigEndian (record + 4, table.checksum);
        writeBigEndian (record + 8, (juce::uint32) position);
        writeBigEndian (record + 12, table.length);

        if (!file.setPosition (table.offset) ||
            file.read (bytes + position, (int) table.length) != (int) table.length)
            return {};

        // A 5-byte table takes (5 + 3) & ~3 = 8 bytes here, which keeps the next table on a
        // four-byte boundary.
        position += (table.length + 3u) & ~(size_t) 3;
    }

    return face;
}
} // namespace util
