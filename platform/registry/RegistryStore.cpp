/*
 * Keeps a per-user tree of keys and named values in one tab-separated text file and routes every
 * read and change through it. Parse and Render convert between the file text and a TRegKeyNode
 * tree. In that text, each key is a "K" line holding its full escaped path, followed by one line
 * per value tagged S, E, D or B. TRegistryStore objects are shared per absolute file name through
 * ForFile. Reads take the object's mutex and re-read the file when its stat stamp changed. Every
 * change runs inside BeginUpdate/EndUpdate, which lock a ".lock" file beside the store, re-read
 * it, and save the whole tree once at the outermost EndUpdate when something changed.
 */
#include "platform/registry/RegistryStore.h"

#include "platform/vcl/Classes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRegistry, "tessaro.registry")

namespace {

// The first line of every text Render writes; BodyStart compares a line, trimmed of blanks at both
// ends, against it byte for byte.
const QByteArray kHeader = "TESSARO-REGISTRY\t1";
// Deeper paths are refused: the tree is walked recursively when it is saved.
constexpr int kMaxKeyDepth = 512;

// Orders sub-keys, and finds names in keys that have no index yet.
int CompareNames(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// Makes a name or text fit in one field of one line. Backslash, tab, newline and carriage return
// get two-character escapes, and other control characters and DEL become \x with two hex digits,
// e.g. U+0001 becomes \x01. Characters from U+0080 up pass through unchanged and are written as
// UTF-8.
QString Escape(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': result += QLatin1String("\\\\"); break;
        case '\t': result += QLatin1String("\\t"); break;
        case '\n': result += QLatin1String("\\n"); break;
        case '\r': result += QLatin1String("\\r"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    return result;
}

// The value of one hex digit of either case, or -1; used both to check B data and to decode \x
// escapes.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// UTF-8 to text with every character kept: QString::fromUtf8 drops a leading byte order mark,
// which would make a name that begins with U+FEFF the same as the name without it.
QString DecodeField(QByteArrayView field)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(field);
}

// Reverses Escape on one raw field. A field without a backslash is only decoded. Otherwise any
// escape other than \\, \t, \n, \r or \x with two hex digits, including a lone trailing backslash,
// makes the whole field invalid (nullopt), and the caller drops the line.
std::optional<QString> Unescape(QByteArrayView field)
{
    const QString text = DecodeField(field);
    if (!field.contains('\\')) return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            result += c;
            continue;
        }
        if (++i >= text.size()) return std::nullopt;
        switch (text.at(i).unicode()) {
        case '\\': result += QLatin1Char('\\'); break;
        case 't': result += QLatin1Char('\t'); break;
        case 'n': result += QLatin1Char('\n'); break;
        case 'r': result += QLatin1Char('\r'); break;
        case 'x': {
            // Two characters must follow the x: for a field ending in \x4, i + 2 reaches the size
            // and the field is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexDigit(text.at(i + 1));
            const int low = HexDigit(text.at(i + 2));
            if (high < 0 || low < 0) return std::nullopt;
            // Two hex digits give at most 0xFF, so this is always one UTF-16 unit.
            result += QChar(char16_t(high * 16 + low));
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return result;
}

// Writes the sub-keys of node depth-first in their stored order. path holds the escaped names from
// the first level down to the current key, so each K line carries the full path: a key App under
// Software gives "K\tSoftware\tApp". A key's values follow its K line and come before its
// sub-keys, and a key with no values still gets its K line, so empty keys survive a save.
void RenderKey(const TRegKeyNode& node, QStringList& path, QByteArray& out)
{
    for (const auto& sub : node.SubKeys) {
        path.append(Escape(sub->Name));
        out += "K\t" + path.join(QLatin1Char('\t')).toUtf8() + '\n';
        for (const TRegValue& value : sub->Values) {
            const QByteArray name = Escape(value.Name).toUtf8();
            switch (value.Type) {
            case rdInteger: out += "D\t" + name + '\t' + QByteArray::number(value.Number); break;
            // Binary data as lowercase hex, two characters per byte; empty data leaves the field
            // empty.
            case rdBinary: out += "B\t" + name + '\t' + value.Data.toHex(); break;
            case rdExpandString: out += "E\t" + name + '\t' + Escape(value.Text).toUtf8(); break;
            // rdString, rdUnknown and any other type are written as plain strings, so an rdUnknown
            // value reads back as rdString.
            default: out += "S\t" + name + '\t' + Escape(value.Text).toUtf8(); break;
            }
            out += '\n';
        }
        RenderKey(*sub, path, out);
        // Restores path for the next sibling.
        path.removeLast();
    }
}

// Builds one value from a line's tag, name field and data field; nullopt for an unknown tag or a
// bad field, and the line is then skipped.
std::optional<TRegValue> ParseValue(char tag, QByteArrayView nameField, QByteArrayView dataField)
{
    const std::optional<QString> name = Unescape(nameField);
    if (!name) return std::nullopt;
    TRegValue value;
    value.Name = *name;
    switch (tag) {
    case 'S':
    case 'E': {
        const std::optional<QString> text = Unescape(dataField);
        if (!text) return std::nullopt;
        value.Type = tag == 'S' ? rdString : rdExpandString;
        value.Text = *text;
        return value;
    }
    case 'D': {
        // D data is 1 to 10 decimal digits with no sign. Ten digits cannot overflow quint64, and
        // the range check below then refuses anything past 4294967295, e.g. 4294967296.
        if (dataField.isEmpty() || dataField.size() > 10) return std::nullopt;
        quint64 number = 0;
        for (char c : dataField) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + quint64(c - '0');
        }
        if (number > 0xFFFFFFFFull) return std::nullopt;
        value.Type = rdInteger;
        value.Number = quint32(number);
        return value;
    }
    case 'B': {
        // B data must be whole hex pairs, and every character is checked here before fromHex sees
        // it; an empty field is valid and gives empty data.
        if (dataField.size() % 2 != 0) return std::nullopt;
        for (char c : dataField)
            if (HexDigit(QLatin1Char(c)) < 0) return std::nullopt;
        value.Type = rdBinary;
        value.Data = QByteArray::fromHex(dataField.toByteArray());
        return value;
    }
    default: return std::nullopt;
    }
}

// Guards Stores(); ForFile holds it while finding or creating a store.
std::mutex& StoresMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Store objects by absolute file name. Weak pointers let a store be destroyed once its last user
// releases it.
std::map<QString, std::weak_ptr<TRegistryStore>>& Stores()
{
    static std::map<QString, std::weak_ptr<TRegistryStore>> stores;
    return stores;
}

}  // namespace

TRegValue TRegValue::String(const QString& name, const QString& text)
{
    TRegValue value;
    value.Name = name;
    value.Type = rdString;
    value.Text = text;
    return value;
}

TRegValue TRegValue::Integer(const QString& name, quint32 number)
{
    TRegValue value;
    value.Name = name;
    value.Type = rdInteger;
    value.Number = number;
    return value;
}

TRegValue TRegValue::Binary(const QString& name, const QByteArray& data)
{
    TRegValue value;
    value.Name = name;
    value.Type = rdBinary;
    value.Data = data;
    return value;
}

// ---- the key tree ----

namespace {

// Names are equal when their case-folded forms are: the same rule as comparing them without
// regard to case, in a form a hash index can hold.
QString FoldedName(const QString& name)
{
    return name.toCaseFolded();
}

bool NameLess(const std::unique_ptr<TRegKeyNode>& a, const std::unique_ptr<TRegKeyNode>& b)
{
    return CompareNames(a->Name, b->Name) < 0;
}

}  // namespace

// With an index, the lookup is one hash probe on the folded name; otherwise it is a linear scan
// with CompareNames.
TRegKeyNode* TRegKeyNode::FindSubKey(const QString& name) const
{
    if (!subKeyIndex_.isEmpty()) return subKeyIndex_.value(FoldedName(name), nullptr);
    for (const auto& sub : SubKeys)
        if (CompareNames(sub->Name, name) == 0) return sub.get();
    return nullptr;
}

// Called after each insertion. It adds to an existing index, or builds one over all sub-keys once
// their count passes kIndexedFrom (at the 17th). The entries point at nodes owned by SubKeys, so
// they stay valid when SubKeys is reordered or grows.
void TRegKeyNode::IndexSubKey(TRegKeyNode* added)
{
    if (!subKeyIndex_.isEmpty()) {
        subKeyIndex_.insert(FoldedName(added->Name), added);
    } else if (SubKeys.size() > kIndexedFrom) {
        subKeyIndex_.reserve(qsizetype(SubKeys.size()));
        for (const auto& sub : SubKeys) subKeyIndex_.insert(FoldedName(sub->Name), sub.get());
    }
}

// upper_bound places the new node after any names that compare equal, keeping SubKeys sorted
// without a full sort.
TRegKeyNode* TRegKeyNode::AddSubKey(const QString& name)
{
    if (TRegKeyNode* existing = FindSubKey(name)) return existing;
    auto node = std::make_unique<TRegKeyNode>();
    node->Name = name;
    auto it = std::upper_bound(SubKeys.begin(), SubKeys.end(), node, NameLess);
    TRegKeyNode* added = SubKeys.insert(it, std::move(node))->get();
    IndexSubKey(added);
    return added;
}

// Appends without sorting, for Parse; SortSubKeysDeep restores the order afterwards. A name
// repeated in a file merges into the key first created with it.
TRegKeyNode* TRegKeyNode::AppendSubKey(const QString& name)
{
    if (TRegKeyNode* existing = FindSubKey(name)) return existing;
    auto node = std::make_unique<TRegKeyNode>();
    node->Name = name;
    TRegKeyNode* added = SubKeys.emplace_back(std::move(node)).get();
    IndexSubKey(added);
    return added;
}

// Walks the tree with an explicit stack instead of recursion, so the depth of a parsed file does
// not grow the call stack here.
void TRegKeyNode::SortSubKeysDeep()
{
    // Files the store wrote are sorted already; only keys in another order are sorted here.
    std::vector<TRegKeyNode*> pending{this};
    while (!pending.empty()) {
        TRegKeyNode* node = pending.back();
        pending.pop_back();
        if (!std::is_sorted(node->SubKeys.begin(), node->SubKeys.end(), NameLess))
            std::stable_sort(node->SubKeys.begin(), node->SubKeys.end(), NameLess);
        for (const auto& sub : node->SubKeys) pending.push_back(sub.get());
    }
}

bool TRegKeyNode::RemoveSubKey(const QString& name)
{
    TRegKeyNode* node = FindSubKey(name);
    if (!node) return false;
    // The index entry goes first, while the node still exists: erase destroys the node and
    // everything below it.
    subKeyIndex_.remove(FoldedName(node->Name));
    SubKeys.erase(
        std::find_if(SubKeys.begin(), SubKeys.end(), [node](const auto& sub) { return sub.get() == node; }));
    return true;
}

qsizetype TRegKeyNode::ValuePosition(const QString& name) const
{
    if (!valueIndex_.isEmpty()) return valueIndex_.value(FoldedName(name), -1);
    for (size_t i = 0; i < Values.size(); ++i)
        if (CompareNames(Values[i].Name, name) == 0) return qsizetype(i);
    return -1;
}

TRegValue* TRegKeyNode::FindValue(const QString& name)
{
    const qsizetype position = ValuePosition(name);
    return position < 0 ? nullptr : &Values[size_t(position)];
}

// A value of the same name is replaced in place, keeping its position and first spelling: writing
// "Width" over "WIDTH" leaves the name "WIDTH" with the new data. A new value goes to the end, and
// the index of positions is built or extended as for sub-keys.
void TRegKeyNode::SetValue(const TRegValue& value)
{
    if (TRegValue* existing = FindValue(value.Name)) {
        const QString spelling = existing->Name;
        *existing = value;
        existing->Name = spelling;
        return;
    }
    Values.push_back(value);
    if (!valueIndex_.isEmpty()) {
        valueIndex_.insert(FoldedName(value.Name), qsizetype(Values.size() - 1));
    } else if (Values.size() > kIndexedFrom) {
        valueIndex_.reserve(qsizetype(Values.size()));
        for (size_t i = 0; i < Values.size(); ++i) valueIndex_.insert(FoldedName(Values[i].Name), qsizetype(i));
    }
}

// Erasing moves later values down, so each indexed position above the removed one drops by one:
// removing position 2 of 20 turns positions 3 to 19 into 2 to 18.
bool TRegKeyNode::RemoveValue(const QString& name)
{
    const qsizetype position = ValuePosition(name);
    if (position < 0) return false;
    valueIndex_.remove(FoldedName(Values[size_t(position)].Name));
    Values.erase(Values.begin() + position);
    // The values after it move up one place.
    for (auto& index : valueIndex_)
        if (index > position) --index;
    return true;
}

// ---- text form ----

QByteArray TRegistryStore::Render(const TRegKeyNode& root)
{
    // An empty tree renders as the header line alone, which Parse reads back as an empty tree.
    QByteArray out = kHeader + '\n';
    QStringList path;
    RenderKey(root, path, out);
    return out;
}

namespace {

// The tab-separated fields of a line, as views into it.
void SplitFields(QByteArrayView line, QVarLengthArray<QByteArrayView, 16>& fields)
{
    fields.clear();
    qsizetype start = 0;
    for (qsizetype tab; (tab = line.indexOf('\t', start)) >= 0; start = tab + 1)
        fields.append(line.sliced(start, tab - start));
    // The last field runs to the end of the line, so n tabs give n + 1 fields and an empty line
    // gives one empty field.
    fields.append(line.sliced(start));
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Where the lines after the header begin: 0 for a text of nothing but blanks (an empty store),
// -1 when its first line that is not blank is no header of ours. A UTF-8 byte-order mark, blank
// lines before the header and blanks after it are accepted, as an editor may leave them.
qsizetype BodyStart(const QByteArray& text)
{
    // A byte-order mark counts only at the very start of the text.
    qsizetype pos = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0) end = text.size();
        qsizetype last = end;
        while (last > pos && IsBlank(text.at(last - 1))) --last;
        qsizetype first = pos;
        while (first < last && IsBlank(text.at(first))) ++first;
        // Only the first non-blank line decides. The returned offset is that line's '\n' (or the
        // text's end), e.g. 18 for a text that begins with the header and a newline.
        if (first < last) return QByteArrayView(text).sliced(first, last - first) == kHeader ? end : -1;
        pos = end + 1;
    }
    // Empty or all-blank text: 0 tells Parse there is no body and tells HasKnownHeader that the
    // text is acceptable.
    return 0;
}

}  // namespace

bool TRegistryStore::HasKnownHeader(const QByteArray& text)
{
    return BodyStart(text) >= 0;
}

std::unique_ptr<TRegKeyNode> TRegistryStore::Parse(const QByteArray& text)
{
    auto root = std::make_unique<TRegKeyNode>();
    const qsizetype body = BodyStart(text);
    // 0 (blank text) and -1 (foreign header) both give an empty tree; a header with nothing after
    // it does too.
    if (body <= 0) return root;

    // Every name is found through the keys' indexes, and each level is sorted once at the end,
    // so reading takes time in proportion to the text however its keys are ordered.
    TRegKeyNode* current = nullptr;
    QVarLengthArray<QByteArrayView, 16> fields;
    for (qsizetype pos = body; pos < text.size();) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0) end = text.size();
        QByteArrayView line = QByteArrayView(text).sliced(pos, end - pos);
        pos = end + 1;
        // Lines ending in CRLF are accepted.
        if (line.endsWith('\r')) line.chop(1);
        SplitFields(line, fields);
        // Lines with fewer than two fields, or with a tag longer than one character, are skipped
        // and leave the current key as it was.
        if (fields.size() < 2 || fields.first().size() != 1) continue;
        const char tag = fields.first().at(0);
        if (tag == 'K') {
            // A bad key line also drops the values that follow it, never moving them elsewhere.
            current = nullptr;
            // The same depth limit CheckedParts applies to paths given by callers.
            if (fields.size() - 1 > kMaxKeyDepth) continue;
            QStringList parts;
            bool valid = true;
            for (qsizetype f = 1; f < fields.size() && valid; ++f) {
                const std::optional<QString> part = Unescape(fields.at(f));
                // Empty parts and parts containing a backslash are refused, since no "\"-separated
                // path could reach them.
                valid = part && !part->isEmpty() && !part->contains(QLatin1Char('\\'));
                if (valid) parts.append(*part);
            }
            if (!valid) continue;
            TRegKeyNode* node = root.get();
            // Each K line walks from the root. A key may therefore appear before its parent's own
            // K line, and repeated K lines for one key add to the same node.
            for (const QString& part : parts) node = node->AppendSubKey(part);
            current = node;
        } else if (current && fields.size() == 3) {
            if (std::optional<TRegValue> value = ParseValue(tag, fields.at(1), fields.at(2)))
                current->SetValue(*value);
        }
    }
    root->SortSubKeysDeep();
    return root;
}

// ---- the store ----

TRegistryStore::TRegistryStore(QString fileName)
    : fileName_(std::move(fileName)), root_(std::make_unique<TRegKeyNode>())
{
}

// Closes a lock descriptor still open, which also drops any flock held through it.
TRegistryStore::~TRegistryStore()
{
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString TRegistryStore::DefaultFileName()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) throw ERegistryException(QStringLiteral("No configuration folder for the registry"));
    return config + QStringLiteral("/tessaro/registry");
}

// Keyed by absolute path, so a relative name and its absolute form share one object. An expired
// slot gets a fresh store, which loads the file on first use. The mutex ensures that two threads
// asking at once get the same object.
std::shared_ptr<TRegistryStore> TRegistryStore::ForFile(const QString& fileName)
{
    const QString key = QFileInfo(fileName).absoluteFilePath();
    std::lock_guard guard(StoresMutex());
    auto& slot = Stores()[key];
    std::shared_ptr<TRegistryStore> store = slot.lock();
    if (!store) {
        store = std::make_shared<TRegistryStore>(key);
        slot = store;
    }
    return store;
}

QStringList TRegistryStore::SplitPath(const QString& path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Identifies the file's content by device, inode, size and nanosecond modification time. A rename
// over the file changes the inode, so another process's save is seen even when size and time
// match. A missing file gives exists false and zeros elsewhere.
TRegistryStore::FileStamp TRegistryStore::StampOfFile() const
{
    FileStamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(fileName_).constData(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = quint64(st.st_size);
    stamp.seconds = st.st_mtim.tv_sec;
    stamp.nanoseconds = st.st_mtim.tv_nsec;
    return stamp;
}

void TRegistryStore::LoadLocked()
{
    // The stamp is taken before the read, so a change made between the two makes the next refresh
    // read again rather than be missed.
    const FileStamp stamp = StampOfFile();
    QByteArray text;
    if (stamp.exists) {
        TRegularFileRead read = TRegularFileRead::rfRead;
        try {
            read = ReadRegularFile(fileName_, kMaxDocumentFileSize, text);
        } catch (const EStreamError& error) {
            throw ERegistryException(QStringLiteral("Cannot read the registry file %1: %2").arg(fileName_, error.Message()));
        }
        if (read != TRegularFileRead::rfRead)
            throw ERegistryException(QStringLiteral("Cannot read the registry file %1: %2")
                                         .arg(fileName_, RefusedSettingsFileReason(read)));
    }
    root_ = Parse(text);
    stamp_ = stamp;
    loaded_ = true;
    unreadable_ = !HasKnownHeader(text);
    if (unreadable_)
        qCWarning(lcRegistry).noquote()
            << QStringLiteral("The registry file %1 does not begin with a known header: it reads as empty, and it is "
                              "kept as %2 before settings are saved")
                   .arg(fileName_, UnreadableFileName());
}

// Outside an update, reads pick up another process's save by comparing stamps; the first call
// always loads.
void TRegistryStore::RefreshLocked()
{
    // Inside an update the lock keeps other processes out, so what was read at its start holds.
    if (updateCount_ > 0 && loaded_) return;
    if (!loaded_ || StampOfFile() != stamp_) LoadLocked();
}

void TRegistryStore::AcquireFileLock()
{
    const QString folder = QFileInfo(fileName_).absolutePath();
    if (!QDir().mkpath(folder))
        throw ERegistryException(QStringLiteral("Cannot create the registry folder %1").arg(folder));
    const QByteArray lockName = QFile::encodeName(fileName_ + QStringLiteral(".lock"));
    const int fd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ERegistryException(QStringLiteral("Cannot open the registry lock %1: %2")
                                     .arg(QString::fromLocal8Bit(lockName), SysErrorMessage(errno)));
    int result;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    // A file system without locks (NFS without its lock service) still takes the settings: each
    // save replaces the file whole, and only two processes saving at once may lose one's change.
    if (result != 0 && errno != ENOLCK) {
        const int error = errno;
        ::close(fd);
        throw ERegistryException(QStringLiteral("Cannot lock the registry: %1").arg(SysErrorMessage(error)));
    }
    // Kept open until ReleaseFileLock. After ENOLCK the descriptor is kept although no lock is
    // held, so release works the same either way.
    lockFd_ = fd;
}

void TRegistryStore::ReleaseFileLock()
{
    if (lockFd_ < 0) return;
    ::flock(lockFd_, LOCK_UN);
    ::close(lockFd_);
    lockFd_ = -1;
}

void TRegistryStore::WriteStoreFile(const QString& fileName, const QByteArray& text)
{
    // The settings are the user's own: a new store file is readable by its owner alone.
    WriteFileAtomic(fileName, text, 0600);
}

// The file with the foreign header is set aside first; if that fails, the save throws and the file
// is not written. The stamp is taken after writing, so the store's own save does not cause a
// re-read.
void TRegistryStore::SaveLocked()
{
    if (unreadable_)
        if (const int error = KeepUnreadableFileLocked())
            throw ERegistryException(QStringLiteral("Cannot save the registry file %1: %2")
                                         .arg(fileName_, SysErrorMessage(error)));
    try {
        WriteStoreFile(fileName_, Render(*root_));
    } catch (const EStreamError& error) {
        throw ERegistryException(QStringLiteral("Cannot save the registry file %1: %2").arg(fileName_, error.Message()));
    }
    unreadable_ = false;
    stamp_ = StampOfFile();
}

QString TRegistryStore::UnreadableFileName() const
{
    return fileName_ + QStringLiteral(".unreadable");
}

int TRegistryStore::KeepUnreadableFileLocked()
{
    const QString aside = UnreadableFileName();
    const QByteArray from = QFile::encodeName(fileName_);
    const QByteArray to = QFile::encodeName(aside);
    // A second name for the old file: the rename that follows replaces only the store file's
    // name, so no moment passes without a store file, and an existing copy is never replaced.
    int error = ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
    // A file system without hard links gets a copy (QFile::copy never replaces a file either).
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK || error == EXDEV)
        error = QFile::copy(fileName_, aside) ? 0 : QFile::exists(aside) ? EEXIST : EIO;
    // EEXIST is logged and treated as success, so the save still replaces the store file; ENOENT
    // means the file vanished after it was read.
    switch (error) {
    case 0:
        qCWarning(lcRegistry).noquote() << QStringLiteral("The unreadable registry file is kept as %1").arg(aside);
        return 0;
    case ENOENT: return 0;  // nothing left to keep
    case EEXIST:
        qCWarning(lcRegistry).noquote()
            << QStringLiteral("The registry file %1 is unreadable and %2 already exists: the earlier copy is kept, and "
                              "this file is replaced")
                   .arg(fileName_, aside);
        return 0;
    default: return error;
    }
}

// Locks the recursive mutex and keeps it held until the matching EndUpdate. Only the outermost
// call takes the file lock and reloads; nested calls only count. If that fails, the file lock and
// mutex are released and the count is unchanged, so the caller must not call EndUpdate.
void TRegistryStore::BeginUpdate()
{
    mutex_.lock();
    if (updateCount_ == 0) {
        try {
            AcquireFileLock();
            LoadLocked();  // always re-read before changing: another process may have saved
        } catch (...) {
            ReleaseFileLock();
            mutex_.unlock();
            throw;
        }
    }
    ++updateCount_;
}

void TRegistryStore::EndUpdate()
{
    // With no open update, there is nothing to save and no mutex level to release.
    if (updateCount_ <= 0) return;
    if (--updateCount_ == 0) {
        // Cleared before saving, so a failed save does not carry the change into the next update.
        const bool dirty = dirty_;
        dirty_ = false;
        try {
            if (dirty) SaveLocked();
        } catch (...) {
            // The unsaved change is dropped: the next access reads the file as it is.
            loaded_ = false;
            ReleaseFileLock();
            mutex_.unlock();
            throw;
        }
        ReleaseFileLock();
    }
    // Each EndUpdate releases one level of the recursive mutex, matching one BeginUpdate.
    mutex_.unlock();
}

// Runs change inside one update and returns its result, whose type must be default-constructible.
// Each change sets dirty_ only when it changed something; when nothing changed the save is
// skipped, though the file is still locked and re-read.
template <typename Change>
auto TRegistryStore::Modify(Change change)
{
    BeginUpdate();
    decltype(change()) result;
    try {
        result = change();
    } catch (...) {
        // Do not hide the change's own exception behind a failure to save.
        try {
            EndUpdate();
        } catch (...) {
        }
        throw;
    }
    EndUpdate();
    return result;
}

// An empty path names the root itself.
TRegKeyNode* TRegistryStore::FindKeyLocked(const QString& path) const
{
    TRegKeyNode* node = root_.get();
    for (const QString& part : SplitPath(path))
        if (!(node = node->FindSubKey(part))) return nullptr;
    return node;
}

bool TRegistryStore::KeyExists(const QString& path)
{
    // Reads take only the in-process mutex, never the file lock.
    std::lock_guard guard(mutex_);
    RefreshLocked();
    return FindKeyLocked(path) != nullptr;
}

// Names in the sorted SubKeys order; empty for a missing key.
QStringList TRegistryStore::SubKeyNames(const QString& path)
{
    std::lock_guard guard(mutex_);
    RefreshLocked();
    const TRegKeyNode* node = FindKeyLocked(path);
    if (!node) return {};
    QStringList names;
    for (const auto& sub : node->SubKeys) names.append(sub->Name);
    return names;
}

QStringList TRegistryStore::ValueNames(const QString& path)
{
    std::lock_guard guard(mutex_);
    RefreshLocked();
    const TRegKeyNode* node = FindKeyLocked(path);
    if (!node) return {};
    QStringList names;
    for (const TRegValue& value : node->Values) names.append(value.Name);
    return names;
}

// Returns a copy, so the value outlives any later reload of the tree.
std::optional<TRegValue> TRegistryStore::ReadValue(const QString& path, const QString& name)
{
    std::lock_guard guard(mutex_);
    RefreshLocked();
    TRegKeyNode* node = FindKeyLocked(path);
    if (!node) return std::nullopt;
    if (const TRegValue* value = node->FindValue(name)) return *value;
    return std::nullopt;
}

namespace {

// Checks a path before any lock is taken, so a bad path throws without touching the file; the
// message shows at most its first 200 characters.
QStringList CheckedParts(const QString& path)
{
    const QStringList parts = TRegistryStore::SplitPath(path);
    if (parts.isEmpty()) throw ERegistryException(QStringLiteral("Empty registry key path"));
    if (parts.size() > kMaxKeyDepth)
        throw ERegistryException(QStringLiteral("Registry key path too deep: %1").arg(path.left(200)));
    return parts;
}

}  // namespace

void TRegistryStore::CreateKey(const QString& path)
{
    const QStringList parts = CheckedParts(path);
    Modify([&] {
        TRegKeyNode* node = root_.get();
        // Modify's result is discarded; created only decides whether the update saves.
        bool created = false;
        for (const QString& part : parts) {
            TRegKeyNode* next = node->FindSubKey(part);
            if (!next) {
                next = node->AddSubKey(part);
                created = true;
            }
            node = next;
        }
        dirty_ = dirty_ || created;
        return created;
    });
}

void TRegistryStore::WriteValue(const QString& path, const TRegValue& value)
{
    const QStringList parts = CheckedParts(path);
    Modify([&] {
        TRegKeyNode* node = root_.get();
        // AddSubKey finds or creates each level, so missing keys along the way are created.
        for (const QString& part : parts) node = node->AddSubKey(part);
        node->SetValue(value);
        // Always set, so writing a value identical to the stored one still saves the file.
        dirty_ = true;
        return true;
    });
}

bool TRegistryStore::DeleteValue(const QString& path, const QString& name)
{
    const QStringList parts = CheckedParts(path);
    return Modify([&] {
        TRegKeyNode* node = root_.get();
        for (const QString& part : parts)
            if (!(node = node->FindSubKey(part))) return false;
        const bool removed = node->RemoveValue(name);
        dirty_ = dirty_ || removed;
        return removed;
    });
}

bool TRegistryStore::DeleteKey(const QString& path)
{
    const QStringList parts = CheckedParts(path);
    return Modify([&] {
        TRegKeyNode* parent = root_.get();
        // Walks to the parent of the last part: for A\B\C it finds A, then B, and removes C from B
        // together with everything below it, since each node owns its sub-keys.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            if (!(parent = parent->FindSubKey(parts.at(i)))) return false;
        const bool removed = parent->RemoveSubKey(parts.last());
        dirty_ = dirty_ || removed;
        return removed;
    });
}
