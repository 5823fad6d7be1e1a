# The Debian package: `cpack -G DEB` in the build folder (see README). The package holds what
# `cmake --install` lays out, under /usr. Its run-time dependencies are computed by
# dpkg-shlibdeps from the libraries the executables link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR Tarvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarvex <packages@tarvex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "teaching program on how plastic products are made")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tarvex.example/main.htm")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs and buttons in the user's language; the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The synopsis comes from the summary above; CPack indents these lines and marks the empty one
# as the paragraph break Debian expects.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Kelvora explains eight processes that make plastic products: extrusion,
injection moulding, blow moulding, vacuum forming, compression moulding,
calendering, rotational moulding and line bending. Pupils read illustrated
pages, watch an animation of each process as a whole or step by step and
take multiple-choice tests.

The package also holds the tools kvbank (question banks), kvswf (SWF
movies) and kvmovie (the process movies).")
include(CPack)
