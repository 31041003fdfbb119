# The Qt-free build for Windows. Cross-compiled here, the JSON library (header-only) comes from
# the build machine, with only its own folder exposed so that no header of the build machine's C
# library reaches the Windows compile, and GoogleTest is built from Debian's sources with the
# cross compiler. On Windows itself both come from vcpkg.
if(NOT WIN32)
    message(FATAL_ERROR "ZELVAN_QT_FREE_ONLY builds for Windows: use the windows-cross preset")
endif()
if(CMAKE_CROSSCOMPILING)
    set(zelvan_json_include ${PROJECT_BINARY_DIR}/json-include)
    file(MAKE_DIRECTORY ${zelvan_json_include})
    file(CREATE_LINK /usr/include/nlohmann ${zelvan_json_include}/nlohmann SYMBOLIC)
    add_library(nlohmann_json INTERFACE)
    target_include_directories(nlohmann_json SYSTEM INTERFACE ${zelvan_json_include})
    add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
else()
    find_package(nlohmann_json 3.11 REQUIRED)  # vcpkg's, on Windows itself
endif()

if(ZELVAN_BUILD_TESTS AND CMAKE_CROSSCOMPILING)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
elseif(ZELVAN_BUILD_TESTS)
    find_package(GTest REQUIRED)
    add_library(gmock_main ALIAS GTest::gmock_main)
endif()
