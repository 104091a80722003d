if(MSVC)
    add_compile_options(/W4 /utf-8 /permissive- /Zc:preprocessor)
else()
    add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wold-style-cast -Wshadow
        -Wnon-virtual-dtor -Wsuggest-override -Wextra-semi -Wcast-qual -Wformat=2)
    if(ORVALA_WERROR)
        add_compile_options(-Werror)
    endif()
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Every lock of ours says what it guards (support/ThreadSafety.h): a wrong access is an error in any clang build.
    add_compile_options(-Wthread-safety -Werror=thread-safety)
endif()

if(WIN32)
    add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)
endif()

add_compile_definitions($<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

if(ORVALA_HARDENING)
    # Undefined first, in this order on the command line: some toolchains define it already, and a redefinition is
    # a warning, so an error here.
    add_compile_options(-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    if(WIN32)
        # The driver links MinGW-w64's libssp, which holds the checks of both, only when told at the link too. PE has
        # no equivalent of control-flow protection or of read-only relocations.
        add_link_options(-fstack-protector-strong)
    else()
        add_compile_options(-fcf-protection)
        add_link_options(LINKER:-z,relro,-z,now)
    endif()
endif()

if(ORVALA_SANITIZERS)
    add_compile_options(-fsanitize=${ORVALA_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ORVALA_SANITIZERS})
endif()

if(ORVALA_LIBFUZZER)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
