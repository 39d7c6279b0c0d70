// Minimises or restores a window as a window manager does: its WM_STATE set
// to Iconic (or Normal), then unmapped (or mapped). Under Xvfb, where no
// window manager runs, this is what the app sees when a person minimises it;
// a bare unmap leaves the window neither minimised nor hidden to Qt.
//   tovana-bench-iconify WINDOW [restore]
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovana-bench-iconify WINDOW [restore]\n");
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const bool restore = argc > 2 && std::strcmp(argv[2], "restore") == 0;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const char name[] = "WM_STATE";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom) {
        std::fprintf(stderr, "no WM_STATE atom\n");
        xcb_disconnect(connection);
        return 1;
    }
    const xcb_atom_t state = atom->atom;
    std::free(atom);
    // NormalState 1, IconicState 3; no icon window.
    const std::uint32_t data[2] = {restore ? 1u : 3u, 0u};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, state, 32, 2, data);
    if (restore)
        xcb_map_window(connection, window);
    else
        xcb_unmap_window(connection, window);
    // A round trip: both requests are done when this returns.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return 0;
}
