# The Qt-free build for Windows, cross-compiled here: the JSON library is header-only and comes
# from the build machine, GoogleTest is built from Debian's sources with the cross compiler.
# Only the nlohmann folder is exposed, so no header of the build machine's C library can reach
# the Windows compile.
set(zelvan_json_include ${PROJECT_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${zelvan_json_include})
file(CREATE_LINK /usr/include/nlohmann ${zelvan_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${zelvan_json_include})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

if(ZELVAN_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
