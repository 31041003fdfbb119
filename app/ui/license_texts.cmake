# The full licence texts behind the licence page, built into the program's resources:
#   :/licenses/<SPDX id>.txt        one file per licence, however many entries it covers
#   :/licenses/notices/<key>.txt    an entry's copyright lines
# The keys and SPDX ids are those of app/core/license_entries.cpp. The texts come from the
# build machine's Debian files (the standard licences from /usr/share/common-licenses, the
# copyright lines and the short permissive licences from /usr/share/doc/<package>/copyright);
# what Debian does not carry is committed under licenses/ (see its README). Elsewhere point
# ZELVAN_COMMON_LICENSES and ZELVAN_PACKAGE_DOCS at folders laid out the same way.
include(${PROJECT_SOURCE_DIR}/cmake/DebianCopyright.cmake)

set(ZELVAN_COMMON_LICENSES /usr/share/common-licenses CACHE PATH
    "Folder of the standard licence texts (Debian's common-licenses)")
set(ZELVAN_PACKAGE_DOCS /usr/share/doc CACHE PATH
    "Folder of <package>/copyright files in Debian's machine-readable format")

set(license_out ${CMAKE_CURRENT_BINARY_DIR}/licenses)
set(license_resources)

# Writes a resource file, touching it only when its text changed (no needless rebuilds).
function(_zelvan_license_resource name text)
    file(WRITE ${license_out}/${name}.new "${text}")
    file(COPY_FILE ${license_out}/${name}.new ${license_out}/${name} ONLY_IF_DIFFERENT)
    file(REMOVE ${license_out}/${name}.new)
    set(license_resources ${license_resources} ${license_out}/${name} PARENT_SCOPE)
endfunction()

function(_zelvan_read_source out_var file)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "Licence source missing: ${file} (see app/ui/license_texts.cmake)")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} text)
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# zelvan_license_text(<SPDX id> [HEADING <line>] FILES <file>... | DEP5 <package> <licence name>)
function(zelvan_license_text spdx)
    cmake_parse_arguments(ARG "" "HEADING" "FILES;DEP5" ${ARGN})
    set(text "")
    if(ARG_HEADING)
        set(text "${ARG_HEADING}\n\n")
    endif()
    foreach(file IN LISTS ARG_FILES)
        _zelvan_read_source(part ${file})
        if(NOT text STREQUAL "")
            string(APPEND text "\n\n")
        endif()
        string(APPEND text "${part}")
    endforeach()
    if(ARG_DEP5)
        list(GET ARG_DEP5 0 package)
        list(GET ARG_DEP5 1 name)
        set(file ${ZELVAN_PACKAGE_DOCS}/${package}/copyright)
        _zelvan_read_source(unused ${file})
        zelvan_dep5_license(part ${file} "${name}")
        string(APPEND text "${part}")
    endif()
    # Some texts open with empty lines; the page starts with the licence's name.
    string(REGEX REPLACE "^\n+" "" text "${text}")
    string(REGEX REPLACE "[ \t\n]+$" "\n" text "${text}")
    _zelvan_license_resource(${spdx}.txt "${text}")
    set(license_resources ${license_resources} PARENT_SCOPE)
endfunction()

# zelvan_license_notice(<key> TEXT <line>... | DEBIAN <package>... [FILES <pattern>...])
# FILES picks the copyright paragraphs of what the program ships ("*" by default).
function(zelvan_license_notice key)
    cmake_parse_arguments(ARG "" "" "TEXT;DEBIAN;FILES" ${ARGN})
    set(lines ${ARG_TEXT})
    if(NOT ARG_FILES)
        set(ARG_FILES "*")
    endif()
    foreach(package IN LISTS ARG_DEBIAN)
        set(file ${ZELVAN_PACKAGE_DOCS}/${package}/copyright)
        _zelvan_read_source(unused ${file})
        zelvan_dep5_copyright(found ${file} ${ARG_FILES})
        string(REPLACE "\n" ";" found "${found}")
        list(APPEND lines ${found})
    endforeach()
    list(REMOVE_DUPLICATES lines)
    list(JOIN lines "\n" text)
    _zelvan_license_resource(notices/${key}.txt "${text}\n")
    set(license_resources ${license_resources} PARENT_SCOPE)
endfunction()

zelvan_license_text(MPL-2.0 FILES ${ZELVAN_COMMON_LICENSES}/MPL-2.0)
# The LGPL v3 is a set of permissions added to the GPL v3: it is whole only with it.
zelvan_license_text(LGPL-3.0-only
    FILES ${ZELVAN_COMMON_LICENSES}/LGPL-3 ${ZELVAN_COMMON_LICENSES}/GPL-3)
zelvan_license_text(Apache-2.0 FILES ${ZELVAN_COMMON_LICENSES}/Apache-2.0)
# Debian keeps the MIT (Expat) and ISC words in the packages' own copyright files, untitled.
zelvan_license_text(MIT HEADING "MIT License" DEP5 nlohmann-json3-dev Expat)
zelvan_license_text(ISC HEADING "ISC License" DEP5 libsodium23 ISC)
zelvan_license_text(LicenseRef-Wintun-Prebuilt-Binaries
    FILES ${PROJECT_SOURCE_DIR}/licenses/wintun-prebuilt-binaries.txt)

# What Debian does not package: the holders as each project names them (see licenses/README.md).
zelvan_license_notice(xray-core TEXT "Copyright the Xray-core authors (Project X)")
zelvan_license_notice(share-link-converter TEXT "Copyright the Zelvan authors")
zelvan_license_notice(wintun TEXT "Copyright WireGuard LLC")
# Qt Core, Gui, Widgets, Network, DBus, Concurrent (qtbase); Qml, Quick, Quick Controls
# (qtdeclarative); the SVG image support that draws the logo (qtsvg).
zelvan_license_notice(qt6 DEBIAN libqt6core6 libqt6qml6 libqt6svg6)
zelvan_license_notice(qcoro DEBIAN libqcoro6core0)
zelvan_license_notice(nlohmann-json DEBIAN nlohmann-json3-dev)
zelvan_license_notice(libsodium DEBIAN libsodium23)
# The library proper is core/; "*" names the project's authors as a whole.
zelvan_license_notice(zxing-cpp DEBIAN libzxing2 FILES "*" "core/*")
# The font file itself, not the package's web files.
zelvan_license_notice(material-icons DEBIAN fonts-material-design-icons-iconfont
    FILES "dist/fonts/*.ttf")

# rcc compresses only files it can shrink by 70 %; these texts shrink by about 65 %, and kept
# whole they would be three times the size in the program (80 KB against 28 KB).
qt_add_resources(zelvan_ui "zelvan_ui_licenses" PREFIX "/licenses" BASE ${license_out}
    OPTIONS --threshold 10 FILES ${license_resources})
