# The LV2 wrapper the plug-in is built with: JUCE's own client source with cmake/juce_LV2_Client.patch applied
# (what it changes is described at the top of the patch). It is made at configure time in the build tree and
# compiled in place of the module's LV2 client unit; a JUCE whose source the patch does not fit stops the
# configuration.
function(orvane3_use_patched_lv2_client)
  set(original "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
  set(patch_file "${PROJECT_SOURCE_DIR}/cmake/juce_LV2_Client.patch")
  set(folder "${CMAKE_BINARY_DIR}/juce-lv2-client")
  set(patched "${folder}/juce_LV2_Client.cpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch_file}")

  find_program(ORVANE3_PATCH_PROGRAM patch REQUIRED)
  file(READ "${original}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${folder}/juce_LV2_Client.orig.cpp" "${text}")
  execute_process(
    COMMAND "${ORVANE3_PATCH_PROGRAM}" --quiet --forward --reject-file=- -o "${patched}.new"
            "${folder}/juce_LV2_Client.orig.cpp" "${patch_file}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake/juce_LV2_Client.patch does not apply to ${original}:\n${output}")
  endif()
  # Rewritten only when it changed, so a reconfiguration does not rebuild the LV2.
  file(COPY_FILE "${patched}.new" "${patched}" ONLY_IF_DIFFERENT)
  file(REMOVE "${patched}.new")

  get_target_property(sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
  list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
  list(APPEND sources "${patched}")
  set_target_properties(juce_audio_plugin_client_LV2 PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()
