# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(toolchain_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${toolchain_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${toolchain_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${toolchain_prefix}-windres)

# A driver adds its install prefix of imagenh with -DCMAKE_FIND_ROOT_PATH=P.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${toolchain_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# <icm.h> writes the ICC signatures (CLASS_SCANNER ...) as multi-character constants.
set(CMAKE_C_FLAGS_INIT "-Wno-multichar")
set(CMAKE_CXX_FLAGS_INIT "-Wno-multichar")

# Programs (the test suites, a driver built with this file) carry their own runtime,
# so Wine or a driver's machine needs nothing beside them. imagenh.dll itself links
# no language runtime at all (src/imagenh/CMakeLists.txt).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(wine_program NAMES wine64 wine)
  if(wine_program)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_program})
  endif()
endif()
