# The release date, written in one place: the heading of the version's section in CHANGELOG.md,
# "## VERSION (YYYY-MM-DD)" once released, "## VERSION (YYYY-MM-DD, unreleased)" before. Sets
#   REGIONTOOLS_DATE                  YYYY-MM-DD, for the manual pages
#   REGIONTOOLS_DEBIAN_DATE           the same day as the Debian changelog writes it
#   REGIONTOOLS_DEBIAN_DISTRIBUTION   unstable, or UNRELEASED before the release
# and fails when CHANGELOG.md has no such section for PROJECT_VERSION.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md headings REGEX "^## ")
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
set(heading "")
foreach(line IN LISTS headings)
  if(line MATCHES "^## ${version_pattern} ")
    set(heading "${line}")
    break()
  endif()
endforeach()
if(NOT heading MATCHES
   "^## ${version_pattern} \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])(, unreleased)?\\)$")
  message(FATAL_ERROR "CHANGELOG.md has no heading \"## ${PROJECT_VERSION} (YYYY-MM-DD)\" or "
                      "\"## ${PROJECT_VERSION} (YYYY-MM-DD, unreleased)\" for the version of "
                      "project(); found: \"${heading}\"")
endif()
set(year ${CMAKE_MATCH_1})
set(month_digits ${CMAKE_MATCH_2})
set(day_digits ${CMAKE_MATCH_3})
set(REGIONTOOLS_DATE "${year}-${month_digits}-${day_digits}")
if(CMAKE_MATCH_4)
  set(REGIONTOOLS_DEBIAN_DISTRIBUTION UNRELEASED)
else()
  set(REGIONTOOLS_DEBIAN_DISTRIBUTION unstable)
endif()

# The day of the week, from the number of days since 1970-01-01 (a Thursday).
string(REGEX REPLACE "^0" "" month "${month_digits}")
string(REGEX REPLACE "^0" "" day "${day_digits}")
set(shifted_year ${year})
if(month LESS_EQUAL 2)
  math(EXPR shifted_year "${year} - 1")
  math(EXPR shifted_month "${month} + 9")
else()
  math(EXPR shifted_month "${month} - 3")
endif()
math(EXPR era "${shifted_year} / 400")
math(EXPR year_of_era "${shifted_year} - ${era} * 400")
math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
math(EXPR days "${era} * 146097 + ${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year} - 719468")
math(EXPR weekday "(${days} + 4) % 7")
set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
list(GET weekday_names ${weekday} weekday_name)
math(EXPR month_index "${month} - 1")
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET month_names ${month_index} month_name)
set(REGIONTOOLS_DEBIAN_DATE "${weekday_name}, ${day_digits} ${month_name} ${year} 00:00:00 +0000")
