// libjpeg's Windows configuration leaves out its own boolean type once windows.h has declared one, but
// JUCE's JPEG loader includes the library into a namespace and names the type there.
typedef ::boolean boolean;
#include_next <jpeglib.h>
