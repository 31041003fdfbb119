# Writing the licence page's texts as resource files under ${license_out}, each appended to
# ${license_resources}:
#   <SPDX id>.txt        one file per licence, however many entries it covers
#   notices/<key>.txt    an entry's copyright lines
#   packages/<key>.txt   in a vcpkg build, an entry's whole text: its library's copyright file
# Debian's files are read from ${ZELVAN_PACKAGE_DOCS}, vcpkg's from ${license_vcpkg_share}.
include(${CMAKE_CURRENT_LIST_DIR}/DebianCopyright.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VcpkgCopyright.cmake)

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

# zelvan_license_text(<SPDX id> [HEADING <line>]
#                     FILES <file>... | DEP5 <package> <licence name> | PORT <port> <first words>)
# PORT takes the licence's words from a vcpkg port's copyright file, from the line holding
# <first words> on.
function(zelvan_license_text spdx)
    cmake_parse_arguments(ARG "" "HEADING" "FILES;DEP5;PORT" ${ARGN})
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
    if(ARG_PORT)
        list(GET ARG_PORT 0 port)
        list(GET ARG_PORT 1 words)
        zelvan_vcpkg_copyright_from(part ${license_vcpkg_share} ${port} "${words}")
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

# zelvan_license_package(<key> PORTS <port>...): the entry's whole text, its vcpkg ports'
# copyright files as upstream wrote them (copyright lines and licences, however many).
function(zelvan_license_package key)
    cmake_parse_arguments(ARG "" "" "PORTS" ${ARGN})
    zelvan_vcpkg_copyright(text ${license_vcpkg_share} ${ARG_PORTS})
    _zelvan_license_resource(packages/${key}.txt "${text}")
    set(license_resources ${license_resources} PARENT_SCOPE)
endfunction()
