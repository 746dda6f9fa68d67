# Shared build settings: every target links kervano_settings and kervano_warnings privately.
add_library(kervano_settings INTERFACE)
# Results must not depend on whether the compiler fuses a multiply and an add.
target_compile_options(kervano_settings INTERFACE -ffp-contract=off)
if(KERVANO_SANITIZE)
  target_compile_options(kervano_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kervano_settings INTERFACE -fsanitize=address,undefined)
endif()

if(KERVANO_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KERVANO_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Every library is instrumented for coverage-guided fuzzing and checked by the sanitizers; the
  # fuzz targets link libFuzzer itself.
  target_compile_options(kervano_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kervano_settings INTERFACE -fsanitize=address,undefined)
endif()

add_library(kervano_warnings INTERFACE)
target_compile_options(kervano_warnings INTERFACE -Wall -Wextra -Wpedantic)
# GCC 12 reports std::string concatenations as overlapping copies (a false positive fixed in 13).
target_compile_options(kervano_warnings INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
if(KERVANO_WARNINGS_AS_ERRORS)
  target_compile_options(kervano_warnings INTERFACE -Werror)
endif()

# kervano_add_library(name SOURCES...) : one folder, one static target, alias kervano::name.
# A folder's own files include each other by plain name; other targets see only its contract
# (kervano_contract).
function(kervano_add_library name)
  add_library(kervano_${name} STATIC ${ARGN})
  add_library(kervano::${name} ALIAS kervano_${name})
  target_link_libraries(kervano_${name} PRIVATE kervano_settings kervano_warnings)
endfunction()

# kervano_contract(target HEADERS...) : the headers other targets may include, as
# "folder/header.h". Each is reached through a forwarding header in a folder of the target's
# own, so a folder's private headers are on no other target's include path.
function(kervano_contract target)
  set(dir ${CMAKE_BINARY_DIR}/contract/${target})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(header ${ARGN})
    set(real ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${real})
      message(FATAL_ERROR "contract header ${folder}/${header} does not exist")
    endif()
    file(CONFIGURE OUTPUT ${dir}/${folder}/${header}
         CONTENT "#pragma once\n#include \"${real}\"\n")
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}>)
endfunction()

# Where the installed programs find their plug-ins and the bundled data, relative to their own
# folder; the build tree is laid out the same way.
include(GNUInstallDirs)
set(KERVANO_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/kervano/plugins)
set(KERVANO_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/kervano/data)
# The user's guide, which the desktop's Help menu opens and every --help names.
set(KERVANO_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/kervano/doc)
file(RELATIVE_PATH KERVANO_PLUGIN_RELDIR /${CMAKE_INSTALL_BINDIR} /${KERVANO_PLUGIN_INSTALL_DIR})
file(RELATIVE_PATH KERVANO_DATA_RELDIR /${CMAKE_INSTALL_BINDIR} /${KERVANO_DATA_INSTALL_DIR})
file(RELATIVE_PATH KERVANO_DOC_RELDIR /${CMAKE_INSTALL_BINDIR} /${KERVANO_DOC_INSTALL_DIR})
file(RELATIVE_PATH KERVANO_LIB_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH KERVANO_LIB_FROM_PLUGINS /${KERVANO_PLUGIN_INSTALL_DIR} /${CMAKE_INSTALL_LIBDIR})

# kervano_deliverable(target) : a program or the shared library, placed in the build tree where
# it is installed, finding KervanoGlobal relative to itself.
function(kervano_deliverable target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR}
      INSTALL_RPATH "$ORIGIN/${KERVANO_LIB_FROM_BIN}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
  endif()
endfunction()

# kervano_add_plugin(target OUTPUT_NAME SOURCES...) : a plug-in the host loads from its plug-in
# folder, built where it is installed. Links the Qt face of the data library.
function(kervano_add_plugin target output)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output} AUTOMOC ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${KERVANO_PLUGIN_INSTALL_DIR}
    INSTALL_RPATH "$ORIGIN/${KERVANO_LIB_FROM_PLUGINS}")
  target_link_libraries(${target} PRIVATE kervano::global_ui kervano_settings kervano_warnings)
  # Only the plug-in's entry is exported: the analyses linked into one plug-in never stand in for
  # another's when both are loaded into one process.
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  install(TARGETS ${target} LIBRARY DESTINATION ${KERVANO_PLUGIN_INSTALL_DIR})
  # Listed in the folder's manifest (kervano_plugin_manifest), the host loads only what it lists.
  set_property(GLOBAL APPEND PROPERTY KERVANO_PLUGINS ${target})
endfunction()

# kervano_plugin_manifest() : once every plug-in is added, the manifest of the plug-in folder,
# plugins.sha256, written by the build in the build tree (target kervano_plugin_manifest) and by
# the install in the folder installed, from the files as they are there.
function(kervano_plugin_manifest)
  get_property(plugins GLOBAL PROPERTY KERVANO_PLUGINS)
  if(NOT plugins)
    return()
  endif()
  set(names)
  foreach(plugin ${plugins})
    list(APPEND names "$<TARGET_FILE_NAME:${plugin}>")
  endforeach()
  list(JOIN names "|" names)
  set(script ${PROJECT_SOURCE_DIR}/cmake/WritePluginManifest.cmake)
  set(folder ${CMAKE_BINARY_DIR}/${KERVANO_PLUGIN_INSTALL_DIR})
  add_custom_command(OUTPUT ${folder}/plugins.sha256
    COMMAND ${CMAKE_COMMAND} -DKERVANO_MANIFEST_FOLDER=${folder} -DKERVANO_MANIFEST_FILES=${names} -P ${script}
    DEPENDS ${plugins} ${script}
    COMMENT "Writing the manifest of the plug-ins"
    VERBATIM)
  add_custom_target(kervano_plugin_manifest ALL DEPENDS ${folder}/plugins.sha256)
  # Building the desktop builds what it loads.
  if(TARGET kervano-gui)
    add_dependencies(kervano-gui kervano_plugin_manifest)
  endif()
  install(CODE "set(KERVANO_MANIFEST_FOLDER \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KERVANO_PLUGIN_INSTALL_DIR}\")
set(KERVANO_MANIFEST_FILES \"${names}\")
include(\"${script}\")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${KERVANO_MANIFEST_FOLDER}/plugins.sha256\")")
endfunction()
