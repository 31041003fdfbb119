# Every dependency is a Debian package (tools/install-deps.sh installs them).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Concurrent Network Gui Widgets Qml Quick QuickControls2 DBus Test)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network Qml)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
if(ZELVAN_BUILD_TESTS)
    find_package(GTest REQUIRED)
    find_package(ZLIB REQUIRED)  # compressed answers in tests
endif()
if(ZELVAN_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
