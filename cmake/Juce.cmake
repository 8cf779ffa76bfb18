# JUCE from Debian's juce-modules-source, and the settings every JUCE target of
# the project shares (one INTERFACE target, as JUCE's own examples do).
find_package(JUCE CONFIG REQUIRED) # Debian's version file accepts only an exact version: check it here instead
if(NOT JUCE_VERSION VERSION_GREATER_EQUAL 7.0.5 OR JUCE_VERSION VERSION_GREATER_EQUAL 8)
  message(FATAL_ERROR "JUCE 7 (7.0.5 or later) is needed, found ${JUCE_VERSION}")
endif()

# Persisted in hosts' sessions: never change it. (.example is reserved and never resolves.)
set(ORVANE3_LV2_URI "https://vorquell.example/plugins/orvane3")
# The maker in the plug-ins' metadata: the LV2 maintainer's homepage and e-mail, the VST3 factory info.
set(ORVANE3_COMPANY_WEBSITE "https://vorquell.example" CACHE STRING "The maker's homepage in the plug-ins' metadata")
set(ORVANE3_COMPANY_EMAIL "support@vorquell.example" CACHE STRING "The maker's e-mail address in the plug-ins' metadata")
set(ORVANE3_WEBSITE_URL "" CACHE STRING "Address the info menu's \"Website\" entry opens (empty: no action)")
set(ORVANE3_MANIFEST_URL "" CACHE STRING "https address of the update manifest (empty: no update request)")
set(ORVANE3_ACCOUNT_URL "" CACHE STRING "Address the update panel's \"Update from the website\" opens (empty: no action)")

add_library(orvane3_juce_config INTERFACE)
target_compile_definitions(orvane3_juce_config INTERFACE
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_link_libraries(orvane3_juce_config INTERFACE juce::juce_recommended_config_flags)

# Our own sources get the project's warnings; JUCE's modules compile in the same
# targets and are left with their own (GCC 12 warns a lot inside JUCE).
function(orvane3_add_warnings_to_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS
    "-Wall;-Wextra;-Wpedantic;-Wshadow;-Wnon-virtual-dtor;-Wcast-align;-Woverloaded-virtual;-Wnull-dereference")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake)
