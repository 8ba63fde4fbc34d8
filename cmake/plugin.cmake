# vyn_add_plugin(name sources...): a decoder plug-in as a module named <name>.so
# that exports exactly its qv_ functions.
function(vyn_add_plugin name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_link_libraries(${name} PRIVATE vyn_contract)
  target_link_options(${name} PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin.map" "LINKER:--no-undefined")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/plugin.map)
endfunction()

# vyn_add_export_test(test_name target names...): a test that the target's
# shared object defines exactly the given dynamic symbols.
function(vyn_add_export_test test_name target)
  add_test(NAME ${test_name}
           COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/check_exports.sh $<TARGET_FILE:${target}> ${ARGN})
endfunction()
