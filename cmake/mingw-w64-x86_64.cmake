# Cross-compiles for Windows x64 with Debian's MinGW-w64 (POSIX threads variant, which std::thread needs).
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR AMD64)

set (triple x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${triple}-gcc-posix)
set (CMAKE_CXX_COMPILER ${triple}-g++-posix)
set (CMAKE_RC_COMPILER ${triple}-windres)
set (CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set (CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and the folders in CMAKE_PREFIX_PATH (the static
# libraries built from source); JUCE's CMake package is the host's, which the cross build uses as it is.
set (CMAKE_FIND_ROOT_PATH /usr/${triple})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

if (NOT JUCE_DIR)
    file (GLOB juce_dirs /usr/lib/*/cmake/JUCE-*)
    if (juce_dirs)
        list (GET juce_dirs 0 juce_dir)
        set (JUCE_DIR ${juce_dir})
    endif ()
endif ()

# Run cross-built test programs under wine.
find_program (SKARVEL_WINE wine)
if (SKARVEL_WINE)
    set (CMAKE_CROSSCOMPILING_EMULATOR ${SKARVEL_WINE})
endif ()
