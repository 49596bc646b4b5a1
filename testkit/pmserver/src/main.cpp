// Runs the test server for demos until interrupted:
//   pmserver [--port N] [--catalogue FILE.json] [--files FOLDER]
// The catalogue holds accounts, firmware, bodies and programs; "@BASE_URL@" in a firmware
// entry's file list becomes the server's base URL. The files folder is served below the base
// URL (update lists and packages).
#include <json/value.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "PmEnvelope.h"
#include "testkit/PmServer.h"

using namespace velmora;

namespace {

struct Options {
  uint16_t port = 0;
  std::string catalogue;
  std::string files;
};

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--port") {
      options->port = static_cast<uint16_t>(std::strtoul(argv[i + 1], nullptr, 10));
    } else if (name == "--catalogue") {
      options->catalogue = argv[i + 1];
    } else if (name == "--files") {
      options->files = argv[i + 1];
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

bool LoadCatalogue(const std::string& path, testkit::CPmServer& server, Json::Value& catalogue) {
  std::string text;
  std::string error = "not JSON";
  if (!ReadText(path, &text)) {
    error = "unreadable";
  } else if (testkit::ParseJson(text, &catalogue) &&
             server.Catalogue().Load(catalogue, std::filesystem::path(path).parent_path().string(), &error)) {
    return true;
  }
  std::fprintf(stderr, "pmserver: %s: %s\n", path.c_str(), error.c_str());
  return false;
}

// Firmware file lists name whole URLs; a catalogue writes the server's own as @BASE_URL@, which
// is known only once the server listens.
void SetFirmwareBase(const Json::Value& catalogue, testkit::CPmServer& server) {
  static constexpr char kBaseUrl[] = "@BASE_URL@";
  if (!catalogue.isMember("firmware")) return;
  Json::Value items = catalogue["firmware"];
  for (Json::Value& item : items) {
    if (!item.isObject() || !item["filelist"].isString()) continue;
    std::string list = item["filelist"].asString();
    for (size_t at = list.find(kBaseUrl); at != std::string::npos; at = list.find(kBaseUrl, at))
      list.replace(at, sizeof kBaseUrl - 1, server.BaseUrl());
    item["filelist"] = list;
  }
  server.Catalogue().SetFirmwareList(items);
}

void AddFiles(const std::string& folder, testkit::CPmServer& server) {
  namespace fs = std::filesystem;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string bytes;
    if (entry.is_regular_file() && ReadText(entry.path().string(), &bytes)) {
      server.AddFile(fs::relative(entry.path(), folder).generic_string(), bytes);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: pmserver [--port N] [--catalogue FILE.json] [--files FOLDER]\n");
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  testkit::CPmServer server;
  Json::Value catalogue;
  if (!options.catalogue.empty() && !LoadCatalogue(options.catalogue, server, catalogue)) return 1;
  if (!options.files.empty()) AddFiles(options.files, server);
  if (!server.Start(options.port)) {
    std::fprintf(stderr, "pmserver: cannot listen on port %u\n", options.port);
    return 1;
  }
  SetFirmwareBase(catalogue, server);
  std::printf("pmserver: listening on %s\n", server.BaseUrl().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}
