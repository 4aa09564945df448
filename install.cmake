# What `make install` puts where, and the Debian package made from the same
# rules. The programs look for their sample data at ../share/vorrel beside
# the folder they are in, so the layout below must keep games/ and share/
# side by side under one prefix.
include(GNUInstallDirs)

set(VORREL_GAMES_DIR games)
set(VORREL_SHARE_DIR ${CMAKE_INSTALL_DATAROOTDIR}/vorrel)
set(VORREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vorrel)
set(VORREL_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man6)

# Explicit modes, whatever the installing user's umask: the BBS's user (and
# every other) must be able to read share/vorrel and run the programs.
# (The folders: `make install` and `make deb` make them under umask 022.)
set(VORREL_FILE_MODE OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(VORREL_PROGRAM_MODE ${VORREL_FILE_MODE} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

install(TARGETS vorrel roomwright RUNTIME DESTINATION ${VORREL_GAMES_DIR}
        PERMISSIONS ${VORREL_PROGRAM_MODE})
# A stripped install (`make install`, the package) also drops the compiler's
# version notes, which only make the programs bigger.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program vorrel roomwright)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VORREL_GAMES_DIR}/\${program}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"objcopy could not remove .comment from \${program}\")
      endif()
    endforeach()
  endif()")

# The display files and the sample mazes: what `vorrel --init` copies into a
# new data directory.
file(GLOB VORREL_SAMPLE_DATA CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/data/*.VRL ${CMAKE_SOURCE_DIR}/data/*.DAT ${CMAKE_SOURCE_DIR}/data/*.MAZ)
install(FILES ${VORREL_SAMPLE_DATA} DESTINATION ${VORREL_SHARE_DIR} PERMISSIONS ${VORREL_FILE_MODE})

# A YYYY-MM-DD date as a Debian changelog's signature line gives it.
function(vorrel_changelog_date date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "VORREL_RELEASE_DATE must be YYYY-MM-DD, not ${date}")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(day ${CMAKE_MATCH_3})
  math(EXPR month "${CMAKE_MATCH_2}")
  # The weekday by Zeller's congruence (0 = Saturday), January and February
  # counted as months 13 and 14 of the year before.
  set(m ${month})
  set(y ${year})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} % 100 + (${y} % 100) / 4 + (${y} / 100) / 4 + 5 * (${y} / 100)) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month "${month} - 1")
  list(GET months ${month} month_name)
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
vorrel_changelog_date(${VORREL_RELEASE_DATE} VORREL_CHANGELOG_DATE)

# Debian's manual pages and changelogs are compressed with gzip -9n: no
# name and no time in the header, so the same page gives the same bytes.
function(vorrel_gzip source target)
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()

# The manual pages carry the release version and date.
set(VORREL_MAN_PAGES)
foreach(page vorrel.6 roomwright.6)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  vorrel_gzip(${CMAKE_BINARY_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
  list(APPEND VORREL_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
install(FILES ${VORREL_MAN_PAGES} DESTINATION ${VORREL_MAN_DIR} PERMISSIONS ${VORREL_FILE_MODE})

set(CPACK_PACKAGE_CONTACT "Vorrel maintainers <vorrel@example.org>" CACHE STRING
    "The package's Maintainer field and the changelog's signature: Name <address>")
# A build folder configured by an earlier release keeps that release's
# default, an address lintian refuses: it gives way to the new one.
if(CPACK_PACKAGE_CONTACT STREQUAL "Vorrel maintainers <vorrel@localhost>")
  set(CPACK_PACKAGE_CONTACT "Vorrel maintainers <vorrel@example.org>" CACHE STRING
      "The package's Maintainer field and the changelog's signature: Name <address>" FORCE)
endif()

# The licence as Debian's machine-readable copyright file, and a changelog
# of the release in Debian's format.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE license_lines)
list(FILTER license_lines EXCLUDE REGEX "^(MIT License|Copyright .*)$")
set(license_text "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    string(APPEND license_text " .\n")
  else()
    string(APPEND license_text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" license_text "${license_text}")
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE copyright_line REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" copyright_holder "${copyright_line}")
file(WRITE ${CMAKE_BINARY_DIR}/doc/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: vorrel\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holder}\n"
     "License: Expat\n"
     "${license_text}")
file(WRITE ${CMAKE_BINARY_DIR}/doc/changelog
     "vorrel (${PROJECT_VERSION}) stable; urgency=medium\n"
     "\n"
     "  * Release ${PROJECT_VERSION}.\n"
     "\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${VORREL_CHANGELOG_DATE}\n")
vorrel_gzip(${CMAKE_BINARY_DIR}/doc/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/README-mazes.txt
              ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${VORREL_DOC_DIR} PERMISSIONS ${VORREL_FILE_MODE})
# Tags lintian gives that are wrong for this package, each with the reason.
install(FILES ${CMAKE_SOURCE_DIR}/tools/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME vorrel PERMISSIONS ${VORREL_FILE_MODE})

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
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (libc, libstdc++, ncurses) become Depends
# through dpkg-shlibdeps, with the versions this machine built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
