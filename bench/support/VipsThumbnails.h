#pragma once
// The peer of the thumbnail benchmarks: vipsthumbnail over a folder of JPEG files.

#include <QString>
#include <QStringList>

// The folder's "*.jpg" files, by name.
QStringList JpegFilesOf(const QString& folder);

// vipsthumbnail making `size`-pixel thumbnails of the files into `out`, as one process per core,
// each over its share of the files. 0 when every process succeeded.
int RunVipsThumbnailPerCore(const QStringList& files, int size, const QString& out);
