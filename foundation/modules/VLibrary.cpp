/*
 * Loads a module image from a program resource, which is held open for the object's lifetime. It
 * then fills the caller's function pointers from the module's exports, raising on the first
 * missing one.
 */
#include "foundation/modules/VLibrary.h"

#include <cerrno>

TVirtualLib::TVirtualLib(const QString& ResourceName, std::initializer_list<TVirtualLibImport> Imports)
    : resource_(std::make_unique<TResourceStream>(ResourceName))
{
    QString error;
    // Cleared so that the code reported after a failed load comes from that attempt.
    errno = 0;
    const std::span<const uint8_t> bytes(resource_->Memory(), static_cast<size_t>(resource_->Size()));
    image_ = TSharedModule::LoadImage(ResourceName, bytes, error);
    if (!image_) {
        const int code = errno;
        throw EOSError(QStringLiteral("System Error.  Code: %1.\n%2").arg(code).arg(error));
    }
    for (const TVirtualLibImport& import : Imports)
        import.store(import.target, GetProcAddressX(QString::fromLatin1(import.name)));
}

TVirtualLib::~TVirtualLib() = default;

void* TVirtualLib::GetProcAddressX(const QString& Name) const
{
    const QByteArray name = Name.toUtf8();
    void* address = image_ ? image_->Symbol(name.constData()) : nullptr;
    if (!address)
        throw Exception("vLibrary.GetProcAddressX failed: %s", { Name });
    return address;
}
