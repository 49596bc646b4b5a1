// A program folder whose "HomeURL" points at a test server on loopback, and a writer manager
// stand-in with its login record and a host that records its events.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/PmServer.h"
#include "velmora/WriterCommander.h"
#include "writer/LoginInfo.h"

namespace velmora {

// The text is empty when the host got no text and for device events.
struct RecordedEvent {
  uint32_t writer;
  int kind;
  std::string text;
  intptr_t value;
};

class RecordingUser : public IWComUser {
 public:
  int OnEvent(uint32_t deviceId, int kind, intptr_t argument, intptr_t value) override {
    // The argument carries a text pointer except in device events, where it must not be read as
    // one. A null pointer is recorded as an empty text.
    const char* text = kind == WCOM_EVENT_DEVICE ? nullptr : reinterpret_cast<const char*>(argument);
    std::lock_guard lock(mutex_);
    // The text is copied, so the record outlives the caller's buffer.
    events_.push_back({deviceId, kind, text != nullptr ? text : "", value});
    return answer;
  }
  int OnCommandResult(uint32_t, const char*, const char*, const char*) override { return 1; }
  int IsAvailable(intptr_t, intptr_t, intptr_t, intptr_t) override { return 1; }
  int RunScript(uint32_t, const char*, int) override { return 0; }
  int GetVariable(uint32_t, const char*, char*, int) override { return 0; }
  int PrintLabel(uint32_t, const char*, int, int, const char*, int) override { return 0; }
  int GetViewItem(uint32_t, const char*, const char*, int, char*, int) override { return 0; }
  int SetViewItem(uint32_t, const char*, const char*, int, const char*) override { return 0; }

  std::vector<RecordedEvent> Events() const {
    // Returns a copy made under the lock, so a test can look at it while further events arrive.
    std::lock_guard lock(mutex_);
    return events_;
  }

  // What OnEvent returns to its caller. The lock does not cover it, so set it before events can
  // come from another thread.
  int answer = 1;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// Never reports a stop and has no device manager to offer. The user and the login record stay
// members of the manager, so the pointers handed out are valid as long as it lives.
class FakeManager : public IWriterManager {
 public:
  int WaitStop(uint32_t) override { return 0; }
  IWComUser* GetUser() override { return &user; }
  IDeviceMangager* GetDeviceManager() override { return nullptr; }
  LOGIN_INFO* GetLoginInfo() override { return &login; }

  RecordingUser user;
  LOGIN_INFO login;
};

class ServerFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    // The quote and the percent sign in the password reveal text that is put into a query or a
    // format without escaping.
    server_.Catalogue().AddAccount({"operator", "s3cret'%s", Json::Value()});
    UseHomeUrl(server_.BaseUrl());
  }

  // Points the program folder's configuration at the address.
  void UseHomeUrl(const std::string& url) {
    // TMPDIR must be set, since a path cannot be built from a null pointer.
    const std::filesystem::path home = std::filesystem::path(std::getenv("TMPDIR")) / "program";
    std::filesystem::create_directories(home / "config");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // variable points at its folder. A second call replaces the former address.
    std::ofstream(home / "config" / "config.txt") << "[Global]\nHomeURL=" << url << "\n";
    setenv("TAVISTO_HOME", home.c_str(), 1);
  }

  // The calls the server decoded, in order.
  std::vector<Json::Value> Calls() const {
    std::vector<Json::Value> calls;
    for (const testkit::PmRequest& request : server_.Requests()) calls.push_back(request.call);
    return calls;
  }

  testkit::CPmServer server_;
  FakeManager manager_;
};

}  // namespace velmora
