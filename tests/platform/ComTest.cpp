/*
 * Covers the COM layer: GUID text conversion, a ComObject that implements two interfaces and is
 * reference counted, BSTR allocation with explicit lengths, and HRESULT checks that raise
 * exceptions carrying message text. The reference-counting test watches the liveObjects counter,
 * which TGreeter raises in its constructor and lowers in its destructor.
 */
#include "platform/com/Com.h"

#include <gtest/gtest.h>

namespace {

class IGreeter : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    virtual int Greet() = 0;

protected:
    // Protected, so code holding only an IGreeter* cannot delete the object directly.
    ~IGreeter() = default;
};

class ICounter : public IUnknown {
public:
    // This differs from IGreeter's IID only in the last byte, and that is enough for
    // QueryInterface to tell the two apart.
    static constexpr GUID IID = MakeGUID("{6B29FC40-CA47-1067-B31D-00DD010662DB}");
    virtual int Count() = 0;

protected:
    ~ICounter() = default;
};

int liveObjects = 0;

// ComObject supplies IUnknown for both interfaces. Greet and Count return different constants, so
// a test can tell which interface a pointer reaches.
class TGreeter : public ComObject<IGreeter, ICounter> {
public:
    TGreeter() { ++liveObjects; }
    ~TGreeter() override { --liveObjects; }
    int Greet() override { return 1; }
    int Count() override { return 2; }
};

} // namespace

TEST(Guid, TextRoundTripAndRejects)
{
    // The input is lower-case hex and the text comes back upper case. Data4[7] holds the last byte
    // pair of the text, 0xDA.
    constexpr GUID guid = MakeGUID("{6b29fc40-ca47-1067-b31d-00dd010662da}");
    EXPECT_EQ(GUIDToString(guid), QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
    EXPECT_EQ(StringToGUID(GUIDToString(guid)), guid);
    EXPECT_EQ(guid.Data4[7], 0xDA);
    // Rejected in turn: empty text, missing braces, the non-hex digit G, a wrong separator, and
    // trailing text.
    for (const char* bad : {"", "6B29FC40-CA47-1067-B31D-00DD010662DA", "{6B29FC40-CA47-1067-B31D-00DD010662DG}",
                            "{6B29FC40+CA47-1067-B31D-00DD010662DA}", "{6B29FC40-CA47-1067-B31D-00DD010662DA}x"}) {
        GUID out;
        EXPECT_FALSE(TryStringToGUID(QString::fromLatin1(bad), out)) << bad;
    }
    EXPECT_THROW(StringToGUID(QStringLiteral("nope")), EConvertError);
    EXPECT_FALSE(CreateGUID() == CreateGUID());
}

TEST(ComObject, QueryInterfaceAndReferenceCounting)
{
    {
        ComPtr<IGreeter> greeter = MakeComObject<TGreeter>();
        EXPECT_EQ(liveObjects, 1);
        ComPtr<ICounter> counter = greeter.As<ICounter>();
        ASSERT_TRUE(counter);
        EXPECT_EQ(counter->Count(), 2);
        ComPtr<IUnknown> unknown1 = greeter.As<IUnknown>();
        ComPtr<IUnknown> unknown2 = counter.As<IUnknown>();
        EXPECT_EQ(unknown1.Get(), unknown2.Get());  // one identity whatever interface is asked

        // Set to non-null first, so the check below proves that a failed QueryInterface clears the
        // out pointer.
        void* missing = reinterpret_cast<void*>(1);
        EXPECT_EQ(greeter->QueryInterface(MakeGUID("{00000000-0000-0000-0000-000000000001}"), &missing), E_NOINTERFACE);
        EXPECT_EQ(missing, nullptr);
        // A null out pointer gives E_POINTER even when the IID is supported.
        EXPECT_EQ(greeter->QueryInterface(IGreeter::IID, nullptr), E_POINTER);
    }
    EXPECT_EQ(liveObjects, 0);
}

TEST(Bstr, AllocatesWithLengthAndConverts)
{
    BSTR text = SysAllocQString(QStringLiteral(u"a\0b€"));
    EXPECT_EQ(SysStringLen(text), 4u);  // an embedded zero is part of the string
    SysFreeString(text);
    // The length is passed explicitly, so the zero between x and y is kept.
    text = SysAllocStringLen(u"x\0y", 3);
    EXPECT_EQ(BSTRToQString(text), QString(reinterpret_cast<const QChar*>(u"x\0y"), 3));
    SysFreeString(text);
    // A null BSTR counts as length 0 and converts to a null QString.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_TRUE(BSTRToQString(nullptr).isNull());
}

TEST(HResult, OleCheckRaisesWithText)
{
    // S_FALSE is nonzero but a success code, so OleCheck returns it instead of raising.
    EXPECT_EQ(OleCheck(S_FALSE), S_FALSE);
    try {
        OleCheck(E_NOINTERFACE);
        FAIL();
    } catch (const EOleSysError& error) {
        EXPECT_EQ(error.ErrorCode(), E_NOINTERFACE);
        EXPECT_EQ(error.Message(), QStringLiteral("No such interface supported"));
    }
    // A code with no known text becomes "Error" followed by its eight hex digits.
    EXPECT_EQ(HResultMessage(MakeHResult(0x80012345)), QStringLiteral("Error 80012345"));
}
