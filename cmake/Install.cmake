# SPDX-License-Identifier: GPL-3.0-or-later
# Installation into the GNU directories, and the Debian package built from the same rules:
#   cmake --install build            (prefix /usr/local unless -DCMAKE_INSTALL_PREFIX says otherwise)
#   cd build && cpack                (turnolia_VERSION_ARCH.deb, prefix /usr)
include(GNUInstallDirs)

set(TURNOLIA_APP_ID io.github.turnolia.Turnolia)
# The SPDX expression of the licence, for AppStream: free software under the GNU GPL.
set(TURNOLIA_PROJECT_LICENSE GPL-3.0-or-later)
set(TURNOLIA_MAINTAINER "Turnolia Dev <dev@turnolia.invalid>")

# Directories made by the installation are 0755 whatever the umask (the package takes them over).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(data_src ${PROJECT_SOURCE_DIR}/data)
set(data_gen ${PROJECT_BINARY_DIR}/data)

# The release's date is the changelog's latest entry's ("Wed, 16 Dec 2026 01:16:08 +0000"): the
# manual pages and AppStream give it as YYYY-MM-DD.
file(STRINGS ${data_src}/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "data/changelog: no date in the latest entry's trailer line: ${trailer}")
endif()
set(day ${CMAKE_MATCH_1})
set(month_name ${CMAKE_MATCH_2})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${month_name} month)
if(month LESS 0)
  message(FATAL_ERROR "data/changelog: unknown month \"${month_name}\" in: ${trailer}")
endif()
math(EXPR month "${month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" month ${month})
string(REGEX REPLACE "^([0-9])$" "0\\1" day ${day})
set(TURNOLIA_RELEASE_DATE ${year}-${month}-${day})

configure_file(${data_src}/${TURNOLIA_APP_ID}.metainfo.xml.in ${data_gen}/${TURNOLIA_APP_ID}.metainfo.xml @ONLY)
# The manual in English (the default) and in German, with the version and date above.
configure_file(${data_src}/turnolia.en.1.in ${data_gen}/man/turnolia.1 @ONLY)
configure_file(${data_src}/turnolia.de.1.in ${data_gen}/man/de/turnolia.1 @ONLY)
configure_file(${data_src}/changelog ${data_gen}/changelog COPYONLY)

# Manual pages and changelog are installed compressed, without name or time stamp in the header
# so that the package is the same on every build.
find_program(GZIP gzip REQUIRED)
set(compressed man/turnolia.1 man/de/turnolia.1 changelog)
foreach(f IN LISTS compressed)
  add_custom_command(
    OUTPUT ${data_gen}/${f}.gz
    COMMAND ${GZIP} -9nkf ${data_gen}/${f}
    DEPENDS ${data_gen}/${f}
    VERBATIM)
endforeach()
list(TRANSFORM compressed APPEND .gz)
list(TRANSFORM compressed PREPEND ${data_gen}/)
add_custom_target(turnolia_data ALL DEPENDS ${compressed})

install(TARGETS turnolia RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${data_src}/${TURNOLIA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS TURNOLIA_ICON_SIZES)
  if(size EQUAL 48)
    set(png ${TURNOLIA_ICON_PNG})
  else()
    set(png ${TURNOLIA_ICON_DIR}/${size}/turnolia.png)
  endif()
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME turnolia.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/mainicon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME turnolia.svg)
install(FILES ${data_gen}/man/turnolia.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# man shows this one where the language of messages (LC_MESSAGES, LANG) is German.
install(FILES ${data_gen}/man/de/turnolia.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)
install(FILES ${data_gen}/${TURNOLIA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${data_src}/copyright ${data_gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where bash-completion looks for a command's completion when it is first completed.
install(FILES ${data_src}/turnolia.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME turnolia)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME turnolia)
set(CPACK_PACKAGE_VENDOR "Turnolia")
set(CPACK_PACKAGE_CONTACT "${TURNOLIA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plan repeating appointments, export them as iCalendar")
# The extended description, one control-file line per list element (at most 80 characters).
set(CPACK_PACKAGE_DESCRIPTION
    "Turnolia is a small GTK 2 desktop tool with a German user interface."
    "Pick a start date on the calendar, an interval of days or weeks and a"
    "number of dates (1 to 100): the dates are listed one per line and can be"
    "copied to the clipboard, or exported as all-day events to an iCalendar"
    "file in the current directory, which calendar programs import.")
list(JOIN CPACK_PACKAGE_DESCRIPTION "\n" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is worked out from the binary by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package's times: SOURCE_DATE_EPOCH, else the changelog's latest entry's.
set(CPACK_TURNOLIA_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/PackageTimes.cmake")
include(CPack)
