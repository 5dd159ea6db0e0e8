/*
 * Maps the property master's node tree onto the sections of an INI container: a node is only a
 * path, and its values are the key=value lines of the section with that name. Nodes and node lists
 * share one reference-counted holder of the container and read it anew on every call. Nothing is
 * cached, and a node made by CreateChild has no section until a value is written into it. A node
 * list takes the matching section names when it is built. TQvIniPropStorage wraps a container that
 * the holder does not own.
 */
#include "foundation/persistence/QvIniPropStorage.h"

#include "foundation/QvUtils/QvUtils.h"

namespace {

const QChar PathSeparator = u'\\';

} // namespace

bool IsDirectChildSection(const QString& parentPath, const QString& section)
{
    // The length of the parent path plus its separator. Example: parent "Show" and section
    // "Show\Cue" give a prefix of 5, the section starts with "Show", its fifth character is "\"
    // and "Cue" holds no further "\", so the result is true; "Show\Cue\Fx" fails the last test and
    // "Shows" fails the next one.
    const qsizetype prefixLength = parentPath.endsWith(PathSeparator) ? parentPath.size() : parentPath.size() + 1;
    if (section.size() <= prefixLength || !section.startsWith(parentPath))
        return false;
    if (!parentPath.endsWith(PathSeparator) && section[parentPath.size()] != PathSeparator)
        return false;
    return !QStringView(section).mid(prefixLength).contains(PathSeparator);
}

// ---- TIniHolder ------------------------------------------------------------------------------

TIniHolder::~TIniHolder()
{
    if (ownsIniFile_)
        delete iniFile_;
}

// ---- TQvIniNode ------------------------------------------------------------------------------

QString TQvIniNode::GetName()
{
    const qsizetype at = path_.lastIndexOf(PathSeparator);
    // A path with no separator, such as a root path, is its own name.
    return at < 0 ? path_ : path_.mid(at + 1);
}

QString TQvIniNode::RawLine(int index)
{
    // The whole section is copied on every call, so each indexed read of a name or value copies
    // all its lines.
    TStringList lines;
    holder_->GetIniFile()->ReadSectionValues(path_, &lines);
    return lines.Get(index);
}

int TQvIniNode::GetValueCount()
{
    TStringList lines;
    holder_->GetIniFile()->ReadSectionValues(path_, &lines);
    return lines.Count();
}

QString TQvIniNode::GetValueName(int index)
{
    const QString line = RawLine(index);
    const qsizetype at = line.indexOf(u'=');
    // A raw line without "=" has an empty name. Names are returned as stored; only values are
    // unescaped.
    return at < 0 ? QString() : line.left(at);
}

QString TQvIniNode::GetValue(int index)
{
    const QString line = RawLine(index);
    const qsizetype at = line.indexOf(u'=');
    return at < 0 ? QString() : UnescapeEntities(line.mid(at + 1));
}

ComPtr<IQvNodeList> TQvIniNode::GetChildNodes()
{
    return MakeComObject<TQvIniNodeList>(holder_, path_);
}

QString TQvIniNode::ChildPath(const QString& name) const
{
    return path_.endsWith(PathSeparator) ? path_ + name : path_ + PathSeparator + name;
}

ComPtr<IQvNode> TQvIniNode::CreateChild(const QString& name)
{
    return MakeComObject<TQvIniNode>(holder_, ChildPath(name));
}

ComPtr<IQvNode> TQvIniNode::FindChild(const QString& name)
{
    const QString path = ChildPath(name);
    if (!holder_->GetIniFile()->SectionExists(path))
        return nullptr;
    return MakeComObject<TQvIniNode>(holder_, path);
}

QString TQvIniNode::ReadValue(const QString& name, const QString& defaultValue)
{
    // The default is escaped before the look-up, so a default and a stored value go through the
    // same unescape.
    return UnescapeEntities(holder_->GetIniFile()->ReadString(path_, name, EscapeEntities(defaultValue)));
}

void TQvIniNode::WriteValue(const QString& name, const QString& value)
{
    holder_->GetIniFile()->WriteString(path_, name, EscapeEntities(value));
}

void TQvIniNode::Clear()
{
    // Only this node's own section is erased, so its child sections are still found afterwards.
    // Each child's Clear erases its own section and recurses, which removes every descendant.
    holder_->GetIniFile()->EraseSection(path_);
    ComPtr<IQvNodeList> children = GetChildNodes();
    for (int i = children->GetCount() - 1; i >= 0; --i)
        children->GetItem(i)->Clear();
}

// ---- TQvIniNodeList --------------------------------------------------------------------------

TQvIniNodeList::TQvIniNodeList(ComPtr<IIniHolder> holder, const QString& parentPath)
    : holder_(std::move(holder))
{
    // The names are taken once, here; a section added later does not appear in this list.
    TStringList sections;
    holder_->GetIniFile()->ReadSections(&sections);
    for (int i = 0; i < sections.Count(); ++i) {
        QString name = sections.Get(i);
        if (IsDirectChildSection(parentPath, name))
            paths_.append(std::move(name));
    }
}

ComPtr<IQvNode> TQvIniNodeList::GetItem(int index)
{
    if (index < 0 || index >= paths_.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return MakeComObject<TQvIniNode>(holder_, paths_[index]);
}

// ---- TQvIniPropStorage -----------------------------------------------------------------------

TQvIniPropStorage::TQvIniPropStorage(TCustomIniFile* iniFile, const QString& rootPath)
    : rootNode_(MakeComObject<TQvIniNode>(MakeComObject<TIniHolder>(iniFile, false), rootPath))
{
}
