#include "desktop/Keyboard.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef ORVALA_X11
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>
#include <set>
#include <xcb/xcb.h>
// Last: its macros (KeyPress, None, ...) would clash with Qt's names.
#include <X11/Xlib.h>
#endif

namespace desktop {
namespace {

#ifdef ORVALA_X11

template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

/// A request's reply, or nothing: its error is taken here, not left for Qt's event loop to report.
template <class Reply, class Cookie>
Owned<Reply> reply(xcb_connection_t* connection, Cookie cookie,
                   Reply* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**)) {
    xcb_generic_error_t* error = nullptr;
    Owned<Reply> answer(read(connection, cookie, &error), &std::free);
    std::free(error);
    return answer;
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    const auto named =
        reply(connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()),
              &xcb_intern_atom_reply);
    return named ? named->atom : xcb_atom_t{XCB_ATOM_NONE};
}

/// A window that the root window names in a property, if any.
std::optional<xcb_window_t> windowProperty(xcb_connection_t* connection, xcb_window_t root, std::string_view name) {
    const xcb_atom_t property = atom(connection, name);
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    const auto value = reply(connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_WINDOW, 0, 1),
                             &xcb_get_property_reply);
    if (!value || value->type != XCB_ATOM_WINDOW || value->format != 32 ||
        xcb_get_property_value_length(value.get()) < 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(value.get()));
}

/// Without a window manager, the focus is wherever a client last put it.
xcb_window_t inputFocus(xcb_connection_t* connection) {
    const auto focus = reply(connection, xcb_get_input_focus(connection), &xcb_get_input_focus_reply);
    return !focus || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ? xcb_window_t{XCB_WINDOW_NONE} : focus->focus;
}

platform::KeyboardHolder x11Holder(xcb_connection_t* connection, xcb_window_t root) {
    std::set<xcb_window_t> ours;
    for (const QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle())
            ours.insert(static_cast<xcb_window_t>(window->winId()));
    }
    // A window manager that says which window is active may keep the focus in a window of its own while none is.
    xcb_window_t window =
        windowProperty(connection, root, "_NET_SUPPORTING_WM_CHECK")
            ? windowProperty(connection, root, "_NET_ACTIVE_WINDOW").value_or(xcb_window_t{XCB_WINDOW_NONE})
            : inputFocus(connection);
    // The focus may be in a window within a top-level one, and a reparenting manager puts each top-level window in a
    // frame of its own.
    if (window == XCB_WINDOW_NONE || window == root)
        return platform::KeyboardHolder::NOBODY;
    for (bool named = true;; named = false) {
        if (ours.contains(window))
            return platform::KeyboardHolder::THIS_PROCESS;
        const auto tree = reply(connection, xcb_query_tree(connection, window), &xcb_query_tree_reply);
        // A window that is gone, as one of ours that was hidden a moment ago may be, holds nothing.
        if (!tree)
            return named ? platform::KeyboardHolder::NOBODY : platform::KeyboardHolder::ANOTHER_PROCESS;
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return platform::KeyboardHolder::ANOTHER_PROCESS;
        window = tree->parent;
    }
}

#endif

} // namespace

std::optional<platform::KeyboardHolder> keyboardHolder() {
    const QString system = QGuiApplication::platformName();
#ifdef ORVALA_X11
    if (system == "xcb") {
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection() || !x11->display())
            return std::nullopt;
        return x11Holder(x11->connection(), static_cast<xcb_window_t>(XDefaultRootWindow(x11->display())));
    }
#endif
    if (system == "windows")
        return platform::foregroundHolder();
    return std::nullopt;
}

} // namespace desktop
