// A sandbox folder per test and archives made on the spot.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace resources {

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("resources_test_") + info->test_suite_name() + "_" + info->name() + "_" +
            std::to_string(platform::ProcessId()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::filesystem::path path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Writes a ZIP archive of `entries` (name inside the archive -> contents) to `name`.
  void WriteZip(const std::string& name, const std::map<std::string, std::string>& entries) {
    std::filesystem::path path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [entry, contents] : entries) {
      zip_source_t* source = zip_source_buffer(zip, contents.data(), contents.size(), 0);
      ASSERT_NE(source, nullptr);
      ASSERT_GE(zip_file_add(zip, entry.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
  }
  // Rewrites the size `entry` declares (inflated) in both of its headers, local and central, so
  // the archive still passes a consistency check: a package that lies about a file's size.
  // `entry` must be a file name that occurs in the archive only in its two headers.
  void DeclareSize(const std::string& name, const std::string& entry, uint32_t size) {
    std::string bytes = Read(name);
    const size_t local = bytes.find(entry);
    ASSERT_NE(local, std::string::npos);
    const size_t central = bytes.find(entry, local + entry.size());
    ASSERT_NE(central, std::string::npos);
    // The name follows a local header of 30 bytes and a central header of 46; the inflated size
    // is at offset 22 of the one and 24 of the other, little-endian.
    ASSERT_GE(local, 30u);
    ASSERT_EQ(bytes.compare(local - 30, 4, "PK\x03\x04"), 0);
    ASSERT_EQ(bytes.compare(central - 46, 4, "PK\x01\x02"), 0);
    for (size_t at : {local - 30 + 22, central - 46 + 24}) {
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    Write(name, bytes);
  }
  std::vector<uint8_t> Bytes(const std::string& name) const {
    std::string text = Read(name);
    return {text.begin(), text.end()};
  }

  std::filesystem::path dir_;
};

}  // namespace resources
