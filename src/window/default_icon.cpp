#include "window/default_icon.hpp"

namespace zelqor::window {

GObjectPtr<GdkPixbuf> default_icon() {
  const auto pixels = default_icon_pixels();
  // The pixels are static: the pixbuf borrows them and never frees them.
  GBytesPtr bytes(g_bytes_new_static(pixels.data(), pixels.size()));
  return adopt_ref(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, kDefaultIconSize,
                                             kDefaultIconSize, kDefaultIconSize * 4));
}

}  // namespace zelqor::window
