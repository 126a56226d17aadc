# The Linux modules export their format's entry points and nothing else. Hidden visibility does not
# reach the template instantiations of the standard library (its namespace is marked visible) nor
# the VST3 SDK code compiled into the format targets, so a version script makes all else local.
foreach (format VST3 VST)
    if (TARGET Skarvel_${format})
        set (map "${CMAKE_CURRENT_LIST_DIR}/Skarvel_${format}.map")
        target_link_options (Skarvel_${format} PRIVATE "LINKER:--version-script=${map}")
        set_property (TARGET Skarvel_${format} APPEND PROPERTY LINK_DEPENDS "${map}")
    endif ()
endforeach ()
