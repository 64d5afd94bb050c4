# One static library per module from the sources in its folder (subfolders included), so adding a file needs no
# edit here; CONFIGURE_DEPENDS makes a new file show up on the next build. A module without sources is skipped, and
# so are dependencies on it.
function(zorlan_module name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Sources/${name}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
    foreach(dep ${ARG_DEPS})
        if(TARGET ${dep} OR dep MATCHES "::")
            target_link_libraries(${name} PUBLIC ${dep})
        endif()
    endforeach()
endfunction()

# The tests of a module: Tests/<name>Tests/*.cpp in one binary, each test a CTest case.
function(zorlan_tests name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Tests/${name}Tests/*.cpp")
    if(NOT sources OR NOT TARGET ${name})
        return()
    endif()
    add_executable(${name}Tests ${sources})
    target_include_directories(${name}Tests PRIVATE "${PROJECT_SOURCE_DIR}/Tests")
    target_link_libraries(${name}Tests PRIVATE ${name} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}Tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
