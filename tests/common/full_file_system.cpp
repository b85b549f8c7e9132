/*
 * Mounts a 64k tmpfs and uses up its space with one filler file.
 */
#include "tests/common/full_file_system.h"

#include <QFile>

#include <sys/mount.h>

FullFileSystem::FullFileSystem()
{
    const QByteArray where = QFile::encodeName(folder_.path());
    mounted_ = ::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
    if (!mounted_)
        return;
    QFile filler(FilePath(QStringLiteral("filler")));
    // The flush pushes each block out of QFile's buffer, so a full disk shows up here and ends the
    // loop.
    if (filler.open(QIODevice::WriteOnly))
        while (filler.write(QByteArray(4096, '\0')) > 0 && filler.flush()) {
        }
}

FullFileSystem::~FullFileSystem()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
}
