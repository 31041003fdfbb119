# The full licence texts behind the licence page, built into the program's resources:
#   :/licenses/<SPDX id>.txt        one file per licence, however many entries it covers
#   :/licenses/notices/<key>.txt    an entry's copyright lines
#   :/licenses/packages/<key>.txt   in a vcpkg build, an entry's whole text
# The keys and SPDX ids are those of app/core/license_entries.cpp. On Linux the texts come from
# the build machine's Debian files (the standard licences from /usr/share/common-licenses, the
# copyright lines and the short permissive licences from /usr/share/doc/<package>/copyright);
# elsewhere point ZELVAN_COMMON_LICENSES and ZELVAN_PACKAGE_DOCS at folders laid out the same
# way. A vcpkg build (the Windows program) takes them from vcpkg's own copyright files instead
# (cmake/VcpkgLicenseTexts.cmake). What neither carries is committed under licenses/ (see its
# README).
include(${PROJECT_SOURCE_DIR}/cmake/LicenseResources.cmake)

set(license_out ${CMAKE_CURRENT_BINARY_DIR}/licenses)
set(license_resources)

zelvan_license_text(LicenseRef-Wintun-Prebuilt-Binaries
    FILES ${PROJECT_SOURCE_DIR}/licenses/wintun-prebuilt-binaries.txt)
# What neither Debian nor vcpkg packages: the holders as each project names them.
zelvan_license_notice(xray-core TEXT "Copyright the Xray-core authors (Project X)")
zelvan_license_notice(share-link-converter TEXT "Copyright the Zelvan authors")
zelvan_license_notice(wintun TEXT "Copyright WireGuard LLC")

if(DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
    include(${PROJECT_SOURCE_DIR}/cmake/VcpkgLicenseTexts.cmake)
else()
    set(ZELVAN_COMMON_LICENSES /usr/share/common-licenses CACHE PATH
        "Folder of the standard licence texts (Debian's common-licenses)")
    set(ZELVAN_PACKAGE_DOCS /usr/share/doc CACHE PATH
        "Folder of <package>/copyright files in Debian's machine-readable format")
    zelvan_license_text(MPL-2.0 FILES ${ZELVAN_COMMON_LICENSES}/MPL-2.0)
    # The LGPL v3 is a set of permissions added to the GPL v3: it is whole only with it.
    zelvan_license_text(LGPL-3.0-only
        FILES ${ZELVAN_COMMON_LICENSES}/LGPL-3 ${ZELVAN_COMMON_LICENSES}/GPL-3)
    zelvan_license_text(Apache-2.0 FILES ${ZELVAN_COMMON_LICENSES}/Apache-2.0)
    # Debian keeps the MIT (Expat) and ISC words in the packages' own copyright files, untitled.
    zelvan_license_text(MIT HEADING "MIT License" DEP5 nlohmann-json3-dev Expat)
    zelvan_license_text(ISC HEADING "ISC License" DEP5 libsodium23 ISC)
    # Qt Core, Gui, Widgets, Network, DBus, Concurrent (qtbase); Qml, Quick, Quick Controls
    # (qtdeclarative); the SVG image support that draws the logo (qtsvg).
    zelvan_license_notice(qt6 DEBIAN libqt6core6 libqt6qml6 libqt6svg6)
    zelvan_license_notice(qcoro DEBIAN libqcoro6core0)
    zelvan_license_notice(nlohmann-json DEBIAN nlohmann-json3-dev)
    zelvan_license_notice(libsodium DEBIAN libsodium23)
    # The library proper is core/; "*" names the project's authors as a whole.
    zelvan_license_notice(zxing-cpp DEBIAN libzxing2 FILES "*" "core/*")
    zelvan_license_notice(yaml-cpp DEBIAN libyaml-cpp0.7)
    # The font file itself, not the package's web files.
    zelvan_license_notice(material-icons DEBIAN fonts-material-design-icons-iconfont
        FILES "dist/fonts/*.ttf")
endif()

# rcc compresses only files it can shrink by 70 %; these texts shrink by about 65 %, and kept
# whole they would be three times the size in the program (80 KB against 28 KB).
qt_add_resources(zelvan_ui "zelvan_ui_licenses" PREFIX "/licenses" BASE ${license_out}
    OPTIONS --threshold 10 FILES ${license_resources})
