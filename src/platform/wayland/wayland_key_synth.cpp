#include "platform/wayland/wayland_key_synth.h"

#include <QGuiApplication>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string_view>

#include <wayland-client.h>

#include "platform/wayland/data_control_pasteboard.h"
#include "platform/wayland/wayland_connection.h"
#include "virtual-keyboard-unstable-v1-client.h"

namespace quillbin::wayland {

namespace {

// A complete keymap that needs no keyboard-layout data: Shift and Insert, and
// one unused key above them. Key codes are evdev codes + 8, as in every XKB
// keymap. GTK 3 leaves the keymap's highest key code out when it matches a
// key press against its shortcuts, so Insert must not be the highest: the
// filler key at 255 is never typed.
constexpr std::string_view kKeymap = R"(xkb_keymap {
xkb_keycodes "quillbin" { minimum = 8; maximum = 255; <LFSH> = 50; <INS> = 118; <FILL> = 255; };
xkb_types "quillbin" { type "ONE_LEVEL" { modifiers = none; level_name[Level1] = "Any"; }; };
xkb_compatibility "quillbin" { interpret Shift_L { action = SetMods(modifiers = Shift); }; };
xkb_symbols "quillbin" {
key <LFSH> { [ Shift_L ] }; key <INS> { [ Insert ] }; key <FILL> { [ F35 ] };
modifier_map Shift { <LFSH> };
};
};
)";
constexpr std::uint32_t kLeftShift = 42;  // evdev codes
constexpr std::uint32_t kInsert = 110;
constexpr std::uint32_t kShiftMask = 1;  // Shift is always the first real modifier
constexpr std::uint32_t kReleased = 0;
constexpr std::uint32_t kPressed = 1;
constexpr std::uint32_t kXkbV1 = 1;  // WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1

// The keymap in a sealed-size memory file the compositor can map; -1 on failure.
int keymapFile() {
    const int fd = ::memfd_create("quillbin-keymap", MFD_CLOEXEC);
    if (fd < 0) return -1;
    // The compositor maps the size given, terminating NUL included.
    const std::size_t size = kKeymap.size() + 1;
    std::size_t written = 0;
    const char* text = kKeymap.data();
    while (written < size) {
        const ssize_t n = written < kKeymap.size() ? ::write(fd, text + written, kKeymap.size() - written)
                                                   : ::write(fd, "", 1);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += std::size_t(n);
    }
    return fd;
}

std::uint32_t eventTime() {
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::string_view WaylandKeySynth::keymap() { return kKeymap; }

WaylandKeySynth::WaylandKeySynth(WaylandConnection& connection, DataControlPasteboard& pasteboard)
    : connection_(connection), pasteboard_(pasteboard) {
    QObject::connect(&settle_, &QTimer::timeout, [this] { typeWhenFocusHasLeft(); });
    attach();
}

WaylandKeySynth::~WaylandKeySynth() {
    detach();
    connection_.flush();
}

void WaylandKeySynth::attach() {
    if (keyboard_ || !connection_.virtualKeyboard() || !connection_.seat()) return;
    const int fd = keymapFile();
    if (fd < 0) return;
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection_.virtualKeyboard(),
                                                                         connection_.seat());
    zwp_virtual_keyboard_v1_keymap(keyboard_, kXkbV1, fd, std::uint32_t(kKeymap.size() + 1));
    ::close(fd);
    connection_.flush();
}

void WaylandKeySynth::detach() {
    settle_.stop();
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
    keyboard_ = nullptr;
}

void WaylandKeySynth::postPasteChord() {
    if (!keyboard_) return;
    pasteboard_.mirrorToPrimary();
    // The panel was just taken down through Qt's connection: the keys go out
    // once the compositor has taken the focus from this program's windows (and
    // so handed it back), or after a second at most.
    waited_.start();
    settle_.start(std::chrono::milliseconds(10));
}

void WaylandKeySynth::typeWhenFocusHasLeft() {
    if (QGuiApplication::focusWindow() && waited_.elapsed() < 1000) return;
    settle_.stop();
    typeChord();
}

void WaylandKeySynth::typeChord() {
    if (!keyboard_ || !connection_.alive()) return;
    zwp_virtual_keyboard_v1_key(keyboard_, eventTime(), kLeftShift, kPressed);
    zwp_virtual_keyboard_v1_modifiers(keyboard_, kShiftMask, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(keyboard_, eventTime(), kInsert, kPressed);
    zwp_virtual_keyboard_v1_key(keyboard_, eventTime(), kInsert, kReleased);
    zwp_virtual_keyboard_v1_key(keyboard_, eventTime(), kLeftShift, kReleased);
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    connection_.flush();
}

}  // namespace quillbin::wayland
