# Run while installing: writes the desktop entry for the prefix then in force. Expects
# program (the installed armaton), desktop_path (its textures' folder), template and output.

# Exec is split like a shell line: a path with anything but plain characters is quoted, with
# " ` $ and \ escaped inside the quotes.
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(desktop_exec "${program}")
else()
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" quoted "${program}")
  set(desktop_exec "\"${quoted}\"")
endif()
# The file's own string escaping comes on top: every backslash is doubled.
string(REPLACE "\\" "\\\\" desktop_exec "${desktop_exec}")
string(REPLACE "\\" "\\\\" desktop_path "${desktop_path}")
configure_file("${template}" "${output}" @ONLY)
