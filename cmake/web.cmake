# The WebAssembly build (preset "web"): the page kavent.html and the scripted
# machine kavent-headless.js for node. Both are single files with the
# WebAssembly inside: node 20's fetch breaks Emscripten 3.1.6's loader for a
# separate .wasm, and a page opened from disk may not fetch one.
set(KAVENT_WEB_COMMON_LINK -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1)
# Binaryen inlines every function that has one caller, whatever its size: the
# program's start and its main loop became one function of 55 kB, which
# Asyncify swells with its saves and which the browser compiles on the main
# thread at the first call (17 ms before the first picture). Only small
# single callers are inlined now.
list(APPEND KAVENT_WEB_COMMON_LINK -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=400)

# The scripted machine reads its script and writes shots and dumps straight
# to the host's files.
# A trap of the program's code exits 3, as a crash does natively.
set_target_properties(kavent-headless PROPERTIES SUFFIX ".js")
set(KAVENT_HEADLESS_NODE_JS ${CMAKE_SOURCE_DIR}/src/app/headless_node.js)
target_link_options(kavent-headless PRIVATE ${KAVENT_WEB_COMMON_LINK} -sENVIRONMENT=node
                    -sNODERAWFS=1 -sEXIT_RUNTIME=1 "SHELL:--pre-js ${KAVENT_HEADLESS_NODE_JS}")
set_property(TARGET kavent-headless APPEND PROPERTY LINK_DEPENDS ${KAVENT_HEADLESS_NODE_JS})

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/backends/web/*.cpp)
kavent_library(kavent_web SOURCES ${WEB_SOURCES} DEPS kavent_machine kavent_recording kavent_share)
set(KAVENT_WEB_SHELL ${CMAKE_SOURCE_DIR}/src/backends/web/page.html)
# In the page's head (lift_wasm.mjs): loader.js starts the code, with
# inflate.js for browsers that cannot unpack it, and the read of the files'
# own store (storage.js). In the page's script, page.js first; the others
# extend the KaventPage it makes. The QR code's generator is kept back until
# "Teilen" needs it (2 ms of the start).
set(KAVENT_WEB_LOADER_JS ${CMAKE_SOURCE_DIR}/src/backends/web/inflate.js
                         ${CMAKE_SOURCE_DIR}/src/backends/web/storage.js
                         ${CMAKE_SOURCE_DIR}/src/backends/web/loader.js)
set(KAVENT_WEB_QRCODE_JS ${CMAKE_SOURCE_DIR}/third_party/qrcode-generator/qrcode.js)
set(KAVENT_WEB_JS ${CMAKE_SOURCE_DIR}/src/backends/web/page.js
                  ${CMAKE_SOURCE_DIR}/src/backends/web/page_view.js
                  ${CMAKE_SOURCE_DIR}/src/backends/web/page_input.js
                  ${CMAKE_SOURCE_DIR}/src/backends/web/page_share.js)
# SHELL: keeps CMake from merging the repeated --pre-js.
list(TRANSFORM KAVENT_WEB_JS PREPEND "SHELL:--pre-js " OUTPUT_VARIABLE KAVENT_WEB_PRE_JS)
add_executable(kavent src/app/web_main.cpp)
set_target_properties(kavent PROPERTIES SUFFIX ".html")
target_link_libraries(kavent PRIVATE kavent_web kavent_shell)
# Asyncify lets the program's polling loops sleep in the browser's event loop.
target_link_options(kavent PRIVATE ${KAVENT_WEB_COMMON_LINK} -sENVIRONMENT=web -sASYNCIFY=1
                    -sASYNCIFY_STACK_SIZE=65536 -sMINIFY_HTML=0 -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
                    --shell-file ${KAVENT_WEB_SHELL} ${KAVENT_WEB_PRE_JS}
                    -sEXPORTED_FUNCTIONS=_main,_kavent_is_configuration
                    -sEXPORTED_RUNTIME_METHODS=callMain,FS,ccall)
set_property(TARGET kavent APPEND PROPERTY LINK_DEPENDS ${KAVENT_WEB_SHELL} ${KAVENT_WEB_JS}
                                                    ${KAVENT_WEB_LOADER_JS} ${KAVENT_WEB_QRCODE_JS})
find_program(KAVENT_NODE node REQUIRED)
add_custom_command(TARGET kavent POST_BUILD
                   COMMAND ${KAVENT_NODE} ${CMAKE_SOURCE_DIR}/src/backends/web/lift_wasm.mjs
                           $<TARGET_FILE:kavent> --kept kavent-qrcode ${KAVENT_WEB_QRCODE_JS}
                           ${KAVENT_WEB_LOADER_JS}
                   VERBATIM)

# The image benchmark as a page, built like the program's page (Asyncify
# changes the code's speed) for the browser-against-native figures.
add_executable(bench_images bench/bench_images.cpp)
set_target_properties(bench_images PROPERTIES SUFFIX ".html")
target_link_libraries(bench_images PRIVATE kavent_shell kavent_scripted)
target_link_options(bench_images PRIVATE ${KAVENT_WEB_COMMON_LINK} -sENVIRONMENT=web -sASYNCIFY=1
                    -sMINIFY_HTML=0 -sEXIT_RUNTIME=1)
# The same code for node, where it is quicker to run and to profile.
add_executable(bench_images_node bench/bench_images.cpp)
set_target_properties(bench_images_node PROPERTIES SUFFIX ".js")
target_link_libraries(bench_images_node PRIVATE kavent_shell kavent_scripted)
target_link_options(bench_images_node PRIVATE ${KAVENT_WEB_COMMON_LINK} -sENVIRONMENT=node
                    -sASYNCIFY=1 -sEXIT_RUNTIME=1)

# The prepared lessons go into the page as the folder /lektionen, which
# page.js shows in the program's folder from the start; the teacher's guide
# and the worksheets stand beside the page, where the bar's links find them.
target_link_options(kavent PRIVATE "SHELL:--embed-file ${KAVENT_LESSON_DIR}@/lektionen")
add_dependencies(kavent lessons)
set_property(TARGET kavent APPEND PROPERTY LINK_DEPENDS ${KAVENT_LESSON_FILES})
# Beside the page, for a page served over http(s): the app's manifest, its
# icon and the service worker that keeps the page for use without a network.
find_program(KAVENT_RSVG rsvg-convert REQUIRED)
set(KAVENT_APP_FILES ${CMAKE_BINARY_DIR}/kavent-sw.js ${CMAKE_BINARY_DIR}/kavent.webmanifest
                     ${CMAKE_BINARY_DIR}/kavent-192.png ${CMAKE_BINARY_DIR}/kavent-512.png)
add_custom_command(
  OUTPUT ${KAVENT_APP_FILES}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/backends/web/kavent-sw.js
          ${CMAKE_SOURCE_DIR}/src/backends/web/kavent.webmanifest ${CMAKE_BINARY_DIR}
  COMMAND ${KAVENT_RSVG} -w 192 -h 192 -o ${CMAKE_BINARY_DIR}/kavent-192.png
          ${CMAKE_SOURCE_DIR}/packaging/kavent.svg
  COMMAND ${KAVENT_RSVG} -w 512 -h 512 -o ${CMAKE_BINARY_DIR}/kavent-512.png
          ${CMAKE_SOURCE_DIR}/packaging/kavent.svg
  DEPENDS ${CMAKE_SOURCE_DIR}/src/backends/web/kavent-sw.js
          ${CMAKE_SOURCE_DIR}/src/backends/web/kavent.webmanifest ${CMAKE_SOURCE_DIR}/packaging/kavent.svg)
add_custom_target(app_files_beside_the_page ALL DEPENDS ${KAVENT_APP_FILES})

if(TARGET anleitung)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/anleitung.html ${CMAKE_BINARY_DIR}/arbeitsblaetter.pdf
    COMMAND ${CMAKE_COMMAND} -E copy ${KAVENT_GUIDE_HTML} ${CMAKE_BINARY_DIR}/anleitung.html
    COMMAND ${CMAKE_COMMAND} -E copy ${KAVENT_SHEETS_PDF} ${CMAKE_BINARY_DIR}/arbeitsblaetter.pdf
    DEPENDS anleitung ${KAVENT_GUIDE_HTML} ${KAVENT_SHEETS_PDF})
  add_custom_target(anleitung_beside_the_page ALL
                    DEPENDS ${CMAKE_BINARY_DIR}/anleitung.html ${CMAKE_BINARY_DIR}/arbeitsblaetter.pdf)
endif()
