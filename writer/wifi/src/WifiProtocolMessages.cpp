// The JSON messages of the wireless-module writer and the data phases between a request and
// its end.
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "wifi/WifiProtocol.h"

namespace velmora::wifi {

namespace {

// One character from this set ends a place in a result list, so two in a row enclose an empty
// place.
constexpr char kResultSeparators[] = ",;:*~/\\|";

Json::Value Request(const char* command) {
  Json::Value request(Json::objectValue);
  request["cmd"] = command;
  return request;
}

// Channel 1 gives "writer", channel 2 "dev1" and channel 5 "dev4". The range is not checked here;
// GetItems and SetItems reach this only after ChannelItems has accepted the channel.
std::string TargetName(int channel) { return channel == 1 ? "writer" : FormatText("dev%d", channel - 1); }

// A text that is one unsigned number and nothing else: decimal digits, or "0x" and hexadecimal
// digits, blanks and tabs around them. False for any other text ("0x", "0junk", "").
template <typename NUMBER>
bool ParseWholeNumber(std::string_view text, NUMBER& value) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  int base = 10;
  // std::from_chars does not accept a "0x" prefix, so it is cut off by hand. A bare "0x" fails the
  // size test, stays decimal and is refused below because parsing stops at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // std::from_chars reports success when it stops at a foreign character, so the end must be
  // compared too: "12a" parses as 12 but leaves the "a". A number too large for the type comes
  // back as an error.
  return error == std::errc() && end == text.data() + text.size();
}

// The numbers of a "reslist" text, modules 1 to 4 in order; a missing or empty place, or one
// that holds anything but a number, is no result.
void ReadModuleResults(const std::string& list, uint32_t (&results)[kModuleCount]) {
  // For "0,,3" the places start at 0, 2, 3 and 5: the first gives 0, the second is empty, the
  // third gives 3, and the fourth lies beyond the end, leaving 0, no result, 3, no result.
  size_t start = 0;
  for (uint32_t& result : results) {
    result = kNoModuleResult;
    if (start > list.size()) continue;
    // The minimum turns npos into the end of the text; otherwise end + 1 would wrap to 0 and the
    // next module would read the list from its beginning again.
    const size_t end = std::min(list.find_first_of(kResultSeparators, start), list.size());
    uint32_t value = 0;
    if (ParseWholeNumber(std::string_view(list).substr(start, end - start), value)) result = value;
    start = end + 1;
  }
}

// An upload reply's "datalen": a whole number, or a text of one. False when it has none.
bool ReadDataLength(const Json::Value& reply, int64_t& total) {
  const Json::Value& value = JsonMember(reply, "datalen");
  if (value.isString()) return ParseWholeNumber(value.asString(), total);
  // The stored type is tested as well because jsoncpp's isInt64 also accepts a real with a whole
  // value, such as 5.0. The isInt64 test that follows refuses unsigned values beyond the signed
  // range.
  const bool integer = value.type() == Json::intValue || value.type() == Json::uintValue;
  if (!integer || !value.isInt64()) return false;
  total = value.asInt64();
  return true;
}

// The items of a ';'-separated text for channel 1 to 5; empty when there are none.
std::vector<std::string> ChannelItems(int channel, const char* text) {
  std::vector<std::string> items;
  // A bad channel or null text gives the same empty list as a text without items, so callers need
  // a single empty() test for all three.
  if (channel < 1 || channel > kModuleCount + 1 || text == nullptr) return items;
  SplitString(text, ';', items);
  return items;
}

}  // namespace

int CWifiProtocol::ShakeHand() {
  if (GetDevice() == nullptr) return InvalidArgument(0);
  ResetError();
  const int sent = SendJson(Request("shakehand"));
  if (sent < 0) return sent;
  Json::Value reply;
  const int answered = ReadJsonReply(reply);
  // The members below change only after an answer of 1, so a failed exchange leaves them as they
  // were.
  if (answered != 1) return answered;
  moduleType_ = static_cast<uint8_t>(JsonToInt64(reply["devtype"]));
  firmwareVersion_ = JsonToString(reply["fwver"]);
  romSize_ = static_cast<uint32_t>(JsonToInt64(reply["romsize"]));
  writerId_ = JsonToString(reply["writerid"]);
  SetChipCount(kModuleCount);
  return 1;
}

// Sends the request, waits for an answer of 1, and only then sends the data as data frames. Null
// data is accepted when the length is 0.
int CWifiProtocol::Download(const Json::Value& request, IWDataSocket* sink, const uint8_t* data, int length,
                            TRANSFER_CONTEXT* context) {
  if (GetDevice() == nullptr || length < 0 || (data == nullptr && length != 0)) return InvalidArgument(0);
  ResetError();
  const int sent = SendJson(request);
  if (sent < 0) return sent;
  Json::Value reply;
  const int answered = ReadJsonReply(reply);
  if (answered != 1) return answered;
  return SendText(data, length, WIFI_FRAME_DATA, true, sink, context);
}

int CWifiProtocol::DownloadToWriter(IWDataSocket* sink, const uint8_t* data, int length,
                                    TRANSFER_CONTEXT* context) {
  Json::Value request = Request("download");
  request["filetype"] = "writer";
  // The announced length is the same one Download sends afterwards. A negative one is refused
  // there before the request goes out.
  request["filelen"] = length;
  request["checksum_type"] = 0;
  request["checksum"] = Json::UInt(0);
  return Download(request, sink, data, length, context);
}

int CWifiProtocol::DownloadToDevice(IWDataSocket* sink, const uint8_t* data, int length,
                                    TRANSFER_CONTEXT* context) {
  Json::Value request = Request("download");
  request["filetype"] = "device";
  request["filelen"] = length;
  request["checksum_type"] = 0;
  request["checksum"] = Json::UInt(0);
  request["summary"] = "";
  return Download(request, sink, data, length, context);
}

// Sends the request, learns the total length from the reply, then hands frames to the sink until
// that many bytes have come. An announced length of 0 returns 1 and a negative one returns 0, both
// without calling the sink.
int CWifiProtocol::Upload(const Json::Value& request, IWDataSocket* sink, TRANSFER_CONTEXT* context) {
  if (GetDevice() == nullptr || sink == nullptr) return InvalidArgument(0);
  ResetError();
  const int sent = SendJson(request);
  if (sent < 0) return sent;
  Json::Value reply;
  const int answered = ReadJsonReply(reply);
  if (answered != 1) return answered;
  int64_t total = 0;
  // A reply that does not say how much follows says nothing of the data.
  if (!ReadDataLength(reply, total)) return Fail(WRITER_E_BAD_DATA);
  if (total == 0) return 1;
  if (total < 0) return 0;
  int64_t received = 0;
  while (received < total) {
    WIFI_FRAME frame;
    const int taken = NextFrame(frame);
    if (taken != 1) return Fail(taken);
    if (frame.type == WIFI_FRAME_MESSAGE) {
      // A message amid the data may only tell of an error.
      Json::Value message;
      if (!ParseJsonText(std::string_view(reinterpret_cast<const char*>(frame.payload),
                                          static_cast<size_t>(frame.length)),
                         message) ||
          !message.isObject()) {
        return Fail(WRITER_E_BAD_DATA);
      }
      // A message with code 0 is passed over: it adds nothing to the received count and gets no
      // "continue".
      const int64_t code = JsonToInt64(message["errcode"]);
      if (code != 0) {
        std::string text = JsonToString(message["errmsg"]);
        if (text.empty()) text = FormatText("烧录器错误码:%d", static_cast<int>(code));
        SetErrorText(WRITER_E_FAILED, text);
        return WRITER_E_FAILED;
      }
      if (Stopped(Timeouts().stopWaitMs)) return Fail(WRITER_E_CANCELLED);
      continue;
    }
    // The current frame is not yet in the count, so it is added here. With a total of 2500 and
    // frames of 1000, 1000 and 500, this is true twice and false for the last, so two "continue"
    // requests are sent.
    const bool more = received + frame.length < total;
    const int going = sink->OnDataReceived(frame.payload, static_cast<uint32_t>(frame.length), context);
    if (going < 0) {
      // The writer stops sending only when told; after the last frame there is nothing to stop.
      if (more) static_cast<void>(SendJson(Request("break")));
      return Fail(WRITER_E_CANCELLED);
    }
    // The count returned leaves out the frame just handed over: a sink that returns 0 on the
    // second frame of 1000 bytes yields 1000.
    if (going == 0) return static_cast<int>(received);
    if (Stopped(Timeouts().stopWaitMs)) return Fail(WRITER_E_CANCELLED);
    if (more) {
      const int asked = SendJson(Request("continue"));
      if (asked < 0) return asked;
    }
    received += frame.length;
  }
  return static_cast<int>(received);
}

int CWifiProtocol::UploadFromWriter(IWDataSocket* sink, TRANSFER_CONTEXT* context) {
  Json::Value request = Request("upload");
  request["target"] = "writer";
  return Upload(request, sink, context);
}

int CWifiProtocol::UploadFromDevice(int module, IWDataSocket* sink, TRANSFER_CONTEXT* context) {
  if (module < 0 || module >= kModuleCount) return InvalidArgument(0);
  Json::Value request = Request("upload");
  // Modules count from 0 here but from 1 in the name, so module 0 is "dev1", the target that
  // GetItems calls channel 2.
  request["target"] = FormatText("dev%d", module + 1);
  return Upload(request, sink, context);
}

int CWifiProtocol::Burn(uint32_t moduleBits, uint32_t (&results)[kModuleCount]) {
  if (GetDevice() == nullptr) return InvalidArgument(0);
  ResetError();
  std::string modules;
  // The highest module comes first: bits 0x5, modules 1 and 3, become "0101". The result list runs
  // the other way, from module 1 up. Bits above the module count are ignored.
  for (int bit = kModuleCount - 1; bit >= 0; --bit) modules += (moduleBits >> bit & 1) != 0 ? '1' : '0';
  Json::Value request = Request("burn");
  request["devlist"] = modules;
  const int sent = SendJson(request);
  if (sent < 0) return sent;
  Json::Value reply;
  const int answered = ReadJsonReply(reply);
  // The list is read before the answer is judged, so per-module results reach the caller even when
  // the burn is reported as failed. Without a "reslist" the array is untouched, so the caller must
  // fill it beforehand. The object test comes first because isMember is not valid on other JSON
  // types such as arrays.
  if (reply.isObject() && reply.isMember("reslist"))
    ReadModuleResults(JsonToString(reply["reslist"]), results);
  return answered;
}

int CWifiProtocol::GetItems(int channel, const char* names, Json::Value& result) {
  const std::vector<std::string> items = ChannelItems(channel, names);
  if (GetDevice() == nullptr || items.empty()) return InvalidArgument(0);
  ResetError();
  Json::Value request = Request("get");
  request["target"] = TargetName(channel);
  // The reference points into the request, so the appended names become part of what is sent.
  Json::Value& list = request["items"] = Json::Value(Json::arrayValue);
  for (const std::string& item : items) list.append(item);
  const int sent = SendJson(request);
  if (sent < 0) return sent;
  Json::Value reply;
  const int answered = ReadJsonReply(reply);
  if (answered != 1) return answered;
  // The caller's value is replaced only on success, and becomes null when the reply has no
  // "result".
  result = reply.isMember("result") ? reply["result"] : Json::Value();
  return 1;
}

int CWifiProtocol::SetItems(int channel, const char* items) {
  const std::vector<std::string> list = ChannelItems(channel, items);
  if (GetDevice() == nullptr || list.empty()) return InvalidArgument(0);
  Json::Value values(Json::objectValue);
  for (const std::string& item : list) {
    // The first colon divides name from value, so later ones stay in the value: "time: 12:30" sets
    // "time" to "12:30".
    const size_t colon = item.find(':');
    const std::string name = item.substr(0, colon);
    // An item without a colon is a name with an empty value. It needs its own case because npos +
    // 1 wraps to 0, which would make the whole item its value.
    const size_t start =
        colon == std::string::npos ? std::string::npos : item.find_first_not_of(" \t", colon + 1);
    // When a name occurs twice, the later item replaces the earlier one.
    values[name] = start == std::string::npos ? std::string() : item.substr(start);
  }
  ResetError();
  Json::Value request = Request("set");
  request["target"] = TargetName(channel);
  request["items"] = values;
  const int sent = SendJson(request);
  if (sent < 0) return sent;
  Json::Value reply;
  return ReadJsonReply(reply);
}

}  // namespace velmora::wifi
