# Shared build settings: every target links kervano_settings and kervano_warnings privately.
add_library(kervano_settings INTERFACE)
# Results must not depend on whether the compiler fuses a multiply and an add.
target_compile_options(kervano_settings INTERFACE -ffp-contract=off)
if(KERVANO_SANITIZE)
  target_compile_options(kervano_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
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

# kervano_add_library(name SOURCES...) : one folder, one target, alias kervano::name.
function(kervano_add_library name)
  add_library(kervano_${name} STATIC ${ARGN})
  add_library(kervano::${name} ALIAS kervano_${name})
  target_include_directories(kervano_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(kervano_${name} PRIVATE kervano_settings kervano_warnings)
endfunction()
