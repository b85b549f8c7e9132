# The Debian package: `cpack -G DEB` in a build configured with
# CMAKE_INSTALL_PREFIX=/usr (scripts/package does both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tcpcom)
set(CPACK_PACKAGE_VENDOR "TCP-COM developers")
set(CPACK_PACKAGE_CONTACT "TCP-COM maintainers <maintainers@users.noreply.c-seed-86f444b4.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "debugging window for network and serial devices")
set(CPACK_PACKAGE_DESCRIPTION
"TCP-COM is a desktop tool for the control room of a car park. It works as a
TCP client, a TCP server or a UDP endpoint, or on a serial port: type text,
send it, and watch what comes back as text or as hexadecimal bytes, with
Chinese text in the GB2312 code page.

While its TCP server runs, it counts the vehicles inside from the car park's
database over ODBC (SQL Server through FreeTDS) and every 11 seconds sends the
number of free spaces to the guidance displays connected to it. The systemd
unit tcpcom-broadcast.service runs this broadcast without a window.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries the program links; QtSql's ODBC driver
# is a plugin loaded at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-odbc, init-system-helpers (>= 1.54~)")
# Qt's own texts (edit menus, file dialogs, buttons) in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unixodbc, tdsodbc, libsqliteodbc, odbc-postgresql, fonts-wqy-zenhei, qt6-translations-l10n")
# make_demo_db.sh in the examples builds the demo database with sqlite3.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlite3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The unit's enablement on install, remove and purge, as dh_installsystemd
# writes it, through deb-systemd-helper and deb-systemd-invoke.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)
