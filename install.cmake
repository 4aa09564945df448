# What `make install` puts where, and the Debian package made from the same
# rules. The programs look for their sample data at ../share/vorrel beside
# the folder they are in, so the layout below must keep games/ and share/
# side by side under one prefix.
include(GNUInstallDirs)

set(VORREL_GAMES_DIR games)
set(VORREL_SHARE_DIR ${CMAKE_INSTALL_DATAROOTDIR}/vorrel)
set(VORREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vorrel)
set(VORREL_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man6)

install(TARGETS vorrel roomwright RUNTIME DESTINATION ${VORREL_GAMES_DIR})

# The display files and the sample mazes: what `vorrel --init` copies into a
# new data directory.
file(GLOB VORREL_SAMPLE_DATA CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/data/*.VRL ${CMAKE_SOURCE_DIR}/data/*.DAT ${CMAKE_SOURCE_DIR}/data/*.MAZ)
install(FILES ${VORREL_SAMPLE_DATA} DESTINATION ${VORREL_SHARE_DIR})

# The manual pages carry the release version from the project line.
set(VORREL_MAN_PAGES)
foreach(page vorrel.6 roomwright.6)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  list(APPEND VORREL_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page})
endforeach()
install(FILES ${VORREL_MAN_PAGES} DESTINATION ${VORREL_MAN_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/README-mazes.txt
        DESTINATION ${VORREL_DOC_DIR})

# The Debian package: `make deb`. CPack's DEB generator rather than
# dpkg-buildpackage, so the install rules above stay the one description of
# the files and no debian/ folder has to be kept in step with them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multi-player maze adventure door for BBSes, with its maze editor")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vorrel! is a maze adventure for bulletin-board systems: the BBS starts the\n"
    "door vorrel for one caller, who explores a maze in the first person in ANSI\n"
    "colour and CP437 over a serial line, a socket or standard I/O, while the\n"
    "sysop watches on the local screen. roomwright is the sysop's maze editor.\n"
    "Run `vorrel --init DIR` to make a data directory from the sample data.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Vorrel maintainers <vorrel@localhost>" CACHE STRING
    "The package's Maintainer field")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (libc, libstdc++, ncurses) become Depends
# through dpkg-shlibdeps, with the versions this machine built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
