# vyn_optimise_for_speed(targets...): the code that runs per sample (sample
# conversion, the decoders, the mixer) at -O3 in the optimised builds. Builds
# with sanitizers or fuzzing keep the level their flags give.
function(vyn_optimise_for_speed)
  if(VYN_SANITIZE OR VYN_BUILD_FUZZERS)
    return()
  endif()
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O3>)
  endforeach()
endfunction()
