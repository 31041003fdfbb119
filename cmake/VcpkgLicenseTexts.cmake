# The licence page's texts in a vcpkg build (the Windows program). Every library vcpkg builds is
# shown with its port's copyright file, which holds upstream's copyright lines and licence(s)
# together; the keys are those of app/core/license_entries.cpp. Needs VCPKG_INSTALLED_DIR and
# VCPKG_TARGET_TRIPLET (set by vcpkg's toolchain) and the functions of LicenseResources.cmake.
set(license_vcpkg_share ${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/share)

set(ZELVAN_XRAY_LICENSE "" CACHE FILEPATH
    "The LICENSE file of the Xray release archive whose xray.exe the package ships")
if(NOT ZELVAN_XRAY_LICENSE)
    message(FATAL_ERROR "Licence source missing: set ZELVAN_XRAY_LICENSE to the LICENSE file of "
                        "the Xray release archive (docs/windows.md)")
endif()
zelvan_license_text(MPL-2.0 FILES ${ZELVAN_XRAY_LICENSE})
# The share-link converter's licence and the icon font's: the standard words as two ports carry
# them, without those ports' own copyright lines.
zelvan_license_text(MIT HEADING "MIT License" PORT nlohmann-json "Permission is hereby granted")
zelvan_license_text(Apache-2.0 PORT nu-book-zxing-cpp "Apache License")
# The font's holders as the font's project names them (see licenses/README.md).
zelvan_license_notice(material-icons TEXT "Copyright the Material Design Authors"
    "Copyright Jossef Harush")

# Qt Core, Gui, Widgets, Network, Concurrent (qtbase); Qml, Quick, Quick Controls
# (qtdeclarative); the SVG image support (qtsvg); the toolkit's own translations.
zelvan_license_package(qt6 PORTS qtbase qtdeclarative qtsvg qttranslations)
zelvan_license_package(qcoro PORTS qcoro)
zelvan_license_package(nlohmann-json PORTS nlohmann-json)
zelvan_license_package(libsodium PORTS libsodium)
zelvan_license_package(zxing-cpp PORTS nu-book-zxing-cpp)
zelvan_license_package(yaml-cpp PORTS yaml-cpp)
zelvan_license_package(cppwinrt PORTS cppwinrt)
# What Qt's features pull in (vcpkg.json): TLS, regular expressions, number formatting,
# compression, PNG images, fonts and what FreeType reads fonts with.
zelvan_license_package(openssl PORTS openssl)
zelvan_license_package(pcre2 PORTS pcre2)
zelvan_license_package(double-conversion PORTS double-conversion)
zelvan_license_package(zlib PORTS zlib)
zelvan_license_package(libpng PORTS libpng)
zelvan_license_package(freetype PORTS freetype)
zelvan_license_package(bzip2 PORTS bzip2)
zelvan_license_package(brotli PORTS brotli)
