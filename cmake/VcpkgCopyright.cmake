# Reading the copyright files that vcpkg installs with every port,
# <installed>/<triplet>/share/<port>/copyright: upstream's licence file as it is, or several of
# them joined, each under its file name.

function(_zelvan_vcpkg_copyright_file out_var share port)
    set(file ${share}/${port}/copyright)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "Licence source missing: the vcpkg port ${port} has no copyright "
                            "file in ${share} (is the port in vcpkg.json?)")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    set(${out_var} ${file} PARENT_SCOPE)
endfunction()

# zelvan_vcpkg_copyright(<var> <share folder> <port>...): the ports' copyright files whole, one
# after the other; a text that an earlier port already carries is not repeated. Fails, naming the
# port and the folder, when a port has none.
function(zelvan_vcpkg_copyright out_var share)
    set(text "")
    set(seen)
    foreach(port IN LISTS ARGN)
        _zelvan_vcpkg_copyright_file(file ${share} ${port})
        file(SHA256 ${file} digest)
        if(digest IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${digest})
        file(READ ${file} part)
        if(NOT text STREQUAL "")
            string(APPEND text "\n\n")
        endif()
        string(APPEND text "${part}")
    endforeach()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# zelvan_vcpkg_copyright_from(<var> <share folder> <port> <words>): the port's copyright file
# from the first line holding <words> on: a licence's words without the copyright lines above
# them. Fails when the file has no such line.
function(zelvan_vcpkg_copyright_from out_var share port words)
    _zelvan_vcpkg_copyright_file(file ${share} ${port})
    file(READ ${file} text)
    string(FIND "${text}" "${words}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${file}: no line with \"${words}\"")
    endif()
    string(SUBSTRING "${text}" 0 ${at} before)
    string(FIND "${before}" "\n" line_start REVERSE)
    math(EXPR line_start "${line_start} + 1")
    string(SUBSTRING "${text}" ${line_start} -1 text)
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
