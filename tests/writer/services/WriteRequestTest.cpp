/*
 * Checks how CWriterWebAPI asks the server for permission to write a program and later reports the
 * finished writes. The fixture publishes one body and one program, logs in, and keeps a program
 * and a body record that requests both read and update: their stamps go out with a request, and
 * the reply's JSON and the raw bytes after it fill in what changed. Tests therefore depend on what
 * an earlier request in the same test left in those records. Some replace the server's answer with
 * a fixed reply to reach cases the catalogue does not produce.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ServerFixture.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "writer/WriterWebAPI.h"

namespace velmora {
namespace {

using testkit::PmReply;

// Records each step in the vector passed as user and returns 1, which lets the transfer go on.
int CountProgress(uint32_t done, uint32_t total, void* user) {
  auto* calls = static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(user);
  calls->emplace_back(done, total);
  return 1;
}

class WriteRequestTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    server_.Catalogue().AddBody({"VX2117", JsonOf(R"({"Properties":{"BodyName":"VX2117"}})"), 100,
                                 JsonOf(R"({"ProOption":{"a":"1"}})"), 200});
    testkit::PmProgram program;
    program.guid = "G1";
    program.designGuid = "D1";
    program.bodyName = "VX2117";
    program.description = JsonOf(R"({"product_label":"产品","script":{}})");
    program.config = JsonOf(R"({"package":"SOP8"})");
    program.buffers = {{"program", "app.hex", 300, Bytes(3000, 'a')},
                       {"32bit_program", "", 301, Bytes(10, 'b')}};
    program.writesLeft = 50;
    // Longer than the receiving field, to show that the finish reply is cut to what fits; macEnd
    // fits whole.
    program.macBegin = "0123456789ABCDEF-long";
    program.macEnd = "FEDCBA";
    server_.Catalogue().AddProgram(program);
    CWriterWebAPI login(&manager_);
    // The login result lands in manager_.login, where later requests find the token through
    // writer_.owner. The quote and percent signs in the password must reach the server unchanged.
    ASSERT_EQ(1, login.Login("operator", "s3cret'%s", manager_.login));
    writer_.owner = &manager_;
    writer_.writerId = "00112233";
    writer_.toolVersion = "2.1";
    writer_.firmwareVersion = "1044";
    writer_.protocolName = "MCU8";
    writer_.dataCatalog = "MCU8";
  }

  // Each call uses a new API object but the same program_ and body_, so a second call behaves as
  // one with a filled cache. The error is copied out because the API object ends here.
  std::unique_ptr<WRITE_TICKET> Request(const char* guid, int writes) {
    Json::Value request;
    request["p_guid"] = guid;
    request["write_num"] = writes;
    CWriterWebAPI api(writer_, nullptr, nullptr);
    auto ticket = api.RequestWrite(request, program_, body_);
    lastError_ = api.GetErrorText();
    lastCode_ = api.GetErrorCode();
    return ticket;
  }

  // Answers write requests with the reply line and tail given.
  void ReplyToWrites(const char* json, std::string tail) {
    // The handler runs later, when a request arrives, so it owns its copies of the reply and of
    // the tail, the raw bytes sent after the JSON.
    server_.SetHandler("ts_request_write", [reply = JsonOf(json), tail](const Json::Value&) {
      return PmReply{reply, tail};
    });
  }

  EXECUTOR_INFO writer_;
  PROGRAM_INFO program_;
  BODY_XML body_;
  std::string lastError_;
  int lastCode_ = 0;
};

TEST_F(WriteRequestTest, FirstRequestFillsTheRecordsFromTheReplyAndItsTail) {
  const auto ticket = Request("G1", 20);

  ASSERT_NE(nullptr, ticket) << lastError_;
  EXPECT_EQ(20, ticket->writeNum);
  EXPECT_EQ(32u, strlen(ticket->token));
  EXPECT_EQ("VX2117", body_.bodyName);
  EXPECT_EQ(100u, body_.bodyFile.modifiedTime);
  EXPECT_EQ("VX2117", body_.bodyFile.json["Properties"]["BodyName"].asString());
  EXPECT_EQ(200u, body_.proFile.modifiedTime);
  EXPECT_EQ("G1", program_.guid);
  EXPECT_EQ("VX2117", program_.bodyName);
  EXPECT_EQ("产品", program_.description["product_label"].asString());
  EXPECT_EQ("SOP8", program_.programData["package"].asString());
  ASSERT_EQ(2u, program_.buffers.size());
  const PROGRAM_BUFFER* code = program_.FindBuffer("program");
  // The buffers follow each other in the tail: 3000 bytes for the first, then 10 for the second.
  // Bytes varies with the offset, so a cut at the wrong place would show.
  EXPECT_EQ(Bytes(3000, 'a'), Text(code->data));
  EXPECT_EQ(3000u, code->size);
  EXPECT_EQ(300, code->stamp);
  EXPECT_EQ("app.hex", code->sourceFile);
  EXPECT_EQ(Bytes(10, 'b'), Text(program_.FindBuffer("32bit_program")->data));

  const Json::Value call = Calls().back();
  EXPECT_EQ("ts_request_write", call["method"].asString());
  // With nothing cached, the body stamps go out as 0 and no buffer is named.
  EXPECT_EQ(JsonOf(R"({"BodyInfo":0,"BodyPro":0})"), call["timestamp"]);
  EXPECT_EQ(manager_.login.token, call["login_token"].asString());
  EXPECT_EQ("00112233", call["writer_id"].asString());
  EXPECT_EQ("2.1", call["tool_ver"].asString());
  EXPECT_EQ("1044", call["firm_ver"].asString());
  EXPECT_EQ("MCU8", call["com_prot"].asString());
  EXPECT_EQ("MCU8", call["data_catalog"].asString());
}

TEST_F(WriteRequestTest, LaterRequestSendsTheStampsItHoldsAndKeepsWhatDidNotChange) {
  ASSERT_NE(nullptr, Request("G1", 5));

  ASSERT_NE(nullptr, Request("G1", 5));

  // Buffer stamps are keyed by buffer name. As all of them match the server's, it has nothing
  // newer to send, and the records must keep their contents.
  EXPECT_EQ(JsonOf(R"({"BodyInfo":100,"BodyPro":200,"program":300,"32bit_program":301})"),
            Calls().back()["timestamp"]);
  EXPECT_EQ(Bytes(3000, 'a'), Text(program_.FindBuffer("program")->data));
  EXPECT_EQ("VX2117", body_.bodyFile.json["Properties"]["BodyName"].asString());
}

TEST_F(WriteRequestTest, DataTailCases) {
  program_.buffers.push_back(std::make_unique<PROGRAM_BUFFER>());
  program_.buffers.back()->name = "program";
  program_.buffers.back()->data = {1, 2, 3};
  body_.bodyFile.modifiedTime = 100;
  body_.bodyFile.json = JsonOf(R"({"cached":1})");
  // The tail is dealt out in list order, and only to entries that are usable. "program" asks for 0
  // bytes and keeps its old data and stamp, the entry without a tag is skipped, and "big" wants
  // 100 of 13 bytes and gets none. None of these moves the read position, so "first" takes AB and
  // "second" CDE.
  ReplyToWrites(R"({"errorCode":0,"req_token":"T","write_num":1,
      "BodyData":{"ts_BodyInfo":100,"BodyInfo":{"new":1},"ts_BodyPro":7,"BodyPro":{"pro":1}},
      "program":{"guid":"G1","body_name":"VX2117"},
      "ProgramData":[{"tag":"program","bytes":0,"timestamp":5},
                     {"tag":"","bytes":2,"timestamp":5},
                     {"tag":"big","bytes":100,"timestamp":5},
                     {"tag":"first","bytes":2,"timestamp":6,"file":"f"},
                     {"tag":"second","bytes":3,"timestamp":7}]})",
                "ABCDE-ignored");

  ASSERT_NE(nullptr, Request("G1", 1)) << lastError_;

  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), program_.FindBuffer("program")->data);
  EXPECT_EQ(0, program_.FindBuffer("program")->stamp);
  EXPECT_TRUE(program_.FindBuffer("big")->data.empty());
  EXPECT_EQ("AB", Text(program_.FindBuffer("first")->data));
  EXPECT_EQ("f", program_.FindBuffer("first")->sourceFile);
  EXPECT_EQ("CDE", Text(program_.FindBuffer("second")->data));
  EXPECT_EQ(4u, program_.buffers.size());
  // The reply's BodyInfo stamp equals the held 100, so its new content is ignored; BodyPro's 7
  // differs from the held 0 and is taken.
  EXPECT_EQ(JsonOf(R"({"cached":1})"), body_.bodyFile.json);
  EXPECT_EQ(JsonOf(R"({"pro":1})"), body_.proFile.json);
  // What programData holds when the reply has no ProgramConfig.
  EXPECT_EQ(JsonOf(R"({"xxxx":""})"), program_.programData);
}

TEST_F(WriteRequestTest, TokenIsCutTo32CharactersAndBytesBeyondTheTailAreNotTaken) {
  ReplyToWrites(R"({"errorCode":0,"req_token":"0123456789012345678901234567890123456789","write_num":3,
      "program":{"guid":"G1"},"ProgramData":[{"tag":"program","bytes":1}]})",
                "");

  const auto ticket = Request("G1", 3);

  ASSERT_NE(nullptr, ticket);
  EXPECT_STREQ("01234567890123456789012345678901", ticket->token);
  // The one byte announced is not in the empty tail. The buffer is created without data, and the
  // ticket is still given.
  EXPECT_TRUE(program_.FindBuffer("program")->data.empty());
}

TEST_F(WriteRequestTest, RefusalsGiveNoTicket) {
  struct Row {
    const char* name;
    const char* reply;
    int code;
    const char* text;
  };
  const Row rows[] = {
      {"server refusal", R"({"errorCode":3,"errorMsg":"程序不存在"})", WRITER_E_SERVER_ERROR, "程序不存在"},
      {"no request token", R"({"errorCode":0,"write_num":3})", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReplyToWrites(row.reply, "");

    EXPECT_EQ(nullptr, Request("G1", 3));

    // A reply without a token leaves code 0 and no text, so a caller has to test the ticket, not
    // the error code, to know that the request failed.
    EXPECT_EQ(row.code, lastCode_);
    EXPECT_EQ(row.text, lastError_);
  }
}

// jsoncpp threw out of the reply's reading for each of these, which ended the process.
TEST_F(WriteRequestTest, MalformedWriteReplyIsABadReplyAndChangesNothingCached) {
  struct Row {
    const char* name;
    const char* members;
    const char* member;
  };
  const Row rows[] = {
      {"program a text", R"("program":"G1")", "program"},
      {"body a text", R"("body":"VX2117")", "body"},
      {"body data an array", R"("BodyData":[1])", "BodyData"},
      {"body description a text", R"("BodyData":{"ts_BodyInfo":900,"BodyInfo":"x"})", "BodyInfo"},
      {"program data an object", R"("program":{"guid":"G2"},"ProgramData":{"tag":"program"})", "ProgramData"},
      {"program data item a number", R"("program":{"guid":"G2"},"ProgramData":[{"tag":"a","bytes":1},5])",
       "ProgramData"},
      {"program configuration an array", R"("program":{"guid":"G2"},"ProgramConfig":[1])", "ProgramConfig"},
      {"request token an object", R"("req_token":{"t":"T"})", "req_token"},
  };
  // The records are filled once for all rows, so a change made by an earlier reply would also fail
  // the later ones.
  program_.guid = "G1";
  program_.buffers.push_back(std::make_unique<PROGRAM_BUFFER>());
  program_.buffers.back()->name = "program";
  program_.buffers.back()->data = {1, 2, 3};
  body_.bodyName = "VX2117";
  body_.bodyFile.modifiedTime = 100;
  body_.bodyFile.json = JsonOf(R"({"cached":1})");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Adds a valid token unless the row brings its own, so that the row's member is the only wrong
    // one and the JSON has no duplicate key.
    const std::string reply = std::string(R"({"errorCode":0,"write_num":1,)") +
                              (std::string(row.member) == "req_token" ? "" : R"("req_token":"T",)") +
                              row.members + "}";
    ReplyToWrites(reply.c_str(), "AB");

    EXPECT_EQ(nullptr, Request("G1", 1));

    EXPECT_EQ(WRITER_E_BAD_REPLY, lastCode_);
    // The message names the innermost named member at fault: "BodyInfo" and not "BodyData", but
    // "ProgramData" for a bad item in its list.
    EXPECT_EQ(std::string("服务器应答数据错误: \"") + row.member + "\"的类型不对", lastError_);
    // Several replies carry a valid program "G2" beside the bad member. The guid staying "G1"
    // shows that a reply is checked as a whole before it is applied.
    EXPECT_EQ("G1", program_.guid);
    ASSERT_EQ(1u, program_.buffers.size());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), program_.buffers[0]->data);
    EXPECT_EQ("VX2117", body_.bodyName);
    EXPECT_EQ(100u, body_.bodyFile.modifiedTime);
    EXPECT_EQ(JsonOf(R"({"cached":1})"), body_.bodyFile.json);
  }
}

TEST_F(WriteRequestTest, BadRequestsSendNothing) {
  // Setting up has already sent a login, so requests are compared with this count and not with 0.
  const size_t before = server_.Requests().size();
  struct Row {
    const char* name;
    const char* request;
    bool loggedIn;
  };
  const Row rows[] = {
      {"no guid", R"({"write_num":1})", true},
      {"empty guids", R"({"p_guid":"","design_guid":"","write_num":1})", true},
      {"negative count", R"({"p_guid":"G1","write_num":-1})", true},
      {"not logged in", R"({"p_guid":"G1","write_num":1})", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string token = manager_.login.token;
    if (!row.loggedIn) manager_.login.token.clear();
    Json::Value request = JsonOf(row.request);
    CWriterWebAPI api(writer_, nullptr, nullptr);
    // Clears the last error so that a value left by the previous row cannot pass for this one's.
    SetLastError(0);

    EXPECT_EQ(nullptr, api.RequestWrite(request, program_, body_));

    EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
    manager_.login.token = token;
  }
  EXPECT_EQ(before, server_.Requests().size());
}

TEST_F(WriteRequestTest, DesignGuidAloneFindsTheProgram) {
  Json::Value request;
  request["design_guid"] = "D1";
  // A count of 0 is accepted; only a negative one is refused.
  request["write_num"] = 0;
  CWriterWebAPI api(writer_, nullptr, nullptr);

  EXPECT_NE(nullptr, api.RequestWrite(request, program_, body_));
  EXPECT_EQ("G1", program_.guid);
}

TEST_F(WriteRequestTest, ProgressFollowsTheReplyDownload) {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  Json::Value request;
  request["p_guid"] = "G1";
  request["write_num"] = 1;
  CWriterWebAPI api(writer_, CountProgress, &calls);

  ASSERT_NE(nullptr, api.RequestWrite(request, program_, body_));

  ASSERT_GE(calls.size(), 5u);
  // The first step comes before the size is known. The last total exceeds 3000 because it covers
  // the JSON as well as the 3010 buffer bytes.
  EXPECT_EQ(std::make_pair(0u, 0u), calls.front());
  EXPECT_EQ(calls.back().first, calls.back().second);
  EXPECT_GT(calls.back().second, 3000u);
}

TEST_F(WriteRequestTest, FinishedWritesReturnTheServerRange) {
  auto ticket = Request("G1", 4);
  ASSERT_NE(nullptr, ticket);
  // DownloadFinish takes the ticket over, so the token is copied first for the comparison.
  const std::string token = ticket->token;
  WRITE_FINISH_MACS range;
  CWriterWebAPI api(writer_, nullptr, nullptr);

  ASSERT_EQ(1, api.DownloadFinish(std::move(ticket), 4, range)) << api.GetErrorText();

  // The field holds 15 characters and a terminator, so the longer number ends at E.
  EXPECT_STREQ("0123456789ABCDE", range.macBegin);
  EXPECT_STREQ("FEDCBA", range.macEnd);
  const Json::Value call = Calls().back();
  EXPECT_EQ("ts_download_finish", call["method"].asString());
  EXPECT_EQ(token, call["req_token"].asString());
  EXPECT_EQ(4, call["result"].asInt());
  EXPECT_EQ("00112233", call["writer_id"].asString());

  auto unknown = std::make_unique<WRITE_TICKET>();
  std::strcpy(unknown->token, "unknown");
  EXPECT_EQ(0, api.DownloadFinish(std::move(unknown), 0, range));
  EXPECT_STREQ("无效的烧录凭证", api.GetErrorText());
}

TEST_F(WriteRequestTest, FinishWithoutTokenSendsNothing) {
  const size_t before = server_.Requests().size();
  WRITE_FINISH_MACS range;
  CWriterWebAPI api(writer_, nullptr, nullptr);

  SetLastError(0);
  // A new ticket has an empty token and is refused before anything is sent, as is a null one.
  EXPECT_EQ(0, api.DownloadFinish(std::make_unique<WRITE_TICKET>(), 1, range));
  EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
  EXPECT_EQ(0, api.DownloadFinish(nullptr, 1, range));

  EXPECT_EQ(before, server_.Requests().size());
}

}  // namespace
}  // namespace velmora
