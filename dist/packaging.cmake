# The Debian package `make package` builds; its dependencies come from
# dpkg-shlibdeps on the installed programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrolex)
set(CPACK_PACKAGE_VENDOR "Kavrolex")
set(CPACK_PACKAGE_CONTACT "Kavrolex maintainers <maintainers@kavrolex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rasterize circuit-board artwork for a rotating film plotter")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kavrolex reads an aperture list and a Gerber plot file in the classic\n"
    "dialect, rasterizes the plot band by band at one dot per mil, writes the\n"
    "raster as the text picture picture.dat (and as PNG), and drives the film\n"
    "plotter's interface card. kavrolex-gui is the operator's window, kavrolex\n"
    "plays the same commands from its command line, and kavrolex-import turns\n"
    "an RS-274X file into the classic dialect.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
