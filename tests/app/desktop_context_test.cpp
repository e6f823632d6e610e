/*
 * Checks that build_app_context, given the embedded front end, yields the product identity, the
 * single window's settings, the address of that same front-end set and the window icon's PNG
 * bytes. It also checks that building fails with one fixed message when the set lacks a readable
 * entry page.
 */
#include "app/desktop_context.h"

#include <gtest/gtest.h>

#include "app/window_icon.h"

namespace brasvel::app {
namespace {

TEST(DesktopContext, HoldsTheIdentityAndTheOneWindow) {
  const auto context = build_app_context(http::embedded_front_end());
  ASSERT_TRUE(context.ok());
  EXPECT_EQ(context->product_name, "Velmor POS");
  EXPECT_EQ(context->identifier, "com.brasvel.pos");
  EXPECT_EQ(context->version, "0.1.0");
  const WindowSettings& window = context->window;
  EXPECT_EQ(window.title, "Velmor POS");
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 800);
  EXPECT_EQ(window.min_width, 1024);
  EXPECT_EQ(window.min_height, 600);
  EXPECT_TRUE(window.center);
  EXPECT_TRUE(window.maximized);
  EXPECT_FALSE(window.decorated);
  // Compared by address: the context points at the set it was given instead of holding its own
  // copy.
  EXPECT_EQ(context->front_end, &http::embedded_front_end());
  EXPECT_EQ(context->icon_png, window_icon_png());
  // Bytes 1 to 3 of a PNG file spell PNG, after one leading non-text byte of the signature.
  EXPECT_EQ(window_icon_png().substr(1, 3), "PNG");
}

TEST(DesktopContext, FailsWithoutAReadableEntryPage) {
  const auto& full = http::embedded_front_end();
  // Only the first two files of the full set are kept, and the hashes, pages and data stay
  // unchanged; the test expects this set to lack a readable entry page.
  const http::EmbeddedSet without_entry{full.files.first(2), full.script_hashes, full.pages, full.data};
  const auto missing = build_app_context(without_entry);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "creating the generated application context failed");
}

}  // namespace
}  // namespace brasvel::app
