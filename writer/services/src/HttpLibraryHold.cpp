#include "writer/HttpLibraryHold.h"

#include <curl/curl.h>

namespace velmora {

// Reference counted: the requests' own start and end only count up and down meanwhile. A
// failed start is retried by the first request, which then reports the failure.
CHttpLibraryHold::CHttpLibraryHold() { curl_global_init(CURL_GLOBAL_DEFAULT); }

CHttpLibraryHold::~CHttpLibraryHold() { curl_global_cleanup(); }

}  // namespace velmora
