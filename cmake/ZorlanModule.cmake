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

# The tests of a module: Tests/<name>Tests/*.cpp in one binary that CTest runs as one entry, so one sanitized process
# runs all of its cases instead of one process per case (starting a sanitized process costs more than most cases).
# GoogleTest's output names every failing case and what it printed; `ctest --output-on-failure` shows it.
function(zorlan_tests name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Tests/${name}Tests/*.cpp")
    if(NOT sources OR NOT TARGET ${name})
        return()
    endif()
    add_executable(${name}Tests ${sources})
    target_include_directories(${name}Tests PRIVATE "${PROJECT_SOURCE_DIR}/Tests")
    target_link_libraries(${name}Tests PRIVATE ${name} GTest::gmock GTest::gtest_main)
    add_test(NAME ${name}Tests COMMAND ${name}Tests)
endfunction()

# The include lines of every module must keep to the dependencies declared with zorlan_module; the check tests
# itself on small trees of its own first.
function(zorlan_layering_tests)
    find_program(ZORLAN_PYTHON3 python3)
    if(NOT ZORLAN_PYTHON3)
        message(WARNING "python3 not found: the layering check is not registered")
        return()
    endif()
    set(script "${PROJECT_SOURCE_DIR}/scripts/check-layering.py")
    add_test(NAME LayeringCheckSelfTest COMMAND ${ZORLAN_PYTHON3} ${script} --self-test)
    add_test(NAME LayeringCheck COMMAND ${ZORLAN_PYTHON3} ${script} --root ${PROJECT_SOURCE_DIR})
endfunction()
