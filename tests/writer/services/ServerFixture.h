// A program folder whose "HomeURL" points at a test server on loopback, and a writer manager
// stand-in with its login record and a host that records its events.
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/FakeWriterManager.h"
#include "testkit/PmServer.h"
#include "testkit/ProgramFolderTest.h"

namespace velmora {

// Bytes that differ from one offset to the next, so a shifted copy shows.
inline std::string Bytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 13);
  return bytes;
}

inline std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline Json::Value JsonOf(const char* text) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

class ServerFixture : public testkit::ProgramFolderTest {
 protected:
  ServerFixture() : ProgramFolderTest(testkit::ProgramContent::kConfigFolder) {}
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    server_.Catalogue().AddAccount({"operator", "s3cret'%s", Json::Value()});
    UseHomeUrl(server_.BaseUrl());
  }

  // Points the program folder's configuration at the address.
  void UseHomeUrl(const std::string& url) {
    std::ofstream(home / "config" / "config.txt") << "[Global]\nHomeURL=" << url << "\n";
  }

  // The calls the server decoded, in order.
  std::vector<Json::Value> Calls() const {
    std::vector<Json::Value> calls;
    for (const testkit::PmRequest& request : server_.Requests()) calls.push_back(request.call);
    return calls;
  }

  testkit::CPmServer server_;
  CFakeWriterManager manager_;
};

}  // namespace velmora
