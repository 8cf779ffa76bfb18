# Files that travel with the plug-in (the factory presets, the user manual). The plug-in finds them from the
# binary it was loaded from (jp/plugin/ShippedFiles.h), so each format's build output carries its own copy and works as
# it is: in the build tree, installed under any prefix, or a bundle copied to ~/.vst3 or ~/.lv2.
#
# orvane3_ship_with_plugin(<target> SOURCE <file, or a folder whose contents ship> [FOLDER]
#                          BUNDLE_PATH <folder inside a bundle's files> PREFIX_PATH <folder below a prefix>
#                          PRODUCER <the target that makes SOURCE> DEPENDS <the files that rule writes>...)
# copies SOURCE, after the formats are built, into
#   the VST3 bundle's Contents/Resources/<BUNDLE_PATH>, the LV2 bundle's <BUNDLE_PATH>, and
#   <PREFIX_PATH> below the artefacts folder that holds Standalone/ (the build tree's stand-in for a prefix
#   whose bin/ holds the Standalone),
# and installs it into <PREFIX_PATH> under the install prefix for the Standalone (the bundles are installed
# whole, their copies inside). FOLDER: SOURCE is a folder whose contents replace the destination folder's.
# <target> builds after PRODUCER: a rule's output that two targets depend on is otherwise run by both at once in a
# parallel build.
function(orvane3_ship_with_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "FOLDER" "SOURCE;BUNDLE_PATH;PREFIX_PATH;PRODUCER" "DEPENDS")
  if(NOT ORVANE3_BUILD_PLUGIN_FORMATS)
    return()
  endif()
  set(destinations
    "$<TARGET_FILE_DIR:Orvane3_VST3>/../Resources/${arg_BUNDLE_PATH}"
    "$<TARGET_FILE_DIR:Orvane3_LV2>/${arg_BUNDLE_PATH}"
    "$<TARGET_FILE_DIR:Orvane3_Standalone>/../${arg_PREFIX_PATH}")
  set(commands)
  foreach(destination IN LISTS destinations)
    if(arg_FOLDER)
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E rm -rf "${destination}"
                           COMMAND ${CMAKE_COMMAND} -E copy_directory "${arg_SOURCE}" "${destination}")
    else()
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory "${destination}"
                           COMMAND ${CMAKE_COMMAND} -E copy "${arg_SOURCE}" "${destination}")
    endif()
  endforeach()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    ${commands}
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    # The formats' binaries: copied again whenever a format is rebuilt.
    DEPENDS ${arg_DEPENDS} Orvane3_VST3 Orvane3_LV2 Orvane3_Standalone
    COMMENT "Shipping ${target} with the plug-in"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${stamp}")
  add_dependencies(${target} ${arg_PRODUCER})

  if(arg_FOLDER)
    install(DIRECTORY "${arg_SOURCE}/" DESTINATION "${arg_PREFIX_PATH}")
  else()
    install(FILES "${arg_SOURCE}" DESTINATION "${arg_PREFIX_PATH}")
  endif()
endfunction()
