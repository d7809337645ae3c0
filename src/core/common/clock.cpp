/*
 * Hands every caller the same stateless clock, built on the first call.
 */
#include "core/common/clock.h"

namespace {

class LocalClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

const Clock &systemClock()
{
    static const LocalClock clock;
    return clock;
}
