# cmake --install: the shared library, its public headers and the quillbox
# tool, with a CMake package (find_package(quillbox) -> quillbox::quillbox)
# and a pkg-config file (quillbox.pc).
include(CMakePackageConfigHelpers)
set(QUILLBOX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quillbox)

install(TARGETS quillbox EXPORT quillboxTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/quillbox DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The installed tool finds the library beside it in the installed tree.
file(RELATIVE_PATH tool_to_library /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
set_target_properties(quillbox_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${tool_to_library}")
install(TARGETS quillbox_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT quillboxTargets NAMESPACE quillbox:: DESTINATION ${QUILLBOX_CMAKE_DIR})
configure_package_config_file(cmake/quillboxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quillboxConfig.cmake INSTALL_DESTINATION ${QUILLBOX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quillboxConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quillboxConfig.cmake
              ${PROJECT_BINARY_DIR}/quillboxConfigVersion.cmake
        DESTINATION ${QUILLBOX_CMAKE_DIR})

file(RELATIVE_PATH QUILLBOX_PC_PREFIX_FROM_PCFILEDIR
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QUILLBOX_PC_PREFIX_FROM_PCFILEDIR ${QUILLBOX_PC_PREFIX_FROM_PCFILEDIR})
configure_file(cmake/quillbox.pc.in ${PROJECT_BINARY_DIR}/quillbox.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quillbox.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
