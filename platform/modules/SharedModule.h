#pragma once
// ELF shared objects loaded into the process, from a file on disk or from an image held in memory
// (a resource of the program file). Loading and unloading happen on the main thread, from `main`
// and never from static initialisers; Symbol may be called from any thread.
//
// An image held in memory goes into a sealed anonymous file (memfd) and is opened through
// "/proc/self/fd/N", so it never lies on a path that another user could replace. Every load is a
// new copy of the module with its own globals: the memfd, and with it the name the dynamic loader
// knows the module by, stays open until the module is closed. Without memfd the image goes to a
// private 0700 folder made with mkdtemp, and is loaded and unlinked at once.
//
// Modules meant to be loaded more than once are built -fvisibility=hidden -Wl,-Bsymbolic (see
// tessaro_add_module in this folder's CMakeLists.txt), so that each copy binds to itself.

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

class TSharedModule {
public:
    ~TSharedModule();
    TSharedModule(const TSharedModule&) = delete;
    TSharedModule& operator=(const TSharedModule&) = delete;

    // Each returns nullptr with the loader's message in `error` on failure.
    static std::unique_ptr<TSharedModule> LoadFile(const QString& path, QString& error);
    static std::unique_ptr<TSharedModule> LoadImage(
        const QString& name, std::span<const uint8_t> image, QString& error);
    // The fallback of LoadImage, also used when memfd is missing; `folder` is where the private
    // folder is made (the temporary folder when empty).
    static std::unique_ptr<TSharedModule> LoadImageViaPrivateFolder(
        std::span<const uint8_t> image, QString& error, const QString& folder = {});

    // The address of an exported symbol, nullptr when the module exports none of that name; the
    // loader's message goes to `error` when given.
    void* Symbol(const char* name, QString* error = nullptr) const;
    // The path the module was opened by.
    const QString& Path() const { return path_; }

private:
    TSharedModule(void* handle, int fd, QString path);

    void* handle_ = nullptr;
    int fd_ = -1; // the memfd behind an image, kept while the module is open
    QString path_;
};
