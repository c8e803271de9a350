/*
 * Copies a rectangle of an X screen's root window into a PNG file. Each call opens its own
 * connection, asks the server for the pixels, reorders them to RGBA and hands them to writePng, so
 * calls share no state.
 */
#include "screenshot.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "test_images.h"

namespace quillbin::e2e {

bool screenshot(const std::string& display, ScreenArea area, const std::filesystem::path& file) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screenNumber);
    // xcb_connect returns an object even when it fails, and that too must be released, so
    // ownership comes before the error check.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owner(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(area.x),
                                          std::int16_t(area.y), std::uint16_t(area.width),
                                          std::uint16_t(area.height), ~0u),
                            nullptr),
        std::free);
    if (!reply || reply->depth != 24) return false;
    const auto* bgrx = xcb_get_image_data(reply.get());
    // Four bytes per pixel are read below: a 100 by 50 area needs 20000.
    if (xcb_get_image_data_length(reply.get()) < area.width * area.height * 4) return false;
    Picture picture;
    picture.width = area.width;
    picture.height = area.height;
    picture.rgba.resize(std::size_t(area.width) * std::size_t(area.height) * 4);
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        // Bytes 30 20 10 00 become 10 20 30 255; the fourth is padding, so alpha is set to opaque.
        picture.rgba[i] = bgrx[i + 2];
        picture.rgba[i + 1] = bgrx[i + 1];
        picture.rgba[i + 2] = bgrx[i];
        picture.rgba[i + 3] = 255;
    }
    std::filesystem::create_directories(file.parent_path());
    return writePng(picture, file);
}

}  // namespace quillbin::e2e
