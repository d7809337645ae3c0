#pragma once
// Submission packages made the way the pharmacy program makes them: entries stored in a working
// database through the program's own field values, then buildPackageFiles. The collector's
// tests, its benchmark and its demonstration take their packages from here.
#include <QString>

#include <memory>

class Database;

class PackageMaker
{
public:
    PackageMaker();
    ~PackageMaker();
    PackageMaker(const PackageMaker &) = delete;
    PackageMaker &operator=(const PackageMaker &) = delete;

    // Prepares a working database and a template in `workFolder`.
    bool open(const QString &workFolder, QString *error);

    // Builds `outFolder`/license.ZIP holding `entries` entries of the group "약사회". The
    // pharmacy's chapter and sub-chapter follow from the license; `variant` changes the
    // quantities, so that a package made again with another variant differs.
    bool make(const QString &outFolder, const QString &license, int entries, int variant, QString *error);

    // The package database of the last package made (license.mdb in the work folder).
    QString lastDatabase() const { return m_lastDatabase; }

    // The manufacturers that the entries cycle through.
    static QStringList companies();

private:
    QString m_folder;
    QString m_lastDatabase;
    std::unique_ptr<Database> m_db;
};
