# JUCE modules are compiled once per final binary (plug-in, test, benchmark), never inside the
# project's static libraries: those only see the module headers. That keeps one configuration of
# JUCE per binary and no duplicate module objects.

set(GRAVLOK_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Lets a static library compile against JUCE module headers without compiling the modules.
function(gravlok_use_juce_headers target)
    set(defs ${GRAVLOK_JUCE_DEFINITIONS})
    foreach(module IN LISTS ARGN)
        list(APPEND defs JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    target_include_directories(${target} SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
    # The modules' own build-type definitions, so debug and release checks agree at link time.
    target_compile_definitions(${target} PUBLIC ${defs}
        "$<IF:$<CONFIG:DEBUG>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>")
endfunction()

# Compiles the given JUCE modules into a final binary.
function(gravlok_link_juce target)
    set(libs)
    foreach(module IN LISTS ARGN)
        list(APPEND libs juce::${module})
    endforeach()
    target_link_libraries(${target} PRIVATE ${libs} PkgConfig::GRAVLOK_CODECS
        juce::juce_recommended_config_flags)
    target_compile_definitions(${target} PRIVATE ${GRAVLOK_JUCE_DEFINITIONS})
    # JUCE 7.0.5 headers trip this GCC 12 false positive.
    target_compile_options(${target} PRIVATE -Wno-dangling-pointer)
endfunction()

set(GRAVLOK_ENGINE_JUCE_MODULES juce_core juce_audio_basics juce_audio_formats juce_dsp)
set(GRAVLOK_PLUGIN_JUCE_MODULES juce_core juce_events juce_data_structures juce_audio_basics
    juce_audio_formats juce_audio_processors juce_dsp juce_graphics juce_gui_basics juce_gui_extra)
