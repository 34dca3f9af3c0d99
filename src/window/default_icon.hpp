#pragma once

// The default window icon: 32 x 32 RGBA pixels compiled into the program (made by
// resources/icons/generate.py), so the window needs no icon file at run time.

#include <cstdint>
#include <span>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "window/gobject_ptr.hpp"

namespace zelqor::window {

inline constexpr int kDefaultIconSize = 32;

// The raw pixels, row by row, four bytes (R, G, B, A) each.
std::span<const std::uint8_t> default_icon_pixels();

GObjectPtr<GdkPixbuf> default_icon();

}  // namespace zelqor::window
