#pragma once
// TPropInfoList: the published properties of an object's class whose kinds are in a given set,
// in name order (letters folded to upper case, a prefix first), optionally limited to the names
// of an include list. Used by the property persistence to look properties up by name.
// One object is used by one thread at a time.

#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"

#include <vector>

class TPropInfoList : public TObject {
public:
    // A null object gives an empty list. With an include list, every property whose name the list
    // does not contain (by the list's own look-up) is left out.
    TPropInfoList(const TObject* object, TTypeKinds kinds, const TStrings* includeList = nullptr);
    const char* className() const override { return "TPropInfoList"; }

    int Count() const { return int(items_.size()); }
    const TPropInfo* Items(int index) const;  // EListError outside the list
    // The property of that name compared without regard to case; null when there is none.
    const TPropInfo* Find(const QString& name) const;
    // Removes an entry, closing the gap.
    void Delete(int index);

private:
    std::vector<const TPropInfo*> items_;
};
