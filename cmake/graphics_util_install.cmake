# Install rules: the shared and the static library side by side, the public
# header, the image_to_cursor tool and its manual page, a CMake package
# (find_package(graphics_util CONFIG)) offering both libraries, and one
# pkg-config file. Included from the top-level CMakeLists.txt, after the
# library's dependencies are listed (cmake/graphics_util_dependencies.cmake).
include(CMakePackageConfigHelpers)

set(GRAPHICS_UTIL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/graphics_util)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "graphics_util's package needs CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()

# Each kind of library has a targets file of its own, so that the config file
# can offer the static one only where its private dependencies are found.
if(TARGET graphics_util_shared)
  install(TARGETS graphics_util_shared
    EXPORT graphics_util_shared_targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT graphics_util_shared_targets
    NAMESPACE graphics_util::
    FILE graphics_util-shared-targets.cmake
    DESTINATION ${GRAPHICS_UTIL_CMAKE_DIR})
endif()
if(TARGET graphics_util_static)
  install(TARGETS graphics_util_static
    EXPORT graphics_util_static_targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT graphics_util_static_targets
    NAMESPACE graphics_util::
    FILE graphics_util-static-targets.cmake
    DESTINATION ${GRAPHICS_UTIL_CMAKE_DIR})
endif()

# The installed tool finds the installed shared library next to it.
get_target_property(tool_library graphics_util ALIASED_TARGET)
if(tool_library STREQUAL "graphics_util_shared")
  file(RELATIVE_PATH tool_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(image_to_cursor PROPERTIES INSTALL_RPATH "$ORIGIN/${tool_to_lib}")
endif()
install(TARGETS image_to_cursor
  EXPORT graphics_util_tool_targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT graphics_util_tool_targets
  NAMESPACE graphics_util::
  FILE graphics_util-tool-targets.cmake
  DESTINATION ${GRAPHICS_UTIL_CMAKE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/image_to_cursor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/include/graphics_util.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The config file finds the private dependencies again for the static
# library, one line each, from the list the top-level file made.
list(JOIN GRAPHICS_UTIL_PRIVATE_CONFIG_FINDS "\n  " GRAPHICS_UTIL_CONFIG_PRIVATE_FINDS)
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

# pkg-config file, one for both libraries: `pkg-config --libs` links the
# shared library (the header's own SDL and GL besides), `--static` adds the
# private dependencies and the C++ runtime for the static archive. Installed
# under /usr, its prefix is /usr itself, so that pkg-config leaves out the
# system folders as it does for every other package; elsewhere the paths are
# relative to the file's own folder, so the installed tree can be moved. The
# choice is made at install time, where `cmake --install --prefix` is known.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pc_to_prefix /${pc_dir} /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
set(PC_REQUIRES "sdl >= 1.2.10 gl")
list(JOIN GRAPHICS_UTIL_PRIVATE_PC_REQUIRES " " PC_REQUIRES_PRIVATE)
set(PC_LIBS_PRIVATE "${GRAPHICS_UTIL_PRIVATE_PC_LIBS}")
foreach(lib IN LISTS GRAPHICS_UTIL_CXX_RUNTIME)
  list(APPEND PC_LIBS_PRIVATE "-l${lib}")
endforeach()
list(JOIN PC_LIBS_PRIVATE " " PC_LIBS_PRIVATE)
set(PC_PREFIX "@PC_PREFIX@")  # filled in at install time
configure_file(${CMAKE_CURRENT_LIST_DIR}/graphics_util.pc.in
  ${PROJECT_BINARY_DIR}/graphics_util.pc.in @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(PC_PREFIX /usr)
  else()
    set(PC_PREFIX \"\\\${pcfiledir}/${pc_to_prefix}\")
  endif()
  configure_file(\"${PROJECT_BINARY_DIR}/graphics_util.pc.in\"
    \"${PROJECT_BINARY_DIR}/pkgconfig/graphics_util.pc\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/graphics_util.pc DESTINATION ${pc_dir})
