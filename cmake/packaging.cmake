# What `cmake --install` adds beside the targets: the pkg-config file and the CMake package,
# both relocatable, so a driver builds against the installed header wherever it lies.
include(CMakePackageConfigHelpers)

set(IMAGENH_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/imagenh)
# The package names only the targets it installs: a Windows build has no stand-in.
if(WIN32)
  set(IMAGENH_PACKAGE_TARGETS "the target imagenh::imagenh (imagenh.dll, its import library\n# libimagenh.dll.a and its header)")
else()
  set(IMAGENH_PACKAGE_TARGETS "the targets imagenh::imagenh (the library and its header) and\n# imagenh::imagenh_win32 (the stand-in for the Windows services, for a port that calls them)")
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/imagenhConfig.cmake.in
  ${PROJECT_BINARY_DIR}/imagenhConfig.cmake INSTALL_DESTINATION ${IMAGENH_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/imagenhConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(EXPORT imagenhTargets NAMESPACE imagenh:: DESTINATION ${IMAGENH_CMAKE_DIR}
  COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/imagenhConfig.cmake ${PROJECT_BINARY_DIR}/imagenhConfigVersion.cmake
  DESTINATION ${IMAGENH_CMAKE_DIR} COMPONENT development)

if(NOT WIN32)
  file(RELATIVE_PATH IMAGENH_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/imagenh.pc.in ${PROJECT_BINARY_DIR}/imagenh.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/imagenh.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
  # Installed binaries find their libraries beside them, wherever the prefix is.
  set_target_properties(imagenh imagenh_win32 PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET imagenh_tool)
    set_target_properties(imagenh_tool PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  # Install into a scratch prefix and build the example driver against it. A sanitizer
  # build is left out: its library cannot be loaded by a program built without one.
  if(BUILD_TESTING AND TARGET imagenh_tool)
    # The README's first command, minus installing and building, against this build.
    add_test(NAME demo.RunsOnTheBundledSample COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-demo.sh
             ${PROJECT_BINARY_DIR})
    set_tests_properties(demo.RunsOnTheBundledSample PROPERTIES
      ENVIRONMENT "IMAGENH_DEMO_OUT=${PROJECT_BINARY_DIR}/demo-output")
  endif()
  if(BUILD_TESTING AND NOT IMAGENH_SANITIZE)
    add_test(NAME install.PackageHoldsTheInterfaceAndBuildsItsUsers
      COMMAND ${PROJECT_SOURCE_DIR}/tests/install/check_install.sh ${PROJECT_BINARY_DIR}
              ${PROJECT_SOURCE_DIR} ${CMAKE_CXX_COMPILER})
  endif()
endif()
