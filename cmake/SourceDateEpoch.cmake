# ARRAYS_SOURCE_DATE_EPOCH: the time the sources are from, in seconds since 1970, for what the
# build writes into its files (the copyright year, the time stamps inside the setup program), so
# that two builds of one commit are the same files wherever and whenever they are made. It is
# SOURCE_DATE_EPOCH where the environment gives it (as Debian's tools and scripts/release.sh do),
# else the time of the last commit, else, for sources without git (a tarball of `git archive`,
# whose files all carry the commit's time), the time of this project's CMakeLists.txt.
# ARRAYS_SOURCE_YEAR is that time's year (UTC).
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ARRAYS_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE ARRAYS_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR ARRAYS_SOURCE_DATE_EPOCH STREQUAL "")
    file(TIMESTAMP "${PROJECT_SOURCE_DIR}/CMakeLists.txt" ARRAYS_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()
if(NOT ARRAYS_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${ARRAYS_SOURCE_DATE_EPOCH}\", not a number of seconds since 1970")
endif()
# string(TIMESTAMP) formats the time SOURCE_DATE_EPOCH gives, when it is set.
set(saved "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${ARRAYS_SOURCE_DATE_EPOCH}")
string(TIMESTAMP ARRAYS_SOURCE_YEAR "%Y" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved}")
unset(saved)
