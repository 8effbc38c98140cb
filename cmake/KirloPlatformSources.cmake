# A library's sources for the platform being built: a file NAME_win.cpp is the Windows
# implementation of what NAME.cpp does on POSIX systems; each build takes one of the two.
#   kirlo_platform_sources(sources)   filters the list in variable `sources` in place
function(kirlo_platform_sources var)
  set(kept)
  set(all ${${var}})
  foreach(file ${all})
    get_filename_component(dir ${file} DIRECTORY)
    get_filename_component(stem ${file} NAME_WE)
    if(stem MATCHES "_win$")
      if(WIN32)
        list(APPEND kept ${file})
      endif()
    elseif(WIN32 AND EXISTS ${dir}/${stem}_win.cpp)
      # replaced by its Windows counterpart
    else()
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()
