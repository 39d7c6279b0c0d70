# Shared build settings for every tovana library, test and tool.
function(tovana_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# The tests of the readers of outside data (parsers, streams, identity, the
# chat package, direct messages and their socket, friend requests, party
# answers, the stand-in's HTTP reader, meeting relay and routes as a hostile
# client reaches them). Labelled "core": the sanitizer run in CI covers these and the
# fuzz corpus when the whole suite under the sanitizers does not fit its time.
set(TOVANA_CORE_TESTS
    chat_sse_client chat_sse_manager chat_records chat_sessions
    chatpackage_core chatpackage_sse_client chatpackage_data chatpackage_notifier
    foundation_token_checks foundation_account_records foundation_api_client
    platform_identity_client shell_links_and_notifications
    voice_sentences voice_speech_timing
    standin_http standin_meeting_relay standin_routes
    messages_dm_records messages_dm_service messages_socket friends_requests parties_service
    standin_social_bounds)

# A test: its sources, compiled on their own (target tst_NAME, which takes
# include folders, definitions and properties as a program would), and a CTest
# entry NAME. The tests of one folder share one program, tests_FOLDER (the core
# tests theirs, tests_FOLDER_core, so the sanitizer run builds only those):
# `tests_FOLDER NAME [Qt Test arguments]` runs one of them, under its own name
# tst_NAME. Linking a program per folder instead of one per test saves most of
# the test suite's link time.
#   tovana_add_test(NAME foundation_preferences SOURCES tst_preferences.cpp LIBS tovana_foundation)
function(tovana_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    set(objects tst_${T_NAME})
    add_library(${objects} OBJECT ${T_SOURCES})
    tovana_target_defaults(${objects})
    target_link_libraries(${objects} PRIVATE tovana_test_support Qt6::Test ${T_LIBS})
    set_target_properties(${objects} PROPERTIES TOVANA_TEST_PROGRAM ON)

    # A folder within a folder (tests/messages/screens) names its program
    # after both (tests_messages_screens).
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" folder "${folder}")
    set(program tests_${folder})
    if(T_NAME IN_LIST TOVANA_CORE_TESTS)
        set(program tests_${folder}_core)
    endif()
    set(main_file "")
    foreach(source IN LISTS T_SOURCES)
        if(source MATCHES "\\.cpp$")
            get_filename_component(main_file ${source} NAME)
            break()
        endif()
    endforeach()
    get_property(scheduled DIRECTORY PROPERTY TOVANA_TEST_PROGRAMS_SCHEDULED)
    if(NOT scheduled)
        set_property(DIRECTORY PROPERTY TOVANA_TEST_PROGRAMS_SCHEDULED ON)
        cmake_language(DEFER CALL _tovana_add_test_programs)
    endif()
    set_property(DIRECTORY APPEND PROPERTY TOVANA_TEST_PROGRAMS ${program})
    set_property(DIRECTORY APPEND PROPERTY TOVANA_TESTS_OF_${program} "${T_NAME}:${main_file}")

    add_test(NAME ${T_NAME} COMMAND ${program} ${T_NAME})
    # Each test gets its own temporary folder: tests run in parallel and in
    # virtual time, so files named after "now" would otherwise collide.
    set(test_tmp ${CMAKE_BINARY_DIR}/test-tmp/${T_NAME})
    file(MAKE_DIRECTORY ${test_tmp})
    # The time-out only catches a hang: the longest screen tests take about
    # 100 s alone and three times that beside a stress run.
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QML_IMPORT_PATH=${CMAKE_BINARY_DIR}/qml;TMPDIR=${test_tmp}"
        TIMEOUT 900)
    if(T_NAME IN_LIST TOVANA_CORE_TESTS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS core)
        set_property(GLOBAL APPEND PROPERTY TOVANA_CORE_TEST_TARGETS ${program})
    endif()
endfunction()

# Runs at the end of a folder with tests: makes its programs, each with a main
# that picks the test named on its command line.
function(_tovana_add_test_programs)
    set(test_main_header ${CMAKE_SOURCE_DIR}/tests/support/test_main.h)
    get_property(programs DIRECTORY PROPERTY TOVANA_TEST_PROGRAMS)
    list(REMOVE_DUPLICATES programs)
    foreach(program IN LISTS programs)
        get_property(tests DIRECTORY PROPERTY TOVANA_TESTS_OF_${program})
        set(entries "")
        set(objects "")
        foreach(test IN LISTS tests)
            string(REPLACE ":" ";" parts "${test}")
            list(GET parts 0 name)
            list(GET parts 1 main_file)
            string(APPEND entries "    {\"${name}\", \"${main_file}\"},\n")
            list(APPEND objects tst_${name})
            # A source left out of the precompiled headers, or a build without
            # them, takes the tests' main macros on the command line.
            get_target_property(sources tst_${name} SOURCES)
            foreach(source IN LISTS sources)
                get_source_file_property(skip_pch ${source} SKIP_PRECOMPILE_HEADERS)
                if(source MATCHES "\\.cpp$" AND (skip_pch OR NOT TOVANA_PRECOMPILED_HEADERS))
                    set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -include ${test_main_header})
                endif()
            endforeach()
        endforeach()
        get_property(batched DIRECTORY PROPERTY TOVANA_TEST_BATCHES)
        if(TOVANA_UNITY_BUILD AND batched)
            _tovana_batch_test_objects(${program} objects)
        endif()
        set(main_source ${CMAKE_CURRENT_BINARY_DIR}/${program}_main.cpp)
        file(CONFIGURE OUTPUT ${main_source} CONTENT "// The tests of ${program} (see tovana_add_test).
#include \"test_program.h\"

#include <iterator>

static const tovana::test::ProgramTest tests[] = {
@entries@};

int main(int argc, char *argv[])
{
    return tovana::test::runProgramTest(tests, std::size(tests), argc, argv);
}
" @ONLY)
        add_executable(${program} ${main_source})
        set_target_properties(${program} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        tovana_target_defaults(${program})
        target_link_libraries(${program} PRIVATE tovana_test_support ${objects})
    endforeach()
endfunction()

# A folder whose tests keep their file-local names apart sets
#   set_property(DIRECTORY PROPERTY TOVANA_TEST_BATCHES ON)
# and its programs compile their tests' sources in batches, as the libraries
# do: each test source alone spends most of its compile loading the tests'
# precompiled headers. The tst_NAME targets stay as the place a test's
# include folders, definitions and libraries are given; the batch takes them
# all over, and they are no longer built on their own.
function(_tovana_batch_test_objects program objects_var)
    set(batch ${program}_tests)
    add_library(${batch} OBJECT)
    tovana_target_defaults(${batch})
    foreach(objects IN LISTS ${objects_var})
        get_target_property(sources ${objects} SOURCES)
        target_sources(${batch} PRIVATE ${sources})
        foreach(property IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
            get_target_property(values ${objects} ${property})
            if(values)
                set_property(TARGET ${batch} APPEND PROPERTY ${property} ${values})
            endif()
        endforeach()
        get_target_property(libraries ${objects} LINK_LIBRARIES)
        target_link_libraries(${batch} PRIVATE ${libraries})
        set_target_properties(${objects} PROPERTIES EXCLUDE_FROM_ALL ON)
    endforeach()
    get_property(include_dirs TARGET ${batch} PROPERTY INCLUDE_DIRECTORIES)
    list(REMOVE_DUPLICATES include_dirs)
    set_property(TARGET ${batch} PROPERTY INCLUDE_DIRECTORIES ${include_dirs})
    set_target_properties(${batch} PROPERTIES TOVANA_TEST_PROGRAM ON UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # See tovana_speed_up_targets: a file-local type inside a batch is harmless.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${batch} PRIVATE -Wno-subobject-linkage)
    endif()
    set(${objects_var} ${batch} PARENT_SCOPE)
endfunction()
