#pragma once
// The interfaces between the editor and its plug-ins, and the access interface of the optional
// extension module "ExLib.so". This is the header for plug-in authors: free of Qt, it needs only
// the headers it includes (the COM base, the byte stream and the effect-library interfaces).
//
// A plug-in is an in-process COM class in a shared object (.so) that exports
//     extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
// and is registered for the editor in two places of the user's registry:
//   "\Software\Quorvel Software\Tessaro 2\Plugins\<any name>" with the texts "CLSID" (the class
//   identifier in braced form) and "Description" (the name the user sees), and
//   HKEY_CLASSES_ROOT "\CLSID\{...}\InprocServer32" whose default value is the absolute path of the
//   shared object. The editor creates one object per plug-in at start and keeps it until it ends.
//
// The "Plug-ins" window lists each plug-in's Description and the version of its shared object.
// A module shows a version by carrying an ELF section named ".qvversion" that holds the version
// as text, "major.minor.release.build", UTF-8, zero-terminated, at most 256 bytes; a module
// without one shows an empty version. In C++:
//     __attribute__((used, retain, section(".qvversion"))) static const char version[] = "1.2.0.7";
//
// Rules of the boundary:
// - Every call comes from the editor's main thread.
// - No exception may leave a method; a failure is a failed HRESULT.
// - The slot order of each interface is part of the contract; interfaces have no virtual
//   destructor, objects free themselves in Release.
// - Strings are BSTRs (platform/com/ComBase.h): a string handed out is allocated with
//   SysAllocString / SysAllocStringLen and freed by the receiver with SysFreeString; a string
//   handed in belongs to the caller and is valid during the call only.

#include "platform/com/ComBase.h"
#include "platform/com/ObjIdl.h"
#include "playback/TransitionInterfaces.h"

#include <cstdint>

// The main window's native window id (an X11 window id under X11; 0 where there is none), for
// plug-ins that open windows of their own over the editor.
using HWND = uintptr_t;
// A 32-bit truth value: 0 is false, anything else true.
using LongBool = int32_t;

// Every plug-in object answers this; it has no methods of its own.
class ITessaroPlugin : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{5F2F00F1-F1A9-418B-9F0F-BA592CFB936B}");

protected:
    ~ITessaroPlugin() = default;
};

// Bit 0 of ITessaroPluginMenuItem::GetFlags: the plug-in wants a button in the "&Tools" menu.
inline constexpr uint32_t PLUGIN_FLAG_MENU_BUTTON = 1;

// A plug-in that offers a menu button.
class ITessaroPluginMenuItem : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{A48A2FAB-6B69-402C-8F6A-F730F4416A99}");
    virtual HRESULT GetCaption(BSTR* caption) = 0;  // slot 3: "&" marks the access key
    virtual HRESULT GetHint(BSTR* hint) = 0;        // slot 4: the status tip
    // slot 5: a stream holding a bitmap file (".bmp"), read from its start; or null for none.
    virtual HRESULT GetGlyph(IStream** glyph) = 0;
    virtual HRESULT Reserved6() = 0;                // slot 6: never called by the editor
    // slot 7: not a COM method, a plain result; bit 0 is PLUGIN_FLAG_MENU_BUTTON.
    virtual uint32_t GetFlags() = 0;

protected:
    ~ITessaroPluginMenuItem() = default;
};

// A plug-in that runs a command on the open project.
class ITessaroPluginCommand : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{DD4B9D16-9666-4E0E-87B7-26B0972CC44E}");
    // slot 3. The parameters come in the order below, which is fixed: the parent window, the
    // project's file name, the effect libraries, the project stream, the reserved value, the
    // modified flag. `project` holds the open project as show-document text (UTF-8, CR LF lines),
    // positioned at its start. To change the project, write the changed document into the same
    // stream from its start, set the stream's size to what was written (IStream::SetSize) and set
    // *modified to true; the editor then reads the stream from its start and takes the result only
    // when it reads as a show. With *modified false the editor leaves the project as it was,
    // whatever the stream holds. `projectFileName` is the project's file name ("UNNAMED.SS" for a
    // project never saved); `transitionLibraries` the editor's effect libraries; `reserved` is 0.
    virtual HRESULT Execute(HWND parentWindow, BSTR projectFileName, ITransitionLibraryList* transitionLibraries,
                            IStream* project, int32_t reserved, LongBool* modified) = 0;

protected:
    ~ITessaroPluginCommand() = default;
};

// The extension module "ExLib.so" in the program's folder, created without registration through
// its DllGetClassObject with CLSID_ExLib. The editor calls Initialize once at start and Finalize
// once when its main window closes, then releases the object and unloads the module.
class IExLibAccess : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{75B98312-4802-4BD7-83D2-61219DAD5667}");
    // slot 3: the program file's absolute path, UTF-8, zero-terminated, valid during the call.
    virtual void Initialize(const char* exeFileName) = 0;
    virtual void Finalize() = 0;                    // slot 4

protected:
    ~IExLibAccess() = default;
};

inline constexpr CLSID CLSID_ExLib = MakeGUID("{BA8C9E43-594F-4CBD-990F-024BDF38994B}");
