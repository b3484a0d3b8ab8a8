# Replaces the template in po/ by the one just made, when their texts differ (the creation date
# alone does not count), so a build leaves an unchanged template untouched.
file(READ ${GENERATED} _new)
set(_old "")
if(EXISTS ${TEMPLATE})
  file(READ ${TEMPLATE} _old)
endif()
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"" "" _new_texts "${_new}")
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"" "" _old_texts "${_old}")
if(NOT _new_texts STREQUAL _old_texts)
  file(WRITE ${TEMPLATE} "${_new}")
  message(STATUS "Updated ${TEMPLATE}")
endif()
