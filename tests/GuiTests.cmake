# The editor's tests in one executable: those under jp/gui/ and orvane3/editor/. It links the plug-in's shared
# code (JUCE's modules included) like the plug-in tests, plus the snapshot tool's renderer. Its tests run under a
# virtual display (support/gui/run-under-xvfb.sh): they put components on the desktop to send them mouse events
# through a window, as a user would. Listing the tests opens no window, so discovery runs at build time without a
# display.
file(GLOB_RECURSE ORVANE3_GUI_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/jp/gui/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/orvane3/editor/*.cpp)
# The network guard fails any test that reaches for the network; the allocation counter checks the audio thread
# while the editor reads the meters.
add_executable(orvane3-gui-tests ${ORVANE3_GUI_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/support/gui/GuiTestMain.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/AllocationCounter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/NetworkGuard.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/NetworkGuardSelfCheck.cpp)
target_include_directories(orvane3-gui-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvane3-gui-tests PRIVATE orvane3-snapshot-lib Orvane3 GTest::gtest orvane3_warnings ${CMAKE_DL_LIBS})
target_compile_definitions(orvane3-gui-tests PRIVATE ORVANE3_SNAPSHOT_TOOL="$<TARGET_FILE:orvane3-snapshot>"
  ORVANE3_WEBSITE_URL_FOR_TESTS="${ORVANE3_WEBSITE_URL}")
add_dependencies(orvane3-gui-tests orvane3-snapshot)
# JUCE's containers return null for an index out of range, which this warning reports at every use in a test.
set_source_files_properties(${ORVANE3_GUI_TEST_SOURCES} PROPERTIES COMPILE_OPTIONS -Wno-null-dereference)
# gtest_discover_tests runs the emulator for the listing and for every test; the script starts Xvfb only for
# the tests.
set_target_properties(orvane3-gui-tests PROPERTIES
  CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/support/gui/run-under-xvfb.sh)
# In a debug build JUCE reports its failed assertions and, at exit, leaked objects on standard error; either
# fails the test (a release build compiles both out).
gtest_discover_tests(orvane3-gui-tests
  TEST_PREFIX "gui/"
  PROPERTIES LABELS "gui" TIMEOUT 600 FAIL_REGULAR_EXPRESSION "Leaked objects detected;JUCE Assertion failure"
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/support/gui/x11-leaks.supp:print_suppressions=0"
  DISCOVERY_TIMEOUT 60)
