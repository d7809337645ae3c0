#pragma once
// Where the tests find the source tree and the programs they start. CTest hands these in through
// the environment (tests/CMakeLists.txt) rather than as compiled-in paths, so that a test's
// object does not depend on the folder it was built in and a second checkout compiles it from
// the compiler cache.
#include <QString>
#include <QtGlobal>

namespace testpaths {

inline QString fromEnvironment(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        qFatal("%s is not set: run the tests through ctest", name);
    return value;
}

// A file of the source tree, by its path from the tree's root ("tests/core/golden").
inline QString source(const QString &relative)
{
    return fromEnvironment("STOCKRETURN_SOURCE_DIR") + QLatin1Char('/') + relative;
}

// The pharmacy program.
inline QString app()
{
    return fromEnvironment("STOCKRETURN_APP");
}

// The association's collector.
inline QString collector()
{
    return fromEnvironment("STOCKRETURN_COLLECT");
}

} // namespace testpaths
