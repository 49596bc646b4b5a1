# cmake --install: the program with its libraries and sample data side by side in
# lib/velmora/ (the program folder, which its operator must be able to write), a link
# bin/TavistoUx, the launcher and its icon where the desktop looks for them, and the rule that
# gives the logged-in user the writers, under lib/udev/rules.d/.
set(VELMORA_PROGRAM_DIR lib/velmora)

set(velmora_deliverables TavistoUx velmora_core velmora_ui)
foreach(module Portavix Scribex Brenmoss Mirtavel Drustel Fennick Larkspin)
  if(TARGET ${module})
    list(APPEND velmora_deliverables ${module})
  endif()
endforeach()
# They find each other through $ORIGIN alone, in build/bin as much as when installed or copied.
set_target_properties(${velmora_deliverables} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS ${velmora_deliverables}
  RUNTIME DESTINATION ${VELMORA_PROGRAM_DIR}
  LIBRARY DESTINATION ${VELMORA_PROGRAM_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${VELMORA_PROGRAM_DIR}
  PATTERN CMakeLists.txt EXCLUDE)

install(FILES ${PROJECT_SOURCE_DIR}/console/linux/60-velmora-writers.rules DESTINATION lib/udev/rules.d)
install(FILES ${PROJECT_SOURCE_DIR}/platform/ui/resources/icons/128.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME TavistoUx.svg)

# The link and the launcher name the prefix chosen at install time.
install(CODE "set(VELMORA_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/console/linux/TavistoUx.desktop.in\")")
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/bin" "${root}/share/applications")
  file(CREATE_LINK ../lib/velmora/TavistoUx "${root}/bin/TavistoUx" SYMBOLIC)
  set(EXEC "${CMAKE_INSTALL_PREFIX}/bin/TavistoUx")
  configure_file("${VELMORA_DESKTOP_TEMPLATE}" "${root}/share/applications/TavistoUx.desktop" @ONLY)
  message(STATUS "Installing: ${root}/bin/TavistoUx, ${root}/share/applications/TavistoUx.desktop")
]])
