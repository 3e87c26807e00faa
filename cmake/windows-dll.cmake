# imagenh.dll's export table and its import library for Microsoft's linker, for the
# Windows build (included from src/imagenh/CMakeLists.txt).

# The DLL exports exactly the names of imagenh.def: the interface under Microsoft's
# C++ names.
target_sources(imagenh PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/imagenh.def)

# imagenh.lib, beside the DLL: an import library in the short form Microsoft's linker
# makes, for drivers built with Microsoft's tools. (libimagenh.dll.a serves mingw-w64.)
find_program(IMAGENH_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(IMAGENH_IMPORT_LIBRARY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/imagenh.lib)
add_custom_command(OUTPUT ${IMAGENH_IMPORT_LIBRARY}
  COMMAND ${IMAGENH_DLLTOOL} -m i386:x86-64 -d ${CMAKE_CURRENT_SOURCE_DIR}/imagenh.def
          -l ${IMAGENH_IMPORT_LIBRARY}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/imagenh.def VERBATIM)
add_custom_target(imagenh_import_library ALL DEPENDS ${IMAGENH_IMPORT_LIBRARY})
set_target_properties(imagenh_import_library PROPERTIES IMPORT_LIBRARY_FILE ${IMAGENH_IMPORT_LIBRARY})
install(FILES ${IMAGENH_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
