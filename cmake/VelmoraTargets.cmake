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

# Source files of a deliverable are found by folder, so new concern files need no list edits.
function(velmora_add_sources target folder)
    file(GLOB sources CONFIGURE_DEPENDS
        "${folder}/*.cpp"
        "${folder}/platform/*.cpp")
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PUBLIC "${folder}")
endfunction()

# Tests and benchmarks link exactly the code that ships: the shared-code library of a deliverable,
# compiled with its definitions and include paths (linking the JUCE modules again would build a second copy).
function(velmora_use_shared_code target shared)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${shared},COMPILE_DEFINITIONS>)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${shared},INCLUDE_DIRECTORIES>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${shared},COMPILE_OPTIONS>)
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
