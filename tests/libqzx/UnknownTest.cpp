/*
 * Checks the shared reference counting and interface lookup of TUnknownImpl, the comparison of
 * objects and identifiers, and the ScopedBuffer owner. CTwoFaced carries two interfaces on one
 * count and raises a caller's counter in its destructor, so tests see both what Release answers
 * and when the object really dies. Each new object starts with one reference, which the test must
 * release itself.
 */
#include <gtest/gtest.h>

#include "qzx/qzxiids.h"
#include "qzx/qzxunkimpl.h"
#include "qzx/scopedbuffer.h"

namespace velmora {

namespace {

class IFirst : public IUnknown {
 public:
  virtual int First() = 0;
};

class ISecond : public IUnknown {
 public:
  virtual int Second() = 0;
};

// Two interfaces on one object, counting destructions.
class CTwoFaced : public TUnknownImpl<IFirst, ISecond> {
 public:
  explicit CTwoFaced(int* destroyed) : m_destroyed(destroyed) {}
  ~CTwoFaced() override { ++*m_destroyed; }
  // The table pairs each identifier with the pointer to hand out. The casts matter: the two bases
  // lie at different addresses inside the object, and once a pointer is stored as void* the
  // compiler can no longer adjust it.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryInterfaceFrom(
        *this, iid, out,
        {{&IID_IStreamIn, static_cast<IFirst*>(this)}, {&IID_IStreamOut, static_cast<ISecond*>(this)}});
  }
  int First() override { return 1; }
  int Second() override { return 2; }

 private:
  // Borrowed from the test, so the int must outlive the object, whose destructor writes to it.
  int* m_destroyed;
};

TEST(UnknownTest, CountIsSharedAndTheLastReleaseDestroys) {
  int destroyed = 0;
  IFirst* first = new CTwoFaced(&destroyed);
  // The count runs 1, 2, 1, then 2 through QueryInterface, 1 after releasing second, and 0 at the
  // end; either interface changes the same count.
  EXPECT_EQ(first->AddRef(), 2u);
  EXPECT_EQ(first->Release(), 1u);
  ISecond* second = nullptr;
  ASSERT_EQ(first->QueryInterface(IID_IStreamOut, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(second->Second(), 2);
  EXPECT_EQ(second->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(UnknownTest, IUnknownYieldsTheFirstInterface) {
  int destroyed = 0;
  auto* object = new CTwoFaced(&destroyed);
  ISecond* asSecond = object;
  void* unknown = nullptr;
  ASSERT_EQ(asSecond->QueryInterface(IID_IUnknown, &unknown), S_OK);
  // Asking through the second interface still yields the first table entry, so an object has one
  // identity pointer.
  EXPECT_EQ(unknown, static_cast<IFirst*>(object));
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(object->Release(), 0u);
}

TEST(UnknownTest, UnknownIdentifierLeavesTheOutPointer) {
  int destroyed = 0;
  auto* object = new CTwoFaced(&destroyed);
  // A recognisable value that the failed lookup must leave untouched. The final Release answering
  // 0 shows that no reference was taken either.
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(object->QueryInterface(IID_IQZXmlNode, &out), E_NOINTERFACE);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(object->QueryInterface(IID_IStreamIn, nullptr), E_INVALIDARG);
  EXPECT_EQ(object->Release(), 0u);
}

TEST(UnknownTest, SameObjectIsRecognisedThroughAnyInterface) {
  int destroyed = 0;
  auto* object = new CTwoFaced(&destroyed);
  auto* other = new CTwoFaced(&destroyed);
  EXPECT_EQ(IsSameComObject(static_cast<IFirst*>(object), static_cast<ISecond*>(object)), 1);
  EXPECT_EQ(IsSameComObject(static_cast<IFirst*>(object), static_cast<IFirst*>(other)), 0);
  // Two nulls count as the same object; null against a real object does not.
  EXPECT_EQ(IsSameComObject(nullptr, nullptr), 1);
  EXPECT_EQ(IsSameComObject(static_cast<IFirst*>(object), nullptr), 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(other->Release(), 0u);
  EXPECT_EQ(destroyed, 2);
}

TEST(UnknownTest, IdentifiersCompareAsRawBytes) {
  EXPECT_TRUE(IsEqualGUID(IID_IQZFileArchive, IID_IQZFileArchive));
  EXPECT_FALSE(IsEqualGUID(IID_IQZXmlNode, IID_IQZXmlNodeImpl));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&IID_IUnknown);
  // The last eight bytes of a GUID begin at offset 4 + 2 + 2 = 8 and are stored in written order.
  EXPECT_EQ(bytes[8], 0xC0);
  EXPECT_EQ(bytes[15], 0x46);
}

TEST(ScopedBufferTest, FreesOnceAndNullsTheOwner) {
  int* array = new int[4];
  {
    // ScopedBuffer takes the address of the owner's pointer, so Free can null it; the destructor
    // then finds null and does not free again. The flag is true for new[] and false for plain new.
    ScopedBuffer<int> holder(&array, true);
    holder.Free();
    EXPECT_EQ(array, nullptr);
  }
  int* single = new int(5);
  { ScopedBuffer<int> holder(&single, false); }
  EXPECT_EQ(single, nullptr);
  int* none = nullptr;
  ScopedBuffer<int> holder(&none, false);
  holder.Free();
  EXPECT_EQ(none, nullptr);
}

}  // namespace

}  // namespace velmora
