# Windows (MinGW-w64) settings of the plug-in: the image libraries built from source, static runtimes,
# and the version resource and manifest that every module carries. Identity comes from the
# juce_add_plugin call, so it is set in one place for every platform.

set (SKARVEL_WINDOWS_DEPS "" CACHE PATH "Prefix of the static MinGW libpng and libjpeg (scripts/windows-deps.sh)")

foreach (lib png jpeg)
    set (path "${SKARVEL_WINDOWS_DEPS}/lib/lib${lib}.a")
    if (NOT EXISTS "${path}")
        message (FATAL_ERROR "${path} is missing: build it with scripts/windows-deps.sh")
    endif ()
    list (APPEND skarvel_image_libs "${path}")
endforeach ()
find_library (SKARVEL_ZLIB NAMES libz.a REQUIRED)

target_include_directories (Skarvel PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/include"
    "${SKARVEL_WINDOWS_DEPS}/include")
target_link_libraries (Skarvel PUBLIC ${skarvel_image_libs} "${SKARVEL_ZLIB}")
target_compile_definitions (Skarvel PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# One resource object, linked into every module, so that their resources are the same bytes.
get_target_property (SKARVEL_RC_COMPANY Skarvel JUCE_COMPANY_NAME)
get_target_property (SKARVEL_RC_PRODUCT Skarvel JUCE_PRODUCT_NAME)
get_target_property (SKARVEL_RC_DESCRIPTION Skarvel JUCE_DESCRIPTION)
get_target_property (SKARVEL_RC_VERSION Skarvel JUCE_VERSION)
string (REPLACE "." "," SKARVEL_RC_FILE_VERSION "${SKARVEL_RC_VERSION}.0")
set (SKARVEL_RC_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/Skarvel.manifest")
configure_file ("${CMAKE_CURRENT_LIST_DIR}/Skarvel.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/Skarvel.rc" @ONLY)
add_library (skarvel_windows_resource OBJECT "${CMAKE_CURRENT_BINARY_DIR}/Skarvel.rc")
set_source_files_properties ("${CMAKE_CURRENT_BINARY_DIR}/Skarvel.rc" PROPERTIES
    OBJECT_DEPENDS "${SKARVEL_RC_MANIFEST}")

# The modules import only Windows system libraries: the C, C++ and thread runtimes are linked in.
# Test programs link the same way.
add_library (skarvel_windows_static_runtime INTERFACE)
target_link_options (skarvel_windows_static_runtime INTERFACE -static -static-libgcc -static-libstdc++)

foreach (format VST3 VST)
    if (TARGET Skarvel_${format})
        target_sources (Skarvel_${format} PRIVATE $<TARGET_OBJECTS:skarvel_windows_resource>)
        target_link_libraries (Skarvel_${format} PRIVATE skarvel_windows_static_runtime)
        target_link_options (Skarvel_${format} PRIVATE -s)
    endif ()
endforeach ()

# The bundle's module file is Skarvel.vst3, but its export directory names it Skarvel.dll as a
# Windows library.
target_sources (Skarvel_VST3 PRIVATE "${CMAKE_CURRENT_LIST_DIR}/Skarvel_VST3.def")

# The VST 2.4 module is Skarvel.dll, not libSkarvel.dll.
if (TARGET Skarvel_VST)
    set_target_properties (Skarvel_VST PROPERTIES PREFIX "")
endif ()
