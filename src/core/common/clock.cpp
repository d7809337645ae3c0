#include "core/common/clock.h"

namespace {

class LocalClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

const Clock &SystemClock()
{
    static const LocalClock clock;
    return clock;
}
