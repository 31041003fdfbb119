# A compiler cache, when one is installed: a fresh clone built again on the same machine (as the
# CI does) compiles only what changed. Paths are taken relative to the source folder and the
# working folder is left out of the key, so clones in different folders share the cache.
find_program(ZELVAN_CCACHE ccache)
if(ZELVAN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_MAXSIZE=12G ${ZELVAN_CCACHE})
endif()
