// The test plug-in module: several plug-in classes in one shared object, served by
// DllGetClassObject. It includes nothing of the program but the plug-in header, as a plug-in of a
// third party would, and is built by both compilers.

#include "editor/TessaroInterfaces.h"
#include "tests/editor/modules/TestPluginClasses.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The version block that the editor's "Plug-ins" window reads (TestPluginModuleVersion).
__attribute__((used, section(".qvversion"))) static const char kVersionBlock[] = "1.2.3.4";

namespace {

// Each byte becomes a UTF-16 unit of the same value, so the text is read as Latin-1; "&Reverse"
// gives a string of 8 units.
BSTR MakeBSTR(const char* text)
{
    std::u16string wide;
    for (const char* c = text; *c; ++c)
        wide += char16_t(static_cast<unsigned char>(*c));
    return SysAllocStringLen(wide.data(), uint32_t(wide.size()));
}

// A byte stream in memory, for the glyph.
class MemoryStream final : public ComObject<IStream> {
public:
    // Holds the bytes and a read cursor; it can only be read and sought, and writing or resizing
    // is refused with STG_E_ACCESSDENIED.
    explicit MemoryStream(std::string bytes)
        : bytes_(std::move(bytes))
    {
    }
    HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override
    {
        // The read is limited to what is left from the cursor, and a cursor at or past the end
        // gives 0 bytes, still with S_OK.
        const size_t n = position_ < bytes_.size() ? std::min<size_t>(count, bytes_.size() - position_) : 0;
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (read)
            *read = uint32_t(n);
        return S_OK;
    }
    HRESULT Write(const void*, uint32_t, uint32_t*) override { return STG_E_ACCESSDENIED; }
    // SET counts from 0, CUR from the cursor, and any other origin from the end. Only a negative
    // result is refused, so on the 822-byte glyph Seek(10, END) puts the cursor at 832, and later
    // reads return 0 bytes.
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override
    {
        const int64_t base = origin == STREAM_SEEK_SET ? 0
            : origin == STREAM_SEEK_CUR                ? int64_t(position_)
                                                       : int64_t(bytes_.size());
        if (base + move < 0)
            return STG_E_INVALIDFUNCTION;
        position_ = size_t(base + move);
        if (newPosition)
            *newPosition = position_;
        return S_OK;
    }
    HRESULT SetSize(uint64_t) override { return STG_E_ACCESSDENIED; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return E_NOTIMPL; }
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::string bytes_;
    size_t position_ = 0;
};

// Appends the size lowest bytes of value, least significant first: 822 (0x336) with size 4 gives
// 0x36, 0x03, 0x00, 0x00.
void PutLE(std::string& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += char((value >> (8 * i)) & 0xFF);
}

// A 16 x 16 bitmap file, 24 bits a pixel: a red arrow on white.
std::string GlyphBitmap()
{
    // The pixels start after the standard 54-byte BMP headers (14 + 40), and the file is 54 + 768
    // = 822 bytes; a 48-byte row is already a multiple of 4, so the rows need no padding.
    std::string bytes = "BM";
    const uint32_t rowBytes = 16 * 3, dataSize = rowBytes * 16;
    PutLE(bytes, 54 + dataSize, 4);
    PutLE(bytes, 0, 4);
    PutLE(bytes, 54, 4);
    PutLE(bytes, 40, 4);
    PutLE(bytes, 16, 4);
    PutLE(bytes, 16, 4);
    PutLE(bytes, 1, 2);
    PutLE(bytes, 24, 2);
    PutLE(bytes, 0, 4);
    PutLE(bytes, dataSize, 4);
    PutLE(bytes, 2835, 4);
    PutLE(bytes, 2835, 4);
    PutLE(bytes, 0, 4);
    PutLE(bytes, 0, 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Arrow pixels satisfy |y - 8| <= x / 2 for x below 14: x = 0 covers only y = 8, x = 6
            // covers y 5 to 11, and x = 13 covers y 2 to 14. Pixels are stored blue, green, red,
            // so the arrow is red and the rest white.
            const bool arrow = std::abs(y - 8) <= x / 2 && x < 14;
            bytes += char(arrow ? 0x20 : 0xFF); // blue
            bytes += char(arrow ? 0x20 : 0xFF); // green
            bytes += char(0xFF); // red
        }
    return bytes;
}

// Reads 4096-byte chunks from the stream's current position until a read fails or returns no
// bytes.
std::string ReadAll(IStream* stream)
{
    std::string text;
    char buffer[4096];
    uint32_t read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        text.append(buffer, read);
    return text;
}

// Rewinds, writes the whole text and treats a short write as failure, then sets the size to the
// text's length so that no tail of a longer old project remains.
HRESULT Replace(IStream* stream, const std::string& text)
{
    if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr)))
        return E_FAIL;
    uint32_t written = 0;
    if (FAILED(stream->Write(text.data(), uint32_t(text.size()), &written)) || written != text.size())
        return E_FAIL;
    return stream->SetSize(text.size());
}

// Splits only on CRLF; empty lines in the middle are kept, a trailing CRLF adds no empty last
// entry, and "a\r\n\r\nb" gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The show text with the lines of its "[Slides]" section in reverse order.
std::string ReverseSlides(const std::string& text)
{
    // Only the lines after "[Slides]" are reversed, up to the first empty line or the next "["
    // header; for "[Slides]", "a", "b", "c", "" they become "c", "b", "a". The rejoined text ends
    // every line with CRLF, and text without the section is passed through with only its line
    // endings normalised.
    std::vector<std::string> lines = SplitLines(text);
    size_t first = 0;
    while (first < lines.size() && lines[first] != "[Slides]")
        ++first;
    if (first < lines.size()) {
        size_t end = ++first;
        while (end < lines.size() && !lines[end].empty() && lines[end][0] != '[')
            ++end;
        std::reverse(lines.begin() + long(first), lines.begin() + long(end));
    }
    std::string result;
    for (const std::string& line : lines)
        result += line + "\r\n";
    return result;
}

enum class Behaviour { Reverse, Untouched, Garbage, Failing };

// Needs all four pointers, or it returns E_POINTER. It reads the whole project first and then acts
// by behaviour: Reverse writes the reversed show, Untouched writes a different show but reports 0,
// Garbage writes non-show text reporting -1, and Failing returns E_FAIL without writing.
class Command : public ComObject<ITessaroPlugin, ITessaroPluginCommand> {
public:
    explicit Command(Behaviour behaviour)
        : behaviour_(behaviour)
    {
    }
    HRESULT Execute(HWND, BSTR projectFileName, ITransitionLibraryList* libraries, IStream* project, int32_t,
        LongBool* modified) override
    {
        if (!project || !modified || !projectFileName || !libraries)
            return E_POINTER;
        const std::string text = ReadAll(project);
        switch (behaviour_) {
        case Behaviour::Reverse:
            *modified = -1;
            return Replace(project, ReverseSlides(text));
        case Behaviour::Untouched:
            *modified = 0;
            return Replace(project, "[Slides]\r\nuntouched.jpg\r\n");
        case Behaviour::Garbage:
            *modified = -1;
            return Replace(project, "this is no show\r\n");
        case Behaviour::Failing:
            return E_FAIL;
        }
        return E_UNEXPECTED;
    }

private:
    Behaviour behaviour_;
};

// Adds a caption, a fixed hint, an optional glyph and the menu-button flag on top of a Command it
// owns, and forwards Execute to it unchanged.
class MenuCommand final : public ComObject<ITessaroPlugin, ITessaroPluginMenuItem, ITessaroPluginCommand> {
public:
    MenuCommand(Behaviour behaviour, const char* caption, bool glyph)
        : command_(behaviour)
        , caption_(caption)
        , glyph_(glyph)
    {
    }
    HRESULT GetCaption(BSTR* caption) override
    {
        *caption = MakeBSTR(caption_);
        return S_OK;
    }
    HRESULT GetHint(BSTR* hint) override
    {
        *hint = MakeBSTR("Test plug-in");
        return S_OK;
    }
    HRESULT GetGlyph(IStream** glyph) override
    {
        *glyph = glyph_ ? new MemoryStream(GlyphBitmap()) : nullptr;
        return S_OK;
    }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    uint32_t GetFlags() override { return PLUGIN_FLAG_MENU_BUTTON; }
    HRESULT Execute(HWND window, BSTR name, ITransitionLibraryList* libraries, IStream* project, int32_t reserved,
        LongBool* modified) override
    {
        return command_.Execute(window, name, libraries, project, reserved, modified);
    }

private:
    Command command_; // lives and dies with this object
    const char* caption_;
    bool glyph_;
};

// Answers only IUnknown.
class NotAPlugin final : public ComObject<IUnknown> {
};

// Each known CLSID gets a new object carrying its initial reference, and an unknown one gets
// nullptr. The static_cast picks one interface base, because a class deriving from several
// interfaces has no single conversion to IUnknown. CommandOnly builds a bare Command, which has no
// menu-item interface.
IUnknown* NewObject(REFCLSID clsid)
{
    if (clsid == CLSID_TestReverse)
        return static_cast<ITessaroPluginMenuItem*>(new MenuCommand(Behaviour::Reverse, "&Reverse", true));
    if (clsid == CLSID_TestCommandOnly)
        return static_cast<ITessaroPluginCommand*>(new Command(Behaviour::Reverse));
    if (clsid == CLSID_TestUntouched)
        return static_cast<ITessaroPluginMenuItem*>(new MenuCommand(Behaviour::Untouched, "Untouched", false));
    if (clsid == CLSID_TestGarbage)
        return static_cast<ITessaroPluginMenuItem*>(new MenuCommand(Behaviour::Garbage, "Garbage", false));
    if (clsid == CLSID_TestFailing)
        return static_cast<ITessaroPluginMenuItem*>(new MenuCommand(Behaviour::Failing, "Failing", false));
    if (clsid == CLSID_TestNotAPlugin)
        return new NotAPlugin;
    return nullptr;
}

// Remembers its CLSID and builds a new object on every CreateInstance, refusing aggregation; the
// QueryInterface followed by Release leaves the object alive only if the requested interface was
// found.
class Factory final : public ComObject<IClassFactory> {
public:
    explicit Factory(const CLSID& clsid)
        : clsid_(clsid)
    {
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IUnknown* created = NewObject(clsid_);
        if (!created)
            return CLASS_E_CLASSNOTAVAILABLE;
        const HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }
    HRESULT LockServer(int32_t) override { return S_OK; }

private:
    CLSID clsid_;
};

} // namespace

// Builds and releases a probe object first, so an unknown CLSID fails with
// CLASS_E_CLASSNOTAVAILABLE before any factory exists; the factory is then handed out through the
// requested interface, and released if that interface is missing.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IUnknown* probe = NewObject(clsid);
    if (!probe)
        return CLASS_E_CLASSNOTAVAILABLE;
    probe->Release();
    auto* factory = new Factory(clsid);
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}
