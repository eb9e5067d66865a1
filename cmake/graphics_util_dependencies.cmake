# The library's private dependencies: linked into the library itself and
# never named by its header, so that a program linking the shared library
# does not see them, while a program linking the static archive needs each
# of them again. One call a dependency, in the top-level CMakeLists.txt:
#
#   graphics_util_private_pkg_module(<prefix> <module>)
#       a pkg-config module ("SDL_image>=1.2"), found here as
#       PkgConfig::<prefix>; a static consumer finds it again the same way
#       (the .pc's Requires.private, the package's pkg_check_modules).
#   graphics_util_private_package(<package> <target> <pkg-config text>)
#       a CMake package (find_package(<package>)) that makes <target>; a
#       static consumer's find_dependency(<package>). <pkg-config text> is
#       what the .pc says for it: "REQUIRES <module>" where the package has
#       a .pc of its own, "LIBS <flags>" where it has none.
#
# Each call records the dependency in the lists that the link rules and the
# install rules (cmake/graphics_util_install.cmake) read:
#   GRAPHICS_UTIL_PRIVATE_BUILD_LINKS    targets the library links in the tree
#   GRAPHICS_UTIL_PRIVATE_INSTALL_LINKS  their names in the installed package
#   GRAPHICS_UTIL_PRIVATE_CONFIG_FINDS   config-file lines that make those
#   GRAPHICS_UTIL_PRIVATE_PC_REQUIRES    the .pc's Requires.private
#   GRAPHICS_UTIL_PRIVATE_PC_LIBS        the .pc's Libs.private
# Macros, so that the lists land in the caller's scope.

# "SDL_image>=1.2" -> "SDL_image >= 1.2", as every pkg-config reads it.
function(_graphics_util_pc_spacing requirement out_var)
  string(REGEX REPLACE " *(>=|<=|!=|=|<|>) *" " \\1 " requirement "${requirement}")
  set(${out_var} "${requirement}" PARENT_SCOPE)
endfunction()

macro(graphics_util_private_pkg_module prefix module)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET "${module}")
  string(TOLOWER "graphics_util_${prefix}" _gu_installed_prefix)
  list(APPEND GRAPHICS_UTIL_PRIVATE_BUILD_LINKS PkgConfig::${prefix})
  list(APPEND GRAPHICS_UTIL_PRIVATE_INSTALL_LINKS PkgConfig::${_gu_installed_prefix})
  list(APPEND GRAPHICS_UTIL_PRIVATE_CONFIG_FINDS
       "_graphics_util_import_pkg(${_gu_installed_prefix} \"${module}\")")
  _graphics_util_pc_spacing("${module}" _gu_pc_requirement)
  list(APPEND GRAPHICS_UTIL_PRIVATE_PC_REQUIRES "${_gu_pc_requirement}")
endmacro()

macro(graphics_util_private_package package target pc_kind pc_text)
  find_package(${package} REQUIRED)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "graphics_util needs ${target}, which find_package(${package}) did not make")
  endif()
  list(APPEND GRAPHICS_UTIL_PRIVATE_BUILD_LINKS ${target})
  list(APPEND GRAPHICS_UTIL_PRIVATE_INSTALL_LINKS ${target})
  list(APPEND GRAPHICS_UTIL_PRIVATE_CONFIG_FINDS "_graphics_util_find_package(${package} ${target})")
  if("${pc_kind}" STREQUAL "REQUIRES")
    _graphics_util_pc_spacing("${pc_text}" _gu_pc_requirement)
    list(APPEND GRAPHICS_UTIL_PRIVATE_PC_REQUIRES "${_gu_pc_requirement}")
  elseif("${pc_kind}" STREQUAL "LIBS")
    list(APPEND GRAPHICS_UTIL_PRIVATE_PC_LIBS "${pc_text}")
  else()
    message(FATAL_ERROR "graphics_util_private_package(${package}): REQUIRES or LIBS, not ${pc_kind}")
  endif()
endmacro()
