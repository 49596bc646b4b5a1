/*
 * Turns XML-like text into a tree of CXmlElementData, reading it by recursive descent one
 * character at a time. ParseBytes and ParseText set the text, the read index and m_endResult;
 * ParseDocument then resets the end and push-back state and hands out the first top-level element.
 * Characters all come through GetChar, which first returns the one that UngetChar may hold. A
 * failing step stores its reason with SetLastResult and returns false, and this travels up until
 * the caller gets nullptr.
 */
#include "qzx/XmlTagParser.h"

#include <new>
#include <string>
#include <vector>

#include "XmlChars.h"
#include "qzx/CharEncoder.h"
#include "qzx/qzxfilearchive.h"
#include "qzx/qzxresult.h"
#include "qzx/qzxxmlwriter.h"

namespace velmora {

namespace {

bool SyntaxError() {
  SetLastResult(QZ_E_XMLSYNTAX);
  return false;
}

void CutTrailingBlanks(std::string& text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
}

}  // namespace

std::unique_ptr<CXmlElementData> CXmlTagParser::ParseBytes(std::span<const uint8_t> bytes) {
  std::string text;
  // A failure other than out of memory does not stop here: the text decoded so far is parsed, and
  // GetChar reports m_endResult when the parser reaches the end of it. A syntax error before that
  // point is reported instead.
  m_endResult = DecodeFileText(bytes, text);
  if (m_endResult == E_OUTOFMEMORY) {
    SetLastResult(E_OUTOFMEMORY);
    return nullptr;
  }
  m_text = text;
  m_index = 0;
  std::unique_ptr<CXmlElementData> root = ParseDocument();
  // The decoded text is a local, so the parser lets go of it before returning.
  m_text = {};
  return root;
}

std::unique_ptr<CXmlElementData> CXmlTagParser::ParseFile(const char* path) {
  if (path == nullptr || *path == '\0') {
    SetLastResult(E_INVALIDARG);
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  const HRESULT hr = ReadFileArchiveBytes(path, bytes);
  if (FAILED(hr)) {
    SetLastResult(hr);
    return nullptr;
  }
  return ParseBytes(bytes);
}

std::unique_ptr<CXmlElementData> CXmlTagParser::ParseText(const char* text) {
  if (text == nullptr || *text == '\0') {
    SetLastResult(E_INVALIDARG);
    return nullptr;
  }
  m_text = text;
  m_index = 0;
  m_endResult = S_OK;
  return ParseDocument();
}

std::unique_ptr<CXmlElementData> CXmlTagParser::ParseDocument() {
  m_atEnd = false;
  m_hasPushback = false;
  try {
    // A nameless element stands for the document. Top-level values, and elements after the first,
    // are parsed and then dropped with it.
    CXmlElementData document;
    if (!ParseElement(document, 0, true)) return nullptr;
    for (std::unique_ptr<CXmlElementData>& child : document.children) {
      // An element that held text up to its end tag has become a value item by now, so it does not
      // count as a root.
      if (child->kind == kXmlElement) return std::move(child);
    }
    SyntaxError();
  } catch (const std::bad_alloc&) {
    SetLastResult(E_OUTOFMEMORY);
  }
  return nullptr;
}

// Returns 1 with a character, 0 at the plain end of the text and -1 when decoding had failed
// there. Both ends repeat on later calls.
int CXmlTagParser::GetChar(char* c) {
  if (m_hasPushback) {
    m_hasPushback = false;
    *c = m_pushback;
    return 1;
  }
  if (m_atEnd) return 0;
  if (m_index < m_text.size()) {
    *c = m_text[m_index++];
    return 1;
  }
  if (FAILED(m_endResult)) {
    SetLastResult(m_endResult);
    return -1;
  }
  m_atEnd = true;
  return 0;
}

// There is one slot, so a second character must not be pushed back before the first is read again.
void CXmlTagParser::UngetChar(char c) {
  m_pushback = c;
  m_hasPushback = true;
}

// For places where the text may not end: the end becomes a syntax error, while -1 keeps the result
// GetChar has stored.
bool CXmlTagParser::NeedChar(char* c) {
  const int got = GetChar(c);
  if (got == 0) return SyntaxError();
  return got > 0;
}

bool CXmlTagParser::NeedNonBlank(char* c) {
  do {
    if (!NeedChar(c)) return false;
  } while (IsXmlBlank(*c));
  return true;
}

// Adds records to element until its end tag, or until the end of the text for the document, which
// accepts no end tag. Nested elements come back here through ParseMarkup.
bool CXmlTagParser::ParseElement(CXmlElementData& element, int32_t depth, bool isDocument) {
  // Text waiting for the end tag: with it the element becomes a value item.
  std::string pending;
  for (;;) {
    char c = '\0';
    const int got = GetChar(&c);
    if (got < 0) return false;
    if (got == 0) return isDocument || SyntaxError();
    if (IsXmlBlank(c)) continue;
    if (c == '<') {
      char next = '\0';
      if (!NeedChar(&next)) return false;
      if (next != '/') {
        // Text in front of a child or comment is dropped; what counts is the text directly before
        // the end tag.
        pending.clear();
        if (!ParseMarkup(element, next, depth)) return false;
        continue;
      }
      if (isDocument) return SyntaxError();
      std::string name;
      if (!ReadTagName(name)) return false;
      if (name != element.name) return SyntaxError();
      // An element named a around the text hello leaves here as a value named a that holds hello.
      if (!pending.empty()) {
        element.value = std::move(pending);
        element.kind = kXmlValue;
      }
      return true;
    }
    if (!IsXmlPrintable(c)) return SyntaxError();
    UngetChar(c);
    pending.clear();
    std::string run;
    char end = '\0';
    if (!ReadValueName(run, &end)) return false;
    if (end == '<') {
      pending = std::move(run);
      // ReadValueName has consumed the '<', and the loop needs it to recognise the tag.
      UngetChar('<');
      continue;
    }
    auto item = std::make_unique<CXmlElementData>(std::move(run), kXmlValue);
    if (!ReadQuotedValue(item->value)) return false;
    element.children.push_back(std::move(item));
  }
}

bool CXmlTagParser::ParseMarkup(CXmlElementData& element, char first, int32_t depth) {
  if (first == '!') {
    char a = '\0';
    char b = '\0';
    if (!NeedChar(&a) || !NeedChar(&b)) return false;
    // Both characters are already consumed, so SkipDeclaration would miss a '>' among them and run
    // on to a later one.
    if (a == '>' || b == '>') return SyntaxError();
    return a == '-' && b == '-' ? ReadComment() : SkipDeclaration();
  }
  if (first == '?') return ReadProcessingInstruction();
  // The root is parsed with depth 0, so kMaxXmlDepth nested elements are accepted and one more
  // fails.
  if (depth >= kMaxXmlDepth) return SyntaxError();
  UngetChar(first);
  auto child = std::make_unique<CXmlElementData>(std::string(), kXmlElement);
  if (!ReadTagName(child->name)) return false;
  // The reference outlives the move below, since the pointer changes hands and the element stays
  // where it is.
  CXmlElementData& added = *child;
  element.children.push_back(std::move(child));
  return ParseElement(added, depth + 1, false);
}

// There are no attributes (a space belongs to the name) and no empty-element form.
bool CXmlTagParser::ReadTagName(std::string& name) {
  name.clear();
  char c = '\0';
  if (!NeedChar(&c)) return false;
  if (IsXmlBlank(c)) return SyntaxError();
  while (c != '>') {
    if (!IsXmlNameChar(c)) return SyntaxError();
    name += c;
    if (!NeedChar(&c)) return false;
  }
  // Lets an end tag match a start tag that differs only in blanks before the '>'.
  CutTrailingBlanks(name);
  return !name.empty() || SyntaxError();
}

// Reads up to '=' (a value name, its trailing blanks cut) or '<' (plain text, trailing blanks
// kept). Each tab or line end inside becomes a space.
bool CXmlTagParser::ReadValueName(std::string& run, char* end) {
  run.clear();
  char c = '\0';
  if (!NeedNonBlank(&c)) return false;
  for (;;) {
    if (c == '=') {
      CutTrailingBlanks(run);
      *end = c;
      return !run.empty() || SyntaxError();
    }
    if (c == '<') {
      *end = c;
      return true;
    }
    if (IsXmlBlank(c)) {
      c = ' ';
    } else if (!IsXmlPrintable(c)) {
      return SyntaxError();
    }
    run += c;
    if (!NeedChar(&c)) return false;
  }
}

// One or more quoted strings; a back-slash at the end of a line joins the next one.
bool CXmlTagParser::ReadQuotedValue(std::string& value) {
  value.clear();
  for (;;) {
    char c = '\0';
    if (!NeedNonBlank(&c)) return false;
    if (c != '"' && c != '\'') return SyntaxError();
    if (!ReadQuotedString(c, value)) return false;
    int got = 0;
    do {
      got = GetChar(&c);
    } while (got > 0 && (c == ',' || c == ';' || c == ' ' || c == '\t'));
    // The end of the text is accepted after a value; inside an element, ParseElement meets the
    // same end again and reports it.
    if (got <= 0) return got == 0;
    if (c != '\\') {
      UngetChar(c);
      return true;
    }
    do {
      if (!NeedChar(&c)) return false;
    } while (c == ' ' || c == '\t');
    // The next string must start on a later line: "ab", a back-slash, a line end and "cd" give
    // abcd.
    if (c != '\r' && c != '\n') return SyntaxError();
  }
}

bool CXmlTagParser::ReadQuotedString(char quote, std::string& value) {
  for (;;) {
    char c = '\0';
    if (!NeedChar(&c)) return false;
    if (c == quote) return true;
    if (c == '\\') {
      char letter = '\0';
      if (!NeedChar(&letter)) return false;
      char decoded = '\0';
      // A back-slash and t become a tab, while a back-slash and d are no escape and stay two
      // characters.
      if (DecodeEscapeChar(letter, &decoded) != 0) {
        value += decoded;
        continue;
      }
      // Not an escape: the back-slash stays and the letter is read as it is.
      value += c;
      UngetChar(letter);
      continue;
    }
    if (!IsXmlPrintable(c)) return SyntaxError();
    value += c;
  }
}

// The text is dropped; only its form is checked.
bool CXmlTagParser::ReadComment() {
  int dashes = 0;
  for (;;) {
    char c = '\0';
    if (!NeedChar(&c)) return false;
    if (c == '-') {
      // The third dash in a row fails at once; two dashes followed by other text only start the
      // count again.
      if (++dashes == 3) return SyntaxError();
      continue;
    }
    if (c == '>' && dashes == 2) return true;
    dashes = 0;
  }
}

bool CXmlTagParser::ReadProcessingInstruction() {
  char c = '\0';
  if (!NeedChar(&c)) return false;
  if (IsXmlBlank(c)) return SyntaxError();
  while (!IsXmlBlank(c)) {
    if (!IsXmlNameChar(c)) return SyntaxError();
    if (!NeedChar(&c)) return false;
  }
  for (;;) {
    if (!NeedChar(&c)) return false;
    if (c != '?') continue;
    if (!NeedChar(&c)) return false;
    if (c == '>') return true;
    // The character may itself be the '?' that belongs to the closing pair, as when two question
    // marks come before the '>'.
    UngetChar(c);
  }
}

bool CXmlTagParser::SkipDeclaration() {
  char c = '\0';
  do {
    // The first '>' ends the declaration, even one inside quotes or brackets.
    if (!NeedChar(&c)) return false;
  } while (c != '>');
  return true;
}

}  // namespace velmora
