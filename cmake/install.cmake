# Installing the editor like any desktop program (cmake --install), and its Debian
# package (cpack -G DEB). The build tree keeps build/bin/app beside build/resource; an
# install puts the program at bin/scene-editor and its assets at share/scene-editor,
# where the program finds them from its own folder (src/app/asset_paths.h).
include(GNUInstallDirs)

set(EDITOR_PACKAGING_SOURCE ${CMAKE_SOURCE_DIR}/packaging)
set(EDITOR_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(EDITOR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${EDITOR_PROGRAM_NAME})

configure_file(${EDITOR_PACKAGING_SOURCE}/scene-editor.desktop.in
               ${EDITOR_PACKAGING_OUT}/${EDITOR_APPLICATION_ID}.desktop @ONLY)
configure_file(${EDITOR_PACKAGING_SOURCE}/scene-editor.metainfo.xml.in
               ${EDITOR_PACKAGING_OUT}/${EDITOR_APPLICATION_ID}.metainfo.xml @ONLY)
configure_file(${EDITOR_PACKAGING_SOURCE}/scene-editor-mime.xml.in
               ${EDITOR_PACKAGING_OUT}/${EDITOR_APPLICATION_ID}.xml @ONLY)
configure_file(${EDITOR_PACKAGING_SOURCE}/scene-editor.1.in ${EDITOR_PACKAGING_OUT}/${EDITOR_PROGRAM_NAME}.1 @ONLY)
configure_file(${EDITOR_PACKAGING_SOURCE}/changelog.in ${EDITOR_PACKAGING_OUT}/changelog @ONLY)

# The PNG icons are drawn from the SVG at build time, so only the SVG is kept in the
# sources. Compressed files carry no time stamp (gzip -n), so a rebuild gives the same bytes.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(EDITOR_ICON_SVG ${EDITOR_PACKAGING_SOURCE}/scene-editor.svg)
set(EDITOR_ICON_SIZES 48 128 256)
set(editor_generated_files)
foreach(size ${EDITOR_ICON_SIZES})
  set(png ${EDITOR_PACKAGING_OUT}/icons/${size}x${size}/${EDITOR_APPLICATION_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${EDITOR_PACKAGING_OUT}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${EDITOR_ICON_SVG}
    DEPENDS ${EDITOR_ICON_SVG}
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND editor_generated_files ${png})
endforeach()
foreach(name ${EDITOR_PROGRAM_NAME}.1 changelog)
  add_custom_command(
    OUTPUT ${EDITOR_PACKAGING_OUT}/${name}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${EDITOR_PACKAGING_OUT}/${name}
    DEPENDS ${EDITOR_PACKAGING_OUT}/${name}
    VERBATIM)
  list(APPEND editor_generated_files ${EDITOR_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(editor_install_files ALL DEPENDS ${editor_generated_files})

# The program under its installed name. Installed as a file rather than a target, since
# the target keeps its build-tree name; so it is stripped here when the install strips.
install(PROGRAMS $<TARGET_FILE:app> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${EDITOR_PROGRAM_NAME})
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${EDITOR_PROGRAM_NAME}\")
  endif()")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resource ${CMAKE_SOURCE_DIR}/textures
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${EDITOR_PROGRAM_NAME})
install(FILES ${EDITOR_PACKAGING_OUT}/${EDITOR_APPLICATION_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${EDITOR_PACKAGING_OUT}/${EDITOR_APPLICATION_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${EDITOR_PACKAGING_OUT}/${EDITOR_APPLICATION_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${EDITOR_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${EDITOR_APPLICATION_ID}.svg)
foreach(size ${EDITOR_ICON_SIZES})
  install(FILES ${EDITOR_PACKAGING_OUT}/icons/${size}x${size}/${EDITOR_APPLICATION_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${EDITOR_PACKAGING_OUT}/${EDITOR_PROGRAM_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${EDITOR_PACKAGING_SOURCE}/copyright ${EDITOR_PACKAGING_OUT}/changelog.gz DESTINATION ${EDITOR_DOC_DIR})

# The Debian package: cpack -G DEB in the build folder gives scene-editor_<version>_<arch>.deb.
# Its dependencies are the packages of the shared libraries the program links
# (dpkg-shlibdeps); the menu, icon, MIME and manual caches are refreshed by the triggers
# of the packages that own them, so the package needs no scripts of its own.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${EDITOR_PROGRAM_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Scene Editor developers")
set(CPACK_PACKAGE_CONTACT ${EDITOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small 3D scene editor for shapes and OBJ models")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop editor of 3D scenes: add primitive shapes (sphere, cube, cylinder,
torus, cone), Wavefront OBJ meshes and PNG textures through the editor's own
file dialog, and edit every object's colour, translation, rotation and scale
in a control panel over the OpenGL view. Scenes are saved to and opened from
JSON files, and the view is saved as a PNG image.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${EDITOR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
