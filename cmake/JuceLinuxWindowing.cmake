# The Linux windowing the plug-in is built with: JUCE's own source with cmake/juce_linux_Windowing.patch applied
# (what it changes is described at the top of the patch). JUCE compiles it as part of the juce_gui_basics unit,
# so the build tree gets a copy of that unit whose includes point into the module, but for the windowing
# source, which points to the patched copy beside it. Both are made at configure time and the copy is compiled
# in place of the module's unit; a JUCE whose source the patch does not fit stops the configuration.
# Sets ORVANE3_PATCHED_GUI_BASICS_UNIT in the caller's scope: the unit compiled instead.
function(orvane3_use_patched_linux_windowing)
  set(module "${JUCE_MODULES_DIR}/juce_gui_basics")
  set(original "${module}/native/juce_linux_Windowing.cpp")
  set(original_unit "${module}/juce_gui_basics.cpp")
  set(patch_file "${PROJECT_SOURCE_DIR}/cmake/juce_linux_Windowing.patch")
  set(folder "${CMAKE_BINARY_DIR}/juce-gui-basics")
  set(patched "${folder}/juce_linux_Windowing.cpp")
  set(unit "${folder}/juce_gui_basics.cpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${original_unit}" "${patch_file}")

  find_program(ORVANE3_PATCH_PROGRAM patch REQUIRED)
  file(READ "${original}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${folder}/juce_linux_Windowing.orig.cpp" "${text}")
  execute_process(
    COMMAND "${ORVANE3_PATCH_PROGRAM}" --quiet --forward --reject-file=- -o "${patched}.new"
            "${folder}/juce_linux_Windowing.orig.cpp" "${patch_file}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake/juce_linux_Windowing.patch does not apply to ${original}:\n${output}")
  endif()
  # Rewritten only when they changed, so a reconfiguration does not rebuild the module.
  file(COPY_FILE "${patched}.new" "${patched}" ONLY_IF_DIFFERENT)
  file(REMOVE "${patched}.new")

  file(READ "${original_unit}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module}/\\1\"" text "${text}")
  set(windowing_include "#include \"${module}/native/juce_linux_Windowing.cpp\"")
  string(FIND "${text}" "${windowing_include}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${original_unit} no longer includes native/juce_linux_Windowing.cpp")
  endif()
  string(REPLACE "${windowing_include}" "#include \"${patched}\"" text "${text}")
  file(WRITE "${unit}.new" "${text}")
  file(COPY_FILE "${unit}.new" "${unit}" ONLY_IF_DIFFERENT)
  file(REMOVE "${unit}.new")

  get_target_property(sources juce_gui_basics INTERFACE_SOURCES)
  list(FILTER sources EXCLUDE REGEX "/juce_gui_basics\\.cpp$")
  list(APPEND sources "${unit}")
  set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES "${sources}")
  set(ORVANE3_PATCHED_GUI_BASICS_UNIT "${unit}" PARENT_SCOPE)
endfunction()
