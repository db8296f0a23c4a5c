# The Debian package, made by CPack from the install rules: `cpack --config <build>/CPackConfig.cmake`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME slidora)
set(CPACK_PACKAGE_VENDOR Quillmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillmark <slidora@quillmark.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SLIDORA_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "turns a presentation into a video DVD
Slidora plays a presentation (.ppt, .pptx or .odp) once through LibreOffice
Impress in a display of its own, records it slide by slide, converts every
segment to DVD MPEG-2, draws the DVD menus, authors a DVD-Video tree and
burns it to a disc or writes an ISO image.
.
It runs as a desktop program or from the command line (slidora --convert).")
# Libraries from the binaries' own links; the office, the display, the authoring and image tools and
# the sound server's utilities are programs it runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libreoffice-impress, xvfb, xauth, dvdauthor, genisoimage, pulseaudio-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio")
include(CPack)
