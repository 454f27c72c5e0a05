# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). Where SOURCE_DATE_EPOCH is set,
# CPack's DEB generator takes every time in the package from it: the file times in the archives,
# the ar members; and its gzip then writes none. So that two builds of the same sources give the
# same package without being told, an unset SOURCE_DATE_EPOCH becomes the date of the changelog's
# latest entry: a checkout and a tarball of the same sources have it alike (a commit's time, which
# only a checkout knows, would give another package from the tarball).
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(
    COMMAND dpkg-parsechangelog -l "${CPACK_TURNOLIA_SOURCE_DIR}/data/changelog" -S Timestamp
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the package: set SOURCE_DATE_EPOCH (seconds since 1970)")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
