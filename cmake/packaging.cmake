# Installation into a prefix (cmake --install) and the Debian package (cpack, scripts/package).
include(GNUInstallDirs)
# Installing builds nothing: packaging after building the programs alone must not wait for every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(LANTIRA_APP_ID ru.lantira.Lantira)
set(desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS lantira lantira-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${desktop_dir}/${LANTIRA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${desktop_dir}/${LANTIRA_APP_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${LANTIRA_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${LANTIRA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon is drawn once as SVG; the fixed sizes desktops look for first are rasterised from it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_outputs)
foreach(size 16 24 32 48 64 128 256)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/lantira.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
                     COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${desktop_dir}/lantira.svg
                     DEPENDS ${desktop_dir}/lantira.svg VERBATIM)
  list(APPEND icon_outputs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${desktop_dir}/lantira.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages, written from each program's --help text.
set(man_outputs)
foreach(program lantira lantira-admin)
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page}
                     COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
                             -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
                     DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake VERBATIM)
  list(APPEND man_outputs ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(lantira_desktop_files ALL DEPENDS ${icon_outputs} ${man_outputs})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lantira)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Разработчики программы «Лантира»")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "мероприятия, задачи сотрудникам и отчёты о выполнении")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "мероприятия, задачи сотрудникам и отчёты о выполнении
 Настольная программа для планирования мероприятий организации: руководители
 заводят мероприятия по разделам и проверяют отчёты, исполнители видят свои
 задачи и прикладывают отчёты с документами. В пакете также lantira-admin,
 инструмент администратора базы данных.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Разработчики программы «Лантира» <lantira@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION office)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Libraries the programs link come from dpkg-shlibdeps; what Qt loads at run time is named here:
# the SQLite and PostgreSQL drivers of Qt SQL (the latter brings the PostgreSQL client library). Translations of Qt's own dialogs and the desktop's opener of
# documents (xdg-open) are welcome, not required.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core, xdg-utils")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
