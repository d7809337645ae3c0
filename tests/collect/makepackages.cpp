// collect-makepackages FOLDER COUNT [ENTRIES] [FIRST]: writes COUNT submission packages of
// ENTRIES entries each (default 50) into FOLDER, licenses FIRST (default 1) onward, the way the
// pharmacy program builds them. For the collector's demonstration and its benchmark.
#include "packagemaker.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fputs("사용법: collect-makepackages 폴더 개수 [항목수] [첫 면허번호]\n", stderr);
        return 2;
    }
    const int count = args.at(2).toInt();
    const int entries = args.size() > 3 ? args.at(3).toInt() : 50;
    const int first = args.size() > 4 ? args.at(4).toInt() : 1;
    if (count < 1 || entries < 0 || first < 0 || first + count > 100000) {
        std::fputs("개수, 항목수와 면허번호가 맞지 않습니다.\n", stderr);
        return 2;
    }
    QTemporaryDir work;
    PackageMaker maker;
    QString error;
    if (!work.isValid() || !maker.open(work.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const QString license = QStringLiteral("%1").arg(first + i, 5, 10, QLatin1Char('0'));
        if (!maker.make(args.at(1), license, entries, 0, &error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(license), qPrintable(error));
            return 1;
        }
    }
    return 0;
}
