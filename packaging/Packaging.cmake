# What `make install` and `make deb` put where. The program folder, the launcher, the desktop
# entry and the systemd units name the folder they end up in, so they are laid out by
# InstallProgramFolder.cmake when the install runs (its prefix is known only then: the user's
# ~/.local for `make install`, /usr for the package). Everything else is plain install rules
# relative to the prefix.

set(WEATHER_APP_ID com.orlek.Weather)
set(WEATHER_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(WEATHER_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The program folder carries the script that starts the feed gateway; the launcher calls it.
configure_file(${CMAKE_SOURCE_DIR}/scripts/start-feedgate ${WEATHER_APP_DIR}/start-feedgate @ONLY)
# And the application icon, which the window shows as its own (docks and task bars of X11).
configure_file(${WEATHER_PACKAGING_DIR}/icons/${WEATHER_APP_ID}-128.png ${WEATHER_APP_DIR}/Weather.png COPYONLY)

# The launcher as the build tree's own (for its man page and for trying it from build/).
set(WEATHER_APP_FOLDER ${WEATHER_APP_DIR})
configure_file(${WEATHER_PACKAGING_DIR}/weather.in ${WEATHER_PACKAGING_BINARY_DIR}/weather @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The authors' tools installed beside the launcher, each with a man page.
set(WEATHER_INSTALLED_TOOLS skinc skinview skinwindow bmp565)
# The user's commands that the programs' messages name, installed as weather-NAME: a bare "reg"
# or "request" on the PATH could be anybody's.
set(WEATHER_USER_COMMANDS reg request)

# Man pages from each program's --help, through help2man.
find_program(WEATHER_HELP2MAN help2man)
set(WEATHER_MAN_PAGES)
if(WEATHER_HELP2MAN)
  set(man_folder ${WEATHER_PACKAGING_BINARY_DIR}/man)
  file(MAKE_DIRECTORY ${man_folder})
  # weather_man_page(NAME PROGRAM DEPENDENCY "one-line description")
  function(weather_man_page name program dependency description)
    add_custom_command(OUTPUT ${man_folder}/${name}.1.gz
      COMMAND ${WEATHER_PACKAGING_DIR}/make-man-page ${program} "${description}" ${man_folder}/${name}.1.gz
      DEPENDS ${dependency} ${WEATHER_PACKAGING_DIR}/make-man-page
      COMMENT "Man page ${name}.1" VERBATIM)
    set(WEATHER_MAN_PAGES ${WEATHER_MAN_PAGES} ${man_folder}/${name}.1.gz PARENT_SCOPE)
  endfunction()
  weather_man_page(weather ${WEATHER_PACKAGING_BINARY_DIR}/weather ${WEATHER_PACKAGING_DIR}/weather.in
    "weather forecast for up to ten cities")
  if(TARGET feedgate)
    weather_man_page(feedgate $<TARGET_FILE:feedgate> feedgate "local weather feed gateway of the Weather program")
  endif()
  set(skinc_description "compile a skin source into a compiled skin file")
  set(skinview_description "render one node of a compiled skin into a PNG picture")
  set(skinwindow_description "show one node of a compiled skin in a window")
  set(bmp565_description "convert a PNG picture into a 16-bit BMP for skins")
  foreach(tool ${WEATHER_INSTALLED_TOOLS})
    if(TARGET ${tool})
      weather_man_page(${tool} $<TARGET_FILE:${tool}> ${tool} "${${tool}_description}")
    endif()
  endforeach()
  if(TARGET weather-status)
    weather_man_page(weather-status $<TARGET_FILE:weather-status> weather-status "the weather of the Top city for status bars")
  endif()
  set(reg_description "read and change the values of the Weather program's registry")
  set(request_description "ask the Weather program's fetcher for the forecast of cities")
  foreach(command ${WEATHER_USER_COMMANDS})
    if(TARGET ${command})
      weather_man_page(weather-${command} $<TARGET_FILE:${command}> ${command} "${${command}_description}")
    endif()
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${WEATHER_MAN_PAGES})
  install(FILES ${WEATHER_MAN_PAGES} DESTINATION share/man/man1)
else()
  message(STATUS "help2man not found: no man pages (scripts/install-deps installs it)")
endif()

# Debian wants the change log compressed, and the same bytes on every build.
add_custom_command(OUTPUT ${WEATHER_PACKAGING_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n -c ${WEATHER_PACKAGING_DIR}/changelog > ${WEATHER_PACKAGING_BINARY_DIR}/changelog.gz
  DEPENDS ${WEATHER_PACKAGING_DIR}/changelog VERBATIM)
add_custom_target(packaging_changelog ALL DEPENDS ${WEATHER_PACKAGING_BINARY_DIR}/changelog.gz)

foreach(size 48 128 256)
  install(FILES ${WEATHER_PACKAGING_DIR}/icons/${WEATHER_APP_ID}-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${WEATHER_APP_ID}.png)
endforeach()
install(FILES ${WEATHER_PACKAGING_DIR}/icons/${WEATHER_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${WEATHER_PACKAGING_DIR}/${WEATHER_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${WEATHER_PACKAGING_DIR}/copyright ${WEATHER_PACKAGING_BINARY_DIR}/changelog.gz
  DESTINATION share/doc/orlek-weather)
foreach(tool ${WEATHER_INSTALLED_TOOLS})
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()
# (Stripped with the programs of the program folder, as install(PROGRAMS) does not strip.)
foreach(command ${WEATHER_USER_COMMANDS})
  if(TARGET ${command})
    install(PROGRAMS $<TARGET_FILE:${command}> DESTINATION bin RENAME weather-${command})
  endif()
endforeach()
configure_file(${WEATHER_PACKAGING_DIR}/InstallProgramFolder.cmake.in ${WEATHER_PACKAGING_BINARY_DIR}/InstallProgramFolder.cmake @ONLY)
install(SCRIPT ${WEATHER_PACKAGING_BINARY_DIR}/InstallProgramFolder.cmake)

# `make deb`: the same install under /usr, as a Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlek-weather)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ORLEK)
set(CPACK_PACKAGE_CONTACT "ORLEK Weather developers <weather@orlek.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "weather forecast for up to ten cities, with a skinned interface")
set(CPACK_PACKAGE_DESCRIPTION "Weather keeps up to ten cities and shows, for each, the current temperature
and condition, the time of the last update and a five-day forecast, on a
full-screen interface drawn by its own skin engine. A local gateway, started
on demand through a systemd user socket, fetches the forecasts from
Open-Meteo.com.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The text needs a font that fontconfig finds; the rest comes from the shared libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/deb)
include(CPack)
