# rqt60_version_block(PROGRAM DESCRIPTION OUT_VAR): configures the version block of the Windows
# program PROGRAM (resources/windows/version_block.rc.in) into the current binary folder and sets
# OUT_VAR to the file, for the program's resource script to include.
function(rqt60_version_block program description out_var)
  set(RQT60_PROGRAM ${program})
  set(RQT60_FILE_DESCRIPTION ${description})
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}_version_block.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/version_block.rc.in ${file} @ONLY)
  set(${out_var} ${file} PARENT_SCOPE)
endfunction()
