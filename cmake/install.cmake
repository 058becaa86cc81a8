# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of
# the same tree. Programs find their data relative to themselves
# (<bin>/../share/<kit>/), so an installed tree can be moved as a whole.
include(GNUInstallDirs)
# Files are installed 0644, programs 0755; directories 0755 where CMake makes them
# itself, by the umask elsewhere (scripts/package.sh sets 022).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(kit_programs telvar bradok-sim make_patterns)
foreach(program bradok expdata)
  if(TARGET ${program})
    list(APPEND kit_programs ${program})
  endif()
endforeach()
set(kit_docdir ${CMAKE_INSTALL_DATADIR}/doc/${KIT_PACKAGE_NAME})

install(TARGETS ${kit_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/symnum.ptn DESTINATION ${CMAKE_INSTALL_DATADIR}/${KIT_PACKAGE_NAME})
install(FILES README.md packaging/copyright DESTINATION ${kit_docdir})
install(DIRECTORY docs/ DESTINATION ${kit_docdir}/docs)
install(DIRECTORY examples/ DESTINATION ${kit_docdir}/examples)

# Manual pages and the changelog go in gzipped, as Debian keeps them (-n: no name or
# time stamp inside, so the same page gives the same bytes).
set(KIT_DEB_VERSION ${PROJECT_VERSION}-1)
set(KIT_MAINTAINER "numcomp-kit developers <numcomp-kit@example.org>"
    CACHE STRING "The package's maintainer: name <address>")
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
function(kit_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -n9 -c '${source}' > '${output}'" VERBATIM
    DEPENDS ${source})
endfunction()
set(kit_gzipped)
# The pages carry the kit's version in their .TH line (a test checks it is the project's):
# copied into build/man/, then gzipped.
foreach(page bradok telvar bradok-sim make_patterns expdata)
  configure_file(man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()
foreach(program ${kit_programs})
  kit_gzip(${CMAKE_BINARY_DIR}/man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  list(APPEND kit_gzipped ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
kit_gzip(${CMAKE_BINARY_DIR}/packaging/changelog.Debian ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_target(kit_gzipped ALL DEPENDS ${kit_gzipped} ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${kit_docdir})

# The Debian package: Depends from the binaries' shared libraries (dpkg-shlibdeps)
# and what the programs open at run time: Unifont for the screen, DejaVu Sans Bold
# for make_patterns, gnuplot for expdata's figures.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KIT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lab kit for one-digit number comparison response-time studies")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KIT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unifont, fonts-dejavu-core, gnuplot-nox | gnuplot")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)
