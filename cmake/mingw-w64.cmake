# Cross-builds for 64-bit Windows with MinGW-w64, against the libraries that scripts/windows-deps builds; the tests
# run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{ORVALA_WINDOWS_DEPS})
    # Forced: a new set of versions is a new folder.
    set(ORVALA_WINDOWS_DEPS "$ENV{ORVALA_WINDOWS_DEPS}" CACHE PATH "Libraries built by scripts/windows-deps" FORCE)
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(ORVALA_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/orvala-zuzer/windows-deps/current" CACHE PATH "")
else()
    set(ORVALA_WINDOWS_DEPS "$ENV{HOME}/.cache/orvala-zuzer/windows-deps/current" CACHE PATH "")
endif()
if(NOT EXISTS "${ORVALA_WINDOWS_DEPS}/.complete")
    message(FATAL_ERROR "No libraries in ${ORVALA_WINDOWS_DEPS}: run scripts/windows-deps")
endif()
set(CMAKE_FIND_ROOT_PATH "${ORVALA_WINDOWS_DEPS}")
set(CMAKE_PREFIX_PATH "${ORVALA_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No MinGW runtime DLL to carry beside each program.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

find_program(WINE_PROGRAM NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(WINE_PROGRAM NAMES wine64 wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})

# pkg-config finds the Windows libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "${ORVALA_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# The static libcrypto brings the system libraries that it needs along.
set(OPENSSL_USE_STATIC_LIBS TRUE)
