# cmake -DFOLDER=path -DFORBIDDEN="regex;regex" -P layer_includes.cmake
# Fails when a source or header directly in FOLDER (its subfolders aside: they are layers of
# their own) includes a header matching any of FORBIDDEN.
file(GLOB sources ${FOLDER}/*.cpp ${FOLDER}/*.h)
if(NOT sources)
  message(FATAL_ERROR "${FOLDER} holds no sources: not the folder meant")
endif()
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    foreach(pattern ${FORBIDDEN})
      if(line MATCHES "${pattern}")
        message(FATAL_ERROR "${source}: ${line} (a lower layer reaching up: matches ${pattern})")
      endif()
    endforeach()
  endforeach()
endforeach()
