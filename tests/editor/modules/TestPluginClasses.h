#pragma once
// The classes of the test plug-in module and of the test extension module.

#include "platform/com/ComBase.h"

// Reverses the order of the project's slides; a menu button with a caption, hint and glyph.
inline constexpr GUID CLSID_TestReverse = MakeGUID("{3C6D9E10-7A51-4F2B-8E0D-5B1A2C3D4E01}");
// A command without a menu item: it reverses too, but there is no button to run it.
inline constexpr GUID CLSID_TestCommandOnly = MakeGUID("{3C6D9E10-7A51-4F2B-8E0D-5B1A2C3D4E02}");
// Writes a different project into the stream, but reports Modified false.
inline constexpr GUID CLSID_TestUntouched = MakeGUID("{3C6D9E10-7A51-4F2B-8E0D-5B1A2C3D4E03}");
// Reports Modified true with text that is no show document.
inline constexpr GUID CLSID_TestGarbage = MakeGUID("{3C6D9E10-7A51-4F2B-8E0D-5B1A2C3D4E04}");
// Fails its command with E_FAIL.
inline constexpr GUID CLSID_TestFailing = MakeGUID("{3C6D9E10-7A51-4F2B-8E0D-5B1A2C3D4E05}");
// An object that is no plug-in (it lacks ITessaroPlugin).
inline constexpr GUID CLSID_TestNotAPlugin = MakeGUID("{3C6D9E10-7A51-4F2B-8E0D-5B1A2C3D4E06}");

// The version text the module carries.
inline constexpr const char* TestPluginModuleVersion = "1.2.3.4";
