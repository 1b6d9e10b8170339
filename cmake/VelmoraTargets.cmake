# Settings shared by both deliverables' JUCE targets.
set(VELMORA_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Compile options for this repository's own code only (the deliverables' sources, the tests), e.g. a sanitizer;
# JUCE's modules and the embedded files keep the build type's plain options. scripts/sanitize asan sets it on a
# Release configuration, so those JUCE objects are the very ones scripts/test compiled (ccache hits).
set(VELMORA_OWN_CODE_OPTIONS "" CACHE STRING "Compile options for the repository's own sources and tests only")
separate_arguments(VELMORA_OWN_CODE_OPTION_LIST UNIX_COMMAND "${VELMORA_OWN_CODE_OPTIONS}")

# Source files of a deliverable are found by folder (its top and each layer folder in it), so new concern
# files need no list edits.
function(velmora_add_sources target folder)
    file(GLOB sources CONFIGURE_DEPENDS
        "${folder}/*.cpp"
        "${folder}/*/*.cpp")
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PUBLIC "${folder}")
    if(VELMORA_OWN_CODE_OPTION_LIST)
        set_property(SOURCE ${sources} APPEND PROPERTY COMPILE_OPTIONS ${VELMORA_OWN_CODE_OPTION_LIST})
    endif()
endfunction()

# Tests and benchmarks link exactly the code that ships: the shared-code library of a deliverable,
# compiled with its definitions and include paths (linking the JUCE modules again would build a second copy).
function(velmora_use_shared_code target shared)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${shared},COMPILE_DEFINITIONS>)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${shared},INCLUDE_DIRECTORIES>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${shared},COMPILE_OPTIONS> ${VELMORA_OWN_CODE_OPTION_LIST})
    target_link_libraries(${target} PRIVATE ${shared} PkgConfig::VELMORA_CODECS)
endfunction()

# The editors' code shared by both deliverables: each compiles its own copy with its own embedded files.
set(VELMORA_COMMON_SOURCE_DIR "${PROJECT_SOURCE_DIR}/common/Source")

# The embedded Inter faces come from Debian's fonts-inter at build time (never kept in the repository).
set(VELMORA_INTER_FONT_DIR "/usr/share/fonts/opentype/inter" CACHE PATH "Folder holding Inter-Regular.otf and Inter-Bold.otf")
set(VELMORA_INTER_FONTS "${VELMORA_INTER_FONT_DIR}/Inter-Regular.otf" "${VELMORA_INTER_FONT_DIR}/Inter-Bold.otf")
foreach(face IN LISTS VELMORA_INTER_FONTS)
    if(NOT EXISTS "${face}")
        message(FATAL_ERROR "${face} is missing: install Debian's package fonts-inter "
                            "(apt-get install fonts-inter), or point VELMORA_INTER_FONT_DIR at its faces.")
    endif()
endforeach()

# A deliverable's embedded files (its artwork plus the two Inter faces) as BinaryData, each block named after its
# file; common/Source finds them by file name.
function(velmora_add_binary_data target)
    juce_add_binary_data(${target}BinaryData
        HEADER_NAME BinaryData.h
        NAMESPACE BinaryData
        SOURCES ${ARGN} ${VELMORA_INTER_FONTS})
    target_link_libraries(${target} PRIVATE ${target}BinaryData)
    velmora_add_sources(${target} "${VELMORA_COMMON_SOURCE_DIR}")
endfunction()

# Test files compiled in batches (one compiler run parses JUCE's and gtest's headers once for several files,
# which is most of a test file's compile time). Each file is wrapped in a namespace of its own, so file-local
# helpers of the same name never meet and never overload each other; its #include lines are placed before the
# wrappers, at file scope, so the wrapped copies are empty. A file stays on its own when it has no test cases or
# declares something that must live outside such a namespace (juce::/std::/testing:: additions, extern, macros).
option(VELMORA_UNITY_TESTS "Compile the test programs' test files in batches" ON)
set(VELMORA_UNITY_BATCH_SIZE 8 CACHE STRING "Test files per batch")

function(velmora_batch_test_sources target)
    if(NOT VELMORA_UNITY_TESTS)
        target_sources(${target} PRIVATE ${ARGN})
        return()
    endif()
    set(batch "")
    set(batchIndex 0)
    set(alone "")
    set(files ${ARGN})
    list(SORT files)
    foreach(file IN LISTS files)
        file(STRINGS "${file}" special REGEX "^(namespace (juce|std|testing)|extern|#[ \t]*define|template[ \t]*<>)")
        file(STRINGS "${file}" cases REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|INSTANTIATE_TEST_SUITE_P)[ \t]*\\(")
        if(special OR NOT cases)
            list(APPEND alone "${file}")
        else()
            list(APPEND batch "${file}")
        endif()
        list(LENGTH batch batchLength)
        if(batchLength EQUAL VELMORA_UNITY_BATCH_SIZE)
            _velmora_write_batch(${target} ${batchIndex} ${batch})
            math(EXPR batchIndex "${batchIndex} + 1")
            set(batch "")
        endif()
    endforeach()
    if(batch)
        _velmora_write_batch(${target} ${batchIndex} ${batch})
    endif()
    target_sources(${target} PRIVATE ${alone})
    # A changed #include line must reach the batch file: editing a batched file re-runs CMake (a few seconds).
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
endfunction()

function(_velmora_write_batch target index)
    # Paths relative to the batch file, so checkouts elsewhere share ccache's results (CCACHE_BASEDIR).
    set(batchFolder "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
    set(includes "")
    set(bodies "")
    foreach(file IN LISTS ARGN)
        get_filename_component(folder "${file}" DIRECTORY)
        get_filename_component(stem "${file}" NAME_WE)
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
            # A quoted include next to the file is found there first, as in the file's own compile.
            if(line MATCHES "\"([^\"]+)\"")
                set(header "${CMAKE_MATCH_1}")
                if(EXISTS "${folder}/${header}")
                    file(RELATIVE_PATH header "${batchFolder}" "${folder}/${header}")
                    set(line "#include \"${header}\"")
                endif()
            endif()
            string(APPEND includes "${line}\n")
        endforeach()
        string(MAKE_C_IDENTIFIER "${stem}" id)
        file(RELATIVE_PATH relative "${batchFolder}" "${file}")
        string(APPEND bodies "namespace velmora_batch_${id}\n{\n#include \"${relative}\"\n}\n")
    endforeach()
    set(out "${batchFolder}/batch_${index}.cpp")
    set(content "// Generated by velmora_batch_test_sources.\n${includes}\n${bodies}")
    if(EXISTS "${out}")
        file(READ "${out}" old)
    endif()
    if(NOT old STREQUAL content)
        file(WRITE "${out}" "${content}")
    endif()
    target_sources(${target} PRIVATE "${out}")
    # Test fixtures in a file's anonymous namespace are that file's own: GCC warns only because it is included.
    set_source_files_properties("${out}" PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    # The wrapped files keep their own lines in compile errors and the debugger; listed for IDEs only.
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()
