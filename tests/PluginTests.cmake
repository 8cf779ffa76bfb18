# Every test of the plug-in's own code that runs without a display in one executable: the tests under jp/ and
# orvane3/ (but the editor's, in GuiTests.cmake). It links the plug-in's shared code (JUCE's modules included)
# instead of compiling JUCE once more.
file(GLOB_RECURSE ORVANE3_PLUGIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/jp/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/orvane3/*.cpp)
list(FILTER ORVANE3_PLUGIN_TEST_SOURCES EXCLUDE REGEX "/tests/(jp/gui|orvane3/editor)/")
add_executable(orvane3-plugin-tests ${ORVANE3_PLUGIN_TEST_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/support/plugin/PluginTestMain.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/StateFuzzInput.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/SettingsFuzzInput.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/ManifestFuzzInput.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/Vst3TrailerFuzzInput.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/Lv2StateStringFuzzInput.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/StandaloneSettingsFuzzInput.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/AllocationCounter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/NetworkGuard.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/NetworkGuardSelfCheck.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/plugin/NameRival.cpp)
target_include_directories(orvane3-plugin-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# The tests of the preset and settings writers make the disk fail (support/IoFaults.h) and rivals take names
# (support/plugin/NameRival.h).
target_link_libraries(orvane3-plugin-tests PRIVATE Orvane3 orvane3-factory-presets-lib GTest::gtest orvane3_warnings
  orvane3_io_faults ${CMAKE_DL_LIBS})
# The factory preset test loads the presets the build wrote, the manual test the manual it typeset, the state
# fuzz test the seeds and regression inputs kept in the sources, the host parameter test the parameters as the
# plug-in had them before its table moved below JUCE.
target_compile_definitions(orvane3-plugin-tests PRIVATE
  ORVANE3_FUZZ_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fuzz"
  ORVANE3_FACTORY_PRESET_BUILD_DIR="${ORVANE3_FACTORY_PRESET_BUILD_DIR}"
  ORVANE3_MANUAL_BUILD_FILE="${ORVANE3_MANUAL_BUILD_FILE}"
  ORVANE3_HOST_PARAMETERS_FILE="${CMAKE_CURRENT_SOURCE_DIR}/orvane3/state/data/host-parameters.txt")
add_dependencies(orvane3-plugin-tests orvane3-factory-preset-files orvane3-manual)
# JUCE's containers return null for an index out of range, which this warning reports at every use in a test.
set_source_files_properties(${ORVANE3_PLUGIN_TEST_SOURCES} PROPERTIES COMPILE_OPTIONS -Wno-null-dereference)
# The host check grants the band outputs to hosts whose path contains "Wexrod". The binary lives in such a
# folder, so the tests reach both answers by choosing the wrapper type.
set_target_properties(orvane3-plugin-tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/plugin/Wexrod)
gtest_discover_tests(orvane3-plugin-tests
  TEST_PREFIX "plugin/"
  PROPERTIES LABELS "plugin" TIMEOUT 600
  DISCOVERY_TIMEOUT 60)
