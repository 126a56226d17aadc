#pragma once

#include <string>

// Copies the client area of a window, children included, from its window surface and saves it as a
// PNG file. Returns the number of distinct colours in the picture, or 0 when nothing was captured.
int saveWindowAsPng (void* windowHandle, const std::string& windowsPath);
