# JUCE's plug-in clients as the build compiles them: a client unit of juce_audio_plugin_client with a patch of
# ours applied to the files it includes (what a patch changes is described at its top). The patched copies are
# made at configure time in the build tree, line endings made LF, in a tree laid out like JUCE's modules folder,
# and the copy of the client unit is compiled in place of the module's; a JUCE whose source a patch does not
# fit stops the configuration.
#
#   orvane3_use_patched_juce_client(<format> <patch> <file>...)
#
# <format> names the client unit juce_audio_plugin_client/juce_audio_plugin_client_<format>.cpp (LV2, VST3,
# Standalone); <patch> is a file in cmake/ whose paths are relative to the modules folder (a/<file>, b/<file>);
# <file>... are the files it changes, relative to the modules folder. A patched file reaches another patched
# file by a path relative to itself, and the modules' other files by module paths
# (<juce_audio_plugin_client/...>), as the copies do not lie in the modules folder.
function(orvane3_use_patched_juce_client format patch_name)
  set(modules "${JUCE_MODULES_DIR}")
  set(patch_file "${PROJECT_SOURCE_DIR}/cmake/${patch_name}")
  set(unit "juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp")
  set(folder "${CMAKE_BINARY_DIR}/juce-patched/${format}")
  set(staging "${CMAKE_BINARY_DIR}/juce-patched/${format}.new")
  set(files ${unit} ${ARGN})
  find_program(ORVANE3_PATCH_PROGRAM patch REQUIRED)

  file(REMOVE_RECURSE "${staging}")
  foreach(file ${files})
    file(READ "${modules}/${file}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${staging}/${file}" "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${modules}/${file}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
  execute_process(
    COMMAND "${ORVANE3_PATCH_PROGRAM}" --quiet --forward --batch --reject-file=- --no-backup-if-mismatch -p1
            -d "${staging}" -i "${patch_file}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake/${patch_name} does not apply to ${modules}:\n${output}")
  endif()
  # Each copy is rewritten only when it changed, so a reconfiguration does not rebuild the format.
  foreach(file ${files})
    get_filename_component(subfolder "${folder}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${subfolder}")
    file(COPY_FILE "${staging}/${file}" "${folder}/${file}" ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE "${staging}")

  get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
  list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_${format}\\.cpp$")
  list(APPEND sources "${folder}/${unit}")
  set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()
