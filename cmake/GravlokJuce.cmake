# The framework's modules are compiled twice per build tree: once into the plug-in bundle, with the
# plug-in client's settings and hidden symbols, and once into the static library gravlok_juce, which
# every other binary of the tree links (tests, benchmarks, the artwork generator). The project's own
# static libraries only see the module headers. Each module is compiled as one large source file, so
# compiling it for each binary, as the framework's CMake functions do by default, cost most of the
# build.

set(GRAVLOK_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

set(GRAVLOK_ENGINE_JUCE_MODULES juce_core juce_audio_basics juce_audio_formats juce_dsp)
set(GRAVLOK_PLUGIN_JUCE_MODULES juce_core juce_events juce_data_structures juce_audio_basics
    juce_audio_formats juce_audio_processors juce_dsp juce_graphics juce_gui_basics juce_gui_extra)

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

# Compiles the given JUCE modules into a target (the bundle's shared code, or gravlok_juce).
function(gravlok_link_juce target)
    set(libs)
    foreach(module IN LISTS ARGN)
        list(APPEND libs juce::${module})
    endforeach()
    # The build type sets the optimisation: Release is -O3, as the framework recommends, and the
    # sanitizer trees choose their own.
    target_link_libraries(${target} PRIVATE ${libs} PkgConfig::GRAVLOK_CODECS)
    target_compile_definitions(${target} PRIVATE ${GRAVLOK_JUCE_DEFINITIONS})
    # JUCE 7.0.5 headers trip this GCC 12 false positive.
    target_compile_options(${target} PRIVATE -Wno-dangling-pointer)
endfunction()

# The modules for every binary of the tree but the bundle. It hosts VST3 plug-ins (the tests load the
# built bundle as a host does) and permits modal loops (the tests run the message loop themselves);
# both settings change the modules' own code, so they are part of the library's interface.
add_library(gravlok_juce STATIC EXCLUDE_FROM_ALL)
gravlok_link_juce(gravlok_juce ${GRAVLOK_PLUGIN_JUCE_MODULES})
gravlok_use_juce_headers(gravlok_juce ${GRAVLOK_PLUGIN_JUCE_MODULES})
target_compile_definitions(gravlok_juce PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_MODAL_LOOPS_PERMITTED=1)
# The modules' system libraries (X11 headers, fonts, threads, codecs; Debian's JUCE decodes images
# with the system libpng and libjpeg) reach whatever links the library.
target_link_libraries(gravlok_juce PUBLIC PkgConfig::GRAVLOK_CODECS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_options(gravlok_juce PUBLIC -Wno-dangling-pointer)

