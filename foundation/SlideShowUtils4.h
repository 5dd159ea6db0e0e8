#pragma once
// Operations on a show shared by the player, the start screen, the web-gallery builder and the
// editor. Safe to call from any thread on objects that thread owns.

#include "platform/vcl/Classes.h"

// A new list (owned by the caller) of the object's published property names, in name order.
TStringList* GetPublishedPropNames(const TObject* object);
// Copies the source's published values onto the destination's properties of the same names:
// simple values by their text (enumerations and sets by name), objects into objects recursively.
// Properties the destination does not publish are skipped.
void CopyPublishedProps(const TObject* source, TObject* destination);
