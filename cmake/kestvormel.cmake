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

# kv_add_gtest(name sources... LIBS libs...): one test executable, discovered by CTest.
function(kv_add_gtest name)
    cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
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
