# Fails when a source folder includes a layer above its own.
# cmake -DROOT=<tree with app/, host/, cli/> -P check_layers.cmake
#
# Each folder lists the project folders its files may include; an include of another project
# folder (the first part of a quoted include path) is an upward include.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
    message(FATAL_ERROR "ROOT is not set")
endif()

set(project_folders text models core async platform services ui host cli)
set(allowed_text     text)
set(allowed_models   text models)
set(allowed_core     text models core)
set(allowed_async    text models core async)
set(allowed_platform text models core async platform)
set(allowed_services text models core async platform services)
set(allowed_ui       text models core async platform services ui)
set(allowed_host     text models core async platform services ui cli host)
set(allowed_cli      text models core async platform services cli)

set(layer_dirs
    text app/text models app/models core app/core async app/async platform app/platform
    services app/services ui app/ui host host cli cli)

set(violations 0)
list(LENGTH layer_dirs pair_count)
math(EXPR last "${pair_count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET layer_dirs ${i} layer)
    list(GET layer_dirs ${j} dir)
    file(GLOB_RECURSE files "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" target "${line}")
            if(NOT target IN_LIST project_folders)
                continue()
            endif()
            if(NOT target IN_LIST allowed_${layer})
                file(RELATIVE_PATH shown "${ROOT}" "${file}")
                message(SEND_ERROR "${shown}: ${layer} may not include ${target}: ${line}")
                math(EXPR violations "${violations} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()
if(violations GREATER 0)
    message(FATAL_ERROR "${violations} include(s) point up a layer")
endif()
message(STATUS "every include points down or sideways within its layer")
