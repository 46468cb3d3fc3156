# The Linux build: the X11 backend, the POSIX services, installation.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XFT REQUIRED IMPORTED_TARGET x11 xft fontconfig)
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
  src/platform/posix/profile.cpp
  src/platform/posix/path.cpp
  src/platform/posix/command_line.cpp
  src/platform/posix/open_target.cpp
  src/platform/posix/desktop_entry.cpp
  src/platform/posix/module_path.cpp
  src/platform/posix/signals.cpp)
target_include_directories(vornhale_posix PUBLIC src)
target_link_libraries(vornhale_posix PUBLIC ${CMAKE_DL_LIBS})

add_library(vornhale_x11 STATIC
  src/platform/x11/display.cpp
  src/platform/x11/window.cpp
  src/platform/x11/drawing.cpp
  src/platform/x11/event_loop.cpp
  src/platform/x11/message_box.cpp
  src/platform/x11/shell.cpp)
target_include_directories(vornhale_x11 PUBLIC src PRIVATE ${PROJECT_BINARY_DIR})
target_link_libraries(vornhale_x11 PUBLIC vornhale_posix vornhale_resources PkgConfig::XFT)

target_sources(vornhale PRIVATE ${PROJECT_BINARY_DIR}/version_record.cpp)
target_link_libraries(vornhale PRIVATE vornhale_x11)

# A release build starts as quickly and small as it can (measured with
# bench/run): the C++ runtime linked in (its shared library alone was a
# seventh of the peak memory), unused code and libraries dropped, and the
# whole program optimised at link time.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VORNHALE_SANITIZE AND NOT VORNHALE_FUZZ)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT ipo OUTPUT ipo_why LANGUAGES CXX)
  foreach(t vornhale vornhale_forms vornhale_posix vornhale_x11 vornhale_resources)
    target_compile_options(${t} PRIVATE -ffunction-sections -fdata-sections)
    set_target_properties(${t} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                           INTERPROCEDURAL_OPTIMIZATION ${ipo})
  endforeach()
  target_link_options(vornhale PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,--as-needed)
endif()

# The companion command that sets up delayed starts at log-in.
add_executable(vornhale-setup src/setup/vornhale_setup.cpp src/setup/setup_files.cpp)
target_link_libraries(vornhale-setup PRIVATE vornhale_forms vornhale_posix)

include(GNUInstallDirs)
install(TARGETS vornhale vornhale-setup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/${ID_Id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${ID_Id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_BINARY_DIR}/vornhale.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
foreach(size ${icon_sizes})
  install(FILES ${PROJECT_BINARY_DIR}/vornhale-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME vornhale.png)
endforeach()

set(CPACK_PACKAGE_NAME vornhale)
set(CPACK_PACKAGE_VERSION ${ID_Version})
set(CPACK_PACKAGE_VENDOR "${ID_Developer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ID_Summary}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ID_Developer} <vornhale@merovac.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Libraries as dpkg-shlibdeps finds them, plus what is used at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# GLib is loaded only to start a desktop entry, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, libglib2.0-0, fonts-dejavu-core | fonts-freefont-ttf | fonts-liberation")
include(CPack)
