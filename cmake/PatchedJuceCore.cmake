# JUCE's juce_core, built from a patched copy of Debian's module (Debian's files stay untouched): JUCE 7.0.5's
# directory listing makes a String of every entry name unchecked, and a name that is not well-formed UTF-8 then
# overruns the String's buffer or turns into another name, which JUCE's own file chooser offers and builds paths
# from. The patch in cmake/patches makes the listing skip such names. Called once, right after find_package(JUCE):
# every JUCE target (the deliverables, the test, host and benchmark programs) then compiles the copy.
set(VELMORA_JUCE_CORE_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce_core-skip-non-utf8-names.patch")

function(velmora_use_patched_juce_core)
    find_program(VELMORA_PATCH_PROGRAM patch REQUIRED)
    set(original "${JUCE_MODULES_DIR}/juce_core")
    # Inside the build folder at the same place in every build folder: ccache (CCACHE_BASEDIR is the repository)
    # sees the same relative paths in every checkout and in scripts/sanitize's build, and reuses the objects.
    set(modules "${CMAKE_BINARY_DIR}/juce_modules")
    set(staging "${CMAKE_BINARY_DIR}/juce_modules_staging")

    # Patched afresh at every configure, then copied over only where a file changed: an unchanged copy keeps its
    # time stamps and nothing of JUCE recompiles.
    file(REMOVE_RECURSE "${staging}")
    file(COPY "${original}" DESTINATION "${staging}")
    execute_process(COMMAND "${VELMORA_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                            -i "${VELMORA_JUCE_CORE_PATCH}"
                    WORKING_DIRECTORY "${staging}/juce_core"
                    RESULT_VARIABLE failed
                    OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(failed)
        message(FATAL_ERROR "${VELMORA_JUCE_CORE_PATCH} no longer applies to ${original} "
                            "(a different JUCE than 7.0.5?): the build needs it.\n${output}")
    endif()
    file(GLOB_RECURSE files RELATIVE "${staging}" "${staging}/juce_core/*")
    foreach(file IN LISTS files)
        get_filename_component(folder "${modules}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${staging}/${file}" "${modules}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${staging}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${VELMORA_JUCE_CORE_PATCH}" "${original}/native/juce_linux_CommonFile.cpp")

    # juce_core's own source from the copy, and the copy's folder ahead of Debian's in every module's include
    # path, so <juce_core/...> names the copy in every translation unit (two copies of a header would both be
    # read: JUCE guards its headers with #pragma once).
    get_target_property(sources juce_core INTERFACE_SOURCES)
    string(REPLACE "${original}/" "${modules}/juce_core/" sources "${sources}")
    set_property(TARGET juce_core PROPERTY INTERFACE_SOURCES ${sources})
    get_property(juceModules GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS juceModules)
        target_include_directories(${module} BEFORE INTERFACE "${modules}")
    endforeach()
endfunction()
