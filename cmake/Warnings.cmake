# zelvan_set_warnings(target): the project's warning set; errors when ZELVAN_WARNINGS_AS_ERRORS.
function(zelvan_set_warnings target)
    if(MSVC)
        # /utf-8: the sources are UTF-8 (Russian texts); /permissive-: standard C++ only.
        target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
        if(ZELVAN_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE /WX)
        endif()
        return()
    endif()
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
        -Woverloaded-virtual -Wimplicit-fallthrough -Wformat=2
        # Locals that hide locals; a constructor parameter named like its member is fine.
        $<IF:$<CXX_COMPILER_ID:GNU>,-Wshadow=local,-Wshadow>)
    if(ZELVAN_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
