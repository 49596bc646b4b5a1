// Owners of libcurl's handles.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace velmora {

// A unique_ptr skips its deleter when it holds null, so the owner of a failed curl_easy_init can
// be destroyed without a check.
struct CurlEasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
// Freeing the head frees every node, so an owner holds just the head.
struct CurlHeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlHeaderListDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

}  // namespace velmora
