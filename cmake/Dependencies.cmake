# Every dependency is a Debian package (tools/install-deps.sh installs them).
if(ZELVAN_QT_FREE_ONLY)
    include(${CMAKE_CURRENT_LIST_DIR}/QtFreeDependencies.cmake)
    return()
endif()
# On Windows they come from vcpkg (vcpkg.json, docs/windows.md).
set(zelvan_qt_components Core Concurrent Network Gui Widgets Qml Quick QuickControls2 Test)
if(NOT WIN32)
    list(APPEND zelvan_qt_components DBus)  # notifications on the session bus
endif()
find_package(Qt6 6.4 REQUIRED COMPONENTS ${zelvan_qt_components})
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network Qml)
find_package(nlohmann_json 3.11 REQUIRED)
if(WIN32)
    # vcpkg's libsodium has a CMake package and Windows no pkg-config; the target keeps the name
    # the libraries link against.
    find_package(unofficial-sodium CONFIG REQUIRED)
    add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
    target_link_libraries(PkgConfig::SODIUM INTERFACE unofficial-sodium::sodium)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
# Clash subscriptions are YAML. Debian's package names its target "yaml-cpp", vcpkg's
# "yaml-cpp::yaml-cpp".
find_package(yaml-cpp REQUIRED)
if(NOT TARGET yaml-cpp::yaml-cpp)
    add_library(yaml-cpp::yaml-cpp INTERFACE IMPORTED)
    target_link_libraries(yaml-cpp::yaml-cpp INTERFACE yaml-cpp)
endif()
if(ZELVAN_BUILD_TESTS)
    find_package(GTest REQUIRED)
    find_package(ZLIB REQUIRED)  # compressed answers in tests
endif()
if(ZELVAN_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
