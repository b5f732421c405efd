# Run while installing: writes the desktop entry for the prefix then in force and installs it.
# Expects program (the installed armaton), desktop_path (its textures' folder), template,
# destination (the applications folder) and work_dir (a folder of the build to write in).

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

# One folder per destination, so installs into different places at once do not share a file.
string(SHA1 target "$ENV{DESTDIR}${destination}")
set(entry "${work_dir}/desktop-${target}/armaton.desktop")
configure_file("${template}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${entry}")
file(REMOVE_RECURSE "${work_dir}/desktop-${target}")
