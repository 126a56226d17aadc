# Mends to JUCE's own files where our entry points cannot guard a fault. JUCE's sources are never
# copied into the repository: each mended file is a copy in the build folder, written with LF line
# ends, to which our patch in juce-patches/ (every hunk commented) is applied at configure time.
# Another file is mended by one more call of skarvel_patch_juce_file and a way to compile its copy.

find_program (SKARVEL_PATCH_PROGRAM patch REQUIRED)

set (SKARVEL_JUCE_PATCHED_DIR "${CMAKE_BINARY_DIR}/juce-patched")

# Copies the file at relative_path under JUCE's modules folder to the same path under
# SKARVEL_JUCE_PATCHED_DIR and applies patch_file to it; the configure fails if a hunk does not apply
# exactly.
function (skarvel_patch_juce_file relative_path patch_file)
    set (original "${JUCE_MODULES_DIR}/${relative_path}")
    set (patched "${SKARVEL_JUCE_PATCHED_DIR}/${relative_path}")
    set (work "${CMAKE_BINARY_DIR}/CMakeFiles/juce-patches/${relative_path}")

    file (READ "${original}" content)
    string (REPLACE "\r\n" "\n" content "${content}")
    file (WRITE "${work}.orig" "${content}")

    execute_process (
        COMMAND "${SKARVEL_PATCH_PROGRAM}" --batch --forward --fuzz=0 --reject-file=- --output "${work}"
                "${work}.orig" "${patch_file}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "${patch_file} does not apply to ${original}:\n${output}")
    endif ()

    # Rewritten only when it changes, so that a new configure does not rebuild it.
    get_filename_component (patched_dir "${patched}" DIRECTORY)
    file (MAKE_DIRECTORY "${patched_dir}")
    file (COPY_FILE "${work}" "${patched}" ONLY_IF_DIFFERENT)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch_file}")
endfunction ()

# Copies JUCE's unity source at relative_path into SKARVEL_JUCE_PATCHED_DIR, beside the mended file
# it includes, and puts the copy in its place in the module target's sources; the configure fails if
# the module does not compile that source, since the mend would then be silently unused.
function (skarvel_use_unity_copy module_target relative_path)
    set (original "${JUCE_MODULES_DIR}/${relative_path}")
    set (copy "${SKARVEL_JUCE_PATCHED_DIR}/${relative_path}")
    file (COPY_FILE "${original}" "${copy}" ONLY_IF_DIFFERENT)

    get_target_property (sources ${module_target} INTERFACE_SOURCES)
    list (FIND sources "${original}" index)

    if (index EQUAL -1)
        message (FATAL_ERROR "${module_target} does not compile ${relative_path}: the mend is not in use")
    endif ()

    list (REMOVE_AT sources ${index})
    list (INSERT sources ${index} "${copy}")
    set_property (TARGET ${module_target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction ()

# Mends one of JUCE's plug-in clients: its wrapper, juce_audio_plugin_client/FOLDER/WRAPPER, is patched
# with juce-patches/WRAPPER.patch, and the client's unity source is copied beside the mended wrapper,
# whose include it then finds, and replaces JUCE's in the client's sources; the wrapper's own includes
# relative to JUCE's folder (../utility/...) find it through an include path on that one source.
function (skarvel_mend_plugin_client module_target folder wrapper unity)
    skarvel_patch_juce_file (juce_audio_plugin_client/${folder}/${wrapper}
                             "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce-patches/${wrapper}.patch")

    skarvel_use_unity_copy (${module_target} juce_audio_plugin_client/${unity})
    set_source_files_properties ("${SKARVEL_JUCE_PATCHED_DIR}/juce_audio_plugin_client/${unity}" PROPERTIES
        INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_audio_plugin_client/${folder}")
endfunction ()

# JUCE's VST3 client reads a saved state's size fields and its private data without bounds, sizes its
# buffers for the announced block size only, and takes impossible blocks, indexes, values and texts.
skarvel_mend_plugin_client (juce_audio_plugin_client_VST3 VST3 juce_VST3_Wrapper.cpp
                            juce_audio_plugin_client_VST3.cpp)

# JUCE's VST 2.4 client processes after the host suspended it, and blocks longer than announced or of
# negative length, into freed or too small buffers; it writes through null host pointers, and hands
# host text that is not UTF-8 and values that are not finite to the parameters.
skarvel_mend_plugin_client (juce_audio_plugin_client_VST VST juce_VST_Wrapper.cpp
                            juce_audio_plugin_client_VST2.cpp)
