#pragma once
// A disk that is full: a small tmpfs of the test's own, mounted on a
// temporary folder and filled up, so that every write to a file in it fails
// with ENOSPC. Mounting takes root; Mounted() says whether it worked.
#include <QString>
#include <QTemporaryDir>

class FullFileSystem {
public:
    FullFileSystem();
    ~FullFileSystem(); // unmounts it
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    QString FilePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
};
