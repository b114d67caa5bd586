# Helpers shared by the module CMake files.

# brimvale_add_tests(<module> LIBS <libraries...>)
# Builds one GoogleTest program per <module>/tests/*_test.cpp and registers its tests with CTest.
# Tests run with the offscreen Qt platform; testing/ knows the build and source folders. Each
# test has a time limit, so one that waits for ever (an assertion failing inside a modal dialog)
# fails instead of holding up the run.
# Does nothing when the tests are turned off (BRIMVALE_BUILD_TESTS).
function(brimvale_add_tests module)
    if(NOT BRIMVALE_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
    # Support code shared by a module's test programs is compiled once.
    set(support_library)
    if(support_sources)
        set(support_library ${module}_test_support)
        # Objects, not an archive: support files that only register themselves (a Qt application
        # made before the tests run) must be linked even when no test names them.
        add_library(${support_library} OBJECT ${support_sources})
        target_link_libraries(${support_library} PUBLIC ${ARG_LIBS} brimvale_testing GTest::gtest)
        target_include_directories(${support_library} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    endif()
    foreach(source ${test_sources})
        get_filename_component(name ${source} NAME_WE)
        set(target ${module}_${name})
        add_executable(${target} ${source} ${ARG_SOURCES})
        target_link_libraries(${target} PRIVATE ${support_library} ${ARG_LIBS} brimvale_testing GTest::gtest GTest::gtest_main)
        target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tests)
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${DART_TESTING_TIMEOUT})
    endforeach()
endfunction()

# brimvale_export_map(<target> <map file>)
# The shared library exports exactly what the linker version script <map file> lets out.
# Component libraries use ${CMAKE_SOURCE_DIR}/cmake/component_exports.map (the four Dll* entry
# points); without a map of its own a library still keeps the standard library's code inside.
function(brimvale_export_map target map)
    set_target_properties(${target} PROPERTIES BRIMVALE_EXPORT_MAP ${map} LINK_DEPENDS ${map})
endfunction()

# brimvale_install_component(<target>)
# Installs a component library into the private folder the object runtime loads it from. It
# finds the platform library one folder up, in the public library folder.
function(brimvale_install_component target)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
    install(TARGETS ${target} LIBRARY DESTINATION ${BRIMVALE_INSTALL_COMPONENTDIR})
endfunction()

# brimvale_install_pkg_config(<template>)
# Configures <name>.pc.in (CMake's @VARIABLES@) and installs <name>.pc into the pkg-config
# folder. "%PREFIX%" becomes the prefix the tree is installed to, which is known only when
# installing (cmake --install --prefix, or the package's /usr).
function(brimvale_install_pkg_config template)
    get_filename_component(name ${template} NAME_WE)
    set(configured ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc.in)
    set(written ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc)
    configure_file(${template} ${configured} @ONLY)
    install(CODE "
        file(READ \"${configured}\" text)
        string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" text \"\${text}\")
        file(WRITE \"${written}\" \"\${text}\")
        file(INSTALL \"${written}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")")
endfunction()
