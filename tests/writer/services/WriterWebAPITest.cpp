/*
 * Checks the writer's web client from its encoding up to whole exchanges with a fixture server.
 * The first tests call the Base64 and envelope functions directly; the later ones run
 * CWriterWebAPI and compare its return value, error code and error text with the requests the
 * server recorded. Login results live in manager_.login, not in the client object, so a test that
 * lists data logs in first and may then use a new client. Replies are shaped by catalogue entries,
 * per-method handlers, injected faults or a replaced transport, which have to be in place before
 * the call under test.
 */
#include "writer/WriterWebAPI.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <string>

#include "ServerFixture.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"

namespace velmora {
namespace {

using testkit::PmFault;
using testkit::PmReply;

std::string Encode(const std::string& text) {
  return Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The "data" text of an envelope.
std::string EnvelopeData(const Json::Value& request) {
  const std::string envelope = MakeRequestEnvelope(request);
  // EXPECT and not ASSERT throughout, because a fatal gtest assertion needs a function that
  // returns void.
  EXPECT_EQ('\n', envelope.back());
  Json::Value outer;
  EXPECT_TRUE(Json::Reader().parse(envelope, outer));
  EXPECT_EQ(1u, outer.size());
  const std::string data = outer["data"].asString();
  EXPECT_EQ(kRequestEnvelopeMarker, data.substr(0, 6));
  // Dropping the six marker characters lets the tests count sizes and offsets from the first
  // encoded character. Text shorter than the marker would make this substr throw.
  return data.substr(6);
}

// The text is parsed here, so a handler can only answer with a JSON value; a reply that is not
// JSON has to come from an injected fault such as kBadJson.
PmReply JsonReply(const char* text) {
  PmReply reply;
  Json::Reader().parse(text, reply.json);
  return reply;
}

TEST(Base64EncodeTest, FillsTheLastGroup) {
  struct Row {
    const char* input;
    const char* output;
  };
  // Lengths 0 to 4 cover each remainder of a division by three: one byte over gives "==", two give
  // "=", none gives no filling. "foob" shows a full group followed by a filled one.
  const Row rows[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
  for (const Row& row : rows) EXPECT_EQ(row.output, Encode(row.input)) << row.input;
}

TEST(Base64EncodeTest, BreaksTheLineAfterEvery76Characters) {
  // 57 bytes are 19 groups of three, and 19 groups of four characters make exactly one line of 76.
  const std::string bytes57(57, 'a');
  std::string line;
  for (int i = 0; i < 19; ++i) line += "YWFh";  // "aaa"

  // A full line gets its break even when nothing follows it, while the four characters of a short
  // last line in the next check get none.
  EXPECT_EQ(line + "\r\n", Encode(bytes57));
  EXPECT_EQ(line + "\r\nYQ==", Encode(bytes57 + "a"));
  EXPECT_EQ(line + "\r\n" + line + "\r\n", Encode(bytes57 + bytes57));
}

// {"method":"<n characters>"} and a line feed make 14 + n bytes.
Json::Value RequestOfLength(size_t length) {
  // The 14 fixed bytes are 11 before the name, 2 after it and the line feed. The length must be at
  // least 14, as the unsigned subtraction would otherwise wrap to a huge count.
  Json::Value request;
  request["method"] = std::string(length - 14, 'm');
  return request;
}

TEST(RequestEnvelopeTest, FinalLineBreakIsSentAsABlank) {
  const std::string data = EnvelopeData(RequestOfLength(57));

  // 57 bytes encode to 76 characters plus a two-character break, so 78. The break is the last
  // thing in the text, and there its line feed is replaced by a blank.
  ASSERT_EQ(78u, data.size());
  EXPECT_EQ("\r ", data.substr(76));
}

TEST(RequestEnvelopeTest, FillingCharactersAreSentAsHashes) {
  const std::string data = EnvelopeData(RequestOfLength(58));

  // 58 bytes are one more than a line holds: 76 characters, a break of 2 and a last group of 4
  // make 82. The break now stands inside the text and stays as it is; the two filling characters
  // at 80 and 81 become hashes.
  ASSERT_EQ(82u, data.size());
  EXPECT_EQ("\r\n", data.substr(76, 2));
  EXPECT_EQ("##", data.substr(80));
  EXPECT_EQ(std::string::npos, data.find('='));
}

class WriterWebAPITest : public ServerFixture {
 protected:
  // Leaves the token in manager_.login for clients created later. The quote and the "%s" in the
  // password must reach the server as plain characters. A failing ASSERT here ends only this
  // helper, not the test that called it.
  void LogIn() {
    CWriterWebAPI api(&manager_);
    ASSERT_EQ(1, api.Login("operator", "s3cret'%s", manager_.login)) << api.GetErrorText();
  }
};

TEST_F(WriterWebAPITest, LoginFillsTheRecordAndSendsNoCommonFields) {
  Json::Value customer;
  customer["type"] = 2;
  server_.Catalogue().AddAccount({"factory", "pw", customer});
  CWriterWebAPI api(&manager_);

  ASSERT_EQ(1, api.Login("factory", "pw", manager_.login));

  EXPECT_FALSE(manager_.login.token.empty());
  EXPECT_EQ("factory", manager_.login.userId);
  EXPECT_EQ(customer, manager_.login.customer);
  // at() throws when no call was recorded, which gtest reports as a failure of this test.
  const Json::Value call = Calls().at(0);
  EXPECT_EQ("ts_login_ex", call["method"].asString());
  EXPECT_EQ(kServerClientNumber, call["Qnum"].asInt());
  EXPECT_EQ("pw", call["user_pwd"].asString());
  // The list requests do carry the token and writer_id, as ListsComeBackWithTheCommonFields shows.
  EXPECT_FALSE(call.isMember("login_token"));
  EXPECT_FALSE(call.isMember("writer_id"));
}

TEST_F(WriterWebAPITest, RefusedLoginCarriesTheServerMessage) {
  CWriterWebAPI api(&manager_);

  EXPECT_EQ(0, api.Login("operator", "wrong", manager_.login));

  // The code is the client's own value for any refusal by the server; the server's wording is
  // passed on in the text.
  EXPECT_EQ(WRITER_E_SERVER_ERROR, api.GetErrorCode());
  EXPECT_STREQ("用户名或密码错误", api.GetErrorText());
  EXPECT_TRUE(manager_.login.token.empty());
}

// A reply without a token used to be taken as a login, and every request after it failed.
TEST_F(WriterWebAPITest, LoginReplyWithoutATokenIsAFailedLoginThatKeepsTheRecord) {
  struct Row {
    const char* name;
    const char* reply;
    int code;
    const char* text;
  };
  // A missing or unusable token gives the client's fixed text. If the reply brings an errorMsg,
  // that message wins and the code becomes WRITER_E_SERVER_ERROR, although errorCode is 0. The
  // object in the last row cannot be turned into a string.
  const Row rows[] = {
      {"no token", R"({"errorCode":0})", WRITER_E_BAD_REPLY, "服务器应答数据错误"},
      {"empty token with a reason", R"({"errorCode":0,"login_token":"","errorMsg":"账号已停用"})",
       WRITER_E_SERVER_ERROR, "账号已停用"},
      {"token of no text", R"({"errorCode":0,"login_token":{"t":"1"}})", WRITER_E_BAD_REPLY,
       "服务器应答数据错误"},
  };
  LOGIN_INFO kept{"T0", "before", JsonOf(R"({"type":1})")};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row is captured by value because the server keeps the handler beyond this turn of the
    // loop.
    server_.SetHandler("ts_login_ex", [row](const Json::Value&) { return JsonReply(row.reply); });
    // Each row starts from a fresh copy, so a record changed by one row cannot affect the next.
    LOGIN_INFO login = kept;
    CWriterWebAPI api(&manager_);

    EXPECT_EQ(0, api.Login("operator", "pw", login));

    EXPECT_EQ(row.code, api.GetErrorCode());
    EXPECT_STREQ(row.text, api.GetErrorText());
    EXPECT_EQ(kept.token, login.token);
    EXPECT_EQ(kept.userId, login.userId);
    EXPECT_EQ(kept.customer, login.customer);
  }
}

TEST_F(WriterWebAPITest, LoginKeepsACustomerOnlyWhenItIsAnObject) {
  // The reply has no errorCode, which counts as success. The numeric token 7 is stored as the text
  // "7", and the customer is dropped because "vip" is a string.
  server_.SetHandler("ts_login_ex",
                     [](const Json::Value&) { return JsonReply(R"({"login_token":7,"customer":"vip"})"); });
  CWriterWebAPI api(&manager_);

  ASSERT_EQ(1, api.Login("operator", "pw", manager_.login));

  EXPECT_EQ("7", manager_.login.token);
  EXPECT_TRUE(manager_.login.customer.isNull());
}

TEST_F(WriterWebAPITest, LoginOverPlainHttpWarnsTheOperatorWithoutThePassword) {
  LogIn();

  const std::vector<WCOM_EVENT_RECORD> events = manager_.user.Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(WCOM_EVENT_MESSAGE, events[0].kind);
  EXPECT_NE(std::string::npos, events[0].text.find(server_.BaseUrl()));
  // Searching for the front part of the password alone also finds it when the quote or "%s" behind
  // it was altered.
  EXPECT_EQ(std::string::npos, events[0].text.find("s3cret"));
}

TEST_F(WriterWebAPITest, CallsWithoutArgumentsOrLoginSendNothing) {
  CWriterWebAPI api(&manager_);
  Json::Value first;
  Json::Value second;
  LOGIN_INFO login;

  // The last error is cleared before every call, so each check sees the code set by that call and
  // not one left by the call before.
  SetLastError(0);
  EXPECT_EQ(0, api.Login("", "pw", login));
  EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
  SetLastError(0);
  EXPECT_EQ(0, api.Login("operator", nullptr, login));
  EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
  SetLastError(0);
  // Nobody has logged in, so manager_.login holds no token and the list calls stop before sending.
  EXPECT_EQ(0, api.ListFirmwareVersions(first));
  EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
  SetLastError(0);
  EXPECT_EQ(0, api.ListPrograms(first, second));
  EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());

  // Argument errors are reported through the last error only; the client's own error text stays
  // empty.
  EXPECT_STREQ("", api.GetErrorText());
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(WriterWebAPITest, ListsComeBackWithTheCommonFields) {
  Json::Value firmware;
  firmware[0]["ver"] = "固件 (1044)";
  server_.Catalogue().SetFirmwareList(firmware);
  server_.Catalogue().AddBody({"VX2117", {}, 0, {}, 0});
  testkit::PmProgram program;
  program.guid = "G1";
  program.bodyName = "VX2117";
  program.listing["product_label"] = "产品";
  server_.Catalogue().AddProgram(program);
  LogIn();
  // A new client, which can know the token only through manager_.login.
  CWriterWebAPI api(&manager_);
  Json::Value items;
  Json::Value bodies;
  Json::Value programs;

  ASSERT_EQ(1, api.ListFirmwareVersions(items));
  ASSERT_EQ(1, api.ListPrograms(bodies, programs));

  EXPECT_EQ(firmware, items);
  EXPECT_EQ("VX2117", bodies[0]["label"].asString());
  EXPECT_EQ("产品", programs[0]["product_label"].asString());
  EXPECT_EQ("G1", programs[0]["guid"].asString());
  // Call 0 is the login made by LogIn, so the firmware list is call 1.
  const Json::Value call = Calls().at(1);
  EXPECT_EQ("ts_list_firm_ver", call["method"].asString());
  EXPECT_EQ(manager_.login.token, call["login_token"].asString());
  // Only the type is checked: a member may be empty, but it must be there as a string.
  for (const char* member : {"writer_id", "tool_ver", "firm_ver", "com_prot", "data_catalog"}) {
    EXPECT_TRUE(call[member].isString()) << member;
  }
}

TEST_F(WriterWebAPITest, ReportTravelsUnchangedThroughTheEnvelope) {
  Json::Value records;
  records[0]["facid"] = "站点 'A' \"1\"";
  records[0]["data"][0]["chipnum"] = 1;
  // A null entry must arrive as null and keep its place in the array.
  records[1] = Json::Value();
  CWriterWebAPI api(&manager_);

  ASSERT_EQ(1, api.WriterReport(records));

  const Json::Value call = Calls().at(0);
  EXPECT_EQ("ts_writer_report", call["method"].asString());
  EXPECT_EQ(1, call["type"].asInt());
  // Unlike the lists, a report is sent without a login and then has no token member.
  EXPECT_FALSE(call.isMember("login_token"));
  EXPECT_EQ(records, call["content"]);
}

TEST_F(WriterWebAPITest, ReplyChecks) {
  struct Row {
    const char* name;
    const char* reply;
    PmFault fault;
    int result;
    int code;
    const char* text;
  };
  // Because kStall stands for "no fault" in this table, a row cannot use it to test a stalled
  // server.
  constexpr PmFault kNone = PmFault::kStall;  // rows with this value inject nothing
  // Rows with a fault get a good reply that the server then spoils. A 404 returns 0 yet leaves
  // code 0 and an empty text, so callers must judge by the return value. The "%s %n" row checks
  // that a server message is never used as a format string.
  const Row rows[] = {
      {"only errorCode 0", R"({"errorCode":0})", kNone, 1, 0, ""},
      {"no errorCode", R"({"x":1})", kNone, 1, 0, ""},
      {"code without message", R"({"errorCode":3})", kNone, 0, WRITER_E_SERVER_ERROR, "错误代码: 3"},
      {"code as text", R"({"errorCode":"7","errorMsg":""})", kNone, 0, WRITER_E_SERVER_ERROR, "错误代码: 7"},
      {"message kept as data", R"({"errorCode":3,"errorMsg":"100% %s %n"})", kNone, 0, WRITER_E_SERVER_ERROR,
       "100% %s %n"},
      {"byte-order mark", R"({"errorCode":0})", PmFault::kBom, 1, 0, ""},
      {"not JSON", R"({"errorCode":0})", PmFault::kBadJson, 0, WRITER_E_BAD_REPLY, "服务器应答数据错误"},
      {"empty reply", R"({"errorCode":0})", PmFault::kEmptyBody, 0, WRITER_E_BAD_REPLY, "服务器无应答"},
      {"status 404", R"({"errorCode":0})", PmFault::kNotFound, 0, 0, ""},
      {"JSON but not an object", "[1]", kNone, 0, WRITER_E_BAD_REPLY, "服务器应答数据错误"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = row.reply;
    server_.SetHandler("ts_writer_report", [text](const Json::Value&) { return JsonReply(text.c_str()); });
    // The last row injects nothing but follows the 404 row, so it relies on a fault lasting for
    // one request only.
    if (row.fault != kNone) server_.InjectFault(row.fault);
    CWriterWebAPI api(&manager_);

    EXPECT_EQ(row.result, api.WriterReport(Json::Value(Json::arrayValue)));

    EXPECT_EQ(row.code, api.GetErrorCode());
    EXPECT_STREQ(row.text, api.GetErrorText());
  }
}

// The JSON reader throws past its depth limit; the reply is bad data, not an exception in a
// queued command.
TEST_F(WriterWebAPITest, ReplyNestedBeyondTheReadersDepthIsABadReply) {
  PmReply deep;
  // Each turn wraps the value in one more array, giving 2000 levels against jsoncpp's default
  // limit of 1000. Moving keeps a turn from copying all the levels built so far.
  for (int i = 0; i < 2000; ++i) {
    Json::Value outer(Json::arrayValue);
    outer.append(std::move(deep.json));
    deep.json = std::move(outer);
  }
  server_.SetHandler("ts_writer_report", [&deep](const Json::Value&) { return deep; });
  CWriterWebAPI api(&manager_);

  EXPECT_EQ(0, api.WriterReport(Json::Value(Json::arrayValue)));

  EXPECT_EQ(WRITER_E_BAD_REPLY, api.GetErrorCode());
}

TEST_F(WriterWebAPITest, UnreachableServerGivesTheTransportError) {
  // Port 1 on the local machine is expected to have no listener, so the connection itself fails.
  UseHomeUrl("http://127.0.0.1:1/");
  CWriterWebAPI api(&manager_);

  EXPECT_EQ(0, api.WriterReport(Json::Value(Json::arrayValue)));

  // The exact code and wording depend on the platform, so the test only asks that both are set.
  EXPECT_NE(0, api.GetErrorCode());
  EXPECT_STRNE("", api.GetErrorText());
}

TEST_F(WriterWebAPITest, TransportSetCarriesTheRequestsInPlaceOfHttp) {
  // Both are declared before the client because the transport it holds refers to them.
  std::vector<std::string> urls;
  std::string body;
  CWriterWebAPI api(&manager_);
  api.SetTransport(
      [&](const std::string& url, std::span<const uint8_t> sent, std::vector<uint8_t>& reply, HTTP_ERROR&) {
        urls.push_back(url);
        body.assign(sent.begin(), sent.end());
        // The reply starts with a UTF-8 byte-order mark, which must be skipped for a replaced
        // transport too.
        const std::string text = "\xEF\xBB\xBF{\"errorCode\":0,\"login_token\":\"T1\"}";
        reply.insert(reply.end(), text.begin(), text.end());
        return HTTP_RESULT_OK;
      });
  LOGIN_INFO login;
  ASSERT_EQ(1, api.Login("operator", "pw", login)) << api.GetErrorText();
  EXPECT_EQ("T1", login.token);
  ASSERT_EQ(1u, urls.size());
  EXPECT_TRUE(urls[0].ends_with("controls/api_pm.php"));
  EXPECT_TRUE(body.starts_with("{\"data\":\"VLXPM1"));
  // The fixture server saw no call, so the transport replaced HTTP and did not run beside it.
  EXPECT_TRUE(Calls().empty());

  // Replaces the first transport on the same client. With a failed result, the code 7 and the text
  // come back to the caller unchanged.
  api.SetTransport(
      [](const std::string&, std::span<const uint8_t>, std::vector<uint8_t>&, HTTP_ERROR& error) {
        error = {7, "refused"};
        return HTTP_RESULT_FAILED;
      });
  EXPECT_EQ(0, api.WriterReport(Json::Value(Json::arrayValue)));
  EXPECT_EQ(7, api.GetErrorCode());
  EXPECT_STREQ("refused", api.GetErrorText());
}

class UploadLogFileTest : public ServerFixture {
 protected:
  // TMPDIR must be set in the environment. The temporary stream closes at the end of its
  // statement, so the file is complete when the path is returned.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = std::string(std::getenv("TMPDIR")) + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(UploadLogFileTest, BodyIsTheHeaderFieldAndTheWholeFile) {
  struct Row {
    const char* name;
    const char* header;
    std::string field;
  };
  const std::string guid32 = "0123456789abcdef0123456789ABCDEF";
  // The header field is always 32 bytes: "G1" is followed by 30 zero bytes, and a null header
  // gives 32 of them, so the file starts at the same offset in every body.
  const Row rows[] = {
      {"32 characters fill the field", guid32.c_str(), guid32},
      {"longer is cut", "0123456789abcdef0123456789ABCDEF-tail", guid32},
      {"shorter is zero-padded", "G1", std::string("G1") + std::string(30, '\0')},
      {"no header", nullptr, std::string(32, '\0')},
  };
  // The length is given because the text contains zero bytes. It has 18 characters, and the 19th
  // byte is the literal's closing zero, so the file has 5019 bytes.
  const std::string file = std::string("line one\n\0\0binary\xff", 19) + std::string(5000, 'x');
  const std::string path = WriteFile("write.log", file);
  size_t count = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CWriterWebAPI api(&manager_);

    ASSERT_EQ(1, api.UploadLogFile(row.header, path.c_str()));

    const std::vector<testkit::PmRequest> requests = server_.Requests();
    // The server's list grows over the rows, so this also shows that each upload is a single
    // request.
    ASSERT_EQ(++count, requests.size());
    EXPECT_EQ("/controls/uploadlog.php", requests.back().path);
    EXPECT_EQ(row.field + file, requests.back().body);
  }
}

TEST_F(UploadLogFileTest, FileProblemsSendNothing) {
  const std::string empty = WriteFile("empty.log", "");
  CWriterWebAPI api(&manager_);

  // An empty file counts as done without a request, while a missing one is an error.
  EXPECT_EQ(1, api.UploadLogFile("G1", empty.c_str()));
  EXPECT_EQ(0, api.UploadLogFile("G1", (empty + ".missing").c_str()));
  EXPECT_EQ(2, api.GetErrorCode());
  EXPECT_STREQ("File dont exist!", api.GetErrorText());
  SetLastError(0);
  EXPECT_EQ(0, api.UploadLogFile("G1", nullptr));
  EXPECT_EQ(static_cast<DWORD>(E_INVALIDARG), GetLastError());
  // The null path is reported through the last error and leaves the text of the previous failure
  // in place.
  EXPECT_STREQ("File dont exist!", api.GetErrorText());

  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(UploadLogFileTest, RefusedUploadFails) {
  const std::string path = WriteFile("write.log", "log");
  // The file exists and has content, so the failure can only come from the server's answer.
  server_.InjectFault(PmFault::kNotFound);
  CWriterWebAPI api(&manager_);

  EXPECT_EQ(0, api.UploadLogFile("G1", path.c_str()));
}

}  // namespace
}  // namespace velmora
