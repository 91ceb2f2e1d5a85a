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

# The copy is made again whenever the patches or the framework's folder change; its stamp says
# which it was made from. Files the patches leave alone keep their times, so an unchanged framework
# is not compiled again for nothing.
set(stamp_text "${GRAVLOK_JUCE_ORIGINAL_MODULES_DIR}\n")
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
    foreach(patch_file IN LISTS GRAVLOK_JUCE_PATCHES)
        # Tried first, so a patch that does not fit (another framework version) changes nothing.
        foreach(mode --dry-run "")
            execute_process(
                COMMAND "${GRAVLOK_PATCH_PROGRAM}" -p1 --batch --forward --silent --no-backup-if-mismatch ${mode} -i "${patch_file}"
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
