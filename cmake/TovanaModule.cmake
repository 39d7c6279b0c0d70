# Shared build settings for every tovana library, test and tool.
function(tovana_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# One test executable per source file group, registered with CTest and run offscreen.
#   tovana_add_test(NAME foundation_preferences SOURCES tst_preferences.cpp LIBS tovana_foundation)
function(tovana_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    set(exe tst_${T_NAME})
    qt_add_executable(${exe} ${T_SOURCES})
    tovana_target_defaults(${exe})
    target_link_libraries(${exe} PRIVATE tovana_test_support Qt6::Test ${T_LIBS})
    add_test(NAME ${T_NAME} COMMAND ${exe})
    # Each test gets its own temporary folder: tests run in parallel and in
    # virtual time, so files named after "now" would otherwise collide.
    set(test_tmp ${CMAKE_BINARY_DIR}/test-tmp/${T_NAME})
    file(MAKE_DIRECTORY ${test_tmp})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QML_IMPORT_PATH=${CMAKE_BINARY_DIR}/qml;TMPDIR=${test_tmp}"
        TIMEOUT 300)
endfunction()
