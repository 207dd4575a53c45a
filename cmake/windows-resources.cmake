# The Windows program's resources: the version information and the
# application manifest, both carrying the project's version. windres (the
# toolchain's CMAKE_RC_COMPILER) compiles them into deskbake.exe.
enable_language(RC)
set(DESKBAKE_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(DESKBAKE_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/deskbake.exe.manifest")
configure_file(packaging/windows/deskbake.exe.manifest.in "${DESKBAKE_MANIFEST}" @ONLY)
configure_file(packaging/windows/deskbake.rc.in "${CMAKE_CURRENT_BINARY_DIR}/deskbake.rc" @ONLY)
target_sources(deskbake PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/deskbake.rc")
# The .rc names the manifest by path; a change to it rebuilds the resources.
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/deskbake.rc" PROPERTIES OBJECT_DEPENDS "${DESKBAKE_MANIFEST}")
