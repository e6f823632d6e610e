// Products, modifier groups, stock adjustment and picture files through a
// running host over the real store.
#include "backoffice/catalogue_routes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "backoffice/backoffice_host.h"
#include "support/temp_dir.h"

namespace brasvel::backoffice {
namespace {

using testing::Row;

class CatalogueTest : public BackofficeTest {
 protected:
  // Fetches the whole shop snapshot as the admin and parses it; the assertions below read only its
  // products and modifier_groups arrays.
  Json state() { return Json::parse(get("/api/state", admin).body); }

  // Linear scan that returns the first entry whose id matches, or a null Json when none does; with
  // duplicate ids the first one wins.
  static Json find_by_id(const Json& list, const std::string& id) {
    for (const auto& item : list) {
      if (item["id"] == id) return item;
    }
    return nullptr;
  }

  // Creates any missing parent folders first, because the ofstream cannot open a file in a missing
  // folder and nothing here checks the stream; binary mode writes the bytes unchanged.
  void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

// Request body for the full-save route: one stock-tracked product plus two groups, a required
// single-choice group with two options and an optional multi-choice group with one option. Several
// tests save it as their starting state.
constexpr const char* kBurgerWithGroups = R"({
  "product": {"id":"burger","name":"Burger","price":45.5,"category":"Snacks","image":"/product-images/b.webp",
              "trackStock":true,"stockQty":10,"lowStockAt":2},
  "modifier_groups": [
    {"id":"g-size","name":"Size","type":"single","required":true,
     "options":[{"id":"o-s","name":"Small","price_delta":0},{"id":"o-l","name":"Large","price_delta":7.5}]},
    {"id":"g-extra","name":"Extras","type":"multi","required":false,
     "options":[{"id":"o-cheese","name":"Cheese","price_delta":3}]}
  ]})";

// The reply is expected to carry the revision one past the value read just before the save.
TEST_F(CatalogueTest, AProductWithItsGroupsIsReadBackInTheState) {
  const std::int64_t before = revision();
  const auto reply = post("/api/products/full", kBurgerWithGroups, admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, success(before + 1));

  const Json snapshot = state();
  // The expected keys are in sorted order, and selectionCount 0 appears although the request never
  // sent it, so the stored row gains that value while the image path is kept as given.
  EXPECT_EQ(write_json(find_by_id(snapshot["products"], "burger")),
            R"({"category":"Snacks","id":"burger","image":"/product-images/b.webp","lowStockAt":2,"name":"Burger",)"
            R"("price":45.5,"selectionCount":0,"stockQty":10,"trackStock":true})");
  // Each group comes back carrying the saved product's id, and the integer deltas are written as
  // 0.0 and 3.0, so this comparison pins both the link and the number format.
  EXPECT_EQ(write_json(snapshot["modifier_groups"]),
            R"([{"id":"g-size","name":"Size","options":[{"id":"o-s","name":"Small","price_delta":0.0},)"
            R"({"id":"o-l","name":"Large","price_delta":7.5}],"product_id":"burger","required":true,"type":"single"},)"
            R"({"id":"g-extra","name":"Extras","options":[{"id":"o-cheese","name":"Cheese","price_delta":3.0}],)"
            R"("product_id":"burger","required":false,"type":"multi"}])");

  // Saved again with the same ids: the old rows go first.
  EXPECT_EQ(post("/api/products/full", kBurgerWithGroups, admin).status, 200);
  // Without groups every group of the product goes.
  EXPECT_EQ(post("/api/products/full", R"({"product":{"id":"burger","name":"Burger","price":45.5,"category":"Snacks",)"
                                       R"("image":""}})",
                 admin)
                .status,
            200);
  // Both tables are checked because options live in their own table; neither may keep a row of the
  // dropped groups.
  EXPECT_TRUE(rows("SELECT id FROM modifier_groups").empty());
  EXPECT_TRUE(rows("SELECT id FROM modifier_options").empty());
  // Stock fields left out switch tracking off.
  EXPECT_EQ(rows("SELECT track_stock, stock_qty, low_stock_at FROM products WHERE id = 'burger'"),
            (std::vector<Row>{{"0", "0", "0"}}));
}

// g-size already belongs to burger, so reusing it for p1 makes the save fail, and the whole save,
// including the rename of p1, must leave no trace.
TEST_F(CatalogueTest, AGroupIdOfAnotherProductRollsEverythingBack) {
  ASSERT_EQ(post("/api/products/full", kBurgerWithGroups, admin).status, 200);
  const std::int64_t before = revision();
  // Whole-table snapshots taken before the failing call; comparing full rows catches a change to
  // p1 as well as any change to the groups.
  const auto products = rows("SELECT * FROM products ORDER BY rowid");
  const auto groups = rows("SELECT * FROM modifier_groups ORDER BY rowid");
  const auto reply = post("/api/products/full",
                          R"({"product":{"id":"p1","name":"Renamed","price":1,"category":"X","image":""},)"
                          R"("modifier_groups":[{"id":"g-size","name":"S","type":"single","required":false,"options":[]}]})",
                          admin);
  EXPECT_EQ(reply.status, 500);
  // The store's constraint message is passed through unchanged in the error body, with status 500.
  EXPECT_EQ(reply.body, R"({"error":"UNIQUE constraint failed: modifier_groups.id"})");
  EXPECT_EQ(rows("SELECT * FROM products ORDER BY rowid"), products);
  EXPECT_EQ(rows("SELECT * FROM modifier_groups ORDER BY rowid"), groups);
  // A save that is rolled back spends no revision.
  EXPECT_EQ(revision(), before);
}

TEST_F(CatalogueTest, AnUpdateKeepsTheSelectionCountAndTheRow) {
  // Set directly in the store; the request below does not mention it, so the update must leave it
  // at 7.
  sql("UPDATE products SET selection_count = 7 WHERE id = 'p2'");
  ASSERT_EQ(post("/api/products", R"({"id":"p2","name":"Cola","price":-1,"category":"","image":"","trackStock":true})",
                 admin)
                .status,
            200);
  // A negative price and an empty category are accepted as given; the price reads back as -1.0.
  EXPECT_EQ(rows("SELECT id, name, price, category, track_stock, selection_count FROM products WHERE id = 'p2'"),
            (std::vector<Row>{{"p2", "Cola", "-1.0", "", "1", "7"}}));
  // Rowid 2 staying the same shows that the row was updated in place rather than deleted and
  // inserted again.
  EXPECT_EQ(rows("SELECT rowid FROM products WHERE id = 'p2'"), (std::vector<Row>{{"2"}}));
}

TEST_F(CatalogueTest, DeleteRemovesTheProductWithItsGroups) {
  ASSERT_EQ(post("/api/products/full", kBurgerWithGroups, admin).status, 200);
  const std::int64_t before = revision();
  // Deleting takes the product's groups and their options with it and bumps the revision once.
  EXPECT_EQ(remove("/api/products/burger", admin).body, success(before + 1));
  EXPECT_TRUE(rows("SELECT id FROM products WHERE id = 'burger'").empty());
  EXPECT_TRUE(rows("SELECT id FROM modifier_groups").empty());
  EXPECT_TRUE(rows("SELECT id FROM modifier_options").empty());
  // An unknown id still succeeds with a new revision.
  EXPECT_EQ(remove("/api/products/nope", admin).body, success(before + 2));
}

// Nothing ties product_id to an existing product, and an unknown type string such as odd is stored
// as is.
TEST_F(CatalogueTest, ModifierGroupsAreReplacedForAnyProductId) {
  const auto reply = post("/api/modifier-groups",
                          R"({"product_id":"ghost","groups":[{"id":"g1","name":"G","type":"odd","required":true,)"
                          R"("options":[{"id":"o1","name":"O","price_delta":-2.5}]}]})",
                          admin);
  ASSERT_EQ(reply.status, 200);
  // The only group in the list gets sort_order 0.
  EXPECT_EQ(rows("SELECT id, product_id, name, type, required, sort_order FROM modifier_groups"),
            (std::vector<Row>{{"g1", "ghost", "G", "odd", "1", "0"}}));
  // An empty list clears the product's groups, and their options with them.
  ASSERT_EQ(post("/api/modifier-groups", R"({"product_id":"ghost","groups":[]})", admin).status, 200);
  EXPECT_TRUE(rows("SELECT id FROM modifier_options").empty());
}

TEST_F(CatalogueTest, StockAdjustmentRecordsAMovementAndFloorsTheStockAtZero) {
  sql("UPDATE products SET track_stock = 1, stock_qty = 5 WHERE id = 'p1'");
  const std::int64_t before = revision();
  // A cashier may adjust stock; a delta of -8 against 5 would give -3, which is stored as 0.
  const auto reply = post("/api/stock/adjust", R"({"product_id":"p1","delta":-8,"reason":"broken"})", cashier);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, success(before + 1));
  EXPECT_EQ(rows("SELECT stock_qty FROM products WHERE id = 'p1'"), (std::vector<Row>{{"0"}}));
  const auto movement = rows("SELECT id, product_id, delta, reason FROM stock_movements");
  ASSERT_EQ(movement.size(), 1u);
  // Only the prefix adj- plus the product id is fixed; the rest of the id must differ per
  // movement, which the next test relies on.
  EXPECT_TRUE(movement[0][0].starts_with("adj-p1-")) << movement[0][0];
  EXPECT_EQ((Row{movement[0][1], movement[0][2], movement[0][3]}), (Row{"p1", "-8", "broken"}));

  // Untracked and unknown products: the movement is recorded, no stock moves.
  EXPECT_EQ(post("/api/stock/adjust", R"({"product_id":"p2","delta":4,"reason":""})", admin).status, 200);
  EXPECT_EQ(post("/api/stock/adjust", R"({"product_id":"nope","delta":1,"reason":"x"})", admin).status, 200);
  EXPECT_EQ(rows("SELECT stock_qty FROM products WHERE id = 'p2'"), (std::vector<Row>{{"0"}}));
  // One movement per call, three in all, including p2, whose stock stays 0, and the unknown id
  // nope.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM stock_movements"), (std::vector<Row>{{"3"}}));
}

// Twenty back-to-back adjustments over a single connection must each add 1 and each get its own
// movement id, so ids made in quick succession must not collide.
TEST_F(CatalogueTest, QuickAdjustmentsOfOneProductEachCount) {
  sql("UPDATE products SET track_stock = 1, stock_qty = 0 WHERE id = 'p3'");
  constexpr int kAdjustments = 20;
  testing::HttpConnection connection(host.port());
  for (int i = 0; i < kAdjustments; ++i) {
    const auto reply = connection.request(testing::HttpCall{
        "POST", "/api/stock/adjust", {testing::bearer(cashier), {"content-type", "application/json"}},
        R"({"product_id":"p3","delta":1,"reason":"delivery"})"});
    ASSERT_EQ(reply.status, 200);
  }
  EXPECT_EQ(rows("SELECT stock_qty FROM products WHERE id = 'p3'"), (std::vector<Row>{{std::to_string(kAdjustments)}}));
  // COUNT(DISTINCT id) equal to the number of calls shows that no two movements shared an id.
  EXPECT_EQ(rows("SELECT COUNT(DISTINCT id) FROM stock_movements WHERE product_id = 'p3'"),
            (std::vector<Row>{{std::to_string(kAdjustments)}}));
}

TEST_F(CatalogueTest, PicturesAreServedFromTheFrontEndFolder) {
  const auto dist = host.dist_dir();
  write_file(dist / "product-images" / "coke.webp", "WEBP");
  write_file(dist / "product-images" / "logo.PNG", "PNG");
  // A name that consists of an extension only.
  write_file(dist / "product-images" / ".png", "dot");
  // Present only in the front-end root; the route still serves it under /product-images/.
  write_file(dist / "only-here.jpg", "JPG");
  // A folder named both.gif in product-images with a file of that name in the root: the folder is
  // passed over and the root file is served.
  std::filesystem::create_directories(dist / "product-images" / "both.gif");
  write_file(dist / "both.gif", "GIF");

  struct Case {
    std::string target;
    int status;
    std::string type;
    std::string body;
  };
  // A target whose decoded last component names a file is served by that component alone, so
  // encoded slashes or backslashes, a drive prefix and a share prefix all end at coke.webp. A
  // target that leaves no usable name, or that holds a zero byte, gets 400; a usable but absent
  // name gets 404. The content type follows a lowercase extension only, so .PNG falls back to
  // octet-stream.
  const Case cases[] = {
      {"/product-images/coke.webp", 200, "image/webp", "WEBP"},
      {"/product-images/logo.PNG", 200, "application/octet-stream", "PNG"},
      {"/product-images/.png", 200, "application/octet-stream", "dot"},
      {"/product-images/only-here.jpg", 200, "image/jpeg", "JPG"},
      {"/product-images/both.gif", 200, "image/gif", "GIF"},
      {"/product-images/x%2F..%2Fcoke.webp", 200, "image/webp", "WEBP"},
      {"/product-images/..%5Ccoke.webp", 200, "image/webp", "WEBP"},
      {"/product-images/C:coke.webp", 200, "image/webp", "WEBP"},
      {"/product-images/%5C%5Cserver%5Cshare%5Ccoke.webp", 200, "image/webp", "WEBP"},
      {"/product-images/index.html", 200, "application/octet-stream", ""},
      {"/product-images/missing.png", 404, "", ""},
      {"/product-images/..", 400, "", ""},
      {"/product-images/.", 400, "", ""},
      {"/product-images/a%2F..", 400, "", ""},
      {"/product-images/C:", 400, "", ""},
      {"/product-images/%5C%5Cserver%5Cshare", 400, "", ""},
      {"/product-images/coke.webp%00.png", 400, "", ""},
  };
  for (const auto& c : cases) {
    const auto reply = host.get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    if (c.status == 200) {
      EXPECT_EQ(reply.header("content-type"), c.type) << c.target;
      // Every served picture carries the same cache header, whatever its type.
      EXPECT_EQ(reply.header("cache-control"), "public, max-age=604800");
      // Rows with an empty body skip this check, so for index.html only the status and type are
      // compared.
      if (!c.body.empty()) {
        EXPECT_EQ(reply.body, c.body) << c.target;
      }
    } else {
      // Error replies carry neither a body nor a content-type header.
      EXPECT_EQ(reply.body, "") << c.target;
      EXPECT_FALSE(reply.header("content-type")) << c.target;
    }
  }
}

TEST_F(CatalogueTest, PicturesBehindSymbolicLinksOutsideTheFrontEndFolderAreNotServed) {
  namespace fs = std::filesystem;
  const auto dist = host.dist_dir();
  testing::TempDir outside;
  write_file(outside / "secret.png", "SECRET");
  write_file(dist / "product-images" / "coke.webp", "WEBP");
  write_file(dist / "front.gif", "GIF");
  // Links to a file outside the front-end folder, one in product-images and one in the root; both
  // must answer 404 with no body.
  fs::create_symlink(outside / "secret.png", dist / "product-images" / "leak.png");
  fs::create_symlink(outside / "secret.png", dist / "leak-beside.png");
  // A link whose target stays inside the folder is served.
  fs::create_symlink(dist / "product-images" / "coke.webp", dist / "product-images" / "alias.webp");
  // The target is in the root and the link is in product-images; the target is still inside the
  // front-end folder, so the link is served.
  fs::create_symlink(dist / "front.gif", dist / "product-images" / "front.gif");
  // A link outside in product-images does not hide the file of that name
  // beside it.
  write_file(dist / "both.png", "BESIDE");
  fs::create_symlink(outside / "secret.png", dist / "product-images" / "both.png");

  const std::pair<std::string, std::string> served[] = {
      {"/product-images/alias.webp", "WEBP"},
      {"/product-images/front.gif", "GIF"},
      {"/product-images/both.png", "BESIDE"},
  };
  for (const auto& [target, body] : served) {
    const auto reply = host.get(target);
    EXPECT_EQ(reply.status, 200) << target;
    EXPECT_EQ(reply.body, body) << target;
  }
  // A link that leads outside yields 404 whether it sits in product-images or in the root.
  for (const std::string target : {"/product-images/leak.png", "/product-images/leak-beside.png"}) {
    const auto reply = host.get(target);
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.body, "") << target;
  }
}

TEST(ProductPictureName, TakesOnlyTheLastComponent) {
  // Both slash kinds separate components and the last one is kept; a trailing ./ leaves a, while a
  // final .., an empty input, a bare root, a bare drive and a bare share give nullopt. A drive
  // prefix before a name (c:pic.gif) keeps only the name, and an embedded zero byte, kept by the
  // explicit length of 3, gives nullopt.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a.png", "a.png"},          {"x/y\\z.png", "z.png"},     {"../../etc/passwd", "passwd"},
      {"a/./", "a"},               {"a/..", std::nullopt},      {"", std::nullopt},
      {"/", std::nullopt},         {"C:", std::nullopt},        {"C:\\", std::nullopt},
      {"c:pic.gif", "pic.gif"},    {"\\\\srv\\share", std::nullopt}, {"//srv/share/p.png", "p.png"},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const auto& [parameter, name] : cases) EXPECT_EQ(product_picture_name(parameter), name) << parameter;
}

}  // namespace
}  // namespace brasvel::backoffice
