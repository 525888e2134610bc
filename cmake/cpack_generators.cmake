# Read by cpack for each generator: what only a Debian package carries (its copyright,
# changelogs and lintian overrides) stays out of the tarball.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  list(SUBLIST CPACK_INSTALL_CMAKE_PROJECTS 0 4 CPACK_INSTALL_CMAKE_PROJECTS)
endif()
