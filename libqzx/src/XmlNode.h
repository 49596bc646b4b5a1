// The node behind IQZXmlNode.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qzx/XmlElementData.h"
#include "qzx/qzxunkimpl.h"
#include "qzx/qzxxml.h"

namespace velmora {

// Keeps one node of an XML tree and offers it to callers as a reference-counted IQZXmlNode. The
// links run two ways: a parent's list holds a reference to each child, while the child's pointer
// back up is uncounted. Whole subtrees cross into and out of this form as CXmlElementData records,
// and paths are resolved relative to the node they are asked of. The value is stored as a single
// string whatever type it is set or read as, with private templates parameterised by a Codec and a
// C++ type for the typed forms.
class CXmlNode : public TUnknownImpl<IQZXmlNode> {
 public:
  // Name and value are taken by value, so a caller can move its strings in. No parent is passed:
  // m_parent starts null and m_children empty, and a node joins a tree only afterwards.
  CXmlNode(std::string name, std::string value, int32_t kind);
  // Children are raw pointers, so destroying the vector releases none of them; their references
  // have to be given up explicitly.
  ~CXmlNode() override;

  // A new root built from the record and its subtree (only the children of elements count).
  static CXmlNode* FromRecord(const CXmlElementData& record);
  // The node of this library behind the interface, with a reference; null (and the query's
  // error in *result) for any other object.
  static CXmlNode* FromInterface(IUnknown* node, HRESULT* result);

  // The subtree as records, for the writer.
  std::unique_ptr<CXmlElementData> ExportData() const;
  // The node at a path relative to this one.
  [[nodiscard]] HRESULT FindByPath(const char* path, CXmlNode** node);

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT GetType(int32_t* kind) override;
  [[nodiscard]] HRESULT GetName(char* buffer, uint32_t* length) override;
  [[nodiscard]] HRESULT SetName(const char* name) override;
  [[nodiscard]] HRESULT GetPath(char* buffer, uint32_t* length) override;
  [[nodiscard]] HRESULT GetParent(IQZXmlNode** parent) override;
  // The argument may be any implementation of the interface. FromInterface is the way to reach the
  // CXmlNode members behind it, and it yields null for a foreign object.
  [[nodiscard]] HRESULT SetParent(IQZXmlNode* parent) override;
  [[nodiscard]] HRESULT GetChildCount(int32_t* count) override;
  // The index is signed here but size_t in the private helpers, so a negative one has to be
  // refused before conversion: -1 would turn into the largest size_t value.
  [[nodiscard]] HRESULT GetChild(int32_t index, IQZXmlNode** child) override;
  // The start position is passed by pointer, unlike the index of GetChild, so the call can both
  // read it and write a new one back.
  [[nodiscard]] HRESULT FindChild(int32_t* start, const char* name, IQZXmlNode** child) override;
  [[nodiscard]] HRESULT InsertChild(int32_t index, const char* name, const char* value,
                                    IQZXmlNode** child) override;
  [[nodiscard]] HRESULT InsertNode(int32_t index, IQZXmlNode* node) override;
  [[nodiscard]] HRESULT RemoveChildAt(int32_t index) override;
  [[nodiscard]] HRESULT RemoveChild(IQZXmlNode* node) override;
  [[nodiscard]] HRESULT RemoveChildrenByName(const char* name, int32_t* count) override;
  [[nodiscard]] HRESULT RemoveAllChildren() override;
  // Hands out the interface, whereas FindByPath gives the concrete class for use inside the
  // library.
  [[nodiscard]] HRESULT GetNode(const char* path, IQZXmlNode** node) override;
  [[nodiscard]] HRESULT HasNode(const char* path, int32_t* found) override;
  [[nodiscard]] HRESULT CreatePath(const char* path) override;
  [[nodiscard]] HRESULT WriteTo(IStreamOut* stream) override;
  [[nodiscard]] HRESULT LoadXml(const char* text) override;
  [[nodiscard]] HRESULT GetXml(char* buffer, uint32_t* length) override;
  [[nodiscard]] HRESULT Clone(IQZXmlNode** copy) override;
  // Returns a bare pointer with neither an HRESULT nor a length, so a failure cannot be reported
  // the way GetName does it.
  const char* GetNamePtr() override;
  const char* GetValuePtr() override;
  [[nodiscard]] HRESULT GetValue(char* buffer, uint32_t* length) override;
  [[nodiscard]] HRESULT SetValue(const char* value) override;
  [[nodiscard]] HRESULT GetBinary(uint8_t* buffer, uint32_t* length) override;
  [[nodiscard]] HRESULT SetBinary(const uint8_t* bytes, uint32_t count) override;

  [[nodiscard]] HRESULT GetInt8(int8_t* value, int8_t defaultValue) override;
  [[nodiscard]] HRESULT GetInt16(int16_t* value, int16_t defaultValue) override;
  [[nodiscard]] HRESULT GetInt32(int32_t* value, int32_t defaultValue) override;
  [[nodiscard]] HRESULT GetInt64(int64_t* value, int64_t defaultValue) override;
  [[nodiscard]] HRESULT GetUInt8(uint8_t* value, uint8_t defaultValue) override;
  [[nodiscard]] HRESULT GetUInt16(uint16_t* value, uint16_t defaultValue) override;
  [[nodiscard]] HRESULT GetUInt32(uint32_t* value, uint32_t defaultValue) override;
  [[nodiscard]] HRESULT GetUInt64(uint64_t* value, uint64_t defaultValue) override;
  // UINT can be the same type as uint32_t; the separate method name keeps this from clashing with
  // GetUInt32, which overloads would do.
  [[nodiscard]] HRESULT GetUInt(UINT* value, UINT defaultValue) override;
  [[nodiscard]] HRESULT GetAddr(addr_t* value, addr_t defaultValue) override;
  [[nodiscard]] HRESULT GetFloat(float* value, float defaultValue) override;
  [[nodiscard]] HRESULT GetDouble(double* value, double defaultValue) override;
  [[nodiscard]] HRESULT GetTime(int64_t* value, int64_t defaultValue) override;
  // Unlike the numeric getters, this takes no default, so the HRESULT is the only sign that no
  // GUID was read.
  [[nodiscard]] HRESULT GetGuid(GUID* value) override;

  // The count goes by pointer here but by value in the array setters, because a getter has to be
  // able to report a number back.
  [[nodiscard]] HRESULT GetInt8Array(int8_t* values, uint32_t* count, int8_t defaultValue) override;
  [[nodiscard]] HRESULT GetInt16Array(int16_t* values, uint32_t* count, int16_t defaultValue) override;
  [[nodiscard]] HRESULT GetInt32Array(int32_t* values, uint32_t* count, int32_t defaultValue) override;
  [[nodiscard]] HRESULT GetInt64Array(int64_t* values, uint32_t* count, int64_t defaultValue) override;
  [[nodiscard]] HRESULT GetUInt8Array(uint8_t* values, uint32_t* count, uint8_t defaultValue) override;
  [[nodiscard]] HRESULT GetUInt16Array(uint16_t* values, uint32_t* count, uint16_t defaultValue) override;
  [[nodiscard]] HRESULT GetUInt32Array(uint32_t* values, uint32_t* count, uint32_t defaultValue) override;
  [[nodiscard]] HRESULT GetUInt64Array(uint64_t* values, uint32_t* count, uint64_t defaultValue) override;
  [[nodiscard]] HRESULT GetUIntArray(UINT* values, uint32_t* count, UINT defaultValue) override;
  [[nodiscard]] HRESULT GetAddrArray(addr_t* values, uint32_t* count, addr_t defaultValue) override;
  [[nodiscard]] HRESULT GetFloatArray(float* values, uint32_t* count, float defaultValue) override;
  [[nodiscard]] HRESULT GetDoubleArray(double* values, uint32_t* count, double defaultValue) override;
  [[nodiscard]] HRESULT GetGuidArray(GUID* values, uint32_t* count) override;

  // The hex choice exists only on the setting side. No getter takes a matching flag, so a reader
  // cannot be told by its caller which form was written.
  [[nodiscard]] HRESULT SetInt8(int8_t value, int32_t hex) override;
  [[nodiscard]] HRESULT SetInt16(int16_t value, int32_t hex) override;
  [[nodiscard]] HRESULT SetInt32(int32_t value, int32_t hex) override;
  [[nodiscard]] HRESULT SetInt64(int64_t value) override;
  [[nodiscard]] HRESULT SetUInt8(uint8_t value, int32_t hex) override;
  [[nodiscard]] HRESULT SetUInt16(uint16_t value, int32_t hex) override;
  [[nodiscard]] HRESULT SetUInt32(uint32_t value, int32_t hex) override;
  [[nodiscard]] HRESULT SetUInt64(uint64_t value) override;
  [[nodiscard]] HRESULT SetUInt(UINT value, int32_t hex) override;
  [[nodiscard]] HRESULT SetAddr(addr_t value) override;
  [[nodiscard]] HRESULT SetFloat(float value) override;
  [[nodiscard]] HRESULT SetDouble(double value) override;
  // Takes a mask where the integer setters take hex; both are int32_t, so the compiler will not
  // notice one passed for the other.
  [[nodiscard]] HRESULT SetTime(int64_t value, int32_t mask) override;
  [[nodiscard]] HRESULT SetGuid(const GUID& value) override;

  [[nodiscard]] HRESULT SetInt8Array(const int8_t* values, uint32_t count, int32_t hex) override;
  [[nodiscard]] HRESULT SetInt16Array(const int16_t* values, uint32_t count, int32_t hex) override;
  [[nodiscard]] HRESULT SetInt32Array(const int32_t* values, uint32_t count, int32_t hex) override;
  [[nodiscard]] HRESULT SetInt64Array(const int64_t* values, uint32_t count) override;
  [[nodiscard]] HRESULT SetUInt8Array(const uint8_t* values, uint32_t count, int32_t hex) override;
  [[nodiscard]] HRESULT SetUInt16Array(const uint16_t* values, uint32_t count, int32_t hex) override;
  [[nodiscard]] HRESULT SetUInt32Array(const uint32_t* values, uint32_t count, int32_t hex) override;
  [[nodiscard]] HRESULT SetUInt64Array(const uint64_t* values, uint32_t count) override;
  [[nodiscard]] HRESULT SetUIntArray(const UINT* values, uint32_t count, int32_t hex) override;
  [[nodiscard]] HRESULT SetAddrArray(const addr_t* values, uint32_t count) override;
  [[nodiscard]] HRESULT SetFloatArray(const float* values, uint32_t count) override;
  [[nodiscard]] HRESULT SetDoubleArray(const double* values, uint32_t count) override;
  [[nodiscard]] HRESULT SetGuidArray(const GUID* values, uint32_t count) override;

 private:
  // Replaces name, value, kind and children with the record's, all or nothing.
  void ImportData(const CXmlElementData& record);
  // Const, so the source subtree is only read. The result is a raw pointer that nothing frees
  // automatically; the caller has to take charge of it.
  CXmlNode* CloneTree() const;
  // A node must not go beneath itself or its own descendant, which IsSelfOrAncestorOf can detect.
  // With A holding B and B holding C, putting A under C would close a ring of references that
  // never drops to zero.
  void Insert(size_t at, CXmlNode* child);
  // Taking an item out of a vector shifts the later ones down: removing index 0 from {a, b, c}
  // leaves b at 0, so a forward loop that also advances would skip b.
  void RemoveAt(size_t at);
  // Whether this node is the node itself or one of its ancestors.
  bool IsSelfOrAncestorOf(const CXmlNode* node) const;
  // E_INVALIDARG for a null pointer, QZ_E_WRONGNODETYPE unless this is a value item.
  [[nodiscard]] HRESULT CheckValue(const void* pointer) const;

  // Codec comes first because it cannot be deduced, while T follows from the arguments. T alone
  // would not be enough: GetInt64 and GetTime both use int64_t.
  template <class Codec, class T>
  [[nodiscard]] HRESULT GetTyped(T* value, T defaultValue);
  template <class Codec, class T>
  [[nodiscard]] HRESULT GetTypedArray(T* values, uint32_t* count, T defaultValue);
  template <class Codec, class T>
  [[nodiscard]] HRESULT SetTyped(T value, int32_t hex);
  // Always expects a hex argument, so a public setter without one, such as SetInt64Array, must
  // supply a value itself to use it.
  template <class Codec, class T>
  [[nodiscard]] HRESULT SetTypedArray(const T* values, uint32_t count, int32_t hex);

  std::string m_name;
  std::string m_value;
  // Not counted: the parent's children list holds the reference.
  CXmlNode* m_parent = nullptr;
  // Has no initialiser, unlike m_parent, so the constructor must set it. CheckValue depends on the
  // node's kind to turn away anything but a value item.
  int32_t m_kind;
  // Order matters, since callers address children by index. Copying this vector copies pointers
  // without adding references.
  std::vector<CXmlNode*> m_children;
};

}  // namespace velmora
