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
