# What `cmake --install` puts where: the program, its desktop entry and icon,
# the broadcast's and the bridge's systemd units, the manual page, the bash
# completion, and the demo and a bridge's settings as examples.
# The manual page and the changelog are gzipped without a time stamp, as
# Debian packages carry them.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Under the prefix by default (systemd reads /usr/local/lib/systemd/system too);
# the Debian package puts it in /lib/systemd/system, as Debian 12 does.
set(TCPCOM_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the broadcast's and the bridge's systemd units are installed (relative: under the prefix)")

set(tcpcom_gz_files)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
foreach(file tcpcom.1 changelog)
    set(gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/${file}.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" gzip ${CMAKE_CURRENT_LIST_DIR}/${file} ${gz}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${file}
        VERBATIM)
    list(APPEND tcpcom_gz_files ${gz})
endforeach()
add_custom_target(tcpcom_packaging_files ALL DEPENDS ${tcpcom_gz_files})

install(TARGETS tcpcom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tcpcom.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tcpcom.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME com.example.tcpcom.metainfo.xml)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tcpcom.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# tcpcom.png is tcpcom.svg drawn at 64 px: rsvg-convert -w 64 -h 64 tcpcom.svg -o tcpcom.png
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tcpcom.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tcpcom-broadcast.service ${CMAKE_CURRENT_LIST_DIR}/tcpcom-bridge@.service
    DESTINATION ${TCPCOM_SYSTEMD_UNIT_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tcpcom.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tcpcom)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/tcpcom.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/demo/RegInfo.INI ${CMAKE_CURRENT_LIST_DIR}/bridge-example.conf
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/demo/make_demo_db.sh
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
