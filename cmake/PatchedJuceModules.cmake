# JUCE modules built from patched copies of Debian's (Debian's files stay untouched), where a fault lies in JUCE's
# own code that no setting or wrapper reaches. Each patch in cmake/patches names the module it patches:
# - juce_core: JUCE 7.0.5's directory listing makes a String of every entry name unchecked, and a name that is not
#   well-formed UTF-8 then overruns the String's buffer or turns into another name, which JUCE's own file chooser
#   offers and builds paths from. The patch makes the listing skip such names.
# - juce_audio_devices: JUCE 7.0.5's ALSA device kills its audio thread when a read or write does not return
#   (a suspended sound server, a plugin reading a pipe nobody writes), which aborts the process. The patch leaves
#   such a thread running, never killed and nothing freed under it, and counts a device whose first block is late
#   as open; the programs say themselves when an open device delivers nothing.
# Called once, right after find_package(JUCE): every JUCE target (the deliverables, the test, host and benchmark
# programs) then compiles the copies.
set(VELMORA_JUCE_PATCHES
    # module              patch                                                  file it changes
    juce_core             juce_core-skip-non-utf8-names.patch                    native/juce_linux_CommonFile.cpp
    juce_audio_devices    juce_audio_devices-alsa-leave-stuck-thread.patch       native/juce_linux_ALSA.cpp)
set(VELMORA_JUCE_PATCH_DIR "${CMAKE_CURRENT_LIST_DIR}/patches")

function(velmora_use_patched_juce_modules)
    find_program(VELMORA_PATCH_PROGRAM patch REQUIRED)
    # Inside the build folder at the same place in every build folder: ccache (CCACHE_BASEDIR is the repository)
    # sees the same relative paths in every checkout and in scripts/sanitize's build, and reuses the objects.
    set(modules "${CMAKE_BINARY_DIR}/juce_modules")
    set(staging "${CMAKE_BINARY_DIR}/juce_modules_staging")
    set(patches ${VELMORA_JUCE_PATCHES})

    while(patches)
        list(POP_FRONT patches module patchName changedFile)
        set(original "${JUCE_MODULES_DIR}/${module}")
        set(patch "${VELMORA_JUCE_PATCH_DIR}/${patchName}")

        # Patched afresh at every configure, then copied over only where a file changed: an unchanged copy keeps
        # its time stamps and nothing of JUCE recompiles.
        file(REMOVE_RECURSE "${staging}")
        file(COPY "${original}" DESTINATION "${staging}")
        execute_process(COMMAND "${VELMORA_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                                -i "${patch}"
                        WORKING_DIRECTORY "${staging}/${module}"
                        RESULT_VARIABLE failed
                        OUTPUT_VARIABLE output
                        ERROR_VARIABLE output)
        if(failed)
            message(FATAL_ERROR "${patch} no longer applies to ${original} "
                                "(a different JUCE than 7.0.5?): the build needs it.\n${output}")
        endif()
        file(GLOB_RECURSE files RELATIVE "${staging}" "${staging}/${module}/*")
        foreach(file IN LISTS files)
            get_filename_component(folder "${modules}/${file}" DIRECTORY)
            file(MAKE_DIRECTORY "${folder}")
            file(COPY_FILE "${staging}/${file}" "${modules}/${file}" ONLY_IF_DIFFERENT)
        endforeach()
        file(REMOVE_RECURSE "${staging}")
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     "${patch}" "${original}/${changedFile}")

        # The module's own source from the copy.
        get_target_property(sources ${module} INTERFACE_SOURCES)
        string(REPLACE "${original}/" "${modules}/${module}/" sources "${sources}")
        set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${sources})
    endwhile()

    # The copies' folder ahead of Debian's in every module's include path, so <juce_core/...> names the copy in
    # every translation unit (two copies of a header would both be read: JUCE guards its headers with #pragma once).
    get_property(juceModules GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS juceModules)
        target_include_directories(${module} BEFORE INTERFACE "${modules}")
    endforeach()
endfunction()
