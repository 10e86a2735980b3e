# Helpers that keep every module's CMakeLists.txt to a list of sources and dependencies.

get_filename_component(QMO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(qmo_apply_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                                             -Wformat=2 -Wcast-align -Wunused -Wimplicit-fallthrough)
    if(QMO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# qmo_add_library(<name> [SHARED|STATIC] SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(qmo_add_library name)
    cmake_parse_arguments(ARG "SHARED;STATIC" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    set(kind SHARED)
    if(ARG_STATIC)
        set(kind STATIC)
    endif()
    add_library(${name} ${kind} ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${QMO_SOURCE_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
    qmo_apply_warnings(${name})
endfunction()

# qmo_add_test(<name> SOURCES ... [DEPS ...] [FIXTURES ...] [LABELS ...] [TIMEOUT seconds]
#              [ENVIRONMENT VAR=value ...] [RESOURCE_LOCK name ...] [SERIAL])
# SERIAL runs each case with nothing else beside it: for tests of live capture, which a loaded machine
# starves of samples.
# Every test case runs as its own CTest test, so cases run in parallel and in isolation. The test main
# sets the environment (offscreen Qt, a private GStreamer registry), so a test binary also runs by hand.
function(qmo_add_test name)
    cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;DEPS;FIXTURES;LABELS;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE QmoTestMain QmoSanitizerOptions ${ARG_DEPS})
    qmo_apply_warnings(${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QMO_TEST_SLOWDOWN}")
    set(props TIMEOUT ${ARG_TIMEOUT})
    if(ARG_FIXTURES)
        list(APPEND props FIXTURES_REQUIRED "${ARG_FIXTURES}")
    endif()
    if(ARG_LABELS)
        list(APPEND props LABELS "${ARG_LABELS}")
    endif()
    if(ARG_ENVIRONMENT)
        list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    if(ARG_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_SERIAL)
        list(APPEND props RUN_SERIAL TRUE)
    endif()
    set(filter)
    if(QMO_SANITIZE_ADDRESS AND QMO_ASAN_EXCLUDED_TESTS)
        list(JOIN QMO_ASAN_EXCLUDED_TESTS ":" excluded)
        set(filter TEST_FILTER "-${excluded}")
    elseif(QMO_SANITIZE_THREAD AND QMO_TSAN_EXCLUDED_TESTS)
        list(JOIN QMO_TSAN_EXCLUDED_TESTS ":" excluded)
        set(filter TEST_FILTER "-${excluded}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES ${props})
endfunction()

# qmo_search_heavy_libraries_first(<executable>)
# The dynamic loader binds every symbol by searching the executable's libraries in the order they were
# linked, breadth first, the executable's own list first. Linked as the dependencies fall, libc,
# libstdc++ and Qt come after our libraries: most of the time before main() goes to those searches.
# Naming the libraries most bindings resolve to at the head of the list makes them the first searched.
# The few symbols defined twice are inline code instantiated in several libraries (a libm function libc
# has too), and each still binds to one copy for the whole process. Only libraries the executable
# loads anyway: the engine module brings the rest once the first window has painted.
# Not in sanitizer builds, whose runtime must come first.
function(qmo_search_heavy_libraries_first target)
    if(QMO_SANITIZE_ADDRESS OR QMO_SANITIZE_THREAD)
        return()
    endif()
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QmoHeavyGLib REQUIRED glib-2.0)
    set(first $<TARGET_FILE:Qt6::Core> -l:libc.so.6 -lstdc++ $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
              ${QmoHeavyGLib_LINK_LIBRARIES})
    # Link options come before the objects and libraries on the command line, so these lead the list.
    target_link_options(${target} PRIVATE -Wl,--push-state,--no-as-needed ${first} -Wl,--pop-state)
endfunction()
