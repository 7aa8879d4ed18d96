# Helpers shared by the folders' CMake files.

# kv_sources(OUT_ALL OUT_QT dir): every .cpp below dir, sub-folders included; those ending in _qt.cpp
# need Qt and stay out of the Qt-free build.
function(kv_sources out_all out_qt dir)
    file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${dir}/*.cpp)
    set(_qt "")
    set(_plain "")
    foreach(f ${_all})
        if(f MATCHES "_qt\\.cpp$")
            list(APPEND _qt ${f})
        else()
            list(APPEND _plain ${f})
        endif()
    endforeach()
    set(${out_all} ${_plain} PARENT_SCOPE)
    set(${out_qt} ${_qt} PARENT_SCOPE)
endfunction()

# kv_add_gtest(name sources... LIBS libs...): one test executable, discovered by CTest. Its main
# (kv_test_main) gives it home and XDG folders of its own.
function(kv_add_gtest name)
    cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    kv_test_libs(_libs ${ARG_LIBS})
    target_link_libraries(${name} PRIVATE ${_libs} kv_test_main GTest::gtest GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE KV_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    set(_prefix "")
    if(ARG_PREFIX)
        set(_prefix ${ARG_PREFIX})
    endif()
    gtest_discover_tests(${name} TEST_PREFIX "${_prefix}" DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kv_add_plain_level_gtest(name filter PREFIX prefix): the suites of test executable name that filter picks
# (a --gtest_filter pattern) registered once more under "<prefix>plain." with VESK_SIMD=plain, so that the
# plain reference loops are tested on machines whose default level is a vector road.
function(kv_add_plain_level_gtest name filter)
    cmake_parse_arguments(ARG "" "PREFIX" "" ${ARGN})
    gtest_discover_tests(${name} TEST_PREFIX "${ARG_PREFIX}plain." TEST_FILTER "${filter}" DISCOVERY_TIMEOUT 60
        # One value per property: the discovery script flattens a list given as one property's value.
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "VESK_SIMD=set:plain")
endfunction()

# kv_app_library(sub LIBS libs...): the library kv_<sub> of one application folder, from every .cpp in it
# (moc runs on their headers); a folder that holds headers only gives an interface library.
function(kv_app_library sub)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB _hdr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(_src)
        add_library(kv_${sub} STATIC ${_src} ${_hdr})
        target_include_directories(kv_${sub} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(kv_${sub} PUBLIC ${ARG_LIBS})
    else()
        add_library(kv_${sub} INTERFACE)
        target_include_directories(kv_${sub} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(kv_${sub} INTERFACE ${ARG_LIBS})
    endif()
endfunction()

# An instrumented program is mostly the sanitizers' checks and their per-check data, and each of the
# application's two dozen test programs links nearly all of the engine and the application: in the sanitizer
# tree they load one shared copy instead, made of the same static libraries, so the objects (and their
# compiler cache entries) stay as they are. It holds every member, since it cannot know which ones a test
# reaches. The program, the engine's tests and the Qt-free builds' tests stay linked statically, as the
# program ships and as the plain tree tests them.
option(KV_SHARED_APP_TESTS "Link the application's test programs against one shared library" ${KV_SANITIZE})

# kv_add_app_shared(root): the shared library kv_app_shared of root and every static library of ours that
# it links, carrying their include folders, definitions and outside libraries to the tests that link it.
function(kv_add_app_shared root)
    set(_todo ${root})
    set(_members "")
    set(_outside "")
    while(_todo)
        list(POP_FRONT _todo _lib)
        if(_lib IN_LIST _members)
            continue()
        endif()
        list(APPEND _members ${_lib})
        get_target_property(_deps ${_lib} INTERFACE_LINK_LIBRARIES)
        if(NOT _deps)
            set(_deps "")
        endif()
        foreach(_dep ${_deps})
            # A library's own private links are marked link-only; the tests need no more of them than the
            # shared library links itself.
            if(_dep MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
                set(_dep ${CMAKE_MATCH_1})
                set(_private TRUE)
            else()
                set(_private FALSE)
            endif()
            if(NOT TARGET ${_dep})
                # Generated object lists (Qt's resources) end up in the shared library through the links.
                if(NOT _dep MATCHES "^\\$<" AND NOT _private)
                    list(APPEND _outside ${_dep})
                endif()
                continue()
            endif()
            get_target_property(_imported ${_dep} IMPORTED)
            get_target_property(_type ${_dep} TYPE)
            if(NOT _imported AND _type STREQUAL "STATIC_LIBRARY")
                list(APPEND _todo ${_dep})
            elseif(_imported AND NOT _private)
                list(APPEND _outside ${_dep})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_DUPLICATES _outside)

    add_library(kv_app_shared SHARED ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    set_target_properties(kv_app_shared PROPERTIES AUTOMOC OFF AUTORCC OFF)
    # Every member once as a whole; the members' own links follow, repeated where they form circles, and
    # find nothing left to take from them.
    set(_whole "")
    foreach(_lib ${_members})
        list(APPEND _whole $<TARGET_FILE:${_lib}>)
    endforeach()
    target_link_libraries(kv_app_shared PRIVATE -Wl,--whole-archive ${_whole} -Wl,--no-whole-archive ${_members}
                          PUBLIC ${_outside})
    # A statically linked program's own definitions come before every library's. So do this library's,
    # named first in each test program: the web engine exports library templates (a shared pointer's control
    # block) built without type information, and taking those fails the undefined-behaviour checks.
    target_link_options(kv_app_shared INTERFACE $<TARGET_FILE:kv_app_shared>)
    foreach(_lib ${_members})
        target_include_directories(kv_app_shared INTERFACE $<TARGET_PROPERTY:${_lib},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(kv_app_shared INTERFACE $<TARGET_PROPERTY:${_lib},INTERFACE_COMPILE_DEFINITIONS>)
        target_compile_options(kv_app_shared INTERFACE $<TARGET_PROPERTY:${_lib},INTERFACE_COMPILE_OPTIONS>)
    endforeach()
    set(KV_APP_SHARED_MEMBERS ${_members} CACHE INTERNAL "")
endfunction()

# kv_test_libs(out libs...): libs as a test program links them; with the shared application library, the
# members it holds become that library, once, so that no unit is both in the program and in the library.
function(kv_test_libs out)
    set(_libs ${ARGN})
    if(KV_SHARED_APP_TESTS AND TARGET kv_app_shared)
        set(_app FALSE)
        foreach(_lib ${ARGN})
            if(TARGET ${_lib})
                get_target_property(_dir ${_lib} SOURCE_DIR)
                if(_lib STREQUAL "kv_test_support" OR (_lib IN_LIST KV_APP_SHARED_MEMBERS AND
                                                       _dir MATCHES "^${PROJECT_SOURCE_DIR}/app(/|$)"))
                    set(_app TRUE)
                endif()
            endif()
        endforeach()
        if(_app)
            # In the place of the first member, so the include folders keep their order.
            set(_libs "")
            foreach(_lib ${ARGN})
                if(NOT _lib IN_LIST KV_APP_SHARED_MEMBERS)
                    list(APPEND _libs ${_lib})
                elseif(NOT kv_app_shared IN_LIST _libs)
                    list(APPEND _libs kv_app_shared)
                endif()
            endforeach()
        endif()
    endif()
    set(${out} ${_libs} PARENT_SCOPE)
endfunction()

# Installs a desktop entry (ENTRY, which names PROGRAM by its bare name) into DEST under the prefix, its
# TryExec= and Exec= naming the program by its installed path.
function(kv_install_entry entry program dest component)
    install(CODE "set(KV_ENTRY \"${entry}\")
set(KV_ENTRY_PROGRAM \"${program}\")
set(KV_ENTRY_DEST \"${dest}\")
set(KV_ENTRY_STAGE \"${CMAKE_CURRENT_BINARY_DIR}\")" COMPONENT ${component})
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_entry.cmake COMPONENT ${component})
endfunction()
