/*
 * Turns a record tree into lines of the XML form that the parser reads, for a stream, a string or
 * a file. Before a tree is written, IsReadable walks it, so an unsuitable record is refused before
 * the first line; EmitRecord then walks it again and passes finished lines to an emit callback.
 * SaveXmlToFile builds the document in a temporary file, and only a complete one goes on to the
 * target path. The escape tables also serve the parser, through DecodeEscapeChar.
 */
#include <unistd.h>

#include <new>
#include <string_view>

#include "XmlChars.h"
#include "platform/files.h"
#include "qzx/CharEncoder.h"
#include "qzx/qzxpath.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxresult.h"
#include "qzx/qzxxmlwriter.h"

namespace velmora {

namespace {

// Characters written as a back-slash and a letter, with their letters. Decoding knows one
// more: the apostrophe, which is written as it is (values are always in double quotes).
constexpr std::string_view kEscaped("\0\a\b\t\n\v\f\r\"?\\", 11);
// Must stay in step with kEscaped: index 4 is a line feed there and 'n' here. The lengths are
// given because kEscaped starts with a null character, which would otherwise end it at once.
constexpr std::string_view kEscapeLetters("0abtnvfr\"?\\", 11);

// The name must not be empty; IsReadable has ruled that out before the name checks run.
bool HasOuterBlank(std::string_view name) { return name.front() == ' ' || name.back() == ' '; }

bool IsTagName(std::string_view name) {
  for (const char c : name) {
    if (!IsXmlNameChar(c)) return false;
  }
  // The parser refuses a leading blank and cuts trailing ones, so such a name would not come back
  // the same.
  return !HasOuterBlank(name);
}

bool IsValueName(std::string_view name) {
  for (const char c : name) {
    // When read back, '=' would end the name early and '<' would turn it into plain text.
    if (!IsXmlPrintable(c) || c == '=' || c == '<') return false;
  }
  return !HasOuterBlank(name);
}

bool IsWritableValue(std::string_view value) {
  for (const char c : value) {
    // A character that is not printable passes only if EscapeXmlValue has a letter for it.
    if (!IsXmlPrintable(c) && kEscaped.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool IsInstruction(const CXmlElementData& record) {
  // A space would end the name early and the closing pair would end the instruction. A null would
  // cut the line, because WriteXmlElement passes lines on as C strings.
  return IsTagName(record.name) && record.name.find(' ') == std::string::npos &&
         record.value.find('\0') == std::string::npos && record.value.find("?>") == std::string::npos;
}

bool IsComment(const CXmlElementData& record) {
  const std::string& text = record.value;
  // Follows ReadComment, which fails on three dashes in a row and stops at two followed by '>'.
  return text.find('\0') == std::string::npos && text.find("---") == std::string::npos &&
         text.find("-->") == std::string::npos;
}

// Whether the parser would read the record back as it is; level counts nested elements.
bool IsReadable(const CXmlElementData* record, int32_t level) {
  // Holds for comments and other kinds as well: one record without a name makes the whole tree
  // unwritable.
  if (record == nullptr || record->name.empty()) return false;
  switch (record->kind) {
    case kXmlElement:
      // The root is level 1 here and depth 0 in the parser, so both accept the same nesting. The
      // limit also bounds the recursion of EmitRecord.
      if (level > kMaxXmlDepth || !IsTagName(record->name)) return false;
      for (const std::unique_ptr<CXmlElementData>& child : record->children) {
        if (!IsReadable(child.get(), level + 1)) return false;
      }
      return true;
    case kXmlValue:
      return IsValueName(record->name) && IsWritableValue(record->value);
    case kXmlInstruction:
      return IsInstruction(*record);
    case kXmlComment:
      return IsComment(*record);
    default:
      // Other kinds pass, and EmitRecord writes nothing for them.
      return true;
  }
}

// Emits the record's lines one at a time through emit (HRESULT(const std::string&)); the
// first failing line stops the output.
template <class Emit>
HRESULT EmitRecord(const CXmlElementData& record, int32_t depth, Emit& emit) {
  const std::string indent(static_cast<size_t>(depth), '\t');
  switch (record.kind) {
    case kXmlElement: {
      HRESULT hr = emit(indent + "<" + record.name + ">\r\n");
      for (size_t i = 0; SUCCEEDED(hr) && i < record.children.size(); ++i) {
        hr = EmitRecord(*record.children[i], depth + 1, emit);
      }
      return FAILED(hr) ? hr : emit(indent + "</" + record.name + ">\r\n");
    }
    case kXmlValue: {
      // EscapeXmlValue works in place, so it gets a copy and the record stays as it was.
      std::string value = record.value;
      EscapeXmlValue(value);
      return emit(indent + record.name + "=\"" + value + "\"\r\n");
    }
    case kXmlInstruction:
      return emit(indent + "<?" + record.name + " " + record.value + " ?>\r\n");
    case kXmlComment:
      return emit(indent + "<!-- " + record.value + " -->\r\n");
    default:
      return S_OK;
  }
}

template <class Emit>
HRESULT EmitChecked(const CXmlElementData* record, int32_t depth, Emit& emit) {
  // With the whole tree checked first, EmitRecord can dereference the children without testing for
  // null.
  if (!IsReadable(record, 1)) return InvalidArgument(E_INVALIDARG);
  try {
    return EmitRecord(*record, depth < 0 ? 0 : depth, emit);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

const char* EncodingName(int32_t encoding) {
  switch (encoding) {
    case kEncodingUtf16:
      return "UTF-16";
    case kEncodingUtf16Big:
      return "UnicodeBig";
    case kEncodingUtf7:
      return "UTF-7";
    case kEncodingUtf8:
      return "UTF-8";
    // Each value without a case above is declared under this name.
    default:
      return "ISO-8859-2";
  }
}

// A root of kind kXmlValue is refused, just as ParseDocument does not accept one.
bool IsDocumentRoot(const CXmlElementData* root) {
  return root != nullptr && !root->name.empty() && root->kind == kXmlElement;
}

// The document in the encoding, written into a new file.
HRESULT WriteDocumentFile(const CXmlElementData* root, const std::string& path, int32_t encoding) {
  CRefPtr<IQZFileArchive> archive;
  HRESULT hr = CreateFileArchiveWriter(path.c_str(), encoding, archive.Put());
  if (FAILED(hr)) return hr;
  CRefPtr<IStreamOut> stream;
  hr = archive->GetStreamOut(stream.Put());
  if (SUCCEEDED(hr)) hr = WriteXmlDocument(root, stream.Get(), encoding, 1);
  // Flushed here, so a write that fails only at the end is not lost in the closing.
  if (SUCCEEDED(hr)) hr = archive->Flush();
  return hr;
}

}  // namespace

HRESULT WriteXmlElement(const CXmlElementData* record, IStreamOut* stream, int32_t depth) {
  if (stream == nullptr) return InvalidArgument(E_INVALIDARG);
  auto emit = [stream](const std::string& line) { return stream->Write(line.c_str()); };
  return EmitChecked(record, depth, emit);
}

// Appends to text without clearing it. If memory runs out midway, the lines already added stay
// there.
HRESULT FormatXmlElement(const CXmlElementData* record, std::string& text, int32_t depth) {
  auto emit = [&text](const std::string& line) {
    text += line;
    return S_OK;
  };
  return EmitChecked(record, depth, emit);
}

void FormatXmlDeclaration(std::string& text, int32_t encoding) {
  text += std::string("<?xml version=\"1.0\" encoding=\"") + EncodingName(encoding) + "\"?>\r\n";
}

HRESULT WriteXmlDeclaration(IStreamOut* stream, int32_t encoding) {
  if (stream == nullptr) return InvalidArgument(E_INVALIDARG);
  std::string line;
  FormatXmlDeclaration(line, encoding);
  return stream->Write(line.c_str());
}

HRESULT WriteXmlDocument(const CXmlElementData* root, IStreamOut* stream, int32_t encoding,
                         int32_t withDeclaration) {
  // WriteXmlElement checks again, but without this test a bad tree would leave a lone declaration
  // in the stream.
  if (!IsDocumentRoot(root) || stream == nullptr || !IsReadable(root, 1))
    return InvalidArgument(E_INVALIDARG);
  if (withDeclaration != 0) {
    const HRESULT hr = WriteXmlDeclaration(stream, encoding);
    if (FAILED(hr)) return hr;
  }
  return WriteXmlElement(root, stream, 0);
}

HRESULT SaveXmlToFile(const CXmlElementData* root, const char* path, int32_t encoding) {
  if (!IsDocumentRoot(root) || path == nullptr || *path == '\0' || !IsReadable(root, 1))
    return InvalidArgument(E_INVALIDARG);
  // Declared outside the try so that the handler can still delete the file.
  std::string temp;
  try {
    MakeTempFileName(temp);
    // MakeTempFileName leaves the name empty when there is no temporary folder.
    if (temp.empty()) return QZ_E_OPENFAILED;
    HRESULT hr = WriteDocumentFile(root, temp, encoding);
    std::string contents;
    // The target is replaced through a file beside it, flushed to disk and renamed over it.
    if (SUCCEEDED(hr) && (!ReadWholeFile(temp, &contents) || !ReplaceFileContents(path, contents))) {
      hr = QZ_E_WRITEFAULT;
    }
    // The temporary file is removed after success and failure alike; hr keeps the first error.
    unlink(temp.c_str());
    return hr;
  } catch (const std::bad_alloc&) {
    if (!temp.empty()) unlink(temp.c_str());
    return E_OUTOFMEMORY;
  }
}

void EscapeXmlValue(std::string& value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    // The search covers the null character too. A line feed, found at index 4, is written as a
    // back-slash and n.
    const size_t at = kEscaped.find(c);
    if (at == std::string_view::npos) {
      escaped += c;
    } else {
      escaped += '\\';
      escaped += kEscapeLetters[at];
    }
  }
  value = std::move(escaped);
}

int DecodeEscapeChar(char letter, char* character) {
  // The letter n is at index 4 and gives kEscaped[4], a line feed. With a null character pointer,
  // the call only tells whether the letter is an escape.
  const size_t at = kEscapeLetters.find(letter);
  if (letter != '\'' && at == std::string_view::npos) return 0;
  if (character != nullptr) *character = letter == '\'' ? letter : kEscaped[at];
  return 1;
}

}  // namespace velmora
