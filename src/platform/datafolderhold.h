#pragma once
// Keeps other programs off a data folder while a command works on its files (a restore): the
// same guard that lets only one program run on a folder.
#include <QString>

class DataFolderHold
{
public:
    DataFolderHold();
    ~DataFolderHold();
    DataFolderHold(const DataFolderHold &) = delete;
    DataFolderHold &operator=(const DataFolderHold &) = delete;

    // False when a running program holds `folder`; true when this object holds it now (or when the
    // folder cannot keep a guard at all, so nobody can be running there under one).
    bool take(const QString &folder);
    void release();

private:
    int m_fd = -1;
};
