// Shared helpers of the printing tests: a sample receipt, golden files and a
// spool folder of printers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/print/receipt_payload.h"
#include "support/temp_dir.h"

namespace brasvel::print::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Compares `actual` with tests/commands/print/golden/<name> byte for byte.
// BRASVEL_UPDATE_GOLDEN=1 rewrites the file instead.
inline void expect_golden(const std::string& name, const std::string& actual) {
  const fs::path path = fs::path(__FILE__).parent_path() / "golden" / name;
  if (const char* update = std::getenv("BRASVEL_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    write_file(path, actual);
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(actual, read_file(path)) << "golden file " << name;
}

// A shop receipt: accented names, lines whose names carry their modifiers,
// tax, a table, bank details with a note and the QR line, and a barcode.
inline ReceiptPayload sample_receipt() {
  ReceiptPayload p;
  p.business_name = "Café des Arts";
  p.address = "12 rue de la Médina, Fès";
  p.phone = "+212 5 35 00 00 00";
  p.datetime = "14/12/2026 13:05";
  p.table_number = 7;
  p.items = {
      {"Tajine d'agneau aux pruneaux", 1, 95},
      {"Thé à la menthe", 2, 12.5},
      {"Crêpe (+ chocolat, + chantilly)", 1, 28},
      {"Jus d'orange pressé (grand)", 3, 15},
  };
  p.subtotal = 193;
  p.tax = 19.3;
  p.tax_percent = 10;
  p.total = 212.3;
  p.currency = "MAD";
  p.footer = "Merci de votre visite !";
  p.barcode_value = "PO-1765717500";
  p.bank_transfer_details = BankTransferDetails{"Banque Populaire", "Café des Arts SARL",
                                                "190 780 2111 1234567890 12", "Réf. commande PO-17", true};
  return p;
}

// A spool folder of printers, named by VELMOR_PRINT_SPOOL while it exists.
class SpoolFolder {
 public:
  SpoolFolder() : env_("VELMOR_PRINT_SPOOL", dir_.path().string()) {}

  const fs::path& path() const { return dir_.path(); }

  fs::path add_printer(const std::string& name) {
    const fs::path folder = dir_.path() / name;
    fs::create_directories(folder);
    return folder;
  }
  void set_default(const std::string& name) { write_file(dir_.path() / "default", name + "\n"); }

  // The files of a printer folder with this extension, oldest first.
  std::vector<fs::path> jobs(const std::string& printer, const std::string& extension) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_.path() / printer)) {
      if (entry.path().extension() == extension) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  // The one job file of that kind.
  std::string only_job(const std::string& printer, const std::string& extension) const {
    const auto found = jobs(printer, extension);
    EXPECT_EQ(found.size(), 1u) << printer << extension;
    return found.empty() ? std::string() : read_file(found.front());
  }

 private:
  brasvel::testing::TempDir dir_;
  brasvel::testing::ScopedEnv env_;
};

}  // namespace brasvel::print::testing
