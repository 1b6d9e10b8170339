# JUCE modules built from patched copies of Debian's (Debian's files stay untouched). Each patch in cmake/patches
# mends one fault of JUCE 7.0.5:
# - juce_core: the directory listing makes a String of every entry name unchecked, and a name that is not
#   well-formed UTF-8 then overruns the String's buffer or turns into another name, which JUCE's own file chooser
#   offers and builds paths from. The patch makes the listing skip such names.
# - juce_audio_plugin_client: the LV2 wrapper declares the parameters as patch properties and reports the plug-in's
#   own changes as patch:Set, which Ardour 7 does not take (its controls stay at 0 and a Write pass records
#   nothing). The patch declares them as control input ports, as hosts expect, and keeps them as writable
#   properties (earlier releases' lanes); it plays the host's ports, a taken state until the host changes them,
#   and has the UI write the editor's changes to the host's ports inside the host's touch. It saves what each
#   property last sent beside the state (a flat earlier lane sending it again after a reopen is no change), taken
#   back only with a state the plug-in says it took as its own project's; a property lane that stops sending (Manual,
#   or gone) leaves the port's value playing.
# - juce_audio_devices: the ALSA device kills its audio thread when a read or write does not return (a suspended
#   sound server, a plugin reading a pipe nobody writes), which aborts the process. The patch leaves such a thread
#   running, never killed and nothing freed under it, and counts a device whose first block is late as open; the
#   programs say themselves when an open device delivers nothing. It also holds the thread to the device's rate (a
#   null device spun a core), delivers no block for a read that returned no frame, looks at a device (its blocking
#   open) on a thread it gives up on after two seconds, and tells which side the thread waits in. What a read
#   returns is delivered as it is: what the device reports decides, never what the samples hold.
# - juce_audio_plugin_client: the VST3 wrapper tells the host of new parameter values (restartComponent) from inside
#   the host's own state call, where Ardour 7 holds the lock its restartComponent takes and never returns (a preset
#   loaded freezes it). The patch sends every restart asked for inside a state call after the call returned.
# Called once, right after find_package(JUCE): every JUCE target (the deliverables, the test, host and benchmark
# programs) then compiles the copies.
# A module may have several patches, each for one fault, applied in the order listed.
set(VELMORA_JUCE_PATCHES
    juce_core "${CMAKE_CURRENT_LIST_DIR}/patches/juce_core-skip-non-utf8-names.patch"
    juce_audio_plugin_client "${CMAKE_CURRENT_LIST_DIR}/patches/juce_audio_plugin_client-lv2-control-ports.patch"
    juce_audio_plugin_client "${CMAKE_CURRENT_LIST_DIR}/patches/juce_audio_plugin_client-vst3-restart-after-state-call.patch"
    juce_audio_devices "${CMAKE_CURRENT_LIST_DIR}/patches/juce_audio_devices-alsa-leave-stuck-thread.patch")

# Copies a module of Debian's JUCE to `modules`, with its patches; stops the configure when one no longer applies.
function(_velmora_patch_juce_module module patches modules)
    set(original "${JUCE_MODULES_DIR}/${module}")
    set(staging "${CMAKE_BINARY_DIR}/juce_modules_staging")

    # Patched afresh at every configure, then copied over only where a file changed: an unchanged copy keeps its
    # time stamps and nothing of JUCE recompiles.
    file(REMOVE_RECURSE "${staging}")
    file(COPY "${original}" DESTINATION "${staging}")
    foreach(patch IN LISTS patches)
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
    endforeach()
    file(GLOB_RECURSE files RELATIVE "${staging}" "${staging}/${module}/*")
    foreach(file IN LISTS files)
        get_filename_component(folder "${modules}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${staging}/${file}" "${modules}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${staging}")

    # The files the patches touch, read again at the next build when they change.
    foreach(patch IN LISTS patches)
        file(STRINGS "${patch}" touched REGEX "^\\+\\+\\+ b/")
        list(TRANSFORM touched REPLACE "^\\+\\+\\+ b/([^\t\r]*).*$" "${original}/\\1")
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}" ${touched})
    endforeach()
endfunction()

# The module's compiled sources taken from the copy by the targets that list them.
function(_velmora_use_copied_sources module modules)
    set(original "${JUCE_MODULES_DIR}/${module}")
    foreach(target IN ITEMS ${module} ${module}_utils ${module}_VST3 ${module}_LV2 ${module}_Standalone
                            ${module}_AU ${module}_AUv3 ${module}_AAX ${module}_Unity ${module}_VST ${module}_ARA)
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(sources ${target} INTERFACE_SOURCES)
        if(sources)
            string(REPLACE "${original}/" "${modules}/${module}/" sources "${sources}")
            set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
        endif()
    endforeach()
endfunction()

function(velmora_use_patched_juce_modules)
    find_program(VELMORA_PATCH_PROGRAM patch REQUIRED)
    # Inside the build folder at the same place in every build folder: ccache (CCACHE_BASEDIR is the repository)
    # sees the same relative paths in every checkout and in scripts/sanitize's build, and reuses the objects.
    set(modules "${CMAKE_BINARY_DIR}/juce_modules")

    set(pairs ${VELMORA_JUCE_PATCHES})
    set(patchedModules "")
    while(pairs)
        list(POP_FRONT pairs module patch)
        list(APPEND patchedModules ${module})
        list(APPEND patchesOf_${module} "${patch}")
    endwhile()
    list(REMOVE_DUPLICATES patchedModules)
    foreach(module IN LISTS patchedModules)
        _velmora_patch_juce_module(${module} "${patchesOf_${module}}" "${modules}")
        _velmora_use_copied_sources(${module} "${modules}")
    endforeach()

    # The copies' folder ahead of Debian's in every module's include path, so <juce_core/...> names the copy in
    # every translation unit (two copies of a header would both be read: JUCE guards its headers with #pragma once).
    get_property(juceModules GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS juceModules)
        target_include_directories(${module} BEFORE INTERFACE "${modules}")
    endforeach()
endfunction()
