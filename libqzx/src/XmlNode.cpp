/*
 * Implements a node of a reference-counted XML tree and converts its text value to and from
 * numbers, addresses, times, GUIDs and lists. Trees are built from parsed records by FromRecord
 * and go to the writers as records made by ExportData. A node holds a reference on each child,
 * while m_parent is an uncounted link; Insert and RemoveAt update both sides together. Nodes
 * handed to callers carry a reference the caller must release. The numeric getters and setters
 * share templates that take a codec for the text form.
 */
#include "XmlNode.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <string_view>
#include <type_traits>

#include "ValueListCursor.h"
#include "platform/folders.h"
#include "platform/numbers.h"
#include "qzx/XmlTagParser.h"
#include "qzx/guidtext.h"
#include "qzx/qzxiids.h"
#include "qzx/qzxresult.h"
#include "qzx/qzxtime.h"
#include "qzx/qzxxmlwriter.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

// Runs an operation that allocates; running out of memory is its failure, never an exception.
template <class Operation>
HRESULT NoThrow(Operation operation) {
  // Other exceptions pass through; this turns just a failed allocation into a result code.
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// "0x1F" is read in radix 16. A plain leading zero does not mean octal: "010" is read in radix 10.
// Looking at text[1] is fine because text[0] is then not the terminator.
int DetectRadix(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10; }

// printf's "%.*f" in the "C" locale.
std::string FormatFixed(double value, int decimals) {
  // The largest double has 309 digits before the point; with a sign, the point and the 8 decimals
  // used at most here, that fits. to_chars writes no terminating zero, so the end pointer bounds
  // the string.
  char buffer[400];
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, end.ptr);
}

// How the values of a type are read from a whole text (Parse), from an item of a list
// (ParseItem) and written (Format); lists of it end in a separator when kTrailingSeparator.
template <class T>
struct SmallIntCodec {
  // Decides the list form in SetTypedArray: 1 and 2 become "1;2;" here, but "1;2" with a codec
  // that has this false.
  static constexpr bool kTrailingSeparator = true;
  // The number is read as 32 bits and then cut to T, so "300" read as uint8_t gives 44 and no
  // error.
  static T Parse(const char* text) { return static_cast<T>(StrToUL32(text, nullptr, DetectRadix(text))); }
  static T ParseItem(const char* item) {
    // Stays 0 if NextTokenInt stores nothing.
    int32_t value = 0;
    NextTokenInt(item, kDefaultSeparators, &value);
    return static_cast<T>(value);
  }
  // Widening before formatting makes int8_t -1 print as "-1" in decimal. In hexadecimal it has
  // eight digits, which Parse cuts back to -1.
  static std::string Format(T value, int32_t hex) {
    // Signed values go to 32 bits with their sign, so -1 is 0xFFFFFFFF in hexadecimal.
    const uint32_t wide = std::is_signed_v<T> ? static_cast<uint32_t>(static_cast<int32_t>(value))
                                              : static_cast<uint32_t>(value);
    if (hex != 0) return FormatString("0x%X", wide);
    return std::is_signed_v<T> ? FormatString("%d", static_cast<int32_t>(wide)) : FormatString("%u", wide);
  }
};

template <class T>
struct Int64Codec {
  static constexpr bool kTrailingSeparator = false;
  static T Parse(const char* text) { return static_cast<T>(ParseInt64(text)); }
  static T ParseItem(const char* item) {
    int64_t value = 0;
    NextTokenInt64(item, kDefaultSeparators, &value);
    return static_cast<T>(value);
  }
  // The hexadecimal flag is ignored: 64-bit values are written in decimal.
  static std::string Format(T value, int32_t) {
    return std::is_signed_v<T> ? FormatString("%lld", static_cast<long long>(value))
                               : FormatString("%llu", static_cast<unsigned long long>(value));
  }
};

struct AddrCodec {
  static constexpr bool kTrailingSeparator = false;
  static addr_t Parse(const char* text) { return ParseAddr(text); }
  // A list item is read as a 64-bit number and then converted, whereas a single value goes to
  // ParseAddr as a whole.
  static addr_t ParseItem(const char* item) {
    int64_t value = 0;
    NextTokenInt64(item, kDefaultSeparators, &value);
    addr_t address;
    address.FromUInt64(static_cast<uint64_t>(value));
    return address;
  }
  static std::string Format(addr_t value, int32_t) {
    std::string text;
    return value.FormatToString(text);
  }
};

template <class T, int Decimals>
struct FloatCodec {
  static constexpr bool kTrailingSeparator = true;
  static T Parse(const char* text) { return static_cast<T>(StrToDouble(text, nullptr)); }
  static T ParseItem(const char* item) {
    double value = 0;
    NextTokenDouble(item, kDefaultSeparators, &value);
    return static_cast<T>(value);
  }
  static std::string Format(T value, int32_t) { return FormatFixed(value, Decimals); }
};

std::string GuidText(const GUID& guid) {
  char text[kGuidTextSize];
  GuidToText(guid, text, sizeof text);
  return text;
}

bool IsStep(std::string_view segment) { return segment == "." || segment == ".."; }

// At least one character is required between the brackets, so "[]" is treated as an ordinary name.
bool IsIndexSegment(std::string_view segment) {
  return segment.size() >= 3 && segment.front() == '[' && segment.back() == ']';
}

}  // namespace

CXmlNode::CXmlNode(std::string name, std::string value, int32_t kind)
    : m_name(std::move(name)), m_value(std::move(value)), m_kind(kind) {}

// Children go through RemoveAt so that one still held elsewhere has its parent link cleared
// instead of pointing at a destroyed node.
CXmlNode::~CXmlNode() {
  while (!m_children.empty()) RemoveAt(m_children.size() - 1);
}

// Builds the subtree recursively and returns a node whose one reference belongs to the caller.
// Children of a record that is not an element are ignored, and null children are skipped.
CXmlNode* CXmlNode::FromRecord(const CXmlElementData& record) {
  auto* node = new CXmlNode(record.name, record.value, record.kind);
  if (record.kind != kXmlElement) return node;
  try {
    for (const std::unique_ptr<CXmlElementData>& child : record.children) {
      if (child != nullptr) node->Insert(node->m_children.size(), FromRecord(*child));
    }
  } catch (...) {
    // Releasing the half-built node also frees the children already inserted, so an exception
    // leaves nothing behind.
    node->Release();
    throw;
  }
  return node;
}

// The new content is built aside first, so running out of memory leaves the node as it was.
void CXmlNode::ImportData(const CXmlElementData& record) {
  CXmlNode* built = FromRecord(record);
  // It cannot fail.
  static_cast<void>(RemoveAllChildren());
  // From here on only swaps and pointer assignments happen, which cannot fail. This node keeps its
  // identity and its parent while name, value, kind and children change.
  m_name.swap(built->m_name);
  m_value.swap(built->m_value);
  m_kind = built->m_kind;
  m_children.swap(built->m_children);
  // The children still point at the temporary node, so they are redirected before it is released.
  for (CXmlNode* child : m_children) child->m_parent = this;
  built->Release();
}

// Gets the implementation behind an interface pointer by asking for a special interface id. An
// object that does not answer to it gives null and the query's failure. On success the caller owns
// a reference and must release it or pass it on.
CXmlNode* CXmlNode::FromInterface(IUnknown* node, HRESULT* result) {
  void* implementation = nullptr;
  *result = node->QueryInterface(IID_IQZXmlNodeImpl, &implementation);
  return SUCCEEDED(*result) ? static_cast<CXmlNode*>(implementation) : nullptr;
}

// The record is a full copy that shares nothing with the node, so the writers can work on it
// independently.
std::unique_ptr<CXmlElementData> CXmlNode::ExportData() const {
  auto record = std::make_unique<CXmlElementData>(m_name, m_kind);
  record->value = m_value;
  if (m_kind == kXmlElement) {
    for (const CXmlNode* child : m_children) record->children.push_back(child->ExportData());
  }
  return record;
}

// The copy has no parent, and its one reference belongs to the caller.
CXmlNode* CXmlNode::CloneTree() const {
  auto* copy = new CXmlNode(m_name, m_value, m_kind);
  try {
    for (const CXmlNode* child : m_children) copy->Insert(copy->m_children.size(), child->CloneTree());
  } catch (...) {
    copy->Release();
    throw;
  }
  return copy;
}

// Takes over the reference the caller holds on the child; on a failure the child is released.
void CXmlNode::Insert(size_t at, CXmlNode* child) {
  try {
    // Reserving is the one step that can run out of memory, so it comes before anything is linked;
    // the insertion below then needs no new storage.
    m_children.reserve(m_children.size() + 1);
  } catch (...) {
    child->Release();
    throw;
  }
  child->m_parent = this;
  m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(at), child);
}

// The child leaves the list and loses its parent link before the release, since the release may
// destroy it. A child that someone else holds lives on as the root of its own tree.
void CXmlNode::RemoveAt(size_t at) {
  CXmlNode* child = m_children[at];
  m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(at));
  child->m_parent = nullptr;
  child->Release();
}

// Climbs from the given node to its root. SetParent and InsertNode use it to refuse links that
// would form a ring.
bool CXmlNode::IsSelfOrAncestorOf(const CXmlNode* node) const {
  for (; node != nullptr; node = node->m_parent) {
    if (node == this) return true;
  }
  return false;
}

HRESULT CXmlNode::QueryInterface(const IID& iid, void** out) {
  return QueryInterfaceFrom(*this, iid, out,
                            {{&IID_IQZXmlNode, static_cast<IQZXmlNode*>(this)},
                             {&IID_IQZXmlNodeImpl, static_cast<CXmlNode*>(this)}});
}

HRESULT CXmlNode::GetType(int32_t* kind) {
  if (kind == nullptr) return InvalidArgument(E_INVALIDARG);
  *kind = m_kind;
  return S_OK;
}

HRESULT CXmlNode::GetName(char* buffer, uint32_t* length) {
  return StrCopyLen(buffer, length, m_name.c_str(), static_cast<uint32_t>(m_name.size()));
}

// An empty name is accepted here, but WriteTo and GetXml refuse a node that has one.
HRESULT CXmlNode::SetName(const char* name) {
  if (name == nullptr) return InvalidArgument(E_INVALIDARG);
  return NoThrow([&] {
    m_name = name;
    return S_OK;
  });
}

// Climbs to the root and puts each name in front, so c inside b inside a gives "a\b\c".
HRESULT CXmlNode::GetPath(char* buffer, uint32_t* length) {
  return NoThrow([&] {
    std::string path = m_name;
    for (const CXmlNode* node = m_parent; node != nullptr; node = node->m_parent)
      path = node->m_name + "\\" + path;
    return StrCopyLen(buffer, length, path.c_str(), static_cast<uint32_t>(path.size()));
  });
}

// Without a parent the result is null together with QZ_E_NONODE.
HRESULT CXmlNode::GetParent(IQZXmlNode** parent) {
  if (parent == nullptr) return InvalidArgument(E_INVALIDARG);
  *parent = m_parent;
  if (m_parent == nullptr) return QZ_E_NONODE;
  m_parent->AddRef();
  return S_OK;
}

// Changes just the upward link; no child list is touched. InsertNode is the call that places a
// node in a list.
HRESULT CXmlNode::SetParent(IQZXmlNode* parent) {
  if (parent == nullptr) {
    m_parent = nullptr;
    return S_OK;
  }
  HRESULT hr = S_OK;
  CXmlNode* node = FromInterface(parent, &hr);
  if (node == nullptr) return hr;
  // A parent link is not counted; the query's reference goes again.
  node->Release();
  // A ring of parent links would keep GetPath and IsSelfOrAncestorOf climbing without end.
  if (IsSelfOrAncestorOf(node)) return InvalidArgument(E_INVALIDARG);
  m_parent = node;
  return S_OK;
}

HRESULT CXmlNode::GetChildCount(int32_t* count) {
  if (count == nullptr) return InvalidArgument(E_INVALIDARG);
  *count = static_cast<int32_t>(m_children.size());
  return S_OK;
}

HRESULT CXmlNode::GetChild(int32_t index, IQZXmlNode** child) {
  if (child == nullptr || index < 0 || static_cast<size_t>(index) >= m_children.size())
    return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlElement) return QZ_E_WRONGNODETYPE;
  CXmlNode* found = m_children[static_cast<size_t>(index)];
  if (found == nullptr) return QZ_E_NONODE;
  found->AddRef();
  *child = found;
  return S_OK;
}

// The start is both input and output. It gives the index to begin at, a negative one meaning 0,
// and returns the index of the match, so the caller adds 1 to look for the next one. When nothing
// matches it becomes -1.
HRESULT CXmlNode::FindChild(int32_t* start, const char* name, IQZXmlNode** child) {
  if (start == nullptr || IsBadText(name) || child == nullptr) return InvalidArgument(E_INVALIDARG);
  *child = nullptr;
  for (size_t i = static_cast<size_t>(std::max(*start, 0)); i < m_children.size(); ++i) {
    if (m_children[i]->m_name != name) continue;
    m_children[i]->AddRef();
    *child = m_children[i];
    *start = static_cast<int32_t>(i);
    return S_OK;
  }
  *start = -1;
  return QZ_E_NOTFOUND;
}

// A null value creates an element, while a value, even an empty one, creates a value item. Index
// -1 appends, as does an index equal to the child count.
HRESULT CXmlNode::InsertChild(int32_t index, const char* name, const char* value, IQZXmlNode** child) {
  if (index < -1 || (index >= 0 && static_cast<size_t>(index) > m_children.size()) || IsBadText(name))
    return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlElement) return QZ_E_WRONGNODETYPE;
  return NoThrow([&] {
    auto* created =
        new CXmlNode(name, value != nullptr ? value : "", value != nullptr ? kXmlValue : kXmlElement);
    Insert(index == -1 ? m_children.size() : static_cast<size_t>(index), created);
    if (child != nullptr) {
      // The list owns the first reference; the caller needs one of its own.
      created->AddRef();
      *child = created;
    }
    return S_OK;
  });
}

// Moves a node, taking it out of its former parent if it has one. The reference obtained from
// FromInterface keeps it alive between the two lists.
HRESULT CXmlNode::InsertNode(int32_t index, IQZXmlNode* node) {
  if (node == nullptr || index < -1 || (index >= 0 && static_cast<size_t>(index) > m_children.size()))
    return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlElement) return QZ_E_WRONGNODETYPE;
  HRESULT hr = S_OK;
  CXmlNode* moved = FromInterface(node, &hr);
  if (moved == nullptr) return hr;
  // A node inside its own subtree would own itself.
  if (moved->IsSelfOrAncestorOf(this)) {
    moved->Release();
    return InvalidArgument(E_INVALIDARG);
  }
  // Out of the former parent's list first, so the node never sits in two lists; the query's
  // reference becomes this list's.
  if (CXmlNode* former = moved->m_parent) {
    const auto at = std::find(former->m_children.begin(), former->m_children.end(), moved);
    // The search can come up empty, because SetParent sets the link without adding the node to a
    // list.
    if (at != former->m_children.end())
      former->RemoveAt(static_cast<size_t>(at - former->m_children.begin()));
  }
  // Taken after the removal, since the former parent may be this node and its list is then one
  // shorter. With children A, B, C, moving A to index 1 gives B, A, C, and index 3 is lowered to
  // 2, giving B, C, A.
  const size_t end = m_children.size();
  return NoThrow([&] {
    Insert(index == -1 ? end : std::min(static_cast<size_t>(index), end), moved);
    return S_OK;
  });
}

HRESULT CXmlNode::RemoveChildAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= m_children.size()) return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlElement) return QZ_E_WRONGNODETYPE;
  RemoveAt(static_cast<size_t>(index));
  return S_OK;
}

HRESULT CXmlNode::RemoveChild(IQZXmlNode* node) {
  if (node == nullptr) return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlElement) return QZ_E_WRONGNODETYPE;
  for (size_t i = m_children.size(); i > 0; --i) {
    // Compares object identity instead of pointer values, because one object may be reached
    // through different interface pointers.
    if (IsSameComObject(static_cast<IQZXmlNode*>(m_children[i - 1]), node) != 0) {
      RemoveAt(i - 1);
      return S_OK;
    }
  }
  return QZ_E_NOTCHILD;
}

HRESULT CXmlNode::RemoveChildrenByName(const char* name, int32_t* count) {
  if (IsBadText(name)) return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlElement) return QZ_E_WRONGNODETYPE;
  int32_t removed = 0;
  // Going backwards keeps a removal from shifting the children that are still to be looked at.
  // Finding none is a success with a count of 0.
  for (size_t i = m_children.size(); i > 0; --i) {
    if (m_children[i - 1]->m_name != name) continue;
    RemoveAt(i - 1);
    ++removed;
  }
  if (count != nullptr) *count = removed;
  return S_OK;
}

HRESULT CXmlNode::RemoveAllChildren() {
  while (!m_children.empty()) RemoveAt(m_children.size() - 1);
  return S_OK;
}

// Walks segment by segment from this node, with either slash as separator. A trailing separator is
// accepted, but a leading or doubled one leaves an empty segment and the path is not found. A null
// node pointer turns the call into a mere test; otherwise the result carries a reference.
HRESULT CXmlNode::FindByPath(const char* path, CXmlNode** node) {
  if (node != nullptr) *node = nullptr;
  if (IsBadText(path)) return InvalidArgument(E_INVALIDARG);
  std::string_view rest(path);
  CXmlNode* at = this;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find_first_of("\\/"), rest.size());
    const std::string_view segment = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (segment.empty()) return QZ_E_PATHNOTFOUND;
    if (segment == ".") continue;
    if (segment == "..") {
      // Climbing stops at the root: a step above it makes the path fail.
      if (at->m_parent == nullptr) return QZ_E_PATHNOTFOUND;
      at = at->m_parent;
      continue;
    }
    if (IsIndexSegment(segment)) {
      // For "[2]" the text passed on is "2]". The result is taken as a position counted from 0 and
      // checked against the child count.
      const int32_t index = ParseBool(std::string(segment.substr(1)).c_str());
      if (index < 0 || static_cast<size_t>(index) >= at->m_children.size()) return QZ_E_PATHNOTFOUND;
      at = at->m_children[static_cast<size_t>(index)];
      continue;
    }
    // The first child of that name wins; later ones with the same name can be reached by position.
    const auto found = std::find_if(at->m_children.begin(), at->m_children.end(),
                                    [segment](const CXmlNode* child) { return child->m_name == segment; });
    if (found == at->m_children.end()) return QZ_E_PATHNOTFOUND;
    at = *found;
  }
  if (node != nullptr) {
    at->AddRef();
    *node = at;
  }
  return S_OK;
}

HRESULT CXmlNode::GetNode(const char* path, IQZXmlNode** node) {
  return NoThrow([&] {
    CXmlNode* found = nullptr;
    const HRESULT hr = FindByPath(path, node != nullptr ? &found : nullptr);
    // A separate variable is used because a pointer to a CXmlNode pointer does not convert to a
    // pointer to an interface pointer; assigning the value does.
    if (node != nullptr) *node = found;
    return hr;
  });
}

// Passing no node pointer means there is no reference to release. A path that fails for whatever
// reason counts as 0, not as an error.
HRESULT CXmlNode::HasNode(const char* path, int32_t* found) {
  if (IsBadText(path) || found == nullptr) return InvalidArgument(E_INVALIDARG);
  return NoThrow([&] {
    *found = SUCCEEDED(FindByPath(path, nullptr)) ? 1 : 0;
    return S_OK;
  });
}

// Creates what is missing along a path. "a\b\c" makes the elements a and b and an empty value item
// c, while "a\b\" makes elements only. If a later segment fails, elements created before it
// remain.
HRESULT CXmlNode::CreatePath(const char* path) {
  if (IsBadText(path)) return InvalidArgument(E_INVALIDARG);
  return NoThrow([&] {
    std::vector<std::string> segments;
    const std::string_view text(path);
    for (size_t begin = 0; begin < text.size();) {
      const size_t end = std::min(text.find_first_of("\\/", begin), text.size());
      // Empty segments are dropped, so doubled separators are harmless here, unlike in FindByPath.
      if (end > begin) segments.emplace_back(text.substr(begin, end - begin));
      begin = end + 1;
    }
    const bool endsInElement = IsPathSeparator(text.back());
    CXmlNode* at = this;
    for (size_t i = 0; i < segments.size(); ++i) {
      const std::string& segment = segments[i];
      const bool isValueItem = i + 1 == segments.size() && !endsInElement;
      if (isValueItem) {
        // A last segment of "." or ".." offers no name for a new item.
        if (IsStep(segment)) return QZ_E_PATHNOTFOUND;
        // An existing last item is left as it is, whatever its kind or value.
        if (SUCCEEDED(at->FindByPath(segment.c_str(), nullptr))) return S_OK;
        return at->InsertChild(-1, segment.c_str(), "", nullptr);
      }
      if (segment == ".") continue;
      if (segment == "..") {
        if (at->m_parent == nullptr) return QZ_E_PATHNOTFOUND;
        at = at->m_parent;
        continue;
      }
      CXmlNode* next = nullptr;
      if (FAILED(at->FindByPath(segment.c_str(), &next))) {
        // InsertChild hands back a counted node just as FindByPath does, so both ways leave one
        // reference to drop below.
        IQZXmlNode* created = nullptr;
        const HRESULT hr = at->InsertChild(-1, segment.c_str(), nullptr, &created);
        if (FAILED(hr)) return hr;
        next = static_cast<CXmlNode*>(created);
      }
      // The tree keeps the node alive.
      next->Release();
      at = next;
    }
    return S_OK;
  });
}

HRESULT CXmlNode::WriteTo(IStreamOut* stream) {
  if (stream == nullptr || m_name.empty()) return InvalidArgument(E_INVALIDARG);
  return NoThrow([&] { return WriteXmlElement(ExportData().get(), stream, 0); });
}

// The text is parsed completely before the node changes, so a syntax error leaves the old content.
// The node takes over the name, value and kind of the parsed root as well as its children.
HRESULT CXmlNode::LoadXml(const char* text) {
  if (text == nullptr) return InvalidArgument(E_INVALIDARG);
  return NoThrow([&] {
    CXmlTagParser parser;
    const std::unique_ptr<CXmlElementData> root = parser.ParseText(text);
    if (root == nullptr) return static_cast<HRESULT>(GetLastError());
    ImportData(*root);
    return S_OK;
  });
}

// The whole subtree is exported and formatted again on each call, so repeated calls on a large
// tree are costly.
HRESULT CXmlNode::GetXml(char* buffer, uint32_t* length) {
  if (length == nullptr || m_name.empty()) return InvalidArgument(E_INVALIDARG);
  return NoThrow([&] {
    std::string text;
    const HRESULT hr = FormatXmlElement(ExportData().get(), text, 0);
    if (FAILED(hr)) return hr;
    return StrCopyLen(buffer, length, text.c_str(), static_cast<uint32_t>(text.size()));
  });
}

HRESULT CXmlNode::Clone(IQZXmlNode** copy) {
  if (copy == nullptr) return InvalidArgument(E_INVALIDARG);
  *copy = nullptr;
  // The result was cleared beforehand, so it stays null when memory runs out.
  return NoThrow([&] {
    *copy = CloneTree();
    return S_OK;
  });
}

// The pointer refers to the node's own string, so it must not be used after SetName, LoadXml or
// the release of the last reference.
const char* CXmlNode::GetNamePtr() { return m_name.c_str(); }

// Works for elements too, unlike GetValue, which checks the kind.
const char* CXmlNode::GetValuePtr() { return m_value.c_str(); }

HRESULT CXmlNode::GetValue(char* buffer, uint32_t* length) {
  if (m_kind != kXmlValue) return QZ_E_WRONGNODETYPE;
  return StrCopyLen(buffer, length, m_value.c_str(), static_cast<uint32_t>(m_value.size()));
}

HRESULT CXmlNode::SetValue(const char* value) {
  if (m_kind != kXmlValue) return QZ_E_WRONGNODETYPE;
  return NoThrow([&] {
    m_value = value != nullptr ? value : "";
    return S_OK;
  });
}

// Reads two hexadecimal digits per byte. An odd last digit forms a byte alone, so "ABC" gives AB
// and 0C, which matches the size (3 + 1) / 2 = 2. A null buffer asks for that size; a buffer that
// is too small receives the leading bytes without an error.
HRESULT CXmlNode::GetBinary(uint8_t* buffer, uint32_t* length) {
  if (length == nullptr) return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlValue) return QZ_E_WRONGNODETYPE;
  if (buffer == nullptr) {
    *length = static_cast<uint32_t>((m_value.size() + 1) / 2);
    return S_OK;
  }
  uint32_t stored = 0;
  for (size_t at = 0; at < m_value.size() && stored < *length; at += 2) {
    const char pair[3] = {m_value[at], at + 1 < m_value.size() ? m_value[at + 1] : '\0', '\0'};
    buffer[stored++] = static_cast<uint8_t>(StrToUL32(pair, nullptr, 16));
  }
  *length = stored;
  return S_OK;
}

HRESULT CXmlNode::SetBinary(const uint8_t* bytes, uint32_t count) {
  if (bytes == nullptr && count != 0) return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlValue) return QZ_E_WRONGNODETYPE;
  return NoThrow([&] {
    std::string text;
    // Two digits per byte keep the pairs aligned for GetBinary: 1 and 171 become "01AB". A count
    // of 0 leaves an empty value.
    for (uint32_t i = 0; i < count; ++i) text += FormatString("%02X", bytes[i]);
    m_value = std::move(text);
    return S_OK;
  });
}

// The pointer is checked before the kind, so a null pointer gives E_INVALIDARG even on an element.
HRESULT CXmlNode::CheckValue(const void* pointer) const {
  if (pointer == nullptr) return InvalidArgument(E_INVALIDARG);
  return m_kind == kXmlValue ? S_OK : QZ_E_WRONGNODETYPE;
}

// The default is used for an empty value alone. Other text goes to the codec, whose result is
// stored without a check for unreadable input.
template <class Codec, class T>
HRESULT CXmlNode::GetTyped(T* value, T defaultValue) {
  const HRESULT hr = CheckValue(value);
  if (FAILED(hr)) return hr;
  *value = m_value.empty() ? defaultValue : Codec::Parse(m_value.c_str());
  return S_OK;
}

// The count is the capacity on entry and the number of items read on return. With capacity 5 and
// "1;2;3" the array holds 1, 2, 3 and two defaults, and the count becomes 3.
template <class Codec, class T>
HRESULT CXmlNode::GetTypedArray(T* values, uint32_t* count, T defaultValue) {
  if (count == nullptr || (values == nullptr && *count != 0)) return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlValue) return QZ_E_WRONGNODETYPE;
  if (*count == 0) return S_OK;
  // A single slot is read as a whole text, and its count stays 1 even when an empty value supplied
  // the default; with two or more slots an empty value gives count 0.
  if (*count == 1) return GetTyped<Codec>(values, defaultValue);
  CValueListCursor cursor(m_value.c_str(), kDefaultSeparators);
  const uint32_t read = std::min(*count, static_cast<uint32_t>(cursor.GetCount()));
  // Ascending indexes let the cursor continue from the last item instead of rescanning the text.
  for (uint32_t i = 0; i < read; ++i) values[i] = Codec::ParseItem(cursor.GetItem(static_cast<int32_t>(i)));
  std::fill(values + read, values + *count, defaultValue);
  *count = read;
  return S_OK;
}

// The text is complete before it replaces the value, so running out of memory keeps the old one.
// The flag for hexadecimal matters just to the codecs of up to 32 bits.
template <class Codec, class T>
HRESULT CXmlNode::SetTyped(T value, int32_t hex) {
  if (m_kind != kXmlValue) return QZ_E_WRONGNODETYPE;
  return NoThrow([&] {
    m_value = Codec::Format(value, hex);
    return S_OK;
  });
}

// A single value gets no separator with either kind of codec, so it looks the same as one written
// by SetTyped. A count of 0 clears the value.
template <class Codec, class T>
HRESULT CXmlNode::SetTypedArray(const T* values, uint32_t count, int32_t hex) {
  if (values == nullptr && count != 0) return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlValue) return QZ_E_WRONGNODETYPE;
  return NoThrow([&] {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0 && !Codec::kTrailingSeparator) text += ';';
      text += Codec::Format(values[i], hex);
      if (count > 1 && Codec::kTrailingSeparator) text += ';';
    }
    m_value = std::move(text);
    return S_OK;
  });
}

namespace {

using Int8Codec = SmallIntCodec<int8_t>;
using Int16Codec = SmallIntCodec<int16_t>;
using Int32Codec = SmallIntCodec<int32_t>;
using UInt8Codec = SmallIntCodec<uint8_t>;
using UInt16Codec = SmallIntCodec<uint16_t>;
using UInt32Codec = SmallIntCodec<uint32_t>;
using FloatValueCodec = FloatCodec<float, 5>;
using DoubleValueCodec = FloatCodec<double, 8>;

// GUIDs have their own text form; their lists are written like the other lists.
struct GuidCodec {
  // There is no Parse here because GetGuid and GetGuidArray read the text themselves.
  static constexpr bool kTrailingSeparator = true;
  static std::string Format(const GUID& value, int32_t) { return GuidText(value); }
};

}  // namespace

HRESULT CXmlNode::GetInt8(int8_t* value, int8_t defaultValue) {
  return GetTyped<Int8Codec>(value, defaultValue);
}
HRESULT CXmlNode::GetInt16(int16_t* value, int16_t defaultValue) {
  return GetTyped<Int16Codec>(value, defaultValue);
}
HRESULT CXmlNode::GetInt32(int32_t* value, int32_t defaultValue) {
  return GetTyped<Int32Codec>(value, defaultValue);
}
HRESULT CXmlNode::GetInt64(int64_t* value, int64_t defaultValue) {
  return GetTyped<Int64Codec<int64_t>>(value, defaultValue);
}
HRESULT CXmlNode::GetUInt8(uint8_t* value, uint8_t defaultValue) {
  return GetTyped<UInt8Codec>(value, defaultValue);
}
HRESULT CXmlNode::GetUInt16(uint16_t* value, uint16_t defaultValue) {
  return GetTyped<UInt16Codec>(value, defaultValue);
}
HRESULT CXmlNode::GetUInt32(uint32_t* value, uint32_t defaultValue) {
  return GetTyped<UInt32Codec>(value, defaultValue);
}
HRESULT CXmlNode::GetUInt64(uint64_t* value, uint64_t defaultValue) {
  return GetTyped<Int64Codec<uint64_t>>(value, defaultValue);
}
HRESULT CXmlNode::GetUInt(UINT* value, UINT defaultValue) {
  return GetTyped<UInt32Codec>(value, defaultValue);
}
HRESULT CXmlNode::GetAddr(addr_t* value, addr_t defaultValue) {
  return GetTyped<AddrCodec>(value, defaultValue);
}
// The text is read as a double and then narrowed to float.
HRESULT CXmlNode::GetFloat(float* value, float defaultValue) {
  return GetTyped<FloatValueCodec>(value, defaultValue);
}
HRESULT CXmlNode::GetDouble(double* value, double defaultValue) {
  return GetTyped<DoubleValueCodec>(value, defaultValue);
}

// The default is stored first, so it stands for an empty value; the outcome of ParseDateTime is
// not reported.
HRESULT CXmlNode::GetTime(int64_t* value, int64_t defaultValue) {
  const HRESULT hr = CheckValue(value);
  if (FAILED(hr)) return hr;
  *value = defaultValue;
  if (!m_value.empty()) ParseDateTime(value, m_value.c_str());
  return S_OK;
}

// An empty value is a success and gives a GUID of zeros, while text that cannot be read gives
// QZ_E_XMLSYNTAX.
HRESULT CXmlNode::GetGuid(GUID* value) {
  const HRESULT hr = CheckValue(value);
  if (FAILED(hr)) return hr;
  *value = GUID{};
  if (m_value.empty()) return S_OK;
  return TextToGuid(m_value.c_str(), value) != 0 ? S_OK : QZ_E_XMLSYNTAX;
}

HRESULT CXmlNode::GetInt8Array(int8_t* values, uint32_t* count, int8_t defaultValue) {
  return GetTypedArray<Int8Codec>(values, count, defaultValue);
}
HRESULT CXmlNode::GetInt16Array(int16_t* values, uint32_t* count, int16_t defaultValue) {
  return GetTypedArray<Int16Codec>(values, count, defaultValue);
}
HRESULT CXmlNode::GetInt32Array(int32_t* values, uint32_t* count, int32_t defaultValue) {
  return GetTypedArray<Int32Codec>(values, count, defaultValue);
}
HRESULT CXmlNode::GetInt64Array(int64_t* values, uint32_t* count, int64_t defaultValue) {
  return GetTypedArray<Int64Codec<int64_t>>(values, count, defaultValue);
}
HRESULT CXmlNode::GetUInt8Array(uint8_t* values, uint32_t* count, uint8_t defaultValue) {
  return GetTypedArray<UInt8Codec>(values, count, defaultValue);
}
HRESULT CXmlNode::GetUInt16Array(uint16_t* values, uint32_t* count, uint16_t defaultValue) {
  return GetTypedArray<UInt16Codec>(values, count, defaultValue);
}
HRESULT CXmlNode::GetUInt32Array(uint32_t* values, uint32_t* count, uint32_t defaultValue) {
  return GetTypedArray<UInt32Codec>(values, count, defaultValue);
}
HRESULT CXmlNode::GetUInt64Array(uint64_t* values, uint32_t* count, uint64_t defaultValue) {
  return GetTypedArray<Int64Codec<uint64_t>>(values, count, defaultValue);
}
HRESULT CXmlNode::GetUIntArray(UINT* values, uint32_t* count, UINT defaultValue) {
  return GetTypedArray<UInt32Codec>(values, count, defaultValue);
}
HRESULT CXmlNode::GetAddrArray(addr_t* values, uint32_t* count, addr_t defaultValue) {
  return GetTypedArray<AddrCodec>(values, count, defaultValue);
}
HRESULT CXmlNode::GetFloatArray(float* values, uint32_t* count, float defaultValue) {
  return GetTypedArray<FloatValueCodec>(values, count, defaultValue);
}
HRESULT CXmlNode::GetDoubleArray(double* values, uint32_t* count, double defaultValue) {
  return GetTypedArray<DoubleValueCodec>(values, count, defaultValue);
}

// The list is parsed as a whole before anything is copied, so a parse failure leaves the array
// untouched and the count at 0. Unlike in GetTypedArray, slots past the returned count are not
// filled.
HRESULT CXmlNode::GetGuidArray(GUID* values, uint32_t* count) {
  if (count == nullptr || (values == nullptr && *count != 0)) return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlValue) return QZ_E_WRONGNODETYPE;
  if (*count == 0) return S_OK;
  if (*count == 1) {
    const HRESULT hr = GetGuid(values);
    if (FAILED(hr)) *count = 0;
    return hr;
  }
  return NoThrow([&] {
    std::vector<GUID> guids;
    if (ParseGuidList(m_value.c_str(), &guids) == 0) {
      *count = 0;
      return QZ_E_XMLSYNTAX;
    }
    *count = std::min(*count, static_cast<uint32_t>(guids.size()));
    std::copy_n(guids.begin(), *count, values);
    return S_OK;
  });
}

// With a nonzero flag 16 is stored as "0x10", otherwise as "16".
HRESULT CXmlNode::SetInt8(int8_t value, int32_t hex) { return SetTyped<Int8Codec>(value, hex); }
HRESULT CXmlNode::SetInt16(int16_t value, int32_t hex) { return SetTyped<Int16Codec>(value, hex); }
HRESULT CXmlNode::SetInt32(int32_t value, int32_t hex) { return SetTyped<Int32Codec>(value, hex); }
HRESULT CXmlNode::SetInt64(int64_t value) { return SetTyped<Int64Codec<int64_t>>(value, 0); }
HRESULT CXmlNode::SetUInt8(uint8_t value, int32_t hex) { return SetTyped<UInt8Codec>(value, hex); }
HRESULT CXmlNode::SetUInt16(uint16_t value, int32_t hex) { return SetTyped<UInt16Codec>(value, hex); }
HRESULT CXmlNode::SetUInt32(uint32_t value, int32_t hex) { return SetTyped<UInt32Codec>(value, hex); }
HRESULT CXmlNode::SetUInt64(uint64_t value) { return SetTyped<Int64Codec<uint64_t>>(value, 0); }
HRESULT CXmlNode::SetUInt(UINT value, int32_t hex) { return SetTyped<UInt32Codec>(value, hex); }
HRESULT CXmlNode::SetAddr(addr_t value) { return SetTyped<AddrCodec>(value, 0); }
// Stored with 5 decimals, and SetDouble with 8, so reading the value back may give a rounded
// number.
HRESULT CXmlNode::SetFloat(float value) { return SetTyped<FloatValueCodec>(value, 0); }
HRESULT CXmlNode::SetDouble(double value) { return SetTyped<DoubleValueCodec>(value, 0); }

// A time of 0 is refused, not written. The mask is passed to FormatDateTime, which produces the
// text.
HRESULT CXmlNode::SetTime(int64_t value, int32_t mask) {
  if (value == 0) return InvalidArgument(E_INVALIDARG);
  if (m_kind != kXmlValue) return QZ_E_WRONGNODETYPE;
  char text[kDateTimeTextSize];
  return SetValue(FormatDateTime(text, mask, value));
}

HRESULT CXmlNode::SetGuid(const GUID& value) { return SetTyped<GuidCodec>(value, 0); }

// In hexadecimal the values -1 and 16 become "0xFFFFFFFF;0x10;".
HRESULT CXmlNode::SetInt8Array(const int8_t* values, uint32_t count, int32_t hex) {
  return SetTypedArray<Int8Codec>(values, count, hex);
}
HRESULT CXmlNode::SetInt16Array(const int16_t* values, uint32_t count, int32_t hex) {
  return SetTypedArray<Int16Codec>(values, count, hex);
}
HRESULT CXmlNode::SetInt32Array(const int32_t* values, uint32_t count, int32_t hex) {
  return SetTypedArray<Int32Codec>(values, count, hex);
}
// Lists of 64-bit values end without a separator; the cursor counts the same number of items in
// either form.
HRESULT CXmlNode::SetInt64Array(const int64_t* values, uint32_t count) {
  return SetTypedArray<Int64Codec<int64_t>>(values, count, 0);
}
HRESULT CXmlNode::SetUInt8Array(const uint8_t* values, uint32_t count, int32_t hex) {
  return SetTypedArray<UInt8Codec>(values, count, hex);
}
HRESULT CXmlNode::SetUInt16Array(const uint16_t* values, uint32_t count, int32_t hex) {
  return SetTypedArray<UInt16Codec>(values, count, hex);
}
HRESULT CXmlNode::SetUInt32Array(const uint32_t* values, uint32_t count, int32_t hex) {
  return SetTypedArray<UInt32Codec>(values, count, hex);
}
HRESULT CXmlNode::SetUInt64Array(const uint64_t* values, uint32_t count) {
  return SetTypedArray<Int64Codec<uint64_t>>(values, count, 0);
}
HRESULT CXmlNode::SetUIntArray(const UINT* values, uint32_t count, int32_t hex) {
  return SetTypedArray<UInt32Codec>(values, count, hex);
}
HRESULT CXmlNode::SetAddrArray(const addr_t* values, uint32_t count) {
  return SetTypedArray<AddrCodec>(values, count, 0);
}
HRESULT CXmlNode::SetFloatArray(const float* values, uint32_t count) {
  return SetTypedArray<FloatValueCodec>(values, count, 0);
}
HRESULT CXmlNode::SetDoubleArray(const double* values, uint32_t count) {
  return SetTypedArray<DoubleValueCodec>(values, count, 0);
}
HRESULT CXmlNode::SetGuidArray(const GUID* values, uint32_t count) {
  return SetTypedArray<GuidCodec>(values, count, 0);
}

// The node comes with one reference for the caller. A null result leaves its reason in the last
// result.
IQZXmlNode* CreateXmlNode(const CXmlElementData* record) {
  if (record == nullptr) {
    SetLastResult(E_INVALIDARG);
    return nullptr;
  }
  try {
    return CXmlNode::FromRecord(*record);
  } catch (const std::bad_alloc&) {
    SetLastResult(E_OUTOFMEMORY);
    return nullptr;
  }
}

}  // namespace velmora
