# Libraries of the core (Debian 12 and 13 packages; see scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
# CMake 3.30 and later (Debian 13) drop their own FindBoost for Boost's package
# files, which Debian's Boost ships; earlier ones keep using theirs.
if(POLICY CMP0167)
  cmake_policy(SET CMP0167 NEW)
endif()
find_package(Boost 1.81 REQUIRED COMPONENTS json)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
# The freedesktop formats the Linux adapters read and write (and their fuzzer).
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)

if(QUILLBIN_DESKTOP)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Svg)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms xcb-xtest xcb-xfixes x11-xcb x11)
  pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
  pkg_check_modules(XCB_XINPUT REQUIRED IMPORTED_TARGET xcb-xinput)
  pkg_check_modules(GOBJECT REQUIRED IMPORTED_TARGET gobject-2.0)
  pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
  find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
endif()

if(QUILLBIN_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # Listing a test executable's cases runs it, which under the sanitizers on a
  # busy machine can take longer than GoogleTest's 5 s default: every listing
  # gets two minutes.
  function(gtest_discover_tests target)
    _gtest_discover_tests(${target} ${ARGN} DISCOVERY_TIMEOUT 120)
  endfunction()
endif()
if(QUILLBIN_BENCH)
  find_package(benchmark REQUIRED)
endif()
