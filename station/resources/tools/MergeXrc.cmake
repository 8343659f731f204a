# Merges the per-window XRC fragments into the one resource file the station loads at start-up.
# cmake -DOUTPUT=<file> -DFRAGMENTS=<a.xrc|b.xrc|...> -P MergeXrc.cmake
string(REPLACE "|" ";" FRAGMENTS "${FRAGMENTS}")
set(body "")
foreach(fragment ${FRAGMENTS})
  file(READ ${fragment} text)
  string(FIND "${text}" "<resource" start)
  if(start LESS 0)
    message(FATAL_ERROR "${fragment}: no <resource> element")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" ">" open_end)
  math(EXPR open_end "${open_end} + 1")
  string(SUBSTRING "${text}" ${open_end} -1 text)
  string(FIND "${text}" "</resource>" close REVERSE)
  if(close LESS 0)
    message(FATAL_ERROR "${fragment}: no </resource>")
  endif()
  string(SUBSTRING "${text}" 0 ${close} text)
  get_filename_component(name ${fragment} NAME)
  string(APPEND body "  <!-- ${name} -->${text}")
endforeach()
file(WRITE ${OUTPUT}.tmp
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
  "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n"
  "${body}"
  "</resource>\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
