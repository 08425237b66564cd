// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small file helpers for the tests that write fixture trees and read back what a job made.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <string>

namespace korvane::testing {

inline void writeFile(const std::string& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", path.c_str());
}

inline QByteArray readFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

inline unsigned permissions(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFFFFF;
}

// Every entry below folder, relative and sorted, folders marked with a trailing "/".
inline QStringList tree(const std::string& folder)
{
    const QString root = QString::fromStdString(folder);
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        entries << (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? relative + "/" : relative);
    }
    entries.sort();
    return entries;
}

// A chain of `levels` folders, each named `name`, below root, made by descriptors (the whole
// path may be longer than PATH_MAX), with a file of `fileName` and `content` at the bottom.
inline void makeDeepChain(const std::string& root, int levels, const std::string& name,
                          const std::string& fileName, const QByteArray& content)
{
    QDir().mkpath(QString::fromStdString(root));
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && folder >= 0; ++i) {
        ::mkdirat(folder, name.c_str(), 0755);
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    const int file = folder < 0 ? -1 : ::openat(folder, fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || ::write(file, content.data(), static_cast<std::size_t>(content.size())) != content.size())
        qFatal("cannot make the deep chain under %s", root.c_str());
    ::close(file);
    ::close(folder);
}

// The content of the file at the bottom of such a chain; "<missing>" when it is not there.
inline QByteArray readDeepChain(const std::string& root, int levels, const std::string& name, const std::string& fileName)
{
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && folder >= 0; ++i) {
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ::close(folder);
        folder = next;
    }
    const int file = folder < 0 ? -1 : ::openat(folder, fileName.c_str(), O_RDONLY);
    ::close(folder);
    if (file < 0)
        return "<missing>";
    QByteArray content;
    char buffer[4096];
    for (ssize_t got; (got = ::read(file, buffer, sizeof buffer)) > 0;)
        content.append(buffer, static_cast<qsizetype>(got));
    ::close(file);
    return content;
}

// Removes a tree however deep (rm walks by descriptors).
inline void removeTree(const std::string& root)
{
    QProcess::execute("rm", {"-rf", QString::fromStdString(root)});
}

// Limits the size of files this process writes, for as long as it lives: writes past the
// limit fail (SIGXFSZ is ignored), which is how a full disk looks to the jobs, even as root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
};

} // namespace korvane::testing
