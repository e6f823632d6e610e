// Floor areas with their table pins, and area photos.
#include "backoffice/floor_routes.h"

#include <gtest/gtest.h>

#include <regex>

#include "backoffice/backoffice_host.h"

namespace brasvel::backoffice {
namespace {

using testing::Row;

class FloorTest : public BackofficeTest {
 protected:
  // The headers are taken by value so the bearer token can be appended without touching the
  // caller's list; the raw bytes go out as the request body.
  testing::HttpReply upload(const std::string& bytes, testing::HeaderList headers, const std::string& token) {
    headers.push_back(testing::bearer(token));
    return host.request(testing::HttpCall{"POST", "/api/floor/images", headers, bytes});
  }
  // The listing is read as a cashier, which shows that reading areas needs no admin token.
  std::string areas() { return get("/api/floor", cashier).body; }
};

// Builds one pin body with the given id, area and table number; every other field is fixed, so the
// expected replies repeat the same values.
std::string pin(const std::string& id, const std::string& area, int table) {
  return R"({"id":")" + id + R"(","areaId":")" + area + R"(","tableNumber":)" + std::to_string(table) +
         R"(,"x":0.25,"y":0.75,"seatCapacity":2,"zone":"window","notes":"","smoking":false,"vip":true,)"
         R"("wheelchair":false,"reserved":true})";
}

// The path id a1 wins over the body id b7, and each pin's areaId, zz for t1, is rewritten to a1.
TEST_F(FloorTest, AnAreaIsSavedUnderThePathIdWithItsPins) {
  const std::int64_t before = revision();
  const auto reply = send("PUT", "/api/floor/areas/a1",
                          R"({"id":"b7","name":"Terrace","imageId":"fi-1","pins":[)" + pin("t1", "zz", 4) + "," +
                              pin("t2", "a1", 5) + "]}",
                          admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, success(before + 1));
  // The expected keys are in sorted order, at both the area level and the pin level.
  EXPECT_EQ(areas(),
            R"({"areas":[{"id":"a1","imageId":"fi-1","name":"Terrace","pins":[)"
            R"({"areaId":"a1","id":"t1","notes":"","reserved":true,"seatCapacity":2,"smoking":false,"tableNumber":4,)"
            R"("vip":true,"wheelchair":false,"x":0.25,"y":0.75,"zone":"window"},)"
            R"({"areaId":"a1","id":"t2","notes":"","reserved":true,"seatCapacity":2,"smoking":false,"tableNumber":5,)"
            R"("vip":true,"wheelchair":false,"x":0.25,"y":0.75,"zone":"window"}]}]})");

  // Saved again with one pin and no photo: the other pin and the link go.
  ASSERT_EQ(send("PUT", "/api/floor/areas/a1", R"({"id":"a1","name":"Terrace","pins":[)" + pin("t2", "a1", 5) + "]}",
                 admin)
                .status,
            200);
  EXPECT_EQ(rows("SELECT id FROM floor_pins"), (std::vector<Row>{{"t2"}}));
  EXPECT_EQ(rows("SELECT image_id FROM floor_areas"), (std::vector<Row>{{"NULL"}}));
}

// Pin id t1 already belongs to a1, so saving a2 with it fails on the constraint, a2 is not created
// and no revision is spent.
TEST_F(FloorTest, APinIdOfAnotherAreaChangesNothing) {
  ASSERT_EQ(send("PUT", "/api/floor/areas/a1", R"({"id":"a1","name":"A","pins":[)" + pin("t1", "a1", 1) + "]}", admin)
                .status,
            200);
  const std::int64_t before = revision();
  const auto reply =
      send("PUT", "/api/floor/areas/a2", R"({"id":"a2","name":"B","pins":[)" + pin("t1", "a2", 2) + "]}", admin);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"UNIQUE constraint failed: floor_pins.id"})");
  EXPECT_EQ(rows("SELECT id FROM floor_areas"), (std::vector<Row>{{"a1"}}));
  EXPECT_EQ(revision(), before);
  // A pin without areaId is refused by the body reader.
  EXPECT_EQ(send("PUT", "/api/floor/areas/a1", R"({"id":"a1","name":"A","pins":[{"id":"t9"}]})", admin).status, 422);
}

TEST_F(FloorTest, DeletingAnAreaTakesItsPinsAndPhotos) {
  ASSERT_EQ(send("PUT", "/api/floor/areas/a1", R"({"id":"a1","name":"A","pins":[)" + pin("t1", "a1", 1) + "]}", admin)
                .status,
            200);
  ASSERT_EQ(upload("img", {{"x-area-id", "a1"}}, admin).status, 200);
  // A photo of another area, showing that deleting a1 removes only a1's photos.
  ASSERT_EQ(upload("img", {{"x-area-id", "a2"}}, admin).status, 200);
  const std::int64_t before = revision();
  EXPECT_EQ(remove("/api/floor/areas/a1", admin).body, success(before + 1));
  EXPECT_EQ(areas(), R"({"areas":[]})");
  EXPECT_TRUE(rows("SELECT id FROM floor_pins").empty());
  EXPECT_EQ(rows("SELECT area_id FROM floor_images"), (std::vector<Row>{{"a2"}}));
  // An unknown area id still succeeds and spends a revision.
  EXPECT_EQ(remove("/api/floor/areas/nope", admin).body, success(before + 2));
}

TEST_F(FloorTest, APhotoIsStoredAndServedWithItsType) {
  const std::int64_t before = revision();
  // Built with an explicit length so the zero byte inside the literal is kept.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\x01", 10);
  // An area id containing a space and a content type with a parameter are both stored and returned
  // exactly as sent.
  const auto reply = upload(bytes, {{"x-area-id", "a 1"}, {"content-type", "image/jpeg; quality=high"}}, admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const std::string id = Json::parse(reply.body)["imageId"];
  // Ids are fi-, then 13 decimal digits, a dash and 32 lowercase hex digits.
  EXPECT_TRUE(std::regex_match(id, std::regex("fi-[0-9]{13}-[0-9a-f]{32}"))) << id;
  EXPECT_EQ(revision(), before);  // an upload is no change of shop data

  const auto photo = get("/api/floor/images/" + id, cashier);
  EXPECT_EQ(photo.status, 200);
  EXPECT_EQ(photo.body, bytes);
  EXPECT_EQ(photo.header("content-type"), "image/jpeg; quality=high");
  EXPECT_EQ(photo.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(rows("SELECT area_id FROM floor_images"), (std::vector<Row>{{"a 1"}}));

  // A missing photo gets a JSON error body, unlike the empty 404 of product pictures.
  const auto missing = get("/api/floor/images/fi-0", cashier);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"Not found"})");
}

// The script-bearing SVG is stored byte for byte; image types are echoed, text/html is served as
// octet-stream, and every reply carries a sandboxing content security policy and nosniff.
TEST_F(FloorTest, AnUploadedPictureCannotRunScript) {
  const std::string svg =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg"><script>fetch('/api/state')</script>)svg"
      R"svg(<rect width="10" height="10" onload="alert(1)"/></svg>)svg";
  const std::pair<std::string, std::string> uploads[] = {
      {"image/svg+xml", "image/svg+xml"},
      {"image/png", "image/png"},
      {"text/html", "application/octet-stream"},
  };
  for (const auto& [sent, served] : uploads) {
    const auto reply = upload(svg, {{"x-area-id", "a1"}, {"content-type", sent}}, admin);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const std::string id = Json::parse(reply.body)["imageId"];
    const auto photo = get("/api/floor/images/" + id, cashier);
    EXPECT_EQ(photo.status, 200);
    EXPECT_EQ(photo.body, svg);
    EXPECT_EQ(photo.header("content-type"), served);
    EXPECT_EQ(photo.header("content-security-policy"), "default-src 'none'; style-src 'unsafe-inline'; sandbox");
    EXPECT_EQ(photo.header("x-content-type-options"), "nosniff");
  }
}

// The area check runs before the empty-body check, so with both missing the area message wins; an
// empty or non-ASCII area id counts as missing.
TEST_F(FloorTest, UploadChecksComeInOrder) {
  struct Case {
    testing::HeaderList headers;
    std::string body;
    int status;
    std::string reply;
  };
  const Case cases[] = {
      {{}, "", 400, R"({"error":"Missing x-area-id"})"},
      {{{"x-area-id", ""}}, "x", 400, R"({"error":"Missing x-area-id"})"},
      {{{"x-area-id", "caf\xc3\xa9"}}, "x", 400, R"({"error":"Missing x-area-id"})"},
      {{{"x-area-id", "a1"}}, "", 400, R"({"error":"Empty image"})"},
  };
  for (const auto& c : cases) {
    const auto reply = upload(c.body, c.headers, admin);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.reply);
  }
  // A cashier gets 403 and, like the refused cases above, leaves no stored row.
  EXPECT_EQ(upload("x", {{"x-area-id", "a1"}}, cashier).status, 403);
  EXPECT_TRUE(rows("SELECT id FROM floor_images").empty());

  // Uppercase IMAGE/PNG, a text type and no header are all stored as application/octet-stream, so
  // the type is normalised at upload and not only when served.
  for (const std::string type : {"IMAGE/PNG", "text/plain", ""}) {
    testing::HeaderList headers{{"x-area-id", "a1"}};
    if (!type.empty()) headers.emplace_back("content-type", type);
    ASSERT_EQ(upload("x", headers, admin).status, 200);
  }
  EXPECT_EQ(rows("SELECT DISTINCT content_type FROM floor_images"), (std::vector<Row>{{"application/octet-stream"}}));
}

// Values starting with image/ pass through with their parameters, while a value carrying CR LF, a
// non-image type and an empty value all fall back to octet-stream.
TEST(ServedPhotoType, OnlyImageTypesAreServedAsStored) {
  EXPECT_EQ(served_photo_type("image/png"), "image/png");
  EXPECT_EQ(served_photo_type("image/png; x=1"), "image/png; x=1");
  EXPECT_EQ(served_photo_type("text/html"), "application/octet-stream");
  EXPECT_EQ(served_photo_type("image/png\r\nx: y"), "application/octet-stream");
  EXPECT_EQ(served_photo_type(""), "application/octet-stream");
}

}  // namespace
}  // namespace brasvel::backoffice
