/*
 * Copies a window's client area through GDI into a 32-bit top-down DIB section, converts it to an
 * opaque JUCE RGB image, and writes images to PNG while counting their distinct colours. Once a
 * window has a nonzero size, captureWindow takes a window DC, a memory DC and a bitmap, copies the
 * pixels, then restores and releases all of them in reverse order whether or not the copy worked.
 */
#include "WindowCapture.h"

#include <windows.h>

#include <set>

juce::Image captureWindow (void* windowHandle)
{
    const auto window = static_cast<HWND> (windowHandle);
    RECT client{};
    ::GetClientRect (window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;

    // A minimised or empty client area gives a zero or negative size; returning here, before any
    // GDI object is made, leaves nothing to release.
    if (width <= 0 || height <= 0)
        return {};

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    const auto windowDc = ::GetDC (window);
    const auto memoryDc = ::CreateCompatibleDC (windowDc);
    void* bits = nullptr;
    const auto bitmap = ::CreateDIBSection (windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // With the DIB selected into the memory DC, BitBlt writes straight into the bits buffer; the
    // previous object is kept so it can be selected back before the bitmap is deleted.
    const auto previous = ::SelectObject (memoryDc, bitmap);
    const bool copied = ::BitBlt (memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != FALSE;
    ::GdiFlush();

    juce::Image image (juce::Image::RGB, width, height, false);

    if (copied)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const auto* source = static_cast<const juce::uint32*> (bits);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Each pixel sits in memory as blue, green, red, unused, so read as a
                // little-endian 32-bit word it is 0xXXRRGGBB. For example, bytes 10 20 30 99 read
                // as 0x99302010, mask to 0x302010 and become the opaque 0xff302010.
                const auto bgrx = source[y * width + x] & 0xffffffu;
                pixels.setPixelColour (x, y, juce::Colour (0xff000000u | bgrx));
            }
    }

    ::SelectObject (memoryDc, previous);
    ::DeleteObject (bitmap);
    ::DeleteDC (memoryDc);
    ::ReleaseDC (window, windowDc);

    return copied ? image : juce::Image();
}

int savePng (const juce::Image& image, const std::string& windowsPath)
{
    if (!image.isValid())
        return 0;

    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());

    juce::File file (juce::String (windowsPath.c_str()));
    // FileOutputStream writes after any existing content, so the old file is deleted first to make
    // the PNG start at byte zero.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, stream))
        return 0;

    return static_cast<int> (colours.size());
}
