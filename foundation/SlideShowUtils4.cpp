/*
 * Lists and copies published properties through the run-time type information: names go into a new
 * list, simple values travel as their text, and object properties are copied member by member.
 */
#include "foundation/SlideShowUtils4.h"

#include "foundation/QvPropMaster.h"
#include "platform/vcl/TypInfo.h"

TStringList* GetPublishedPropNames(const TObject* object)
{
    auto* names = new TStringList();
    for (const TPropInfo* prop : GetPropList(object, tkProperties))
        names->Add(prop->Name);
    return names;
}

void CopyPublishedProps(const TObject* source, TObject* destination)
{
    for (const TPropInfo* prop : GetPropList(source, tkProperties)) {
        const TPropInfo* target = GetPropInfo(destination, prop->Name);
        if (!target)
            continue;
        // An object property is copied into the object the destination already holds, never
        // replaced; a null object on either side is skipped.
        if (prop->Kind() == tkClass) {
            if (target->Kind() != tkClass)
                continue;
            const TObject* from = GetObjectProp(source, prop);
            TObject* to = GetObjectProp(destination, target);
            if (from && to)
                CopyPublishedProps(from, to);
            continue;
        }
        // Read-only targets, and class targets facing a simple source, are skipped.
        if (target->Kind() == tkClass || !IsWritableProp(target))
            continue;
        TPropConverter::TextToProp(destination, target, TPropConverter::PropToText(source, prop));
    }
}
