# The installed imagenh.dll is stripped; its debug information is installed beside it
# as imagenh.dll.debug, which the DLL names by its debug link, so that a debugger finds
# it there (included from src/imagenh/CMakeLists.txt, after the DLL's install rule).
target_compile_options(imagenh_objects PRIVATE -g)
find_program(IMAGENH_OBJCOPY NAMES ${CMAKE_OBJCOPY} x86_64-w64-mingw32-objcopy REQUIRED)
install(CODE "
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  # The link names the debug file by its name alone: it lies in the DLL's folder.
  foreach(step \"--only-keep-debug;imagenh.dll;imagenh.dll.debug\"
               \"--strip-all;--add-gnu-debuglink=imagenh.dll.debug;imagenh.dll\")
    execute_process(COMMAND \"${IMAGENH_OBJCOPY}\" \${step} WORKING_DIRECTORY \"\${folder}\"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"objcopy \${step} in \${folder} failed\")
    endif()
  endforeach()
  message(STATUS \"Stripped: \${folder}/imagenh.dll, its debug information in imagenh.dll.debug\")
" COMPONENT runtime)
