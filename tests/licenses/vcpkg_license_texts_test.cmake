# The licence texts of a vcpkg build: app/ui/license_texts.cmake configured against a small
# installed tree (tests/licenses/vcpkg) whose copyright files name their port.
# cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -P vcpkg_license_texts_test.cmake
#
# With -DCASE=<name> it runs one of the configurations that must fail.
cmake_minimum_required(VERSION 3.25)

set(fixture ${SOURCE_DIR}/tests/licenses/vcpkg)
set(share ${fixture}/installed/x64-windows/share)

function(expect_equal what actual expected)
    if(NOT actual STREQUAL expected)
        message(SEND_ERROR "${what}:\n--- got ---\n${actual}\n--- expected ---\n${expected}")
    endif()
endfunction()

function(port_file out_var port)
    file(READ ${share}/${port}/copyright text)
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Configures the licence texts as the program's build does, against a vcpkg tree and an Xray
# licence file; the resource list that would go into the program lands in resource_files.
macro(build_texts installed xray_license)
    set(VCPKG_INSTALLED_DIR ${installed})
    set(VCPKG_TARGET_TRIPLET x64-windows)
    set(ZELVAN_XRAY_LICENSE ${xray_license})
    set(PROJECT_SOURCE_DIR ${SOURCE_DIR})
    set(CMAKE_CURRENT_BINARY_DIR ${WORK_DIR})
    set(license_out ${WORK_DIR}/licenses)
    include(${SOURCE_DIR}/app/ui/license_texts.cmake)
endmacro()

function(qt_add_resources target name)
    cmake_parse_arguments(ARG "" "PREFIX;BASE" "OPTIONS;FILES" ${ARGN})
    set(resource_files ${ARG_FILES} PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "missing-port")
    # A tree without the libpng port: the manifest lost it, or this is not vcpkg's tree.
    set(tree ${WORK_DIR}/without-libpng)
    file(REMOVE_RECURSE ${tree})
    file(COPY ${fixture}/installed DESTINATION ${tree})
    file(REMOVE_RECURSE ${tree}/installed/x64-windows/share/libpng)
    build_texts(${tree}/installed ${fixture}/xray/LICENSE)
    return()
elseif(CASE STREQUAL "no-xray-licence")
    build_texts(${fixture}/installed "")
    return()
elseif(CASE STREQUAL "no-licence-words")
    # The MIT words are looked for in nlohmann-json's file; a file without them is refused.
    set(tree ${WORK_DIR}/without-words)
    file(REMOVE_RECURSE ${tree})
    file(COPY ${fixture}/installed DESTINATION ${tree})
    file(WRITE ${tree}/installed/x64-windows/share/nlohmann-json/copyright "Some other licence\n")
    build_texts(${tree}/installed ${fixture}/xray/LICENSE)
    return()
endif()

# Each failing configuration stops with a message that names what is missing and where.
foreach(failure IN ITEMS
        "missing-port|the vcpkg port libpng has no copyright file in [^\n]*/without-libpng/installed/x64-windows/share"
        "no-xray-licence|set ZELVAN_XRAY_LICENSE to the LICENSE file of the Xray release archive"
        "no-licence-words|without-words/installed/x64-windows/share/nlohmann-json/copyright: no line with \"Permission is hereby granted\"")
    string(REPLACE "|" ";" failure "${failure}")
    list(GET failure 0 case)
    list(GET failure 1 message)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DWORK_DIR=${WORK_DIR}
                            -DCASE=${case} -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
    string(REGEX REPLACE "\n +" " " errors "${errors}")  # CMake wraps the message's lines
    if(result EQUAL 0)
        message(SEND_ERROR "${case}: the configuration did not fail")
    elseif(NOT errors MATCHES "FATAL_ERROR|Error")
        message(SEND_ERROR "${case}: failed without an error message:\n${errors}")
    elseif(NOT errors MATCHES "${message}")
        message(SEND_ERROR "${case}: the message does not say \"${message}\":\n${errors}")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR}/licenses)
build_texts(${fixture}/installed ${fixture}/xray/LICENSE)

# Every library vcpkg builds is its port's copyright file, under the entry's key.
foreach(pair IN ITEMS qcoro=qcoro nlohmann-json=nlohmann-json libsodium=libsodium
                      zxing-cpp=nu-book-zxing-cpp yaml-cpp=yaml-cpp cppwinrt=cppwinrt openssl=openssl
                      pcre2=pcre2
                      double-conversion=double-conversion zlib=zlib libpng=libpng
                      freetype=freetype bzip2=bzip2 brotli=brotli)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 key)
    list(GET pair 1 port)
    file(READ ${license_out}/packages/${key}.txt written)
    port_file(expected ${port})
    expect_equal("packages/${key}.txt" "${written}" "${expected}")
endforeach()

# FreeType's file joins three licences and holds characters that CMake lists break on: whole.
file(READ ${license_out}/packages/freetype.txt freetype)
foreach(part IN ITEMS "LICENSE.TXT:" "FTL.TXT:" "GPLv2.TXT:" "a;b" "[either]" "back\\slash")
    string(FIND "${freetype}" "${part}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "freetype.txt lost \"${part}\"")
    endif()
endforeach()

# Qt's modules carry the same file; it is there once, then the one that differs.
file(READ ${license_out}/packages/qt6.txt qt)
port_file(qtbase qtbase)
port_file(qtsvg qtsvg)
expect_equal("packages/qt6.txt" "${qt}" "${qtbase}\n\n${qtsvg}")

# The standard words for the converter and the font, without the ports' own copyright lines;
# the core's licence from the Xray archive.
file(READ ${license_out}/MIT.txt mit)
expect_equal("MIT.txt" "${mit}"
    "MIT License\n\nPermission is hereby granted (fixture words of the licence)\nand its second line.\n")
file(READ ${license_out}/Apache-2.0.txt apache)
expect_equal("Apache-2.0.txt" "${apache}"
    "                                 Apache License\n                           Version 2.0 (fixture words)\n\nthe rest of the fixture.\n")
file(READ ${license_out}/MPL-2.0.txt mpl)
file(READ ${fixture}/xray/LICENSE xray)
expect_equal("MPL-2.0.txt" "${mpl}" "${xray}")

# Everything written goes into the program, and nothing else.
file(GLOB_RECURSE written LIST_DIRECTORIES false ${license_out}/*)
list(SORT written)
list(SORT resource_files)
expect_equal("resources" "${resource_files}" "${written}")

# Every entry of the Windows list has its text: its library's file, or its copyright lines.
file(READ ${SOURCE_DIR}/app/core/license_entries.cpp entries)
string(REGEX MATCHALL "\"[a-z0-9-]+\",?[ \t\n]*(true)?}" keys "${entries}")
if(NOT keys)
    message(SEND_ERROR "found no entries in license_entries.cpp")
endif()
foreach(key IN LISTS keys)
    string(REGEX REPLACE "^\"([a-z0-9-]+)\".*$" "\\1" key "${key}")
    if(NOT EXISTS ${license_out}/packages/${key}.txt AND NOT EXISTS ${license_out}/notices/${key}.txt)
        message(SEND_ERROR "no text for the entry ${key}")
    endif()
endforeach()
