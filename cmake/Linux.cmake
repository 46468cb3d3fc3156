# The Linux build: the X11 backend, the POSIX services, installation.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XFT REQUIRED IMPORTED_TARGET x11 xft fontconfig x11-xcb xcb-randr xcb-xinerama)
vornhale_write_version_record(${PROJECT_BINARY_DIR}/version_record.cpp)
configure_file(res/vornhale.desktop.in ${ID_Id}.desktop @ONLY)
configure_file(res/vornhale.metainfo.xml.in ${ID_Id}.metainfo.xml @ONLY)

# Resources (window description, picture, icon) are compiled into the
# executable so that it is one self-contained file.
include(cmake/Embed.cmake)
vornhale_embed(resources.cpp
  TFORM1 res/UMain.dfm
  UMain.jpg res/UMain.jpg
  MAINICON ${PROJECT_BINARY_DIR}/MAINICON.argb)
add_library(vornhale_resources STATIC ${PROJECT_BINARY_DIR}/resources.cpp src/platform/posix/resources.cpp)
target_include_directories(vornhale_resources PUBLIC src)

# What Linux needs beyond X: profile files, the shell's open request, paths.
add_library(vornhale_posix STATIC
  src/platform/posix/path.cpp
  src/platform/posix/clock.cpp
  src/platform/posix/command_line.cpp
  src/platform/posix/child.cpp
  src/platform/posix/read_file.cpp
  src/platform/posix/library.cpp
  src/platform/posix/open_target.cpp
  src/platform/posix/desktop_entry.cpp
  src/platform/posix/module_path.cpp
  src/platform/posix/signals.cpp
  src/platform/posix/startup_id.cpp
  src/platform/posix/system_load.cpp
  src/platform/posix/start_queue.cpp
  src/platform/posix/start_settling.cpp
  src/platform/posix/glib_watch.cpp
  src/platform/posix/tray_items.cpp
  src/platform/posix/display_choice.cpp
  src/core/xdg/base_dirs.cpp
  src/core/record/record_store.cpp
  src/core/record/login_session.cpp
  src/core/record/record_line.cpp
  src/core/record/run_record.cpp
  src/platform/posix/process_family.cpp
  src/core/record/records_read.cpp)
target_include_directories(vornhale_posix PUBLIC src)
# The record of starts is JSON lines, written and read with this header-only library.
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(vornhale_posix PUBLIC ${CMAKE_DL_LIBS} nlohmann_json::nlohmann_json)
# The settings file's bytes are read here, for the profile reader.
target_sources(vornhale_settings PRIVATE src/platform/posix/profile_bytes.cpp)
target_link_libraries(vornhale_settings PUBLIC vornhale_posix)

# The one judge of readiness, asked by the program (through the X11
# backend) and by vornhale-setup check alike.
# XFixes is loaded at run time (posix/library.h), only by a watch that
# follows a selection: its headers only here.
pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET x11 xfixes)
pkg_check_modules(READINESS_X11 REQUIRED IMPORTED_TARGET x11)
# Every file of its folder: a new kind's watch is a file there, and CMake
# looks again when one comes.
file(GLOB VORNHALE_READINESS_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/readiness/*.cpp)
add_library(vornhale_readiness STATIC ${VORNHALE_READINESS_SOURCES})
target_include_directories(vornhale_readiness PUBLIC src ${XFIXES_INCLUDE_DIRS})
target_link_libraries(vornhale_readiness PUBLIC vornhale_posix PkgConfig::READINESS_X11)

# What both display backends share: the run-time choice, the event pump and
# the timers, the open request, the readiness watch, the record.
add_library(vornhale_desktop STATIC
  src/platform/linux/dispatch.cpp
  src/platform/linux/no_display.cpp
  src/platform/linux/pump.cpp
  src/platform/linux/readiness.cpp
  src/platform/linux/record.cpp
  src/platform/linux/shell.cpp
  src/platform/linux/observer.cpp
  src/platform/linux/sway_tree.cpp
  src/platform/centring_area.cpp
  src/platform/box_layout.cpp)
target_include_directories(vornhale_desktop PUBLIC src PRIVATE ${PROJECT_BINARY_DIR})
target_link_libraries(vornhale_desktop PUBLIC vornhale_posix vornhale_readiness vornhale_resources)

add_library(vornhale_x11 STATIC
  src/platform/x11/backend.cpp
  src/platform/x11/display.cpp
  src/platform/x11/window.cpp
  src/platform/x11/drawing.cpp
  src/platform/x11/event_loop.cpp
  src/platform/x11/message_box.cpp
  src/platform/x11/startup_notification.cpp
  src/platform/x11/monitors.cpp)
target_include_directories(vornhale_x11 PRIVATE ${PROJECT_BINARY_DIR})
target_link_libraries(vornhale_x11 PUBLIC vornhale_desktop PkgConfig::XFT)

# The Wayland backend: libwayland-client, its cursor themes, and FreeType
# through fontconfig for text, as Xft draws it on X. The protocol code is
# generated at build time from Debian's protocol files (and the two wlroots
# ones kept in protocols/). libwayland-client and libwayland-cursor are
# loaded at run time (platform/wayland/client.h), only by a run that draws
# on Wayland: only their headers are used here, and the core protocol's
# interfaces are compiled in from wayland.xml.
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-cursor fontconfig freetype2)
pkg_check_modules(WAYLAND_FONTS REQUIRED IMPORTED_TARGET fontconfig freetype2)
pkg_get_variable(WAYLAND_XML_DIR wayland-scanner pkgdatadir)
if(NOT EXISTS ${WAYLAND_XML_DIR}/wayland.xml)
  message(FATAL_ERROR "wayland.xml not found: install libwayland-dev (scripts/setup.sh does)")
endif()
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-protocols not found: install it (scripts/setup.sh does)")
endif()
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_SCANNER)
  find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
endif()
set(wayland_protocols
  ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml
  ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-decoration/xdg-decoration-unstable-v1.xml
  ${PROJECT_SOURCE_DIR}/protocols/wlr-layer-shell-unstable-v1.xml
  ${PROJECT_SOURCE_DIR}/protocols/wlr-foreign-toplevel-management-unstable-v1.xml)
# The cursor by its name (cursor-shape-v1) came with wayland-protocols 1.32;
# older ones draw the theme's cursor themselves.
set(cursor_shape_xml ${WAYLAND_PROTOCOLS_DIR}/staging/cursor-shape/cursor-shape-v1.xml)
if(EXISTS ${cursor_shape_xml})
  list(APPEND wayland_protocols ${cursor_shape_xml} ${WAYLAND_PROTOCOLS_DIR}/unstable/tablet/tablet-unstable-v2.xml)
endif()
set(wayland_generated)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/wayland)
foreach(xml ${wayland_protocols})
  get_filename_component(proto ${xml} NAME_WE)
  set(header ${PROJECT_BINARY_DIR}/wayland/${proto}-client-protocol.h)
  set(code ${PROJECT_BINARY_DIR}/wayland/${proto}-protocol.c)
  add_custom_command(
    OUTPUT ${header} ${code}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml}
    COMMENT "Generating the ${proto} protocol code")
  list(APPEND wayland_generated ${header} ${code})
endforeach()
# The core protocol's interfaces (its requests are wayland-client.h's own).
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/wayland/wayland-protocol.c
  COMMAND ${WAYLAND_SCANNER} private-code ${WAYLAND_XML_DIR}/wayland.xml ${PROJECT_BINARY_DIR}/wayland/wayland-protocol.c
  DEPENDS ${WAYLAND_XML_DIR}/wayland.xml
  COMMENT "Generating the core Wayland protocol code")
# The run-time table of libwayland's calls, shared with vornhale-setup.
add_library(vornhale_wayland_client STATIC
  ${PROJECT_BINARY_DIR}/wayland/wayland-protocol.c
  src/platform/wayland/client.cpp)
target_include_directories(vornhale_wayland_client PUBLIC src ${WAYLAND_INCLUDE_DIRS})
target_link_libraries(vornhale_wayland_client PUBLIC vornhale_posix)
add_library(vornhale_wayland STATIC
  ${wayland_generated}
  src/platform/wayland/backend.cpp
  src/platform/wayland/display.cpp
  src/platform/wayland/window.cpp
  src/platform/wayland/pointer.cpp
  src/platform/wayland/canvas.cpp
  src/platform/wayland/fonts.cpp
  src/platform/wayland/shm.cpp
  src/platform/wayland/drawing.cpp
  src/platform/wayland/message_box.cpp
  src/platform/wayland/toplevels.cpp)
target_include_directories(vornhale_wayland PRIVATE ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/wayland)
target_compile_definitions(vornhale_wayland PRIVATE VORNHALE_APP_ID="${ID_Id}")
if(EXISTS ${cursor_shape_xml})
  target_compile_definitions(vornhale_wayland PRIVATE VORNHALE_CURSOR_SHAPE=1)
endif()
target_link_libraries(vornhale_wayland PUBLIC vornhale_desktop vornhale_wayland_client PkgConfig::WAYLAND_FONTS)

# The larger icons for desktops and software centres, drawn at their own
# size from the vector icon (the 32 pixel one stays the 16-colour XPM that
# the version record and the window carry). Rendered here rather than
# committed: the SVG is then the only source and nothing can go stale.
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: install librsvg2-bin (scripts/setup.sh does)")
endif()
set(icon_sizes 64 128 256)
set(icon_rendered)
foreach(size ${icon_sizes})
  set(png ${PROJECT_BINARY_DIR}/vornhale-${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${PROJECT_SOURCE_DIR}/res/vornhale.svg
    DEPENDS res/vornhale.svg
    COMMENT "Drawing the ${size} pixel icon")
  list(APPEND icon_rendered ${png})
endforeach()
add_custom_target(icons ALL DEPENDS ${icon_rendered})

# A first run that shows something: settings beside build/vornhale that
# start a small demo target. Written once, so a user's edits stay; never
# installed.
if(NOT EXISTS ${PROJECT_BINARY_DIR}/Vornhale.ini)
  configure_file(res/demo/Vornhale.ini.in ${PROJECT_BINARY_DIR}/Vornhale.ini @ONLY)
endif()

target_sources(vornhale PRIVATE ${PROJECT_BINARY_DIR}/version_record.cpp)
target_link_libraries(vornhale PRIVATE vornhale_desktop vornhale_x11 vornhale_wayland)

# A release build starts as quickly and small as it can (measured with
# bench/run): the C++ runtime linked in (its shared library alone was a
# seventh of the peak memory), unused code and libraries dropped, and the
# whole program optimised at link time, for size: its code, all of it
# mapped at start, was the larger part of what it holds beyond the floor,
# and a splash that waits has no loop to speed up. The relocations are
# packed (DT_RELR, glibc 2.36), a thirtieth of their table.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VORNHALE_SANITIZE AND NOT VORNHALE_FUZZ)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT ipo OUTPUT ipo_why LANGUAGES CXX)
  foreach(t vornhale vornhale_settings vornhale_forms vornhale_posix vornhale_readiness vornhale_desktop vornhale_x11 vornhale_wayland vornhale_wayland_client vornhale_resources)
    target_compile_options(${t} PRIVATE -Os -ffunction-sections -fdata-sections)
    set_target_properties(${t} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                           INTERPROCEDURAL_OPTIMIZATION ${ipo})
  endforeach()
  target_link_options(vornhale PRIVATE -Os -static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,--as-needed)
  # Older linkers (binutils before 2.38) do not know it; the program is
  # the same without it, only its table larger.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VORNHALE_LINKER_RELR)
  if(VORNHALE_LINKER_RELR)
    target_link_options(vornhale PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endif()

# The companion command that sets up delayed starts at log-in.
# Everything but its entry is a library, so the unit tests reach it too.
add_library(vornhale_setup STATIC
  src/setup/commands/report.cpp
  src/core/xdg/setup_paths.cpp
  src/setup/model/setup_files.cpp
  src/setup/change/safe_files.cpp
  src/setup/change/change_lock.cpp
  src/setup/change/transaction.cpp
  src/setup/model/autostart_folders.cpp
  src/setup/change/folder_trust.cpp
  src/setup/model/input_rules.cpp
  src/setup/model/unicode.cpp
  src/setup/model/entry_file.cpp
  src/setup/model/session_judge.cpp
  src/setup/model/setup_names.cpp
  src/setup/model/running.cpp
  src/setup/model/target.cpp
  src/setup/model/program.cpp
  src/setup/model/new_setup.cpp
  src/setup/commands/verb_add.cpp
  src/setup/commands/verb_list.cpp
  src/setup/model/setup_state.cpp
  src/setup/commands/verb_remove.cpp
  src/setup/commands/verb_run.cpp
  src/setup/commands/verb_set.cpp
  src/setup/commands/verb_enable.cpp
  src/setup/model/adoption.cpp
  src/setup/commands/verb_adopt.cpp
  src/setup/commands/verb_check.cpp
  src/setup/model/readiness_options.cpp
  src/setup/model/readiness_report.cpp
  src/setup/model/splash_here.cpp
  src/setup/model/records_view.cpp
  src/setup/model/chains.cpp
  src/setup/commands/verb_log.cpp
  src/setup/commands/verb_timeline.cpp)
target_include_directories(vornhale_setup PUBLIC src PRIVATE ${PROJECT_BINARY_DIR})
# vornhale-setup reads and writes desktop entries with GLib, as the runners
# do, through posix/library's table (GLib is not linked).
# check asks the program's own judge of readiness, on a display of its own,
# and names a selection's owner by its process as the observer does
# (X-Resource is loaded at run time, so a server without it only loses names).
# check asks a Wayland compositor what it offers, as the program would.
target_link_libraries(vornhale_setup PUBLIC vornhale_settings vornhale_posix vornhale_readiness
                                            vornhale_wayland_client)
add_executable(vornhale-setup src/setup/commands/main.cpp)
target_include_directories(vornhale-setup PRIVATE ${PROJECT_BINARY_DIR})
target_link_libraries(vornhale-setup PRIVATE vornhale_setup)

# Manual pages, the copyright notice and the changelog, compressed as a
# Debian package carries them (-n: no name or time stamp, so a rebuild makes
# the same bytes); the pages' version and date come from the identity data.
find_program(GZIP_PROGRAM gzip)
if(NOT GZIP_PROGRAM)
  message(FATAL_ERROR "gzip is needed to compress the manual pages")
endif()
configure_file(doc/copyright.in copyright @ONLY)
set(doc_gz)
foreach(page vornhale vornhale-setup)
  configure_file(doc/${page}.1.in ${page}.1 @ONLY)
  list(APPEND doc_gz ${PROJECT_BINARY_DIR}/${page}.1.gz)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${page}.1.gz
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_BINARY_DIR}/${page}.1 > ${PROJECT_BINARY_DIR}/${page}.1.gz
    DEPENDS ${PROJECT_BINARY_DIR}/${page}.1)
endforeach()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/doc/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS doc/changelog)
add_custom_target(docs ALL DEPENDS ${doc_gz} ${PROJECT_BINARY_DIR}/changelog.gz)

include(GNUInstallDirs)
install(TARGETS vornhale vornhale-setup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${doc_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vornhale)
install(FILES doc/vornhale-setup.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vornhale-setup)
install(FILES ${PROJECT_BINARY_DIR}/${ID_Id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${ID_Id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_BINARY_DIR}/vornhale.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
foreach(size ${icon_sizes})
  install(FILES ${PROJECT_BINARY_DIR}/vornhale-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME vornhale.png)
endforeach()
install(FILES res/vornhale.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME vornhale)
set(CPACK_PACKAGE_VERSION ${ID_Version})
set(CPACK_PACKAGE_VENDOR "${ID_Developer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ID_Summary}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ID_Developer} <vornhale@merovac.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
set(CPACK_PACKAGE_DESCRIPTION "Vornhale shows a small splash window, waits the number of seconds its
settings file gives, opens one program, script, document or URL, and ends;
closing the window first cancels the launch. vornhale-setup uses it to
delay what starts when you log in, including applications that already
start there.")
# Symbols and debug data go; the version record is a loaded section and stays.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Libraries as dpkg-shlibdeps finds them, plus what is used at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# GLib, libwayland and libXfixes are loaded at run time (a desktop entry to
# start, a Wayland session, a tray or compositor to wait for), so
# dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, libglib2.0-0, libwayland-client0, libwayland-cursor0, libxfixes3, fonts-dejavu-core | fonts-freefont-ttf | fonts-liberation")
# On removal, each user's set-ups that stop starting are named with the way
# back: the prerm on remove, the postrm on purge, made from one source. Each
# stands alone (the postrm runs after the package's files are gone); the
# source's permissions (executable) come along.
function(vornhale_maintainer_script SCRIPT ACTION)
  configure_file(${PROJECT_SOURCE_DIR}/res/deb/maintainer-script.in ${PROJECT_BINARY_DIR}/deb/${SCRIPT} @ONLY)
endfunction()
vornhale_maintainer_script(prerm remove)
vornhale_maintainer_script(postrm purge)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/deb/prerm;${PROJECT_BINARY_DIR}/deb/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
