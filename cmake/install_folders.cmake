# Run by `cmake --install` (and so by cpack) before the files are installed: makes each folder
# named in REGIONTOOLS_FOLDERS (relative to the prefix, or absolute), and every missing folder
# above it, with the permissions of CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS (0755). CMake
# makes the folders it needs with the installer's umask applied, so that under umask 077 they
# would be 0700; folders that exist already are left as they are.
foreach(folder IN LISTS REGIONTOOLS_FOLDERS)
  if(IS_ABSOLUTE "${folder}")
    set(path "$ENV{DESTDIR}${folder}")
  else()
    set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  get_filename_component(path "${path}" ABSOLUTE)
  set(missing "")
  while(NOT EXISTS "${path}")
    list(APPEND missing "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
  if(missing)
    list(GET missing 0 deepest)
    file(MAKE_DIRECTORY "${deepest}")
    file(CHMOD ${missing} PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  endif()
endforeach()
