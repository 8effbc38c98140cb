# A library's sources for the platform being built: a file NAME_win.cpp is the Windows
# implementation of what NAME.cpp does on POSIX systems; each build takes one of the two.
#   kirlo_platform_sources(sources)   changes the list in variable `sources` in place
# On Windows every NAME.cpp that has a NAME_win.cpp beside it gives way to it; elsewhere
# every *_win.cpp is dropped. Relative names are taken from the current source folder.
function(kirlo_platform_sources var)
  set(kept)
  foreach(file ${${var}})
    get_filename_component(full ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(dir ${full} DIRECTORY)
    get_filename_component(stem ${full} NAME_WE)
    if(stem MATCHES "_win$")
      if(WIN32)
        list(APPEND kept ${full})
      endif()
    elseif(WIN32 AND EXISTS ${dir}/${stem}_win.cpp)
      list(APPEND kept ${dir}/${stem}_win.cpp)
    else()
      list(APPEND kept ${full})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES kept)
  set(${var} ${kept} PARENT_SCOPE)
endfunction()
