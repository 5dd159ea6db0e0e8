/*
 * Registers and unregisters a document type in the class registry and with the desktop. Associate
 * picks Register or Unregister. Register registers the desktop side first, from the type's fields,
 * actions and icon. It then writes the class key, its icon and its verbs, and only then points
 * each extension at the class, saving the extension's former class and the former desktop default
 * under the owner's undo sub-key. Unregister reads those saved values back, restores the
 * extensions that still name this class, deletes the class key and removes the desktop type.
 * Macros expand to one program path, which a static held here can override.
 */
#include "foundation/shell/QvRegAss.h"

#include "platform/registry/Registry.h"
#include "platform/resources/Resources.h"
#include "platform/shell/DesktopTypes.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString& ProgramPathOverride()
{
    // A function-local static, made on first use; an empty value means no override.
    static QString path;
    return path;
}

// The icon the desktop shows for the type. The program file carries one icon resource,
// "MAINICON", which stands for every index of the icon location; a program without it (a test
// program) leaves the desktop's generic icon.
QByteArray DesktopIconData()
{
    std::span<const uint8_t> data;
    if (!FindResourceData(QStringLiteral("MAINICON"), data))
        return {};
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

// Reads the key's unnamed value, or returns an empty string when the key cannot be opened, so
// callers cannot tell a missing key from an empty default.
QString ReadDefault(TRegistry& registry, const QString& key)
{
    if (!registry.OpenKeyReadOnly(key))
        return {};
    const QString value = registry.ReadString(QString());
    registry.CloseKey();
    return value;
}

// Opens the key and creates it when absent (second argument true). It throws on failure, so a
// write step is never skipped without notice.
void OpenForWriting(TRegistry& registry, const QString& key)
{
    if (!registry.OpenKey(key, true))
        throw Exception(QStringLiteral("Cannot open \"%s\" registry key"), { key });
}

void WriteDefault(TRegistry& registry, const QString& key, const QString& value)
{
    OpenForWriting(registry, key);
    registry.WriteString(QString(), value);
    registry.CloseKey();
}

// Copies the key at store path `from` with its values and sub-keys onto `to`.
void CopyKeyTree(TRegistryStore* store, const QString& from, const QString& to)
{
    // The target is created before anything is copied, so a source key with no values or sub-keys
    // still yields the key. A value that ReadValue cannot return is skipped. Sub-keys are copied
    // depth first, with store paths joined by a backslash.
    store->CreateKey(to);
    const QStringList values = store->ValueNames(from);
    for (const QString& name : values)
        if (const auto value = store->ReadValue(from, name))
            store->WriteValue(to, *value);
    const QStringList subKeys = store->SubKeyNames(from);
    for (const QString& name : subKeys)
        CopyKeyTree(store, from + QLatin1Char('\\') + name, to + QLatin1Char('\\') + name);
}

// The arguments of a registry command after the program, for a desktop entry: the program
// macro and its quotes dropped, the file placeholder "%1" (quoted or not) as "%f".
QString DesktopArguments(const QString& command)
{
    // Only one program prefix is removed. Example: "\"{app_path}\" \"%1\" /view" loses the quoted
    // macro and becomes "\"%1\" /view", which then becomes "%f /view".
    QString args = command.trimmed();
    for (const QString& program : { QStringLiteral("\"{app_path}\""), QStringLiteral("{app_path}") })
        if (args.startsWith(program)) {
            args = args.mid(program.size()).trimmed();
            break;
        }
    // The quoted placeholder is replaced first. Replacing the bare "%1" first would leave "\"%f\""
    // with its quotes.
    args.replace(QStringLiteral("\"%1\""), QStringLiteral("%f"));
    args.replace(QStringLiteral("%1"), QStringLiteral("%f"));
    return args;
}

// Where the desktop default that another program had set for the type is kept.
const QString kDesktopDefaultValue = QStringLiteral("DesktopDefault");

} // namespace

TShellAction* TShellActions::Add()
{
    // The list owns its items. The returned pointer stays valid until Assign clears the list or
    // the list is destroyed.
    items_.push_back(std::make_unique<TShellAction>());
    return items_.back().get();
}

void TShellActions::Assign(const TShellActions& source)
{
    items_.clear();
    for (const auto& item : source.items_)
        Add()->Assign(*item);
}

// Splits on semicolons outside double quotes and drops the quote characters, so 'jpg;"a;b";png'
// gives jpg, a;b and png. The last part is kept when it is non-empty or when an earlier part
// exists. An empty string therefore gives no extensions, while "jpg;" gives "jpg" and an empty
// part.
void TFileType::SetExtensions(const QString& v)
{
    extensions_.clear();
    QString part;
    bool quoted = false;
    for (const QChar c : v) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(';') && !quoted) {
            extensions_ << part;
            part.clear();
        } else
            part += c;
    }
    if (!part.isEmpty() || !extensions_.isEmpty())
        extensions_ << part;
}

void TFileType::Assign(const TFileType& source)
{
    key_ = source.key_;
    name_ = source.name_;
    defaultIcon_ = source.defaultIcon_;
    extensions_ = source.extensions_;
    shellActions_.Assign(source.shellActions_);
}

QString TFileType::ExpandMacros(const QString& text)
{
    // The program path is looked up on each call, so a later override takes effect at once.
    const QString path = TQvRegAssociations::ProgramPathForMacros();
    const QFileInfo info(path);
    QString result = text;
    result.replace(QStringLiteral("{app_path}"), path);
    result.replace(QStringLiteral("{app_name}"), info.fileName());
    result.replace(QStringLiteral("{app_dir}"), info.absolutePath());
    return result;
}

// The type counts as associated only when the class key exists and every extension key exists with
// the class key as its default. With no extensions, the class key alone decides.
bool TFileType::IsAssociated()
{
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (!registry.KeyExists(QLatin1Char('\\') + key_))
        return false;
    for (const QString& ext : extensions_) {
        const QString extKey = QStringLiteral("\\.") + ext;
        if (!registry.KeyExists(extKey) || ReadDefault(registry, extKey) != key_)
            return false;
    }
    return true;
}

void TFileType::Associate(bool Register)
{
    // Refused before any registry access, because WriteRegistryKeys and Unregister read
    // extensions_.front().
    if (extensions_.isEmpty())
        throw EFileTypeAssociated(QStringLiteral("No extensions was set"));
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (Register)
        this->Register(registry);
    else
        Unregister(registry);
}

void TFileType::Register(TRegistry& registry)
{
    if (IsAssociated())
        throw EFileTypeAssociated(QStringLiteral("File type \"%s\" is already associated with the program"), { key_ });
    // The desktop side first and the class registry last: the registry is what tells "already
    // associated", so a step that fails must leave it untouched, and a failing registry write takes
    // the desktop side back.
    const QString previousDesktopDefault = RegisterDesktopType(DesktopType());
    try {
        WriteRegistryKeys(registry, previousDesktopDefault);
    } catch (...) {
        UnregisterDesktopType(key_, previousDesktopDefault);
        throw;
    }
}

TDesktopType TFileType::DesktopType() const
{
    TDesktopType desktop;
    desktop.ClassKey = key_;
    desktop.Description = name_;
    desktop.Extensions = extensions_;
    desktop.ProgramPath = TQvRegAssociations::ProgramPathForMacros();
    // Empty when the program has no icon resource.
    desktop.IconData = DesktopIconData();
    for (int i = 0; i < shellActions_.Count(); ++i)
        desktop.Actions.push_back({ shellActions_.Items(i)->Key(), shellActions_.Items(i)->Name(),
            DesktopArguments(shellActions_.Items(i)->Command()) });
    return desktop;
}

void TFileType::WriteRegistryKeys(TRegistry& registry, const QString& previousDesktopDefault)
{
    const QString classKey = QLatin1Char('\\') + key_;
    // When the first extension names another class whose key exists, that class's values and
    // sub-keys are copied under this class first. Anything of the former handler that is not
    // written below therefore stays available.
    const QString old = ReadDefault(registry, QStringLiteral("\\.") + extensions_.front());
    if (!old.isEmpty() && old != key_ && registry.KeyExists(QLatin1Char('\\') + old))
        CopyKeyTree(registry.Store(), registry.StorePath(QLatin1Char('\\') + old), registry.StorePath(classKey));
    WriteDefault(registry, classKey, name_);
    WriteDefault(registry, classKey + QStringLiteral("\\DefaultIcon"), ExpandMacros(defaultIcon_));
    WriteActions(registry);
    const QString undo = owner_->UndoTypeSubKey();
    // The former desktop default is kept only under the first extension's undo key, which is the
    // one place where Unregister looks for it.
    if (!previousDesktopDefault.isEmpty()) {
        OpenForWriting(registry, QStringLiteral("\\.") + extensions_.front() + QLatin1Char('\\') + undo);
        registry.WriteString(kDesktopDefaultValue, previousDesktopDefault);
        registry.CloseKey();
    }
    // The extensions last: only with all of them pointing at the class is the type associated.
    for (const QString& ext : extensions_) {
        const QString extKey = QStringLiteral("\\.") + ext;
        // A former class is saved only when it differs from this class, so registering again never
        // records this class as its own predecessor.
        const QString present = ReadDefault(registry, extKey);
        if (!present.isEmpty() && present != key_)
            WriteDefault(registry, extKey + QLatin1Char('\\') + undo, present);
        WriteDefault(registry, extKey, key_);
    }
}

void TFileType::WriteActions(TRegistry& registry)
{
    const QString shellKey = QLatin1Char('\\') + key_ + QStringLiteral("\\shell");
    for (int i = 0; i < shellActions_.Count(); ++i) {
        const TShellAction* action = shellActions_.Items(i);
        // The first action's key becomes the default verb of the shell key.
        if (i == 0)
            WriteDefault(registry, shellKey, action->Key());
        const QString verbKey = shellKey + QLatin1Char('\\') + action->Key();
        // The verb key is deleted before it is rewritten, so an old Command or DDEExec sub-key
        // from an earlier registration does not remain when the action no longer has one.
        registry.DeleteKey(verbKey);
        WriteDefault(registry, verbKey, action->Name());
        if (!action->Command().isEmpty())
            WriteDefault(registry, verbKey + QStringLiteral("\\Command"), ExpandMacros(action->Command()));
        if (!action->DDEExec().isEmpty()) {
            const QString ddeKey = verbKey + QStringLiteral("\\DDEExec");
            WriteDefault(registry, ddeKey, ExpandMacros(action->DDEExec()));
            WriteDefault(registry, ddeKey + QStringLiteral("\\Application"), action->DDEExecApplication());
            WriteDefault(registry, ddeKey + QStringLiteral("\\Topic"), action->DDEExecTopic());
        }
    }
}

void TFileType::Unregister(TRegistry& registry)
{
    if (!IsAssociated())
        throw EFileTypeNotAssociated(QStringLiteral("File type \"%s\" is not associated with the program"), { key_ });
    const QString undo = owner_->UndoTypeSubKey();
    QString desktopDefault;
    // When the undo key of the first extension is absent, desktopDefault stays empty.
    if (registry.OpenKeyReadOnly(QStringLiteral("\\.") + extensions_.front() + QLatin1Char('\\') + undo)) {
        desktopDefault = registry.ReadString(kDesktopDefaultValue);
        registry.CloseKey();
    }
    for (const QString& ext : extensions_) {
        const QString extKey = QStringLiteral("\\.") + ext;
        // An extension that another program has since taken over is left alone.
        if (ReadDefault(registry, extKey) != key_)
            continue;
        const QString undoKey = extKey + QLatin1Char('\\') + undo;
        // Writes back the saved class. With no undo key, ReadDefault yields an empty string, so
        // the extension keeps its key with an empty default.
        WriteDefault(registry, extKey, ReadDefault(registry, undoKey));
        registry.DeleteKey(undoKey);
    }
    // The class key goes after the extensions, so a failure before this point leaves the type
    // still recognised as registered by IsAssociated only if every extension still names it.
    registry.DeleteKey(QLatin1Char('\\') + key_);
    UnregisterDesktopType(key_, desktopDefault);
}

TFileType* TFileTypes::Add()
{
    // Each type receives the owner so that it can read the undo sub-key name.
    items_.push_back(std::make_unique<TFileType>(owner_));
    return items_.back().get();
}

void TFileTypes::Assign(const TFileTypes& source)
{
    items_.clear();
    for (const auto& item : source.items_)
        Add()->Assign(*item);
}

void TQvRegAssociations::SetProgramPathForMacros(const QString& path)
{
    ProgramPathOverride() = path;
}

QString TQvRegAssociations::ProgramPathForMacros()
{
    // The override wins. Otherwise the resolved /proc/self/exe is used, and Qt's application path
    // when that resolves to nothing.
    if (!ProgramPathOverride().isEmpty())
        return ProgramPathOverride();
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QCoreApplication::applicationFilePath() : exe;
}
