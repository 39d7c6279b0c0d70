# How the tree builds fast enough for a small machine: a fast linker, debug
# information only where it is read, precompiled headers and unity builds.
# Included before the subsystems; tovana_speed_up_targets() runs after all of
# them, when every target is known.
include(CheckLinkerFlag)

# The linker. mold links the test programs several times faster than the
# default; lld is the next best. Either is used only when the compiler accepts it.
set(TOVANA_LINKER "auto" CACHE STRING "Linker: auto (mold, else lld, else the default), mold, lld or default")
set_property(CACHE TOVANA_LINKER PROPERTY STRINGS auto mold lld default)
if(NOT TOVANA_LINKER STREQUAL "default")
    set(candidates ${TOVANA_LINKER})
    if(TOVANA_LINKER STREQUAL "auto")
        set(candidates mold lld)
    endif()
    foreach(linker IN LISTS candidates)
        string(TOUPPER "${linker}" upper)
        check_linker_flag(CXX "-fuse-ld=${linker}" TOVANA_HAVE_LINKER_${upper})
        if(TOVANA_HAVE_LINKER_${upper})
            add_link_options("-fuse-ld=${linker}")
            message(STATUS "Linking with ${linker}")
            break()
        endif()
    endforeach()
endif()

# Debug information of the optimised build. A developer's own configure keeps
# it whole for the debugger; the test scripts ask for less: the plain run reads
# none, the sanitizer run needs line tables for its stack traces.
set(TOVANA_DEBUG_INFO "full" CACHE STRING "Debug information of RelWithDebInfo builds: full, lines or none")
set_property(CACHE TOVANA_DEBUG_INFO PROPERTY STRINGS full lines none)
if(TOVANA_DEBUG_INFO STREQUAL "lines")
    set(debug_flag "-g1")
elseif(TOVANA_DEBUG_INFO STREQUAL "none")
    set(debug_flag "-g0")
elseif(TOVANA_DEBUG_INFO STREQUAL "full")
    set(debug_flag "-g")
else()
    message(FATAL_ERROR "TOVANA_DEBUG_INFO is full, lines or none, not '${TOVANA_DEBUG_INFO}'")
endif()
string(REGEX REPLACE "(^| )-g[0-9]?( |$)" "\\1${debug_flag}\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO
       "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")

# Tests find their data beside their program, not through the absolute source
# and build folders Qt Test would compile into each of them: those paths differ
# between two checkouts of the tree, so no compiler cache could share a test's
# object, and the tests could not share one precompiled header.
if(TARGET Qt6::Test)
    set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
endif()

# QML compiled ahead of time starts the app faster; a build that only runs
# the tests (CI, the sanitizer run) loses nothing by compiling it at load
# instead, and saves compiling the generated C++ of every QML file.
option(TOVANA_QML_CACHEGEN "Compile the QML modules' files ahead of time" ON)
if(NOT TOVANA_QML_CACHEGEN)
    macro(qt_add_qml_module target)
        qt6_add_qml_module(${target} ${ARGN} NO_CACHEGEN)
    endmacro()
endif()

option(TOVANA_PRECOMPILED_HEADERS "Precompile the headers most sources include" ON)
option(TOVANA_UNITY_BUILD "Compile the libraries' sources in batches" ON)
set(TOVANA_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/precompiled)

# The tests' own code is compiled without optimisation: it runs for seconds,
# and optimising it cost more than half of each test's compile. The libraries
# they test stay optimised. (Not in a fuzzing build: its targets compile
# readers of outside data from their sources and share the tests' headers.)
set(TOVANA_TEST_CODE_OPTIONS "")
if(NOT TOVANA_FUZZ)
    set(TOVANA_TEST_CODE_OPTIONS -O0)
endif()

# Every target a target links, directly or through others' interfaces.
function(_tovana_link_closure target out)
    set(seen ${${out}})
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS direct interface)
        if(NOT dep OR NOT TARGET ${dep} OR dep IN_LIST seen)
            continue()
        endif()
        get_target_property(aliased ${dep} ALIASED_TARGET)
        if(aliased)
            set(dep ${aliased})
        endif()
        list(APPEND seen ${dep})
        _tovana_link_closure(${dep} seen)
    endforeach()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The set of precompiled headers that fits what a target links.
function(_tovana_header_set target out)
    set(deps "")
    _tovana_link_closure(${target} deps)
    if("Qt6::Quick" IN_LIST deps)
        set(${out} quick_headers.h PARENT_SCOPE)
    elseif("Qt6::Qml" IN_LIST deps)
        set(${out} qml_headers.h PARENT_SCOPE)
    elseif("Qt6::Core" IN_LIST deps AND "QCoro6::Core" IN_LIST deps AND "Qt6::Network" IN_LIST deps)
        set(${out} core_headers.h PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

function(_tovana_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _tovana_targets_below(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Our libraries each precompile the header set that fits them and compile
# their sources in batches; the test programs share one precompiled set, made
# by tovana_test_pch with the flags they all have. Other programs are a file or
# two each: a header set of their own would cost more than it saves.
function(tovana_speed_up_targets)
    _tovana_targets_below(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
            continue()
        endif()
        # Qt's own pieces of a QML module (plugins, their initialisers, resources).
        # Only the plugins hold a class for moc: the others skip its scan, a
        # step of a second or two each.
        if(target MATCHES "(plugin_init|_resources_[0-9]+|_qmlcache)$" OR target STREQUAL "tovana_test_pch")
            set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
        endif()
        if(target MATCHES "(plugin|plugin_init|_resources_[0-9]+|_qmlcache|_tooling)$")
            continue()
        endif()
        get_target_property(tests_pch ${target} TOVANA_TEST_PROGRAM)
        if(tests_pch OR target STREQUAL "tovana_test_pch")
            target_compile_options(${target} PRIVATE ${TOVANA_TEST_CODE_OPTIONS})
        endif()
        if(TOVANA_PRECOMPILED_HEADERS)
            if(tests_pch AND TARGET tovana_test_pch)
                target_precompile_headers(${target} REUSE_FROM tovana_test_pch)
                # A test's moc output is included by its own source, which
                # leaves the target's moc unit empty: loading the precompiled
                # headers for nothing would cost several seconds a test.
                get_target_property(binary_dir ${target} BINARY_DIR)
                set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            elseif(type STREQUAL "STATIC_LIBRARY")
                _tovana_header_set(${target} headers)
                if(headers)
                    target_precompile_headers(${target} PRIVATE ${TOVANA_PCH_DIR}/${headers})
                endif()
            endif()
        endif()
        if(TOVANA_UNITY_BUILD AND type STREQUAL "STATIC_LIBRARY")
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
            # A source compiled inside a batch counts as an included file to GCC,
            # which then flags every coroutine frame that holds a file-local type
            # (a logging category, a lambda): true of any such file, and harmless.
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
            endif()
        endif()
    endforeach()
endfunction()
