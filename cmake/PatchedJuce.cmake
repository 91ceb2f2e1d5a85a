# The framework's modules are compiled from a copy in the build tree that carries the patches in
# cmake/juce-patches/ (see the README there). Debian's JUCE package declares every module as a plain
# INTERFACE library whose sources and include folder name /usr/share/juce/modules; after
# find_package(JUCE) they are pointed at the copy, so no translation unit of this tree, the bundle's
# included, sees the framework's original headers. Included right after find_package(JUCE).

set(GRAVLOK_JUCE_ORIGINAL_MODULES_DIR "${JUCE_MODULES_DIR}")
set(GRAVLOK_JUCE_PATCHES "${CMAKE_CURRENT_LIST_DIR}/juce-patches/text-any-bytes.patch")
set(GRAVLOK_JUCE_PATCHED_MODULES_DIR "${CMAKE_BINARY_DIR}/juce-modules")

# A change to a patch configures the tree again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GRAVLOK_JUCE_PATCHES})

find_program(GRAVLOK_PATCH_PROGRAM patch)
if(NOT GRAVLOK_PATCH_PROGRAM)
    message(FATAL_ERROR "The framework's modules are patched at configure time: install 'patch'")
endif()

# The copy is made again whenever what it was made from changes: the patches, the framework's
# version, its folder, or any of its files (by content, so a framework updated in place reaches every
# build tree at its next configure). Its stamp says which it was made from.
file(GLOB_RECURSE juce_files LIST_DIRECTORIES false RELATIVE "${GRAVLOK_JUCE_ORIGINAL_MODULES_DIR}"
    "${GRAVLOK_JUCE_ORIGINAL_MODULES_DIR}/*")
list(SORT juce_files)
set(juce_listing "")
foreach(juce_file IN LISTS juce_files)
    file(SHA256 "${GRAVLOK_JUCE_ORIGINAL_MODULES_DIR}/${juce_file}" file_hash)
    string(APPEND juce_listing "${file_hash} ${juce_file}\n")
endforeach()
string(SHA256 juce_files_hash "${juce_listing}")
set(framework_text "JUCE ${JUCE_VERSION}\n${GRAVLOK_JUCE_ORIGINAL_MODULES_DIR}\n${juce_files_hash}\n")
set(stamp_text "${framework_text}")
foreach(patch_file IN LISTS GRAVLOK_JUCE_PATCHES)
    file(SHA256 "${patch_file}" patch_hash)
    string(APPEND stamp_text "${patch_hash}\n")
endforeach()
set(stamp "${GRAVLOK_JUCE_PATCHED_MODULES_DIR}/.gravlok-patched")
set(current_stamp "")
if(EXISTS "${stamp}")
    file(READ "${stamp}" current_stamp)
endif()

if(NOT current_stamp STREQUAL stamp_text)
    message(STATUS "Copying the framework's modules to ${GRAVLOK_JUCE_PATCHED_MODULES_DIR} and patching them")
    file(REMOVE_RECURSE "${GRAVLOK_JUCE_PATCHED_MODULES_DIR}")
    file(COPY "${GRAVLOK_JUCE_ORIGINAL_MODULES_DIR}/" DESTINATION "${GRAVLOK_JUCE_PATCHED_MODULES_DIR}")
    # The copy keeps the framework's file times. When only a patch changed, files it leaves alone are
    # not compiled again for nothing. Any other time every file gets the present one: a package keeps
    # its files' own times, which may be older than this tree's objects, and a build would then go on
    # with code compiled from the framework as it was.
    string(FIND "${current_stamp}" "${framework_text}" same_framework)
    if(NOT same_framework EQUAL 0)
        file(GLOB_RECURSE copied_files LIST_DIRECTORIES false "${GRAVLOK_JUCE_PATCHED_MODULES_DIR}/*")
        file(TOUCH_NOCREATE ${copied_files})
    endif()
    foreach(patch_file IN LISTS GRAVLOK_JUCE_PATCHES)
        # Tried first, so a patch that does not fit (another framework version) changes nothing.
        # Every context line must match as it stands: a hunk is never placed by fuzz, where a changed
        # framework line could put it in code nobody reviewed.
        foreach(mode --dry-run "")
            execute_process(
                COMMAND "${GRAVLOK_PATCH_PROGRAM}" -p1 --batch --forward --fuzz=0 --silent --no-backup-if-mismatch ${mode} -i "${patch_file}"
                WORKING_DIRECTORY "${GRAVLOK_JUCE_PATCHED_MODULES_DIR}"
                RESULT_VARIABLE patch_result
                OUTPUT_VARIABLE patch_output
                ERROR_VARIABLE patch_output)
            if(NOT patch_result EQUAL 0)
                file(REMOVE_RECURSE "${GRAVLOK_JUCE_PATCHED_MODULES_DIR}")
                message(FATAL_ERROR
                    "The patch ${patch_file} does not apply to the JUCE modules in "
                    "${GRAVLOK_JUCE_ORIGINAL_MODULES_DIR} (JUCE ${JUCE_VERSION}; the patch is made for "
                    "Debian's JUCE 7.0.5). See cmake/juce-patches/README.md.\n${patch_output}")
            endif()
        endforeach()
    endforeach()
    file(WRITE "${stamp}" "${stamp_text}")
endif()

# Every target the framework's package defined: sources, include folders and the module paths its
# own CMake functions read later (the plug-in wrapper, the module headers) move to the copy.
get_directory_property(juce_targets BUILDSYSTEM_TARGETS)
set(path_properties INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES
    INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS INTERFACE_JUCE_MODULE_PATH)
foreach(target IN LISTS juce_targets)
    foreach(property IN LISTS path_properties)
        get_target_property(value ${target} ${property})
        if(value)
            string(REPLACE "${GRAVLOK_JUCE_ORIGINAL_MODULES_DIR}" "${GRAVLOK_JUCE_PATCHED_MODULES_DIR}" value "${value}")
            set_target_properties(${target} PROPERTIES ${property} "${value}")
        endif()
    endforeach()
endforeach()
set(JUCE_MODULES_DIR "${GRAVLOK_JUCE_PATCHED_MODULES_DIR}")

# Nothing may still point at the original modules.
foreach(target IN LISTS juce_targets)
    foreach(property IN LISTS path_properties)
        get_target_property(value ${target} ${property})
        string(FIND "${value}" "${GRAVLOK_JUCE_ORIGINAL_MODULES_DIR}/" found)
        if(value AND NOT found EQUAL -1)
            message(FATAL_ERROR "${target} ${property} still names ${GRAVLOK_JUCE_ORIGINAL_MODULES_DIR}")
        endif()
    endforeach()
endforeach()
