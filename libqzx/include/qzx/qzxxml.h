// Documents and nodes of the library's XML dialect: navigation by path, child editing and
// typed access to values, so settings and descriptions are kept as readable text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/unknown.h"
#include "platform/wintypes.h"
#include "qzx/XmlElementData.h"
#include "qzx/addr_t.h"

namespace velmora {

class IStreamOut;

// A node is an element (children, no value) or a value item (a value, no children); the kind
// is fixed when the node is made and changes only through LoadXml. A parent holds a
// reference on each child; a removed child, or the child of a destroyed parent, lives on
// without a parent while a caller holds it.
//
// Every E_INVALIDARG is also the thread's last error. Text out: *length in is the buffer's
// size, out the length copied; a null buffer asks for the size needed; a short buffer gets
// the text cut and QZ_E_BUFFERTOOSMALL. Child operations on value items and value
// operations on elements answer QZ_E_WRONGNODETYPE.
//
// Paths: names joined by '\' or '/', "." and ".." as usual, "[n]" for the child at index n;
// a relative path does not name the node it starts from.
//
// Typed values: a getter stores the default when the value text is empty; an array getter
// takes in *count the room of the array and gives back the items read (a single item is
// the whole text, more are a list separated by any of ",;:*~/\|"), filling the rest of the
// room with the default. With hex set, 8- to 32-bit values are written as upper-case "0x"
// hexadecimal. Numbers do not depend on the process locale.
class IQZXmlNode : public IUnknown {
 public:
  [[nodiscard]] virtual HRESULT GetType(int32_t* kind) = 0;
  [[nodiscard]] virtual HRESULT GetName(char* buffer, uint32_t* length) = 0;
  [[nodiscard]] virtual HRESULT SetName(const char* name) = 0;
  // The names from the topmost ancestor down to this node, joined by back-slashes.
  [[nodiscard]] virtual HRESULT GetPath(char* buffer, uint32_t* length) = 0;
  // QZ_E_NONODE for a root.
  [[nodiscard]] virtual HRESULT GetParent(IQZXmlNode** parent) = 0;
  // Sets the parent link alone (no reference, no children list changes); null clears it.
  // E_INVALIDARG when the link would make the node its own ancestor.
  [[nodiscard]] virtual HRESULT SetParent(IQZXmlNode* parent) = 0;
  [[nodiscard]] virtual HRESULT GetChildCount(int32_t* count) = 0;
  [[nodiscard]] virtual HRESULT GetChild(int32_t index, IQZXmlNode** child) = 0;
  // Searches from *start (-1: 0) for a child of exactly that name: its index goes back in
  // *start (-1 and QZ_E_NOTFOUND when there is none).
  [[nodiscard]] virtual HRESULT FindChild(int32_t* start, const char* name, IQZXmlNode** child) = 0;
  // A new element, or a value item when value is given; index -1 appends. child may be null.
  [[nodiscard]] virtual HRESULT InsertChild(int32_t index, const char* name, const char* value,
                                            IQZXmlNode** child) = 0;
  // Moves a node of this library here, out of the children of its former parent. E_INVALIDARG
  // for this node itself or one of its ancestors.
  [[nodiscard]] virtual HRESULT InsertNode(int32_t index, IQZXmlNode* node) = 0;
  [[nodiscard]] virtual HRESULT RemoveChildAt(int32_t index) = 0;
  // QZ_E_NOTCHILD when the node is not a child.
  [[nodiscard]] virtual HRESULT RemoveChild(IQZXmlNode* node) = 0;
  [[nodiscard]] virtual HRESULT RemoveChildrenByName(const char* name, int32_t* count) = 0;
  [[nodiscard]] virtual HRESULT RemoveAllChildren() = 0;
  // QZ_E_PATHNOTFOUND when the path leads nowhere; node may be null.
  [[nodiscard]] virtual HRESULT GetNode(const char* path, IQZXmlNode** node) = 0;
  [[nodiscard]] virtual HRESULT HasNode(const char* path, int32_t* found) = 0;
  // Finds or makes every node of the path: elements, and a value item (empty value) for a
  // last name not followed by a separator.
  [[nodiscard]] virtual HRESULT CreatePath(const char* path) = 0;
  // The subtree as text, without declaration.
  [[nodiscard]] virtual HRESULT WriteTo(IStreamOut* stream) = 0;
  // Replaces name, value, kind and children with the text's root; the parent link stays.
  [[nodiscard]] virtual HRESULT LoadXml(const char* text) = 0;
  [[nodiscard]] virtual HRESULT GetXml(char* buffer, uint32_t* length) = 0;
  // A deep copy, a root without parent.
  [[nodiscard]] virtual HRESULT Clone(IQZXmlNode** copy) = 0;
  // Valid while the node and the text are unchanged.
  virtual const char* GetNamePtr() = 0;
  virtual const char* GetValuePtr() = 0;
  [[nodiscard]] virtual HRESULT GetValue(char* buffer, uint32_t* length) = 0;
  // Null stores an empty text.
  [[nodiscard]] virtual HRESULT SetValue(const char* value) = 0;
  // Pairs of hexadecimal digits, one byte each; a null buffer asks for the byte count.
  [[nodiscard]] virtual HRESULT GetBinary(uint8_t* buffer, uint32_t* length) = 0;
  [[nodiscard]] virtual HRESULT SetBinary(const uint8_t* bytes, uint32_t count) = 0;

  [[nodiscard]] virtual HRESULT GetInt8(int8_t* value, int8_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetInt16(int16_t* value, int16_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetInt32(int32_t* value, int32_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetInt64(int64_t* value, int64_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetUInt8(uint8_t* value, uint8_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetUInt16(uint16_t* value, uint16_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetUInt32(uint32_t* value, uint32_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetUInt64(uint64_t* value, uint64_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetUInt(UINT* value, UINT defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetAddr(addr_t* value, addr_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetFloat(float* value, float defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetDouble(double* value, double defaultValue) = 0;
  // Seconds since 1970, read as local time.
  [[nodiscard]] virtual HRESULT GetTime(int64_t* value, int64_t defaultValue) = 0;
  // The all-zero GUID for an empty text; QZ_E_XMLSYNTAX for a malformed one.
  [[nodiscard]] virtual HRESULT GetGuid(GUID* value) = 0;

  [[nodiscard]] virtual HRESULT GetInt8Array(int8_t* values, uint32_t* count, int8_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetInt16Array(int16_t* values, uint32_t* count, int16_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetInt32Array(int32_t* values, uint32_t* count, int32_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetInt64Array(int64_t* values, uint32_t* count, int64_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetUInt8Array(uint8_t* values, uint32_t* count, uint8_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetUInt16Array(uint16_t* values, uint32_t* count, uint16_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetUInt32Array(uint32_t* values, uint32_t* count, uint32_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetUInt64Array(uint64_t* values, uint32_t* count, uint64_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetUIntArray(UINT* values, uint32_t* count, UINT defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetAddrArray(addr_t* values, uint32_t* count, addr_t defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetFloatArray(float* values, uint32_t* count, float defaultValue) = 0;
  [[nodiscard]] virtual HRESULT GetDoubleArray(double* values, uint32_t* count, double defaultValue) = 0;
  // A malformed list sets *count to 0 and answers QZ_E_XMLSYNTAX; no default filling.
  [[nodiscard]] virtual HRESULT GetGuidArray(GUID* values, uint32_t* count) = 0;

  [[nodiscard]] virtual HRESULT SetInt8(int8_t value, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetInt16(int16_t value, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetInt32(int32_t value, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetInt64(int64_t value) = 0;
  [[nodiscard]] virtual HRESULT SetUInt8(uint8_t value, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetUInt16(uint16_t value, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetUInt32(uint32_t value, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetUInt64(uint64_t value) = 0;
  [[nodiscard]] virtual HRESULT SetUInt(UINT value, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetAddr(addr_t value) = 0;
  // Five decimals.
  [[nodiscard]] virtual HRESULT SetFloat(float value) = 0;
  // Eight decimals.
  [[nodiscard]] virtual HRESULT SetDouble(double value) = 0;
  // Local time in the form of the mask (qzxtime.h: 7, 48, 55, 112 or 119; any other gives an
  // empty text); a zero time is refused.
  [[nodiscard]] virtual HRESULT SetTime(int64_t value, int32_t mask) = 0;
  [[nodiscard]] virtual HRESULT SetGuid(const GUID& value) = 0;

  // Two or more items: 8- to 32-bit values, floating-point values and GUIDs are each followed
  // by ';', 64-bit values and addresses are joined by ';'.
  [[nodiscard]] virtual HRESULT SetInt8Array(const int8_t* values, uint32_t count, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetInt16Array(const int16_t* values, uint32_t count, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetInt32Array(const int32_t* values, uint32_t count, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetInt64Array(const int64_t* values, uint32_t count) = 0;
  [[nodiscard]] virtual HRESULT SetUInt8Array(const uint8_t* values, uint32_t count, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetUInt16Array(const uint16_t* values, uint32_t count, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetUInt32Array(const uint32_t* values, uint32_t count, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetUInt64Array(const uint64_t* values, uint32_t count) = 0;
  [[nodiscard]] virtual HRESULT SetUIntArray(const UINT* values, uint32_t count, int32_t hex) = 0;
  [[nodiscard]] virtual HRESULT SetAddrArray(const addr_t* values, uint32_t count) = 0;
  [[nodiscard]] virtual HRESULT SetFloatArray(const float* values, uint32_t count) = 0;
  [[nodiscard]] virtual HRESULT SetDoubleArray(const double* values, uint32_t count) = 0;
  [[nodiscard]] virtual HRESULT SetGuidArray(const GUID* values, uint32_t count) = 0;

 protected:
  ~IQZXmlNode() = default;
};

// A document bound to the file it was loaded from.
class IQZXmlFile : public IUnknown {
 public:
  // QZ_E_FILENOTFOUND keeps the document loaded so far; a file that does not parse leaves
  // the object empty and answers the parser's error.
  [[nodiscard]] virtual HRESULT Load(const char* path) = 0;
  // Saves to the file loaded, in the code page.
  [[nodiscard]] virtual HRESULT Save() = 0;
  [[nodiscard]] virtual HRESULT SaveTo(const char* path) = 0;
  // With the declaration, in the encoding (see SaveXmlToFile); the file loaded stays the one
  // Save writes.
  [[nodiscard]] virtual HRESULT SaveAs(const char* path, int32_t encoding) = 0;
  virtual HRESULT Close() = 0;
  // QZ_E_NOROOT when nothing is loaded.
  [[nodiscard]] virtual HRESULT GetRoot(IQZXmlNode** root) = 0;
  // A path whose first name is the root's (or '$', '.', ':' for any root), as GetPath gives.
  [[nodiscard]] virtual HRESULT FindNode(const char* path, IQZXmlNode** node) = 0;
  [[nodiscard]] virtual HRESULT WriteTo(IStreamOut* stream) = 0;

 protected:
  ~IQZXmlFile() = default;
};

// Loads the file into a new document: 0 and one reference in *file, else the failure.
[[nodiscard]] HRESULT OpenXmlFile(const char* path, IQZXmlFile** file);
// The same for a file's bytes; the document is bound to no file (Save answers E_INVALIDARG).
[[nodiscard]] HRESULT OpenXmlFile(std::span<const uint8_t> bytes, IQZXmlFile** file);
// A new root node built from the record and its subtree; null when memory fails.
IQZXmlNode* CreateXmlNode(const CXmlElementData* record);
// The value text at the path below the node, trimmed of spaces and TABs: 1, or 0 and an
// empty text when the path leads nowhere.
[[nodiscard]] int ReadXmlChildText(IQZXmlNode* node, const char* path, std::string& text);
// The same into a buffer of kXmlChildTextSize bytes (cut to fit).
constexpr uint32_t kXmlChildTextSize = 32;
[[nodiscard]] int ReadXmlChildTextBuf(IQZXmlNode* node, const char* path, char* buffer);
// 1 and the root's first child of exactly that name (with a reference), or 0.
[[nodiscard]] int FindRootChild(IQZXmlFile* file, const char* name, IQZXmlNode** child);

}  // namespace velmora
