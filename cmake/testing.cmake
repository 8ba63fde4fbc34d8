# vyn_discover_tests(target [LABELS labels...] [ENVIRONMENT entries...]):
# discovers the cases of a GoogleTest program and runs each with a home of
# its own in the build, so that what libraries keep for a user (a sound
# server client's runtime files, a toolkit's settings, caches) never reaches
# the user's home or settings. Entries given override those of the home (a
# test's own XDG_CONFIG_HOME, say).
include(GoogleTest)

set(VYN_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
# The XDG_CONFIG_HOME of the tests that add devices to ALSA's list: a copy of
# their configuration in the build, so that what other clients keep there
# (a sound server client's runtime link) never lands in the source tree.
set(VYN_TEST_ALSA_CONFIG ${CMAKE_BINARY_DIR}/test-alsa-config)

# vyn_home_environment(out home): the environment entries of a test home
# (made here), for a test program's ENVIRONMENT property.
function(vyn_home_environment out home)
  file(MAKE_DIRECTORY ${home})
  set(${out}
    HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
    XDG_CACHE_HOME=${home}/.cache XDG_STATE_HOME=${home}/.local/state
    PULSE_RUNTIME_PATH=${home}/pulse-runtime
    PARENT_SCOPE)
endfunction()

function(vyn_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LABELS;ENVIRONMENT")
  vyn_home_environment(environment ${VYN_TEST_HOME})
  list(APPEND environment ${ARG_ENVIRONMENT})
  set(labels)
  if(ARG_LABELS)
    set(labels PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 ${labels})
  # The cases are known only when CTest reads the discovered list, so the
  # environment (a list, which the discovery's properties cannot carry) is
  # set by a script that runs after it.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${script}
    "foreach(test IN LISTS ${target}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"${environment}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
