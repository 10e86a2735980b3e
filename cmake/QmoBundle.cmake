# Assembles an application bundle folder in the build tree:
#   <name>.app/Contents/Info.plist, MacOS/<executable>, Frameworks/<libraries>, Resources/<files>
#
# qmo_add_app_bundle(<target> NAME <bundle name> IDENTIFIER <id> INFO_PLIST <template>
#                    [EXECUTABLE <target>] [LIBRARIES <targets>...] [RESOURCES <files>...]
#                    [BUNDLES <folders>...] [FRAMEWORK_RESOURCES <files or folders>...])
# BUNDLES are bundles built elsewhere (folders), copied whole into Resources. FRAMEWORK_RESOURCES are
# the frameworks' own resources (the update framework's programs), copied whole into Frameworks/Resources. The bundle is signed as
# the last of its target's commands (qmo_sign_bundle, cmake/QmoSigning.cmake).
# The template sees QMO_BUNDLE_NAME, QMO_BUNDLE_IDENTIFIER, QMO_BUNDLE_EXECUTABLE,
# QMO_BUNDLE_VERSION (the build, QMO_BUILD_NUMBER), QMO_BUNDLE_SHORT_VERSION (the project version)
# and QMO_LOOPBACK_VERSION. The bundle's folder is stored in the target property QMO_BUNDLE_DIR.

set(QMO_BUILD_NUMBER "1" CACHE STRING "The build number written as the bundle version")
set(QMO_LOOPBACK_VERSION "1.0.0" CACHE STRING "The loopback driver version packed with the application")

function(qmo_add_app_bundle target)
    cmake_parse_arguments(ARG "" "NAME;IDENTIFIER;INFO_PLIST;EXECUTABLE" "LIBRARIES;RESOURCES;BUNDLES;FRAMEWORK_RESOURCES"
                          ${ARGN})
    set(bundle_dir "${CMAKE_BINARY_DIR}/${ARG_NAME}.app")
    set(contents "${bundle_dir}/Contents")

    set(QMO_BUNDLE_NAME "${ARG_NAME}")
    set(QMO_BUNDLE_IDENTIFIER "${ARG_IDENTIFIER}")
    set(QMO_BUNDLE_VERSION "${QMO_BUILD_NUMBER}")
    set(QMO_BUNDLE_SHORT_VERSION "${PROJECT_VERSION}")
    set(QMO_BUNDLE_EXECUTABLE "")
    if(ARG_EXECUTABLE)
        get_target_property(QMO_BUNDLE_EXECUTABLE ${ARG_EXECUTABLE} OUTPUT_NAME)
        if(NOT QMO_BUNDLE_EXECUTABLE)
            set(QMO_BUNDLE_EXECUTABLE ${ARG_EXECUTABLE})
        endif()
    endif()
    set(info_plist "${CMAKE_CURRENT_BINARY_DIR}/${target}/Info.plist")
    configure_file(${ARG_INFO_PLIST} ${info_plist} @ONLY)

    set(commands
        COMMAND ${CMAKE_COMMAND} -E make_directory "${contents}/MacOS" "${contents}/Frameworks"
                "${contents}/Resources"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${info_plist}" "${contents}/Info.plist")
    foreach(library IN LISTS ARG_LIBRARIES)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${library}>"
                                     "${contents}/Frameworks/")
    endforeach()
    if(ARG_EXECUTABLE)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
                                     "$<TARGET_FILE:${ARG_EXECUTABLE}>" "${contents}/MacOS/")
    endif()
    foreach(resource IN LISTS ARG_RESOURCES)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different "${resource}"
                                     "${contents}/Resources/")
    endforeach()

    foreach(bundle IN LISTS ARG_BUNDLES)
        # Replaced whole, so that a file dropped from the inner bundle does not linger in this one.
        get_filename_component(bundle_name "${bundle}" NAME)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E rm -rf "${contents}/Resources/${bundle_name}"
                             COMMAND ${CMAKE_COMMAND} -E copy_directory "${bundle}"
                                     "${contents}/Resources/${bundle_name}")
    endforeach()

    foreach(item IN LISTS ARG_FRAMEWORK_RESOURCES)
        get_filename_component(item_name "${item}" NAME)
        set(destination "${contents}/Frameworks/Resources")
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory "${destination}"
                             COMMAND ${CMAKE_COMMAND} -E rm -rf "${destination}/${item_name}")
        if(item MATCHES "\\.app$")
            list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_directory "${item}" "${destination}/${item_name}")
        else()
            list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy "${item}" "${destination}/")
        endif()
    endforeach()

    add_custom_target(${target} ALL ${commands}
                      DEPENDS ${info_plist} ${ARG_LIBRARIES} ${ARG_EXECUTABLE} ${ARG_RESOURCES}
                      COMMENT "Assembling ${ARG_NAME}.app" VERBATIM)
    set_target_properties(${target} PROPERTIES QMO_BUNDLE_DIR "${bundle_dir}")
    qmo_sign_bundle(${target})
endfunction()
