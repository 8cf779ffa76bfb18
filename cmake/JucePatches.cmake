# JUCE's source as the build compiles it where the product must change it: a unit of a JUCE module with a patch
# of ours applied to files it includes (what each patch changes is listed at its top).
#
#   orvane3_patch_juce(<unit> <patch> <file>...)
#
# <unit> is the source JUCE compiles, relative to the modules folder (juce_gui_basics/juce_gui_basics.cpp,
# juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp), and names the JUCE target that compiles it
# (juce_gui_basics, juce_audio_plugin_client_LV2). <patch> is a file in cmake/ whose paths are relative to the
# modules folder (a/<file>, b/<file>); <file>... are the files it changes, relative to the modules folder.
#
# At configure time, in the build tree, the unit and the files are copied (line endings made LF) into a folder
# laid out like the modules folder and the patch is applied to the copies. Then every copy's includes are made
# to reach the right file from where the copy lies: a relative include of a file that was not copied is
# rewritten to the module's file (its full path), a relative include of a copied file stays as it is, and an
# include of a copied file by its module path (<juce_audio_processors/...>) is rewritten to the copy, relative
# to the including copy. The patches therefore carry only changes of behaviour. The copy of the unit is
# compiled in place of the module's and is appended to the global property ORVANE3_PATCHED_JUCE_UNITS.
#
# A JUCE whose source a patch does not fit, or whose unit no longer reaches a patched file, stops the
# configuration with a message that says which. A copy is rewritten only when it changed, so a reconfiguration
# that changes nothing rebuilds nothing.
function(orvane3_patch_juce unit patch_name)
  set(modules "${JUCE_MODULES_DIR}")
  set(patch_file "${PROJECT_SOURCE_DIR}/cmake/${patch_name}")
  get_filename_component(unit_name "${unit}" NAME_WE)
  set(folder "${CMAKE_BINARY_DIR}/juce-patched/${unit_name}")
  set(staging "${CMAKE_BINARY_DIR}/juce-patched/${unit_name}.new")
  set(files ${unit} ${ARGN})
  find_program(ORVANE3_PATCH_PROGRAM patch REQUIRED)

  if(NOT TARGET ${unit_name})
    message(FATAL_ERROR "No JUCE target ${unit_name} compiles ${unit}")
  endif()
  get_target_property(sources ${unit_name} INTERFACE_SOURCES)
  list(FIND sources "${modules}/${unit}" unit_index)
  if(unit_index EQUAL -1)
    message(FATAL_ERROR "JUCE's target ${unit_name} does not compile ${modules}/${unit}")
  endif()

  file(REMOVE_RECURSE "${staging}")
  foreach(file ${files})
    file(READ "${modules}/${file}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${staging}/${file}" "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${modules}/${file}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
  execute_process(
    COMMAND "${ORVANE3_PATCH_PROGRAM}" --forward --batch --fuzz=0 --reject-file=- --no-backup-if-mismatch -p1
            -d "${staging}" -i "${patch_file}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake/${patch_name} does not apply to ${modules}:\n${output}")
  endif()

  set(reached ${unit})
  foreach(file ${files})
    _orvane3_point_juce_includes("${staging}/${file}" "${file}" "${files}" "${modules}" included)
    list(APPEND reached ${included})
  endforeach()
  foreach(file ${ARGN})
    if(NOT file IN_LIST reached)
      message(FATAL_ERROR "cmake/${patch_name}: no file of ${unit} includes ${file} in ${modules}")
    endif()
  endforeach()

  # Each copy is rewritten only when it changed; copies of files no longer patched are removed.
  foreach(file ${files})
    get_filename_component(subfolder "${folder}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${subfolder}")
    file(COPY_FILE "${staging}/${file}" "${folder}/${file}" ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE "${staging}")
  file(GLOB_RECURSE copies LIST_DIRECTORIES FALSE RELATIVE "${folder}" "${folder}/*")
  foreach(copy ${copies})
    if(NOT copy IN_LIST files)
      file(REMOVE "${folder}/${copy}")
    endif()
  endforeach()

  list(REMOVE_AT sources ${unit_index})
  list(INSERT sources ${unit_index} "${folder}/${unit}")
  set_target_properties(${unit_name} PROPERTIES INTERFACE_SOURCES "${sources}")
  set_property(GLOBAL APPEND PROPERTY ORVANE3_PATCHED_JUCE_UNITS "${folder}/${unit}")
endfunction()

# Rewrites the includes of the copy at <path> of the modules' file <file> (relative to <modules>) as
# orvane3_patch_juce describes, given the list of copied files <copied>. Sets <out_included> to the copied
# files it includes.
function(_orvane3_point_juce_includes path file copied modules out_included)
  file(READ "${path}" text)
  get_filename_component(directory "${file}" DIRECTORY)
  string(REGEX MATCHALL "#[ \t]*include[ \t]*(\"[^\"\n]+\"|<[^>\n]+>)" directives "${text}")
  list(REMOVE_DUPLICATES directives)
  set(included)
  foreach(directive ${directives})
    string(REGEX REPLACE "^#[ \t]*include[ \t]*(.)(.*).$" "\\1" delimiter "${directive}")
    string(REGEX REPLACE "^#[ \t]*include[ \t]*(.)(.*).$" "\\2" name "${directive}")
    set(target "")
    if(delimiter STREQUAL "\"" AND NOT IS_ABSOLUTE "${name}")
      # Quoted: the compiler looks beside the including file first, as in the modules folder.
      if(directory STREQUAL "")
        set(beside "${name}")
      else()
        set(beside "${directory}/${name}")
      endif()
      cmake_path(NORMAL_PATH beside)
      if(EXISTS "${modules}/${beside}" AND NOT IS_DIRECTORY "${modules}/${beside}")
        if(beside IN_LIST copied)
          list(APPEND included "${beside}")
        else()
          set(target "${modules}/${beside}")
        endif()
        set(name "")
      endif()
    endif()
    if(NOT name STREQUAL "" AND name IN_LIST copied)
      # A copied file reached through the include path: the copy, relative to this one.
      list(APPEND included "${name}")
      file(RELATIVE_PATH target "/copies/${directory}" "/copies/${name}")
    endif()
    if(NOT target STREQUAL "")
      string(REGEX REPLACE "^(#[ \t]*include[ \t]*).*$" "\\1" keyword "${directive}")
      string(REPLACE "${directive}" "${keyword}\"${target}\"" text "${text}")
    endif()
  endforeach()
  file(WRITE "${path}" "${text}")
  set(${out_included} ${included} PARENT_SCOPE)
endfunction()
