# Shared build settings for every tovana library, test and tool.
function(tovana_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# The tests of the readers of outside data (parsers, streams, identity, the
# chat package, the stand-in's HTTP reader, meeting relay and routes as a
# hostile client reaches them). Labelled "core": the sanitizer run in CI covers these and the
# fuzz corpus when the whole suite under the sanitizers does not fit its time.
set(TOVANA_CORE_TESTS
    chat_sse_client chat_sse_manager chat_records chat_sessions
    chatpackage_core chatpackage_sse_client chatpackage_data chatpackage_notifier
    foundation_token_checks foundation_account_records foundation_api_client
    platform_identity_client shell_links_and_notifications
    voice_sentences voice_speech_timing
    standin_http standin_meeting_relay standin_routes)

# One test executable per source file group, registered with CTest and run offscreen.
#   tovana_add_test(NAME foundation_preferences SOURCES tst_preferences.cpp LIBS tovana_foundation)
function(tovana_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    set(exe tst_${T_NAME})
    qt_add_executable(${exe} ${T_SOURCES})
    tovana_target_defaults(${exe})
    target_link_libraries(${exe} PRIVATE tovana_test_support Qt6::Test ${T_LIBS})
    set_target_properties(${exe} PROPERTIES TOVANA_TEST_PROGRAM ON)
    add_test(NAME ${T_NAME} COMMAND ${exe})
    # Each test gets its own temporary folder: tests run in parallel and in
    # virtual time, so files named after "now" would otherwise collide.
    set(test_tmp ${CMAKE_BINARY_DIR}/test-tmp/${T_NAME})
    file(MAKE_DIRECTORY ${test_tmp})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QML_IMPORT_PATH=${CMAKE_BINARY_DIR}/qml;TMPDIR=${test_tmp}"
        TIMEOUT 300)
    if(T_NAME IN_LIST TOVANA_CORE_TESTS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS core)
        set_property(GLOBAL APPEND PROPERTY TOVANA_CORE_TEST_TARGETS ${exe})
    endif()
endfunction()
