# One static library per module from the sources in its folder (subfolders included), so adding a file needs no
# edit here; CONFIGURE_DEPENDS makes a new file show up on the next build. A module without sources is skipped, and
# so are dependencies on it. FOLDER gives a module a folder inside another module's (Zorlan/Account), declared
# before it: the outer module leaves that folder to it, so the folder's dependencies (Qt) stay its own.
function(zorlan_module name)
    cmake_parse_arguments(ARG "" "FOLDER" "DEPS" ${ARGN})
    set(folder ${name})
    if(ARG_FOLDER)
        set(folder ${ARG_FOLDER})
    endif()
    set_property(GLOBAL PROPERTY ZORLAN_FOLDER_${name} ${folder})
    get_property(nested GLOBAL PROPERTY ZORLAN_NESTED_FOLDERS)
    if(ARG_FOLDER)
        set_property(GLOBAL APPEND PROPERTY ZORLAN_NESTED_FOLDERS ${folder})
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Sources/${folder}/*.cpp")
    zorlan_leave_nested(sources "${PROJECT_SOURCE_DIR}/Sources" "${folder}" "${nested}")
    if(NOT sources)
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
    zorlan_unity_build(${name})
    foreach(dep ${ARG_DEPS})
        if(TARGET ${dep} OR dep MATCHES "::")
            target_link_libraries(${name} PUBLIC ${dep})
        endif()
    endforeach()
endfunction()

# The tests of a module: Tests/<name>Tests/*.cpp in one binary that CTest runs as one entry, so one sanitized process
# runs all of its cases instead of one process per case (starting a sanitized process costs more than most cases).
# GoogleTest's output names every failing case and what it printed; `ctest --output-on-failure` shows it.
# A module in a folder of its own (FOLDER a/b) has its tests in Tests/aTests/b. A test binary may define its own
# main() (one that must create a Qt application first); gtest_main's is used otherwise. Extra arguments after
# COMMAND wrap the CTest entry's command line (for a session bus, say).
function(zorlan_tests name)
    cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
    get_property(folder GLOBAL PROPERTY ZORLAN_FOLDER_${name})
    string(REGEX REPLACE "^([^/]+)" "\\1Tests" tests "${folder}")
    get_property(nested GLOBAL PROPERTY ZORLAN_NESTED_FOLDERS)
    set(nestedTests "")
    foreach(other ${nested})
        string(REGEX REPLACE "^([^/]+)" "\\1Tests" other "${other}")
        list(APPEND nestedTests ${other})
    endforeach()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Tests/${tests}/*.cpp")
    zorlan_leave_nested(sources "${PROJECT_SOURCE_DIR}/Tests" "${tests}" "${nestedTests}")
    if(NOT sources OR NOT TARGET ${name})
        return()
    endif()
    add_executable(${name}Tests ${sources})
    target_include_directories(${name}Tests PRIVATE "${PROJECT_SOURCE_DIR}/Tests")
    # Every test file parses GoogleTest and GoogleMock first: parse them once per binary.
    target_precompile_headers(${name}Tests PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    target_link_libraries(${name}Tests PRIVATE ${name} GTest::gmock GTest::gtest_main)
    # Position-dependent, as the fuzz replay program is: neither the link nor each start then relocates the
    # millions of sanitizer and vtable pointers of a large sanitized test program.
    target_link_options(${name}Tests PRIVATE -no-pie)
    add_test(NAME ${name}Tests COMMAND ${ARG_COMMAND} $<TARGET_FILE:${name}Tests>)
endfunction()

# Most of a module's cold build is parsing the same standard, JSON and Qt headers again for every file; with
# ZORLAN_UNITY_BUILD its files compile in batches of eight that parse them once. File-local names must then differ
# between the files of one module. A batch includes its files, so GCC takes them for headers and warns of every
# file-local type a class or coroutine frame holds; within one file that is no fault. Test binaries stay one object
# per file unless batched by name (their files share helper names freely); a precompiled GoogleTest header serves them.
function(zorlan_unity_build target)
    if(NOT ZORLAN_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# Drops from `list` the files under the nested folders other than `folder` itself.
function(zorlan_leave_nested list root folder nested)
    set(files ${${list}})
    foreach(other ${nested})
        if(NOT other STREQUAL folder AND other MATCHES "^${folder}/")
            list(FILTER files EXCLUDE REGEX "^${root}/${other}/")
        endif()
    endforeach()
    set(${list} ${files} PARENT_SCOPE)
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
    # File-local names that the batched build would join into one file.
    add_test(NAME BatchedBuildNames COMMAND ${ZORLAN_PYTHON3} "${PROJECT_SOURCE_DIR}/scripts/check-batch-names.py")
endfunction()

# A module that uses Qt: moc runs on its headers, and Qt's keyword macros ("emit" above all, which would rewrite the
# foundation's signals) are off, so its Qt code writes Q_EMIT, Q_SIGNALS and Q_SLOTS.
function(zorlan_qt_module name)
    if(NOT TARGET ${name})
        return()
    endif()
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
    zorlan_qt_precompiled_headers(${name})
endfunction()

# Qt Widgets' and GoogleTest's headers cost more to parse than most of the files that include them: a target that
# includes them everywhere parses them once.
function(zorlan_qt_precompiled_headers target)
    get_target_property(type ${target} TYPE)
    set(headers <QtCore/QObject> <QtCore/QString>)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(libraries MATCHES "Qt6::Widgets" OR libraries MATCHES "ZorlanUI" OR libraries MATCHES "StandInDesktop")
        list(APPEND headers <QtWidgets/QWidget> <QtGui/QPainter>)
    endif()
    if(type STREQUAL "EXECUTABLE")
        list(APPEND headers <gtest/gtest.h> <QtTest/QTest>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# The few view tests that take real input from an X server (cases named *RealInput*): the binary's own entry leaves
# them out, and one more entry runs them under a virtual X server (xvfb-run) on Qt's xcb platform when xvfb-run and
# xdotool are installed. Without them that entry runs them offscreen, where each skips and says why.
function(zorlan_real_input_tests target)
    if(NOT TEST ${target})
        return()
    endif()
    # One list per property call: every entry of ENVIRONMENT reaches the test.
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "GTEST_FILTER=-*RealInput*")
    find_program(ZORLAN_XVFB_RUN xvfb-run)
    find_program(ZORLAN_XDOTOOL xdotool)
    if(ZORLAN_XVFB_RUN AND ZORLAN_XDOTOOL)
        add_test(NAME ${target}.realInput
                 COMMAND ${ZORLAN_XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:${target}>)
        # No session bus: libdbus would start one through the X server for Qt's accessibility bridge, and what it
        # keeps of that start counts as a leak.
        set_tests_properties(${target}.realInput PROPERTIES ENVIRONMENT
                             "GTEST_FILTER=*RealInput*;QT_QPA_PLATFORM=xcb;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zorlan-no-bus")
    else()
        add_test(NAME ${target}.realInput COMMAND $<TARGET_FILE:${target}>)
        set_tests_properties(${target}.realInput PROPERTIES ENVIRONMENT "GTEST_FILTER=*RealInput*")
    endif()
endfunction()
