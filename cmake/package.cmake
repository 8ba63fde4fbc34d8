# The Debian package of everything installed: `cpack --config
# build/CPackConfig.cmake` (scripts/deb.sh) writes vyn_<version>_<arch>.deb.
# Its dependencies come from dpkg-shlibdeps; its library gets a shlibs entry
# (the plug-ins, modules without a soname, get none, as CPack warns) and the
# loader's cache is brought up to date when it is installed or removed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vyn)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "audio output library with WAVE and AIFF decoder plug-ins, and a player")
set(CPACK_PACKAGE_DESCRIPTION
  "libvynout plays media files through decoder plug-ins on ALSA output devices, as streams or\n\
static sounds with volume, pan, pitch, positions and loops, and decodes them into WAVE files.\n\
vqwav and vqaif decode RIFF WAVE (PCM, float, ADPCM, A-law, mu-law) and AIFF files; the\n\
window program vynplay plays their tracks. Headers, pkg-config and CMake files included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "vyn developers")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A client built against this version runs on any later one of the same soname.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
