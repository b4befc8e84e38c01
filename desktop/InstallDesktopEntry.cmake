# Run by `cmake --install`: lays the desktop entry with Exec and TryExec
# naming the installed program by its full path (the prefix is known only
# now), so opening a picture from the desktop works without the prefix's bin/
# on PATH. Then, for an install onto this system (no DESTDIR), refreshes the
# desktop's cache of which program opens which file type, when the tool for
# it is there: the desktop offers the program for pictures only after that.
# Expects QV_DESKTOP_IN, QV_BINDIR and QV_DATADIR.

foreach(kind BINDIR DATADIR)
  if(IS_ABSOLUTE "${QV_${kind}}")
    set(qv_${kind} "${QV_${kind}}")
  else()
    set(qv_${kind} "${CMAKE_INSTALL_PREFIX}/${QV_${kind}}")
  endif()
endforeach()
set(qv_program "${qv_BINDIR}/quarvelink")

# Exec: a path with a reserved character is quoted, and inside the quotes
# '"', '`', '$' and '\' take a backslash; '%' is doubled. Then the entry's own
# string escape doubles every backslash (TryExec takes only that one).
set(qv_exec "${qv_program}")
string(REPLACE "%" "%%" qv_exec "${qv_exec}")
if(qv_exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" qv_exec "${qv_exec}")
  string(REPLACE "\"" "\\\"" qv_exec "${qv_exec}")
  string(REPLACE "`" "\\`" qv_exec "${qv_exec}")
  string(REPLACE "$" "\\$" qv_exec "${qv_exec}")
  set(qv_exec "\"${qv_exec}\"")
endif()
string(REPLACE "\\" "\\\\" qv_exec "${qv_exec}")
string(REPLACE "\\" "\\\\" qv_tryexec "${qv_program}")

file(READ "${QV_DESKTOP_IN}" qv_entry)
# (A regular expression's replacement would eat the backslashes: the values
# go in by plain replacement.)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=@QV_EXEC@ %f" qv_entry "${qv_entry}")
string(REGEX REPLACE "\nTryExec=[^\n]*" "\nTryExec=@QV_TRYEXEC@" qv_entry "${qv_entry}")
string(REPLACE "@QV_EXEC@" "${qv_exec}" qv_entry "${qv_entry}")
string(REPLACE "@QV_TRYEXEC@" "${qv_tryexec}" qv_entry "${qv_entry}")

set(qv_apps "$ENV{DESTDIR}${qv_DATADIR}/applications")
set(qv_dest "${qv_apps}/quarvelink.desktop")
message(STATUS "Installing: ${qv_dest}")
file(MAKE_DIRECTORY "${qv_apps}")
file(WRITE "${qv_dest}" "${qv_entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${qv_dest}")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(QV_UPDATE_DESKTOP_DATABASE update-desktop-database)
  if(QV_UPDATE_DESKTOP_DATABASE)
    execute_process(COMMAND "${QV_UPDATE_DESKTOP_DATABASE}" -q "${qv_apps}" RESULT_VARIABLE qv_result)
    if(NOT qv_result EQUAL 0)
      message(WARNING "update-desktop-database ${qv_apps} failed: the desktop may not offer the program for pictures until it is run")
    endif()
  endif()
endif()
