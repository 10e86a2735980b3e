# Signs bundles in the build tree with tools/codesign's qmo-sign.
#
# qmo_sign_bundle(<bundle-target>) signs the folder in the target's QMO_BUNDLE_DIR property as the last
# of the target's own commands, once every file is in. Call it in the folder that made the target: the
# signing is added when that folder's CMakeLists.txt is done, after any step others add to the target.
# The key is QMO_SIGNING_KEY; when it is empty the build makes a key of its own, once, at build time,
# in <build>/signing/build-key.pem. No key is ever kept in the sources.

set(QMO_SIGNING_KEY "" CACHE FILEPATH "The Ed25519 PKCS#8 PEM key that signs the bundles (empty: a key of the build's own)")
set(QMO_BUILD_SIGNING_KEY "${CMAKE_BINARY_DIR}/signing/build-key.pem")

function(qmo_sign_bundle target)
    get_target_property(bundle_dir ${target} QMO_BUNDLE_DIR)
    if(NOT bundle_dir)
        message(FATAL_ERROR "qmo_sign_bundle: ${target} has no QMO_BUNDLE_DIR")
    endif()
    get_target_property(already ${target} QMO_SIGNED)
    if(already)
        return()
    endif()
    set_target_properties(${target} PROPERTIES QMO_SIGNED TRUE)
    add_dependencies(${target} qmo-sign)
    if(QMO_SIGNING_KEY)
        set(key "${QMO_SIGNING_KEY}")
    else()
        set(key "${QMO_BUILD_SIGNING_KEY}")
        if(NOT TARGET QmoBuildSigningKey)
            # Made in the build tree, never in the sources; kept across builds, so every bundle of one
            # build tree has the same signer.
            add_custom_command(OUTPUT "${key}"
                               COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/signing"
                               COMMAND $<TARGET_FILE:qmo-sign> keygen "${key}"
                               COMMENT "Making the build's own signing key" VERBATIM)
            add_custom_target(QmoBuildSigningKey DEPENDS "${key}")
        endif()
        add_dependencies(${target} QmoBuildSigningKey)
    endif()
    # A deferred call reads its arguments when it runs: hand it the values of now.
    cmake_language(EVAL CODE
                   "cmake_language(DEFER CALL _qmo_add_signing [[${target}]] [[${bundle_dir}]] [[${key}]])")
endfunction()

function(_qmo_add_signing target bundle_dir key)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND $<TARGET_FILE:qmo-sign> sign "${key}" "${bundle_dir}"
                       COMMENT "Signing ${bundle_dir}" VERBATIM)
endfunction()
