# The Windows build: the Win32 backend, resources compiled with windres.
enable_language(RC)
vornhale_write_rc(${PROJECT_BINARY_DIR}/Vornhale.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/Vornhale.rc PROPERTIES
  OBJECT_DEPENDS "${PROJECT_BINARY_DIR}/MAINICON.ico;${PROJECT_SOURCE_DIR}/res/UMain.dfm;${PROJECT_SOURCE_DIR}/res/UMain.jpg")

add_library(vornhale_win32 STATIC
  src/platform/win32/display.cpp
  src/platform/win32/module_path.cpp
  src/platform/win32/resources.cpp
  src/platform/win32/window.cpp
  src/platform/win32/drawing.cpp
  src/platform/win32/event_loop.cpp
  src/platform/win32/message_box.cpp
  src/platform/win32/shell.cpp
  src/platform/centring_area.cpp
  src/platform/win32/readiness.cpp)
target_include_directories(vornhale_win32 PUBLIC src PRIVATE ${PROJECT_BINARY_DIR})
target_link_libraries(vornhale_win32 PUBLIC user32 gdi32 shell32)
# The settings reader reads through the system's profile functions (and, in
# a folder too deep for them, through the shared reader).
target_sources(vornhale_settings PRIVATE src/platform/win32/profile.cpp)
target_link_libraries(vornhale_settings PUBLIC vornhale_win32)

target_sources(vornhale PRIVATE ${PROJECT_BINARY_DIR}/Vornhale.rc ${PROJECT_BINARY_DIR}/MAINICON.ico)
set_target_properties(vornhale PROPERTIES OUTPUT_NAME Vornhale WIN32_EXECUTABLE ON)
target_link_libraries(vornhale PRIVATE vornhale_win32)
# One self-contained file: no compiler runtime DLLs beside it.
target_link_options(vornhale PRIVATE -static -static-libgcc -static-libstdc++ -s)
