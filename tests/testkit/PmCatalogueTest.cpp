/*
 * Checks the catalogue behind the simulated program service: programs are loaded from JSON, with
 * buffer bytes given as hex or read from a file, and requests are answered as JSON. A login has to
 * come first, because its token goes into each write request, and granted writes are taken off the
 * program's count.
 */
#include "testkit/PmCatalogue.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace velmora {

namespace testkit {
namespace {

Json::Value JsonOf(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

TEST(PmCatalogueTest, LoadsProgramsWithBufferBytesFromHexOrFiles) {
  const std::string folder = std::getenv("TMPDIR");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Load reads it. The explicit length 3 keeps the zero byte in the middle.
  std::ofstream(folder + "/app.bin", std::ios::binary) << std::string("\x01\x00\x02", 3);
  CPmCatalogue catalogue;
  std::string error;

  ASSERT_TRUE(catalogue.Load(JsonOf(R"({"programs":[{"guid":"G1","body_name":"B","writes_left":3,
      "buffers":[{"tag":"program","hex":"00ff10","timestamp":9},{"tag":"data","path":"app.bin"}]}]})"),
                             folder, &error))
      << error;

  // Stored as "G1" and found as "g1": the lookup ignores case.
  const std::optional<PmProgram> program = catalogue.FindProgram("g1");
  ASSERT_TRUE(program.has_value());
  EXPECT_EQ(3, program->writesLeft);
  ASSERT_EQ(2u, program->buffers.size());
  EXPECT_EQ(std::string("\x00\xff\x10", 3), program->buffers[0].bytes);
  EXPECT_EQ(9u, program->buffers[0].stamp);
  EXPECT_EQ(std::string("\x01\x00\x02", 3), program->buffers[1].bytes);
  // This buffer has no timestamp in the JSON, so it gets 1.
  EXPECT_EQ(1u, program->buffers[1].stamp);
}

TEST(PmCatalogueTest, LoadRefusesIncompletePrograms) {
  struct Row {
    const char* name;
    const char* catalogue;
  };
  // Each row breaks one thing only; "abc" has three hex digits and so half a byte too few.
  const Row rows[] = {
      {"no guid", R"({"programs":[{"body_name":"B"}]})"},
      {"odd hex", R"({"programs":[{"guid":"G","buffers":[{"tag":"p","hex":"abc"}]}]})"},
      {"missing file", R"({"programs":[{"guid":"G","buffers":[{"tag":"p","path":"none.bin"}]}]})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CPmCatalogue catalogue;
    std::string error;

    EXPECT_FALSE(catalogue.Load(JsonOf(row.catalogue), std::getenv("TMPDIR"), &error));

    EXPECT_FALSE(error.empty());
  }
}

TEST(PmCatalogueTest, WriteCountsRunOut) {
  CPmCatalogue catalogue;
  catalogue.AddAccount({"op", "pw", Json::Value()});
  PmProgram program;
  program.guid = "G1";
  program.writesLeft = 5;
  catalogue.AddProgram(program);
  Json::Value login = JsonOf(R"({"Qnum":30517,"method":"ts_login_ex","user_id":"op","user_pwd":"pw"})");
  const std::string token = catalogue.Answer(login).json["login_token"].asString();
  Json::Value request = JsonOf(R"({"Qnum":30517,"method":"ts_request_write","p_guid":"G1","write_num":4})");
  request["login_token"] = token;

  // Of 5 writes the first request gets the 4 it asks for, the second only the 1 left, and the
  // third an error.
  EXPECT_EQ(4, catalogue.Answer(request).json["write_num"].asInt());
  EXPECT_EQ(1, catalogue.Answer(request).json["write_num"].asInt());
  EXPECT_EQ(4, catalogue.Answer(request).json["errorCode"].asInt());
  request["login_token"] = "forged";
  // The count is already used up here, yet the error is 2 and not 4, so the token is checked
  // before the count.
  EXPECT_EQ(2, catalogue.Answer(request).json["errorCode"].asInt());
}

}  // namespace
}  // namespace testkit

}  // namespace velmora
