/*
 * Keeps the property pointers that GetPropList returns for an object and kinds, dropping any whose
 * name an include list lacks. It offers checked index access, lookup by name without regard to
 * case, and removal.
 */
#include "foundation/QvUtils/QvPropInfoList.h"

#include <algorithm>

TPropInfoList::TPropInfoList(const TObject* object, TTypeKinds kinds, const TStrings* includeList)
    : items_(GetPropList(object, kinds))
{
    if (includeList)
        std::erase_if(items_, [includeList](const TPropInfo* prop) { return includeList->IndexOf(prop->Name) < 0; });
}

const TPropInfo* TPropInfoList::Items(int index) const
{
    if (index < 0 || index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[size_t(index)];
}

const TPropInfo* TPropInfoList::Find(const QString& name) const
{
    for (const TPropInfo* prop : items_)
        if (QString::compare(prop->Name, name, Qt::CaseInsensitive) == 0) return prop;
    return nullptr;
}

void TPropInfoList::Delete(int index)
{
    // Called for its bounds check only: an out-of-range index throws EListError before the erase.
    Items(index);
    items_.erase(items_.begin() + index);
}
