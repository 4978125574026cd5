# What `cmake --install` puts where, for a system-wide installation (the
# Debian package, debian/rules, installs exactly this).
#
#   bin/                          kavent, kavent-headless
#   libexec/kavent/               kavent-start: the desktop's launcher
#   share/kavent/                 kavent.html, lessons, anleitung.html, arbeitsblaetter.pdf
#                                 and the program's other data, LICENSES.txt beside the
#                                 page: the copyright
#   share/doc/kavent/             README.md, docs/, copyright, changelog.gz
#   share/applications/           kavent.desktop
#   share/icons/hicolor/          the icon, scalable and as PNGs (small ones drawn for their size)
#   share/man/man1/               kavent.1.gz, kavent-headless.1.gz
#   share/man/de/man1/            kavent.1.gz in German
#   share/mime/packages/          kavent.xml: the type of a saved configuration
#
# More files under share/kavent/ (lessons, a teacher's guide): add them to
# the list below, or install(DIRECTORY ...) into ${KAVENT_DATA_DIR}; the
# package takes whatever this installs.
include(GNUInstallDirs)

set(KAVENT_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kavent)
set(KAVENT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kavent)
set(KAVENT_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(KAVENT_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)
set(KAVENT_WEB_PAGE ${CMAKE_SOURCE_DIR}/build/web/kavent.html
    CACHE FILEPATH "The web page to install (built by the web preset)")

install(TARGETS kavent-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kavent)
  install(TARGETS kavent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# --- share/kavent: the program's data ------------------------------------------
# The page comes from another build (Emscripten); an install without it says so.
install(FILES ${KAVENT_WEB_PAGE} DESTINATION ${KAVENT_DATA_DIR} OPTIONAL)
# Beside it, what lets a served page start without a network (cmake/web.cmake).
get_filename_component(KAVENT_WEB_DIR ${KAVENT_WEB_PAGE} DIRECTORY)
install(FILES ${KAVENT_WEB_DIR}/kavent-sw.js ${KAVENT_WEB_DIR}/kavent.webmanifest
              ${KAVENT_WEB_DIR}/kavent-192.png ${KAVENT_WEB_DIR}/kavent-512.png
        DESTINATION ${KAVENT_DATA_DIR} OPTIONAL)
install(CODE "if(NOT EXISTS \"${KAVENT_WEB_PAGE}\")
  message(WARNING \"${KAVENT_WEB_PAGE} is missing: build the web preset first \"
                  \"(scripts/web.sh), or set KAVENT_WEB_PAGE\")
endif()")
set(KAVENT_DATA_FILES)  # further files for share/kavent/ go here
if(KAVENT_DATA_FILES)
  install(FILES ${KAVENT_DATA_FILES} DESTINATION ${KAVENT_DATA_DIR})
endif()
# The prepared lessons, the teacher's guide and the worksheets, made by the build
# (CMakeLists.txt); the launcher brings the lessons into the start folder,
# where the sums of earlier versions tell an unchanged copy from one the
# class changed.
set(KAVENT_LESSONS_DIR ${KAVENT_DATA_DIR}/lektionen)
install(FILES ${KAVENT_LESSON_FILES} DESTINATION ${KAVENT_LESSONS_DIR})
install(FILES lessons/frueher.sha256 DESTINATION ${KAVENT_DATA_DIR}
        RENAME lektionen-frueher.sha256)
if(TARGET anleitung)
  install(FILES ${KAVENT_GUIDE_HTML} ${KAVENT_SHEETS_PDF} DESTINATION ${KAVENT_DATA_DIR})
else()
  install(CODE "message(WARNING \"no teacher's guide and worksheets to install: python3-markdown, \"
                        \"python3-pil or python3-reportlab is missing\")")
endif()

# The page's bar links the licences beside it: there, the copyright file.
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_DATADIR}/kavent\")
file(CREATE_LINK ../doc/kavent/copyright
     \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_DATADIR}/kavent/LICENSES.txt\" SYMBOLIC)")

# --- share/doc/kavent -------------------------------------------------------------
# README.md links docs/...: the layout stays as in the source.
install(FILES README.md ${CMAKE_SOURCE_DIR}/debian/copyright DESTINATION ${KAVENT_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${KAVENT_DOC_DIR}/docs FILES_MATCHING PATTERN "*.md"
        REGEX "anleitung/[^/]*[.]png$")

# --- Desktop integration ------------------------------------------------------
# The launcher and the entry name each other by their installed paths.
set(KAVENT_INSTALLED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/kavent)
set(KAVENT_INSTALLED_LAUNCHER ${CMAKE_INSTALL_FULL_LIBEXECDIR}/kavent/kavent-start)
set(KAVENT_INSTALLED_LESSONS ${CMAKE_INSTALL_FULL_DATADIR}/kavent/lektionen)
set(KAVENT_INSTALLED_KNOWN_LESSONS ${CMAKE_INSTALL_FULL_DATADIR}/kavent/lektionen-frueher.sha256)
set(KAVENT_INSTALLED_LESSON_UPDATER ${CMAKE_INSTALL_FULL_LIBEXECDIR}/kavent/update-lessons)
configure_file(${KAVENT_PACKAGING_DIR}/kavent-start.in ${KAVENT_GENERATED_DIR}/kavent-start @ONLY)
configure_file(${KAVENT_PACKAGING_DIR}/kavent.desktop.in ${KAVENT_GENERATED_DIR}/kavent.desktop
               @ONLY)
install(PROGRAMS ${KAVENT_GENERATED_DIR}/kavent-start
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kavent)
install(PROGRAMS ${KAVENT_PACKAGING_DIR}/update-lessons.sh
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kavent RENAME update-lessons)
install(FILES ${KAVENT_GENERATED_DIR}/kavent.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KAVENT_PACKAGING_DIR}/kavent.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${KAVENT_PACKAGING_DIR}/kavent.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Gzipped without name or time (-n), so that the bytes depend on the text
# alone; the PNG icons are rendered from the SVG where librsvg's tool is there.
find_program(KAVENT_GZIP gzip)
find_program(KAVENT_RSVG_CONVERT rsvg-convert)
set(KAVENT_ICON_SIZES 16 22 24 32 48 64 128 256)
set(kavent_generated)
if(KAVENT_GZIP)
  foreach(page kavent.1 kavent.de.1 kavent-headless.1 ../debian/changelog)
    get_filename_component(name ${page} NAME)
    add_custom_command(
      OUTPUT ${KAVENT_GENERATED_DIR}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${KAVENT_PACKAGING_DIR}/${page} ${KAVENT_GENERATED_DIR}/${name}
      COMMAND ${KAVENT_GZIP} -9nf ${KAVENT_GENERATED_DIR}/${name}
      DEPENDS ${KAVENT_PACKAGING_DIR}/${page}
      VERBATIM)
    list(APPEND kavent_generated ${KAVENT_GENERATED_DIR}/${name}.gz)
  endforeach()
  install(FILES ${KAVENT_GENERATED_DIR}/kavent.1.gz ${KAVENT_GENERATED_DIR}/kavent-headless.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The program speaks German; so does its page where the reader's language is.
  install(FILES ${KAVENT_GENERATED_DIR}/kavent.de.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1
          RENAME kavent.1.gz)
  install(FILES ${KAVENT_GENERATED_DIR}/changelog.gz DESTINATION ${KAVENT_DOC_DIR})
else()
  message(STATUS "gzip not found: the manual pages are not installed")
endif()
if(KAVENT_RSVG_CONVERT)
  foreach(size ${KAVENT_ICON_SIZES})
    set(png ${KAVENT_GENERATED_DIR}/icons/${size}/kavent.png)
    # The small sizes are drawn on their own pixel grid (kavent-SIZE.svg):
    # the big drawing scaled down blurs the bars into one another.
    set(svg ${KAVENT_PACKAGING_DIR}/kavent-${size}.svg)
    if(NOT EXISTS ${svg})
      set(svg ${KAVENT_PACKAGING_DIR}/kavent.svg)
    endif()
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVENT_GENERATED_DIR}/icons/${size}
      COMMAND ${KAVENT_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
      DEPENDS ${svg}
      VERBATIM)
    list(APPEND kavent_generated ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(STATUS "rsvg-convert not found (librsvg2-bin): only the scalable icon is installed")
endif()
add_custom_target(kavent-install-files ALL DEPENDS ${kavent_generated})
add_dependencies(kavent-install-files lessons)
if(TARGET anleitung)
  add_dependencies(kavent-install-files anleitung)
endif()
