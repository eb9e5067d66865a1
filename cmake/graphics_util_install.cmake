# Install rules: the library, the public header, the image_to_cursor tool, a
# CMake package (find_package(graphics_util CONFIG)) and a pkg-config file.
# Included from the top-level CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(GRAPHICS_UTIL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/graphics_util)

if(BUILD_SHARED_LIBS)
  # The installed tool finds the installed library next to it.
  file(RELATIVE_PATH tool_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(image_to_cursor PROPERTIES INSTALL_RPATH "$ORIGIN/${tool_to_lib}")
endif()

install(TARGETS graphics_util image_to_cursor
  EXPORT graphics_util_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/util/graphics_util.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT graphics_util_targets
  NAMESPACE graphics_util::
  FILE graphics_util-targets.cmake
  DESTINATION ${GRAPHICS_UTIL_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/graphics_util-config.cmake.in
  ${PROJECT_BINARY_DIR}/graphics_util-config.cmake
  INSTALL_DESTINATION ${GRAPHICS_UTIL_CMAKE_DIR})
# 0.x: a new minor version may break the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/graphics_util-config-version.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/graphics_util-config.cmake
  ${PROJECT_BINARY_DIR}/graphics_util-config-version.cmake
  ${CMAKE_CURRENT_LIST_DIR}/graphics_util_cursor.cmake
  DESTINATION ${GRAPHICS_UTIL_CMAKE_DIR})

# pkg-config file. Paths are relative to the file's own folder, so the
# installed tree can be moved (and --prefix given at install time works).
# `pkg-config --libs` must be enough to link: for the static library that
# means everything it uses, the C++ runtime included; for the shared library
# only what the header exposes (SDL, GL), the rest going to the .private
# fields for `pkg-config --static`.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "graphics_util.pc needs CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()
file(RELATIVE_PATH pc_to_prefix /${pc_dir} /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
set(PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")

# The C++ runtime that a C linker does not add by itself.
set(pc_runtime "")
foreach(lib IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
  if(NOT lib IN_LIST CMAKE_C_IMPLICIT_LINK_LIBRARIES)
    string(APPEND pc_runtime " -l${lib}")
  endif()
endforeach()

set(pc_public "sdl >= 1.2.10 gl")
set(pc_internal "SDL_image glu libpng libjpeg libwebp")
# giflib has no pkg-config file on Debian 12.
set(pc_gif " -lgif")
if(BUILD_SHARED_LIBS)
  set(PC_REQUIRES "${pc_public}")
  set(PC_REQUIRES_PRIVATE "${pc_internal}")
  set(PC_LIBS "-L\${libdir} -lgraphics_util")
  set(PC_LIBS_PRIVATE "${pc_runtime}${pc_gif}")
  set(PC_CFLAGS "-I\${includedir} -DGRAPHICS_UTIL_SHARED")
else()
  set(PC_REQUIRES "${pc_public} ${pc_internal}")
  set(PC_REQUIRES_PRIVATE "")
  set(PC_LIBS "-L\${libdir} -lgraphics_util${pc_runtime}${pc_gif}")
  set(PC_LIBS_PRIVATE "")
  set(PC_CFLAGS "-I\${includedir}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/graphics_util.pc.in ${PROJECT_BINARY_DIR}/graphics_util.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/graphics_util.pc DESTINATION ${pc_dir})
