# Third-party libraries: Debian's packages for the native build; for the Windows cross-build the
# decoder, libsodium, zlib, libcurl and the test framework are compiled from source (Debian's
# source packages, fetched by scripts/fetch-win-deps.sh into QUORVEX_WIN_DEPS), and header-only
# libraries are taken from their Debian headers without exposing the rest of /usr/include to the
# cross compiler.
set(QUORVEX_WIN_DEPS "${CMAKE_CURRENT_SOURCE_DIR}/../../.deps/win" CACHE PATH "Sources of the Windows build's libraries")

set(_header_only "${CMAKE_BINARY_DIR}/header-only")
file(MAKE_DIRECTORY "${_header_only}")
foreach(entry nlohmann asio asio.hpp)
  if(NOT EXISTS "${_header_only}/${entry}")
    file(COPY "/usr/include/${entry}" DESTINATION "${_header_only}")
  endif()
endforeach()
add_library(quorvex_json INTERFACE)
target_include_directories(quorvex_json SYSTEM INTERFACE "${_header_only}")
find_package(Threads REQUIRED)
add_library(quorvex_asio INTERFACE)
target_include_directories(quorvex_asio SYSTEM INTERFACE "${_header_only}")
target_compile_definitions(quorvex_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(quorvex_asio INTERFACE Threads::Threads)
if(WIN32)
  target_link_libraries(quorvex_asio INTERFACE ws2_32 mswsock)
endif()

if(CMAKE_CROSSCOMPILING)
  set(_brotli "${QUORVEX_WIN_DEPS}/brotli")
  if(NOT EXISTS "${_brotli}/c/dec/decode.c")
    message(FATAL_ERROR "Brotli sources missing in ${_brotli}: run scripts/fetch-win-deps.sh")
  endif()
  file(GLOB _brotli_src "${_brotli}/c/common/*.c" "${_brotli}/c/dec/*.c")
  add_library(quorvex_brotlidec STATIC ${_brotli_src})
  target_include_directories(quorvex_brotlidec SYSTEM PUBLIC "${_brotli}/c/include")

  # libsodium and zlib for the updater's signature check and archives, compiled from their
  # portable C sources.
  set(_sodium "${QUORVEX_WIN_DEPS}/libsodium")
  set(_zlib "${QUORVEX_WIN_DEPS}/zlib")
  if(NOT EXISTS "${_sodium}/src/libsodium/include/sodium.h" OR NOT EXISTS "${_zlib}/inflate.c")
    message(FATAL_ERROR "libsodium or zlib sources missing in ${QUORVEX_WIN_DEPS}: run scripts/fetch-win-deps.sh")
  endif()
  file(GLOB_RECURSE _sodium_src "${_sodium}/src/libsodium/*.c")
  add_library(quorvex_sodium_win STATIC ${_sodium_src})
  # sodium.h includes sodium/version.h, which configure would write: the headers are copied and
  # the release's prepared version.h put beside them.
  set(_sodium_include "${CMAKE_BINARY_DIR}/sodium-include")
  file(COPY "${_sodium}/src/libsodium/include/" DESTINATION "${_sodium_include}")
  file(COPY "${_sodium}/builds/msvc/version.h" DESTINATION "${_sodium_include}/sodium")
  target_include_directories(quorvex_sodium_win SYSTEM PUBLIC "${_sodium_include}")
  target_include_directories(quorvex_sodium_win PRIVATE "${_sodium_include}/sodium")
  target_compile_definitions(quorvex_sodium_win PUBLIC SODIUM_STATIC PRIVATE CONFIGURED=1 NATIVE_LITTLE_ENDIAN)
  target_compile_options(quorvex_sodium_win PRIVATE -w)
  add_library(quorvex_sodium INTERFACE)
  target_link_libraries(quorvex_sodium INTERFACE quorvex_sodium_win)
  add_library(quorvex_zlib STATIC
    ${_zlib}/adler32.c ${_zlib}/compress.c ${_zlib}/crc32.c ${_zlib}/deflate.c ${_zlib}/inffast.c ${_zlib}/inflate.c
    ${_zlib}/inftrees.c ${_zlib}/trees.c ${_zlib}/uncompr.c ${_zlib}/zutil.c)
  target_include_directories(quorvex_zlib SYSTEM PUBLIC "${_zlib}")
  target_compile_options(quorvex_zlib PRIVATE -w)

  # libcurl with Schannel, built once by the fetch script (its own build takes a minute to
  # configure, too long to repeat in every build tree).
  set(_curl "${QUORVEX_WIN_DEPS}/curl")
  if(NOT EXISTS "${_curl}/lib/libcurl.a")
    message(FATAL_ERROR "libcurl missing in ${_curl}: run scripts/fetch-win-deps.sh")
  endif()
  add_library(quorvex_curl STATIC IMPORTED)
  set_target_properties(quorvex_curl PROPERTIES
    IMPORTED_LOCATION "${_curl}/lib/libcurl.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_curl}/include"
    INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
    INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt;advapi32")

  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  add_library(quorvex_brotlidec INTERFACE)
  target_link_libraries(quorvex_brotlidec INTERFACE PkgConfig::BROTLIDEC)
  add_library(quorvex_brotlienc INTERFACE)
  target_link_libraries(quorvex_brotlienc INTERFACE PkgConfig::BROTLIENC)
  add_library(quorvex_sodium INTERFACE)
  target_link_libraries(quorvex_sodium INTERFACE PkgConfig::SODIUM)
  find_package(ZLIB REQUIRED)
  add_library(quorvex_zlib INTERFACE)
  target_link_libraries(quorvex_zlib INTERFACE ZLIB::ZLIB)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  add_library(quorvex_curl INTERFACE)
  target_link_libraries(quorvex_curl INTERFACE PkgConfig::CURL)
  find_package(GTest REQUIRED)
endif()
